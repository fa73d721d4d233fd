// The fixed file lists: what the release holds, what it replaces, what it
// removes, and what an upgrade saves first. "\xFF" is the blank-looking
// character of code page 437 that four overlay names carry.
#include "messages/messages.h"

const FileName ReplacedFiles[kReplacedFileCount] = {
    "ZV.EXE",     "ZVMAILER.EXE", "ZVMAILER.OVR", "ZVEDIT.EXE", "ZVEDIT.OVR",
    "ZV01\xFF.131", "ZV03\xFF.131", "ZV04\xFF.131", "ZV05\xFF.131",
};

// The release file comes first: it goes whether or not it was the one that ran.
const FileName ObsoleteFiles[kObsoleteFileCount] = {
    "ZV-1057B.EXE", "DATABASE.DAT", "DATABASE.IX", "ZVNODEL.DAT",
    "ZVNODEL.IX",   "ZVQUEUE.DAT",  "ZVQUEUE.IX",
};

const FileName OldProgramFiles[kOldProgramFileCount] = {
    "ZV.EXE",      "ZVMAILER.EXE", "ZVMAILER.OVR", "ZVEDIT.EXE",
    "ZVEDIT.OVR",  "ZVUTIL.EXE",   "ZV00\xFF.131", "ZV01\xFF.131",
    "ZV02\xFF.131", "ZV03\xFF.131", "ZV04\xFF.131", "ZV05\xFF.131",
};

const char NameNodelist[] = "NODELIST.AUT";
const char NameNodelistNew[] = "ZVNL.AUT";
const char NameProgram[] = "ZV.EXE";
const char NameVersionFile[] = "ZELVANE.PRM";
const char NameExport[] = "ZELVANE.AUT";

const BackupArchive BackupArchives[kBackupArchiveCount] = {
    {'1', "--- Saving Configuration in OLD-CFG.ZIP", "OLD-CFG.ZIP", "*.AUT *.DSI"},
    {'2', "--- Saving software in OLD-SOFT.ZIP", "OLD-SOFT.ZIP",
     "ZV.EXE ZVMAILER.EXE ZVEDIT.EXE ZV*.OVR ZV0??.131"},
    {'3', "--- Saving data files in OLD-DATA.ZIP", "OLD-DATA.ZIP", "*.DAT *.IX ZELVANE.*"},
};

const FileName ReleaseManifest[kMemberCount] = {
    "ZV.EXE",      "ZVUTIL.EXE",  "ZV01\xFF.131",  "ZV03\xFF.131",
    "ZV04\xFF.131", "ZV05\xFF.131", "MCFILES.ZIP",  "MCFILES.LST",
    "USA-EAST.COS", "ORDER-ZV.USA", "ZVNET.045",   "ZVHELP.TXT",
};

// Every label is 19 characters, so the member names line up in column 20.
const char ExtractionVerbs[kVerbCount][20] = {
    ".......Extracting: ", "........Unpacking: ", ".........Decoding: ",
    "....De-Tarnoizing: ", "........Unstoring: ", "..........Melting: ",
    "......De-unifying: ", "...De-magnetizing: ", "... Re-polarizing: ",
    "...De-entropizing: ", "..Re-establishing: ", "......Introducing: ",
    ".......Presenting: ", "...Now giving you: ", ".........Un-doing: ",
    "...Learning about: ",
};

const Stamp ReleaseStamp = {1992, 2, 19, 1, 1, 0};
