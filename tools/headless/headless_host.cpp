// kelvane-headless: the call bridge, the event loop rules, the worker threads
// and the dispatcher of the window program, with standard input and output
// in place of the window and the web view (line protocol: line_protocol.hpp).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/core.hpp"
#include "desktop/call_bridge.hpp"
#include "desktop/event_queue.hpp"
#include "line_protocol.hpp"
#include "loop_input.hpp"

namespace kelvane::headless {
namespace {

using Queue = desktop::EventQueue<desktop::AppEvent>;

void write_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class HeadlessPlatform final : public desktop::Platform {
  public:
    void run_script(const std::string& script) override {
        write_script_line(stdout, script);
        std::fflush(stdout);
    }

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

// The event loop on the main thread: standard input's lines and the
// workers' results, one event at a time. The events a line causes (a page
// message's call) are handled before the next line is read.
class Host {
  public:
    Host()
        : input_(std::make_shared<LoopInput>()),
          queue_(std::make_shared<Queue>([input = input_] { input->wake(); })),
          bridge_(
              platform_, std::make_shared<desktop::GuardedState>(app::make_core()),
              [queue = queue_](desktop::AppEvent event) { return queue->post(std::move(event)); }) {
    }

    int run() {
        while (!platform_.exit_code()) {
            if (auto event = queue_->take()) {
                bridge_.handle_event(std::move(*event));
            } else if (auto line = next_line()) {
                handle_line(*line);
            } else if (input_ended_ && !close_sent_) {
                close_sent_ = true;  // the end of input is a close request
                bridge_.on_close_requested();
            } else {
                wait_for_input();
            }
        }
        queue_->close();
        const int code = *platform_.exit_code();
        write_line(exit_line(code));
        return code;
    }

  private:
    std::optional<std::string> next_line() {
        const auto end = pending_.find('\n', scanned_);
        if (end == std::string::npos) {
            scanned_ = pending_.size();
            if (input_ended_ && !pending_.empty()) {
                std::string last = std::move(pending_);
                pending_.clear();
                scanned_ = 0;
                return last;
            }
            return std::nullopt;
        }
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        scanned_ = 0;
        return line;
    }

    // Sleeps until input or a worker's result arrives.
    void wait_for_input() { input_->wait(pending_, input_ended_); }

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
    std::shared_ptr<LoopInput> input_;
    std::shared_ptr<Queue> queue_;
    desktop::CallBridge bridge_;
    std::string pending_;      // input read but not yet handled
    std::size_t scanned_ = 0;  // pending_ holds no line end before this
    bool input_ended_ = false;
    bool close_sent_ = false;
};

}  // namespace
}  // namespace kelvane::headless

int main() {
    kelvane::headless::prepare_standard_streams();
    kelvane::headless::Host host;
    return host.run();
}
