// A user's first day after onboarding, in one run of the real quillhaven executable on a private
// desktop with openbox: a held dictation cancelled with Escape, a scratchpad note opened with its
// shortcut whose misspelt word is marked for assistive technology, an end and relaunch that keep
// the note and the dark look, then a calendar file added in the Meetings pane and notes taken by
// triple tap during its event, named after it. Each step is checked from the outside (AT-SPI,
// the X server, the files the application writes).

#include "DictationHarness.h"
#include "TestFiles.h"
#include "../input/X11TestInput.h"

#include "core/AppDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>
#include <QtTest>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);

// Bounds generous for a loaded two-core machine.
constexpr int kUiBoundMs = 15000;
constexpr int kStartBoundMs = 5000;
constexpr int kDeliveryBoundMs = 15000;
// The note is saved 2 s after the last key.
constexpr int kSaveBoundMs = 20000;
// A triple tap's notes: the models gate and the start of both tracks.
constexpr int kRecordingBoundMs = 60000;
constexpr int kStopBoundMs = 30000;

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class tst_FirstDayEndToEnd : public QObject {
    Q_OBJECT

    TestFiles m_files;
    std::unique_ptr<DictationHarness> m_harness;
    std::unique_ptr<QProcess> m_speakers;

    void typeText(const QString &text)
    {
        for (const QChar c : text) {
            const QByteArray key = c == u' ' ? QByteArrayLiteral("space") : QString(c).toLatin1();
            m_harness->input().xtestKey(key.constData(), true);
            m_harness->input().xtestKey(key.constData(), false);
        }
    }

    // The scratchpad panel once it is up, after its shortcut.
    std::optional<DictationHarness::XWindowInfo> openScratchpad()
    {
        m_harness->typeChord("Alt_L", "s");
        std::optional<DictationHarness::XWindowInfo> panel;
        waitUntil(
            [&] {
                panel = m_harness->topLevelWindow(QStringLiteral("Scratchpad"));
                return panel && panel->viewable;
            },
            kUiBoundMs);
        return panel && panel->viewable ? panel : std::nullopt;
    }

    bool scratchpadHoldsFocus(quint32 window) const
    {
        const quint32 focus = m_harness->inputFocusWindow();
        return focus == window || m_harness->topLevelOf(focus) == m_harness->topLevelOf(window);
    }

    QString meetingFolder() const
    {
        const QDir meetings(QDir(m_harness->dataDir()).filePath(QStringLiteral("Meetings")));
        for (const QString &name : meetings.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString folder = meetings.filePath(name);
            if (!QUuid::fromString(name).isNull()
                && readJson(QDir(folder).filePath(QStringLiteral("capture.json"))).value(QStringLiteral("stage")).toString()
                       == QStringLiteral("recording"))
                return folder;
        }
        return {};
    }

public:
    tst_FirstDayEndToEnd()
    {
        // A whole day: dictation, two launches and a meeting, on a loaded machine.
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "600000");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The scratchpad takes and gives back the keyboard through a window manager.
        if (qEnvironmentVariable("QUILLHAVEN_TEST_WM") != QLatin1String("openbox"))
            QSKIP("needs a window manager; runs as e2e/tst_FirstDayEndToEnd_openbox");
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        QCOMPARE(m_files.prepare(), QString());
    }

    void cleanup()
    {
        if (m_speakers) {
            m_speakers->kill();
            m_speakers->waitForFinished(5000);
            m_speakers.reset();
        }
        if (m_harness && (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUILLHAVEN_E2E_SHOW_LOG"))) {
            QStringList lines = m_harness->appLog().split(QLatin1Char('\n'));
            lines.removeIf([](const QString &line) { return line.contains(QLatin1String("engine_log")); });
            qWarning().noquote() << lines.mid(std::max<qsizetype>(0, lines.size() - 120)).join(QLatin1Char('\n'));
        }
        m_harness.reset();
    }

    void firstDayAfterOnboarding()
    {
        m_harness = std::make_unique<DictationHarness>();
        DictationHarness &h = *m_harness;
        QVERIFY2(h.input().isValid(), "XTest or XInput 2 is missing: cannot post keys as the user");
        QString clip;
        QCOMPARE(m_files.writeSpeechClip(3.0, &clip), QString());
        QString silence;
        QCOMPARE(m_files.writeSilence(300, &silence), QString());
        const QString prepared = h.prepare(m_files.model());
        QVERIFY2(prepared.isEmpty(), qPrintable(prepared));
        // A language the meeting transcription pack does not cover: meetings then run on the
        // dictation's model and need no download.
        QCOMPARE(h.setDictationLanguages({QStringLiteral("tr")}), QString());
        QCOMPARE(h.setSetting(QStringLiteral("Quillhaven.Appearance"), QStringLiteral("dark")), QString());
        QCOMPARE(h.setSetting(QStringLiteral("Quillhaven.Scratchpad.Shortcut"), QStringLiteral("115:2048")), QString());
        QCOMPARE(h.startApp(kApp), QString());
        QString error;
        const qint64 editor = h.startEditor(kEditor, {}, &error);
        QVERIFY2(editor > 0, qPrintable(error));
        QVERIFY2(waitUntil([&] { return h.editorFieldFocused(editor); }, kUiBoundMs), "the test editor does not hold the focus");

        // Morning: a dictation held, then Escape before the release: nothing arrives.
        h.pressDictationKey();
        QString recording;
        QVERIFY2(waitUntil(
                     [&] {
                         for (const RecordingFiles &r : h.recordings()) {
                             if (r.hasAudio)
                                 recording = r.id;
                         }
                         return !recording.isEmpty();
                     },
                     kStartBoundMs),
                 qPrintable(h.diagnoseNoRecording()));
        QVERIFY2(h.waitForDictationStream(kStartBoundMs), qPrintable(h.diagnoseNoRecording()));
        QCOMPARE(h.playIntoMicrophone(clip, 20000), QString());
        h.tapKey("Escape");
        const bool cancelled = waitUntil(
            [&] {
                for (const RecordingFiles &r : h.recordings()) {
                    if (r.id == recording && r.stage == QLatin1String("cancelled"))
                        return true;
                }
                return false;
            },
            kDeliveryBoundMs);
        h.releaseDictationKey();
        QVERIFY2(cancelled, "Escape with the dictation key held did not cancel the recording");
        // The release after the cancel must not start or finish anything.
        waitUntil([] { return false; }, 2000);
        QCOMPARE(h.editorText(editor), std::optional<QString>(QString()));
        QCOMPARE(h.history().value_or(QList<HistoryEntry>()).size(), 0);

        // A note in the scratchpad, its misspelt word marked for a screen reader too.
        std::optional<DictationHarness::XWindowInfo> panel = openScratchpad();
        QVERIFY2(panel, "the scratchpad's shortcut did not bring the panel up");
        QVERIFY2(waitUntil([&] { return scratchpadHoldsFocus(panel->id); }, kUiBoundMs), "the scratchpad did not take the keyboard");
        typeText(QStringLiteral("buy milk shoud "));
        QVERIFY2(waitUntil([&] { return scratchpadNotesHold(h.dataDir(), "buy milk shoud"); }, kSaveBoundMs), "the note was not saved");
        QStringList misspelt;
        QVERIFY2(waitUntil(
                     [&] {
                         misspelt = h.misspeltWords(QString());
                         return misspelt.contains(QStringLiteral("shoud"));
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("the misspelt word is not marked; marked: %1").arg(misspelt.join(u','))));
        QVERIFY2(!misspelt.contains(QStringLiteral("milk")), qPrintable(misspelt.join(u',')));

        // Quit with the scratchpad open (its panel only hides on a close) and launched again: the
        // note is still there and the scratchpad is dark.
        const std::optional<int> ended = h.terminateApp(kUiBoundMs);
        QVERIFY2(ended, qPrintable(QStringLiteral("the application did not quit with the scratchpad open\n") + h.appLogTail()));
        QCOMPARE(*ended, 0);
        QCOMPARE(h.startApp(kApp), QString());
        panel = openScratchpad();
        QVERIFY2(panel, "after the relaunch the scratchpad's shortcut did not bring the panel up");
        double lightness = -1;
        QVERIFY2(waitUntil(
                     [&] {
                         lightness = meanLightness(panel->id);
                         return lightness >= 0 && lightness < 0.3;
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("the relaunched scratchpad is not dark (mean lightness %1)").arg(lightness)));
        QVERIFY(scratchpadNotesHold(h.dataDir(), "buy milk shoud"));

        // Afternoon: the calendar connected from a file, then notes during its event.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto at = [&](int minutes) { return now.addSecs(minutes * 60).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); };
        const QString ics = m_files.filePath(QStringLiteral("work.ics"));
        {
            QFile file(ics);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\nBEGIN:VEVENT\r\nUID:standup-1\r\n"
                                      "DTSTART:%1\r\nDTEND:%2\r\nSUMMARY:Design review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                           .arg(at(-5), at(25))
                           .toUtf8());
        }
        QVERIFY2(h.pressAccessible(QStringLiteral("Settings"), kUiBoundMs), "no Settings row in the main window");
        QVERIFY2(h.pressAccessible(QStringLiteral("Data & Privacy"), kUiBoundMs), "no Data & Privacy tab in the settings");
        QVERIFY2(h.pressAccessible(QStringLiteral("Change Meetings settings"), kUiBoundMs), "no way to the Meetings settings");
        QVERIFY2(h.pressAccessible(QStringLiteral("Add a calendar file"), kUiBoundMs), "no way to add a calendar in the Meetings pane");
        QVERIFY2(h.setAccessibleText(QStringLiteral("Calendar file or folder"), ics, kUiBoundMs), "no path field in the dialog");
        QVERIFY2(h.pressAccessible(QStringLiteral("Add"), kUiBoundMs), "no Add button in the dialog");
        // The setting reaches the disk with the application's next save, which waits for the disk
        // (behind every other test's writes on a loaded machine).
        QStringList stored;
        QVERIFY2(waitUntil(
                     [&] {
                         const qh::AppDefaults defaults(h.settingsFile(), QStringLiteral("org.quillhaven.Quillhaven"));
                         stored = defaults.stringListValue(QStringLiteral("Quillhaven.Meetings.CalendarSources"));
                         return stored == QStringList{ics};
                     },
                     kStopBoundMs),
                 qPrintable(QStringLiteral("the calendar was not connected; stored sources: [%1]\n%2")
                                .arg(stored.join(QStringLiteral(", ")), h.appLogTail())));

        // Something plays into the speakers, as on a desktop: an idle null sink's monitor hands
        // out its first block only after its whole latency.
        m_speakers = std::make_unique<QProcess>();
        m_speakers->start(QStringLiteral("paplay"), {QStringLiteral("--device=speakers"), silence});
        QVERIFY2(m_speakers->waitForStarted(5000), "paplay did not start");
        h.tripleTapDictationKey();
        QString folder;
        QVERIFY2(waitUntil([&] { return !(folder = meetingFolder()).isEmpty(); }, kRecordingBoundMs),
                 "three taps did not start meeting notes");
        const auto record = [&] { return readJson(QDir(folder).filePath(QStringLiteral("meeting.json"))); };
        QVERIFY2(waitUntil([&] { return record().value(QStringLiteral("title")).toString() == QStringLiteral("Design review"); }, 20000),
                 qPrintable(QStringLiteral("the meeting was not named after its event\n") + QString::fromUtf8(QJsonDocument(record()).toJson())));
        // Three more taps stop the notes; notes this short and silent may be discarded at once.
        h.tripleTapDictationKey();
        const QString id = QFileInfo(folder).fileName();
        QVERIFY2(waitUntil(
                     [&] {
                         const QJsonObject j = readJson(QDir(folder).filePath(QStringLiteral("capture.json")));
                         return (j.value(QStringLiteral("stage")).toString() == QStringLiteral("stopped")
                                 && j.value(QStringLiteral("stopReason")).toString() == QStringLiteral("user"))
                                || h.appLog().contains(QStringLiteral("meeting_discarded_empty meeting=") + id, Qt::CaseInsensitive);
                     },
                     kStopBoundMs),
                 "three more taps did not stop the notes");
    }
};

QTEST_MAIN(tst_FirstDayEndToEnd)
#include "tst_FirstDayEndToEnd.moc"
