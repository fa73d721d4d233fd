// The limits of the installer as the tests expect them: what a line, a
// path, an environment value and a command tail may hold, how much of an
// archive's end it reads, and how much of a release its check on the host
// reads at once.
#ifndef ZV_TESTS_SPEC_SIZES_H
#define ZV_TESTS_SPEC_SIZES_H

namespace spec {

const int kLineMax = 255;      // characters kept of an answer or a first line
const int kPathMax = 254;      // a full path, the program's own included
const int kEnvValueMax = 254;  // the longest value kept; a longer one counts as absent
const int kCommandMax = 126;   // the command tail handed to a child, as the PSP holds it
const int kArchiveTailMax = 1046;  // an archive's end read for its end record and a 1 KiB comment
const int kHostCheckPiece = 262144;  // what the check of a release reads at a time on a 64-bit host

}  // namespace spec

#endif
