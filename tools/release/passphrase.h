// Reading the passphrase of a secret key. When standard input is a
// terminal it is asked for there, not shown as it is typed; otherwise it
// is the first line of standard input (without its line end, CR LF
// included), so that a script can give it from a file or a pipe as it
// gives one to minisign. Nothing of it is ever printed.
#ifndef ZV_TOOLS_RELEASE_PASSPHRASE_H
#define ZV_TOOLS_RELEASE_PASSPHRASE_H

#include <string>

#include "tools/release/secret.h"

// Bytes of a passphrase, at most.
const size_t kPassphraseMax = 1024;

// The passphrase, `prompt` shown on standard error at a terminal. With
// `confirm`, a terminal asks a second time and the two must agree. A
// Failure when there is none to read: `missing` says what to do then.
Secret ReadPassphrase(const std::string& prompt, bool confirm, const std::string& missing);

#endif
