/*
 * Lends the clipboard to a transcript for a paste and gives the user's content back afterwards.
 * The manager takes a backup, writes a promise that records its reads, and returns a lease; once
 * the lease is settled, a repeated timer step watches those reads until the restore deadline
 * passes. Change counts decide whether the lent entry is still in place, and content that replaced
 * it is left alone. At most one lease is active, and a new one takes over the backup of an
 * unfinished one whose transcript is still there.
 */
#include "insertion/paste/ClipboardLease.h"

#include "core/Logging.h"
#include "core/PerformanceSignposts.h"

#include <QLoggingCategory>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcClipboard, "quillhaven.insertion.clipboard")

namespace qh {

TranscriptPromise::TranscriptPromise(QString text, std::optional<QString> html, Clock &clock)
    : m_text(std::move(text)), m_html(std::move(html)), m_clock(clock)
{
}

QByteArray TranscriptPromise::provide(const QString &mimeType, Reader reader)
{
    // HTML is served only if it was asked for and offered; every other request gets the plain
    // text.
    const QByteArray bytes = (mimeType == QLatin1String("text/html") && m_html) ? m_html->toUtf8() : m_text.toUtf8();
    // The time is taken under the lock, so entries are appended in the order of their times.
    // restoreDeadline() relies on this when it treats the last entry as the latest read.
    std::lock_guard lock(m_mutex);
    // Reads by the desktop itself are only counted, without a time, so they cannot extend the hold
    // as a read after the paste does.
    if (reader == Reader::Desktop)
        ++m_desktopReads;
    else
        m_reads.push_back(m_clock.now());
    return bytes;
}

int TranscriptPromise::desktopReadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_desktopReads;
}

std::vector<Duration> TranscriptPromise::reads() const
{
    std::lock_guard lock(m_mutex);
    return m_reads;
}

QString ClipboardLease::finishCode(Finish finish)
{
    switch (finish) {
    case Finish::Restored: return QStringLiteral("restored");
    case Finish::KeptTranscript: return QStringLiteral("kept_transcript");
    case Finish::Cleared: return QStringLiteral("cleared");
    case Finish::Superseded: return QStringLiteral("superseded");
    }
    return QString();
}

ClipboardLease::ClipboardLease(ClipboardLeaseManager *manager, qint64 written, bool concealed, QString text,
                               PasteboardBackup::Capture backup, std::shared_ptr<TranscriptPromise> promise,
                               Clock &clock)
    : m_manager(manager), m_writtenChangeCount(written), m_concealed(concealed), m_text(std::move(text)),
      m_backup(std::move(backup)), m_promise(std::move(promise)), m_clock(clock)
{
}

std::vector<Duration> ClipboardLease::readsAfterPost() const
{
    std::vector<Duration> out;
    // Without a post time no read can count as coming after it. A read at exactly the post time
    // does count.
    if (!m_postedAt)
        return out;
    for (Duration r : m_promise->reads())
        if (r >= *m_postedAt)
            out.push_back(r);
    return out;
}

int ClipboardLease::readCountBeforePost() const
{
    const auto reads = m_promise->reads();
    const int desktop = m_promise->desktopReadCount();
    if (!m_postedAt)
        return int(reads.size()) + desktop;
    // Desktop reads have no time and are added whenever they happened: two timed reads before the
    // post, one after it and one desktop read give 3.
    return int(std::count_if(reads.begin(), reads.end(), [&](Duration r) { return r < *m_postedAt; })) + desktop;
}

void ClipboardLease::settle(Settlement settlement)
{
    // The first settlement stands; later calls, and calls on a finished lease, do nothing.
    if (m_settlement || m_finish)
        return;
    m_settlement = settlement;
    // A lease that is no longer the active one records its settlement but must not touch the
    // clipboard, which may belong to a newer loan.
    if (!m_manager || m_manager->m_activeLease.get() != this)
        return;
    // If nothing consumed the text there is no read to wait for, so the lease finishes at once.
    // Otherwise the restore waits for its deadline.
    if (settlement == Settlement::NotConsumed)
        m_manager->finish(*this);
    else
        m_manager->scheduleRestore(*this);
}

Duration ClipboardLease::restoreDeadline(const Timing &t) const
{
    const Duration base = m_postedAt.value_or(m_clock.now());
    // The cap bounds every branch below, whatever reads arrive; concealed text has a cap of its
    // own.
    const Duration cap = base + (m_concealed ? t.concealedMaximumHold : t.maximumHold);
    Duration minimumHold = t.minimumHoldAfterPost;
    // A large backup can lengthen the minimum hold but never shorten it, as the larger of the two
    // values is used.
    if (const auto *s = m_backup.snapshot(); s && s->byteCount > t.heavyRestoreBytes)
        minimumHold = std::max(t.minimumHoldAfterPost, t.heavyRestoreHoldAfterPost);
    const auto after = readsAfterPost();
    // The hold lasts until the minimum has passed and reads have been quiet for a while. If the
    // post is at 10.0 s, the minimum 0.5 s, the quiet time 0.3 s and the last read at 10.6 s, the
    // deadline is max(10.5, 10.9) = 10.9 s, unless the cap is earlier.
    if (!after.empty())
        return std::min(cap, std::max(base + minimumHold, after.back() + t.quietAfterRead));
    // With early or desktop reads alone a separate hold applies; with no reads at all the full cap
    // does.
    if (readCountBeforePost() > 0)
        return std::min(cap, base + t.holdAfterEarlyReadOnly);
    return cap;
}

void ClipboardLease::end(Finish finish)
{
    m_restoreTask.reset();
    // Set before the signal, so that slots see the lease as finished and a nested finish() or
    // settle() returns at once.
    m_finish = finish;
    qCInfo(lcClipboard).noquote() << LogEvent(QStringLiteral("clipboard_lease_finished"))
                                         .add(QStringLiteral("finish"), finishCode(finish));
    Q_EMIT finished(finish);
}

ClipboardLeaseManager::ClipboardLeaseManager(Pasteboard &pasteboard, Clock &clock, QObject *parent)
    : QObject(parent), m_pasteboard(pasteboard), m_clock(clock)
{
}

void ClipboardLeaseManager::watchToolkitClipboard(Pasteboard &toolkit, std::function<bool()> writtenHere)
{
    // Only a pointer is kept, so `toolkit` must outlive its use here. `writtenHere` must be
    // callable, as it is later called without a check.
    m_toolkit = &toolkit;
    m_toolkitWrittenHere = std::move(writtenHere);
}

bool ClipboardLeaseManager::toolkitWrittenSince(const ClipboardLease &lease) const
{
    // Counts as the user's copy only if the toolkit clipboard changed after the lease was made and
    // this process wrote it. The count recorded in lend() rules out copies made before the loan.
    return m_toolkit && m_toolkit->changeCount() != lease.m_toolkitChangeCount && m_toolkitWrittenHere();
}

PasteboardBackup::Capture ClipboardLeaseManager::captureToolkitCopy() const
{
    // What this process wrote is in its own memory already: the bounds that keep a backup of
    // another program's entry small would only drop the user's copy, however large.
    constexpr qint64 unbounded = std::numeric_limits<qint64>::max();
    // Dereferences m_toolkit unchecked: callers come here only after toolkitWrittenSince() has
    // returned true.
    return PasteboardBackup::capture(*m_toolkit, 0, unbounded, unbounded);
}

void ClipboardLeaseManager::carryToolkitCopy()
{
    const auto copy = captureToolkitCopy();
    if (const auto *s = copy.snapshot())
        PasteboardBackup::restore(s->items, m_pasteboard);
}

bool ClipboardLeaseManager::transcriptOnClipboard(const ClipboardLease &lease) const
{
    // The kept count: a clipboard manager that takes the loan's entry over at once, offering the
    // same text as its own (wl-clip-persist), leaves the transcript there, not a copy of the user's.
    return m_pasteboard.keptChangeCount() == lease.writtenChangeCount();
}

bool ClipboardLeaseManager::holdsPendingTranscript() const
{
    return m_activeLease && !m_activeLease->finish() && transcriptOnClipboard(*m_activeLease)
        && !toolkitWrittenSince(*m_activeLease);
}

QCoro::Task<std::optional<PasteboardBackup::Capture>> ClipboardLeaseManager::prepareBackup()
{
    // While the transcript is on the clipboard, a backup would capture the transcript instead of
    // the user's content.
    if (holdsPendingTranscript())
        co_return std::nullopt;
    if (m_preparedBackup && m_preparedBackup->changeCount() == m_pasteboard.changeCount())
        co_return std::optional<PasteboardBackup::Capture>(m_preparedBackup); // kept for the next lease
    // The capture suspends this coroutine, and meanwhile the manager may be destroyed, a loan may
    // begin or the clipboard may change. All three are checked afterwards, `self` first because
    // the other checks use members.
    QPointer<ClipboardLeaseManager> self(this);
    auto captureTask = PerformanceSignposts::interval(
        "Clipboard backup", [this] { return PasteboardBackup::captureSliced(m_pasteboard, m_clock); });
    auto capture = co_await captureTask;
    if (!self || holdsPendingTranscript() || capture.changeCount() != m_pasteboard.changeCount())
        co_return std::nullopt;
    m_preparedBackup = capture;
    co_return capture;
}

PasteboardBackup::Capture
ClipboardLeaseManager::backupForNewLease(std::optional<ClipboardLease::SelectionLoan> *olderSelection)
{
    // An unfinished loan is ended here without restoring anything, since the new one is about to
    // write over the clipboard. Its state is read before end(), which emits a signal and so can
    // run other code.
    if (m_activeLease && !m_activeLease->finish()) {
        auto older = m_activeLease;
        const auto olderBackup = older->backup();
        const bool olderTranscriptThere = transcriptOnClipboard(*older);
        // The selection the older loan still holds goes on to the new one, with its backup.
        if (holdsSelection(*older))
            *olderSelection = older->m_selection;
        older->m_selection.reset();
        const bool toolkitCopy = toolkitWrittenSince(*older);
        older->end(ClipboardLease::Finish::Superseded);
        releaseActiveLease();
        if (toolkitCopy) {
            // The copy made during the older loan is what this one gives back.
            m_preparedBackup.reset();
            return captureToolkitCopy();
        }
        if (olderTranscriptThere) {
            // A chain of loans gives back the clipboard the user had before the first of them.
            m_preparedBackup.reset();
            return olderBackup;
        }
    }
    // A prepared backup serves one lease, and only while the change count shows the same clipboard
    // content. Otherwise it is dropped and a fresh capture is taken on the spot.
    if (m_preparedBackup && m_preparedBackup->changeCount() == m_pasteboard.changeCount()) {
        auto b = *m_preparedBackup;
        m_preparedBackup.reset();
        return b;
    }
    m_preparedBackup.reset();
    return PasteboardBackup::capture(m_pasteboard);
}

std::shared_ptr<ClipboardLease> ClipboardLeaseManager::lend(const QString &text, const std::optional<QString> &html,
                                                            bool concealed, bool alsoSelection, FailedLend failed)
{
    if (m_closed)
        return nullptr;
    // A loan that takes over from a pending one keeps its hold on sleep without a gap.
    const std::shared_ptr<void> heldActivity = m_activity;
    std::optional<ClipboardLease::SelectionLoan> olderSelection;
    const auto backup = backupForNewLease(&olderSelection);
    // Concealed text is offered as plain text only.
    const std::optional<QString> offeredHtml = concealed ? std::nullopt : html;
    auto promise = std::make_shared<TranscriptPromise>(text, offeredHtml, m_clock);
    // Every loan, a password or not, is a passing entry: clipboard managers keep it out of their
    // history (a dictated transcript is the user's words, not a copy they made).
    const QList<PasteboardRepresentation> markers{{ConcealedType, QByteArrayLiteral("secret")}};
    if (!m_pasteboard.writePromise(promise, markers)) {
        // The clipboard may already have been taken from its owner: give the user's copy back,
        // unless the caller puts the rest of its paste there.
        if (failed == FailedLend::GiveBack) {
            if (const auto *s = backup.snapshot())
                PasteboardBackup::restore(s->items, m_pasteboard);
            if (olderSelection)
                m_pasteboard.writeSelectionText(olderSelection->backup);
        }
        qCWarning(lcClipboard).noquote() << LogEvent(QStringLiteral("clipboard_lend_failed"));
        return nullptr;
    }
    // The change count is read after the write, so it identifies the lent entry.
    // transcriptOnClipboard() later compares against it.
    auto lease = std::shared_ptr<ClipboardLease>(
        new ClipboardLease(this, m_pasteboard.changeCount(), concealed, text, backup, promise, m_clock));
    if (m_toolkit)
        lease->m_toolkitChangeCount = m_toolkit->changeCount();
    if (alsoSelection && m_pasteboard.supportsSelection()) {
        ClipboardLease::SelectionLoan loan;
        // In a chain of loans the selection currently holds the older transcript, so the older
        // loan's backup is carried on. Otherwise the selection is read now, before it is written
        // over.
        loan.backup = olderSelection ? olderSelection->backup : m_pasteboard.selectionText();
        if (m_pasteboard.writeSelectionPromise(promise, markers)) {
            loan.writtenChangeCount = m_pasteboard.selectionChangeCount();
            lease->m_selection = loan;
        } else {
            // A failed selection write does not fail the loan: the old selection is put back and
            // the lease goes on with the clipboard alone.
            qCWarning(lcClipboard).noquote() << LogEvent(QStringLiteral("clipboard_selection_lend_failed"));
            m_pasteboard.writeSelectionText(loan.backup);
        }
    } else if (olderSelection) {
        m_pasteboard.writeSelectionText(olderSelection->backup);
    }
    m_activeLease = lease;
    // Ending an older loan cleared m_activity; the hold saved at the top is put back, and a new
    // one is begun only if there was none.
    if (!m_activity)
        m_activity = heldActivity;
    if (!m_activity && m_beginActivity)
        m_activity = m_beginActivity(tr("Restoring the clipboard after a dictation"));
    setPending(true);
    return lease;
}

bool ClipboardLeaseManager::holdsSelection(const ClipboardLease &lease) const
{
    // A different change count means something else has taken the selection since, and it must not
    // be written over.
    return lease.m_selection && m_pasteboard.selectionChangeCount() == lease.m_selection->writtenChangeCount;
}

void ClipboardLeaseManager::endSelectionLoan(ClipboardLease &lease, bool keepTranscript)
{
    if (holdsSelection(lease)) {
        if (keepTranscript)
            m_pasteboard.writeSelectionText(lease.text());
        else
            m_pasteboard.writeSelectionText(lease.m_selection->backup);
    }
    // The loan is forgotten even if the selection was taken over, so that no later call gives it
    // back again.
    lease.m_selection.reset();
}

void ClipboardLeaseManager::finish(ClipboardLease &lease)
{
    if (lease.finish())
        return;
    ClipboardLease::Finish result;
    // The order of the cases decides who wins: newer content on the clipboard first, then a copy
    // made in this process, then keeping an unconsumed transcript, then the backup. Both branches
    // that keep the transcript are closed to concealed text, which is replaced by the backup or,
    // without one, cleared.
    if (!transcriptOnClipboard(lease)) {
        result = ClipboardLease::Finish::Superseded;
    } else if (toolkitWrittenSince(lease)) {
        carryToolkitCopy();
        result = ClipboardLease::Finish::Superseded;
    } else if (lease.settlement() == ClipboardLease::Settlement::NotConsumed && !lease.concealed()) {
        m_pasteboard.clear();
        // Written again as ordinary text without the markers, so the entry is no longer a passing
        // one.
        m_pasteboard.writeText(lease.text());
        result = ClipboardLease::Finish::KeptTranscript;
    } else if (const auto *s = lease.backup().snapshot()) {
        PerformanceSignposts::interval("Clipboard restore", [&] { PasteboardBackup::restore(s->items, m_pasteboard); });
        result = ClipboardLease::Finish::Restored;
    } else if (lease.concealed()) {
        m_pasteboard.clear();
        result = ClipboardLease::Finish::Cleared;
    } else {
        m_pasteboard.clear();
        m_pasteboard.writeText(lease.text());
        result = ClipboardLease::Finish::KeptTranscript;
    }
    endSelectionLoan(lease, result == ClipboardLease::Finish::KeptTranscript);
    auto keep = m_activeLease; // the lease may be the last reference's owner
    lease.end(result);
    // A slot of finished() may already have lent the clipboard again; the newer lease must then
    // stay active.
    if (m_activeLease.get() == &lease)
        releaseActiveLease();
}

void ClipboardLeaseManager::close()
{
    // The active loan is ended before the flag is set; from then on lend(), copyText() and
    // copyRichText() refuse to write.
    if (m_activeLease)
        finish(*m_activeLease);
    m_closed = true;
}

void ClipboardLeaseManager::restoreNow(ClipboardLease &lease)
{
    if (lease.finish())
        return;
    // A lease that was never settled counts as delivered, so finish() prefers the backup. An
    // earlier NotConsumed settlement stands, and an unconcealed transcript is then kept.
    if (!lease.settlement())
        lease.m_settlement = ClipboardLease::Settlement::Delivered;
    finish(lease);
}

void ClipboardLeaseManager::releaseActiveLease()
{
    m_activeLease.reset();
    m_activity.reset();
    setPending(false);
}

void ClipboardLeaseManager::setPending(bool pending)
{
    if (m_hasPendingRestore == pending)
        return;
    m_hasPendingRestore = pending;
    Q_EMIT hasPendingRestoreChanged(pending);
}

void ClipboardLeaseManager::scheduleRestore(ClipboardLease &lease)
{
    // Cancels a step that is still waiting, so that a lease has one chain of steps. The timing is
    // copied into that chain and stays the same for all its steps.
    lease.m_restoreTask.reset();
    restoreStep(QPointer<ClipboardLease>(&lease), m_timing);
}

// One look at the deadline, computed afresh so that reads arriving meanwhile move it.
void ClipboardLeaseManager::restoreStep(QPointer<ClipboardLease> lease, Timing timing)
{
    if (!lease || lease->finish())
        return;
    const Duration remaining = lease->restoreDeadline(timing) - m_clock.now();
    if (remaining > Duration::zero()) {
        QPointer<ClipboardLeaseManager> self(this);
        // Waits at most 50 ms at a time: with 120 ms left and no new reads the steps are 50, 50
        // and 20. A read can also bring the deadline forward, which one long wait would miss.
        lease->m_restoreTask = m_clock.callAfter(std::min<Duration>(remaining, std::chrono::milliseconds(50)),
                                                 lease.data(), [self, lease, timing] {
                                                     if (self)
                                                         self->restoreStep(lease, timing);
                                                 });
        return;
    }
    finish(*lease);
}

void ClipboardLeaseManager::yieldToUserCopy()
{
    // Only the selection is given back here. The clipboard is left as it is because the caller
    // writes to it next, and the prepared backup is dropped because it will no longer match.
    if (m_activeLease && !m_activeLease->finish()) {
        endSelectionLoan(*m_activeLease, false);
        m_activeLease->end(ClipboardLease::Finish::Superseded);
    }
    releaseActiveLease();
    m_preparedBackup.reset();
}

bool ClipboardLeaseManager::copyText(const QString &text, bool alsoSelection)
{
    if (m_closed)
        return false;
    const bool toSelection = alsoSelection && m_pasteboard.supportsSelection();
    // The loan's hold on PRIMARY passes to the text: giving the user's selection back first
    // would only be written over at once.
    if (toSelection && m_activeLease)
        m_activeLease->m_selection.reset();
    yieldToUserCopy();
    if (toSelection)
        m_pasteboard.writeSelectionText(text);
    m_pasteboard.clear();
    return m_pasteboard.writeText(text);
}

qint64 ClipboardLeaseManager::copyRichText(const QString &text, const QString &html)
{
    if (m_closed)
        return 0;
    yieldToUserCopy();
    m_pasteboard.clear();
    m_pasteboard.writeText(text, html);
    // Taken after the write, so the caller can recognise its own entry later; a closed manager
    // returns 0 instead.
    return m_pasteboard.changeCount();
}

} // namespace qh

#include "moc_ClipboardLease.cpp"
