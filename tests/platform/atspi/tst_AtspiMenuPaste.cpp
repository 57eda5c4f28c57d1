// The application's Paste menu item pressed over AT-SPI, in a GTK 3 window. GTK names the
// accelerator of a Ctrl shortcut "<Primary>"; the Edit menu is the second of a Linux menu bar,
// found before menus long enough to use up the search's bound.
#include "platform/atspi/AtspiAXClient.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace qh;

// Makes the result kind known to Qt's meta-type system, which the expected column and its QFETCH
// go through.
Q_DECLARE_METATYPE(qh::MenuPasteResult::Kind)

class tst_AtspiMenuPaste : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pressesOnlyAnEnabledCtrlVItem_data()
    {
        QTest::addColumn<QString>("accelerator");
        QTest::addColumn<QString>("state");
        // Plain items in each of View, Insert and Format.
        QTest::addColumn<int>("filler");
        QTest::addColumn<MenuPasteResult::Kind>("expected");
        QTest::newRow("ctrl+v in edit") << QStringLiteral("<Control>v") << QStringLiteral("enabled") << 3
                                        << MenuPasteResult::Kind::Pressed;
        // With 45 items in each of three menus, 135 plain items compete with Paste for the
        // search's attention.
        QTest::newRow("edit before long menus") << QStringLiteral("<Control>v") << QStringLiteral("enabled") << 45
                                                << MenuPasteResult::Kind::Pressed;
        // V with Ctrl held is not enough: the extra Shift makes it another shortcut.
        QTest::newRow("ctrl+shift+v") << QStringLiteral("<Control><Shift>v") << QStringLiteral("enabled") << 3
                                      << MenuPasteResult::Kind::NotFound;
        // The accelerator matches here, so only the item's state can rule it out.
        QTest::newRow("disabled") << QStringLiteral("<Control>v") << QStringLiteral("disabled") << 3
                                  << MenuPasteResult::Kind::NotFound;
    }

    void pressesOnlyAnEnabledCtrlVItem()
    {
        QFETCH(QString, accelerator);
        QFETCH(QString, state);
        QFETCH(int, filler);
        QFETCH(MenuPasteResult::Kind, expected);
        QProcess window;
        window.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(QUILLHAVEN_GTK_MENU), accelerator, state, QString::number(filler)});
        QVERIFY(window.waitForStarted(5000));
        // A failing QVERIFY or QCOMPARE returns from the function at once; the guard still ends
        // the child on that path.
        const auto stop = qScopeGuard([&] {
            window.kill();
            window.waitForFinished(5000);
        });
        // Each read drains the pipe, so the pieces are gathered here: "ready" may arrive split
        // over two polls, and the "pasted" check below goes on with the same buffer.
        QByteArray output;
        QTRY_VERIFY2_WITH_TIMEOUT((output += window.readAllStandardOutput()).contains("ready"),
                                  window.readAllStandardError().constData(), 20000);
        const auto pid = qint32(window.processId());
        AtspiAXClient client(QStringLiteral(".test"));
        // The script's "ready" does not show that the client can see the window yet. The lambda
        // runs again on each poll, until the application lists at least one window.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const AXAttributeResult windows =
                    client.copyAttributeValue(client.applicationElement(pid), QStringLiteral("AXWindows"), 5.0);
                return windows.elements() && !windows.elements()->isEmpty();
            }(),
            20000);

        const MenuPasteResult result = client.pressMenuPaste(pid, 5.0);
        QCOMPARE(result.kind, expected);
        // Pressed is only the client's word; the window's own "pasted" line confirms it, and may
        // arrive after the call returns.
        if (expected == MenuPasteResult::Kind::Pressed)
            QTRY_VERIFY_WITH_TIMEOUT((output += window.readAllStandardOutput()).contains("pasted"), 10000);
        else
            QVERIFY(!(output += window.readAllStandardOutput()).contains("pasted"));
    }
};

// No GUI application is needed: the window belongs to the child process.
QTEST_GUILESS_MAIN(tst_AtspiMenuPaste)
#include "tst_AtspiMenuPaste.moc"
