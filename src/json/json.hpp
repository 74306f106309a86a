#pragma once

// A JSON value as the page wrote it. Numbers keep their written form and are
// rounded once from their decimal text to double and to single precision;
// objects keep every member in order (repeated names included). So the
// record decoders can apply their own rules: integers only when written as
// integers, singles never rounded twice, and a known member given twice
// refused.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/result.hpp"

namespace kelvane::json {

// Nesting deeper than this is refused: no record the page sends comes close,
// and the bound keeps parsing and destruction free of deep recursion.
inline constexpr std::size_t max_json_depth = 128;

struct JsonNumber {
    enum class Form : std::uint8_t {
        unsigned_integer,  // written without sign, fraction or exponent; fits 64 bits
        signed_integer,    // written with a minus sign, no fraction or exponent; fits 64 bits
        other,             // a fraction, an exponent, or an integer beyond 64 bits
    };
    Form form = Form::other;
    std::uint64_t unsigned_value = 0;  // for unsigned_integer
    std::int64_t signed_value = 0;     // for signed_integer
    double value = 0;                  // the nearest double to the written decimal
    float single = 0;                  // the nearest single to the written decimal
};

class Json;

struct JsonMember;

class Json {
  public:
    using Array = std::vector<Json>;
    using Object = std::vector<JsonMember>;
    using Value = std::variant<std::nullptr_t, bool, JsonNumber, std::string, Array, Object>;

    Json() = default;
    template <class T>
    requires std::constructible_from<Value, T&&>
    explicit Json(T&& value) : value_(std::forward<T>(value)) {}

    [[nodiscard]] bool is_null() const { return std::holds_alternative<std::nullptr_t>(value_); }
    [[nodiscard]] const bool* boolean() const { return std::get_if<bool>(&value_); }
    [[nodiscard]] const JsonNumber* number() const { return std::get_if<JsonNumber>(&value_); }
    [[nodiscard]] const std::string* string() const { return std::get_if<std::string>(&value_); }
    [[nodiscard]] const Array* array() const { return std::get_if<Array>(&value_); }
    [[nodiscard]] const Object* object() const { return std::get_if<Object>(&value_); }

    [[nodiscard]] const Value& value() const { return value_; }
    [[nodiscard]] Value& value() { return value_; }

  private:
    Value value_;  // null: the first alternative
};

struct JsonMember {
    std::string key;
    Json value;
};

// Parses one JSON text: a single value with only JSON white space around it.
// On failure the text describes the fault (the JSON reader's own wording).
[[nodiscard]] Result<Json> parse_json(std::string_view text);

}  // namespace kelvane::json
