#pragma once

// What the headless host's loop waits on: standard input and the workers'
// wake-ups. The platform's file provides it (posix_loop_input.cpp,
// win32_loop_input.cpp).

#include <memory>
#include <string>

namespace kelvane::headless {

class LoopInput {
  public:
    LoopInput();
    LoopInput(const LoopInput&) = delete;
    LoopInput& operator=(const LoopInput&) = delete;
    ~LoopInput();

    // From any thread: a worker queued its result.
    void wake();

    // Sleeps until a wake-up or input arrives; appends what standard input
    // gave to `pending`, and sets `ended` once it has ended.
    void wait(std::string& pending, bool& ended);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Sets standard input and output up for the protocol's bytes, before the
// first line.
void prepare_standard_streams();

}  // namespace kelvane::headless
