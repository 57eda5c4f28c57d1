// The microphone check at recording start: a built-in microphone with the lid closed, a
// narrow-band Bluetooth microphone, or a different microphone than last time gets a notice.
#include "dictation/controller/LocalTranscriptionController.h"

namespace qh {

using namespace dictation;
using namespace std::chrono_literals;

namespace {
const QString kBluetoothKey = QStringLiteral("Quillhaven.BluetoothMicrophoneNotices");
const QString kLastInputKey = QStringLiteral("Quillhaven.LastDictationInputUID");

QList<QDateTime> bluetoothNoticeHistory(const QString &uid, AppDefaults *defaults)
{
    QList<QDateTime> history;
    if (!defaults || uid.isEmpty())
        return history;
    for (double seconds : timestampListDictionary(defaults->value(kBluetoothKey)).value(uid))
        history << QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
    return history;
}

void recordBluetoothNotice(const QString &uid, const QList<QDateTime> &history, const QDateTime &now, AppDefaults *defaults)
{
    if (!defaults || uid.isEmpty())
        return;
    // A damaged history is replaced whole.
    const QVariant stored = defaults->value(kBluetoothKey);
    QVariantMap map;
    if (!timestampListDictionary(stored).isEmpty())
        map = stored.toMap();
    QVariantList dates;
    for (const QDateTime &at : history)
        dates << at.toMSecsSinceEpoch() / 1000.0;
    dates << now.toMSecsSinceEpoch() / 1000.0;
    map.insert(uid, dates);
    defaults->setValue(kBluetoothKey, map);
}

// What the hardware rules are asked, captured at scheduling.
struct HardwareQuestion {
    quint32 deviceId = 0;
    QString deviceName;
    QList<QDateTime> noticeHistory;
    QList<quint32> devices;
    QDateTime now;
};

// The hardware rules, first match wins; they touch nothing but `hardware` and the question.
std::optional<RecordingNotice> hardwareMicrophoneNotice(const MicrophoneHardware &hardware, const HardwareQuestion &q)
{
    const auto transport = hardware.transport(q.deviceId);
    if (!transport)
        return std::nullopt;
    const bool lidClosed = hardware.lidState() == MicrophoneHardware::Lid::Closed;
    if (*transport == MicrophoneHardware::Transport::BuiltIn)
        return lidClosed ? std::optional<RecordingNotice>(RecordingNotice{RecordingNotice::Kind::LidClosed, {}, 0, {}, false})
                         : std::nullopt;
    if ((*transport != MicrophoneHardware::Transport::Bluetooth && *transport != MicrophoneHardware::Transport::BluetoothLE) || lidClosed)
        return std::nullopt;
    const auto rate = hardware.nominalSampleRate(q.deviceId);
    if (!rate || *rate <= 0 || *rate > 16000)
        return std::nullopt;
    // At most three notices in a device's life, a week apart.
    if (q.noticeHistory.size() > 2 || (!q.noticeHistory.isEmpty() && q.noticeHistory.last().secsTo(q.now) < 604800))
        return std::nullopt;
    for (quint32 id : q.devices) {
        if (id != 0 && hardware.transport(id) == MicrophoneHardware::Transport::BuiltIn)
            return RecordingNotice{RecordingNotice::Kind::BluetoothMicrophone, q.deviceName, id, {}, false};
    }
    return std::nullopt;
}

// Stores the UID at once; true when a different microphone was used last time.
bool inputChangedSinceLastDictation(const QString &uid, AppDefaults *defaults)
{
    if (!defaults || uid.isEmpty())
        return false;
    const QString previous = defaults->stringValue(kLastInputKey);
    if (previous == uid)
        return false;
    defaults->setValue(kLastInputKey, uid);
    return !previous.isEmpty();
}
} // namespace

void LocalTranscriptionController::scheduleMicrophoneNotice(quint32 deviceId, const QUuid &operationId)
{
    // What the check needs is read here, on the main thread; the hardware reads then run on the
    // hardware's own thread with these values only, so a slow logind or a silent sound server
    // delays neither the start cue nor anything else.
    const QString name = m_services.inputDevices->deviceName(deviceId).value_or(QString());
    const QString uid = m_services.inputDevices->deviceUid(deviceId).value_or(QString());
    const QList<QDateTime> history = bluetoothNoticeHistory(uid, m_services.defaults);
    const bool changed = inputChangedSinceLastDictation(uid, m_services.defaults);
    HardwareQuestion question{deviceId, name, history, m_services.inputDevices->availableDeviceIds(), m_clock.wallNow()};
    if (m_recordingNoticeCancel)
        m_recordingNoticeCancel->cancel();
    auto source = std::make_shared<CancellationSource>();
    m_recordingNoticeCancel = source;
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, MicrophoneHardware *hardware, HardwareQuestion question,
       QString uid, bool changed, QUuid operationId, CancellationToken token) -> QCoro::Task<void> {
        auto answer = std::make_shared<std::optional<RecordingNotice>>();
        if (hardware) {
            auto reads = hardware->runReads([hardware, question, answer] { *answer = hardwareMicrophoneNotice(*hardware, question); });
            co_await reads;
        }
        if (life.expired() || token.isCancelled())
            co_return;
        std::optional<RecordingNotice> notice = *answer;
        if (!notice && changed && !question.deviceName.isEmpty())
            notice = RecordingNotice{RecordingNotice::Kind::UsingMicrophone, question.deviceName, 0, {}, false};
        if (!notice || !self->isCurrentOperation(operationId) || self->m_phase != DictationPhase::Recording)
            co_return;
        if (notice->kind == RecordingNotice::Kind::BluetoothMicrophone)
            recordBluetoothNotice(uid, question.noticeHistory, self->m_clock.wallNow(), self->m_services.defaults);
        self->trace(operationId, QStringLiteral("microphone_notice"), notice->traceCode());
        self->m_startRecordingNotice = notice;
        self->refreshRecordingNotice();
        const Duration shownFor = notice->kind == RecordingNotice::Kind::UsingMicrophone ? Duration(3s) : Duration(6s);
        co_await self->m_clock.sleep(shownFor, token);
        if (life.expired() || token.isCancelled() || self->m_startRecordingNotice != notice)
            co_return;
        self->m_startRecordingNotice.reset();
        self->refreshRecordingNotice();
    }(this, m_lifetime, m_microphoneHardware, std::move(question), uid, changed, operationId, source->token());
}

QCoro::Task<void> LocalTranscriptionController::switchMicrophone(std::optional<quint32> deviceId)
{
    if (deviceId)
        m_services.inputDevices->selectDevice(*deviceId);
    else
        m_services.inputDevices->useSystemDefault();
    m_startRecordingNotice.reset();
    refreshRecordingNotice();
    if (m_phase == DictationPhase::Recording && !m_services.recorder->hasHeardSignal()) {
        // Nothing heard yet: start over on the new microphone.
        const std::weak_ptr<int> life = m_lifetime;
        co_await cancelDictation(false);
        if (!life.expired())
            co_await startRecording(std::nullopt);
    }
}

} // namespace qh
