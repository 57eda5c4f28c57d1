#pragma once

#include "core/Result.h"

#include <QtGlobal>

#include <memory>
#include <vector>

struct SwrContext;

namespace qh {

// Streaming conversion of mono float samples from one rate to another (libswresample), keeping
// the converter's history between calls. With equal rates no converter exists and callers pass
// their samples on unchanged. A converter holds libswresample open while it lives;
// ffmpeg::closeUnusedResampler() closes it once none is left.
//
// Threads: one owner at a time (a meeting's segment writer on the capture queue, instant
// dictation's pump).
class MonoResampler {
public:
    // Fails with libswresample's status (a negative AVERROR code).
    static Result<std::unique_ptr<MonoResampler>, int> create(double inputRate, double outputRate);
    ~MonoResampler();
    Q_DISABLE_COPY_MOVE(MonoResampler)

    double inputRate() const { return m_inputRate; }
    double outputRate() const { return m_outputRate; }
    bool hasConverter() const { return m_converter != nullptr; }

    // Input the caller appends before each conversion.
    std::vector<float> pending;

    // Converts everything pending; at end of stream also returns what the converter still holds
    // (the resampler is not used afterwards). Only with a converter.
    std::vector<float> convert(bool endOfStream);

private:
    MonoResampler(double inputRate, double outputRate);
    double m_inputRate;
    double m_outputRate;
    ::SwrContext *m_converter = nullptr;
    bool m_holdsLibraries = false; // libswresample is held open for it (ffmpeg::acquireResampler)
};

} // namespace qh
