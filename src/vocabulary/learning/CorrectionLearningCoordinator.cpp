/*
 * Starts a watch over freshly pasted text and turns the edits it reports into changes of the
 * personal dictionary. A new watch cancels the one before it and runs as a coroutine whose report
 * comes back to endWatch; the id in m_watchID tells the current watch from a replaced one. A
 * settled report goes through decide, which asks the candidate filter about one substitution after
 * another and passes a term worth learning to learnTerm. Learned events wait in m_events until
 * takeEvent hands them out or newer ones push them out.
 */
#include "vocabulary/learning/CorrectionLearningCoordinator.h"

#include "core/Logging.h"
#include "vocabulary/PipelineTraceRecorder.h"
#include "vocabulary/VocabularyLogging.h"
#include "vocabulary/correction/SpellChecker.h"
#include "vocabulary/text/Folding.h"
#include "core/UnicodeText.h"

#include <QPointer>

#include <algorithm>

namespace qh {

namespace {

// Neighbouring boundaries enclose one character as the user sees it, so an "e" with a combining
// accent is one entry.
std::vector<QString> graphemes(const QString &text)
{
    std::vector<QString> out;
    const auto b = unicode::graphemeBoundaries(text);
    for (size_t i = 0; i + 1 < b.size(); ++i)
        out.push_back(text.mid(b[i], b[i + 1] - b[i]));
    return out;
}

} // namespace

// Fills the distance table row by row and keeps just two rows. An inserted, deleted or replaced
// character costs 1, so "helo" to "hello" is 1, while two swapped neighbours cost 2, as in "teh"
// to "the".
int characterEditDistance(const QString &a, const QString &b)
{
    const auto x = graphemes(a);
    const auto y = graphemes(b);
    if (x.empty())
        return int(y.size());
    if (y.empty())
        return int(x.size());
    std::vector<int> prev(y.size() + 1), cur(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j)
        prev[j] = int(j);
    for (size_t i = 1; i <= x.size(); ++i) {
        cur[0] = int(i);
        for (size_t j = 1; j <= y.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
        std::swap(prev, cur);
    }
    return prev[y.size()];
}

CorrectionLearningCoordinator::CorrectionLearningCoordinator(PersonalDictionaryStore &store,
                                                             std::function<CorrectionWatcher::Environment()> environment,
                                                             const SpellChecker &spellChecker, CorrectionWatchTiming timing,
                                                             PipelineTraceRecorder *trace, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_environment(std::move(environment))
    , m_spellChecker(spellChecker)
    , m_timing(timing)
    , m_trace(trace)
{
    isKnownWord = [this](const QString &word, const QString &language) { return qh::isKnownWord(word, language, m_spellChecker); };
    // Looks at the first guess of each language, in lower case: "helo" with the first guess
    // "hello" is a typo, a word without guesses is not.
    isLikelyTypo = [this](const QString &word, const QStringList &languages) {
        for (const QString &language : languages) {
            const QStringList guesses = m_spellChecker.guesses(word, language);
            if (!guesses.isEmpty() && characterEditDistance(unicode::toLower(word), unicode::toLower(guesses.front())) <= 1)
                return true;
        }
        return false;
    };
}

CorrectionLearningCoordinator::~CorrectionLearningCoordinator() { cancelWatch(); }

// Clearing the id makes endWatch drop a report that arrives later from the cancelled watch.
void CorrectionLearningCoordinator::cancelWatch()
{
    if (m_cancellation)
        m_cancellation->cancel();
    m_cancellation.reset();
    m_watchID.reset();
}

void CorrectionLearningCoordinator::watch(const WatchedPaste &receipt, const CorrectionLearningContext &context,
                                          const QUuid &operationID)
{
    // Comes before the load check, so an older watch stops even when no new one starts.
    cancelWatch();
    if (m_store.loadFailed())
        return;
    const QUuid id = QUuid::createUuid();
    // The id and the cancellation source must be in place before runWatch: a QCoro task starts at
    // once and may reach endWatch before this call returns.
    m_watchID = id;
    auto watcher = std::make_shared<CorrectionWatcher>(receipt, m_environment(), m_timing);
    qCInfo(lcVocabulary).noquote() << LogEvent(QStringLiteral("correction_watch_started"))
                                          .add(QStringLiteral("terminal"), receipt.isTerminal)
                                          .add(QStringLiteral("units"), (receipt.pastedText.size() / 100) * 100);
    m_cancellation = std::make_unique<CancellationSource>();
    runWatch(std::move(watcher), id, context, operationID, m_cancellation->token());
}

// Takes its arguments by value, because the coroutine outlives the call that started it; the
// shared pointer keeps the watcher alive during its run.
QCoro::Task<> CorrectionLearningCoordinator::runWatch(std::shared_ptr<CorrectionWatcher> watcher, QUuid id,
                                                      CorrectionLearningContext context, QUuid operationID,
                                                      CancellationToken cancellation)
{
    // The coordinator may be destroyed during the wait, so no member is touched after it until
    // this pointer has been checked.
    QPointer<CorrectionLearningCoordinator> self(this);
    const CorrectionWatcher::Report report = co_await watcher->run(cancellation);
    if (!self)
        co_return;
    self->endWatch(report, id, context, operationID);
}

void CorrectionLearningCoordinator::endWatch(const CorrectionWatcher::Report &report, const QUuid &id,
                                             const CorrectionLearningContext &context, const QUuid &operationID)
{
    if (m_watchID != id)
        return;
    // Cleared before decide and the signal, so that a handler sees isWatching() as false and a
    // watch it starts is not wiped out here afterwards.
    m_watchID.reset();
    m_cancellation.reset();
    const QString verdict = report.settled ? decide(report.settled->substitutions, context) : QStringLiteral("none");
    const QString stop = toRawValue(report.stop);
    qCInfo(lcVocabulary).noquote() << LogEvent(QStringLiteral("correction_watch_ended"))
                                          .add(QStringLiteral("stop"), stop)
                                          .add(QStringLiteral("verdict"), verdict)
                                          .add(QStringLiteral("baselineAttempts"), report.baselineAttempts)
                                          .add(QStringLiteral("reads"), report.reads)
                                          .add(QStringLiteral("slowReads"), report.slowReads)
                                          .add(QStringLiteral("computeGaveUp"), report.computeGaveUp);
    if (m_trace)
        m_trace->detail(operationID, QStringLiteral("correction_watch"), QStringLiteral("stop=") + stop + QStringLiteral(" verdict=") + verdict);
    Q_EMIT watchEnded(stop, verdict);
}

// The first substitution that is not a plain rejection ends the loop, so one call learns at most
// one term. With rejections alone the text names the rule of the last one; an empty list gives
// "none".
QString CorrectionLearningCoordinator::decide(const std::vector<CorrectionDiff::Substitution> &substitutions,
                                              const CorrectionLearningContext &context)
{
    const QStringList primary = context.language ? QStringList{*context.language} : context.languageHints;
    // With the language "de" and the hint "fr" this becomes de, en, es, fr, while primary holds de
    // alone.
    QStringList all = primary + context.languageHints + QStringList{QStringLiteral("en"), QStringLiteral("es")};
    all.removeDuplicates();
    all.sort();

    CorrectionCandidateFilter::Context filterContext;
    filterContext.transcript = context.text;
    filterContext.appliedCorrections = context.corrections;
    for (const VocabularyWord &w : m_store.vocabularyWords())
        filterContext.vocabularyKeys.insert(foldedKey(w.word));
    for (const WordReplacement &r : m_store.wordReplacements()) {
        filterContext.replacementKeys.insert(foldedKey(r.originalText));
        filterContext.replacementKeys.insert(foldedKey(r.replacementText));
    }
    for (const QString &k : m_store.learningRejections())
        filterContext.rejectedKeys.insert(k);

    CorrectionCandidateFilter::Tests tests;
    tests.isKnownWord = isKnownWord;
    // Goes through looksLikeTypo rather than the bare test, so a word known in one of the
    // languages is cleared first.
    tests.isLikelyTypo = [this](const QString &word, const QStringList &languages) { return looksLikeTypo(word, languages); };

    QString text = QStringLiteral("none");
    // A sliding window of 86400 seconds, 24 hours back from now, not a calendar day.
    const QDateTime dayAgo = now().addSecs(-86400);
    using Kind = CorrectionCandidateFilter::Verdict::Kind;
    for (const CorrectionDiff::Substitution &s : substitutions) {
        const auto v = CorrectionCandidateFilter::verdict(s, filterContext, primary, all, tests);
        switch (v.kind) {
        case Kind::LearnWord:
            // Two words added in the window leave room for a third; at three the term is refused
            // and the remaining substitutions are not looked at.
            if (m_store.learnedWordsAdded(dayAgo) > dailyWordLimit - 1)
                return QStringLiteral("rejected:daily_limit");
            return learnTerm(v.term, v.heard).value_or(QStringLiteral("word"));
        case Kind::LearnHeardAs:
            if (m_store.heardAsFormsAdded(dayAgo) > dailyHeardAsLimit - 1)
                return QStringLiteral("rejected:daily_limit");
            return learnTerm(v.term, v.heard).value_or(QStringLiteral("heard_as"));
        case Kind::RejectCorrection:
            m_store.rejectHeardAs(v.heard, v.term);
            return QStringLiteral("correction_reverted");
        case Kind::Reject:
            text = QStringLiteral("rejected:") + CorrectionCandidateFilter::toRawValue(v.rule);
            break;
        }
    }
    return text;
}

// Learns and announces a term; the verdict text of a failure, none on success.
std::optional<QString> CorrectionLearningCoordinator::learnTerm(const QString &term, const QString &heard)
{
    // Asked before the store is touched, so that no term is learned while its notice cannot be
    // shown.
    if (!canShowNotice())
        return QStringLiteral("rejected:not_shown");
    // A word whose save failed is learned all the same: it is in the Dictionary and in use, and
    // the store saves it again and tells the user that the Dictionary could not be saved.
    const auto learned = m_store.learn(term, heard, now());
    if (!learned)
        return QStringLiteral("rejected:not_shown");
    const Event event = *learned;
    // Stored before onLearned runs, so the handler can already take the event by its id; it is
    // given the local copy, which stays valid when m_events changes.
    m_events.push_back(event);
    // The oldest event goes first, so the notice on screen keeps a working undo.
    while (m_events.size() > size_t(maximumEvents))
        m_events.erase(m_events.begin());
    qCInfo(lcVocabulary).noquote() << LogEvent(QStringLiteral("correction_learned"));
    onLearned(event);
    return std::nullopt;
}

// Removes the event it hands over, so a second call with the same id finds nothing and one change
// is not undone twice.
std::optional<CorrectionLearningCoordinator::Event> CorrectionLearningCoordinator::takeEvent(const QUuid &id)
{
    auto it = std::find_if(m_events.begin(), m_events.end(), [&](const Event &e) { return e.id == id; });
    if (it == m_events.end())
        return std::nullopt;
    Event event;
    std::swap(event, *it);
    m_events.erase(it);
    return event;
}

bool CorrectionLearningCoordinator::looksLikeTypo(const QString &word, const QStringList &languages) const
{
    // The known-word test gets this lower-case form, the typo test the word as written. An unset
    // test counts as "not known" and as "no typo".
    const QString lower = unicode::toLower(word);
    for (const QString &language : languages)
        if (isKnownWord && isKnownWord(lower, language))
            return false;
    // The default typo test answers false for an empty list by itself.
    return isLikelyTypo && isLikelyTypo(word, languages);
}

} // namespace qh

#include "moc_CorrectionLearningCoordinator.cpp"
