// The WAV and Ogg loaders land in the next step.
#include "audio/CSound.h"

CSound CSound::Load(const char*, std::string* error) {
    if (error != nullptr) {
        *error = "not a sound file";
    }
    return CSound();
}

CSound CSound::LoadMemory(const void*, std::size_t, std::string* error) {
    if (error != nullptr) {
        *error = "not a sound file";
    }
    return CSound();
}
