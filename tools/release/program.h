// The installer at the front of a release must be a program that its
// system loads from those bytes alone: a DOS (MZ) or Linux (ELF) program
// whose loaded part ends within its own file, well before the table. A
// text file packed as the installer would be started as one, and an image
// that its header declares longer than the file would take in the fill,
// the keys and the table as code.
#ifndef ZV_TOOLS_RELEASE_PROGRAM_H
#define ZV_TOOLS_RELEASE_PROGRAM_H

#include <cstddef>
#include <cstdint>
#include <string>

// What is wrong with a program of `size` bytes that begins with `bytes`
// (at least min(size, available) of them at hand), worded to follow its
// name; empty for a sound MZ or ELF program. `size` is at most the header.
std::string ProgramFault(const uint8_t* bytes, size_t available, int64_t size);

#endif
