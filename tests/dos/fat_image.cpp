// FAT images through mtools and dosfstools, run without a shell so that
// names with any byte pass unharmed.
#include "fat_image.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/run.h"

namespace dos {

namespace {

const char NoBreakSpace[] = "\xC2\xA0";  // code page 437's byte 0xFF

// The tools run under a UTF-8 locale, where a lone 0xFF is not a valid character, so each one
// becomes the two-byte no-break space. "ZV02\xFF.131" grows from 9 bytes to 10; other bytes pass
// unchanged.
std::string ToLocale(const std::string& name) {
    std::string out;
    for (char c : name) out += c == '\xFF' ? std::string(NoBreakSpace) : std::string(1, c);
    return out;
}

std::string FromLocale(const std::string& name) {
    std::string out = name;
    // The byte put in cannot form part of a new pair, so the loop ends once the last pair is
    // replaced.
    for (size_t at; (at = out.find(NoBreakSpace)) != std::string::npos;) out.replace(at, 2, "\xFF");
    return out;
}

// EXPECT_EQ records a failure without stopping, so callers carry on after a tool has failed. argv
// must hold at least the program name.
void MustRun(const std::vector<std::string>& argv) {
    std::string output;
    int status = RunTool(argv, &output);
    EXPECT_EQ(status, 0) << argv[0] << " failed: " << output;
}

// mtools write names into the image through the locale's character set.
void RenameFromLocale(const std::string& dir) {
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return;
    // Names are collected before the first rename, since changing a directory while reading it may
    // skip entries or show them twice.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) names.push_back(entry->d_name);
    closedir(listing);
    for (const std::string& name : names) {
        if (name == "." || name == "..") continue;
        std::string from = dir + "/" + name, to = dir + "/" + FromLocale(name);
        if (from != to) rename(from.c_str(), to.c_str());
        struct stat status;
        // The check uses the new name because the old one may no longer exist, and the descent
        // then builds its paths from renamed parents.
        if (stat(to.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) RenameFromLocale(to);
    }
}

}  // namespace

int RunTool(const std::vector<std::string>& argv, std::string* output) {
    // mkfs.fat and fsck.fat live in sbin, which a user's PATH may lack.
    const char* path = getenv("PATH");
    // The sbin directories go last, so programs found on the caller's own PATH win. LC_ALL fixes
    // the character set that ToLocale and FromLocale count on.
    support::Outcome run = support::RunIn(
        ".", argv, "",
        {{"MTOOLS_NO_VFAT", "1"},
         {"PATH", std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin"},
         {"LC_ALL", "C.UTF-8"}});
    if (output != nullptr) *output = run.output + run.errors;
    return run.exitCode;
}

FatImage::FatImage(const std::string& path) : path_(path) {
    // -C creates the image file itself, with the size in blocks of 1024 bytes.
    MustRun({"mkfs.fat", "-C", path_, "1440"});
}

const size_t kSector = 512;
const size_t kHiddenSectors = 63;     // one track of 63 sectors
const size_t kCylinder = 16 * 63;     // sectors of 16 heads

FatImage FatImage::ForHardDisk(const std::string& path, long kilobytes) {
    // The hidden-sector count written to the boot sector must equal the gap that HardDisk leaves
    // before the partition. Existing wraps the result because the public constructor would format
    // a floppy.
    MustRun({"mkfs.fat", "-h", std::to_string(kHiddenSectors), "-C", path, std::to_string(kilobytes)});
    return Existing(path);
}

std::string HardDisk(const std::string& fileSystem) {
    const uint32_t sectors = static_cast<uint32_t>(fileSystem.size() / kSector);
    std::string mbr(kSector, '\0');
    // Start and end are given as head, sector, cylinder: head 1, sector 1, cylinder 0 is sector 63
    // counted from 0, matching kHiddenSectors. The end stays at the highest values whatever the
    // size; the sector count below carries the real length.
    const unsigned char entry[8] = {0x80, 1, 1, 0, 0x06, 15, 0xFF, 0xFF};  // active, FAT16
    for (int i = 0; i < 8; ++i) mbr[446 + i] = static_cast<char>(entry[i]);
    // Both numbers are stored low byte first, so 63 becomes 3F 00 00 00.
    for (int i = 0; i < 4; ++i) {
        mbr[454 + i] = static_cast<char>(kHiddenSectors >> (8 * i));
        mbr[458 + i] = static_cast<char>(sectors >> (8 * i));
    }
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    std::string disk = mbr + std::string((kHiddenSectors - 1) * kSector, '\0') + fileSystem;
    // Rounds up to whole cylinders of 1008 sectors. A file system of 2880 sectors makes 2943 with
    // the gap, (2943 + 1007) / 1008 = 3 cylinders, and the disk is padded to 3024 sectors.
    size_t cylinders = (disk.size() / kSector + kCylinder - 1) / kCylinder;
    disk.resize(cylinders * kCylinder * kSector, '\0');
    return disk;
}

// The result keeps the padding HardDisk added at the end, so it can be longer than the file system
// put in. The size check matters because substr throws when its start lies beyond the string.
std::string FileSystemOf(const std::string& disk) {
    return disk.size() < kHiddenSectors * kSector ? std::string() : disk.substr(kHiddenSectors * kSector);
}

// Neither creates nor checks the file; a wrong path shows only when a later method uses it.
FatImage FatImage::Existing(const std::string& path) {
    FatImage image;
    image.path_ = path;
    return image;
}

void FatImage::put(const std::string& name, const std::string& bytes) const {
    std::string staging = path_ + ".file";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before mcopy reads it.
    std::ofstream(staging, std::ios::binary | std::ios::trunc) << bytes;
    MustRun({"mcopy", "-i", path_, "-o", staging, "::" + ToLocale(name)});
    unlink(staging.c_str());
}

void FatImage::makeDirectory(const std::string& name) const {
    MustRun({"mmd", "-i", path_, "::" + ToLocale(name)});
}

void FatImage::setAttributes(const std::string& name, const std::string& flags) const {
    std::vector<std::string> argv = {"mattrib", "-i", path_};
    std::istringstream words(flags);
    // Each flag must be an argument of its own: "+s +r" adds two.
    for (std::string flag; words >> flag;) argv.push_back(flag);
    argv.push_back("::" + ToLocale(name));
    MustRun(argv);
}

void FatImage::copyOut(const std::string& dir) const {
    std::string listing;
    RunTool({"mdir", "-i", path_, "-b", "-a", "::"}, &listing);
    // An empty root lists no "::/" path, and mcopy would fail on a wildcard that matches nothing,
    // so the copy is skipped then.
    if (listing.find("::/") != std::string::npos) MustRun({"mcopy", "-i", path_, "-s", "-n", "-m", "::*", dir});
    RenameFromLocale(dir);
}

// "                          1 456 128 bytes free": digits grouped by blanks.
long FatImage::freeBytes() const {
    std::string listing;
    RunTool({"mdir", "-i", path_, "-a", "::"}, &listing);
    size_t end = listing.find(" bytes free");
    if (end == std::string::npos) return -1;
    // Without an earlier line break rfind gives npos, and start + 1 wraps to 0, the beginning of
    // the listing.
    size_t start = listing.rfind('\n', end);
    std::string digits;
    for (size_t i = start + 1; i < end; ++i)
        if (listing[i] >= '0' && listing[i] <= '9') digits += listing[i];
    // 1 456 128 is read as 1456128; -1 means that no figure was found, which keeps it apart from a
    // full disk's 0.
    return digits.empty() ? -1 : std::stol(digits);
}

std::string FatImage::check() const {
    std::string output;
    return RunTool({"fsck.fat", "-n", path_}, &output) == 0 ? "" : output;
}

}  // namespace dos

namespace dos {

// The boot sector gives the geometry; the root directory follows the FATs.
std::vector<DirectoryEntry> FatImage::rootDirectory() const { return entries(false); }

std::vector<DirectoryEntry> FatImage::deletedEntries() const { return entries(true); }

// Walks the fixed-size root directory in 32-byte steps and returns either the live or the deleted
// entries, in disk order. Subdirectories are listed but not entered.
std::vector<DirectoryEntry> FatImage::entries(bool deleted) const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::string image = read.str();
    // Reads 16 bits, low byte first; the casts keep bytes above 0x7F from turning negative. It
    // checks no bounds, so callers must stay inside the image.
    auto word = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(image[at]) | static_cast<uint8_t>(image[at + 1]) << 8); };
    std::vector<DirectoryEntry> entries;
    if (image.size() < 512) return entries;
    const size_t sector = word(11), reserved = word(14), fats = static_cast<uint8_t>(image[16]);
    const size_t rootEntries = word(17), perFat = word(22);
    // With 1 reserved sector and 2 FATs of 9 sectors, the root starts at (1 + 2 * 9) * 512 = 9728.
    const size_t root = (reserved + fats * perFat) * sector;
    for (size_t i = 0; i < rootEntries && root + 32 * (i + 1) <= image.size(); ++i) {
        const std::string raw = image.substr(root + 32 * i, 32);
        // A zero first byte marks the end of the used entries.
        if (raw[0] == 0) break;
        uint8_t attribute = static_cast<uint8_t>(raw[11]);
        // 0xE5 marks a deleted entry; long-name parts (0x0F) and volume labels (0x08) are not
        // files.
        if ((static_cast<uint8_t>(raw[0]) == 0xE5) != deleted || attribute == 0x0F || (attribute & 0x08) != 0) continue;
        std::string base = raw.substr(0, 8), extension = raw.substr(8, 3);
        // FAT stores a real leading 0xE5 as 0x05, because 0xE5 itself means deleted.
        if (base[0] == 0x05) base[0] = '\xE5';
        if (deleted) base[0] = '?';
        // For an all-blank name npos + 1 is 0, so everything is erased.
        base.erase(base.find_last_not_of(' ') + 1);
        extension.erase(extension.find_last_not_of(' ') == std::string::npos ? 0 : extension.find_last_not_of(' ') + 1);
        DirectoryEntry entry;
        entry.name = extension.empty() ? base : base + "." + extension;
        entry.attribute = attribute;
        entry.time = static_cast<uint16_t>(word(root + 32 * i + 22));
        entry.date = static_cast<uint16_t>(word(root + 32 * i + 24));
        entry.size = word(root + 32 * i + 28) | word(root + 32 * i + 30) << 16;
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace dos
