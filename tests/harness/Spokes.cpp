/*
 * Computes the expected spokes picture: Toward turns a pointer position into a unit direction, and
 * ExpectedSpokes draws the spokes from it, keeping their exact and truncated ends.
 */
#include "harness/Spokes.h"

#include <cstdio>

#include "harness/Canvas.h"
#include "harness/ReferenceLine.h"

namespace harness {

CVector2 Toward(int x, int y) {
    CVector2 d =
        CVector2(static_cast<float>(x), static_cast<float>(y)) - CVector2(kCentreX, kCentreY);
    d.Normalize();
    return d;
}

SpokesPicture ExpectedSpokes(const CVector2& direction) {
    Canvas canvas(kWindowWidth, kWindowHeight, CColor(0, 0, 0, 255));
    SpokesPicture picture;
    const CVector2 centre(kCentreX, kCentreY);
    const CVector2 first = direction * kRadius;
    for (int k = 0; k < kSpokes; ++k) {
        CVector2 spoke = first;
        // Each spoke is turned from the first, not from the previous one, so rounding errors do
        // not add up.
        spoke.Rotate(static_cast<float>(k) * kTurn);
        const CVector2 end = centre + spoke;
        // For direction (1, 0), spoke 1 ends at x 381.8 and is drawn to 381.
        const int x = static_cast<int>(end.x);
        const int y = static_cast<int>(end.y);
        const std::uint32_t c = kColors[k];
        ReferenceLine(canvas.screen, static_cast<int>(kCentreX), static_cast<int>(kCentreY), x, y,
                      CColor(0xFF000000u | c));
        picture.ends.emplace_back(x, y);
        picture.tips.push_back(end);
    }
    picture.image = canvas.Picture();
    return picture;
}

}  // namespace harness
