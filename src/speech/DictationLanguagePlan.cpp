/*
 * Decides how a dictation's language is found and describes the outcome for the log. The
 * environment switch and the candidate languages go into DictationLanguagePlan::make, which picks
 * one of three modes; WholeRecordingLanguage::initial turns that mode into a hint or a candidate
 * list, together with the source to report. The raw strings of the sources are used in the log
 * line and can be read back.
 */
#include "speech/DictationLanguagePlan.h"

#include "speech/LocalTranscriptionService.h"

#include <QLoggingCategory>
#include <QProcessEnvironment>

#include <algorithm>

namespace qh {

EarlyLanguageDetectionConfiguration EarlyLanguageDetectionConfiguration::fromEnvironment(const QMap<QString, QString> &environment)
{
    EarlyLanguageDetectionConfiguration c;
    const auto it = environment.constFind(QStringLiteral("QUILLHAVEN_EARLY_LANGUAGE_DETECTION"));
    if (it != environment.constEnd()) {
        const QString value = it.value().trimmed().toLower();
        static const QStringList off{QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("no"), QStringLiteral("off")};
        // Just these four words switch detection off, whatever their case or surrounding spaces: "
        // OFF " does, while "disabled" leaves it on. An unset variable keeps the struct's default.
        c.isEnabled = !off.contains(value);
    }
    return c;
}

EarlyLanguageDetectionConfiguration EarlyLanguageDetectionConfiguration::fromProcessEnvironment()
{
    QMap<QString, QString> env;
    const QProcessEnvironment process = QProcessEnvironment::systemEnvironment();
    for (const QString &key : process.keys())
        env.insert(key, process.value(key));
    return fromEnvironment(env);
}

QString languageSourceRawValue(LanguageSource source)
{
    switch (source) {
    case LanguageSource::Selection: return QStringLiteral("selection");
    case LanguageSource::EarlyDetection: return QStringLiteral("early_detection");
    case LanguageSource::StopDetection: return QStringLiteral("stop_detection");
    case LanguageSource::WhisperAutoDetect: return QStringLiteral("whisper_auto");
    }
    return {};
}

std::optional<LanguageSource> languageSourceFromRawValue(const QString &raw)
{
    // Searches through languageSourceRawValue, so each string is written once. A new source has to
    // be added to this list as well, or its string will not be read back.
    for (auto s : {LanguageSource::Selection, LanguageSource::EarlyDetection, LanguageSource::StopDetection,
                   LanguageSource::WhisperAutoDetect}) {
        if (languageSourceRawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

// The order of the cases matters: an English-only model is fixed to "en" even if the candidates
// are other languages. Then one candidate is fixed, two or more are detected if detection is
// enabled, and the rest, including no candidates at all, is left to Whisper.
DictationLanguagePlan DictationLanguagePlan::make(bool modelIsEnglishOnly, const QSet<QString> &candidates,
                                                  const EarlyLanguageDetectionConfiguration &earlyDetection,
                                                  bool checksForeignLanguage)
{
    DictationLanguagePlan plan;
    plan.earlyDetection = earlyDetection;
    if (modelIsEnglishOnly) {
        plan.mode = Mode::Fixed;
        plan.fixedCode = QStringLiteral("en");
    } else if (candidates.size() == 1) {
        plan.mode = Mode::Fixed;
        plan.fixedCode = *candidates.begin();
        // The other modes ignore the argument and keep the struct's default.
        plan.checksForeignLanguage = checksForeignLanguage;
    } else if (earlyDetection.isEnabled && candidates.size() >= 2) {
        plan.mode = Mode::Detect;
        plan.candidates = QStringList(candidates.begin(), candidates.end());
        // A QSet has no stable order; sorting gives the same list for the same candidates in each
        // run.
        std::sort(plan.candidates.begin(), plan.candidates.end());
    } else {
        plan.mode = Mode::Whisper;
    }
    return plan;
}

WholeRecordingLanguage WholeRecordingLanguage::initial(const DictationLanguagePlan &plan)
{
    WholeRecordingLanguage l;
    switch (plan.mode) {
    case DictationLanguagePlan::Mode::Fixed:
        // Fixed fills the hint and Detect the candidates; Whisper leaves both at their defaults.
        l.hint = plan.fixedCode;
        l.source = LanguageSource::Selection;
        break;
    case DictationLanguagePlan::Mode::Detect:
        l.candidates = plan.candidates;
        l.source = LanguageSource::StopDetection;
        break;
    case DictationLanguagePlan::Mode::Whisper:
        l.source = LanguageSource::WhisperAutoDetect;
        break;
    }
    return l;
}

QString DictationLanguageOutcome::decisionLogLine(bool certain) const
{
    QString p = QStringLiteral("n/a");
    QString speech = QStringLiteral("n/a");
    if (decision) {
        p = LocalTranscriptionService::probabilityBucket(decision->probability);
        if (decision->speechSeconds) {
            const double s = *decision->speechSeconds;
            // Each bound belongs to the higher bucket: 1.9 seconds gives "<2", 2 gives "2-5" and
            // 10 gives ">=10".
            speech = s < 2 ? QStringLiteral("<2") : s < 5 ? QStringLiteral("2-5") : s < 10 ? QStringLiteral("5-10") : QStringLiteral(">=10");
        }
    }
    // One arg call with all values replaces the markers in a single pass, so a percent sign inside
    // a value is not taken for a marker.
    return QStringLiteral("Language decision source=%1 code=%2 p=%3 speech_s=%4 certain=%5")
        .arg(languageSourceRawValue(source), code.value_or(QStringLiteral("auto")), p, speech,
             certain ? QStringLiteral("true") : QStringLiteral("false"));
}

void DictationLanguageOutcome::logDecision(bool certain, const QLoggingCategory &category) const
{
    // noquote keeps Qt from putting the line in quotes and escaping it.
    qCInfo(category).noquote() << decisionLogLine(certain);
}

} // namespace qh
