// kelvane-headless: the call bridge, the event loop rules, the worker threads
// and the dispatcher of the window program, with standard input and output
// in place of the window and the web view (line protocol: line_protocol.hpp).

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "app/core.hpp"
#include "desktop/call_bridge.hpp"
#include "desktop/event_queue.hpp"
#include "line_protocol.hpp"

namespace kelvane::headless {
namespace {

// The loop's events: the bridge's own and the lines read from standard input.
struct Line {
    std::string text;
};
struct InputEnded {};
using HostEvent = std::variant<desktop::AppEvent, Line, InputEnded>;
using Queue = desktop::EventQueue<HostEvent>;

void write_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class HeadlessPlatform final : public desktop::Platform {
  public:
    void run_script(const std::string& script) override { write_line(script_line(script)); }

    Status register_raw_input(bool on) override {
        write_line(raw_input_line(on));
        return {};
    }

    // The mouse of the raw line being handled identifies as that line says.
    Result<std::string> identify_mouse(std::uint64_t) override {
        if (!current_id_) {
            return failure("the mouse gave no identifier");
        }
        return *current_id_;
    }

    void exit_loop(int code) override { exit_code_ = code; }

    void set_current_id(std::optional<std::string> id) { current_id_ = std::move(id); }
    [[nodiscard]] const std::optional<int>& exit_code() const { return exit_code_; }

  private:
    std::optional<std::string> current_id_;
    std::optional<int> exit_code_;
};

// Reads standard input line by line into the loop until it ends. The next line
// is posted only once the loop has handled the previous one, so that what a
// line causes (a page message's call) is queued before the next line.
void read_input(const std::shared_ptr<Queue>& queue,
                const std::shared_ptr<std::binary_semaphore>& handled) {
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1) {
            if (!queue->post(Line{pending.substr(start, end - start)})) {
                return;
            }
            handled->acquire();
        }
        pending.erase(0, start);
    }
    if (!pending.empty()) {
        if (!queue->post(Line{std::move(pending)})) {
            return;
        }
        handled->acquire();
    }
    queue->post(InputEnded{});
}

class Host {
  public:
    Host()
        : queue_(std::make_shared<Queue>([] {})),
          bridge_(platform_, std::make_shared<desktop::GuardedState>(app::make_core()),
                  [queue = queue_](desktop::AppEvent event) {
                      return queue->post(HostEvent{std::move(event)});
                  }) {}

    int run() {
        std::thread(read_input, queue_, handled_).detach();
        while (!platform_.exit_code()) {
            auto event = queue_->wait();
            if (!event) {
                break;
            }
            handle(std::move(*event));
        }
        queue_->close();
        const int code = platform_.exit_code().value_or(0);
        write_line(exit_line(code));
        return code;
    }

  private:
    void handle(HostEvent event) {
        if (auto* app = std::get_if<desktop::AppEvent>(&event)) {
            bridge_.handle_event(std::move(*app));
        } else if (auto* line = std::get_if<Line>(&event)) {
            handle_line(line->text);
            handled_->release();
        } else {
            bridge_.on_close_requested();
        }
    }

    void handle_line(std::string_view text) {
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        if (text.find_first_not_of(" \t") == std::string_view::npos) {
            return;
        }
        auto line = parse_line(text);
        if (!line) {
            std::fprintf(stderr, "kelvane-headless: skipped a malformed line: %s\n",
                         line.error().c_str());
            return;
        }
        std::visit([this](auto& input) { handle_input(input); }, *line);
    }

    void handle_input(const Post& post) { bridge_.on_page_message(post.text); }
    void handle_input(const Raw& raw) {
        platform_.set_current_id(raw.id);
        bridge_.message_hook(raw.message);
        platform_.set_current_id(std::nullopt);
    }
    void handle_input(const FocusLost&) { bridge_.on_focus_lost(); }
    void handle_input(const Close&) { bridge_.on_close_requested(); }
    void handle_input(const Asset& asset) {
        write_line(
            asset_line(asset.target, desktop::serve_asset(desktop::request_path(asset.target))));
    }

    HeadlessPlatform platform_;
    std::shared_ptr<Queue> queue_;
    std::shared_ptr<std::binary_semaphore> handled_ = std::make_shared<std::binary_semaphore>(0);
    desktop::CallBridge bridge_;
};

}  // namespace
}  // namespace kelvane::headless

int main() {
    // Replies and asset answers are whole lines; nothing is interleaved.
    kelvane::headless::Host host;
    return host.run();
}
