#include "ui/scratchpad/windows/ScratchpadPanel.h"

#include "ScratchpadWindowsFakes.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QWindow>
#include <QTest>

using namespace qh;
using namespace qh::test;

using Origin = ScratchpadPlacement::Origin;

class tst_ScratchpadWindowManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstShowMakesOneWindowAndRefillsTheSpare()
    {
        Windows w;
        QVERIFY(!w.manager->hasSpare());
        w.manager->showWindows(std::nullopt);
        QCOMPARE(w.manager->windows().size(), 1);
        QCOMPARE(w.tabs(0), 1);
        QVERIFY(w.window(0)->isVisible());
        QVERIFY(w.window(0)->isKeyWindow());
        QCOMPARE(w.manager->lastFocused(), w.window(0));
        // At the pointer: its top-left corner at (300, 600) in y-up coordinates.
        QCOMPARE(w.window(0)->frame(), QRectF(300, 180, 500, 420));
        QVERIFY(!w.manager->hasSpare());
        w.clock.advance(std::chrono::milliseconds(999));
        QVERIFY(!w.manager->hasSpare());
        w.clock.advance(std::chrono::milliseconds(1));
        QVERIFY(w.manager->hasSpare());
        // The spare is taken by the next new window, not built then.
        ScratchpadWindowController *spare = w.manager->spare();
        QVERIFY(!w.manager->windows().contains(spare));
        w.manager->showWindows(std::nullopt); // every window visible: another one
        QCOMPARE(w.manager->windows().size(), 2);
        QCOMPARE(w.window(1), spare);
    }

    // "Resume last note" with no window left from before (a new launch): the note that was in
    // front comes back where its window stood. The note in front is told as it changes (a tab,
    // a move, a hide), and none once the last window has closed, which then starts a blank note.
    // A blank tab never saved is nothing to come back to: it does not take the note's place.
    void firstWindowOfALaunchResumesTheNoteInFront()
    {
        const QRectF stood(40, 60, 920, 660);
        Windows w;
        const QUuid note = w.library.addNote(QStringLiteral("Groceries"));
        w.resumePoint = ScratchpadResumePoint{note, stood};
        w.manager->showWindows(std::nullopt);
        ScratchpadWindowController *window = w.window(0);
        QCOMPARE(w.tabs(0), 1);
        QCOMPARE(window->model().activeSession()->noteID(), note);
        QCOMPARE(window->frame(), stood);

        ScratchpadSession *blank = window->model().openSession(std::nullopt);
        QCOMPARE(w.resumePoint->noteID, note);
        window->setFrame(QRectF(100, 120, 500, 420));
        window->hide();
        QCOMPARE(w.resumePoint, std::optional(ScratchpadResumePoint{note, QRectF(100, 120, 500, 420)}));
        // Saved, the new tab's note is the one in front.
        ScratchpadNote written;
        written.id = blank->noteID();
        w.library.notes.insert(written.id, written);
        w.manager->showWindows(std::nullopt);
        w.manager->hideWindows();
        QCOMPARE(w.resumePoint, std::optional(ScratchpadResumePoint{blank->noteID(), QRectF(100, 120, 500, 420)}));

        window->model().closeAllSessions();
        QVERIFY(w.manager->windows().isEmpty());
        QCOMPARE(w.resumePoint, std::nullopt);
        w.manager->showWindows(std::nullopt);
        QVERIFY(w.window(0)->model().activeSession()->noteID() != note);
        QVERIFY(w.window(0)->model().activeSession()->editor()->isEmpty());
    }

    // Shown before the notes are in, the first window of a launch waits for them rather than
    // stand a blank note in for the one it brings back; asked for again meanwhile, it shows at
    // once, and its blank note is not remembered. With nothing to bring back nothing waits.
    void theFirstWindowWaitsForTheNoteItResumes()
    {
        const QRectF stood(40, 60, 500, 420);
        Windows w;
        w.loaded = false;
        const QUuid note = w.library.addNote(QStringLiteral("Groceries"));
        w.resumePoint = ScratchpadResumePoint{note, stood};
        w.manager->showWindows(std::nullopt);
        QVERIFY(w.manager->windows().isEmpty());
        QVERIFY(w.manager->hasDeferredOpening());
        w.finishLoading();
        QTRY_COMPARE(w.manager->windows().size(), 1);
        QCOMPARE(w.window(0)->model().activeSession()->noteID(), note);
        QCOMPARE(w.window(0)->frame(), stood);

        Windows again;
        again.loaded = false;
        const QUuid kept = QUuid::createUuid(); // in the notes once they are loaded
        again.resumePoint = ScratchpadResumePoint{kept, stood};
        again.manager->showWindows(std::nullopt);
        again.manager->toggle(); // the widget's button, pressed again
        QCOMPARE(again.manager->windows().size(), 1);
        QVERIFY(again.window(0)->isVisible());
        QVERIFY(again.window(0)->model().activeSession()->editor()->isEmpty());
        QCOMPARE(again.resumePoint->noteID, kept);
        again.manager->hideWindows();
        QCOMPARE(again.resumePoint->noteID, kept);

        Windows fresh;
        fresh.loaded = false;
        fresh.manager->showWindows(std::nullopt);
        QCOMPARE(fresh.manager->windows().size(), 1);
        QVERIFY(!fresh.manager->hasDeferredOpening());
    }

    void onlyAStoredNoteIsResumed_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("another behaviour") << "new tab";
        QTest::newRow("a note deleted since") << "deleted";
        QTest::newRow("a note never saved") << "unsaved";
        QTest::newRow("hidden windows left") << "hidden";
    }
    void onlyAStoredNoteIsResumed()
    {
        QFETCH(QString, situation);
        Windows w;
        const QUuid note = w.library.addNote(QStringLiteral("Groceries"));
        if (situation == QLatin1String("hidden")) {
            w.manager->showWindows(std::nullopt);
            w.manager->hideWindows();
        }
        w.resumePoint = ScratchpadResumePoint{note, QRectF(40, 60, 500, 420)};
        if (situation == QLatin1String("new tab"))
            w.behavior = ScratchpadOpenBehavior::OpenInNewTab;
        else if (situation == QLatin1String("deleted"))
            w.library.setDeleted(note, true);
        else if (situation == QLatin1String("unsaved"))
            w.resumePoint->noteID = QUuid::createUuid();
        w.manager->showWindows(std::nullopt);
        QCOMPARE(w.manager->windows().size(), 1);
        QCOMPARE(w.tabs(0), 1);
        QVERIFY(w.window(0)->model().activeSession()->noteID() != note);
    }

    void hiddenWindowsComeBackWithTheLastFocusedOnTop()
    {
        Windows w;
        w.manager->showWindows(std::nullopt);
        w.manager->showWindows(std::nullopt);
        ScratchpadWindowController *a = w.window(0), *b = w.window(1);
        w.manager->hideWindows();
        QVERIFY(!w.manager->hasVisibleWindows());
        QCOMPARE(w.tabs(0), 1); // tabs are kept
        a->onFocus(a);
        w.presented.clear();
        w.manager->showWindows(std::nullopt);
        QCOMPARE(w.presented.size(), 2);
        QCOMPARE(w.presented.first().first, b);
        QCOMPARE(w.presented.last().first, a);
        QVERIFY(!w.presented.last().second); // reappears where it was
        QVERIFY(w.system.isKey(&a->panel()));

        // The last focused window is not among the hidden ones: the last hidden one ends up key.
        w.manager->showWindows(std::nullopt);
        ScratchpadWindowController *c = w.window(2);
        QCOMPARE(w.manager->lastFocused(), c);
        a->hide();
        b->hide();
        w.presented.clear();
        w.manager->showWindows(std::nullopt);
        QCOMPARE(w.presented.size(), 2);
        QCOMPARE(w.presented.last().first, b);
    }

    void newTabBehaviour()
    {
        Windows w;
        w.behavior = ScratchpadOpenBehavior::OpenInNewTab;
        w.manager->showWindows(std::nullopt);
        w.manager->hideWindows();
        // An empty note in front: nothing added.
        w.manager->showWindows(std::nullopt);
        QCOMPARE(w.tabs(0), 1);
        w.manager->hideWindows();
        for (int i = 0; i < 4; ++i) {
            w.editors.value(w.window(0)->model().activeSession()->id())->edit(QStringLiteral("text"));
            w.manager->showWindows(std::nullopt);
            w.manager->hideWindows();
        }
        QCOMPARE(w.tabs(0), 5);
        QCOMPARE(w.manager->windows().size(), 1);
        // Five tabs: the new note goes to a new window, which is shown last.
        w.editors.value(w.window(0)->model().activeSession()->id())->edit(QStringLiteral("text"));
        w.presented.clear();
        w.manager->showWindows(std::nullopt);
        QCOMPARE(w.manager->windows().size(), 2);
        QCOMPARE(w.tabs(1), 1);
        QCOMPARE(w.presented.last().first, w.window(1));
    }

    void toggleHidesOrShowsBesideTheWidget()
    {
        Windows w;
        const QRectF pill(700, 40, 40, 20);
        w.manager->toggle(Origin::widget(pill, ScratchpadPlacement::WidgetEdge::Bottom));
        QCOMPARE(w.manager->windows().size(), 1);
        // Centred above the pill, 8 points up.
        QCOMPARE(w.window(0)->frame(), QRectF(470, 68, 500, 420));
        w.manager->toggle(Origin::widget(pill, ScratchpadPlacement::WidgetEdge::Bottom));
        QVERIFY(!w.manager->hasVisibleWindows());
        QCOMPARE(w.manager->windows().size(), 1);
        // Hiding handed the keyboard back to the window that was active before.
        QCOMPARE(w.system.activations.size(), 1);
        QCOMPARE(w.system.activations.first().window, 11u);
    }

    // The toggle's debug line names its two flags as true or false, as the controller's
    // "presented" line does, not as 1 or 0.
    void toggleLogSaysWhereFromAndWhetherShown_data()
    {
        QTest::addColumn<bool>("fromWidget");
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<QString>("line");
        QTest::newRow("widget, nothing shown") << true << false << QStringLiteral("Scratchpad toggle widget=true visible=false");
        QTest::newRow("shortcut, a window shown") << false << true << QStringLiteral("Scratchpad toggle widget=false visible=true");
    }
    void toggleLogSaysWhereFromAndWhetherShown()
    {
        QFETCH(bool, fromWidget);
        QFETCH(bool, shownBefore);
        QFETCH(QString, line);
        Windows w;
        if (shownBefore)
            w.manager->showWindows(std::nullopt);
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.scratchpad.debug=true"));
        QTest::ignoreMessage(QtDebugMsg, line.toUtf8().constData());
        const QRectF pill(700, 40, 40, 20);
        w.manager->toggle(fromWidget ? std::optional(Origin::widget(pill, ScratchpadPlacement::WidgetEdge::Bottom)) : std::nullopt);
        QLoggingCategory::setFilterRules(QString());
    }

    void openReusesTabsAndWindows()
    {
        Windows w;
        const QUuid note = w.library.addNote(QStringLiteral("Groceries"));
        const QUuid other = w.library.addNote(QStringLiteral("Plans"));
        w.manager->showWindows(std::nullopt);
        ScratchpadSession *blank = w.window(0)->model().activeSession();
        // The untouched blank tab is replaced by the note.
        w.manager->open(note, std::nullopt);
        QCOMPARE(w.tabs(0), 1);
        QCOMPARE(blank->noteID(), note);
        w.manager->open(other, std::nullopt);
        QCOMPARE(w.tabs(0), 2);
        // A note open in a hidden window: its tab comes to the front, at the origin if one is given.
        w.manager->hideWindows();
        w.manager->open(note, Origin::pointer(QPointF(100, 800)));
        QCOMPARE(w.window(0)->model().activeSession(), blank);
        QVERIFY(w.window(0)->isVisible());
        QCOMPARE(w.window(0)->frame().topLeft(), QPointF(100, 380));
        // Deleted notes open nothing.
        w.library.setDeleted(other, true);
        w.presented.clear();
        w.manager->open(other, std::nullopt);
        QVERIFY(w.presented.isEmpty());
    }

    void openWaitsForTheLibrary()
    {
        Windows w;
        w.loaded = false;
        const QUuid note = QUuid::createUuid();
        w.manager->open(note, std::nullopt);
        QVERIFY(w.manager->hasDeferredOpening());
        QVERIFY(w.manager->windows().isEmpty());
        ScratchpadNote n;
        n.id = note;
        n.title = QStringLiteral("Later");
        w.library.notes.insert(note, n);
        w.finishLoading();
        QTRY_COMPARE(w.manager->windows().size(), 1);
        QCOMPARE(w.window(0)->model().activeSession()->noteID(), note);
        QVERIFY(!w.manager->hasDeferredOpening());

        // A hide in between cancels it.
        Windows v;
        v.loaded = false;
        v.manager->open(note, std::nullopt);
        v.manager->hideWindows();
        QVERIFY(!v.manager->hasDeferredOpening());
        v.library.notes.insert(note, n);
        v.finishLoading();
        QTest::qWait(20);
        QVERIFY(v.manager->windows().isEmpty());

        // Once loaded, an unknown note opens nothing.
        Windows u;
        u.manager->open(QUuid::createUuid(), std::nullopt);
        QVERIFY(!u.manager->hasDeferredOpening());
        QVERIFY(u.manager->windows().isEmpty());
    }

    void aTabAskingForAnOpenNoteBringsThatTabForward()
    {
        Windows w;
        const QUuid note = w.library.addNote(QStringLiteral("Groceries"));
        w.manager->open(note, std::nullopt);
        w.manager->showWindows(std::nullopt); // a second window
        QCOMPARE(w.manager->windows().size(), 2);
        ScratchpadSession *asking = w.window(1)->model().activeSession();
        asking->open(note);
        QVERIFY(asking->noteID() != note);
        QCOMPARE(w.presented.last().first, w.window(0));
    }

    void pastedCopyClosesItsTabUnlessEditedBefore()
    {
        Windows w;
        w.manager->showWindows(std::nullopt);
        ScratchpadWindowModel &model = w.window(0)->model();
        model.openSession(std::nullopt);
        ScratchpadSession *copied = model.activeSession();
        w.editors.value(copied->id())->edit(QStringLiteral("copy me"));
        model.copyActiveNote();
        QVERIFY(w.copyWatch.armed());
        QCOMPARE(w.copyWatch.armed()->sessionID, copied->id());
        // Editing first disarms the watch.
        w.editors.value(copied->id())->edit(QStringLiteral("copy me again"));
        QVERIFY(!w.copyWatch.armed());
        model.copyActiveNote();
        const auto armed = *w.copyWatch.armed();
        w.copyWatch.onPasted(armed.sessionID, armed.noteID);
        QCOMPARE(w.tabs(0), 1);
        QVERIFY(!model.session(copied->id()));
    }

    void aWindowWhoseLastTabClosesIsDropped()
    {
        Windows w;
        w.manager->showWindows(std::nullopt);
        QPointer<ScratchpadWindowController> window = w.window(0);
        QSignalSpy changed(w.manager.get(), &ScratchpadWindowManager::controllersChanged);
        window->model().closeSession(*window->model().activeID());
        QVERIFY(w.manager->windows().isEmpty());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!w.manager->activeController());
        QVERIFY(!window->isVisible());
        QTRY_VERIFY(!window);
        // A new request makes a new window.
        w.manager->toggle();
        QCOMPARE(w.manager->windows().size(), 1);
    }

    // The window last focused runs empty: it stops counting as last focused at once, so a note
    // opened before it is gone goes to a window still in use, not into the one being dropped.
    void aNoteOpenedRightAfterTheFocusedWindowEndedGoesToALiveWindow()
    {
        Windows w;
        const QUuid note = w.library.addNote(QStringLiteral("Groceries"));
        w.manager->showWindows(std::nullopt);
        w.manager->showWindows(std::nullopt);
        ScratchpadWindowController *kept = w.window(0), *ending = w.window(1);
        ending->onFocus(ending);
        ending->model().closeSession(*ending->model().activeID());
        QCOMPARE(w.manager->lastFocused(), nullptr);
        w.manager->open(note, std::nullopt);
        QCOMPARE(w.manager->windows().size(), 1);
        QCOMPARE(w.window(0), kept);
        QCOMPARE(kept->model().activeSession()->noteID(), note);
    }

    // Put away once the last window on screen goes, hidden or closed; not while another is shown.
    void putAwayWhenNoWindowIsLeftOnScreen()
    {
        Windows w;
        QSignalSpy putAway(w.manager.get(), &ScratchpadWindowManager::putAway);
        w.manager->showWindows(std::nullopt);
        w.manager->showWindows(std::nullopt);
        w.window(0)->hide();
        QCOMPARE(putAway.size(), 0);
        w.window(1)->hide();
        QCOMPARE(putAway.size(), 1);

        w.manager->showWindows(std::nullopt);
        QCOMPARE(putAway.size(), 1);
        w.manager->hideWindows();
        QCOMPARE(putAway.size(), 2);

        w.manager->showWindows(std::nullopt);
        for (ScratchpadWindowController *window : w.manager->windows()) {
            if (window->isVisible())
                window->model().closeSession(*window->model().activeID());
        }
        QVERIFY(!w.manager->hasVisibleWindows());
        QCOMPARE(putAway.size(), 3);
    }

    void activeControllerPrefersTheKeyWindowThatHoldsTheKeyboard()
    {
        Windows w;
        w.manager->showWindows(std::nullopt);
        w.manager->showWindows(std::nullopt);
        // Key but without the claim: the last focused window is taken instead.
        w.window(1)->panel().inputFocus().release();
        w.window(0)->onFocus(w.window(0));
        QCOMPARE(w.manager->activeController(), w.window(0));
        w.window(1)->panel().inputFocus().claim();
        QCOMPARE(w.manager->activeController(), w.window(1));
        w.manager->hideWindows();
        QVERIFY(!w.manager->activeController());
    }

    // The user turns to our main window (its settings) or to a dialog of ours: the shown note
    // floats above it as above any other window. Nothing lowers, hides or unpins it, and the
    // keys the user types go to the window the user turned to.
    void ourWindowTheUserTurnsToStaysUnderTheNote_data()
    {
        QTest::addColumn<Qt::WindowType>("type");
        QTest::newRow("main window") << Qt::Window;
        QTest::newRow("dialog") << Qt::Dialog;
    }
    void ourWindowTheUserTurnsToStaysUnderTheNote()
    {
        QFETCH(Qt::WindowType, type);
        // The toolkit's own window system: a panel it lowers or hides is seen here.
        ScratchpadQtWindowSystem desktop;
        Windows w(&desktop);
        w.manager->showWindows(std::nullopt);
        ScratchpadPanel &panel = w.window(0)->panel();
        QTRY_VERIFY(panel.isActiveWindow());
        struct StackingWatch final : QObject {
            QList<QEvent::Type> seen;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::ZOrderChange || event->type() == QEvent::Hide)
                    seen.append(event->type());
                return false;
            }
        } watch;
        panel.installEventFilter(&watch);

        QWidget ours(nullptr, type);
        auto *field = new QLineEdit(&ours);
        ours.show();
        ours.activateWindow();
        field->setFocus();
        QTRY_COMPARE(QGuiApplication::focusWindow(), ours.windowHandle());
        // Typed at the window, as the desktop delivers keys: past every filter of the application.
        for (const char key : QByteArrayLiteral("localhost"))
            QTest::keyClick(ours.windowHandle(), key);
        QCOMPARE(field->text(), QStringLiteral("localhost"));
        QVERIFY(panel.isVisible());
        QVERIFY(panel.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(watch.seen, QList<QEvent::Type>());
        QVERIFY(w.window(0)->isVisible());
    }

    // Over our main window the notes are in view as over any other window: the page's New note
    // or the widget's button hides them, and the next press brings them back.
    void toggleHidesTheNotesOverOurMainWindow()
    {
        Windows w;
        w.manager->toggle(std::nullopt);
        w.manager->showWindows(std::nullopt);
        ScratchpadWindowController *first = w.window(0);
        ScratchpadWindowController *second = w.window(1);
        QWidget main;
        main.show();
        main.activateWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), main.windowHandle());
        w.manager->toggle(std::nullopt);
        QVERIFY(!w.manager->hasVisibleWindows());
        QCOMPARE(w.manager->windows().size(), 2);
        w.manager->toggle(std::nullopt);
        QVERIFY(first->isVisible() && second->isVisible());
    }

    void flushAllSavesHiddenWindowsToo()
    {
        Windows w;
        w.manager->showWindows(std::nullopt);
        w.editors.value(w.window(0)->model().activeSession()->id())->edit(QStringLiteral("unsaved"));
        w.manager->showWindows(std::nullopt);
        w.window(1)->hide();
        const qsizetype before = w.library.saves.size();
        w.manager->flushAllSessions();
        QCOMPARE(w.library.saves.size(), before + 1);
        QCOMPARE(w.library.saves.last().blocks, ScratchpadBlocks{para(QStringLiteral("unsaved"))});
    }
};

QTEST_MAIN(tst_ScratchpadWindowManager)
#include "tst_ScratchpadWindowManager.moc"
