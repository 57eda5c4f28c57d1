#include "ui/design/overlays/InWindowTooltipModifier.h"

#include <QPushButton>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// A window with one control carrying an in-window tooltip, timed on a manual clock.
struct Window {
    ManualClock clock;
    QWidget window;
    QPushButton *control = nullptr;
    InWindowTooltipModifier *tooltip = nullptr;

    explicit Window(TooltipDelay delay = TooltipDelay::standard)
    {
        window.setGeometry(100, 100, 600, 400);
        control = new QPushButton(QStringLiteral("Mute"), &window);
        control->setGeometry(300, 200, 80, 30);
        tooltip = InWindowTooltipModifier::attach(control, QStringLiteral("Mute the microphone"), delay, clock);
        window.show();
        window.activateWindow();
    }
    bool ready()
    {
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        // A move to where the pointer already was delivers nothing: come from elsewhere.
        QTest::mouseMove(window.windowHandle(), QPoint(30, 30));
        leave();
        return true;
    }
    void enter() { QTest::mouseMove(window.windowHandle(), control->geometry().center()); }
    void leave() { QTest::mouseMove(window.windowHandle(), QPoint(20, 20)); }
};

} // namespace

class tst_InWindowTooltip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Shown after half a second of rest, hanging 5 points below the control, trailing edges
    // flush; a pointer that leaves sooner never shows it.
    void showsAfterRestBelowTheControl()
    {
        Window w;
        QVERIFY(w.ready());
        QCOMPARE(w.control->accessibleDescription(), QStringLiteral("Mute the microphone"));
        w.enter();
        w.clock.advance(499ms);
        w.leave();
        w.clock.advance(1s);
        QVERIFY(!w.tooltip->isShown());
        QVERIFY(!w.tooltip->bubble());

        w.enter();
        w.clock.advance(499ms);
        QVERIFY(!w.tooltip->isShown());
        w.clock.advance(1ms);
        QVERIFY(w.tooltip->isShown());
        TooltipBubble *bubble = w.tooltip->bubble();
        QVERIFY(bubble);
        QCOMPARE(bubble->parentWidget(), &w.window);
        QVERIFY(bubble->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(bubble->geometry().right(), w.control->geometry().right());
        QCOMPARE(bubble->geometry().top(), w.control->geometry().bottom() + 1 + InWindowTooltipModifier::gap);
        QVERIFY(!bubble->content().shortcut);
    }

    // Leaving and coming back within 0.2 s keeps it up; leaving for longer hides it.
    void staysUpAcrossAShortLeave()
    {
        Window w;
        QVERIFY(w.ready());
        w.enter();
        w.clock.advance(500ms);
        QVERIFY(w.tooltip->isShown());
        w.leave();
        w.clock.advance(150ms);
        QVERIFY(w.tooltip->isShown());
        w.enter();
        w.clock.advance(1s);
        QVERIFY(w.tooltip->isShown());
        w.leave();
        w.clock.advance(200ms);
        QVERIFY(!w.tooltip->isShown());
    }

    // A click hides it at once and it stays hidden while the pointer stays; it shows again only
    // after the pointer has left and come back.
    void aClickHidesItUntilThePointerReturns()
    {
        Window w;
        QVERIFY(w.ready());
        w.enter();
        w.clock.advance(500ms);
        QVERIFY(w.tooltip->isShown());
        QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, w.control->geometry().center());
        QVERIFY(!w.tooltip->isShown());
        QVERIFY(!w.tooltip->bubble());
        w.clock.advance(2s);
        QVERIFY(!w.tooltip->isShown());
        w.leave();
        w.clock.advance(1s);
        w.enter();
        w.clock.advance(500ms);
        QVERIFY(w.tooltip->isShown());
    }

    void immediateShowsAndHidesAtOnce()
    {
        Window w(TooltipDelay::immediate);
        QVERIFY(w.ready());
        w.enter();
        w.clock.advance(0ms);
        QVERIFY(w.tooltip->isShown());
        w.leave();
        w.clock.advance(0ms);
        QVERIFY(!w.tooltip->isShown());
    }

    // A toggle's tooltip follows its state ("Keep in Front", "Stop Keeping in Front"): the next
    // showing and the accessible description take the new text.
    void aNewTextShowsNextTime()
    {
        Window w;
        QVERIFY(w.ready());
        QCOMPARE(InWindowTooltipModifier::of(w.control), w.tooltip);
        w.enter();
        w.clock.advance(500ms);
        QCOMPARE(w.tooltip->bubble()->content().text, QStringLiteral("Mute the microphone"));
        QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, w.control->geometry().center());
        w.tooltip->setText(QStringLiteral("Unmute the microphone"));
        QCOMPARE(w.control->accessibleDescription(), QStringLiteral("Unmute the microphone"));
        w.leave();
        w.clock.advance(1s);
        w.enter();
        w.clock.advance(500ms);
        QCOMPARE(w.tooltip->bubble()->content().text, QStringLiteral("Unmute the microphone"));
    }
};

QTEST_MAIN(tst_InWindowTooltip)
#include "tst_InWindowTooltip.moc"
