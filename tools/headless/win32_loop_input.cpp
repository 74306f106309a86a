// The loop's input on Windows: a pipe or console cannot be waited on beside
// an event, so a reader thread takes standard input and hands it over under
// a lock, and the workers' wake-ups go through the same condition.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "loop_input.hpp"

namespace kelvane::headless {

struct LoopInput::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::string read;  // taken from standard input, not yet handed over
    bool ended = false;
    bool woken = false;
};

LoopInput::LoopInput() : state_(std::make_shared<State>()) {
    // The thread owns the state with the host: it may still sit in ReadFile
    // when the host ends (the process's end stops it).
    std::thread([state = state_] {
        const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
        char buffer[65536];
        DWORD count = 0;
        while (::ReadFile(input, buffer, sizeof buffer, &count, nullptr) && count > 0) {
            const std::scoped_lock lock(state->mutex);
            state->read.append(buffer, count);
            state->changed.notify_one();
        }
        const std::scoped_lock lock(state->mutex);
        state->ended = true;
        state->changed.notify_one();
    }).detach();
}

LoopInput::~LoopInput() = default;

void LoopInput::wake() {
    const std::scoped_lock lock(state_->mutex);
    state_->woken = true;
    state_->changed.notify_one();
}

void LoopInput::wait(std::string& pending, bool& ended) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(
        lock, [&] { return state_->woken || !state_->read.empty() || (state_->ended && !ended); });
    state_->woken = false;
    pending += state_->read;
    state_->read.clear();
    ended = state_->ended;
}

void prepare_standard_streams() {
    // Lines are UTF-8 bytes ended by "\n" both ways: no text-mode "\r\n".
    (void)::_setmode(::_fileno(stdin), _O_BINARY);
    (void)::_setmode(::_fileno(stdout), _O_BINARY);
}

}  // namespace kelvane::headless
