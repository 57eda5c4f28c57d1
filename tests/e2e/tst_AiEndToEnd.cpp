// AI on this computer as a new user meets it with the network off: the real quillhaven executable
// on the private desktop of scripts/test-env, no AI service address, and the generated tiny GGUF
// instruct model where the AI pane's import puts it. Every answer comes from quillhaven-ai, which
// the application starts itself, running real llama.cpp inference on that model. Meetings are
// written into the data folder as a finished call leaves them (its transcript, and its notes job
// waiting), so each step takes seconds: notes written here and shown on the meeting's page with
// their tasks, a question answered with a citation that opens its line (or its answer of marks
// refused), a meeting longer than the
// model's window noted to its last part (with the service killed in the middle of it and the job
// tried again), notes that waited for a model until one was imported, and a dictation whose
// clean-up the model threw away delivered as its local text.

#include "DictationHarness.h"
#include "TestFiles.h"
#include "ShowingElements.h"
#include "TestStep.h"
#include "../input/X11TestInput.h"
#include "../meetings/library/LibraryFixture.h"

#include "atspi/AtspiEventLog.h"
#include "atspi/AtspiTestTree.h"
#include "core/Clock.h"
#include "meetings/store/MeetingStore.h"
#include "modelgen/LlamaModelGen.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <QtTest>

#include <algorithm>
#include <csignal>

using namespace qh;
using namespace qh::test;

namespace aie2e {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
// The file's name as an import leaves it in "<data>/Models/AI".
const QString kModelFile = QStringLiteral("tiny-instruct.gguf");

// The window, its pages and the accessibility tree on a loaded machine.
constexpr int kUiBoundMs = 60000;

// How many times a screen reader heard `text` announced (a notification shown with it as its
// name), once it was heard and the events settled; 0 when it never was.
int timesAnnounced(AtspiEventLog &reader, qint64 pid, const QString &text)
{
    const auto announcement = [&](const HeardEvent &e) {
        return e.type == QLatin1String("object:state-changed:showing") && e.detail1 == 1 && e.role == QLatin1String("notification")
               && e.name == text;
    };
    if (!reader.waitFor(pid, announcement, kUiBoundMs))
        return 0;
    return reader.count(pid, announcement, 1500);
}
// The service's start, the model's load and every step of the notes on two busy cores.
constexpr int kNotesBoundMs = 300000;
// A dictation's transcription on the generated Whisper model, then its enhancement.
constexpr int kDictationBoundMs = 90000;

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Lines of a meeting whose words the library's search finds again.
QString meetingLine(int i)
{
    static const QStringList words{QStringLiteral("release"), QStringLiteral("budget"), QStringLiteral("review"),
                                   QStringLiteral("friday"),  QStringLiteral("design"), QStringLiteral("customer"),
                                   QStringLiteral("numbers"), QStringLiteral("draft"),  QStringLiteral("invoice"),
                                   QStringLiteral("roadmap"), QStringLiteral("launch"), QStringLiteral("contract")};
    QStringList line{QStringLiteral("we")};
    for (int w = 0; w < 10; ++w)
        line << words.at((i * 5 + w * 7) % words.size());
    return line.join(u' ') + u'.';
}

// Every utterance id the notes cite, wherever they cite it.
QSet<QString> citedLines(const QJsonValue &value)
{
    QSet<QString> cited;
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            cited += citedLines(v);
    } else if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key() == QLatin1String("sources")) {
                for (const QJsonValue &s : it.value().toArray())
                    cited << s.toString();
            } else if (it.key() == QLatin1String("source") || it.key() == QLatin1String("firstSource")
                       || it.key() == QLatin1String("lastSource")) {
                cited << it.value().toString();
            } else {
                cited += citedLines(it.value());
            }
        }
    }
    return cited;
}

// The quillhaven-ai the application with `pid` runs; 0 when none does.
qint64 serviceOf(qint64 pid)
{
    QDirIterator proc(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (proc.hasNext()) {
        const QString dir = proc.next();
        bool number = false;
        const qint64 child = QFileInfo(dir).fileName().toLongLong(&number);
        if (!number)
            continue;
        QFile stat(dir + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces, so read after its closing bracket.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid && line.contains("(quillhaven-ai)"))
            return child;
    }
    return 0;
}

} // namespace aie2e

using namespace aie2e;

class tst_AiEndToEnd : public QObject {
    Q_OBJECT

    TestFiles m_files;
    QString m_speechModel;
    QString m_instructModel;
    std::unique_ptr<DictationHarness> m_harness;

    QString meetingsDir() const { return QDir(m_harness->dataDir()).filePath(QStringLiteral("Meetings")); }
    QString meetingFile(const QUuid &id, const QString &name) const
    {
        return QDir(meetingsDir()).filePath(id.toString(QUuid::WithoutBraces).toUpper() + u'/' + name);
    }

    // A fresh install with onboarding done and no AI service address: AI runs on this computer,
    // with the generated instruct model placed and chosen as the AI pane's import leaves it
    // (without a model when `withModel` is false).
    void prepare(bool withModel = true)
    {
        m_harness = std::make_unique<DictationHarness>();
        QVERIFY2(m_harness->input().isValid(), "XTest or XInput 2 is missing: cannot post keys as the user");
        QCOMPARE(m_harness->prepare(m_speechModel), QString());
        m_harness->setAppEnvironment(QStringLiteral("QUILLHAVEN_ENHANCEMENT_PROXY_URL"), QString());
        if (qEnvironmentVariableIsSet("QUILLHAVEN_E2E_LOG_TIMES"))
            m_harness->setAppEnvironment(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time process} %{category}: %{message}"));
        if (!withModel)
            return;
        const QString models = QDir(m_harness->dataDir()).filePath(QStringLiteral("Models/AI"));
        QVERIFY(QDir().mkpath(models));
        QVERIFY(QFile::copy(m_instructModel, QDir(models).filePath(kModelFile)));
        QCOMPARE(m_harness->setSetting(QStringLiteral("AiLocalModelFile"), kModelFile), QString());
    }

    // A finished meeting of `lines` lines as the hand-over leaves it: ready, its transcript
    // written, its notes job waiting on disk for the application to run.
    QUuid writeMeetingAwaitingNotes(const QString &title, int lines)
    {
        QDir().mkpath(meetingsDir());
        MeetingStore store(meetingsDir(), SystemClock::monotonic());
        MeetingRecord record = readyRecord(title, json::toReferenceSeconds(QDateTime::currentDateTimeUtc().addSecs(-3600)));
        record.notes = MeetingNotesState::Pending;
        std::vector<std::pair<QString, QString>> transcript;
        for (int i = 0; i < lines; ++i)
            transcript.emplace_back(i % 2 ? QStringLiteral("S1") : QStringLiteral("S0"), meetingLine(i));
        const QJsonObject job{{QStringLiteral("version"), 1},
                              {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                              {QStringLiteral("requestedAt"), json::toReferenceSeconds(QDateTime::currentDateTimeUtc())},
                              {QStringLiteral("attempts"), 0},
                              {QStringLiteral("manual"), false}};
        bool written = false;
        store.sync([&](MeetingStore &s) {
            written = QDir().mkpath(s.meetingFolder(record.id))
                      && s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id).ok()
                      && s.writeFile(transcriptJson(transcript), QStringLiteral("transcript.json"), record.id).ok();
        });
        QFile file(meetingFile(record.id, QStringLiteral("notes-job.json")));
        if (!written || !file.open(QIODevice::WriteOnly))
            return {};
        file.write(QJsonDocument(job).toJson(QJsonDocument::Compact));
        return record.id;
    }

    QStringList utteranceIds(const QUuid &id) const
    {
        QStringList ids;
        for (const QJsonValue &u : readJson(meetingFile(id, QStringLiteral("transcript.json"))).value(QStringLiteral("utterances")).toArray())
            ids << u.toObject().value(QStringLiteral("id")).toString();
        return ids;
    }

    // The notes written for the meeting and its job retired; a failure names the record's state.
    QJsonObject waitForNotes(const QUuid &id)
    {
        const bool written = waitUntil(
            [&] { return QFile::exists(meetingFile(id, QStringLiteral("notes.json")))
                         && !QFile::exists(meetingFile(id, QStringLiteral("notes-job.json"))); },
            kNotesBoundMs);
        if (!written) {
            QTest::qFail(qPrintable(QStringLiteral("no notes were written: the meeting's notes are \"%1\", its job %2")
                                        .arg(readJson(meetingFile(id, QStringLiteral("meeting.json"))).value(QStringLiteral("notes")).toString(),
                                             QString::fromUtf8(QJsonDocument(readJson(meetingFile(id, QStringLiteral("notes-job.json")))).toJson(QJsonDocument::Compact)))),
                         __FILE__, __LINE__);
            return {};
        }
        return readJson(meetingFile(id, QStringLiteral("notes.json"))).value(QStringLiteral("notes")).toObject();
    }

    QString shown(const QString &window = QStringLiteral("Quillhaven")) const { return shownNames(*m_harness, window); }

    bool showsNamed(const std::function<bool(const QString &)> &match) const
    {
        return bool(showingElement(m_harness->appPid(), [&](AtspiAccessible *, const QString &n) { return match(n); }));
    }

    void press(const QString &name, const char *what)
    {
        if (!pressShowing(*m_harness, name, kUiBoundMs))
            QTest::qFail(qPrintable(QStringLiteral("%1: no showing \"%2\"; the window shows:\n%3").arg(QLatin1String(what), name, shown())),
                         __FILE__, __LINE__);
    }

    void openMeeting(const QString &title)
    {
        STEP(press(QStringLiteral("Meetings"), "the sidebar"));
        const bool opened = waitUntil(
            [&] {
                Accessible row = showingElement(m_harness->appPid(), [&](AtspiAccessible *node, const QString &n) {
                    return n.startsWith(title + QLatin1String(", ")) && actionNames(node).contains(QLatin1String("Open"));
                });
                return row && perform(row.get(), QStringLiteral("Open"));
            },
            kUiBoundMs);
        QVERIFY2(opened, qPrintable(QStringLiteral("no row for \"%1\"; the window shows:\n%2").arg(title, shown())));
        QVERIFY2(waitUntil([&] { return showsNamed([](const QString &n) { return n == QLatin1String("Meeting title"); }); }, kUiBoundMs),
                 qPrintable(QStringLiteral("opening the meeting shows no page; the window shows:\n") + shown()));
    }

public:
    tst_AiEndToEnd()
    {
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "600000");
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        QCOMPARE(m_files.prepare(), QString());
        m_speechModel = m_files.model();
        m_instructModel = m_files.filePath(kModelFile);
        const auto written = modelgen::writeLlamaModel(m_instructModel.toStdString(), *modelgen::llamaPreset("test"));
        QVERIFY2(written.ok, written.error.c_str());
    }

    void cleanup()
    {
        if (m_harness && (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUILLHAVEN_E2E_SHOW_LOG")))
            qWarning().noquote() << m_harness->appLogTail(qEnvironmentVariableIntValue("QUILLHAVEN_E2E_SHOW_LOG") > 1 ? 100000 : 120);
        m_harness.reset();
    }

    // The notes of a finished meeting come from the service on this computer and show on its
    // page with their tasks; a question about it is answered with a citation of one of its
    // lines, and following the citation opens the Transcript tab at that line (or, when the tiny
    // model's answer holds no word, as its marks do, the answer is refused and the turn says so).
    void notesAndAnswersComeFromThisComputer()
    {
        STEP(prepare());
        // A screen reader listens from the start, as on a user's desktop.
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        const QString title = QStringLiteral("Release planning");
        const QUuid id = writeMeetingAwaitingNotes(title, 8);
        QVERIFY(!id.isNull());
        QCOMPARE(m_harness->startApp(kApp), QString());
        const QJsonObject notes = waitForNotes(id);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(serviceOf(m_harness->appPid()) > 0, "no quillhaven-ai of the application's own runs");
        QCOMPARE(readJson(meetingFile(id, QStringLiteral("meeting.json"))).value(QStringLiteral("notes")).toString(), QStringLiteral("ready"));
        const QString overview = notes.value(QStringLiteral("overview")).toString().trimmed();
        QVERIFY2(!overview.isEmpty(), "the notes have no overview");
        const QJsonArray tasks = notes.value(QStringLiteral("actionItems")).toArray();
        QVERIFY2(!tasks.isEmpty(), "the notes have no tasks");
        const QStringList ids = utteranceIds(id);
        for (const QString &cited : citedLines(notes))
            QVERIFY2(ids.contains(cited), qPrintable(QStringLiteral("the notes cite %1, no line of the meeting").arg(cited)));

        // The page: the Summary tab shows the notes, the Tasks tab their tasks.
        STEP(openMeeting(title));
        STEP(press(QStringLiteral("Summary"), "the meeting page's tabs"));
        const QString overviewStart = overview.left(24);
        QVERIFY2(waitUntil([&] { return showsNamed([&](const QString &n) { return n.contains(overviewStart); }); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the Summary tab does not show \"%1\"; the window shows:\n%2").arg(overview, shown())));
        STEP(press(QStringLiteral("Tasks"), "the meeting page's tabs"));
        const QString task = tasks.first().toObject().value(QStringLiteral("text")).toString().trimmed();
        QVERIFY(!task.isEmpty());
        QVERIFY2(waitUntil([&] { return showsNamed([&](const QString &n) { return n.contains(task.left(24)); }); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the Tasks tab does not show \"%1\"; the window shows:\n%2").arg(task, shown())));

        // A question on the Meetings page's ask bar, in the meeting's own words.
        STEP(press(QStringLiteral("Meetings"), "the sidebar"));
        for (int backs = 0; backs < 3 && showsNamed([](const QString &n) { return n == QLatin1String("Meeting title"); }); ++backs) {
            STEP(press(QStringLiteral("Back"), "the meeting page's header"));
            waitUntil([&] { return !showsNamed([](const QString &n) { return n == QLatin1String("Meeting title"); }); }, 10000);
        }
        const QString field = QStringLiteral("Ask anything about your meetings, or type / for skills");
        QVERIFY2(setShowingText(*m_harness, field, QStringLiteral("What did we say about the %1?").arg(meetingLine(3).section(u' ', 1, 3)), kUiBoundMs),
                 qPrintable(QStringLiteral("no ask field on the Meetings page; the window shows:\n") + shown()));
        STEP(press(QStringLiteral("Ask"), "the ask field"));
        // The tiny model answers a mark or two: an answer that holds no word is asked for once
        // more, then refused, and the turn says so and why; an answer with words shows with its
        // citation.
        const QString refused = QStringLiteral("The answer couldn\u2019t be written. The AI\u2019s answer couldn\u2019t be used.");
        QVERIFY2(waitUntil([&] { return showsNamed([&](const QString &n) { return n == QLatin1String("Copy response") || n.contains(refused); }); },
                           kNotesBoundMs),
                 qPrintable(QStringLiteral("no answer; the window shows:\n") + shown().right(1500)));
        if (!showsNamed([](const QString &n) { return n == QLatin1String("Copy response"); })) {
            // The refusal is said below the question, away from the focus: a reader hears it once.
            QCOMPARE(timesAnnounced(reader, m_harness->appPid(), refused), 1);
            // The service's own line, which its standard error may bring after the application's.
            QVERIFY2(waitUntil([&] { return m_harness->appLog().contains(QLatin1String("ask_failed code=invalid_provider_output")); },
                               kUiBoundMs),
                     qPrintable(m_harness->appLogTail(40)));
            return;
        }
        // A citation chip reads "<clock>", or "<meeting title>, <day> · <clock>", and then the cited
        // line once the answer knows it (", <speaker>: “<line>”").
        const QRegularExpression chipName(
            QStringLiteral("^(?:%1, )?(?:.+? · )?(?:(\\d+):)?(\\d+):(\\d\\d)(?:, .*)?$").arg(QRegularExpression::escape(title)));
        Accessible chip;
        QVERIFY2(waitUntil(
                     [&] {
                         chip = showingElement(m_harness->appPid(), [&](AtspiAccessible *node, const QString &n) {
                             return chipName.match(n).hasMatch() && !actionNames(node).isEmpty();
                         });
                         return bool(chip);
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("the answer cites no line; the window shows:\n") + shown().right(1500)));
        const auto clock = chipName.match(nameOf(chip.get()));
        const int citedSecond = clock.captured(1).toInt() * 3600 + clock.captured(2).toInt() * 60 + clock.captured(3).toInt();
        QString cited;
        for (const QJsonValue &u : readJson(meetingFile(id, QStringLiteral("transcript.json"))).value(QStringLiteral("utterances")).toArray())
            if (int(std::floor(u.toObject().value(QStringLiteral("start")).toDouble())) == citedSecond)
                cited = u.toObject().value(QStringLiteral("text")).toString().trimmed();
        QVERIFY2(!cited.isEmpty(), qPrintable(QStringLiteral("no line starts at the cited %1 s").arg(citedSecond)));
        QVERIFY(perform(chip.get()));
        QVERIFY2(waitUntil([&] { return tabSelected(m_harness->appPid(), QStringLiteral("Transcript")); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the citation did not open the Transcript tab; the window shows:\n") + shown()));
        const auto window = m_harness->topLevelWindow(QStringLiteral("Quillhaven"));
        QVERIFY(window);
        QVERIFY2(waitUntil(
                     [&] {
                         Accessible line = showingElement(m_harness->appPid(), [&](AtspiAccessible *, const QString &n) { return n.trimmed() == cited; });
                         return line && window->geometry.intersects(extentsOf(line.get()));
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("the cited line \"%1\" is not on screen; the window shows:\n%2").arg(cited, shown())));
    }

    // Notes of a meeting that ended before any AI model was here wait for one: the job stays,
    // the meeting's page says what the notes wait for, and once the user imports a model in
    // Settings › AI Enhancement the notes are written without anyone asking for them again.
    void notesWaitForAModelAndComeOnceOneIsImported()
    {
        STEP(prepare(false));
        const QString title = QStringLiteral("Design sync");
        const QUuid id = writeMeetingAwaitingNotes(title, 8);
        QVERIFY(!id.isNull());
        QCOMPARE(m_harness->startApp(kApp), QString());

        STEP(openMeeting(title));
        const QString reason =
            QStringLiteral("No AI model is on this computer yet: download or import one in Settings › AI Enhancement.");
        QVERIFY2(waitUntil([&] { return showsNamed([](const QString &n) { return n == QLatin1String("Waiting for AI"); })
                                        && showsNamed([&](const QString &n) { return n == reason; }); },
                           kUiBoundMs),
                 qPrintable(QStringLiteral("the page does not say what the notes wait for; the window shows:\n") + shown()));
        const QJsonObject job = readJson(meetingFile(id, QStringLiteral("notes-job.json")));
        QVERIFY2(!job.isEmpty(), "the notes' job was dropped");
        QCOMPARE(job.value(QStringLiteral("manual")).toBool(), false);
        QCOMPARE(job.value(QStringLiteral("attempts")).toInt(), 0);
        QCOMPARE(readJson(meetingFile(id, QStringLiteral("meeting.json"))).value(QStringLiteral("notes")).toString(), QStringLiteral("pending"));
        QVERIFY(!QFile::exists(meetingFile(id, QStringLiteral("notes.json"))));

        // The model comes in as a user brings one: the AI pane's import, through its file dialog.
        STEP(press(QStringLiteral("Settings"), "the sidebar"));
        STEP(press(QStringLiteral("AI Enhancement"), "the settings' tabs"));
        // Clicked, not pressed through AT-SPI: the button's file dialog runs its own event loop,
        // which would hold the press's answer until the dialog closes.
        QRect import;
        QVERIFY2(waitUntil(
                     [&] {
                         Accessible button = showingElement(m_harness->appPid(), [](AtspiAccessible *, const QString &n) {
                             return n == QStringLiteral("Import Model…");
                         });
                         import = button ? extentsOf(button.get()) : QRect();
                         return !import.isEmpty();
                     },
                     kUiBoundMs),
                 qPrintable(QStringLiteral("no \"Import Model…\" in the AI pane; the window shows:\n") + shown()));
        m_harness->input().movePointer(import.center().x(), import.center().y());
        m_harness->input().click(1);
        QVERIFY2(setShowingText(*m_harness, QStringLiteral("File name:"), m_instructModel, kUiBoundMs),
                 qPrintable(QStringLiteral("no file name field in the import dialog; the application shows:\n") + shown({})));
        m_harness->tapKey("Return");

        const QJsonObject notes = waitForNotes(id);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!notes.value(QStringLiteral("overview")).toString().trimmed().isEmpty());
        QCOMPARE(readJson(meetingFile(id, QStringLiteral("meeting.json"))).value(QStringLiteral("notes")).toString(), QStringLiteral("ready"));
        QVERIFY2(serviceOf(m_harness->appPid()) > 0, "no quillhaven-ai of the application's own runs");
    }

    // A meeting far longer than the model's 1024-token window is read in parts. The service is
    // killed while it reads them: the notes fail as the service stopping and their job is tried
    // again (never empty notes, never a wait without end); the new service's notes then cite the
    // meeting's last part.
    void aLongMeetingIsNotedToItsEndAfterTheServiceDied()
    {
        STEP(prepare());
        const int lines = 10;
        const QUuid id = writeMeetingAwaitingNotes(QStringLiteral("Quarterly review"), lines);
        QVERIFY(!id.isNull());
        QCOMPARE(m_harness->startApp(kApp), QString());
        QVERIFY2(waitUntil([&] { return m_harness->appLog().contains(QLatin1String("notes_in_parts")); }, kNotesBoundMs),
                 "the service did not read the meeting in parts");
        const qint64 service = serviceOf(m_harness->appPid());
        QVERIFY(service > 0);
        QVERIFY(!QFile::exists(meetingFile(id, QStringLiteral("notes.json"))));
        QCOMPARE(::kill(pid_t(service), SIGKILL), 0);

        // The lost answer is the notes' failure and a retry, with nothing written.
        QJsonObject job;
        QVERIFY2(waitUntil(
                     [&] {
                         job = readJson(meetingFile(id, QStringLiteral("notes-job.json")));
                         return job.value(QStringLiteral("lastErrorCode")).toString() == QLatin1String("ai_service_stopped")
                                && readJson(meetingFile(id, QStringLiteral("meeting.json"))).value(QStringLiteral("notes")).toString()
                                       == QLatin1String("failed");
                     },
                     kNotesBoundMs),
                 qPrintable(QStringLiteral("the killed service's answer did not fail the notes: %1")
                                .arg(QString::fromUtf8(QJsonDocument(job).toJson(QJsonDocument::Compact)))));
        QVERIFY2(job.contains(QStringLiteral("nextAttemptAt")), "the notes are not tried again");
        QCOMPARE(job.value(QStringLiteral("manual")).toBool(), false);
        QVERIFY(!QFile::exists(meetingFile(id, QStringLiteral("notes.json"))));

        // The retry starts a new service, whose notes reach the meeting's last part.
        const QJsonObject notes = waitForNotes(id);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(serviceOf(m_harness->appPid()) != service);
        const QStringList ids = utteranceIds(id);
        QCOMPARE(ids.size(), lines);
        int last = -1;
        for (const QString &cited : citedLines(notes)) {
            QVERIFY2(ids.contains(cited), qPrintable(QStringLiteral("the notes cite %1, no line of the meeting").arg(cited)));
            last = std::max(last, int(ids.indexOf(cited)));
        }
        QVERIFY2(last >= lines - 3, qPrintable(QStringLiteral("the last line cited is %1 of %2").arg(last + 1).arg(lines)));
    }

    // A transform typed in the scratchpad's Transforms bar ends in one of two things the user
    // can trust: the rewrite replaces the note's text (or an answer is inserted from its card),
    // the note on disk holding the service's words; or, when the tiny model's answer (sampled
    // afresh each time) held no words, the bar says the transform didn't work and the note keeps
    // its text rather than a lone mark.
    void aScratchpadTransformIsAppliedOrTheNoteKept()
    {
        STEP(prepare());
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        QCOMPARE(m_harness->setSetting(QStringLiteral("Quillhaven.Scratchpad.Shortcut"), QStringLiteral("115:2048")), QString());
        QCOMPARE(m_harness->startApp(kApp), QString());
        m_harness->typeChord("Alt_L", "s");
        const QString written = QStringLiteral("milk eggs bread and coffee for the weekend");
        QVERIFY2(m_harness->setAccessibleText(QStringLiteral("Note"), written, kUiBoundMs),
                 qPrintable(QStringLiteral("the scratchpad shows no note to write in; it shows:\n") + shown({})));
        QVERIFY2(waitUntil([&] { return scratchpadNotesHold(m_harness->dataDir(), written.toUtf8()); }, kUiBoundMs), "the note was not saved");
        const auto noteText = [&] {
            Accessible note = showingElement(m_harness->appPid(), [](AtspiAccessible *, const QString &n) { return n == QLatin1String("Note"); });
            return note ? textOf(note.get()).value_or(QString()).trimmed() : QString();
        };
        // The bar's notice goes after its two seconds; the application's log line stays.
        const auto refusalShown = [&] {
            return m_harness->appLog().contains(QLatin1String("failed=invalid_provider_output"))
                || bool(showingElement(m_harness->appPid(), [](AtspiAccessible *, const QString &n) {
                       return n.contains(QStringLiteral("Transform didn’t work. Try again."));
                   }));
        };
        STEP(press(QStringLiteral("Transforms"), "the scratchpad's rail"));
        QVERIFY2(setShowingText(*m_harness, QStringLiteral("Follow up or ask a question"), QStringLiteral("Make this a list"), kUiBoundMs),
                 qPrintable(QStringLiteral("no Transforms field; the scratchpad shows:\n") + shown({})));
        STEP(press(QStringLiteral("Send"), "the Transforms bar"));
        bool inserted = false;
        bool refused = false;
        QVERIFY2(waitUntil(
                     [&] {
                         if (noteText() != written && !noteText().isEmpty())
                             return true;
                         if (refusalShown()) {
                             refused = true;
                             return true;
                         }
                         if (!inserted) {
                             Accessible insert = showingElement(m_harness->appPid(), [](AtspiAccessible *node, const QString &n) {
                                 return n == QLatin1String("Insert") && !actionNames(node).isEmpty();
                             });
                             inserted = insert && perform(insert.get());
                         }
                         return false;
                     },
                     kNotesBoundMs),
                 qPrintable(QStringLiteral("the transform ended in nothing; the scratchpad shows:\n") + shown({})));
        if (refused) {
            QCOMPARE(noteText(), written);
            // The bar's notice never takes the focus: a reader hears it once as it turns up.
            QCOMPARE(timesAnnounced(reader, m_harness->appPid(),
                                    QStringLiteral("Transform didn’t work. Try again.")),
                     1);
            // The service's own line, which its standard error may bring after the application's.
            QVERIFY2(waitUntil(
                         [&] {
                             return m_harness->appLog().contains(
                                 QLatin1String("transform_failed code=invalid_provider_output"));
                         },
                         kUiBoundMs),
                     qPrintable(m_harness->appLogTail(40)));
        } else {
            const QString changed = noteText();
            QVERIFY2(std::any_of(changed.begin(), changed.end(), [](QChar c) { return c.isLetterOrNumber(); }),
                     qPrintable(changed));
            QVERIFY2(waitUntil([&] { return scratchpadNotesHold(m_harness->dataDir(), changed.left(16).toUtf8()); },
                               kUiBoundMs),
                     qPrintable(QStringLiteral("the transformed note \"%1\" was not saved").arg(changed)));
        }
        QVERIFY(serviceOf(m_harness->appPid()) > 0);
    }

    // A model file cut short (a copy that stopped half way) passes the import's header check but
    // cannot load: the service says why and ends, and the notes wait for AI that can be used
    // (another model), as they wait for one that is not here yet, rather than spending their
    // retries on a service that cannot start; nothing is written meanwhile.
    void aCutModelLeavesTheNotesWaitingWithItsReason()
    {
        STEP(prepare());
        QFile model(QDir(m_harness->dataDir()).filePath(QStringLiteral("Models/AI/") + kModelFile));
        QVERIFY(model.open(QIODevice::ReadWrite));
        QVERIFY(model.resize(model.size() * 2 / 3));
        model.close();
        const QUuid id = writeMeetingAwaitingNotes(QStringLiteral("Budget review"), 8);
        QVERIFY(!id.isNull());
        QCOMPARE(m_harness->startApp(kApp), QString());
        QJsonObject job;
        QVERIFY2(waitUntil(
                     [&] {
                         job = readJson(meetingFile(id, QStringLiteral("notes-job.json")));
                         return !job.value(QStringLiteral("lastErrorCode")).toString().isEmpty();
                     },
                     kNotesBoundMs),
                 "the notes neither failed nor came back");
        QCOMPARE(job.value(QStringLiteral("manual")).toBool(), false);
        QVERIFY(!job.contains(QStringLiteral("nextAttemptAt")));
        QCOMPARE(readJson(meetingFile(id, QStringLiteral("meeting.json"))).value(QStringLiteral("notes")).toString(), QStringLiteral("pending"));
        QVERIFY(!QFile::exists(meetingFile(id, QStringLiteral("notes.json"))));
        QVERIFY2(m_harness->appLog().contains(QLatin1String("service_failed code=model-invalid")), qPrintable(m_harness->appLogTail(40)));
        QCOMPARE(serviceOf(m_harness->appPid()), 0);
    }

    // With enhancement on, a dictation goes to the service on this computer, whose tiny model
    // answers with a character or two, as small models throw a text away: the service refuses
    // that answer (asked once more, then "invalid_provider_output") and the field gets the
    // dictation's own local text, recorded as a fallback whose answer was not usable.
    void aDictationTheModelThrowsAwayKeepsItsLocalText()
    {
        STEP(prepare());
        m_harness->setDictationDecoderBounded(true);
        // The language chosen rather than left to the session's locale: on the generated model this
        // clip comes out as one short word in English, too short to be sent for a clean-up at all,
        // and as a long line in Hindi.
        QCOMPARE(m_harness->setDictationLanguages({QStringLiteral("hi")}), QString());
        QCOMPARE(m_harness->setSetting(QStringLiteral("Quillhaven.EnhancementEnabled"), true), QString());
        QCOMPARE(m_harness->startApp(kApp), QString());
        QString error;
        const qint64 editor = m_harness->startEditor(kEditor, {}, &error);
        QVERIFY2(editor > 0, qPrintable(error));
        QString clip;
        QCOMPARE(m_files.writeSpeechClip(5.0, &clip), QString());

        m_harness->pressDictationKey();
        QVERIFY2(waitUntil([&] { return !m_harness->recordings().isEmpty(); }, kUiBoundMs), qPrintable(m_harness->diagnoseNoRecording()));
        QVERIFY2(m_harness->waitForDictationStream(kUiBoundMs), qPrintable(m_harness->diagnoseNoRecording()));
        QCOMPARE(m_harness->playIntoMicrophone(clip, 30000), QString());
        m_harness->releaseDictationKey();

        QJsonObject entry;
        QVERIFY2(waitUntil(
                     [&] {
                         QFile file(QDir(m_harness->dataDir()).filePath(QStringLiteral("TranscriptHistory.json")));
                         if (!file.open(QIODevice::ReadOnly))
                             return false;
                         const QJsonArray entries =
                             QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("transcripts")).toArray();
                         if (entries.isEmpty())
                             return false;
                         entry = entries.first().toObject();
                         return true;
                     },
                     kDictationBoundMs),
                 qPrintable(m_harness->diagnoseNoTranscript()));
        const QString recorded = QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
        QVERIFY2(!entry.contains(QStringLiteral("enhancedText")),
                 qPrintable(QStringLiteral("the answer was pasted: ") + recorded));
        QVERIFY2(entry.value(QStringLiteral("enhancementFailed")).toBool(), qPrintable(recorded));
        QCOMPARE(entry.value(QStringLiteral("degradedReason")).toString(), QStringLiteral("invalidResponse"));
        // The service asked its model twice and refused both answers.
        QVERIFY2(waitUntil(
                     [&] {
                         return m_harness->appLog().contains(
                             QLatin1String("enhancement_failed code=invalid_provider_output"));
                     },
                     kUiBoundMs),
                 qPrintable(m_harness->appLogTail(40)));
        const QString local = entry.value(QStringLiteral("localCleanText"))
                                  .toString(entry.value(QStringLiteral("rawText")).toString())
                                  .trimmed();
        QVERIFY(!local.isEmpty());
        QVERIFY2(
            waitUntil(
                [&] { return m_harness->editorText(editor).value_or(QString()).contains(local, Qt::CaseInsensitive); },
                kUiBoundMs),
            qPrintable(QStringLiteral("the editor holds \"%1\", not the local \"%2\"")
                           .arg(m_harness->editorText(editor).value_or(QString()), local)));
        QVERIFY(serviceOf(m_harness->appPid()) > 0);
    }
};

QTEST_MAIN(tst_AiEndToEnd)
#include "tst_AiEndToEnd.moc"
