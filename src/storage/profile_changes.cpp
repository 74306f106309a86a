#include "storage/profile_changes.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>

#include "storage/data_folder.hpp"
#include "storage/file_port.hpp"
#include "storage/library.hpp"
#include "storage/preset_file.hpp"
#include "storage/preset_name.hpp"
#include "storage/texts.hpp"
#include "wire/decode.hpp"

namespace kelvane::storage {
namespace {

constexpr std::string_view trash_folder = ".trash";
constexpr auto keep_deleted = std::chrono::hours(24);
constexpr int max_name_draws = 100;
constexpr std::size_t tag_size = 6;
constexpr std::string_view tag_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string os_failure(const OsError& error) {
    return texts::storage_failed(os_error_text(error));
}

// A trash entry: "<ms since 1970 of the deletion>-<6 letters or digits>-"
// and the profile's file name.
struct TrashEntry {
    std::int64_t deleted;
    std::string_view file;
};

std::optional<TrashEntry> parse_trash_entry(std::string_view name) {
    std::int64_t deleted = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), deleted);
    if (error != std::errc{} || end == name.data() || deleted < 0) {
        return std::nullopt;
    }
    std::string_view rest = name.substr(static_cast<std::size_t>(end - name.data()));
    if (rest.size() < tag_size + 2 || rest.front() != '-' || rest[tag_size + 1] != '-' ||
        rest.substr(1, tag_size).find_first_not_of(tag_alphabet) != std::string_view::npos) {
        return std::nullopt;
    }
    rest.remove_prefix(tag_size + 2);
    if (!is_profile_file_name(rest)) {
        return std::nullopt;
    }
    return TrashEntry{deleted, rest};
}

std::string trash_entry_name(std::int64_t deleted, std::string_view file, std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> pick(0, tag_alphabet.size() - 1);
    std::string name = std::to_string(deleted) + "-";
    for (std::size_t i = 0; i < tag_size; ++i) {
        name.push_back(tag_alphabet[pick(random)]);
    }
    return name + "-" + std::string(file);
}

// Deleted files kept longer than a day go.
void remove_old_entries(const std::filesystem::path& trash) {
    const auto entries = file_port::list_folder(trash);
    if (!entries) {
        return;
    }
    const std::int64_t now = ms_since_1970(std::chrono::system_clock::now());
    const std::int64_t keep =
        std::chrono::duration_cast<std::chrono::milliseconds>(keep_deleted).count();
    for (const std::filesystem::path& path : *entries) {
        const auto entry = parse_trash_entry(path.filename().string());
        if (entry && now - entry->deleted > keep) {
            file_port::remove_file(path);
        }
    }
}

// Moves profiles/`file` into the trash: its entry's name. Of two programs
// moving the same file exactly one succeeds; the other finds it gone.
Result<std::string> move_to_trash(const std::filesystem::path& profiles, std::string_view file) {
    const std::filesystem::path trash = profiles / trash_folder;
    if (const auto made = file_port::create_folders(trash); !made) {
        return failure(os_failure(made.error()));
    }
    std::mt19937 random(std::random_device{}());
    const std::int64_t now = ms_since_1970(std::chrono::system_clock::now());
    for (int draw = 0; draw < max_name_draws; ++draw) {
        std::string entry = trash_entry_name(now, file, random);
        const auto moved = file_port::move_into_place(profiles / file, trash / entry, false);
        if (moved) {
            file_port::flush_folder(trash);
            file_port::flush_folder(profiles);
            return entry;
        }
        switch (moved.error().kind) {
            case file_port::MoveFailure::exists:
                continue;
            case file_port::MoveFailure::missing:
                return failure(std::string(texts::not_found));
            case file_port::MoveFailure::failed:
                return failure(os_failure(moved.error().error));
        }
    }
    return failure(texts::storage_failed("no free name in " + trash.filename().string()));
}

// Puts a trash entry back where it came from; false when the name has been
// taken again meanwhile (the entry then stays in the trash).
bool move_back(const std::filesystem::path& profiles, const std::string& entry,
               std::string_view file) {
    const bool moved =
        file_port::move_into_place(profiles / trash_folder / entry, profiles / file, false)
            .has_value();
    file_port::flush_folder(profiles);
    return moved;
}

// What the move to the trash took is the content the rename read: the file
// is never rewritten in place, so equal bytes are the same profile. Else it
// was deleted and saved anew meanwhile, and goes back untouched.
kelvane::Status check_taken(const std::filesystem::path& profiles, const std::string& entry,
                            std::string_view file, const std::string& read) {
    const auto taken = file_port::read_file(profiles / trash_folder / entry);
    if (taken && taken->bytes == read) {
        return {};
    }
    move_back(profiles, entry, file);
    return failure(std::string(texts::not_found));
}

// The name changes, the key does not: the file is taken aside, checked and
// written anew under the same name.
Result<std::string> respell(const std::filesystem::path& profiles, std::string_view file,
                            const std::string& read, const ProfileFile& renamed) {
    const auto entry = move_to_trash(profiles, file);
    if (!entry) {
        return failure(entry.error());
    }
    if (auto same = check_taken(profiles, *entry, file, read); !same) {
        return failure(same.error());
    }
    if (auto written = write_preset_file(profiles / file, renamed.preset, false, renamed.extras);
        !written) {
        // Another copy of the program saved this name in the moment between:
        // its profile keeps the name, this one stays in the trash.
        move_back(profiles, *entry, file);
        return failure(written.error());
    }
    file_port::remove_file(profiles / trash_folder / *entry);
    return std::string(file);
}

}  // namespace

Result<std::string> rename_profile(const std::filesystem::path& folder, std::string_view file,
                                   std::string_view name) {
    auto trimmed = checked_name(name);
    if (!trimmed) {
        return failure(trimmed.error());
    }
    if (!is_profile_file_name(file)) {
        return failure(std::string(texts::not_found));
    }
    const std::filesystem::path profiles = folder / profiles_folder;
    auto content = file_port::read_file(profiles / file);
    if (!content && content.error().kind == file_port::ReadFailure::missing) {
        return failure(std::string(texts::not_found));
    }
    if (!content) {
        return failure(os_failure(content.error().error));
    }
    auto decoded = decode_profile_file(profiles / file, content->bytes);
    if (!decoded) {
        return failure(decoded.error());
    }
    // The date it was saved stays with the profile.
    ProfileFile renamed{
        .preset = model::Preset{.name = *trimmed, .edit = std::move(decoded->preset.edit)},
        .extras = std::move(decoded->extras),
    };
    renamed.extras.saved = renamed.extras.saved.value_or(ms_since_1970(content->modified));

    std::string target = profile_file_name(*trimmed);
    if (target == file) {
        if (decoded->preset.name == *trimmed) {
            return target;
        }
        return respell(profiles, file, content->bytes, renamed);
    }
    // The new file first: should anything fail from here on, the profile
    // is at worst there twice, never lost.
    if (auto written = write_preset_file(profiles / target, renamed.preset, false, renamed.extras);
        !written) {
        return failure(written.error());
    }
    const auto entry = move_to_trash(profiles, file);
    if (!entry && entry.error() == texts::not_found) {
        // Deleted or renamed by another copy meanwhile: that one kept it too.
        return target;
    }
    if (!entry) {
        return failure(entry.error());
    }
    if (check_taken(profiles, *entry, file, content->bytes)) {
        file_port::remove_file(profiles / trash_folder / *entry);
    }
    return target;
}

Result<std::string> delete_profile(const std::filesystem::path& folder, std::string_view file) {
    if (!is_profile_file_name(file)) {
        return failure(std::string(texts::not_found));
    }
    const std::filesystem::path profiles = folder / profiles_folder;
    remove_old_entries(profiles / trash_folder);
    return move_to_trash(profiles, file);
}

kelvane::Status restore_profile(const std::filesystem::path& folder, std::string_view trash) {
    const auto entry = parse_trash_entry(trash);
    if (!entry) {
        return failure(std::string(texts::not_in_trash));
    }
    const std::filesystem::path profiles = folder / profiles_folder;
    const auto moved =
        file_port::move_into_place(profiles / trash_folder / trash, profiles / entry->file, false);
    if (!moved) {
        switch (moved.error().kind) {
            case file_port::MoveFailure::exists:
                return failure(std::string(texts::restore_taken));
            case file_port::MoveFailure::missing:
                return failure(std::string(texts::not_in_trash));
            case file_port::MoveFailure::failed:
                return failure(os_failure(moved.error().error));
        }
    }
    file_port::flush_folder(profiles);
    return {};
}

Result<json::JsonText> rename(const wire::RenameArgs& args) {
    const auto folder = data_folder();
    if (!folder) {
        return failure(folder.error());
    }
    const auto file = rename_profile(*folder, args.file, args.name);
    if (!file) {
        return failure(file.error());
    }
    json::JsonWriter out;
    out.begin_object();
    out.key("file");
    out.string(*file);
    out.end_object();
    return out.take();
}

Result<json::JsonText> remove(const wire::DeleteArgs& args) {
    const auto folder = data_folder();
    if (!folder) {
        return failure(folder.error());
    }
    const auto entry = delete_profile(*folder, args.file);
    if (!entry) {
        return failure(entry.error());
    }
    json::JsonWriter out;
    out.begin_object();
    out.key("trash");
    out.string(*entry);
    out.end_object();
    return out.take();
}

kelvane::Status restore(const wire::RestoreArgs& args) {
    const auto folder = data_folder();
    if (!folder) {
        return failure(folder.error());
    }
    return restore_profile(*folder, args.trash);
}

}  // namespace kelvane::storage
