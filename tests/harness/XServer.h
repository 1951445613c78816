#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "Process.h"

namespace harness {

// A virtual X server (Xvfb) of its own, on a display number the server picks among the free ones,
// so that several can run side by side. Local connections only; no TCP. The destructor ends the
// server by its process id.
class XServer {
public:
    // Starts the server with one screen, 24 bits deep, of `size` ("1024x768" unless another is
    // named), and waits up to `limit` for it to accept connections. Throws std::runtime_error
    // when it does not.
    explicit XServer(std::chrono::milliseconds limit = std::chrono::seconds(10),
                     const std::string& size = "1024x768");

    // The value for DISPLAY, for example ":3".
    const std::string& Display() const { return display_; }

private:
    std::unique_ptr<Process> server_;
    std::string display_;
};

// A DISPLAY value that no X server answers: a display number with neither a socket nor a lock
// file, far above the numbers that servers started here pick for themselves.
std::string UnusedDisplay();

}  // namespace harness
