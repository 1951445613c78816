#include "XServer.h"

#include <unistd.h>

#include <stdexcept>

namespace harness {

XServer::XServer(std::chrono::milliseconds limit, const std::string& size) {
    // With -displayfd the server takes the first free display number and writes it, followed by a
    // newline, to that descriptor (here its standard output) once it accepts connections.
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                 size + "x24", "-nocursor"},
        std::vector<std::string>{});
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (server_->Output().find('\n') == std::string::npos) {
        if (!server_->Running() || std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("Xvfb did not start (" + server_->Describe() + ")");
        }
        server_->Read(std::chrono::milliseconds(50));
    }
    const std::string& out = server_->Output();
    display_ = ":" + out.substr(0, out.find('\n'));
}

std::string UnusedDisplay() {
    for (int n = 4000; n < 5000; ++n) {
        const std::string number = std::to_string(n);
        if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) != 0 &&
            access(("/tmp/.X" + number + "-lock").c_str(), F_OK) != 0) {
            return ":" + number;
        }
    }
    throw std::runtime_error("no unused display number between 4000 and 4999");
}

}  // namespace harness
