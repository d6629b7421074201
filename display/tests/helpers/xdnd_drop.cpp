// Drops files on a top-level window of another program the way a file
// manager does, through the X drag-and-drop protocol (version 5):
//   xdnd_drop TITLE FILE...
// on the X display of $DISPLAY. The window is the first one titled TITLE
// that takes drops. Prints "dropped" and exits 0 once the target has taken
// the files; 1 when it did not within ten seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Interned once in main and handed by reference to every helper, so each protocol and property
// name is looked up only once per run.
struct Atoms {
  Atom aware, enter, position, status, drop, finished, selection, copy, uriList, name, utf8;
};

// Prefers the UTF-8 _NET_WM_NAME, reading up to 1024 32-bit units; for 8-bit data, count is the
// byte count. When that is absent or empty, it falls back to the legacy name from XFetchName. It
// returns an empty string when the window has neither.
std::string TitleOf(Display* d, Window w, const Atoms& a) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, a.name, 0, 1024, False, a.utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (out.empty()) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
      out = name;
      XFree(name);
    }
  }
  return out;
}

// A window counts as a drop target when its XdndAware property exists with at least one item; the
// version stored in it is not compared. The data is freed whether or not anything was read.
bool TakesDrops(Display* d, Window w, const Atoms& a) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool aware = XGetWindowProperty(d, w, a.aware, 0, 1, False, AnyPropertyType, &type,
                                        &format, &count, &after, &data) == Success &&
                     count > 0;
  if (data)
    XFree(data);
  return aware;
}

// Depth-first search in XQueryTree's child order. Depth 0 is the root, which is never matched
// itself. Windows down to depth 5 are tested, so a titled window nested inside a few parent
// windows is still reached. The first match ends the whole search.
Window Find(Display* d, Window w, const std::string& title, const Atoms& a, int depth) {
  if (depth > 0 && TitleOf(d, w, a) == title && TakesDrops(d, w, a))
    return w;
  if (depth > 4)
    return 0;
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n))
    return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i)
    found = Find(d, children[i], title, a, depth + 1);
  if (children)
    XFree(children);
  return found;
}

// Sends a format-32 ClientMessage of five longs with an empty event mask, so it reaches the client
// that created the target window. XFlush pushes it out at once, because main polls instead of
// blocking.
void Send(Display* d, Window target, Atom type, const long (&data)[5]) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = d;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  for (int i = 0; i < 5; ++i)
    e.xclient.data.l[i] = data[i];
  XSendEvent(d, target, False, NoEventMask, &e);
  XFlush(d);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: xdnd_drop TITLE FILE...\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xdnd_drop: no X display\n");
    return 2;
  }
  Atoms a{XInternAtom(d, "XdndAware", False),       XInternAtom(d, "XdndEnter", False),
          XInternAtom(d, "XdndPosition", False),    XInternAtom(d, "XdndStatus", False),
          XInternAtom(d, "XdndDrop", False),        XInternAtom(d, "XdndFinished", False),
          XInternAtom(d, "XdndSelection", False),   XInternAtom(d, "XdndActionCopy", False),
          XInternAtom(d, "text/uri-list", False),   XInternAtom(d, "_NET_WM_NAME", False),
          XInternAtom(d, "UTF8_STRING", False)};
  std::string uris;
  for (int i = 2; i < argc; ++i)
    uris += std::string("file://") + argv[i] + "\r\n";

  const Window root = DefaultRootWindow(d);
  // One ten-second budget covers both finding the window and the whole drop exchange.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  Window target = 0;
  // The target may not exist yet, so the search repeats. XSync makes a round trip between tries.
  while (!(target = Find(d, root, argv[1], a, 0)) && std::chrono::steady_clock::now() < deadline)
    XSync(d, False);
  if (!target) {
    std::fprintf(stderr, "xdnd_drop: no window \"%s\" takes drops\n", argv[1]);
    return 1;
  }
  XWindowAttributes at;
  XGetWindowAttributes(d, target, &at);
  int x = 0, y = 0;
  Window child;
  // The drop point is the target's centre in root coordinates. For example, a 200 x 100 window at
  // root (10, 20) gives (110, 70).
  XTranslateCoordinates(d, target, root, at.width / 2, at.height / 2, &x, &y, &child);

  // This 1 x 1 window is never mapped. Its id, sent as l[0] of every message, is where the target
  // replies, and it owns XdndSelection so that it receives the SelectionRequest.
  const Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, a.selection, source, CurrentTime);
  const long self = static_cast<long>(source);
  // l[1] carries version 5 in its top byte. Its bit 0 is clear, so the single type in l[2] is the
  // whole list offered.
  Send(d, target, a.enter, {self, 5L << 24, static_cast<long>(a.uriList), 0, 0});
  // x goes in the high 16 bits and y in the low 16, so (110, 70) packs to 0x006E0046; the
  // requested action is copy.
  const long position[5] = {self, 0, (static_cast<long>(x) << 16) | (y & 0xFFFF), CurrentTime,
                            static_cast<long>(a.copy)};
  Send(d, target, a.position, position);
  bool dropped = false;
  auto nextPosition = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < deadline) {
    // XPending does not block, so position resends and the deadline still run while no event has
    // come in.
    if (!XPending(d)) {
      // A target that has not answered yet is asked again.
      if (!dropped && std::chrono::steady_clock::now() > nextPosition) {
        Send(d, target, a.position, position);
        nextPosition = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      }
      struct timespec nap = {0, 5 * 1000 * 1000};
      nanosleep(&nap, nullptr);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ClientMessage && e.xclient.message_type == a.status && !dropped) {
      // Bit 0 of XdndStatus l[1] means the target accepts. Only the first accepting status sends
      // the drop; a refusal leaves positions being resent.
      if (e.xclient.data.l[1] & 1) {
        Send(d, target, a.drop, {self, 0, CurrentTime, 0, 0});
        dropped = true;
      }
    } else if (e.type == ClientMessage && e.xclient.message_type == a.finished) {
      std::printf("dropped\n");
      std::fflush(stdout);
      XCloseDisplay(d);
      return 0;
    } else if (e.type == SelectionRequest) {
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.display = d;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      // Left as None, the reply refuses every conversion except the uri list.
      reply.xselection.property = None;
      if (r.target == a.uriList) {
        // A requestor that names no property gets the data under the target atom instead.
        const Atom property = r.property != None ? r.property : r.target;
        XChangeProperty(d, r.requestor, property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uris.data()),
                        static_cast<int>(uris.size()));
        reply.xselection.property = property;
      }
      // SelectionNotify tells the requestor that the property now holds the data, or that it was
      // refused.
      XSendEvent(d, r.requestor, False, NoEventMask, &reply);
      XFlush(d);
    }
  }
  std::fprintf(stderr, "xdnd_drop: the window did not take the files\n");
  XCloseDisplay(d);
  return 1;
}
