// DOS file names as an 8.3 directory holds them, and DOS wildcard matching,
// shared by the host command interpreter and the host PKZIP.
#ifndef ZV_TOOLS_STANDINS_DOS_NAMES_H
#define ZV_TOOLS_STANDINS_DOS_NAMES_H

#include <string>

namespace standins {

// Equal when compared with ASCII letters folded to upper case, as DOS
// compares names; other bytes (0xFF included) must be identical.
bool SameIgnoringCase(const std::string& a, const std::string& b);

// True when a DOS directory could hold the name: one to eight characters,
// optionally a dot and one to three more, none of them a blank, a control
// character or one of the characters DOS reserves. Other host files are
// never matched by a file specification, since DOS could not see them.
bool IsShortName(const std::string& name);

// Whether a DOS file specification matches a short name. The specification
// is taken apart the way DOS parses it into the eight name and three
// extension positions: `*` fills the rest of its part with `?` and ends the
// part, characters beyond a part's length are dropped, and `?` matches any
// byte, including the blank that pads a shorter name, so it also matches
// nothing at the end of a part.
bool MatchesDosSpec(const std::string& spec, const std::string& name);

}  // namespace standins

#endif
