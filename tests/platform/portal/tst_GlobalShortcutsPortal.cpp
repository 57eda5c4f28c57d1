#include "StandInShortcutsPortal.h"

#include "core/Clock.h"
#include "input/ExternalKeyTriggers.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;

class tst_GlobalShortcutsPortal : public QObject {
    Q_OBJECT

    // The application's side: the portal client feeding the external keys, each key recording
    // what its handler got (D down, U up).
    struct App {
        ManualClock clock;
        ExternalKeyTriggers keys{clock};
        GlobalShortcutsPortal portal{QDBusConnection::sessionBus(), QStringLiteral("org.quillhaven.Quillhaven"),
                                     quillhavenPortalShortcuts()};
        QString dictation;
        App()
        {
            keys.setHandler(ExternalTrigger::Dictation, [this](bool down, double) { dictation += down ? u'D' : u'U'; });
            feedExternalKeys(portal, keys);
            portal.start();
        }
        bool bound() { return QTest::qWaitFor([this] { return portal.isBound(); }, 5000); }
    };

private Q_SLOTS:
    void init()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus: run under scripts/test-env");
        m_portal = std::make_unique<StandInShortcutsPortal>();
        QVERIFY(m_portal->start());
    }
    void cleanup()
    {
        m_portal->stop();
        m_portal.reset();
    }

    // Hold to talk and the press-only toggle, from presses as the portals send them: GNOME sends
    // Activated again on key repeat, which must not restart anything.
    void pressesAndReleases_data()
    {
        QTest::addColumn<QString>("sent"); // a Activated, d Deactivated
        QTest::addColumn<QString>("handled");
        QTest::newRow("hold and let go") << "ad" << "DU";
        QTest::newRow("GNOME's repeated Activated") << "aaaad" << "DU";
        QTest::newRow("tap, tap") << "adad" << "DUDU";
        QTest::newRow("release without a press") << "d" << "";
    }
    void pressesAndReleases()
    {
        QFETCH(QString, sent);
        QFETCH(QString, handled);
        App app;
        QVERIFY(app.bound());
        for (QChar s : sent)
            m_portal->fire(s == u'a' ? QStringLiteral("Activated") : QStringLiteral("Deactivated"), QStringLiteral("dictation"));
        QVERIFY2(QTest::qWaitFor([&] { return app.dictation == handled; }, 5000), qPrintable(app.dictation));
        QTest::qWait(50); // nothing more arrives
        QCOMPARE(app.dictation, handled);
        QCOMPARE(app.keys.lastSource(), ExternalKeySource::Portal);
    }

    // Bound once, the shortcuts are listed at the next start: the user is not asked again. The
    // trigger the user chose is what Settings shows, and follows a change.
    void listedBeforeBoundAndTriggerShown()
    {
        {
            App first;
            QVERIFY(first.bound());
            QCOMPARE(first.portal.trigger(QStringLiteral("dictation")), QStringLiteral("Ctrl+Alt+D"));
        }
        App second;
        QVERIFY(second.bound());
        QCOMPARE(m_portal->bindCalls, 1);
        QCOMPARE(m_portal->listCalls, 2);
        QSignalSpy changed(&second.portal, &GlobalShortcutsPortal::triggersChanged);
        m_portal->changeTrigger(QStringLiteral("Super+Space"));
        QVERIFY(changed.wait(5000));
        QCOMPARE(second.portal.trigger(QStringLiteral("dictation")), QStringLiteral("Super+Space"));
    }

    // The portal restarts mid-press: the held key is let go, the session is made again without
    // asking, and presses on the new session arrive.
    void portalRestart()
    {
        App app;
        QVERIFY(app.bound());
        m_portal->fire(QStringLiteral("Activated"), QStringLiteral("dictation"));
        QVERIFY(QTest::qWaitFor([&] { return app.dictation == u"D"; }, 5000));
        m_portal->stop();
        QVERIFY(QTest::qWaitFor([&] { return app.dictation == u"DU" && !app.portal.isBound(); }, 5000));
        QVERIFY(m_portal->start());
        QVERIFY(app.bound());
        QCOMPARE(m_portal->bindCalls, 1);
        m_portal->fire(QStringLiteral("Activated"), QStringLiteral("dictation"));
        m_portal->fire(QStringLiteral("Deactivated"), QStringLiteral("dictation"));
        QVERIFY2(QTest::qWaitFor([&] { return app.dictation == u"DUDU"; }, 5000), qPrintable(app.dictation));
    }

    // The user closes the desktop's dialog: nothing is bound, so nothing is claimed.
    void refusedBindingIsNotClaimed()
    {
        m_portal->bindResponse = 1;
        App app;
        QVERIFY(QTest::qWaitFor([&] { return m_portal->bindCalls == 1; }, 5000));
        QTest::qWait(50);
        QVERIFY(!app.portal.isBound());
        QVERIFY(app.portal.trigger(QStringLiteral("dictation")).isEmpty());
    }

private:
    std::unique_ptr<StandInShortcutsPortal> m_portal;
};

QTEST_GUILESS_MAIN(tst_GlobalShortcutsPortal)
#include "tst_GlobalShortcutsPortal.moc"
