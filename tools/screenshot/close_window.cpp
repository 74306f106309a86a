// Asks every top-level window of a process to close, as a window manager does
// when the user clicks the close button (WM_DELETE_WINDOW). ./run.sh closes
// Kelvane with it under Xvfb, where no window manager runs.
//
//   kelvane-close-window PID

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

// Returns 2 for wrong usage, 1 when the display can't be opened or no window matched, and 0 once
// at least one window was sent the request. It doesn't wait for the windows to close.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvane-close-window PID\n");
        return 2;
    }
    const long pid = std::strtol(argv[1], nullptr, 10);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "kelvane-close-window: cannot open the display\n");
        return 1;
    }
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Looks only at the root's direct children. With no window manager to wrap them in frames,
    // these are the applications' own top-level windows.
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    int closed = 0;
    for (unsigned i = 0; i < count; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long rest = 0;
        unsigned char* data = nullptr;
        // Xlib hands back 32-bit property items as an array of long, even where long has 64 bits,
        // hence the cast to long*.
        if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &rest, &data) == Success &&
            data != nullptr && items == 1 && *reinterpret_cast<long*>(data) == pid) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            // A WM_PROTOCOLS message carries the protocol's atom in its first item and a timestamp
            // in the second.
            event.xclient.data.l[0] = static_cast<long>(delete_window);
            event.xclient.data.l[1] = CurrentTime;
            // With an empty event mask the server delivers the event to the client that created
            // the window, whatever events that client selected.
            XSendEvent(display, children[i], False, NoEventMask, &event);
            ++closed;
        }
        // Freed outside the match, since a window of another process also returns data.
        if (data != nullptr) {
            XFree(data);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    // Closing the display also flushes the requests still queued, so the close messages are sent
    // before the program ends.
    XCloseDisplay(display);
    if (closed == 0) {
        std::fprintf(stderr, "kelvane-close-window: no window of process %ld\n", pid);
        return 1;
    }
    return 0;
}
