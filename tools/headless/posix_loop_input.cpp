// The loop's input on POSIX systems: standard input and an eventfd the
// workers signal, waited on together with poll.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "loop_input.hpp"

namespace kelvane::headless {

struct LoopInput::State {
    int fd = -1;
};

LoopInput::LoopInput() : state_(std::make_shared<State>()) {
    state_->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

LoopInput::~LoopInput() {
    ::close(state_->fd);
}

void LoopInput::wake() {
    const std::uint64_t one = 1;
    (void)!::write(state_->fd, &one, sizeof one);
}

void LoopInput::wait(std::string& pending, bool& ended) {
    pollfd watched[2] = {{state_->fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const nfds_t count = ended ? 1 : 2;
    if (::poll(watched, count, -1) < 0) {
        return;  // interrupted: look again
    }
    if (watched[0].revents != 0) {
        std::uint64_t woken = 0;
        (void)!::read(state_->fd, &woken, sizeof woken);
    }
    if (count == 2 && watched[1].revents != 0) {
        char buffer[65536];
        const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (read > 0) {
            pending.append(buffer, static_cast<std::size_t>(read));
        } else if (read == 0 || errno != EINTR) {
            ended = true;
        }
    }
}

void prepare_standard_streams() {
    // Replies reach tens of megabytes; a pipe of the default 64 KiB would
    // make the host wait for the reader after every sixteenth of a megabyte.
    // Not a pipe, or the system refuses: written as before.
    (void)::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
}

}  // namespace kelvane::headless
