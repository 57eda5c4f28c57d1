#pragma once

// Shared by the speech benchmarks: quiet engine logs and the generated tiny-size model.

#include "modelgen/ModelGen.h"

#include "ggml.h"
#include "whisper.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace qh::bench {

inline void quietEngineLogs()
{
    const auto onlyErrors = [](ggml_log_level level, const char *text, void *) {
        if (level == GGML_LOG_LEVEL_ERROR)
            std::fputs(text, stderr);
    };
    whisper_log_set(onlyErrors, nullptr);
    ggml_log_set(onlyErrors, nullptr);
}

// A Whisper model of the real tiny size with random weights, written once into the build tree.
inline std::string tinyModelPath()
{
    const auto spec = qh::modelgen::whisperPreset("tiny");
    const std::filesystem::path path = std::filesystem::path(QUILLHAVEN_BINARY_DIR) / "bench" / "speech"
                                       / ("whisper-tiny-random-seed" + std::to_string(spec->seed) + ".bin");
    if (!std::filesystem::exists(path) && !qh::modelgen::writeWhisperModel(path, *spec).ok)
        return {};
    return path.string();
}

} // namespace qh::bench
