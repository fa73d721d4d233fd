// The sweep over planted entries: a seeded generator plants random entries
// (links to outside, inside, nowhere and in loops; second names of files
// outside and inside; named pipes; sockets; devices; directories; second
// spellings; hidden, system and plain earlier archives) at random names
// among those the installer touches, in a new installation or an old one,
// and answers at random. After each run: nothing outside changed; the run
// ended before its deadline with 0 or 200; every old file's only copy is
// in place, or in a whole archive, or gone as the installer's design says;
// and 0 only when every member is a regular file with its bytes.
//
// The runs are split into shards that CTest runs side by side: 15 of 200
// runs, 2,000 in a full run (ZV_ROBUSTNESS_FULL=1). A failure names its
// seed and what was planted; ZV_PLANTED_SEED=N runs that seed alone, and
// ZV_PLANTED_ALL=1 goes on past the first failing seed of a shard.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scenario.h"
#include "tests/spec/names.h"
#include "tests/support/planted.h"
#include "tests/support/snapshot.h"
#include "tests/support/zip_entries.h"

namespace robust {
namespace {

using host::Neighbourhood;

const int kShards = 15;
int RunsPerShard() { return FullRun() ? 2000 : 200; }

// SplitMix64: one word of state, every seed a stream of its own.
class Generator {
public:
    explicit Generator(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t Below(size_t n) { return size_t(Next() % n); }
    bool Chance(int percent) { return Below(100) < size_t(percent); }
    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        return items[Below(items.size())];
    }

private:
    uint64_t state_;
};

// The names the installer searches, reads, writes, renames or deletes.
const std::vector<std::string> TouchedNames = {
    "ZV.EXE",       "ZVUTIL.EXE",   "ZV01\xFF.131", "ZV03\xFF.131", "ZV04\xFF.131", "ZV05\xFF.131",
    "MCFILES.ZIP",  "MCFILES.LST",  "USA-EAST.COS", "ORDER-ZV.USA", "ZVNET.045",    "ZVHELP.TXT",
    "OLD-CFG.ZIP",  "OLD-SOFT.ZIP", "OLD-DATA.ZIP", "OLD-CFG.Z01",  "OLD-SOFT.Z01", "OLD-DATA.Z01",
    "OLD-DATA.Z02", "ZELVANE.PRM",  "ZELVANE.AUT",  "NODELIST.AUT", "ZVNL.AUT",     "ZVMAILER.EXE",
    "ZVMAILER.OVR", "ZVEDIT.EXE",   "ZVEDIT.OVR",   "ZV00\xFF.131", "ZV02\xFF.131", "DATABASE.DAT",
    "DATABASE.IX",  "ZVNODEL.DAT",  "ZVNODEL.IX",   "ZVQUEUE.DAT",  "ZVQUEUE.IX",   "USERS.DAT",
    "NODE1.DSI",
};

// Where most goes wrong, picked more often: a member the installer
// writes, the file it reads, the export, the archives.
const std::vector<std::string> BusyNames = {"ZVHELP.TXT", "ZV.EXE", "ZV01\xFF.131", "ZELVANE.PRM",
                                            "ZELVANE.AUT", "OLD-CFG.ZIP", "OLD-DATA.ZIP"};

const std::vector<std::string> ArchiveNames = {"OLD-CFG.ZIP", "OLD-SOFT.ZIP", "OLD-DATA.ZIP"};

enum class Kind {
    LinkToFileOutside, LinkToFolderOutside, LinkToPipeOutside, LinkToNothingOutside, LinkToNothingInside,
    LinkToItself, LinkPairLoop, LinkInside, LinkToRelease, SecondNameOfFileOutside, SecondNameOfFileInside,
    Pipe, Socket, Device, Directory, DirectoryHoldingAFile, SecondSpelling, EarlierArchive, HiddenArchive,
    SystemArchive,
};
const int kKinds = int(Kind::SystemArchive) + 1;
const char* const KindNames[kKinds] = {
    "link to a file outside", "link to a folder outside", "link to a pipe outside", "dangling link outside",
    "dangling link inside", "link to itself", "pair of links in a loop", "link to a file inside",
    "link to the release", "second name of a file outside", "second name of a file inside", "named pipe",
    "socket", "device", "directory", "directory holding a file", "second spelling", "earlier archive",
    "hidden earlier archive", "system earlier archive",
};

bool IsArchiveKind(Kind kind) {
    return kind == Kind::EarlierArchive || kind == Kind::HiddenArchive || kind == Kind::SystemArchive;
}

std::string Spelled(Generator& random, const std::string& name) {
    std::string spelled = name;
    switch (random.Below(3)) {
    case 0: return spelled;
    case 1:
        for (char& c : spelled) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return spelled;
    default:
        for (char& c : spelled)
            if (c >= 'A' && c <= 'Z' && random.Chance(50)) c = char(c + 32);
        return spelled;
    }
}

using host::SameIgnoringCase;

bool SameIgnoringCaseAsAny(const std::string& name, const std::vector<std::string>& names) {
    for (const std::string& other : names)
        if (SameIgnoringCase(name, other)) return true;
    return false;
}

// One run's plan, printed when an invariant fails.
struct Plan {
    uint64_t seed;
    bool upgrade;
    std::string answers;
    std::vector<std::string> plantings;
    std::string Describe() const {
        std::string text = "seed " + std::to_string(seed) + (upgrade ? ", an upgrade" : ", a new installation") +
                           ", answers " + support::Shown(answers) + ":";
        for (const std::string& planting : plantings) text += "\n  " + planting;
        return text;
    }
};

// Plants one entry of the kind at the name; false when this system cannot
// make it (a device needs root; attributes need a file system that keeps them).
bool PlantOne(const Neighbourhood& place, Generator& random, Kind kind, const std::string& name, int n,
              std::string* what) {
    const std::string at = place.in(name);
    std::filesystem::remove_all(at);
    const std::string tag = std::to_string(n);
    *what = std::string(KindNames[int(kind)]) + " at " + support::Shown(name);
    switch (kind) {
    case Kind::LinkToFileOutside: return host::MakeSymlink(at, "../outside/shadow");
    case Kind::LinkToFolderOutside: return host::MakeSymlink(at, "../outside/folder");
    case Kind::LinkToPipeOutside: return host::MakeSymlink(at, "../outside/pipe");
    case Kind::LinkToNothingOutside: return host::MakeSymlink(at, "../outside/missing" + tag);
    case Kind::LinkToNothingInside: return host::MakeSymlink(at, "NOWHERE." + tag);
    case Kind::LinkToItself: return host::MakeSymlink(at, name);
    case Kind::LinkPairLoop:
        std::filesystem::remove_all(place.in("LOOP." + tag));
        return host::MakeSymlink(at, "LOOP." + tag) && host::MakeSymlink(place.in("LOOP." + tag), name);
    case Kind::LinkInside: {
        std::string target = random.Pick(TouchedNames);
        *what += " -> " + support::Shown(target);
        return host::MakeSymlink(at, target);
    }
    case Kind::LinkToRelease: return host::MakeSymlink(at, "ZV-1057B.EXE");
    case Kind::SecondNameOfFileOutside: {
        // A file of its own outside, so that its bytes tell whether it changed.
        std::string outside = place.out("victim" + tag);
        host::PlaceFile(outside, "outside file " + tag + ", which nothing here may change\r\n");
        return host::MakeHardLink(at, outside);
    }
    case Kind::SecondNameOfFileInside: {
        std::vector<std::string> files;
        for (const std::string& entry : support::SortedNames(place.dir())) {
            struct stat status;
            if (entry != name && lstat(place.in(entry).c_str(), &status) == 0 && S_ISREG(status.st_mode))
                files.push_back(entry);
        }
        if (files.empty()) return false;
        std::string target = random.Pick(files);
        *what += " = " + support::Shown(target);
        return host::MakeHardLink(at, place.in(target));
    }
    case Kind::Pipe: return host::MakePipe(at);
    case Kind::Socket: return host::MakeSocket(at);
    case Kind::Device: return host::MakeDevice(at);
    case Kind::Directory: return mkdir(at.c_str(), 0755) == 0;
    case Kind::DirectoryHoldingAFile:
        if (mkdir(at.c_str(), 0755) != 0) return false;
        host::PlaceFile(at + "/INSIDE." + tag, "a file in a planted directory " + tag);
        return true;
    case Kind::SecondSpelling:
        host::PlaceFile(at, "a second spelling's own bytes " + tag + "\r\n");
        return true;
    case Kind::EarlierArchive:
    case Kind::HiddenArchive:
    case Kind::SystemArchive:
        host::PlaceFile(at, host::WholeArchiveHolding("earlier archive " + tag + " at " + name));
        if (kind == Kind::EarlierArchive) return true;
        return host::SetDosAttribute(at, kind == Kind::HiddenArchive ? "0x22" : "0x24");
    }
    return false;
}

Plan MakePlan(const Neighbourhood& place, uint64_t seed) {
    Generator random(seed);
    Plan plan;
    plan.seed = seed;
    plan.upgrade = random.Chance(75);
    if (plan.upgrade)
        host::PlaceOldInstallation(place);
    else
        host::PlaceNewInstallation(place);
    const size_t count = 1 + random.Below(4);
    for (size_t n = 0; n < count; ++n) {
        Kind kind = Kind(random.Below(kKinds));
        std::string name = IsArchiveKind(kind)  ? random.Pick(ArchiveNames)
                           : random.Chance(30) ? random.Pick(BusyNames)
                                               : random.Pick(TouchedNames);
        // A second spelling stands beside the name; everything else takes
        // it in some spelling.
        if (kind == Kind::SecondSpelling || IsArchiveKind(kind)) {
            std::string other = Spelled(random, name);
            if (other == name) other[0] = char(other[0] + 32);
            if (kind == Kind::SecondSpelling || random.Chance(50)) name = other;
        } else {
            name = Spelled(random, name);
        }
        std::string what;
        if (PlantOne(place, random, kind, name, int(n), &what)) plan.plantings.push_back(what);
    }
    if (plan.upgrade) {
        plan.answers = std::string(1, char('1' + random.Below(3))) + "\n";
        const char answers[] = {'c', 'c', 'c', 'c', 'y', 'y', 'y', 'y', 'a', 'n'};
        for (int i = 0; i < 6; ++i) plan.answers += std::string(1, answers[random.Below(10)]) + "\n";
    } else {
        plan.answers = random.Chance(90) ? "y\n" : "n\n";
    }
    return plan;
}

// The regular files of the folder by their bytes, and the entries of each
// whole archive among them.
struct Found {
    std::map<std::string, std::set<std::string>> files;  // bytes -> names
    std::set<std::string> archived;                      // bytes of every entry of a whole archive
};

Found Survey(const Neighbourhood& place) {
    Found found;
    for (const std::string& name : support::SortedNames(place.dir())) {
        struct stat status;
        if (lstat(place.in(name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        std::string bytes = host::ReadFile(place.in(name));
        found.files[bytes].insert(name);
        std::map<std::string, support::ZipEntry> entries;
        std::string problem;
        if (bytes.size() >= 22 && support::ReadZipEntries(bytes, &entries, &problem))
            for (const auto& [entry, content] : entries) found.archived.insert(content.bytes);
    }
    return found;
}

const std::vector<std::string> MemberNames(spec::MemberNames.begin(), spec::MemberNames.end());
const std::vector<std::string> ObsoleteFiles = {"DATABASE.DAT", "DATABASE.IX", "ZVNODEL.DAT", "ZVNODEL.IX",
                                                "ZVQUEUE.DAT",  "ZVQUEUE.IX"};

// What the run's design allows to be gone from the folder: a member's old
// bytes once extraction began, the old programs after the last yes, the
// obsolete files and the release after a complete run, and an export that
// the new one replaced.
bool MayBeGone(const std::string& name, const std::string& output, int exitCode) {
    const bool extracted = output.find(": ZV.EXE\r\n") != std::string::npos;
    const bool phase2 = output.find("PHASE 2 - Install Zelvane") != std::string::npos;
    if (extracted && SameIgnoringCaseAsAny(name, MemberNames)) return true;
    if (phase2 && SameIgnoringCaseAsAny(name, spec::OldProgramFiles)) return true;
    if (exitCode == 0 && SameIgnoringCaseAsAny(name, ObsoleteFiles)) return true;
    return SameIgnoringCase(name, "ZELVANE.AUT");
}

// Files that are kept under another name by design: an earlier archive
// moves to a kept name, and the nodelist to ZVNL.AUT.
bool MayMove(const std::string& name) {
    for (const std::string& archive : ArchiveNames) {
        std::string stem = archive.substr(0, archive.find('.'));
        if (SameIgnoringCase(name, archive) || SameIgnoringCase(name.substr(0, stem.size() + 2), stem + ".Z")) return true;
    }
    return SameIgnoringCase(name, "NODELIST.AUT");
}

// Every old file: still at its name with its bytes; or moved as designed,
// with its bytes somewhere in the folder; or in a whole archive; or gone
// as the design says. Returns what is wrong, "" when nothing.
std::string LostFiles(const std::map<std::string, std::string>& before, const Neighbourhood& place,
                      const Outcome& outcome) {
    const Found after = Survey(place);
    std::string lost;
    for (const auto& [name, bytes] : before) {
        auto holding = after.files.find(bytes);
        bool inPlace = holding != after.files.end() && holding->second.count(name);
        bool moved = MayMove(name) && holding != after.files.end();
        if (inPlace || moved || after.archived.count(bytes) || MayBeGone(name, outcome.output, outcome.exitCode))
            continue;
        lost += "\n  " + support::Shown(name) + " lost its only copy";
    }
    return lost;
}

class PlantedSweep : public ::testing::TestWithParam<int> {};

TEST_P(PlantedSweep, InvariantsHoldForEverySeed) {
    std::vector<uint64_t> seeds;
    if (const char* one = std::getenv("ZV_PLANTED_SEED")) {
        if (GetParam() != 0) GTEST_SKIP() << "ZV_PLANTED_SEED runs in shard 0";
        seeds.push_back(std::strtoull(one, nullptr, 10));
    } else {
        for (int i = 0; i < RunsPerShard(); ++i) seeds.push_back(uint64_t(GetParam()) * 1000000 + uint64_t(i));
    }
    long completed = 0, declined = 0, planted = 0;
    for (uint64_t seed : seeds) {
        Neighbourhood place;
        const Plan plan = MakePlan(place, seed);
        planted += long(plan.plantings.size());
        const std::string outside = place.OutsideSnapshot();
        std::map<std::string, std::string> before;
        for (const auto& [bytes, names] : Survey(place).files)
            for (const std::string& name : names)
                if (name != ReleaseName) before[name] = bytes;

        const Outcome outcome = host::RunPlanted(place, plan.answers, 20);
        SCOPED_TRACE(plan.Describe());
        EXPECT_FALSE(outcome.timedOut) << "waited past its deadline";
        EXPECT_TRUE(outcome.exitCode == 0 || outcome.exitCode == 200) << outcome.exitCode << "\n" << outcome.output;
        EXPECT_EQ(place.OutsideSnapshot(), outside) << "the folder outside changed";
        EXPECT_EQ(LostFiles(before, place, outcome), "") << outcome.output;
        if (outcome.exitCode == 0) {
            EXPECT_EQ(host::MembersProblem(place), "") << outcome.output;
            ++completed;
        } else {
            ++declined;
        }
        if (HasFailure() && !std::getenv("ZV_PLANTED_ALL")) break;
    }
    Figure("planted-entry runs in shard " + std::to_string(GetParam()), long(seeds.size()));
    Figure("  of them complete (exit 0)", completed);
    Figure("  of them refused, declined or incomplete (exit 200)", declined);
    Figure("  entries planted", planted);
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedSweep, ::testing::Range(0, kShards),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string("Shard") + (info.param < 10 ? "0" : "") + std::to_string(info.param);
                         });

}  // namespace
}  // namespace robust
