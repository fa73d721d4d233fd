// libFuzzer target: the release readers of zv-release on arbitrary files,
// in process. Each input (in fuzz_input.h's form) becomes a release file
// under a name made of fuzzed bytes, which `list`, `list --json`, `verify`
// and `verify` with DIR all read; DIR holds the members as the release's
// own table decodes them. Besides what ASan and UBSan catch, the JSON must
// parse and agree with the exit code, with the table as the format
// defines it and with the installer's acceptance rule; the four commands
// must agree on the verdict; every complaint is one line; and nothing but
// the producer's own Failure may be thrown. `verify --key` with a key that
// signed none of them must refuse every input. A violation aborts with the
// reason.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_input.h"
#include "fuzz_streams.h"
#include "tests/fake/release_image.h"
#include "tests/spec/crc.h"
#include "tests/spec/names.h"
#include "tools/release/commands.h"
#include "tools/release/files.h"
#include "tools/release/streams.h"

namespace {

std::string scratch;  // made once: the release files and DIR

[[noreturn]] void Violation(const std::string& what) {
    std::fprintf(stderr, "fuzz_zv_release: %s\nstdout:\n%s\n", what.c_str(), fuzz::Said().c_str());
    for (const std::string& line : fuzz::Complaints()) std::fprintf(stderr, "stderr: %s\n", line.c_str());
    std::abort();
}

void Require(bool holds, const std::string& what) {
    if (!holds) Violation(what);
}

void WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Require(fd >= 0, "cannot create " + path);
    Require(::write(fd, bytes, size) == ssize_t(size), "cannot write " + path);
    ::close(fd);
}

std::string Hex(const std::string& bytes) {
    static const char Digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) hex += std::string{Digits[c >> 4], Digits[c & 15]};
    return hex;
}

// Runs one command as main does: the exit code, a Failure as its line
// and code 1.
template <typename Command>
int Run(const char* name, Command command) {
    fuzz::ClearStreams();
    int code = -1;
    try {
        code = command();
    } catch (const Failure& failure) {
        Complain(failure.what());
        code = 1;
    } catch (const std::exception& other) {
        Violation(std::string(name) + " threw something else than a Failure: " + other.what());
    }
    Require(code == 0 || code == 1, std::string(name) + " ended with " + std::to_string(code));
    for (const std::string& line : fuzz::Complaints())
        Require(line.find('\n') == std::string::npos, std::string(name) + ": a complaint of two lines");
    Require((code == 0) == fuzz::Complaints().empty(),
            std::string(name) + (code == 0 ? " complained and succeeded" : " failed in silence"));
    return code;
}

// A minisign public key file: "Ed", a key id and RFC 8032's first public key.
std::string PublicKeyFile() {
    static const char Base64[] = "RWQBAgMEBQYHCNdamAGCsQq31Uv+08lkBzoO4XLz2qYjJa8CGmj3B1Ea";
    return std::string("untrusted comment: minisign public key 807060504030201\n") + Base64 + "\n";
}

void RemoveScratch() {
    ::unlink((scratch + "/key.pub").c_str());
    for (const std::string& name : spec::MemberNames) ::unlink((scratch + "/dir/" + name).c_str());
    ::rmdir((scratch + "/dir").c_str());
    ::rmdir(scratch.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-zv-release-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::perror("fuzz_zv_release: mkdtemp");
        std::exit(1);
    }
    scratch = name.data();
    ::mkdir((scratch + "/dir").c_str(), 0700);
    const std::string key = PublicKeyFile();
    WriteFile(scratch + "/key.pub", reinterpret_cast<const uint8_t*>(key.data()), key.size());
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input = fuzz::Decode(data, size);
    const std::vector<uint8_t>& file = input.file;

    // The name: fuzzed bytes, which may hold control characters and
    // anything but valid UTF-8; only '/' and NUL cannot be in a name.
    std::string base = "r";
    for (size_t i = 0; i < fuzz::kControlBytes && i < size; ++i)
        base += data[i] == '/' || data[i] == 0 ? '_' : char(data[i]);
    std::string path = scratch + "/" + base;
    WriteFile(path, file.data(), file.size());

    int json = Run("list --json", [&] { return List(path, true); });
    std::string said = fuzz::Said();
    nlohmann::json out = nlohmann::json::parse(said, nullptr, false);
    Require(!out.is_discarded() && out.is_object(), "list --json printed no JSON");
    Require(out["release_hex"] == Hex(path), "release_hex is not the path's bytes");
    Require(out["size"] == file.size(), "size is not the file's");
    Require(out["ok"].is_boolean() && out["faults"].is_array(), "no ok or faults");
    bool ok = out["ok"].get<bool>();
    Require(ok == out["faults"].empty(), "ok disagrees with faults");
    Require(ok == (json == 0), "ok disagrees with the exit code");

    bool header = file.size() >= size_t(spec::kHeaderSize);
    bool accepted = false;
    if (!header) {
        Require(out["members"].empty() && !ok, "members read from a file shorter than the header");
    } else {
        fuzz::Table table = fuzz::ReadTable(file);
        accepted = fuzz::InstallerAccepts(table, int64_t(file.size()));
        Require(!ok || accepted, "ok for a release the installer refuses");
        Require(!ok || out["record"] == true, "ok without a record");
        const nlohmann::json& members = out["members"];
        Require(members.empty() || members.size() == 12, "neither no members nor twelve");
        for (size_t n = 1; n <= members.size(); ++n) {
            const nlohmann::json& member = members[n - 1];
            std::string label = "member " + std::to_string(n);
            Require(member["offset"] == table.offset[n - 1] && member["length"] == table.length[n - 1],
                    label + ": offset or length not the table's");
            Require(member["key"] == spec::MemberKey(file, int(n)), label + ": not its key");
            Require(member["name_hex"] == Hex(spec::MemberNames[n - 1]), label + ": not its name");
            bool inside = table.length[n - 1] >= 0 && table.offset[n - 1] >= spec::kHeaderSize &&
                          table.offset[n - 1] + table.length[n - 1] <= int64_t(file.size());
            Require(!ok || member["crc32"].is_string(), label + ": ok without its CRC-32");
            if (!member["crc32"].is_string()) continue;
            Require(inside, label + ": a CRC-32 of data outside the file");
            std::vector<uint8_t> plain(file.begin() + table.offset[n - 1],
                                       file.begin() + table.offset[n - 1] + table.length[n - 1]);
            for (uint8_t& byte : plain) byte ^= spec::MemberKey(file, int(n));
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08x", unsigned(spec::ReferenceCrc32(plain)));
            Require(member["crc32"] == crc, label + ": CRC-32 not of its decoded data");
        }
        if (accepted) {
            // DIR holds what the table says each member is.
            for (int n = 1; n <= 12; ++n) {
                std::vector<uint8_t> plain(file.begin() + table.offset[n - 1],
                                           file.begin() + table.offset[n - 1] + table.length[n - 1]);
                for (uint8_t& byte : plain) byte ^= spec::MemberKey(file, n);
                WriteFile(scratch + "/dir/" + spec::MemberNames[size_t(n - 1)], plain.data(), plain.size());
            }
        }
    }

    int human = Run("list", [&] { return List(path, false); });
    Require(human == json, "list and list --json disagree");
    const std::string verdict = "release OK\n";
    const std::string& table = fuzz::Said();
    Require(human != 0 || (table.size() >= verdict.size() &&
                           table.compare(table.size() - verdict.size(), verdict.size(), verdict) == 0),
            "list succeeded without saying release OK");
    int verified = Run("verify", [&] { return Verify(path, "", ""); });
    Require(verified == json, "verify and list disagree");
    if (accepted) {
        int withDir = Run("verify DIR", [&] { return Verify(path, scratch + "/dir", ""); });
        Require(withDir == json, "verify with the decoded members disagrees with verify");
    }
    int keyed = Run("verify --key", [&] { return Verify(path, "", scratch + "/key.pub"); });
    Require(keyed == 1, "verify --key accepted a release that the key never signed");
    ::unlink(path.c_str());
    return 0;
}
