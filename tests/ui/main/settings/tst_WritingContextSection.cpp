/*
 * Builds the settings section for nearby and on-screen text over real preferences, clicks its
 * switches and compares what the rows show with what is stored. The two can differ: a row may show
 * off while its stored choice stays on. init() gives each test its own temporary folder, so
 * settings, desktop entries and icons written by one test don't reach the next. The application
 * tests write desktop entries there and pass that folder in, so their results don't depend on what
 * the machine has installed.
 */
#include "ui/main/settings/WritingContextSection.h"

#include "core/AppDefaults.h"
#include "insertion/context/WritingContextPreferences.h"
#include "ui/design/controls/QHSwitch.h"
#include "ui/main/settings/DesktopApplications.h"
#include "ui/main/settings/SettingsAppRows.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/SettingsPaneFactory.h"
#include "ui/design/overlays/QHMenuItem.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class WritingContextSectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void freshInstallWithAiOn();
    void aiOffDisablesSharingWhateverIsStored();
    void fittingOffKeepsTheStoredChoices();
    void theScreenRowSaysWhichWindowsCanBeRead_data();
    void theScreenRowSaysWhichWindowsCanBeRead();
    void excludedApplicationsByDesktopEntry();
    void aListedApplicationIsHeardByItsNameAndItsRemoveButton();

private:
    void writeEntry(const QString &id, const QString &body);
    // Order matters: members are destroyed from the last to the first, so the preferences go
    // before the defaults they were built on, and both before the folder, as in init().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<WritingContextPreferences> m_preferences;
};

void WritingContextSectionTest::init()
{
    // The last test's settings go before their folder: saving on the way out would make it again.
    m_preferences.reset();
    // Second, because the preferences were built on a reference to these defaults. Before the
    // first test both pointers are null and the resets do nothing.
    m_defaults.reset();
    // The new folder is made before the assignment deletes the old one, so the two never share a
    // path.
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("defaults.conf")), QStringLiteral("test"));
    m_preferences = std::make_unique<WritingContextPreferences>(*m_defaults);
}

// The id becomes the file name without its suffix, and installed() is expected to give it back as
// the application's id. The file is flushed and closed when the helper returns, so a caller can
// read the entry at once.
void WritingContextSectionTest::writeEntry(const QString &id, const QString &body)
{
    QDir().mkpath(m_dir->filePath(QStringLiteral("applications")));
    QFile file(m_dir->filePath(QStringLiteral("applications/") + id + QStringLiteral(".desktop")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(body.toUtf8());
}

void WritingContextSectionTest::freshInstallWithAiOn()
{
    // Nothing has been stored yet, so the states checked below are the preferences' own defaults.
    WritingContextSection section(*m_preferences, true, {});
    QVERIFY(section.nearbyRow()->isOn());
    QVERIFY(section.shareRow()->isOn());
    QVERIFY(section.shareRow()->isEnabled());
    QVERIFY(section.screenRow()->isOn());
    QVERIFY(section.screenBlock()->isEnabled());
    // No screen permission on X11: the screen row always says what it does.
    QCOMPARE(*section.screenRow()->detail(),
             QStringLiteral("Reads the text near the cursor from one picture of the window, on this computer."));
    section.screenRow()->toggle()->click();
    QVERIFY(!m_preferences->readsScreenText());
}

void WritingContextSectionTest::aiOffDisablesSharingWhateverIsStored()
{
    WritingContextSection section(*m_preferences, false, {});
    QVERIFY(!section.shareRow()->isOn());
    QVERIFY(!section.shareRow()->isEnabled());
    QCOMPARE(*section.shareRow()->detail(), QStringLiteral("Available when AI Enhancement is on."));
    QVERIFY(!section.screenBlock()->isEnabled());
    QVERIFY(!section.screenRow()->isOn());
    // The row shows off, yet the stored choice is still on. That is why enabling AI below turns
    // the row on again with no click.
    QVERIFY(m_preferences->sharesNearbyTextWithAI());
    section.setEnhancementEnabled(true);
    QVERIFY(section.shareRow()->isOn());
    QCOMPARE(*section.shareRow()->detail(), QStringLiteral("Sends the text around the cursor with each dictation."));
}

void WritingContextSectionTest::fittingOffKeepsTheStoredChoices()
{
    WritingContextSection section(*m_preferences, true, {});
    // The first click turns the default-on switch off. Only this choice is written; the two rows
    // that depend on it show off while their stored values stay true, and the second click brings
    // them back.
    section.nearbyRow()->toggle()->click();
    QVERIFY(!m_preferences->readsNearbyText());
    QVERIFY(!section.shareRow()->isOn());
    QVERIFY(!section.shareRow()->isEnabled());
    QVERIFY(!section.screenRow()->isOn());
    QVERIFY(m_preferences->sharesNearbyTextWithAI());
    QVERIFY(m_preferences->readsScreenText());
    section.nearbyRow()->toggle()->click();
    QVERIFY(section.shareRow()->isOn());
    QVERIFY(section.screenRow()->isOn());
}

void WritingContextSectionTest::theScreenRowSaysWhichWindowsCanBeRead_data()
{
    // Column names and types must match the QFETCH lines in the test of the same name.
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<QString>("detail");
    QTest::newRow("X11 session") << false
                                 << QStringLiteral("Reads the text near the cursor from one picture of the window, on this computer.");
    // A Wayland app's window gives no picture: the row must not promise to read it.
    QTest::newRow("Wayland session") << true
                                     << QStringLiteral("Reads the text near the cursor from one picture of the window, on this "
                                                       "computer (in this Wayland session, in X11 apps only).");
}

void WritingContextSectionTest::theScreenRowSaysWhichWindowsCanBeRead()
{
    QFETCH(bool, wayland);
    QFETCH(QString, detail);
    // As the settings build the AI Enhancement tab.
    SettingsPaneServices services;
    services.writingContext = m_preferences.get();
    services.screenTextX11AppsOnly = wayland;
    // The pointer owns the pane, and with it the section found inside, which must not be deleted
    // separately.
    std::unique_ptr<QWidget> pane(buildSettingsPane(SettingsTab::AiEnhancement, services, nullptr, {}));
    QVERIFY(pane);
    auto *section = pane->findChild<WritingContextSection *>();
    QVERIFY(section);
    QCOMPARE(*section->screenRow()->detail(), detail);
    // It stays so as the switches above it change.
    section->nearbyRow()->toggle()->click();
    // Two clicks go off and on again, back to the starting state, so a detail text rebuilt on a
    // change would show here if it lost the Wayland wording.
    section->nearbyRow()->toggle()->click();
    QCOMPARE(*section->screenRow()->detail(), detail);
}

void WritingContextSectionTest::excludedApplicationsByDesktopEntry()
{
    writeEntry(QStringLiteral("org.example.Chat"),
               QStringLiteral("[Desktop Entry]\nType=Application\nName=Chat\nStartupWMClass=chatwin\n"));
    // NoDisplay keeps this entry out of the list: two files are written, one application is found.
    writeEntry(QStringLiteral("org.example.Hidden"), QStringLiteral("[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\n"));
    const QStringList dirs{m_dir->filePath(QStringLiteral("applications"))};
    const QList<DesktopApplication> installed = DesktopApplications::installed(dirs);
    QCOMPARE(installed.size(), 1);
    QCOMPARE(installed.first().id, QStringLiteral("org.example.Chat"));
    // A window that publishes no desktop id is known by its class.
    QCOMPARE(DesktopApplications::displayName(QStringLiteral("chatwin"), dirs), QStringLiteral("Chat"));
    // No entry matches xterm by id or by class, so the name falls back to the text passed in.
    QCOMPARE(DesktopApplications::displayName(QStringLiteral("xterm"), dirs), QStringLiteral("xterm"));

    // Added through the shared "Add App…", listed in the shared application rows.
    ApplicationInfoCache cache(dirs);
    // A fixed list stands in for the desktop's windows, so the menu below has the same entries on
    // every machine.
    AddAppButton::Sources sources;
    sources.windows = [] { return QList<RunningWindow>{{QStringLiteral("chatwin"), 4321}}; };
    WritingContextSection section(*m_preferences, true, sources, &cache);
    QVERIFY(section.excludedRows().isEmpty());
    // The running application, under the id its windows give.
    section.addButton()->press();
    // Kept outside the loop so that the menu's whole order is checked before the action runs.
    std::function<void()> addChat;
    // The shared menu: the running applications under "Open apps", then "Choose from Applications…".
    QStringList menu;
    for (const QHMenuItem &item : section.addButton()->menuItems()) {
        if (const auto *header = std::get_if<QHMenuItem::Header>(&item.row))
            menu << QStringLiteral("header:") + header->title;
        else if (std::get_if<QHMenuItem::Divider>(&item.row))
            menu << QStringLiteral("divider");
        else if (const auto *action = std::get_if<QHMenuItem::Action>(&item.row))
            menu << action->title;
        // The pointer from the chain above is out of scope here, so the action is fetched again.
        if (const auto *action = std::get_if<QHMenuItem::Action>(&item.row); action && action->title == u"Chat")
            addChat = action->perform;
    }
    QCOMPARE(menu, (QStringList{"header:Open apps", "Chat", "divider", "Choose from Applications…"}));
    QVERIFY(addChat);
    addChat();
    // Excluded directly in the preferences, not through the section. The section must follow such
    // a change by itself and at once, as no event loop runs before its rows are counted.
    m_preferences->exclude(QStringLiteral("xterm"));
    // The menu showed "Chat", but the id stored is the window's "chatwin", not "org.example.Chat".
    // The row turns it back into a name: chatwin gives Chat, xterm stays xterm.
    QCOMPARE(m_preferences->excludedApplicationIds(), (QStringList{QStringLiteral("chatwin"), QStringLiteral("xterm")}));
    QCOMPARE(section.excludedRows().size(), 2);
    QCOMPARE(section.excludedRows().at(0)->name(), QStringLiteral("Chat"));
    QCOMPARE(section.excludedRows().at(1)->name(), QStringLiteral("xterm"));
    // Each remove button names its application.
    QCOMPARE(section.excludedRows().at(0)->removeButton()->accessibleName(), QStringLiteral("Remove Chat"));
    qobject_cast<QAbstractButton *>(section.excludedRows().at(0)->removeButton())->click();
    QCOMPARE(m_preferences->excludedApplicationIds(), QStringList{QStringLiteral("xterm")});
    QCOMPARE(section.excludedRows().size(), 1);
}

// A listed application's icon only draws: a reader meets the application's name and its remove
// button, no unnamed picture before them.
void WritingContextSectionTest::aListedApplicationIsHeardByItsNameAndItsRemoveButton()
{
    // An absolute path to a real image, so the icon doesn't depend on an installed icon theme.
    const QString picture = m_dir->filePath(QStringLiteral("chat.png"));
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(picture));
    writeEntry(QStringLiteral("org.example.Chat"),
               QStringLiteral("[Desktop Entry]\nType=Application\nName=Chat\nIcon=") + picture + QStringLiteral("\n"));
    ApplicationInfoCache cache({m_dir->filePath(QStringLiteral("applications"))});
    SettingsAppRow row(QStringLiteral("org.example.Chat"), QString(), [] {}, &cache);
    row.show();
    // Without an icon the check below would prove nothing, as there would be no picture to leave
    // out.
    QVERIFY(row.hasIcon());
    // Qt owns this interface, so it isn't deleted here.
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(&row);
    QStringList children;
    for (int i = 0; i < heard->childCount(); ++i)
        children << heard->child(i)->text(QAccessible::Name);
    // Compares the whole list in order: an exposed icon would add a third entry and fail.
    QCOMPARE(children, (QStringList{QStringLiteral("Chat"), QStringLiteral("Remove Chat")}));
}

QTEST_MAIN(WritingContextSectionTest)
#include "tst_WritingContextSection.moc"
