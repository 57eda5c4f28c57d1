/*
 * Connects the controller to live streaming: it decides whether a dictation may stream, builds the
 * init frame from settings and vocabulary, and wraps each dictation in a handle. The method begin
 * returns the handle at once, while openSession obtains the session and attaches it if that handle
 * is still current. The adapter refers to handles weakly, so the controller's reference decides
 * how long a stream lives. Asking a handle for its session marks it as being resolved, and record
 * uses that mark to join the outcome with the session's timings.
 */
#include "dictation/adapters/LiveAdapters.h"

#include "ai/AccessTokenProvider.h"
#include "ai/EnhancementService.h"
#include "ai/contracts/EnhancementTypes.h"
#include "audio/CaptureSinks.h"
#include "core/AppDefaults.h"
#include "dictation/live/LiveDictationHandle.h"
#include "dictation/live/LiveTraceRecords.h"
#include "vocabulary/dictionary/EnhancementVocabulary.h"
#include "vocabulary/dictionary/PersonalDictionaryData.h"

#include <QNetworkInformation>

#include <algorithm>
#include <mutex>

namespace qh::dictation {

// ---- EnhancementLiveEnvironment -----------------------------------------------------------------

bool EnhancementLiveEnvironment::instantDictationEnabled() const
{
    return m_enhancement && m_enhancement->instantDictationEnabled();
}

bool EnhancementLiveEnvironment::isAvailable() const
{
    return m_enhancement && m_enhancement->isAvailable();
}

QUrl EnhancementLiveEnvironment::baseUrl() const
{
    // An empty URL stands both for a missing service and for an address that did not resolve.
    return m_enhancement ? m_enhancement->resolvedProxyUrl().value_or(QUrl()) : QUrl();
}

bool EnhancementLiveEnvironment::hasTokenProvider() const
{
    return m_enhancement && m_enhancement->authorization();
}

QCoro::Task<std::optional<QString>> EnhancementLiveEnvironment::authorization()
{
    AccessTokenProvider *provider = m_enhancement ? m_enhancement->authorization() : nullptr;
    if (!provider)
        co_return std::nullopt;
    auto asking = provider->currentAuthorization();
    const std::optional<QString> value = co_await std::move(asking);
    co_return value;
}

void EnhancementLiveEnvironment::refreshAuthorization()
{
    if (AccessTokenProvider *provider = m_enhancement ? m_enhancement->authorization() : nullptr)
        provider->requestRefresh(QStringLiteral("worker_hint"));
}

// Loads the network backend once per process and returns a probe that looks the monitor up at each
// call. Only a definite Disconnected gives false: with no backend, or with reachability unknown,
// the network counts as reachable, so a missing monitor does not block live dictation.
std::function<bool()> monitorNetworkReachability()
{
    static std::once_flag loading;
    std::call_once(loading, [] { QNetworkInformation::loadDefaultBackend(); });
    return [] {
        const QNetworkInformation *monitor = QNetworkInformation::instance();
        return !monitor || monitor->reachability() != QNetworkInformation::Reachability::Disconnected;
    };
}

// ---- Init frame ---------------------------------------------------------------------------------

namespace {

// The number of words (runs of letters and digits), or -1 when a control or format character
// appears.
int wordCountOrInvalid(const QString &text)
{
    // A word is counted where a run begins, so punctuation inside splits it: "GPT-4" counts as two
    // words, and so does "don't".
    int words = 0;
    bool inWord = false;
    // Goes by code points, not UTF-16 units, so a letter outside the basic plane is classified
    // whole and not as two surrogates.
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        // A tab is a control character too. At the ends it has been trimmed away, but one between
        // two words makes the whole text invalid.
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return -1;
        const bool wordCharacter = QChar::isLetterOrNumber(c);
        if (wordCharacter && !inWord)
            ++words;
        inWord = wordCharacter;
    }
    return words;
}

// Spaces and tabs only: any other white space left at an end is a control character or kept as
// typed, so the pair goes only when it reads as the user entered it.
QString trimSpacesAndTabs(const QString &text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    // For text of blanks alone, begin runs up to end, the second loop does nothing and the result
    // is empty, which acceptable refuses.
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Expects text already trimmed, and measures its length in UTF-16 units. The -1 for a forbidden
// character needs no test of its own: both callers ask for at least one word, so it falls below
// the minimum.
bool acceptable(const QString &trimmed, qsizetype maximumLength, int minimumWords, int maximumWords)
{
    if (trimmed.isEmpty() || trimmed.size() > maximumLength)
        return false;
    const int words = wordCountOrInvalid(trimmed);
    return words >= minimumWords && words <= maximumWords;
}

} // namespace

// Pairs each usable term with the forms it was heard as, most frequent first and at most 64 pairs.
// One term can fill several places, since each of its forms is a candidate of its own.
QList<LiveHeardAs> liveHeardAsHints(const std::vector<VocabularyWord> &words)
{
    struct Candidate {
        LiveHeardAs pair;
        qint64 count = 0;
    };
    std::vector<Candidate> candidates;
    for (const VocabularyWord &word : words) {
        if (!word.heardAs)
            continue;
        const QString term = trimSpacesAndTabs(word.word);
        // A term needs a letter or digit: one of symbols alone ("&") would have the service turn
        // a spoken phrase into bare punctuation.
        if (!acceptable(term, 48, 1, 4))
            continue;
        for (const HeardAs &form : *word.heardAs) {
            // Besides malformed forms, one that differs from the word only in case is dropped
            // below: "QT" heard for "Qt" gives no pair.
            const QString heard = trimSpacesAndTabs(form.text);
            // What was heard holds a word: a phrase of punctuation alone ("...", "--") would
            // have the service turn bare punctuation into the term.
            if (!acceptable(heard, 64, 1, 5) || word.word.toLower() == form.text.toLower())
                continue;
            candidates.push_back({LiveHeardAs{term, heard}, form.count});
        }
    }
    // The stable sort keeps vocabulary order among equal counts, so the same list gives the same
    // hints. Counts 2, 5, 2 come out as the 5, then the first 2, then the second.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.count > b.count; });
    QList<LiveHeardAs> hints;
    for (const Candidate &candidate : candidates) {
        // Cutting after the sort means that the least frequent pairs are the ones left out.
        if (hints.size() == 64)
            break;
        hints.append(candidate.pair);
    }
    return hints;
}

LiveInitFrame makeLiveInitFrame(const QUuid &operationId, const EnhancementService &enhancement, AppDefaults &defaults,
                                const std::vector<VocabularyWord> &words)
{
    LiveInitFrame frame;
    frame.operationID = operationId;
    frame.safetyIdentifier = EnhancementService::safetyIdentifier(defaults);
    frame.style = writingStyleWireValue(enhancement.writingStyle());
    const QSet<QString> languages = enhancement.selectedLanguages();
    frame.languageHints = QStringList(languages.cbegin(), languages.cend());
    // A QSet iterates in no fixed order; sorting makes the same selection give the same list in
    // each frame.
    frame.languageHints.sort();
    using Terms = vocabulary::EnhancementVocabulary;
    frame.vocabulary =
        Terms(Terms::rankedTerms(words, std::nullopt), Terms::standardMaxTerms, Terms::standardMaxCharacters).terms;
    // Left unset, not set to an empty list, when no pair qualifies.
    if (QList<LiveHeardAs> hints = liveHeardAsHints(words); !hints.isEmpty())
        frame.heardAs = std::move(hints);
    return frame;
}

namespace {

// The controller's view of one session.
class SessionView final : public LiveSession {
public:
    explicit SessionView(std::shared_ptr<LiveDictationSession> session) : m_session(std::move(session)) {}

    QCoro::Task<LiveHealth> health() override { co_return m_session->health(); }

    QCoro::Task<LiveOutcome> awaitOutcome(Duration hardDeadline) override
    {
        // A share of its own keeps the session alive during the wait. The view may be destroyed
        // with its handle meanwhile, so nothing after the await touches the view.
        const std::shared_ptr<LiveDictationSession> session = m_session;
        auto waiting = session->awaitOutcome(hardDeadline);
        const LiveOutcome outcome = co_await std::move(waiting);
        co_return outcome;
    }

    const std::shared_ptr<LiveDictationSession> &session() const { return m_session; }

private:
    std::shared_ptr<LiveDictationSession> m_session;
};

} // namespace

// ---- The handle ---------------------------------------------------------------------------------

class LiveDictationAdapter::Handle final : public LiveHandle, public std::enable_shared_from_this<Handle> {
public:
    Handle(const QUuid &operationId, QPointer<LiveDictationAdapter> owner)
        : m_live(std::make_unique<LiveDictationHandle>(operationId))
        , m_owner(std::move(owner))
    {
    }

    // A handle the controller lets go of (it resolved it, or it is gone) leaves no stream behind;
    // after a result this cancels nothing that still runs.
    ~Handle() override
    {
        if (!m_live->isCancelled())
            m_live->cancel();
    }

    QUuid operationId() const override { return m_live->operationID(); }

    std::shared_ptr<void> tap() const override
    {
        // Through the interface first: the recorder reads the pointer as a LiveAudioTap.
        const std::shared_ptr<LiveAudioTap> tap = m_live->tap();
        // The void pointer shares ownership and holds the address of the LiveAudioTap base, so a
        // reader must cast it back to exactly that type.
        return tap;
    }

    bool isCancelled() const override { return m_live->isCancelled(); }

    // Null until openSession has attached a session. Though const, the call creates the view and
    // marks this handle for the next record. The handle owns the returned pointer, which ends with
    // the handle or when a view of another session replaces it.
    LiveSession *session() const override
    {
        const std::shared_ptr<LiveDictationSession> session = m_live->session();
        if (!session)
            return nullptr;
        // Repeated calls for the same session return the same view, so a pointer given out earlier
        // stays valid.
        if (!m_view || m_view->session() != session)
            m_view = std::make_unique<SessionView>(session);
        // In a const method shared_from_this yields a pointer to const, hence the cast. It also
        // requires a handle owned by a shared_ptr, as begin creates it.
        if (m_owner)
            m_owner->m_resolving = std::const_pointer_cast<Handle>(shared_from_this());
        return m_view.get();
    }

    bool sentNearbyText() const override { return m_live->sentNearbyText(); }
    void cancel() override { m_live->cancel(); }
    void armCommit() override { m_live->armCommit(); }
    void resolvePrivacy(bool allowed) override { m_live->resolvePrivacy(allowed); }

    void updateContext(const std::optional<InsertionContext> &context,
                       const std::optional<EnhancementDestination> &destination) override
    {
        // A missing context becomes a default snapshot and a missing selection an empty string,
        // while a missing destination is passed on as absent.
        LiveContextSnapshot snapshot;
        if (context)
            snapshot = LiveContextSnapshot::fromTexts(context->before, context->after, context->selection.value_or(QString()));
        std::optional<LiveDestinationShape> shape;
        if (destination)
            shape = LiveDestinationShape{destination->kind, destination->continuesSentence, destination->traits};
        m_live->updateContext(snapshot, shape);
    }

    LiveDictationHandle &live() { return *m_live; }
    const SessionView *view() const { return m_view.get(); }

private:
    std::unique_ptr<LiveDictationHandle> m_live;
    QPointer<LiveDictationAdapter> m_owner;
    mutable std::unique_ptr<SessionView> m_view;
};

// ---- LiveDictationAdapter -----------------------------------------------------------------------

LiveDictationAdapter::LiveDictationAdapter(LiveDictationService &service, InitFrameSource initFrame, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_initFrame(std::move(initFrame))
{
}

LiveDictationAdapter::~LiveDictationAdapter() = default;

// Maps the service's verdict to the controller's by name; only MeetingBusy is called differently
// there, Meeting.
LiveDictation::Decision LiveDictationAdapter::toControllerDecision(LiveDictationService::Decision decision)
{
    using D = LiveDictationService::Decision;
    // The switch has no default, so compilers can warn when a new verdict is not mapped. A value
    // outside the list falls through to Disabled, and no stream starts.
    switch (decision) {
    case D::Disabled: return Decision::Disabled;
    case D::Unavailable: return Decision::Unavailable;
    case D::Offline: return Decision::Offline;
    case D::CircuitOpen: return Decision::CircuitOpen;
    case D::Practice: return Decision::Practice;
    case D::SecureInput: return Decision::SecureInput;
    case D::MeetingBusy: return Decision::Meeting;
    case D::Start: return Decision::Start;
    }
    return Decision::Disabled;
}

LiveDictation::Decision LiveDictationAdapter::decide(bool realTarget, const std::optional<QString> &appId) const
{
    return toControllerDecision(m_service.decide(realTarget, appId));
}

bool LiveDictationAdapter::isOffered() const
{
    return m_service.isConfigured();
}

// Starts a live dictation without waiting for its session. The caller must keep the returned
// handle: the adapter holds it only weakly, and the handle's destructor cancels the stream.
std::shared_ptr<LiveHandle> LiveDictationAdapter::begin(const QUuid &operationId)
{
    auto handle = std::make_shared<Handle>(operationId, QPointer<LiveDictationAdapter>(this));
    // Displaces the handle before it. If that one's session is still opening, openSession finds
    // the mismatch and cancels it.
    m_current = handle;
    handle->live().pump().start();
    LiveInitFrame frame = m_initFrame ? m_initFrame(operationId) : LiveInitFrame{};
    // Set again after the source has run, so the frame carries this dictation's id even when no
    // source is installed or the source left it out.
    frame.operationID = operationId;
    // The task is not awaited. A QCoro task starts at once and runs on after its Task object is
    // dropped, so begin returns while the session may still be opening.
    openSession(QPointer<LiveDictationAdapter>(this), handle, operationId, std::move(frame));
    return handle;
}

// Static, with weak references and values for parameters, because adapter and handle may both be
// gone when the session is ready. It ends by cancelling the handle for want of a session, by
// cancelling a session nobody wants any more, or by attaching the two.
QCoro::Task<void> LiveDictationAdapter::openSession(QPointer<LiveDictationAdapter> self, std::weak_ptr<Handle> weak,
                                                    QUuid operationId, LiveInitFrame frame)
{
    // Using self unchecked is right only here, before the first suspension, while begin is still
    // on the stack.
    auto making = self->m_service.makeSession(operationId, std::move(frame));
    const std::shared_ptr<LiveDictationSession> session = co_await std::move(making);
    // Locked only after the wait; a strong reference held across it would keep alive a handle the
    // controller had dropped.
    const std::shared_ptr<Handle> handle = weak.lock();
    if (!session) {
        // Nothing to stream to: the run finds the handle cancelled and transcribes locally.
        if (handle && !handle->isCancelled())
            handle->cancel();
        co_return;
    }
    // If dictation B begins while A's session opens, m_current is B when A resumes, and A's
    // session and handle are both cancelled. The session needs its own cancel because it was never
    // attached to the handle.
    if (!self || !handle || self->m_current.lock() != handle) {
        // The controller let go of this dictation, or a newer one began, while the session opened.
        session->cancel();
        if (handle && !handle->isCancelled())
            handle->cancel();
        co_return;
    }
    handle->live().attach(session); // a handle cancelled meanwhile cancels the session itself
}

void LiveDictationAdapter::record(const LiveOutcome &outcome)
{
    // Taken and cleared in one step, so a later outcome cannot be matched with this handle. The
    // strong reference keeps the view valid to the end of the method. If the handle is gone, the
    // service still records the outcome and only the timings are skipped.
    const std::shared_ptr<Handle> resolving = std::exchange(m_resolving, {}).lock();
    const SessionView *view = resolving ? resolving->view() : nullptr;
    m_service.record(outcome);
    if (view)
        qh::PipelineTrace::recordInstantTimings(view->session()->operationID(), outcome, view->session()->metrics());
}

} // namespace qh::dictation

#include "moc_LiveAdapters.cpp"
