// Shared helpers of the core's tests.
#include "tests/unit/fixture.h"

#include "tests/fake/zip_image.h"

namespace unit {

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Resumes behind each match, so overlaps count once: "aa" occurs once in "aaa". An empty part
    // would match at the same place forever.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string After(const std::string& text, const std::string& marker) {
    size_t at = text.find(marker);
    // A marker at the very end gives an empty string, distinct from the text for a missing one.
    return at == std::string::npos ? "<marker missing>" : text.substr(at + marker.size());
}

std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

void AddOldInstallation(size_t size) {
    for (const std::string& name : OldProgramFiles) AddFile(name, Pattern(size, 0x33));
    AddFile("ZELVANE.PRM", std::string("1.31\r\nsecond line\r\n"));
}

// The second word of the tail is the program the interpreter runs; PKZIP's
// first argument is the archive.
void SetChild(bool exports, bool archives) {
    // The flags are captured by value because the child runs after SetChild has returned.
    M().child = [exports, archives](const std::string&, const std::string& commandLine) {
        M().output += ChildOutput;
        if (exports && commandLine == "/c ZV EXPORT ZELVANE.AUT")
            AddFile("ZELVANE.AUT", std::string("exported\r\n"));
        const std::string pkzip = "/c PKZIP ";
        if (archives && commandLine.compare(0, pkzip.size(), pkzip) == 0) {
            std::string rest = commandLine.substr(pkzip.size());
            // Without a blank, find gives npos and substr takes the whole rest as the name.
            AddFile(rest.substr(0, rest.find(' ')), SmallZip());
        }
    };
}

void InstallerTest::SetUp() {
    Reset();
    members = SampleMembers();
    image = BuildRelease(members);
}

void InstallerTest::PlaceRelease() { AddFile(M().programPath, image.bytes); }

int InstallerTest::Run(const std::string& input) {
    M().input = input;
    return RunInstallerInFake();
}

}  // namespace unit
