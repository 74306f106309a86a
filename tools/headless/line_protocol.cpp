/*
 * Reading and writing meet in this code but share no state, so calls may come in any order. Input
 * goes through parse_line, which picks a line type by the name of the object's single member and
 * hands the nested "raw" object to parse_raw. Malformed text, wrong types and out-of-range numbers
 * come back as a failure with a reason, JSON library exceptions included. Output takes two routes:
 * short replies are built as ordered JSON and serialized by dump, while scripts go through the
 * page writer's string escaper because of their size.
 */
#include "line_protocol.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "json/json_writer.hpp"

namespace kelvane::headless {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Replies carry the native side's own texts; should one hold bytes that are
// not UTF-8, they are replaced rather than failing the line.
std::string dump(const OrderedJson& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reads a required integer that must fit T exactly; nothing is clamped or wrapped. For a 32-bit
// signed T, 2147483647 passes and 2147483648 is out of range. A missing member, 1.0 and a number
// too large for 64 bits (which the JSON library reads as floating point) all get the "must be an
// integer" answer.
template <class T>
Result<T> integer_member(const Json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_number_integer()) {
        return failure(std::string("\"") + name + "\" must be an integer");
    }
    if constexpr (std::is_unsigned_v<T>) {
        // A negative number is stored as signed, so this test turns it away before get could wrap
        // it into a huge unsigned value.
        if (!member->is_number_unsigned() ||
            member->get<std::uint64_t>() > std::numeric_limits<T>::max()) {
            return failure(std::string("\"") + name + "\" is out of range");
        }
        return static_cast<T>(member->get<std::uint64_t>());
    } else {
        // Non-negative integers are read as unsigned.
        const bool fits = member->is_number_unsigned()
                              ? member->get<std::uint64_t>() <=
                                    static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                              : member->get<std::int64_t>() >= std::numeric_limits<T>::min() &&
                                    member->get<std::int64_t>() <= std::numeric_limits<T>::max();
        if (!fits) {
            return failure(std::string("\"") + name + "\" is out of range");
        }
        return static_cast<T>(member->get<std::int64_t>());
    }
}

Result<bool> bool_member(const Json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_boolean()) {
        return failure(std::string("\"") + name + "\" must be true or false");
    }
    return member->get<bool>();
}

// Builds a Raw from the nested object. All seven members are required, so a misspelt name is
// reported instead of silently taking a default.
Result<InputLine> parse_raw(const Json& raw) {
    if (!raw.is_object()) {
        return failure("\"raw\" must be an object");
    }
    Raw line;
    desktop::RawMouseMessage& message = line.message;
    message.raw_input = true;
    auto handle = integer_member<std::uint64_t>(raw, "handle");
    auto x = integer_member<std::int32_t>(raw, "x");
    auto y = integer_member<std::int32_t>(raw, "y");
    auto extra = integer_member<std::uint32_t>(raw, "extra");
    auto absolute = bool_member(raw, "absolute");
    auto foreground = bool_member(raw, "foreground");
    // Each result gives a pointer to its error, or null if it succeeded. The first error in this
    // order is reported, and the results are dereferenced only after the loop has found none.
    for (const std::string* error :
         {handle ? nullptr : &handle.error(), x ? nullptr : &x.error(), y ? nullptr : &y.error(),
          extra ? nullptr : &extra.error(), absolute ? nullptr : &absolute.error(),
          foreground ? nullptr : &foreground.error()}) {
        if (error != nullptr) {
            return failure(*error);
        }
    }
    message.handle = *handle;
    message.x = *x;
    message.y = *y;
    message.extra = *extra;
    message.absolute = *absolute;
    message.foreground = *foreground;
    const auto id = raw.find("id");
    // A missing "id" is an error, whereas null is a valid value: it leaves line.id empty, which
    // stands for a mouse that could not be identified.
    if (id == raw.end() || !(id->is_null() || id->is_string())) {
        return failure("\"id\" must be a text or null");
    }
    if (id->is_string()) {
        line.id = id->get<std::string>();
    }
    return line;
}

}  // namespace

Result<InputLine> parse_line(std::string_view line) {
    // The reader takes a NUL byte for the end of the text; a line is all of
    // its bytes.
    if (line.find('\0') != std::string_view::npos) {
        return failure("a NUL byte in the line");
    }
    try {
        const Json value = Json::parse(line);
        // Exactly one member is required, since its name alone selects the line type; {} and an
        // object with two different names are both refused.
        if (!value.is_object() || value.size() != 1) {
            return failure("expected an object with one member");
        }
        const auto first = value.begin();
        const std::string& name = first.key();
        const Json& member = first.value();
        if (name == "post" && member.is_string()) {
            return Post{member.get<std::string>()};
        }
        if (name == "raw") {
            return parse_raw(member);
        }
        // Comparing with true accepts only the JSON boolean: {"focus_lost": 1} and {"focus_lost":
        // false} fall through to the "unknown line" failure, as does a known name whose value has
        // the wrong type.
        if (name == "focus_lost" && member == true) {
            return FocusLost{};
        }
        if (name == "close" && member == true) {
            return Close{};
        }
        if (name == "asset" && member.is_string()) {
            return Asset{member.get<std::string>()};
        }
        return failure("unknown line \"" + name + "\"");
    } catch (const Json::exception& error) {
        // Syntax errors and invalid UTF-8 make the parser throw; the exception ends here, so the
        // caller deals with one kind of failure.
        return failure(error.what());
    }
}

std::string script_line(std::string_view script) {
    // Replies are large (a plot is some 20 kB): written by the page writer,
    // which escapes only what JSON requires.
    json::JsonWriter writer;
    writer.begin_object();
    writer.key("script");
    writer.string(script);
    writer.end_object();
    return std::move(writer.take().text);
}

void write_script_line(std::FILE* out, std::string_view script) {
    // JSON escapes byte by byte, so the script can be cut anywhere. Each piece
    // goes through the same string escaper as script_line; its quotation
    // marks are left out.
    constexpr std::size_t piece = 1 << 20;
    static constexpr std::string_view head = R"({"script":")";
    static constexpr std::string_view tail = "\"}\n";
    std::fwrite(head.data(), 1, head.size(), out);
    std::string quoted;  // one buffer for every piece
    // Steps through the script 1 MiB at a time, with substr shortening the last piece: 2.5 MiB
    // takes three rounds, the last of 0.5 MiB. An empty script skips the loop and still gives a
    // complete object with an empty string.
    for (std::size_t at = 0; at < script.size(); at += piece) {
        quoted.clear();
        json::append_json_string(quoted, script.substr(at, piece));
        // Skips the opening quotation mark and stops before the closing one, so the pieces join
        // into a single JSON string between head and tail.
        std::fwrite(quoted.data() + 1, 1, quoted.size() - 2, out);
    }
    std::fwrite(tail.data(), 1, tail.size(), out);
}

std::string raw_input_line(bool on) {
    // The nested braces matter: a list holding one pair that starts with a string becomes an
    // object, here {"raw_input":true} or {"raw_input":false}.
    return dump(OrderedJson{{"raw_input", on}});
}

std::string asset_line(std::string_view target, const desktop::AssetResponse& asset) {
    // Headers go out as an array of [name, value] pairs, which keeps their order and any repeated
    // name; an object would merge repeats.
    OrderedJson headers = OrderedJson::array();
    for (const desktop::Header& header : asset.headers) {
        headers.push_back(OrderedJson::array({header.name, header.value}));
    }
    OrderedJson line;
    line["asset"] = target;
    line["status"] = asset.status;
    line["headers"] = std::move(headers);
    // The body may be arbitrary bytes, such as an image, which a JSON string can't carry
    // unchanged; hence base64.
    line["body"] = base64(asset.body);
    return dump(line);
}

std::string exit_line(int code) {
    return dump(OrderedJson{{"exit", code}});
}

std::string base64(std::span<const unsigned char> bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of three bytes gives four characters: 4 bytes make (4 + 2) / 3 = 2
    // groups, so 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 3 <= size because size - 3 would wrap around for inputs shorter than three
    // bytes. The bytes 77, 97, 110 form one 24-bit value, cut into the indexes 19, 22, 5, 46:
    // "TWFu".
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned value = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out += alphabet[value >> 18 & 63];
        out += alphabet[value >> 12 & 63];
        out += alphabet[value >> 6 & 63];
        out += alphabet[value & 63];
    }
    // One or two bytes are left over. Missing bytes count as zero bits and '=' fills the group up
    // to four characters: 77 alone gives "TQ==", and 77, 97 give "TWE=".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const unsigned value = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += alphabet[value >> 18 & 63];
        out += alphabet[value >> 12 & 63];
        out += rest == 2 ? alphabet[value >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace kelvane::headless
