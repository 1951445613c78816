#pragma once

// Wider integers for the drawing code's coordinate arithmetic, where a difference of two ints
// needs 33 bits and a product of two differences 66. Not installed: the kit's own sources only.

// An int widened to 64 bits, so that sums and differences of ints cannot overflow.
constexpr long long Wide(int v) {
    return v;
}

// 128 bits, for products of differences. GCC and Clang have it on every 64-bit target and on
// WebAssembly; __extension__ keeps -Wpedantic quiet about it.
__extension__ typedef __int128 Wide128;

// a / b rounded toward minus infinity and toward plus infinity, for b > 0.
constexpr Wide128 FloorDiv(Wide128 a, Wide128 b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
constexpr Wide128 CeilDiv(Wide128 a, Wide128 b) {
    return -FloorDiv(-a, b);
}
