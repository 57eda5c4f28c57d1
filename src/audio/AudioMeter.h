#pragma once

#include <QObject>
#include <QThread>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace qh {

class AudioRecorder;

// A smoothed input level between 0 (-60 dBFS or below) and 1 (0 dBFS).
struct AudioMeterLevel {
    double averagePower = 0;
    double peakPower = 0;
    bool operator==(const AudioMeterLevel &) const = default;
};

// The live level for the widget's audio bars. Main thread only.
class AudioMeterModel : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioMeterModel)
public:
    explicit AudioMeterModel(QObject *parent = nullptr) : QObject(parent) {}

    AudioMeterLevel level() const { return m_level; }
    bool hasSignal() const { return m_hasSignal; }
    void setLevel(AudioMeterLevel level);
    void setHasSignal(bool hasSignal);

Q_SIGNALS:
    void levelChanged(qh::AudioMeterLevel level);
    void hasSignalChanged(bool hasSignal);

private:
    AudioMeterLevel m_level;
    bool m_hasSignal = false;
};

enum class RecordingSignalIssue {
    NoAudio,    // only digital silence for at least five seconds
    InputMuted, // the input device reports that it is muted
};

// The signal health of the running recording. Main thread only.
class RecordingSignalModel : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingSignalModel)
public:
    explicit RecordingSignalModel(QObject *parent = nullptr) : QObject(parent) {}

    std::optional<RecordingSignalIssue> issue() const { return m_issue; }
    bool hasHeardSignal() const { return m_hasHeardSignal; }
    void setIssue(std::optional<RecordingSignalIssue> issue);
    void setHasHeardSignal(bool heard);

Q_SIGNALS:
    void issueChanged();
    void hasHeardSignalChanged(bool heard);

private:
    std::optional<RecordingSignalIssue> m_issue;
    bool m_hasHeardSignal = false;
};

// Exponential smoothing of the meter; reset on the main thread, used on the meter thread.
class AudioMeterSmoother {
public:
    // dBFS in, smoothed 0…1 out.
    AudioMeterLevel smooth(float averageDecibels, float peakDecibels);
    void reset();
    static float mapDecibels(float decibels);

private:
    std::mutex m_lock;
    float m_smoothedAverage = 0;
    float m_smoothedPeak = 0;
};

// What the sampler reads of a recorder; AudioRecorder in the program, a fake in tests.
class SignalSource {
public:
    virtual ~SignalSource() = default;
    virtual bool hasHeardSignal() const = 0;
    virtual uint64_t silentFrameCount() const = 0;
    virtual double deviceSampleRate() const = 0;
    virtual std::optional<bool> isInputMuted() const = 0;
};

// Change detection of signal health; meter thread only.
class RecordingSignalSampler {
public:
    struct Change {
        std::optional<RecordingSignalIssue> issue;
        bool hasHeardSignal = false;
    };

    std::optional<Change> sample(const SignalSource &source);
    void reset();

private:
    int64_t m_tick = 0;
    std::optional<RecordingSignalIssue> m_lastIssue;
    bool m_lastHasHeardSignal = false;
};

// Samples a recorder every 17 ms on a thread of its own and publishes the smoothed level and
// the signal health to the models on the main thread. The models live on the main thread;
// the ticker must be stopped before the recorder goes away.
class AudioMeterTicker : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioMeterTicker)
public:
    AudioMeterTicker(AudioMeterModel *meterModel, RecordingSignalModel *signalModel, QObject *parent = nullptr);
    ~AudioMeterTicker() override;

    // Main thread: clears the models and the smoothing before and after a recording.
    void resetMeters();
    void start(AudioRecorder *recorder);
    void stop();
    bool isRunning() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh

Q_DECLARE_METATYPE(qh::AudioMeterLevel)
