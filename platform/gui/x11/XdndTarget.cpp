/*
 * Turns a file drag from another X client into calls on a DropReceiver. Messages come in through
 * handleEvent: an enter records the source and whether it offers text/uri-list, the first position
 * asks for that list, and listArrived parses it when the SelectionNotify comes. Until then the
 * status reply and a drop are held back as flags, then carried out in that order. A leave, a drop,
 * a new enter, the timeout in tick and detach all go through reset, which clears the state of one
 * drag. attach has to run first, since handleEvent takes nothing without a display.
 */
#include "platform/gui/x11/XdndTarget.h"

#include <X11/Xatom.h>

#include <cstring>

#include <unistd.h>

#include "platform/gui/x11/SteadyMs.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/XdndMessage.h"

namespace VSTGUI::x11 {

namespace {

// Answers -1 for anything that is not a hex digit, so percentDecode can tell a broken escape from
// the digit 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool percentDecode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // Both digits must be present: in "/a%4" the percent is at index 2 of 4 characters, 2 + 2
        // reaches the size, and the whole string is refused.
        if (i + 2 >= in.size()) return false;
        const int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        const char c = (char)(hi * 16 + lo);
        if (c == 0) return false; // a path cannot hold NUL
        out += c;
        // Lands on the second digit; the loop's own step then moves past it.
        i += 2;
    }
    return true;
}

bool isLocalHost(const std::string& host) {
    if (host.empty() || host == "localhost") return true;
    // Zero-filled and offered one byte short, so the name stays terminated even if the system cuts
    // it.
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 && host == name;
}

// One URI line to a local path, or false.
bool fileUriToPath(const std::string& uri, std::string& path) {
    static const char scheme[] = "file:";
    if (uri.size() < 6 || strncasecmp(uri.c_str(), scheme, 5) != 0) return false;
    std::string rest = uri.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        const size_t slash = rest.find('/', 2);
        if (slash == std::string::npos) return false;
        if (!isLocalHost(rest.substr(2, slash - 2))) return false;
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') return false;
    // A query or fragment has no meaning for a local file.
    if (rest.find_first_of("?#") != std::string::npos) return false;
    // Decoding comes last, so an escaped "%23" passes the test for '#' above and still becomes
    // part of the file name.
    return percentDecode(rest, path) && !path.empty() && path[0] == '/';
}

} // namespace

UriListPaths parseUriList(const std::string& list) {
    UriListPaths result;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        // A last line without a newline still counts; start then ends up past the size and stops
        // the loop.
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first);
        std::string path;
        if (fileUriToPath(line, path))
            result.paths.push_back(path);
        else
            ++result.refused;
    }
    return result;
}

std::string makeUriList(const std::vector<std::string>& paths) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const std::string& p : paths) {
        out += "file://";
        // Unsigned bytes keep isalnum defined and the hex index within 0 to 15 for values above
        // 0x7F: a space becomes "%20", the byte 0xC3 becomes "%C3". The slash is kept as is, so
        // the path keeps its separators.
        for (unsigned char c : p) {
            if (isalnum(c) || strchr("/-._~", c))
                out += (char)c;
            else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        out += "\r\n";
    }
    return out;
}

void XdndTarget::attach(Display* d, Window w, DropReceiver* r) {
    display = d;
    window = w;
    receiver = r;
    // The order must match both the unpacking of atoms below and the member order of Atoms,
    // because the values are assigned by position.
    const char* names[] = {"XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop",
                           "XdndFinished", "XdndSelection", "XdndActionCopy", "XdndTypeList", "text/uri-list",
                           "SORVANE_XDND_DROP"};
    Atom atoms[12];
    XInternAtoms(display, const_cast<char**>(names), 12, False, atoms);
    atom = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5],
            atoms[6], atoms[7], atoms[8], atoms[9], atoms[10], atoms[11]};
    // Xlib reads format 32 data as an array of long, so the value is held in an Atom, not in the
    // int constant itself.
    const Atom v = version;
    XChangeProperty(display, window, atom.aware, XA_ATOM, 32, PropModeReplace, (const unsigned char*)&v, 1);
}

// Afterwards handleEvent returns at once on the null display, and tick finds no source.
void XdndTarget::detach() {
    reset();
    display = nullptr;
    window = 0;
    receiver = nullptr;
}

// Calls nothing on the receiver. A caller that owes a dragLeave has to send it first, because
// entered is lost here.
void XdndTarget::reset() {
    source = 0;
    sourceVersion = 0;
    offersUris = false;
    accepting = false;
    entered = false;
    list = List::none;
    paths.clear();
    statusOwed = false;
    dropRequested = false;
}

// Addresses the current source, so a reply has to go out before reset clears it.
void XdndTarget::send(Atom type, long l1, long l2, long l3, long l4) {
    // The source may be gone already: that is its business, not an error here.
    sendXdndMessage(display, source, window, type, l1, l2, l3, l4);
}

void XdndTarget::sendStatus() {
    // Bit 1: keep sending positions (the answer depends on the point).
    send(atom.status, (accepting ? 1 : 0) | 2, 0, 0, accepting ? (long)atom.copy : 0);
}

void XdndTarget::sendFinished(bool accepted) {
    send(atom.finished, accepted ? 1 : 0, accepted ? (long)atom.copy : 0, 0, 0);
}

// The root point is packed with x in the upper 16 bits and y in the lower: 0x012C00C8 is 300, 200.
CPoint XdndTarget::toWindow(long packed) const {
    const int rx = (int)((packed >> 16) & 0xffff), ry = (int)(packed & 0xffff);
    int x = rx, y = ry;
    Window child = 0;
    X11ErrorTrap trap(display);
    XTranslateCoordinates(display, DefaultRootWindow(display), window, rx, ry, &x, &y, &child);
    trap.failed();
    return CPoint(x, y);
}

bool XdndTarget::handleEvent(const XEvent& ev) {
    if (!display) return false;
    if (ev.type == SelectionNotify) {
        // Answers to other conversions, or for other windows, are left to the rest of the
        // dispatch.
        if (ev.xselection.requestor != window || ev.xselection.selection != atom.selection) return false;
        listArrived(ev.xselection);
        return true;
    }
    if (ev.type != ClientMessage || ev.xclient.window != window || ev.xclient.format != 32) return false;
    const Atom type = ev.xclient.message_type;
    const Window from = (Window)ev.xclient.data.l[0];
    if (type == atom.enter) {
        // A new enter replaces a drag whose source never said goodbye.
        if (entered && receiver) receiver->dragLeave(last);
        reset();
        source = from;
        // The version is in the top byte and bit 0 says that more than three types are offered:
        // 0x05000001 is version 5 with the types in a property on the source window. Otherwise up
        // to three types are in the message itself.
        sourceVersion = (int)((unsigned long)ev.xclient.data.l[1] >> 24);
        if (sourceVersion > version) sourceVersion = version;
        if (ev.xclient.data.l[1] & 1) {
            Atom actual = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // The property is on another client's window, which can be destroyed at any moment and
            // make the request fail.
            X11ErrorTrap trap(display);
            if (XGetWindowProperty(display, source, atom.typeList, 0, 64, False, XA_ATOM, &actual, &format, &count,
                                   &after, &data) == Success && data && format == 32) {
                const Atom* types = (const Atom*)data;
                for (unsigned long i = 0; i < count; ++i)
                    if (types[i] == atom.uriList) offersUris = true;
            }
            if (data) XFree(data);
            trap.failed();
        } else {
            for (int i = 2; i < 5; ++i)
                if ((Atom)ev.xclient.data.l[i] == atom.uriList) offersUris = true;
        }
        lastHeard = steadyMs();
        return true;
    }
    // Late or stray drag messages from a window that is not the current source are claimed but
    // neither answered nor passed to the receiver.
    if (from != source || !source) return type == atom.position || type == atom.leave || type == atom.drop;
    lastHeard = steadyMs();
    if (type == atom.position) {
        last = toWindow(ev.xclient.data.l[2]);
        if (!receiver || !offersUris) {
            accepting = false;
            sendStatus();
            return true;
        }
        if (list == List::none) {
            // Views decide on the files at the enter: fetch them first.
            list = List::fetching;
            statusOwed = true;
            // Clears old data before the request, so that what listArrived reads belongs to this
            // conversion.
            XDeleteProperty(display, window, atom.property);
            XConvertSelection(display, atom.selection, atom.uriList, atom.property, window,
                              sourceVersion >= 1 ? (Time)ev.xclient.data.l[3] : CurrentTime);
            return true;
        }
        if (list == List::fetching) {
            // Positions that arrive during the fetch share one status; last already holds the
            // newest point.
            statusOwed = true;
            return true;
        }
        answerPosition();
        return true;
    }
    if (type == atom.leave) {
        if (entered && receiver) receiver->dragLeave(last);
        reset();
        return true;
    }
    if (type == atom.drop) {
        // A drop during the fetch waits for the paths. Without any position before it, accepting
        // is still false and drop answers with a refusal.
        if (list == List::fetching) dropRequested = true;
        else drop();
        return true;
    }
    return false;
}

void XdndTarget::answerPosition() {
    statusOwed = false;
    if (list == List::ready && receiver) {
        // The first answer after the list is ready is a dragEnter, later ones are dragMove.
        // entered is set even if the receiver says no, so it still gets its dragLeave.
        accepting = entered ? receiver->dragMove(last) : receiver->dragEnter(paths, last);
        entered = true;
    } else {
        accepting = false;
    }
    sendStatus();
}

void XdndTarget::drop() {
    bool taken = false;
    if (accepting && list == List::ready && receiver) taken = receiver->drop(paths, last);
    if (!taken && entered && receiver) receiver->dragLeave(last);
    // The source is answered whether or not the files were taken, and before reset forgets its
    // window.
    sendFinished(taken);
    reset();
}

void XdndTarget::listArrived(const XSelectionEvent& sel) {
    // A list that comes after a leave or a timeout finds another state here and is ignored.
    if (list != List::fetching) return;
    std::string text;
    // A property of None means that the selection owner could not deliver the list.
    bool ok = sel.property != None;
    if (ok) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The read length counts 32-bit units: 1 << 18 is 262144, times 4 is 1048576 bytes. A
        // non-zero after means that more was left.
        X11ErrorTrap trap(display);
        // At most 1 MiB of paths; a longer list is refused rather than cut.
        if (XGetWindowProperty(display, window, atom.property, 0, 1 << 18, True, AnyPropertyType, &actual, &format,
                               &count, &after, &data) == Success && data && format == 8 && after == 0)
            text.assign((const char*)data, count);
        else
            ok = false;
        if (data) XFree(data);
        trap.failed();
    }
    // Set before parsing, so a failure leaves a final state and later positions are refused
    // without a second request.
    list = List::refused;
    if (ok) {
        UriListPaths parsed = parseUriList(text);
        // Only a list of local files is taken; anything else is refused whole.
        if (!parsed.paths.empty() && parsed.refused == 0) {
            paths = std::move(parsed.paths);
            list = List::ready;
        }
    }
    // The status goes first: answerPosition makes the dragEnter call and sets accepting, which
    // drop then relies on.
    if (statusOwed) answerPosition();
    if (dropRequested) drop();
}

void XdndTarget::tick() {
    // Only messages from the source refresh lastHeard; the arrival of the list does not.
    if (source && steadyMs() - lastHeard > silenceMs) {
        if (entered && receiver) receiver->dragLeave(last);
        reset();
    }
}

} // namespace VSTGUI::x11
