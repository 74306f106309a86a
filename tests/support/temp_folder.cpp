/*
 * Creates randomly named folders and overrides environment variables for the lifetime of an
 * object. ScopedEnv saves the old value before changing it and puts it back on destruction.
 * TempFolder owns one folder and, when isolated, three such overrides, which it undoes before
 * deleting the folder.
 */
#include "support/temp_folder.hpp"

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace kelvane::test {

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::filesystem::path make_unique_folder(const std::filesystem::path& parent,
                                         const std::string& prefix) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    // Both bounds are inclusive and sizeof counts the terminator: 37 - 2 = 35 is the index of the
    // last character, "9".
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 8; ++i) {
            name += letters[pick(random)];
        }
        // create_directory returns false for a folder that already exists, so a taken name leads
        // to another attempt and is never shared.
        const std::filesystem::path folder = parent / name;
        // Private to this user where the system has modes.
        if (std::filesystem::create_directory(folder)) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            return folder;
        }
    }
    throw std::runtime_error("cannot create a folder in " + utf8(parent));
}

// Reads name_, not the moved-from parameter; this relies on name_ being declared before saved_.
ScopedEnv::ScopedEnv(std::string name) : name_(std::move(name)), saved_(get_env(name_)) {}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), saved_(get_env(name_)) {
    set_env(name_, value);
}

ScopedEnv::ScopedEnv(ScopedEnv&& other) noexcept
    : name_(std::move(other.name_)), saved_(std::move(other.saved_)) {
    // Only the new object may restore the variable; the moved-from one no longer holds its name or
    // value.
    other.restore_ = false;
}

ScopedEnv::~ScopedEnv() {
    if (restore_) {
        set_env(name_, saved_);
    }
}

TempFolder::TempFolder(Env env) {
    path_ = make_unique_folder(std::filesystem::temp_directory_path(), "kelvane-test-");
    if (env == Env::isolated) {
        env_.reserve(3);
        env_.emplace_back("XDG_RUNTIME_DIR", utf8(path_));
        env_.emplace_back("XDG_DATA_HOME", utf8(data()));
        env_.emplace_back("LOCALAPPDATA", std::nullopt);
    }
}

TempFolder::~TempFolder() {
    // Restored first, so nothing points into a removed folder.
    env_.clear();
    // With an error code, a failed removal does not throw out of the destructor, which would end
    // the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::write(const std::string& name,
                                        std::span<const std::uint8_t> bytes) const {
    const std::filesystem::path file = path_ / name;
    // Binary mode keeps newline bytes unchanged on Windows.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so it is caught here.
    if (!out) {
        throw std::runtime_error("cannot write " + utf8(file));
    }
    return file;
}

}  // namespace kelvane::test
