#pragma once

#include <SDL.h>

#include <string>
#include <utility>
#include <vector>

namespace harness {

// The environment that sends a program's sound to SDL's disk driver, which writes the raw samples
// the device takes (here the kit's own stereo float) into `file`, paced at about real time. SDL 2
// reads SDL_AUDIODRIVER and SDL_DISKAUDIOFILE; SDL 2's layer over SDL 3 (Debian unstable) takes
// SDL 3's names, SDL_AUDIO_DRIVER and SDL_AUDIO_DISK_OUTPUT_FILE, so both are set.
inline std::vector<std::pair<std::string, std::string>> DiskAudioEnvironment(
    const std::string& file) {
    return {{"SDL_AUDIODRIVER", "disk"},
            {"SDL_AUDIO_DRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", file},
            {"SDL_AUDIO_DISK_OUTPUT_FILE", file}};
}

// The same for this process, before its audio opens.
inline void UseDiskAudio(const std::string& file) {
    for (const auto& [name, value] : DiskAudioEnvironment(file)) {
        SDL_setenv(name.c_str(), value.c_str(), 1);
    }
}

// A driver that does not exist: opening the audio fails as on a machine without sound.
inline void UseNoAudio() {
    SDL_setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SDL_setenv("SDL_AUDIO_DRIVER", "no-such-driver", 1);
}

}  // namespace harness
