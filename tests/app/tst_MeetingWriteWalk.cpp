// A meeting from its start to its notes as the application builds it (the service root over the
// sound server of scripts/test-env, the generated speech model, the stand-in AI service) with its
// disk refusing each write the meeting makes in turn. A first run of the road counts the writes
// (recording: the tracks, the segment log, capture.json; a line typed in the notepad; the stop;
// processing: its journal, the transcript, the compressor's "audio.m4a" in its own process, the
// raw tracks' deletion; the notes and the meeting's record), and each row runs the road again with
// one of them refused (ENOSPC, then EIO) and every later one too, until space comes back. Once it
// has: the meeting is as long as its tracks were when the disk refused them, its audio decodes to
// that length, its transcript and notes are there, the notepad's line is stored, the raw tracks
// went only once proven, and the card the recording showed said what happened and has left.
// CI runs the walk in shares side by side (QUILLHAVEN_TEST_SHARE, WriteFaults::addRows): each
// share makes the first run itself and keeps the rows whose names fall to it, so a row runs in
// one share whenever the shares' first runs made its write, as a whole walk runs it whenever its
// one first run did.
#include "ai/EnhancementService.h"
#include "app/AppServices.h"
#include "app/MeetingsWiring.h"
#include "audio/PCM16WAVFile.h"
#include "core/AppDefaults.h"
#include "meetings/capture/MeetingCaptureJournal.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/notes/MeetingUserNote.h"
#include "meetings/processing/MeetingAudioCompressor.h"
#include "meetings/processing/MeetingProcessor.h"
#include "meetings/processing/MeetingTrackTimeline.h"
#include "meetings/records/MeetingTranscript.h"
#include "meetings/store/MeetingStore.h"
#include "modelgen/ModelGen.h"
#include "platform/dbus/LogindClient.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "ui/widget/model/WidgetPresentation.h"

#include "../audio/PulseTestSupport.h"
#include "../meetings/library/LibraryFixture.h"
#include "../meetings/processing/ProcessingFixture.h"
#include "AiSettingsTestSupport.h"
#include "aiservice/StandInAiService.h"
#include "writefaults/WriteFaults.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;
using qh::meetings::MeetingNotice;

namespace {

// A bound, never a pause: every wait ends as soon as its event has come. A meeting transcribed
// again from its files once space is back took over 90 s on two loaded cores.
constexpr int kBoundMs = 240000;
// Seconds recorded: speech enough for one utterance, as short as that allows.
constexpr double kRecordSeconds = 4;

// The meeting's length on the clock of its tracks as they lie on disk now.
double recordedOnDisk(const QString &folder)
{
    auto journal = MeetingCaptureJournal::read(folder).journal;
    if (!journal)
        return 0;
    for (auto &segment : journal->segments) {
        const auto wav = PCM16WAVFile::readHeader(MeetingTrackTimeline::wavPath(folder, segment.track, segment.index));
        segment.frames = wav ? wav->sampleCount : 0;
    }
    return MeetingTrackTimeline(*journal, folder).duration();
}

// " in share k of n" when the walk runs in shares.
QString shareNote()
{
    const auto share = WriteFaults::shareFromEnvironment();
    return share && share->count > 1 ? QStringLiteral(" in share %1 of %2").arg(share->index).arg(share->count)
                                     : QString();
}

} // namespace

class tst_MeetingWriteWalk : public QObject {
    Q_OBJECT

    WriteFaults m_faults;
    QTemporaryDir m_home;
    StandInAiService m_ai;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<platform::LogindClient> m_logind;
    std::unique_ptr<AppServices> m_services;
    // The row's meeting and what it showed.
    QUuid m_meeting;
    double m_held = -1;
    std::optional<MeetingNotice::Kind> m_recordingCard;
    // The recording ended before the user stopped it.
    bool m_cutShort = false;
    // The disk refused the recording's start.
    bool m_startRefused = false;
    QString m_typed;
    // Rows whose write was refused, and the writes refused in them, for the walk's figures.
    int m_refusedRows = 0;
    quint64 m_refusedWrites = 0;

    MeetingFeature *feature() const { return m_services->meetingsWiring()->feature(); }
    MeetingCoordinator *coordinator() const { return feature()->coordinator(); }
    MeetingProcessor *processor() const { return feature()->processor(); }
    MeetingStore *store() const { return feature()->store(); }
    MeetingNotepad *notepad() const { return m_services->meetingsWiring()->notepadFeature()->notepad(); }

    std::optional<MeetingRecord> record() const
    {
        return store()->sync([id = m_meeting](MeetingStore &s) -> std::optional<MeetingRecord> {
            auto r = s.record(id);
            return r ? std::optional<MeetingRecord>(*r) : std::nullopt;
        });
    }

    bool notesRunning() const
    {
        const auto found = feature()->notes()->activity().constFind(m_meeting);
        return found != feature()->notes()->activity().cend() && found->kind != MeetingNotesService::Activity::Kind::Failed;
    }

    // The meeting's work has come to rest: nothing records, processing waits for space or has
    // ended, the notes do not run, and the notepad's save waits or is done.
    bool settled() const
    {
        if (coordinator()->state() != MeetingCoordinator::State::Idle || coordinator()->isFinishing(m_meeting))
            return false;
        if (processor()->isQueuedOrRunning(m_meeting) && !processor()->isWaitingForSpace(m_meeting))
            return false;
        return !notesRunning();
    }

    // Everything the meeting's road makes is made: the meeting is ready with its notes and its
    // compressed audio, and the notepad's line is stored.
    bool finished() const
    {
        if (!settled() || processor()->isQueuedOrRunning(m_meeting) || notepad()->hasPendingSave())
            return false;
        const auto r = record();
        // A recording the refusal cut before its first frame has no audio to compress.
        return r && r->phase == MeetingPhase::Ready && (r->audio == MeetingAudioState::Compressed || m_held == 0)
            && r->notes != MeetingNotesState::Pending && r->notes != MeetingNotesState::Generating;
    }

    // What finished() still waits for, for a failure's message.
    QString unfinished() const
    {
        QStringList why;
        if (!settled())
            why << QStringLiteral("not settled");
        if (processor()->isQueuedOrRunning(m_meeting))
            why << QStringLiteral("processing runs");
        if (notepad()->hasPendingSave())
            why << QStringLiteral("the notepad's save is pending");
        if (const auto r = record())
            why << QStringLiteral("phase %1, audio %2, notes %3")
                       .arg(meetingPhaseName(r->phase), meetingAudioStateName(r->audio), meetingNotesStateName(r->notes));
        else
            why << QStringLiteral("no record");
        return why.join(QStringLiteral("; "));
    }

    // Once the refused write has come: the application does what it does about it, then space
    // comes back, and what a user would press (Retry on a failed meeting or on failed notes)
    // is pressed.
    void recoverOnceRefused()
    {
        if (!m_faults.fired())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(settled(), kBoundMs);
        m_faults.release();
        QTRY_VERIFY_WITH_TIMEOUT(settled() && !processor()->isQueuedOrRunning(m_meeting), kBoundMs);
        // A run that failed while the disk refused to say so says it once the disk takes it: the
        // record may still read "recording" (a start whose later writes were refused) or
        // "processing", though nothing records or processes.
        const auto atWork = [this] {
            const auto r = record();
            return r && (r->phase == MeetingPhase::Recording || r->phase == MeetingPhase::Paused || r->phase == MeetingPhase::Processing);
        };
        QTRY_VERIFY_WITH_TIMEOUT(!atWork(), kBoundMs);
        if (const auto r = record(); r && r->phase == MeetingPhase::ProcessingFailed)
            QCoro::waitFor(processor()->retry(m_meeting));
        QTRY_VERIFY_WITH_TIMEOUT(settled() && !processor()->isQueuedOrRunning(m_meeting), kBoundMs);
        if (const auto r = record(); r && r->notes == MeetingNotesState::Failed)
            QCoro::waitFor(feature()->notes()->retry(m_meeting));
    }

    // The road: a meeting started by hand over speech on the microphone, a line typed in its
    // notepad, the stop, then processing and notes to their end.
    void road()
    {
        m_meeting = {};
        m_held = -1;
        m_recordingCard.reset();
        m_cutShort = false;
        m_startRefused = false;
        m_typed.clear();
        // The card a refused write shows is noted as it comes: it leaves once the meeting's run has
        // ended, which a busy machine may see before the recording's end is looked at here.
        const QMetaObject::Connection cards = connect(coordinator(), &MeetingCoordinator::noticeChanged, this, [this] {
            if (const auto card = coordinator()->notice();
                card && (card->kind == MeetingNotice::Kind::DiskFull || card->kind == MeetingNotice::Kind::WriteFailed))
                m_recordingCard = card->kind;
        });
        const auto noMoreCards = qScopeGuard([cards] { QObject::disconnect(cards); });
        QProcess speech;
        speech.start(QStringLiteral("paplay"), {QStringLiteral("--device=mic_feed"), m_home.filePath(QStringLiteral("speech.wav"))});
        QVERIFY(speech.waitForStarted());
        const auto quiet = qScopeGuard([&] {
            speech.kill();
            speech.waitForFinished();
        });

        // The meetings with a record: a folder whose record the disk refused holds no meeting.
        const auto meetings = [this] {
            return store()->sync([](MeetingStore &s) {
                QSet<QUuid> made;
                for (const QUuid &id : s.allMeetingIDs().valueOr(QSet<QUuid>{}))
                    if (s.record(id))
                        made.insert(id);
                return made;
            });
        };
        const QSet<QUuid> before = meetings();
        m_faults.setPhase(QStringLiteral("recording"));
        QCoro::waitFor(m_services->meetings()->coordinator()->startManually());
        m_startRefused = !coordinator()->snapshot();
        if (m_startRefused) {
            // The disk refused the start itself: nothing was recorded. A meeting made before the
            // refusal is kept, and finished like any other the disk cut short.
            QVERIFY(m_faults.fired());
            QCOMPARE(coordinator()->state(), MeetingCoordinator::State::Idle);
            const QSet<QUuid> made = meetings() - before;
            QVERIFY(made.size() <= 1);
            if (made.isEmpty()) {
                m_faults.release();
                return;
            }
            m_meeting = *made.cbegin();
        } else {
            m_meeting = coordinator()->snapshot()->id;
        }
        const QString folder = store()->meetingFolder(m_meeting);
        const auto recording = [&] { return coordinator()->state() == MeetingCoordinator::State::Recording; };
        QTRY_VERIFY_WITH_TIMEOUT(!recording() || coordinator()->recordedSeconds() >= kRecordSeconds / 2, kBoundMs);

        if (recording()) {
            m_faults.setPhase(QStringLiteral("notepad"));
            QTRY_COMPARE_WITH_TIMEOUT(notepad()->meetingID(), std::optional<QUuid>(m_meeting), kBoundMs);
            m_typed = QStringLiteral("[ ] send the budget by Friday");
            notepad()->setText(m_typed, notepad()->lines().front().id);
            QCoro::waitFor(notepad()->saveNow());
            m_faults.setPhase(QStringLiteral("recording"));
            QTRY_VERIFY_WITH_TIMEOUT(!recording() || coordinator()->recordedSeconds() >= kRecordSeconds, kBoundMs);
        }
        m_cutShort = !recording();
        if (recording()) {
            m_faults.setPhase(QStringLiteral("stopping"));
            QCoro::waitFor(coordinator()->stop(MeetingCaptureJournal::StopReason::User));
        }
        QTRY_VERIFY_WITH_TIMEOUT(coordinator()->state() == MeetingCoordinator::State::Idle, kBoundMs);
        // What the tracks hold once the recording ended, by the user or by the refused write.
        m_held = recordedOnDisk(folder);

        m_faults.setPhase(QStringLiteral("processing"));
        QTRY_VERIFY_WITH_TIMEOUT(settled() || m_faults.fired(), kBoundMs);
        recoverOnceRefused();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(finished() || m_faults.fired(), kBoundMs);
        // A write refused after processing came to rest (the notes' hand-over, a late save).
        recoverOnceRefused();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(finished(), qPrintable(unfinished()), kBoundMs);
    }

    // The notes' road: a meeting ready with its transcript (enough said), and Write Notes
    // pressed: the notes job, the AI's notes, the notes and edits with the record and the index.
    // The meeting is made with nothing counted.
    void notesRoad()
    {
        const auto folders = m_faults.folders();
        m_faults.setFolders({});
        MeetingRecord made = readyRecord(QStringLiteral("Release planning"));
        made.notes = MeetingNotesState::NotRequested;
        const std::vector<std::pair<QString, QString>> lines{
            {QStringLiteral("S0"), QStringLiteral("We agreed to ship the release on Friday and to ask design for icons.")},
            {QStringLiteral("S1"), QStringLiteral("Then everyone can test it before the review next week, I think.")},
            {QStringLiteral("S0"), QStringLiteral("Maria writes the release notes and Tom books the room for the review.")}};
        QCoro::waitFor(store()->run([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(made.id));
            (void)s.writeFile(made.toJson().value(), QStringLiteral("meeting.json"), made.id);
            (void)s.writeFile(transcriptJson(lines), QStringLiteral("transcript.json"), made.id);
            s.updateIndex(made.id, MeetingStore::IndexEntry::fromRecord(made));
        }));
        m_faults.setFolders(folders);
        m_meeting = made.id;

        m_faults.setPhase(QStringLiteral("notes"));
        MeetingNotesService *notes = feature()->notes();
        QCoro::waitFor(notes->enqueue(m_meeting));
        const auto notesDone = [&] {
            const auto r = record();
            return !notesRunning() && r && (r->notes == MeetingNotesState::Ready || r->notes == MeetingNotesState::Failed);
        };
        QTRY_VERIFY_WITH_TIMEOUT(notesDone() || (m_faults.fired() && !notesRunning()), kBoundMs);
        if (m_faults.fired()) {
            m_faults.release();
            // What the user presses on notes that failed.
            if (const auto r = record(); r && r->notes != MeetingNotesState::Ready)
                QCoro::waitFor(notes->retry(m_meeting));
        }
        QTRY_VERIFY_WITH_TIMEOUT(notesDone() && record()->notes == MeetingNotesState::Ready, kBoundMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_faults.isValid(), "the interposer is not loaded");
        QH_REQUIRE_PULSE();
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "7200000");
        QVERIFY(m_ai.start());
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("QUILLHAVEN_ENHANCEMENT_PROXY_URL", m_ai.baseUrl().toEncoded());
        // The compressor the application finds beside it once installed, here on PATH.
        const QString programs = QFileInfo(QStringLiteral(QUILLHAVEN_AUDIO_COMPRESSOR)).absolutePath();
        qputenv("PATH", QFile::encodeName(programs) + ':' + qgetenv("PATH"));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        const QDir data(AppDirectories::applicationSupport());
        QVERIFY(modelgen::writeWhisperModel(data.filePath(QStringLiteral("Models/ggml-generated.bin")).toStdString(),
                                            *modelgen::whisperPreset("test", true))
                    .ok);
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        m_defaults->setValue(QStringLiteral("Quillhaven.SelectedModelName"), QStringLiteral("ggml-generated"));
        const QString sampleFile = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
        const auto sample = PCM16WAVFile::readSamples(sampleFile, 0, PCM16WAVFile::readHeader(sampleFile)->sampleCount);
        QVERIFY(sample);
        std::vector<float> speech;
        for (int i = 0; i < 2; ++i)
            speech.insert(speech.end(), sample->begin(), sample->end());
        QVERIFY(writeWav(m_home.filePath(QStringLiteral("speech.wav")), speech));
        m_logind = std::make_unique<platform::LogindClient>(QDBusConnection::sessionBus());
        AppPlatform platform;
        platform.logind = m_logind.get();
        platform.makeTokenStore = [keyring = std::make_shared<Keyring>()] { return std::make_unique<KeyringStore>(keyring); };
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        QVERIFY(m_services->meetingsWiring() && feature());
        m_services->enhancementService()->setSelectedLanguages({QStringLiteral("tr")});
        m_services->meetings()->start();
        QTRY_VERIFY_WITH_TIMEOUT(feature()->library()->hasLoaded(), kBoundMs);
        m_faults.setFolders({{QStringLiteral("meetings"), data.filePath(QStringLiteral("Meetings"))}});
    }

    void cleanup()
    {
        m_faults.release();
        if (m_services && coordinator()->state() != MeetingCoordinator::State::Idle)
            QCoro::waitFor(coordinator()->stop(MeetingCaptureJournal::StopReason::User));
    }

    void cleanupTestCase()
    {
        m_services.reset();
        std::printf("the walk refused a write in %d rows, %llu writes in all\n", m_refusedRows, qulonglong(m_refusedWrites));
    }

    void everyRefusedWriteKeepsTheMeeting_data()
    {
        QElapsedTimer timer;
        timer.start();
        // Tens of writes, each row a meeting of seconds: every kind of write of every file with
        // ENOSPC, a spread with EIO.
        const auto units = m_faults.addRows([this] { road(); }, QStringLiteral("recording"), WriteFaults::Sampling::KindsAndSpread);
        std::printf("the meeting road makes %lld writes (%lld ms), walked in %d rows%s\n", qlonglong(units.size()),
                    qlonglong(timer.elapsed()), m_faults.rowCount(), qPrintable(shareNote()));
    }
    void everyRefusedNotesWriteKeepsTheNotes_data();
    void everyRefusedNotesWriteKeepsTheNotes();

    void everyRefusedWriteKeepsTheMeeting()
    {
        QFETCH(WriteFaults::Unit, unit);
        QFETCH(int, error);
        m_faults.reset();
        m_faults.arm(unit, error);
        road();
        if (QTest::currentTestFailed())
            return;
        if (!m_faults.fired())
            QSKIP("the road did not make this write this time");
        ++m_refusedRows;
        m_refusedWrites += m_faults.refusedCount();
        if (m_meeting.isNull()) {
            // A start the disk refused recorded nothing, and the next start records again.
            QCOMPARE(coordinator()->state(), MeetingCoordinator::State::Idle);
            return;
        }
        const auto r = record();
        QVERIFY(r);
        QCOMPARE(r->phase, MeetingPhase::Ready);
        QVERIFY2(std::abs(r->durationSeconds - m_held) < 0.2, qPrintable(QStringLiteral("%1 s of %2 s").arg(r->durationSeconds).arg(m_held)));
        const QString folder = store()->meetingFolder(m_meeting);
        if (m_held > 0)
            QVERIFY(MeetingAudioCompressor::verify(QDir(folder).filePath(MeetingAudioCompressor::kFileName), m_held));
        // The raw tracks went once proven; a recording cut before its first frame left headers,
        // which went too.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files), QStringList());
        QVERIFY(store()->sync([id = m_meeting](MeetingStore &s) { return s.readFileAs<MeetingTranscript>(QStringLiteral("transcript.json"), id).has_value(); }));
        if (!m_typed.isEmpty()) {
            QFile notes(store()->meetingFile(m_meeting, MeetingUserNote::fileName));
            QVERIFY(notes.open(QIODevice::ReadOnly));
            QVERIFY(notes.readAll().contains(m_typed.mid(4).toUtf8()));
        }
        // A recording the refusal cut short said why, and the card has left now that it is over;
        // so did a start the disk refused, a full disk as a full disk.
        if (m_cutShort) {
            QVERIFY(m_recordingCard);
            QCOMPARE(meetings::noticeKindName(*m_recordingCard),
                     meetings::noticeKindName(error == ENOSPC ? MeetingNotice::Kind::DiskFull : MeetingNotice::Kind::WriteFailed));
        }
        const auto card = coordinator()->notice();
        QVERIFY(!card || (card->kind != MeetingNotice::Kind::DiskFull && card->kind != MeetingNotice::Kind::WriteFailed));
    }
};

void tst_MeetingWriteWalk::everyRefusedNotesWriteKeepsTheNotes_data()
{
    const auto units = m_faults.addRows([this] { notesRoad(); }, QStringLiteral("notes"));
    std::printf("the notes road makes %lld writes, walked in %d rows%s\n", qlonglong(units.size()), m_faults.rowCount(),
                qPrintable(shareNote()));
}

// Once space is back the notes are written and stored with the meeting, whose transcript is
// as it was.
void tst_MeetingWriteWalk::everyRefusedNotesWriteKeepsTheNotes()
{
    QFETCH(WriteFaults::Unit, unit);
    QFETCH(int, error);
    m_faults.reset();
    m_faults.arm(unit, error);
    notesRoad();
    if (QTest::currentTestFailed())
        return;
    if (!m_faults.fired())
        QSKIP("the road did not make this write this time");
    ++m_refusedRows;
    m_refusedWrites += m_faults.refusedCount();
    const auto stored = store()->sync([id = m_meeting](MeetingStore &s) {
        return std::pair(s.readFileAs<MeetingNotesDocument>(QStringLiteral("notes.json"), id),
                         s.readFileAs<MeetingTranscript>(QStringLiteral("transcript.json"), id));
    });
    QVERIFY(stored.first);
    QVERIFY(!stored.first->notes.overview.isEmpty());
    QVERIFY(stored.second);
    QCOMPARE(stored.second->utterances.size(), 3);
}

int main(int argc, char *argv[])
{
    if (!WriteFaults::loaded())
        return WriteFaults::relaunch("tst_MeetingWriteWalk", argc, argv);
    QApplication app(argc, argv);
    tst_MeetingWriteWalk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MeetingWriteWalk.moc"
