// What the platforms' child-process runners share: the isolated environment,
// the stand-in driver as a child, and waiting on a file's text.

#include <fstream>
#include <iterator>
#include <thread>

#include "support/child_process.hpp"

namespace kelvane::test {

Environment isolated_environment(const TempFolder& folder) {
    // These are merged over the test's own environment, so its other variables still reach the
    // child.
    return {
        .set = {{"LOCALAPPDATA", utf8(folder.data())}, {"XDG_RUNTIME_DIR", utf8(folder.path())}},
        .unset = {}};
}

SimProcess::SimProcess(const std::vector<std::string>& args)
    : ChildProcess(program_path("glissor-sim"), args, {}, Inherit{}, Stop::terminate) {}

Finished run_sim(const std::vector<std::string>& args) {
    return run(program_path("glissor-sim"), args);
}

std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // For a missing file the first iterator already equals the end, which gives the empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool wait_for_text(const std::filesystem::path& file, const std::string& text,
                   std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The whole file is read anew every 20 ms, so text written in pieces is found once its last
    // piece is there. A missing file counts as not yet written, and a zero timeout gives false
    // without a look.
    while (std::chrono::steady_clock::now() < deadline) {
        if (file_text(file).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace kelvane::test
