#include "FakePasteboard.h"

#include "core/Clock.h"
#include "insertion/paste/ClipboardTakeover.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <utility>

using namespace qh;
using namespace std::chrono_literals;
using Finish = ClipboardLease::Finish;

namespace {

// A clock whose time moves only as the clipboard is read, and whose sleeps wait for the test.
class SteppedClock final : public Clock {
public:
    Duration time{};
    std::coroutine_handle<> sleeper;

    Duration now() const override { return time; }
    QDateTime wallNow() const override { return {}; }
    QCoro::Task<bool> sleep(Duration, CancellationToken = {}) override
    {
        co_await Park{this};
        co_return true;
    }
    std::shared_ptr<void> callAfter(Duration, QObject *, std::function<void()>) override { return nullptr; }
    // Ends the sleep the capture waits in; false when it waits in none.
    bool wake()
    {
        if (!sleeper)
            return false;
        std::exchange(sleeper, {}).resume();
        return true;
    }

private:
    struct Park {
        SteppedClock *clock;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { clock->sleeper = handle; }
        void await_resume() const noexcept {}
    };
};

// The clipboard as a slow owner serves it: every read takes 5 ms of the clock.
class SlowPasteboard final : public Pasteboard {
public:
    SlowPasteboard(test::FakePasteboard &board, SteppedClock &clock) : m_board(board), m_clock(clock) {}
    qint64 changeCount() const override { return m_board.changeCount(); }
    int itemCount() const override { return m_board.itemCount(); }
    QStringList types(int item) const override { return m_board.types(item); }
    std::optional<QByteArray> data(int item, const QString &type) const override
    {
        m_clock.time += 5ms;
        return m_board.data(item, type);
    }
    void clear() override { m_board.clear(); }
    bool writeItems(const QList<QList<PasteboardRepresentation>> &items) override { return m_board.writeItems(items); }
    bool writePromise(std::shared_ptr<TranscriptPromise> promise, const QList<PasteboardRepresentation> &markers) override
    {
        return m_board.writePromise(std::move(promise), markers);
    }
    bool writeText(const QString &text, const std::optional<QString> &html) override { return m_board.writeText(text, html); }

private:
    test::FakePasteboard &m_board;
    SteppedClock &m_clock;
};

// A clipboard kept alive by a manager (wl-clip-persist, several X11 managers): our writes are
// told to the takeover rule as the platform clipboards tell it, and the manager offers what the
// clipboard holds as its own.
class ManagedPasteboard final : public Pasteboard {
public:
    ManagedPasteboard(test::FakePasteboard &board, const Clock &clock) : m_board(board), m_takeover(clock) {}
    qint64 changeCount() const override { return m_board.changeCount(); }
    qint64 keptChangeCount() const override
    {
        return m_takeover.keptCount(m_board.changeCount(),
                                    [this] { return std::optional(QString::fromUtf8(m_board.plainText())); });
    }
    int itemCount() const override { return m_board.itemCount(); }
    QStringList types(int item) const override { return m_board.types(item); }
    std::optional<QByteArray> data(int item, const QString &type) const override { return m_board.data(item, type); }
    void clear() override
    {
        m_board.clear();
        m_takeover.ownWrite(m_board.changeCount(), std::nullopt);
    }
    bool writeItems(const QList<QList<PasteboardRepresentation>> &items) override
    {
        const bool written = m_board.writeItems(items);
        m_takeover.ownWrite(m_board.changeCount(), std::nullopt);
        return written;
    }
    bool writePromise(std::shared_ptr<TranscriptPromise> promise, const QList<PasteboardRepresentation> &markers) override
    {
        const QString text = promise->text();
        const bool written = m_board.writePromise(std::move(promise), markers);
        m_takeover.ownWrite(m_board.changeCount(), text);
        return written;
    }
    bool writeText(const QString &text, const std::optional<QString> &html) override
    {
        const bool written = m_board.writeText(text, html);
        m_takeover.ownWrite(m_board.changeCount(), text);
        return written;
    }
    // Another owner puts `text` on the clipboard: the manager re-offering our entry, or a copy.
    void offeredByAnother(const QByteArray &text)
    {
        m_board.userCopies(text);
        m_takeover.foreignChange(m_board.changeCount());
    }

private:
    test::FakePasteboard &m_board;
    ClipboardTakeover m_takeover;
};

QCoro::Task<void> captureInto(const Pasteboard *board, SteppedClock *clock, std::optional<PasteboardBackup::Capture> *result)
{
    *result = co_await PasteboardBackup::captureSliced(*board, *clock);
}

} // namespace

class tst_ClipboardLease : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<test::FakePasteboard> pb;
    std::unique_ptr<ClipboardLeaseManager> manager;

    std::shared_ptr<ClipboardLease> lendAndPost(bool concealed = false)
    {
        auto lease = manager->lend(QStringLiteral("transcript"), QStringLiteral("<b>t</b>"), concealed);
        lease->setPostedAt(clock->now());
        return lease;
    }

private Q_SLOTS:
    void init()
    {
        clock = std::make_unique<ManualClock>();
        pb = std::make_unique<test::FakePasteboard>();
        manager = std::make_unique<ClipboardLeaseManager>(*pb, *clock);
        pb->userCopies("user text", "other bytes");
    }

    void restoreDeadline_data()
    {
        QTest::addColumn<QList<int>>("readsMs"); // negative: before the post
        // The desktop's own copies of the item (a clipboard manager answering each new clipboard):
        // never the paste, so the item counts as read only early, whenever they came.
        QTest::addColumn<QList<int>>("desktopReadsMs");
        QTest::addColumn<bool>("concealed");
        QTest::addColumn<int>("expectedMs");
        const QList<int> none;
        QTest::newRow("read once") << QList<int>{100} << none << false << 500;
        QTest::newRow("reads go on") << QList<int>{100, 1000, 2000} << none << false << 2250;
        QTest::newRow("reads beyond the cap") << QList<int>{100, 9000} << none << false << 8000;
        QTest::newRow("concealed cap") << QList<int>{100, 9000} << none << true << 3000;
        QTest::newRow("early read only") << QList<int>{-10} << none << false << 2000;
        QTest::newRow("never read") << none << none << false << 8000;
        QTest::newRow("never read, concealed") << none << none << true << 3000;
        QTest::newRow("a clipboard manager's copy only") << none << QList<int>{-10} << false << 2000;
        QTest::newRow("a clipboard manager's copy after the post") << none << QList<int>{100} << false << 2000;
        QTest::newRow("the paste beside a manager's copy") << QList<int>{100} << QList<int>{-10, 150} << false << 500;
    }
    void restoreDeadline()
    {
        QFETCH(QList<int>, readsMs);
        QFETCH(QList<int>, desktopReadsMs);
        QFETCH(bool, concealed);
        QFETCH(int, expectedMs);
        auto lease = manager->lend(QStringLiteral("t"), std::nullopt, concealed);
        const Duration post = clock->now() + 50ms;
        struct Read {
            int ms;
            TranscriptPromise::Reader reader;
        };
        QList<Read> all;
        for (int ms : readsMs)
            all.append({ms, TranscriptPromise::Reader::Application});
        for (int ms : desktopReadsMs)
            all.append({ms, TranscriptPromise::Reader::Desktop});
        std::stable_sort(all.begin(), all.end(), [](const Read &a, const Read &b) { return a.ms < b.ms; });
        for (const Read &read : all) {
            if (read.ms < 0)
                lease->promise()->provide(QStringLiteral("text/plain"), read.reader);
        }
        clock->advance(50ms);
        lease->setPostedAt(post);
        Duration at = post;
        for (const Read &read : all) {
            if (read.ms < 0)
                continue;
            clock->advance(post + std::chrono::milliseconds(read.ms) - at);
            at = post + std::chrono::milliseconds(read.ms);
            lease->promise()->provide(QStringLiteral("text/plain"), read.reader);
        }
        QCOMPARE(lease->restoreDeadline(manager->timing()), post + std::chrono::milliseconds(expectedMs));
    }

    void heavyBackupHoldsLonger()
    {
        pb->userCopies(QByteArray(262'145, 'x'));
        auto lease = lendAndPost();
        clock->advance(100ms);
        lease->promise()->provide(QStringLiteral("text/plain"));
        QCOMPARE(lease->restoreDeadline(manager->timing()) - *lease->postedAt(), Duration(1200ms));
        pb->userCopies(QByteArray(262'144, 'x'));
        auto light = lendAndPost();
        light->promise()->provide(QStringLiteral("text/plain"));
        QCOMPARE(light->restoreDeadline(manager->timing()) - *light->postedAt(), Duration(500ms));
    }

    void deliveredLeaseRestoresTheBackup()
    {
        auto lease = lendAndPost();
        // Kept out of clipboard managers' history while lent, a password or not.
        QCOMPARE(pb->markers, (QList<PasteboardRepresentation>{{ClipboardLeaseManager::ConcealedType, "secret"}}));
        QVERIFY(manager->hasPendingRestore());
        clock->advance(100ms);
        QCOMPARE(pb->data(0, QStringLiteral("text/plain")), std::optional(QByteArray("transcript")));
        lease->settle(ClipboardLease::Settlement::Delivered);
        clock->advance(300ms);
        QVERIFY(!lease->finish());
        clock->advance(200ms);
        QCOMPARE(lease->finish(), std::optional(Finish::Restored));
        QVERIFY(!manager->hasPendingRestore());
        QCOMPARE(pb->plainText(), QByteArray("user text"));
        QCOMPARE(pb->data(0, QStringLiteral("application/x-other")), std::optional(QByteArray("other bytes")));
    }

    void notConsumedKeepsTheTranscriptUnlessConcealed()
    {
        auto lease = lendAndPost();
        lease->settle(ClipboardLease::Settlement::NotConsumed);
        QCOMPARE(lease->finish(), std::optional(Finish::KeptTranscript));
        QCOMPARE(pb->plainText(), QByteArray("transcript"));
        QVERIFY(!pb->promise);

        auto secret = lendAndPost(true);
        QCOMPARE(pb->markers, (QList<PasteboardRepresentation>{{ClipboardLeaseManager::ConcealedType, "secret"}}));
        QVERIFY(!secret->promise()->html());
        secret->settle(ClipboardLease::Settlement::NotConsumed);
        QCOMPARE(secret->finish(), std::optional(Finish::Restored));
        QCOMPARE(pb->plainText(), QByteArray("transcript")); // the backup of the second loan
    }

    void userCopyDuringTheHoldSupersedes()
    {
        auto lease = lendAndPost();
        lease->settle(ClipboardLease::Settlement::Delivered);
        pb->userCopies("newer copy");
        clock->advance(9s);
        QCOMPARE(lease->finish(), std::optional(Finish::Superseded));
        QCOMPARE(pb->plainText(), QByteArray("newer copy"));
        lease->settle(ClipboardLease::Settlement::NotConsumed); // ignored once finished
        QCOMPARE(lease->settlement(), std::optional(ClipboardLease::Settlement::Delivered));
    }

    // A clipboard manager takes the loan's entry over the moment it appears, offering the same
    // text as its own: the transcript is still what the clipboard holds, so the user's clipboard
    // comes back after the paste (and after a second dictation lent before the hold ended). A
    // change later than a takeover can be, or of other text, is a copy and stays.
    void aManagersTakeoverOfTheLoanStillRestores_data()
    {
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<bool>("late");
        QTest::addColumn<bool>("chained");
        QTest::addColumn<Finish>("finish");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("the manager at once") << QByteArray("transcript") << false << false << Finish::Restored
                                             << QByteArray("user text");
        QTest::newRow("the manager at once, then a second loan")
            << QByteArray("transcript") << false << true << Finish::Restored << QByteArray("user text");
        QTest::newRow("the same text, later") << QByteArray("transcript") << true << false << Finish::Superseded
                                              << QByteArray("transcript");
        QTest::newRow("other text at once") << QByteArray("a copy") << false << false << Finish::Superseded
                                            << QByteArray("a copy");
    }
    void aManagersTakeoverOfTheLoanStillRestores()
    {
        QFETCH(QByteArray, offered);
        QFETCH(bool, late);
        QFETCH(bool, chained);
        QFETCH(Finish, finish);
        QFETCH(QByteArray, after);
        ManagedPasteboard managed(*pb, *clock);
        ClipboardLeaseManager leases(managed, *clock);
        managed.writeText(QStringLiteral("user text"), std::nullopt);
        clock->advance(5s); // the user's copy is long past any takeover
        auto lease = leases.lend(QStringLiteral("transcript"), std::nullopt, false);
        if (late)
            clock->advance(ClipboardTakeover::window + 1s);
        managed.offeredByAnother(offered);
        QCOMPARE(leases.holdsPendingTranscript(), !late && offered == "transcript");
        lease->setPostedAt(clock->now());
        lease->settle(ClipboardLease::Settlement::Delivered);
        if (chained) {
            auto second = leases.lend(QStringLiteral("second transcript"), std::nullopt, false);
            QCOMPARE(lease->finish(), std::optional(Finish::Superseded));
            lease = second;
            lease->setPostedAt(clock->now());
            lease->settle(ClipboardLease::Settlement::Delivered);
        }
        clock->advance(9s);
        QCOMPARE(lease->finish(), std::optional(finish));
        QCOMPARE(pb->plainText(), after);
    }

    void chainedLoansGiveBackTheFirstBackup()
    {
        auto first = lendAndPost();
        auto second = lendAndPost();
        QCOMPARE(first->finish(), std::optional(Finish::Superseded));
        second->settle(ClipboardLease::Settlement::Delivered);
        clock->advance(9s);
        QCOMPARE(second->finish(), std::optional(Finish::Restored));
        QCOMPARE(pb->plainText(), QByteArray("user text"));
    }

    // The system is kept from sleeping from the loan until the user's clipboard is settled, by
    // one hold for a chain of loans, however the last of them ends.
    void aLoanHoldsOffSleepUntilItEnds_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("restored after the paste") << "restored";
        QTest::newRow("transcript kept, not pasted") << "not consumed";
        QTest::newRow("the user's own copy") << "copy";
        QTest::newRow("a second loan, then restored") << "chained";
    }
    void aLoanHoldsOffSleepUntilItEnds()
    {
        QFETCH(QString, end);
        QStringList reasons;
        std::weak_ptr<void> hold;
        manager->setActivity([&](const QString &reason) {
            reasons << reason;
            auto token = std::make_shared<int>(0);
            hold = token;
            return std::shared_ptr<void>(token);
        });
        auto lease = lendAndPost();
        QCOMPARE(reasons, QStringList{QStringLiteral("Restoring the clipboard after a dictation")});
        QVERIFY(!hold.expired());
        if (end == QLatin1String("chained")) {
            lease = lendAndPost();
            QCOMPARE(reasons.size(), 1); // the first loan's hold goes on
            QVERIFY(!hold.expired());
        }
        if (end == QLatin1String("copy")) {
            QVERIFY(manager->copyText(QStringLiteral("kept")));
        } else if (end == QLatin1String("not consumed")) {
            lease->settle(ClipboardLease::Settlement::NotConsumed);
        } else {
            lease->settle(ClipboardLease::Settlement::Delivered);
            clock->advance(100ms);
            QVERIFY(!hold.expired()); // the restore is still due
            clock->advance(9s);
        }
        QVERIFY(lease->finish());
        QVERIFY(hold.expired());
    }

    void aLoanThatCannotBeWrittenHoldsNothing()
    {
        int begun = 0;
        manager->setActivity([&](const QString &) {
            ++begun;
            return std::shared_ptr<void>(std::make_shared<int>(0));
        });
        pb->failPromiseWrites = true;
        QVERIFY(!manager->lend(QStringLiteral("t"), std::nullopt, false));
        QCOMPARE(begun, 0);
    }

    void failedWriteGivesTheClipboardBack()
    {
        pb->failPromiseWrites = true;
        QVERIFY(!manager->lend(QStringLiteral("t"), std::nullopt, false));
        QCOMPARE(pb->plainText(), QByteArray("user text"));
        QCOMPARE(pb->data(0, QStringLiteral("application/x-other")), std::optional(QByteArray("other bytes")));
        QVERIFY(!manager->hasPendingRestore());
    }

    void copyTextEndsTheLoanWithoutRestore()
    {
        auto lease = lendAndPost();
        lease->settle(ClipboardLease::Settlement::Delivered);
        QVERIFY(manager->copyText(QStringLiteral("kept")));
        QCOMPARE(lease->finish(), std::optional(Finish::Superseded));
        clock->advance(9s);
        QCOMPARE(pb->plainText(), QByteArray("kept"));
    }

    void restoreNowGivesBackAtOnce()
    {
        auto lease = lendAndPost();
        manager->restoreNow(*lease);
        QCOMPARE(lease->finish(), std::optional(Finish::Restored));
        QCOMPARE(pb->plainText(), QByteArray("user text"));
    }

    // The PRIMARY selection (xterm's Shift+Insert) is lent with the clipboard, counted by the
    // same promise, and comes back, or keeps the transcript, with it.
    void selectionFollowsTheClipboard_data()
    {
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<bool>("userSelectsMeanwhile");
        QTest::addColumn<bool>("hadSelection");
        QTest::addColumn<std::optional<QString>>("expected");
        const auto text = [](const char *t) { return std::optional(QString::fromLatin1(t)); };
        QTest::newRow("delivered") << true << false << true << text("user selection");
        QTest::newRow("not consumed") << false << false << true << text("transcript");
        QTest::newRow("user selected meanwhile") << true << true << true << text("newer selection");
        QTest::newRow("nothing selected before") << true << false << false << std::optional<QString>();
    }
    void selectionFollowsTheClipboard()
    {
        QFETCH(bool, consumed);
        QFETCH(bool, userSelectsMeanwhile);
        QFETCH(bool, hadSelection);
        QFETCH(std::optional<QString>, expected);
        if (hadSelection)
            pb->userSelects(QStringLiteral("user selection"));
        auto lease = manager->lend(QStringLiteral("transcript"), std::nullopt, false, true);
        lease->setPostedAt(clock->now());
        QVERIFY(lease->offersSelection());
        QVERIFY(pb->selectionPromise);
        if (consumed) {
            clock->advance(10ms);
            QCOMPARE(pb->selectionText(), std::optional(QStringLiteral("transcript"))); // as xterm reads it
            QCOMPARE(lease->readsAfterPost().size(), std::size_t(1));
        }
        if (userSelectsMeanwhile)
            pb->userSelects(QStringLiteral("newer selection"));
        lease->settle(consumed ? ClipboardLease::Settlement::Delivered : ClipboardLease::Settlement::NotConsumed);
        clock->advance(9s);
        QVERIFY(lease->finish());
        QCOMPARE(pb->selection, expected);
        QVERIFY(!pb->selectionPromise);
        QCOMPARE(pb->plainText(), consumed ? QByteArray("user text") : QByteArray("transcript"));
    }

    void chainedLoansGiveBackTheFirstSelection()
    {
        pb->userSelects(QStringLiteral("user selection"));
        auto first = manager->lend(QStringLiteral("one"), std::nullopt, false, true);
        auto second = manager->lend(QStringLiteral("two"), std::nullopt, false, true);
        QCOMPARE(first->finish(), std::optional(Finish::Superseded));
        QCOMPARE(pb->selectionText(), std::optional(QStringLiteral("two")));
        manager->restoreNow(*second);
        QCOMPARE(pb->selection, std::optional(QStringLiteral("user selection")));
        // A loan of the clipboard alone after one with the selection gives the selection back too.
        auto third = manager->lend(QStringLiteral("three"), std::nullopt, false, true);
        QVERIFY(third->offersSelection());
        auto fourth = manager->lend(QStringLiteral("four"), std::nullopt, false, false);
        QVERIFY(!fourth->offersSelection());
        QCOMPARE(pb->selection, std::optional(QStringLiteral("user selection")));
    }

    // The backup taken while the user speaks pauses between reads; a copy in a pause starts it
    // over once with the new clipboard, and a copy in the second attempt's pause too leaves a
    // backup whose change count no longer matches, which the lease then drops.
    void slicedCaptureStartsOverOnce_data()
    {
        QTest::addColumn<bool>("copiesTwice");
        QTest::newRow("one copy") << false;
        QTest::newRow("a copy in each attempt") << true;
    }
    void slicedCaptureStartsOverOnce()
    {
        QFETCH(bool, copiesTwice);
        SteppedClock stepped;
        SlowPasteboard slow(*pb, stepped);
        std::optional<PasteboardBackup::Capture> result;
        auto capturing = captureInto(&slow, &stepped, &result);
        QVERIFY(stepped.sleeper); // paused after the first of two reads
        pb->userCopies("first copy", "first other");
        const qint64 afterFirstCopy = pb->changeCount();
        QVERIFY(stepped.wake());
        QVERIFY(!result);
        QVERIFY(stepped.sleeper); // the second attempt, paused after its first read
        if (copiesTwice)
            pb->userCopies("second copy", "second other");
        for (int i = 0; i < 10 && stepped.wake(); ++i) {
        }
        QVERIFY(result && result->snapshot());
        QCOMPARE(result->changeCount(), afterFirstCopy);
        using Rep = PasteboardRepresentation;
        const QList<Rep> firstCopy{Rep{QStringLiteral("text/plain"), "first copy"},
                                   Rep{QStringLiteral("application/x-other"), "first other"}};
        if (copiesTwice) {
            QVERIFY(result->changeCount() != pb->changeCount());
            QCOMPARE(result->snapshot()->items, (QList<QList<Rep>>{{firstCopy.first()}}));
        } else {
            QCOMPARE(result->changeCount(), pb->changeCount());
            QCOMPARE(result->snapshot()->items, (QList<QList<Rep>>{firstCopy}));
            QCOMPARE(result->snapshot()->byteCount, qint64(QByteArray("first copyfirst other").size()));
        }
    }

    // A copy in the second attempt's pause ends that attempt where it stands: what follows on
    // the new clipboard is not read into a backup that no longer describes it.
    void anAbandonedSecondAttemptReadsNoFurther()
    {
        using Rep = PasteboardRepresentation;
        const auto three = [](const char *round) {
            QList<QList<Rep>> items;
            for (const char *name : {"a", "b", "c"})
                items.append({Rep{QStringLiteral("text/plain"), QByteArray(round) + name}});
            return items;
        };
        const auto copies = [&](const char *round) {
            pb->items = three(round);
            ++pb->count;
        };
        copies("1");
        SteppedClock stepped;
        SlowPasteboard slow(*pb, stepped);
        std::optional<PasteboardBackup::Capture> result;
        auto capturing = captureInto(&slow, &stepped, &result);
        QVERIFY(stepped.sleeper); // the first attempt, paused after its first read
        copies("2");
        const qint64 second = pb->changeCount();
        QVERIFY(stepped.wake());
        QVERIFY(stepped.sleeper); // the second attempt, paused after its first read
        copies("3");
        for (int i = 0; i < 10 && stepped.wake(); ++i) {
        }
        QVERIFY(result && result->snapshot());
        QCOMPARE(result->changeCount(), second);
        QCOMPARE(result->snapshot()->items, (QList<QList<Rep>>{{Rep{QStringLiteral("text/plain"), "2a"}}}));
    }

    void preparedBackupIsReusedWhileCurrent()
    {
        const auto prepared = QCoro::waitFor(manager->prepareBackup());
        QVERIFY(prepared && prepared->snapshot());
        QCOMPARE(prepared->summary(), QStringLiteral("captured items=1 bytes=%1").arg(9 + 11));
        // Asked again, it hands the same capture and still holds it for the lease.
        QCOMPARE(QCoro::waitFor(manager->prepareBackup()), prepared);
        auto lease = manager->lend(QStringLiteral("t"), std::nullopt, false);
        QCOMPARE(lease->backup(), *prepared);
        QVERIFY(!QCoro::waitFor(manager->prepareBackup())); // the pending transcript is not the user's
    }

    // Taking the backup and putting it back are marked as intervals for the performance tools.
    void backupAndRestoreAreMarked()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.core.signposts.debug=true"));
        for (const char *name : {"Clipboard backup", "Clipboard restore"}) {
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^begin name=\"%1\" id=\\d+$").arg(QLatin1String(name))));
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^end name=\"%1\" id=\\d+ durationMs=[0-9.]+$")
                                                                    .arg(QLatin1String(name))));
        }
        QVERIFY(QCoro::waitFor(manager->prepareBackup()));
        auto lease = manager->lend(QStringLiteral("t"), std::nullopt, false);
        manager->restoreNow(*lease);
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(lease->finish(), std::optional(Finish::Restored));
    }

    void tooLargeIsSkippedAndTheTranscriptStays()
    {
        const auto capture = PasteboardBackup::capture(*pb, 0, 5, 100);
        QCOMPARE(capture.summary(), QStringLiteral("skipped reason=too_large"));
        QCOMPARE(PasteboardBackup::capture(*pb, 1).summary(), QStringLiteral("skipped reason=access_not_allowed"));
        pb->clear();
        const auto empty = PasteboardBackup::capture(*pb);
        QVERIFY(empty.snapshot() && empty.snapshot()->items.isEmpty());
    }

    // With no backup to give back (the user's clipboard was too large to keep), a finished loan
    // leaves the transcript as an ordinary copy, except a concealed one, which is cleared.
    void aSkippedBackupKeepsTheTranscriptOrClears_data()
    {
        QTest::addColumn<bool>("concealed");
        QTest::addColumn<ClipboardLease::Settlement>("settlement");
        QTest::addColumn<Finish>("finish");
        QTest::addColumn<QByteArray>("after"); // empty: nothing on the clipboard
        using S = ClipboardLease::Settlement;
        QTest::newRow("delivered") << false << S::Delivered << Finish::KeptTranscript << QByteArray("transcript");
        QTest::newRow("not consumed") << false << S::NotConsumed << Finish::KeptTranscript << QByteArray("transcript");
        QTest::newRow("delivered, concealed") << true << S::Delivered << Finish::Cleared << QByteArray();
        QTest::newRow("not consumed, concealed") << true << S::NotConsumed << Finish::Cleared << QByteArray();
    }
    void aSkippedBackupKeepsTheTranscriptOrClears()
    {
        QFETCH(bool, concealed);
        QFETCH(ClipboardLease::Settlement, settlement);
        QFETCH(Finish, finish);
        QFETCH(QByteArray, after);
        pb->userCopies(QByteArray(PasteboardBackup::MaximumRepresentationBytes + 1, 'x'));
        auto lease = lendAndPost(concealed);
        QCOMPARE(lease->backup().summary(), QStringLiteral("skipped reason=too_large"));
        lease->settle(settlement);
        clock->advance(9s);
        QCOMPARE(lease->finish(), std::optional(finish));
        QVERIFY(!pb->promise); // the lent item and its markers are gone
        QCOMPARE(pb->plainText(), after);
        QCOMPARE(pb->itemCount(), after.isEmpty() ? 0 : 1);
    }

    // The outcome is recorded once: a later report, whatever it says, changes nothing.
    void aSecondSettlementIsIgnored()
    {
        auto lease = lendAndPost();
        lease->settle(ClipboardLease::Settlement::Delivered);
        lease->settle(ClipboardLease::Settlement::NotConsumed);
        QCOMPARE(lease->settlement(), std::optional(ClipboardLease::Settlement::Delivered));
        QVERIFY(!lease->finish()); // still holding, not kept at once
        clock->advance(9s);
        QCOMPARE(lease->finish(), std::optional(Finish::Restored));
        QCOMPARE(pb->plainText(), QByteArray("user text"));
    }

    // The loan on a clipboard of its own (data-control), the toolkit's beside it: a write of this
    // process there during the hold (a screen reader's Cut over AT-SPI, Ctrl+C in one of our
    // fields) is the user's copy and goes on to the lent clipboard; the loan's own entry reaching
    // the toolkit's clipboard through the compositor, or an older copy of ours left alone, is no
    // copy, and the clipboard from before comes back.
    void aWriteOfOursOnTheToolkitClipboardSupersedes_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("writtenHere");
        QTest::addColumn<bool>("chained"); // a second dictation follows before the hold ends
        QTest::addColumn<QByteArray>("cut"); // what this process wrote there
        QTest::addColumn<Finish>("finish");
        QTest::addColumn<QByteArray>("after");
        const QByteArray words("cut words");
        // Larger than a backup of another program's entry may be: the copy is ours, in memory.
        const QByteArray large(PasteboardBackup::MaximumRepresentationBytes + 1, 'c');
        QTest::newRow("cut here") << true << true << false << words << Finish::Superseded << words;
        QTest::newRow("cut here, then a second loan") << true << true << true << words << Finish::Restored << words;
        QTest::newRow("a large cut") << true << true << false << large << Finish::Superseded << large;
        QTest::newRow("a large cut, then a second loan") << true << true << true << large << Finish::Restored << large;
        QTest::newRow("the loan bridged") << true << false << false << words << Finish::Restored << QByteArray("user text");
        QTest::newRow("the loan bridged, then a second loan") << true << false << true << words << Finish::Restored << QByteArray("user text");
        QTest::newRow("an older copy of ours") << false << true << false << words << Finish::Restored << QByteArray("user text");
    }
    void aWriteOfOursOnTheToolkitClipboardSupersedes()
    {
        QFETCH(bool, changed);
        QFETCH(bool, writtenHere);
        QFETCH(bool, chained);
        QFETCH(QByteArray, cut);
        QFETCH(Finish, finish);
        QFETCH(QByteArray, after);
        test::FakePasteboard toolkit;
        toolkit.userCopies("older copy");
        bool ours = writtenHere;
        manager->watchToolkitClipboard(toolkit, [&ours] { return ours; });
        auto lease = lendAndPost();
        lease->settle(ClipboardLease::Settlement::Delivered);
        if (changed) {
            toolkit.userCopies(cut);
            if (!writtenHere)
                toolkit.userCopies("transcript"); // what the compositor's bridge would carry
        }
        if (chained) {
            auto second = lendAndPost();
            QCOMPARE(lease->finish(), std::optional(Finish::Superseded));
            lease = second;
            lease->settle(ClipboardLease::Settlement::Delivered);
        }
        clock->advance(9s);
        QCOMPARE(lease->finish(), std::optional(finish));
        QCOMPARE(pb->plainText(), after);
        QVERIFY(!manager->hasPendingRestore());
    }
};

QTEST_GUILESS_MAIN(tst_ClipboardLease)
#include "tst_ClipboardLease.moc"
