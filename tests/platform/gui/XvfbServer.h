// A private Xvfb server for one test process. The display number is picked
// here and given explicitly: with -displayfd alone each starting server probes
// numbers from 0 up and briefly answers on the sockets of running servers, so
// clients of those (other tests running in parallel) see refused or reset
// connections. The server dies with the process that started it.
// Not thread-safe: start and stop from the test's main thread.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include <sys/types.h>

namespace sorvane::testing {

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server (screen WxHxDEPTH, XTEST, unix socket only), waits
    // until it takes connections and sets DISPLAY. False with a reason when
    // Xvfb is missing or does not come up.
    bool start(std::string& why, const char* screen = "640x480x24");
    void stop();
    const std::string& display() const { return name; }

    // XOpenDisplay on DISPLAY, retried until the deadline (a loaded machine
    // may refuse a connection for a moment); null when it never answers.
    static Display* connect(int timeoutMs = 5000);

    // Tests that look at windows another connection may destroy meanwhile
    // (popups): BadWindow on XGetWindowAttributes or XQueryTree is ignored,
    // every other error still goes to the handler installed before.
    static void ignoreVanishedWindows();

    // For a suite's SetUpTestSuite: a started server, with vanished windows
    // ignored, for the caller to delete; null with the reason when it did not
    // come up.
    static XvfbServer* startForSuite(std::string& why, const char* screen = "640x480x24");

private:
    pid_t pid = 0;
    std::string name;
};

} // namespace sorvane::testing
