// The installer's compiled-in texts, file lists and answer sets.
// Code writes these; it never spells a message of its own.
#ifndef ZV_MESSAGES_MESSAGES_H
#define ZV_MESSAGES_MESSAGES_H

#include <stdint.h>

#include "platform/sizes.h"

// ---- Driver ---------------------------------------------------------------
extern const char TextNoParameters[];
extern const char TextUnableToOpen[];
extern const char TextReleaseEmpty[];
extern const char TextReleaseInvalid[];
extern const char TextSpaceBefore[];   // "Insufficient disk space, an additional "
extern const char TextSpaceAfter[];    // "k is required."
extern const char TextNodelistDelete[];
extern const char TextNodelistRenamed[];
extern const char TextNodelistNotRenamed[];
extern const char TextUnableToWrite[];  // "*** Unable to write " + member name
extern const char TextIncomplete[];
extern const char TextClosingBlanks[];
extern const char TextClosingStart[];

// ---- Mode dialogue --------------------------------------------------------
extern const char TextBanner[];
extern const char TextVersionBefore[];  // "Zelvane \""
extern const char TextVersionAfter[];   // "\" already installed."
extern const char TextVersionUnknown[];
extern const char* const MenuLines[];   // from the question to the cancel line, "" for empty lines
extern const int16_t kMenuLineCount;
extern const char TextMenuPrompt[];
extern const char TextUpgradeCancelled[];
extern const char TextNewPrompt[];
extern const char TextRunElsewhere[];
extern const char TextNewCancelled[];

// ---- Backup phase ---------------------------------------------------------
extern const char TextPhase1Before[];   // "PHASE 1 - Creating level "
extern const char TextPhase1After[];    // " backup"
extern const char TextExport[];
extern const char TextExportCommand[];
extern const char TextProblemBefore[];  // "*** Unable to "
extern const char TextProblemAfter[];   // " *** USER OPTION:  A)bort or C)ontinue?"
extern const char TextFindExport[];     // "find ZELVANE.AUT"
extern const char TextCreate[];         // "create "
extern const char TextAborted[];
extern const char TextContinuing[];
extern const char TextLastChance[];    // BEL, then the question
extern const char TextUnchanged[];
extern const char TextPhase2[];
extern const char TextArchiverCommand[]; // "/c PKZIP "
extern const char TextComspec[];

// ---- Answer sets: the first character of an answer decides ---------------
extern const char AnswersLevel[];       // menu: the answer is the level
extern const char AnswersYesNo[];       // new installation, last confirmation
extern const char AnswersNo[];
extern const char AnswersAbortContinue[];
extern const char AnswersAbort[];

// ---- File lists -----------------------------------------------------------
typedef char FileName[kNameMax + 1];
const int16_t kReplacedFileCount = 9;
const int16_t kObsoleteFileCount = 7;
const int16_t kOldProgramFileCount = 12;
extern const FileName ReplacedFiles[kReplacedFileCount];
extern const FileName ObsoleteFiles[kObsoleteFileCount];
extern const FileName OldProgramFiles[kOldProgramFileCount];
extern const char NameNodelist[];
extern const char NameNodelistNew[];
extern const char NameProgram[];        // ZV.EXE
extern const char NameVersionFile[];    // ZELVANE.PRM
extern const char NameExport[];         // ZELVANE.AUT

struct BackupArchive {
    char level;                         // made when the BackupLevel is this or above
    const char* announcement;
    const char* archiveName;
    const char* fileSpecs;
};
const int16_t kBackupArchiveCount = 3;
extern const BackupArchive BackupArchives[kBackupArchiveCount];

// ---- Release contents -----------------------------------------------------
extern const FileName ReleaseManifest[kMemberCount]; // member n is entry n - 1
extern const char ExtractionVerbs[kVerbCount][20];   // 19 characters each

struct Stamp {
    uint16_t year, month, day, hour, minute, second;
};
extern const Stamp ReleaseStamp;

#endif
