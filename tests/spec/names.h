// The file names the tests expect of the installer, in the order the
// installer's lists keep them, written out here once.
#ifndef ZV_TESTS_SPEC_NAMES_H
#define ZV_TESTS_SPEC_NAMES_H

#include <string>
#include <vector>

namespace spec {

inline const std::string ReleaseName = "ZV-1057B.EXE";

// The twelve members in manifest order, member n at n - 1; four hold the
// byte 0xFF.
inline const std::vector<std::string> MemberNames = {
    "ZV.EXE",       "ZVUTIL.EXE",   "ZV01\xFF.131", "ZV03\xFF.131", "ZV04\xFF.131", "ZV05\xFF.131",
    "MCFILES.ZIP",  "MCFILES.LST",  "USA-EAST.COS", "ORDER-ZV.USA", "ZVNET.045",    "ZVHELP.TXT",
};

// The old program files an upgrade removes before extraction.
inline const std::vector<std::string> OldProgramFiles = {
    "ZV.EXE",       "ZVMAILER.EXE", "ZVMAILER.OVR", "ZVEDIT.EXE",   "ZVEDIT.OVR",   "ZVUTIL.EXE",
    "ZV00\xFF.131", "ZV01\xFF.131", "ZV02\xFF.131", "ZV03\xFF.131", "ZV04\xFF.131", "ZV05\xFF.131",
};

// The nine of them whose room the free-space rule counts as free.
inline const std::vector<std::string> ReplacedFiles = {
    "ZV.EXE",       "ZVMAILER.EXE", "ZVMAILER.OVR", "ZVEDIT.EXE",   "ZVEDIT.OVR",
    "ZV01\xFF.131", "ZV03\xFF.131", "ZV04\xFF.131", "ZV05\xFF.131",
};

// The old database and index files deleted at the end, after the release.
inline const std::vector<std::string> ObsoleteDataFiles = {
    "DATABASE.DAT", "DATABASE.IX", "ZVNODEL.DAT", "ZVNODEL.IX", "ZVQUEUE.DAT", "ZVQUEUE.IX",
};

}  // namespace spec

#endif
