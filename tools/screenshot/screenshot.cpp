// Saves the whole X screen as a PNG: the window tests and ./run.sh look at
// the real window with it.
//
//   kelvane-screenshot OUT.png

#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvane-screenshot OUT.png\n");
        return 2;
    }
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "kelvane-screenshot: cannot open the display\n");
        return 1;
    }
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                   gdk_window_get_height(root));
    if (pixbuf == nullptr) {
        std::fprintf(stderr, "kelvane-screenshot: cannot read the screen\n");
        return 1;
    }
    GError* error = nullptr;
    const gboolean saved = gdk_pixbuf_save(pixbuf, argv[1], "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        std::fprintf(stderr, "kelvane-screenshot: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    return 0;
}
