// The first line of a DOS text file: opened for reading only, it ends at a
// carriage return or Ctrl-Z; a line feed is an ordinary character there.
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "scratch.h"
#include "tests/spec/sizes.h"

using FirstLines = ScratchDirectory;

namespace {

// The line field is compared only when result is FirstLineRead, and mark and content count only
// when makeFile is true.
struct FirstLineCase {
    const char* what;
    bool makeFile;
    Mark mark;
    std::string content;
    FirstLine result;
    std::string line;
};

// Stands before Cases because their initializers copy from it, and globals of one file are built
// in the order they are written.
const std::string k300(300, 'v');

// Literals such as "\x1a" "1057" are split because a hex escape takes in every hex digit that
// follows it; joined, the digits 1057 would belong to the escape.
const FirstLineCase Cases[] = {
    {"missing file", false, Mark::Plain, "", FirstLineUnopened, ""},
    {"a directory", true, Mark::Directory, "", FirstLineUnopened, ""},
    {"empty file", true, Mark::Plain, "", FirstLineAtEnd, ""},
    {"Ctrl-Z first", true, Mark::Plain, "\x1a" "1057\r\n", FirstLineAtEnd, ""},
    {"CR LF line", true, Mark::Plain, "1.55\r\nsecond\r\n", FirstLineRead, "1.55"},
    {"CR alone", true, Mark::Plain, "1.55\rsecond", FirstLineRead, "1.55"},
    {"LF is no line end", true, Mark::Plain, "1.55\nsecond\r\n", FirstLineRead, "1.55\nsecond"},
    {"empty first line", true, Mark::Plain, "\r\n1.55\r\n", FirstLineRead, ""},
    {"no line end", true, Mark::Plain, "1.55", FirstLineRead, "1.55"},
    {"Ctrl-Z ends the line", true, Mark::Plain, "1.55\x1a junk\r\n", FirstLineRead, "1.55"},
    {"300 characters", true, Mark::Plain, k300 + "\r\n", FirstLineRead, k300.substr(0, 255)},
    {"255 characters", true, Mark::Plain, k300.substr(0, 255) + "\r\n", FirstLineRead,
     k300.substr(0, 255)},
    {"code page bytes", true, Mark::Plain, "\xe1" "1057 \xff\r\n", FirstLineRead, "\xe1" "1057 \xff"},
    {"read-only by mode", true, Mark::ModeReadOnly, "1.55\r\n", FirstLineRead, "1.55"},
    {"read-only by attribute", true, Mark::XattrReadOnly, "1.55\r\n", FirstLineRead, "1.55"},
    {"hidden file", true, Mark::Hidden, "1.55\r\n", FirstLineRead, "1.55"},
};

}  // namespace

TEST_F(FirstLines, ReadFirstLineOfEachKindOfFile) {
    for (const FirstLineCase& c : Cases) {
        SCOPED_TRACE(c.what);
        // All cases share one name, and one of them leaves a directory there; remove_all clears
        // either kind and accepts that nothing is there.
        std::filesystem::remove_all("ZELVANE.PRM");
        // A skip leaves the whole test, so the cases after the first mark that cannot be set do
        // not run either.
        if (c.makeFile) MAKE_OR_RETURN("ZELVANE.PRM", c.mark, c.content);
        // Room for kLineMax characters and the NUL, then one guard byte that must still be '#'
        // after the call.
        char line[spec::kLineMax + 2];
        line[spec::kLineMax + 1] = '#';
        EXPECT_EQ(ReadFirstLine("ZELVANE.PRM", line), c.result);
        if (c.result == FirstLineRead) {
            EXPECT_EQ(std::string(line), c.line);
        }
        EXPECT_EQ(line[spec::kLineMax + 1], '#') << "wrote beyond kLineMax + 1 bytes";
        if (c.makeFile && c.mark != Mark::Directory) {
            EXPECT_EQ(ReadFile("ZELVANE.PRM"), c.content);
        }
    }
}
