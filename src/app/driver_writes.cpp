#include "app/driver_writes.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/base_image.hpp"
#include "app/commit.hpp"
#include "app/driver_state.hpp"
#include "app/texts.hpp"
#include "model/conversion.hpp"
#include "model/edit_checks.hpp"
#include "storage/data_folder.hpp"
#include "storage/library.hpp"

namespace kelvane::app {
namespace {

// The warning of an apply: why the edit was not recorded, if it was not.
std::optional<std::string> record(const model::Edit& edit) {
    const auto folder = storage::data_folder();
    if (!folder) {
        return folder.error();
    }
    if (auto recorded = storage::record_last_applied(*folder, edit); !recorded) {
        return recorded.error();
    }
    return std::nullopt;
}

}  // namespace

Result<json::JsonText> apply(AppState& state, const wire::EditorArgs& args) {
    auto image = on_base_image(state.live, [&](const driver::ConfigImage& base) {
        return model::apply_edit(base, args.slot, args.edit);
    });
    if (!image) {
        return failure(image.error());
    }
    if (auto committed = commit_image(state, std::move(*image)); !committed) {
        return failure(committed.error());
    }
    const std::optional<std::string> warning = record(args.edit);
    return encoded_apply_reply(state, warning);
}

Result<json::JsonText> undo(AppState& state) {
    if (!state.undo) {
        return failure(texts::nothing_to_undo);
    }
    if (!state.live) {
        return failure(texts::not_connected);
    }
    if (auto committed = commit_image(state, state.undo->restore(*state.live)); !committed) {
        return failure(committed.error());
    }
    // One level only: the configuration just left is not kept for a redo.
    state.undo.reset();
    return encoded_state(state);
}

Result<json::JsonText> device_apply(AppState& state, const wire::DeviceArgs& args) {
    auto image = on_base_image(state.live, [&](const driver::ConfigImage& base) {
        return model::set_device(base, args.index, args.config);
    });
    if (!image) {
        return failure(image.error());
    }
    if (auto committed = commit_image(state, std::move(*image)); !committed) {
        return failure(committed.error());
    }
    return encoded_state(state);
}

Result<json::JsonText> raw_mode(AppState& state, const wire::RawModeArgs& args) {
    if (!state.source) {
        return failure(texts::no_pass);
    }
    if (!state.live) {
        return failure(texts::not_connected);
    }
    auto image = model::set_original(*state.live, state.source->device_index, args.enabled);
    if (!image) {
        return failure(image.error());
    }
    calibration::SourceRecord source = *state.source;
    if (auto committed = commit_image(state, std::move(*image)); !committed) {
        return failure(committed.error());
    }
    // The commit dropped the measured mouse; it is the same mouse, now with
    // the new switch, so the page can show the new state.
    source.original = args.enabled;
    state.source = source;
    return encoded_state(state);
}

}  // namespace kelvane::app
