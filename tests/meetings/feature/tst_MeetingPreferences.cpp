/*
 * Checks how meeting preferences are read from, written to and re-read from a settings store,
 * using Qt Test. Each test gets an empty store in its own temporary folder and builds a
 * MeetingPreferences over it. Some tests write raw keys through the store and look at what the
 * getters return; others call the setters and look at what lands in the store. A second object
 * built over the same store stands for the next start of the application, since it knows nothing
 * of the values assigned to the first.
 */
#include "core/AppDefaults.h"
#include "meetings/feature/MeetingPreferences.h"

#include <QtTest>

using namespace qh;

class tst_MeetingPreferences : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after the folder so that it is also destroyed before it, the same order init()
    // follows by hand.
    std::unique_ptr<AppDefaults> m_defaults;

    // Full name of a stored key, for tests that go past the getters and setters and touch the
    // store directly.
    static QString key(const char *name) { return MeetingPreferences::prefix + QLatin1String(name); }

private Q_SLOTS:
    void init()
    {
        // The last test's settings go before their folder: saving on the way out would make it again.
        m_defaults.reset();
        // Qt Test calls init() before each test function and before each data row, so a value
        // stored by one row can't reach the next.
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("prefs.conf")), QStringLiteral("Tests"));
    }

    void freshInstallation()
    {
        // Nothing has been stored yet, so each getter below has to fall back to its default.
        MeetingPreferences p(*m_defaults);
        QVERIFY(p.suggestionsEnabled());
        QCOMPARE(p.whenDetected(), MeetingDetector::WhenDetected::Ask);
        QVERIFY(p.stopWhenCallEnds());
        QCOMPARE(p.maximumDuration(), 10800.0);
        QVERIFY(!p.calendarEnabled());
        QCOMPARE(p.reminderLead(), 60.0);
        QVERIFY(p.notesWithAI());
        QCOMPARE(p.notesLanguage(), QStringLiteral("auto"));
        QCOMPARE(p.notesInstructions(), QString());
        QVERIFY(p.opensNotepad() && !p.notepadPinned() && p.notepadDocked() && p.voiceProfileEnabled());
        QVERIFY(!p.hidesFromScreenSharing() && p.tripleTapStartsNotes() && p.showsNextMeeting() && !p.systemAudioConfirmed());
        QCOMPARE(p.promptStats(), MeetingDetector::Stats{});
        QVERIFY(p.introductionDue());
    }

    // Stored values the feature does not offer, or of another type, read as the default.
    void storedValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("read");
        // 5400 seconds (1.5 h) is a valid number but not an offered length, so it reads as 10800
        // (3 h); 14400 (4 h) in the next row is offered and comes back unchanged.
        QTest::newRow("maximum 5400") << "MaximumDuration" << QVariant(5400.0) << QVariant(10800.0);
        QTest::newRow("maximum 4 h") << "MaximumDuration" << QVariant(14400.0) << QVariant(14400.0);
        QTest::newRow("maximum as text") << "MaximumDuration" << QVariant(QStringLiteral("7200")) << QVariant(10800.0);
        // Zero is a real choice here and must not be mistaken for a missing value, which would
        // read as 60.
        QTest::newRow("lead 0 stays") << "ReminderLead" << QVariant(0.0) << QVariant(0.0);
        QTest::newRow("lead 90") << "ReminderLead" << QVariant(90.0) << QVariant(60.0);
        QTest::newRow("Start with a capital") << "WhenDetected" << QVariant(QStringLiteral("Start")) << QVariant(QStringLiteral("ask"));
        QTest::newRow("start") << "WhenDetected" << QVariant(QStringLiteral("start")) << QVariant(QStringLiteral("start"));
        // Converting the text "false" to a boolean would give false; the expected true shows that
        // the stored type is checked first.
        QTest::newRow("boolean as text") << "StopWhenCallEnds" << QVariant(QStringLiteral("false")) << QVariant(true);
        QTest::newRow("boolean") << "StopWhenCallEnds" << QVariant(false) << QVariant(false);
    }
    void storedValues()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, read);
        // Stored before the object is built, so the constructor alone has to pick it up, without
        // reload().
        m_defaults->setValue(MeetingPreferences::prefix + name, stored);
        MeetingPreferences p(*m_defaults);
        QVariant actual;
        // A name without a branch of its own ends at stopWhenCallEnds(), so a row for another key
        // needs a new branch.
        if (name == QStringLiteral("MaximumDuration"))
            actual = p.maximumDuration();
        else if (name == QStringLiteral("ReminderLead"))
            actual = p.reminderLead();
        else if (name == QStringLiteral("WhenDetected"))
            actual = MeetingDetector::rawValue(p.whenDetected());
        else
            actual = p.stopWhenCallEnds();
        QCOMPARE(actual, read);
    }

    void assignmentsWriteUnvalidated()
    {
        MeetingPreferences p(*m_defaults);
        QSignalSpy changed(&p, &MeetingPreferences::changed);
        // 5400 would be refused when read from the store, yet the setter keeps it in the object
        // and stores it as given.
        p.setMaximumDuration(5400);
        QCOMPARE(p.maximumDuration(), 5400.0);
        QCOMPARE(m_defaults->value(key("MaximumDuration")).toDouble(), 5400.0);
        p.setWhenDetected(MeetingDetector::WhenDetected::Start);
        QCOMPARE(m_defaults->value(key("WhenDetected")).toString(), QStringLiteral("start"));
        // One signal for each of the two setter calls.
        QCOMPARE(changed.count(), 2);
        // A new object has only the stored 5400 to go by, so it validates it and gets 10800.
        QCOMPARE(MeetingPreferences(*m_defaults).maximumDuration(), 10800.0);
    }

    // The feature reads the settings again whenever a meetings key changes (the settings window
    // writes them): a value assigned here and stored as assigned stays until the next start, and
    // so does it when another key changes.
    void rereadingKeepsAssignedValues()
    {
        MeetingPreferences p(*m_defaults);
        p.setMaximumDuration(5400);
        p.setReminderLead(90);
        // The store holds exactly what was assigned, so neither 5400 nor 90 is replaced by its
        // default.
        p.reload();
        QCOMPARE(p.maximumDuration(), 5400.0);
        QCOMPARE(p.reminderLead(), 90.0);
        // Goes straight to the store, so p learns of it only through the reload() that follows.
        m_defaults->setValue(key("CalendarEnabled"), true);
        p.reload();
        QVERIFY(p.calendarEnabled());
        QCOMPARE(p.maximumDuration(), 5400.0);
        QCOMPARE(p.reminderLead(), 90.0);
        // Written elsewhere, a value the feature does not offer reads as the default.
        m_defaults->setValue(key("MaximumDuration"), 5000.0);
        p.reload();
        QCOMPARE(p.maximumDuration(), 10800.0);
    }

    void systemAudioKeepsTheFirstDate()
    {
        MeetingPreferences p(*m_defaults);
        // A fixed time in whole seconds and UTC, so it survives being stored as ISO text and
        // compares equal when parsed back.
        const QDateTime first = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        p.confirmSystemAudio(first);
        // A confirmation one day later must leave the stored date alone.
        p.confirmSystemAudio(first.addDays(1));
        QVERIFY(p.systemAudioConfirmed());
        QCOMPARE(QDateTime::fromString(m_defaults->value(MeetingPreferences::systemAudioConfirmedKey).toString(), Qt::ISODateWithMs), first);
        QVERIFY(MeetingPreferences(*m_defaults).systemAudioConfirmed());
    }

    void promptStats()
    {
        // Stored statistics that can't be parsed give empty ones, and a later setPromptStats()
        // still takes effect.
        m_defaults->setValue(MeetingPreferences::promptStatsKey, QByteArray("{not json"));
        MeetingPreferences p(*m_defaults);
        QCOMPARE(p.promptStats(), MeetingDetector::Stats{});
        MeetingDetector::Stats stats;
        stats.consecutiveDismissals = 2;
        stats.everRecorded = true;
        p.setPromptStats(stats);
        QCOMPARE(p.promptStats(), stats);
    }

    void coordinatorSettings()
    {
        MeetingPreferences p(*m_defaults);
        p.setSuggestionsEnabled(false);
        const auto s = p.coordinatorSettings({QStringLiteral("de")});
        QVERIFY(!s.detectionEnabled);
        // True although system audio was never confirmed in this store, so the setting doesn't
        // depend on systemAudioConfirmed().
        QVERIFY(s.capturesSystemAudio);
        // The languages come from the argument, while the maximum length is the preference's own
        // default.
        QCOMPARE(s.languages, QStringList{QStringLiteral("de")});
        QCOMPARE(s.maximumLength, 10800.0);
    }
};

// Runs on QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_MeetingPreferences)
#include "tst_MeetingPreferences.moc"
