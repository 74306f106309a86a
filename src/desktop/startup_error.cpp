/*
 * Builds the start-up failure message around a given detail and shows it in a modal GTK error box,
 * falling back to standard error without a display.
 */
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop/startup.hpp"

namespace kelvane::desktop {

std::string startup_error_text(std::string_view detail) {
    return "Не удалось открыть Kelvane. Проверьте установку Microsoft Edge WebView2 Runtime.\n\n" +
           std::string(detail);
}

void show_startup_error(std::string_view detail) {
    const std::string text = startup_error_text(detail);
    if (gdk_display_get_default() == nullptr && !gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    // The text goes through "%s", so a percent sign in the detail is shown as it is.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Kelvane");
    // Being set is enough: even an empty value turns the trace on.
    if (std::getenv("KELVANE_TRACE") != nullptr) {
        std::fprintf(stderr, "kelvane: dialog %s\n", text.c_str());
    }
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace kelvane::desktop
