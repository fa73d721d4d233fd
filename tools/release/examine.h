// Reading a release back. list, verify and extract share this one pass
// over the members and with it their verdict on a release.
#ifndef ZV_TOOLS_RELEASE_EXAMINE_H
#define ZV_TOOLS_RELEASE_EXAMINE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/release/fault.h"
#include "tools/release/files.h"
#include "tools/release/layout.h"
#include "tools/release/transfer.h"

struct Release {
    std::string path;
    File file;
    int64_t size = 0;
    Header header{};
    Table table;
    // Set when the file is no release at all: too short for the header, or
    // a table without the record that says nothing sensible about the file.
    std::optional<Fault> notARelease;
};

// Opens and reads the header; only a file that cannot be read fails here.
Release OpenRelease(const std::string& path);

// Receives the plain bytes of each member as they are checked: Begin
// gives the file they are written into, from the place given on.
class MemberSink {
public:
    virtual ~MemberSink() = default;
    virtual Place Begin(int n) = 0;
    virtual void End(int n, bool sound) = 0;  // sound: whole, and matching the record
};

struct Verdict {
    std::vector<Fault> faults;  // empty for a sound release
    std::array<bool, kMemberCount> read{};     // member n's data lay in the file
    std::array<uint32_t, kMemberCount> crc{};  // CRC-32 of its plain bytes, when read
};

struct ExamineOptions {
    std::string dir;             // compare each member with the file of its name here (no sink)
    bool needRecord = true;      // a missing record is a fault
    MemberSink* sink = nullptr;
    const char* verb = "verify"; // on the progress bar
};

// Layout, record and data of every member, in one pass.
Verdict Examine(const Release& release, const ExamineOptions& options);

#endif
