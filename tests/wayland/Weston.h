#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "harness/Picture.h"
#include "harness/Process.h"
#include "harness/XServer.h"

namespace wayland {

// A Wayland compositor of its own: weston's desktop shell on its X11 backend, whose output is one
// window on a virtual X server started for it. Through that backend weston has a seat, a pointer
// and a keyboard fed by whatever X input reaches its window, so xdotool on the X server acts as a
// user's hands. Everything lives in a temporary folder of its own (XDG_RUNTIME_DIR with the
// compositor's socket, its configuration, its log, the screenshots), so several run side by side.
// The destructor ends weston and the X server by their process ids and removes the folder.
class Weston {
public:
    static constexpr int kWidth = 1024;  // the output, in pixels, at scale 1
    static constexpr int kHeight = 768;

    // Starts both servers and waits up to `limit` until weston answers a screenshot request.
    // Throws std::runtime_error, with weston's log, when it does not. With `scale` 2 the output
    // is a HiDPI one: kWidth x kHeight in points, twice that in pixels, as are its screenshots.
    // The pointer is left in the output's far corner, where weston sees it too.
    explicit Weston(std::chrono::milliseconds limit = std::chrono::seconds(20), int scale = 1);
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // The environment for a Wayland client of this compositor: XDG_RUNTIME_DIR and
    // WAYLAND_DISPLAY set, DISPLAY removed.
    std::vector<std::string> ClientEnvironment() const;
    // The DISPLAY value of the X server that shows weston's output.
    const std::string& XDisplay() const { return x_->Display(); }

    // The whole output as weston composes it, the pointer included. Throws std::runtime_error
    // when weston gives none.
    harness::Image Screenshot();

    // Runs xdotool on the X server with these arguments and waits for it. Weston's output window
    // sits at the X screen's origin, so output and X coordinates are the same. True on success.
    bool Xdotool(const std::vector<std::string>& args);

    // The end of weston's log, for messages.
    std::string LogTail() const;
    // A path in the compositor's temporary folder, for files a test wants gone with it.
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

private:
    // Brings weston's pointer to where X's is (the far corner of the output).
    void SyncPointer(int scale);

    std::string dir_;      // the folder everything lives in
    std::string runtime_;  // XDG_RUNTIME_DIR, mode 0700 as Wayland requires
    std::unique_ptr<harness::XServer> x_;
    std::unique_ptr<harness::Process> weston_;
};

}  // namespace wayland
