// Kelvane's entry point: start the window and its event loop; on a start-up
// failure show the failure dialog. The exit code is 0 in every case.

#include <memory>

#include "app/core.hpp"
#include "desktop/startup.hpp"

int main() {
    if (auto ran = kelvane::desktop::run(kelvane::app::make_core()); !ran) {
        kelvane::desktop::show_startup_error(ran.error());
    }
    return 0;
}
