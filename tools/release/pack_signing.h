// pack --sign: the secret key, read (and its passphrase asked for) before
// any member is; the block written into the finished release; and with
// --minisig the file OUT.minisig beside it, made once the release is in
// place, so that only one temporary file exists at a time.
#ifndef ZV_TOOLS_RELEASE_PACK_SIGNING_H
#define ZV_TOOLS_RELEASE_PACK_SIGNING_H

#include <memory>
#include <string>
#include <vector>

#include "tools/release/commands.h"
#include "tools/release/keys.h"

class PackSigning {
public:
    explicit PackSigning(const PackOptions& options);  // does nothing for an unsigned release
    // The key file is an input that the outputs must not be.
    void AddInputs(std::vector<FileId>& inputs) const;
    // A signed release's program must end before the block.
    void CheckInstaller(const std::string& what, size_t size) const;
    // Once the release's output `target` is known safe, the .minisig
    // output is checked too: it may be neither an input nor the release.
    void CheckOutputs(const std::vector<FileId>& inputs, const std::string& target);
    // Signs the release of `size` bytes written to `file`, and takes the
    // .minisig text of the result.
    void Sign(const File& file, int64_t size, const std::string& what);
    // After the release is in place; the key is gone from memory by then.
    void WriteMinisig();
    // ", signed by key ID" for pack's line; empty when unsigned.
    std::string Summary() const;

private:
    std::unique_ptr<SecretKey> key_;
    FileId keyFile_, release_;
    std::string minisig_, minisigTarget_, minisigText_, name_, summary_;
};

#endif
