/*
 * Stores named edits as JSON files in a folder, and lists and reads them back together with the
 * record of the last applied edit. save, library and preview_profile find the data folder and hand
 * it to functions that take the folder as an argument. Reading goes from the file's bytes through
 * the JSON parser to the preset, and then to optional extras whose faults are ignored. A file that
 * is missing when it is read is skipped by a listing but reported as not found by a single read.
 */
#include "storage/library.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>

#include "driver/config_image.hpp"
#include "model/edit_checks.hpp"
#include "storage/data_folder.hpp"
#include "storage/file_port.hpp"
#include "storage/preset_file.hpp"
#include "storage/preset_name.hpp"
#include "storage/texts.hpp"
#include "text/utf8.hpp"
#include "wire/decode.hpp"
#include "wire/encode.hpp"

namespace kelvane::storage {
namespace {

// Lies directly in the data folder, beside the profiles folder, so the listing of profile files
// does not pick it up.
constexpr const char* last_applied_file = "last-applied.json";
// Far beyond any date, and exact as a double in the page.
constexpr std::int64_t max_saved = (std::int64_t{1} << 53) - 1;

// The extension after the last dot is exactly "json", and the dot does not
// start the name.
bool is_profile_file(const std::string& name) {
    // "a.json" passes; ".json", "a.JSON" and "a.json.tmp" do not.
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 &&
           name.compare(dot + 1, std::string::npos, "json") == 0;
}

Result<std::vector<std::filesystem::path>> profile_files(const std::filesystem::path& folder) {
    auto entries = file_port::list_folder(folder / profiles_folder);
    if (!entries) {
        return failure(texts::storage_failed(os_error_text(entries.error())));
    }
    std::vector<std::filesystem::path> files;
    for (std::filesystem::path& entry : *entries) {
        if (is_profile_file(entry.filename().string())) {
            files.push_back(std::move(entry));
        }
    }
    // The folder listing has no set order, so sorting by file name keeps the library's order the
    // same from one call to the next.
    std::ranges::sort(files, [](const auto& a, const auto& b) {
        return a.filename().string() < b.filename().string();
    });
    return files;
}

// A file name is outside bytes: the page gets it as valid UTF-8.
std::string shown_path(const std::filesystem::path& path) {
    // The native bytes on POSIX; on Windows the UTF-16 name converted.
    const std::u8string text = path.u8string();
    return text::valid_utf8({reinterpret_cast<const char*>(text.data()), text.size()});
}

// Callers deal with `missing` before they come here, because it means something different to each
// of them.
std::string read_failure(const std::filesystem::path& path, const file_port::ReadError& error) {
    if (error.kind == file_port::ReadFailure::not_regular) {
        return texts::file_failed(shown_path(path), texts::not_regular);
    }
    return texts::storage_failed(os_error_text(error.error));
}

// Nothing for a file that went since the folder was listed: another copy of
// the program deleted or renamed it.
Result<std::optional<LibraryEntry>> read_entry(const std::filesystem::path& path,
                                               bool saved_profile) {
    auto content = file_port::read_file(path);
    if (!content && content.error().kind == file_port::ReadFailure::missing) {
        return std::nullopt;
    }
    if (!content) {
        return failure(read_failure(path, content.error()));
    }
    auto decoded = decode_profile_file(path, content->bytes);
    if (!decoded) {
        return failure(decoded.error());
    }
    const std::string file = path.filename().string();
    // `file` is the name by which read_profile can open the entry again. It stays empty for the
    // last-applied record and for a file whose name breaks the naming rule, though both are still
    // listed. The time stored in the file wins over the modification time, which a copy or a sync
    // may change.
    return std::optional(LibraryEntry{
        .preset = std::move(decoded->preset),
        .file = saved_profile && is_profile_file_name(file) ? std::optional(file) : std::nullopt,
        .profile = std::move(decoded->extras.profile),
        .saved = decoded->extras.saved.value_or(ms_since_1970(content->modified)),
    });
}

// The one member `name` of `object`, if it is there exactly once.
const json::Json* only_member(const json::Json::Object& object, std::string_view name) {
    const json::Json* found = nullptr;
    for (const json::JsonMember& member : object) {
        if (member.key == name) {
            if (found != nullptr) {
                return nullptr;
            }
            found = &member.value;
        }
    }
    return found;
}

// Never fails: a member that is absent, repeated or of the wrong type leaves its extra empty, and
// the preset stays readable.
FileExtras file_extras(const json::Json& file) {
    FileExtras extras;
    const json::Json::Object* object = file.object();
    if (object == nullptr) {
        return extras;
    }
    if (const json::Json* profile = only_member(*object, "profile");
        profile != nullptr && profile->string() != nullptr) {
        extras.profile = *profile->string();
    }
    // Negative, fractional and too large numbers are ignored, and read_entry then falls back to
    // the file's modification time. The bound check also keeps the cast to a signed integer in
    // range.
    if (const json::Json* saved = only_member(*object, "saved");
        saved != nullptr && saved->number() != nullptr &&
        saved->number()->form == json::JsonNumber::Form::unsigned_integer &&
        saved->number()->unsigned_value <= static_cast<std::uint64_t>(max_saved)) {
        extras.saved = static_cast<std::int64_t>(saved->number()->unsigned_value);
    }
    return extras;
}

}  // namespace

std::int64_t ms_since_1970(std::chrono::system_clock::time_point time) {
    // Drops any part below a millisecond.
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

Result<ProfileFile> decode_profile_file(const std::filesystem::path& path,
                                        std::string_view content) {
    // Puts the file's path in front of the reason, so the user can tell which file is at fault.
    auto fault = [&path](const std::string& reason) {
        return failure(texts::file_failed(shown_path(path), reason));
    };
    const auto json = json::parse_json(content);
    if (!json) {
        return fault(json.error());
    }
    auto preset = wire::decode_record<model::Preset>(*json);
    if (!preset) {
        return fault(preset.error());
    }
    // The extras come from the same parsed JSON, once the preset itself has been accepted.
    return ProfileFile{std::move(*preset), file_extras(*json)};
}

Result<model::Preset> decode_preset_file(const std::filesystem::path& path,
                                         std::string_view content) {
    auto decoded = decode_profile_file(path, content);
    if (!decoded) {
        return failure(decoded.error());
    }
    return std::move(decoded->preset);
}

// The last-applied record comes first, then the profiles by file name. One file that cannot be
// read or decoded fails the whole listing; only a file that has vanished is left out.
Result<std::vector<LibraryEntry>> list_library(const std::filesystem::path& folder) {
    auto files = profile_files(folder);
    if (!files) {
        return failure(files.error());
    }
    std::vector<LibraryEntry> entries;
    // One more than the profile files, for the last-applied record.
    entries.reserve(files->size() + 1);
    const std::filesystem::path last_applied = folder / last_applied_file;
    std::error_code error;
    // The error_code overload does not throw; when the check itself fails it returns false and the
    // record is left out.
    if (std::filesystem::exists(last_applied, error)) {
        files->insert(files->begin(), last_applied);
    }
    for (const auto& path : *files) {
        // The flag is false for the last-applied record alone, which therefore gets no file name.
        auto entry = read_entry(path, path != last_applied);
        if (!entry) {
            return failure(entry.error());
        }
        if (*entry) {
            entries.push_back(std::move(**entry));
        }
    }
    return entries;
}

// The library without file names, profile names and times, in the same order and with the same
// failures.
Result<std::vector<model::Preset>> list_presets(const std::filesystem::path& folder) {
    auto entries = list_library(folder);
    if (!entries) {
        return failure(entries.error());
    }
    std::vector<model::Preset> presets;
    presets.reserve(entries->size());
    for (LibraryEntry& entry : *entries) {
        presets.push_back(std::move(entry.preset));
    }
    return presets;
}

// No `file` means the last-applied record. A given name must pass the naming rule before it is
// joined to the folder, so a name that breaks it never reaches the file system and is reported as
// not found.
Result<model::Preset> read_profile(const std::filesystem::path& folder,
                                   const std::optional<std::string>& file) {
    if (file && !is_profile_file_name(*file)) {
        return failure(std::string(texts::not_found));
    }
    const std::filesystem::path path =
        file ? folder / profiles_folder / *file : folder / last_applied_file;
    auto content = file_port::read_file(path);
    if (!content && content.error().kind == file_port::ReadFailure::missing) {
        return failure(std::string(texts::not_found));
    }
    if (!content) {
        return failure(read_failure(path, content.error()));
    }
    return decode_preset_file(path, content->bytes);
}

kelvane::Status save_preset(const std::filesystem::path& folder, std::string_view name,
                            const model::Edit& edit, const std::optional<std::string>& profile) {
    // The trimmed name is used from here on, both for the file name and inside the preset.
    auto trimmed = checked_name(name);
    if (!trimmed) {
        return failure(trimmed.error());
    }
    // Only an edit the driver would take as a profile is stored, whatever
    // the driver holds now.
    if (auto checked = model::apply_edit(driver::default_image(), 0, edit); !checked) {
        return failure(checked.error());
    }
    // Must be built before the next statement, which moves the trimmed name into the preset.
    const std::filesystem::path path = folder / profiles_folder / profile_file_name(*trimmed);
    return write_preset_file(
        path, model::Preset{.name = std::move(*trimmed), .edit = edit}, false,
        FileExtras{.profile = profile, .saved = ms_since_1970(std::chrono::system_clock::now())});
}

// Uses a fixed file and a fixed preset name, so there is no name to check, and passes no profile
// name or save time.
kelvane::Status record_last_applied(const std::filesystem::path& folder, const model::Edit& edit) {
    return write_preset_file(
        folder / last_applied_file,
        model::Preset{.name = std::string(texts::last_applied_name), .edit = edit}, true);
}

namespace {

// Writes the keys in alphabetical order. `file` and `profile` are always present, as null when the
// entry has none, so a reader need not handle absent keys.
void write(json::JsonWriter& out, const LibraryEntry& entry) {
    out.begin_object();
    out.key("edit");
    wire::write(out, entry.preset.edit);
    out.key("file");
    entry.file ? out.string(*entry.file) : out.null();
    out.key("name");
    out.string(entry.preset.name);
    out.key("profile");
    // The profile name was read from a file, so it is made valid UTF-8 before it goes out.
    entry.profile ? out.string(text::valid_utf8(*entry.profile)) : out.null();
    out.key("saved");
    out.integer(entry.saved);
    out.end_object();
}

}  // namespace

json::JsonText encode_library(std::span<const LibraryEntry> entries) {
    json::JsonWriter out;
    // A rough size per entry to limit regrowth while writing: 10 entries reserve 12000.
    out.reserve(entries.size() * 1200);
    out.begin_array();
    for (const LibraryEntry& entry : entries) {
        write(out, entry);
    }
    out.end_array();
    return out.take();
}

// Fails before any check of the name or the edit when there is no data folder.
kelvane::Status save(const wire::SaveArgs& args) {
    const auto folder = data_folder();
    if (!folder) {
        return failure(folder.error());
    }
    return save_preset(*folder, args.name, args.edit, args.profile);
}

Result<json::JsonText> library() {
    const auto folder = data_folder();
    if (!folder) {
        return failure(folder.error());
    }
    const auto entries = list_library(*folder);
    if (!entries) {
        return failure(entries.error());
    }
    // An empty library is a success and encodes as an empty array.
    return encode_library(*entries);
}

Result<model::Preset> preview_profile(const wire::PreviewArgs& args) {
    const auto folder = data_folder();
    if (!folder) {
        return failure(folder.error());
    }
    // Passes the optional file name on, so a request without one previews the last-applied record.
    return read_profile(*folder, args.file);
}

}  // namespace kelvane::storage
