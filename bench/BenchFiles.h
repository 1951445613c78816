#pragma once
// The files the benchmark programs make for themselves: a folder for the files a benchmark
// loads and saves, and the frame probe's file for one measured run of a program. POSIX (mkstemp),
// as the benchmarks are.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench {

// A new folder under the system's temporary folder, named `prefix` and a random number. The
// caller removes it.
inline std::filesystem::path NewFolder(const std::string& prefix) {
    std::random_device device;
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(device()));
    std::filesystem::create_directories(folder);
    return folder;
}

// The file the frame probe (tools/frame-probe, preloaded into the program measured) writes its
// counts to: made empty as /tmp/PREFIX-XXXXXX with the object, named to the program through the
// environment, read back, and removed with the object.
class ProbeFile {
public:
    explicit ProbeFile(const std::string& prefix) : path_("/tmp/" + prefix + "-XXXXXX") {
        const int fd = mkstemp(&path_[0]);
        if (fd < 0) {
            path_.clear();
        } else {
            close(fd);
        }
    }
    ~ProbeFile() {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }
    ProbeFile(const ProbeFile&) = delete;
    ProbeFile& operator=(const ProbeFile&) = delete;

    // Whether the file could be made (mkstemp).
    bool Made() const { return !path_.empty(); }

    // The environment that preloads the probe `library` into a program and has it write here.
    std::vector<std::string> Environment(const char* library) const {
        return {std::string("LD_PRELOAD=") + library, "TRISEL_PROBE_FILE=" + path_};
    }

    // The count the probe last wrote under `name` (its line: "frames N polls N events N cpu_ns
    // N"); 0 when there is none.
    long long Count(const std::string& name) const {
        std::ifstream in(path_);
        std::string word;
        long long value = 0;
        while (in >> word >> value) {
            if (word == name) {
                return value;
            }
        }
        return 0;
    }

private:
    std::string path_;
};

}  // namespace bench
