// Test helper for the end-to-end check: finds the shown top-level X11 window with a given title.
//   x11_window info  <title>   prints "size <w>x<h> min <w>x<h>" (window size and size hints)
//   x11_window close <title>   asks the window to close, as a window manager's close button does
// Exits 1 when no such window exists.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Titled and shown: the toolkit also gives its hidden leader window the application's name.
bool hasTitle(Display* d, Window w, const std::string& title) {
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable) return false;
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool match = title == name;
    XFree(name);
    return match;
  }
  return false;
}

Window findWindow(Display* d, Window under, const std::string& title, int depth = 0) {
  if (hasTitle(d, under, title)) return under;
  if (depth > 3) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, under, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = findWindow(d, children[i], title, depth + 1);
  if (children) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11_window info|close <title>\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x11_window: no display\n");
    return 2;
  }
  const Window w = findWindow(d, DefaultRootWindow(d), argv[2]);
  if (!w) {
    std::fprintf(stderr, "x11_window: no window titled %s\n", argv[2]);
    XCloseDisplay(d);
    return 1;
  }
  if (std::strcmp(argv[1], "info") == 0) {
    XWindowAttributes attrs{};
    XGetWindowAttributes(d, w, &attrs);
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(d, w, &hints, &supplied);
    const bool hasMin = (hints.flags & PMinSize) != 0;
    std::printf("size %dx%d min %dx%d\n", attrs.width, attrs.height, hasMin ? hints.min_width : 0,
                hasMin ? hints.min_height : 0);
  } else {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
  }
  XCloseDisplay(d);
  return 0;
}
