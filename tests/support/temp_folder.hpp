#pragma once

// A fresh folder under the system's temporary folder for one test, removed
// with everything in it at the end. Asked to, it also becomes the runtime
// folder (where the driver's socket and write lock live) and holds the data
// folder (where profiles are kept), so that a test never meets another
// test's driver or profiles; the variables are restored afterwards.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvane::test {

// For the few checks whose expected values are the system's own (error
// codes, path forms).
#ifdef _WIN32
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

// Sets a variable, or unsets it when there is no value; values are UTF-8
// (on Windows both the process's block and the C runtime's copies change).
void set_env(const std::string& name, const std::optional<std::string>& value);
// What a variable holds, as UTF-8; nothing when unset.
[[nodiscard]] std::optional<std::string> get_env(const std::string& name);

// A path as UTF-8 text, whatever the system's own form.
[[nodiscard]] std::string utf8(const std::filesystem::path& path);

// Creates a new folder of a random name in `parent`.
[[nodiscard]] std::filesystem::path make_unique_folder(const std::filesystem::path& parent,
                                                       const std::string& prefix);

// Puts back what one environment variable held, after setting or unsetting
// it (or leaving it as it is, for a test that changes it itself).
class ScopedEnv {
  public:
    explicit ScopedEnv(std::string name);
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ScopedEnv(ScopedEnv&& other) noexcept;
    ScopedEnv& operator=(ScopedEnv&&) = delete;
    ~ScopedEnv();

  private:
    std::string name_;
    std::optional<std::string> saved_;
    bool restore_ = true;
};

class TempFolder {
  public:
    enum class Env {
        untouched,
        // XDG_RUNTIME_DIR is the folder itself, XDG_DATA_HOME its `data`
        // subfolder (not created), LOCALAPPDATA unset since it would win.
        isolated,
    };

    explicit TempFolder(Env env = Env::untouched);
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path data() const { return path_ / "data"; }
    // Writes `bytes` to a file in the folder and returns its path.
    std::filesystem::path write(const std::string& name, std::span<const std::uint8_t> bytes) const;

  private:
    std::filesystem::path path_;
    std::vector<ScopedEnv> env_;
};

}  // namespace kelvane::test
