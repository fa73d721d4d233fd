// The console on standard input and output, each case in a child process
// with fresh line state: line ends, long lines, Ctrl-Z, input that is
// shared with child programs, and bytes on pipes and terminals.
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child.h"
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/spec/sizes.h"

namespace {

const char End[] = "<end>";

// Reads lines until the input has ended, then once more, and reports each
// result; "<end>" stands for kEndOfInput.
void ReportLines() {
    for (int call = 0; call < 20; ++call) {
        char line[spec::kLineMax + 2];
        line[spec::kLineMax + 1] = '#';
        int16_t length = ReadLine(line);
        if (line[spec::kLineMax + 1] != '#') _exit(3);
        if (length == kEndOfInput) {
            Put(1, std::string(End) + "\n");
            length = ReadLine(line);
            Put(1, length == kEndOfInput ? std::string(End) + "\n" : "<more>\n");
            return;
        }
        if (length < 0 || length > spec::kLineMax || strlen(line) != static_cast<size_t>(length)) _exit(4);
        Put(1, "[" + std::string(line, static_cast<size_t>(length)) + "]\n");
    }
}

// What ReportLines writes for these lines and the end of the input.
std::string Reported(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "[" + line + "]\n";
    return text + End + "\n" + End + "\n";
}

struct LineCase {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
};

const std::string k300 = std::string(255, 'a') + std::string(45, 'b');

const LineCase LineCases[] = {
    {"CR", "yes\rno\r", {"yes", "no"}},
    {"LF", "yes\nno\n", {"yes", "no"}},
    {"CR LF", "yes\r\nno\r\n", {"yes", "no"}},
    {"LF CR is two line ends", "yes\n\rno\n\r", {"yes", "", "no", ""}},
    {"CR LF LF", "yes\r\n\nno", {"yes", "", "no"}},
    {"empty lines", "\r\n\r\n2\r\n", {"", "", "2"}},
    {"300 characters", k300 + "\r\nnext\r\n", {std::string(255, 'a'), "next"}},
    {"255 characters", std::string(255, 'c') + "\rnext", {std::string(255, 'c'), "next"}},
    {"Ctrl-Z ends input for good", "y\r\nab\x1a" "cd\r\nmore\r\n", {"y", "ab"}},
    {"Ctrl-Z at a line start", "y\r\n\x1a" "cd\r\n", {"y"}},
    {"no final line end", "y\r\nlast", {"y", "last"}},
    {"empty input", "", {}},
    {"code page bytes", "\xe1\xff\x7f\r", {"\xe1\xff\x7f"}},
};

}  // namespace

TEST(ConsoleInput, ReadLineSplitsLinesFromAPipeOrAFile) {
    for (Source source : {Source::Pipe, Source::File}) {
        for (const LineCase& c : LineCases) {
            SCOPED_TRACE(std::string(c.what) + " from a " + SourceName(source));
            Outcome outcome = RunInChild(ReportLines, c.input, source);
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(outcome.output, Reported(c.lines));
        }
    }
}

namespace {

struct ShareCase {
    const char* what;
    std::string input;
    std::string line;
    std::string rest;  // what a child program finds on the shared input
};

const ShareCase ShareCases[] = {
    {"LF", "2\nZV EXPORT\n", "2", "ZV EXPORT\n"},
    {"CR", "2\rZV EXPORT\r", "2", "ZV EXPORT\r"},
    {"CR LF: the LF is not yet read", "2\r\nZV EXPORT\r\n", "2", "\nZV EXPORT\r\n"},
    {"a long line is dropped up to its end", k300 + "\nrest", std::string(255, 'a'), "rest"},
};

}  // namespace

// The backup phase hands standard input to child programs after a line is
// read, so no byte after that line may be taken from it.
TEST(ConsoleInput, ReadLineLeavesTheRestForChildPrograms) {
    for (Source source : {Source::Pipe, Source::File}) {
        for (const ShareCase& c : ShareCases) {
            SCOPED_TRACE(std::string(c.what) + " from a " + SourceName(source));
            Outcome outcome = RunInChild(
                [] {
                    char line[spec::kLineMax + 1];
                    int16_t length = ReadLine(line);
                    Put(1, "[" + std::string(line, length < 0 ? 0 : length) + "]");
                    RunProgram("/bin/cat", "");
                },
                c.input, source);
            EXPECT_EQ(outcome.output, "[" + c.line + "]" + c.rest);
        }
    }
}

namespace {

struct OutputCase {
    const char* what;
    void (*write)();
    std::string stored;     // on a pipe or file
    std::string terminal;   // on a terminal: code page 437 shown as UTF-8
};

const std::string k400(400, 'w');

const OutputCase OutputCases[] = {
    {"plain text", [] { WriteText("Type "); }, "Type ", "Type "},
    {"a line", [] { WriteLine("Zelvane"); }, "Zelvane\r\n", "Zelvane\r\n"},
    {"an empty line", [] { WriteLine(""); }, "\r\n", "\r\n"},
    {"a long line", [] { WriteLine(k400.c_str()); }, k400 + "\r\n", k400 + "\r\n"},
    {"sharp s", [] { WriteText("\xe1" "1057"); }, "\xe1" "1057", "\xc3\x9f" "1057"},
    {"byte 0xFF", [] { WriteLine("ZV01\xff.131"); }, "ZV01\xff.131\r\n", "ZV01\xc2\xa0.131\r\n"},
    {"a block of three-byte characters", [] { WriteText(std::string(300, '\xdb').c_str()); },
     std::string(300, '\xdb'), [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "\xe2\x96\x88";
         return s;
     }()},
    {"bell and progress", [] { WriteText("\x07" "1\r"); }, "\x07" "1\r", "\x07" "1\r"},
};

}  // namespace

TEST(ConsoleOutput, BytesAreStoredOnPipesAndShownOnTerminals) {
    for (const OutputCase& c : OutputCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunInChild(c.write).output, c.stored);
        EXPECT_EQ(RunOnTerminal(c.write).output, c.terminal);
    }
}

// A prompt has no line end and must be on the screen before the answer is
// read: the conversation stalls if the text is held back.
TEST(ConsoleOutput, PromptsShowBeforeTheAnswerIsRead) {
    std::string seen = Converse(
        [] {
            char line[spec::kLineMax + 1];
            WriteText("Which option do you desire? ");
            ReadLine(line);
            WriteText("Again? ");
            ReadLine(line);
            WriteLine(line);
        },
        {{"Which option do you desire? ", "1\r\n"}, {"Again? ", "y\r"}});
    EXPECT_EQ(seen, "Which option do you desire? Again? y\r\n");
}
