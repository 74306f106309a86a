#include "support/temp_folder.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace kelvane::test {

namespace {

std::optional<std::string> current(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

}  // namespace

void set_env(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

ScopedEnv::ScopedEnv(std::string name) : name_(std::move(name)), saved_(current(name_)) {}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), saved_(current(name_)) {
    set_env(name_, value);
}

ScopedEnv::ScopedEnv(ScopedEnv&& other) noexcept
    : name_(std::move(other.name_)), saved_(std::move(other.saved_)) {
    other.restore_ = false;
}

ScopedEnv::~ScopedEnv() {
    if (restore_) {
        set_env(name_, saved_);
    }
}

TempFolder::TempFolder(Env env) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    if (env == Env::isolated) {
        env_.reserve(3);
        env_.emplace_back("XDG_RUNTIME_DIR", path_.string());
        env_.emplace_back("XDG_DATA_HOME", data().string());
        env_.emplace_back("LOCALAPPDATA", std::nullopt);
    }
}

TempFolder::~TempFolder() {
    // Restored first, so nothing points into a removed folder.
    env_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::write(const std::string& name,
                                        std::span<const std::uint8_t> bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

}  // namespace kelvane::test
