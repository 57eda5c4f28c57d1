/*
 * Drives the model behind a scratchpad window's tabs through opening, activating, moving, closing,
 * copying and notices, and checks what it reports back. Each test builds its own fixture, in which
 * a fake library records saves, a manual clock moves only when told to, and lambdas stand in for
 * the clipboard and the window's callbacks. Tabs are addressed by session id, which is distinct
 * from the id of the note they show. Saves can be answered at once or held back, which lets a test
 * look at the model while a close is still pending.
 */
#include "scratchpad/session/ScratchpadWindowModel.h"

#include "ScratchpadWindowFakes.h"

#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

// Member order matters: the model is built from the library, the editors and the clock, so they
// are declared before it and outlive it. Its copy lambda and the callbacks capture this, so a
// Window has to stay where it was constructed.
struct Window {
    ManualClock clock;
    FakeLibrary library{clock};
    // Look up only ids of open sessions: operator[] adds a null pointer for an unknown key, and
    // these raw pointers keep no editor alive.
    QHash<QUuid, SessionEditor *> editors; // by session id
    QList<std::pair<QString, QString>> copies;
    qint64 changeCount = 40;
    QList<QUuid> activated;
    int emptied = 0;
    ScratchpadWindowModel model{&library,
                                sessionMaker(library, clock, editors),
                                [this](const QString &text, const QString &html) {
                                    copies.append({text, html});
                                    // Incremented before it is returned, so the first copy reports
                                    // 41, as the clipboard's change count would after taking new
                                    // content.
                                    return ++changeCount;
                                },
                                clock};

    Window()
    {
        // Set after the model is constructed; tests that care about later activations clear the
        // list once their tabs are open.
        model.onActivate = [this](ScratchpadSession *s) { activated.append(s->id()); };
        model.onEmpty = [this] { ++emptied; };
    }
    QList<QUuid> ids() const
    {
        QList<QUuid> out;
        for (ScratchpadSession *s : model.sessions())
            out.append(s->id());
        return out;
    }
};

} // namespace

class tst_ScratchpadWindowModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The limit holds on both ways in, openSession and insertSession. A refused open has to leave
    // the order and the active tab as they were.
    void atMostFiveTabs()
    {
        Window w;
        for (int i = 0; i < 5; ++i)
            QVERIFY(w.model.openSession(std::nullopt));
        const QList<QUuid> before = w.ids();
        const auto active = w.model.activeID();
        // Opening appends the tab and makes it active, which other tests here rely on.
        QCOMPARE(active, before.last());
        QVERIFY(!w.model.openSession(std::nullopt));
        QVERIFY(!w.model.openSession(w.library.addNote(QStringLiteral("sixth"))));
        QCOMPARE(w.ids(), before);
        QCOMPARE(w.model.activeID(), active);

        // removeSession hands over ownership of the session. That brings the count to four, so
        // putting it back succeeds and makes five again, and the extra one is refused.
        std::unique_ptr<ScratchpadSession> moved = w.model.removeSession(before[0]);
        QVERIFY(w.model.insertSession(std::move(moved), 0, false));
        auto extra = std::make_unique<ScratchpadSession>(std::nullopt, &w.library,
                                                         [](const ScratchpadBlocks &b) { return std::make_unique<SessionEditor>(b); }, w.clock);
        QVERIFY(!w.model.insertSession(std::move(extra), 0, true));
    }

    // A refused open returns null and adds no tab, whether the note is marked deleted or its id is
    // unknown to the library.
    void refusesDeletedAndUnknownNotes()
    {
        Window w;
        const QUuid gone = w.library.addNote(QStringLiteral("gone"));
        w.library.setDeleted(gone, true);
        QVERIFY(!w.model.openSession(gone));
        QVERIFY(!w.model.openSession(QUuid::createUuid()));
        QVERIFY(w.model.sessions().isEmpty());
        const QUuid kept = w.library.addNote(QStringLiteral("kept"));
        ScratchpadSession *s = w.model.openSession(kept);
        QVERIFY(s);
        QCOMPARE(s->noteID(), kept);
    }

    void activateFlushesTheTabItLeaves()
    {
        Window w;
        ScratchpadSession *a = w.model.openSession(std::nullopt);
        ScratchpadSession *b = w.model.openSession(std::nullopt);
        // Drops the activations caused by opening, so that only those made by activate() are
        // counted.
        w.activated.clear();
        w.model.activate(b->id()); // already active: nothing
        QVERIFY(w.activated.isEmpty());
        w.editors[b->id()]->edit(QStringLiteral("unsaved"));
        w.model.activate(a->id());
        // The clock has not been advanced, so no delayed save can account for this one: it comes
        // from leaving b. Tab a has no edits and adds none.
        QCOMPARE(w.library.saves.size(), 1); // b was flushed at once
        QCOMPARE(w.activated, QList<QUuid>{a->id()});
    }

    void removingChoosesTheNextActiveTab()
    {
        Window w;
        QList<QUuid> ids;
        for (int i = 0; i < 3; ++i)
            ids.append(w.model.openSession(std::nullopt)->id());
        w.model.activate(ids[1]);
        w.activated.clear();
        auto removed = w.model.removeSession(ids[1]); // the active middle tab: its right neighbour
        QVERIFY(removed);
        QCOMPARE(w.model.activeID(), ids[2]);
        // The returned session is not kept, so it is destroyed right here.
        w.model.removeSession(ids[2]); // the active last tab: the new last one
        QCOMPARE(w.model.activeID(), ids[0]);
        QCOMPARE(w.activated, (QList<QUuid>{ids[2], ids[0]}));
        // An unknown id yields null, and the tabs stay as they are.
        QVERIFY(!w.model.removeSession(QUuid::createUuid()));
        QCOMPARE(w.emptied, 0);
        // The window ends before its views hear that its last tab went, so they take the tab down
        // out of sight rather than hand the keyboard to what is left of the window.
        int emptiedWhenChanged = -1;
        // Records what emptied was when changed fired: 0 would mean the views heard first, and -1
        // that the signal never came.
        QObject::connect(&w.model, &ScratchpadWindowModel::changed, [&] { emptiedWhenChanged = w.emptied; });
        w.model.removeSession(ids[0]);
        QCOMPARE(w.model.activeID(), std::nullopt);
        QCOMPARE(w.emptied, 1);
        QCOMPARE(emptiedWhenChanged, 1);
    }

    void insertAndMovePositions()
    {
        Window w;
        QList<QUuid> ids;
        for (int i = 0; i < 3; ++i)
            ids.append(w.model.openSession(std::nullopt)->id());
        // Until here ids[2], opened last, was the active tab; the check on activeID below
        // therefore sees a real change.
        auto taken = w.model.removeSession(ids[0]);
        QVERIFY(w.model.insertSession(std::move(taken), 0, true));
        QCOMPARE(w.ids(), (QList<QUuid>{ids[1], ids[2], ids[0]}));
        QCOMPARE(w.model.activeID(), ids[0]);
        taken = w.model.removeSession(ids[0]);
        QVERIFY(w.model.insertSession(std::move(taken), 99, false));
        QCOMPARE(w.ids().last(), ids[0]);
        // -3 and 10 lie beyond the ends of a three-tab row, and the tab stops at the first or last
        // place. The active tab is followed by id, not by position.
        w.model.moveSession(ids[0], -3);
        QCOMPARE(w.ids(), (QList<QUuid>{ids[0], ids[1], ids[2]}));
        w.model.moveSession(ids[0], 10);
        QCOMPARE(w.ids(), (QList<QUuid>{ids[1], ids[2], ids[0]}));
        QCOMPARE(w.model.activeID(), ids[0]);
    }

    // Closing saves first; a tab whose save fails stays open.
    void closeSavesThenRemoves()
    {
        Window w;
        // Saves now wait for answer(index, ok), indexed in the order they were requested. The
        // failed save keeps index 0, so the second close is answered as 1.
        w.library.answerAtOnce = false;
        ScratchpadSession *a = w.model.openSession(std::nullopt);
        const QUuid id = a->id();
        w.editors[id]->edit(QStringLiteral("last words"));
        w.model.closeSession(id);
        QCOMPARE(w.model.sessions().size(), 1);
        w.library.answer(0, false);
        QCOMPARE(w.model.sessions().size(), 1);
        w.model.closeSession(id);
        w.library.answer(1, true);
        QVERIFY(w.model.sessions().isEmpty());
        QCOMPARE(w.emptied, 1);
    }

    // Saves are answered at once, so tabs leave the list while it is being worked through.
    // Stepping through the live list would skip some: with the first of four gone, index 1 is
    // already the third tab. Only the edited tab is saved, and the end is reported once.
    void closeAllWalksASnapshot()
    {
        Window w;
        for (int i = 0; i < 4; ++i)
            w.model.openSession(std::nullopt);
        w.editors[w.model.sessions()[2]->id()]->edit(QStringLiteral("pending")); // saved at once by the fake
        w.model.closeAllSessions();
        QVERIFY(w.model.sessions().isEmpty());
        QCOMPARE(w.library.saves.size(), 1);
        QCOMPARE(w.emptied, 1);
    }

    void copyActiveNote()
    {
        Window w;
        ScratchpadSession *s = w.model.openSession(std::nullopt);
        std::optional<std::pair<QUuid, qint64>> copied;
        w.model.onCopied = [&](ScratchpadSession *from, qint64 count) { copied = {from->id(), count}; };
        w.model.copyActiveNote(); // empty note: nothing, no notice
        QVERIFY(w.copies.isEmpty());
        QVERIFY(!w.model.notice());
        w.editors[s->id()]->blocks = {para(QStringLiteral("Groceries")), bullet(QStringLiteral("milk"))};
        w.model.copyActiveNote();
        QCOMPARE(w.copies.size(), 1);
        QVERIFY(w.copies[0].first.startsWith(QLatin1String("Groceries\n")));
        QVERIFY(w.copies[0].first.contains(QLatin1String("- milk")));
        QVERIFY(w.copies[0].second.startsWith(QLatin1String("<meta charset=\"utf-8\">")));
        QVERIFY(w.copies[0].second.contains(QLatin1String("milk")));
        // The session comes with the count its copy returned, 40 + 1. Had the empty note reached
        // the clipboard, this would be 42.
        QCOMPARE(copied, std::make_pair(s->id(), qint64(41)));
        QCOMPARE(w.model.notice()->text, QStringLiteral("Copied to clipboard"));
        QVERIFY(!w.model.notice()->isError);
    }

    // Every notice stays two seconds, not a moment more: an error as well, whatever its length.
    void everyNoticeStaysTwoSeconds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isError");
        // A plain literal streamed into a QString column is read as UTF-8, which the curly
        // apostrophes need.
        QTest::newRow("a refused rewrite") << "The AI’s answer wasn’t usable, so your note was kept as it was." << true;
        QTest::newRow("a short error") << "Too long." << true;
        QTest::newRow("a long error") << QString(200, u'x') << true;
        QTest::newRow("a long notice") << QString(200, u'x') << false;
    }
    void everyNoticeStaysTwoSeconds()
    {
        QFETCH(QString, text);
        QFETCH(bool, isError);
        Window w;
        w.model.showNotice(text, isError);
        // Checks both sides of the limit: still shown at 1999 ms, gone at 2000 ms.
        w.clock.advance(2s - 1ms);
        QVERIFY(w.model.notice());
        w.clock.advance(1ms);
        QVERIFY(!w.model.notice());
    }

    void newerNoticeGetsItsOwnTwoSeconds()
    {
        Window w;
        w.model.showNotice(QStringLiteral("first"), true);
        w.clock.advance(1s);
        w.model.showNotice(QStringLiteral("second"), false);
        QCOMPARE(w.model.notice()->text, QStringLiteral("second"));
        // Two seconds after the first notice and one after the second: an expiry left over from
        // the first would take the second down here. It goes at three seconds.
        w.clock.advance(1s);
        QVERIFY(w.model.notice());
        w.clock.advance(1s);
        QVERIFY(!w.model.notice());
    }
};

QTEST_MAIN(tst_ScratchpadWindowModel)
#include "tst_ScratchpadWindowModel.moc"
