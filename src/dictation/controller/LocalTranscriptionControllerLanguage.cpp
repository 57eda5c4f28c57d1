// The language of a finished dictation: its outcome, certainty and log line, and suggesting a
// language the user dictated in but has not selected.
#include "dictation/controller/LocalTranscriptionController.h"

#include "dictation/controller/ControllerLogging.h"

namespace qh {

using namespace dictation;
using namespace std::chrono_literals;

namespace {
const QString kShowsKey = QStringLiteral("Quillhaven.LanguageSuggestionShows");

// Read strictly: any other shape counts as no shows.
QMap<QString, qint64> readShows(AppDefaults *defaults)
{
    QMap<QString, qint64> shows;
    if (!defaults)
        return shows;
    const QVariant stored = defaults->value(kShowsKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return shows;
    const QVariantMap map = stored.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const int type = it.value().typeId();
        if (type != QMetaType::Int && type != QMetaType::LongLong)
            return {};
        shows.insert(it.key(), it.value().toLongLong());
    }
    return shows;
}
} // namespace

std::optional<QString> LocalTranscriptionController::checkLanguageSuggestion(const QMap<QString, double> &evidence,
                                                                             const QUuid &operationId) const
{
    if (evidence.isEmpty())
        return std::nullopt;
    const QStringList selected = m_services.enhancer->selectedLanguages();
    if (selected.size() != 1)
        return std::nullopt;
    const QString current = selected.first();
    const QMap<QString, qint64> shows = readShows(m_services.defaults);
    QString best;
    double bestShare = -1;
    for (auto it = evidence.begin(); it != evidence.end(); ++it) {
        if (it.value() > bestShare) {
            best = it.key();
            bestShare = it.value();
        }
    }
    // The shares are the recogniser's 32-bit values and are weighed as such: its 0.1 widened to
    // 64 bits lies just above 0.1 and would refuse a suggestion that sits exactly on the bound.
    const bool suggests = best != current && float(bestShare) >= 0.8f && float(evidence.value(current, 0.0)) <= 0.1f
        && m_supportedLanguageCodes.contains(best) && shows.value(best, 0) <= 1;
    trace(operationId, QStringLiteral("language_check"), suggests ? QStringLiteral("suggests=true") : QStringLiteral("suggests=false"));
    return suggests ? std::optional<QString>(best) : std::nullopt;
}

LanguageOutcome LocalTranscriptionController::composeLanguageOutcome(const DictationLanguagePlan &plan,
                                                                     const TranscriptionEngine::Request &request,
                                                                     const ASRTranscription &transcription,
                                                                     std::optional<LanguageOutcome::Source> settledSource,
                                                                     std::optional<LanguageDecision> settledDecision)
{
    LanguageOutcome outcome;
    outcome.code = request.languageHint ? request.languageHint
                   : transcription.languageDecision ? std::optional<QString>(transcription.languageDecision->code)
                                                    : transcriptLanguage(transcription);
    if (settledSource) {
        outcome.source = *settledSource;
    } else {
        switch (plan.mode) {
        case DictationLanguagePlan::Mode::Fixed: outcome.source = LanguageOutcome::Source::Selection; break;
        case DictationLanguagePlan::Mode::Detect: outcome.source = LanguageOutcome::Source::StopDetection; break;
        case DictationLanguagePlan::Mode::Whisper: outcome.source = LanguageOutcome::Source::WhisperAutoDetect; break;
        }
    }
    // With candidates the recogniser chose among them; otherwise the language was settled before
    // the whole recording was transcribed, by the decision that settled it (if any).
    outcome.decision = request.languageCandidates.isEmpty() ? settledDecision : transcription.languageDecision;
    // Widened to 64 bits for the map; the suggestion rule weighs them at their own 32 bits.
    if (transcription.foreignCheck) {
        for (auto it = transcription.foreignCheck->begin(); it != transcription.foreignCheck->end(); ++it)
            outcome.foreignCheck.insert(it.key(), double(it.value()));
    }
    return outcome;
}

bool LocalTranscriptionController::handleLanguageOutcome(const LanguageOutcome &outcome, const QUuid &operationId)
{
    if (!outcome.foreignCheck.isEmpty())
        m_lastLanguageCheckAt = m_clock.wallNow();
    const std::optional<QString> suggestion = checkLanguageSuggestion(outcome.foreignCheck, operationId);
    if (suggestion)
        m_pendingLanguageSuggestion = std::make_pair(operationId, *suggestion);
    bool certain = false;
    switch (outcome.source) {
    case LanguageOutcome::Source::Selection: certain = !suggestion; break;
    case LanguageOutcome::Source::WhisperAutoDetect: certain = false; break;
    case LanguageOutcome::Source::EarlyDetection:
    case LanguageOutcome::Source::StopDetection:
        // Compared at the recogniser's 32-bit precision, so that 0.9 against 0.9 counts as reached.
        certain = outcome.decision
            && float(outcome.decision->probability) >= float(m_languageDetection.minimumProbability);
        break;
    }
    qCInfo(lcDictationController).noquote() << outcome.decisionLogLine(certain);
    return certain;
}

void LocalTranscriptionController::releaseSpellingLater()
{
    if (m_spellingReleaseCancel)
        m_spellingReleaseCancel->cancel();
    auto source = std::make_shared<CancellationSource>();
    m_spellingReleaseCancel = source;
    std::weak_ptr<int> life = m_lifetime;
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, Clock *clock, CancellationToken token) -> QCoro::Task<void> {
        const bool slept = co_await clock->sleep(kSpellingKeptFor, token);
        if (!slept || token.isCancelled() || life.expired())
            co_return;
        self->m_services.vocabulary->releaseSpelling();
    }(this, life, &m_clock, source->token());
}

void LocalTranscriptionController::prepareTermCorrection()
{
    // A dictation under way keeps the dictionaries.
    if (m_spellingReleaseCancel)
        m_spellingReleaseCancel->cancel();
    if (!m_services.vocabulary->correctsLocally() || !m_services.vocabulary->hasVocabularyWords())
        return;
    QStringList languages;
    for (const QString &code : m_services.enhancer->selectedLanguages()) {
        if (code == QLatin1String("en") || code == QLatin1String("es"))
            languages << code;
    }
    std::sort(languages.begin(), languages.end());
    if (languages.isEmpty())
        return;
    // Read off the main thread: en_US is some 8 MB of tables, which a slow disk would make the
    // recording's first moments wait for.
    for (const QString &code : std::as_const(languages))
        m_services.vocabulary->prepareSpelling(code);
}

void LocalTranscriptionController::countLanguageSuggestionShown(const QString &code)
{
    if (!m_services.defaults)
        return;
    QMap<QString, qint64> shows = readShows(m_services.defaults);
    shows[code] += 1;
    QVariantMap stored;
    for (auto it = shows.begin(); it != shows.end(); ++it)
        stored.insert(it.key(), it.value());
    m_services.defaults->setValue(kShowsKey, stored);
}

void LocalTranscriptionController::addLanguage(const QString &code)
{
    m_services.enhancer->addSelectedLanguage(code);
    updateStatusMessage(tr("Language added."));
    finishFeedback(600ms);
}

} // namespace qh
