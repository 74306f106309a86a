#include "wire/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace kelvane::wire {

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
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out_.append(buffer.data(), result.ptr);
}

void JsonWriter::integer(std::int64_t value) {
    separate();
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out_.append(buffer.data(), result.ptr);
}

void JsonWriter::string(std::string_view value) {
    separate();
    static constexpr std::string_view hex = "0123456789abcdef";
    out_.push_back('"');
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out_ += "\\u00";
                    out_.push_back(hex[byte >> 4]);
                    out_.push_back(hex[byte & 0xF]);
                } else {
                    out_.push_back(c);
                }
        }
    }
    out_.push_back('"');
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

void JsonWriter::raw(const JsonText& value) {
    separate();
    out_ += value.text;
}

}  // namespace kelvane::wire
