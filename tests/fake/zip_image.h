// Whole ZIP archives of stored members, made in memory as PKZIP writes
// them, with the places of their parts so that tests can cut and patch
// them; and the shell command that writes such bytes.
#ifndef ZV_TESTS_FAKE_ZIP_IMAGE_H
#define ZV_TESTS_FAKE_ZIP_IMAGE_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/fake/fake_platform.h"

namespace fake {

struct ZipImage {
    Bytes bytes;
    size_t directoryStart = 0;  // the first central-directory entry
    size_t endStart = 0;        // the end-of-central-directory record

    // Little-endian fields of the end record, by their offset in it.
    uint32_t EndField(size_t offset, int width) const;
    void SetEndField(size_t offset, int width, uint32_t value);
};
const size_t kEndEntriesOnDisk = 8;
const size_t kEndEntries = 10;
const size_t kEndDirectorySize = 12;
const size_t kEndDirectoryStart = 16;
const size_t kEndCommentLength = 20;

// Members are stored (method 0) in the order given, with their CRC-32.
ZipImage BuildZip(const std::vector<std::pair<std::string, Bytes>>& members,
                  const std::string& comment = "");
// A small whole archive of one member, for children that must leave one.
Bytes SmallZip();

// A POSIX sh command (printf with octal escapes) that writes exactly bytes
// to standard output.
std::string PrintfCommand(const Bytes& bytes);

}  // namespace fake

#endif
