/*
 * Builds JSON text by appending to one string, with no stack of open containers. Methods that
 * start a value or a key call separate(), which reads the last byte written to decide whether a
 * comma is due. The caller therefore has to pair begin and end calls and write a key before each
 * object member's value. take() elsewhere hands the finished text over.
 */
#include "wire/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace kelvane::wire {

void JsonWriter::separate() {
    // A value or a key that follows another element needs a comma; the first
    // element of a container and the value after a key do not.
    if (!out_.empty()) {
        // After {"a":1 the last byte is a digit, so the next key gets a comma. A string value
        // ending in a brace or colon cannot mislead the test, because its closing quote comes
        // last.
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
    // JSON has no NaN or infinity. This must precede separate(): null() separates for itself, and
    // a second call would add a second comma.
    if (!std::isfinite(value)) {
        null();
        return;
    }
    separate();
    // Written straight into the text: 24 characters hold any shortest double.
    const std::size_t at = out_.size();
    // Grown first, then cut back to where to_chars stopped: 0.5 keeps 3 of the 24 bytes.
    out_.resize(at + 24);
    const auto result = std::to_chars(out_.data() + at, out_.data() + out_.size(), value);
    out_.resize(static_cast<std::size_t>(result.ptr - out_.data()));
}

void JsonWriter::integer(std::int64_t value) {
    separate();
    // The longest value, the minimum of int64, takes 20 characters.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out_.append(buffer.data(), result.ptr);
}

void append_json_string(std::string& out, std::string_view value) {
    static constexpr std::string_view hex = "0123456789abcdef";
    const auto plain = [](char c) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
        // escaped as control characters.
        return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\';
    };
    out.push_back('"');
    std::size_t run = 0;  // start of the characters not yet written
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (plain(c)) {
            continue;
        }
        // For a"b the quote at index 1 flushes "a" and moves run to 2; the append after the loop
        // writes "b".
        out.append(value.substr(run, i - run));
        run = i + 1;
        switch (c) {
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
    out.append(value.substr(run));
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
    // string() places the comma before the name; the colon then keeps separate() from putting one
    // before the value.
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
}

void JsonWriter::raw(const JsonText& value) {
    // The text goes in unescaped, so it must already be one complete JSON value.
    separate();
    out_ += value.text;
}

}  // namespace kelvane::wire
