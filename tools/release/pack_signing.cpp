// Signing what pack makes.
#include "tools/release/pack_signing.h"

#include <sys/stat.h>

#include "tools/release/output.h"
#include "tools/release/quote.h"
#include "tools/release/signature.h"

PackSigning::PackSigning(const PackOptions& options) {
    if (options.sign.empty()) return;
    key_.reset(new SecretKey(ReadSecretKey(options.sign, &keyFile_)));
    name_ = options.out.substr(options.out.rfind('/') + 1);
    if (options.minisig) minisig_ = options.out + ".minisig";
}

void PackSigning::AddInputs(std::vector<FileId>& inputs) const {
    if (key_) inputs.push_back(keyFile_);
}

void PackSigning::CheckInstaller(const std::string& what, size_t size) const {
    if (key_ && size > size_t(kSignatureOffset))
        throw Failure(what + " is " + std::to_string(size) + " bytes, more than the " +
                      std::to_string(kSignatureOffset) + " that fit in front of the signature block");
}

void PackSigning::CheckOutputs(const std::vector<FileId>& inputs, const std::string& target) {
    if (minisig_.empty()) return;
    std::vector<FileId> others = inputs;
    struct stat status;
    if (::stat(target.c_str(), &status) == 0)
        others.push_back(FileId{uint64_t(status.st_dev), uint64_t(status.st_ino), "the release"});
    minisigTarget_ = CheckOutput(minisig_, ShowPath(minisig_), others);
    if (minisigTarget_ == target)
        throw Failure(ShowPath(minisig_) + " leads to the release itself; it would replace it");
}

void PackSigning::Sign(const File& file, int64_t size, const std::string& what) {
    if (!key_) return;
    SignRelease(file, size, *key_, what);
    if (!minisig_.empty()) minisigText_ = MinisigText(file, size, *key_, name_, what);
    release_ = IdOf(file, "the release " + what);
    summary_ = ", signed by key " + KeyIdText(key_->id) +
               (minisig_.empty() ? "" : ", signature also in " + ShowPath(minisig_));
    key_.reset();  // wiped as it goes
}

void PackSigning::WriteMinisig() {
    if (minisig_.empty()) return;
    // Looked at again, now that the release is there to be compared with.
    minisigTarget_ = CheckOutput(minisig_, ShowPath(minisig_), {release_});
    TemporaryOutput out(minisigTarget_, ShowPath(minisig_), 0666);
    WriteAll(out.file(), minisigText_.data(), minisigText_.size(), out.what());
    out.Commit();
}

std::string PackSigning::Summary() const { return summary_; }
