// The installer's texts as the tests expect them, written out here once
// and apart from messages/, and the transcripts they make: what a test
// compares the console with.
#ifndef ZV_TESTS_SPEC_TEXTS_H
#define ZV_TESTS_SPEC_TEXTS_H

#include <algorithm>
#include <string>
#include <vector>

#include "tests/spec/layout.h"

namespace spec {

// Text as the DOS console writes it: each line ended by CR LF.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

inline const std::string Banner =
    "Zelvane Installation / \xE1" "1057 Single-line / (C) Copyright 1988-1992 Zelvane Software";

// The sixteen labels in front of a member's name, 19 bytes each.
inline const std::vector<std::string> Labels = {
    ".......Extracting: ", "........Unpacking: ", ".........Decoding: ", "....De-Tarnoizing: ",
    "........Unstoring: ", "..........Melting: ", "......De-unifying: ", "...De-magnetizing: ",
    "... Re-polarizing: ", "...De-entropizing: ", "..Re-establishing: ", "......Introducing: ",
    ".......Presenting: ", "...Now giving you: ", ".........Un-doing: ", "...Learning about: ",
};

// ---- Refusals at start-up ---------------------------------------------------
inline const std::string ReleaseEmpty = "Release file empty";
inline const std::string ReleaseInvalid = "Release file invalid";

// ---- Questions, with no line end: the answer follows them -------------------
inline const std::string NewPrompt = "No Zelvane files found - is this a new installation? ";
inline const std::string MenuPrompt = "Which option do you desire? ";
inline const std::string LastChance = "\aLAST CHANCE... Do you want to upgrade the software? ";

// ---- The backup phase, with their line ends -----------------------------------
inline const std::string CfgProblem =
    "*** Unable to create OLD-CFG.ZIP *** USER OPTION:  A)bort or C)ontinue?\r\n";
inline const std::string Continuing = "\r\nInstallation continuing, disregarding problem.\r\n\r\n";
inline const std::string Aborted = "\r\nZelvane installation aborted.\r\n";
inline const std::string Unchanged = "Zelvane installation aborted - Existing version unchanged.\r\n";
inline const std::string Phase2 = "PHASE 2 - Install Zelvane \xE1" "1057";

// ---- The end ------------------------------------------------------------------
inline const std::string Incomplete =
    "Installation incomplete - correct the problem and run ZV-1057B.EXE again.";
inline const std::string Closing = "        \r\nType \"ZV\" to start Zelvane\r\n\r\n";
// What ends a member's progress: the line blanked, the cursor at its start.
inline const std::string Blanking = "                \r";

// The banner, the installed version and the upgrade menu, up to the prompt.
inline std::string MenuTranscript(const std::string& version) {
    return CrLfLines({
        Banner,
        "",
        "Zelvane \"" + version + "\" already installed.",
        "",
        "How would you like to proceed with the upgrade?",
        "",
        "   1)  Backup the configuration, then replace software.",
        "   2)  Backup the software and configuration first.",
        "   3)  Backup the software, configuration and data files first.",
        "",
        "   9)  CANCEL UPGRADE, Make no changes to anything.",
        "",
        "",
    });
}

// The progress bytes written for a member of this size: after each pass but
// the last what remains and the share done to a tenth of a percent, ended
// by a CR; after the last the blanking.
inline std::string ProgressFor(long size) {
    std::string bytes;
    long remaining = size;
    do {
        long chunk = std::min(remaining, long(kChunkSize));
        remaining -= chunk;
        if (remaining == 0) {
            bytes += Blanking;
        } else {
            long long done = size - remaining;
            long long tenths = (done * 2000 + size) / (2LL * size);
            bytes += std::to_string(remaining) + "  (" + std::to_string(tenths / 10) + "." +
                     std::to_string(tenths % 10) + "%)      \r";
        }
    } while (remaining != 0);
    return bytes;
}

}  // namespace spec

#endif
