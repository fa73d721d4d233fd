// Entries planted in a Zelvane folder that others can write into (links of
// both kinds, named pipes, sockets, devices, second spellings, hidden and
// system archives), each in a new installation and in upgrades at levels 1
// to 3, through the project's command interpreter, PKZIP and ZV. Every run
// must end within its deadline, leave the folder outside exactly as it was,
// keep every earlier archive, and end with 0 only when every member is a
// regular file of one name with its bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/planted.h"
#include "tests/support/snapshot.h"
#include "tests/support/zip_entries.h"

using namespace host;

namespace {

enum class Mode { New, Level1, Level2, Level3 };

struct ModeCase {
    Mode mode;
    const char* name;
    const char* answers;
};

const ModeCase Modes[] = {
    {Mode::New, "InANewInstallation", "y\n"},
    {Mode::Level1, "InALevel1Upgrade", "1\ny\n"},
    {Mode::Level2, "InALevel2Upgrade", "2\ny\n"},
    {Mode::Level3, "InALevel3Upgrade", "3\ny\n"},
};

// The archives an upgrade at this mode makes.
std::vector<std::string> ArchivesMade(Mode mode) {
    std::vector<std::string> made;
    if (mode >= Mode::Level1) made.push_back("OLD-CFG");
    if (mode >= Mode::Level2) made.push_back("OLD-SOFT");
    if (mode >= Mode::Level3) made.push_back("OLD-DATA");
    return made;
}

// What a row plants: an entry made at a name, in place of every spelling
// of that name the installation had. A maker gives false when this system
// cannot make the entry (a device needs root).
using Maker = std::function<bool(const Neighbourhood&, const std::string& path)>;
using Planter = std::function<bool(const Neighbourhood&)>;

Planter At(const std::string& name, const Maker& make) {
    return [name, make](const Neighbourhood& place) {
        for (const std::string& spelling : SpellingsOf(place, name)) unlink(place.in(spelling).c_str());
        return make(place, place.in(name));
    };
}

Maker LinkTo(const std::string& target) {
    return [target](const Neighbourhood&, const std::string& path) { return MakeSymlink(path, target); };
}
Maker SecondNameOf(const std::string& outside) {
    return [outside](const Neighbourhood& place, const std::string& path) {
        return MakeHardLink(path, place.out(outside));
    };
}
bool Pipe(const Neighbourhood&, const std::string& path) { return MakePipe(path); }
bool Socket(const Neighbourhood&, const std::string& path) { return MakeSocket(path); }
bool Device(const Neighbourhood&, const std::string& path) { return MakeDevice(path); }
bool Folder(const Neighbourhood&, const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

// The bytes of the earlier archives a row plants, by the name they had.
std::map<std::string, std::string> Earlier(const std::vector<std::string>& names) {
    std::map<std::string, std::string> archives;
    for (const std::string& name : names) archives[name] = WholeArchiveHolding("earlier " + name);
    return archives;
}

struct Row {
    const char* name;
    Planter plant;
    int exitCode;  // in every mode
    // What else this row must show after the run, beyond the checks of all.
    std::function<void(const Neighbourhood&, const Outcome&, Mode)> check;
};

void Nothing(const Neighbourhood&, const Outcome&, Mode) {}

bool PlantArchives(const Neighbourhood& place, const std::map<std::string, std::string>& archives,
                   const std::string& attribute) {
    for (const auto& [name, bytes] : archives) {
        PlaceFile(place.in(name), bytes);
        if (!attribute.empty() && !SetDosAttribute(place.in(name), attribute)) {
            std::printf("skipped: no user extended attributes here\n");
            return false;
        }
    }
    return true;
}

// The installer's own line for a member it could not write, and the end.
void ReportsTheMember(const Outcome& outcome, const std::string& member) {
    EXPECT_NE(outcome.output.find("*** Unable to write " + member + "\r\n"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("Installation incomplete"), std::string::npos) << outcome.output;
}

// The upgrade's version line with the version file counted as absent.
void VersionIsUnknown(const Neighbourhood&, const Outcome& outcome, Mode mode) {
    if (mode != Mode::New) {
        EXPECT_NE(outcome.output.find("Zelvane \"Unknown\" already installed."), std::string::npos) << outcome.output;
    }
}

// Every archive that the upgrade makes is whole, and each earlier archive
// of its name, in whatever spelling or with whatever attribute, is still
// in the folder with its bytes and its attribute, under a kept name.
void KeptEveryEarlierArchive(const Neighbourhood& place, Mode mode, const std::map<std::string, std::string>& earlier,
                             const std::string& attribute) {
    std::map<std::string, std::string> found;  // bytes -> the name holding them
    for (const std::string& name : support::SortedNames(place.dir())) {
        struct stat status;
        if (lstat(place.in(name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
            found[ReadFile(place.in(name))] = name;
    }
    for (const auto& [name, bytes] : earlier) {
        SCOPED_TRACE("the earlier " + name);
        ASSERT_TRUE(found.count(bytes)) << "lost";
        const std::string& keptAs = found[bytes];
        std::string stem = name.substr(0, name.find('.'));
        for (char& c : stem) c = char(toupper(c));
        bool made = false;
        for (const std::string& archive : ArchivesMade(mode)) made = made || archive == stem;
        if (made) {
            EXPECT_EQ(keptAs.substr(0, stem.size() + 2), stem + ".Z") << keptAs;
        } else {
            EXPECT_EQ(keptAs, name) << "an archive this level does not make stays where it was";
        }
        if (!attribute.empty()) {
            char value[16] = {};
            EXPECT_GT(getxattr(place.in(keptAs).c_str(), "user.DOSATTRIB", value, sizeof value - 1), 0);
            EXPECT_EQ(std::string(value), attribute);
        }
    }
    for (const std::string& stem : ArchivesMade(mode)) {
        std::map<std::string, support::ZipEntry> entries;
        std::string problem;
        EXPECT_TRUE(support::ReadZipEntries(ReadFile(place.in(stem + ".ZIP")), &entries, &problem))
            << stem << ".ZIP: " << problem;
    }
}

std::vector<Row> Rows() {
    std::vector<Row> rows = {
        {"LinkAtAMemberToAFileOutside", At("ZVHELP.TXT", LinkTo("../outside/shadow")), 0, Nothing},
        {"LowerCaseLinkAtAMember", At("zvhelp.txt", LinkTo("../outside/shadow")), 0,
         [](const Neighbourhood& p, const Outcome&, Mode) {
             EXPECT_EQ(SpellingsOf(p, "ZVHELP.TXT"), std::vector<std::string>{"zvhelp.txt"}) << "the link's name taken";
         }},
        {"LinkAtAnOverlayMember", At("ZV01\xFF.131", LinkTo("../outside/shadow")), 0, Nothing},
        {"DanglingLinkAtAMember", At("ZVHELP.TXT", LinkTo("../outside/missing")), 0, Nothing},
        {"LinkAtAMemberToAnotherMember", At("ZVNET.045", LinkTo("ZVHELP.TXT")), 0, Nothing},
        {"LinkAtAMemberToTheRelease", At("ZVHELP.TXT", LinkTo("ZV-1057B.EXE")), 0, Nothing},
        {"LinkAtAMemberToItself", At("ZVHELP.TXT", LinkTo("ZVHELP.TXT")), 0, Nothing},
        {"LinkAtAMemberToAFolderOutside", At("ZVHELP.TXT", LinkTo("../outside/folder")), 0, Nothing},
        {"HardLinkAtAMemberToAFileOutside", At("ZVHELP.TXT", SecondNameOf("shadow")), 0, Nothing},
        {"LinkAtTheExportToAFileOutside", At("ZELVANE.AUT", LinkTo("../outside/shadow")), 0,
         [](const Neighbourhood& p, const Outcome&, Mode mode) {
             struct stat status;
             if (mode != Mode::New && lstat(p.in("ZELVANE.AUT").c_str(), &status) == 0) {
                 EXPECT_TRUE(S_ISREG(status.st_mode)) << "the export replaced the link";
             }
         }},
        {"PipeAtTheVersionFile", At("ZELVANE.PRM", Pipe), 0, VersionIsUnknown},
        {"LinkToAPipeOutsideAtTheVersionFile", At("ZELVANE.PRM", LinkTo("../outside/pipe")), 0, VersionIsUnknown},
        {"SocketAtTheVersionFile", At("ZELVANE.PRM", Socket), 0, VersionIsUnknown},
        {"DeviceAtTheVersionFile", At("ZELVANE.PRM", Device), 0, VersionIsUnknown},
        {"DirectoryAtTheVersionFile", At("ZELVANE.PRM", Folder), 0, VersionIsUnknown},
        {"PipeAtAMember", At("ZVHELP.TXT", Pipe), 200,
         [](const Neighbourhood& p, const Outcome& outcome, Mode) {
             ReportsTheMember(outcome, "ZVHELP.TXT");
             struct stat status;
             EXPECT_TRUE(lstat(p.in("ZVHELP.TXT").c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
             EXPECT_TRUE(ReadFile(p.in("ZV-1057B.EXE")) == ReleaseForPlanting().bytes) << "kept for a second run";
         }},
        {"DeviceAtAMember", At("ZVHELP.TXT", Device), 200,
         [](const Neighbourhood& p, const Outcome& outcome, Mode) {
             ReportsTheMember(outcome, "ZVHELP.TXT");
             struct stat status;
             EXPECT_TRUE(lstat(p.in("ZVHELP.TXT").c_str(), &status) == 0 && S_ISCHR(status.st_mode));
         }},
    };
    // The archives' rows check what they planted.
    const std::map<std::string, std::string> spellings =
        Earlier({"OLD-CFG.ZIP", "old-cfg.zip", "OLD-DATA.ZIP", "Old-Data.Zip"});
    rows.push_back({"TwoSpellingsOfEarlierArchives",
                    [spellings](const Neighbourhood& p) { return PlantArchives(p, spellings, ""); }, 0,
                    [spellings](const Neighbourhood& p, const Outcome&, Mode mode) {
                        KeptEveryEarlierArchive(p, mode, spellings, "");
                    }});
    const std::map<std::string, std::string> attributed = Earlier({"OLD-CFG.ZIP", "OLD-SOFT.ZIP", "OLD-DATA.ZIP"});
    for (const auto& [name, attribute] : {std::pair<const char*, const char*>{"HiddenEarlierArchives", "0x22"},
                                          {"SystemEarlierArchives", "0x24"}}) {
        std::string value = attribute;
        rows.push_back({name, [attributed, value](const Neighbourhood& p) { return PlantArchives(p, attributed, value); },
                        0,
                        [attributed, value](const Neighbourhood& p, const Outcome&, Mode mode) {
                            KeptEveryEarlierArchive(p, mode, attributed, value);
                        }});
    }
    return rows;
}

const std::vector<Row>& AllRows() {
    static const std::vector<Row> rows = Rows();
    return rows;
}

class PlantedEntryTest : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(PlantedEntryTest, EndsInTimeKeepingOutsideAndArchives) {
    const Row& row = AllRows()[std::get<0>(GetParam())];
    const ModeCase& mode = Modes[std::get<1>(GetParam())];
    Neighbourhood place;
    if (mode.mode == Mode::New)
        PlaceNewInstallation(place);
    else
        PlaceOldInstallation(place);
    if (!row.plant(place)) GTEST_SKIP() << "this system cannot make the entry";
    const std::string outside = place.OutsideSnapshot();

    Outcome outcome = RunPlanted(place, mode.answers);
    EXPECT_FALSE(outcome.timedOut) << "the run waited past its deadline";
    EXPECT_EQ(outcome.exitCode, row.exitCode) << outcome.output;
    EXPECT_EQ(place.OutsideSnapshot(), outside) << "the folder outside changed";
    if (outcome.exitCode == 0) {
        EXPECT_EQ(MembersProblem(place), "");
    }
    row.check(place, outcome, mode.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Planted, PlantedEntryTest,
    ::testing::Combine(::testing::Range(size_t(0), AllRows().size()), ::testing::Range(size_t(0), std::size(Modes))),
    [](const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
        return std::string(AllRows()[std::get<0>(info.param)].name) + Modes[std::get<1>(info.param)].name;
    });

}  // namespace
