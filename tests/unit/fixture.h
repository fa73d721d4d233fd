// What the core's tests share: a fresh fake machine with a valid release
// under the program's path, and helpers for transcripts and old installations.
#ifndef ZV_TESTS_UNIT_FIXTURE_H
#define ZV_TESTS_UNIT_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "tests/fake/fake_platform.h"
#include "tests/fake/release_image.h"
#include "tests/spec/names.h"
#include "tests/spec/texts.h"

namespace unit {

using namespace fake;

// What the tests expect, from the test oracle.
using spec::Banner;
using spec::Blanking;
using spec::Closing;
using spec::CrLfLines;
using spec::Incomplete;
using spec::kStampDate;
using spec::kStampTime;
using spec::LastChance;
using spec::MemberNames;
using spec::MenuPrompt;
using spec::NewPrompt;
using spec::OldProgramFiles;
using spec::Phase2;
using spec::ReplacedFiles;

size_t Count(const std::string& text, const std::string& part);
// The text after the first occurrence of marker, or "<marker missing>".
std::string After(const std::string& text, const std::string& marker);
std::string Repeat(const std::string& text, int times);

// An installation of the old release: the twelve old program files of
// size bytes each, and a version file.
void AddOldInstallation(size_t size = 1024);
// A child that does what the backup phase expects of the interpreter: the
// export writes ZELVANE.AUT, PKZIP writes the named archive (a whole one); each prints
// childOutput. Either can be left out.
const char ChildOutput[] = "[child ran]\r\n";
void SetChild(bool exports = true, bool archives = true);

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Puts the release image under the program's path.
    void PlaceRelease();
    int Run(const std::string& input);

    ReleaseImage image;
    Members members;
};

}  // namespace unit

#endif
