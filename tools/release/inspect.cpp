// list and verify: the table and the verdict of Examine, for people and as
// JSON, and the check against the files a release was made from.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "tools/release/commands.h"
#include "tools/release/examine.h"
#include "tools/release/quote.h"
#include "tools/release/signature.h"
#include "tools/release/streams.h"

namespace {

std::string Hex(const std::string& bytes) {
    static const char HexDigits[] = "0123456789abcdef";
    std::string hex;
    // The bytes are taken as unsigned, because a negative char would index outside the digits.
    // Byte 0xE9 becomes "e9".
    for (unsigned char c : bytes) {
        hex += HexDigits[c >> 4];
        hex += HexDigits[c & 15];
    }
    return hex;
}

std::string Damaged(const std::string& path, size_t faults) {
    return ShowPath(path) + ": damaged release, " + std::to_string(faults) + (faults == 1 ? " fault" : " faults");
}

std::string Crc(uint32_t crc) {
    // Eight digits and the terminating zero; leading zeros are kept, so 0x1A2B is shown as
    // 00001a2b.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", unsigned(crc));
    return text;
}

int ListJson(const Release& release, const Verdict* verdict) {
    nlohmann::ordered_json out;
    out["release"] = release.path;  // invalid UTF-8 becomes U+FFFD when dumped
    out["release_hex"] = Hex(release.path);
    out["size"] = release.size;
    if (release.table.programSize >= 0)
        out["program_size"] = release.table.programSize;
    else
        out["program_size"] = nullptr;
    out["record"] = release.table.hasRecord;
    SignatureBlock signature = ReadSignatureBlock(release.header);
    out["signed"] = signature.present;
    out["key_id"] = signature.present ? nlohmann::ordered_json(KeyIdText(signature.id)) : nullptr;
    out["members"] = nlohmann::ordered_json::array();
    if (verdict) {
        for (int n = 1; n <= kMemberCount; ++n) {
            std::string name = MemberNameOf(n);
            nlohmann::ordered_json member = {
                {"n", n},
                {"name", ShowName(name)},
                {"name_hex", Hex(name)},
                {"offset", release.table.offset[n - 1]},
                {"length", release.table.length[n - 1]},
                {"key", MemberKeyOf(release.header, n)},
            };
            if (release.table.hasRecord && verdict->read[n - 1])
                member["crc32"] = Crc(verdict->crc[n - 1]);
            else
                member["crc32"] = nullptr;
            out["members"].push_back(member);
        }
        out["faults"] = nlohmann::ordered_json::array();
        for (const Fault& fault : verdict->faults) out["faults"].push_back(fault.text);
    } else {
        out["faults"] = {"not a release file: " + release.notARelease->text};
    }
    bool ok = verdict && verdict->faults.empty();
    out["ok"] = ok;
    Say(out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    if (!ok)
        Complain(verdict ? Damaged(release.path, verdict->faults.size())
                         : ShowPath(release.path) + ": not a release file: " + release.notARelease->text);
    return ok ? 0 : 1;
}

}  // namespace

int List(const std::string& path, bool json) {
    Release release = OpenRelease(path);
    if (release.notARelease) {
        if (json) return ListJson(release, nullptr);
        throw Failure(ShowPath(path) + ": not a release file: " + release.notARelease->text);
    }
    ExamineOptions options;
    options.verb = "list";
    Verdict verdict = Examine(release, options);
    if (json) return ListJson(release, &verdict);

    const Table& table = release.table;
    char line[160];
    std::snprintf(line, sizeof line, ": %lld bytes, program %s, integrity record %s, %s\n",
                  static_cast<long long>(release.size),
                  table.programSize >= 0 ? (std::to_string(table.programSize) + " bytes").c_str()
                                         : "size not recorded",
                  table.hasRecord ? "present" : "absent", SignerOf(release).c_str());
    std::string text = "release " + ShowPath(path) + line;
    std::snprintf(line, sizeof line, "%2s  %-12s  %10s  %10s  %-4s  %s\n", "n", "name", "offset",
                  "length", "key", "crc32");
    text += line;
    for (int n = 1; n <= kMemberCount; ++n) {
        std::snprintf(line, sizeof line, "%2d  %-12s  %10d  %10d  0x%02x  %s\n", n,
                      ShowName(MemberNameOf(n)).c_str(), int(table.offset[n - 1]),
                      int(table.length[n - 1]), unsigned(MemberKeyOf(release.header, n)),
                      table.hasRecord && verdict.read[n - 1] ? Crc(verdict.crc[n - 1]).c_str() : "-");
        text += line;
    }
    if (verdict.faults.empty()) {
        Say(text + "release OK\n");
        return 0;
    }
    for (const Fault& fault : verdict.faults) text += fault.text + "\n";
    Say(text);
    Complain(Damaged(path, verdict.faults.size()));
    return 1;
}

int Verify(const std::string& path, const std::string& dir, const std::string& keyPath) {
    Release release = OpenRelease(path);
    if (release.notARelease)
        throw Failure(ShowPath(path) + ": not a release file: " + release.notARelease->text);
    std::string signature = CheckSignature(release, keyPath);
    ExamineOptions options;
    options.dir = dir;
    Verdict verdict = Examine(release, options);
    for (const Fault& fault : verdict.faults) Complain(ShowPath(path) + ": " + fault.text);
    if (!verdict.faults.empty()) return 1;
    Say(ShowPath(path) + ": valid release, " + std::to_string(kMemberCount) +
        " members match their CRC-32" + (dir.empty() ? "" : " and the files in " + ShowPath(dir)) +
        signature + "\n");
    return 0;
}
