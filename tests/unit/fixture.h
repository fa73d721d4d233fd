// What the core's tests share: a fresh fake machine with a valid release
// under the program's path, and helpers for transcripts and old installations.
#ifndef ZV_TESTS_UNIT_FIXTURE_H
#define ZV_TESTS_UNIT_FIXTURE_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tests/fake/fake_platform.h"
#include "tests/fake/release_image.h"

namespace unit {

using namespace fake;

const char Banner[] =
    "Zelvane Installation / \xE1" "1057 Single-line / (C) Copyright 1988-1992 Zelvane Software";
const char NewPrompt[] = "No Zelvane files found - is this a new installation? ";
const char MenuPrompt[] = "Which option do you desire? ";
const char LastChance[] = "\aLAST CHANCE... Do you want to upgrade the software? ";
const char Phase2[] = "PHASE 2 - Install Zelvane \xE1" "1057";
const char Incomplete[] =
    "Installation incomplete - correct the problem and run ZV-1057B.EXE again.";
const char Closing[] = "        \r\nType \"ZV\" to start Zelvane\r\n\r\n";
const char Blanking[] = "                \r";

// The twelve files an upgrade removes, and the nine whose space counts.
extern const std::vector<std::string> OldProgramFiles;
extern const std::vector<std::string> ReplacedFiles;

// Each text followed by CR LF.
std::string Lines(std::initializer_list<std::string> lines);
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
