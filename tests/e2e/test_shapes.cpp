#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "harness/Picture.h"
#include "harness/Png.h"
#include "harness/ProgramTest.h"
#include "harness/Shapes.h"

// The example program examples/shapes.cpp, as the package_example_build test built it against the
// installed kit: started on a virtual X display of its own, its whole window compared, pixel for
// pixel, with the picture the model draws with the reference rules (harness/Shapes.h), then closed
// the way a window manager closes it. What it read back is saved as SHAPES_PICTURE, which
// scripts/example-picture.sh shapes copies to docs/shapes.png.
namespace {

using namespace std::chrono_literals;
using namespace harness;
using Clock = std::chrono::steady_clock;

class Shapes : public OnXServer {
protected:
    // Grabs the window until it shows `want`, for up to `limit`, and gives that grab; nothing,
    // with the last difference in `last`, when it did not show (see GrabUntil).
    std::optional<Image> WaitFor(const Image& want, std::chrono::milliseconds limit,
                                 std::string& last) {
        return GrabUntil(limit, last, [&](const Image& seen) { return Difference(seen, want); });
    }
};

// The whole picture, exactly; still the same some frames later, since every frame draws it
// again from nothing; the title and size; status 0 and nothing printed after the close.
TEST_F(Shapes, ShowExactlyTheirPictureAndEndWithStatusZeroWhenClosed) {
    bool opaque = false;
    const Image want = shapes::Picture(&opaque);
    // The window shows red, green and blue only: a translucent pixel would be blended over
    // whatever lies behind the window's texture instead.
    ASSERT_TRUE(opaque) << "the model's picture has a pixel that is not opaque";

    StartServer();
    StartOnServer(SHAPES_EXE);
    std::string last;
    const std::optional<Image> seen = WaitFor(want, 10s, last);
    ASSERT_TRUE(seen.has_value()) << "the window did not show the shapes within 10 s; last grab: "
                                  << last << "; the program: " << program->Describe();
    std::filesystem::create_directories(std::filesystem::path(SHAPES_PICTURE).parent_path());
    WritePng(SHAPES_PICTURE, *seen);

    EXPECT_EQ(view->NetWmName(window), shapes::kTitle);
    EXPECT_EQ(view->Size(window), std::make_pair(kWindowWidth, kWindowHeight));
    std::this_thread::sleep_for(300ms);  // some 15 frames
    const std::optional<Image> later = view->Grab(window);
    ASSERT_TRUE(later.has_value()) << "the window went away; the program: " << program->Describe();
    EXPECT_EQ(Difference(*later, want), "") << "some frames later";

    view->RequestClose(window);
    ExpectCleanEnd("its window was closed");
}

}  // namespace
