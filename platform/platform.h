// Everything the installer asks of the operating system, in one place.
//
// The core (installer/, upgrade/, messages/) calls nothing else. Each side
// of the seam -- platform/posix/, platform/dos/ and the fake platform of the
// unit tests -- defines exactly these operations, each group in a file of
// the same name (handle, program, directory, children, textfile, random,
// console), beside files of its own; all three share the line rules of
// lines.h and the generator of generator.h.
//
// Conventions, stated once:
//  - Names are NUL-terminated byte strings in code page 437, either a name
//    in the current directory or a full path; 0xFF is an ordinary character.
//  - Only OpenHandle and CreateHandle report a failure: a negative handle,
//    the DOS error code negated (the Handle constants below).
//  - Reads and writes pass on the byte count the system reports, ReadPiece
//    only whether all came. Every other failure (close, seek, delete, stamp,
//    flush) is swallowed and leaves no trace.
//  - No operation asks the user a question of its own: a device error
//    simply fails the request that met it.
//  - Where the system has more than DOS knows (POSIX: links, named pipes,
//    sockets, devices, names that differ in case only), nothing is written
//    through a link and nothing that is no ordinary file is read or written
//    as one; the POSIX side's files say how (platform/posix/posix.h).
//  - A break from the keyboard ends the program with exit code 255.
#ifndef ZV_PLATFORM_PLATFORM_H
#define ZV_PLATFORM_PLATFORM_H

#include <stdint.h>

#include "platform/exit_codes.h"
#include "platform/sizes.h"

typedef int16_t Handle;
const Handle kFileNotFound = -2;
const Handle kPathNotFound = -3;
const Handle kTooManyOpenFiles = -4;
const Handle kAccessDenied = -5;

// ---- Handle layer: one system request each, no buffer, no state ----------
Handle OpenHandle(const char* name);   // existing file, read and write, shared, inherited
Handle CreateHandle(const char* name); // new or truncated file, archive attribute
void CloseHandle(Handle handle);
void SeekHandle(Handle handle, int32_t offset);  // from the start; past the end is allowed
int16_t ReadHandle(Handle handle, int16_t count, void* buffer);        // bytes read, 0 at the end
int16_t WriteHandle(Handle handle, int16_t count, const void* buffer); // bytes written
void DeleteQuietly(const char* name);  // missing, read-only or bad names change nothing

// ---- Reading for the check: a piece lands in buffer (kChunkSize bytes) where
// memory is short, else in the platform's own, valid until the next call ----
const uint8_t* ReadPiece(Handle handle, int32_t count, uint8_t* buffer); // up to kCheckPiece; null when fewer came

// ---- Command line and program ---------------------------------------------
int16_t ArgumentCount();               // words of the command tail; blanks and controls separate
void ProgramPath(char* path);          // kPathMax + 1 bytes; empty when the system keeps none
[[noreturn]] void ExitProgram(int16_t code);

// ---- Directory ------------------------------------------------------------
bool FindFile(const char* name, int32_t* size);  // ordinary files only: not hidden, system, directory
bool FindAnyFile(const char* name);    // any entry but a directory: hidden and system files too
int32_t FreeSpace();                   // free bytes of the current drive, -1 for an invalid drive
bool RenameFile(const char* from, const char* to); // true when renamed; never replaces a file
void StampFile(const char* name, uint16_t date, uint16_t time); // FAT date and time words
void FlushBuffers();                   // what is written so far reaches the disk, caches included

// ---- Environment and child programs ---------------------------------------
void GetEnvVar(const char* name, char* value);  // kEnvValueMax + 1 bytes; empty when absent
void RunProgram(const char* path, const char* commandLine); // waits; tail cut to kCommandMax

// ---- Text files -----------------------------------------------------------
enum FirstLine { FirstLineUnopened, FirstLineAtEnd, FirstLineRead };
FirstLine ReadFirstLine(const char* name, char* line); // read only; kLineMax + 1 bytes, up to CR or ^Z

// ---- Random numbers -------------------------------------------------------
void SeedRandom();                     // from the time of day
uint16_t RandomBelow(uint16_t n);      // 0 to n - 1

// ---- Console: standard input and output, unbuffered -----------------------
const int16_t kEndOfInput = -1;
void WriteText(const char* text);      // shown at once, no line end
void WriteLine(const char* text);      // then CR LF; "" writes an empty line
int16_t ReadLine(char* line);          // kLineMax + 1 bytes; the length, or kEndOfInput

// ---- The core's one operation, which each platform's start-up calls --------
[[noreturn]] void RunInstaller();      // the whole run; every path ends in ExitProgram

#endif
