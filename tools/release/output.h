// Writing a new file safely: the path is checked before any work, the data
// goes to a temporary file beside it, and only the rename of a complete
// file replaces what was there. The temporary file is removed on every
// failure and on SIGINT, SIGTERM and SIGHUP.
#ifndef ZV_TOOLS_RELEASE_OUTPUT_H
#define ZV_TOOLS_RELEASE_OUTPUT_H

#include <string>
#include <vector>

#include "tools/release/files.h"

// Installs the handlers that remove the temporary file and end the program
// with 128 + the signal, and that turn SIGBUS from a mapped input cut
// short into a failure.
void RemoveTemporaryOnSignals();

// The file that writing `path` would replace or create, symbolic links
// followed. Refused when that is anything but a regular file or an absent
// name in an existing directory, or when it is the same file as one of
// `inputs`; `what` names the output in messages.
std::string CheckOutput(const std::string& path, const std::string& what,
                        const std::vector<FileId>& inputs);

// A new file beside `target` (from CheckOutput), created exclusively with
// `mode` less the umask: 0777 for a release, which is a program.
class TemporaryOutput {
public:
    TemporaryOutput(const std::string& target, const std::string& what, unsigned mode = 0777);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const File& file() const { return file_; }
    const std::string& what() const { return what_; }
    // Closes and renames onto the target. No fsync: a reader never sees a
    // partial file either way, and flushing 2 GiB would cost more than the
    // whole rest of the work.
    void Commit();

private:
    std::string target_, what_, path_;
    File file_;
    bool committed_ = false;
};

#endif
