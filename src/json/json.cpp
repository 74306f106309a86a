/*
 * Turns a JSON text into a tree of Json values, or into a description of its first fault with the
 * byte position. parse_json() lets a Reader walk the text once; the reader checks the grammar and
 * reports values, names and brackets to a TreeBuilder as events. An event answers false to stop
 * the walk, and the error text stays in the builder, so take() comes last and yields either the
 * tree or that text. Both classes keep nesting on their own stacks, which grow and shrink
 * together, so depth costs no call stack here.
 */
#include "json/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "text/utf8.hpp"

namespace kelvane::json {
namespace {

// Builds the value tree from the reader's events without recursion. Values
// wait on one stack until their container closes; the container then takes
// them in one allocation of the exact size.
class TreeBuilder {
  public:
    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }

    bool number(const JsonNumber& number) { return put(number); }

    bool string(std::string&& value) { return put(std::move(value)); }

    bool start_object() { return open(); }
    // The name waits until its object closes; the reader sends it just before the member's value,
    // so names and values pair up by order.
    bool key(std::string&& name) {
        keys_.push_back(std::move(name));
        return true;
    }
    bool end_object() {
        // For [1,{"a":2}] the object opened at value 1 and key 0, so it takes the name "a" and the
        // value 2; the 1 below it stays for the array.
        const Open top = open_.back();
        open_.pop_back();
        Json::Object members;
        members.reserve(values_.size() - top.first_value);
        // Inner containers have already been folded into one value each, so above these two marks
        // there is one key for each value. Duplicate names are all kept, in written order.
        for (std::size_t i = top.first_value, k = top.first_key; i < values_.size(); ++i, ++k) {
            members.push_back(JsonMember{std::move(keys_[k]), std::move(values_[i])});
        }
        values_.resize(top.first_value);
        keys_.resize(top.first_key);
        return put(std::move(members));
    }

    bool start_array() { return open(); }
    bool end_array() {
        const Open top = open_.back();
        open_.pop_back();
        const auto first = values_.begin() + static_cast<std::ptrdiff_t>(top.first_value);
        // An array needs no key mark: keys pushed since it opened belonged to objects that have
        // closed and removed them.
        Json::Array items(std::make_move_iterator(first), std::make_move_iterator(values_.end()));
        values_.resize(top.first_value);
        return put(std::move(items));
    }

    bool fail(std::string text) {
        // Only the first text is kept, and the answer is always false so that callers can return
        // it directly.
        if (error_.empty()) {
            error_ = std::move(text);
        }
        return false;
    }

    [[nodiscard]] Result<Json> take() {
        if (!error_.empty()) {
            return failure(std::move(error_));
        }
        // One finished value and no open container is what a complete walk leaves behind.
        if (values_.size() != 1 || !open_.empty()) {
            return failure("no JSON value");
        }
        return std::move(values_.front());
    }

    [[nodiscard]] bool failed() const { return !error_.empty(); }

  private:
    // Heights of the two stacks when a container opened; everything above them belongs to it.
    struct Open {
        std::size_t first_value;
        std::size_t first_key;
    };

    bool open() {
        // Checked before the push, so exactly max_json_depth open levels are allowed and the next
        // one fails.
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

// Quoted input in a fault description: at most this many characters.
constexpr std::size_t max_quoted_characters = 80;

// Just the four characters JSON allows; std::isspace would also take form feed and vertical tab.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal beyond the range of Float is infinite when its magnitude is at
// least 1 and zero when below. The digits and exponent give the magnitude's
// decimal exponent without converting anything.
template <class Float>
Float out_of_range_value(std::string_view token) {
    const bool negative = token.front() == '-';
    const std::size_t e = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, e);
    const std::size_t point = mantissa.find('.');
    const std::size_t integer_end = point == std::string_view::npos ? mantissa.size() : point;
    // Position of the first non-zero digit relative to the decimal point.
    long long magnitude = 0;
    bool found = false;
    for (std::size_t i = negative ? 1 : 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.') {
            continue;
        }
        if (mantissa[i] != '0') {
            // Gives the power of ten of the first non-zero digit: "123" gives 3 - 0 - 1 = 2, and
            // "0.001" gives 1 - 4 - 1 + 1 = -3, where the added 1 makes up for the point itself.
            magnitude = static_cast<long long>(integer_end) - static_cast<long long>(i) - 1 +
                        (i > integer_end ? 1 : 0);
            found = true;
            break;
        }
    }
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view text = token.substr(e + 1);
        const bool minus = text.front() == '-';
        if (text.front() == '+' || text.front() == '-') {
            text.remove_prefix(1);
        }
        // Exponents beyond this are all the same: far outside any range.
        constexpr long long saturated = 1'000'000'000;
        for (const char c : text) {
            // Stopping at the limit keeps a very long exponent from overflowing.
            exponent = std::min(saturated, exponent * 10 + (c - '0'));
        }
        exponent = minus ? -exponent : exponent;
    }
    // "1e400" has 0 + 400 and becomes infinity, "1e-400" has 0 - 400 and becomes 0; the sign is
    // put back afterwards, so a tiny negative number becomes -0.
    const Float size =
        found && magnitude + exponent >= 0 ? std::numeric_limits<Float>::infinity() : Float{0};
    return negative ? -size : size;
}

template <class Float>
Float nearest(std::string_view token) {
    Float value = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    // from_chars reports overflow and underflow with the same code and leaves the value untouched,
    // so the token itself must tell which it was.
    if (result.ec == std::errc::result_out_of_range) {
        return out_of_range_value<Float>(token);
    }
    return value;
}

// One JSON text read byte by byte into the tree builder, without recursion.
// The whole byte range counts: a NUL byte is a fault like any other byte.
class Reader {
  public:
    Reader(std::string_view text, TreeBuilder& builder) : text_(text), out_(builder) {}

    void read() {
        skip_space();
        // True when a value must come next; at_ then already stands past any white space, which
        // each path to this state skips.
        bool expect_value = true;
        for (;;) {
            if (expect_value) {
                const std::size_t start = at_;
                if (at_ == text_.size()) {
                    (void)fault(start, "unexpected end of input; expected a value");
                    return;
                }
                const char c = text_[at_];
                if (c == '{' || c == '[') {
                    ++at_;
                    const bool object = c == '{';
                    // The builder goes first because it may refuse the depth; only then does the
                    // reader's own stack grow.
                    if (!(object ? out_.start_object() : out_.start_array())) {
                        return;
                    }
                    in_object_.push_back(object);
                    skip_space();
                    const char close = object ? '}' : ']';
                    // An empty container is closed only here, right after its opening, so "[1,]"
                    // is refused: after a comma a value or a name is demanded.
                    if (at_ < text_.size() && text_[at_] == close) {
                        ++at_;
                        if (!close_container()) {
                            return;
                        }
                        expect_value = false;
                        continue;
                    }
                    if (object && !member_key()) {
                        return;
                    }
                    // expect_value is still true: next comes the first item, or the value after
                    // the name just read.
                    continue;
                }
                if (!scalar()) {
                    return;
                }
                expect_value = false;
                continue;
            }
            skip_space();
            if (in_object_.empty()) {
                if (at_ != text_.size()) {
                    (void)fault(at_, "unexpected text after the JSON value");
                }
                return;
            }
            if (at_ == text_.size()) {
                (void)fault(at_, "unexpected end of input");
                return;
            }
            const bool object = in_object_.back();
            const char c = text_[at_];
            if (c == ',') {
                ++at_;
                skip_space();
                if (object && !member_key()) {
                    return;
                }
                expect_value = true;
            } else if (c == (object ? '}' : ']')) {
                ++at_;
                if (!close_container()) {
                    return;
                }
            } else {
                (void)fault(at_, object ? "expected ',' or '}'" : "expected ',' or ']'");
                return;
            }
        }
    }

  private:
    // The quote runs from start through the byte at at_, and is at least one byte unless the text
    // has ended, so where a caller leaves at_ decides how much is shown. The answer is false,
    // ready to be returned.
    bool fault(std::size_t start, std::string_view what) {
        // The quoted input is outside bytes: made valid UTF-8 and bounded.
        const std::size_t end = std::min(text_.size(), std::max(at_ + 1, start + 1));
        std::string quoted = text::valid_utf8(text_.substr(start, end - start));
        std::size_t characters = 0;
        for (std::size_t i = 0; i < quoted.size(); ++i) {
            // Only bytes that begin a character are counted, as UTF-8 continuation bytes look like
            // 10xxxxxx; the cut falls before the 81st character and never inside one.
            if ((static_cast<unsigned char>(quoted[i]) & 0xC0) != 0x80 &&
                ++characters > max_quoted_characters) {
                quoted.resize(i);
                quoted += "…";
                break;
            }
        }
        std::string text = "syntax error at byte " + std::to_string(start + 1) + ": ";
        text += what;
        if (start < text_.size()) {
            text += "; last read: '" + quoted + "'";
        }
        return out_.fail(std::move(text));
    }

    void skip_space() {
        while (at_ < text_.size() && is_space(text_[at_])) {
            ++at_;
        }
    }

    bool close_container() {
        const bool object = in_object_.back();
        in_object_.pop_back();
        return object ? out_.end_object() : out_.end_array();
    }

    // A member's name and its colon; the value follows.
    bool member_key() {
        if (at_ == text_.size() || text_[at_] != '"') {
            return fault(at_, "expected a member name in double quotes");
        }
        auto name = string_token();
        if (!name) {
            return false;
        }
        skip_space();
        if (at_ == text_.size() || text_[at_] != ':') {
            return fault(at_, "expected ':' after a member name");
        }
        ++at_;
        skip_space();
        return out_.key(std::move(*name));
    }

    bool scalar() {
        const char c = text_[at_];
        if (c == '"') {
            auto value = string_token();
            return value && out_.string(std::move(*value));
        }
        if (c == '-' || is_digit(c)) {
            return number_token();
        }
        // The three words start with different letters, so the first letter decides and a mismatch
        // is final. The number selects the event: 0 and 1 are the booleans, 2 is null.
        for (const auto& [word, kind] :
             {std::pair{std::string_view("true"), 1}, std::pair{std::string_view("false"), 0},
              std::pair{std::string_view("null"), 2}}) {
            if (c == word.front()) {
                const std::size_t start = at_;
                if (text_.substr(at_, word.size()) != word) {
                    // Puts at_ on the word's last byte, or the text's last if that comes sooner,
                    // so that the whole wrong word is quoted, "trux" for instance.
                    at_ = std::min(text_.size() - 1, at_ + word.size() - 1);
                    return fault(start, "invalid literal");
                }
                at_ += word.size();
                return kind == 2 ? out_.null() : out_.boolean(kind == 1);
            }
        }
        return fault(at_, "unexpected character; expected a value");
    }

    // Plain bytes are only stepped over, then copied in one piece at the next escape or the
    // closing quote. In "ab\tcd" the pieces are ab, the tab made by escape(), and cd.
    std::optional<std::string> string_token() {
        const std::size_t start = at_;
        ++at_;  // the opening quote
        std::string value;
        std::size_t run = at_;  // start of the bytes not yet copied
        for (;;) {
            if (at_ == text_.size()) {
                (void)fault(start, "unterminated string");
                return std::nullopt;
            }
            const char c = text_[at_];
            if (c == '"') {
                value.append(text_.substr(run, at_ - run));
                ++at_;
                return value;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                (void)fault(start, "control character in a string; it must be escaped");
                return std::nullopt;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                const std::size_t length = text::utf8_sequence_length(text_.substr(at_));
                if (length == 0) {
                    (void)fault(start, "ill-formed UTF-8 in a string");
                    return std::nullopt;
                }
                at_ += length;
                continue;
            }
            if (c != '\\') {
                ++at_;
                continue;
            }
            value.append(text_.substr(run, at_ - run));
            if (!escape(start, value)) {
                return std::nullopt;
            }
            // The escape's source bytes were replaced by what escape() appended, so copying
            // resumes after them.
            run = at_;
        }
    }

    // The escape at at_ appended to `value`.
    bool escape(std::size_t start, std::string& value) {
        ++at_;  // the backslash
        if (at_ == text_.size()) {
            return fault(start, "unterminated string");
        }
        const char c = text_[at_++];
        switch (c) {
            case '"':
            case '\\':
            case '/':
                value.push_back(c);
                return true;
            case 'b':
                value.push_back('\b');
                return true;
            case 'f':
                value.push_back('\f');
                return true;
            case 'n':
                value.push_back('\n');
                return true;
            case 'r':
                value.push_back('\r');
                return true;
            case 't':
                value.push_back('\t');
                return true;
            case 'u':
                break;
            default:
                // Steps back so that the quoted text ends with the wrong character.
                --at_;
                return fault(start, "invalid escape in a string");
        }
        const auto unit = hex_unit();
        if (!unit) {
            return fault(start, "'\\u' must be followed by 4 hexadecimal digits");
        }
        char32_t code = *unit;
        // A low surrogate is valid only as the second half of a pair, and that half is read
        // further down, so one met here stands alone.
        if (code >= 0xDC00 && code <= 0xDFFF) {
            return fault(start, "a low surrogate without a high one before it");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (text_.substr(at_, 2) != "\\u") {
                return fault(start, "a high surrogate must be followed by a low one");
            }
            at_ += 2;
            const auto low = hex_unit();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                return fault(start, "a high surrogate must be followed by a low one");
            }
            // Each half carries 10 bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
        }
        text::append_utf8(value, code);
        return true;
    }

    std::optional<char32_t> hex_unit() {
        // at_ does not pass the text's size, so the subtraction cannot wrap. With too few bytes
        // left, at_ moves to the end and the fault quotes the rest.
        if (text_.size() - at_ < 4) {
            at_ = text_.size();
            return std::nullopt;
        }
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_];
            int digit = 0;
            if (is_digit(c)) {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return std::nullopt;
            }
            unit = unit * 16 + static_cast<char32_t>(digit);
            ++at_;
        }
        return unit;
    }

    // Digits at at_; false when there are none.
    bool digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && is_digit(text_[at_])) {
            ++at_;
        }
        return at_ > start;
    }

    bool number_token() {
        const std::size_t start = at_;
        const bool negative = text_[at_] == '-';
        if (negative) {
            ++at_;
        }
        // A leading 0 stands alone: of "01" only the 0 is taken, and read() then refuses the 1 as
        // text out of place.
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!digits()) {
            return fault(start, "invalid number; expected a digit");
        }
        // A point or an exponent clears this even if the value is whole, so 1.0 and 1e2 end in
        // Form::other.
        bool integer = true;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            integer = false;
            if (!digits()) {
                return fault(start, "invalid number; expected a digit after '.'");
            }
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            integer = false;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            if (!digits()) {
                return fault(start, "invalid number; expected a digit in the exponent");
            }
        }
        // The grammar is already checked, so from_chars reads the whole token and can fail only on
        // range.
        const std::string_view token = text_.substr(start, at_ - start);
        const char* const first = token.data();
        const char* const last = token.data() + token.size();
        JsonNumber number;
        if (integer && !negative) {
            std::uint64_t value = 0;
            // Up to 18446744073709551615 the exact value is kept; one more fails here and falls
            // through to the floating-point form.
            if (std::from_chars(first, last, value).ec == std::errc{}) {
                number.form = JsonNumber::Form::unsigned_integer;
                number.unsigned_value = value;
                number.value = static_cast<double>(value);
                number.single = static_cast<float>(value);
                return out_.number(number);
            }
        } else if (integer) {
            std::int64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc{}) {
                // Only a written minus sign gives this form, so a zero was "-0".
                number.form = JsonNumber::Form::signed_integer;
                number.signed_value = value;
                // An integer has no negative zero, so the sign is restored by hand.
                number.value = value == 0 ? -0.0 : static_cast<double>(value);
                number.single = value == 0 ? -0.0F : static_cast<float>(value);
                return out_.number(number);
            }
        }
        // Beyond the double range a number is infinite, as the page's own
        // reader holds it; the checks on each value refuse it there.
        number.form = JsonNumber::Form::other;
        number.value = nearest<double>(token);
        // Converted from the text again, not from the double: rounding twice may give a different
        // float, and 1e39 is infinite here while the double still holds it.
        number.single = nearest<float>(token);
        return out_.number(number);
    }

    std::string_view text_;
    TreeBuilder& out_;
    std::size_t at_ = 0;
    // One entry per open container, true for an object; it decides which bracket closes and
    // whether a name must follow a comma.
    std::vector<bool> in_object_;
};

}  // namespace

Result<Json> parse_json(std::string_view text) {
    // A byte order mark is not white space.
    if (text.starts_with("\xEF\xBB\xBF")) {
        // Refused with its own text, as the reader would only call it an unexpected character.
        return failure("a byte order mark before the JSON value");
    }
    TreeBuilder builder;
    // read() reports through the builder alone, so its outcome shows in take(); the builder must
    // outlive the reader, which holds a reference to it.
    Reader(text, builder).read();
    return builder.take();
}

}  // namespace kelvane::json
