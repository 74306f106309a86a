#include "storage/library.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "driver/config_image.hpp"
#include "storage/data_folder.hpp"
#include "storage/file_port.hpp"
#include "storage/preset_file.hpp"
#include "storage/preset_name.hpp"
#include "storage/texts.hpp"
#include "wire/decode.hpp"
#include "wire/edit_checks.hpp"
#include "wire/utf16.hpp"

namespace kelvane::storage {
namespace {

constexpr const char* profiles_folder = "profiles";
constexpr const char* last_applied_file = "last-applied.json";

// The extension after the last dot is exactly "json", and the dot does not
// start the name.
bool is_profile_file(const std::string& name) {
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
    std::ranges::sort(files, [](const auto& a, const auto& b) {
        return a.filename().string() < b.filename().string();
    });
    return files;
}

// A file name is outside bytes: the page gets it as valid UTF-8.
std::string shown_path(const std::filesystem::path& path) {
    // The native bytes on POSIX; on Windows the UTF-16 name converted.
    const std::u8string text = path.u8string();
    return wire::valid_utf8({reinterpret_cast<const char*>(text.data()), text.size()});
}

Result<std::string> read_file(const std::filesystem::path& path) {
    auto content = file_port::read_file(path);
    if (!content && content.error().kind == file_port::ReadFailure::not_regular) {
        return failure(texts::file_failed(shown_path(path), texts::not_regular));
    }
    if (!content) {
        return failure(texts::storage_failed(os_error_text(content.error().error)));
    }
    return std::move(*content);
}

Result<wire::Preset> read_preset(const std::filesystem::path& path) {
    const auto content = read_file(path);
    if (!content) {
        return failure(content.error());
    }
    return decode_preset_file(path, *content);
}

}  // namespace

Result<wire::Preset> decode_preset_file(const std::filesystem::path& path,
                                        std::string_view content) {
    auto fault = [&path](const std::string& reason) {
        return failure(texts::file_failed(shown_path(path), reason));
    };
    const auto json = wire::parse_json(content);
    if (!json) {
        return fault(json.error());
    }
    auto preset = wire::decode_record<wire::Preset>(*json);
    if (!preset) {
        return fault(preset.error());
    }
    return preset;
}

Result<std::vector<wire::Preset>> list_presets(const std::filesystem::path& folder) {
    auto files = profile_files(folder);
    if (!files) {
        return failure(files.error());
    }
    const std::filesystem::path last_applied = folder / last_applied_file;
    std::error_code error;
    if (std::filesystem::exists(last_applied, error)) {
        files->insert(files->begin(), last_applied);
    }
    std::vector<wire::Preset> presets;
    for (const auto& path : *files) {
        auto preset = read_preset(path);
        if (!preset) {
            return failure(preset.error());
        }
        presets.push_back(std::move(*preset));
    }
    return presets;
}

kelvane::Status save_preset(const std::filesystem::path& folder, std::string_view name,
                            const wire::Edit& edit) {
    auto trimmed = checked_name(name);
    if (!trimmed) {
        return failure(trimmed.error());
    }
    // Only an edit the driver would take as a profile is stored, whatever
    // the driver holds now.
    if (auto checked = wire::apply_edit(driver::default_image(), 0, edit); !checked) {
        return failure(checked.error());
    }
    const std::filesystem::path path =
        folder / profiles_folder / ("p-" + name_key(*trimmed) + ".json");
    return write_preset_file(path, wire::Preset{.name = std::move(*trimmed), .edit = edit}, false);
}

kelvane::Status record_last_applied(const std::filesystem::path& folder, const wire::Edit& edit) {
    return write_preset_file(
        folder / last_applied_file,
        wire::Preset{.name = std::string(texts::last_applied_name), .edit = edit}, true);
}

kelvane::Status save(const wire::Json& args) {
    const auto preset = wire::decode_args<wire::Preset>(args);
    if (!preset) {
        return failure(preset.error());
    }
    const auto folder = data_folder();
    if (!folder) {
        return failure(folder.error());
    }
    return save_preset(*folder, preset->name, preset->edit);
}

Result<std::vector<wire::Preset>> library() {
    const auto folder = data_folder();
    if (!folder) {
        return failure(folder.error());
    }
    return list_presets(*folder);
}

}  // namespace kelvane::storage
