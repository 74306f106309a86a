#include "server.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/runtime_folder.hpp"
#include "driver/socket_protocol.hpp"
#include "os/memory.hpp"
#include "os/posix/unique_fd.hpp"

namespace kelvane::sim {

namespace {

namespace link = driver::link;

// Requests larger than this can only be garbage.
constexpr std::size_t max_request = link::request_header_size + link::max_input_size;
constexpr std::size_t read_chunk = 1 << 16;

void complain(const std::string& what, int code) {
    std::fprintf(stderr, "glissor-sim: %s: %s\n", what.c_str(), std::strerror(code));
}

// The client holding the device: its unparsed input and its reply, header
// then data, of which `sent` bytes are out.
struct Holder {
    UniqueFd fd;
    std::vector<std::uint8_t> in;
    std::optional<std::array<std::uint8_t, link::reply_header_size>> reply;
    std::vector<std::uint8_t> reply_data;
    bytes::ConstBytes reply_view;  // the data going out: reply_data or the image
    std::size_t sent = 0;
};

// A client that has closed its end is gone, even before its hang-up has been
// seen by the main loop.
bool gone(const Holder& holder) {
    pollfd check{holder.fd.get(), POLLIN | POLLRDHUP, 0};
    return ::poll(&check, 1, 0) > 0 && (check.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0;
}

class Server {
  public:
    Server(SimulatedDriver& driver, std::chrono::milliseconds delay)
        : driver_(driver), delay_(delay) {}

    int run();

  private:
    bool open_signals();
    bool open_listener();
    void accept_clients();
    // False when the holder is to be dropped.
    bool on_holder(short revents);
    bool take_input();
    bool answer_request();
    bool send_output();

    SimulatedDriver& driver_;
    std::chrono::milliseconds delay_;
    std::string path_;
    UniqueFd signals_;
    UniqueFd listener_;
    std::optional<Holder> holder_;
    std::array<std::uint8_t, read_chunk> chunk_{};
};

bool Server::open_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
        complain("signals", errno);
        return false;
    }
    signals_.reset(::signalfd(-1, &set, SFD_CLOEXEC));
    if (!signals_.valid()) {
        complain("signals", errno);
        return false;
    }
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool Server::open_listener() {
    if (const auto ready = driver::runtime::prepare_folder(true); !ready) {
        complain(driver::runtime::folder().string(), ready.error());
        return false;
    }
    path_ = driver::runtime::socket_path().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path) {
        complain(path_, ENAMETOOLONG);
        return false;
    }
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);

    // A socket left by a server that died is replaced; a live one is not.
    {
        UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (probe.valid() && ::connect(probe.get(), raw, sizeof address) == 0) {
            std::fprintf(stderr, "glissor-sim: another server is serving %s\n", path_.c_str());
            return false;
        }
        ::unlink(path_.c_str());
    }

    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener_.valid()) {
        complain("socket", errno);
        return false;
    }
    const mode_t old_mask = ::umask(077);
    const int bound = ::bind(listener_.get(), raw, sizeof address);
    const int bind_error = errno;
    ::umask(old_mask);
    if (bound != 0) {
        complain(path_, bind_error);
        return false;
    }
    if (::listen(listener_.get(), 16) != 0) {
        complain("listen", errno);
        ::unlink(path_.c_str());
        return false;
    }
    return true;
}

void Server::accept_clients() {
    for (;;) {
        UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!client.valid()) {
            return;  // EAGAIN: none left; anything else: try again on the next wake-up
        }
        if (holder_ && gone(*holder_)) {
            holder_.reset();
        }
        const std::string_view hello = holder_ ? link::hello_busy : link::hello_ready;
        // Four bytes always fit in a fresh socket's buffer.
        if (::send(client.get(), hello.data(), hello.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(hello.size())) {
            continue;
        }
        if (!holder_) {
            // An image of up to 64 MiB goes out in one reply; a larger send
            // buffer means fewer wake-ups on both sides. A refusal is harmless.
            constexpr int send_buffer = 4 << 20;
            (void)::setsockopt(client.get(), SOL_SOCKET, SO_SNDBUF, &send_buffer,
                               sizeof send_buffer);
            holder_.emplace();
            holder_->fd = std::move(client);
        }
    }
}

bool Server::take_input() {
    auto& in = holder_->in;
    for (;;) {
        const ssize_t got = ::recv(holder_->fd.get(), chunk_.data(), chunk_.size(), 0);
        if (got == 0) {
            return false;
        }
        if (got < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        in.insert(in.end(), chunk_.begin(), chunk_.begin() + got);
        if (in.size() > max_request) {
            return false;
        }
    }
}

// Answers the first complete request, if any; false when the input cannot be
// a request.
bool Server::answer_request() {
    auto& in = holder_->in;
    if (in.size() < link::request_header_size) {
        return true;
    }
    const link::RequestHeader request = link::decode_request(in);
    if (request.input_size > link::max_input_size) {
        return false;
    }
    const std::size_t total = link::request_header_size + request.input_size;
    if (in.size() < total) {
        if (in.capacity() < total) {
            in.reserve(total);
            os::prefer_large_pages(in.data() + in.size(), in.capacity() - in.size());
        }
        return true;
    }
    if (delay_.count() > 0) {
        std::this_thread::sleep_for(delay_);
    }
    Answer answer = driver_.answer(
        request.code, bytes::ConstBytes(in).subspan(link::request_header_size, request.input_size),
        request.output_size);
    in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(total));

    holder_->reply =
        link::encode(link::ReplyHeader{static_cast<std::int32_t>(answer.error),
                                       static_cast<std::uint32_t>(answer.reported().size())});
    holder_->reply_data = std::move(answer.data);
    // A view of the driver's image stays valid while it goes out: the next
    // request, which may change the image, is answered only afterwards.
    holder_->reply_view = answer.view ? *answer.view : bytes::ConstBytes(holder_->reply_data);
    holder_->sent = 0;
    return true;
}

bool Server::send_output() {
    auto& holder = *holder_;
    const std::size_t total = link::reply_header_size + holder.reply_view.size();
    while (holder.sent < total) {
        // The rest of the header and the data, in one call.
        const std::size_t in_header = std::min(holder.sent, link::reply_header_size);
        std::array<iovec, 2> parts{{
            {holder.reply->data() + in_header, link::reply_header_size - in_header},
            // sendmsg only reads the parts; iovec has no const member.
            {const_cast<std::uint8_t*>(holder.reply_view.data()) + (holder.sent - in_header),
             holder.reply_view.size() - (holder.sent - in_header)},
        }};
        msghdr message{};
        message.msg_iov = parts.data();
        message.msg_iovlen = parts.size();
        const ssize_t sent = ::sendmsg(holder.fd.get(), &message, MSG_NOSIGNAL);
        if (sent < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        holder.sent += static_cast<std::size_t>(sent);
    }
    holder.reply.reset();
    holder.reply_data = {};
    holder.reply_view = {};
    holder.sent = 0;
    return true;
}

bool Server::on_holder(short revents) {
    if ((revents & (POLLERR | POLLNVAL)) != 0) {
        return false;
    }
    if ((revents & POLLOUT) != 0 && !send_output()) {
        return false;
    }
    if ((revents & (POLLIN | POLLHUP)) != 0 && !take_input()) {
        return false;
    }
    // Buffered requests are answered one by one while each reply goes out at
    // once; otherwise the rest waits until the socket takes more.
    while (!holder_->reply) {
        const std::size_t before = holder_->in.size();
        if (!answer_request()) {
            return false;
        }
        if (holder_->in.size() == before) {
            break;  // no complete request yet
        }
        if (!send_output()) {
            return false;
        }
    }
    return true;
}

int Server::run() {
    if (!open_signals() || !open_listener()) {
        return 1;
    }
    std::printf("glissor-sim: serving %s\n", path_.c_str());
    std::fflush(stdout);

    for (;;) {
        std::vector<pollfd> fds = {{signals_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
        if (holder_) {
            const short wanted = holder_->reply ? POLLOUT : POLLIN;
            fds.push_back({holder_->fd.get(), wanted, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            complain("poll", errno);
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        // The holder first, so that a client which has closed is gone before
        // the next one is greeted.
        if (holder_ && fds.size() > 2 && fds[2].revents != 0 && !on_holder(fds[2].revents)) {
            holder_.reset();
        }
        if (fds[1].revents != 0) {
            accept_clients();
        }
    }
    holder_.reset();
    listener_.reset();
    ::unlink(path_.c_str());
    return 0;
}

}  // namespace

void prepare_output() {}

int serve(driver::ConfigImage image, const Faults& faults, std::chrono::milliseconds delay) {
    SimulatedDriver driver(std::move(image), faults);
    Server server(driver, delay);
    return server.run();
}

}  // namespace kelvane::sim
