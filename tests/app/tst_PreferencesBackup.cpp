/*
 * Runs PreferencesBackup against real files in a temporary directory and compares what ends up in
 * the settings and in the backup file. A test first writes the files a launch would find, then
 * builds AppDefaults over the settings path and PreferencesBackup over that, since the state found
 * on disk is part of what is tested. From there launchRestore(), save() or changed values drive
 * it, and the result is read back through AppDefaults, PreferencesHealth or the file itself.
 * Delays run on a ManualClock, so a test states exactly when a save or a check falls due.
 */
#include "system/settings/BinaryPropertyList.h"
#include "system/settings/PreferencesBackup.h"
#include "system/updates/UpdateSettings.h"
#include "shell/PreferencesHealth.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/SettingsFormat.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// Goes both to AppDefaults and to launchRestore(), so that the two speak of the same stored
// domain.
const QString domain = QStringLiteral("Test");

// Handed to registerDefaults() and to the PreferencesBackup constructor alike, so both agree on
// what counts as unchanged. Tests that expect a key in the backup must store something else than
// these values: ShowInDock set to true is left out, set to false it is kept.
QVariantMap codeDefaults()
{
    return {{QStringLiteral("Quillhaven.ShowInDock"), true}, {QStringLiteral("Quillhaven.Style.global"), QStringLiteral("casual")}};
}

// The modification time is an input here, because the launch weighs it against the backup's
// savedAt. A failed QVERIFY leaves only this helper: the failure is recorded, but the calling test
// runs on.
void writeSettingsFile(const QString &path, const QVariantMap &values, const QDateTime &modified)
{
    QSettings::SettingsMap map;
    for (auto it = values.begin(); it != values.end(); ++it)
        map.insert(it.key(), it.value());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(detail::writeTypedJsonSettings(map));
    f.close();
    // The time is set on a second opening, after close() has put the content on disk; bytes
    // written later would move the time to now. ReadWrite keeps the content, where WriteOnly alone
    // would truncate it.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

// The file is complete once this returns, as the QFile closes itself at the end of the scope.
void writeBackup(const QString &path, const PreferencesBackup::Snapshot &snapshot)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(PreferencesBackup::encodeBackup(snapshot).value());
}

QVariantMap backupValues(const QString &path)
{
    const auto snapshot = PreferencesBackup::readBackup(path);
    // The marker key sets an unreadable file apart from a valid backup with no values. Looking up
    // a real key finds nothing in either case.
    return snapshot ? snapshot->values : QVariantMap{{QStringLiteral("<unreadable>"), true}};
}

} // namespace

// Tests that build a PreferencesBackup declare it after the clock, the health object and the
// defaults. Locals are destroyed in reverse, so the objects it was constructed with outlive it;
// keep that order in new tests.
class tst_PreferencesBackup : public QObject {
    Q_OBJECT
private:
    // One directory serves the whole run, so files outlast the test that wrote them unless init()
    // removes them.
    QTemporaryDir m_dir;
    QString settings() const { return m_dir.filePath(QStringLiteral("Test.conf")); }
    QString backupFile() const { return m_dir.filePath(PreferencesBackup::fileName); }
    // No test passes this path to PreferencesBackup. It is expected to find the file by itself,
    // beside the backup file.
    QString legacyFile() const { return m_dir.filePath(QStringLiteral("Preferences.plist")); }
    // 2023-11-14T22:13:20Z, a whole second. Tests add milliseconds to it, so which file is newer
    // does not depend on when they run.
    const QDateTime fileTime = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the files of the one before. Other files, such as copy.conf, stay, but writeSettingsFile()
    // truncates them when they are used again.
    void init()
    {
        QFile::remove(settings());
        QFile::remove(backupFile());
        QFile::remove(legacyFile());
    }

    void valuesEqual_data()
    {
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("both absent") << QVariant() << QVariant() << true;
        // A stored zero is still a value and must not pass for a missing key.
        QTest::newRow("absent and present") << QVariant() << QVariant(0) << false;
        QTest::newRow("int and 64-bit int") << QVariant(1) << QVariant(qint64(1)) << true;
        // Lists compare by content, whatever the container type. backupIsTypedJson() relies on
        // this function for its own string list.
        QTest::newRow("string list and list") << QVariant(QStringList{"a"}) << QVariant(QVariantList{"a"}) << true;
        QTest::newRow("different strings") << QVariant(QStringLiteral("a")) << QVariant(QStringLiteral("b")) << false;
    }

    void valuesEqual()
    {
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(bool, equal);
        QCOMPARE(PreferencesBackup::valuesEqual(a, b), equal);
    }

    // Changes at 0, 100 and 200 ms each restart a 300 ms wait, so the save comes at 500 ms. The
    // 299 ms step stops at 499 ms; a wait counted from the first change would have ended at 300 ms
    // and failed the zero count.
    void burstOfChangesSavesOnce()
    {
        ManualClock clock;
        PreferencesHealth health;
        AppDefaults defaults(settings(), domain);
        defaults.registerDefaults(codeDefaults());
        PreferencesBackup backup(defaults, backupFile(), codeDefaults(), health, clock);
        // This save comes before the spy exists and is not counted; only saves caused by the
        // observed changes are.
        backup.save();
        backup.beginObserving();
        QSignalSpy saves(&backup, &PreferencesBackup::saveQueued);
        defaults.setValue(QStringLiteral("Quillhaven.Style.global"), QStringLiteral("a"));
        clock.advance(100ms);
        defaults.setValue(QStringLiteral("Quillhaven.Style.global"), QStringLiteral("b"));
        clock.advance(100ms);
        defaults.setValue(QStringLiteral("Quillhaven.Style.global"), QStringLiteral("c"));
        clock.advance(299ms);
        QCOMPARE(saves.count(), 0);
        clock.advance(1ms);
        QCOMPARE(saves.count(), 1);
        // The signal says that a save is queued, so the file is read only after flush().
        backup.flush();
        QCOMPARE(backupValues(backupFile()).value(QStringLiteral("Quillhaven.Style.global")).toString(), QStringLiteral("c"));
    }

    void onlyNonDefaultBackedUpValuesAreKept()
    {
        ManualClock clock;
        PreferencesHealth health;
        AppDefaults defaults(settings(), domain);
        defaults.registerDefaults(codeDefaults());
        PreferencesBackup backup(defaults, backupFile(), codeDefaults(), health, clock);
        defaults.setValue(QStringLiteral("Quillhaven.ShowInDock"), false);
        // codeDefaults() has no entry for this key, so false is no default here and has to be
        // kept.
        defaults.setValue(updates::UpdateSettings::automaticallyChecksKey, false);
        defaults.setValue(QStringLiteral("ShortcutRecorder.binding"), QStringLiteral("x"));
        // Secrets never reach our own file, whoever stored them under an application key.
        defaults.setValue(QStringLiteral("Quillhaven.AccessToken"), QStringLiteral("secret-value"));
        // With no save() and no beginObserving() before it, flush() alone has to bring the current
        // values into the file.
        backup.flush();
        QVariantMap values = backupValues(backupFile());
        QVERIFY(values.contains(QStringLiteral("Quillhaven.ShowInDock")));
        QVERIFY(values.contains(updates::UpdateSettings::automaticallyChecksKey));
        QVERIFY(!values.contains(QStringLiteral("ShortcutRecorder.binding")));
        QVERIFY(!values.contains(QStringLiteral("Quillhaven.AccessToken")));
        // The bytes are searched as well, since the missing key would not show the value stored
        // elsewhere in the file.
        QFile raw(backupFile());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(!raw.readAll().contains("secret-value"));

        defaults.setValue(QStringLiteral("Quillhaven.ShowInDock"), true); // back to its default
        backup.flush();
        QVERIFY(!backupValues(backupFile()).contains(QStringLiteral("Quillhaven.ShowInDock")));
    }

    // A backup without pending keys has to be clearly newer than the settings file: 1.5 s changes
    // nothing, 2.5 s brings "formal" back. With pending keys the stored value decides: "casual"
    // still equals the base, so the backup's value is applied again, while "friendly" was chosen
    // since and stays.
    void readableLaunchRestore_data()
    {
        QTest::addColumn<int>("backupLaterMs");
        QTest::addColumn<bool>("withPendingKeys");
        QTest::addColumn<QString>("storedStyle");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("styleAfter");
        using K = PreferencesBackup::LaunchOutcome::Kind;
        QTest::newRow("backup 1.5 s newer: nothing") << 1500 << false << "casual" << int(K::Unchanged) << "casual";
        QTest::newRow("backup 2.5 s newer: written again") << 2500 << false << "casual" << int(K::SavedAgain) << "formal";
        QTest::newRow("pending, unchanged since: re-applied") << 2500 << true << "casual" << int(K::SavedAgain) << "formal";
        QTest::newRow("pending, changed since: kept") << 2500 << true << "friendly" << int(K::Unchanged) << "friendly";
    }

    void readableLaunchRestore()
    {
        QFETCH(int, backupLaterMs);
        QFETCH(bool, withPendingKeys);
        QFETCH(QString, storedStyle);
        QFETCH(int, outcome);
        QFETCH(QString, styleAfter);
        const QString style = QStringLiteral("Quillhaven.Style.global");
        writeSettingsFile(settings(), {{style, storedStyle}, {QStringLiteral("Quillhaven.Other"), 1}}, fileTime);
        // The last two fields are pendingKeys and pendingBase. The empty braces leave pendingKeys
        // as an optional without a value, which is not the same as an empty set.
        PreferencesBackup::Snapshot snapshot{{{style, QStringLiteral("formal")}}, fileTime.addMSecs(backupLaterMs), {}, {}};
        if (withPendingKeys)
            snapshot.pendingKeys = QSet<QString>{style}; // base: the code default
        writeBackup(backupFile(), snapshot);

        ManualClock clock;
        PreferencesHealth health;
        AppDefaults defaults(settings(), domain);
        defaults.registerDefaults(codeDefaults());
        PreferencesBackup backup(defaults, backupFile(), codeDefaults(), health, clock);
        const auto result = backup.launchRestore({StoredPreferencesStatus::Kind::Read, 2}, domain, settings());
        QCOMPARE(int(result.kind), outcome);
        QCOMPARE(defaults.stringValue(style), styleAfter);
    }

    // The margin of the readable case does not help the backup here: a settings file only 1 s
    // newer already wins. On equal dates the backup is taken.
    void unreadableLaunchSetsTheFileAsideAndSavesAgain_data()
    {
        QTest::addColumn<int>("fileNewerMs");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("style");
        QTest::newRow("settings file newer") << 1000 << "preferences_file" << "fromFile";
        QTest::newRow("equal dates: backup wins") << 0 << "backup" << "fromBackup";
    }

    // Our own domain no longer parses: it is kept aside, the newer of our copy and the readable
    // file goes back into the domain and is saved, and nothing stays wrong for the next launch.
    void unreadableLaunchSetsTheFileAsideAndSavesAgain()
    {
        QFETCH(int, fileNewerMs);
        QFETCH(QString, source);
        QFETCH(QString, style);
        const QString key = QStringLiteral("Quillhaven.Style.global");
        // Our own domain cannot be read; the readable copy stands for the file the system keeps.
        QFile junk(settings());
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(100, '#'));
        junk.close();
        const QString readableCopy = m_dir.filePath(QStringLiteral("copy.conf"));
        writeSettingsFile(readableCopy, {{key, QStringLiteral("fromFile")}}, fileTime.addMSecs(fileNewerMs));
        writeBackup(backupFile(), {{{key, QStringLiteral("fromBackup")}}, fileTime, QSet<QString>{}, {}});

        ManualClock clock;
        PreferencesHealth health;
        // The junk has to be on disk by now: the constructor reads it and sets it aside, as the
        // check of setAsideFile() before launchRestore() shows.
        AppDefaults defaults(settings(), domain);
        defaults.registerDefaults(codeDefaults());
        PreferencesBackup backup(defaults, backupFile(), codeDefaults(), health, clock);
        QVERIFY(defaults.setAsideFile());
        const auto result = backup.launchRestore({StoredPreferencesStatus::Kind::Unreadable, 0}, domain, readableCopy);
        QCOMPARE(int(result.kind), int(PreferencesBackup::LaunchOutcome::Kind::RestoredAndSaved));
        QCOMPARE(PreferencesBackup::toRawValue(result.source), source);
        QCOMPARE(defaults.stringValue(key), style);
        QVERIFY(health.canSave());
        QCOMPARE(health.setAsideFile(), defaults.setAsideFile());
        QCOMPARE(health.settingsFile(), readableCopy);
        QFile aside(*defaults.setAsideFile());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray(100, '#'));
        // Stands for the next launch. No defaults are registered on it, so the style can only come
        // from the stored domain.
        AppDefaults next(settings(), domain);
        QVERIFY(!next.setAsideFile());
        QCOMPARE(next.storedString(key, domain), std::optional<QString>(style));
    }

    // The JSON is valid and holds a value, yet the whole backup is refused: launchRestore() ranks
    // the copies by date, and this one has none.
    void backupWithoutSavedAtIsIgnored()
    {
        QFile f(backupFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"values": {"Quillhaven.X": 1}})");
        f.close();
        QVERIFY(!PreferencesBackup::readBackup(backupFile()).has_value());
    }

    // The copy is the settings file's own typed JSON, and reads back as it was written.
    void backupIsTypedJson()
    {
        // The odd 1234 ms show that milliseconds survive: 22:13:20 plus 1.234 s is written as
        // 22:13:21.234Z.
        const QDateTime savedAt = fileTime.addMSecs(1234);
        const QVariantMap values{{QStringLiteral("Quillhaven.Style.global"), QStringLiteral("formal")},
                                 {QStringLiteral("Quillhaven.Count"), 3},
                                 {QStringLiteral("Quillhaven.Apps"), QStringList{QStringLiteral("a"), QStringLiteral("b")}}};
        writeBackup(backupFile(), {values, savedAt, QSet<QString>{QStringLiteral("Quillhaven.Count")},
                                   {{QStringLiteral("Quillhaven.Count"), 2}}});
        QFile f(backupFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY2(bytes.startsWith('{') && bytes.contains(R"("savedAt": "2023-11-14T22:13:21.234Z")"), bytes.constData());
        const auto read = PreferencesBackup::readBackup(backupFile());
        QVERIFY(read);
        QCOMPARE(read->savedAt, savedAt);
        // The loop below visits only the keys that were written, so an extra key in the file would
        // show up here alone.
        QCOMPARE(read->values.size(), values.size());
        for (auto it = values.begin(); it != values.end(); ++it)
            QVERIFY2(PreferencesBackup::valuesEqual(read->values.value(it.key()), it.value()), qPrintable(it.key()));
        QCOMPARE(read->pendingKeys, std::optional<QSet<QString>>(QSet<QString>{QStringLiteral("Quillhaven.Count")}));
        QCOMPARE(read->pendingBase.value(QStringLiteral("Quillhaven.Count")).toInt(), 2);
    }

    // An earlier version's "Preferences.plist" is what the launch restores from while no copy of
    // ours exists; the first save writes ours and the old file goes, so it serves one launch.
    void earlierPlistCopyServesOnce()
    {
        const QString key = QStringLiteral("Quillhaven.Style.global");
        QFile junk(settings());
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(100, '#'));
        junk.close();
        QFile plist(legacyFile());
        QVERIFY(plist.open(QIODevice::WriteOnly));
        plist.write(BinaryPropertyList::encode(QVariantMap{{QStringLiteral("savedAt"), fileTime},
                                                           {QStringLiteral("values"), QVariantMap{{key, QStringLiteral("formal")}}}})
                        .value());
        plist.close();

        ManualClock clock;
        PreferencesHealth health;
        AppDefaults defaults(settings(), domain);
        defaults.registerDefaults(codeDefaults());
        PreferencesBackup backup(defaults, backupFile(), codeDefaults(), health, clock);
        // missing.conf is not created by any test, so no readable settings file competes and the
        // old copy is the one source left.
        const auto result = backup.launchRestore({StoredPreferencesStatus::Kind::Unreadable, 0}, domain,
                                                 m_dir.filePath(QStringLiteral("missing.conf")));
        QCOMPARE(int(result.kind), int(PreferencesBackup::LaunchOutcome::Kind::RestoredAndSaved));
        QCOMPARE(defaults.stringValue(key), QStringLiteral("formal"));
        backup.save();
        backup.flush();
        QCOMPARE(backupValues(backupFile()).value(key).toString(), QStringLiteral("formal"));
        QVERIFY(!QFile::exists(legacyFile()));
    }

    void verificationCoversSavesAndRaisesAlarm()
    {
        ManualClock clock;
        PreferencesHealth health;
        AppDefaults defaults(settings(), domain);
        defaults.registerDefaults(codeDefaults());
        // The view of the settings file that the checks compare with; it never receives our changes.
        const QString systemView = m_dir.filePath(QStringLiteral("system.conf"));
        writeSettingsFile(systemView, {}, fileTime);
        PreferencesBackup backup(defaults, backupFile(), codeDefaults(), health, clock);
        // The path of the view is passed here and not to the constructor, so the later checks
        // depend on this call.
        backup.launchRestore({StoredPreferencesStatus::Kind::Absent, 0}, domain, systemView);
        backup.save();
        backup.beginObserving();

        // A check falls due 5 s after a save. The first save is at 300 ms, its check would come at
        // 5300 ms; the second save at 3600 ms moves it to 8600 ms. The steps below stop at 8500
        // ms, then reach 8600 ms.
        defaults.setValue(QStringLiteral("Quillhaven.Style.global"), QStringLiteral("formal"));
        clock.advance(300ms);
        clock.advance(3s);
        defaults.setValue(QStringLiteral("Quillhaven.ShowInDock"), false);
        clock.advance(300ms);
        clock.advance(4900ms);
        // Delivers a result that may be waiting in the event loop, so the zero below does not
        // merely mean that it has not arrived yet.
        QCoreApplication::processEvents();
        QCOMPARE(health.failedChecks(), 0); // pushed back by the second save
        clock.advance(100ms);
        QTRY_COMPARE(health.failedChecks(), 1); // one check for both saves
        QVERIFY(health.canSave());

        // One failed check leaves canSave() true; the second in a row raises the alarm. Both
        // changed keys are then pending, as the view holds neither.
        defaults.setValue(QStringLiteral("Quillhaven.Style.global"), QStringLiteral("friendly"));
        clock.advance(300ms);
        clock.advance(5s);
        QTRY_VERIFY(!health.canSave());
        backup.flush();
        QCOMPARE(PreferencesBackup::readBackup(backupFile())->pendingKeys.value_or(QSet<QString>()),
                 (QSet<QString>{QStringLiteral("Quillhaven.ShowInDock"), QStringLiteral("Quillhaven.Style.global")}));

        // The file catches up; the next activation re-checks and clears the alarm.
        writeSettingsFile(systemView,
                          {{QStringLiteral("Quillhaven.Style.global"), QStringLiteral("friendly")},
                           {QStringLiteral("Quillhaven.ShowInDock"), false}},
                          fileTime);
        // The clock has not moved since the check that raised the alarm, and the re-check must run
        // all the same.
        backup.applicationDidBecomeActive(clock.wallNow());
        QTRY_VERIFY(health.canSave());
        defaults.setValue(QStringLiteral("Quillhaven.WidgetEdge"), QStringLiteral("top"));
        backup.flush(); // the next write carries no pending keys
        // The fallback holds a key on purpose: a backup without any pending set would fail here,
        // and only a set that is present and empty passes.
        QCOMPARE(PreferencesBackup::readBackup(backupFile())->pendingKeys.value_or(QSet<QString>{QStringLiteral("x")}),
                 QSet<QString>());
    }

    // While settings are not saved each activation re-checks, at most once a minute. A wall clock
    // set back (corrected after running ahead) puts the last check in the future: that is no
    // check "less than a minute ago", so the re-checks go on rather than stop until the clock
    // has caught up with it.
    void activationRechecksAfterTheClockWasSetBack()
    {
        ManualClock clock;
        PreferencesHealth health;
        AppDefaults defaults(settings(), domain);
        defaults.registerDefaults(codeDefaults());
        const QString systemView = m_dir.filePath(QStringLiteral("behind.conf"));
        writeSettingsFile(systemView, {}, fileTime);
        PreferencesBackup backup(defaults, backupFile(), codeDefaults(), health, clock);
        backup.launchRestore({StoredPreferencesStatus::Kind::Absent, 0}, domain, systemView);
        backup.save();
        backup.beginObserving();
        // Two rounds of a save and a failed check raise the alarm. The values differ so that each
        // round is a real change.
        for (const QString &style : {QStringLiteral("formal"), QStringLiteral("friendly")}) {
            defaults.setValue(QStringLiteral("Quillhaven.Style.global"), style);
            clock.advance(300ms);
            clock.advance(5s);
        }
        QTRY_VERIFY(!health.canSave());

        const QDateTime ahead = clock.wallNow();
        backup.applicationDidBecomeActive(ahead); // the file is still behind: the alarm stays
        // Waits until the third check has failed against the old content. Rewriting the file
        // earlier could let that check pass and clear the alarm too soon.
        QTRY_COMPARE(health.failedChecks(), 3);
        writeSettingsFile(systemView, {{QStringLiteral("Quillhaven.Style.global"), QStringLiteral("friendly")}}, fileTime);
        // An hour before the last check, the elapsed time is -3600 s. That is below a minute as a
        // number but must not count as recent.
        backup.applicationDidBecomeActive(ahead.addSecs(-3600));
        QTRY_VERIFY(health.canSave());
    }
};

// No widget is built here, so a QCoreApplication is enough; the QTRY_ macros still need its event
// loop. The moc output is included below because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(tst_PreferencesBackup)
#include "tst_PreferencesBackup.moc"
