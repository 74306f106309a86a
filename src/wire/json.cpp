#include "wire/json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

namespace kelvane::wire {
namespace {

// Builds the value tree from the reader's events without recursion. Values
// wait on one stack until their container closes; the container then takes
// them in one allocation of the exact size.
class TreeBuilder {
  public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }

    bool number_integer(number_integer_t value) {
        // Only a written minus sign makes the reader report a signed integer,
        // so a zero here was written "-0".
        JsonNumber number;
        number.form = JsonNumber::Form::signed_integer;
        number.signed_value = value;
        number.value = value == 0 ? -0.0 : static_cast<double>(value);
        number.single = value == 0 ? -0.0F : static_cast<float>(value);
        return put(number);
    }

    bool number_unsigned(number_unsigned_t value) {
        JsonNumber number;
        number.form = JsonNumber::Form::unsigned_integer;
        number.unsigned_value = value;
        number.value = static_cast<double>(value);
        number.single = static_cast<float>(value);
        return put(number);
    }

    bool number_float(number_float_t value, const string_t& text) {
        // The reader has the double (it refuses numbers beyond the double
        // range); the single is rounded from the text itself, not from it.
        JsonNumber number;
        number.form = JsonNumber::Form::other;
        number.value = value;
        number.single = single_of(text, value);
        return put(number);
    }

    bool string(string_t& value) { return put(std::move(value)); }
    bool binary(binary_t& /*value*/) { return fail("binary values are not JSON"); }

    bool start_object(std::size_t /*elements*/) { return open(); }
    bool key(string_t& name) {
        keys_.push_back(std::move(name));
        return true;
    }
    bool end_object() {
        const Open top = open_.back();
        open_.pop_back();
        Json::Object members;
        members.reserve(values_.size() - top.first_value);
        for (std::size_t i = top.first_value, k = top.first_key; i < values_.size(); ++i, ++k) {
            members.push_back(JsonMember{std::move(keys_[k]), std::move(values_[i])});
        }
        values_.resize(top.first_value);
        keys_.resize(top.first_key);
        return put(std::move(members));
    }

    bool start_array(std::size_t /*elements*/) { return open(); }
    bool end_array() {
        const Open top = open_.back();
        open_.pop_back();
        const auto first = values_.begin() + static_cast<std::ptrdiff_t>(top.first_value);
        Json::Array items(std::make_move_iterator(first), std::make_move_iterator(values_.end()));
        values_.resize(top.first_value);
        return put(std::move(items));
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::json::exception& error) {
        return fail(error.what());
    }

    [[nodiscard]] Result<Json> take() {
        if (!error_.empty()) {
            return failure(std::move(error_));
        }
        if (values_.size() != 1 || !open_.empty()) {
            return failure("no JSON value");
        }
        return std::move(values_.front());
    }

    [[nodiscard]] bool failed() const { return !error_.empty(); }

  private:
    struct Open {
        std::size_t first_value;
        std::size_t first_key;
    };

    static float single_of(const string_t& token, double value) {
        // The reader swaps in the locale's decimal point; a JSON number holds
        // no other character outside digits, signs and exponent marks.
        std::array<char, 64> buffer{};
        std::string fallback;
        char* text = buffer.data();
        if (token.size() >= buffer.size()) {
            fallback = token;
            text = fallback.data();
        } else {
            std::copy(token.begin(), token.end(), buffer.begin());
        }
        for (std::size_t i = 0; i < token.size(); ++i) {
            const char c = text[i];
            const bool plain =
                (c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E';
            if (!plain) {
                text[i] = '.';
            }
        }
        float single = 0;
        const auto result = std::from_chars(text, text + token.size(), single);
        if (result.ec == std::errc::result_out_of_range) {
            // Beyond the single range it is infinite; below it, zero.
            const float magnitude =
                std::fabs(value) >= 1 ? std::numeric_limits<float>::infinity() : 0.0F;
            return text[0] == '-' ? -magnitude : magnitude;
        }
        return single;
    }

    bool fail(std::string text) {
        if (error_.empty()) {
            error_ = std::move(text);
        }
        return false;
    }

    bool open() {
        if (open_.size() >= max_json_depth) {
            return fail("nesting deeper than " + std::to_string(max_json_depth) + " levels");
        }
        open_.push_back(Open{values_.size(), keys_.size()});
        return true;
    }

    template <class T>
    bool put(T&& value) {
        values_.emplace_back(std::forward<T>(value));
        return true;
    }

    std::vector<Json> values_;
    std::vector<std::string> keys_;
    std::vector<Open> open_;
    std::string error_;
};

}  // namespace

Result<Json> parse_json(std::string_view text) {
    // The reader would quietly skip a byte order mark; it is not white space.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return failure("a byte order mark before the JSON value");
    }
    TreeBuilder builder;
    try {
        const bool parsed =
            nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &builder);
        if (!parsed && !builder.failed()) {
            return failure("JSON could not be read");
        }
    } catch (const std::exception& error) {
        return failure(error.what());
    }
    return builder.take();
}

}  // namespace kelvane::wire
