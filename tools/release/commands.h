// The four commands of zv-release. Each returns the exit code; a Failure
// thrown out of one is a single-line error with exit code 1. What they
// print goes through streams.h.
#ifndef ZV_TOOLS_RELEASE_COMMANDS_H
#define ZV_TOOLS_RELEASE_COMMANDS_H

#include <cstdint>
#include <string>

struct PackOptions {
    std::string dir;                   // holds the twelve members
    std::string out = "ZV-1057B.EXE";
    std::string installer;             // empty: zv-install beside this program
    uint64_t seed = 0;                 // chooses the fill, and with it every key
};

int Pack(const PackOptions& options);
int List(const std::string& release, bool json);
int Verify(const std::string& release, const std::string& dir);  // dir may be empty
int Extract(const std::string& release, const std::string& dir, bool force);

#endif
