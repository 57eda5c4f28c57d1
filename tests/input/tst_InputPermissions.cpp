/*
 * Checks the permission snapshot, the test for development build paths and the choice of a
 * desktop's settings program. The functions under test are static, and the snapshot case replaces
 * the real checks with lambdas, so its answers do not depend on the machine's permissions. The
 * other two cases are table driven: a function ending in _data fills the rows, and its partner
 * runs once for each row. The settings case also passes in its own program lookup, so what is
 * installed on the machine has no effect.
 */
#include "input/InputPermissions.h"

#include <QTest>

using namespace qh;

// Registers the enum with Qt's meta-type system, through which QTest stores column values. The
// macro specialises a template in the global namespace, so it stands outside qh and uses the full
// name.
Q_DECLARE_METATYPE(qh::InputPermissions::SettingsPanel)

class tst_InputPermissions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void snapshots()
    {
        // The last snapshot is kept in static state that outlives a single case, so it has to be
        // cleared before checking that there is none.
        InputPermissions::resetForTesting();
        QVERIFY(!InputPermissions::lastSnapshot().has_value());
        bool accessibility = false;
        // The first check reads the local variable by reference, so setting it to true later
        // changes the answer without installing the checks again. That reference is valid only
        // while this function runs.
        InputPermissions::setChecks({[&] { return accessibility; }, [] { return true; }, [] { return true; }, {}});
        const auto first = InputPermissions::currentSnapshot();
        QVERIFY(!first.accessibilityTrusted);
        QVERIFY(first.postEventTrusted);
        QVERIFY(!first.audioServerReachable); // a check nobody answers reports false
        QVERIFY(!first.executablePath.isEmpty());
        // Unchanged answers give an equal snapshot, so comparing two of them shows whether a
        // permission changed.
        QCOMPARE(first, InputPermissions::currentSnapshot());
        accessibility = true;
        const auto granted = InputPermissions::currentSnapshot();
        QVERIFY(!(granted == first));
        // The remembered snapshot follows the latest call: it now equals granted, not first.
        QCOMPARE(InputPermissions::lastSnapshot(), granted);
    }

    void developmentBuilds_data()
    {
        // Column names and types must match the QFETCH lines in the partner function, or the fetch
        // fails at run time.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("development");
        QTest::newRow("build folder") << "/work/main/build/src/app/quillhaven" << true;
        QTest::newRow("named build folder") << "/home/u/q/build-release/src/app/quillhaven" << true;
        QTest::newRow("installed") << "/usr/bin/quillhaven" << false;
        // "build" and "build-release" count as build folders but "builder" does not, so a bare
        // prefix match on "build" would fail this row.
        QTest::newRow("builder is not a build folder") << "/opt/builder/quillhaven" << false;
    }

    void developmentBuilds()
    {
        QFETCH(QString, path);
        QFETCH(bool, development);
        QCOMPARE(InputPermissions::isDevelopmentBuildPath(path), development);
    }

    // "Open settings" opens the running desktop's own settings at the panel that grants the
    // need, not another desktop's program that happens to be installed, nor a front page.
    void settingsOfTheRunningDesktop_data()
    {
        using P = InputPermissions::SettingsPanel;
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<P>("panel");
        QTest::addColumn<QStringList>("expected"); // program, then its arguments; empty: none
        const QStringList both{QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings")};
        // The desktop value is a colon-separated list. "ubuntu" selects nothing by itself, and the
        // GNOME entry after it decides.
        QTest::newRow("GNOME") << "ubuntu:GNOME" << both << P::Accessibility
                               << QStringList{"/usr/bin/gnome-control-center", "universal-access"};
        // The installed programs are the same as in the row above, so the different result comes
        // from the desktop name alone.
        QTest::newRow("Plasma with GNOME's settings installed") << "KDE" << both << P::Accessibility
                                                                 << QStringList{"/usr/bin/systemsettings", "kcm_access"};
        QTest::newRow("Plasma keyboard") << "KDE" << QStringList{"systemsettings"} << P::Keyboard
                                         << QStringList{"/usr/bin/systemsettings", "kcm_keyboard"};
        // With only systemsettings5 present, the search must go on to that second program name
        // instead of giving up when systemsettings is missing.
        QTest::newRow("Plasma 5 sound") << "KDE" << QStringList{"systemsettings5"} << P::Sound
                                        << QStringList{"/usr/bin/systemsettings5", "kcm_pulseaudio"};
        // gnome-control-center exits at once outside GNOME: another desktop's program is never
        // started, so the caller learns nothing opened.
        QTest::newRow("Xfce with GNOME's and Plasma's settings") << "XFCE" << both << P::Sound << QStringList{};
        QTest::newRow("sway with both installed") << "sway" << both << P::Accessibility << QStringList{};
        QTest::newRow("Xfce accessibility") << "XFCE" << QStringList{"xfce4-accessibility-settings", "gnome-control-center"}
                                            << P::Accessibility << QStringList{"/usr/bin/xfce4-accessibility-settings"};
        QTest::newRow("Xfce sound") << "XFCE" << QStringList{"pavucontrol"} << P::Sound
                                    << QStringList{"/usr/bin/pavucontrol"};
        QTest::newRow("MATE keyboard") << "MATE" << QStringList{"mate-keyboard-properties"} << P::Keyboard
                                       << QStringList{"/usr/bin/mate-keyboard-properties"};
        QTest::newRow("Cinnamon, any case") << "x-cinnamon" << QStringList{"cinnamon-settings", "gnome-control-center"}
                                            << P::Accessibility
                                            << QStringList{"/usr/bin/cinnamon-settings", "universal-access"};
        // GNOME's program is allowed here because the list also names GNOME; the XFCE row above
        // refuses the same program.
        QTest::newRow("Budgie falls back to GNOME's settings") << "Budgie:GNOME" << QStringList{"gnome-control-center"}
                                                               << P::Keyboard
                                                               << QStringList{"/usr/bin/gnome-control-center", "keyboard"};
        // An installed LXQt program for another panel is not offered as a substitute, and neither
        // is GNOME's.
        QTest::newRow("LXQt has no accessibility panel") << "LXQt" << QStringList{"lxqt-config-input", "gnome-control-center"}
                                                          << P::Accessibility << QStringList{};
        QTest::newRow("an unknown name before a known one") << "pop:GNOME" << both << P::Sound
                                                            << QStringList{"/usr/bin/gnome-control-center", "sound"};
        QTest::newRow("GNOME without its settings") << "GNOME" << QStringList{"systemsettings"} << P::Sound
                                                    << QStringList{};
        QTest::newRow("nothing installed") << "" << QStringList{} << P::Keyboard << QStringList{};
    }

    void settingsOfTheRunningDesktop()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, installed);
        QFETCH(InputPermissions::SettingsPanel, panel);
        QFETCH(QStringList, expected);
        // Stands in for the search of installed programs: a full path when the name is in the
        // row's list, an empty string when it is not.
        const auto chosen = InputPermissions::settingsProgram(panel, desktop, [&](const QString &name) {
            return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        });
        // Flattens the optional result so that one comparison covers both outcomes. No choice
        // becomes an empty list; the Plasma keyboard row becomes "/usr/bin/systemsettings"
        // followed by "kcm_keyboard".
        QCOMPARE(chosen ? QStringList{chosen->program} + chosen->arguments : QStringList{}, expected);
    }
};

QTEST_MAIN(tst_InputPermissions)
#include "tst_InputPermissions.moc"
