#pragma once

#include "core/Cancellation.h"
#include "vocabulary/correction/TermCorrector.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/learning/CorrectionCandidateFilter.h"
#include "vocabulary/learning/CorrectionWatcher.h"

#include <QDateTime>
#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

class PipelineTraceRecorder;
class SpellChecker;

struct CorrectionLearningContext {
    QString text;
    std::vector<TermCorrector::Correction> corrections;
    std::optional<QString> language;
    QStringList languageHints;
};

// Learns Dictionary words from the corrections the user types right after a dictation: one
// watch at a time, a verdict per settled edit, daily limits, and undoable events. Main-thread
// object; the watch runs as a coroutine on the main thread, its reads go through the reader.
class CorrectionLearningCoordinator : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CorrectionLearningCoordinator)
public:
    static constexpr int maximumEvents = 20;
    static constexpr int dailyWordLimit = 3;
    static constexpr int dailyHeardAsLimit = 5;

    using Event = PersonalDictionaryStore::LearningEvent;

    CorrectionLearningCoordinator(PersonalDictionaryStore &store, std::function<CorrectionWatcher::Environment()> environment,
                                  const SpellChecker &spellChecker, CorrectionWatchTiming timing = CorrectionWatchTiming::standard(),
                                  PipelineTraceRecorder *trace = nullptr, QObject *parent = nullptr);
    ~CorrectionLearningCoordinator() override;

    void watch(const WatchedPaste &receipt, const CorrectionLearningContext &context, const QUuid &operationID);
    void cancelWatch();
    bool isWatching() const { return m_watchID.has_value(); }

    // Learned changes that can still be undone, oldest first.
    const std::vector<Event> &events() const { return m_events; }
    std::optional<Event> takeEvent(const QUuid &id);

    bool looksLikeTypo(const QString &word, const QStringList &languages) const;

    // Replaced by the dictation controller at launch.
    std::function<bool()> canShowNotice = [] { return true; };
    std::function<void(const Event &)> onLearned = [](const Event &) {};
    std::function<bool(const QString &word, const QString &language)> isKnownWord;
    std::function<bool(const QString &word, const QStringList &languages)> isLikelyTypo;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // The verdict text of settled substitutions ("word", "heard_as", "rejected:typo", ...).
    QString decide(const std::vector<CorrectionDiff::Substitution> &substitutions, const CorrectionLearningContext &context);

Q_SIGNALS:
    // Every ended watch: its stop and verdict texts (the same as logged and traced).
    void watchEnded(const QString &stop, const QString &verdict);

private:
    QCoro::Task<> runWatch(std::shared_ptr<CorrectionWatcher> watcher, QUuid id, CorrectionLearningContext context,
                           QUuid operationID, CancellationToken cancellation);
    void endWatch(const CorrectionWatcher::Report &report, const QUuid &id, const CorrectionLearningContext &context,
                  const QUuid &operationID);
    std::optional<QString> learnTerm(const QString &term, const QString &heard);

    PersonalDictionaryStore &m_store;
    std::function<CorrectionWatcher::Environment()> m_environment;
    const SpellChecker &m_spellChecker;
    CorrectionWatchTiming m_timing;
    PipelineTraceRecorder *m_trace;
    std::optional<QUuid> m_watchID;
    std::unique_ptr<CancellationSource> m_cancellation;
    std::vector<Event> m_events;
};

// Levenshtein distance over user-perceived characters.
int characterEditDistance(const QString &a, const QString &b);

} // namespace qh
