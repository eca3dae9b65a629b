/*
 * Plays the user and the window manager for a test over its own connection to the X server.
 * Windows are found by title and process among the root's children, then driven by their id: input
 * goes out as XTest events, close requests and file drops as client messages. The input methods
 * end in a sync, so the server has handled the event when they return; how the program reacts has
 * to be waited for, through a title or a screenshot. The free functions at the end chain these
 * calls into walks through the game's screens.
 */
#include "support/x_display.h"

#include <cctype>
#include <stdexcept>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

XDisplay::XDisplay()
{
    display = XOpenDisplay(nullptr);
    // Throwing here means no object exists without a connection, so the other methods and the
    // destructor use the display unchecked.
    if (display == nullptr) {
        throw std::runtime_error("no X display: run the tests through ./test.sh");
    }
}

XDisplay::~XDisplay() { XCloseDisplay(display); }

// XSync sends the buffered requests and waits until the server has processed them; False keeps
// events already queued, which drop_files reads.
void XDisplay::sync() { XSync(display, False); }

namespace {
int window_pid(Display* display, Window window)
{
    // True asks for the atom without creating it: if no client has ever interned the name, no
    // window can carry the property.
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
    if (pid_atom == None) {
        return 0;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    int pid = 0;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr) {
        if (count == 1 && format == 32) {
            // Xlib returns format 32 items as longs, which take 8 bytes on 64-bit Linux, so the
            // value is read as an unsigned long and then narrowed.
            pid = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
        }
        XFree(data);
    }
    return pid;
}
} // namespace

std::string XDisplay::title(Window window)
{
    char* name = nullptr;
    std::string result;
    // A window without a name gives an empty string, which only an empty prefix or an empty
    // expected title matches.
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        result = name;
        XFree(name);
    }
    return result;
}

bool XDisplay::wait_for_title(Window window, const std::string& expected, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The title is read before the clock, so even a zero timeout checks it once.
    while (title(window) != expected) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::optional<Window> XDisplay::find_window(const std::string& title_prefix, int pid)
{
    Window root_return = 0, parent_return = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::optional<Window> found;
    // Only direct children of the root are looked at, not windows nested inside them. The server
    // lists them bottom to top, so of several matches the lowest in the stack wins.
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count) == 0) {
        return found;
    }
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
            continue;
        }
        // Searching backwards from position 0 can match only at the start: "Zyndra" finds "Zyndra
        // - Results", but "Results" does not.
        if (title(children[i]).rfind(title_prefix, 0) != 0) {
            continue;
        }
        // A pid of 0 turns this test off. A window that states no process counts as 0, so it never
        // matches a real pid.
        if (pid != 0 && window_pid(display, children[i]) != pid) {
            continue;
        }
        found = children[i];
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

std::optional<Window> XDisplay::wait_for_window(const std::string& title_prefix, int pid,
                                                std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The clock is tested first here, so a zero timeout returns nothing without a search.
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto window = find_window(title_prefix, pid)) {
            return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

std::pair<int, int> XDisplay::screen_size()
{
    return {DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
}

std::pair<int, int> XDisplay::size(Window window)
{
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    return {attributes.width, attributes.height};
}

void XDisplay::move_pointer(Window window, int x, int y)
{
    // With no source window the pointer moves from wherever it is; x and y count from the target
    // window's top left corner.
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    sync();
}

void XDisplay::press_button(unsigned int button)
{
    // The event names no window: the server delivers it by the pointer's position, so call
    // move_pointer first.
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    sync();
}

void XDisplay::release_button(unsigned int button)
{
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    sync();
}

void XDisplay::click(unsigned int button)
{
    press_button(button);
    release_button(button);
}

void XDisplay::key(const char* key_name, bool press)
{
    // The name is a keysym name such as "Return" or "Down". Only the key itself is sent, without
    // modifiers, and it goes where the keyboard focus is.
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key_name));
    XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
    sync();
}

void XDisplay::tap_key(const char* key_name)
{
    key(key_name, true);
    key(key_name, false);
}

void XDisplay::close_window(Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the message to the client that created the window,
    // which then decides for itself whether to close.
    XSendEvent(display, window, False, NoEventMask, &event);
    sync();
}

Screenshot XDisplay::capture(Window window)
{
    const auto [w, h] = size(window);
    XImage* image =
        XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr) {
        throw std::runtime_error("cannot read the window's pixels");
    }
    Screenshot shot{w, h, {}};
    shot.pixels.reserve(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // The shifts expect eight bits per channel with red on top: 0xff40a0 becomes 255, 64,
            // 160.
            shot.pixels.push_back({static_cast<int>((p & image->red_mask) >> 16),
                                   static_cast<int>((p & image->green_mask) >> 8),
                                   static_cast<int>(p & image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return shot;
}

namespace {

// A path as a file URI, every byte outside the unreserved set %-encoded.
std::string file_uri(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Unsigned bytes keep isalnum's argument valid and the hex index within 0 to 15. A space,
    // 0x20, becomes %20.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

} // namespace

bool XDisplay::drop_files(Window target, int x, int y, const std::vector<std::string>& paths,
                          std::chrono::milliseconds timeout)
{
    const auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
    const Atom xdnd_selection = atom("XdndSelection");
    const Atom uri_list = atom("text/uri-list");
    std::string payload;
    for (const std::string& path : paths) {
        // In text/uri-list every line ends with CR LF, the last one too.
        payload += file_uri(path) + "\r\n";
    }

    // The drag's source: a window of our own that owns the selection the drop is read from.
    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, xdnd_selection, source, CurrentTime);
    const auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    };
    int root_x = 0, root_y = 0;
    Window child = 0;
    // The position message carries root coordinates, so the window's point is translated first.
    XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);

    // Version 5, one type offered in the message itself.
    send("XdndEnter", 5L << 24, static_cast<long>(uri_list), None, None);
    // x fills the upper 16 bits and y the lower: 300, 200 is sent as 0x012C00C8.
    send("XdndPosition", 0, (static_cast<long>(root_x) << 16) | root_y, CurrentTime,
         static_cast<long>(atom("XdndActionCopy")));

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool accepted = false;
    bool dropped = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // XNextEvent blocks on an empty queue, so it is called only when an event is pending;
        // otherwise the deadline could pass unnoticed.
        if (XPending(display) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus")) {
            accepted = (event.xclient.data.l[1] & 1) != 0;
            if (!accepted) {
                break;
            }
            // The target may report its status more than once, but the drop is sent only for the
            // first acceptance.
            if (!dropped) {
                send("XdndDrop", 0, CurrentTime, 0, 0);
                dropped = true;
            }
        } else if (event.type == SelectionRequest) {
            // The window reads the dropped files' list from our selection.
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor it was refused; it is replaced only once the list has been
            // written, for the one type offered.
            reply.xselection.property = None;
            if (request.target == uri_list) {
                XChangeProperty(display, request.requestor, request.property, uri_list, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(payload.data()),
                                static_cast<int>(payload.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished")) {
            // Destroying the source gives up the selection, so it has to live until the target
            // says it has finished reading.
            XDestroyWindow(display, source);
            XFlush(display);
            return true;
        }
    }
    XDestroyWindow(display, source);
    XFlush(display);
    return false;
}

void select_first_library_row(XDisplay& x, Window window)
{
    x.move_pointer(window, 100, 450);
    // GLFW drops a press of the key just pressed when the server gives both the same time: a pause.
    for (int i = 0; i < 4; ++i) {
        x.tap_key("Down");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool through_results_to_song_select(XDisplay& x, Window window)
{
    // Return is pressed only once the results title shows, so that it does not land on the screen
    // before.
    if (!x.wait_for_title(window, "Zyndra - Results", std::chrono::seconds(20))) {
        return false;
    }
    x.tap_key("Return");
    return x.wait_for_title(window, "Zyndra - Song Select", std::chrono::seconds(20));
}

bool open_song_select(XDisplay& x, Window window)
{
    // Drawn means more than 50 near-white pixels among the 320 by 48 where a label belongs, at
    // coordinates that hold for a window 1600 wide.
    const auto menu_drawn = [&] {
        const Screenshot shot = x.capture(window);
        return shot.width == 1600 &&
               shot.count(40, 802, 360, 850, [](const Rgb& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }) > 50;
    };
    // The pauses add up to 10 seconds at most. The click follows in either case, and the title
    // wait decides the result.
    for (int i = 0; i < 200 && !menu_drawn(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    x.move_pointer(window, 200, 400);
    x.click(1);
    return x.wait_for_title(window, "Zyndra - Song Select", std::chrono::seconds(20));
}
