#include "insertion/paste/UserClipboard.h"

#include "FakePasteboard.h"

#include "core/Clock.h"

#include <QMimeData>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;
using Finish = ClipboardLease::Finish;

class tst_UserClipboard : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<test::FakePasteboard> lent;     // the lease's clipboard
    std::unique_ptr<test::FakePasteboard> fallback; // the toolkit's, without a lease
    std::unique_ptr<ClipboardLeaseManager> leases;

    std::shared_ptr<ClipboardLease> deliveredLoan()
    {
        auto lease = leases->lend(QStringLiteral("dictated words"), std::nullopt, false, true);
        lease->setPostedAt(clock->now());
        lease->settle(ClipboardLease::Settlement::Delivered);
        return lease;
    }

private Q_SLOTS:
    void init()
    {
        clock = std::make_unique<ManualClock>();
        lent = std::make_unique<test::FakePasteboard>();
        fallback = std::make_unique<test::FakePasteboard>();
        leases = std::make_unique<ClipboardLeaseManager>(*lent, *clock);
        lent->userCopies("what the user had copied");
        lent->selection = QStringLiteral("selected before");
    }

    // Every way a copy writes ends the dictation's loan, so the hold's end gives nothing back
    // over the copy; the selection the loan held has its text from before again.
    void aCopyEndsTheLoan_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("text") << 0;
        QTest::newRow("forms") << 1;
        QTest::newRow("an editor's own write") << 2;
    }
    void aCopyEndsTheLoan()
    {
        QFETCH(int, way);
        UserClipboard clipboard(leases.get(), *fallback);
        auto lease = deliveredLoan();
        QVERIFY(leases->hasPendingRestore());
        QMimeData data;
        data.setText(QStringLiteral("the copy"));
        if (way == 0)
            QVERIFY(copyText(clipboard, QStringLiteral("the copy")));
        else if (way == 1)
            QVERIFY(copyMimeData(clipboard, data));
        else
            QVERIFY(clipboard.writeText(QStringLiteral("the copy")));
        QCOMPARE(lease->finish(), std::optional(Finish::Superseded));
        QVERIFY(!leases->hasPendingRestore());
        clock->advance(9s);
        QCOMPARE(lent->plainText(), QByteArray("the copy"));
        QCOMPARE(lent->selection, std::optional<QString>(QStringLiteral("selected before")));
        QVERIFY(fallback->items.isEmpty());
        // Reads are the lease's clipboard's too, so a copy is recognised where it went.
        QCOMPARE(clipboard.changeCount(), lent->changeCount());
        QCOMPARE(clipboard.data(0, QStringLiteral("text/plain")), std::optional(QByteArray("the copy")));
    }

    // The notes' three forms go on as one item; the plain text also under the name Wayland
    // clients ask for.
    void formsGoOnAsOneItem()
    {
        UserClipboard clipboard(leases.get(), *fallback);
        QMimeData data;
        data.setText(QStringLiteral("# Notes"));
        data.setHtml(QStringLiteral("<h1>Notes</h1>"));
        data.setData(QStringLiteral("text/rtf"), QByteArrayLiteral("{\\rtf1 Notes}"));
        QVERIFY(copyMimeData(clipboard, data));
        QCOMPARE(lent->items.size(), 1);
        QCOMPARE(lent->data(0, QStringLiteral("text/plain")), std::optional(QByteArray("# Notes")));
        QCOMPARE(lent->data(0, QStringLiteral("text/plain;charset=utf-8")), std::optional(QByteArray("# Notes")));
        QCOMPARE(lent->data(0, QStringLiteral("text/html")), std::optional(QByteArray("<h1>Notes</h1>")));
        QCOMPARE(lent->data(0, QStringLiteral("text/rtf")), std::optional(QByteArray("{\\rtf1 Notes}")));
        // Nothing to copy leaves the clipboard as it was.
        QVERIFY(!copyMimeData(clipboard, QMimeData()));
        QCOMPARE(lent->data(0, QStringLiteral("text/plain")), std::optional(QByteArray("# Notes")));
    }

    // Without field insertion there is no lease: the copy goes to the toolkit's clipboard. A
    // lease manager that went first leaves the same.
    void withoutALeaseTheFallbackTakesTheCopy()
    {
        UserClipboard alone(nullptr, *fallback);
        QVERIFY(copyText(alone, QStringLiteral("the copy")));
        QCOMPARE(fallback->plainText(), QByteArray("the copy"));
        QCOMPARE(lent->plainText(), QByteArray("what the user had copied"));

        UserClipboard outlived(leases.get(), *fallback);
        leases.reset();
        QVERIFY(copyText(outlived, QStringLiteral("later")));
        QCOMPARE(fallback->plainText(), QByteArray("later"));
    }
};

QTEST_GUILESS_MAIN(tst_UserClipboard)
#include "tst_UserClipboard.moc"
