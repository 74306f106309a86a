// The `library` operation on a folder of 100 and 1,000 saved profiles, as
// the page calls it: every file listed, read, decoded and encoded into the
// reply, nothing cached. Also the listing alone, without the reply, and a
// delete with its restore. The files are the program's own, one in ten
// with a 64-point lookup table.

#include <benchmark/benchmark.h>

#include <string>

#include "app/app_state.hpp"
#include "app/dispatch.hpp"
#include "storage/data_folder.hpp"
#include "storage/library.hpp"
#include "storage/preset_name.hpp"
#include "storage/profile_changes.hpp"
#include "support/temp_folder.hpp"

namespace kelvane {
namespace {

model::Edit edit_for(int i) {
    model::Edit edit;
    edit.sensitivity = 1 + 0.001 * i;
    edit.rotation = 0.01 * (i % 300);
    if (i % 10 == 0) {
        edit.x.mode = model::Mode::lookup;
        for (int k = 0; k < 64; ++k) {
            edit.x.points.push_back(
                {2.0F * static_cast<float>(k), 1.0F + 0.01F * static_cast<float>(k)});
        }
    } else {
        edit.x.mode = model::Mode::natural;
        edit.x.params.offset = 2;
    }
    return edit;
}

// A data folder holding `count` saved profiles, made once per size.
class Folder {
  public:
    explicit Folder(int count) {
        folder_ = *storage::data_folder();
        for (int i = 0; i < count; ++i) {
            const auto saved = storage::save_preset(folder_, "Профиль игры " + std::to_string(i),
                                                    edit_for(i), "Мышь " + std::to_string(i % 7));
            if (!saved) {
                error_ = saved.error();
                return;
            }
        }
    }
    [[nodiscard]] const std::filesystem::path& path() const { return folder_; }
    [[nodiscard]] const std::string& error() const { return error_; }

  private:
    test::TempFolder temp_{test::TempFolder::Env::isolated};
    std::filesystem::path folder_;
    std::string error_;
};

void library_call(benchmark::State& state) {
    const Folder folder(static_cast<int>(state.range(0)));
    if (!folder.error().empty()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    app::AppState app_state;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto reply = app::dispatch(app_state, "library", json::Json());
        if (!reply) {
            state.SkipWithError(reply.error().c_str());
            return;
        }
        bytes = reply->text.size();
        benchmark::DoNotOptimize(reply->text.data());
    }
    state.counters["reply_bytes"] = static_cast<double>(bytes);
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}

void listing_alone(benchmark::State& state) {
    const Folder folder(static_cast<int>(state.range(0)));
    if (!folder.error().empty()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    for (auto _ : state) {
        const auto entries = storage::list_library(folder.path());
        if (!entries) {
            state.SkipWithError(entries.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(entries->data());
    }
}

// One delete and its undo among 1,000 files: what the page's snack bar does.
void delete_and_restore(benchmark::State& state) {
    const Folder folder(static_cast<int>(state.range(0)));
    if (!folder.error().empty()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    const std::string file = storage::profile_file_name("Профиль игры 500");
    for (auto _ : state) {
        const auto trash = storage::delete_profile(folder.path(), file);
        if (!trash || !storage::restore_profile(folder.path(), *trash)) {
            state.SkipWithError("delete or restore failed");
            return;
        }
    }
}

BENCHMARK(library_call)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(listing_alone)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(delete_and_restore)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvane
