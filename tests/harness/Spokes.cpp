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
        spoke.Rotate(static_cast<float>(k) * kTurn);
        const CVector2 end = centre + spoke;
        const int x = static_cast<int>(end.x);
        const int y = static_cast<int>(end.y);
        const std::uint32_t c = kColors[k];
        ReferenceLine(canvas.screen, static_cast<int>(kCentreX), static_cast<int>(kCentreY), x, y,
                      CColor(static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8),
                             static_cast<Uint8>(c), 255));
        picture.ends.emplace_back(x, y);
        picture.tips.push_back(end);
    }
    picture.image = {kWindowWidth, kWindowHeight, {}};
    for (const CColor& p : canvas.memory) {
        picture.image.rgb.push_back(p.Argb() & 0xFFFFFFu);
    }
    return picture;
}

std::string Hex(std::uint32_t rgb) {
    char s[16];
    std::snprintf(s, sizeof s, "%06X", rgb);
    return s;
}

std::string Difference(const Image& seen, const Image& want) {
    if (seen.width != want.width || seen.height != want.height) {
        return "a " + std::to_string(seen.width) + "x" + std::to_string(seen.height) + " picture";
    }
    std::string first;
    int differ = 0;
    for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x) {
            if (seen.At(x, y) != want.At(x, y) && ++differ <= 5) {
                first += " (" + std::to_string(x) + "," + std::to_string(y) + ") " +
                         Hex(seen.At(x, y)) + " for " + Hex(want.At(x, y));
            }
        }
    }
    return differ == 0 ? "" : std::to_string(differ) + " pixels differ:" + first;
}

}  // namespace harness
