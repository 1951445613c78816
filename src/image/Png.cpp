// CImage's PNG files, on libspng (which brings zlib): Load, LoadMemory and Save. The contract is
// in CImage.h; this file keeps the platform's file calls (POSIX or Windows), the filter that
// hands libspng only the chunks the kit reads, and the conversion from PNG samples to straight
// ARGB.
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <utility>

#include "image/CImage.h"
#include "text/Widen.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool Fail(std::string* error, const std::string& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

std::string Quoted(const char* path) {
    return std::string("'") + path + "'";
}

std::string SystemReason(int code) {
    return std::strerror(code);
}

#ifdef _WIN32
// Windows' own text for GetLastError's code, without its closing line break and full stop.
std::string WindowsReason(DWORD code) {
    char text[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) {
        text[--n] = '\0';
    }
    return n > 0 ? std::string(text, n) : "Windows error " + std::to_string(code);
}
#endif

// Reading -----------------------------------------------------------------------------------------

constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

const char* const kEmpty = "empty file";
const char* const kNotPng = "not a png file";
const char* const kTruncated = "truncated png file";
const char* const kBadChecksum = "damaged png file (bad checksum)";
const char* const kDamaged = "damaged png file";
const char* const kTooLarge = "image too large";
const char* const kOutOfMemory = "out of memory";

// Deflate's largest ratio: a match of 258 bytes costs at least 2 bits (a length code and a
// distance code of 1 bit each), so a byte of deflate data gives at most 8 * 129 bytes.
constexpr std::uint64_t kMaxInflateRatio = 1032;

std::uint32_t Big32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool Letters(const unsigned char* type) {
    for (int i = 0; i < 4; ++i) {
        const unsigned c = type[i] & 0xDFu;  // upper case
        if (c < 'A' || c > 'Z') {
            return false;
        }
    }
    return true;
}

// What the decoder reads from: a file or a block of memory, through a filter of chunks. libspng
// sees the signature and the chunks the kit reads (the critical ones, tRNS, and the first chunk,
// whatever it is, so that libspng checks it is IHDR); every other ancillary chunk is read here,
// its CRC checked, and dropped. The source also remembers the first bytes and how the reading
// ended, so that a failure can say why in the caller's terms.
struct Source {
    std::FILE* file = nullptr;
    const unsigned char* data = nullptr;
    std::uint64_t size = 0;      // the whole input: a memory block's size, a file's when opened
    std::uint64_t position = 0;  // bytes read from the input so far
    unsigned char head[8] = {};
    std::size_t headLength = 0;
    int readErrno = 0;              // set when the file could not be read
    bool shortRead = false;         // the input ended before what was asked for
    const char* failure = nullptr;  // the reason, when the filter stopped the decoder

    // The filter's state.
    bool started = false;           // the signature has been read
    unsigned char pending[8] = {};  // the signature or a chunk's header, to hand on
    std::size_t pendingLength = 0;
    std::size_t pendingAt = 0;
    std::uint64_t passLeft = 0;  // the current chunk's data and CRC, still to hand on
    bool firstChunk = true;
    bool inImageData = false;     // the last chunk was IDAT
    bool imageDataEnded = false;  // an IDAT chunk was followed by another chunk

    // Up to n bytes from the input; fewer only at its end or on a read error.
    std::size_t Input(unsigned char* to, std::size_t n) {
        std::size_t got = 0;
        if (file != nullptr) {
            got = std::fread(to, 1, n, file);
            if (got < n && std::ferror(file) != 0) {
                readErrno = errno != 0 ? errno : EIO;
            }
        } else {
            got = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - position));
            if (got > 0) {
                std::memcpy(to, data + position, got);
            }
        }
        for (std::size_t i = 0; i < got && headLength < sizeof head; ++i) {
            head[headLength++] = to[i];
        }
        position += got;
        return got;
    }

    int Short() {
        shortRead = true;
        return readErrno != 0 ? SPNG_IO_ERROR : SPNG_IO_EOF;
    }

    int Stop(const char* reason) {
        failure = reason;
        return SPNG_IO_ERROR;
    }

    // Reads chunks until one to hand on, whose header then waits in `pending`.
    int NextChunk() {
        if (!started) {
            started = true;
            if (Input(pending, 8) < 8) {
                return Short();
            }
            if (std::memcmp(pending, kSignature, 8) != 0) {
                return Stop(kNotPng);
            }
            pendingLength = 8;
            pendingAt = 0;
            return 0;
        }
        for (;;) {
            if (Input(pending, 8) < 8) {
                return Short();
            }
            const std::uint32_t length = Big32(pending);
            const unsigned char* type = pending + 4;
            if (length > 0x7FFFFFFFu || !Letters(type)) {
                return Stop(kDamaged);
            }
            // The IDAT chunks follow one another: none may come after another chunk that
            // followed them, dropped here or not.
            const bool idat = std::memcmp(type, "IDAT", 4) == 0;
            if (idat && imageDataEnded) {
                return Stop(kDamaged);
            }
            imageDataEnded = imageDataEnded || (inImageData && !idat);
            inImageData = idat;
            const bool critical = (type[0] & 0x20) == 0;
            if (std::exchange(firstChunk, false) || critical || std::memcmp(type, "tRNS", 4) == 0) {
                pendingLength = 8;
                pendingAt = 0;
                passLeft = std::uint64_t{length} + 4;
                return 0;
            }
            uLong crc = crc32(0L, type, 4);
            unsigned char block[4096];
            for (std::uint32_t left = length; left > 0;) {
                const std::size_t want = std::min<std::size_t>(left, sizeof block);
                const std::size_t got = Input(block, want);
                crc = crc32(crc, block, static_cast<uInt>(got));
                if (got < want) {
                    return Short();
                }
                left -= static_cast<std::uint32_t>(got);
            }
            if (Input(block, 4) < 4) {
                return Short();
            }
            if (Big32(block) != (crc & 0xFFFFFFFFu)) {
                return Stop(kBadChecksum);
            }
        }
    }
};

int Read(spng_ctx*, void* user, void* dst, std::size_t length) {
    auto* s = static_cast<Source*>(user);
    auto* out = static_cast<unsigned char*>(dst);
    while (length > 0) {
        if (s->pendingAt < s->pendingLength) {
            const std::size_t n = std::min(length, s->pendingLength - s->pendingAt);
            std::memcpy(out, s->pending + s->pendingAt, n);
            s->pendingAt += n;
            out += n;
            length -= n;
        } else if (s->passLeft > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, s->passLeft));
            const std::size_t got = s->Input(out, n);
            s->passLeft -= got;
            out += got;
            length -= got;
            if (got < n) {
                return s->Short();
            }
        } else {
            const int r = s->NextChunk();
            if (r != 0) {
                return r;
            }
        }
    }
    return 0;
}

// The reason for libspng's code `r`, given what was read.
std::string Reason(int r, const Source& s, const char* path) {
    if (s.failure != nullptr) {
        return s.failure;
    }
    switch (r) {
        case SPNG_IO_ERROR:
            return "cannot read " + Quoted(path) + ": " + SystemReason(s.readErrno);
        case SPNG_IO_EOF:
            if (s.position == 0) {
                return kEmpty;
            }
            // Fewer bytes than a signature: a PNG cut short only if they begin one.
            if (std::memcmp(s.head, kSignature, s.headLength) != 0) {
                return kNotPng;
            }
            return kTruncated;
        case SPNG_ESIGNATURE:
            return kNotPng;
        case SPNG_EUSER_WIDTH:
        case SPNG_EUSER_HEIGHT:
            return kTooLarge;
        case SPNG_EMEM:
            return kOutOfMemory;
        case SPNG_ECHUNK_CRC:
            return kBadChecksum;
        default:
            return kDamaged;
    }
}

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngFree>;

// PNG's rule for a 16-bit sample shown in 8 bits: v * 255 / 65535 rounded to nearest.
std::uint8_t From16(std::uint16_t v) {
    return static_cast<std::uint8_t>((std::uint32_t{v} * 255u + 32767u) / 65535u);
}

int Channels(int colorType) {
    switch (colorType) {
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return 3;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return 4;
        default:
            return 1;
    }
}

// Where pass p of Adam7 puts its pixels: columns and rows first, first + step, ...
constexpr std::uint32_t kAdam7X[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr std::uint32_t kAdam7Y[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr std::uint32_t kAdam7Dx[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr std::uint32_t kAdam7Dy[7] = {8, 8, 8, 4, 4, 2, 2};

// The bytes of filtered rows (a filter byte and the packed samples each) the image data holds
// when it is whole.
std::uint64_t FilteredBytes(const spng_ihdr& ihdr) {
    const std::uint64_t bits =
        std::uint64_t{ihdr.bit_depth} * static_cast<std::uint64_t>(Channels(ihdr.color_type));
    const int passes = ihdr.interlace_method != 0 ? 7 : 1;
    std::uint64_t total = 0;
    for (int p = 0; p < passes; ++p) {
        const std::uint32_t x0 = passes == 7 ? kAdam7X[p] : 0;
        const std::uint32_t y0 = passes == 7 ? kAdam7Y[p] : 0;
        const std::uint32_t dx = passes == 7 ? kAdam7Dx[p] : 1;
        const std::uint32_t dy = passes == 7 ? kAdam7Dy[p] : 1;
        if (ihdr.width > x0 && ihdr.height > y0) {
            const std::uint64_t w = (ihdr.width - x0 + dx - 1) / dx;
            const std::uint64_t h = (ihdr.height - y0 + dy - 1) / dy;
            total += h * (1 + (w * bits + 7) / 8);
        }
    }
    return total;
}

// PNG samples, as libspng gives them in its SPNG_FMT_PNG layout (16-bit samples in the host's
// byte order), made straight ARGB.
class Converter {
public:
    // Takes the palette and tRNS from `c`, whose image data is about to be decoded.
    int Setup(spng_ctx* c, const spng_ihdr& ihdr) {
        type = ihdr.color_type;
        depth = ihdr.bit_depth;
        spng_trns trns{};
        int r = spng_get_trns(c, &trns);
        const bool transparent = r == 0;
        if (r != 0 && r != SPNG_ECHUNKAVAIL) {
            return r;
        }
        // tRNS keys of fewer than 16 bits are read from the field's low bits.
        const auto mask = static_cast<std::uint16_t>(depth == 16 ? 0xFFFFu : (1u << depth) - 1);
        if (type == SPNG_COLOR_TYPE_INDEXED) {
            spng_plte plte{};
            r = spng_get_plte(c, &plte);
            if (r != 0) {
                return r;
            }
            // Entries past the palette stay opaque black.
            for (std::uint32_t i = 0; i < plte.n_entries && i < 256; ++i) {
                const spng_plte_entry& e = plte.entries[i];
                const bool listed = transparent && i < trns.n_type3_entries;
                table[i] = CColor(e.red, e.green, e.blue, listed ? trns.type3_alpha[i] : 255);
            }
        } else if (type == SPNG_COLOR_TYPE_GRAYSCALE && depth <= 8) {
            for (std::uint32_t v = 0; v <= mask; ++v) {
                const auto g = static_cast<std::uint8_t>(v * 255u / mask);
                table[v] = CColor(g, g, g, transparent && v == (trns.gray & mask) ? 0 : 255);
            }
        } else if (transparent) {
            keyed = true;
            key[0] = static_cast<std::uint16_t>(
                (type == SPNG_COLOR_TYPE_GRAYSCALE ? trns.gray : trns.red) & mask);
            key[1] = static_cast<std::uint16_t>(trns.green & mask);
            key[2] = static_cast<std::uint16_t>(trns.blue & mask);
        }
        return 0;
    }

    // The n pixels of a scanline to to[0], to[step], to[2 * step], ...
    void Row(const unsigned char* s, std::uint32_t n, CColor* to, std::size_t step) const {
        const bool table8 = type == SPNG_COLOR_TYPE_INDEXED || type == SPNG_COLOR_TYPE_GRAYSCALE;
        if (table8 && depth < 8) {
            const unsigned mask = (1u << depth) - 1;
            for (std::uint32_t k = 0; k < n; ++k, to += step) {
                const std::uint32_t bit = k * static_cast<std::uint32_t>(depth);
                *to = table[(s[bit >> 3] >> (8 - depth - static_cast<int>(bit & 7))) & mask];
            }
        } else if (table8 && depth == 8) {
            for (std::uint32_t k = 0; k < n; ++k, to += step) {
                *to = table[s[k]];
            }
        } else if (depth == 8) {
            Row8(s, n, to, step);
        } else {
            Row16(s, n, to, step);
        }
    }

private:
    int type = 0;
    int depth = 8;
    CColor table[256];  // grey of at most 8 bits, and palettes: each sample's colour
    bool keyed = false;
    std::uint16_t key[3] = {};

    // One loop for each layout, so that no pixel asks which layout it is.
    void Row8(const unsigned char* s, std::uint32_t n, CColor* to, std::size_t step) const {
        if (type == SPNG_COLOR_TYPE_TRUECOLOR) {
            for (std::uint32_t k = 0; k < n; ++k, to += step, s += 3) {
                const bool clear = keyed && s[0] == key[0] && s[1] == key[1] && s[2] == key[2];
                *to = CColor(s[0], s[1], s[2], clear ? 0 : 255);
            }
        } else if (type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA) {
            for (std::uint32_t k = 0; k < n; ++k, to += step, s += 2) {
                *to = CColor(s[0], s[0], s[0], s[1]);
            }
        } else {
            for (std::uint32_t k = 0; k < n; ++k, to += step, s += 4) {
                *to = CColor(s[0], s[1], s[2], s[3]);
            }
        }
    }

    void Row16(const unsigned char* s, std::uint32_t n, CColor* to, std::size_t step) const {
        std::uint16_t v[4];
        if (type == SPNG_COLOR_TYPE_GRAYSCALE) {
            for (std::uint32_t k = 0; k < n; ++k, to += step, s += 2) {
                std::memcpy(v, s, 2);
                const std::uint8_t g = From16(v[0]);
                *to = CColor(g, g, g, keyed && v[0] == key[0] ? 0 : 255);
            }
        } else if (type == SPNG_COLOR_TYPE_TRUECOLOR) {
            for (std::uint32_t k = 0; k < n; ++k, to += step, s += 6) {
                std::memcpy(v, s, 6);
                const bool clear = keyed && v[0] == key[0] && v[1] == key[1] && v[2] == key[2];
                *to = CColor(From16(v[0]), From16(v[1]), From16(v[2]), clear ? 0 : 255);
            }
        } else if (type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA) {
            for (std::uint32_t k = 0; k < n; ++k, to += step, s += 4) {
                std::memcpy(v, s, 4);
                const std::uint8_t g = From16(v[0]);
                *to = CColor(g, g, g, From16(v[1]));
            }
        } else {
            for (std::uint32_t k = 0; k < n; ++k, to += step, s += 8) {
                std::memcpy(v, s, 8);
                *to = CColor(From16(v[0]), From16(v[1]), From16(v[2]), From16(v[3]));
            }
        }
    }
};

struct Decoded {
    int width = 0;
    int height = 0;
    std::unique_ptr<CColor[]> pixels;
};

bool Decode(Source& source, const char* path, const CImage::LoadOptions& options, Decoded& out,
            std::string* error) {
    SpngContext ctx(spng_ctx_new(0));
    if (ctx == nullptr) {
        return Fail(error, kOutOfMemory);
    }
    spng_ctx* c = ctx.get();
    // A bad checksum fails the load, in a critical chunk or in tRNS (the filter checks the rest).
    spng_set_crc_action(c, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    // libspng checks the sides itself, before it works out the rows' sizes.
    const auto side = static_cast<std::uint32_t>(std::max(options.maxSide, 0));
    spng_set_image_limits(c, side, side);
    spng_set_png_stream(c, Read, &source);

    spng_ihdr ihdr{};
    int r = spng_get_ihdr(c, &ihdr);
    if (r != 0) {
        return Fail(error, Reason(r, source, path));
    }
    const std::uint64_t w = ihdr.width;
    const std::uint64_t h = ihdr.height;
    if (w * h > static_cast<std::uint64_t>(CImage::kMaxPixels) ||
        w * h * sizeof(CColor) > options.maxPixelBytes) {
        return Fail(error, kTooLarge);
    }
    // A file too short to hold the image data is cut short, whatever follows.
    if ((FilteredBytes(ihdr) + kMaxInflateRatio - 1) / kMaxInflateRatio >
        source.size - source.position) {
        return Fail(error, kTruncated);
    }
    std::size_t imageBytes = 0;
    r = spng_decoded_image_size(c, SPNG_FMT_PNG, &imageBytes);
    if (r == 0) {
        r = spng_decode_image(c, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE);
    }
    Converter converter;
    if (r == 0) {
        r = converter.Setup(c, ihdr);
    }
    if (r != 0) {
        return Fail(error, Reason(r, source, path));
    }
    const std::size_t rowBytes = imageBytes / ihdr.height;
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowBytes]);
    if (row == nullptr) {
        return Fail(error, kOutOfMemory);
    }
    // Made once the first row has come: a header alone, however large the size it claims (within
    // the limits), costs no pixel memory.
    std::unique_ptr<CColor[]> pixels;
    const bool interlaced = ihdr.interlace_method != 0;
    // Scanline by scanline: an interlaced image's come pass by pass, each with that pass's pixels.
    for (;;) {
        spng_row_info info{};
        r = spng_get_row_info(c, &info);
        if (r == SPNG_EOI) {
            break;
        }
        if (r == 0) {
            r = spng_decode_scanline(c, row.get(), rowBytes);
        }
        if (r != 0 && r != SPNG_EOI) {
            return Fail(error, Reason(r, source, path));
        }
        if (pixels == nullptr) {
            pixels.reset(new (std::nothrow) CColor[static_cast<std::size_t>(w * h)]);
            if (pixels == nullptr) {
                return Fail(error, kOutOfMemory);
            }
        }
        const std::uint32_t x0 = interlaced ? kAdam7X[info.pass] : 0;
        const std::uint32_t dx = interlaced ? kAdam7Dx[info.pass] : 1;
        const auto n = static_cast<std::uint32_t>((w - x0 + dx - 1) / dx);
        converter.Row(row.get(), n, pixels.get() + std::size_t{info.row_num} * w + x0, dx);
        if (r == SPNG_EOI) {
            break;
        }
    }
    // The image data is complete; the file is whole only with everything up to IEND.
    r = spng_decode_chunks(c);
    if (r != 0) {
        return Fail(error, Reason(r, source, path));
    }
    // libspng takes an IEND whose CRC is cut off for a whole one.
    if (source.shortRead) {
        return Fail(error, kTruncated);
    }

    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.pixels = std::move(pixels);
    return true;
}

// Opens `path` for Load when it is a regular file: open first (without waiting, should it be a
// FIFO), then ask the open file what it is, so that nothing can swap it in between.
bool OpenRegular(const char* path, std::FILE*& file, std::uint64_t& size, std::string* error) {
    const std::string cannot = "cannot open " + Quoted(path) + ": ";
#ifdef _WIN32
    const std::wstring wide = Widen(path);
    struct _stat64 info = {};
    const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        // Windows does not open a folder at all: say so rather than "Permission denied".
        const int code = errno;
        const bool folder = _wstat64(wide.c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0;
        return Fail(error, cannot + SystemReason(folder ? EISDIR : code));
    }
    if (_fstat64(fd, &info) != 0) {
        const int code = errno;
        _close(fd);
        return Fail(error, cannot + SystemReason(code));
    }
    if ((info.st_mode & _S_IFREG) == 0) {
        _close(fd);
        return Fail(error, cannot + ((info.st_mode & _S_IFDIR) != 0 ? SystemReason(EISDIR)
                                                                    : "not a regular file"));
    }
    file = _fdopen(fd, "rb");
    if (file == nullptr) {
        const int code = errno;
        _close(fd);
        return Fail(error, cannot + SystemReason(code));
    }
#else
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return Fail(error, cannot + SystemReason(errno));
    }
    struct stat info = {};
    if (fstat(fd, &info) != 0) {
        const int code = errno;
        close(fd);
        return Fail(error, cannot + SystemReason(code));
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return Fail(error, cannot + (S_ISDIR(info.st_mode) ? SystemReason(EISDIR)
                                                           : std::string("not a regular file")));
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) {
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    file = fdopen(fd, "rb");
    if (file == nullptr) {
        const int code = errno;
        close(fd);
        return Fail(error, cannot + SystemReason(code));
    }
#endif
    size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return true;
}

}  // namespace

CImage::CImage(int w, int h, std::unique_ptr<CColor[]> pixels) noexcept
    : width(w), height(h), store(std::move(pixels)) {}

CImage CImage::LoadMemory(const void* data, std::size_t size, std::string* error) {
    return LoadMemory(data, size, error, LoadOptions());
}

CImage CImage::LoadMemory(const void* data, std::size_t size, std::string* error,
                          const LoadOptions& options) {
    Source source;
    source.data = static_cast<const unsigned char*>(data);
    source.size = data != nullptr ? size : 0;
    Decoded decoded;
    if (!Decode(source, "", options, decoded, error)) {
        return CImage();
    }
    return CImage(decoded.width, decoded.height, std::move(decoded.pixels));
}

CImage CImage::Load(const char* path, std::string* error) {
    return Load(path, error, LoadOptions());
}

CImage CImage::Load(const char* path, std::string* error, const LoadOptions& options) {
    Source source;
    if (!OpenRegular(path, source.file, source.size, error)) {
        return CImage();
    }
    // libspng asks for a chunk's header, then its data: a larger buffer makes fewer reads.
    std::setvbuf(source.file, nullptr, _IOFBF, std::size_t{1} << 16);
    Decoded decoded;
    const bool ok = Decode(source, path, options, decoded, error);
    std::fclose(source.file);
    if (!ok) {
        return CImage();
    }
    return CImage(decoded.width, decoded.height, std::move(decoded.pixels));
}

// Writing -----------------------------------------------------------------------------------------

namespace {

// Where the PNG goes: the file `path` leads to, links followed.
struct Target {
    std::string path;    // the file itself
    std::string folder;  // its folder, with a closing separator; empty for the working directory
    bool exists = false;
#ifndef _WIN32
    struct stat info = {};  // the file's, when it exists
#endif
};

// The folder part of `path`, up to and including its last separator.
std::string FolderOf(const std::string& path) {
#ifdef _WIN32
    const std::size_t end = path.find_last_of("/\\");
#else
    const std::size_t end = path.rfind('/');
#endif
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

bool Resolve(const char* path, Target& target, std::string* error) {
    const std::string cannot = "cannot replace " + Quoted(path) + ": ";
    target.path = path;
#ifdef _WIN32
    struct _stat64 info = {};
    if (_wstat64(Widen(path).c_str(), &info) == 0) {
        if ((info.st_mode & _S_IFDIR) != 0) {
            return Fail(error, cannot + SystemReason(EISDIR));
        }
        if ((info.st_mode & _S_IFREG) == 0) {
            return Fail(error, cannot + "not a regular file");
        }
        target.exists = true;
    }
#else
    // A link's target, read until what is there is no link; nothing there is a new file (or one
    // the temporary file's creation will say why it cannot be).
    constexpr int kMaxLinks = 40;  // as Linux follows at most
    for (int links = 0;; ++links) {
        if (lstat(target.path.c_str(), &target.info) != 0) {
            break;
        }
        if (!S_ISLNK(target.info.st_mode)) {
            if (S_ISDIR(target.info.st_mode)) {
                return Fail(error, cannot + SystemReason(EISDIR));
            }
            if (!S_ISREG(target.info.st_mode)) {
                return Fail(error, cannot + "not a regular file");
            }
            target.exists = true;
            break;
        }
        if (links == kMaxLinks) {
            return Fail(error, cannot + SystemReason(ELOOP));
        }
        std::string link(static_cast<std::size_t>(std::max<off_t>(target.info.st_size, 0)) + 64,
                         '\0');
        for (;;) {
            const ssize_t n = readlink(target.path.c_str(), &link[0], link.size());
            if (n < 0) {
                return Fail(error, cannot + SystemReason(errno));
            }
            if (static_cast<std::size_t>(n) < link.size()) {
                link.resize(static_cast<std::size_t>(n));
                break;
            }
            link.resize(link.size() * 2);  // the link grew since lstat
        }
        target.path = !link.empty() && link[0] == '/' ? link : FolderOf(target.path) + link;
    }
#endif
    target.folder = FolderOf(target.path);
    return true;
}

// The temporary file the PNG goes to before it takes the target's name.
struct TempFile {
    std::string path;
    int fd = -1;
    int writeErrno = 0;

    bool WriteAll(const unsigned char* bytes, std::size_t n) {
        while (n > 0) {
            const unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
#ifdef _WIN32
            const int done = _write(fd, bytes, chunk);
#else
            const ssize_t done = write(fd, bytes, chunk);
#endif
            if (done < 0) {
                if (errno == EINTR) {
                    continue;
                }
                writeErrno = errno;
                return false;
            }
            if (done == 0) {
                writeErrno = EIO;
                return false;
            }
            bytes += done;
            n -= static_cast<std::size_t>(done);
        }
        return true;
    }
};

int Write(spng_ctx*, void* user, void* src, std::size_t length) {
    auto* file = static_cast<TempFile*>(user);
    return file->WriteAll(static_cast<const unsigned char*>(src), length) ? 0 : SPNG_IO_ERROR;
}

// .trisel-save-XXXXXX.tmp: short whatever the target's name, so that it fits wherever that
// fits, and plain to see for what it is should a crash leave it behind.
std::string TempName(std::random_device& device) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uint64_t bits = std::uint64_t{device()} << 32 | device();
    std::string name = ".trisel-save-";
    for (int i = 0; i < 6; ++i, bits /= 62) {
        name += kDigits[bits % 62];
    }
    return name + ".tmp";
}

// Creates the temporary file in the target's folder, exclusively. It gets the target's
// permission bits (and owner, where that is allowed) before any byte is in it; a new file gets
// 0666 less the umask from open itself.
bool CreateTemp(const char* path, const Target& target, TempFile& temp, std::string* error) {
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp.path = target.folder + TempName(device);
#ifdef _WIN32
        temp.fd = _wopen(Widen(temp.path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                         _S_IREAD | _S_IWRITE);
#else
        temp.fd = open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
#endif
        if (temp.fd >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (temp.fd < 0) {
        return Fail(error, "cannot create a temporary file beside " + Quoted(path) + ": " +
                               SystemReason(errno));
    }
#ifndef _WIN32
    if (target.exists) {
        // Another user's file keeps its owner only when the saver is root; its group whenever
        // the saver belongs to it. Neither failure stops the save.
        if (fchown(temp.fd, target.info.st_uid, target.info.st_gid) != 0) {
            const int ignored = fchown(temp.fd, static_cast<uid_t>(-1), target.info.st_gid);
            (void)ignored;
        }
        fchmod(temp.fd, target.info.st_mode & 0777);
    }
#endif
    return true;
}

// Flushes and closes the temporary file, then gives it the target's name and flushes the folder.
bool Commit(const char* path, const Target& target, TempFile& temp, std::string* error) {
#ifdef _WIN32
    const bool flushed = _commit(temp.fd) == 0;
    const int flushErrno = errno;
    const bool closed = _close(temp.fd) == 0;
#else
    const bool flushed = fsync(temp.fd) == 0;
    const int flushErrno = errno;
    const bool closed = close(temp.fd) == 0;
#endif
    const int closeErrno = errno;
    temp.fd = -1;
    if (!flushed || !closed) {
        return Fail(error, "cannot write " + Quoted(temp.path.c_str()) + ": " +
                               SystemReason(!flushed ? flushErrno : closeErrno));
    }
#ifdef _WIN32
    if (!MoveFileExW(Widen(temp.path).c_str(), Widen(target.path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return Fail(error, "cannot replace " + Quoted(path) + ": " + WindowsReason(GetLastError()));
    }
#else
    if (std::rename(temp.path.c_str(), target.path.c_str()) != 0) {
        return Fail(error, "cannot replace " + Quoted(path) + ": " + SystemReason(errno));
    }
    // The new name lasts through a crash once the folder is on the disk too. Some systems cannot
    // flush a folder (EINVAL); the file is in place all the same.
    const std::string folder = target.folder.empty() ? "." : target.folder;
    const int fd = open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
#endif
    return true;
}

void Discard(TempFile& temp) {
#ifdef _WIN32
    if (temp.fd >= 0) {
        _close(temp.fd);
    }
    _wunlink(Widen(temp.path).c_str());
#else
    if (temp.fd >= 0) {
        close(temp.fd);
    }
    unlink(temp.path.c_str());
#endif
    temp.fd = -1;
}

bool Encode(const CImage& image, TempFile& temp, std::string* error) {
    SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (ctx == nullptr) {
        return Fail(error, kOutOfMemory);
    }
    spng_ctx* c = ctx.get();
    // Every row takes the Paeth filter rather than the best of the five by a trial of each: on
    // drawings and on photographs alike the file is at most a few per cent larger, and the
    // encoding a third faster.
    spng_set_option(c, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_PAETH);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.Width());
    ihdr.height = static_cast<std::uint32_t>(image.Height());
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    const std::size_t rowBytes = static_cast<std::size_t>(image.Width()) * 4;
    std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowBytes]);
    if (row == nullptr) {
        return Fail(error, kOutOfMemory);
    }
    int r = spng_set_png_stream(c, Write, &temp);
    if (r == 0) {
        r = spng_set_ihdr(c, &ihdr);
    }
    if (r == 0) {
        r = spng_encode_image(c, nullptr, 0, SPNG_FMT_PNG,
                              SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    }
    for (int y = 0; r == 0 && y < image.Height(); ++y) {
        const CColor* from =
            image.Pixels() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width());
        for (int x = 0; x < image.Width(); ++x) {
            unsigned char* p = row.get() + static_cast<std::size_t>(x) * 4;
            p[0] = from[x].r;
            p[1] = from[x].g;
            p[2] = from[x].b;
            p[3] = from[x].a;
        }
        r = spng_encode_row(c, row.get(), rowBytes);
    }
    if (r != 0 && r != SPNG_EOI) {
        // A failed write may come back as libspng's "non-recoverable state" from a later call.
        if (temp.writeErrno != 0) {
            return Fail(error, "cannot write " + Quoted(temp.path.c_str()) + ": " +
                                   SystemReason(temp.writeErrno));
        }
        return Fail(error, r == SPNG_EMEM ? kOutOfMemory : "cannot encode the image as png");
    }
    return true;
}

}  // namespace

bool CImage::Save(const char* path, std::string* error) const {
    if (width == 0 || height == 0) {
        return Fail(error, "cannot save an empty image");
    }
    Target target;
    TempFile temp;
    if (!Resolve(path, target, error) || !CreateTemp(path, target, temp, error)) {
        return false;
    }
    if (!Encode(*this, temp, error) || !Commit(path, target, temp, error)) {
        Discard(temp);
        return false;
    }
    return true;
}
