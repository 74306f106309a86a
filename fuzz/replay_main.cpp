// Runs a fuzzing entry over the files and folders named on the command line,
// for compilers without libFuzzer: the committed seeds then run as a test.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// False means only that the file could not be opened; the entry's own return value is ignored.
bool replay(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
                // The call stands left of && so that it still runs after an earlier failure: one
                // unreadable file does not keep the rest from being replayed.
                ok = replay(entry.path()) && ok;
                ++count;
            }
        } else {
            ok = replay(path) && ok;
            ++count;
        }
        if (error) {
            std::fprintf(stderr, "cannot list %s\n", path.c_str());
            ok = false;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    // Zero inputs count as a failure, so a run with no arguments or only an empty folder exits
    // with 1 instead of passing unnoticed.
    return ok && count > 0 ? 0 : 1;
}
