#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/design/overlays/QHTransitionEffect.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;
using Toast = ToastCenter::Toast;

namespace {

Toast toast(const QString &message, Toast::Kind kind = Toast::Kind::info, int *undone = nullptr,
            bool takesCommandZ = false)
{
    Toast t;
    t.message = message;
    t.kind = kind;
    if (undone)
        t.undo = ToastCenter::UndoAction{QStringLiteral("Undo"), [undone] { ++*undone; }, takesCommandZ};
    return t;
}

// A main window's content with a button in the toast's corner.
struct Window {
    ManualClock clock;
    ToastCenter center{clock};
    QWidget content;
    QPushButton *beneath;
    ToastHost *host;

    Window()
    {
        content.resize(800, 600);
        env::set(&content, qhStaticRendering, true);
        beneath = new QPushButton(QStringLiteral("beneath"), &content);
        beneath->setGeometry(400, 500, 400, 100);
        host = new ToastHost(&center, &content, clock);
        content.show();
    }
    QPoint cardCentre() const { return host->view()->geometry().center(); }
};

} // namespace

class tst_Toast : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aNewToastReplacesTheOldAndKeepsItsOwnTime()
    {
        ManualClock clock;
        ToastCenter center(clock);
        QSignalSpy announced(&center, &ToastCenter::announcementRequested);
        const Toast a = toast("a");
        const Toast b = toast("b");
        center.show(a, 3s);
        clock.advance(2s);
        center.show(b, 3s);
        QCOMPARE(center.current(), b);
        clock.advance(1500ms); // a's time is up: its timer removes nothing
        QCOMPARE(center.current(), b);
        clock.advance(1500ms);
        QVERIFY(!center.current());
        // One announcement per show, the replacing one too, at the medium priority.
        QCOMPARE(announced.count(), 2);
        QCOMPARE(announced.at(1).at(0).toString(), QString("b"));
        QCOMPARE(announced.at(1).at(1).toInt(), 50);
    }

    void undoRunsOnceAndStopsTheTimer()
    {
        ManualClock clock;
        ToastCenter center(clock);
        int undone = 0;
        center.undo(); // nothing shown: nothing happens
        center.show(toast("plain"), 3s);
        center.undo(); // no undo action: stays
        QVERIFY(center.current());
        const Toast withUndo = toast("deleted", Toast::Kind::success, &undone);
        center.show(withUndo, 5s);
        clock.advance(4900ms);
        center.undo();
        QCOMPARE(undone, 1);
        QVERIFY(!center.current());
        const Toast later = toast("later");
        center.show(later, 3s);
        clock.advance(200ms); // the undone toast's timer would have fired here
        QCOMPARE(center.current(), later);
        QCOMPARE(undone, 1);
    }

    void cardLayout_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("messageLeft");
        QTest::addColumn<int>("lines");
        QTest::newRow("info: no mark") << int(Toast::Kind::info) << "Saved" << 15.0 << 1;
        QTest::newRow("success: after the mark") << int(Toast::Kind::success) << "Saved" << 41.0 << 1;
        QTest::newRow("progress: after the spinner") << int(Toast::Kind::progress) << "Saving" << 41.0 << 1;
        QTest::newRow("long: cut after three lines")
            << int(Toast::Kind::error) << QString("A rather long message that keeps going ").repeated(8) << 41.0 << 3;
    }
    void cardLayout()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(double, messageLeft);
        QFETCH(int, lines);
        ToastView view(toast(message, Toast::Kind(kind)), {});
        QCOMPARE(view.width(), 300);
        QCOMPARE(view.messageRect().left(), messageLeft);
        QCOMPARE(view.lineCount(), lines);
        QCOMPARE(view.height(), 16 + 12 + 20 * lines);
    }

    // The third line of a longer message ends in an ellipsis instead of stopping mid-sentence.
    void longMessageEndsInAnEllipsis()
    {
        const QString message = QString("A rather long message that keeps going ").repeated(8);
        ToastView view(toast(message), {});
        const QRectF area = view.messageRect();
        const QHTextLayout layout(message, QHTextStyle::body);
        QVERIFY(layout.lines(area.width()).size() > 3); // the fixture is long enough
        const QImage drawn = view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The card's own fill beside the message, in the swapped (dark) look of a light window.
        const QColor fill = drawn.pixelColor(int(area.left()) - 2, int(area.center().y()));
        QCOMPARE(fill, QHColor::background.resolve(QHAppearance::dark));
        QImage expected = drawn;
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(area);
            painter.fillRect(area, fill);
            layout.draw(painter, area.topLeft(), area.width(), 3, QHColor::foreground.resolve(QHAppearance::dark));
        }
        QVERIFY(layout.lines(area.width(), 3).last().endsWith(QChar(0x2026)));
        QCOMPARE(drawn, expected);
    }

    void clicksPassThroughUnlessThereIsAnUndoButton()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        QSignalSpy clicked(w.beneath, &QPushButton::clicked);
        w.center.show(toast("Copied"), 3s);
        QCOMPARE(w.host->view()->geometry(), QRect(800 - 16 - 300, 600 - 16 - 48, 300, 48));
        QTest::mouseClick(w.content.windowHandle(), Qt::LeftButton, {}, w.cardCentre());
        QCOMPARE(clicked.count(), 1);

        int undone = 0;
        w.center.show(toast("Deleted", Toast::Kind::success, &undone), 5s);
        QHButton *undo = w.host->view()->undoButton();
        QVERIFY(undo);
        QTest::mouseClick(w.content.windowHandle(), Qt::LeftButton, {}, w.cardCentre() + QPoint(0, 0));
        QCOMPARE(clicked.count(), 1); // the card takes the click now
        QTest::mouseClick(w.content.windowHandle(), Qt::LeftButton, {},
                          undo->mapTo(&w.content, undo->rect().center()));
        QCOMPARE(undone, 1);
        QVERIFY(!w.center.current());
        QTRY_VERIFY(!w.host->view());
    }

    // A toast speaks for the application: with the main window off screen (closed to the tray,
    // so gone, or hidden) its words are said from a window that is shown, so a failure met
    // meanwhile is heard; with the window in use they are said there, once.
    void aToastIsHeardWhileItsWindowIsOffScreen_data()
    {
        QTest::addColumn<QString>("window"); // "active", "hidden" or "gone"
        QTest::newRow("window in use") << "active";
        QTest::newRow("window hidden") << "hidden";
        QTest::newRow("window closed") << "gone";
    }
    void aToastIsHeardWhileItsWindowIsOffScreen()
    {
        QFETCH(QString, window);
        ManualClock clock;
        ToastCenter center{clock};
        QWidget other;
        other.resize(200, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        auto *main = new QWidget;
        main->resize(800, 600);
        env::set(main, qhStaticRendering, true);
        new ToastHost(&center, main, clock);
        main->show();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        QSignalSpy fromMain(QHAnnouncer::of(main), &QHAnnouncer::announced);
        QSignalSpy fromOther(QHAnnouncer::of(&other), &QHAnnouncer::announced);
        if (window == "hidden")
            main->hide();
        if (window == "gone")
            delete std::exchange(main, nullptr);
        center.show(toast("Could not save the Dictionary", Toast::Kind::error), 5s);
        QCOMPARE(fromMain.count(), window == "active" ? 1 : 0);
        QCOMPARE(fromOther.count(), window == "active" ? 0 : 1);
        delete main;
    }

    void ctrlZPressesUndoOnlyWhenTheToastTakesIt_data()
    {
        QTest::addColumn<bool>("takesCommandZ");
        QTest::newRow("takes Ctrl+Z") << true;
        QTest::newRow("leaves Ctrl+Z alone") << false;
    }
    void ctrlZPressesUndoOnlyWhenTheToastTakesIt()
    {
        QFETCH(bool, takesCommandZ);
        Window w;
        w.content.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.content));
        int undone = 0;
        w.center.show(toast("Archived", Toast::Kind::success, &undone, takesCommandZ), 5s);
        QTest::keyClick(w.content.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(undone, takesCommandZ ? 1 : 0);
        // With no toast on screen Ctrl+Z does nothing here.
        w.center.show(toast("plain"), 3s);
        QTest::keyClick(w.content.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(undone, takesCommandZ ? 1 : 0);
    }

    void toastsAreAlertsForAssistiveTechnologies()
    {
        Window w;
        w.center.show(toast("Copied to clipboard"), 3s);
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(w.host->view());
        QVERIFY(card);
        QCOMPARE(card->role(), QAccessible::AlertMessage);
        QCOMPARE(card->text(QAccessible::Name), QString("Copied to clipboard"));
        QCOMPARE(card->childCount(), 0);
    }

    // The progress mark is the kit's spinner, 15 points in the mark's 18 by 20 frame, turning in
    // the card's swapped look and not read out; an undo button is the card's one child.
    void progressMarkIsTheKitsSpinner()
    {
        Window w;
        env::set(&w.content, qhStaticRendering, false);
        w.center.show(toast("Exporting 3 meetings…", Toast::Kind::progress), 3s);
        ToastView *view = w.host->view();
        QHSpinner *spinner = view->spinner();
        QVERIFY(spinner);
        QCOMPARE(spinner->spinnerSize(), 15.0);
        QCOMPARE(spinner->period(), QHSpinner::Period::standard);
        QCOMPARE(spinner->geometry(), QRect(15, int(view->messageRect().top()), 18, 20));
        const QHAppearance window = QHDrawContext::of(&w.content).appearance;
        QCOMPARE(isDark(QHDrawContext::of(spinner).appearance), !isDark(window));
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(card->childCount(), 0);

        int undone = 0;
        w.center.show(toast("Moved", Toast::Kind::info, &undone), 5s);
        card = QAccessible::queryAccessibleInterface(w.host->view());
        QCOMPARE(card->childCount(), 1);
        QCOMPARE(card->child(0)->object(), w.host->view()->undoButton());
    }

    // The card, its undo button and its shadow are drawn in the scheme opposite to the window's,
    // also after the window changes its look while the toast shows (the desktop turning dark at
    // dusk, the user's choice in Settings).
    void aToastIsDrawnInTheOtherSchemeAsTheWindowChangesLook()
    {
        Window w;
        AppAppearanceAnchor anchor(&w.content);
        anchor.setChoice(AppAppearance::light);
        int undone = 0;
        w.center.show(toast("Archived", Toast::Kind::success, &undone), 5s);
        QVERIFY(w.host->shadow());
        QCOMPARE(w.host->shadow()->appearance(), QHAppearance::dark);
        // The undo button is part of the card: drawn in the card's scheme, not the window's.
        QHButton *undo = w.host->view()->undoButton();
        QVERIFY(undo);
        QCOMPARE(QHDrawContext::of(undo).appearance, QHAppearance::dark);
        anchor.setChoice(AppAppearance::dark);
        QCOMPARE(QHDrawContext::of(w.host->view()).appearance, QHAppearance::dark);
        QCOMPARE(w.host->shadow()->appearance(), QHAppearance::light);
        QCOMPARE(QHDrawContext::of(undo).appearance, QHAppearance::light);
    }

    void underReduceMotionANewToastOnlyFades()
    {
        Window w;
        env::set(&w.content, qhStaticRendering, false);
        env::set(&w.content, qhReduceMotion, true);
        w.center.show(toast("Moved"), 3s);
        // No rise: in its corner from the first frame, fading in.
        QCOMPARE(w.host->view()->geometry().top(), 600 - 16 - 48);
        QVERIFY(w.host->view()->graphicsEffect());
        w.clock.advance(1s);
        QTRY_COMPARE(w.host->view()->geometry().top(), 600 - 16 - 48);
        const auto *effect = qobject_cast<QHTransitionEffect *>(w.host->view()->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->state().scale, 1.0);
    }

    // With motion a new toast rises 16 points into place growing from 90 %, fully opaque; the
    // one it replaces rises further and fades out.
    void aNewToastRisesAndGrows()
    {
        Window w;
        env::set(&w.content, qhStaticRendering, false);
        w.center.show(toast("First"), 3s);
        ToastView *first = w.host->view();
        const auto *effect = qobject_cast<QHTransitionEffect *>(first->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->state().scale, 0.9);
        QCOMPARE(effect->state().opacity, 1.0);
        QCOMPARE(first->geometry().top(), 600 - 16 - 48 + 16);
        w.clock.advance(1s);
        QTRY_COMPARE(effect->state().scale, 1.0);
        QCOMPARE(first->geometry().top(), 600 - 16 - 48);

        // The card casts its shadow from just beneath it, and the shadow moves as the card does.
        QPointer<QHShadowBackdrop> shadow = w.host->shadow();
        QVERIFY(shadow);
        QVERIFY(shadow->geometry().contains(first->geometry()));
        QVERIFY(shadow->geometry().bottom() > first->geometry().bottom());
        const QWidgetList stack = w.content.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        QVERIFY(stack.indexOf(shadow) < stack.indexOf(first));
        QCOMPARE(qobject_cast<QHTransitionEffect *>(shadow->graphicsEffect())->state(), effect->state());

        QPointer<ToastView> leaving = first;
        w.center.show(toast("Second"), 3s);
        w.clock.advance(100ms);
        QTRY_VERIFY(!leaving || leaving->geometry().top() < 600 - 16 - 48);
        w.clock.advance(2s);
        QTRY_VERIFY(!leaving);
        QTRY_VERIFY(!shadow); // the shadow goes with its card
        QVERIFY(w.host->shadow());
    }

    // A toast that comes while the one before is still arriving (two copies in a row) replaces
    // it cleanly: the first stops arriving and leaves.
    void aToastReplacedWhileArrivingLeaves()
    {
        Window w;
        env::set(&w.content, qhStaticRendering, false);
        w.center.show(toast("Notes copied"), 3s);
        QPointer<ToastView> first = w.host->view();
        w.clock.advance(50ms);
        QTest::qWait(20);
        w.center.show(toast("Section copied"), 3s);
        for (int i = 0; i < 5; ++i) {
            w.clock.advance(100ms);
            QTest::qWait(20);
        }
        w.clock.advance(2s);
        QTRY_VERIFY(!first);
        QVERIFY(w.host->view());
        QCOMPARE(w.host->view()->toast().message, QStringLiteral("Section copied"));
    }
};

QTEST_MAIN(tst_Toast)
#include "tst_Toast.moc"
