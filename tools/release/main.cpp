// zv-release: makes a release file from the installer and the twelve
// members, signs it, lists it, checks it and takes it apart, and makes the
// keys that sign. Usage errors end with exit code 2, failures with 1, each
// as one line on stderr.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "tools/release/commands.h"
#include "tools/release/files.h"
#include "tools/release/quote.h"
#include "tools/release/signals.h"
#include "tools/release/streams.h"

namespace {

const int kUsageError = 2;

// An empty operand would name the current directory's parent or "/" once
// a member name is put behind it.
const CLI::Validator NotEmpty(
    [](std::string& value) { return value.empty() ? std::string("must not be empty") : ""; }, "",
    "not empty");

const CLI::Validator SeedNumber(
    [](std::string& value) {
        // strtoull sets errno on overflow but does not clear it on success, so an ERANGE left by
        // an earlier call would reject a good number.
        errno = 0;
        char* end = nullptr;
        std::strtoull(value.c_str(), &end, 10);
        // The first character must be a digit because strtoull itself skips blanks and takes a
        // sign: "-1" would pass as 18446744073709551615. In "12x" end stops at the x, and
        // 18446744073709551616 is caught by ERANGE.
        if (value.empty() || value[0] < '0' || value[0] > '9' || *end != '\0' || errno == ERANGE)
            return "wants a whole number from 0 to 18446744073709551615, not '" + value + "'";
        return std::string();
    },
    "", "seed");

// Every way out passes here: output that did not reach standard output
// makes the run a failure.
int Finish(int code) {
    // Closed before the exit code is settled, since buffered output may fail only when it is
    // flushed. A failure here turns 0 into 1, while a usage error keeps its 2.
    std::string failure = CloseStandardOutput();
    if (failure.empty()) return code;
    Complain("cannot write standard output: " + failure);
    return code == 0 ? 1 : code;
}

// A command: its part of the command line, and what runs it with the
// values parsed into that part.
struct Command {
    CLI::App* line;
    std::function<int()> run;
};

Command AddPack(CLI::App& app) {
    struct Values {
        PackOptions options;
        std::string seed = "0";
    };
    auto values = std::make_shared<Values>();
    PackOptions& pack = values->options;
    CLI::App* packCommand =
        app.add_subcommand("pack", "Make a release from the installer and the members in DIR");
    packCommand->add_option("-o,--output", pack.out, "The release to write")
        ->type_name("OUT")
        ->check(NotEmpty)
        ->capture_default_str();
    packCommand
        ->add_option("--installer", pack.installer,
                     "The program to put in front (default: zv-install beside zv-release)")
        ->type_name("FILE")
        ->check(NotEmpty);
    packCommand
        ->add_option("--seed", values->seed, "Chooses the fill and with it every key, 0 to 2^64-1")
        ->type_name("N")
        ->check(SeedNumber)
        ->capture_default_str();
    CLI::Option* sign =
        packCommand
            ->add_option("--sign", pack.sign,
                         "Sign the release with this minisign secret key (its passphrase is asked\n"
                         "at a terminal, or read from the first line of standard input)")
            ->type_name("SECRET")
            ->check(NotEmpty);
    packCommand
        ->add_flag("--minisig", pack.minisig, "Also write OUT.minisig, which minisign -V checks")
        ->needs(sign);
    packCommand
        ->add_option("DIR", pack.dir,
                     "Holds the twelve members under their names (letter case does not matter)")
        ->type_name("")
        ->required()
        ->check(NotEmpty);
    return {packCommand, [values] {
                PackOptions& pack = values->options;
                if (!pack.out.empty() && pack.out.back() == '/') {
                    Complain("-o wants a file name, not a directory; see 'zv-release pack --help'");
                    return kUsageError;
                }
                pack.seed = std::strtoull(values->seed.c_str(), nullptr, 10);
                return Pack(pack);
            }};
}

Command AddList(CLI::App& app) {
    struct Values {
        std::string release;
        bool json = false;
    };
    auto values = std::make_shared<Values>();
    CLI::App* listCommand =
        app.add_subcommand("list", "Show the table of RELEASE and whether it is sound");
    listCommand->add_flag("--json", values->json, "Print one JSON object instead of the table");
    listCommand->add_option("RELEASE", values->release, "The release file")->type_name("")->required()->check(NotEmpty);
    return {listCommand, [values] { return List(values->release, values->json); }};
}

Command AddVerify(CLI::App& app) {
    struct Values {
        std::string release, dir, key;
    };
    auto values = std::make_shared<Values>();
    CLI::App* verifyCommand = app.add_subcommand(
        "verify", "Check RELEASE against its own record and, if given, the files in DIR");
    verifyCommand->add_option("RELEASE", values->release, "The release file")->type_name("")->required()->check(NotEmpty);
    verifyCommand->add_option("DIR", values->dir, "The members to compare with")->type_name("")->check(NotEmpty);
    verifyCommand
        ->add_option("--key", values->key, "Check that the minisign public key in this file signed RELEASE")
        ->type_name("PUBLIC")
        ->check(NotEmpty);
    return {verifyCommand, [values] { return Verify(values->release, values->dir, values->key); }};
}

Command AddExtract(CLI::App& app) {
    struct Values {
        std::string release, dir;
        bool force = false;
    };
    auto values = std::make_shared<Values>();
    CLI::App* extractCommand = app.add_subcommand(
        "extract", "Write the twelve members of RELEASE into DIR, stamped as the installer does");
    extractCommand->add_flag("--force", values->force, "Replace member files that DIR already holds");
    extractCommand->footer(
        "A name in DIR that differs from a member's only in letter case is that member's\n"
        "file, as the installer sees it. --force replaces it under the spelling it has,\n"
        "the name an installation into DIR would leave; where DIR holds several spellings\n"
        "of one member, the release's own spelling remains and the others are removed, so\n"
        "that DIR holds one file per member. A symbolic link at a member's name is itself\n"
        "replaced; what it points at is left as it is.\n");
    extractCommand->add_option("RELEASE", values->release, "The release file")->type_name("")->required()->check(NotEmpty);
    extractCommand->add_option("DIR", values->dir, "Where the members go; made if absent")
        ->type_name("")
        ->required()
        ->check(NotEmpty);
    return {extractCommand, [values] { return Extract(values->release, values->dir, values->force); }};
}

Command AddKeygen(CLI::App& app) {
    auto keygen = std::make_shared<KeygenOptions>();
    CLI::App* keygenCommand =
        app.add_subcommand("keygen", "Make a key pair for signing releases, in minisign's formats");
    keygenCommand->add_option("--secret", keygen->secret, "The secret key to write (mode 0600)")
        ->type_name("FILE")
        ->required()
        ->check(NotEmpty);
    keygenCommand->add_option("--public", keygen->publicKey, "The public key to write")
        ->type_name("FILE")
        ->required()
        ->check(NotEmpty);
    keygenCommand->add_flag("--no-passphrase", keygen->noPassphrase,
                            "Store the secret key without a passphrase");
    keygenCommand->footer(
        "The passphrase is asked twice at a terminal; without one it is the first line of\n"
        "standard input. Neither file may exist: keygen never writes over one.\n");
    return {keygenCommand, [keygen] { return Keygen(*keygen); }};
}

// --help and --version: the text CLI11 has for them, on standard output.
int Answer(CLI::App& app, const CLI::ParseError& request) {
    std::ostringstream text, ignored;
    int code = app.exit(request, text, ignored);
    Say(text.str());
    return code;
}

// A wrong command line: one line naming the command whose help to read.
int Refuse(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
    std::string command = "zv-release";
    for (const CLI::App* sub : app.get_subcommands()) command += " " + sub->get_name();
    std::string reason = OneLine(error.what());
    if (app.get_subcommands().empty() && argc > 1 && argv[1][0] != '-')
        reason = "unknown command '" + OneLine(argv[1]) + "'";
    Complain(reason + "; see '" + command + " --help'");
    return kUsageError;
}

// A failure of the command is its one line on stderr and exit code 1.
int RunCommand(const Command& command) {
    RemoveTemporaryOnSignals();
    try {
        return command.run();
    } catch (const Failure& failure) {
        Complain(failure.what());
    } catch (const std::bad_alloc&) {
        Complain("out of memory");
    } catch (const std::exception&) {
        // A library's own wording would mean nothing to the user.
        Complain("internal error; the command did not complete");
    }
    return 1;
}

int Run(int argc, char** argv) {
    CLI::App app("Makes, signs, lists, checks and unpacks release files of the Zelvane installer.",
                 "zv-release");
    app.set_version_flag("--version", std::string("zv-release ") + ZV_VERSION,
                         "Print the version and exit");
    app.require_subcommand(1);
    app.footer("Exit codes: 0 success, 1 failure or damaged release, 2 wrong usage.");
    const Command commands[] = {AddPack(app), AddList(app), AddVerify(app), AddExtract(app),
                                AddKeygen(app)};
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return Answer(app, help);
    } catch (const CLI::CallForVersion& version) {
        return Answer(app, version);
    } catch (const CLI::ParseError& error) {
        return Refuse(app, error, argc, argv);
    }
    for (const Command& command : commands)
        if (command.line->parsed()) return RunCommand(command);
    return kUsageError;  // require_subcommand(1) leaves no other way
}

}  // namespace

int main(int argc, char** argv) { return Finish(Run(argc, argv)); }
