#pragma once

// Compact JSON text for the page. Callers write object members in ascending
// byte order of their names; the writer adds separators, writes non-finite
// numbers as null and escapes only what JSON requires (the quotation mark,
// the backslash and control characters), so Cyrillic text stays readable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::json {

// A complete JSON text, as an operation hands it back for the reply.
struct JsonText {
    std::string text = "null";

    friend bool operator==(const JsonText&, const JsonText&) = default;
};

// Appends `value` as a JSON string, quotes included, escaped as above.
void append_json_string(std::string& out, std::string_view value);

class JsonWriter {
  public:
    void null();
    void boolean(bool value);
    // Shortest text that reads back to the same double; null when not finite.
    void number(double value);
    void integer(std::int64_t value);
    void string(std::string_view value);

    void begin_object();
    void key(std::string_view name);
    void end_object();
    void begin_array();
    void end_array();

    // Room for a text of about this many bytes, to spare regrowing.
    void reserve(std::size_t bytes);

    // Appends a complete JSON text as one value.
    void raw(const JsonText& value);

    [[nodiscard]] JsonText take() { return JsonText{std::move(out_)}; }

  private:
    void separate();

    std::string out_;
};

}  // namespace kelvane::json
