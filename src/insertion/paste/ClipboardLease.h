#pragma once

#include "insertion/paste/PasteboardBackup.h"

#include "core/Clock.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qh {

// The transcript offered on the clipboard: its text (and HTML) are produced only when someone
// asks, and every request is counted. Requests arrive on the main thread; the list is locked
// because readers may copy it from anywhere.
class TranscriptPromise {
public:
    TranscriptPromise(QString text, std::optional<QString> html, Clock &clock);
    const QString &text() const { return m_text; }
    const std::optional<QString> &html() const { return m_html; }
    // Who asked: an application the paste may have reached, or the desktop itself (the window
    // manager or a clipboard manager copying each new clipboard as it appears), whose read says
    // nothing about the paste landing.
    enum class Reader { Application, Desktop };
    // Answers one request for `mimeType`. An application's request is recorded with its time;
    // the desktop's are only counted: they are never the paste, only an early read of the item.
    QByteArray provide(const QString &mimeType, Reader reader = Reader::Application);
    std::vector<Duration> reads() const;
    int desktopReadCount() const;

private:
    QString m_text;
    std::optional<QString> m_html;
    Clock &m_clock;
    mutable std::mutex m_mutex;
    std::vector<Duration> m_reads;
    int m_desktopReads = 0;
};

class ClipboardLeaseManager;

// One loan of the clipboard to a transcript. Main thread.
class ClipboardLease : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClipboardLease)
public:
    enum class Settlement { Delivered, NotConsumed };
    enum class Finish { Restored, KeptTranscript, Cleared, Superseded };
    static QString finishCode(Finish finish);

    qint64 writtenChangeCount() const { return m_writtenChangeCount; }
    bool concealed() const { return m_concealed; }
    const QString &text() const { return m_text; }
    const PasteboardBackup::Capture &backup() const { return m_backup; }
    const std::shared_ptr<TranscriptPromise> &promise() const { return m_promise; }
    std::optional<Duration> postedAt() const { return m_postedAt; }
    void setPostedAt(Duration at) { m_postedAt = at; }
    std::optional<Settlement> settlement() const { return m_settlement; }
    std::optional<Finish> finish() const { return m_finish; }
    // Whether the transcript is also offered on the PRIMARY selection.
    bool offersSelection() const { return m_selection.has_value(); }

    std::vector<Duration> readsAfterPost() const;
    // Reads that were not the paste: an application's before the post, and the desktop's own
    // copies of the item whenever they came (a clipboard manager answering the new clipboard).
    int readCountBeforePost() const;
    void settle(Settlement settlement);
    struct Timing {
        Duration quietAfterRead = std::chrono::milliseconds(250);
        Duration minimumHoldAfterPost = std::chrono::milliseconds(500);
        Duration holdAfterEarlyReadOnly = std::chrono::seconds(2);
        Duration maximumHold = std::chrono::seconds(8);
        Duration concealedMaximumHold = std::chrono::seconds(3);
        qint64 heavyRestoreBytes = 262'144;
        Duration heavyRestoreHoldAfterPost = std::chrono::milliseconds(1200);
        bool operator==(const Timing &) const = default;
    };
    Duration restoreDeadline(const Timing &timing) const;
    void end(Finish finish);

Q_SIGNALS:
    void finished(qh::ClipboardLease::Finish finish);

private:
    friend class ClipboardLeaseManager;
    // The selection while the transcript holds it: our write's change count and the text it
    // held before (none: it held no text).
    struct SelectionLoan {
        qint64 writtenChangeCount = 0;
        std::optional<QString> backup;
    };
    ClipboardLease(ClipboardLeaseManager *manager, qint64 written, bool concealed, QString text,
                   PasteboardBackup::Capture backup, std::shared_ptr<TranscriptPromise> promise, Clock &clock);

    QPointer<ClipboardLeaseManager> m_manager;
    qint64 m_writtenChangeCount;
    bool m_concealed;
    QString m_text;
    PasteboardBackup::Capture m_backup;
    std::shared_ptr<TranscriptPromise> m_promise;
    Clock &m_clock;
    std::optional<Duration> m_postedAt;
    std::optional<Settlement> m_settlement;
    std::optional<Finish> m_finish;
    std::optional<SelectionLoan> m_selection;
    // The toolkit's clipboard's change count when the loan began, where the manager watches it.
    qint64 m_toolkitChangeCount = 0;
    std::shared_ptr<void> m_restoreTask;
};

// Lends the clipboard to dictation transcripts and gives the user's clipboard back. Main thread;
// one per application. Leases are owned by the manager while active and by whoever holds the
// shared pointer afterwards.
class ClipboardLeaseManager : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClipboardLeaseManager)
    Q_PROPERTY(bool hasPendingRestore READ hasPendingRestore NOTIFY hasPendingRestoreChanged)
public:
    // The marker every loaned entry carries; clipboard managers honouring it keep no history.
    static inline const QString ConcealedType = QStringLiteral("x-kde-passwordManagerHint");

    ClipboardLeaseManager(Pasteboard &pasteboard, Clock &clock, QObject *parent = nullptr);

    bool hasPendingRestore() const { return m_hasPendingRestore; }
    const ClipboardLease::Timing &timing() const { return m_timing; }
    void setTiming(const ClipboardLease::Timing &timing) { m_timing = timing; }
    Pasteboard &pasteboard() { return m_pasteboard; }
    Clock &clock() { return m_clock; }
    // Where loans go to a clipboard other than the toolkit's (data-control in a Wayland session):
    // the toolkit's clipboard, and whether what it holds now was written by this process. Our
    // windows' own copies and a screen reader's Cut or Copy over AT-SPI write it without passing
    // here, and the lent clipboard sees such a write late or never. One made during a loan is the
    // user's copy: the loan ends as superseded and the copy goes on to the lent clipboard in the
    // transcript's place, never the clipboard from before the loan over it.
    void watchToolkitClipboard(Pasteboard &toolkit, std::function<bool()> writtenHere);
    // Holds off the system's sleep while a loan is out, so that the user's clipboard comes back
    // first. `begin` takes the reason and returns a hold that is released when dropped.
    using ActivityBegin = std::function<std::shared_ptr<void>(const QString &reason)>;
    void setActivity(ActivityBegin begin) { m_beginActivity = std::move(begin); }

    // None when the clipboard holds the unfinished lease's own transcript (that lease's backup
    // serves) or when the clipboard changed during the capture.
    QCoro::Task<std::optional<PasteboardBackup::Capture>> prepareBackup();
    // The active lease is unfinished and its transcript is still on the clipboard.
    bool holdsPendingTranscript() const;
    // What a lend that cannot write does with the user's clipboard: gives it back, or leaves it
    // to the caller, which copies the rest of a stopped paste in its place (given back first, a
    // clipboard manager would take the old entry again, followed at once by the rest).
    enum class FailedLend { GiveBack, LeaveToCaller };
    // `alsoSelection` offers the transcript on the PRIMARY selection too, through the same
    // counting promise; the selection's text comes back (or the transcript stays there) with
    // the clipboard's.
    std::shared_ptr<ClipboardLease> lend(const QString &text, const std::optional<QString> &html, bool concealed,
                                         bool alsoSelection = false, FailedLend failed = FailedLend::GiveBack);
    void finish(ClipboardLease &lease);
    // At quit: the running loan ends (the user's clipboard comes back when unchanged) and no loan
    // or copy follows it. A delivery still under way would otherwise leave its transcript where
    // the user's clipboard was, with no one left to give it back; its text stays in the history.
    void close();
    bool isClosed() const { return m_closed; }
    // The user is about to copy something of their own: a running loan ends now as superseded,
    // so that it never puts the clipboard from before it back over the copy.
    void yieldToUserCopy();
    // `alsoSelection` puts the text on the PRIMARY selection too, in place of a loan's there
    // (the user's selection is not given back first): for a terminal that pastes it.
    bool copyText(const QString &text, bool alsoSelection = false);
    qint64 copyRichText(const QString &text, const QString &html);
    // Gives the user's clipboard back at once (a delivery that stopped part-way).
    void restoreNow(ClipboardLease &lease);
    std::shared_ptr<ClipboardLease> activeLease() const { return m_activeLease; }

Q_SIGNALS:
    void hasPendingRestoreChanged(bool pending);

private:
    friend class ClipboardLease;
    PasteboardBackup::Capture backupForNewLease(std::optional<ClipboardLease::SelectionLoan> *olderSelection);
    void releaseActiveLease();
    // The lease's own entry is what the clipboard holds (directly or under a manager's takeover).
    bool transcriptOnClipboard(const ClipboardLease &lease) const;
    // Ends the lease's hold on the selection, if it still has it: the transcript stays when
    // `keepTranscript`, else the text from before comes back.
    void endSelectionLoan(ClipboardLease &lease, bool keepTranscript);
    bool holdsSelection(const ClipboardLease &lease) const;
    // This process wrote the toolkit's clipboard since the lease began.
    bool toolkitWrittenSince(const ClipboardLease &lease) const;
    // What this process wrote on the toolkit's clipboard, whole, and that copy put on the lent one.
    PasteboardBackup::Capture captureToolkitCopy() const;
    void carryToolkitCopy();
    void scheduleRestore(ClipboardLease &lease);
    using Timing = ClipboardLease::Timing;
    void restoreStep(QPointer<ClipboardLease> lease, Timing timing);
    void setPending(bool pending);

    Pasteboard &m_pasteboard;
    Clock &m_clock;
    ClipboardLease::Timing m_timing;
    std::optional<PasteboardBackup::Capture> m_preparedBackup;
    std::shared_ptr<ClipboardLease> m_activeLease;
    bool m_hasPendingRestore = false;
    bool m_closed = false;
    Pasteboard *m_toolkit = nullptr;
    std::function<bool()> m_toolkitWrittenHere;
    ActivityBegin m_beginActivity;
    std::shared_ptr<void> m_activity; // held while a lease is active
};

} // namespace qh
