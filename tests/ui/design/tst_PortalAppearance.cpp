#include "platform/portal/PortalAppearanceSource.h"
#include "ui/design/tokens/AppAppearance.h"

#include "core/AppDefaults.h"
#include "portal/StandInPortal.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// grab renders the widget itself, so the result does not depend on what else is on screen.
// QColor::name gives lower case hex, hence toUpper to match the expected strings.
QString pixelOf(QWidget &window)
{
    return window.grab().toImage().pixelColor(5, 5).name().toUpper();
}

} // namespace

// The desktop portal client against a stand-in portal on the private bus of scripts/test-env.
class TestPortalAppearance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so a setting written in one
    // does not carry over to the next.
    void init()
    {
        m_portal = std::make_unique<test::StandInPortal>();
        QString error;
        QVERIFY2(m_portal->start(&error), qPrintable(error));
    }
    void cleanup()
    {
        SystemAppearance::shared().setSource(nullptr);
        m_portal.reset();
    }

    void noPortalMeansLightNormalContrastMotionOn()
    {
        // init has already started a portal, so it has to go before the source is made.
        m_portal.reset(); // gone from the bus
        PortalAppearanceSource source;
        source.readNow(2s);
        QCOMPARE(source.values(), SystemAppearanceValues{});
    }

    void anOpenWindowTurnsDarkAtOnce()
    {
        PortalAppearanceSource source;
        source.readNow(5s);
        // An untouched portal gives the same values as no portal at all, so the window starts out
        // light.
        QCOMPARE(source.values(), SystemAppearanceValues{});
        source.start();
        SystemAppearance::shared().setSource(&source);

        QWidget window;
        window.resize(160, 100);
        AppAppearanceAnchor anchor(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(pixelOf(window), QStringLiteral("#FCFCFB"));

        // Animations go off before the colour changes, so the source already knows about reduced
        // motion when dark arrives. In the other order the window could start a fade and the pixel
        // be taken halfway through it. It also lets reduceMotion be checked below without a wait
        // of its own.
        QVERIFY(m_portal->setAnimations(false));
        QVERIFY(m_portal->setColorScheme(1));
        QTRY_COMPARE_WITH_TIMEOUT(anchor.appearance(), QHAppearance::dark, 10000);
        QVERIFY(source.values().reduceMotion);
        QVERIFY(!anchor.fadeView());
        QCOMPARE(pixelOf(window), QStringLiteral("#1A1A1A"));

        // Without animations even the user's own switch is instant.
        anchor.setChoice(AppAppearance::light);
        QVERIFY(!anchor.fadeView());
        QCOMPARE(pixelOf(window), QStringLiteral("#FCFCFB"));
    }

    void readUnwrapsTheValueAndContrastIsFollowed()
    {
        QVERIFY(m_portal->setColorScheme(1));
        QVERIFY(m_portal->setContrast(1));
        PortalAppearanceSource source;
        source.readNow(5s); // Read answers a variant inside a variant
        // The inner parentheses keep the commas of the initializer from being taken as separate
        // macro arguments.
        QCOMPARE(source.values(), (SystemAppearanceValues{.prefersDark = true, .highContrast = true, .reduceMotion = false}));
        QCOMPARE(resolveAppearance(AppAppearance::system, source.values()), QHAppearance::darkHighContrast);

        source.start();
        QSignalSpy changed(&source, &SystemAppearanceSource::changed);
        // Each write is waited for before the next one, so the count of 2 at the end means one
        // signal per change.
        QVERIFY(m_portal->setColorScheme(2)); // prefers light
        QTRY_VERIFY_WITH_TIMEOUT(!source.values().prefersDark, 10000);
        QVERIFY(m_portal->setContrast(0));
        QTRY_VERIFY_WITH_TIMEOUT(!source.values().highContrast, 10000);
        QCOMPARE(changed.size(), 2);
    }

    // Reduce motion has three spellings on the bus: the portal's own key, GNOME's animations
    // switch and Plasma's animation speed (0: none). Any one of them asks for it.
    void reduceMotionFromEveryDesktop_data()
    {
        QTest::addColumn<QString>("settingNamespace");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("off");
        // on and off hold a D-Bus type letter and a value: u for unsigned, b for boolean, s for
        // string. on means that reduced motion is asked for, so the GNOME row has false there.
        QTest::newRow("portal") << "org.freedesktop.appearance" << "reduced-motion" << "u 1" << "u 0";
        QTest::newRow("GNOME") << "org.gnome.desktop.interface" << "enable-animations" << "b false" << "b true";
        QTest::newRow("Plasma") << "org.kde.kdeglobals.KDE" << "AnimationDurationFactor" << "s 0" << "s 0.5";
    }
    void reduceMotionFromEveryDesktop()
    {
        QFETCH(QString, settingNamespace);
        QFETCH(QString, key);
        QFETCH(QString, on);
        QFETCH(QString, off);
        QVERIFY(m_portal->set(settingNamespace, key, on));
        PortalAppearanceSource source;
        source.readNow(5s);
        QVERIFY(source.values().reduceMotion);

        source.start();
        // Off and then on again: following has to clear the flag as well as set it.
        QVERIFY(m_portal->set(settingNamespace, key, off));
        QTRY_VERIFY_WITH_TIMEOUT(!source.values().reduceMotion, 10000);
        QVERIFY(m_portal->set(settingNamespace, key, on));
        QTRY_VERIFY_WITH_TIMEOUT(source.values().reduceMotion, 10000);
    }

    void aStoredChoiceWins()
    {
        QVERIFY(m_portal->setColorScheme(1));
        PortalAppearanceSource source;
        source.readNow(5s);
        source.start();
        SystemAppearance::shared().setSource(&source);

        QTemporaryDir dir;
        // A settings file in a temporary directory leaves the user's own settings alone. dir is
        // declared first, so it is removed after defaults is gone.
        AppDefaults defaults(dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("test"));
        defaults.setValue(QStringLiteral("Quillhaven.Appearance"), QStringLiteral("light"));
        QWidget window;
        window.resize(160, 100);
        AppAppearanceAnchor anchor(&window);
        // Followed before the window is shown, so the stored choice is in place when it first
        // appears.
        anchor.followSetting(defaults);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(anchor.appearance(), QHAppearance::light);
        QCOMPARE(pixelOf(window), QStringLiteral("#FCFCFB"));

        // The desktop changing back and forth does not move a stored choice.
        QVERIFY(m_portal->setColorScheme(0));
        // Waiting for the source shows that the change did reach this process. Without it the last
        // check could pass merely because nothing had arrived yet. The desktop ends on dark so
        // that it disagrees with the stored light.
        QTRY_VERIFY_WITH_TIMEOUT(!source.values().prefersDark, 10000);
        QVERIFY(m_portal->setColorScheme(1));
        QTRY_VERIFY_WITH_TIMEOUT(source.values().prefersDark, 10000);
        QCOMPARE(anchor.appearance(), QHAppearance::light);
    }

private:
    std::unique_ptr<test::StandInPortal> m_portal;
};

QTEST_MAIN(TestPortalAppearance)
#include "tst_PortalAppearance.moc"
