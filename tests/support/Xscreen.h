#pragma once
// The X server as a user meets it on a real display (tools/check-display.sh):
// how the window manager stacks the program's windows (the root window's
// _NET_CLIENT_LIST_STACKING, bottom to top, which openbox keeps), which
// window holds the keyboard (the server's input focus: where the user's next
// key goes, whatever Qt believes) and a mouse click at a place on the
// screen, sent through the server's XTEST extension, so that it reaches
// whatever window the user sees there and not the widget a test names: a
// click at the button of a dialog hidden under another window lands on that
// other window. libX11 and libXtst are loaded at run time (x11-utils, which
// the display tests need, depends on both); Available() is false without
// them or without a display.

#include <QPoint>
#include <QWidget>

#include <dlfcn.h>

#include <vector>

class TXScreen {
public:
    TXScreen()
    {
        x11_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11_ == nullptr || xtst_ == nullptr) return;
        Load(x11_, "XOpenDisplay", OpenDisplay);
        Load(x11_, "XCloseDisplay", CloseDisplay);
        Load(x11_, "XSync", Sync);
        Load(x11_, "XDefaultRootWindow", DefaultRootWindow);
        Load(x11_, "XInternAtom", InternAtom);
        Load(x11_, "XGetWindowProperty", GetWindowProperty);
        Load(x11_, "XFree", Free);
        Load(x11_, "XGetInputFocus", GetInputFocus);
        Load(xtst_, "XTestFakeMotionEvent", FakeMotion);
        Load(xtst_, "XTestFakeButtonEvent", FakeButton);
        if (OpenDisplay && CloseDisplay && Sync && DefaultRootWindow && InternAtom && GetWindowProperty && Free &&
            GetInputFocus && FakeMotion && FakeButton)
            display_ = OpenDisplay(nullptr);
    }
    ~TXScreen()
    {
        if (display_ != nullptr) CloseDisplay(display_);
        // The libraries stay loaded: the program's own X connection uses libX11.
    }
    TXScreen(const TXScreen&) = delete;
    TXScreen& operator=(const TXScreen&) = delete;

    bool Available() const { return display_ != nullptr; }

    // The client windows the window manager manages, bottom to top.
    std::vector<unsigned long> Stacking() const
    {
        std::vector<unsigned long> windows;
        if (!Available()) return windows;
        const unsigned long atom = InternAtom(display_, "_NET_CLIENT_LIST_STACKING", 0);
        unsigned long type = 0, count = 0, after = 0;
        int format = 0;
        unsigned char* data = nullptr;
        constexpr unsigned long XA_WINDOW = 33;
        if (GetWindowProperty(display_, DefaultRootWindow(display_), atom, 0, 4096, 0, XA_WINDOW, &type, &format,
                              &count, &after, &data) == 0 &&
            data != nullptr) {
            // Xlib hands 32-bit items over as longs.
            if (format == 32) {
                const auto* items = reinterpret_cast<const unsigned long*>(data);
                windows.assign(items, items + count);
            }
            Free(data);
        }
        return windows;
    }
    // The place of a window in the stacking, 0 at the bottom; -1 while the
    // window manager does not manage it.
    int StackingIndex(const QWidget& window) const
    {
        const std::vector<unsigned long> stacking = Stacking();
        for (std::size_t i = 0; i < stacking.size(); ++i)
            if (stacking[i] == window.winId()) return static_cast<int>(i);
        return -1;
    }

    // The window that holds the server's input focus (0 for none).
    unsigned long InputFocus() const
    {
        if (!Available()) return 0;
        unsigned long window = 0;
        int revertTo = 0;
        Sync(display_, 0);
        GetInputFocus(display_, &window, &revertTo);
        // PointerRoot (1) names no window of ours either.
        return window > 1 ? window : 0;
    }

    // Moves the pointer to a place on the screen (global coordinates) and
    // presses and releases a button there (1 left, 3 right).
    void Click(QPoint at, unsigned button = 1) const
    {
        if (!Available()) return;
        FakeMotion(display_, -1, at.x(), at.y(), 0);
        FakeButton(display_, button, 1, 0);
        FakeButton(display_, button, 0, 0);
        Sync(display_, 0);
    }

private:
    template <typename Function>
    static void Load(void* library, const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(dlsym(library, name));
    }

    // Xlib's types: a display is opaque, windows and atoms are XIDs.
    using Display = void;
    Display* (*OpenDisplay)(const char*) = nullptr;
    int (*CloseDisplay)(Display*) = nullptr;
    int (*Sync)(Display*, int) = nullptr;
    unsigned long (*DefaultRootWindow)(Display*) = nullptr;
    unsigned long (*InternAtom)(Display*, const char*, int) = nullptr;
    int (*GetWindowProperty)(Display*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                             int*, unsigned long*, unsigned long*, unsigned char**) = nullptr;
    int (*Free)(void*) = nullptr;
    int (*GetInputFocus)(Display*, unsigned long*, int*) = nullptr;
    int (*FakeMotion)(Display*, int, int, int, unsigned long) = nullptr;
    int (*FakeButton)(Display*, unsigned, int, unsigned long) = nullptr;

    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    Display* display_ = nullptr;
};
