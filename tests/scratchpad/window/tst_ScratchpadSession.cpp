/*
 * Drives a scratchpad session, which ties one tab's editor to the note library, through a fake
 * editor, library and clock. An edit makes the session dirty and starts a 2 s pause; the save then
 * goes to the library, whose answer clears the dirty state or leaves it for a retry. Tests that
 * need the time between a save and its answer set answerAtOnce to false and call answer() with the
 * save's index. Around this cycle sit the deferred actions of whenSaved(), note switches with
 * open(), and the states that refuse edits.
 */
#include "scratchpad/notes/ScratchpadTransformsModel.h"
#include "ScratchpadWindowFakes.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;
using Kind = ScratchpadEditSource::Kind;

namespace {

// Lets data rows name a source as text. A name not listed gives a default-constructed source, so
// spelling matters. The transform has fixed arguments, so that two lookups of it compare equal.
ScratchpadEditSource sourceNamed(const QString &name)
{
    if (name == QLatin1String("typed"))
        return ScratchpadEditSource::typed();
    if (name == QLatin1String("dictated"))
        return ScratchpadEditSource::dictated();
    if (name == QLatin1String("restored"))
        return ScratchpadEditSource::restored();
    if (name == QLatin1String("transform"))
        return ScratchpadEditSource::transform(true, QStringLiteral("shorter"));
    return {};
}

} // namespace

class tst_ScratchpadSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Edits at the given milliseconds, then quiet: the saves start 2 s after the last edit of
    // each burst and carry the merged origin.
    void autosave_data()
    {
        // In the first row the edit at 1500 ms restarts the pause, so there is one save at 1500 +
        // 2000 = 3500. In the last row the edit at 2500 comes after the save at 2000, so the two
        // origins are saved apart and not merged.
        QTest::addColumn<QList<int>>("editsAt");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QList<int>>("savesAt");
        QTest::addColumn<QStringList>("savedSources");
        QTest::newRow("two edits, one save") << QList<int>{0, 1500} << QStringList{"typed", "typed"} << QList<int>{3500}
                                             << QStringList{"typed"};
        QTest::newRow("dictation then typing") << QList<int>{0, 500} << QStringList{"dictated", "typed"} << QList<int>{2500}
                                               << QStringList{"dictated"};
        QTest::newRow("typing then dictation") << QList<int>{0, 500} << QStringList{"typed", "dictated"} << QList<int>{2500}
                                               << QStringList{"dictated"};
        QTest::newRow("restored then typing") << QList<int>{0, 500} << QStringList{"restored", "typed"} << QList<int>{2500}
                                              << QStringList{"typed"};
        QTest::newRow("transform then typing") << QList<int>{0, 500} << QStringList{"transform", "typed"} << QList<int>{2500}
                                               << QStringList{"transform"};
        QTest::newRow("a pause splits the saves") << QList<int>{0, 2500} << QStringList{"dictated", "typed"}
                                                  << QList<int>{2000, 4500} << QStringList{"dictated", "typed"};
    }
    void autosave()
    {
        QFETCH(QList<int>, editsAt);
        QFETCH(QStringList, sources);
        QFETCH(QList<int>, savesAt);
        QFETCH(QStringList, savedSources);
        Fixture f;
        auto session = f.open();
        const Duration start = f.clock.now();
        Duration elapsed{};
        for (int i = 0; i < editsAt.size(); ++i) {
            const Duration at = std::chrono::milliseconds(editsAt[i]);
            // editsAt counts from the start, so the clock moves by the difference. The move can
            // itself run a due autosave: going to 2500 in the last row passes the save at 2000.
            f.clock.advance(at - elapsed);
            elapsed = at;
            f.editor->edit(QStringLiteral("text %1").arg(i), sourceNamed(sources[i]));
            QVERIFY(session->isDirty());
        }
        f.clock.advance(10s);
        QCOMPARE(f.library.saves.size(), savesAt.size());
        for (int i = 0; i < savesAt.size(); ++i) {
            QCOMPARE(f.library.saves[i].at - start, Duration(std::chrono::milliseconds(savesAt[i])));
            QCOMPARE(f.library.saves[i].source, sourceNamed(savedSources[i]));
            QCOMPARE(f.library.saves[i].noteID, session->noteID());
        }
        // A save carries the text as it is when the pause ends, so of two edits in one burst only
        // the later text reaches the library.
        QCOMPARE(f.library.saves.last().blocks, ScratchpadBlocks{para(QStringLiteral("text %1").arg(editsAt.size() - 1))});
        QVERIFY(!session->isDirty());
    }

    void sourceMerge_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("merged");
        // A transform stays the origin whatever follows it, and dictation gives way only to a
        // restore or a transform. A typed or restored origin is replaced by the next edit, so
        // restored and then typed is saved as typed.
        const QStringList all{"typed", "dictated", "restored", "transform"};
        // rows: pending before; columns: the new edit
        const QHash<QString, QStringList> table{
            {"", {"typed", "dictated", "restored", "transform"}},
            {"typed", {"typed", "dictated", "restored", "transform"}},
            {"restored", {"typed", "dictated", "restored", "transform"}},
            {"dictated", {"dictated", "dictated", "restored", "transform"}},
            {"transform", {"transform", "transform", "transform", "transform"}},
        };
        // QHash has no fixed order, so the rows can run in a different order from one run to the
        // next; their names identify them, not their positions.
        for (auto it = table.constBegin(); it != table.constEnd(); ++it)
            for (int i = 0; i < all.size(); ++i)
                QTest::addRow("%s + %s", qPrintable(it.key().isEmpty() ? QStringLiteral("none") : it.key()), qPrintable(all[i]))
                    << it.key() << all[i] << it.value()[i];
    }
    void sourceMerge()
    {
        QFETCH(QString, pending);
        QFETCH(QString, next);
        QFETCH(QString, merged);
        std::optional<ScratchpadEditSource> before;
        if (!pending.isEmpty())
            before = sourceNamed(pending);
        QCOMPARE(ScratchpadSession::mergedSource(before, sourceNamed(next)), sourceNamed(merged));
    }

    // An answer counts only for the revision that was sent. The one for five arrives after six was
    // typed, so the session stays dirty without reporting a failure, and six goes out with its own
    // autosave 2 s later.
    void staleResultIsDroppedAndTheNewerRevisionSaves()
    {
        Fixture f;
        f.library.answerAtOnce = false;
        auto session = f.open();
        f.editor->edit(QStringLiteral("five"));
        session->flush();
        session->flush(); // the same revision is in flight: not submitted again
        QCOMPARE(f.library.saves.size(), 1);
        f.editor->edit(QStringLiteral("six"));
        f.library.answer(0, true);
        QVERIFY(session->isDirty());
        QVERIFY(!session->contentSaveFailed());
        f.clock.advance(2s);
        QCOMPARE(f.library.saves.size(), 2);
        QCOMPARE(f.library.saves[1].blocks, ScratchpadBlocks{para(QStringLiteral("six"))});
        f.library.answer(1, true);
        QVERIFY(!session->isDirty());
    }

    // With nothing to save, flush() sends no content but still asks the library to retry this
    // note's metadata, so the same call serves to retry both kinds of write.
    void flushOfACleanSessionOnlyRetriesMetadata()
    {
        Fixture f;
        auto session = f.open();
        session->flush();
        QVERIFY(f.library.saves.isEmpty());
        QCOMPARE(f.library.retries, QList<QUuid>{session->noteID()});
    }

    // A failure keeps the edit and its origin for a later save but drops the waiting action. The
    // retry succeeds and closed is still false, so a close asked for before the failure does not
    // come as a surprise afterwards.
    void failedSaveKeepsItsOriginDropsTheDeferredCloseAndRetrySaves()
    {
        Fixture f;
        f.library.answerAtOnce = false;
        auto session = f.open();
        f.editor->edit(QStringLiteral("words"), ScratchpadEditSource::dictated());
        bool closed = false;
        // On a dirty session whenSaved() starts the save itself: it is there although the clock
        // has not moved.
        session->whenSaved([&] { closed = true; });
        QCOMPARE(f.library.saves.size(), 1);
        f.library.answer(0, false);
        QVERIFY(session->contentSaveFailed());
        QVERIFY(session->saveFailed());
        QVERIFY(session->isDirty());
        QCOMPARE(session->pendingSource(), ScratchpadEditSource::dictated());
        f.clock.advance(10s); // nothing retries by itself
        QCOMPARE(f.library.saves.size(), 1);
        session->flush(); // Retry
        QCOMPARE(f.library.saves.size(), 2);
        QCOMPARE(f.library.saves[1].source, ScratchpadEditSource::dictated());
        f.library.answer(1, true);
        QVERIFY(!session->saveFailed());
        QVERIFY(!session->isDirty());
        QVERIFY(!closed);
    }

    // saveFailed() covers content and metadata, contentSaveFailed() content alone. The failure is
    // put into the fake by hand, and the session learns of it through the signal.
    void metadataFailureShowsAsSaveFailure()
    {
        Fixture f;
        const QUuid id = f.library.addNote(QStringLiteral("kept"));
        auto session = f.open(id);
        QSignalSpy changed(session.get(), &ScratchpadSession::changed);
        f.library.failedSet.insert(id);
        Q_EMIT f.library.failedMetadataChanged();
        QVERIFY(!changed.isEmpty());
        QVERIFY(session->saveFailed());
        QVERIFY(!session->contentSaveFailed());
    }

    // The action waits until the content is saved and no metadata is pending. Answers go by index:
    // save 0 holds a, save 1 holds b, and save 2 is the autosave of c, due 2 s after that edit.
    void whenSaved()
    {
        Fixture f;
        f.library.answerAtOnce = false;
        auto session = f.open();
        int runs = 0;
        session->whenSaved([&] { ++runs; }); // clean, nothing pending: at once
        QCOMPARE(runs, 1);

        f.editor->edit(QStringLiteral("a"));
        session->whenSaved([&] { ++runs; });
        QCOMPARE(runs, 1);
        f.library.answer(0, true);
        QCOMPARE(runs, 2);

        f.editor->edit(QStringLiteral("b"));
        session->whenSaved([&] { ++runs; });
        f.editor->edit(QStringLiteral("c")); // an edit before the save completes cancels it
        f.library.answer(1, true);
        f.clock.advance(2s);
        f.library.answer(2, true);
        QCOMPARE(runs, 2);

        // Pending metadata holds the action until it is written.
        f.library.pendingMetadata.insert(session->noteID());
        session->whenSaved([&] { ++runs; });
        QTest::qWait(0);
        QCOMPARE(runs, 2);
        f.library.pendingMetadata.clear();
        session->whenSaved([&] { ++runs; });
        QTRY_COMPARE(runs, 3);
    }

    void openIgnoresWhatItMayNotShow_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("the current note") << "current";
        QTest::newRow("a deleted note") << "deleted";
        QTest::newRow("a note the library lacks") << "missing";
        QTest::newRow("while deletion-locked") << "locked";
        QTest::newRow("refused by the window") << "refused";
    }
    void openIgnoresWhatItMayNotShow()
    {
        // The rows differ in what blocks the switch. Locked marks the note on show as deleted, not
        // the target, and refused has a valid target that the window's callback turns down.
        QFETCH(QString, target);
        Fixture f;
        const QUuid current = f.library.addNote(QStringLiteral("current"));
        const QUuid other = f.library.addNote(QStringLiteral("other"));
        auto session = f.open(current);
        QUuid id = other;
        if (target == QLatin1String("current"))
            id = current;
        else if (target == QLatin1String("deleted"))
            f.library.setDeleted(other, true);
        else if (target == QLatin1String("missing"))
            id = QUuid::createUuid();
        else if (target == QLatin1String("locked"))
            f.library.setDeleted(current, true);
        else
            session->canOpenDocument = [](const QUuid &) { return false; };
        session->transforms()->setInput(QStringLiteral("make it shorter"));
        QSignalSpy switched(session.get(), &ScratchpadSessionPort::noteChanged);
        session->open(id);
        QCOMPARE(session->noteID(), current);
        QCOMPARE(f.editor->loads, 0);
        QCOMPARE(switched.size(), 0);
        // The note still shown keeps its transforms.
        QCOMPARE(session->transforms()->input(), QStringLiteral("make it shorter"));
    }

    // With unsaved edits open() works in two steps: it submits the save, and the note changes only
    // when that save succeeds. Until then noteID() is the old note and noteChanged is not sent.
    // The tab keeps its id, while the title and the editor's blocks become the second note's and
    // the transforms input is emptied.
    void openSavesFirstThenShowsTheOtherNoteInTheSameTab()
    {
        Fixture f;
        f.library.answerAtOnce = false;
        const QUuid first = f.library.addNote(QStringLiteral("first"));
        const QUuid second = f.library.addNote(QStringLiteral("second"));
        auto session = f.open(first);
        const QUuid tab = session->id();
        int opened = 0;
        session->onDocumentOpened = [&] { ++opened; };
        QSignalSpy switched(session.get(), &ScratchpadSessionPort::noteChanged);
        session->transforms()->setInput(QStringLiteral("make it shorter"));
        f.editor->edit(QStringLiteral("first, edited"));
        session->open(second);
        QCOMPARE(session->noteID(), first);
        QCOMPARE(switched.size(), 0);
        QCOMPARE(f.library.saves.size(), 1);
        QCOMPARE(f.library.saves[0].noteID, first);
        f.library.answer(0, true);
        QCOMPARE(session->noteID(), second);
        QCOMPARE(session->id(), tab);
        QCOMPARE(f.editor->blocks, ScratchpadBlocks{para(QStringLiteral("second"))});
        QCOMPARE(opened, 1);
        QCOMPARE(switched.size(), 1);
        QCOMPARE(session->transforms()->input(), QString());
        QCOMPARE(session->title(), QStringLiteral("second"));
    }

    // Several ways of changing the note are tried: a reported edit, a transform, a replaced
    // document and a rename. None may leave the session dirty, or the flush and the autosave pause
    // that follow would write to the note.
    void newerFormatIsReadOnly()
    {
        Fixture f;
        const QUuid id = f.library.addNote(QStringLiteral("from the future"), 2);
        auto session = f.open(id);
        QVERIFY(session->isReadOnly());
        QVERIFY(f.editor->readOnly);
        session->handleEdit(ScratchpadEditSource::typed());
        QVERIFY(!session->applyTransform(QStringLiteral("x"), {}, ScratchpadEditSource::transform(false, {})));
        session->replaceDocument({para(QStringLiteral("old"))}, ScratchpadEditSource::restored());
        session->rename(QStringLiteral("new name"));
        session->flush();
        f.clock.advance(5s);
        QVERIFY(!session->isDirty());
        QVERIFY(f.library.saves.isEmpty());
        QVERIFY(f.library.renames.isEmpty());
    }

    void newSessionIsUntitled()
    {
        Fixture f;
        auto session = f.open();
        QVERIFY(!session->hasNote());
        QCOMPARE(session->title(), QStringLiteral("Untitled"));
        QVERIFY(!session->isReadOnly());
    }

    // A rewrite or a restore does not wait for the pause. The typed edit and the rewrite go out as
    // one save under the transform's origin. That save is answered at once and clears the pending
    // origin; otherwise the restore would merge into transform, as the sourceMerge table has it.
    void transformAndRestoreSaveAtOnce()
    {
        Fixture f;
        auto session = f.open();
        f.editor->edit(QStringLiteral("typed first"));
        QVERIFY(session->applyRewrite(QStringLiteral("rewritten"), {}, true, QStringLiteral("shorter")));
        QCOMPARE(f.library.saves.size(), 1);
        QCOMPARE(f.library.saves[0].source, ScratchpadEditSource::transform(true, QStringLiteral("shorter")));
        session->replaceDocument({para(QStringLiteral("older"))}, ScratchpadEditSource::restored());
        QCOMPARE(f.library.saves.size(), 2);
        QCOMPARE(f.library.saves[1].source, ScratchpadEditSource::restored());
        f.editor->acceptTransforms = false; // stale target
        QVERIFY(!session->applyRewrite(QStringLiteral("late"), {}, false, QString()));
        QCOMPARE(f.library.saves.size(), 2);
        f.clock.advance(5s);
        QCOMPARE(f.library.saves.size(), 2); // the flush cancelled the autosave
    }

    // Locking drops the action waiting in whenSaved() and raises the editor's import generation by
    // one. In the first half the save is already in flight: its success no longer runs the action,
    // and an action asked for during the lock is not run either.
    void deletionLockStopsTheAutosaveAndUnlockSavesLater()
    {
        Fixture f;
        const QUuid id = f.library.addNote(QStringLiteral("note"));
        auto session = f.open(id);
        f.editor->edit(QStringLiteral("unsaved"));
        bool ran = false;
        f.library.answerAtOnce = false;
        session->whenSaved([&] { ran = true; });
        const int before = f.editor->importGenerations;
        f.library.setDeleted(id, true);
        QVERIFY(session->deletionLocked());
        QVERIFY(session->isReadOnly());
        QCOMPARE(f.editor->importGenerations, before + 1);
        f.library.answer(0, true); // an in-flight result still lands
        f.editor->edit(QStringLiteral("refused"));
        session->whenSaved([&] { ran = true; });
        QVERIFY(!ran);

        // A dirty session that is unlocked saves its edits after the pause.
        Fixture g;
        const QUuid gid = g.library.addNote(QStringLiteral("note"));
        auto other = g.open(gid);
        g.editor->edit(QStringLiteral("pending edit"));
        g.library.setDeleted(gid, true);
        g.clock.advance(5s);
        QVERIFY(g.library.saves.isEmpty());
        g.library.setDeleted(gid, false);
        QVERIFY(!other->isReadOnly());
        // The pause counts from the unlock, not from the edit made before the 5 s lock: nothing at
        // 1999 ms, one save at 2000.
        g.clock.advance(1999ms);
        QVERIFY(g.library.saves.isEmpty());
        g.clock.advance(1ms);
        QCOMPARE(g.library.saves.size(), 1);
        QCOMPARE(g.library.saves[0].blocks, ScratchpadBlocks{para(QStringLiteral("pending edit"))});
    }

    // What the transforms bar enables (the follow-up field, Send) follows the note's text and
    // whether it may be changed: each edit, and each change of editability, is told.
    void editsAndEditabilityAreTold()
    {
        Fixture f;
        const QUuid id = f.library.addNote(QStringLiteral("note"));
        auto session = f.open(id);
        QSignalSpy told(session.get(), &ScratchpadSessionPort::contentChanged);
        f.editor->edit(QStringLiteral("milk"));
        QCOMPARE(told.size(), 1);
        f.library.setDeleted(id, true); // read-only while its deletion runs
        QVERIFY(session->isReadOnly());
        // How many signals a lock sends is left open, so the count is kept and the unlock only has
        // to raise it.
        const qsizetype locked = told.size();
        QVERIFY(locked > 1);
        f.library.setDeleted(id, false);
        QVERIFY(told.size() > locked);
    }

    void imageImportCancelledByATabSwitch()
    {
        Fixture f;
        const QUuid first = f.library.addNote(QStringLiteral("first"));
        const QUuid second = f.library.addNote(QStringLiteral("second"));
        auto session = f.open(first);
        std::optional<Result<ScratchpadImageRef>> result;
        // The coroutine reaches result and session through the lambda's captures, so the lambda
        // and both variables must stay alive until it ends. The test waits for a result before it
        // starts another import.
        auto import = [&]() -> QCoro::Task<void> {
            QCoro::Task<Result<ScratchpadImageRef>> task = session->importImage(QByteArray("png"), 0);
            result = co_await task;
        };
        import();
        QTRY_COMPARE(f.library.imagesStarted, 1);
        // The session is clean, so the switch happens at once while the fake holds the import at
        // imageGate. The import then ends too late for its note: it reports cancelled, and the
        // library is told to remove the image.
        session->open(second);
        QCOMPARE(session->noteID(), second);
        f.library.imageGate.notify();
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->ok());
        QCOMPARE(result->error().code, QStringLiteral("cancelled"));
        QCOMPARE(f.library.removedImages.size(), 1);

        // Without a switch the image is kept.
        result.reset();
        import();
        QTRY_COMPARE(f.library.imagesStarted, 2);
        f.library.imageGate.notify();
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->ok());
        QCOMPARE(f.library.removedImages.size(), 1);
    }

    // After discard() a failed answer is not shown, edits do not count, flush() sends nothing and
    // whenSaved() does not run its action. The revision stays at 1, from the one edit made before.
    void discardedSessionIgnoresEverything()
    {
        Fixture f;
        f.library.answerAtOnce = false;
        auto session = f.open();
        f.editor->edit(QStringLiteral("last words"));
        session->flush();
        session->discard();
        f.library.answer(0, false); // arrives after the discard: dropped
        QVERIFY(!session->contentSaveFailed());
        f.editor->edit(QStringLiteral("ignored"));
        QCOMPARE(session->revision(), 1);
        session->flush();
        f.clock.advance(5s);
        QCOMPARE(f.library.saves.size(), 1);
        bool ran = false;
        session->whenSaved([&] { ran = true; });
        QVERIFY(!ran);
    }

    void escapeStopsOnlyARunningTransform()
    {
        Fixture f;
        auto session = f.open();
        // No transform is running, so the callback returns false and leaves Escape to others.
        QVERIFY(!f.editor->onEscape());
    }

    // The session is destroyed with its save in flight. The late answer must not touch the freed
    // object, and the 5 s after it show that no autosave outlived the session.
    void closedTabIsFreedWhileItsSaveIsPending()
    {
        Fixture f;
        f.library.answerAtOnce = false;
        auto session = f.open();
        f.editor->edit(QStringLiteral("x"));
        session->flush();
        session.reset();
        f.library.answer(0, true); // the completion finds the session gone
        f.clock.advance(5s);
        QCOMPARE(f.library.saves.size(), 1);
    }
};

// The coroutine and the QTRY waits need an event loop, which a core application gives without a
// display.
QTEST_GUILESS_MAIN(tst_ScratchpadSession)
#include "tst_ScratchpadSession.moc"
