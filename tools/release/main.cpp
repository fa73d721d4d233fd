// zv-release: makes a release file from the installer and the twelve
// members, lists its table, and checks it. Reads the command line, runs one
// command, and turns any failure into one line on stderr and exit code 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/release/commands.h"
#include "tools/release/files.h"

namespace {

const char kUsage[] =
    "usage: zv-release pack [-o OUT] [--installer FILE] [--seed N] DIR"
    " | list RELEASE | verify RELEASE [DIR]";

struct UsageError : Failure {
    explicit UsageError(const std::string& reason) : Failure(reason + "; " + kUsage) {}
};

uint64_t ParseSeed(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno == ERANGE)
        throw UsageError("--seed wants a whole number from 0 to 18446744073709551615, not '" +
                         text + "'");
    return value;
}

int RunPack(const std::vector<std::string>& args) {
    PackOptions options;
    std::vector<std::string> operands;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool takesValue = arg == "-o" || arg == "--installer" || arg == "--seed";
        if (takesValue && i + 1 == args.size()) throw UsageError(arg + " needs a value");
        if (arg == "-o") {
            options.out = args[++i];
        } else if (arg == "--installer") {
            options.installer = args[++i];
        } else if (arg == "--seed") {
            options.seed = ParseSeed(args[++i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 1) throw UsageError("pack wants exactly one DIR");
    if (options.out.empty() || options.out.back() == '/')
        throw UsageError("-o wants a file name");
    options.dir = operands[0];
    return Pack(options);
}

int Run(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError("no command given");
    const std::string& command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "-h" || command == "--help") {
        std::printf("%s\n", kUsage);
        return 0;
    }
    if (command == "pack") return RunPack(rest);
    if (command != "list" && command != "verify")
        throw UsageError("unknown command '" + command + "'");
    for (const std::string& arg : rest)
        if (arg.size() > 1 && arg[0] == '-') throw UsageError("unknown option " + arg);
    size_t most = command == "list" ? 1 : 2;
    if (rest.empty() || rest.size() > most)
        throw UsageError(command + " was given " + std::to_string(rest.size()) + " operands");
    return command == "list" ? List(rest[0]) : Verify(rest[0], rest.size() == 2 ? rest[1] : "");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "zv-release: %s\n", failure.what());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zv-release: %s\n", failure.what());
    }
    return 1;
}
