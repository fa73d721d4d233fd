// Damaged releases: packed by zv-release, then cut, lengthened or given
// table fields that point anywhere. Each is refused before the banner with
// its one line and exit code 200, and the directory stays as it was; a
// table whose members overlap is no damage, and installs the bytes it names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <functional>
#include <set>

#include "scenario.h"
#include "session.h"
#include "tree.h"

using namespace robust;

namespace {

// Through pipes rather than files: the sweep over every cut runs this
// more than a hundred thousand times.
Outcome RunThroughPipes(const ScratchDir& dir) {
    Session run(dir.path(), dir.file(ReleaseName));
    run.Send("3\ny\n");
    run.CloseInput();
    Outcome outcome;
    outcome.exitCode = run.Finish();
    outcome.output = run.output();
    return outcome;
}

// The damaged file is made when its case runs, so that a sweep over every
// cut never holds more than one of them.
struct Damage {
    std::string what;
    std::function<std::string()> bytes;
    std::string line;
    // A release cut inside its own program is no whole program any more:
    // the system may refuse to start it (the runner reports that as
    // support::kCannotStart), or start it and end it with SIGSEGV or SIGBUS when it
    // reaches code that is not there. Either way nothing is written.
    bool mayNotStart = false;
};

bool EndedForWantOfItsProgram(const Outcome& outcome) {
    const int segmentationFault = 128 + 11, busError = 128 + 7;
    return outcome.output.empty() && (outcome.exitCode == support::kCannotStart ||
                                      outcome.exitCode == segmentationFault || outcome.exitCode == busError);
}

class CorruptRelease : public ::testing::Test {
protected:
    const Release& release = PackedRelease();
    const std::string& good = release.bytes;
    const int32_t total = int32_t(good.size());
    const long installerSize = long(host::ReadFile(host::InstallerPath()).size());

    // Every case runs in the same old installation, which a refusal must
    // leave as it was; a case that changes it gets a fresh one after it.
    // Returns how many of the cases could not run for want of their program.
    long ExpectRefusals(const std::vector<Damage>& cases) {
        long refusedStart = 0;
        std::unique_ptr<ScratchDir> dir;
        for (const Damage& c : cases) {
            SCOPED_TRACE(c.what);
            if (!dir) {
                dir = std::make_unique<ScratchDir>();
                PlaceOldInstallation(*dir, good);
            }
            PlaceFile(dir->file(ReleaseName), c.bytes());
            chmod(dir->file(ReleaseName).c_str(), 0755);
            std::map<std::string, std::string> before = SnapshotEntries(dir->path());
            Outcome outcome = RunThroughPipes(*dir);
            if (c.mayNotStart && EndedForWantOfItsProgram(outcome)) {
                ++refusedStart;
            } else {
                EXPECT_EQ(outcome.exitCode, 200);
                EXPECT_EQ(outcome.output, std::string(c.line) + "\r\n");
            }
            std::vector<std::string> changes = TreeChanges(before, SnapshotEntries(dir->path()));
            EXPECT_TRUE(changes.empty()) << ::testing::PrintToString(changes);
            if (HasFailure() || !changes.empty()) dir.reset();
        }
        return refusedStart;
    }

    std::string WithField(int field, int32_t value) const {
        std::string bytes = good;
        SetTableField(bytes, field, uint32_t(value));
        return bytes;
    }
    int32_t Offset(int n) const { return int32_t(TableField(good, OffsetField(n))); }
    int32_t Length(int n) const { return int32_t(TableField(good, LengthField(n))); }
};

TEST_F(CorruptRelease, CutAnywhereIsRefusedAsEmptyOrInvalid) {
    std::set<long> cuts;
    if (FullRun()) {
        for (long at = 0; at < total; ++at) cuts.insert(at);
    } else {
        // Inside the program, inside the stretch and its keys, inside the
        // table, at the end of the header and inside every member.
        for (long at : std::vector<long>{0L,
                        1L,
                        2L,
                        64L,
                        installerSize / 2,
                        installerSize - 1,
                        installerSize,
                        installerSize + 1,
                        spec::kProgramLimit - 1L,
                        spec::kProgramLimit,
                        spec::kMemberKeyBase + 12L,
                        spec::kTableKeyOffset - 1L,
                        spec::kTableKeyOffset,
                        spec::kTableOffset - 1L,
                        spec::kTableOffset,
                        spec::kTableOffset + 1L,
                        spec::kTableOffset + spec::kRecordMagicField,
                        spec::kTableOffset + spec::LengthField(1) - 1L,
                        spec::kTableOffset + spec::LengthField(1),
                        spec::kTableOffset + spec::OffsetField(1) - 1L,
                        spec::kTableOffset + spec::OffsetField(1),
                        kHeaderSize - 1L,
                        kHeaderSize,
                        kHeaderSize + 1L,
                        long(total) - 1})
            cuts.insert(at);
        for (int n = 1; n <= 12; ++n) {
            long offset = Offset(n), length = Length(n);
            for (long at : {offset, offset + 1, offset + length / 2, offset + length - 1})
                if (at >= offset && at < total && (at < offset + length || length == 0)) cuts.insert(at);
        }
    }
    std::vector<Damage> cases;
    for (long at : cuts)
        cases.push_back({"cut to " + std::to_string(at) + " bytes",
                         [this, at] { return good.substr(0, size_t(at)); }, at < kHeaderSize ? spec::ReleaseEmpty : spec::ReleaseInvalid,
                         at < installerSize});
    long refusedStart = ExpectRefusals(cases);
    Figure("cut releases refused", long(cases.size()));
    Figure("of them cut inside the program, which could not run", refusedStart);
}

TEST_F(CorruptRelease, BytesAppendedAreRefusedAsInvalid) {
    std::vector<Damage> cases;
    for (size_t extra : {size_t(1), size_t(2), size_t(4), size_t(16384), size_t(65536), size_t(1) << 20})
        cases.push_back({std::to_string(extra) + " bytes appended",
                         [this, extra] { return good + std::string(extra, '\x1A'); }, spec::ReleaseInvalid});
    cases.push_back({"the release appended to itself", [this] { return good + good; }, spec::ReleaseInvalid});
    ExpectRefusals(cases);
    Figure("lengthened releases refused", long(cases.size()));
}

TEST_F(CorruptRelease, TableFieldsOutsideTheFileAreRefusedAsInvalid) {
    std::vector<Damage> cases;
    auto add = [&](const std::string& what, int field, int32_t value) {
        cases.push_back({what + " = " + std::to_string(value),
                         [this, field, value] { return WithField(field, value); }, spec::ReleaseInvalid});
    };
    for (int32_t value : {-1, INT_MIN, 0, INT_MAX, total - 1, total + 1, kHeaderSize - 1, kHeaderSize})
        add("TotalLength", kTotalLengthField, value);
    for (int n = 1; n <= 12; ++n) {
        std::string member = "member " + std::to_string(n);
        int32_t offset = Offset(n), length = Length(n);
        for (int32_t value : {-1, INT_MIN, INT_MAX, total - offset + 1, total})
            add(member + " length", LengthField(n), value);
        // Negative, beyond every end, one past the end, and into the header:
        // the program, the member keys, the table key run, the table.
        for (int32_t value : std::set<int32_t>{-1, INT_MIN, INT_MAX, total + 1, total - length + 1, 0,
                                               spec::kMemberKeyBase + 1, spec::kTableKeyOffset,
                                               spec::kTableOffset, kHeaderSize - 1})
            add(member + " offset", OffsetField(n), value);
    }
    ExpectRefusals(cases);
    Figure("table fields refused", long(cases.size()));
}

// The table may put members anywhere inside the member area, in any order
// and on top of each other: each member gets exactly the bytes its entry
// names, unscrambled with its own key.
TEST_F(CorruptRelease, OverlappingAndRearrangedMembersInstallTheBytesTheyName) {
    struct Layout {
        std::string what;
        std::vector<std::pair<int32_t, int32_t>> entries;  // offset, length of members 1 to 12
    };
    std::vector<std::pair<int32_t, int32_t>> packed;
    for (int n = 1; n <= 12; ++n) packed.push_back({Offset(n), Length(n)});
    std::vector<Layout> layouts;
    for (int n = 1; n <= 12; ++n) {
        int m = n % 12 + 1;
        Layout same{"member " + std::to_string(n) + " on top of member " + std::to_string(m), packed};
        same.entries[n - 1].first = std::min(Offset(m), total - Length(n));
        layouts.push_back(same);
        Layout half{"member " + std::to_string(n) + " from the middle of member " + std::to_string(m),
                    packed};
        half.entries[n - 1].first = std::min(Offset(m) + Length(m) / 2, total - Length(n));
        layouts.push_back(half);
        Layout rest{"member " + std::to_string(n) + " running to the end of the file", packed};
        rest.entries[n - 1].second = total - Offset(n);
        layouts.push_back(rest);
    }
    Layout reversed{"members in reverse order over the same bytes", packed};
    for (int n = 1; n <= 12; ++n) reversed.entries[n - 1].first = Offset(13 - n);
    for (auto& entry : reversed.entries) entry.first = std::min(entry.first, total - entry.second);
    layouts.push_back(reversed);
    Layout empty{"every member empty, at the very end", packed};
    for (auto& entry : empty.entries) entry = {total, 0};
    layouts.push_back(empty);

    // Tables like these come from another producer: without the record,
    // which would take the rearranged table for a damaged one.
    const std::string unrecorded = spec::WithoutRecord(good);
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        std::string bytes = unrecorded;
        std::vector<long> sizes;
        for (int n = 1; n <= 12; ++n) {
            SetTableField(bytes, OffsetField(n), uint32_t(layout.entries[n - 1].first));
            SetTableField(bytes, LengthField(n), uint32_t(layout.entries[n - 1].second));
            sizes.push_back(layout.entries[n - 1].second);
        }
        ScratchDir dir;
        PlaceNewInstallation(dir, bytes);
        Outcome outcome = RunRelease(dir, "y\n");
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(host::MaskLabels(outcome.output),
                  NewInstallationHead() + host::ExtractionTranscript(sizes) + CompleteEnd());
        for (int n = 1; n <= 12; ++n) {
            std::string expected =
                bytes.substr(size_t(layout.entries[n - 1].first), size_t(layout.entries[n - 1].second));
            for (char& c : expected) c = char(c ^ MemberKey(bytes, n));
            EXPECT_TRUE(dir.read(MemberNames[n - 1]) == expected) << Shown(MemberNames[n - 1]);
        }
        EXPECT_FALSE(dir.exists(ReleaseName));
    }
    Figure("rearranged tables installed", long(layouts.size()));
}

}  // namespace
