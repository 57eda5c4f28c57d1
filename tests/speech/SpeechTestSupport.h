#pragma once

// Shared by the speech tests: starting a coroutine and collecting its result, generated
// Whisper models, a recording pipeline trace and WAV writing.

#include "core/EventWait.h"
#include "speech/LocalTranscriptionError.h"
#include "speech/PipelineTracing.h"
#include "speech/WhisperTypes.h"

#include "modelgen/ModelGen.h"

#include "whisper.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QtEndian>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace qh::test {

// Starts `task` now; the slot holds its result once it has finished.
template<typename T>
std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task)
{
    auto slot = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<void> {
        out->emplace(co_await std::move(t));
    }(std::move(task), slot);
    return slot;
}

// Runs the event loop until `task` has finished and returns its result.
template<typename T>
T wait(QCoro::Task<T> task)
{
    auto slot = start(std::move(task));
    processEventsUntil([&slot] { return slot->has_value(); });
    return std::move(**slot);
}

inline std::shared_ptr<bool> startVoid(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<void> t, std::shared_ptr<bool> out) -> QCoro::Task<void> {
        co_await std::move(t);
        *out = true;
    }(std::move(task), done);
    return done;
}

inline void quietEngineLogs()
{
    const auto onlyErrors = [](ggml_log_level level, const char *text, void *) {
        if (level == GGML_LOG_LEVEL_ERROR)
            fputs(text, stderr);
    };
    whisper_log_set(onlyErrors, nullptr);
    ggml_log_set(onlyErrors, nullptr);
}

inline QString sharedPath(const char *relative)
{
    return QStringLiteral(QUILLHAVEN_SHARED_DIR "/") + QString::fromUtf8(relative);
}

// Writes the generated "test" Whisper model to `path`; false on failure.
inline bool writeTestWhisperModel(const QString &path, bool multilingual = true)
{
    auto spec = modelgen::whisperPreset("test", multilingual);
    if (!spec)
        return false;
    return modelgen::writeWhisperModel(path.toStdString(), *spec).ok;
}

// Options that keep a random-weight model's runs short: no temperature fallback, few tokens.
inline WhisperDecodingOptions quickOptions(int maxTokens = 12)
{
    WhisperDecodingOptions o;
    // One thread: whisper.cpp's workers spin at a barrier after every operation until all of them
    // arrive, so on a machine whose cores are busy with other tests two threads took many times
    // longer than one. Tests of the thread count itself set their own.
    o.threadCount = 1;
    o.temperatureIncrement = 0.0f;
    o.maxTokens = maxTokens;
    return o;
}

class RecordingTrace final : public PipelineTracing {
public:
    bool enabled = true;
    QList<QPair<QString, QString>> details;
    QStringList completedPhases;
    QList<QPair<QString, Duration>> durations;

    bool isEnabled() const override { return enabled; }
    void detail(const QUuid &, const QString &phase, const QString &detail) override { details.append({phase, detail}); }
    void completed(const QUuid &, const QString &phase, Duration duration) override
    {
        completedPhases.append(phase);
        durations.append({phase, duration});
    }
    std::optional<Duration> duration(const QString &phase) const
    {
        for (const auto &[name, value] : durations) {
            if (name == phase)
                return value;
        }
        return std::nullopt;
    }
    bool has(const QString &phase, const QString &detail) const { return details.contains({phase, detail}); }
    int count(const QString &phase, const QString &detail) const { return int(details.count({phase, detail})); }
};

// A 16-bit mono WAV file of the given samples (16 kHz); `dataSizeField` overrides the header's
// data size.
inline QByteArray wavBytes(const std::vector<int16_t> &samples, std::optional<quint32> dataSizeField = std::nullopt,
                           quint16 channels = 1, quint16 bits = 16, quint32 rate = 16000)
{
    QByteArray out;
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); out.append(b, 4); };
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); out.append(b, 2); };
    const quint32 dataSize = quint32(samples.size() * 2);
    out.append("RIFF");
    u32(36 + dataSize);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(quint16(channels * bits / 8));
    u16(bits);
    out.append("data");
    u32(dataSizeField.value_or(dataSize));
    for (int16_t s : samples)
        u16(quint16(s));
    return out;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace qh::test

