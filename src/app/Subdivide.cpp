#include "app/Subdivide.h"

#include "screen/CScreen.h"

int depthLimit = 0;

void Subdivide(CVector2 a, CVector2 b, int depth) {
    if (depth >= depthLimit) {
        screen.Line(static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x),
                    static_cast<int>(b.y), CColor(255, 255, 255, 255));
        return;
    }
    const CVector2 d = b - a;
    const CVector2 p = a + (d * 1.0f) / 3.0f;  // end of the first third
    const CVector2 q = a + (d * 2.0f) / 3.0f;  // start of the last third, measured from a as well
    // The middle third, p to q, is never drawn.
    Subdivide(a, p, depth + 1);
    Subdivide(q, b, depth + 1);
}
