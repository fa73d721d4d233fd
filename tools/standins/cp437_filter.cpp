// zv-cp437, the demos' converter between code page 437 and a UTF-8 terminal:
//   zv-cp437 --to-utf8      standard input in code page 437, output as UTF-8
//   zv-cp437 --from-utf8    standard input as UTF-8, output in code page 437
//   zv-cp437 --serve        listens on a free port of 127.0.0.1, says which
//                           on standard error, and joins the one connection
//                           it takes to standard input and output: code page
//                           437 on the connection, UTF-8 on this side
// Each read is passed on at once, so that it can stand in a live session as
// well as after a finished one. ("?" stands for a character that code page
// 437 lacks.)
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/standins/terminal.h"

namespace {

// Waits for the connection, unless standard input ends first.
int Accept(int listener) {
    for (;;) {
        pollfd ready[2] = {{listener, POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (ready[0].revents != 0) return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (ready[1].revents & (POLLHUP | POLLERR)) return -1;
        if (ready[1].revents & POLLIN) {
            char probe;
            if (read(0, &probe, 1) <= 0) return -1;  // typed before the other side is there: dropped
        }
    }
}

// Until either side ends.
int Serve() {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::fprintf(stderr, "zv-cp437: cannot listen on 127.0.0.1: %s\n", std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "zv-cp437: listening on 127.0.0.1:%d\n", ntohs(address.sin_port));
    int peer = Accept(listener);
    close(listener);
    if (peer < 0) return 1;
    standins::Utf8Decoder decoder;
    char buffer[4096];
    for (;;) {
        pollfd ready[2] = {{0, POLLIN, 0}, {peer, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        for (int side = 0; side < 2; ++side) {
            if (ready[side].revents == 0) continue;
            ssize_t got = read(ready[side].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return 0;
            std::string out;
            if (side == 0) {
                decoder.feed(buffer, static_cast<size_t>(got), &out);
                if (!standins::WriteFully(peer, out)) return 0;
            } else if (!standins::WriteFully(1, standins::Cp437AsUtf8(std::string(buffer, static_cast<size_t>(got))))) {
                return 1;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    using standins::Conversion;
    std::string mode = argc == 2 ? argv[1] : "";
    if (mode == "--to-utf8") return standins::CopyConverted(0, 1, Conversion::ToUtf8) ? 0 : 1;
    if (mode == "--from-utf8") return standins::CopyConverted(0, 1, Conversion::FromUtf8) ? 0 : 1;
    if (mode == "--serve") return Serve();
    std::fputs("usage: zv-cp437 --to-utf8 | --from-utf8 | --serve\n", stderr);
    return 2;
}
