#pragma once

// Shared by the engine tests: owning handles for whisper.cpp's C objects, a switch that keeps
// the engines' log lines out of the test output, and a minimal reader for the 16-bit mono
// 16 kHz WAV test data.

#include "parakeet.h"
#include "whisper.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace qh::test {

struct WhisperContextDeleter {
    void operator()(whisper_context *ctx) const { whisper_free(ctx); }
};
struct WhisperVadContextDeleter {
    void operator()(whisper_vad_context *ctx) const { whisper_vad_free(ctx); }
};
struct WhisperVadSegmentsDeleter {
    void operator()(whisper_vad_segments *segments) const { whisper_vad_free_segments(segments); }
};
struct ParakeetContextDeleter {
    void operator()(parakeet_context *ctx) const { parakeet_free(ctx); }
};
using WhisperContextPtr = std::unique_ptr<whisper_context, WhisperContextDeleter>;
using WhisperVadContextPtr = std::unique_ptr<whisper_vad_context, WhisperVadContextDeleter>;
using WhisperVadSegmentsPtr = std::unique_ptr<whisper_vad_segments, WhisperVadSegmentsDeleter>;
using ParakeetContextPtr = std::unique_ptr<parakeet_context, ParakeetContextDeleter>;

// The engines log every load and run to stderr; errors still get through.
inline void quietEngineLogs()
{
    const auto onlyErrors = [](ggml_log_level level, const char *text, void *) {
        if (level == GGML_LOG_LEVEL_ERROR)
            fputs(text, stderr);
    };
    whisper_log_set(onlyErrors, nullptr);
    parakeet_log_set(onlyErrors, nullptr);
    ggml_log_set(onlyErrors, nullptr);
}

inline QString sharedPath(const char *relative)
{
    return QStringLiteral(QUILLHAVEN_SHARED_DIR "/") + QString::fromUtf8(relative);
}

// Samples in [-1, 1) of a PCM 16-bit mono 16 kHz WAV file; empty when the file is anything else.
inline std::vector<float> readMono16kWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};

    bool formatOk = false;
    qsizetype pos = 12;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        const qsizetype body = pos + 8;
        if (body + static_cast<qsizetype>(size) > bytes.size())
            return {};
        if (id == "fmt " && size >= 16) {
            const auto format = qFromLittleEndian<quint16>(bytes.constData() + body);
            const auto channels = qFromLittleEndian<quint16>(bytes.constData() + body + 2);
            const auto rate = qFromLittleEndian<quint32>(bytes.constData() + body + 4);
            const auto bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
            formatOk = format == 1 && channels == 1 && rate == 16000 && bits == 16;
        } else if (id == "data") {
            if (!formatOk)
                return {};
            std::vector<float> samples(size / 2);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const auto s = qFromLittleEndian<qint16>(bytes.constData() + body + 2 * static_cast<qsizetype>(i));
                samples[i] = static_cast<float>(s) / 32768.0f;
            }
            return samples;
        }
        pos = body + size + (size & 1); // chunks are padded to even sizes
    }
    return {};
}

} // namespace qh::test
