// Running a scenario on both sides and bringing the outcomes to one form.
#include "scenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "../e2e/harness.h"
#include "dosbox.h"
#include "fat_image.h"
#include "tests/support/zip_entries.h"

namespace dos {

const char OldMainProgram[] = "<the old main program>";
const char ReleaseItself[] = "<the release file>";

// Several passes for some members, one exact pass, an empty one.
const std::vector<long> MemberSizes = {40000, 20000, 100, 0, 16384, 16385, 5000, 300, 1000, 777, 32768, 50000};

namespace {

struct Side {
    std::string release;        // the packed release for this side's installer
    std::string oldMainProgram; // the ZV stand-in of this side
};

// Made once per test program and removed when it ends.
const e2e::ScratchDir& MembersDir() {
    static const e2e::ScratchDir dir;
    static const bool made = (e2e::MakeMembers(dir, MemberSizes), true);
    (void)made;
    return dir;
}

std::string PackFor(const std::string& installer) {
    static e2e::ScratchDir out;
    std::string path = out.file("release-" + std::to_string(std::hash<std::string>()(installer)));
    EXPECT_EQ(e2e::Pack(MembersDir().path(), path, 1, installer), 0) << "packing for " << installer;
    return e2e::ReadFile(path);
}

const Side& Host() {
    static const Side side = {PackFor(ZV_INSTALLER), e2e::ReadFile(ZV_STANDIN_MAIN)};
    return side;
}

const Side& Dos() {
    static const Side side = {PackFor(ZV_DOS_INSTALLER), e2e::ReadFile(ZV_DOS_ZV)};
    return side;
}

void WriteFile(const std::string& path, const std::string& bytes, bool executable) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    chmod(path.c_str(), executable ? 0755 : 0644);
}

void Prepare(const e2e::ScratchDir& dir, const Scenario& scenario, const Side& side) {
    for (const std::string& name : scenario.directories) mkdir(dir.file(name).c_str(), 0755);
    for (const auto& [name, bytes] : scenario.files) {
        bool program = bytes == OldMainProgram;
        WriteFile(dir.file(name), program ? side.oldMainProgram : bytes, program);
    }
}

uint8_t AttributeBits(const std::string& flags) {
    uint8_t bits = 0;
    if (flags.find("+r") != std::string::npos) bits |= 0x01;
    if (flags.find("+h") != std::string::npos) bits |= 0x02;
    if (flags.find("+s") != std::string::npos) bits |= 0x04;
    return bits;
}

void SetHostAttributes(const e2e::ScratchDir& dir, const Scenario& scenario) {
    for (const auto& [name, flags] : scenario.attributes) {
        char value[8];
        snprintf(value, sizeof value, "0x%X", AttributeBits(flags));
        EXPECT_EQ(setxattr(dir.file(name).c_str(), "user.DOSATTRIB", value, strlen(value), 0), 0)
            << "this file system keeps no user extended attributes";
    }
}

void PrepareImage(const FatImage& image, const Scenario& scenario, const Side& side) {
    for (const std::string& name : scenario.directories) image.makeDirectory(name);
    for (const auto& [name, bytes] : scenario.files)
        image.put(name, bytes == OldMainProgram ? side.oldMainProgram : bytes);
    for (const auto& [name, flags] : scenario.attributes) image.setAttributes(name, flags);
}

std::string Release(const Scenario& scenario, const Side& side) {
    return scenario.alterRelease ? scenario.alterRelease(side.release) : side.release;
}

std::string Canonical(const std::string& bytes, const std::string& release, const Side& side) {
    if (bytes == release) return ReleaseItself;
    if (bytes == side.oldMainProgram) return OldMainProgram;
    return bytes;
}

bool IsArchiveName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), ::toupper);
    return end == ".ZIP";
}

// Archives from different archivers compare by their entries; the member
// MCFILES.ZIP is no archive of theirs and stays as bytes.
std::string CanonicalFile(const std::string& name, const std::string& bytes, const std::string& release,
                          const Side& side) {
    std::map<std::string, support::ZipEntry> entries;
    std::string problem;
    if (!IsArchiveName(name) || Members().count(name) != 0) return Canonical(bytes, release, side);
    if (!support::ReadZipEntries(bytes, &entries, &problem)) return "<unreadable archive: " + problem + ">";
    std::string listing = "<archive>";
    for (const auto& [entryName, entry] : entries)
        listing += "\n" + entryName + ": " + Canonical(entry.bytes, release, side);
    return listing;
}

Outcome Collect(int exitCode, const std::string& output, const e2e::ScratchDir& dir,
                const std::string& release, const Side& side) {
    Outcome outcome;
    outcome.exitCode = exitCode;
    outcome.output = e2e::MaskLabels(WithoutChildOutput(output));
    for (const std::string& name : dir.names()) {
        struct stat status;
        if (stat(dir.file(name).c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode))
            outcome.directories.insert(name);
        else
            outcome.files[name] = CanonicalFile(name, dir.read(name), release, side);
    }
    return outcome;
}

}  // namespace

const std::map<std::string, std::string>& Members() {
    static const std::map<std::string, std::string> members = [] {
        std::map<std::string, std::string> read;
        for (const std::string& name : e2e::MemberNames) read[name] = MembersDir().read(name);
        return read;
    }();
    return members;
}

const std::string& DosRelease() { return Dos().release; }
const std::string& DosOldMainProgram() { return Dos().oldMainProgram; }
const std::string& DosArchiver() {
    static const std::string archiver = e2e::ReadFile(ZV_DOS_PKZIP);
    return archiver;
}

std::string WithoutChildOutput(const std::string& output) {
    std::string kept;
    bool inChild = false;
    for (size_t start = 0; start < output.size();) {
        size_t newline = output.find('\n', start);
        size_t stop = newline == std::string::npos ? output.size() : newline + 1;
        std::string line = output.substr(start, stop - start);
        start = stop;
        if (inChild && (line == "\r\n" || line.rfind("--- Saving", 0) == 0)) inChild = false;
        if (inChild) continue;
        kept += line;
        if (line == "--- Export configuration\r\n" || line.rfind("--- Saving", 0) == 0) inChild = true;
    }
    return kept;
}

Outcome RunOnHost(const Scenario& scenario) {
    e2e::ScratchDir dir, elsewhere;
    Prepare(dir, scenario, Host());
    const std::string release = Release(scenario, Host());
    const std::string path = (scenario.releaseElsewhere ? elsewhere : dir).file(scenario.releaseName);
    WriteFile(path, release, true);
    SetHostAttributes(dir, scenario);
    const char* searchPath = getenv("PATH");
    std::map<std::string, std::string> env = {
        {"COMSPEC", ZV_COMMAND},
        {"PATH", std::string(ZV_DOSBIN) + ":" + (searchPath ? searchPath : "/usr/bin:/bin")},
    };
    std::vector<std::string> args;
    if (!scenario.tail.empty()) args.push_back(scenario.tail);
    e2e::Outcome run = e2e::RunIn(dir.path(), path, args, scenario.answers, env);
    Outcome outcome = Collect(run.exitCode, run.output, dir, release, Host());
    outcome.releaseLeftElsewhere = scenario.releaseElsewhere && elsewhere.exists(scenario.releaseName);
    return outcome;
}

Outcome RunInDos(const Scenario& scenario) {
    e2e::ScratchDir dir, io, scratch;
    const std::string release = Release(scenario, Dos());
    FatImage image(scratch.file("c.img"));
    long freeBefore = -1;
    if (scenario.onFatImage) {
        if (!scenario.releaseElsewhere) image.put(scenario.releaseName, release);
        PrepareImage(image, scenario, Dos());
        freeBefore = image.freeBytes();
    } else {
        Prepare(dir, scenario, Dos());
        if (!scenario.releaseElsewhere) WriteFile(dir.file(scenario.releaseName), release, false);
    }
    std::string command = scenario.releaseName;
    if (scenario.releaseElsewhere) {
        mkdir(io.file("REL").c_str(), 0755);
        WriteFile(io.file("REL/" + scenario.releaseName), release, false);
        command = "D:\\REL\\" + command;
    }
    if (!scenario.tail.empty()) command += " " + scenario.tail;
    mkdir(io.file("BIN").c_str(), 0755);
    WriteFile(io.file("BIN/PKZIP.EXE"), DosArchiver(), false);
    io.write("ANS.TXT", scenario.answers);
    std::string before, after;
    for (const auto& [name, value] : scenario.environment) before += "set " + name + "=" + value + "\r\n";
    if (scenario.logRequests) {
        WriteFile(io.file("BIN/LOGGER.EXE"), e2e::ReadFile(ZV_DOS_LOGGER), false);
        before += "D:\\BIN\\LOGGER INSTALL " + scenario.loggerRules;
        after = "D:\\BIN\\LOGGER DUMP D:\\LOG.TXT";
    }
    // Given a program, LOADFIX passes it a tail that counts as a parameter;
    // alone, it keeps its block until the session ends.
    if (scenario.loadfixKib > 0)
        before += (before.empty() ? "" : "\r\n") + std::string("Z:\\LOADFIX -") +
                  std::to_string(scenario.loadfixKib) + " > NUL";
    io.write("T.BAT", ExitCodeBatch(command, "D:", "D:\\BIN", false, before, after));

    Session session;
    if (scenario.onFatImage)
        session.mounts = {{'C', image.path(), "-t floppy", true}, {'D', io.path(), ""}};
    else
        session.mounts = {{'C', dir.path(), scenario.driveOptions}, {'D', io.path(), ""}};
    session.current = "C:";
    session.batch = "D:\\T.BAT";
    SessionEnd end = RunDosBox(session, scratch.path());
    if (!end.ok) ADD_FAILURE() << end.problem << "\n" << end.log;
    if (scenario.onFatImage) image.copyOut(dir.path());
    Outcome outcome = Collect(ReadExitCode(io.path()), io.read("OUT.TXT"), dir, release, Dos());
    outcome.releaseLeftElsewhere = scenario.releaseElsewhere && io.exists("REL/" + scenario.releaseName);
    if (scenario.logRequests) outcome.requestLog = io.read("LOG.TXT");
    outcome.freeBefore = freeBefore;
    return outcome;
}

Outcome ExpectSameOnBothSides(const Scenario& scenario) {
    Outcome host = RunOnHost(scenario);
    Outcome dos = RunInDos(scenario);
    EXPECT_EQ(dos.exitCode, host.exitCode);
    EXPECT_EQ(dos.output, host.output);
    EXPECT_EQ(dos.files, host.files);
    EXPECT_EQ(dos.directories, host.directories);
    EXPECT_EQ(dos.releaseLeftElsewhere, host.releaseLeftElsewhere);
    return dos;
}

}  // namespace dos
