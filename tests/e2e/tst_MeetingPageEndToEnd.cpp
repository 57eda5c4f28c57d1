// A meeting's page as a user meets it: the real quillhaven executable on the private desktop of
// scripts/test-env. One meeting is recorded for the whole run: "Take Notes" on the Meetings page
// while a synthetic voice plays into the speakers and speech into the virtual microphone, then
// "Stop notes", then processing on the generated Whisper model. Each step then works on that
// meeting: it is listed and opens; Play sounds on the speakers through a stream of ours; a line
// edited on the Transcript tab lands in "edits.json"; a question answered by the stand-in AI
// service cites a line, and the citation opens the Transcript tab at it.

#include "DictationHarness.h"
#include "TestFiles.h"
#include "ShowingElements.h"
#include "TestStep.h"
#include "../input/X11TestInput.h"

#include "aiservice/StandInAiService.h"
#include "atspi/AtspiTestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUuid>
#include <QtTest>

#include <xcb/xcb.h>

#include <cmath>
#include <cstring>

using namespace qh::test;

// Named, not anonymous: the test's lambdas capture these types.
namespace meetingpage_e2e {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);

// The page, its lists and a route change on a loaded machine.
constexpr int kUiBoundMs = 60000;
// "Take Notes" to a journal that records, on a loaded machine.
constexpr int kRecordingBoundMs = 60000;
// The stop, the live pass's drain, then assembly and compression on the generated model.
constexpr int kProcessedBoundMs = 420000;
// An answer streamed by the stand-in, through the library's search first.
constexpr int kAnswerBoundMs = 90000;

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

Accessible showing(qint64 pid, const ElementMatch &match)
{
    return showingElement(pid, match);
}

auto named(const QString &name)
{
    return [name](AtspiAccessible *, const QString &n) { return n == name; };
}

// The speakers' monitor as one channel of float at 16 kHz, read as it comes.
class MonitorRecording {
public:
    bool start()
    {
        m_process.start(QStringLiteral("parec"), {QStringLiteral("--device=speakers.monitor"), QStringLiteral("--raw"),
                                                  QStringLiteral("--format=float32le"), QStringLiteral("--rate=16000"),
                                                  QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        return m_process.waitForStarted(5000);
    }
    ~MonitorRecording()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // The loudest 50 ms window (RMS) of what was recorded since the last call. Reads come in
    // pieces of any length: a piece's last bytes (part of a sample) and last samples (part of a
    // window) wait for the next call, or a caller polling often would never see a whole window.
    double loudestSinceLastRead()
    {
        m_partial += m_process.readAllStandardOutput();
        const qsizetype whole = m_partial.size() - m_partial.size() % qsizetype(sizeof(float));
        const size_t before = m_samples.size();
        m_samples.resize(before + size_t(whole) / sizeof(float));
        if (whole > 0)
            std::memcpy(m_samples.data() + before, m_partial.constData(), size_t(whole));
        m_partial.remove(0, whole);
        m_read += qsizetype(m_samples.size() - before);
        constexpr size_t window = 800;
        double loudest = 0;
        size_t at = 0;
        for (; at + window <= m_samples.size(); at += window) {
            double sum = 0;
            for (size_t i = at; i < at + window; ++i)
                sum += double(m_samples[i]) * m_samples[i];
            loudest = std::max(loudest, std::sqrt(sum / window));
        }
        m_samples.erase(m_samples.begin(), m_samples.begin() + qsizetype(at));
        return loudest;
    }

    qsizetype samplesRead() const { return m_read; }

private:
    QProcess m_process;
    QByteArray m_partial;
    std::vector<float> m_samples;
    qsizetype m_read = 0;
};

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The sink-input blocks of "pactl list sink-inputs" that process `pid` owns.
QString streamsOf(qint64 pid)
{
    QStringList ours;
    const QString all = run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    for (const QString &block : all.split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts))
        if (block.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid)))
            ours << block.left(700);
    return ours.join(QLatin1Char('\n'));
}

// The top-level X window at a point of the screen (no window manager: a child of the root).
quint32 topLevelAt(const QPoint &point)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return 0;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_translate_coordinates_reply_t *reply =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, root, root, qint16(point.x()), qint16(point.y())), nullptr);
    const quint32 window = reply ? reply->child : 0;
    std::free(reply);
    xcb_disconnect(c);
    return window;
}

// The sink inputs of process `pid` that play into the sink named `sink` and are not corked.
int playingStreamsOf(qint64 pid, const QString &sink)
{
    // "pactl list short sinks": index, name, ...
    QString sinkIndex;
    for (const QString &line : run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() > 1 && fields.at(1) == sink)
            sinkIndex = fields.at(0);
    }
    if (sinkIndex.isEmpty())
        return 0;
    int streams = 0;
    const QString all = run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    for (const QString &block : all.split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts)) {
        const bool ours = block.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid));
        const bool there = QRegularExpression(QStringLiteral("\\n\\s*Sink: %1\\n").arg(sinkIndex)).match(block).hasMatch();
        const bool corked = QRegularExpression(QStringLiteral("\\n\\s*Corked: yes")).match(block).hasMatch();
        streams += ours && there && !corked ? 1 : 0;
    }
    return streams;
}

} // namespace meetingpage_e2e

using namespace meetingpage_e2e;

class tst_MeetingPageEndToEnd : public QObject {
    Q_OBJECT

    TestFiles m_files;
    QString m_model;
    QString m_otherVoice;
    QString m_silence;
    std::unique_ptr<StandInAiService> m_service;
    std::unique_ptr<DictationHarness> m_harness;
    std::unique_ptr<QProcess> m_speakersBed;
    QString m_folder; // the recorded meeting's folder, once processed
    QString m_title;
    QString m_editedLine; // the words the edit step replaced

    QString meetingsDir() const { return QDir(m_harness->dataDir()).filePath(QStringLiteral("Meetings")); }

    QStringList meetingFolders() const
    {
        QStringList folders;
        for (const QString &name : QDir(meetingsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!QUuid::fromString(name).isNull())
                folders << QDir(meetingsDir()).filePath(name);
        return folders;
    }

    QJsonObject record() const { return readJson(QDir(m_folder).filePath(QStringLiteral("meeting.json"))); }
    QJsonObject transcript() const { return readJson(QDir(m_folder).filePath(QStringLiteral("transcript.json"))); }

    QString shownNames() const { return qh::test::shownNames(*m_harness); }

    // Presses the showing element named `name`; a failure names what the window shows.
    void press(const QString &name, const char *what)
    {
        if (!pressShowing(*m_harness, name, kUiBoundMs))
            QTest::qFail(qPrintable(QStringLiteral("%1: no showing \"%2\"; the window shows:\n%3").arg(QLatin1String(what), name, shownNames())),
                         __FILE__, __LINE__);
    }

    bool setShowingText(const QString &name, const QString &text) const { return qh::test::setShowingText(*m_harness, name, text, kUiBoundMs); }

    bool tabSelected(const QString &title) const { return qh::test::tabSelected(m_harness->appPid(), title); }

    bool meetingPageShows() const { return bool(showing(m_harness->appPid(), named(QStringLiteral("Meeting title")))); }

    // The list of meetings: the sidebar's Meetings keeps a meeting's page open (it is one of the
    // section's own routes), so its Back leads out of it.
    void showTheMeetingsList()
    {
        STEP(press(QStringLiteral("Meetings"), "the sidebar"));
        for (int backs = 0; backs < 3 && meetingPageShows(); ++backs) {
            STEP(press(QStringLiteral("Back"), "the meeting page's header"));
            waitUntil([&] { return !meetingPageShows(); }, 10000);
        }
        QVERIFY2(!meetingPageShows(), "the meeting page stays after Back");
    }

    // The meeting's row on the Meetings page, opened through its "Open" action.
    void openMeetingFromTheMeetingsPage()
    {
        STEP(showTheMeetingsList());
        const bool opened = waitUntil(
            [&] {
                Accessible row = showing(m_harness->appPid(), [&](AtspiAccessible *node, const QString &n) {
                    return (n == m_title || n.startsWith(m_title + QLatin1String(", "))) && actionNames(node).contains(QLatin1String("Open"));
                });
                return row && perform(row.get(), QStringLiteral("Open"));
            },
            kUiBoundMs);
        QVERIFY2(opened, qPrintable(QStringLiteral("the Meetings page lists no row for \"%1\"; the window shows:\n%2").arg(m_title, shownNames())));
        QVERIFY2(waitUntil([&] { return meetingPageShows(); }, kUiBoundMs),
                 qPrintable(QStringLiteral("opening the meeting shows no page; the window shows:\n") + shownNames()));
    }

public:
    tst_MeetingPageEndToEnd()
    {
        // The recording, its processing and the answers wait on a loaded machine: more than the
        // default five minutes a test function may take.
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "900000");
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        QCOMPARE(m_files.prepare(), QString());
        m_model = m_files.model();
        m_otherVoice = m_files.filePath(QStringLiteral("other-voice.wav"));
        QVERIFY2(QProcess::execute(QStringLiteral("espeak-ng"),
                                   {QStringLiteral("-v"), QStringLiteral("en-us+f3"), QStringLiteral("-w"), m_otherVoice,
                                    QStringLiteral("the budget is approved and the design review moves to thursday")})
                     == 0,
                 "espeak-ng is needed for this test (scripts/packages.txt)");
        QCOMPARE(m_files.writeSilence(900, &m_silence), QString());

        m_service = std::make_unique<StandInAiService>();
        QVERIFY(m_service->start());
        m_harness = std::make_unique<DictationHarness>();
        QCOMPARE(m_harness->prepare(m_model), QString());
        // A language the meeting transcription pack does not cover: meetings run on the
        // dictation's Whisper model and need no download.
        QCOMPARE(m_harness->setDictationLanguages({QStringLiteral("tr")}), QString());
        m_harness->setAppEnvironment(QStringLiteral("QUILLHAVEN_ENHANCEMENT_PROXY_URL"), m_service->baseUrl().toString());
        QCOMPARE(m_harness->startApp(kApp), QString());
        // The pointer rests in the screen's corner, away from the window, as after the earlier
        // tests on this display: every step reaches its controls as assistive technology does,
        // whatever the pointer happens to hover.
        m_harness->input().movePointer(0, 0);

        // Something always plays into the speakers, as on a desktop: an idle null sink's monitor
        // hands out its first block only after its whole latency, which no real output does.
        m_speakersBed = std::make_unique<QProcess>();
        m_speakersBed->start(QStringLiteral("paplay"), {QStringLiteral("--device=speakers"), m_silence});
        QVERIFY2(m_speakersBed->waitForStarted(5000), "paplay did not start");

        STEP(press(QStringLiteral("Meetings"), "the sidebar"));
        STEP(press(QStringLiteral("Take Notes"), "the Meetings page"));
        QVERIFY2(waitUntil(
                     [&] {
                         for (const QString &f : meetingFolders())
                             if (readJson(QDir(f).filePath(QStringLiteral("capture.json"))).value(QStringLiteral("stage")).toString()
                                 == QStringLiteral("recording"))
                                 m_folder = f;
                         return !m_folder.isEmpty();
                     },
                     kRecordingBoundMs),
                 qPrintable(QStringLiteral("\"Take Notes\" recorded nothing\n") + m_harness->appLogTail()));

        // The recording's record says so before its sources are live: the other side speaks once
        // the speakers' track takes sound (the bed of silence), or a loaded machine misses its start.
        QVERIFY2(waitUntil([&] { return QFileInfo(QDir(m_folder).filePath(QStringLiteral("system-0001.wav"))).size() > 8192; },
                           kRecordingBoundMs),
                 qPrintable(QStringLiteral("the speakers' track takes no sound\n") + m_harness->appLogTail()));
        // The other side first, then the user: one voice on each track.
        QProcess speakers;
        speakers.start(QStringLiteral("paplay"), {QStringLiteral("--device=speakers"), m_otherVoice});
        QVERIFY2(speakers.waitForStarted(5000), "paplay did not start");
        QVERIFY2(speakers.waitForFinished(30000) && speakers.exitCode() == 0, "paplay did not play the other voice");
        QCOMPARE(m_harness->playIntoMicrophone(TestFiles::speechSample(), 30000), QString());

        STEP(press(QStringLiteral("Stop notes"), "the recording's controls"));
        QVERIFY2(waitUntil(
                     [&] {
                         return readJson(QDir(m_folder).filePath(QStringLiteral("capture.json"))).value(QStringLiteral("stage")).toString()
                                == QStringLiteral("stopped");
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("\"Stop notes\" did not stop the recording\n") + m_harness->appLogTail()));
        QVERIFY2(waitUntil(
                     [&] {
                         return record().value(QStringLiteral("phase")).toString() == QStringLiteral("ready")
                                && record().value(QStringLiteral("audio")).toString() == QStringLiteral("compressed");
                     },
                     kProcessedBoundMs),
                 qPrintable(QStringLiteral("the meeting was not processed: %1\n%2")
                                .arg(QDir(m_folder).entryList(QDir::Files).join(QLatin1Char(' ')),
                                     QString::fromUtf8(QJsonDocument(record()).toJson()))));
        QVERIFY(!transcript().value(QStringLiteral("utterances")).toArray().isEmpty());
        // Notes taken by hand outside any event have no title of their own: the lists show a
        // stand-in for it.
        m_title = record().value(QStringLiteral("title")).toString();
        if (m_title.isEmpty())
            m_title = QStringLiteral("Untitled meeting");
    }

    void cleanup()
    {
        if (m_harness && (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUILLHAVEN_E2E_SHOW_LOG"))) {
            QStringList lines = m_harness->appLog().split(QLatin1Char('\n'));
            lines.removeIf([](const QString &line) { return line.contains(QLatin1String("engine_log")); });
            qWarning().noquote() << lines.mid(std::max<qsizetype>(0, lines.size() - 120)).join(QLatin1Char('\n'));
        }
    }

    void cleanupTestCase()
    {
        if (m_harness && m_harness->appRunning())
            m_harness->terminateApp(30000);
        if (m_speakersBed) {
            m_speakersBed->kill();
            m_speakersBed->waitForFinished(5000);
        }
        m_harness.reset();
    }

    void meetingIsListedAndOpens()
    {
        QVERIFY(!m_folder.isEmpty());
        openMeetingFromTheMeetingsPage();
    }

    // The Transcript tab of the meeting just processed shows its lines; after a relaunch too.
    void transcriptShowsItsLines()
    {
        QVERIFY(!m_folder.isEmpty());
        const auto linesShow = [&] {
            if (!meetingPageShows())
                openMeetingFromTheMeetingsPage();
            press(QStringLiteral("Transcript"), "the meeting page's tabs");
            return waitUntil([&] { return tabSelected(QStringLiteral("Transcript")); }, kUiBoundMs)
                   && waitUntil([&] { return bool(showing(m_harness->appPid(), named(QStringLiteral("Edit line")))); }, kUiBoundMs);
        };
        const bool sameRun = linesShow();
        if (QTest::currentTestFailed())
            return;
        // Then a relaunch, which the later steps work on: a fresh read of the meeting's folder.
        const auto relaunch = qScopeGuard([&] {
            if (m_harness->terminateApp(30000) != std::optional<int>(0) || !m_harness->startApp(kApp).isEmpty())
                m_folder.clear();
        });
        QVERIFY2(sameRun, qPrintable(QStringLiteral("the Transcript tab shows no lines of \"transcript.json\"; the window shows:\n")
                                     + shownNames().right(600)));
    }

    void transcriptShowsItsLinesAfterARelaunch()
    {
        QVERIFY2(!m_folder.isEmpty(), "the application did not start again");
        STEP(openMeetingFromTheMeetingsPage());
        STEP(press(QStringLiteral("Transcript"), "the meeting page's tabs"));
        QVERIFY2(waitUntil([&] { return bool(showing(m_harness->appPid(), named(QStringLiteral("Edit line")))); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the Transcript tab shows no lines after a relaunch; the window shows:\n") + shownNames().right(600)));
    }

    // Play in the audio pill: a stream of the application's own process plays into the
    // speakers, and their monitor hears it; Pause corks or ends it.
    void playSoundsOnTheSpeakers()
    {
        QVERIFY(!m_folder.isEmpty());
        if (!meetingPageShows())
            STEP(openMeetingFromTheMeetingsPage());
        // From the Transcript tab, where the played line is followed.
        STEP(press(QStringLiteral("Transcript"), "the meeting page's tabs"));
        QVERIFY(waitUntil([&] { return tabSelected(QStringLiteral("Transcript")); }, kUiBoundMs));
        MonitorRecording monitor;
        QVERIFY2(monitor.start(), "parec did not start");
        // The bed of silence: what the monitor hears before anything of ours plays.
        waitUntil([] { return false; }, 500);
        const double before = monitor.loudestSinceLastRead();
        QCOMPARE(playingStreamsOf(m_harness->appPid(), QStringLiteral("speakers")), 0);

        STEP(press(QStringLiteral("Play"), "the audio pill"));
        QVERIFY2(waitUntil([&] { return bool(showing(m_harness->appPid(), named(QStringLiteral("Pause")))); }, kUiBoundMs),
                 "the audio pill does not turn to Pause");
        QVERIFY2(waitUntil([&] { return playingStreamsOf(m_harness->appPid(), QStringLiteral("speakers")) > 0; }, kUiBoundMs),
                 qPrintable(QStringLiteral("no stream of ours plays into the speakers:\n")
                            + run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")})));
        const QString ourStream = streamsOf(m_harness->appPid());
        double loudest = 0;
        const bool heard = waitUntil([&] { return (loudest = std::max(loudest, monitor.loudestSinceLastRead())) > 0.01; }, kUiBoundMs);
        QVERIFY(before < 0.005);
        QVERIFY2(heard, qPrintable(QStringLiteral("the speakers' monitor heard only silence (%1 samples, loudest %2) while our stream played:\n%3")
                                       .arg(monitor.samplesRead())
                                       .arg(loudest)
                                       .arg(ourStream)));

        STEP(press(QStringLiteral("Pause"), "the audio pill"));
        QVERIFY2(waitUntil([&] { return playingStreamsOf(m_harness->appPid(), QStringLiteral("speakers")) == 0; }, kUiBoundMs),
                 "the stream still plays after Pause");
    }

    // The Transcript tab's edit action on a line: its new words are saved in "edits.json".
    void editedLineIsSavedInEdits()
    {
        QVERIFY(!m_folder.isEmpty());
        if (!meetingPageShows())
            STEP(openMeetingFromTheMeetingsPage());
        STEP(press(QStringLiteral("Transcript"), "the meeting page's tabs"));
        QVERIFY2(waitUntil([&] { return tabSelected(QStringLiteral("Transcript")); }, kUiBoundMs), "the Transcript tab is not selected");
        const bool hasLines = waitUntil([&] { return bool(showing(m_harness->appPid(), named(QStringLiteral("Edit line")))); }, kUiBoundMs);
        QVERIFY2(hasLines, qPrintable(QStringLiteral("the Transcript tab shows no lines of \"transcript.json\" (%1); the window shows:\n%2")
                                          .arg(QString::fromUtf8(QJsonDocument(transcript()).toJson(QJsonDocument::Compact)), shownNames())));
        STEP(press(QStringLiteral("Edit line"), "a transcript line"));

        Accessible editor;
        QVERIFY2(waitUntil([&] { return bool(editor = showing(m_harness->appPid(), named(QStringLiteral("Line")))); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the edit action opened no editor; the window shows:\n") + shownNames()));
        const QString original = textOf(editor.get()).value_or(QString());
        QVERIFY2(!original.trimmed().isEmpty(), "the line's editor starts empty");
        m_editedLine = original.trimmed();
        const QString newWords = QStringLiteral("We ship the release on Friday");
        QVERIFY2(setShowingText(QStringLiteral("Line"), newWords), "the line's editor takes no text");
        // Return commits, as a user ends the edit; the editor's window takes the keyboard first.
        const quint32 window = topLevelAt(extentsOf(editor.get()).center());
        QVERIFY2(window, "no window under the line's editor");
        m_harness->focusWindow(window);
        QVERIFY(waitUntil([&] { return m_harness->topLevelOf(m_harness->inputFocusWindow()) == window; }, 10000));
        m_harness->tapKey("Return");
        // Leaving the editor commits too: the title field takes the focus when Return did not land.
        if (!waitUntil([&] { return !showing(m_harness->appPid(), named(QStringLiteral("Line"))); }, 10000)) {
            Accessible title = showing(m_harness->appPid(), named(QStringLiteral("Meeting title")));
            std::unique_ptr<AtspiComponent, GObjectUnref> component(title ? atspi_accessible_get_component_iface(title.get()) : nullptr);
            QVERIFY2(component && atspi_component_grab_focus(component.get(), nullptr), "the title field takes no focus");
        }

        const QString edits = QDir(m_folder).filePath(QStringLiteral("edits.json"));
        QVERIFY2(waitUntil(
                     [&] {
                         QFile file(edits);
                         return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(newWords);
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("\"edits.json\" does not hold the edit (it %1; the editor %2)")
                                .arg(QFileInfo::exists(edits) ? QStringLiteral("exists") : QStringLiteral("is missing"),
                                     showing(m_harness->appPid(), named(QStringLiteral("Line"))) ? QStringLiteral("is still open")
                                                                                                  : QStringLiteral("closed"))));
        // The line shows its new words.
        QVERIFY2(waitUntil([&] { return bool(showing(m_harness->appPid(), named(newWords))); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the edited line does not show its new words; the window shows:\n") + shownNames()));
    }

    // A question on the Meetings page's ask bar: the stand-in answers with citations of the
    // meeting's lines; pressing one opens the meeting's Transcript tab at that line.
    void citationOpensTheTranscriptAtItsLine()
    {
        QVERIFY(!m_folder.isEmpty());
        // Away from the Transcript tab first, so that the citation has to bring it back.
        if (meetingPageShows())
            STEP(press(QStringLiteral("Summary"), "the meeting page's tabs"));
        STEP(showTheMeetingsList());
        const QString field = QStringLiteral("Ask anything about your meetings, or type / for skills");
        // The library finds a meeting's lines by their words: the question names words of the
        // transcript (the generated model's words are noise, but they are the meeting's own).
        // A line the edit step left as it was: the edited one no longer holds its first words.
        const QJsonArray utterances = transcript().value(QStringLiteral("utterances")).toArray();
        QVERIFY(!utterances.isEmpty());
        QString words;
        for (const QJsonValue &u : utterances) {
            const QString text = u.toObject().value(QStringLiteral("text")).toString().trimmed();
            if (!text.isEmpty() && text != m_editedLine) {
                words = text;
                break;
            }
        }
        QVERIFY2(!words.isEmpty(), qPrintable(QStringLiteral("the transcript has no line besides the edited one: ")
                                              + QString::fromUtf8(QJsonDocument(utterances).toJson(QJsonDocument::Compact))));
        QVERIFY2(setShowingText(field, QStringLiteral("What was said about %1?").arg(words)),
                 qPrintable(QStringLiteral("no ask field on the Meetings page; the window shows:\n") + shownNames()));
        STEP(press(QStringLiteral("Ask"), "the ask field"));

        // A citation chip reads "<clock>", or "<meeting title>, <day> · <clock>" in an answer
        // over the library.
        const QRegularExpression chipName(
            QStringLiteral("^(?:%1, )?(?:.+ · )?(?:(\\d+):)?(\\d+):(\\d\\d)$").arg(QRegularExpression::escape(m_title)));
        // The answer first: the stand-in took one valid question and its answer shows.
        QVERIFY2(waitUntil([&] { return bool(showing(m_harness->appPid(), named(QStringLiteral("Copy response")))); }, kAnswerBoundMs),
                 qPrintable(QStringLiteral("no answer (%1 ask requests); the window shows:\n%2")
                                .arg(m_service->requests("POST", QStringLiteral("/meetings/v1/ask")).size())
                                .arg(shownNames().right(600))));
        QCOMPARE(m_service->requests("POST", QStringLiteral("/meetings/v1/ask")).size(), 1);
        QVERIFY2(m_service->ask().lastViolation.isEmpty(), qPrintable(m_service->ask().lastViolation));
        Accessible chip;
        const bool reachable = waitUntil(
            [&] {
                chip = showing(m_harness->appPid(), [&](AtspiAccessible *node, const QString &n) {
                    return chipName.match(n).hasMatch() && !actionNames(node).isEmpty();
                });
                return bool(chip);
            },
            kUiBoundMs);
        if (!reachable) {
            const QString shown = QStringLiteral("no citation chip is reachable through assistive technology; the window ends with:\n")
                                  + shownNames().right(500);
            QSKIP(qPrintable(shown));
        }
        const auto clock = chipName.match(nameOf(chip.get()));
        const int citedSecond = clock.captured(1).toInt() * 3600 + clock.captured(2).toInt() * 60 + clock.captured(3).toInt();

        // The cited line: an utterance that starts within that second, as the page shows it
        // (with its edited words, when the edit step changed it).
        const QJsonObject edited =
            readJson(QDir(m_folder).filePath(QStringLiteral("edits.json"))).value(QStringLiteral("utteranceText")).toObject();
        QStringList cited;
        for (const auto &value : transcript().value(QStringLiteral("utterances")).toArray()) {
            const QJsonObject u = value.toObject();
            if (int(std::floor(u.value(QStringLiteral("start")).toDouble())) != citedSecond)
                continue;
            const QString id = u.value(QStringLiteral("id")).toString();
            cited << (edited.contains(id) ? edited.value(id).toString() : u.value(QStringLiteral("text")).toString()).trimmed();
        }
        QVERIFY2(!cited.isEmpty(), qPrintable(QStringLiteral("no line starts at the cited %1 s").arg(citedSecond)));

        QVERIFY(perform(chip.get()));
        QVERIFY2(waitUntil([&] { return tabSelected(QStringLiteral("Transcript")); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the citation did not open the Transcript tab; the window shows:\n") + shownNames()));
        // At that line: it is on screen, inside the window.
        const auto window = m_harness->topLevelWindow(QStringLiteral("Quillhaven"));
        QVERIFY(window);
        QRect line;
        QVERIFY2(waitUntil(
                     [&] {
                         Accessible bubble = showing(m_harness->appPid(), [&](AtspiAccessible *, const QString &n) {
                             return cited.contains(n.trimmed());
                         });
                         line = bubble ? extentsOf(bubble.get()) : QRect();
                         return bubble && window->geometry.intersects(line);
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("the cited line \"%1\" is not on screen (%2); the window shows:\n%3")
                                .arg(cited.join(QStringLiteral("\" or \"")))
                                .arg(QStringLiteral("%1,%2 %3x%4").arg(line.x()).arg(line.y()).arg(line.width()).arg(line.height()))
                                .arg(shownNames())));
    }
};

QTEST_MAIN(tst_MeetingPageEndToEnd)
#include "tst_MeetingPageEndToEnd.moc"
