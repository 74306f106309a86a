/*
 * Cleans a profile name and turns it into a file name. checked_name decodes the bytes to code
 * points, trims and tests those, then encodes them again. name_key expects that trimmed result and
 * doesn't check it; its hexadecimal output leaves only ASCII in the file name, whatever script the
 * name uses. is_profile_file_name tests the form alone, not whether the key decodes to an
 * acceptable name.
 */
#include "storage/preset_name.hpp"

#include "storage/code_points.hpp"
#include "storage/lower_case.hpp"
#include "storage/texts.hpp"
#include "text/utf8.hpp"

namespace kelvane::storage {
namespace {

constexpr std::size_t max_name_bytes = 96;

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

Result<std::string> checked_name(std::string_view name) {
    const auto codes = code_points(name);
    if (!codes) {
        return failure(std::string(texts::bad_name));
    }
    std::size_t begin = 0;
    std::size_t end = codes->size();
    while (begin < end && is_white_space((*codes)[begin])) {
        ++begin;
    }
    while (end > begin && is_white_space((*codes)[end - 1])) {
        --end;
    }
    std::string trimmed;
    // Trimming comes first because tab and line breaks are also control characters: a tab before
    // "A" is dropped, one between "A" and "B" fails.
    for (std::size_t i = begin; i < end; ++i) {
        if (is_control((*codes)[i])) {
            return failure(std::string(texts::bad_name));
        }
        text::append_utf8(trimmed, (*codes)[i]);
    }
    // The limit counts bytes, not letters: 48 two-byte letters fit, 49 do not.
    if (trimmed.empty() || trimmed.size() > max_name_bytes) {
        return failure(std::string(texts::bad_name));
    }
    return trimmed;
}

std::string name_key(std::string_view trimmed_name) {
    constexpr const char* digits = "0123456789abcdef";
    std::string key;
    for (const char byte : to_lower(trimmed_name)) {
        // Unsigned, so that a byte such as 0xD0 indexes digits 13 and 0 instead of going negative.
        const auto value = static_cast<unsigned char>(byte);
        key.push_back(digits[value >> 4]);
        key.push_back(digits[value & 0x0F]);
    }
    return key;
}

std::string profile_file_name(std::string_view trimmed_name) {
    return "p-" + name_key(trimmed_name) + ".json";
}

bool is_profile_file_name(std::string_view file) {
    constexpr std::string_view prefix = "p-";
    constexpr std::string_view suffix = ".json";
    if (!file.starts_with(prefix) || !file.ends_with(suffix)) {
        return false;
    }
    // Prefix and suffix cannot overlap, so the subtraction never wraps; "p-.json" leaves an empty
    // key.
    const std::string_view key =
        file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    return !key.empty() && key.size() % 2 == 0 &&
           key.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace kelvane::storage
