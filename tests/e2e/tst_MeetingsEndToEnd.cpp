// Meeting notes as a user meets them: the real quillhaven executable on the private desktop of
// scripts/test-env with "Quillhaven.Meetings.WhenDetected" set to "start", and the stand-in call
// application recording from the virtual microphone. Checked from the outside: the meeting's
// folder ("capture.json", "segments.ndjson"), the test editor's field through AT-SPI and the
// application's log. A stand-in login manager on a private system bus announces sleep.

#include "DictationHarness.h"
#include "ShowingElements.h"
#include "TestFiles.h"
#include "TestStep.h"
#include "TrayMenu.h"
#include "../input/X11TestInput.h"
#include "../meetings/SmallFilesystem.h"

#include "aiservice/StandInAiService.h"
#include "core/AppDefaults.h"
#include "modelgen/ModelGen.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDataStream>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <mutex>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
const QString kCallApp = QStringLiteral(QUILLHAVEN_TEST_CALLAPP);

// Detection (holders, the call window read), the 10 s countdown and a start, on a loaded machine.
constexpr int kRecordingBoundMs = 60000;
// The end of the call: its application's exit, the finishing card's seconds and the stop.
constexpr int kStopBoundMs = 30000;
// After the stop, the live transcription drains its queue before the hand-over; on a loaded
// machine the generated model takes its time over the last segments.
constexpr int kHandOverBoundMs = 240000;
// Processing after the hand-over: assembly, the notes request and the audio compression.
constexpr int kProcessedBoundMs = 300000;

// The login manager on the private system bus: hands out inhibitor locks (a pipe's write end)
// and keeps the read end of each, so the test sees when the application lets a lock go.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
    Q_PROPERTY(bool LidClosed READ lidClosed)
public:
    bool lidClosed() const { return false; }

    // The read end of the newest lock taken for `what` in `mode`, or -1.
    int lockFor(const QString &what, const QString &mode) const
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_locks.crbegin(); it != m_locks.crend(); ++it) {
            if (it->what == what && it->mode == mode)
                return it->readEnd;
        }
        return -1;
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        Q_UNUSED(who);
        Q_UNUSED(why);
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        {
            std::lock_guard lock(m_mutex);
            m_locks.push_back({what, mode, fds[0]});
        }
        QDBusUnixFileDescriptor handed(fds[1]);
        ::close(fds[1]);
        return handed;
    }

private:
    struct Lock {
        QString what;
        QString mode;
        int readEnd = -1;
    };
    mutable std::mutex m_mutex;
    std::vector<Lock> m_locks;
};

bool lockReleased(int readEnd)
{
    pollfd p{readEnd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The keys of "segments.ndjson" whose last line is a pending record with at least `attempts`
// attempts: segments whose transcription was under way when the application went.
QStringList interruptedSegments(const QString &folder, int attempts)
{
    QFile file(QDir(folder).filePath(QStringLiteral("segments.ndjson")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, QJsonObject> last;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.contains(QStringLiteral("key")))
            last.insert(record.value(QStringLiteral("key")).toString(), record);
    }
    QStringList keys;
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        if (it->value(QStringLiteral("status")).toString() == QStringLiteral("pending")
            && it->value(QStringLiteral("attempts")).toInt() >= attempts)
            keys << it.key();
    }
    return keys;
}

} // namespace

class tst_MeetingsEndToEnd : public QObject {
    Q_OBJECT

    TestFiles m_files;
    QString m_model;
    QString m_clip;
    std::unique_ptr<DictationHarness> m_harness;
    std::unique_ptr<QProcess> m_call;
    std::unique_ptr<QProcess> m_otherSide;
    QString m_silence;
    bool m_offeredAsPrompt = false;

    QString meetingsDir() const { return QDir(m_harness->dataDir()).filePath(QStringLiteral("Meetings")); }

    QStringList meetingFolders() const
    {
        QStringList folders;
        for (const QString &name : QDir(meetingsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!QUuid::fromString(name).isNull())
                folders << QDir(meetingsDir()).filePath(name);
        }
        return folders;
    }

    // The log names a meeting by its id in lower case; the folder's name may be upper case.
    bool handedOver(const QString &id) const
    {
        return m_harness->appLog().contains(QStringLiteral("meeting_handed_over meeting=") + id, Qt::CaseInsensitive);
    }

    QJsonObject journal(const QString &folder) const { return readJson(QDir(folder).filePath(QStringLiteral("capture.json"))); }

    // The frames written so far: the journal counts a segment's frames only when it closes,
    // while the 16-bit mono files grow as the audio arrives.
    static qint64 writtenFrames(const QString &folder, const QString &track)
    {
        qint64 frames = 0;
        const QDir dir(folder);
        for (const QFileInfo &file : dir.entryInfoList({track + QStringLiteral("-*.wav")}, QDir::Files))
            frames += std::max<qint64>(0, (file.size() - 44) / 2);
        return frames;
    }

    static qint64 trackFrames(const QJsonObject &journal, const QString &track)
    {
        qint64 frames = 0;
        for (const auto &s : journal.value(QStringLiteral("segments")).toArray()) {
            if (s.toObject().value(QStringLiteral("track")).toString() == track)
                frames += s.toObject().value(QStringLiteral("frames")).toInteger();
        }
        return frames;
    }

    // Something plays into the speakers, as on a desktop: an idle null sink's monitor hands out
    // its first block only after its whole latency, which no real output does.
    void playSilenceIntoSpeakers()
    {
        m_otherSide = std::make_unique<QProcess>();
        m_otherSide->start(QStringLiteral("paplay"), {QStringLiteral("--device=speakers"), m_silence});
        QVERIFY2(m_otherSide->waitForStarted(5000), "paplay did not start");
    }

    void startCall()
    {
        // The other side of the call plays into the speakers.
        STEP(playSilenceIntoSpeakers());
        m_call = std::make_unique<QProcess>();
        m_call->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_call->start(kCallApp, {QStringLiteral("--app-id"), QStringLiteral("ringcentral")});
        QVERIFY2(m_call->waitForStarted(10000), "the stand-in call application did not start");
        QVERIFY2(waitUntil([&] { return m_call->canReadLine() && m_call->readLine().trimmed() == "ready"; }, 20000),
                 "the stand-in call application never said it was ready");
    }

    void leaveCall()
    {
        if (m_otherSide) {
            m_otherSide->kill();
            m_otherSide->waitForFinished(5000);
            m_otherSide.reset();
        }
        if (!m_call)
            return;
        m_call->write("quit\n");
        if (!m_call->waitForFinished(10000))
            m_call->kill();
    }

    static QString pactl(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("pactl"), arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The desktop's only microphone (the virtual one of scripts/test-env) unplugged: its module
    // unloaded; the arguments it was loaded with, to plug it back in.
    static QString unplugMicrophone()
    {
        for (const QString &line : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}).split(u'\n')) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() > 2 && fields[1] == QLatin1String("module-remap-source")
                && fields[2].contains(QLatin1String("source_name=virtual_mic "))) {
                pactl({QStringLiteral("unload-module"), fields[0]});
                return fields[2];
            }
        }
        return {};
    }

    static void plugMicrophoneBackIn(const QString &arguments)
    {
        pactl(QStringList{QStringLiteral("load-module"), QStringLiteral("module-remap-source")}
              + arguments.split(u' ', Qt::SkipEmptyParts));
        pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
    }

    // Whether the widget shows a card whose spoken name begins with `text`.
    bool widgetShows(const QString &text) const
    {
        const auto nodes = m_harness->appAccessibles(QStringLiteral("Quillhaven Widget"));
        return std::any_of(nodes.begin(), nodes.end(), [&](const auto &node) { return node.showing && node.name.startsWith(text); });
    }

    // The call's recording: a meeting folder whose journal records, with samples on both tracks.
    // With `bothTracks` false, as soon as the journal says "recording".
    QString waitForRecording(bool bothTracks = true)
    {
        QString folder;
        bool tookNotes = false;
        m_offeredAsPrompt = false;
        const bool recording = waitUntil(
            [&] {
                // Where the call's state could not be read within the offer's second (a loaded
                // machine), the call is offered as a prompt instead of a countdown: take the
                // notes from it, as the user then would.
                if (!tookNotes && meetingFolders().isEmpty()
                    && m_harness->appLog().contains(QLatin1String("Call offered: conferencing reason=app weak=true"))) {
                    tookNotes = m_harness->pressAccessible(QStringLiteral("Take Notes"), 2000);
                    if (tookNotes) {
                        m_offeredAsPrompt = true;
                        qWarning("the call was offered as a prompt (its state was not read in time); took notes from it");
                    }
                }
                for (const QString &f : meetingFolders()) {
                    const QJsonObject j = journal(f);
                    if (j.value(QStringLiteral("stage")).toString() == QStringLiteral("recording")
                        && (!bothTracks
                            || (writtenFrames(f, QStringLiteral("microphone")) > 0 && writtenFrames(f, QStringLiteral("system")) > 0))) {
                        folder = f;
                        return true;
                    }
                }
                return false;
            },
            kRecordingBoundMs);
        if (!recording) {
            QString journals;
            for (const QString &f : meetingFolders())
                journals += QString::fromUtf8(QJsonDocument(journal(f)).toJson()) + QLatin1Char('\n');
            QTest::qFail(qPrintable(QStringLiteral("no meeting recorded both tracks\n") + journals), __FILE__, __LINE__);
        }
        return folder;
    }

    QString waitForStop(const QString &folder)
    {
        QString reason;
        waitUntil(
            [&] {
                const QJsonObject j = journal(folder);
                if (j.value(QStringLiteral("stage")).toString() != QStringLiteral("stopped"))
                    return false;
                reason = j.value(QStringLiteral("stopReason")).toString();
                return true;
            },
            kStopBoundMs);
        return reason;
    }

    void prepare()
    {
        m_harness = std::make_unique<DictationHarness>();
        if (qEnvironmentVariableIsSet("QUILLHAVEN_E2E_LOG_TIMES"))
            m_harness->setAppEnvironment(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time process} %{category}: %{message}"));
        QVERIFY2(m_harness->input().isValid(), "XTest or XInput 2 is missing: cannot post keys as the user");
        const QString prepared = m_harness->prepare(m_model);
        QVERIFY2(prepared.isEmpty(), qPrintable(prepared));
        // A language the meeting transcription pack does not cover: meetings then run on the
        // dictation's Whisper model and need no download, so the models gate lets a call start.
        QCOMPARE(m_harness->setDictationLanguages({QStringLiteral("tr")}), QString());
        QCOMPARE(m_harness->setSetting(QStringLiteral("Quillhaven.Meetings.WhenDetected"), QStringLiteral("start")), QString());
    }

public:
    tst_MeetingsEndToEnd()
    {
        // A meeting waits on detection, a countdown, speech and finishing: more than the
        // default five minutes a test function may take on a loaded machine.
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "600000");
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        QCOMPARE(m_files.prepare(), QString());
        m_model = m_files.model();
        QCOMPARE(m_files.writeSpeechClip(5.0, &m_clip), QString());
        QCOMPARE(m_files.writeSilence(300, &m_silence), QString());
    }

    void cleanup()
    {
        leaveCall();
        m_call.reset();
        if (m_harness && (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUILLHAVEN_E2E_SHOW_LOG")))
            qWarning().noquote() << m_harness->appLogTail(qEnvironmentVariableIntValue("QUILLHAVEN_E2E_SHOW_LOG") > 1
                                                              ? std::numeric_limits<int>::max() : 120);
        m_harness.reset();
    }

    // The call starts, notes record both tracks, a dictation in the middle is delivered and kept
    // out of the meeting, and the call's end stops the recording and hands the meeting over.
    void callIsRecordedAroundADictation()
    {
        STEP(prepare());
        QCOMPARE(m_harness->startApp(kApp), QString());
        QString error;
        const qint64 editor = m_harness->startEditor(kEditor, {}, &error);
        QVERIFY2(editor > 0, qPrintable(error));
        STEP(startCall());
        const QString folder = waitForRecording();
        if (folder.isEmpty())
            return;
        const QString id = QFileInfo(folder).fileName();

        // The user dictates into the editor while the meeting records.
        m_harness->pressDictationKey();
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 30000), QString());
        waitUntil([] { return false; }, 300);
        m_harness->releaseDictationKey();
        QVERIFY2(waitUntil([&] { return !m_harness->editorText(editor).value_or(QString()).trimmed().isEmpty(); }, 90000),
                 "the dictation was not delivered during the meeting");
        const QString dictated = m_harness->editorText(editor)->trimmed();

        // The microphone track is masked over the dictated stretch.
        QVERIFY2(waitUntil(
                     [&] {
                         const QJsonArray masks = journal(folder).value(QStringLiteral("masks")).toArray();
                         return std::any_of(masks.begin(), masks.end(), [](const QJsonValue &m) {
                             return m.toObject().value(QStringLiteral("track")).toString() == QStringLiteral("microphone")
                                 && m.toObject().contains(QStringLiteral("endFrame"));
                         });
                     },
                     15000),
                 "capture.json holds no closed dictation mask on the microphone track");

        // Long enough to be kept, then the call application leaves.
        waitUntil([] { return false; }, 4000);
        leaveCall();
        if (m_offeredAsPrompt)
            QSKIP("the call's window was not read through AT-SPI here, so the call's end cannot stop the notes");
        QCOMPARE(waitForStop(folder), QStringLiteral("callEnded"));
        QVERIFY2(waitUntil([&] { return handedOver(id); }, kHandOverBoundMs),
                 "the finished meeting was not handed over");
        QVERIFY(QFileInfo::exists(folder));

        QFile segments(QDir(folder).filePath(QStringLiteral("segments.ndjson")));
        if (segments.open(QIODevice::ReadOnly)) {
            const QString all = QString::fromUtf8(segments.readAll());
            QVERIFY2(!all.contains(dictated), "a segment record holds the dictated words");
        }
    }

    // A finished call is processed in the application: its transcript with the speakers of both
    // tracks and its compressed audio; the meeting becomes ready. The generated model writes too
    // few words for notes (30 at least), so none are asked for. Then, as a crash would leave it,
    // the transcript grows and a notes job waits on disk: the relaunch restores the job, the
    // stand-in AI service gets a valid request and the notes come back, the job retired.
    void callIsProcessedWithNotes()
    {
        qh::test::StandInAiService service;
        QVERIFY(service.start());
        STEP(prepare());
        m_harness->setAppEnvironment(QStringLiteral("QUILLHAVEN_ENHANCEMENT_PROXY_URL"), service.baseUrl().toString());
        QCOMPARE(m_harness->startApp(kApp), QString());
        STEP(startCall());
        const QString folder = waitForRecording();
        if (folder.isEmpty())
            return;
        const QString id = QFileInfo(folder).fileName();
        // Both sides speak; past 10 s the call application leaves.
        QProcess otherVoice;
        otherVoice.start(QStringLiteral("paplay"), {QStringLiteral("--device=speakers"), m_clip});
        QVERIFY2(otherVoice.waitForStarted(5000), "paplay did not start");
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 30000), QString());
        otherVoice.waitForFinished(30000);
        QVERIFY2(waitUntil([&] { return writtenFrames(folder, QStringLiteral("microphone")) > 12 * 16000; }, kRecordingBoundMs),
                 "the microphone track stopped growing");
        leaveCall();
        if (m_offeredAsPrompt)
            QSKIP("the call's window was not read through AT-SPI here, so the call's end cannot stop the notes");
        QCOMPARE(waitForStop(folder), QStringLiteral("callEnded"));
        QVERIFY2(waitUntil([&] { return handedOver(id); }, kHandOverBoundMs), "the finished meeting was not handed over");

        const QDir dir(folder);
        const auto record = [&] { return readJson(dir.filePath(QStringLiteral("meeting.json"))); };
        // Ready, then compressed: the record says so once the file checked out and the raw tracks went.
        QVERIFY2(waitUntil([&] { return record().value(QStringLiteral("phase")).toString() == QStringLiteral("ready")
                                        && record().value(QStringLiteral("audio")).toString() == QStringLiteral("compressed"); },
                           kProcessedBoundMs),
                 qPrintable(QStringLiteral("the meeting was not processed: %1\n%2")
                                .arg(dir.entryList(QDir::Files).join(QLatin1Char(' ')),
                                     QString::fromUtf8(QJsonDocument(record()).toJson()))));
        QVERIFY(dir.exists(QStringLiteral("transcript.json")));
        QVERIFY(dir.exists(QStringLiteral("audio.m4a")));
        // The raw tracks go once the compressed file checked out.
        QVERIFY2(waitUntil([&] { return dir.entryList({QStringLiteral("*.wav")}, QDir::Files).isEmpty(); }, 30000),
                 "the raw tracks stayed after the compression");
        QJsonObject transcript = readJson(dir.filePath(QStringLiteral("transcript.json")));
        QJsonArray utterances = transcript.value(QStringLiteral("utterances")).toArray();
        QVERIFY(!utterances.isEmpty());
        qsizetype words = 0;
        for (const auto &u : std::as_const(utterances))
            words += u.toObject().value(QStringLiteral("text")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        if (words < 30) {
            QCOMPARE(record().value(QStringLiteral("notes")).toString(), QStringLiteral("notRequested"));
            QVERIFY(service.requests("POST", QStringLiteral("/meetings/v1/notes")).isEmpty());
        }
        QVERIFY(!dir.exists(QStringLiteral("notes-job.json")));

        // The state a crash leaves: a longer transcript and its notes job not yet run.
        QVERIFY(m_harness->killApp(10000));
        QJsonObject first = utterances.first().toObject();
        first.insert(QStringLiteral("text"), QString(first.value(QStringLiteral("text")).toString()
                                                         + QStringLiteral(" we agreed to ship the release on friday after the review and to"
                                                                  " send the notes to everyone who could not join the call today so"
                                                                  " that the whole team knows what was decided and who does what next")));
        utterances.replace(0, first);
        transcript.insert(QStringLiteral("utterances"), utterances);
        {
            QFile file(dir.filePath(QStringLiteral("transcript.json")));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(transcript).toJson(QJsonDocument::Compact));
        }
        {
            const double referenceSeconds = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
            const QJsonObject job{{QStringLiteral("version"), 1},
                                  {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                                  {QStringLiteral("requestedAt"), referenceSeconds},
                                  {QStringLiteral("attempts"), 0},
                                  {QStringLiteral("manual"), false}};
            QFile file(dir.filePath(QStringLiteral("notes-job.json")));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(job).toJson(QJsonDocument::Compact));
        }
        QCOMPARE(m_harness->startApp(kApp), QString());
        QVERIFY2(waitUntil([&] { return dir.exists(QStringLiteral("notes.json")) && !dir.exists(QStringLiteral("notes-job.json")); },
                           kProcessedBoundMs),
                 qPrintable(QStringLiteral("the notes did not come back: %1, %2 requests")
                                .arg(dir.entryList(QDir::Files).join(QLatin1Char(' ')))
                                .arg(service.requests("POST", QStringLiteral("/meetings/v1/notes")).size())));
        QCOMPARE(service.requests("POST", QStringLiteral("/meetings/v1/notes")).size(), 1);
        QVERIFY2(service.notes().bodyProblems.isEmpty(), qPrintable(service.notes().bodyProblems.join(QLatin1Char('\n'))));
        QCOMPARE(record().value(QStringLiteral("notes")).toString(), QStringLiteral("ready"));
    }

    // Notes taken from the tray while a detected call goes on, then the call's end: its window
    // closes and its application quits while the application still reads the call's windows
    // and speakers over AT-SPI. The application lives on through the stop from the tray to the
    // ready meeting.
    void trayNotesOutliveTheCall()
    {
        STEP(prepare());
        // The call is offered, not taken: the user takes the notes from the tray instead.
        QCOMPARE(m_harness->setSetting(QStringLiteral("Quillhaven.Meetings.WhenDetected"), QStringLiteral("ask")), QString());
        QCOMPARE(m_harness->startApp(kApp), QString());
        const qint64 pid = m_harness->appPid();
        const std::optional<TrayMenu> menu = TrayMenu::of(pid, 20000);
        QVERIFY2(menu, "the application registered no tray icon with a menu");
        STEP(startCall());
        QVERIFY2(waitUntil([&] { return m_harness->appLog().contains(QLatin1String("Call offered: conferencing")); }, kRecordingBoundMs),
                 "the call was not detected");
        QVERIFY2(waitUntil([&] {
                     if (menu->click(QStringLiteral("Take Meeting Notes")))
                         return true;
                     QTest::qWait(500);
                     return false;
                 }, 30000),
                 "the tray menu offered no \"Take Meeting Notes\"");
        const QString folder = waitForRecording();
        if (folder.isEmpty())
            return;
        const QString id = QFileInfo(folder).fileName();
        QVERIFY(m_harness->appLog().contains(QStringLiteral("Meeting notes started (by hand)")));

        // Both sides speak, then the call ends: its window first, then its application.
        QProcess otherVoice;
        otherVoice.start(QStringLiteral("paplay"), {QStringLiteral("--device=speakers"), m_clip});
        QVERIFY2(otherVoice.waitForStarted(5000), "paplay did not start");
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 30000), QString());
        otherVoice.waitForFinished(30000);
        m_call->write("close-call\n");
        waitUntil([] { return false; }, 3000);
        leaveCall();
        // The notes go on (they were taken by hand) while detection reads that the call is gone.
        waitUntil([] { return false; }, 10000);
        QVERIFY2(m_harness->appRunning(), "the application ended after the call did");

        // The clock in the menu ticks every second while notes record; one click on the item the
        // panel read stops them.
        const auto stopped = [&] { return journal(folder).value(QStringLiteral("stage")).toString() == QStringLiteral("stopped"); };
        QVERIFY(menu->click(QStringLiteral("Stop Notes")));
        QVERIFY2(waitUntil(stopped, kStopBoundMs), "\"Stop Notes\" in the tray menu did not stop the notes");
        QCOMPARE(waitForStop(folder), QStringLiteral("user"));
        QVERIFY2(waitUntil([&] { return handedOver(id); }, kHandOverBoundMs), "the finished meeting was not handed over");
        const QDir dir(folder);
        QVERIFY2(waitUntil([&] { return readJson(dir.filePath(QStringLiteral("meeting.json"))).value(QStringLiteral("phase")).toString()
                                        == QStringLiteral("ready"); },
                           kProcessedBoundMs),
                 "the meeting did not become ready");
        QVERIFY2(m_harness->appRunning() && m_harness->appPid() == pid, "the application did not live to the ready meeting");
    }

    // Three quick taps of the dictation key start notes with no call around; the microphone and
    // the speakers each carry one voice, one after the other; three more taps stop. The
    // application is killed while the meeting finishes, and the relaunch is killed while it
    // transcribes what the live pass left: the next launch processes the meeting to the end, the
    // microphone's words the user's (S0) and the speakers' another speaker's.
    void threeTapsStartAndStopNotes()
    {
        const QString otherVoice = m_files.filePath(QStringLiteral("other-voice.wav"));
        QVERIFY2(QProcess::execute(QStringLiteral("espeak-ng"),
                                   {QStringLiteral("-v"), QStringLiteral("en-us+f3"), QStringLiteral("-w"), otherVoice,
                                    QStringLiteral("the quarterly figures are ready and the launch moves to next tuesday")})
                     == 0,
                 "espeak-ng is needed for this test (scripts/packages.txt)");
        qh::test::StandInAiService service;
        QVERIFY(service.start());
        STEP(prepare());
        m_harness->setAppEnvironment(QStringLiteral("QUILLHAVEN_ENHANCEMENT_PROXY_URL"), service.baseUrl().toString());
        QCOMPARE(m_harness->startApp(kApp), QString());
        STEP(playSilenceIntoSpeakers());

        m_harness->tripleTapDictationKey();
        const QString folder = waitForRecording();
        if (folder.isEmpty())
            return;
        const QString id = QFileInfo(folder).fileName();
        QVERIFY2(waitUntil([&] { return m_harness->appLog().contains(QStringLiteral("Meeting notes started (by hand)")); }, 10000),
                 "the recording was not started by hand");
        // The other side first: past ten seconds of silence the recorder rebuilds its system
        // audio, which would clip a phrase played at that moment.
        QProcess speakers;
        speakers.start(QStringLiteral("paplay"), {QStringLiteral("--device=speakers"), otherVoice});
        QVERIFY2(speakers.waitForStarted(5000), "paplay did not start");
        QVERIFY2(speakers.waitForFinished(30000) && speakers.exitCode() == 0, "paplay did not play the other voice");
        QCOMPARE(m_harness->playIntoMicrophone(TestFiles::speechSample(), 30000), QString());

        // Stopped at once, so the last words are still being transcribed while the meeting finishes.
        m_harness->tripleTapDictationKey();
        QCOMPARE(waitForStop(folder), QStringLiteral("user"));
        QVERIFY(m_harness->killApp(10000));
        QVERIFY2(!handedOver(id), "the meeting was handed over before the application was killed");

        // The relaunch recovers the capture and transcribes the rest again: killed in that stage.
        const QDir dir(folder);
        const auto record = [&] { return readJson(dir.filePath(QStringLiteral("meeting.json"))); };
        const auto stage = [&] { return readJson(dir.filePath(QStringLiteral("journal.json"))).value(QStringLiteral("stage")).toString(); };
        QCOMPARE(m_harness->startApp(kApp), QString());
        QVERIFY2(waitUntil([&] { return stage() == QStringLiteral("transcribing"); }, kHandOverBoundMs),
                 qPrintable(QStringLiteral("the relaunch did not process the meeting: stage \"%1\"\n%2").arg(stage(), m_harness->appLogTail())));
        QVERIFY(m_harness->killApp(10000));
        QCOMPARE(stage(), QStringLiteral("transcribing"));
        QCOMPARE(record().value(QStringLiteral("phase")).toString(), QStringLiteral("processing"));
        QVERIFY(!dir.exists(QStringLiteral("transcript.json")));
        // A segment gets two attempts in all, across restarts too, so that one which brings the
        // application down cannot do it for ever. On a loaded machine both kills can land in the
        // same segment's transcription: the relaunch then gives it up and the processing fails,
        // as it must; the rest of this case needs a segment interrupted only once.
        const QStringList twice = interruptedSegments(folder, 2);

        QCOMPARE(m_harness->startApp(kApp), QString());
        if (!twice.isEmpty()) {
            QVERIFY2(waitUntil([&] { return record().value(QStringLiteral("phase")).toString() == QStringLiteral("processingFailed"); },
                               kProcessedBoundMs),
                     qPrintable(QStringLiteral("a segment interrupted twice (%1) did not fail the processing: %2")
                                    .arg(twice.join(QLatin1Char(' ')), QString::fromUtf8(QJsonDocument(record()).toJson()))));
            QVERIFY(interruptedSegments(folder, 1).isEmpty());
            QSKIP("both kills interrupted the same segment (a loaded machine); its recovery was checked up to the failure");
        }
        QVERIFY2(waitUntil([&] { return record().value(QStringLiteral("phase")).toString() == QStringLiteral("ready")
                                        && record().value(QStringLiteral("audio")).toString() == QStringLiteral("compressed")
                                        && record().value(QStringLiteral("notes")).toString() != QStringLiteral("pending")
                                        && stage() == QStringLiteral("done"); },
                           kProcessedBoundMs),
                 qPrintable(QStringLiteral("the meeting was not processed: %1\n%2")
                                .arg(dir.entryList(QDir::Files).join(QLatin1Char(' ')),
                                     QString::fromUtf8(QJsonDocument(record()).toJson()))));
        QVERIFY(dir.exists(QStringLiteral("audio.m4a")));
        QVERIFY2(waitUntil([&] { return dir.entryList({QStringLiteral("*.wav")}, QDir::Files).isEmpty(); }, 30000),
                 "the raw tracks stayed after the compression");

        // Speakers by track: the generated model's words are noise, so only who said them counts.
        const QJsonObject transcript = readJson(dir.filePath(QStringLiteral("transcript.json")));
        QSet<QString> microphoneSpeakers, systemSpeakers;
        qsizetype words = 0;
        for (const auto &value : transcript.value(QStringLiteral("utterances")).toArray()) {
            const QJsonObject u = value.toObject();
            (u.value(QStringLiteral("track")).toString() == QStringLiteral("microphone") ? microphoneSpeakers : systemSpeakers)
                .insert(u.value(QStringLiteral("speaker")).toString());
            words += u.value(QStringLiteral("text")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        }
        const QByteArray transcriptText = QJsonDocument(transcript).toJson(QJsonDocument::Compact);
        QVERIFY2(microphoneSpeakers == QSet<QString>{QStringLiteral("S0")}, transcriptText.constData());
        QVERIFY2(systemSpeakers.size() == 1 && !systemSpeakers.contains(QStringLiteral("S0")), transcriptText.constData());
        for (const auto &value : transcript.value(QStringLiteral("speakers")).toArray()) {
            const QJsonObject speaker = value.toObject();
            QCOMPARE(speaker.value(QStringLiteral("isSelf")).toBool(), speaker.value(QStringLiteral("id")).toString() == QStringLiteral("S0"));
        }

        // Notes need 30 words; the generated model writes a few a segment, so a meeting this
        // short asks the stand-in for none (callIsProcessedWithNotes takes notes through it).
        if (words < 30) {
            QCOMPARE(record().value(QStringLiteral("notes")).toString(), QStringLiteral("notRequested"));
            QVERIFY(service.requests("POST", QStringLiteral("/meetings/v1/notes")).isEmpty());
        } else {
            QCOMPARE(record().value(QStringLiteral("notes")).toString(), QStringLiteral("ready"));
            QVERIFY(dir.exists(QStringLiteral("notes.json")));
            QVERIFY2(service.notes().bodyProblems.isEmpty(), qPrintable(service.notes().bodyProblems.join(QLatin1Char('\n'))));
        }
        QVERIFY(!dir.exists(QStringLiteral("notes-job.json")));
    }

    // Notes stopped by the user seconds after they began, without words, leave nothing behind.
    // (A call's own end cannot stop a recording that young: the end detector waits out the start.)
    // The calendar connected as a user does it: an .ics file added in the Meetings pane (reached
    // from Data & Privacy) through assistive technology; notes taken during its event are named
    // after it and keep its attendee count.
    void calendarFileNamesTheMeeting()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto at = [&](int minutes) { return now.addSecs(minutes * 60).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); };
        const QString ics = m_files.filePath(QStringLiteral("work.ics"));
        {
            QFile file(ics);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\nBEGIN:VEVENT\r\nUID:sync-1\r\n"
                                      "DTSTART:%1\r\nDTEND:%2\r\nSUMMARY:Team sync\r\n"
                                      "ATTENDEE;CN=Ada:mailto:ada@example.com\r\nATTENDEE;CN=Bo:mailto:bo@example.com\r\n"
                                      "END:VEVENT\r\nEND:VCALENDAR\r\n")
                           .arg(at(-2), at(30))
                           .toUtf8());
        }
        STEP(prepare());
        QCOMPARE(m_harness->startApp(kApp), QString());
        constexpr int ui = 15000;
        QVERIFY2(m_harness->pressAccessible(QStringLiteral("Settings"), ui), "no Settings row in the main window");
        QVERIFY2(m_harness->pressAccessible(QStringLiteral("Data & Privacy"), ui), "no Data & Privacy tab in the settings");
        QVERIFY2(m_harness->pressAccessible(QStringLiteral("Change Meetings settings"), ui), "no way to the Meetings settings");
        QVERIFY2(m_harness->pressAccessible(QStringLiteral("Add a calendar file"), ui), "no way to add a calendar in the Meetings pane");
        QVERIFY2(m_harness->setAccessibleText(QStringLiteral("Calendar file or folder"), ics, ui), "no path field in the dialog");
        QVERIFY2(m_harness->pressAccessible(QStringLiteral("Add"), ui), "no Add button in the dialog");
        const auto stored = [&] {
            const qh::AppDefaults defaults(m_harness->settingsFile(), QStringLiteral("org.quillhaven.Quillhaven"));
            return defaults.stringListValue(QStringLiteral("Quillhaven.Meetings.CalendarSources")) == QStringList{ics}
                   && defaults.value(QStringLiteral("Quillhaven.Meetings.CalendarEnabled")).toBool();
        };
        // The setting reaches the disk with the application's next save, which waits for the disk
        // (behind every other test's writes on a loaded machine).
        QVERIFY2(waitUntil(stored, kStopBoundMs),
                 qPrintable(QStringLiteral("the calendar was not connected; stored sources: [%1]\n%2")
                                .arg(qh::AppDefaults(m_harness->settingsFile(), QStringLiteral("org.quillhaven.Quillhaven"))
                                         .stringListValue(QStringLiteral("Quillhaven.Meetings.CalendarSources"))
                                         .join(QStringLiteral(", ")),
                                     m_harness->appLogTail())));

        STEP(playSilenceIntoSpeakers());
        m_harness->tripleTapDictationKey();
        const QString folder = waitForRecording(false);
        if (folder.isEmpty())
            return;
        const auto record = [&] { return readJson(QDir(folder).filePath(QStringLiteral("meeting.json"))); };
        QVERIFY2(waitUntil([&] { return record().value(QStringLiteral("title")).toString() == QStringLiteral("Team sync"); }, 20000),
                 qPrintable(QStringLiteral("the meeting was not named after its event\n") + QString::fromUtf8(QJsonDocument(record()).toJson())));
        QCOMPARE(record().value(QStringLiteral("calendarTitle")).toString(), QStringLiteral("Team sync"));
        QCOMPARE(record().value(QStringLiteral("calendarAttendeeCount")).toInt(), 2);
        // Three more taps stop it; notes this short and silent may be discarded at once, folder
        // and all, before the journal can be read as stopped.
        m_harness->tripleTapDictationKey();
        const QString id = QFileInfo(folder).fileName();
        QVERIFY2(waitUntil(
                     [&] {
                         const QJsonObject j = journal(folder);
                         return (j.value(QStringLiteral("stage")).toString() == QStringLiteral("stopped")
                                 && j.value(QStringLiteral("stopReason")).toString() == QStringLiteral("user"))
                                || m_harness->appLog().contains(QStringLiteral("meeting_discarded_empty meeting=") + id, Qt::CaseInsensitive);
                     },
                     kStopBoundMs),
                 qPrintable(QStringLiteral("three more taps did not stop the notes\n") + m_harness->appLogTail()));
    }

    void shortSilentRecordingIsDeleted()
    {
        STEP(prepare());
        QCOMPARE(m_harness->startApp(kApp), QString());
        STEP(startCall());
        const QString folder = waitForRecording(false);
        if (folder.isEmpty())
            return;
        QVERIFY2(waitUntil([&] { return m_harness->appLog().contains(QStringLiteral("Meeting notes started")); }, kRecordingBoundMs),
                 "the recording never began");
        // The system action a launcher or shortcut tool calls.
        QDBusMessage stop = QDBusMessage::createMethodCall(QStringLiteral("org.quillhaven.Quillhaven"),
                                                           QStringLiteral("/org/quillhaven/Quillhaven"),
                                                           QStringLiteral("org.quillhaven.Quillhaven"),
                                                           QStringLiteral("StopMeetingNotes"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(stop, QDBus::Block, 60000);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        const QString id = QFileInfo(folder).fileName();
        QVERIFY2(waitUntil([&] { return m_harness->appLog().contains(QStringLiteral("meeting_discarded_empty meeting=") + id) || handedOver(id); },
                           kHandOverBoundMs),
                 "the short meeting was neither discarded nor handed over");
        if (QFileInfo::exists(folder)) {
            // Only a recording under ten seconds is discarded, measured over the tracks' own
            // starts and lengths; on a loaded machine the tracks can start that far apart.
            const QJsonObject capture = journal(folder);
            std::optional<double> origin;
            double duration = 0;
            const QJsonArray segments = capture.value(QStringLiteral("segments")).toArray();
            for (const auto &v : segments) {
                const double start = v.toObject().value(QStringLiteral("startHostNanos")).toDouble() / 1e9;
                origin = origin ? std::min(*origin, start) : start;
            }
            for (const auto &v : segments) {
                const QJsonObject segment = v.toObject();
                duration = std::max(duration, segment.value(QStringLiteral("startHostNanos")).toDouble() / 1e9 - *origin
                                                  + segment.value(QStringLiteral("frames")).toDouble() / 16000);
            }
            leaveCall();
            if (duration >= 10)
                QSKIP("the tracks spanned ten seconds or more (a loaded machine): such a meeting is kept");
            QFile records(QDir(folder).filePath(QStringLiteral("segments.ndjson")));
            const QByteArray lines = records.open(QIODevice::ReadOnly) ? records.readAll() : QByteArray();
            QFAIL(qPrintable(QStringLiteral("the short silent meeting was kept: microphone %1 frames, system %2 frames, %3 s\n%4")
                                 .arg(writtenFrames(folder, QStringLiteral("microphone")))
                                 .arg(writtenFrames(folder, QStringLiteral("system")))
                                 .arg(duration)
                                 .arg(QString::fromUtf8(lines))));
        }
        leaveCall();
    }

    // The sound server restarts while notes are taken (a common cure for Bluetooth trouble): the
    // recording goes on through it, both tracks growing again once the server is back, with a
    // gap where it was away, and the notes then stop and are handed over like any others.
    void notesGoOnAcrossASoundServerRestart()
    {
        STEP(prepare());
        QCOMPARE(m_harness->startApp(kApp), QString());
        STEP(playSilenceIntoSpeakers());
        m_harness->tripleTapDictationKey();
        const QString folder = waitForRecording();
        if (folder.isEmpty())
            return;
        const QString id = QFileInfo(folder).fileName();

        QCOMPARE(m_harness->stopSoundServer(), QString());
        // The other side's player went with the server.
        leaveCall();
        QCOMPARE(m_harness->startSoundServer(), QString());
        QVERIFY2(waitUntil([&] { return m_harness->appConnectedToSoundServer(); }, kStopBoundMs),
                 "the application did not connect to the sound server again");
        STEP(playSilenceIntoSpeakers());
        const qint64 microphone = writtenFrames(folder, QStringLiteral("microphone"));
        const qint64 system = writtenFrames(folder, QStringLiteral("system"));
        // The user speaks on after the restart; ten seconds more on each track (16 kHz) make notes
        // long enough to keep.
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 30000), QString());
        QVERIFY2(waitUntil([&] { return writtenFrames(folder, QStringLiteral("microphone")) > microphone + 10 * 16000
                                        && writtenFrames(folder, QStringLiteral("system")) > system + 10 * 16000; },
                           kRecordingBoundMs),
                 qPrintable(QStringLiteral("the tracks did not grow again after the restart (microphone %1 -> %2, system %3 -> %4)\n%5")
                                .arg(microphone)
                                .arg(writtenFrames(folder, QStringLiteral("microphone")))
                                .arg(system)
                                .arg(writtenFrames(folder, QStringLiteral("system")))
                                .arg(QString::fromUtf8(QJsonDocument(journal(folder)).toJson()))));
        QCOMPARE(journal(folder).value(QStringLiteral("stage")).toString(), QStringLiteral("recording"));

        m_harness->tripleTapDictationKey();
        QCOMPARE(waitForStop(folder), QStringLiteral("user"));
        QVERIFY2(waitUntil([&] { return handedOver(id); }, kHandOverBoundMs), "the notes were not handed over after the restart");
    }

    // The desktop's only microphone is unplugged during a call and plugged back in: the sound
    // server moves the call application's stream to a monitor and back, and the call application
    // shows meanwhile that it has no microphone. The call's state cannot be confirmed, so once the
    // disruption's quiet is over the user is asked whether the meeting goes on, while the notes go
    // on; Keep Going answers it for the rest of the call, the microphone's return asks nothing
    // more, and the call's end then stops the notes after the finishing card, which leaves.
    void aMicrophoneThatComesBackKeepsTheNotes()
    {
        STEP(prepare());
        QCOMPARE(m_harness->startApp(kApp), QString());
        STEP(startCall());
        const QString folder = waitForRecording();
        if (folder.isEmpty())
            return;
        if (m_offeredAsPrompt)
            QSKIP("the call's window was not read through AT-SPI here, so its state cannot be followed");
        const QString question = QStringLiteral("Still in the meeting?");
        const QString microphone = unplugMicrophone();
        QVERIFY2(!microphone.isEmpty(), "no virtual microphone among the sound server's modules");
        auto replug = qScopeGuard([&] { plugMicrophoneBackIn(microphone); });
        QVERIFY2(waitUntil([&] { return widgetShows(question); }, 90000), "the call's unclear state was not asked about while the microphone was away");
        QCOMPARE(journal(folder).value(QStringLiteral("stage")).toString(), QStringLiteral("recording"));
        QVERIFY2(pressShowing(*m_harness, QStringLiteral("Keep Going"), 10000), "the question offered no Keep Going");
        // Answered: the coordinator takes its card back and asks nothing more for this call, the
        // microphone's return included, as its log says.
        QVERIFY2(waitUntil([&] { return m_harness->appLog().contains(QLatin1String("meeting_end_card_hidden")); }, 10000),
                 "Keep Going did not take the question back");
        QVERIFY2(waitUntil([&] { return !widgetShows(question); }, 10000), "the answered question still showed to a screen reader");
        replug.dismiss();
        plugMicrophoneBackIn(microphone);
        QVERIFY2(!waitUntil([&] { return m_harness->appLog().count(QLatin1String("meeting_end_question")) > 1; }, 25000),
                 "the call's state was asked about again after Keep Going");
        QCOMPARE(journal(folder).value(QStringLiteral("stage")).toString(), QStringLiteral("recording"));

        QVERIFY(m_call->write("close-call\n") > 0);
        QCOMPARE(waitForStop(folder), QStringLiteral("callEnded"));
        QVERIFY2(waitUntil([&] { return !widgetShows(QStringLiteral("The call ended.")); }, 10000), "the finishing card stayed after the stop");
        QVERIFY(m_harness->appLog().contains(QLatin1String("meeting_call_end_confirmation ended=true why=reading")));
    }

    // Take Meeting Notes from the tray on a disk already full: the press is answered by the
    // widget's card, no meeting is left behind, and once there is room the next press records
    // and the card is gone.
    void takeNotesOnAFullDiskIsAnswered()
    {
        STEP(prepare());
        // Above the recorder's floor once freed (300 MB): a disk with less is full to it.
        SmallFilesystem disk(360LL * 1024 * 1024);
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root");
        QVERIFY(QFile::link(disk.path(), meetingsDir()));
        QVERIFY(disk.fill());
        const auto freed = qScopeGuard([&] { disk.free(); });
        QCOMPARE(m_harness->startApp(kApp), QString());
        const std::optional<TrayMenu> menu = TrayMenu::of(m_harness->appPid(), 20000);
        QVERIFY2(menu, "the application registered no tray icon with a menu");
        const QString card = QStringLiteral("The disk is full");
        QVERIFY2(waitUntil([&] { return menu->click(QStringLiteral("Take Meeting Notes")); }, 20000),
                 "the tray menu offered no \"Take Meeting Notes\"");
        QVERIFY2(waitUntil([&] { return widgetShows(card); }, kRecordingBoundMs),
                 qPrintable(QStringLiteral("Take Meeting Notes on a full disk showed no card\n%1").arg(m_harness->appLog().right(3000))));
        QVERIFY(meetingFolders().isEmpty());

        disk.free();
        QVERIFY2(waitUntil([&] { return menu->click(QStringLiteral("Take Meeting Notes")); }, 20000),
                 "the tray menu offered no \"Take Meeting Notes\" after the disk was freed");
        const QString folder = waitForRecording(false);
        if (folder.isEmpty())
            return;
        if (!waitUntil([&] { return !widgetShows(card); }, kRecordingBoundMs)) {
            QStringList names;
            for (const auto &node : m_harness->appAccessibles(QStringLiteral("Quillhaven Widget")))
                if (node.showing)
                    names << node.role + QLatin1Char(':') + node.name;
            QFAIL(qPrintable(QStringLiteral("the full disk's card stayed over a recording start: %1").arg(names.join(QStringLiteral(" | ")))));
        }
        QVERIFY(menu->click(QStringLiteral("Stop Notes")));
        // Stopped, or, as nothing was said, stopped and let go as an empty meeting.
        QVERIFY2(waitUntil(
                     [&] {
                         return journal(folder).value(QStringLiteral("stage")).toString() == QStringLiteral("stopped")
                                || m_harness->appLog().contains(QLatin1String("meeting_discarded_empty"));
                     },
                     kStopBoundMs),
                 "\"Stop Notes\" did not stop the notes");
    }

    // A crash mid-meeting: the next launch recovers the capture and hands it over.
    void killedApplicationRecoversAtRelaunch()
    {
        STEP(prepare());
        QCOMPARE(m_harness->startApp(kApp), QString());
        STEP(startCall());
        const QString folder = waitForRecording();
        if (folder.isEmpty())
            return;
        waitUntil([] { return false; }, 3000);
        const qint64 before = writtenFrames(folder, QStringLiteral("microphone"));
        QVERIFY(before > 0);
        QVERIFY(m_harness->killApp(10000));
        leaveCall();
        QCOMPARE(m_harness->startApp(kApp), QString());
        const QString id = QFileInfo(folder).fileName();
        QVERIFY2(waitUntil([&] { return handedOver(id); }, kHandOverBoundMs),
                 "the interrupted meeting was not handed over at the relaunch");
        const QJsonObject recovered = journal(folder);
        QCOMPARE(recovered.value(QStringLiteral("stage")).toString(), QStringLiteral("interrupted"));
        QVERIFY(trackFrames(recovered, QStringLiteral("microphone")) >= before);
    }

    // The machine going to sleep stops the recording, and "capture.json" says so before the
    // application lets the sleep go on.
    void sleepStopsTheRecordingFirst()
    {
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY2(daemon.waitForStarted(5000), "dbus-daemon is needed for this test");
        QVERIFY(waitUntil([&] { return daemon.canReadLine(); }, 5000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        QThread serviceThread;
        serviceThread.start();
        auto *logind = new FakeLogind;
        logind->moveToThread(&serviceThread);
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("logind"));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/login1"), logind,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.login1")));
        const auto cleanUp = qScopeGuard([&] {
            QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
            serviceThread.quit();
            serviceThread.wait();
            delete logind;
            daemon.terminate();
            daemon.waitForFinished(3000);
        });

        STEP(prepare());
        m_harness->setAppEnvironment(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        QCOMPARE(m_harness->startApp(kApp), QString());
        STEP(startCall());
        const QString folder = waitForRecording();
        if (folder.isEmpty())
            return;
        int sleepLock = -1;
        QVERIFY2(waitUntil([&] { return (sleepLock = logind->lockFor(QStringLiteral("sleep"), QStringLiteral("delay"))) >= 0; }, 10000),
                 "no sleep delay lock was taken for the recording");
        QVERIFY(logind->lockFor(QStringLiteral("idle"), QStringLiteral("block")) >= 0);
        // Past 10 s, so that the stopped meeting is kept (a shorter silent one is deleted).
        QVERIFY2(waitUntil([&] { return writtenFrames(folder, QStringLiteral("microphone")) > 11 * 16000; }, kRecordingBoundMs),
                 "the microphone track stopped growing");

        QDBusMessage sleeping = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                           QStringLiteral("org.freedesktop.login1.Manager"),
                                                           QStringLiteral("PrepareForSleep"));
        sleeping << true;
        QVERIFY(service.send(sleeping));
        QVERIFY2(waitUntil([&] { return lockReleased(sleepLock); }, kStopBoundMs), "the sleep lock was never released");
        // Read at once: the journal was final before the lock went.
        const QJsonObject j = journal(folder);
        QCOMPARE(j.value(QStringLiteral("stage")).toString(), QStringLiteral("stopped"));
        QCOMPARE(j.value(QStringLiteral("stopReason")).toString(), QStringLiteral("sleep"));

        QDBusMessage woke = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("PrepareForSleep"));
        woke << false;
        QVERIFY(service.send(woke));
        waitUntil([] { return false; }, 1000);
        QVERIFY(m_harness->appRunning());
    }
};

QTEST_MAIN(tst_MeetingsEndToEnd)
#include "tst_MeetingsEndToEnd.moc"
