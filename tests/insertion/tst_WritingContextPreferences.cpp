#include "insertion/context/ContextPrivacyGate.h"
#include "insertion/context/WritingContextPreferences.h"

#include "core/AppDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using P = WritingContextPreferences;

namespace {
void writeEntry(const QTemporaryDir &dir, const QString &file, const QString &body)
{
    QFile entry(dir.filePath(file));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\n" + body.toUtf8());
}
} // namespace

class tst_WritingContextPreferences : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultsAndWrongTypes()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test"));
        defaults.setValue(P::SharesWithAIKey, QStringLiteral("no"));
        P prefs(defaults);
        QVERIFY(prefs.readsNearbyText() && prefs.sharesNearbyTextWithAI() && prefs.readsScreenText());
        QVERIFY(prefs.excludedApplicationIds().isEmpty());
        QVERIFY(!defaults.contains(P::ReadsNearbyTextKey)); // nothing written at creation
    }

    // The list as a relaunch reads it back from the settings file.
    void storedExclusionsAreStringsOnly_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("excluded");
        QTest::newRow("strings") << QVariant(QVariantList{QStringLiteral("org.gnome.Terminal"), QStringLiteral("xterm")})
                                 << QStringList{QStringLiteral("org.gnome.Terminal"), QStringLiteral("xterm")};
        QTest::newRow("empty array") << QVariant(QVariantList{}) << QStringList{};
        // What else a hand-edited file holds is no application; the applications stay excluded.
        QTest::newRow("a number among them") << QVariant(QVariantList{QStringLiteral("xterm"), 1})
                                             << QStringList{QStringLiteral("xterm")};
        QTest::newRow("an object among them")
            << QVariant(QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("xterm")}}}) << QStringList{};
        QTest::newRow("one string, no array") << QVariant(QStringLiteral("xterm")) << QStringList{};
    }
    void storedExclusionsAreStringsOnly()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, excluded);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("d.conf"));
        AppDefaults(file, QStringLiteral("test")).setValue(P::ExcludedAppsKey, stored);
        AppDefaults defaults(file, QStringLiteral("test"));
        P prefs(defaults);
        QCOMPARE(prefs.excludedApplicationIds(), excluded);
        QCOMPARE(prefs.policy(true).excludedApplicationIds.isEmpty(), excluded.isEmpty());
    }

    void exclusionsAreStored()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test"));
        P prefs(defaults);
        QSignalSpy changed(&prefs, &P::excludedApplicationIdsChanged);
        prefs.exclude(QStringLiteral("a"));
        prefs.exclude(QStringLiteral("a"));
        QCOMPARE(changed.count(), 1);
        prefs.setExcludedApplicationIds({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(prefs.policy(true).excludedApplicationIds, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
        prefs.removeExclusion(QStringLiteral("b"));
        QCOMPARE(defaults.stringListValue(P::ExcludedAppsKey), QStringList{QStringLiteral("a")});
        // Read back as a relaunch does: the settings file keeps a one-item list as a plain value.
        AppDefaults relaunched(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test"));
        QCOMPARE(P(relaunched).excludedApplicationIds(), QStringList{QStringLiteral("a")});
    }

    // An application is excluded as its desktop entry names it, while its windows often go by
    // their WM_CLASS (xterm, Chrome, VS Code, Slack publish no desktop id) or by the program.
    void exclusionsMatchTheEntrysWindowClassAndProgram_data()
    {
        QTest::addColumn<QString>("excluded"); // as the settings store it
        QTest::addColumn<QString>("app");      // the window's application id
        QTest::addColumn<QString>("program");  // the process's executable
        QTest::addColumn<bool>("isExcluded");
        QTest::newRow("xterm by window class") << "debian-xterm" << "XTerm" << "xterm" << true;
        QTest::newRow("xterm by program only") << "debian-xterm" << "" << "xterm" << true;
        QTest::newRow("chrome by window class") << "google-chrome" << "Google-chrome" << "chrome" << true;
        QTest::newRow("vs code by window class") << "code" << "Code" << "code" << true;
        QTest::newRow("slack stored as its class") << "Slack" << "slack" << "" << true;
        QTest::newRow("stored class finds the desktop id") << "Slack" << "com.slack.Slack" << "" << true;
        QTest::newRow("desktop id with its suffix") << "debian-xterm.desktop" << "XTerm" << "" << true;
        QTest::newRow("another application") << "debian-xterm" << "Gedit" << "gedit" << false;
        // A launcher starts other applications: its name excludes none of them.
        QTest::newRow("flatpak launcher") << "org.example.Notes" << "org.other.App" << "flatpak" << false;
        QTest::newRow("env launcher") << "envapp" << "" << "env" << false;
        QTest::newRow("program after env") << "envapp" << "" << "realapp" << true;
        QTest::newRow("no entry: id alone") << "org.example.Missing" << "org.example.Missing" << "" << true;
    }
    void exclusionsMatchTheEntrysWindowClassAndProgram()
    {
        QFETCH(QString, excluded);
        QFETCH(QString, app);
        QFETCH(QString, program);
        QFETCH(bool, isExcluded);
        QTemporaryDir dir;
        QTemporaryDir applications;
        writeEntry(applications, QStringLiteral("debian-xterm.desktop"),
                   QStringLiteral("Name=XTerm\nExec=xterm\nStartupWMClass=XTerm\n"));
        writeEntry(applications, QStringLiteral("google-chrome.desktop"),
                   QStringLiteral("Name=Google Chrome\nExec=/usr/bin/google-chrome-stable %U\nStartupWMClass=Google-chrome\n"
                                  "[Desktop Action new-window]\nExec=/usr/bin/google-chrome-stable --new-window\n"));
        writeEntry(applications, QStringLiteral("code.desktop"),
                   QStringLiteral("Name=Visual Studio Code\nExec=/usr/share/code/code --unity-launch %F\nStartupWMClass=Code\n"));
        writeEntry(applications, QStringLiteral("com.slack.Slack.desktop"),
                   QStringLiteral("Name=Slack\nExec=/usr/bin/slack %U\nStartupWMClass=Slack\n"));
        writeEntry(applications, QStringLiteral("org.example.Notes.desktop"),
                   QStringLiteral("Name=Notes\nExec=/usr/bin/flatpak run --branch=stable org.example.Notes\n"));
        writeEntry(applications, QStringLiteral("envapp.desktop"),
                   QStringLiteral("Name=Env App\nExec=env GDK_BACKEND=x11 /opt/realapp/realapp %u\n"));
        AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test"));
        P prefs(defaults);
        prefs.setApplicationDirs({applications.path()});
        prefs.exclude(excluded);
        const auto decision = ContextPrivacyGate::evaluate(prefs.policy(true), app.isEmpty() ? std::nullopt : std::optional(app),
                                                           std::nullopt, nullptr, false,
                                                           program.isEmpty() ? std::nullopt : std::optional(program));
        QCOMPARE(decision == ContextPrivacyGate::Decision::ExcludedApp, isExcluded);
    }

    void policy_data()
    {
        QTest::addColumn<bool>("enhancement");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<bool>("shares");
        QTest::addColumn<bool>("screen");
        QTest::addColumn<QString>("expected"); // reads/shares/screen
        QTest::newRow("enhancement off") << false << true << true << true << "1/0/0";
        QTest::newRow("reading off") << true << false << true << true << "0/0/0";
        QTest::newRow("all on") << true << true << true << true << "1/1/1";
        QTest::newRow("screen off") << true << true << true << false << "1/1/0";
    }
    void policy()
    {
        QFETCH(bool, enhancement);
        QFETCH(bool, reads);
        QFETCH(bool, shares);
        QFETCH(bool, screen);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test"));
        P prefs(defaults);
        prefs.setReadsNearbyText(reads);
        prefs.setSharesNearbyTextWithAI(shares);
        prefs.setReadsScreenText(screen);
        const auto p = prefs.policy(enhancement);
        QCOMPARE(QStringLiteral("%1/%2/%3").arg(int(p.readsNearbyText)).arg(int(p.sharesNearbyTextWithAI)).arg(int(p.readsScreenText)),
                 expected);
        QCOMPARE(defaults.value(P::ReadsNearbyTextKey), QVariant(reads));
    }
};

QTEST_GUILESS_MAIN(tst_WritingContextPreferences)
#include "tst_WritingContextPreferences.moc"
