/*
 * Reads focused fields of other applications on a serial queue and runs correction learning on top
 * of those reads. A paste enters through watch, which turns its receipt into a watched field whose
 * accessibility element is replaced by a string key; that key is what a later text read is looked
 * up by. The key table is touched only outside the queued jobs, so it has no lock and relies on
 * the main thread.
 */
#include "dictation/adapters/LearningAdapters.h"

#include "insertion/context/ContextPrivacyGate.h"
#include "insertion/context/Destination.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"


#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace qh::dictation {

namespace {

FieldTextMetrics toFieldMetrics(const TextMetrics &metrics)
{
    return FieldTextMetrics{metrics.characterCount, metrics.selectionLocation, metrics.selectionLength};
}

} // namespace

// ---- AXFocusedFieldReader -----------------------------------------------------------------------

// The remembered elements, most recently seen last. Main thread.
struct AXFocusedFieldReader::Elements {
    std::vector<std::pair<QString, AXElement>> known;
    // Counts up and is never reset, so the key of a dropped element cannot come to mean another
    // element.
    quint64 nextKey = 1;

    // Gives an element its key and marks it as the one seen last. Elements are matched by
    // equality, so a fresh handle that compares equal gets the key it had before.
    QString keyFor(const AXElement &element)
    {
        // The empty key means no element; element() refuses it, so such a field cannot be read for
        // text.
        if (element.isNull())
            return {};
        const auto it = std::find_if(known.begin(), known.end(), [&](const auto &entry) { return entry.second == element; });
        if (it != known.end()) {
            // Moves the entry to the back and keeps the others in order: with a, b, c known,
            // seeing b again leaves a, c, b.
            std::rotate(it, it + 1, known.end());
            return known.back().first;
        }
        // The front entry was seen longest ago and makes room. With 16 remembered, the seventeenth
        // element becomes element-17 and drops element-1; if the first element then returns, it is
        // new again and becomes element-18.
        if (known.size() >= size_t(rememberedElements))
            known.erase(known.begin());
        known.emplace_back(QStringLiteral("element-%1").arg(nextKey++), element);
        return known.back().first;
    }

    // Finds the element behind a key, or nothing once it was dropped. A lookup does not renew the
    // entry's place; only keyFor does.
    std::optional<AXElement> element(const QString &key) const
    {
        if (key.isEmpty())
            return std::nullopt;
        for (const auto &[k, e] : known) {
            if (k == key)
                return e;
        }
        return std::nullopt;
    }
};

AXFocusedFieldReader::AXFocusedFieldReader(AXProviding &ax)
    : m_ax(ax), m_elements(std::make_shared<Elements>()), m_queue(QStringLiteral(".focusedFieldReader"))
{
}

AXFocusedFieldReader::~AXFocusedFieldReader() = default;

WatchedField AXFocusedFieldReader::toWatched(Elements &elements, const FocusedField &field)
{
    WatchedField out;
    out.element = elements.keyFor(field.element);
    out.role = field.role;
    out.subrole = field.subrole;
    out.identifier = field.identifier;
    out.domIdentifier = field.domIdentifier;
    if (field.metrics)
        out.metrics = toFieldMetrics(*field.metrics);
    out.characterCount = field.characterCount;
    return out;
}

WatchedField AXFocusedFieldReader::watched(const FocusedField &field)
{
    return toWatched(*m_elements, field);
}

QCoro::Task<std::optional<WatchedField>> AXFocusedFieldReader::read(qint64 pid, float timeoutSeconds, bool full)
{
    AXProviding *ax = &m_ax;
    // The coroutine takes its own share of the key table, and the job captures the provider and
    // plain values instead of the reader. Nothing after the await touches the reader, which may be
    // gone by then. The provider must still be there while the job runs.
    const std::shared_ptr<Elements> elements = m_elements;
    const auto target = qint32(pid);
    const double timeout = timeoutSeconds;
    QFuture<FocusRead> reading = m_queue.submit([ax, target, timeout, full] {
        return full ? ax->readFocus(target, timeout) : ax->focusedField(target, timeout);
    });
    const FocusRead focus = co_await reading;
    // The field is dereferenced only past this check; a read without a focused field ends as
    // nullopt.
    if (!focus.isFocused())
        co_return std::nullopt;
    co_return toWatched(*elements, *focus.field());
}

QCoro::Task<std::optional<WatchedField>> AXFocusedFieldReader::readFocus(qint64 pid, float timeoutSeconds)
{
    return read(pid, timeoutSeconds, true);
}

QCoro::Task<std::optional<WatchedField>> AXFocusedFieldReader::focusedField(qint64 pid, float timeoutSeconds)
{
    return read(pid, timeoutSeconds, false);
}

QCoro::Task<std::optional<QString>> AXFocusedFieldReader::string(WatchedField field, qint64 location, qint64 length,
                                                                  float timeoutSeconds)
{
    // Only elements this reader handed out can be read again.
    const std::optional<AXElement> element = m_elements->element(field.element);
    // Refused before anything is queued. A length of 4000 still passes, 0 and 4001 do not.
    if (!element || length < 1 || length > 4000 || location < 0)
        co_return std::nullopt;
    // Rebuilt from the remembered element and the caller's role and identifiers, because a watched
    // field carries only the key. The metrics are not filled in.
    FocusedField target;
    target.element = *element;
    target.role = field.role;
    target.subrole = field.subrole;
    target.identifier = field.identifier;
    target.domIdentifier = field.domIdentifier;
    target.characterCount = field.characterCount;
    AXProviding *ax = &m_ax;
    const TextRange range{location, length};
    const double timeout = timeoutSeconds;
    QFuture<std::optional<QString>> reading = m_queue.submit([ax, target, range, timeout] {
        return ax->string(target, range, timeout);
    });
    co_return co_await reading;
}

// ---- CorrectionLearningAdapter ------------------------------------------------------------------

bool CorrectionLearningAdapter::readingAllowed(const WritingContextPolicy &policy, const std::optional<QString> &applicationId,
                                               const std::optional<QString> &program)
{
    if (!policy.readsNearbyText)
        return false;
    // The writing-context gate's own rules: desktops name one application in more than one case.
    // The program names the application too (Debian's Firefox: class "firefox", program "firefox-esr").
    return !ContextPrivacyGate::isExcludedApplication(policy, applicationId, program)
        && !ApplicationTables::isPasswordManager(applicationId, program);
}

WatchedPaste CorrectionLearningAdapter::watchedPaste(const PasteReceipt &receipt, AXFocusedFieldReader &reader)
{
    WatchedPaste out;
    out.application = WatchedApplication{receipt.application.processIdentifier, receipt.application.applicationId};
    out.field = reader.watched(receipt.field);
    out.isTerminal = receipt.destination.kind == qh::DestinationKind::Terminal;
    out.pastedText = receipt.pastedText;
    out.baseline = toFieldMetrics(receipt.baseline);
    // Left unset when the receipt has no landed metrics, which differs from metrics that are all
    // zero.
    if (receipt.landed)
        out.landed = toFieldMetrics(*receipt.landed);
    return out;
}

CorrectionLearningAdapter::CorrectionLearningAdapter(PersonalDictionaryStore &store, const SpellChecker &spelling,
                                                     Environment environment)
    : m_store(&store), m_environment(std::move(environment))
{
    // The accessibility provider is the one pointer that must be set, since the reader below
    // dereferences it. The clocks get fallbacks, and notes and trace may be null.
    Q_ASSERT(m_environment.ax);
    // A caller's own clock drives the window too unless it gives a boot clock beside it.
    if (!m_environment.bootClock)
        m_environment.bootClock = m_environment.clock ? m_environment.clock : &SystemClock::boot();
    // Must come after the boot clock's default. Done first, it would make clock non-null, and the
    // window would then run on the monotonic clock instead of the system's boot clock.
    if (!m_environment.clock)
        m_environment.clock = &SystemClock::monotonic();
    if (m_environment.trace)
        m_trace = std::make_unique<VocabularyTraceRecorder>(*m_environment.trace);
    m_reader = std::make_unique<AXFocusedFieldReader>(*m_environment.ax);

    // What the watcher reads the pasted field's world through, asked afresh for each watch.
    auto environmentOfWatch = [this] {
        CorrectionWatcher::Environment watch;
        watch.reader = m_reader.get();
        watch.frontmostApplication = [frontmost = m_environment.frontmost]() -> std::optional<WatchedApplication> {
            const std::optional<qh::TargetApplication> application = frontmost ? frontmost() : std::nullopt;
            if (!application)
                return std::nullopt;
            // The program goes along because readingAllowed tests it beside the application id.
            return WatchedApplication{application->processIdentifier, application->applicationId, application->program};
        };
        // A password entry with the keyboard ends the watch, whatever the element read; a password
        // field itself is also told by its role.
        watch.isSecureEventInputEnabled = [focused = m_environment.passwordFocused] { return focused && focused(); };
        // The policy is fetched at each question, so a setting changed during a watch counts from
        // the next one. Without a policy function the answer is false and reading is refused.
        watch.readingAllowed = [policy = m_environment.policy](const WatchedApplication &application) {
            return policy && readingAllowed(policy(), application.bundleIdentifier, application.program);
        };
        watch.clock = m_environment.clock;
        watch.windowClock = m_environment.bootClock;
        return watch;
    };
    // The coordinator gets a raw pointer to the trace recorder, and its environment one to the
    // reader, so both are built before it and destroyed after it.
    m_coordinator = std::make_unique<CorrectionLearningCoordinator>(store, std::move(environmentOfWatch), spelling,
                                                                    m_environment.timing, m_trace.get());
    // The controller sets the port's slots after this; the coordinator asks them at call time.
    m_coordinator->canShowNotice = [this] { return canShowNotice && canShowNotice(); };
    m_coordinator->onLearned = [this](const CorrectionLearningCoordinator::Event &event) {
        if (onLearned)
            onLearned(LearningEvent{event.id, event.term});
    };
}

CorrectionLearningAdapter::~CorrectionLearningAdapter() = default;

void CorrectionLearningAdapter::watch(const PasteReceipt &receipt, const CorrectionContext &context, const QUuid &operationId)
{
    CorrectionLearningContext learning;
    learning.text = context.recognisedText;
    // Without run notes the list stays empty, and the coordinator learns of no corrections applied
    // in this run.
    if (m_environment.notes)
        learning.corrections = m_environment.notes->corrections(operationId);
    learning.language = context.languageCode;
    learning.languageHints = context.languageHints;
    m_coordinator->watch(watchedPaste(receipt, *m_reader), learning, operationId);
}

void CorrectionLearningAdapter::cancelWatch()
{
    m_coordinator->cancelWatch();
}

bool CorrectionLearningAdapter::undo(const QUuid &eventId)
{
    // True needs both an event under this id and a living store. The event is taken before the
    // store is checked.
    const std::optional<CorrectionLearningCoordinator::Event> event = m_coordinator->takeEvent(eventId);
    if (!event || !m_store)
        return false;
    // Reverted in memory whether or not the save works; the store saves again and tells the user.
    m_store->undoLearning(*event);
    return true;
}

} // namespace qh::dictation
