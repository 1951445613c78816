#pragma once
// What the fuzz targets share around their inputs: the one description of an input format used
// both ways (Reader fills a program from the fuzzer's bytes, Writer turns a program into the bytes
// that decode to it, for the seeds), whole files read and written for the seeds and for --print,
// and the options a target takes besides libFuzzer's own. Header only, beside the targets.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz {

class Reader {
public:
    static constexpr bool kWriting = false;
    explicit Reader(FuzzedDataProvider& in) : in_(in) {}
    void Int(int& v, int lo, int hi) { v = in_.ConsumeIntegralInRange(lo, hi); }
    void Word(std::uint32_t& v) { v = in_.ConsumeIntegral<std::uint32_t>(); }
    bool More() const { return in_.remaining_bytes() > 0; }
    // The bytes not read yet: the next integer's last byte is the one before them.
    std::size_t Left() const { return in_.remaining_bytes(); }

private:
    FuzzedDataProvider& in_;
};

// FuzzedDataProvider takes integers from the end of the input, most significant byte first, one
// byte for each 8 bits of the range: the Writer lays them out that way. A value outside its range
// is a mistake in a seed and aborts.
class Writer {
public:
    static constexpr bool kWriting = true;
    void Int(int& v, int lo, int hi) {
        if (v < lo || v > hi) {
            std::fprintf(stderr, "seed value %d outside [%d, %d]\n", v, lo, hi);
            std::abort();
        }
        Put(static_cast<std::uint64_t>(static_cast<long long>(v) - lo),
            static_cast<std::uint64_t>(static_cast<long long>(hi) - lo));
    }
    void Word(std::uint32_t& v) { Put(v, 0xFFFFFFFFu); }
    std::vector<std::uint8_t> Bytes() const { return {stream_.rbegin(), stream_.rend()}; }

private:
    void Put(std::uint64_t offset, std::uint64_t range) {
        int n = 0;
        while (n < 8 && (range >> (8 * n)) > 0) {
            ++n;
        }
        for (int k = n - 1; k >= 0; --k) {
            stream_.push_back(static_cast<std::uint8_t>(offset >> (8 * k)));
        }
    }
    std::vector<std::uint8_t> stream_;
};

// An int coded as a kind in [0, 7], then its value: kinds 0 to 3 a value in [lo, hi], 4 one within
// `near` of INT_MIN and 5 one within `near` of INT_MAX (the limits themselves included), 6 one in
// [mediumLo, mediumHi] and 7 any int. Writing picks 0, 4, 5 or 7.
struct IntCoding {
    int lo;
    int hi;
    int near;
    int mediumLo = INT_MIN;
    int mediumHi = INT_MAX;
};

template <class IO>
void CodedInt(IO& io, int& v, const IntCoding& c) {
    int kind = 0;
    if constexpr (IO::kWriting) {
        kind = v >= c.lo && v <= c.hi                          ? 0
               : static_cast<long long>(v) - INT_MIN <= c.near ? 4
               : static_cast<long long>(INT_MAX) - v <= c.near ? 5
                                                               : 7;
    }
    io.Int(kind, 0, 7);
    if (kind < 4) {
        io.Int(v, c.lo, c.hi);
    } else if (kind == 4) {
        int off = IO::kWriting ? static_cast<int>(static_cast<long long>(v) - INT_MIN) : 0;
        io.Int(off, 0, c.near);
        v = INT_MIN + off;
    } else if (kind == 5) {
        int off = IO::kWriting ? INT_MAX - v : 0;
        io.Int(off, 0, c.near);
        v = INT_MAX - off;
    } else if (kind == 6) {
        io.Int(v, c.mediumLo, c.mediumHi);
    } else {
        io.Int(v, INT_MIN, INT_MAX);
    }
}

// The whole file at `path`; one that cannot be opened ends the program with status 1.
inline std::vector<std::uint8_t> ReadFile(const char* path) {
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(1);
    }
    std::vector<std::uint8_t> bytes;
    for (int ch = std::fgetc(in); ch != EOF; ch = std::fgetc(in)) {
        bytes.push_back(static_cast<std::uint8_t>(ch));
    }
    std::fclose(in);
    return bytes;
}

// `bytes` as the whole file at `path`; a file that cannot be written ends the program with
// status 1.
template <class Byte>
void WriteFile(const char* path, const std::vector<Byte>& bytes) {
    static_assert(sizeof(Byte) == 1, "bytes");
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path);
        std::exit(1);
    }
}

// Seed n's bytes as the file dir/seed-NN (n in two digits at least); gives that path.
template <class Byte>
std::string WriteSeed(const char* dir, std::size_t n, const std::vector<Byte>& bytes) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s/seed-%02zu", dir, n);
    WriteFile(path, bytes);
    return path;
}

// For LLVMFuzzerInitialize, before libFuzzer reads its flags: when the arguments are exactly
// `option VALUE`, calls use(VALUE) and ends the program with status 0; otherwise does nothing.
template <class Use>
void Option(int argc, char** argv, const char* option, Use use) {
    if (argc == 3 && std::strcmp(argv[1], option) == 0) {
        use(argv[2]);
        std::exit(0);
    }
}

}  // namespace fuzz
