#pragma once

// Failures are values: an operation returns its result or a ready-to-show
// text (Russian for the user; the driver family's rules are English), which
// callers pass upward unchanged.

#include <expected>
#include <string>
#include <string_view>

namespace kelvane {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

[[nodiscard]] inline std::unexpected<std::string> failure(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

// For the named texts, which are views of literals.
[[nodiscard]] inline std::unexpected<std::string> failure(std::string_view text) {
    return std::unexpected<std::string>(std::string(text));
}

// A literal matches both of the above equally well; this settles it.
[[nodiscard]] inline std::unexpected<std::string> failure(const char* text) {
    return std::unexpected<std::string>(std::string(text));
}

}  // namespace kelvane
