/*
 * Checks how LaunchPreferences judges the stored settings at launch, logs that verdict, supplies
 * defaults, migrates old keys and decides whether the tour is forced, and how AppTips guards its
 * configuration. The preference tests build an AppDefaults on a file in one shared temporary
 * folder, prepare its content, call the static LaunchPreferences functions and compare the result
 * or the stored domain. Qt Test calls init before every test and every data row, so no settings
 * file carries over from one to the next. The tour flag and tips tests touch no file: the first
 * passes in its arguments and environment, the second works on static AppTips state.
 */
#include "system/settings/LaunchPreferences.h"
#include "shell/AppTips.h"
#include "core/AppDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class tst_LaunchPreferences : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so files other than the one init removes survive from row
    // to row; a test that writes another file here has to remove it itself.
    QTemporaryDir m_dir;
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("Test.conf")); }

private Q_SLOTS:
    // Without this, keys stored by one test would be counted or migrated by the next, and the
    // tests that expect an absent file would depend on the order they run in.
    void init()
    {
        QFile::remove(settingsPath());
    }

    // The rows sit on both sides of the size limit: a file of 64 bytes still counts as no
    // preferences, one byte more counts as preferences that could not be read.
    void statusBySize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("kind");
        QTest::newRow("no file") << -1 << int(StoredPreferencesStatus::Kind::Absent);
        QTest::newRow("64 bytes") << 64 << int(StoredPreferencesStatus::Kind::Absent);
        QTest::newRow("65 bytes") << 65 << int(StoredPreferencesStatus::Kind::Unreadable);
    }

    void statusBySize()
    {
        QFETCH(int, size);
        QFETCH(int, kind);
        // init has removed this file, so the result depends only on the system file passed as the
        // third argument.
        AppDefaults defaults(settingsPath(), QStringLiteral("Test"));
        const QString systemFile = m_dir.filePath(QStringLiteral("system.conf"));
        // Needed for the row with size -1, which writes nothing and would otherwise find a file
        // left by an earlier run of this function or by statusLine.
        QFile::remove(systemFile);
        if (size >= 0) {
            // The inner scope closes the file, and so flushes it, before readStatus looks at its
            // size.
            QFile f(systemFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, 'x'));
        }
        QCOMPARE(int(LaunchPreferences::readStatus(defaults, QStringLiteral("Test"), systemFile).kind), kind);
    }

    void statusCountsStoredKeys()
    {
        AppDefaults defaults(settingsPath(), QStringLiteral("Test"));
        defaults.setValue(QStringLiteral("Quillhaven.A"), 1);
        defaults.setValue(QStringLiteral("Quillhaven.B"), 2);
        // Here the system file is the settings file itself, and the 2 in the expected status is
        // the number of keys set above.
        const auto status = LaunchPreferences::readStatus(defaults, QStringLiteral("Test"), settingsPath());
        QCOMPARE(status, (StoredPreferencesStatus{StoredPreferencesStatus::Kind::Read, 2}));
    }

    // The launch log line says what happens to the settings: a file that stays where it is is
    // only restored in memory; one moved aside is saved again.
    void statusLine_data()
    {
        QTest::addColumn<QByteArray>("settingsFile"); // empty: none
        QTest::addColumn<int>("systemFileSize");      // -1: none
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("line");
        QTest::newRow("first launch") << QByteArray() << -1 << int(QtInfoMsg)
                                      << QStringLiteral("No stored preferences yet; using the defaults");
        QTest::newRow("unreadable, left in place")
            << QByteArray() << 65 << int(QtCriticalMsg)
            << QStringLiteral("Stored preferences could not be read; restoring Quillhaven's own copy in memory and writing nothing");
        // This content is only 14 bytes, far below the 65 that statusBySize needs for Unreadable,
        // so the critical line in this row cannot come from the size limit.
        QTest::newRow("unreadable, set aside")
            << QByteArray("{ not settings") << -1 << int(QtCriticalMsg)
            << QStringLiteral("Stored preferences could not be read; restoring Quillhaven's own copy");
    }

    void statusLine()
    {
        QFETCH(QByteArray, settingsFile);
        QFETCH(int, systemFileSize);
        QFETCH(int, level);
        QFETCH(QString, line);
        if (!settingsFile.isEmpty()) {
            QFile f(settingsPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(settingsFile);
        }
        const QString systemFile = m_dir.filePath(QStringLiteral("system.conf"));
        QFile::remove(systemFile);
        if (systemFileSize >= 0) {
            QFile f(systemFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(systemFileSize, 'x'));
        }
        // Created after both files are written, so it meets the prepared content whenever it reads
        // its path.
        AppDefaults defaults(settingsPath(), QStringLiteral("Test"));
        const auto status = LaunchPreferences::readStatus(defaults, QStringLiteral("Test"),
                                                          settingsFile.isEmpty() ? systemFile : settingsPath());

        // Static because a message handler is a plain function pointer: the lambda can capture
        // nothing and reaches only static or global data. It outlives the row, hence the clear.
        static QList<std::pair<int, QString>> lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            // Other categories are dropped, so an unrelated Qt message during the call cannot
            // break the exact comparison below.
            if (QLatin1String(context.category) == QLatin1String("quillhaven.shell.preferences"))
                lines.append({int(type), message});
        });
        LaunchPreferences::logStatus(status);
        // Restored before the comparison, since a failing QCOMPARE returns at once and would leave
        // the handler installed for later tests.
        qInstallMessageHandler(previous);
        QCOMPARE(lines, (QList<std::pair<int, QString>>{{level, line}}));
    }

    void firstLaunchReadsDefaults()
    {
        AppDefaults defaults(settingsPath(), QStringLiteral("Test"));
        // Nothing is stored, so the values read below come from the registration.
        defaults.registerDefaults(LaunchPreferences::registeredDefaults({QStringLiteral("en-US"), QStringLiteral("de-DE")}));
        QCOMPARE(defaults.stringValue(QStringLiteral("Quillhaven.Style.global")), QStringLiteral("casual"));
        QCOMPARE(defaults.boolValue(QStringLiteral("Quillhaven.ShowInDock")), true);
        // The languages lose their region and come out sorted, as compact JSON bytes: en-US, de-DE
        // becomes de, en.
        QCOMPARE(defaults.dataValue(QStringLiteral("Quillhaven.SelectedLanguages")), QByteArray(R"(["de","en"])"));
    }

    // Covers three outcomes at once. Style.other is copied to Style.global and kept, OutputMode is
    // removed, and the retired music key is removed without replacing the system audio value
    // already stored: true against false leaves false. The returned list names the keys written or
    // removed, in alphabetical order, so Style.other and the system audio key are not in it.
    void migrations()
    {
        AppDefaults defaults(settingsPath(), QStringLiteral("Test"));
        defaults.setValue(QStringLiteral("Quillhaven.Style.other"), QStringLiteral("formal"));
        defaults.setValue(QStringLiteral("Quillhaven.OutputMode"), QStringLiteral("paste"));
        defaults.setValue(QStringLiteral("Quillhaven.MuteMusicWhileDictating"), true);
        defaults.setValue(QStringLiteral("Quillhaven.MuteSystemAudioWhileDictating"), false);
        const QStringList changed = LaunchPreferences::migrateStoredPreferences(defaults, QStringLiteral("Test"));
        QCOMPARE(changed, (QStringList{"Quillhaven.MuteMusicWhileDictating", "Quillhaven.OutputMode", "Quillhaven.Style.global"}));
        const auto stored = defaults.storedDomain(QStringLiteral("Test")).value();
        QCOMPARE(stored.value(QStringLiteral("Quillhaven.Style.global")).toString(), QStringLiteral("formal"));
        QVERIFY(stored.contains(QStringLiteral("Quillhaven.Style.other")));
        QVERIFY(!stored.contains(QStringLiteral("Quillhaven.OutputMode")));
        QCOMPARE(stored.value(QStringLiteral("Quillhaven.MuteSystemAudioWhileDictating")).toBool(), false);
        QVERIFY(!stored.contains(QStringLiteral("Quillhaven.MuteMusicWhileDictating")));
    }

    // A string is not taken as a boolean: "yes" is dropped with the old key and no system audio
    // key is made from it.
    void retiredMuteKeyOfWrongTypeIsDropped()
    {
        AppDefaults defaults(settingsPath(), QStringLiteral("Test"));
        defaults.setValue(QStringLiteral("Quillhaven.MuteMusicWhileDictating"), QStringLiteral("yes"));
        LaunchPreferences::migrateStoredPreferences(defaults, QStringLiteral("Test"));
        // The dropped key was the only one, so the domain may no longer exist; an empty map then
        // stands for it.
        const auto stored = defaults.storedDomain(QStringLiteral("Test")).value_or(QVariantMap());
        QVERIFY(!stored.contains(QStringLiteral("Quillhaven.MuteMusicWhileDictating")));
        QVERIFY(!stored.contains(QStringLiteral("Quillhaven.MuteSystemAudioWhileDictating")));
    }

    void tourFlag_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("value"); // empty: variable unset
        QTest::addColumn<bool>("forced");
        QTest::newRow("argument") << QStringList{"quillhaven", "-forceInteractiveTour"} << QString() << true;
        QTest::newRow("argument as --help lists it") << QStringList{"quillhaven", "--forceInteractiveTour"} << QString() << true;
        // The whole argument has to match; beginning with the flag's name is not enough.
        QTest::newRow("another argument") << QStringList{"quillhaven", "--forceInteractiveTourNow"} << QString() << false;
        // Surrounding whitespace and letter case do not matter, while the rows for 2 and on show
        // that not every common word or number for "yes" is accepted.
        QTest::newRow("yes with blanks") << QStringList{} << QStringLiteral(" YES\n") << true;
        QTest::newRow("true") << QStringList{} << QStringLiteral("true") << true;
        QTest::newRow("2") << QStringList{} << QStringLiteral("2") << false;
        QTest::newRow("on") << QStringList{} << QStringLiteral("on") << false;
        QTest::newRow("nothing") << QStringList{} << QString() << false;
    }

    void tourFlag()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, value);
        QFETCH(bool, forced);
        // Starts empty rather than as a copy of the real environment, so a variable set on the
        // developer's machine cannot change a row.
        QProcessEnvironment env;
        if (!value.isEmpty())
            env.insert(QStringLiteral("QUILLHAVEN_FORCE_INTERACTIVE_TOUR"), value);
        QCOMPARE(LaunchPreferences::forcesInteractiveTour(arguments, env), forced);
    }

    void tipsConfigureOnce()
    {
        // AppTips keeps its state in statics, so it is reset first to make the test independent of
        // earlier use in the process.
        AppTips::resetForTesting();
        AppTips::setHasFinishedTour(true); // ignored before configuration
        QVERIFY(!AppTips::hasFinishedTour());
        AppTips::configure(false);
        // A second configure leaves the state as it was: AppTips stays configured and the tour
        // still counts as unfinished.
        AppTips::configure(true);
        QVERIFY(AppTips::isConfigured());
        QVERIFY(!AppTips::hasFinishedTour());
    }
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(tst_LaunchPreferences)
#include "tst_LaunchPreferences.moc"
