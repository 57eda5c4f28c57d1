/*
 * Checks the value-level rules behind the main window without building the window: page raw
 * values, help links, the help menu's rows, when navigation is allowed, and where the header row
 * starts. Each check calls a free or static function and compares what comes back, so the tests
 * share no state and can run in any order. The table-driven ones take their inputs and expected
 * results from a data function of the same name.
 */
#include "ui/main/shell/MainWindowTypes.h"
#include "ui/main/shell/WindowHeader.h"

#include <QTest>
#include <QUrlQuery>

using namespace qh;

// QtTest finds these slots by name. It calls a `_data` slot before its namesake, then runs the
// namesake once per row, so renaming one of a pair breaks the link.
class MainWindowTypesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagesByRawValue();
    void releaseNotes_data();
    void releaseNotes();
    void supportMailNamesVersionBuildAndSystem();
    void helpMenuRows_data();
    void helpMenuRows();
    void navigation_data();
    void navigation();
    void headerRow_data();
    void headerRow();
};

void MainWindowTypesTest::pagesByRawValue()
{
    for (SidebarPage page : allSidebarPages())
        QCOMPARE(sidebarPageFromRaw(toRawValue(page)), page);
    // Raw values are matched with their case: a capitalised "Home" names no page and gives an
    // empty result.
    QVERIFY(!sidebarPageFromRaw(QStringLiteral("Home")));
    QCOMPARE(sidebarPageTitle(SidebarPage::Tasks), QStringLiteral("My Tasks"));
    // The inner parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    QVERIFY((WindowChrome{75, 22, false}) != (WindowChrome{75, 22, true}));
}

void MainWindowTypesTest::releaseNotes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("path");
    QTest::newRow("english") << QStringLiteral("en") << QStringLiteral("/release-notes");
    QTest::newRow("spanish") << QStringLiteral("es") << QStringLiteral("/es/release-notes");
    QTest::newRow("regional spanish") << QStringLiteral("es-MX") << QStringLiteral("/es/release-notes");
    // With no preferred languages, the fallback code must still lead to the unprefixed path.
    QTest::newRow("none") << HelpLinks::preferredLanguageCode({}) << QStringLiteral("/release-notes");
}

void MainWindowTypesTest::releaseNotes()
{
    QFETCH(QString, language);
    QFETCH(QString, path);
    const QUrl url = HelpLinks::releaseNotesURL(QStringLiteral("1.4.2"), language);
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QCOMPARE(url.path(), path);
    // The version travels in the fragment, so the path depends on the language alone.
    QCOMPARE(url.fragment(), QStringLiteral("1.4.2"));
}

void MainWindowTypesTest::supportMailNamesVersionBuildAndSystem()
{
    const QUrl url = HelpLinks::supportMailURL(QStringLiteral("1.4"), QStringLiteral("345"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
             QStringLiteral("Quillhaven 1.4 (345) · Linux Debian GNU/Linux 12 (bookworm)"));
}

// Every row is the same whether updates can be checked; only "Check for Updates…" follows it.
void MainWindowTypesTest::helpMenuRows_data()
{
    QTest::addColumn<bool>("canCheckForUpdates");
    QTest::newRow("updates can be checked") << true;
    QTest::newRow("updates cannot be checked now") << false;
}

void MainWindowTypesTest::helpMenuRows()
{
    QFETCH(bool, canCheckForUpdates);
    QList<HelpMenuAction> performed;
    const QList<QHMenuItem> items = helpMenuItems([&](HelpMenuAction a) { performed << a; }, canCheckForUpdates);
    QCOMPARE(items.size(), 16);
    QStringList ids, leaving;
    for (const QHMenuItem &item : items) {
        ids << item.id();
        // Headers and dividers add an id above but hold no Action, so they skip these checks.
        if (const auto *action = std::get_if<QHMenuItem::Action>(&item.row)) {
            // Only checkForUpdates takes its state from the flag; for any other id the left side
            // is already true.
            QCOMPARE(action->isEnabled, action->id != QLatin1String("checkForUpdates") || canCheckForUpdates);
            if (action->trailingIcon)
                leaving << action->id;
            // Called on the disabled row too: `perform` does not consult `isEnabled`, which is why
            // both data rows expect the full action list in order.
            action->perform();
        }
    }
    QCOMPARE(ids.first(), QStringLiteral("header.Updates"));
    QVERIFY(ids.contains(QStringLiteral("divider.contact")));
    QVERIFY(!ids.contains(QStringLiteral("header.Contact")));
    QCOMPARE(leaving, (QStringList{QStringLiteral("releaseNotes"), QStringLiteral("support"), QStringLiteral("website")}));
    QCOMPARE(performed, allHelpMenuActions());
}

void MainWindowTypesTest::navigation_data()
{
    QTest::addColumn<bool>("onboarded");
    QTest::addColumn<std::optional<MainWindowNavigation>>("navigation");
    QTest::addColumn<bool>("can");
    QTest::newRow("before onboarding") << false << std::optional<MainWindowNavigation>() << false;
    // An empty navigation means no window is there to block the request, so onboarding alone
    // decides.
    QTest::newRow("window closed") << true << std::optional<MainWindowNavigation>() << true;
    QTest::newRow("card up") << true << std::optional<MainWindowNavigation>(MainWindowNavigation{SidebarPage::Home, true, false}) << false;
    QTest::newRow("tour") << true << std::optional<MainWindowNavigation>(MainWindowNavigation{SidebarPage::Home, false, true}) << false;
    QTest::newRow("idle") << true << std::optional<MainWindowNavigation>(MainWindowNavigation{}) << true;
}

void MainWindowTypesTest::navigation()
{
    QFETCH(bool, onboarded);
    QFETCH(std::optional<MainWindowNavigation>, navigation);
    QFETCH(bool, can);
    QCOMPARE(canNavigate(onboarded, navigation), can);
}

void MainWindowTypesTest::headerRow_data()
{
    QTest::addColumn<WindowChrome>("chrome");
    QTest::addColumn<QPointF>("origin");
    QTest::newRow("desktop title bar") << WindowChrome::desktopTitleBar(false) << QPointF(12, 8);
    // Neither 200 nor 40 shows in the result.
    QTest::newRow("full screen ignores the buttons") << WindowChrome{200, 40, true} << QPointF(10, 8);
    // The x is 75 + 12 = 87. A second value of 22 gives y 8, while 10 gives 0: the row never
    // starts above the window's top.
    QTest::newRow("buttons higher than the row") << WindowChrome{75, 10, false} << QPointF(87, 0);
    QTest::newRow("buttons in the content") << WindowChrome{75, 22, false} << QPointF(87, 8);
}

void MainWindowTypesTest::headerRow()
{
    QFETCH(WindowChrome, chrome);
    QFETCH(QPointF, origin);
    QCOMPARE(WindowHeader::rowOrigin(chrome), origin);
}

QTEST_MAIN(MainWindowTypesTest)
#include "tst_MainWindowTypes.moc"
