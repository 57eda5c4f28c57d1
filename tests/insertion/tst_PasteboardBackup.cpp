/*
 * Checks how a clipboard is captured into a backup and written back, using a fake board in place
 * of the real one. Each test fills the board, captures it, then reads the outcome from the
 * Capture: the change count, the snapshot if one was taken, and a summary naming the result or the
 * reason for skipping. Size limits, X11 bookkeeping targets, access behaviour and the empty
 * clipboard are covered in turn.
 */
#include "insertion/paste/PasteboardBackup.h"

#include "FakePasteboard.h"

#include <QTest>
#include <qcoro/qcorotask.h>

using namespace qh;
using Rep = PasteboardRepresentation;
using Items = QList<QList<Rep>>;

Q_DECLARE_METATYPE(Items)

namespace {

// Builds a representation of an exact size. The limits depend on the length, while the repeated
// fill byte gives the snapshot comparisons real contents to match.
Rep rep(const char *type, qsizetype bytes, char fill = 'x')
{
    return Rep{QString::fromLatin1(type), QByteArray(bytes, fill)};
}

// Counts the reads of the clipboard's contents.
class CountingPasteboard final : public Pasteboard {
public:
    // Keeps a reference only, so the wrapped board must outlive this object; the test below
    // declares the fake first for that reason.
    explicit CountingPasteboard(test::FakePasteboard &board) : m_board(board) {}
    // Mutable because data() is const in the interface. Only calls to data() are counted: the
    // change count, item count and types pass through unrecorded.
    mutable int reads = 0;
    qint64 changeCount() const override { return m_board.changeCount(); }
    int itemCount() const override { return m_board.itemCount(); }
    QStringList types(int item) const override { return m_board.types(item); }
    std::optional<QByteArray> data(int item, const QString &type) const override
    {
        ++reads;
        return m_board.data(item, type);
    }
    void clear() override { m_board.clear(); }
    bool writeItems(const QList<QList<Rep>> &items) override { return m_board.writeItems(items); }
    bool writePromise(std::shared_ptr<TranscriptPromise> promise, const QList<Rep> &markers) override
    {
        return m_board.writePromise(std::move(promise), markers);
    }
    bool writeText(const QString &text, const std::optional<QString> &html) override { return m_board.writeText(text, html); }

private:
    test::FakePasteboard &m_board;
};

} // namespace

class tst_PasteboardBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The limits hold sizes up to and including themselves: only a byte past one skips the copy,
    // for one representation and for the running total alike.
    void limitsIncludeTheirOwnSize_data()
    {
        QTest::addColumn<Items>("items");
        QTest::addColumn<qint64>("perRepresentation");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("copied");
        QTest::newRow("one representation at its limit") << Items{{rep("text/plain", 10)}} << qint64(10) << qint64(100) << true;
        QTest::newRow("one representation a byte over") << Items{{rep("text/plain", 11)}} << qint64(10) << qint64(100) << false;
        QTest::newRow("total at its limit") << Items{{rep("text/plain", 8), rep("text/html", 8)}} << qint64(10) << qint64(16)
                                            << true;
        // Neither part breaks its own limit of 10, but 8 + 9 = 17 passes the total of 16. The row
        // fails if the running total restarts at each item.
        QTest::newRow("total a byte over, across items")
            << Items{{rep("text/plain", 8)}, {rep("text/plain", 9)}} << qint64(10) << qint64(16) << false;
        // The limits the clipboard lease uses.
        QTest::newRow("32 MiB exactly") << Items{{rep("image/png", PasteboardBackup::MaximumRepresentationBytes)}}
                                        << PasteboardBackup::MaximumRepresentationBytes << PasteboardBackup::MaximumTotalBytes
                                        << true;
        // One byte over the limit for a single representation is still well under the total, so
        // only the first limit can reject this row.
        QTest::newRow("32 MiB and a byte") << Items{{rep("image/png", PasteboardBackup::MaximumRepresentationBytes + 1)}}
                                           << PasteboardBackup::MaximumRepresentationBytes
                                           << PasteboardBackup::MaximumTotalBytes << false;
        QTest::newRow("64 MiB in all exactly")
            << Items{{rep("image/png", PasteboardBackup::MaximumRepresentationBytes)},
                     {rep("image/png", PasteboardBackup::MaximumRepresentationBytes)}}
            << PasteboardBackup::MaximumRepresentationBytes << PasteboardBackup::MaximumTotalBytes << true;
    }
    void limitsIncludeTheirOwnSize()
    {
        QFETCH(Items, items);
        QFETCH(qint64, perRepresentation);
        QFETCH(qint64, total);
        QFETCH(bool, copied);
        test::FakePasteboard board;
        board.items = items;
        // A set value, so the check after the capture shows that the count comes from the board,
        // whether or not the contents were copied.
        board.count = 7;
        // The 0 is the "default" access behaviour, which permits reading, so only the sizes decide
        // the outcome here.
        const PasteboardBackup::Capture capture = PasteboardBackup::capture(board, 0, perRepresentation, total);
        QCOMPARE(capture.changeCount(), qint64(7));
        if (!copied) {
            QCOMPARE(capture.summary(), QStringLiteral("skipped reason=too_large"));
            return;
        }
        // QVERIFY leaves the test function on failure, so the snapshot is not dereferenced below
        // when it is null.
        QVERIFY(capture.snapshot());
        QCOMPARE(capture.snapshot()->items, items);
        qint64 bytes = 0;
        // Adds up the sizes independently of the capture: the row with two parts of 8 bytes must
        // report 16.
        for (const auto &item : items)
            for (const Rep &r : item)
                bytes += r.data.size();
        QCOMPARE(capture.snapshot()->byteCount, bytes);
    }

    // The targets that describe an X11 selection rather than hold it are never copied, and add
    // nothing to the size; an item left with none of its own contents is dropped.
    void selectionTargetsAreLeftOut()
    {
        test::FakePasteboard board;
        // TARGETS holds 40 bytes, far over the limit of 12 passed below, so the capture succeeds
        // only if such targets are left out before sizes are checked. The second item has nothing
        // else and disappears.
        board.items = {{rep("TARGETS", 40), rep("text/plain", 5), rep("TIMESTAMP", 8), rep("MULTIPLE", 3)},
                       {rep("SAVE_TARGETS", 4), rep("DELETE", 2)},
                       {rep("text/uri-list", 12)}};
        // Both limits are an exact fit for what remains: the largest part is 12 bytes, and 5 + 12
        // = 17 in total. Counting even one bookkeeping target would turn the result into a skip.
        const PasteboardBackup::Capture capture = PasteboardBackup::capture(board, 0, 12, 17);
        QVERIFY(capture.snapshot());
        // The parentheses around the list keep the preprocessor from splitting its commas into
        // extra macro arguments.
        QCOMPARE(capture.snapshot()->items, (Items{{rep("text/plain", 5)}, {rep("text/uri-list", 12)}}));
        QCOMPARE(capture.snapshot()->byteCount, qint64(17));
        QCOMPARE(capture.summary(), QStringLiteral("captured items=2 bytes=17"));
    }

    // An empty backup written back leaves the clipboard empty, and that counts as written.
    // Only the access behaviours "default" (0) and "always allow" (2) let the clipboard be read;
    // under "ask" (1) and "always deny" (3) nothing of it is asked for, by either capture.
    void accessBehaviourDecides_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<bool>("sliced");
        QTest::addColumn<bool>("copied");
        // Runs the four behaviours through both captures, eight rows in all, so the two cannot
        // drift apart on which ones permit reading.
        for (const bool sliced : {false, true}) {
            const char *how = sliced ? "sliced" : "at once";
            QTest::addRow("default, %s", how) << 0 << sliced << true;
            QTest::addRow("ask, %s", how) << 1 << sliced << false;
            QTest::addRow("always allow, %s", how) << 2 << sliced << true;
            QTest::addRow("always deny, %s", how) << 3 << sliced << false;
        }
    }
    void accessBehaviourDecides()
    {
        QFETCH(int, behaviour);
        QFETCH(bool, sliced);
        QFETCH(bool, copied);
        test::FakePasteboard fake;
        fake.items = {{rep("text/plain", 5)}};
        fake.count = 3;
        CountingPasteboard board(fake);
        ManualClock clock;
        // The sliced capture is a coroutine; waitFor runs an event loop until it finishes, so both
        // branches yield a finished Capture for the same checks.
        const PasteboardBackup::Capture capture = sliced
            ? QCoro::waitFor(PasteboardBackup::captureSliced(board, clock, behaviour))
            : PasteboardBackup::capture(board, behaviour);
        // The change count is reported even when access is refused.
        QCOMPARE(capture.changeCount(), qint64(3));
        QCOMPARE(capture.snapshot() != nullptr, copied);
        // The board holds one item with one type, so a permitted capture reads exactly once; a
        // second read would fail the test as surely as a read under a refusal.
        QCOMPARE(board.reads, copied ? 1 : 0);
        if (!copied)
            QCOMPARE(capture.summary(), QStringLiteral("skipped reason=access_not_allowed"));
    }

    // An empty clipboard is a valid thing to back up: the capture yields a snapshot with no items,
    // not a skip, and restoring it must succeed and clear whatever arrived since.
    void anEmptyBackupRestoresAnEmptyClipboard()
    {
        test::FakePasteboard board;
        const PasteboardBackup::Capture capture = PasteboardBackup::capture(board);
        // Testing the pointer first guards the access to items and tells an empty snapshot from a
        // missing one.
        QVERIFY(capture.snapshot() && capture.snapshot()->items.isEmpty());
        QCOMPARE(capture.snapshot()->byteCount, qint64(0));
        // Puts something on the board first; otherwise the final count of 0 would hold even if
        // restore did nothing.
        board.userCopies("the user's text");
        QVERIFY(PasteboardBackup::restore(capture.snapshot()->items, board));
        QCOMPARE(board.itemCount(), 0);
    }
};

// The QCoreApplication this creates also supports the event loop that waitFor needs.
QTEST_GUILESS_MAIN(tst_PasteboardBackup)
#include "tst_PasteboardBackup.moc"
