#pragma once

// Shared by the speech benchmarks: quiet engine logs, the generated tiny-size model and a
// blocking wait for a coroutine.

#include "modelgen/ModelGen.h"

#include "ggml.h"
#include "whisper.h"

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <filesystem>
#include <optional>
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

// Runs the event loop until `task` has finished and returns its value. The loop sleeps until an
// event arrives: a loop of processEvents(…, 1) would keep a processor busy beside the work it
// measures.
template<typename T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> out;
    QEventLoop loop;
    [](QCoro::Task<T> t, std::optional<T> *slot, QEventLoop *done) -> QCoro::Task<void> {
        slot->emplace(co_await std::move(t));
        done->quit();
    }(std::move(task), &out, &loop);
    if (!out)
        loop.exec();
    return std::move(*out);
}

} // namespace qh::bench
