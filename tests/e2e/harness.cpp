// Helpers of the end-to-end tests: scratch directories, packing, running.
#include "harness.h"

#include "tests/fake/zip_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace e2e {

// Generates release members, packs them, runs programs on them and builds the text those runs are
// expected to print. MakeMembers fills a ScratchDir, Pack turns that directory into a release
// through the shell, and RunIn starts a program and hands back its exit code and output.
// MaskLabels replaces the varying label before a member name with a fixed mark, and
// ExtractionTranscript writes the same mark, so the two can be compared. Sizes, generated bytes
// and transcript lines are matched to this list by index, so its order matters.
const std::vector<std::string> MemberNames = {
    "ZV.EXE",       "ZVUTIL.EXE",   "ZV01\xFF.131", "ZV03\xFF.131", "ZV04\xFF.131", "ZV05\xFF.131",
    "MCFILES.ZIP",  "MCFILES.LST",  "USA-EAST.COS", "ORDER-ZV.USA", "ZVNET.045",    "ZVHELP.TXT",
};

// Each label is exactly 19 characters long, dots and trailing space included; MaskLabels cuts at
// that fixed width.
const std::vector<std::string> Verbs = {
    ".......Extracting: ", "........Unpacking: ", ".........Decoding: ", "....De-Tarnoizing: ",
    "........Unstoring: ", "..........Melting: ", "......De-unifying: ", "...De-magnetizing: ",
    "... Re-polarizing: ", "...De-entropizing: ", "..Re-establishing: ", "......Introducing: ",
    ".......Presenting: ", "...Now giving you: ", ".........Un-doing: ", "...Learning about: ",
};

std::string InstallerPath() { return ZV_INSTALLER; }
std::string ReleaseToolPath() { return ZV_RELEASE; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    // A file that cannot be opened gives an empty string, the same result as an empty file.
    bytes << in.rdbuf();
    return bytes.str();
}

ScratchDir::ScratchDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zv-e2e-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = name.data();
}

ScratchDir::~ScratchDir() {
    // Write permission comes back first, since rm cannot empty a directory that a test made
    // read-only. The semicolon makes rm's status alone decide the result.
    std::string command = "chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path_.c_str());
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ScratchDir::read(const std::string& name) const { return ReadFile(file(name)); }

bool ScratchDir::exists(const std::string& name) const {
    struct stat status;
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return lstat(file(name).c_str(), &status) == 0;
}

std::vector<std::string> ScratchDir::names() const {
    std::vector<std::string> result;
    if (DIR* listing = opendir(path_.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") result.push_back(name);
        }
        closedir(listing);
    }
    // readdir promises no order; sorting lets callers compare lists and snapshots directly.
    std::sort(result.begin(), result.end());
    return result;
}

// Needs at least one size per member name, because sizes.at throws on a shorter list. The content
// depends only on the member's index and size, so repeated calls produce the same bytes.
std::map<std::string, std::string> MakeMembers(const ScratchDir& dir, const std::vector<long>& sizes) {
    std::map<std::string, std::string> members;
    for (size_t n = 0; n < MemberNames.size(); ++n) {
        std::string bytes(static_cast<size_t>(sizes.at(n)), '\0');
        uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(n + 1);
        for (char& byte : bytes) {
            state = state * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods.
            byte = static_cast<char>(state >> 24);
        }
        dir.write(MemberNames[n], bytes);
        members[MemberNames[n]] = bytes;
    }
    return members;
}

int Pack(const std::string& membersDir, const std::string& out, int seed, const std::string& installer) {
    std::string command = "'" + ReleaseToolPath() + "' pack -o '" + out + "' --installer '" +
                          (installer.empty() ? InstallerPath() : installer) + "' --seed " +
                          std::to_string(seed) + " '" + membersDir + "'";
    int status = system(command.c_str());
    // A tool ended by a signal gives -1, which no normal exit code can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Outcome RunIn(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
            const std::string& input, const std::map<std::string, std::string>& env) {
    // Input and output live in a directory of their own, so they never show up among the files of
    // the directory under test.
    ScratchDir io;
    io.write("input", input);
    Outcome outcome;
    pid_t child = fork();
    if (child == 0) {
        // The child leaves only through execv or _exit. Returning would run the destructor of io
        // and delete the files the parent still has to read. Codes 121, 122 and 123 mark a failed
        // chdir, open and execv.
        if (chdir(dir.c_str()) != 0) _exit(121);
        int in = open(io.file("input").c_str(), O_RDONLY);
        int out = open(io.file("output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0) _exit(122);
        dup2(in, 0);
        dup2(out, 1);
        for (const auto& [name, value] : env) {
            // This special value removes the variable, which an empty value would not do.
            if (value == "\x01unset")
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(123);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Death by signal is reported the way shells do it: signal 9 becomes 137.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.output = io.read("output");
    return outcome;
}

std::string MaskLabels(const std::string& output) {
    std::string masked;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find("\r\n", start);
        size_t stop = end == std::string::npos ? output.size() : end + 2;
        // The search for an earlier carriage return starts just before the line's own CR LF,
        // otherwise it would find that one.
        std::string line = output.substr(start, stop - start);
        // A label line may follow the blanking of the previous member's
        // progress on the same physical line.
        size_t labelAt = line.rfind('\r', line.size() >= 2 ? line.size() - 3 : 0);
        labelAt = labelAt == std::string::npos ? 0 : labelAt + 1;
        std::string rest = line.substr(labelAt);
        for (const std::string& name : MemberNames) {
            if (rest.size() == 19 + name.size() + 2 && rest.compare(19, name.size(), name) == 0 &&
                rest.compare(19 + name.size(), 2, "\r\n") == 0) {
                std::string label = rest.substr(0, 19);
                // An unknown label fails the test but is masked all the same, so the later
                // comparison shows only other differences.
                EXPECT_NE(std::find(Verbs.begin(), Verbs.end(), label), Verbs.end())
                    << "not a label: [" << label << "]";
                line = line.substr(0, labelAt) + "<label>" + name + "\r\n";
                break;
            }
        }
        masked += line;
        start = stop;
    }
    return masked;
}

std::string ProgressFor(long size) {
    std::string bytes;
    long remaining = size;
    // The body runs once even for size 0, which yields just the blanking text and never reaches
    // the division by size.
    do {
        long chunk = std::min(remaining, 16384L);
        remaining -= chunk;
        if (remaining == 0) {
            bytes += std::string(16, ' ') + "\r";
        } else {
            long long done = size - remaining;
            // Tenths of a percent, rounded half up in integers. For size 40000 after one block:
            // (16384 * 2000 + 40000) / 80000 = 410, shown as 41.0%.
            long long tenths = (done * 2000 + size) / (2LL * size);
            bytes += std::to_string(remaining) + "  (" + std::to_string(tenths / 10) + "." +
                     std::to_string(tenths % 10) + "%)      \r";
        }
    } while (remaining != 0);
    return bytes;
}

std::string Snapshot(const ScratchDir& dir) {
    std::string snapshot;
    for (const std::string& name : dir.names()) {
        struct stat status;
        lstat(dir.file(name).c_str(), &status);
        snapshot += name + " mode=" + std::to_string(status.st_mode) +
                    " size=" + std::to_string(status.st_size) +
                    " mtime=" + std::to_string(status.st_mtim.tv_sec) + "." +
                    std::to_string(status.st_mtim.tv_nsec);
        // Only regular files are read, so a link is not followed and a pipe cannot block. The hash
        // is meant for comparing snapshots within one process.
        if (S_ISREG(status.st_mode)) snapshot += " content=" + std::to_string(std::hash<std::string>()(dir.read(name)));
        snapshot += "\n";
    }
    return snapshot;
}

// The literal is split after \xE1 because a hex escape would otherwise swallow the digits of 1057.
const char Banner[] =
    "Zelvane Installation / \xE1" "1057 Single-line / (C) Copyright 1988-1992 Zelvane Software";

std::string MenuTranscript(const std::string& version) {
    return Lines({
        Banner,
        "",
        "Zelvane \"" + version + "\" already installed.",
        "",
        "How would you like to proceed with the upgrade?",
        "",
        "   1)  Backup the configuration, then replace software.",
        "   2)  Backup the software and configuration first.",
        "   3)  Backup the software, configuration and data files first.",
        "",
        "   9)  CANCEL UPGRADE, Make no changes to anything.",
        "",
        "",
    });
}

// Takes no more sizes than there are member names. Progress ends in a bare carriage return, so the
// next label continues on the same physical line.
std::string ExtractionTranscript(const std::vector<long>& sizes) {
    std::string text;
    for (size_t n = 0; n < sizes.size(); ++n)
        text += "<label>" + MemberNames[n] + "\r\n" + ProgressFor(sizes[n]);
    return text;
}

std::string ClosingTranscript() { return Lines({"        ", "Type \"ZV\" to start Zelvane", ""}); }

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Writes nothing itself: it returns shell command text that redirects to target. The target is not
// quoted, so it must be a single shell word.
std::string WriteWholeArchive(const std::string& target) {
    return fake::PrintfCommand(fake::SmallZip()) + " >" + target;
}

}  // namespace e2e
