/*
 * Turns JSON values into wire records. read_object walks an object and hands each known member to
 * a lambda as a position in a name table; the lambda picks a value reader, assign stores its
 * result or passes its error on, and require then looks for absent members. Records that contain
 * other records call the inner read overload, so error texts gain one member name per level.
 * decode_record and decode_args start from a parsed value, while decode_call starts from message
 * text and takes the arguments out of its own tree.
 */
#include "wire/decode.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <string>

#include "wire/fields.hpp"

namespace kelvane::wire {

using model::Axis;

using model::Device;
using model::Edit;

using model::Mode;
using model::Point;

using model::Preset;
namespace {

template <std::size_t N>
using Names = std::array<std::string_view, N>;

// Joins a value reader to a field: a good value is moved into the target, while an error is passed
// on and the target keeps what it held before.
template <class T>
Status assign(T& target, Result<T> value) {
    if (!value) {
        return failure(std::move(value.error()));
    }
    target = std::move(*value);
    return {};
}

// ---- value kinds ----

Result<const json::JsonNumber*> number_of(const json::Json& value) {
    // The result points into the JSON value itself, so it may be used only while that value lives.
    // Both callers copy a plain number out at once.
    const json::JsonNumber* number = value.number();
    if (number == nullptr) {
        return failure("expected a number");
    }
    return number;
}

Result<double> read_number(const json::Json& value) {
    const auto number = number_of(value);
    if (!number) {
        return failure(number.error());
    }
    return (*number)->value;
}

// Rounded once, from the written decimal straight to single precision, so a
// magnitude beyond the single range becomes infinite.
Result<float> read_single(const json::Json& value) {
    const auto number = number_of(value);
    if (!number) {
        return failure(number.error());
    }
    // A written 1e39 arrives here as infinity and is returned as a success. Finiteness is tested
    // later, when to_axis_edit looks at the points.
    return (*number)->single;
}

// An integer written without fraction or exponent, within [low, high].
template <class Integer>
Result<Integer> read_integer(const json::Json& value, std::int64_t low, std::uint64_t high,
                             std::string_view kind) {
    // Each written form is tested against one bound only: unsigned against high, signed against
    // low. This needs a low of zero or less, which every caller passes, and a signed form that
    // stands for negative numbers. For read_uint32, 4294967296 fails the high test and -1 fails
    // the low test; for read_int32, -5 passes because it is not below -2147483648.
    const json::JsonNumber* number = value.number();
    // One refusal serves wrong kind, wrong form and out of range, so `kind` has to describe the
    // whole accepted range to the reader of the error.
    const auto refuse = [&] { return failure("expected " + std::string(kind)); };
    if (number == nullptr) {
        return refuse();
    }
    switch (number->form) {
        case json::JsonNumber::Form::unsigned_integer:
            if (number->unsigned_value > high) {
                return refuse();
            }
            return static_cast<Integer>(number->unsigned_value);
        case json::JsonNumber::Form::signed_integer:
            if (number->signed_value < low) {
                return refuse();
            }
            return static_cast<Integer>(number->signed_value);
        case json::JsonNumber::Form::other:
            break;
    }
    return refuse();
}

Result<std::int32_t> read_int32(const json::Json& value) {
    return read_integer<std::int32_t>(value, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max(),
                                      "an integer from -2147483648 to 2147483647");
}

// Any integer the record can hold: the edit checks refuse unknown modes.
Result<Mode> read_mode(const json::Json& value) {
    const auto number = read_int32(value);
    if (!number) {
        return failure(number.error());
    }
    return static_cast<Mode>(*number);
}

// Takes unknown numbers just as read_mode does. to_axis_edit later accepts only 0 to 2.
Result<engine::CapMode> read_cap_mode(const json::Json& value) {
    const auto number = read_int32(value);
    if (!number) {
        return failure(number.error());
    }
    return static_cast<engine::CapMode>(*number);
}

// Covers the full 64-bit range, so a slot that does not exist still decodes. apply_edit compares
// its slot with the profile count of the image.
Result<std::uint64_t> read_index(const json::Json& value) {
    return read_integer<std::uint64_t>(value, 0, std::numeric_limits<std::uint64_t>::max(),
                                       "a non-negative integer");
}

Result<std::uint32_t> read_uint32(const json::Json& value) {
    return read_integer<std::uint32_t>(value, 0, std::numeric_limits<std::uint32_t>::max(),
                                       "an integer from 0 to 4294967295");
}

Result<bool> read_bool(const json::Json& value) {
    const bool* flag = value.boolean();
    if (flag == nullptr) {
        return failure("expected true or false");
    }
    return *flag;
}

// Copies the string, because the tree is const here. An empty string is a valid text at this
// stage.
Result<std::string> read_text(const json::Json& value) {
    const std::string* text = value.string();
    if (text == nullptr) {
        return failure("expected a string");
    }
    return *text;
}

// Checks shape only: each element must be a list of exactly two numbers, so [[0,1],[5,1.2]] gives
// two points and [[0,1,2]] fails. An empty list gives an empty vector. Sign, order and the number
// of points are left to to_axis_edit.
Result<std::vector<Point>> read_points(const json::Json& value) {
    const json::Json::Array* list = value.array();
    if (list == nullptr) {
        return failure("expected a list of points");
    }
    std::vector<Point> points;
    points.reserve(list->size());
    for (const json::Json& element : *list) {
        const json::Json::Array* pair = element.array();
        if (pair == nullptr || pair->size() != 2) {
            return failure("expected a point as a list of two numbers");
        }
        const auto input = read_single((*pair)[0]);
        const auto output = read_single((*pair)[1]);
        // The readers' own errors are replaced by one text, so a bad number and a wrong pair
        // length read the same.
        if (!input || !output) {
            return failure("expected a point as a list of two numbers");
        }
        points.push_back(Point{*input, *output});
    }
    return points;
}

// ---- objects ----

// Hands each known member to `take` with its position in `names`; unknown
// names are skipped, a known name given twice fails. Returns the names seen.
template <std::size_t N, class Take>
Result<std::bitset<N>> read_object(const json::Json& value, const Names<N>& names, Take take) {
    const json::Json::Object* object = value.object();
    if (object == nullptr) {
        return failure("expected an object");
    }
    std::bitset<N> seen;
    for (const json::JsonMember& member : *object) {
        // The position found here is the number the lambda receives, so the order of `names` is
        // part of the contract between a table and its lambda.
        const auto found = std::ranges::find(names, std::string_view(member.key));
        if (found == names.end()) {
            continue;
        }
        const auto position = static_cast<std::size_t>(found - names.begin());
        // Tested before `take` runs, so a repeated member cannot overwrite the first value.
        // Repeats of an unknown name go unnoticed, since those were skipped above.
        if (seen[position]) {
            return failure("duplicate member `" + member.key + "`");
        }
        seen[position] = true;
        // The first bad member ends the walk, leaving the target partly filled. Its name is put in
        // front of the inner error, so a preset whose edit is a number fails with "member `edit`:
        // expected an object".
        if (auto taken = take(position, member.value); !taken) {
            return failure("member `" + member.key + "`: " + taken.error());
        }
    }
    return seen;
}

// Takes the result of read_object whole, so a failed walk is reported before any absence.
// Otherwise the first absent name in table order is reported. Bit i of `optional` excuses
// names[i]; left out, it makes every member mandatory.
template <std::size_t N>
Status require(const Result<std::bitset<N>>& seen, const Names<N>& names,
               std::bitset<N> optional = {}) {
    if (!seen) {
        return failure(seen.error());
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (!(*seen)[i] && !optional[i]) {
            return failure("missing member `" + std::string(names[i]) + "`");
        }
    }
    return {};
}

// Built from the same table the lambda indexes. Position i must mean the same key in both, or
// values would land in the wrong fields.
constexpr auto axis_names = fields::names_of(fields::decode_axis_keys);

// The table entry says which kind of value a key holds. Fixed parts have their own case; curve
// parameters leave the switch and are stored through a member pointer, the only case here that
// uses key.index.
Status read(const json::Json& value, Axis& axis) {
    const auto seen =
        read_object(value, axis_names, [&](std::size_t i, const json::Json& v) -> Status {
            const auto& key = fields::decode_axis_keys[i];
            switch (key.part) {
                case fields::AxisPart::mode:
                    return assign(axis.mode, read_mode(v));
                case fields::AxisPart::gain:
                    return assign(axis.gain, read_bool(v));
                case fields::AxisPart::cap_mode:
                    return assign(axis.cap_mode, read_cap_mode(v));
                case fields::AxisPart::points:
                    return assign(axis.points, read_points(v));
                case fields::AxisPart::param:
                    break;
            }
            return assign(axis.params.*engine::param_fields[key.index].member, read_number(v));
        });
    return require(seen, axis_names);
}

constexpr auto edit_names = fields::names_of(fields::edit_keys);

// The two axes go to the Axis overload, which has to be declared above this one to be found. The
// remaining numbers are reached through a member pointer, as in Axis.
Status read(const json::Json& value, Edit& edit) {
    const auto seen =
        read_object(value, edit_names, [&](std::size_t i, const json::Json& v) -> Status {
            const auto& key = fields::edit_keys[i];
            switch (key.part) {
                case fields::EditPart::x:
                    return read(v, edit.x);
                case fields::EditPart::y:
                    return read(v, edit.y);
                case fields::EditPart::whole:
                    return assign(edit.whole, read_bool(v));
                case fields::EditPart::number:
                    break;
            }
            return assign(edit.*engine::profile_number_fields[key.index].member, read_number(v));
        });
    return require(seen, edit_names);
}

constexpr auto device_names = fields::names_of(fields::device_keys);

// Two kinds suffice here: flags take true or false, and everything else must be a 32-bit integer,
// so 1000.5 is refused.
Status read(const json::Json& value, Device& device) {
    const auto seen =
        read_object(value, device_names, [&](std::size_t i, const json::Json& v) -> Status {
            const auto& key = fields::device_keys[i];
            if (key.part == fields::DevicePart::flag) {
                return assign(device.*driver::device_flag_fields[key.index].member, read_bool(v));
            }
            return assign(device.*driver::device_number_fields[key.index].member, read_int32(v));
        });
    return require(seen, device_names);
}

Status read(const json::Json& value, Preset& preset) {
    // The order fixes the numbers in the lambda: 0 is the name and anything else the edit. Change
    // both together.
    static constexpr Names<2> names = {"name", "edit"};
    const auto seen = read_object(value, names, [&](std::size_t i, const json::Json& v) -> Status {
        return i == 0 ? assign(preset.name, read_text(v)) : read(v, preset.edit);
    });
    return require(seen, names);
}

Status read(const json::Json& value, SaveArgs& args) {
    static constexpr Names<3> names = {"name", "edit", "profile"};
    const auto seen = read_object(value, names, [&](std::size_t i, const json::Json& v) -> Status {
        switch (i) {
            case 0:
                return assign(args.name, read_text(v));
            case 1:
                return read(v, args.edit);
            default:
                // null: the page knows no driver profile for the edit.
                if (v.is_null()) {
                    return {};
                }
                // The optional is filled with an empty text first, then assigned. If the value is
                // not a string that empty text stays behind, but decode_record discards the whole
                // record on failure.
                return assign(args.profile.emplace(), read_text(v));
        }
    });
    // A bitset string is read with its last character as bit 0, so "100" sets bit 2 and makes only
    // `profile` optional. Leaving it out and sending null have the same effect.
    return require(seen, names, std::bitset<3>("100"));
}

Status read(const json::Json& value, RenameArgs& args) {
    static constexpr Names<2> names = {"file", "name"};
    const auto seen = read_object(value, names, [&](std::size_t i, const json::Json& v) -> Status {
        // Both members are texts, so the position only chooses which field is filled.
        return assign(i == 0 ? args.file : args.name, read_text(v));
    });
    return require(seen, names);
}

Status read(const json::Json& value, DeleteArgs& args) {
    static constexpr Names<1> names = {"file"};
    // Even a single member goes through read_object, which keeps the handling of unknown and
    // repeated names the same for all records.
    const auto seen =
        read_object(value, names, [&](std::size_t /*i*/, const json::Json& v) -> Status {
            return assign(args.file, read_text(v));
        });
    return require(seen, names);
}

Status read(const json::Json& value, RestoreArgs& args) {
    static constexpr Names<1> names = {"trash"};
    const auto seen =
        read_object(value, names, [&](std::size_t /*i*/, const json::Json& v) -> Status {
            return assign(args.trash, read_text(v));
        });
    return require(seen, names);
}

Status read(const json::Json& value, PreviewArgs& args) {
    static constexpr Names<3> names = {"file", "slot", "range"};
    const auto seen = read_object(value, names, [&](std::size_t i, const json::Json& v) -> Status {
        switch (i) {
            case 0:
                // null: the last-applied record.
                if (v.is_null()) {
                    return {};
                }
                return assign(args.file.emplace(), read_text(v));
            case 1:
                return assign(args.slot, read_index(v));
            default:
                return assign(args.range, read_number(v));
        }
    });
    // Bit 2 is `range`, the one member that may be left out. `file` may be null but has to be
    // present, so a message without it fails.
    return require(seen, names, std::bitset<3>("100"));
}

Status read(const json::Json& value, EditorArgs& args) {
    static constexpr Names<4> names = {"slot", "edit", "vertical", "range"};
    const auto seen = read_object(value, names, [&](std::size_t i, const json::Json& v) -> Status {
        switch (i) {
            case 0:
                return assign(args.slot, read_index(v));
            case 1:
                return read(v, args.edit);
            case 2:
                return assign(args.vertical, read_bool(v));
            default:
                return assign(args.range, read_number(v));
        }
    });
    // Bits 2 and 3 excuse `vertical` and `range`, which then keep the values the record started
    // with. `slot` and `edit` stay mandatory.
    return require(seen, names, std::bitset<4>("1100"));
}

// A negative index decodes, as any 32-bit integer does. The config must be complete, since the
// Device overload excuses no member.
Status read(const json::Json& value, DeviceArgs& args) {
    static constexpr Names<2> names = {"index", "config"};
    const auto seen = read_object(value, names, [&](std::size_t i, const json::Json& v) -> Status {
        return i == 0 ? assign(args.index, read_int32(v)) : read(v, args.config);
    });
    return require(seen, names);
}

Status read(const json::Json& value, Start& start) {
    static constexpr Names<1> names = {"slot"};
    const auto seen =
        read_object(value, names, [&](std::size_t /*i*/, const json::Json& v) -> Status {
            return assign(start.slot, read_index(v));
        });
    return require(seen, names);
}

Status read(const json::Json& value, RawModeArgs& raw) {
    static constexpr Names<1> names = {"enabled"};
    const auto seen =
        read_object(value, names, [&](std::size_t /*i*/, const json::Json& v) -> Status {
            return assign(raw.enabled, read_bool(v));
        });
    return require(seen, names);
}

// Reads id and op; `args` is left where it is, so the caller can take it
// without copying a large value.
Status read_envelope(const json::Json& value, Call& call, const json::Json*& args) {
    static constexpr Names<3> names = {"id", "op", "args"};
    const auto seen = read_object(value, names, [&](std::size_t i, const json::Json& v) -> Status {
        switch (i) {
            case 0:
                return assign(call.id, read_uint32(v));
            case 1:
                return assign(call.op, read_text(v));
            default:
                // Points into the caller's tree and is valid only as long as that tree. A written
                // null still gives a non-null pointer to a null value; only a call without `args`
                // leaves the pointer null.
                args = &v;
                return {};
        }
    });
    return require(seen, names, std::bitset<3>("100"));
}

// Used when a Call is decoded from a value someone else owns. That value is const, so the
// arguments are copied here; decode_call owns its tree and avoids the copy.
Status read(const json::Json& value, Call& call) {
    const json::Json* args = nullptr;
    if (auto status = read_envelope(value, call, args); !status) {
        return status;
    }
    if (args != nullptr) {
        call.args = *args;
    }
    return {};
}

}  // namespace

// Fills a local record and returns it only on success, so callers never see a half-read one. The
// read overload for a record must be declared above this template for the call to find it.
template <class Record>
Result<Record> decode_record(const json::Json& value) {
    Record record;
    if (auto status = read(value, record); !status) {
        return failure(std::move(status.error()));
    }
    return record;
}

template <class Record>
Result<Record> decode_args(const json::Json& args) {
    auto record = decode_record<Record>(args);
    if (!record) {
        return failure(std::string(texts::bad_args));
    }
    return record;
}

// The length is tested before parsing, so an overlong message costs no parse: 1048575 bytes are
// accepted, 1048576 are not.
Result<Call> decode_call(std::string_view text) {
    if (text.size() > max_call_bytes) {
        return failure("message longer than " + std::to_string(max_call_bytes) + " bytes");
    }
    auto json = json::parse_json(text);
    if (!json) {
        return failure(std::move(json.error()));
    }
    Call call;
    const json::Json* args = nullptr;
    if (auto status = read_envelope(*json, call, args); !status) {
        return failure(std::move(status.error()));
    }
    // Casting away const is defined because the tree is a non-const local. The move empties that
    // part of it, so nothing may read `args` or the tree afterwards.
    if (args != nullptr) {
        // The tree is ours, so its args value is moved out rather than copied.
        call.args = std::move(const_cast<json::Json&>(*args));
    }
    return call;
}

// The templates are defined in this source file, so other sources can link only to the records
// instantiated here. A new record needs a read overload above and a line in this list.
#define KELVANE_WIRE_RECORD(Record)                                         \
    template Result<Record> decode_record<Record>(const json::Json& value); \
    template Result<Record> decode_args<Record>(const json::Json& args);

KELVANE_WIRE_RECORD(Call)
KELVANE_WIRE_RECORD(EditorArgs)
KELVANE_WIRE_RECORD(Preset)
KELVANE_WIRE_RECORD(SaveArgs)
KELVANE_WIRE_RECORD(RenameArgs)
KELVANE_WIRE_RECORD(DeleteArgs)
KELVANE_WIRE_RECORD(RestoreArgs)
KELVANE_WIRE_RECORD(PreviewArgs)
KELVANE_WIRE_RECORD(DeviceArgs)
KELVANE_WIRE_RECORD(Start)
KELVANE_WIRE_RECORD(RawModeArgs)
KELVANE_WIRE_RECORD(Edit)
KELVANE_WIRE_RECORD(Axis)
KELVANE_WIRE_RECORD(Device)

#undef KELVANE_WIRE_RECORD

}  // namespace kelvane::wire
