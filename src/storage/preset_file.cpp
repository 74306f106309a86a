/*
 * Turns a preset into indented JSON text and puts it on disk so that the target name appears with
 * its whole content or not at all. The text is built by nested writers that append to one shared
 * string, each told the depth of the line it starts on. Saving makes the folder, clears old
 * leftovers, writes and flushes a randomly named temporary file beside the target, closes it and
 * then moves it into place. An early return on that path destroys the temporary's owner, which
 * removes the file.
 */
#include "storage/preset_file.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json_writer.hpp"
#include "storage/file_port.hpp"
#include "storage/texts.hpp"
#include "wire/fields.hpp"

namespace kelvane::storage {
namespace {

// Shortest decimal digits and exponent that read back to the same value,
// laid out as plain decimals where that stays short (1.0, 0.001, 12345.5)
// and with an exponent otherwise (1e-7, 1.5e300).
template <class Float>
std::string number_text(Float value) {
    // JSON has no spelling for infinity or NaN.
    if (!std::isfinite(value)) {
        return "null";
    }
    // Ample room: the longest shortest form of a double takes 24 characters, such as
    // -1.2345678901234567e-308.
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));

    // text is [-]d[.ddd]e(+|-)xx
    const bool negative = text.front() == '-';
    const std::size_t e = text.find('e');
    std::string digits;
    // Keeps the significant digits alone, without sign and point: -1.23455e+04 gives "123455".
    for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over. Reading the exponent as a
    // number also drops its padding: "-07" becomes -7.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);

    const int length = static_cast<int>(digits.size());
    const int point = exponent + 1;  // digits before the decimal point
    // The longest run of digits before the point that is still written plainly; as a double, 1e15
    // has 16 and stays plain, 1e16 has 17 and gets an exponent.
    constexpr int max_point = sizeof(Float) == 4 ? 13 : 16;
    std::string out = negative ? "-" : "";
    // Whole numbers: zeros fill up to the point, and ".0" marks the value as a decimal. 1200 has
    // digits "12" and point 4, giving "1200.0"; zero gives "0.0".
    if (point >= length && point <= max_point) {
        out += digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
    } else if (point > 0 && point <= max_point) {
        // The point falls inside the digits: "123455" with point 5 gives "12345.5".
        out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
               digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        // Here -point is the number of zeros after the decimal point: 0.001 has exponent -3 and
        // point -2, so two zeros precede the "1". The smallest exponent written this way is -5.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        // Appended piece by piece: g++ 12 misreads `"." + string` in
        // optimised builds as an overlapping copy.
        out += digits.front();
        // A single digit gets no point, so 1e-7 stays "1e-7" rather than "1.e-7".
        if (length > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += std::to_string(exponent);
    }
    return out;
}

// The file escapes strings exactly as the page's JSON does.
std::string string_text(std::string_view value) {
    std::string out;
    json::append_json_string(out, value);
    return out;
}

// Members of one object, each on its own line.
class PrettyObject {
  public:
    // Writes the opening brace at once. There is no destructor to write the closing one, so
    // close() must be called after the last member.
    PrettyObject(std::string& out, int depth) : out_(out), depth_(depth) { out_ += "{"; }

    // The value goes in as it is, so it must already be JSON text; strings pass through
    // string_text first.
    void member(std::string_view name, const std::string& value) {
        open(name);
        out_ += value;
    }

    // Opens a nested value on the member's line.
    void open(std::string_view name) {
        // The comma is written ahead of each member after the first, so none trails before the
        // closing brace.
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        indent(out_, depth_ + 1);
        out_ += string_text(name) + ": ";
    }

    // The brace lines up with the line that opened the object, and no newline follows it.
    void close() {
        out_ += "\n";
        indent(out_, depth_);
        out_ += "}";
    }

    static void indent(std::string& out, int depth) {
        out.append(static_cast<std::size_t>(2 * depth), ' ');
    }

  private:
    std::string& out_;
    int depth_;
    bool first_ = true;
};

std::string bool_text(bool value) {
    return value ? "true" : "false";
}

// Each point becomes an array of input and output, one number per line. `depth` is that of the
// line the opening bracket lands on, since the caller has already written the member's name there.
void write_points(std::string& out, const std::vector<model::Point>& points, int depth) {
    if (points.empty()) {
        out += "[]";
        return;
    }
    out += "[";
    bool first = true;
    for (const model::Point& point : points) {
        out += first ? "\n" : ",\n";
        first = false;
        PrettyObject::indent(out, depth + 1);
        out += "[\n";
        PrettyObject::indent(out, depth + 2);
        out += number_text(point.input) + ",\n";
        PrettyObject::indent(out, depth + 2);
        out += number_text(point.output) + "\n";
        PrettyObject::indent(out, depth + 1);
        out += "]";
    }
    out += "\n";
    PrettyObject::indent(out, depth);
    out += "]";
}

// The key table sets both the names and their order in the file; the switch only picks the value.
// Modes are stored as their underlying integers, so renumbering those enums would change what
// existing files mean.
void write_axis(std::string& out, const model::Axis& axis, int depth) {
    PrettyObject object(out, depth);
    for (const auto& key : wire::fields::axis_keys) {
        switch (key.part) {
            case wire::fields::AxisPart::mode:
                object.member(key.name, std::to_string(std::to_underlying(axis.mode)));
                break;
            case wire::fields::AxisPart::gain:
                object.member(key.name, bool_text(axis.gain));
                break;
            case wire::fields::AxisPart::cap_mode:
                object.member(key.name, std::to_string(std::to_underlying(axis.cap_mode)));
                break;
            case wire::fields::AxisPart::param:
                // key.index selects a pointer to member from the engine's table, and that field's
                // type decides which number_text is used.
                object.member(key.name,
                              number_text(axis.params.*engine::param_fields[key.index].member));
                break;
            case wire::fields::AxisPart::points:
                object.open(key.name);
                write_points(out, axis.points, depth + 1);
                break;
        }
    }
    object.close();
}

// Same scheme as write_axis, with the two axes nested one level deeper.
void write_edit(std::string& out, const model::Edit& edit, int depth) {
    PrettyObject object(out, depth);
    for (const auto& key : wire::fields::edit_keys) {
        switch (key.part) {
            case wire::fields::EditPart::x:
                object.open(key.name);
                write_axis(out, edit.x, depth + 1);
                break;
            case wire::fields::EditPart::y:
                object.open(key.name);
                write_axis(out, edit.y, depth + 1);
                break;
            case wire::fields::EditPart::number:
                object.member(key.name,
                              number_text(edit.*engine::profile_number_fields[key.index].member));
                break;
            case wire::fields::EditPart::whole:
                object.member(key.name, bool_text(edit.whole));
                break;
        }
    }
    object.close();
}

// The temporary file: removed when its owner's scope ends unless it was
// moved into place.
class TemporaryFile {
  public:
    // Takes over both handles; copying is deleted because a second owner would close and remove
    // the same file again.
    TemporaryFile(std::filesystem::path path, file_port::Temporary handles)
        : path_(std::move(path)), file_(handles.file), hold_(handles.hold) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (file_) {
            static_cast<void>(file_port::close_file(*file_));
        }
        if (!kept_) {
            file_port::remove_file(path_);
        }
        // Released last, after the removal: no other writer takes a living
        // file for a dead one's leftover.
        file_port::release_hold(hold_);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // Valid only until close(), which empties the optional.
    [[nodiscard]] file_port::Native file() const { return *file_; }
    // Closes now and reports the error, if any.
    [[nodiscard]] std::expected<void, OsError> close() {
        // The handle is forgotten before the close is tried, so the destructor does not close it a
        // second time even when this reports an error.
        return file_port::close_file(*std::exchange(file_, std::nullopt));
    }
    // To be called once the move has succeeded. The old name is then free for another writer,
    // whose file the destructor could otherwise remove.
    void keep() { kept_ = true; }

  private:
    std::filesystem::path path_;
    std::optional<file_port::Native> file_;
    file_port::Native hold_;
    bool kept_ = false;
};

// Six characters out of 62 give about 57 billion names, so collisions are rare; the bound just
// keeps the loop finite.
constexpr int max_name_draws = 100;
constexpr std::string_view temporary_prefix = ".tmp";
constexpr std::size_t temporary_suffix_size = 6;
constexpr std::string_view temporary_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A save finishes within moments; a temporary file this old was left by a
// writer that died.
constexpr auto stale_after = std::chrono::minutes(1);

// Must match the names create_temporary makes, or leftovers are missed or foreign files
// considered: ".tmpA1b2C3" fits, ".tmp-backup" does not.
bool is_temporary_name(std::string_view name) {
    return name.size() == temporary_prefix.size() + temporary_suffix_size &&
           name.starts_with(temporary_prefix) &&
           name.find_first_not_of(temporary_alphabet, temporary_prefix.size()) ==
               std::string_view::npos;
}

// Removes the temporary files that writers killed mid-save left behind. A
// living writer holds its file from creation to the move, so only a stale
// file that nobody holds goes.
void remove_stale_temporaries(const std::filesystem::path& folder) {
    const auto entries = file_port::list_folder(folder);
    // Cleaning up is a courtesy: a folder that cannot be listed does not stop the save.
    if (!entries) {
        return;
    }
    for (const std::filesystem::path& path : *entries) {
        if (is_temporary_name(path.filename().string())) {
            file_port::remove_abandoned(path, stale_after);
        }
    }
}

std::string random_suffix(std::mt19937& random) {
    // Both bounds are inclusive, hence the size less one.
    std::uniform_int_distribution<std::size_t> pick(0, temporary_alphabet.size() - 1);
    std::string suffix;
    for (std::size_t i = 0; i < temporary_suffix_size; ++i) {
        suffix.push_back(temporary_alphabet[pick(random)]);
    }
    return suffix;
}

// The file is made in the target's own folder, so the later move stays a rename within one
// directory. The owner comes in a unique_ptr because it can be neither copied nor moved.
Result<std::unique_ptr<TemporaryFile>> create_temporary(const std::filesystem::path& folder) {
    std::mt19937 random(std::random_device{}());
    OsError error;
    for (int draw = 0; draw < max_name_draws; ++draw) {
        std::filesystem::path path =
            folder / (std::string(temporary_prefix) + random_suffix(random));
        auto created = file_port::create_temporary(path);
        if (created) {
            return std::make_unique<TemporaryFile>(std::move(path), *created);
        }
        error = std::move(created.error().error);
        // Only a name already taken is worth another draw; other errors, such as a denied
        // permission, end the loop. The last error is the one reported.
        if (created.error().kind != file_port::CreateFailure::exists) {
            break;
        }
    }
    return failure(texts::storage_failed(os_error_text(error)));
}

}  // namespace

// Absent extras are left out rather than written as null.
std::string preset_file_text(const model::Preset& preset, const FileExtras& extras) {
    std::string out;
    PrettyObject object(out, 0);
    object.member("name", string_text(preset.name));
    object.open("edit");
    write_edit(out, preset.edit, 1);
    if (extras.profile) {
        object.member("profile", string_text(*extras.profile));
    }
    if (extras.saved) {
        object.member("saved", std::to_string(*extras.saved));
    }
    object.close();
    return out;
}

kelvane::Status write_preset_file(const std::filesystem::path& path, const model::Preset& preset,
                                  bool replace, const FileExtras& extras) {
    const std::filesystem::path folder = path.parent_path();
    if (const auto made = file_port::create_folders(folder); !made) {
        return failure(texts::storage_failed(os_error_text(made.error())));
    }
    remove_stale_temporaries(folder);
    auto created = create_temporary(folder);
    if (!created) {
        return failure(created.error());
    }
    // `created` keeps ownership until the function returns, so the returns below all run the
    // destructor.
    TemporaryFile& temporary = **created;

    // The content is flushed before the move, so a crash cannot leave the final name on a
    // half-written file.
    if (const auto written =
            file_port::write_and_flush(temporary.file(), preset_file_text(preset, extras));
        !written) {
        return failure(texts::storage_failed(os_error_text(written.error())));
    }
    // Closing can still report a write error, so it is checked while the target is untouched. The
    // hold stays in place until the destructor, after the move.
    if (const auto closed = temporary.close(); !closed) {
        return failure(texts::storage_failed(os_error_text(closed.error())));
    }

    const auto moved = file_port::move_into_place(temporary.path(), path, replace);
    // A taken name gets its own message, so the caller can tell it from a storage fault.
    if (!moved && moved.error().kind == file_port::MoveFailure::exists) {
        return failure(std::string(texts::exists));
    }
    if (!moved) {
        return failure(texts::storage_failed(std::string(texts::persist_failed) +
                                             os_error_text(moved.error().error)));
    }
    temporary.keep();
    // The rename lives in the folder's entry, which needs its own flush. It returns nothing, so
    // the save counts as done either way.
    file_port::flush_folder(folder);
    return {};
}

}  // namespace kelvane::storage
