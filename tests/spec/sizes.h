// The limits of the installer's platform contract as the tests expect them:
// what a line, a path, an environment value and a command tail may hold.
#ifndef ZV_TESTS_SPEC_SIZES_H
#define ZV_TESTS_SPEC_SIZES_H

namespace spec {

const int kLineMax = 255;      // characters kept of an answer or a first line
const int kPathMax = 254;      // a full path, the program's own included
const int kEnvValueMax = 254;  // the longest value kept; a longer one counts as absent
const int kCommandMax = 126;   // the command tail handed to a child, as the PSP holds it

}  // namespace spec

#endif
