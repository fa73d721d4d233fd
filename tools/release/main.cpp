// zv-release: makes a release file from the installer and the twelve
// members, lists it, checks it and takes it apart. Usage errors end with
// exit code 2, failures with 1, each as one line on stderr.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "tools/release/commands.h"
#include "tools/release/files.h"
#include "tools/release/output.h"
#include "tools/release/report.h"

namespace {

const int kUsageError = 2;

// An empty operand would name the current directory's parent or "/" once
// a member name is put behind it.
const CLI::Validator NotEmpty(
    [](std::string& value) { return value.empty() ? std::string("must not be empty") : ""; }, "",
    "not empty");

const CLI::Validator SeedNumber(
    [](std::string& value) {
        errno = 0;
        char* end = nullptr;
        std::strtoull(value.c_str(), &end, 10);
        if (value.empty() || value[0] < '0' || value[0] > '9' || *end != '\0' || errno == ERANGE)
            return "wants a whole number from 0 to 18446744073709551615, not '" + value + "'";
        return std::string();
    },
    "", "seed");

// CLI11 words a few errors over more than one line, and quotes what the
// user typed as it is; other control characters are shown in octal.
std::string OneLine(const std::string& text) {
    std::string line;
    for (unsigned char c : text) {
        if (c == '\n') {
            line += ' ';
        } else if (c < 0x20 || c == 0x7F) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", unsigned(c));
            line += octal;
        } else {
            line += char(c);
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// Every way out passes here: output that did not reach standard output
// makes the run a failure.
int Finish(int code) {
    std::string failure = CloseStandardOutput();
    if (failure.empty()) return code;
    Complain("cannot write standard output: " + failure);
    return code == 0 ? 1 : code;
}

int Run(int argc, char** argv) {
    CLI::App app("Makes, lists, checks and unpacks release files of the Zelvane installer.",
                 "zv-release");
    app.set_version_flag("--version", std::string("zv-release ") + ZV_VERSION,
                         "Print the version and exit");
    app.require_subcommand(1);
    app.footer("Exit codes: 0 success, 1 failure or damaged release, 2 wrong usage.");

    PackOptions pack;
    std::string seed = "0";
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
        ->add_option("--seed", seed, "Chooses the fill and with it every key, 0 to 2^64-1")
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

    std::string release, dir;
    bool json = false, force = false;
    CLI::App* listCommand =
        app.add_subcommand("list", "Show the table of RELEASE and whether it is sound");
    listCommand->add_flag("--json", json, "Print one JSON object instead of the table");
    listCommand->add_option("RELEASE", release, "The release file")->type_name("")->required()->check(NotEmpty);

    CLI::App* verifyCommand = app.add_subcommand(
        "verify", "Check RELEASE against its own record and, if given, the files in DIR");
    verifyCommand->add_option("RELEASE", release, "The release file")->type_name("")->required()->check(NotEmpty);
    verifyCommand->add_option("DIR", dir, "The members to compare with")->type_name("")->check(NotEmpty);
    std::string key;
    verifyCommand
        ->add_option("--key", key,
                     "Check that the minisign public key in this file signed RELEASE")
        ->type_name("PUBLIC")
        ->check(NotEmpty);

    KeygenOptions keygen;
    CLI::App* keygenCommand = app.add_subcommand(
        "keygen", "Make a key pair for signing releases, in minisign's formats");
    keygenCommand->add_option("--secret", keygen.secret, "The secret key to write (mode 0600)")
        ->type_name("FILE")
        ->required()
        ->check(NotEmpty);
    keygenCommand->add_option("--public", keygen.publicKey, "The public key to write")
        ->type_name("FILE")
        ->required()
        ->check(NotEmpty);
    keygenCommand->add_flag("--no-passphrase", keygen.noPassphrase,
                            "Store the secret key without a passphrase");
    keygenCommand->footer(
        "The passphrase is asked twice at a terminal; without one it is the first line of\n"
        "standard input. Neither file may exist: keygen never writes over one.\n");

    CLI::App* extractCommand = app.add_subcommand(
        "extract", "Write the twelve members of RELEASE into DIR, stamped as the installer does");
    extractCommand->add_flag("--force", force, "Replace member files that DIR already holds");
    extractCommand->footer(
        "A name in DIR that differs from a member's only in letter case is that member's\n"
        "file, as the installer sees it. --force replaces it under the spelling it has,\n"
        "the name an installation into DIR would leave; where DIR holds several spellings\n"
        "of one member, the release's own spelling remains and the others are removed, so\n"
        "that DIR holds one file per member. A symbolic link at a member's name is itself\n"
        "replaced; what it points at is left as it is.\n");
    extractCommand->add_option("RELEASE", release, "The release file")->type_name("")->required()->check(NotEmpty);
    extractCommand->add_option("DIR", dir, "Where the members go; made if absent")
        ->type_name("")
        ->required()
        ->check(NotEmpty);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        std::ostringstream text, ignored;
        int code = app.exit(help, text, ignored);
        Say(text.str());
        return code;
    } catch (const CLI::CallForVersion& version) {
        std::ostringstream text, ignored;
        int code = app.exit(version, text, ignored);
        Say(text.str());
        return code;
    } catch (const CLI::ParseError& error) {
        std::string command = "zv-release";
        for (const CLI::App* sub : app.get_subcommands()) command += " " + sub->get_name();
        std::string reason = OneLine(error.what());
        if (app.get_subcommands().empty() && argc > 1 && argv[1][0] != '-')
            reason = "unknown command '" + OneLine(argv[1]) + "'";
        Complain(reason + "; see '" + command + " --help'");
        return kUsageError;
    }
    if (!pack.out.empty() && pack.out.back() == '/') {
        Complain("-o wants a file name, not a directory; see 'zv-release pack --help'");
        return kUsageError;
    }

    RemoveTemporaryOnSignals();
    try {
        if (packCommand->parsed()) {
            pack.seed = std::strtoull(seed.c_str(), nullptr, 10);
            return Pack(pack);
        }
        if (listCommand->parsed()) return List(release, json);
        if (verifyCommand->parsed()) return Verify(release, dir, key);
        if (keygenCommand->parsed()) return Keygen(keygen);
        return Extract(release, dir, force);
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

}  // namespace

int main(int argc, char** argv) { return Finish(Run(argc, argv)); }
