// Running a scenario on both sides and bringing the outcomes to one form.
#include "scenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "dosbox.h"
#include "dosbox_x.h"
#include "fat_image.h"
#include "platform/dos_format.h"
#include "tests/spec/names.h"
#include "tests/support/host.h"
#include "tests/support/zip_entries.h"

namespace dos {

// These two strings stand for contents that differ between the host and DOS. Prepare and
// PrepareImage replace the first with the side's own program, and Canonical turns the real bytes
// back into the strings, so outcomes of both sides can be compared for equality.
const char OldMainProgram[] = "<the old main program>";
const char ReleaseItself[] = "<the release file>";

// Several passes for some members, one exact pass, an empty one.
const std::vector<long> MemberSizes = {40000, 20000, 100, 0, 16384, 16385, 5000, 300, 1000, 777, 32768, 50000};

namespace {

// Both members hold whole file contents, not paths: they are written out for a run and afterwards
// compared byte for byte with what the run left.
struct Side {
    std::string release;        // the packed release for this side's installer
    std::string oldMainProgram; // the ZV stand-in of this side
};

// Made once per test program and removed when it ends.
const host::ScratchDir& MembersDir() {
    static const host::ScratchDir dir;
    // The comma expression makes the call part of a static's initializer, so the members are made
    // on the first call, after dir exists, and later calls just return the directory.
    static const bool made = (host::MakeMembers(dir, MemberSizes), true);
    (void)made;
    return dir;
}

std::string PackFor(const std::string& installer) {
    static host::ScratchDir out;
    // The output directory is shared by the calls, so the hash of the installer's path gives each
    // installer a release file of its own.
    std::string path = out.file("release-" + std::to_string(std::hash<std::string>()(installer)));
    EXPECT_EQ(host::Pack(MembersDir().path(), path, 1, installer), 0) << "packing for " << installer;
    return host::ReadFile(path);
}

const Side& Host() {
    // Packing waits until a side is first asked for and then happens once; later calls return the
    // same bytes, on which the comparisons in Canonical rely.
    static const Side side = {PackFor(ZV_INSTALLER), host::ReadFile(ZV_STANDIN_MAIN)};
    return side;
}

const Side& Dos() {
    static const Side side = {PackFor(ZV_DOS_INSTALLER), host::ReadFile(ZV_DOS_ZV)};
    return side;
}

void WriteFile(const std::string& path, const std::string& bytes, bool executable) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before chmod and before anyone runs it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    chmod(path.c_str(), executable ? 0755 : 0644);
}

void Prepare(const host::ScratchDir& dir, const Scenario& scenario, const Side& side) {
    // Directories come before the files, since a file can't be opened inside a directory that is
    // not there yet. The result of mkdir is ignored, so a directory left by an earlier run simply
    // stays.
    for (const std::string& name : scenario.directories) mkdir(dir.file(name).c_str(), 0755);
    for (const auto& [name, bytes] : scenario.files) {
        // The content decides, not the name: an entry whose bytes are exactly the placeholder gets
        // the side's program and the executable mode, and other entries are written as they are
        // with mode 0644.
        bool program = bytes == OldMainProgram;
        WriteFile(dir.file(name), program ? side.oldMainProgram : bytes, program);
    }
}

uint8_t AttributeBits(const std::string& flags) {
    uint8_t bits = 0;
    // Each flag is looked for separately, so order and separators don't matter: "+r+h" and "+h +r"
    // give the same two bits. Text without a plus sign before the letter sets nothing.
    if (flags.find("+r") != std::string::npos) bits |= kAttributeReadOnly;
    if (flags.find("+h") != std::string::npos) bits |= kAttributeHidden;
    if (flags.find("+s") != std::string::npos) bits |= kAttributeSystem;
    return bits;
}

void SetHostAttributes(const host::ScratchDir& dir,
                       const std::vector<std::pair<std::string, std::string>>& attributes) {
    for (const auto& [name, flags] : attributes) {
        // The longest value is "0xFF", four characters and the terminator, so it fits. The
        // attribute is stored without the terminator, and HostAttributes reads the same text back.
        // The file must already exist, or setxattr fails and the test with it.
        char value[8];
        snprintf(value, sizeof value, "0x%X", AttributeBits(flags));
        EXPECT_EQ(setxattr(dir.file(name).c_str(), "user.DOSATTRIB", value, strlen(value), 0), 0)
            << "this file system keeps no user extended attributes";
    }
}

void PrepareImage(const FatImage& image, const Scenario& scenario, const Side& side) {
    for (const std::string& name : scenario.directories) image.makeDirectory(name);
    for (const auto& [name, bytes] : scenario.files)
        image.put(name, bytes == OldMainProgram ? side.oldMainProgram : bytes);
    // Attributes are set last, when the names they apply to are in the image. For a host directory
    // this is a separate step, SetHostAttributes.
    for (const auto& [name, flags] : scenario.attributes) image.setAttributes(name, flags);
}

std::string Release(const Scenario& scenario, const Side& side) {
    // The alteration is applied to each side's own release, as the two are packed with different
    // installers. Callers keep the result, because Canonical must compare with the bytes that
    // really ran.
    return scenario.alterRelease ? scenario.alterRelease(side.release) : side.release;
}

std::string Canonical(const std::string& bytes, const std::string& release, const Side& side) {
    // The match is on the whole content, so a copy under another name is recognized too, while a
    // single changed byte leaves the content as it is and shows up in the comparison.
    if (bytes == release) return ReleaseItself;
    if (bytes == side.oldMainProgram) return OldMainProgram;
    return bytes;
}

// The last four characters of a name, in upper case.
std::string Extension(const std::string& name) {
    // A shorter name is returned whole, as substr would otherwise be given a wrapped-around
    // position: "mcfiles.zip" gives ".ZIP", and "a.c" gives "A.C".
    std::string end = name.size() < 4 ? name : name.substr(name.size() - 4);
    for (char& c : end) c = AsciiUpper(c);
    return end;
}

bool IsArchiveName(const std::string& name) { return Extension(name) == ".ZIP"; }

// .Z01 to .Z99: where an earlier archive is kept, or a file of the user's.
bool IsKeptName(const std::string& name) {
    const std::string end = Extension(name);
    // The size test must come first, as it guards the reads of end[2] and end[3]. "ZV.Z07" passes,
    // "ZV.Z00" and "ZV.ZIP" do not. The casts keep negative char values away from isdigit.
    return end.size() == 4 && end.compare(0, 2, ".Z") == 0 && isdigit(uint8_t(end[2])) && isdigit(uint8_t(end[3])) &&
           end != ".Z00";
}

// Archives from different archivers compare by their entries, and so do
// the earlier ones kept under .Z01 to .Z99, where what is no archive stays
// as bytes; the member MCFILES.ZIP is no archive of theirs and stays as bytes.
std::string CanonicalFile(const std::string& name, const std::string& bytes, const std::string& release,
                          const Side& side) {
    std::map<std::string, support::ZipEntry> entries;
    std::string problem;
    if ((!IsArchiveName(name) && !IsKeptName(name)) || Members().count(name) != 0) return Canonical(bytes, release, side);
    // A file named .ZIP that can't be read becomes a text with the problem, whereas one under a
    // kept name may be the user's own and is compared by its bytes.
    if (!support::ReadZipEntries(bytes, &entries, &problem))
        return IsKeptName(name) ? Canonical(bytes, release, side) : "<unreadable archive: " + problem + ">";
    std::string listing = "<archive>";
    // The map yields the entries sorted by name, so the order in which an archiver stored them
    // makes no difference. Contents go through Canonical as well, so an archived old main program
    // reads "ZV.EXE: <the old main program>" on either side.
    for (const auto& [entryName, entry] : entries)
        listing += "\n" + entryName + ": " + Canonical(entry.bytes, release, side);
    return listing;
}

Outcome Collect(int exitCode, const std::string& output, const host::ScratchDir& dir,
                const std::string& release, const Side& side) {
    Outcome outcome;
    outcome.exitCode = exitCode;
    outcome.output = host::MaskLabels(WithoutChildOutput(output));
    for (const std::string& name : dir.names()) {
        struct stat status;
        // A name that can't be examined is left out of the outcome rather than counted as a file
        // or a directory.
        if (stat(dir.file(name).c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode))
            outcome.directories.insert(name);
        else
            outcome.files[name] = CanonicalFile(name, dir.read(name), release, side);
    }
    return outcome;
}

}  // namespace

const std::map<std::string, std::string>& Members() {
    static const std::map<std::string, std::string> members = [] {
        std::map<std::string, std::string> read;
        // The first call goes through MembersDir and so also makes the members if nothing has yet.
        // The contents are then kept for the rest of the program.
        for (const std::string& name : spec::MemberNames) read[name] = MembersDir().read(name);
        return read;
    }();
    return members;
}

const std::string& DosRelease() { return Dos().release; }
const std::string& DosOldMainProgram() { return Dos().oldMainProgram; }
const std::string& DosArchiver() {
    static const std::string archiver = host::ReadFile(ZV_DOS_PKZIP);
    return archiver;
}

// The output of child programs differs between the sides, so it is cut out between known marker
// lines, and the markers stay. From "--- Saving A", "x" and an empty line, just "x" is dropped.
// Without a closing line, everything to the end of the output goes.
std::string WithoutChildOutput(const std::string& output) {
    std::string kept;
    bool inChild = false;
    for (size_t start = 0; start < output.size();) {
        size_t newline = output.find('\n', start);
        // The newline stays part of the line, which is why the comparisons below include "\r\n". A
        // last line without one runs to the end of the output.
        size_t stop = newline == std::string::npos ? output.size() : newline + 1;
        std::string line = output.substr(start, stop - start);
        start = stop;
        // The order of these tests matters. The closing line is kept because inChild is cleared
        // before the skip, and a "--- Saving" line that closes one section opens the next one
        // below, after it has been added.
        if (inChild && (line == "\r\n" || line.rfind("--- Saving", 0) == 0)) inChild = false;
        if (inChild) continue;
        kept += line;
        if (line == "--- Export configuration\r\n" || line.rfind("--- Saving", 0) == 0) inChild = true;
    }
    return kept;
}

Outcome RunOnHost(const Scenario& scenario) {
    host::ScratchDir dir, elsewhere;
    Prepare(dir, scenario, Host());
    const std::string release = Release(scenario, Host());
    const std::string path = (scenario.releaseElsewhere ? elsewhere : dir).file(scenario.releaseName);
    // Written after Prepare, so the release wins over a scenario file of the same name, and before
    // the attributes, which may then name the release too.
    WriteFile(path, release, true);
    SetHostAttributes(dir, scenario.attributes);
    const char* searchPath = getenv("PATH");
    std::map<std::string, std::string> env = {
        {"COMSPEC", ZV_COMMAND},
        {"PATH", std::string(ZV_DOSBIN) + ":" + (searchPath ? searchPath : "/usr/bin:/bin")},
    };
    std::vector<std::string> args;
    // The tail goes over as one argument, unsplit; an empty tail means no argument at all rather
    // than an empty one.
    if (!scenario.tail.empty()) args.push_back(scenario.tail);
    host::Outcome run = host::RunIn(dir.path(), path, args, scenario.answers, env);
    Outcome outcome = Collect(run.exitCode, run.output, dir, release, Host());
    // Collect looks through dir alone, so a release started from the other directory needs its own
    // check to tell whether it is still there.
    outcome.releaseLeftElsewhere = scenario.releaseElsewhere && elsewhere.exists(scenario.releaseName);
    return outcome;
}

Outcome RunInDos(const Scenario& scenario) {
    // dir is drive C: unless the scenario asks for an image, in which case it receives the image's
    // files after the run. io is drive D:, with the tools, the answers, the batch and the results,
    // so these stay out of the collected files.
    host::ScratchDir dir, io, scratch;
    const std::string release = Release(scenario, Dos());
    FatImage image(scratch.file("c.img"));
    // Stays -1 when C: is a host directory, where free space is not measured.
    long freeBefore = -1;
    if (scenario.onFatImage) {
        if (!scenario.releaseElsewhere) image.put(scenario.releaseName, release);
        PrepareImage(image, scenario, Dos());
        // Measured once the release and the scenario's files are in place, so it is the space the
        // installer finds when it starts.
        freeBefore = image.freeBytes();
    } else {
        Prepare(dir, scenario, Dos());
        if (!scenario.releaseElsewhere) WriteFile(dir.file(scenario.releaseName), release, false);
    }
    std::string command = scenario.releaseName;
    if (scenario.releaseElsewhere) {
        mkdir(io.file("REL").c_str(), 0755);
        WriteFile(io.file("REL/" + scenario.releaseName), release, false);
        // The session's current drive is C:, so a release there is started by its bare name, but
        // one on D: needs its full path.
        command = "D:\\REL\\" + command;
    }
    if (!scenario.tail.empty()) command += " " + scenario.tail;
    mkdir(io.file("BIN").c_str(), 0755);
    WriteFile(io.file("BIN/PKZIP.EXE"), DosArchiver(), false);
    io.write("ANS.TXT", scenario.answers);
    std::string before, after;
    // The variables are set ahead of the LOGGER and LOADFIX lines, so both of those start with
    // them in place.
    for (const auto& [name, value] : scenario.environment) before += "set " + name + "=" + value + "\r\n";
    if (scenario.logRequests) {
        WriteFile(io.file("BIN/LOGGER.EXE"), host::ReadFile(ZV_DOS_LOGGER), false);
        before += "D:\\BIN\\LOGGER INSTALL " + scenario.loggerRules;
        after = "D:\\BIN\\LOGGER DUMP D:\\LOG.TXT";
    }
    // Given a program, LOADFIX passes it a tail that counts as a parameter;
    // alone, it keeps its block until the session ends.
    if (scenario.loadfixKib > 0)
        before += (before.empty() ? "" : "\r\n") + std::string("Z:\\LOADFIX -") +
                  std::to_string(scenario.loadfixKib) + " > NUL";
    io.write("T.BAT", ExitCodeBatch(command, "D:", "D:\\BIN", false, before, after));

    Session session;
    if (scenario.onFatImage)
        session.mounts = {{'C', image.path(), "-t floppy", true}, {'D', io.path(), ""}};
    else
        session.mounts = {{'C', dir.path(), scenario.driveOptions}, {'D', io.path(), ""}};
    session.current = "C:";
    session.batch = "D:\\T.BAT";
    SessionEnd end = RunDosBox(session, scratch.path());
    // The failure is recorded without returning, so whatever the session left behind is still
    // collected and compared.
    if (!end.ok) ADD_FAILURE() << end.problem << "\n" << end.log;
    // Copying the image into dir lets Collect treat both kinds of drive C: alike.
    if (scenario.onFatImage) image.copyOut(dir.path());
    Outcome outcome = Collect(ReadExitCode(io.path()), io.read("OUT.TXT"), dir, release, Dos());
    outcome.releaseLeftElsewhere = scenario.releaseElsewhere && io.exists("REL/" + scenario.releaseName);
    if (scenario.logRequests) outcome.requestLog = io.read("LOG.TXT");
    outcome.freeBefore = freeBefore;
    return outcome;
}

std::string ComparableFile(const std::string& name, const std::string& bytes) {
    // Brings bytes a test holds itself into the form used in Outcome::files. It measures them
    // against the host's unaltered release and old main program, so DOS programs or an altered
    // release keep their bytes.
    return CanonicalFile(name, bytes, Host().release, Host());
}

namespace {

// The read-only, hidden and system bits of a host file: the owner's write
// bit and user.DOSATTRIB.
uint8_t HostAttributes(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return 0;
    char value[8] = {};
    // One byte is held back, so the zero-filled buffer stays terminated for strtoul, which accepts
    // the 0x prefix in base 16: "0x3" gives 3. A missing attribute or a value too long for the
    // buffer returns a negative length and counts as no bits.
    ssize_t length = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    uint8_t bits = length > 0 ? static_cast<uint8_t>(strtoul(value, nullptr, 16)) : 0;
    if ((status.st_mode & S_IWUSR) == 0) bits |= kAttributeReadOnly;
    return bits;
}

void NoteAttributes(const std::string& name, uint8_t bits, Outcome* outcome) {
    if ((bits & kAttributeReadOnly) != 0) outcome->readOnly.insert(name);
    if ((bits & kAttributeHidden) != 0) outcome->hidden.insert(name);
    if ((bits & kAttributeSystem) != 0) outcome->system.insert(name);
}

std::vector<Outcome> RunOnHostRunByRun(const std::vector<Rerun>& runs) {
    // Both directories outlive the single run: what one run leaves in dir is the start of the
    // next. A PKZIP put in tools would stay as well, hence the unlink for runs that don't want it.
    host::ScratchDir dir, tools;
    const std::string release = Host().release;
    std::vector<Outcome> outcomes;
    for (const Rerun& run : runs) {
        // The release and the old main program are laid down afresh for each run, as the run
        // before may have replaced or removed them.
        WriteFile(dir.file("ZV-1057B.EXE"), release, true);
        WriteFile(dir.file("ZV.EXE"), Host().oldMainProgram, true);
        // rmdir removes empty directories only, and its result is not checked here; the DOS side
        // does expect its removal to succeed.
        for (const std::string& name : run.removedDirectories) rmdir(dir.file(name).c_str());
        // Just a carrier for the lists that Prepare takes. The attributes are applied separately
        // below.
        Scenario changes;
        changes.directories = run.directories;
        changes.files = run.files;
        Prepare(dir, changes, Host());
        SetHostAttributes(dir, run.attributes);
        // tools comes first on the PATH, so a PKZIP put there is the one that runs.
        if (run.pkzipMakesNothing)
            tools.write("PKZIP", "#!/bin/sh\necho made nothing\n", 0755);
        else
            unlink(tools.file("PKZIP").c_str());
        const char* searchPath = getenv("PATH");
        host::Outcome ran = host::RunIn(
            dir.path(), dir.file("ZV-1057B.EXE"), {}, run.answers,
            {{"COMSPEC", ZV_COMMAND},
             {"PATH", tools.path() + ":" + ZV_DOSBIN + ":" + (searchPath ? searchPath : "/usr/bin:/bin")}});
        Outcome outcome = Collect(ran.exitCode, ran.output, dir, release, Host());
        for (const std::string& name : dir.names()) NoteAttributes(name, HostAttributes(dir.file(name)), &outcome);
        outcomes.push_back(outcome);
    }
    return outcomes;
}

// The image lives in keep/ between the runs; each session gets a copy in
// its in/, beside the stand-ins, and gives it back in its out/.
std::vector<Outcome> RunInDosBoxXRunByRun(const std::vector<Rerun>& runs) {
    host::ScratchDir keep;
    const FatImage image(keep.file("c.img"));
    const std::string release = Dos().release;
    std::vector<Outcome> outcomes;
    for (const Rerun& run : runs) {
        image.put("ZV-1057B.EXE", release);
        image.put("ZV.EXE", Dos().oldMainProgram);
        for (const std::string& name : run.removedDirectories)
            EXPECT_EQ(RunTool({"mrd", "-i", image.path(), "::" + name}), 0) << name;
        Scenario changes;
        changes.directories = run.directories;
        changes.files = run.files;
        changes.attributes = run.attributes;
        PrepareImage(image, changes, Dos());

        host::ScratchDir session;
        // The parent "in" has to come first, since mkdir makes one level at a time. WRAP exists in
        // every run, even empty, so the PATH in the batch can stay the same.
        for (const char* dir : {"in", "in/BIN", "in/WRAP"}) mkdir(session.file(dir).c_str(), 0755);
        session.write("in/c.img", host::ReadFile(image.path()));
        session.write("in/BIN/PKZIP.EXE", DosArchiver());
        // A batch ahead of the stand-in on the PATH: a PKZIP that makes nothing.
        if (run.pkzipMakesNothing) session.write("in/WRAP/PKZIP.BAT", "@echo off\r\necho made nothing\r\n");
        session.write("in/ANS.TXT", run.answers);
        session.write("in/T.BAT", ExitCodeBatch("ZV-1057B.EXE", "D:", "D:\\WRAP;D:\\BIN"));
        session.write("dosbox.conf", DosBoxXConfiguration());
        SessionEnd end = RunDosBoxX(session.path());
        EXPECT_TRUE(end.ok) << end.problem << "\n" << end.log;
        // The next run needs the image this one should have given back, so the series ends here
        // and the result is shorter than runs.
        if (!end.ok) break;
        // This replaces the file that image refers to, so it must precede the check, the copying
        // and the directory listing below, which would otherwise see the state before the run.
        keep.write("c.img", session.read("out/c.img"));
        EXPECT_EQ(image.check(), "");

        // A new directory for each run, so that files deleted in DOS don't linger from an earlier
        // copy.
        host::ScratchDir files;
        image.copyOut(files.path());
        Outcome outcome = Collect(ReadExitCode(session.file("out")), session.read("out/OUT.TXT"), files, release, Dos());
        // The attributes are taken from the image's own root directory entries, not from the
        // copies on the host.
        for (const DirectoryEntry& entry : image.rootDirectory()) NoteAttributes(entry.name, entry.attribute, &outcome);
        outcomes.push_back(outcome);
    }
    return outcomes;
}

}  // namespace

std::vector<Outcome> ExpectSameOnBothSidesRunByRun(const std::vector<Rerun>& runs) {
    std::vector<Outcome> host = RunOnHostRunByRun(runs);
    std::vector<Outcome> dos = RunInDosBoxXRunByRun(runs);
    EXPECT_EQ(dos.size(), host.size());
    // The DOS side may have stopped early, so the runs are compared as far as both sides have
    // them; the size check above has already reported the difference.
    for (size_t n = 0; n < std::min(dos.size(), host.size()); ++n) {
        SCOPED_TRACE("run " + std::to_string(n + 1));
        EXPECT_EQ(dos[n].exitCode, host[n].exitCode);
        EXPECT_EQ(dos[n].output, host[n].output);
        EXPECT_EQ(dos[n].files, host[n].files);
        EXPECT_EQ(dos[n].directories, host[n].directories);
        EXPECT_EQ(dos[n].readOnly, host[n].readOnly);
        EXPECT_EQ(dos[n].hidden, host[n].hidden);
        EXPECT_EQ(dos[n].system, host[n].system);
    }
    // Pads with empty outcomes, so a caller can index the result by run even after an early stop:
    // with three runs and a failed second session, one outcome is real and two are empty.
    dos.resize(runs.size());
    return dos;
}

Outcome ExpectSameOnBothSides(const Scenario& scenario) {
    Outcome host = RunOnHost(scenario);
    Outcome dos = RunInDos(scenario);
    EXPECT_EQ(dos.exitCode, host.exitCode);
    EXPECT_EQ(dos.output, host.output);
    EXPECT_EQ(dos.files, host.files);
    EXPECT_EQ(dos.directories, host.directories);
    EXPECT_EQ(dos.releaseLeftElsewhere, host.releaseLeftElsewhere);
    // The DOS outcome is returned because it also carries the request log and the free space
    // before the run, which the host side doesn't have and which are not compared here.
    return dos;
}

}  // namespace dos
