// One dictation as the application builds it (the service root over the sound server of
// scripts/test-env, the generated speech model, no X server: the words go to the clipboard) with
// its disk refusing each write the dictation makes in turn. A first run of the road counts the
// writes (the recording's WAV and its journal, the history, the settings a dictation touches,
// the quit), and each row runs the road again with one of them refused
// (ENOSPC, then EIO) and every later one too, until space comes back. Then the user finds the
// words: delivered, or else a card that says what happened over a recording kept for Try Again,
// which gives them; the history holds them after a relaunch, and no card is left.
#include "app/AppServices.h"
#include "app/HotkeyWiring.h"
#include "app/MeetingsWiring.h"
#include "audio/PCM16WAVFile.h"
#include "core/AppDefaults.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "input/HotkeyManager.h"
#include "meetings/feature/MeetingFeature.h"
#include "modelgen/ModelGen.h"
#include "platform/dbus/LogindClient.h"
#include "speech/models/MeetingModelStore.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include "../audio/PulseTestSupport.h"
#include "../meetings/processing/ProcessingFixture.h"
#include "writefaults/WriteFaults.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

namespace {

// A bound, never a pause: every wait ends as soon as its event has come.
constexpr int kBoundMs = 60000;
// Seconds of speech held under the key: one short utterance.
constexpr double kSpeechSeconds = 2;

} // namespace

class tst_DictationWriteWalk : public QObject {
    Q_OBJECT

    WriteFaults m_faults;
    QTemporaryDir m_home;
    QElapsedTimer m_keyClock;
    std::unique_ptr<platform::LogindClient> m_logind;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    int m_run = 0;
    QString m_folder;
    // What the row's dictation gave the user: the words delivered, the card it ended with.
    QString m_delivered;
    std::optional<InsertionFeedback> m_card;
    // The start failed with an alert instead of a card.
    bool m_alerted = false;
    // The samples the recording's file held once the dictation ended.
    qint64 m_keptBytes = 0;
    // The recording was deleted while its words were on disk nowhere else.
    bool m_recordingWentFirst = false;
    int m_refusedRows = 0;
    quint64 m_refusedWrites = 0;

    LocalTranscriptionController *controller() const { return m_services->dictationController(); }
    TranscriptHistoryStore *history() const { return m_services->historyStore(); }

    void launch()
    {
        m_defaults = std::make_unique<AppDefaults>(m_folder + QStringLiteral("/config/defaults.conf"),
                                                   QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.logind = m_logind.get();
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
    }

    // As the application's quit: the dictation's ending (its history save) is let finish first.
    void quit()
    {
        QCoro::waitFor(controller()->shutdown());
        m_services.reset();
        m_defaults.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Nothing runs: no recording, no transcription, no delivery, no history save.
    bool idle() const { return controller()->phase() == DictationPhase::Idle && !controller()->insertionWorkInProgress(); }

    std::optional<InsertionFeedback> card() const { return controller()->deliveryState().feedback; }

    // The dictation has ended: nothing runs, and the user was told so or its words are stored.
    bool ended() const { return idle() && (card() || controller()->activeAlert() || !history()->transcripts().empty()); }

    void key(bool down) { m_services->hotkeys()->manager()->handleExternalKey(down, m_keyClock.elapsed() / 1000.0); }

    // Once the refused write has come: the dictation ends as it does on such a disk, then space
    // comes back and what the user would press on a card that kept the recording is pressed.
    void recoverOnceRefused()
    {
        if (!m_faults.fired())
            return;
        m_card = card();
        m_faults.release();
        if (m_card && m_card->kind == InsertionFeedback::Kind::FailedKeptForRetry && m_card->recordingId) {
            QGuiApplication::clipboard()->clear();
            controller()->retryKeptRecording(*m_card->recordingId);
            QTRY_VERIFY_WITH_TIMEOUT(idle() && (!QGuiApplication::clipboard()->text().isEmpty() || card()), kBoundMs);
            history()->waitForWrites();
            m_delivered = QGuiApplication::clipboard()->text();
            if (m_delivered.isEmpty())
                m_card = card();
        }
    }

    // The road: launch (its own writes are not the dictation's), the key held over speech on the
    // microphone and released, the words delivered and stored, the quit.
    void road()
    {
        m_delivered.clear();
        m_card.reset();
        m_alerted = false;
        m_folder = m_home.filePath(QStringLiteral("run-%1").arg(++m_run));
        const QString data = m_folder + QStringLiteral("/data");
        const QString config = m_folder + QStringLiteral("/config");
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(data));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/Models")) && QDir().mkpath(config));
        QVERIFY(QFile::copy(m_home.filePath(QStringLiteral("ggml-generated.bin")), data + QStringLiteral("/Models/ggml-generated.bin")));
        m_faults.setFolders({});
        {
            AppDefaults defaults(config + QStringLiteral("/defaults.conf"), QStringLiteral("org.quillhaven.Tests"));
            defaults.setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
            defaults.setValue(QStringLiteral("Quillhaven.InteractiveTourVersion"), 1);
            defaults.setValue(QStringLiteral("Quillhaven.SelectedModelName"), QStringLiteral("ggml-generated"));
            QVERIFY(defaults.sync());
        }
        launch();
        QVERIFY(controller() && history() && m_services->hotkeys());
        // The launch unpacks the bundled speaker voices on its own: not the dictation's writes.
        QTRY_VERIFY_WITH_TIMEOUT(m_services->meetingsWiring()->feature()->models()->isInstalled(MeetingPackName::Voices), kBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kBoundMs);
        QGuiApplication::clipboard()->clear();
        m_faults.setFolders({{QStringLiteral("data"), data}, {QStringLiteral("settings"), config}});

        m_faults.setPhase(QStringLiteral("dictation"));
        key(true);
        QTRY_VERIFY_WITH_TIMEOUT(controller()->phase() == DictationPhase::Recording || ended(), kBoundMs);
        // The speech plays once the recording runs on the sound server (or the refusal ended it).
        QTRY_VERIFY_WITH_TIMEOUT(controller()->phase() != DictationPhase::Recording || recordingStreamRuns(QStringLiteral("Dictation")),
                                 kBoundMs);
        if (controller()->phase() == DictationPhase::Recording) {
            QProcess speech;
            speech.start(QStringLiteral("paplay"), {QStringLiteral("--device=mic_feed"), m_home.filePath(QStringLiteral("speech.wav"))});
            QVERIFY(speech.waitForStarted());
            QTRY_COMPARE_WITH_TIMEOUT(speech.state(), QProcess::NotRunning, kBoundMs);
        }
        key(false);
        QTRY_VERIFY_WITH_TIMEOUT(ended(), kBoundMs);
        history()->waitForWrites();
        m_delivered = QGuiApplication::clipboard()->text();
        m_alerted = controller()->activeAlert().has_value();
        m_keptBytes = 0;
        for (const QFileInfo &wav : QDir(data + QStringLiteral("/Recordings")).entryInfoList({QStringLiteral("*.wav")}, QDir::Files))
            m_keptBytes = std::max(m_keptBytes, wav.size() - 44);
        // Words the history holds only in memory still have their recording on disk.
        m_recordingWentFirst = false;
        if (!history()->transcripts().empty()) {
            QFile stored(data + QStringLiteral("/TranscriptHistory.json"));
            const QByteArray onDisk = stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
            const QUuid id = history()->transcripts().back().id;
            m_recordingWentFirst = !onDisk.contains(id.toString(QUuid::WithoutBraces).toLatin1())
                && !onDisk.contains(id.toString(QUuid::WithoutBraces).toUpper().toLatin1()) && m_keptBytes <= 0;
        }
        recoverOnceRefused();
        if (QTest::currentTestFailed())
            return;
        if (!m_card)
            m_card = card();

        m_faults.setPhase(QStringLiteral("quit"));
        quit();
        if (m_faults.fired())
            m_faults.release();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_faults.isValid(), "the interposer is not loaded");
        QH_REQUIRE_PULSE();
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "1800000");
        m_keyClock.start();
        QVERIFY(modelgen::writeWhisperModel(m_home.filePath(QStringLiteral("ggml-generated.bin")).toStdString(),
                                            *modelgen::whisperPreset("test", true))
                    .ok);
        const QString sampleFile = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
        const auto header = PCM16WAVFile::readHeader(sampleFile);
        QVERIFY(header);
        const auto sample = PCM16WAVFile::readSamples(sampleFile, 0, std::min<qint64>(header->sampleCount, qint64(16000 * kSpeechSeconds)));
        QVERIFY(sample);
        QVERIFY(writeWav(m_home.filePath(QStringLiteral("speech.wav")), *sample));
        m_logind = std::make_unique<platform::LogindClient>(QDBusConnection::sessionBus());
    }

    void cleanup()
    {
        m_faults.release();
        if (m_services)
            quit();
    }

    void cleanupTestCase()
    {
        std::printf("the walk refused a write in %d rows, %llu writes in all\n", m_refusedRows, qulonglong(m_refusedWrites));
    }

    void everyRefusedWriteKeepsTheWords_data()
    {
        QElapsedTimer timer;
        timer.start();
        const auto units = m_faults.addRows([this] { road(); }, QStringLiteral("dictation"), WriteFaults::Sampling::KindsAndSpread);
        std::printf("the dictation road makes %lld writes (%lld ms), walked in %d rows\n", qlonglong(units.size()),
                    qlonglong(timer.elapsed()), m_faults.rowCount());
    }
    void everyRefusedWriteKeepsTheWords()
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
        // Whether the speech reached the disk: all of the recording's writes went, or what the
        // refusal left of its file holds half a second or more.
        const auto made = m_faults.units();
        const bool cut = std::any_of(made.cbegin(), made.cend(), [](const WriteFaults::Unit &u) {
            // The recordings' folder or the recording's file; its journal is not the speech.
            return u.refused && u.key.contains(QLatin1String("data/Recordings")) && !u.key.contains(QLatin1String(".json"));
        });
        const bool heard = !cut || m_keptBytes >= 16000;
        QVERIFY2(!m_recordingWentFirst, "the recording went before the history held its words on disk");
        m_faults.setPhase(QStringLiteral("relaunch"));
        launch();
        const auto &rows = history()->transcripts();
        if (!heard) {
            // Refused before the speech reached the disk: there is next to nothing to keep, and
            // the card or the alert said what became of the recording.
            QVERIFY(m_card || m_alerted);
            QVERIFY2(!m_card || !m_card->isSuccess(), qPrintable(m_card->message));
            QVERIFY(m_delivered.isEmpty());
            QCOMPARE(rows.size(), size_t(0));
        } else {
            // The words came, at once or from the kept recording's Try Again, and are stored.
            QVERIFY2(!m_delivered.trimmed().isEmpty(),
                     qPrintable(QStringLiteral("no words; the card: %1").arg(m_card ? m_card->message : QStringLiteral("none"))));
            QCOMPARE(rows.size(), size_t(1));
            QCOMPARE(rows.front().text().trimmed(), m_delivered.trimmed());
        }
        // Nothing left over for the next launch to tell.
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kBoundMs);
        QVERIFY(!card() || card()->isSuccess());
        quit();
    }
};

int main(int argc, char *argv[])
{
    if (!WriteFaults::loaded())
        return WriteFaults::relaunch("tst_DictationWriteWalk", argc, argv);
    // No X server: the composition delivers the words to the clipboard, which this process reads.
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The generated model's random weights fail every temperature: greedy decoding alone keeps
    // each row's transcription short.
    qputenv("QUILLHAVEN_WHISPER_TEMPERATURE_INC", "0");
    QApplication app(argc, argv);
    tst_DictationWriteWalk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DictationWriteWalk.moc"
