// Every line and prompt the installer writes, as the user sees it.
// Code page 437: "\xE1" is the sharp s of the release name.
#include "messages/messages.h"

// Plain constant data with no logic: fragments and whole lines that other code joins or writes,
// plus the answer sets it tests input against. No text carries its own line end, since WriteLine
// adds CR and LF. The header's extern declarations give these const objects external linkage, so
// it must stay included.
const char TextNoParameters[] = "No parameters are applicable";
const char TextUnableToOpen[] = "Unable to open release file";
const char TextReleaseEmpty[] = "Release file empty";
const char TextReleaseInvalid[] = "Release file invalid";
// The trailing space belongs to the text, as the appending functions put no separator between the
// pieces they join.
const char TextSpaceBefore[] = "Insufficient disk space, an additional ";
const char TextSpaceAfter[] = "k is required.";
const char TextNodelistDelete[] = "--- NOTE: NODELIST.AUT should be deleted";
const char TextNodelistRenamed[] = "--- NOTE: NODELIST.AUT renamed to ZVNL.AUT";
const char TextNodelistNotRenamed[] = "--- NOTE: NODELIST.AUT could not be renamed to ZVNL.AUT";
const char TextUnableToWrite[] = "*** Unable to write ";
const char TextIncomplete[] =
    "Installation incomplete - correct the problem and run ZV-1057B.EXE again.";
const char TextClosingBlanks[] = "        ";
const char TextClosingStart[] = "Type \"ZV\" to start Zelvane";

// The literal is split after \xE1 because a hex escape takes every hex digit that follows and
// would swallow 1057.
const char TextBanner[] =
    "Zelvane Installation / \xE1" "1057 Single-line / (C) Copyright 1988-1992 Zelvane Software";
const char TextVersionBefore[] = "Zelvane \"";
const char TextVersionAfter[] = "\" already installed.";
const char TextVersionUnknown[] = "Unknown";
const char* const MenuLines[] = {
    "How would you like to proceed with the upgrade?",
    "",
    "   1)  Backup the configuration, then replace software.",
    "   2)  Backup the software and configuration first.",
    "   3)  Backup the software, configuration and data files first.",
    "",
    "   9)  CANCEL UPGRADE, Make no changes to anything.",
    "",
    "",
};
// Counted here because the header declares the array without a bound; the empty strings count too,
// giving 9.
const int16_t kMenuLineCount = sizeof(MenuLines) / sizeof(MenuLines[0]);
const char TextMenuPrompt[] = "Which option do you desire? ";
const char TextUpgradeCancelled[] = "Upgrade cancelled, no files changed.";
const char TextNewPrompt[] = "No Zelvane files found - is this a new installation? ";
const char TextRunElsewhere[] = "Run ZV-1057B.EXE in the same directory ZV currently resides.";
const char TextNewCancelled[] = "Installation cancelled, no files changed.";

const char TextPhase1Before[] = "PHASE 1 - Creating level ";
const char TextPhase1After[] = " backup";
const char TextExport[] = "--- Export configuration";
// The export name is spelled out here and in NameExport, so both must change together.
const char TextExportCommand[] = "/c ZV EXPORT ZELVANE.AUT";
const char TextProblemBefore[] = "*** Unable to ";
const char TextProblemAfter[] = " *** USER OPTION:  A)bort or C)ontinue?";
const char TextFindExport[] = "find ZELVANE.AUT";
const char TextCreate[] = "create ";
const char TextAborted[] = "Zelvane installation aborted.";
const char TextContinuing[] = "Installation continuing, disregarding problem.";
const char TextLastChance[] = "\a" "LAST CHANCE... Do you want to upgrade the software? ";
const char TextUnchanged[] = "Zelvane installation aborted - Existing version unchanged.";
const char TextPhase2[] = "PHASE 2 - Install Zelvane \xE1" "1057";
const char TextArchiverCommand[] = "/c PKZIP ";
const char TextComspec[] = "COMSPEC";

// 9 is left out, so InSet rejects it like any other character outside 1 to 3.
const char AnswersLevel[] = "123";
// InSet compares exactly, so both cases are listed; an empty answer's zero byte never matches.
const char AnswersYesNo[] = "NYny";
const char AnswersNo[] = "Nn";
const char AnswersAbortContinue[] = "ACac";
const char AnswersAbort[] = "Aa";
