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

std::optional<RecordingNotice> LocalTranscriptionController::hardwareMicrophoneNotice(quint32 deviceId, const QString &deviceName,
                                                                                      const QList<QDateTime> &noticeHistory) const
{
    if (!m_microphoneHardware)
        return std::nullopt;
    const auto transport = m_microphoneHardware->transport(deviceId);
    if (!transport)
        return std::nullopt;
    const bool lidClosed = m_microphoneHardware->lidState() == MicrophoneHardware::Lid::Closed;
    if (*transport == MicrophoneHardware::Transport::BuiltIn)
        return lidClosed ? std::optional<RecordingNotice>(RecordingNotice{RecordingNotice::Kind::LidClosed, {}, 0, {}, false})
                         : std::nullopt;
    if ((*transport != MicrophoneHardware::Transport::Bluetooth && *transport != MicrophoneHardware::Transport::BluetoothLE) || lidClosed)
        return std::nullopt;
    const auto rate = m_microphoneHardware->nominalSampleRate(deviceId);
    if (!rate || *rate <= 0 || *rate > 16000)
        return std::nullopt;
    // At most three notices in a device's life, a week apart.
    if (noticeHistory.size() > 2 || (!noticeHistory.isEmpty() && noticeHistory.last().secsTo(m_clock.wallNow()) < 604800))
        return std::nullopt;
    for (quint32 id : m_services.inputDevices->availableDeviceIds()) {
        if (id != 0 && m_microphoneHardware->transport(id) == MicrophoneHardware::Transport::BuiltIn)
            return RecordingNotice{RecordingNotice::Kind::BluetoothMicrophone, deviceName, id, {}, false};
    }
    return std::nullopt;
}

void LocalTranscriptionController::scheduleMicrophoneNotice(quint32 deviceId, const QUuid &operationId)
{
    const QString name = m_services.inputDevices->deviceName(deviceId).value_or(QString());
    const QString uid = m_services.inputDevices->deviceUid(deviceId).value_or(QString());
    const QList<QDateTime> history = bluetoothNoticeHistory(uid, m_services.defaults);
    const bool changed = inputChangedSinceLastDictation(uid, m_services.defaults);
    if (m_recordingNoticeCancel)
        m_recordingNoticeCancel->cancel();
    auto source = std::make_shared<CancellationSource>();
    m_recordingNoticeCancel = source;

    std::optional<RecordingNotice> notice = hardwareMicrophoneNotice(deviceId, name, history);
    if (!notice && changed && !name.isEmpty())
        notice = RecordingNotice{RecordingNotice::Kind::UsingMicrophone, name, 0, {}, false};
    if (!notice || !isCurrentOperation(operationId) || m_phase != DictationPhase::Recording)
        return;
    if (notice->kind == RecordingNotice::Kind::BluetoothMicrophone)
        recordBluetoothNotice(uid, history, m_clock.wallNow(), m_services.defaults);
    trace(operationId, QStringLiteral("microphone_notice"), notice->traceCode());
    m_startRecordingNotice = notice;
    refreshRecordingNotice();
    const Duration shownFor = notice->kind == RecordingNotice::Kind::UsingMicrophone ? Duration(3s) : Duration(6s);
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, RecordingNotice notice, Duration shownFor,
       CancellationToken token) -> QCoro::Task<void> {
        co_await self->m_clock.sleep(shownFor, token);
        if (life.expired() || token.isCancelled() || self->m_startRecordingNotice != notice)
            co_return;
        self->m_startRecordingNotice.reset();
        self->refreshRecordingNotice();
    }(this, m_lifetime, *notice, shownFor, source->token());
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
        co_await cancelDictation(false);
        co_await startRecording(std::nullopt);
    }
}

} // namespace qh
