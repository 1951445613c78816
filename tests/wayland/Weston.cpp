#include "Weston.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "harness/Png.h"

namespace wayland {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kSocket = "wayland-trisel";

// No panel, no screen lock or idle blanking, no animations: a new window shows at once at its
// size, on a plain background that is not black.
constexpr const char* kConfig = R"([core]
idle-time=0

[shell]
background-color=0xff336699
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none
)";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

Weston::Weston(std::chrono::milliseconds limit, int scale) {
    std::string pattern = (fs::temp_directory_path() / "trisel-weston-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    dir_ = pattern;
    runtime_ = dir_ + "/runtime";
    fs::create_directory(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory(dir_ + "/shots");
    std::ofstream(dir_ + "/weston.ini") << kConfig;

    const auto deadline = Clock::now() + limit;
    x_ = std::make_unique<harness::XServer>(
        limit, std::to_string(kWidth * scale) + "x" + std::to_string(kHeight * scale));
    // The pixman renderer needs no GPU, and --debug offers the screenshooter to clients.
    weston_ = std::make_unique<harness::Process>(
        std::vector<std::string>{
            "weston", "--backend=x11-backend.so", "--width=" + std::to_string(kWidth),
            "--height=" + std::to_string(kHeight), "--scale=" + std::to_string(scale),
            "--use-pixman", "--socket=" + std::string(kSocket), "--idle-time=0", "--debug",
            "--config=" + dir_ + "/weston.ini", "--log=" + dir_ + "/weston.log"},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_, "DISPLAY=" + x_->Display(),
                                 "WAYLAND_DISPLAY", "WAYLAND_SOCKET"});
    // Ready once a screenshot comes back: the shell and the screenshooter are up by then.
    std::string last;
    while (true) {
        if (!weston_->Running()) {
            throw std::runtime_error("weston ended at start (" + weston_->Describe() +
                                     "); its log:\n" + LogTail());
        }
        if (Clock::now() >= deadline) {
            throw std::runtime_error("weston gave no screenshot within " +
                                     std::to_string(limit.count()) + " ms: " + last +
                                     "; its log:\n" + LogTail());
        }
        if (fs::exists(runtime_ + "/" + kSocket)) {
            try {
                Screenshot();
                break;
            } catch (const std::runtime_error& e) {
                last = e.what();
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    SyncPointer(scale);
}

void Weston::SyncPointer(int scale) {
    // The X11 backend moves its pointer by the difference between X motion events, and now and
    // then, just after start, the first one goes unheard: its pointer stays at the origin while
    // X's is elsewhere, and every later position is off by as much (about one start in five).
    // Moving to the X screen's origin and then to its far corner pins both pointers against the
    // same edges, whatever the first move did, so that from then on they agree.
    const std::string right = std::to_string(kWidth * scale - 1);
    const std::string bottom = std::to_string(kHeight * scale - 1);
    if (!Xdotool({"mousemove", "0", "0"}) || !Xdotool({"mousemove", right, bottom})) {
        throw std::runtime_error("xdotool could not move the pointer on weston's X server");
    }
}

Weston::~Weston() {
    // Asked first, so that it closes its clients' connections (the shell's own clients end
    // then) and removes its socket; killed if it does not end soon.
    weston_->Signal(SIGTERM);
    weston_->Wait(3s);
    weston_.reset();
    x_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::vector<std::string> Weston::ClientEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=" + std::string(kSocket), "DISPLAY",
            "WAYLAND_SOCKET"};
}

harness::Image Weston::Screenshot() {
    // weston-screenshooter writes the output to a PNG file of its choosing in its working folder.
    const std::string shots = dir_ + "/shots";
    harness::Process shooter({"sh", "-c", "cd \"$0\" && exec weston-screenshooter", shots},
                             ClientEnvironment(), dir_ + "/screenshooter.err");
    if (!shooter.Wait(10s)) {
        throw std::runtime_error("weston-screenshooter did not finish within 10 s");
    }
    std::string png;
    for (const auto& entry : fs::directory_iterator(shots)) {
        png = entry.path().string();
    }
    if (!shooter.Exited() || shooter.ExitCode() != 0 || png.empty()) {
        throw std::runtime_error("weston-screenshooter " + shooter.Describe() + ", " +
                                 (png.empty() ? "no file" : "a file") +
                                 "; it said: " + ReadAll(dir_ + "/screenshooter.err"));
    }
    harness::Image image = harness::ReadPng(png);
    fs::remove(png);
    return image;
}

bool Weston::Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {XDOTOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    harness::Process xdotool(argv, {"DISPLAY=" + x_->Display()});
    return xdotool.Wait(10s) && xdotool.Exited() && xdotool.ExitCode() == 0;
}

std::string Weston::LogTail() const {
    const std::string log = ReadAll(dir_ + "/weston.log");
    return log.size() > 3000 ? log.substr(log.size() - 3000) : log;
}

}  // namespace wayland
