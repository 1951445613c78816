#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace harness {

// A folder of the test's own under the system's temporary folder, named `prefix` and a random
// number, removed with what it holds at the end.
class Folder {
public:
    explicit Folder(const std::string& prefix) {
        std::random_device device;
        path_ = std::filesystem::temp_directory_path() /
                (prefix + std::to_string(device()) + std::to_string(device()));
        std::filesystem::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // A UTF-8 path for `name` (given in UTF-8) inside the folder.
    std::string operator/(const char* name) const {
        return (path_ / std::filesystem::u8path(name)).u8string();
    }
    const std::filesystem::path& Path() const { return path_; }
    // The names of what the folder holds, in UTF-8.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.insert(entry.path().filename().u8string());
        }
        return names;
    }

private:
    std::filesystem::path path_;
};

// The whole file at the UTF-8 `path` written as `bytes`, or read.
inline void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

}  // namespace harness
