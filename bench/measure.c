/* Times one command, or several run one after the other, in a directory
 * with standard input and output taken from files, and reports the wall
 * time and the largest peak resident size among the processes it ran.
 *
 *   measure [-e NAME=VALUE]... [-x CODE] DIR IN OUT CMD ARGS... [--- CMD ARGS...]...
 *
 * prints "SECONDS PEAK_KIB CPU_SECONDS" on standard output (CPU_SECONDS:
 * user and system time of all the commands, which a loaded machine
 * stretches less than the wall time); exits 1 when a command
 * could not run or did not exit with 0 (with CODE, given with -x, for a
 * run that is to be refused). Variables given with -e are set
 * in the commands only, so a preloaded library never sees this program.
 * Wall time comes from the monotonic clock and the peak from wait4's
 * rusage, so a 0.3 s run is not rounded to the centiseconds that
 * /usr/bin/time gives. Link it statically: a child's peak includes what
 * it had before exec, and a static copy of this program is small. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kSettingMax = 32 };
static char* Settings[kSettingMax];
static int SettingCount;

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Runs argv to completion; returns its exit code or -1, raises *peak to
 * the child's peak resident size and adds its processor time to *cpu. */
static int RunOne(char** argv, const char* dir, const char* in, const char* out, long* peak,
                  double* cpu) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        for (int i = 0; i < SettingCount; ++i) putenv(Settings[i]);
        int input = open(in, O_RDONLY);
        int output = open(out, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (input < 0 || output < 0 || chdir(dir) != 0) _exit(126);
        dup2(input, 0);
        dup2(output, 1);
        close(input);
        close(output);
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) return -1;
    if (usage.ru_maxrss > *peak) *peak = usage.ru_maxrss;
    *cpu += (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
            (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int main(int argc, char** argv) {
    int at = 1;
    int expected = 0;
    while (at + 1 < argc && strcmp(argv[at], "-e") == 0 && SettingCount < kSettingMax) {
        Settings[SettingCount++] = argv[at + 1];
        at += 2;
    }
    if (at + 1 < argc && strcmp(argv[at], "-x") == 0) {
        expected = atoi(argv[at + 1]);
        at += 2;
    }
    if (argc - at < 4) {
        fprintf(stderr, "usage: measure [-e NAME=VALUE]... [-x CODE] DIR IN OUT CMD ARGS... [--- CMD ARGS...]...\n");
        return 2;
    }
    const char* dir = argv[at];
    const char* in = argv[at + 1];
    const char* out = argv[at + 2];
    /* The output file starts empty; every command appends to it. */
    int truncated = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (truncated < 0) {
        perror(out);
        return 1;
    }
    close(truncated);

    long peak = 0;
    double cpu = 0;
    int failed = 0;
    double start = Now();
    for (int first = at + 3; first < argc;) {
        int end = first;
        while (end < argc && strcmp(argv[end], "---") != 0) ++end;
        argv[end] = NULL; /* argv[argc] is NULL already */
        int code = RunOne(argv + first, dir, in, out, &peak, &cpu);
        if (code != expected) {
            fprintf(stderr, "measure: %s ended with %d\n", argv[first], code);
            failed = 1;
        }
        first = end + 1;
    }
    double seconds = Now() - start;
    printf("%.6f %ld %.6f\n", seconds, peak, cpu);
    return failed;
}
