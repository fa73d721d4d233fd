// The entries of a ZIP archive by name, read through its central directory,
// so that archives from different archivers compare by what they hold.
#ifndef ZV_TESTS_SUPPORT_ZIP_ENTRIES_H
#define ZV_TESTS_SUPPORT_ZIP_ENTRIES_H

#include <map>
#include <string>

namespace support {

struct ZipEntry {
    std::string bytes;
    uint16_t date = 0, time = 0;   // DOS date and time words of the entry
};

// False, with the reason, for anything that is not a sound archive of
// stored or deflated members whose CRC-32 matches.
bool ReadZipEntries(const std::string& archive, std::map<std::string, ZipEntry>* entries,
                    std::string* problem);

}  // namespace support

#endif
