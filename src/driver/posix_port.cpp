// The POSIX port: the device is the stand-in driver's Unix socket, the write
// lock an exclusive flock on a file beside it (the kernel drops it when its
// holder dies, as Windows abandons a mutex).

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver/port.hpp"
#include "driver/runtime_folder.hpp"
#include "driver/socket_protocol.hpp"
#include "os/posix/unique_fd.hpp"

namespace kelvane::driver::port {

namespace {

// 0, or the errno of the failure (a closed peer counts as a reset).
int send_all(int fd, bytes::ConstBytes data) {
    // send() may take only part of the bytes, so the view is cut by what went out until nothing is
    // left; empty data returns 0 without a call.
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE; without it SIGPIPE would by
        // default end the whole process.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data = data.subspan(static_cast<std::size_t>(sent));
    }
    return 0;
}

int recv_all(int fd, bytes::Bytes data) {
    // A stream socket keeps no message boundaries: 8 wanted bytes may come as 3 and then 5. The
    // loop returns 0 only when the buffer is full, or at once when it is empty.
    while (!data.empty()) {
        const ssize_t got = ::recv(fd, data.data(), data.size(), 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return ECONNRESET;
        }
        data = data.subspan(static_cast<std::size_t>(got));
    }
    return 0;
}

std::unexpected<OpenError> open_error(OpenFailure kind, int code) {
    return std::unexpected(OpenError{kind, os_error(code)});
}

}  // namespace

std::expected<Native, OpenError> open_device() {
    // Opening does not create the folder: when it is missing, no socket can be in it, which counts
    // as absent rather than failed.
    if (const auto ready = runtime::prepare_folder(false); !ready) {
        const OpenFailure kind =
            ready.error() == ENOENT ? OpenFailure::absent : OpenFailure::failed;
        return open_error(kind, ready.error());
    }
    const std::string path = runtime::socket_path();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its closing NUL must both fit: on Linux sun_path has 108 bytes, so 107
    // characters pass and 108 are refused.
    if (path.size() >= sizeof address.sun_path) {
        return open_error(OpenFailure::failed, ENAMETOOLONG);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return open_error(OpenFailure::failed, errno);
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int code = errno;
        // No socket, or a socket nobody serves: the driver is not there.
        const bool absent = code == ENOENT || code == ENOTDIR || code == ECONNREFUSED;
        return open_error(absent ? OpenFailure::absent : OpenFailure::failed, code);
    }

    // The hello must be taken off the stream before the first request; left there, its 4 bytes
    // would be read as the start of a reply header.
    std::array<std::uint8_t, link::hello_size> hello{};
    if (const int code = recv_all(fd.get(), hello); code != 0) {
        return open_error(OpenFailure::failed, code);
    }
    const std::string_view said(reinterpret_cast<const char*>(hello.data()), hello.size());
    if (said == link::hello_busy) {
        return open_error(OpenFailure::busy, EBUSY);
    }
    if (said != link::hello_ready) {
        return open_error(OpenFailure::failed, EPROTO);
    }
    // The caller owns the descriptor from here on and must end it with close_device().
    return fd.release();
}

void close_device(Native device) {
    ::close(static_cast<int>(device));
}

namespace {

// Sends one request and receives its reply header; the count of reply bytes
// that follow.
std::expected<std::uint32_t, OsError> exchange(int fd, std::uint32_t code, bytes::ConstBytes input,
                                               std::size_t offered) {
    // Both sizes travel as 32-bit fields, so they are checked before the casts below could cut
    // them short.
    if (input.size() > link::max_input_size || offered > UINT32_MAX) {
        return std::unexpected(os_error(EINVAL));
    }
    const auto header = link::encode(link::RequestHeader{
        code, static_cast<std::uint32_t>(input.size()), static_cast<std::uint32_t>(offered)});
    if (const int failed = send_all(fd, header); failed != 0) {
        return std::unexpected(os_error(failed));
    }
    if (const int failed = send_all(fd, input); failed != 0) {
        return std::unexpected(os_error(failed));
    }

    std::array<std::uint8_t, link::reply_header_size> reply_bytes{};
    if (const int failed = recv_all(fd, reply_bytes); failed != 0) {
        return std::unexpected(os_error(failed));
    }
    const link::ReplyHeader reply = link::decode_reply(reply_bytes);
    if (reply.error != 0) {
        // errno values are positive, so a negative error is not one and is reported as a protocol
        // error.
        return std::unexpected(os_error(reply.error > 0 ? reply.error : EPROTO));
    }
    // The driver can never report more than the buffer holds.
    if (reply.count > offered) {
        // control() cuts its output buffer to this count, so a larger one must stop here.
        return std::unexpected(os_error(EPROTO));
    }
    return reply.count;
}

}  // namespace

std::expected<std::uint32_t, OsError> control(Native device, std::uint32_t code,
                                              bytes::ConstBytes input, bytes::Bytes output) {
    const int fd = static_cast<int>(device);
    const auto count = exchange(fd, code, input, output.size());
    if (!count) {
        return count;
    }
    // Exactly the announced bytes are taken, so the next reply starts at its own header; output
    // beyond the count keeps its old content.
    if (const int failed = recv_all(fd, output.first(*count)); failed != 0) {
        return std::unexpected(os_error(failed));
    }
    return count;
}

std::expected<std::uint32_t, OsError> control_streamed(Native device, std::uint32_t code,
                                                       bytes::ConstBytes input,
                                                       std::uint32_t offered, ReplySink& sink) {
    const int fd = static_cast<int>(device);
    const auto count = exchange(fd, code, input, offered);
    if (!count) {
        return count;
    }
    // Large enough that the pieces cost nothing next to the copying, small
    // enough to stay in the cache while they are compared.
    std::vector<std::uint8_t> piece(std::min<std::size_t>(*count, std::size_t{256} << 10));
    // A reply of 600 KiB goes to the sink as 256, 256 and 88 KiB. With a count of 0 the piece is
    // empty, the loop is skipped and the sink is not called.
    for (std::size_t left = *count; left > 0;) {
        const auto part = bytes::Bytes(piece).first(std::min(left, piece.size()));
        if (const int failed = recv_all(fd, part); failed != 0) {
            return std::unexpected(os_error(failed));
        }
        // The next round overwrites the same buffer, so the sink must finish with these bytes
        // before it returns.
        sink.take(part);
        left -= part.size();
    }
    return count;
}

std::expected<Native, OsError> create_write_lock() {
    if (const auto ready = runtime::prepare_folder(true); !ready) {
        return std::unexpected(os_error(ready.error()));
    }
    const std::string path = runtime::lock_path();
    // This only opens the file; wait_write_lock() takes the lock. O_CLOEXEC matters because a
    // flock belongs to the open file, so a descriptor inherited by a started program would keep it
    // held.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return std::unexpected(os_error(errno));
    }
    return fd;
}

bool wait_write_lock(Native lock, std::chrono::milliseconds timeout) {
    // flock has no time-out of its own: try, and retry in short naps.
    constexpr std::chrono::milliseconds nap{5};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Tried before the deadline is looked at, so a time-out of 0 still makes one attempt.
        if (::flock(static_cast<int>(lock), LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        // With 2 ms left the nap is 2 ms, not 5, and one more try follows it.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(nap, deadline - now));
    }
}

// The file itself stays: were it deleted, one process could lock the old file while another locks
// a new one of the same name.
void release_write_lock(Native lock) {
    ::flock(static_cast<int>(lock), LOCK_UN);
}

void close_write_lock(Native lock) {
    ::close(static_cast<int>(lock));
}

}  // namespace kelvane::driver::port
