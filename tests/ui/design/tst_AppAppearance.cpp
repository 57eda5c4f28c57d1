/*
 * Checks how the stored appearance choice and the desktop's own settings combine into one look,
 * and how that look reaches a window, its children and file dialogs. A fake desktop is installed
 * as the source of the shared SystemAppearance before each test, so a test can switch dark mode,
 * high contrast or reduced motion at will. AppAppearanceAnchor then applies the result to the test
 * window, either at once or under a short fade. The fade runs on real timers, so the tests that
 * look at it need a window that is really on screen.
 */
#include "ui/design/tokens/AppAppearance.h"

#include "core/AppDefaults.h"

#include <QFileDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

using namespace qh;

namespace {

// Desktop settings under the test's control. It only forwards what it holds; the listeners of
// changed() do the rest.
class FakeDesktop : public SystemAppearanceSource {
public:
    SystemAppearanceValues current;
    SystemAppearanceValues values() const override { return current; }
    // Stores the values before emitting, because a listener that calls values() from its slot must
    // read the new ones.
    void change(SystemAppearanceValues next)
    {
        current = next;
        Q_EMIT changed();
    }
};

// Reads the palette, not painted pixels, so it shows the new colour as soon as the palette is set.
// QColor::name() gives lower-case hex, hence toUpper() to match the expected strings.
QString backgroundOf(const QWidget &window)
{
    return window.palette().color(QPalette::Window).name().toUpper();
}

} // namespace

class TestAppAppearance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and again for each data row, so no row sees the
    // window or desktop of another.
    void init()
    {
        m_desktop = std::make_unique<FakeDesktop>();
        // The source is passed as a raw pointer and stays owned by m_desktop, so it has to be
        // taken out again before m_desktop goes.
        SystemAppearance::shared().setSource(m_desktop.get());
        m_window = std::make_unique<QWidget>();
        m_window->resize(200, 120);
        m_button = new QPushButton(QStringLiteral("Under the fade"), m_window.get());
        m_button->setGeometry(50, 40, 100, 40);
    }
    // The order matters: the window goes while its source still exists, and the shared object,
    // which outlives the test, lets go of the fake before the fake is destroyed.
    void cleanup()
    {
        m_window.reset();
        SystemAppearance::shared().setSource(nullptr);
        m_desktop.reset();
    }

    void loadsTheStoredChoice_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<AppAppearance>("expected");
        // An invalid QVariant stands for a key that was never written; the test skips setValue for
        // it.
        QTest::newRow("no value") << QVariant() << AppAppearance::system;
        QTest::newRow("empty") << QVariant(QString()) << AppAppearance::system;
        QTest::newRow("system") << QVariant(QStringLiteral("system")) << AppAppearance::system;
        // Matching is case-sensitive: "Dark" is an unknown text and falls back to system, as the
        // empty text and the bool do.
        QTest::newRow("Dark: exact comparison") << QVariant(QStringLiteral("Dark")) << AppAppearance::system;
        QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << AppAppearance::dark;
        QTest::newRow("light") << QVariant(QStringLiteral("light")) << AppAppearance::light;
        QTest::newRow("not a text") << QVariant(true) << AppAppearance::system;
    }
    void loadsTheStoredChoice()
    {
        QFETCH(QVariant, stored);
        QFETCH(AppAppearance, expected);
        // A settings file of its own for each row, removed with the directory, so nothing stored
        // by one row reaches the next.
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("test"));
        if (stored.isValid())
            defaults.setValue(QStringLiteral("Quillhaven.Appearance"), stored);
        QCOMPARE(AppAppearances::load(defaults), expected);
    }

    void resolvesTheLook_data()
    {
        QTest::addColumn<AppAppearance>("choice");
        QTest::addColumn<bool>("desktopDark");
        QTest::addColumn<bool>("highContrast");
        QTest::addColumn<QHAppearance>("expected");
        QTest::newRow("system follows light") << AppAppearance::system << false << false << QHAppearance::light;
        QTest::newRow("system follows dark") << AppAppearance::system << true << false << QHAppearance::dark;
        QTest::newRow("light wins over dark desktop") << AppAppearance::light << true << false << QHAppearance::light;
        QTest::newRow("dark wins over light desktop") << AppAppearance::dark << false << false << QHAppearance::dark;
        // Contrast comes from the desktop even when brightness does not: a light choice on a dark,
        // high-contrast desktop gives lightHighContrast, not darkHighContrast.
        QTest::newRow("high contrast keeps the choice") << AppAppearance::light << true << true << QHAppearance::lightHighContrast;
        QTest::newRow("dark high contrast") << AppAppearance::system << true << true << QHAppearance::darkHighContrast;
    }
    void resolvesTheLook()
    {
        QFETCH(AppAppearance, choice);
        QFETCH(bool, desktopDark);
        QFETCH(bool, highContrast);
        QFETCH(QHAppearance, expected);
        QCOMPARE(resolveAppearance(choice, {.prefersDark = desktopDark, .highContrast = highContrast, .reduceMotion = false}),
                 expected);
    }

    void choosingCrossFadesAboveTheRedrawnWindow()
    {
        AppAppearanceAnchor anchor(m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(!anchor.fadeView()); // attaching applies at once
        QCOMPARE(backgroundOf(*m_window), QStringLiteral("#FCFCFB"));

        // The switch is complete when setChoice returns: the window and its button already have
        // the dark look, and the fade only lies on top with the old picture.
        anchor.setChoice(AppAppearance::dark);
        QCOMPARE(anchor.appearance(), QHAppearance::dark);
        // Asked of the button, which has no anchor of its own, so the look must be found through
        // its window.
        QCOMPARE(AppAppearanceAnchor::appearanceOf(m_button), QHAppearance::dark);
        QCOMPARE(backgroundOf(*m_window), QStringLiteral("#1A1A1A"));
        QWidget *fade = anchor.fadeView();
        QVERIFY(fade);
        QVERIFY(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(fade->geometry(), m_window->rect());
        // One 0.2 s fade at an even pace, from the old picture fully shown to gone.
        const QList<QVariantAnimation *> fades = fade->findChildren<QVariantAnimation *>();
        // Exactly one animation: a second one on the same picture would change the pace of the
        // fade.
        QCOMPARE(fades.size(), 1);
        QCOMPARE(fades.first()->duration(), 200);
        QCOMPARE(fades.first()->easingCurve().type(), QEasingCurve::Linear);
        QCOMPARE(fades.first()->startValue().toDouble(), 1.0);
        QCOMPARE(fades.first()->endValue().toDouble(), 0.0);
        // Clicks during the fade reach the controls under the picture.
        QCOMPARE(m_window->childAt(m_button->geometry().center()), m_button);
        // The 200 ms fade runs in real time here; the 5 s limit only leaves room for a slow
        // machine, and the wait ends as soon as the fade is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!anchor.fadeView(), 5000);

        // The same choice again changes nothing and fades nothing.
        anchor.setChoice(AppAppearance::dark);
        QVERIFY(!anchor.fadeView());
    }

    void reduceMotionSwitchesAtOnce()
    {
        // Set before the anchor is made, so reduced motion is already in force when the choice
        // changes.
        m_desktop->change({.prefersDark = false, .highContrast = false, .reduceMotion = true});
        AppAppearanceAnchor anchor(m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        anchor.setChoice(AppAppearance::dark);
        QCOMPARE(anchor.appearance(), QHAppearance::dark);
        QVERIFY(!anchor.fadeView());
    }

    void systemChoiceFollowsTheDesktopAtOnce()
    {
        AppAppearanceAnchor anchor(m_window.get());
        QSignalSpy changes(&anchor, &AppAppearanceAnchor::appearanceChanged);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // changed() is emitted inside this call and the checks follow without an event loop in
        // between, so the anchor has to apply the new look synchronously.
        m_desktop->change({.prefersDark = true, .highContrast = false, .reduceMotion = false});
        QCOMPARE(anchor.appearance(), QHAppearance::dark);
        // One desktop change gives one signal, although the palette and the look both change.
        QCOMPARE(changes.size(), 1);
        QVERIFY(!anchor.fadeView());
        QCOMPARE(backgroundOf(*m_window), QStringLiteral("#1A1A1A"));
        // Only contrast changes here; dark stays dark and the button still sees the new variant.
        m_desktop->change({.prefersDark = true, .highContrast = true, .reduceMotion = false});
        QCOMPARE(AppAppearanceAnchor::appearanceOf(m_button), QHAppearance::darkHighContrast);
    }

    void aStoredChoiceWins()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("test"));
        defaults.setValue(QStringLiteral("Quillhaven.Appearance"), QStringLiteral("light"));
        m_desktop->change({.prefersDark = true, .highContrast = false, .reduceMotion = false});
        AppAppearanceAnchor anchor(m_window.get());
        // Reads the stored value right away and keeps following it: the setValue calls below
        // change the look with no further call on the anchor.
        anchor.followSetting(defaults);
        QCOMPARE(anchor.appearance(), QHAppearance::light);
        // The desktop is dark and the other stored value is light, so each step has to give a
        // different look and none can pass by standing still.
        defaults.setValue(QStringLiteral("Quillhaven.Appearance"), QStringLiteral("system"));
        QCOMPARE(anchor.appearance(), QHAppearance::dark);
        defaults.setValue(QStringLiteral("Quillhaven.Appearance"), QStringLiteral("light"));
        QCOMPARE(anchor.appearance(), QHAppearance::light);
        QCOMPARE(AppAppearanceAnchor::appearanceOf(m_button), QHAppearance::light);
    }

    // A window that takes its look as it comes on screen (the notepad's, a note's) shows the
    // stored choice at once: only a later change of the choice fades, and its picture keeps
    // covering the window when the window is resized while it fades.
    void theStoredChoiceArrivesWithoutAFade()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("test"));
        defaults.setValue(QStringLiteral("Quillhaven.Appearance"), QStringLiteral("dark"));
        // The window is on screen before the anchor exists, so this is the case where a first look
        // could wrongly be taken for a change and fade.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto *anchor = new AppAppearanceAnchor(m_window.get());
        anchor->followSetting(defaults);
        QCOMPARE(anchor->appearance(), QHAppearance::dark);
        QCOMPARE(backgroundOf(*m_window), QStringLiteral("#1A1A1A"));
        QVERIFY(!anchor->fadeView());

        defaults.setValue(QStringLiteral("Quillhaven.Appearance"), QStringLiteral("light"));
        QCOMPARE(anchor->appearance(), QHAppearance::light);
        QWidget *fade = anchor->fadeView();
        QVERIFY(fade);
        m_window->resize(320, 200);
        // The window system may deliver the new size late, so this keeps processing events until
        // it has arrived.
        QTRY_COMPARE(m_window->size(), QSize(320, 200));
        // The fade may have ended during that wait, and then the pointer taken above must not be
        // used. The geometry is compared only while the anchor still reports a fade.
        if (anchor->fadeView())
            QCOMPARE(fade->geometry(), m_window->rect());
    }

    // An open or save dialog reads the choice as it is made: light or dark on a desktop of the
    // other look is the toolkit's own dialog in that look; the desktop's look leaves the desktop's
    // dialog. The menu window reads the same choice.
    void dialogsTakeTheChoiceAsTheyAreMade_data()
    {
        QTest::addColumn<AppAppearance>("choice");
        QTest::addColumn<bool>("desktopDark");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QHAppearance>("look");
        QTest::newRow("dark on a light desktop") << AppAppearance::dark << false << true << QHAppearance::dark;
        QTest::newRow("light on a dark desktop") << AppAppearance::light << true << true << QHAppearance::light;
        QTest::newRow("the desktop's, dark") << AppAppearance::system << true << false << QHAppearance::dark;
    }
    void dialogsTakeTheChoiceAsTheyAreMade()
    {
        QFETCH(AppAppearance, choice);
        QFETCH(bool, desktopDark);
        QFETCH(bool, own);
        QFETCH(QHAppearance, look);
        m_desktop->change({.prefersDark = desktopDark, .highContrast = false, .reduceMotion = false});
        // The choice is captured by value, since the function is called later, whenever a dialog
        // or the menu asks for it.
        AppAppearances::setPanelChoice([choice] { return choice; });
        // A failing QCOMPARE returns from the function at once. The guard clears the process-wide
        // choice on that path too, so it cannot leak into later tests.
        const auto restore = qScopeGuard([] { AppAppearances::setPanelChoice({}); });
        QCOMPARE(AppAppearances::panelChoice(), choice);
        QFileDialog dialog;
        AppAppearances::prepareDialog(dialog);
        // With dark chosen on a light desktop this is true and the dialog is Qt's own; with system
        // chosen it is false and the desktop's dialog is used.
        QCOMPARE(dialog.testOption(QFileDialog::DontUseNativeDialog), own);
        QCOMPARE(AppAppearanceAnchor::appearanceOf(&dialog), look);
        if (own)
            QCOMPARE(dialog.palette().color(QPalette::Window), QHColor::background.resolve(look));
    }

    // A widget whose window has no anchor still gets an answer, and it is read afresh: the same
    // widget changes from light to dark with the desktop.
    void widgetsOutsideAnchoredWindowsTakeTheDesktopLook()
    {
        QWidget loose;
        QCOMPARE(AppAppearanceAnchor::appearanceOf(&loose), QHAppearance::light);
        m_desktop->change({.prefersDark = true, .highContrast = false, .reduceMotion = false});
        QCOMPARE(AppAppearanceAnchor::appearanceOf(&loose), QHAppearance::dark);
    }

private:
    // Declared before the window, so that without cleanup() the window would still be destroyed
    // first.
    std::unique_ptr<FakeDesktop> m_desktop;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child; valid only between init() and cleanup().
    QPushButton *m_button = nullptr;
};

QTEST_MAIN(TestAppAppearance)
#include "tst_AppAppearance.moc"
