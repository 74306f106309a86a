#include "storage/preset_name.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "storage/texts.hpp"
#include "wire/utf16.hpp"

namespace kelvane::storage {
namespace {

constexpr std::size_t max_name_bytes = 96;

// One code point and the bytes it took, or nothing for malformed UTF-8.
struct Decoded {
    char32_t code;
    std::size_t length;
};

std::optional<Decoded> decode_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        return Decoded{lead, 1};
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (next & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{code, length};
}

std::optional<std::vector<char32_t>> decode(std::string_view text) {
    std::vector<char32_t> codes;
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = decode_at(text, at);
        if (!decoded) {
            return std::nullopt;
        }
        codes.push_back(decoded->code);
        at += decoded->length;
    }
    return codes;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// Lower-case mappings of the alphabets a profile name is likely to use:
// Latin, Greek, Cyrillic, Armenian, Georgian, Glagolitic, Coptic and the
// full-width Latin letters.
enum class Kind : std::uint8_t {
    offset,      // every code point of the range moves by `delta`
    even_upper,  // even code points are capitals of the odd one after them
    odd_upper,   // odd code points are capitals of the even one after them
};

struct Range {
    char32_t first;
    char32_t last;
    Kind kind;
    std::int32_t delta;
};

constexpr Range ranges[] = {
    {0x0041, 0x005A, Kind::offset, 32},    {0x00C0, 0x00D6, Kind::offset, 32},
    {0x00D8, 0x00DE, Kind::offset, 32},    {0x0100, 0x012F, Kind::even_upper, 1},
    {0x0132, 0x0137, Kind::even_upper, 1}, {0x0139, 0x0148, Kind::odd_upper, 1},
    {0x014A, 0x0177, Kind::even_upper, 1}, {0x0179, 0x017E, Kind::odd_upper, 1},
    {0x01CD, 0x01DC, Kind::odd_upper, 1},  {0x01DE, 0x01EF, Kind::even_upper, 1},
    {0x01F8, 0x021F, Kind::even_upper, 1}, {0x0222, 0x0233, Kind::even_upper, 1},
    {0x0246, 0x024F, Kind::even_upper, 1}, {0x0370, 0x0373, Kind::even_upper, 1},
    {0x0388, 0x038A, Kind::offset, 37},    {0x038E, 0x038F, Kind::offset, 63},
    {0x0391, 0x03A1, Kind::offset, 32},    {0x03A3, 0x03AB, Kind::offset, 32},
    {0x03D8, 0x03EF, Kind::even_upper, 1}, {0x03FD, 0x03FF, Kind::offset, -130},
    {0x0400, 0x040F, Kind::offset, 80},    {0x0410, 0x042F, Kind::offset, 32},
    {0x0460, 0x0481, Kind::even_upper, 1}, {0x048A, 0x04BF, Kind::even_upper, 1},
    {0x04C1, 0x04CE, Kind::odd_upper, 1},  {0x04D0, 0x052F, Kind::even_upper, 1},
    {0x0531, 0x0556, Kind::offset, 48},    {0x10A0, 0x10C5, Kind::offset, 7264},
    {0x13A0, 0x13EF, Kind::offset, 38864}, {0x13F0, 0x13F5, Kind::offset, 8},
    {0x1C90, 0x1CBA, Kind::offset, -3008}, {0x1CBD, 0x1CBF, Kind::offset, -3008},
    {0x1E00, 0x1E95, Kind::even_upper, 1}, {0x1EA0, 0x1EFF, Kind::even_upper, 1},
    {0x1F08, 0x1F0F, Kind::offset, -8},    {0x1F18, 0x1F1D, Kind::offset, -8},
    {0x1F28, 0x1F2F, Kind::offset, -8},    {0x1F38, 0x1F3F, Kind::offset, -8},
    {0x1F48, 0x1F4D, Kind::offset, -8},    {0x1F68, 0x1F6F, Kind::offset, -8},
    {0x1F88, 0x1F8F, Kind::offset, -8},    {0x1F98, 0x1F9F, Kind::offset, -8},
    {0x1FA8, 0x1FAF, Kind::offset, -8},    {0x1FB8, 0x1FB9, Kind::offset, -8},
    {0x1FBA, 0x1FBB, Kind::offset, -74},   {0x1FC8, 0x1FCB, Kind::offset, -86},
    {0x1FD8, 0x1FD9, Kind::offset, -8},    {0x1FDA, 0x1FDB, Kind::offset, -100},
    {0x1FE8, 0x1FE9, Kind::offset, -8},    {0x1FEA, 0x1FEB, Kind::offset, -112},
    {0x1FF8, 0x1FF9, Kind::offset, -128},  {0x1FFA, 0x1FFB, Kind::offset, -126},
    {0x2160, 0x216F, Kind::offset, 16},    {0x24B6, 0x24CF, Kind::offset, 26},
    {0x2C00, 0x2C2F, Kind::offset, 48},    {0x2C80, 0x2CE3, Kind::even_upper, 1},
    {0xA640, 0xA66D, Kind::even_upper, 1}, {0xA680, 0xA69B, Kind::even_upper, 1},
    {0xA722, 0xA72F, Kind::even_upper, 1}, {0xFF21, 0xFF3A, Kind::offset, 32},
};

struct Single {
    char32_t upper;
    char32_t lower;
};

constexpr Single singles[] = {
    {0x0178, 0x00FF}, {0x0181, 0x0253}, {0x0182, 0x0183}, {0x0184, 0x0185}, {0x0186, 0x0254},
    {0x0187, 0x0188}, {0x0189, 0x0256}, {0x018A, 0x0257}, {0x018B, 0x018C}, {0x018E, 0x01DD},
    {0x018F, 0x0259}, {0x0190, 0x025B}, {0x0191, 0x0192}, {0x0193, 0x0260}, {0x0194, 0x0263},
    {0x0196, 0x0269}, {0x0197, 0x0268}, {0x0198, 0x0199}, {0x019C, 0x026F}, {0x019D, 0x0272},
    {0x019F, 0x0275}, {0x01A0, 0x01A1}, {0x01A2, 0x01A3}, {0x01A4, 0x01A5}, {0x01A6, 0x0280},
    {0x01A7, 0x01A8}, {0x01A9, 0x0283}, {0x01AC, 0x01AD}, {0x01AE, 0x0288}, {0x01AF, 0x01B0},
    {0x01B1, 0x028A}, {0x01B2, 0x028B}, {0x01B3, 0x01B4}, {0x01B5, 0x01B6}, {0x01B7, 0x0292},
    {0x01B8, 0x01B9}, {0x01BC, 0x01BD}, {0x01C4, 0x01C6}, {0x01C5, 0x01C6}, {0x01C7, 0x01C9},
    {0x01C8, 0x01C9}, {0x01CA, 0x01CC}, {0x01CB, 0x01CC}, {0x01F1, 0x01F3}, {0x01F2, 0x01F3},
    {0x01F4, 0x01F5}, {0x01F6, 0x0195}, {0x01F7, 0x01BF}, {0x0220, 0x019E}, {0x023A, 0x2C65},
    {0x023B, 0x023C}, {0x023D, 0x019A}, {0x023E, 0x2C66}, {0x0241, 0x0242}, {0x0243, 0x0180},
    {0x0244, 0x0289}, {0x0245, 0x028C}, {0x0376, 0x0377}, {0x037F, 0x03F3}, {0x0386, 0x03AC},
    {0x038C, 0x03CC}, {0x03CF, 0x03D7}, {0x03F4, 0x03B8}, {0x03F7, 0x03F8}, {0x03F9, 0x03F2},
    {0x03FA, 0x03FB}, {0x04C0, 0x04CF}, {0x10C7, 0x2D27}, {0x10CD, 0x2D2D}, {0x1E9E, 0x00DF},
    {0x1F59, 0x1F51}, {0x1F5B, 0x1F53}, {0x1F5D, 0x1F55}, {0x1F5F, 0x1F57}, {0x2126, 0x03C9},
    {0x212A, 0x006B}, {0x212B, 0x00E5}, {0x2132, 0x214E}, {0x2183, 0x2184}, {0x1FBC, 0x1FB3},
    {0x1FCC, 0x1FC3}, {0x1FEC, 0x1FE5}, {0x1FFC, 0x1FF3}, {0x2C60, 0x2C61},
};

char32_t lower(char32_t c) {
    for (const Range& r : ranges) {
        if (c < r.first || c > r.last) {
            continue;
        }
        switch (r.kind) {
            case Kind::offset:
                return static_cast<char32_t>(static_cast<std::int32_t>(c) + r.delta);
            case Kind::even_upper:
                return c % 2 == 0 ? c + 1 : c;
            case Kind::odd_upper:
                return c % 2 == 1 ? c + 1 : c;
        }
    }
    for (const Single& s : singles) {
        if (s.upper == c) {
            return s.lower;
        }
    }
    return c;
}

}  // namespace

Result<std::string> checked_name(std::string_view name) {
    const auto codes = decode(name);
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
    for (std::size_t i = begin; i < end; ++i) {
        if (is_control((*codes)[i])) {
            return failure(std::string(texts::bad_name));
        }
        wire::append_utf8(trimmed, (*codes)[i]);
    }
    if (trimmed.empty() || trimmed.size() > max_name_bytes) {
        return failure(std::string(texts::bad_name));
    }
    return trimmed;
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = decode_at(text, at);
        if (!decoded) {
            // Not a character: kept as it is.
            out.push_back(text[at]);
            ++at;
            continue;
        }
        // The one capital whose lower case is two characters: i and a
        // combining dot above.
        if (decoded->code == 0x0130) {
            wire::append_utf8(out, 0x0069);
            wire::append_utf8(out, 0x0307);
        } else {
            wire::append_utf8(out, lower(decoded->code));
        }
        at += decoded->length;
    }
    return out;
}

std::string name_key(std::string_view trimmed_name) {
    constexpr const char* digits = "0123456789abcdef";
    std::string key;
    for (const char byte : to_lower(trimmed_name)) {
        const auto value = static_cast<unsigned char>(byte);
        key.push_back(digits[value >> 4]);
        key.push_back(digits[value & 0x0F]);
    }
    return key;
}

}  // namespace kelvane::storage
