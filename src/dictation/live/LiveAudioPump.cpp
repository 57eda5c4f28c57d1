/*
 * Turns captured float samples into 16 kHz PCM frames on a worker thread and delivers them as
 * events on the context object's thread. Audio is drained from the ring, resampled, collected as
 * bytes in `pending` and posted to the stream in queued calls. The stream holds events until a
 * consumer is set. Draining begins after start(); the tap's stop hook then asks for the tail and
 * the total, while stop() ends the stream without them. The mutex guards the control flags, and
 * the resampler and buffers belong to the worker thread.
 */
#include "dictation/live/LiveAudioPump.h"

#include "audio/codec/FFmpegLibrary.h"
#include "audio/codec/MonoResampler.h"
#include "core/Logging.h"
#include "dictation/live/LiveLogging.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <thread>

namespace qh {

// ---- LivePumpStream -----------------------------------------------------------------------

void LivePumpStream::push(const LivePumpEvent &event)
{
    if (m_ended)
        return;
    if (m_consumer)
        m_consumer(event);
    else
        m_buffer.push_back(event);
}

void LivePumpStream::end()
{
    if (m_ended)
        return;
    m_ended = true;
    // Without a consumer or an end callback the notice is left for setConsumer() to give.
    // m_endDelivered keeps it to one notice, even if the consumer is replaced later.
    if (m_consumer && m_onEnd && !m_endDelivered) {
        m_endDelivered = true;
        m_onEnd();
    }
}

void LivePumpStream::setConsumer(Consumer consumer, std::function<void()> onEnd)
{
    m_consumer = std::move(consumer);
    m_onEnd = std::move(onEnd);
    std::vector<LivePumpEvent> buffered;
    // The buffer is emptied first and the consumer is already set, so an event pushed from inside
    // the consumer goes straight to it and does not grow the vector being iterated.
    buffered.swap(m_buffer);
    for (const LivePumpEvent &event : buffered)
        m_consumer(event);
    // Covers a stream that ended before it had a consumer: the notice follows the buffered events.
    if (m_ended && m_onEnd && !m_endDelivered) {
        m_endDelivered = true;
        m_onEnd();
    }
}

// ---- LiveTapRing --------------------------------------------------------------------------

LiveTapRing::LiveTapRing(size_t sampleCapacity, size_t stampCapacity)
    : m_ring(sampleCapacity, stampCapacity)
{
}

LiveTapRing::~LiveTapRing() = default;

std::vector<LiveTapRing::Run> LiveTapRing::drain(std::vector<float> &into)
{
    // Each stamp covers the next frameCount samples read: blocks are written whole or dropped
    // whole, so the stamps tile what was read.
    std::vector<Run> runs;
    for (const CaptureRing::Stamp &stamp : m_ring.read(into)) {
        // Neighbouring stamps of one rate merge: 480 at 48000, 480 at 48000 and 441 at 44100 give
        // the runs {48000, 960} and {44100, 441}.
        if (!runs.empty() && runs.back().sampleRate == stamp.sampleRate)
            runs.back().count += stamp.frameCount;
        else
            runs.push_back(Run{stamp.sampleRate, stamp.frameCount});
    }
    return runs;
}

void LiveTapRing::setStopHook(std::function<void()> hook)
{
    std::lock_guard lock(m_hookMutex);
    m_stopHook = std::move(hook);
}

void LiveTapRing::markStopped()
{
    // Swapping the hook out makes a second call do nothing. It runs after the lock is released, so
    // the worker's mutex is not taken while m_hookMutex is held.
    std::function<void()> hook;
    {
        std::lock_guard lock(m_hookMutex);
        hook.swap(m_stopHook);
    }
    if (hook)
        hook();
}

// ---- LiveResampler ------------------------------------------------------------------------

LiveResampler::LiveResampler(double inputRate)
    : m_inputRate(inputRate)
{
    if (passesThrough())
        return;
    // A logged status of 0 means creation succeeded but the object came without a converter.
    if (auto made = MonoResampler::create(inputRate, 16000.0); made && (*made)->hasConverter())
        m_converter = std::move(*made);
    else
        qCWarning(lcLive).noquote() << LogEvent(QStringLiteral("live_resampler_unavailable"))
                                           .add(QStringLiteral("rate"), inputRate)
                                           .add(QStringLiteral("status"), made ? 0 : made.error());
}

LiveResampler::~LiveResampler()
{
    // Noted before the reset, because the converter must be gone by the time the library is asked
    // to close.
    const bool held = m_converter != nullptr;
    m_converter.reset();
    // The libraries a finished dictation opened are closed again unless a meeting still uses them.
    if (held)
        ffmpeg::closeUnusedResampler();
}

std::vector<float> LiveResampler::convert(const std::vector<float> &input, bool flush)
{
    if (passesThrough())
        return input;
    if (!m_converter)
        return {};
    m_converter->pending.insert(m_converter->pending.end(), input.begin(), input.end());
    return m_converter->convert(flush);
}

// ---- LiveAudioPump ------------------------------------------------------------------------

void LiveAudioPump::appendPcm16(const float *samples, size_t count, QByteArray &out)
{
    for (size_t i = 0; i < count; ++i) {
        // The clamp keeps the scaled value inside qint16, so -32768 does not occur. For example
        // 0.5 scales to 16383.5, truncates to 16383 (0x3FFF) and is stored low byte first as FF
        // 3F.
        const float x = std::clamp(samples[i], -1.0f, 1.0f);
        const auto v = qint16(std::trunc(double(x) * 32767.0));
        out.append(char(quint16(v) & 0xff));
        out.append(char(quint16(v) >> 8));
    }
}

// The pump thread's loop and state. The thread does not touch the stream's contents itself; it
// posts calls that run on the context's thread.
struct LiveAudioPump::Worker {
    std::shared_ptr<LiveTapRing> tap;
    std::shared_ptr<LivePumpStream> stream;
    QPointer<QObject> context;
    std::mutex mutex;
    std::condition_variable wake;
    bool started = false;
    bool finishRequested = false;
    bool stopRequested = false;
    bool done = false;
    std::thread thread;

    // Pump thread only.
    std::unique_ptr<LiveResampler> resampler;
    double inputRate = 0;
    std::vector<float> scratch;
    QByteArray pending;
    // Counted at 16 kHz, after resampling, not in device samples.
    qint64 emittedSamples = 0;
    bool degraded = false;

    void post(LivePumpEvent event)
    {
        // The queued call holds its own reference, so the stream outlives the pump until the call
        // has run. With the context gone, the event is dropped.
        auto target = stream;
        QObject *c = context.data();
        if (!c)
            return;
        QMetaObject::invokeMethod(c, [target, event] { target->push(event); }, Qt::QueuedConnection);
    }
    void postEnd()
    {
        auto target = stream;
        if (QObject *c = context.data())
            QMetaObject::invokeMethod(c, [target] { target->end(); }, Qt::QueuedConnection);
    }
    void markDegraded()
    {
        if (degraded)
            return;
        degraded = true;
        post(LivePumpEvent::degraded());
    }
    void emitSamples(const std::vector<float> &samples)
    {
        appendPcm16(samples.data(), samples.size(), pending);
        qsizetype taken = 0;
        // A frame is 640 two-byte samples, 40 ms at 16 kHz. With 3000 bytes pending, two frames go
        // out and 440 bytes wait for the next call.
        while (pending.size() - taken >= 1280) {
            post(LivePumpEvent::ofFrame(pending.mid(taken, 1280)));
            taken += 1280;
            emittedSamples += 640;
        }
        if (taken > 0)
            pending.remove(0, taken);
    }
    void tick()
    {
        const std::vector<LiveTapRing::Run> runs = tap->drain(scratch);
        if (tap->droppedFrames() != 0)
            markDegraded();
        // The usual case of a single rate converts the drained buffer directly, without copying a
        // slice.
        if (runs.size() == 1) {
            convertRun(runs.front().sampleRate, scratch);
            return;
        }
        // Each run at its own rate: a device that changed rate within these 20 ms has the
        // samples after the change converted from the new rate, not the old one.
        size_t offset = 0;
        for (const LiveTapRing::Run &run : runs) {
            const size_t begin = std::min(offset, scratch.size());
            offset += run.count;
            const size_t end = std::min(offset, scratch.size());
            if (begin < end)
                convertRun(run.sampleRate, std::vector<float>(scratch.begin() + std::ptrdiff_t(begin), scratch.begin() + std::ptrdiff_t(end)));
        }
    }
    void convertRun(double rate, const std::vector<float> &samples)
    {
        if (rate <= 0)
            return;
        // The rate is known only from the stamps, so the resampler is made at the first run. A
        // failed one is reset below, which makes this condition true again and leads to the retry.
        if (!resampler || rate != inputRate) {
            if (resampler)
                markDegraded(); // the device rate changed mid-dictation
            resampler = std::make_unique<LiveResampler>(rate);
            inputRate = rate;
            if (!resampler->isUsable()) {
                // This audio is lost; the next run or tick tries again.
                resampler.reset();
                markDegraded();
                return;
            }
        }
        emitSamples(resampler->convert(samples, false));
    }
    void finish()
    {
        // Takes what was written since the last drain; it must come before the flush, which closes
        // the converter's input.
        tick();
        if (resampler && !resampler->passesThrough())
            emitSamples(resampler->convert({}, true));
        if (!pending.isEmpty()) {
            // Fewer than 1280 bytes are left here; 440 bytes add 220 samples. This precedes the
            // finished event so that its total includes the short frame.
            emittedSamples += pending.size() / 2;
            post(LivePumpEvent::ofFrame(pending));
            pending.clear();
        }
        post(LivePumpEvent::finished(emittedSamples));
        postEnd();
    }
    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            // The wait releases the mutex so that other threads can set the flags. A finish or
            // stop request ends it early; `started` is not in the condition, so start() is noticed
            // when the 20 ms run out.
            wake.wait_for(lock, std::chrono::milliseconds(20),
                          [this] { return finishRequested || stopRequested; });
            if (done)
                return;
            // Tested before the finish request: with both set, the stream ends without a tail or a
            // total.
            if (stopRequested) {
                done = true;
                lock.unlock();
                postEnd();
                return;
            }
            if (finishRequested) {
                done = true;
                lock.unlock();
                finish();
                return;
            }
            if (started) {
                // Draining and resampling run unlocked, so the recorder's stop hook does not wait
                // for them. A request made meanwhile is not missed, as wait_for checks the
                // condition before sleeping.
                lock.unlock();
                tick();
                lock.lock();
            }
        }
    }
};

LiveAudioPump::LiveAudioPump(std::shared_ptr<LiveTapRing> tap, QObject *mainThreadContext)
    : m_stream(std::make_shared<LivePumpStream>())
    , m_worker(std::make_shared<Worker>())
{
    m_worker->tap = tap;
    m_worker->stream = m_stream;
    m_worker->context = mainThreadContext;
    // The worker holds the tap and the tap holds the hook, so a strong reference here would form a
    // cycle that keeps both alive.
    std::weak_ptr<Worker> weak = m_worker;
    tap->setStopHook([weak] {
        if (auto worker = weak.lock()) {
            std::lock_guard lock(worker->mutex);
            worker->finishRequested = true;
            worker->wake.notify_all();
        }
    });
    // Started last, once the fields it reads are set. The raw pointer stays valid because the
    // destructor joins the thread before letting go of the worker.
    m_worker->thread = std::thread([worker = m_worker.get()] { worker->run(); });
}

LiveAudioPump::~LiveAudioPump()
{
    m_worker->tap->setStopHook({});
    {
        std::lock_guard lock(m_worker->mutex);
        // Set even after a finish request, unlike in stop(): a finish not yet begun is abandoned,
        // and one under way completes before the join returns.
        m_worker->stopRequested = true;
        m_worker->wake.notify_all();
    }
    if (m_worker->thread.joinable())
        m_worker->thread.join();
}

void LiveAudioPump::start()
{
    std::lock_guard lock(m_worker->mutex);
    m_worker->started = true;
}

void LiveAudioPump::stop()
{
    std::lock_guard lock(m_worker->mutex);
    // Once the recorder has released the tap, the finish goes ahead, so the last frame and the
    // total still arrive.
    if (!m_worker->finishRequested)
        m_worker->stopRequested = true;
    m_worker->wake.notify_all();
}

} // namespace qh
