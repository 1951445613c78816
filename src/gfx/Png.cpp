// CImage's PNG files, on libspng (which brings zlib): Load, LoadMemory and Save. The contract is
// in CImage.h; this file keeps the platform's file calls (POSIX or Windows) and the conversion
// between PNG samples and straight ARGB.
#include <spng.h>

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

#include "gfx/CImage.h"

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
// The UTF-8 path as Windows' wide characters; empty when it is not valid UTF-8.
std::wstring Widen(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                      static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        &wide[0], n);
    return wide;
}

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

// What the decoder reads from: a file or a block of memory. It also remembers the first bytes
// and how the reading ended, so that a failure can say why in the caller's terms.
struct Source {
    std::FILE* file = nullptr;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;  // bytes handed to the decoder (or read into head) so far
    unsigned char head[8] = {};
    std::size_t headLength = 0;
    int readErrno = 0;       // set when the file could not be read
    bool shortRead = false;  // the decoder asked for more than there was

    void Remember(const unsigned char* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n && headLength < sizeof head; ++i) {
            head[headLength++] = bytes[i];
        }
    }
};

int Read(spng_ctx*, void* user, void* dst, std::size_t length) {
    auto* s = static_cast<Source*>(user);
    auto* out = static_cast<unsigned char*>(dst);
    std::size_t got = 0;
    if (s->file != nullptr) {
        got = std::fread(out, 1, length, s->file);
        if (got < length && std::ferror(s->file) != 0) {
            s->readErrno = errno != 0 ? errno : EIO;
        }
    } else {
        got = std::min(length, s->size - s->position);
        if (got > 0) {
            std::memcpy(out, s->data + s->position, got);
        }
    }
    s->Remember(out, got);
    s->position += got;
    if (got < length) {
        s->shortRead = true;
        return s->readErrno != 0 ? SPNG_IO_ERROR : SPNG_IO_EOF;
    }
    return 0;
}

const char* const kEmpty = "empty file";
const char* const kNotPng = "not a png file";
const char* const kTruncated = "truncated png file";
const char* const kBadChecksum = "damaged png file (bad checksum)";
const char* const kDamaged = "damaged png file";
const char* const kTooLarge = "image too large";
const char* const kChunkTooLarge = "png chunk too large";
const char* const kOutOfMemory = "out of memory";

// The reason for libspng's code `r`, given what was read.
std::string Reason(int r, const Source& s, const char* path) {
    switch (r) {
        case SPNG_IO_ERROR:
            return "cannot read " + Quoted(path) + ": " + SystemReason(s.readErrno);
        case SPNG_IO_EOF:
            if (s.position == 0) {
                return kEmpty;
            }
            // Fewer bytes than a signature: a PNG cut short only if they begin one.
            if (s.headLength < sizeof kSignature &&
                std::memcmp(s.head, kSignature, s.headLength) != 0) {
                return kNotPng;
            }
            return kTruncated;
        case SPNG_ESIGNATURE:
            return kNotPng;
        case SPNG_EUSER_WIDTH:
        case SPNG_EUSER_HEIGHT:
            return kTooLarge;
        case SPNG_ECHUNK_LIMITS:
            return kChunkTooLarge;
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

// Where pass p of Adam7 puts its pixels along a row: columns first, first + step, ...
constexpr int kAdam7First[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kAdam7Step[7] = {8, 8, 4, 4, 2, 2, 1};

struct Decoded {
    int width = 0;
    int height = 0;
    std::unique_ptr<CColor[]> pixels;
};

bool Decode(Source& source, const char* path, Decoded& out, std::string* error) {
    // The zlib stream's own Adler-32 is not checked: the CRC of every chunk, IDAT included, already
    // covers the same bytes, so damage is still found, at a tenth less time.
    SpngContext ctx(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
    if (ctx == nullptr) {
        return Fail(error, kOutOfMemory);
    }
    spng_ctx* c = ctx.get();
    spng_set_image_limits(c, CImage::kMaxLoadSide, CImage::kMaxLoadSide);
    spng_set_chunk_limits(c, CImage::kMaxLoadChunkBytes, CImage::kMaxLoadChunkBytes);
    // A bad checksum fails the load, in a critical chunk or an ancillary one.
    spng_set_crc_action(c, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    spng_set_png_stream(c, Read, &source);

    spng_ihdr ihdr{};
    int r = spng_get_ihdr(c, &ihdr);
    if (r != 0) {
        return Fail(error, Reason(r, source, path));
    }
    const auto w = static_cast<int>(ihdr.width);
    const auto h = static_cast<int>(ihdr.height);
    if (static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h) * sizeof(CColor) >
        CImage::kMaxLoadBytes) {
        return Fail(error, kTooLarge);
    }
    // 16-bit samples come whole and are scaled here: libspng's own 8-bit output drops the low
    // byte instead of rounding.
    const bool deep = ihdr.bit_depth == 16;
    // 8-bit RGB and RGBA rows of a plain (not interlaced) image, the common case, come as the file
    // has them and are reordered here: libspng's general conversion to RGBA costs more. A tRNS
    // chunk (allowed with RGB) sends the image the general way.
    int channels = 4;
    if (!deep && ihdr.interlace_method == 0 &&
        (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR ||
         ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA)) {
        spng_trns trns{};
        r = spng_get_trns(c, &trns);
        if (r == SPNG_ECHUNKAVAIL) {
            channels = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR ? 3 : 4;
        } else if (r != 0) {
            return Fail(error, Reason(r, source, path));
        }
    }
    const bool raw = !deep && ihdr.interlace_method == 0 &&
                     (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                      (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR && channels == 3));
    const int fmt = deep ? SPNG_FMT_RGBA16 : raw ? SPNG_FMT_PNG : SPNG_FMT_RGBA8;
    std::size_t imageBytes = 0;
    r = spng_decoded_image_size(c, fmt, &imageBytes);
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

    r = spng_decode_image(c, nullptr, 0, fmt, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    if (r != 0) {
        return Fail(error, Reason(r, source, path));
    }
    // Row by row: an interlaced image's rows come once per pass, each time with that pass's
    // pixels in their places in the row.
    for (;;) {
        spng_row_info info{};
        r = spng_get_row_info(c, &info);
        if (r == SPNG_EOI) {
            break;
        }
        if (r == 0) {
            r = spng_decode_row(c, row.get(), rowBytes);
        }
        if (r != 0 && r != SPNG_EOI) {
            return Fail(error, Reason(r, source, path));
        }
        if (pixels == nullptr) {
            pixels.reset(new (std::nothrow)
                             CColor[static_cast<std::size_t>(w) * static_cast<std::size_t>(h)]);
            if (pixels == nullptr) {
                return Fail(error, kOutOfMemory);
            }
        }
        const int first = ihdr.interlace_method != 0 ? kAdam7First[info.pass] : 0;
        const int step = ihdr.interlace_method != 0 ? kAdam7Step[info.pass] : 1;
        CColor* to =
            pixels.get() + static_cast<std::size_t>(info.row_num) * static_cast<std::size_t>(w);
        if (raw) {
            const unsigned char* p = row.get();
            if (channels == 3) {
                for (int x = 0; x < w; ++x, p += 3) {
                    to[x] = CColor(p[0], p[1], p[2], 255);
                }
            } else {
                for (int x = 0; x < w; ++x, p += 4) {
                    to[x] = CColor(p[0], p[1], p[2], p[3]);
                }
            }
        }
        for (int x = first; !raw && x < w; x += step) {
            const std::size_t i = static_cast<std::size_t>(x) * 4;
            if (deep) {
                std::uint16_t v[4];
                std::memcpy(v, row.get() + i * 2, sizeof v);
                to[x] = CColor(From16(v[0]), From16(v[1]), From16(v[2]), From16(v[3]));
            } else {
                const unsigned char* p = row.get() + i;
                to[x] = CColor(p[0], p[1], p[2], p[3]);
            }
        }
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

    out.width = w;
    out.height = h;
    out.pixels = std::move(pixels);
    return true;
}

}  // namespace

CImage::CImage(int w, int h, std::unique_ptr<CColor[]> pixels) noexcept
    : width(w), height(h), store(std::move(pixels)) {}

CImage CImage::LoadMemory(const void* data, std::size_t size, std::string* error) {
    Source source;
    source.data = static_cast<const unsigned char*>(data);
    source.size = data != nullptr ? size : 0;
    Decoded decoded;
    if (!Decode(source, "", decoded, error)) {
        return CImage();
    }
    return CImage(decoded.width, decoded.height, std::move(decoded.pixels));
}

CImage CImage::Load(const char* path, std::string* error) {
#ifdef _WIN32
    const std::wstring wide = Widen(path);
    struct _stat64 info = {};
    if (_wstat64(wide.c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0) {
        Fail(error, "cannot open " + Quoted(path) + ": " + SystemReason(EISDIR));
        return CImage();
    }
    std::FILE* file = _wfopen(wide.c_str(), L"rb");
#else
    struct stat info = {};
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        Fail(error, "cannot open " + Quoted(path) + ": " + SystemReason(EISDIR));
        return CImage();
    }
    std::FILE* file = std::fopen(path, "rb");
#endif
    if (file == nullptr) {
        Fail(error, "cannot open " + Quoted(path) + ": " + SystemReason(errno));
        return CImage();
    }
    // libspng asks for a chunk's header, then its data: a larger buffer makes fewer reads.
    std::setvbuf(file, nullptr, _IOFBF, std::size_t{1} << 16);
    Source source;
    source.file = file;
    Decoded decoded;
    const bool ok = Decode(source, path, decoded, error);
    std::fclose(file);
    if (!ok) {
        return CImage();
    }
    return CImage(decoded.width, decoded.height, std::move(decoded.pixels));
}

// Writing -----------------------------------------------------------------------------------------

namespace {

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

#ifdef _WIN32
// Windows has no mkstemp: a name nobody can guess, opened with _O_EXCL so that it is new.
std::string RandomSuffix() {
    static std::random_device device;
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", static_cast<unsigned>(device()),
                  static_cast<unsigned>(device()));
    return text;
}
#endif

// Creates target.tmp-XXXXXX beside the target, exclusively.
bool CreateTemp(const char* target, TempFile& temp, std::string* error) {
#ifdef _WIN32
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp.path = std::string(target) + ".tmp-" + RandomSuffix();
        temp.fd = _wopen(Widen(temp.path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                         _S_IREAD | _S_IWRITE);
        if (temp.fd >= 0 || errno != EEXIST) {
            break;
        }
    }
#else
    temp.path = std::string(target) + ".tmp-XXXXXX";
    temp.fd = mkstemp(&temp.path[0]);
#endif
    if (temp.fd < 0) {
        return Fail(error, "cannot create a temporary file beside " + Quoted(target) + ": " +
                               SystemReason(errno));
    }
    return true;
}

// Flushes and closes the temporary file, then gives it the target's name.
bool Commit(const char* target, TempFile& temp, std::string* error) {
#ifdef _WIN32
    const bool flushed = _commit(temp.fd) == 0;
    const int flushErrno = errno;
    const bool closed = _close(temp.fd) == 0;
#else
    // mkstemp makes the file private; a picture is for everyone to read.
    fchmod(temp.fd, 0644);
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
    if (!MoveFileExW(Widen(temp.path).c_str(), Widen(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return Fail(error,
                    "cannot replace " + Quoted(target) + ": " + WindowsReason(GetLastError()));
    }
#else
    if (std::rename(temp.path.c_str(), target) != 0) {
        return Fail(error, "cannot replace " + Quoted(target) + ": " + SystemReason(errno));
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
        if (r == SPNG_IO_ERROR && temp.writeErrno != 0) {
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
    TempFile temp;
    if (!CreateTemp(path, temp, error)) {
        return false;
    }
    if (!Encode(*this, temp, error) || !Commit(path, temp, error)) {
        Discard(temp);
        return false;
    }
    return true;
}
