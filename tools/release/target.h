// Where extract writes: the entries of DIR that stand for each member, in
// every spelling, and what keeps extract from writing there at all.
#ifndef ZV_TOOLS_RELEASE_TARGET_H
#define ZV_TOOLS_RELEASE_TARGET_H

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/sizes.h"
#include "tools/release/fault.h"
#include "tools/release/files.h"

// Names are matched as the installer on Linux matches them, regardless of
// ASCII letter case; member n's spellings are at n - 1.
using Spellings = std::array<std::vector<std::string>, kMemberCount>;
Spellings FindSpellings(int dirFd, const std::string& dir);

// The first entry at a member's name that extract must not replace:
// anything but a regular file or a link, the release itself, or, without
// force, the member files there. Nothing when DIR may be written; checked
// before the first member is, so that a refusal leaves DIR as it was.
std::optional<Fault> TargetFault(int dirFd, const std::string& dir, const Spellings& spellings,
                                 const FileId& release, const std::string& releasePath, bool force);

#endif
