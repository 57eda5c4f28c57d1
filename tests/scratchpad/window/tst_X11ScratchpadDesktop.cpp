#include "X11TestInput.h"

#include "core/Clock.h"
#include "input/OwnKeystrokeLedger.h"
#include "platform/x11/X11InputObserver.h"
#include "platform/x11/X11ScratchpadDesktop.h"
#include "scratchpad/session/ScratchpadCopyWatch.h"
#include "scratchpad/session/ScratchpadInputFocus.h"

#include <QGuiApplication>
#include <QTest>

#include <X11/Xlib.h>

using namespace qh;
using namespace qh::test;

// The focus claim and the copy watch on a real X server, "the other application" being a window
// of the test input's own client.
class tst_X11ScratchpadDesktop : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<X11InputObserver> m_observer;
    std::unique_ptr<X11ScratchpadDesktop> m_desktop;
    std::unique_ptr<X11TestInput> m_input;

    void pressCtrlV(bool own)
    {
        if (own) {
            // As the paste engine does: announced, then posted through the core XTEST device.
            Display *dpy = XOpenDisplay(nullptr);
            const int ctrl = XKeysymToKeycode(dpy, XStringToKeysym("Control_L"));
            const int v = XKeysymToKeycode(dpy, XStringToKeysym("v"));
            XCloseDisplay(dpy);
            const quint64 ticket = OwnKeystrokeLedger::shared().announce({{ctrl, true}, {v, true}, {v, false}, {ctrl, false}});
            m_input->xtestKey("Control_L", true);
            m_input->xtestKey("v", true);
            m_input->xtestKey("v", false);
            m_input->xtestKey("Control_L", false);
            OwnKeystrokeLedger::shared().finished(ticket);
            return;
        }
        m_input->key("Control_L", true);
        m_input->key("v", true);
        m_input->key("v", false);
        m_input->key("Control_L", false);
    }

private Q_SLOTS:
    void initTestCase()
    {
        auto observer = X11InputObserver::create();
        QVERIFY2(observer.ok(), qPrintable(observer.ok() ? QString() : observer.error().message));
        m_observer = std::move(*observer);
        m_desktop = X11ScratchpadDesktop::create(*m_observer);
        QVERIFY(m_desktop);
        m_input = std::make_unique<X11TestInput>();
        QVERIFY(m_input->isValid());
        QVERIFY(m_input->createFocusWindow());
        m_observer->sync();
    }

    void clickInTheOtherApplicationEndsTheClaim()
    {
        ScratchpadInputFocus focus(*m_desktop);
        focus.claim();
        m_input->movePointer(5, 5);
        m_input->click(1);
        QTRY_VERIFY_WITH_TIMEOUT(!focus.claimed(), 10000);
        QCOMPARE(focus.observedExternalInputs(), 1);
    }

    void activationOfAnotherProcessEndsTheClaim()
    {
        m_input->publishActiveWindow("editor", "Editor", 4242, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->frontmostProcess(), std::optional<qint32>(4242), 10000);
        ScratchpadInputFocus focus(*m_desktop);
        focus.claim();
        QCOMPARE(focus.originalFront(), std::optional<qint32>(4242));
        m_input->publishActiveWindow("editor", "Editor", 4242, nullptr); // the same one again
        QTest::qWait(200);
        QVERIFY(focus.claimed());
        m_input->publishActiveWindow("other", "Other", 4343, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!focus.claimed(), 10000);
    }

    void userPasteIsSeenOurOwnIsNot()
    {
        ManualClock clock;
        qint64 changeCount = 3;
        ScratchpadCopyWatch watch(*m_desktop, [&] { return changeCount; }, clock);
        int pasted = 0;
        watch.onPasted = [&](const QUuid &, const QUuid &) { ++pasted; };
        const QUuid session = QUuid::createUuid();
        watch.arm(3, session, QUuid::createUuid());

        pressCtrlV(true);
        m_observer->sync();
        QTest::qWait(300);
        QCOMPARE(pasted, 0);
        QVERIFY(watch.armed());

        QTest::ignoreMessage(QtInfoMsg, "Scratchpad closed after paste");
        pressCtrlV(false);
        QTRY_COMPARE_WITH_TIMEOUT(pasted, 1, 10000);
        QVERIFY(!watch.armed());

        // A paste after another copy closes nothing.
        watch.arm(3, session, QUuid::createUuid());
        changeCount = 4;
        pressCtrlV(false);
        QTRY_VERIFY_WITH_TIMEOUT(!watch.armed(), 10000);
        QCOMPARE(pasted, 1);
    }
};

QTEST_MAIN(tst_X11ScratchpadDesktop)
#include "tst_X11ScratchpadDesktop.moc"
