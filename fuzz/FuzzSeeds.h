#pragma once
// What the fuzz targets share around their inputs: the one description of an input format used
// both ways (Reader fills a program from the fuzzer's bytes, Writer turns a program into the bytes
// that decode to it, for the seeds), whole files read and written for the seeds and for --print,
// and the options a target takes besides libFuzzer's own. Header only, beside the targets.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
