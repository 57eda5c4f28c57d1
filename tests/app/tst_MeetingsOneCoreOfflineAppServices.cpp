// Meetings on a laptop with one free processor and no network, as the service root wires them:
// the process (and so the quillhaven-ai it starts) may run on one core only, the desktop's
// network state says offline, there is no AI service address, and the generated models stand
// where the application keeps them (a Whisper dictation model, and the tiny GGUF instruct model
// chosen as the AI pane leaves it). The meeting transcription takes the threads the budget
// allows, and a finished meeting's waiting job is written up by the real quillhaven-ai.
#include "ai/AiAvailability.h"
#include "ai/AiLocalModels.h"
#include "ai/AiServiceSupervisor.h"
#include "ai/EnhancementService.h"
#include "app/AppServices.h"
#include "app/MeetingsWiring.h"
#include "core/AppDefaults.h"
#include "meetings/capture/live/MeetingSpeechEngines.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/notes/MeetingConnectivity.h"
#include "meetings/notes/MeetingNotesJob.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/store/MeetingStore.h"
#include "modelgen/LlamaModelGen.h"
#include "modelgen/ModelGen.h"
#include "shell/ShellServices.h"

#include "../meetings/document/DocumentFixture.h"
#include "AiSettingsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <csignal>
#include <sched.h>

using namespace qh;
using namespace qh::test;

namespace {

// A room with no route out: the desktop says offline, and nothing changes that.
class NoNetwork final : public MeetingConnectivity {
public:
    bool isOnline() const override { return false; }
};

// Every thread of this process, and every one it makes (quillhaven-ai's included), on the first
// processor it may use now. False when the system refuses.
bool pinToOneCore()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return false;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &set))
        ++first;
    CPU_ZERO(&set);
    CPU_SET(first, &set);
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        if (sched_setaffinity(pid_t(task.toInt()), sizeof(set), &set) != 0)
            return false;
    }
    return !tasks.isEmpty();
}

// The service's start, the model's load and every step of the notes on one busy core.
constexpr int kNotesBoundMs = 300000;

} // namespace

class tst_MeetingsOneCoreOfflineAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    NoNetwork m_network;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    QUuid m_meeting;

    MeetingFeature *feature() const { return m_services->meetingsWiring()->feature(); }
    QString meetingsRoot() const
    {
        return QDir(AppDirectories::applicationSupport()).filePath(QStringLiteral("Meetings"));
    }
    QString meetingFile(const QString &name) const
    {
        return QDir(meetingsRoot()).filePath(m_meeting.toString(QUuid::WithoutBraces).toUpper() + u'/' + name);
    }

    // A finished meeting as the hand-over leaves it: ready, its transcript written, its notes
    // job waiting on disk.
    void writeMeetingAwaitingNotes(int lineCount = 4)
    {
        ManualClock clock;
        MeetingStore store(meetingsRoot(), clock);
        MeetingRecord record = readyRecord(QStringLiteral("Release planning"));
        record.notes = MeetingNotesState::Pending;
        const QStringList words{QStringLiteral("release"), QStringLiteral("budget"), QStringLiteral("review"),
                                QStringLiteral("friday"),  QStringLiteral("design"), QStringLiteral("customer")};
        std::vector<std::pair<QString, QString>> lines;
        for (int i = 0; i < lineCount; ++i) {
            QStringList line{QStringLiteral("we")};
            for (int w = 0; w < 8; ++w)
                line << words.at((i + w * 5) % words.size());
            lines.emplace_back(i % 2 ? QStringLiteral("S1") : QStringLiteral("S0"), line.join(u' ') + u'.');
        }
        bool written = false;
        store.sync([&](MeetingStore &s) {
            written = QDir().mkpath(s.meetingFolder(record.id))
                && s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id).ok()
                && s.writeFile(transcriptJson(lines), QStringLiteral("transcript.json"), record.id).ok()
                && s.writeFile(MeetingNotesJob::make(QDateTime::currentDateTimeUtc()).toJson(),
                               MeetingNotesJob::fileName, record.id)
                       .ok();
        });
        QVERIFY(written);
        m_meeting = record.id;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "600000");
        QVERIFY(pinToOneCore());
        QVERIFY(useHomeWithoutServiceAddress(m_home));
        const QDir data(AppDirectories::applicationSupport());
        QVERIFY(modelgen::writeWhisperModel(data.filePath(QStringLiteral("Models/ggml-generated.bin")).toStdString(),
                                            *modelgen::whisperPreset("test", true))
                    .ok);
        const auto instruct =
            modelgen::writeLlamaModel(data.filePath(QStringLiteral("Models/AI/tiny-instruct.gguf")).toStdString(),
                                      *modelgen::llamaPreset("test"));
        QVERIFY2(instruct.ok, instruct.error.c_str());
        QVERIFY(QDir().mkpath(meetingsRoot()));
        writeMeetingAwaitingNotes();
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")),
                                                   QStringLiteral("org.quillhaven.Tests"));
        m_defaults->setValue(QStringLiteral("Quillhaven.SelectedModelName"), QStringLiteral("ggml-generated"));
        m_defaults->setValue(AiLocalModels::selectedModelKey, QStringLiteral("tiny-instruct.gguf"));
        AppPlatform platform;
        platform.aiServiceProgram = QStringLiteral(QUILLHAVEN_AI_PROGRAM);
        platform.meetingConnectivity = &m_network;
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
    }

    void cleanupTestCase()
    {
        m_services.reset();
        m_defaults.reset();
    }

    // The meeting transcription over the dictation model decides its threads for each pass, as
    // dictation does: one on one allowed core, never the two that spun there without end.
    void transcriptionThreadsFollowTheBudget()
    {
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^thread_budget threads=1 allowed=1 ")));
        // Stopped before its first pass: the threads are chosen all the same, and it ends at once.
        std::optional<Result<MeetingSegmentASR>> result;
        QCoro::waitFor([](MeetingFeature *feature, std::optional<Result<MeetingSegmentASR>> &out) -> QCoro::Task<void> {
            auto making = feature->makeEngine();
            const auto engine = co_await std::move(making);
            if (!engine) {
                out = engine.error();
                co_return;
            }
            auto abort = std::make_shared<WhisperAbortFlag>();
            abort->abort();
            auto transcribing =
                (*engine)->transcribe(std::vector<float>(16000, 0.0f), MeetingLanguagePolicy(), 1.0, abort);
            out = co_await std::move(transcribing);
        }(feature(), result));
        QVERIFY(result && !*result);
        QVERIFY2(isMeetingTranscriptionAborted(result->error()), qPrintable(result->error().message));
    }

    // Offline, the waiting job is never parked for a connection: the service on this computer
    // writes the notes, and the meeting reads as having them.
    void notesAreWrittenOffline()
    {
        QVERIFY(m_services->enhancementService()->availability()->isOnThisComputer());
        MeetingNotesService *notes = feature()->notes();
        using Kind = MeetingNotesService::Activity::Kind;
        QList<Kind> seen;
        QObject watching; // the watch ends with this function
        connect(notes, &MeetingNotesService::activityChanged, &watching, [&](const QUuid &id) {
            if (id == m_meeting && notes->activity().contains(id))
                seen << notes->activity().value(id).kind;
        });
        m_services->meetings()->start();
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 20000);
        QVERIFY2(!seen.contains(Kind::WaitingForConnection),
                 "the notes wait for a connection the AI here does not need");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(meetingFile(QStringLiteral("notes.json")))
                                     && !QFile::exists(meetingFile(MeetingNotesJob::fileName)),
                                 kNotesBoundMs);
        QVERIFY(!seen.contains(Kind::WaitingForConnection));
        QVERIFY(seen.contains(Kind::Generating));
        ManualClock clock;
        MeetingStore store(meetingsRoot(), clock);
        const auto record = store.sync([&](MeetingStore &s) { return s.record(m_meeting); });
        QVERIFY(record);
        QCOMPARE(record->notes, MeetingNotesState::Ready);
    }

    // The service on this computer dies while it writes a meeting's notes: offline as the
    // computer is, the notes fail as the service stopping and are tried again after a while,
    // never parked until a connection the AI here does not need comes back.
    void notesWhoseServiceDiedAreTriedAgainOffline()
    {
        writeMeetingAwaitingNotes(200);
        if (QTest::currentTestFailed())
            return;
        MeetingNotesService *notes = feature()->notes();
        using Kind = MeetingNotesService::Activity::Kind;
        QList<MeetingNotesService::Activity> seen;
        qint64 killed = 0;
        QObject watching; // the watch ends with this function
        connect(notes, &MeetingNotesService::activityChanged, &watching, [&](const QUuid &id) {
            if (id != m_meeting || !notes->activity().contains(id))
                return;
            const auto activity = notes->activity().value(id);
            seen << activity;
            // At its first step, as a fault in inference would end it.
            if (!killed && activity.kind == Kind::Generating && activity.stage == MeetingNotesStage::Thinking) {
                killed = m_services->localAi()->processId();
                if (killed > 0)
                    ::kill(pid_t(killed), SIGKILL);
            }
        });
        [[maybe_unused]] auto queued = notes->enqueue(m_meeting);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(seen.begin(), seen.end(), [](const auto &a) { return a.kind == Kind::Failed; }), kNotesBoundMs);
        QVERIFY(killed > 0);
        const auto failed = *std::find_if(seen.begin(), seen.end(), [](const auto &a) { return a.kind == Kind::Failed; });
        QCOMPARE(failed.code, QStringLiteral("ai_service_stopped"));
        QVERIFY2(failed.retryAt, "the notes are not tried again");
        QVERIFY2(std::none_of(seen.begin(), seen.end(), [](const auto &a) { return a.kind == Kind::WaitingForConnection; }),
                 "the notes wait for a connection the AI here does not need");
    }
};

QTEST_MAIN(tst_MeetingsOneCoreOfflineAppServices)
#include "tst_MeetingsOneCoreOfflineAppServices.moc"
