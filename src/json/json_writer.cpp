#include "json/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "os/memory.hpp"

namespace kelvane::json {

void JsonWriter::separate() {
    // A value or a key that follows another element needs a comma; the first
    // element of a container and the value after a key do not.
    if (!out_.empty()) {
        const char last = out_.back();
        if (last != '{' && last != '[' && last != ':') {
            out_.push_back(',');
        }
    }
}

void JsonWriter::null() {
    separate();
    out_ += "null";
}

void JsonWriter::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
}

void JsonWriter::number(double value) {
    if (!std::isfinite(value)) {
        null();
        return;
    }
    separate();
    // 24 characters hold any shortest double.
    std::array<char, 24> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out_.append(buffer.data(), result.ptr);
}

void JsonWriter::integer(std::int64_t value) {
    separate();
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out_.append(buffer.data(), result.ptr);
}

namespace {

bool plain(char c) {
    return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\';
}

// Whether any of the eight bytes in `word` needs escaping: a control
// character, a quotation mark or a backslash. Bit tricks on whole words,
// so that long runs of plain text (the number tables of a large state) go
// eight bytes a step.
bool any_to_escape(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const auto has_zero = [](std::uint64_t w) { return ((w - ones) & ~w & highs) != 0; };
    // Bytes below 0x20 (a byte with its high bit set is never below).
    const bool control = ((word - ones * 0x20) & ~word & highs) != 0;
    return control || has_zero(word ^ (ones * '"')) || has_zero(word ^ (ones * '\\'));
}

// The index of the first byte from `at` on that needs escaping, or the size.
std::size_t next_to_escape(std::string_view value, std::size_t at) {
    for (; at + 8 <= value.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, value.data() + at, sizeof word);
        if (any_to_escape(word)) {
            break;
        }
    }
    while (at < value.size() && plain(value[at])) {
        ++at;
    }
    return at;
}

}  // namespace

void append_json_string(std::string& out, std::string_view value) {
    static constexpr std::string_view hex = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t run = 0;;) {  // `run`: the first byte not yet written
        const std::size_t at = next_to_escape(value, run);
        out.append(value.substr(run, at - run));
        if (at == value.size()) {
            break;
        }
        run = at + 1;
        switch (const char c = value[at]) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                out += "\\u00";
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0xF]);
            }
        }
    }
    out.push_back('"');
}

void JsonWriter::string(std::string_view value) {
    separate();
    append_json_string(out_, value);
}

void JsonWriter::begin_object() {
    separate();
    out_.push_back('{');
}

void JsonWriter::key(std::string_view name) {
    string(name);
    out_.push_back(':');
}

void JsonWriter::end_object() {
    out_.push_back('}');
}

void JsonWriter::begin_array() {
    separate();
    out_.push_back('[');
}

void JsonWriter::end_array() {
    out_.push_back(']');
}

void JsonWriter::reserve(std::size_t bytes) {
    out_.reserve(bytes);
    // Reserved room is written once, front to back.
    os::prefer_large_pages(out_.data() + out_.size(), out_.capacity() - out_.size());
}

void JsonWriter::raw(const JsonText& value) {
    separate();
    out_ += value.text;
}

}  // namespace kelvane::json
