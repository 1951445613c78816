#pragma once

#include <string>
#include <vector>

// UTF-8 well-formed or not, and the code points the kit's decoder must make of it: each maximal
// ill-formed part gives one U+FFFD, and nothing is read past the given size or the first NUL.
// Typed text (CSystem::QueueText) and drawn text (CCanvas::Print) both go through this table.
struct Utf8Case {
    const char* what;
    std::string bytes;
    int size;          // bytes the decoder may read; -1: all of `bytes`
    const char* want;  // the code points in hex, comma-separated
};

inline const std::vector<Utf8Case>& Utf8Cases() {
    // clang-format off
    static const std::vector<Utf8Case> cases = {
        {"ASCII", "Az~", -1, "41,7A,7E"},
        {"two, three and four bytes", "\xC3\xB6\xE2\x82\xAC\xF0\x9F\x98\x80", -1, "F6,20AC,1F600"},
        {"the largest code point", "\xF4\x8F\xBF\xBF", -1, "10FFFF"},
        {"a lone continuation byte", "\x80" "a", -1, "FFFD,61"},
        {"three continuation bytes: three parts", "\x80\x80\x80", -1, "FFFD,FFFD,FFFD"},
        {"a truncated sequence, then ASCII", "\xE2\x82" "A", -1, "FFFD,41"},
        {"an overlong two-byte form: C0 is no lead byte", "\xC0\xAF", -1, "FFFD,FFFD"},
        {"an overlong three-byte form", "\xE0\x80\xAF", -1, "FFFD,FFFD,FFFD"},
        {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", -1, "FFFD,FFFD,FFFD,FFFD"},
        {"the second bytes' limits: U+0800, U+10000, U+D7FF",
         "\xE0\xA0\x80" "\xF0\x90\x80\x80" "\xED\x9F\xBF", -1, "800,10000,D7FF"},
        {"a surrogate", "\xED\xA0\x80", -1, "FFFD,FFFD,FFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", -1, "FFFD,FFFD,FFFD,FFFD"},
        {"F5 to FF are no lead bytes", "\xF5\xFF" "b", -1, "FFFD,FFFD,62"},
        // Old UTF-8 went up to U+1FFFFF with the four-byte leads F5, F6 and F7: not Unicode's.
        {"F5 then three continuation bytes", "\xF5\x80\x80\x80", -1, "FFFD,FFFD,FFFD,FFFD"},
        {"F6 and F7 start no sequence either", "\xF6\x80\xF7\xBF", -1, "FFFD,FFFD,FFFD,FFFD"},
        {"a sequence cut by the NUL", std::string("\xF0\x9F\x98\0\x80", 5), -1, "FFFD"},
        {"a sequence cut by the size", "\xF0\x9F\x98\x80", 3, "FFFD"},
        {"a lead byte as the last byte allowed", "ab\xE2\x82\xAC", 3, "61,62,FFFD"},
        {"nothing after the NUL is read", std::string("x\0y", 3), -1, "78"},
        {"an empty text", "", -1, ""},
    };
    // clang-format on
    return cases;
}
