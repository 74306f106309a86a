#include "wire/json.hpp"

#include <array>
#include <charconv>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace kelvane::wire {
namespace {

// Builds the value tree from the reader's events with an explicit stack, so
// nesting never turns into recursion here.
class TreeBuilder {
  public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }

    bool number_integer(number_integer_t value) {
        // Only a written minus sign makes the reader report a signed integer,
        // so a zero here was written "-0".
        JsonNumber number;
        number.form = JsonNumber::Form::signed_integer;
        number.signed_value = value;
        number.value = static_cast<double>(value);
        number.text = value == 0 ? std::string("-0") : decimal(value);
        return put(Json(std::move(number)));
    }

    bool number_unsigned(number_unsigned_t value) {
        JsonNumber number;
        number.form = JsonNumber::Form::unsigned_integer;
        number.unsigned_value = value;
        number.value = static_cast<double>(value);
        number.text = decimal(value);
        return put(Json(std::move(number)));
    }

    bool number_float(number_float_t value, const string_t& text) {
        JsonNumber number;
        number.form = JsonNumber::Form::other;
        number.value = value;
        number.text = text;
        // The reader swaps in the locale's decimal point; a JSON number holds
        // no other character outside digits, signs and exponent marks.
        for (char& c : number.text) {
            const bool plain =
                (c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E';
            if (!plain) {
                c = '.';
            }
        }
        return put(Json(std::move(number)));
    }

    bool string(string_t& value) { return put(Json(std::move(value))); }
    bool binary(binary_t& /*value*/) { return fail("binary values are not JSON"); }

    bool start_object(std::size_t /*elements*/) { return open(Json(Json::Object{})); }
    bool key(string_t& name) {
        stack_.back().key = std::move(name);
        return true;
    }
    bool end_object() { return close(); }

    bool start_array(std::size_t /*elements*/) { return open(Json(Json::Array{})); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::json::exception& error) {
        return fail(error.what());
    }

    [[nodiscard]] Result<Json> take() {
        if (!error_.empty()) {
            return failure(std::move(error_));
        }
        if (!root_) {
            return failure("no JSON value");
        }
        return std::move(*root_);
    }

    [[nodiscard]] bool failed() const { return !error_.empty(); }

  private:
    struct Frame {
        Json container;
        std::string key;
    };

    template <class Integer>
    static std::string decimal(Integer value) {
        std::array<char, 24> buffer{};
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        return std::string(buffer.data(), result.ptr);
    }

    bool fail(std::string text) {
        if (error_.empty()) {
            error_ = std::move(text);
        }
        return false;
    }

    bool open(Json container) {
        if (stack_.size() >= max_json_depth) {
            return fail("nesting deeper than " + std::to_string(max_json_depth) + " levels");
        }
        stack_.push_back(Frame{std::move(container), {}});
        return true;
    }

    bool close() {
        Json done = std::move(stack_.back().container);
        stack_.pop_back();
        return put(std::move(done));
    }

    bool put(Json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return true;
        }
        Frame& top = stack_.back();
        if (auto* array = std::get_if<Json::Array>(&top.container.value())) {
            array->push_back(std::move(value));
        } else {
            std::get<Json::Object>(top.container.value())
                .push_back(JsonMember{std::move(top.key), std::move(value)});
        }
        return true;
    }

    std::vector<Frame> stack_;
    std::optional<Json> root_;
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
