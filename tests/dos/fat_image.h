// FAT floppy images for the DOS runs that need a real file system: hidden
// and system attributes, directories, real free space. Made and read back
// with mtools, which speak code page 437 through U+00A0 for byte 0xFF.
#ifndef ZV_TESTS_DOS_FAT_IMAGE_H
#define ZV_TESTS_DOS_FAT_IMAGE_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace dos {

// Runs a program with arguments (no shell); its output goes to *output.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

// An entry of the root directory as it stands in the image.
struct DirectoryEntry {
    std::string name;     // "NAME.EXT", bytes as stored (0xFF included)
    uint8_t attribute = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
};

class FatImage {
public:
    explicit FatImage(const std::string& path);  // a new, empty 1.44 MB floppy
    static FatImage Existing(const std::string& path);
    // A new, empty file system of kilobytes for the one partition of a hard
    // disk (63 hidden sectors before it), for files too large for a floppy.
    static FatImage ForHardDisk(const std::string& path, long kilobytes);
    const std::string& path() const { return path_; }
    void put(const std::string& name, const std::string& bytes) const;
    void makeDirectory(const std::string& name) const;
    void setAttributes(const std::string& name, const std::string& flags) const;  // "+h", "+s +r"
    // Every file (hidden ones included) into dir, directories as directories.
    void copyOut(const std::string& dir) const;
    long freeBytes() const;  // as the directory listing reports them
    // Problems fsck.fat -n finds, empty when there are none.
    std::string check() const;
    std::vector<DirectoryEntry> rootDirectory() const;
    // The root's deleted entries, which keep their size, time and date
    // (the first letter of the name, which DOS overwrote, reads as '?').
    std::vector<DirectoryEntry> deletedEntries() const;
private:
    FatImage() = default;
    std::vector<DirectoryEntry> entries(bool deleted) const;
    std::string path_;
};

// A hard-disk image that holds the file system of a ForHardDisk image in
// its one FAT16 partition, as DOSBox-X mounts it (-t hdd, geometry
// detected), and that file system taken back out of such a disk.
std::string HardDisk(const std::string& fileSystem);
std::string FileSystemOf(const std::string& disk);

}  // namespace dos

#endif
