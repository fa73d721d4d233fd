// LOGGER, a resident test program: it logs every int 21h request that the
// programs after it make (function, registers, the names they pass) and
// answers chosen ones itself, so that the installer's failure paths that no
// emulator produces (a read-only file, a full disk, a critical error) run
// for real.
//
//   LOGGER INSTALL [RULE...]   stays resident with the rules
//   LOGGER DUMP FILE           writes the resident copy's log to FILE
//
// A rule is FUNCTION:NAME=ANSWER or FUNCTION=ANSWER. FUNCTION is AH in hex,
// or AH and AL (3D42); NAME, when given, must end the name the request
// passes (case aside); ANSWER is Ennn (fail with DOS error nnn, decimal),
// C (raise a critical error through int 24h and fail as DOS does when the
// handler answers "fail"), S (for 40h on handles above 4: write one byte
// less than asked, as on a full disk), or Bn (on the nth matching request
// on a handle above 4: a break from the keyboard, raised as DOS raises one
// at a request when BREAK is on, int 23h in the caller's context; should
// the handler return, the request goes on to DOS).
#include "tools/dos/standin.h"

struct Frame {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
};

struct Rule {
    uint16_t function;  // AH << 8 | AL, or AH << 8 with anyAl
    bool anyAl;
    char name[kWordMax + 1];
    char answer;        // 'E', 'C', 'S' or 'B'
    uint16_t error;     // for E; for B, which matching request
    uint16_t seen;      // matching requests so far, for B
};

const int16_t kMostRules = 8;
const uint16_t kLogSize = 16384;

// What the dump reads from the resident copy, through its query.
struct State {
    uint16_t length;
    char text[kLogSize];
};

extern "C" {
Frame HookFrame;
State ResidentState;
uint8_t HookStack[1024];    // the hook's own stack, while it decides
void InstallHook();
uint8_t HookDecision();
extern uint8_t __stack_top[];
}

static Rule Rules[kMostRules];
static int16_t RuleCount;

// ---- The log ---------------------------------------------------------------

static void Log(char c) {
    if (ResidentState.length < kLogSize) ResidentState.text[ResidentState.length++] = c;
}

static void LogText(const char* text) {
    while (*text != 0) Log(*text++);
}

static void LogHex(uint16_t value, int16_t digits) {
    for (int16_t shift = static_cast<int16_t>(4 * (digits - 1)); shift >= 0; shift -= 4)
        Log("0123456789ABCDEF"[(value >> shift) & 15]);
}

// Whole: a program path from the environment may be up to 254 bytes long.
static void LogFarName(uint16_t segment, uint16_t offset) {
    Log(' ');
    for (uint16_t i = 0; i < 256; ++i) {
        char c = static_cast<char>(FarByte(segment, offset + i));
        if (c == 0) return;
        Log(c);
    }
}

// Functions whose DS:DX is a name; 56h also has one at ES:DI.
static bool PassesName(uint8_t function) {
    return function == 0x3C || function == 0x3D || function == 0x41 || function == 0x43 ||
           function == 0x4B || function == 0x4E || function == 0x56 || function == 0x5B;
}

static bool EndsWith(uint16_t segment, uint16_t offset, const char* tail) {
    uint16_t length = 0;
    while (length < 128 && FarByte(segment, offset + length) != 0) ++length;
    uint16_t tailLength = 0;
    while (tail[tailLength] != 0) ++tailLength;
    if (tailLength > length) return false;
    char name[kWordMax + 1];
    for (uint16_t i = 0; i < tailLength; ++i) name[i] = static_cast<char>(FarByte(segment, offset + length - tailLength + i));
    name[tailLength] = 0;
    return SameIgnoringCase(name, tail);
}

static const Rule* RuleFor(const Frame& frame) {
    for (int16_t i = 0; i < RuleCount; ++i) {
        Rule& rule = Rules[i];
        if (rule.anyAl ? (frame.ax >> 8) != (rule.function >> 8) : frame.ax != rule.function) continue;
        if (rule.name[0] != 0 && !(PassesName(frame.ax >> 8) && EndsWith(frame.ds, frame.dx, rule.name))) continue;
        if ((rule.answer == 'S' || rule.answer == 'B') && frame.bx <= 4) continue;
        if (rule.answer == 'B' && ++rule.seen != rule.error) continue;
        return &rule;
    }
    return nullptr;
}

// A critical error as DOS raises one: AH = 0 (a disk, while reading),
// AL = the drive, DI = 2 (drive not ready). The handler's AL is the answer.
static uint8_t RaiseCriticalError() {
    uint16_t ax = 0x0002;
    asm volatile("pushl %%ebp\n\tint $0x24\n\tpopl %%ebp" : "+a"(ax) : "D"(2) : "memory", "cc");
    return static_cast<uint8_t>(ax);
}

// 0: pass the request on; 1: answer it with AX, carry clear; 2: with carry
// set; 3: raise a break, then pass it on.
uint8_t HookDecision() {
    Frame& frame = HookFrame;
    uint8_t function = static_cast<uint8_t>(frame.ax >> 8);
    LogHex(frame.ax, 4);
    Log(' ');
    LogHex(frame.bx, 4);
    Log(' ');
    LogHex(frame.cx, 4);
    Log(' ');
    LogHex(frame.dx, 4);
    if (PassesName(function)) LogFarName(frame.ds, frame.dx);
    if (function == 0x56) LogFarName(frame.es, frame.di);
    const Rule* rule = RuleFor(frame);
    uint8_t decision = 0;
    if (rule != nullptr && rule->answer == 'E') {
        LogText(" => E");
        LogHex(rule->error, 2);
        frame.ax = rule->error;
        decision = 2;
    } else if (rule != nullptr && rule->answer == 'C') {
        uint8_t answer = RaiseCriticalError();
        LogText(" => C");
        LogHex(answer, 2);
        // 3 is "fail": the request fails with error 83 (fail on int 24h).
        frame.ax = answer == 3 ? 83 : 5;
        decision = 2;
    } else if (rule != nullptr && rule->answer == 'B') {
        LogText(" => B");
        decision = 3;
    } else if (rule != nullptr && rule->answer == 'S' && frame.cx > 0) {
        LogText(" => S");
        frame.cx = static_cast<uint16_t>(frame.cx - 1);
    }
    LogText("\r\n");
    return decision;
}

// ---- The command line ------------------------------------------------------

static int16_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

static bool ParseRule(const char* text, Rule* rule) {
    uint16_t function = 0;
    int16_t digits = 0;
    for (; HexDigit(*text) >= 0; ++text, ++digits) function = static_cast<uint16_t>(function << 4 | HexDigit(*text));
    if (digits != 2 && digits != 4) return false;
    rule->anyAl = digits == 2;
    rule->function = rule->anyAl ? static_cast<uint16_t>(function << 8) : function;
    int16_t used = 0;
    if (*text == ':')
        for (++text; *text != 0 && *text != '=' && used < kWordMax; ++text) rule->name[used++] = *text;
    rule->name[used] = 0;
    if (*text++ != '=') return false;
    rule->answer = *text++;
    rule->error = 0;
    rule->seen = 0;
    if (rule->answer == 'E' || rule->answer == 'B') {
        for (; *text >= '0' && *text <= '9'; ++text) rule->error = static_cast<uint16_t>(rule->error * 10 + (*text - '0'));
        return rule->error != 0 && *text == 0;
    }
    return (rule->answer == 'C' || rule->answer == 'S') && *text == 0;
}

// Everything from the PSP to the top of the stack stays in memory.
[[noreturn]] static void StayResident() {
    uint16_t top = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__stack_top));
    Registers r;
    r.ax = 0x3100;
    r.dx = static_cast<uint16_t>(DataSegment() + (top + 15u) / 16u - PspSegment);
    Int21(&r);
    __builtin_unreachable();
}

static int Install() {
    char word[kWordMax + 1];
    for (int16_t n = 1; CommandWord(n, word); ++n) {
        if (RuleCount == kMostRules || !ParseRule(word, &Rules[RuleCount])) {
            char line[kWordMax + 24];
            Append(Append(line, "LOGGER: bad rule "), word);
            WriteLine(line);
            return 1;
        }
        ++RuleCount;
    }
    InstallHook();
    StayResident();
}

static int Dump(const char* target) {
    uint16_t segment, offset = 0, mark = 0, query = 0xFE7A;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
                 : "=r"(segment), "+b"(offset), "+c"(mark), "+a"(query)
                 :
                 : "memory", "cc");
    if (mark != 0x5A4C) {
        WriteLine("LOGGER: not resident");
        return 1;
    }
    uint16_t length = FarWord(segment, offset);
    Handle out = CreateHandle(target);
    if (out < 0) {
        WriteLine("LOGGER: cannot write the log");
        return 1;
    }
    char chunk[512];
    for (uint16_t done = 0; done < length;) {
        uint16_t count = static_cast<uint16_t>(length - done > 512 ? 512 : length - done);
        for (uint16_t i = 0; i < count; ++i) chunk[i] = static_cast<char>(FarByte(segment, offset + 2 + done + i));
        WriteHandle(out, static_cast<int16_t>(count), chunk);
        done = static_cast<uint16_t>(done + count);
    }
    CloseHandle(out);
    return 0;
}

int main() {
    char verb[kWordMax + 1], target[kWordMax + 1];
    CommandWord(0, verb);
    if (SameIgnoringCase(verb, "INSTALL")) return Install();
    if (SameIgnoringCase(verb, "DUMP") && CommandWord(1, target)) return Dump(target);
    WriteLine("usage: LOGGER INSTALL [RULE...] | LOGGER DUMP FILE");
    return 1;
}
