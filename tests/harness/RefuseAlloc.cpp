// Preloaded into the program to make one allocation fail for real: the array form of the nothrow
// operator new refuses requests of exactly TRISEL_REFUSE_BYTES bytes, as an exhausted heap would,
// and hands every other request on to the operator it stands in front of.
#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

using NothrowNew = void* (*)(std::size_t, const std::nothrow_t&) noexcept;

std::size_t RefusedSize() {
    static const std::size_t size = [] {
        const char* text = std::getenv("TRISEL_REFUSE_BYTES");
        return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : 0;
    }();
    return size;
}

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    if (size == RefusedSize()) {
        return nullptr;
    }
    static const auto next = reinterpret_cast<NothrowNew>(dlsym(RTLD_NEXT, "_ZnamRKSt9nothrow_t"));
    return next(size, tag);
}
