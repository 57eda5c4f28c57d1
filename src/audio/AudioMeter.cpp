#include "audio/AudioMeter.h"

#include "audio/AudioRecorder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace qh {

void AudioMeterModel::setLevel(AudioMeterLevel level)
{
    if (level == m_level)
        return;
    m_level = level;
    Q_EMIT levelChanged(level);
}

void AudioMeterModel::setHasSignal(bool hasSignal)
{
    if (hasSignal == m_hasSignal)
        return;
    m_hasSignal = hasSignal;
    Q_EMIT hasSignalChanged(hasSignal);
}

void RecordingSignalModel::setIssue(std::optional<RecordingSignalIssue> issue)
{
    if (issue == m_issue)
        return;
    m_issue = issue;
    Q_EMIT issueChanged();
}

void RecordingSignalModel::setHasHeardSignal(bool heard)
{
    if (heard == m_hasHeardSignal)
        return;
    m_hasHeardSignal = heard;
    Q_EMIT hasHeardSignalChanged(heard);
}

float AudioMeterSmoother::mapDecibels(float x)
{
    if (x < -60.0f)
        return 0.0f;
    if (x >= 0.0f)
        return 1.0f;
    return (x + 60.0f) / 60.0f;
}

AudioMeterLevel AudioMeterSmoother::smooth(float averageDecibels, float peakDecibels)
{
    const float average = mapDecibels(averageDecibels);
    const float peak = mapDecibels(peakDecibels);
    std::lock_guard lock(m_lock);
    m_smoothedAverage = 0.6f * m_smoothedAverage + 0.4f * average;
    m_smoothedPeak = 0.6f * m_smoothedPeak + 0.4f * peak;
    return {double(m_smoothedAverage), double(m_smoothedPeak)};
}

void AudioMeterSmoother::reset()
{
    std::lock_guard lock(m_lock);
    m_smoothedAverage = 0;
    m_smoothedPeak = 0;
}

std::optional<RecordingSignalSampler::Change> RecordingSignalSampler::sample(const SignalSource &source)
{
    const bool heard = source.hasHeardSignal();
    ++m_tick;
    if (m_tick % 30 != 0) {
        if (heard == m_lastHasHeardSignal)
            return std::nullopt;
        m_lastHasHeardSignal = heard;
        return Change{m_lastIssue, heard};
    }
    const double rate = source.deviceSampleRate() > 0 ? source.deviceSampleRate() : 48000.0;
    const double silentSeconds = double(source.silentFrameCount()) / rate;
    std::optional<RecordingSignalIssue> issue;
    if (source.isInputMuted().value_or(false))
        issue = RecordingSignalIssue::InputMuted;
    else if (silentSeconds >= 5.0)
        issue = RecordingSignalIssue::NoAudio;
    if (issue == m_lastIssue && heard == m_lastHasHeardSignal)
        return std::nullopt;
    m_lastIssue = issue;
    m_lastHasHeardSignal = heard;
    return Change{issue, heard};
}

void RecordingSignalSampler::reset()
{
    m_tick = 0;
    m_lastIssue.reset();
    m_lastHasHeardSignal = false;
}

namespace {

class RecorderSignalSource final : public SignalSource {
public:
    explicit RecorderSignalSource(const AudioRecorder &recorder) : m_recorder(recorder) {}
    bool hasHeardSignal() const override { return m_recorder.hasHeardSignal(); }
    uint64_t silentFrameCount() const override { return m_recorder.silentFrameCount(); }
    double deviceSampleRate() const override { return m_recorder.deviceSampleRate(); }
    std::optional<bool> isInputMuted() const override { return m_recorder.isInputMuted(m_recorder.currentDeviceID()); }

private:
    const AudioRecorder &m_recorder;
};

} // namespace

struct AudioMeterTicker::Private {
    QPointer<AudioMeterModel> meterModel;
    QPointer<RecordingSignalModel> signalModel;
    AudioMeterSmoother smoother;
    RecordingSignalSampler sampler; // meter thread only
    QThread thread;
    QObject worker;          // context of the meter thread's work
    QTimer *timer = nullptr; // lives on `thread`
};

AudioMeterTicker::AudioMeterTicker(AudioMeterModel *meterModel, RecordingSignalModel *signalModel, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->meterModel = meterModel;
    d->signalModel = signalModel;
    d->thread.setObjectName(QStringLiteral("audioMeter"));
    d->worker.moveToThread(&d->thread);
    d->thread.start(QThread::TimeCriticalPriority);
}

AudioMeterTicker::~AudioMeterTicker()
{
    stop();
    d->thread.quit();
    d->thread.wait();
}

void AudioMeterTicker::resetMeters()
{
    d->smoother.reset();
    if (d->meterModel) {
        d->meterModel->setLevel({});
        d->meterModel->setHasSignal(false);
    }
    Private *p = d.get();
    QMetaObject::invokeMethod(&d->worker, [p] { p->sampler.reset(); }, Qt::QueuedConnection);
    if (d->signalModel) {
        d->signalModel->setIssue(std::nullopt);
        d->signalModel->setHasHeardSignal(false);
    }
}

void AudioMeterTicker::start(AudioRecorder *recorder)
{
    stop();
    Private *p = d.get();
    QPointer<AudioMeterModel> meterModel = d->meterModel;
    QPointer<RecordingSignalModel> signalModel = d->signalModel;
    QMetaObject::invokeMethod(
        &d->worker,
        [p, recorder, meterModel, signalModel] {
            p->timer = new QTimer;
            p->timer->setTimerType(Qt::PreciseTimer);
            p->timer->setInterval(17);
            auto source = std::make_shared<RecorderSignalSource>(*recorder);
            auto tick = [p, recorder, source, meterModel, signalModel] {
                const MeterLevels levels = recorder->meterLevels();
                const AudioMeterLevel level = p->smoother.smooth(levels.rmsDecibels, levels.peakDecibels);
                const auto change = p->sampler.sample(*source);
                QMetaObject::invokeMethod(
                    meterModel.data() ? static_cast<QObject *>(meterModel.data()) : QCoreApplication::instance(),
                    [meterModel, signalModel, level, change] {
                        if (meterModel) {
                            meterModel->setLevel(level);
                            if (change)
                                meterModel->setHasSignal(change->hasHeardSignal);
                        }
                        if (signalModel && change) {
                            signalModel->setHasHeardSignal(change->hasHeardSignal);
                            signalModel->setIssue(change->issue);
                        }
                    },
                    Qt::QueuedConnection);
            };
            QObject::connect(p->timer, &QTimer::timeout, tick);
            tick(); // first firing now
            p->timer->start();
        },
        Qt::BlockingQueuedConnection);
}

void AudioMeterTicker::stop()
{
    Private *p = d.get();
    if (!d->thread.isRunning())
        return;
    QMetaObject::invokeMethod(
        &d->worker,
        [p] {
            delete p->timer;
            p->timer = nullptr;
        },
        Qt::BlockingQueuedConnection);
}

bool AudioMeterTicker::isRunning() const
{
    return d->timer != nullptr;
}

} // namespace qh

#include "moc_AudioMeter.cpp"
