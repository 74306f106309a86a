/*
 * Shows a start-up failure in a modal GTK error box, or on standard error when no display can be
 * opened.
 */
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop/startup.hpp"
#include "desktop/texts.hpp"

namespace kelvane::desktop {

void show_startup_error(std::string_view detail) {
    const std::string text = texts::startup_failed(detail);
    // GTK may not be initialised yet; gtk_init_check reports failure by its result, where gtk_init
    // would end the process.
    if (gdk_display_get_default() == nullptr && !gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Kelvane");
    if (std::getenv("KELVANE_TRACE") != nullptr) {
        std::fprintf(stderr, "kelvane: dialog %s\n", text.c_str());
    }
    // Blocks in a nested main loop until the user responds.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace kelvane::desktop
