// Audio-quality notices: a quiet or noisy recording is reported once in a while per microphone,
// with its recording to listen to.
#include "dictation/controller/LocalTranscriptionController.h"

#include "audio/AudioQuality.h"
#include "dictation/controller/ControllerLogging.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <vector>

namespace qh {

using namespace dictation;

namespace {
// Carries a quality verdict from transcription to a playable notice. evaluateAudioQuality judges
// each transcription and parks a problem in m_pendingAudioQuality under its operation id.
// presentPendingAudioQualityNotice takes it out for that same operation, applies the rate limit
// and hands over a card with the recording. When the card's callback runs, the recording moves
// into m_qualityAudio and the date into the stored history. Playback works from that copy until
// stopQualityPlayback clears it.
const QString kNoticesKey = QStringLiteral("Quillhaven.AudioQualityNotices");
const QString kLastInputKey = QStringLiteral("Quillhaven.LastDictationInputUID");

QMap<QString, QList<double>> readNoticeHistory(AppDefaults *defaults)
{
    return defaults ? timestampListDictionary(defaults->value(kNoticesKey)) : QMap<QString, QList<double>>();
}

// Rounds down to a multiple of step, towards minus infinity, so negative decibels move away from
// zero: -37.2 with step 5 gives floor(-7.44) * 5 = -40.
QString bucket(double value, int step)
{
    // Converting NaN or infinity to an integer is undefined, so such values leave before the cast.
    if (!std::isfinite(value))
        return QStringLiteral("n/a");
    return QString::number(qint64(std::floor(value / step) * step));
}
} // namespace

void LocalTranscriptionController::evaluateAudioQuality(const ASRTranscription &transcription, const ModelItem &model,
                                                        bool languageCertain, const QUuid &operationId)
{
    std::optional<float> confidence;
    // Token confidences count for these two models only. With any other model, confidence stays
    // empty and the rule is evaluated without it.
    if ((model.name == QLatin1String("ggml-large-v3-turbo") || model.name == QLatin1String("ggml-large-v3-turbo-q5_0"))
        && transcription.tokenConfidences) {
        std::vector<float> probabilities;
        probabilities.reserve(transcription.tokenConfidences->size());
        for (const ASRTokenConfidence &token : *transcription.tokenConfidences)
            probabilities.push_back(token.probability);
        confidence = AudioQualityPolicy::averageConfidence(probabilities);
    }
    const AudioQualityVerdict verdict = evaluateAudioQualityRule(transcription.audioQuality, confidence, languageCertain);
    const auto &metrics = transcription.audioQuality;
    const double snr = metrics ? double(metrics->speechLevel) - double(metrics->noiseFloor) : 0;
    qCInfo(lcDictationController).noquote()
        << QStringLiteral("Audio quality rule=%1 speech_db=%2 snr_db=%3 conf=%4 certain=%5")
               .arg(verdict.rule, metrics ? bucket(metrics->speechLevel, 5) : QStringLiteral("n/a"),
                    metrics ? bucket(snr, 3) : QStringLiteral("n/a"),
                    confidence ? bucket(double(*confidence) * 100, 5) : QStringLiteral("n/a"),
                    languageCertain ? QStringLiteral("true") : QStringLiteral("false"));
    // Unlike the log line, the trace cuts decimals towards zero (-37.2 becomes -37) and writes 0
    // when there are no metrics, so a 0 here can also mean not measured.
    trace(operationId, QStringLiteral("audio_quality"),
          QStringLiteral("speech_db=%1 snr_db=%2 problem=%3")
              .arg(metrics ? qint64(metrics->speechLevel) : 0)
              .arg(metrics ? qint64(snr) : 0)
              .arg(verdict.problem ? audioQualityProblemName(*verdict.problem) : QStringLiteral("none")));
    // A recording without a problem also drops a notice still parked from an earlier one.
    if (!verdict.problem) {
        m_pendingAudioQuality.reset();
        return;
    }
    // The microphone is noted now, with the verdict, because the last input may have changed by
    // the time the notice is presented. Without defaults the id is empty.
    const QString device = m_services.defaults ? m_services.defaults->stringValue(kLastInputKey) : QString();
    m_pendingAudioQuality = PendingAudioQuality{operationId, *verdict.problem, device};
}

bool LocalTranscriptionController::presentPendingAudioQualityNotice(const QUuid &operationId,
                                                                    const std::optional<DictationTarget> &target)
{
    // A notice parked for another operation stays where it is.
    if (!m_pendingAudioQuality || m_pendingAudioQuality->operationId != operationId)
        return false;
    // Taken out before the checks below, so a notice refused by any of them is dropped and not
    // tried again.
    const PendingAudioQuality pending = *std::exchange(m_pendingAudioQuality, std::nullopt);
    if (target && target->isSecureField()) {
        qCInfo(lcDictationController) << "Audio quality notice outcome=secure";
        return false;
    }
    const QList<double> shown = readNoticeHistory(m_services.defaults).value(pending.deviceUid);
    const double now = m_clock.wallNow().toMSecsSinceEpoch() / 1000.0;
    // Per microphone, fewer than three earlier notices and each at least 86400 seconds (a day)
    // old. An empty history passes. With notices at 0 and 90000, a third is allowed from 176400;
    // once three dates are held, the microphone is refused however old they are.
    const bool allowed = shown.size() < 3 && std::all_of(shown.begin(), shown.end(), [now](double at) { return now - at >= 86400; });
    if (!allowed) {
        qCInfo(lcDictationController) << "Audio quality notice outcome=rate_limited";
        return false;
    }
    // Read into memory now, so the card does not depend on the file later. A missing, unreadable
    // or over 20 MB recording leaves the sample empty: the card is still shown, but
    // playQualitySample then does nothing.
    QByteArray sample;
    if (m_currentRecordingId) {
        QFile file(m_services.journals->audioPath(*m_currentRecordingId));
        if (QFileInfo(file).exists() && file.size() <= 20'000'000 && file.open(QIODevice::ReadOnly))
            sample = file.readAll();
    }
    InsertionFeedback card = InsertionFeedback::of(InsertionFeedback::Kind::AudioQuality);
    card.problem = pending.problem;
    std::weak_ptr<int> life = m_lifetime;
    AppDefaults *defaults = m_services.defaults;
    // The clock is the application's and outlives the controller; the history is written even
    // when the controller is gone by the time the card appears.
    Clock *clock = &m_clock;
    showFeedbackAfterPaste(card, [this, life, sample, pending, shown, clock, defaults] {
        if (!life.expired()) {
            m_qualityAudio = sample;
            qCInfo(lcDictationController).noquote()
                << QStringLiteral("Audio quality notice outcome=shown problem=%1").arg(audioQualityProblemName(pending.problem));
        }
        if (!defaults)
            return;
        // The whole map is read again so that other microphones' entries survive the write; this
        // microphone's dates come from the list the limit was checked against.
        QVariantMap stored = defaults->value(kNoticesKey).toMap();
        if (readNoticeHistory(defaults).isEmpty())
            stored.clear(); // a malformed history is replaced
        QVariantList dates;
        for (double at : shown)
            dates << at;
        // Dated when the user sees it: the day until the next notice counts from then.
        dates << clock->wallNow().toMSecsSinceEpoch() / 1000.0;
        stored.insert(pending.deviceUid, dates);
        defaults->setValue(kNoticesKey, stored);
    });
    // True means the card was handed over; the history is written only when its callback runs.
    return true;
}

void LocalTranscriptionController::playQualitySample()
{
    if (m_qualityAudio.isEmpty() || !m_samplePlayer)
        return;
    m_samplePlayer->stop();
    // Without a length playback did not start, so the card's countdown is left running.
    const std::optional<Duration> length = m_samplePlayer->play(m_qualityAudio);
    if (!length)
        return;
    m_qualityPlaying = true;
    pauseFeedbackCountdown();
    // The wait of an earlier playback must end first, or it would resume the countdown in the
    // middle of this one.
    if (m_qualityPlaybackCancel)
        m_qualityPlaybackCancel->cancel();
    auto source = std::make_shared<CancellationSource>();
    m_qualityPlaybackCancel = source;
    // The lambda captures nothing and takes everything as parameters: a coroutine copies its
    // parameters into its frame, whereas captures would die with the temporary lambda at the first
    // suspension.
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, Duration length, CancellationToken token) -> QCoro::Task<void> {
        co_await self->m_clock.sleep(length, token);
        // The lifetime is checked before self is used again, since the controller may have gone
        // during the sleep. A cancelled wait leaves the countdown to whoever cancelled it.
        if (life.expired() || token.isCancelled())
            co_return;
        self->resumeFeedbackCountdown();
    }(this, m_lifetime, *length, source->token());
}

// Cancels the wait first so that it cannot resume the countdown, then stops the player if a
// playback was started here. Clearing the audio makes further play requests do nothing until
// another notice supplies a sample.
void LocalTranscriptionController::stopQualityPlayback()
{
    if (m_qualityPlaybackCancel)
        m_qualityPlaybackCancel->cancel();
    m_qualityPlaybackCancel.reset();
    if (m_qualityPlaying && m_samplePlayer)
        m_samplePlayer->stop();
    m_qualityPlaying = false;
    m_qualityAudio.clear();
}

} // namespace qh
