// The key that types "v" for the paste chord, in the keyboard layout the X server has: the
// current group's, else another group's (a layout without Latin letters), the lowest key code.
#include "core/Clock.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XKeystrokePoster.h"

#include <QProcess>
#include <QTest>

using namespace qh;

class tst_XPasteKey : public QObject {
    Q_OBJECT

    static bool setLayout(const QStringList &arguments)
    {
        return QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0;
    }

private Q_SLOTS:
    void cleanup() { setLayout({QStringLiteral("us")}); }

    void keyTypesVInTheLayout_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<int>("keyCode"); // evdev key codes
        QTest::addColumn<bool>("otherGroup");
        QTest::newRow("us") << QStringList{QStringLiteral("us")} << 55 << false;
        QTest::newRow("dvorak") << QStringList{QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"),
                                               QStringLiteral("dvorak")}
                                << 60 << false;
        QTest::newRow("russian first") << QStringList{QStringLiteral("-layout"), QStringLiteral("ru,us")} << 55 << true;
    }

    void keyTypesVInTheLayout()
    {
        QFETCH(QStringList, layout);
        QFETCH(int, keyCode);
        QFETCH(bool, otherGroup);
        QVERIFY2(setLayout(layout), "setxkbmap could not set the layout");
        XKeystrokePoster poster(x11::X11Connection::open(), SystemClock::monotonic());
        QVERIFY(poster.isAvailable());
        const auto key = poster.resolvePasteKey();
        QVERIFY(key);
        QCOMPARE(int(key->keyCode), keyCode);
        QCOMPARE(key->usedASCIICapableLayout, otherGroup);
    }

    // The application keeps one connection for its life: a layout loaded after the start (the
    // desktop's input-source switch loads a new keymap) moves the paste key on that connection.
    void keyFollowsALayoutLoadedLater()
    {
        QVERIFY(setLayout({QStringLiteral("us")}));
        XKeystrokePoster poster(x11::X11Connection::open(), SystemClock::monotonic());
        QVERIFY(poster.isAvailable());
        auto key = poster.resolvePasteKey();
        QVERIFY(key);
        QCOMPARE(int(key->keyCode), 55);
        QVERIFY(setLayout({QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("dvorak")}));
        key = poster.resolvePasteKey();
        QVERIFY(key);
        QCOMPARE(int(key->keyCode), 60);
    }
};

QTEST_GUILESS_MAIN(tst_XPasteKey)
#include "tst_XPasteKey.moc"
