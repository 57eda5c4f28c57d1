#include "ui/scratchpad/windows/ScratchpadPanel.h"

#include "ScratchpadWindowsFakes.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace qh;
using namespace qh::test;

namespace {

bool press(ScratchpadWindowController *c, Qt::Key key, Qt::KeyboardModifiers mods)
{
    QKeyEvent event(QEvent::KeyPress, key, mods);
    return c->handleKey(&event);
}

} // namespace

class tst_ScratchpadWindowController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sizeToggleKeepsTheTopLeftCorner_data()
    {
        QTest::addColumn<QRectF>("start");
        QTest::addColumn<QRectF>("expected");
        QTest::addColumn<int>("screens"); // 1: the main one; 2: and a 1920 × 1080 one right of it; 0: none
        // The top edge (620) stays; the bottom would be at -40, so the frame moves up into the screen.
        QTest::newRow("700 wide grows") << QRectF(100, 200, 700, 420) << QRectF(100, 0, 920, 660) << 1;
        QTest::newRow("711 wide shrinks") << QRectF(100, 200, 711, 660) << QRectF(100, 440, 500, 420) << 1;
        QTest::newRow("grows inside the screen") << QRectF(1000, 400, 500, 420) << QRectF(520, 160, 920, 660) << 1;
        // Mostly on the second screen, its left edge over the main one: it stays on the second.
        QTest::newRow("reaching over from the second screen")
            << QRectF(1400, 300, 500, 420) << QRectF(1440, 60, 920, 660) << 2;
        QTest::newRow("reaching over onto the second screen")
            << QRectF(1100, 300, 500, 420) << QRectF(520, 60, 920, 660) << 2;
        // No screen to keep it on (every output gone): the new size, the corner kept, nothing clamped.
        QTest::newRow("no screen") << QRectF(100, 200, 700, 420) << QRectF(100, -40, 920, 660) << 0;
    }
    void sizeToggleKeepsTheTopLeftCorner()
    {
        QFETCH(QRectF, start);
        QFETCH(QRectF, expected);
        QFETCH(int, screens);
        Windows w;
        if (screens == 2)
            w.system.screenList.append({QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080)});
        w.system.reduced = true; // no animation
        w.manager->showWindows(std::nullopt);
        ScratchpadWindowController *c = w.window(0);
        c->setFrame(start);
        if (screens == 0)
            w.system.screenList.clear();
        c->toggleSize();
        QCOMPARE(c->frame(), expected);
    }

    void presentingKeepsTheWindowOnScreen_data()
    {
        QTest::addColumn<QRectF>("requested");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("inside") << QRectF(10, 10, 500, 420) << QRectF(10, 10, 500, 420);
        QTest::newRow("off the right edge") << QRectF(1200, 100, 500, 420) << QRectF(940, 100, 500, 420);
        QTest::newRow("larger than the screen") << QRectF(0, 0, 2000, 1000) << QRectF(0, 0, 1440, 875);
        QTest::newRow("on no screen") << QRectF(3000, 3000, 500, 420) << QRectF(940, 455, 500, 420);
    }
    void presentingKeepsTheWindowOnScreen()
    {
        QFETCH(QRectF, requested);
        QFETCH(QRectF, expected);
        Windows w;
        w.manager->showWindows(std::nullopt);
        w.window(0)->present(requested);
        QCOMPARE(w.window(0)->frame(), expected);
    }

    // A second screen unplugged under a shown window takes the window's top bar with it: the
    // window comes back onto the screen that stays.
    void screenGoneUnderAShownWindow()
    {
        Windows w;
        const ScratchpadWindowSystem::Screen second{QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080)};
        w.system.screenList.append(second);
        w.manager->showWindows(std::nullopt);
        ScratchpadWindowController *shown = w.window(0);
        shown->present(QRectF(2000, 300, 500, 420));
        QCOMPARE(shown->frame(), QRectF(2000, 300, 500, 420));

        w.system.screenList.removeLast();
        Q_EMIT qGuiApp->screenRemoved(QGuiApplication::primaryScreen());
        QTRY_COMPARE(shown->frame(), QRectF(940, 300, 500, 420));
    }

    void focusGoesBackToTheRecordedWindowOnce()
    {
        Windows w;
        w.manager->showWindows(std::nullopt);
        ScratchpadWindowController *c = w.window(0);
        QCOMPARE(c->previousApp(), ScratchpadWindowSystem::FrontWindow({11, 70}));
        QVERIFY(c->inputFocusClaimed());
        // Presented again over our own window: the first record stays.
        w.system.front = ScratchpadWindowSystem::FrontWindow{12, 8};
        c->present();
        QCOMPARE(c->previousApp(), ScratchpadWindowSystem::FrontWindow({11, 70}));
        c->hide();
        QVERIFY(!c->inputFocusClaimed());
        const QList<ScratchpadWindowSystem::FrontWindow> handedBack{{11, 70}};
        QCOMPARE(w.system.activations, handedBack);
        QVERIFY(!c->previousApp());
        c->returnFocusToPreviousApp();
        QCOMPARE(w.system.activations.size(), 1);

        // With the main window showing, it keeps the keyboard, and the record is spent.
        w.system.front = ScratchpadWindowSystem::FrontWindow{13, 71};
        c->present();
        w.system.ordinary = true;
        c->hide();
        QCOMPARE(w.system.activations.size(), 1);
        QVERIFY(!c->previousApp());
    }

    void windowKeys()
    {
        Windows w;
        w.manager->showWindows(std::nullopt);
        ScratchpadWindowController *c = w.window(0);
        QSignalSpy sidebar(w.manager.get(), &ScratchpadWindowManager::toggleSidebar);
        QVERIFY(press(c, Qt::Key_T, Qt::ControlModifier));
        QCOMPARE(c->model().sessions().size(), 2);
        for (int i = 0; i < 4; ++i)
            QVERIFY(press(c, Qt::Key_T, Qt::ControlModifier)); // at five: nothing, still handled
        QCOMPARE(c->model().sessions().size(), 5);
        QVERIFY(press(c, Qt::Key_W, Qt::ControlModifier));
        QCOMPARE(c->model().sessions().size(), 4);
        QVERIFY(press(c, Qt::Key_E, Qt::ControlModifier));
        QCOMPARE(sidebar.size(), 1);
        QCOMPARE(sidebar.first().first().value<QWidget *>(), &c->panel());
        // Without an editor view in focus, Ctrl+C is the ordinary copy.
        QVERIFY(!press(c, Qt::Key_C, Qt::ControlModifier));
        QVERIFY(!press(c, Qt::Key_X, Qt::ShiftModifier | Qt::ControlModifier));
        QVERIFY(!press(c, Qt::Key_T, Qt::AltModifier));
        // Caps lock and keypad flags do not count.
        QVERIFY(press(c, Qt::Key_W, Qt::ControlModifier | Qt::KeypadModifier));
        QCOMPARE(c->model().sessions().size(), 3);
        QVERIFY(press(c, Qt::Key_W, Qt::ShiftModifier | Qt::ControlModifier));
        QVERIFY(w.manager->windows().isEmpty());
        QVERIFY(!c->panel().isVisible());
    }

    // Ctrl+C in the note: with nothing selected the whole note is copied and the window says so;
    // with a selection the key is left to the editor's own copy of the selection.
    void ctrlCCopiesTheWholeNoteOnlyWithoutASelection()
    {
        Windows w;
        QTextEdit *edit = nullptr;
        auto model = std::make_unique<ScratchpadWindowModel>(
            &w.library, sessionMaker(w.library, w.clock, w.editors),
            [&w](const QString &, const QString &) { return ++w.changeCount; }, w.clock);
        ScratchpadWindowController c(
            std::move(model), w.system, w.desktop,
            [&edit](ScratchpadWindowController &) {
                auto *content = new QWidget;
                auto *layout = new QVBoxLayout(content);
                edit = new QTextEdit;
                layout->addWidget(edit);
                return content;
            },
            [&edit](ScratchpadSession *) -> QWidget * { return edit; });
        c.model().openSession(std::nullopt);
        ScratchpadSession *session = c.model().activeSession();
        QVERIFY(session);
        w.editors.value(session->id())->edit(QStringLiteral("Buy milk"));
        edit->setPlainText(QStringLiteral("Buy milk"));
        c.present();
        c.panel().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&c.panel()));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());

        const qint64 before = w.changeCount;
        QVERIFY(press(&c, Qt::Key_C, Qt::ControlModifier));
        QCOMPARE(w.changeCount, before + 1);
        QVERIFY(c.model().notice());
        QCOMPARE(c.model().notice()->text, QStringLiteral("Copied to clipboard"));

        QTextCursor selection = edit->textCursor();
        selection.setPosition(0);
        selection.setPosition(3, QTextCursor::KeepAnchor);
        edit->setTextCursor(selection);
        QVERIFY(!press(&c, Qt::Key_C, Qt::ControlModifier));
        QCOMPARE(w.changeCount, before + 1);
    }

    // The presented line says whether the note holds the panel's keyboard even before the
    // window manager has made the panel the active window (the fake never activates it).
    void presentedLogTellsKeyAndEditor_data()
    {
        QTest::addColumn<bool>("withTab");
        QTest::addColumn<QString>("line");
        QTest::newRow("a tab") << true << QStringLiteral("Scratchpad presented level=3 key=true editor=true");
        QTest::newRow("no tab") << false << QStringLiteral("Scratchpad presented level=3 key=true editor=false");
    }
    void presentedLogTellsKeyAndEditor()
    {
        QFETCH(bool, withTab);
        QFETCH(QString, line);
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.scratchpad.debug=true"));
        Windows w;
        QTextEdit *edit = nullptr;
        auto model = std::make_unique<ScratchpadWindowModel>(
            &w.library, sessionMaker(w.library, w.clock, w.editors),
            [&w](const QString &, const QString &) { return ++w.changeCount; }, w.clock);
        ScratchpadWindowController c(
            std::move(model), w.system, w.desktop,
            [&edit](ScratchpadWindowController &) {
                auto *content = new QWidget;
                auto *layout = new QVBoxLayout(content);
                edit = new QTextEdit;
                layout->addWidget(edit);
                return content;
            },
            [&edit](ScratchpadSession *) -> QWidget * { return edit; });
        if (withTab)
            c.model().openSession(std::nullopt);
        QTest::ignoreMessage(QtDebugMsg, line.toUtf8().constData());
        c.present();
        QLoggingCategory::setFilterRules(QString());
    }

    void closeRequestHidesAndKeepsTabs()
    {
        Windows w;
        w.manager->showWindows(std::nullopt);
        ScratchpadWindowController *c = w.window(0);
        c->panel().close();
        QVERIFY(!c->isVisible());
        QCOMPARE(w.manager->windows().size(), 1);
        QCOMPARE(c->model().sessions().size(), 1);
    }
};

QTEST_MAIN(tst_ScratchpadWindowController)
#include "tst_ScratchpadWindowController.moc"
