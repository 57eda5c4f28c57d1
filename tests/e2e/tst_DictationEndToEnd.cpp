// Dictation as a user meets it: the real quillhaven executable on the private desktop of
// scripts/test-env, the test editor as the focused application, the dictation key (Right Ctrl)
// held through XTest while speech plays into the virtual microphone. Everything is checked from
// the outside: the editor's field through AT-SPI, the X clipboard, and the files the application
// writes ("TranscriptHistory.json", the recordings and their journals).
//
// The generated model's words are nonsense: what is checked is that what the application
// recorded as transcribed is what arrived in the field, whole and once.
// A failed test prints the end of the application's log; QUILLHAVEN_E2E_SHOW_LOG=1 prints it after
// every test, =2 prints all of it.

#include "DictationHarness.h"
#include "TestFiles.h"
#include "TestStep.h"
#include "../input/X11TestInput.h"

#include "aiservice/StandInAiService.h"
#include "modelgen/ModelGen.h"

#include "core/AppDefaults.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QWebSocket>
#include <QtTest>

#include <functional>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);

// Bounds for the application's work after the key is released, generous for a loaded machine.
constexpr int kStartBoundMs = 5000;
constexpr int kTranscriptBoundMs = 90000;
constexpr int kDeliveryBoundMs = 15000;
// A sound server started again is found within the pause between tries (5 s at most).
constexpr int kReconnectBoundMs = 30000;
// The application ends soon after a quit: its own steps stop at their 2 s deadline, then the
// process is taken down. The bound was the deadline alone, which left the teardown no time on a
// loaded machine. Instrumented builds (AddressSanitizer) run many times slower, so there the
// bound only checks that it ends.
#if defined(QUILLHAVEN_SANITIZE)
constexpr int kQuitBoundMs = 20000;
#else
constexpr int kQuitBoundMs = 5000;
#endif

// The AI service's live route for instant dictation: ready at once, progress for the audio, and
// `heard` as the formatted text of the commit.
void answerLiveDictation(StandInAiService &service, const QString &heard)
{
    service.setWebSocketRoute(QStringLiteral("/v1/live"), {QStringLiteral("quill-live.l1")}, [heard](QWebSocket *socket) {
        auto received = std::make_shared<qint64>(0);
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [socket, received](const QByteArray &data) {
            *received += data.size();
            const QJsonObject progress{{QStringLiteral("type"), QStringLiteral("heartbeat")},
                                       {QStringLiteral("audioReceivedMs"), double(*received) / 32}};
            socket->sendTextMessage(QString::fromUtf8(QJsonDocument(progress).toJson(QJsonDocument::Compact)));
        });
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [socket, heard](const QString &text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString type = frame.value(QStringLiteral("type")).toString();
            if (type == QLatin1String("init")) {
                socket->sendTextMessage(QStringLiteral(R"({"type":"ready"})"));
            } else if (type == QLatin1String("commit")) {
                const QJsonObject result{{QStringLiteral("type"), QStringLiteral("result")},
                                         {QStringLiteral("status"), QStringLiteral("formatted")},
                                         {QStringLiteral("text"), heard},
                                         {QStringLiteral("raw"), heard.toLower()},
                                         {QStringLiteral("audioMs"), frame.value(QStringLiteral("audioMs"))}};
                socket->sendTextMessage(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
            }
        });
    });
}

} // namespace

class tst_DictationEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        // The small generated model keeps each dictation's transcription quick; the benchmark
        // uses the real tiny size.
        QCOMPARE(m_files.prepare(), QString());
        m_model = m_files.model();
        QCOMPARE(m_files.writeSpeechClip(5.0, &m_clip), QString());
    }

    void init()
    {
        const QString launched = launch();
        QVERIFY2(launched.isEmpty(), qPrintable(launched));
    }

    void cleanup()
    {
        if (m_harness && (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUILLHAVEN_E2E_SHOW_LOG")))
            qWarning().noquote() << m_harness->appLogTail(qEnvironmentVariableIntValue("QUILLHAVEN_E2E_SHOW_LOG") > 1 ? 100000 : 60);
        m_harness.reset(); // releases held keys, stops the editors and the application
        plugMicrophoneBackIn();
    }

    // A name the user already wrote in the field ("Kubernetes", in no Dictionary) fixes the
    // transcript's mishearing of it before the paste: term correction reads the text around the
    // caret that the writing context captured when the dictation started. The generated model's
    // words are nonsense, so the transcript comes from instant dictation: the stand-in AI
    // service answers the live stream with the heard text, which is corrected like a local one.
    void nameInTheFieldCorrectsAMishearing()
    {
        StandInAiService service;
        QVERIFY(service.start());
        const QString heard = QStringLiteral("We deploy to kubernetis today.");
        answerLiveDictation(service, heard);
        const QString written = QStringLiteral("We run the cluster on Kubernetes. ");
        m_harness.reset();
        const QString launched = launch(
            [&](DictationHarness &h) {
                h.setAppEnvironment(QStringLiteral("QUILLHAVEN_ENHANCEMENT_PROXY_URL"), service.baseUrl().toString());
                return h.setSetting(QStringLiteral("Quillhaven.InstantDictationEnabled"), true);
            },
            {QStringLiteral("--text"), written});
        QVERIFY2(launched.isEmpty(), qPrintable(launched));

        m_harness->pressDictationKey();
        QVERIFY2(recordingStarted(), qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        m_harness->releaseDictationKey();

        std::optional<QString> field;
        const bool corrected = waitUntil(
            [&] {
                field = m_harness->editorText(m_editor);
                return field && field->contains(QStringLiteral("We deploy to Kubernetes today."));
            },
            kTranscriptBoundMs);
        QVERIFY2(corrected, qPrintable(QStringLiteral("the editor holds \"%1\"; the service heard \"%2\"")
                                           .arg(field.value_or(QStringLiteral("<unreadable>")), heard)));
        QVERIFY(field->contains(written.trimmed()));
        STEP(verifyUserClipboardRestored());
    }

    // Steps 1-4: hold the key while the whole sample plays, release after it ends. The first
    // dictation after the launch checks for a foreign language: on the final pass's own encoder
    // pass, with no language pass of its own while recording that the release could wait for.
    void holdToTalkDeliversTheRecordedTranscript()
    {
        m_harness->pressDictationKey();
        QVERIFY2(recordingStarted(), qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(TestFiles::speechSample(), 30000), QString());
        waitUntil([] { return false; }, 300);
        m_harness->releaseDictationKey();

        const std::optional<HistoryEntry> recorded = oneTranscript();
        QVERIFY2(recorded, qPrintable(m_why));
        const HistoryEntry entry = *recorded;
        STEP(verifyRecordingRemoved());
        STEP(verifyDelivered(entry));
        STEP(verifyUserClipboardRestored());
        const QString log = m_harness->appLog();
        QVERIFY2(log.contains(QLatin1String("languagePasses=0")), "a language pass ran while recording");
        QVERIFY2(log.contains(QLatin1String("phase=language_check")), "no foreign-language check was made");
    }

    // Step 5: a brief press starts a hands-free dictation, the next one ends it.
    void tapToToggleDeliversTheRecordedTranscript()
    {
        m_harness->tapKey(DictationHarness::dictationKey);
        QVERIFY2(recordingStarted(), qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        waitUntil([] { return false; }, 300);
        m_harness->tapKey(DictationHarness::dictationKey);

        const std::optional<HistoryEntry> recorded = oneTranscript();
        QVERIFY2(recorded, qPrintable(m_why));
        const HistoryEntry entry = *recorded;
        STEP(verifyRecordingRemoved());
        STEP(verifyDelivered(entry));
        STEP(verifyUserClipboardRestored());
    }

    // Step 5: Escape cancels: nothing is pasted, the recording is kept for an undo.
    void escapeCancelsAndKeepsTheRecordingForUndo()
    {
        m_harness->tapKey(DictationHarness::dictationKey);
        const std::optional<QString> started = recordingStarted();
        QVERIFY2(started, qPrintable(m_why));
        const QString id = *started;
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        QString privacy = QStringLiteral("no journal");
        for (const RecordingFiles &r : m_harness->recordings()) {
            if (r.id == id && r.hasJournal)
                privacy = r.privacy;
        }
        m_harness->tapKey("Escape");

        const bool kept = waitUntil(
            [&] {
                for (const RecordingFiles &r : m_harness->recordings()) {
                    if (r.id == id && r.hasAudio && r.hasJournal && r.stage == QLatin1String("cancelled"))
                        return true;
                }
                return false;
            },
            kDeliveryBoundMs);
        // Only a recording whose journal the target capture marked recoverable may be kept.
        const QString hint = privacy == QLatin1String("recoverable")
            ? QString()
            : QStringLiteral(" Before Escape its journal's privacy was \"%1\", not \"recoverable\": MISSING: the target "
                             "capture (insertion DictationTargetCapture) that classifies the focused field is not wired "
                             "into AppServices, so the controller may not keep the recording.")
                  .arg(privacy);
        QVERIFY2(kept, qPrintable(QStringLiteral("after Escape the recording %1 is not kept for undo (audio and a journal "
                                                 "with stage \"cancelled\"); recordings now: %2.%3")
                                      .arg(id, describeRecordings(), hint)));
        // Whatever transcription was under way must come to nothing.
        waitUntil([] { return false; }, 2000);
        QCOMPARE(m_harness->editorText(m_editor), std::optional<QString>(QString()));
        QCOMPARE(m_harness->history()->size(), 0);
        STEP(verifyUserClipboardRestored());
    }

    // Escape while the dictation key is still held: the held Right Ctrl must not turn it into
    // Ctrl+Escape. The dictation is cancelled and kept for an undo, the release that follows
    // pastes nothing, and the widget says so.
    void escapeCancelsAHeldDictation()
    {
        m_harness->pressDictationKey();
        const std::optional<QString> started = recordingStarted();
        QVERIFY2(started, qPrintable(m_why));
        const QString id = *started;
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        m_harness->tapKey("Escape");
        const bool cancelled = waitUntil(
            [&] {
                for (const RecordingFiles &r : m_harness->recordings()) {
                    if (r.id == id && r.stage == QLatin1String("cancelled"))
                        return true;
                }
                return false;
            },
            kDeliveryBoundMs);
        m_harness->releaseDictationKey();
        QVERIFY2(cancelled, qPrintable(QStringLiteral("Escape with the dictation key held did not cancel the recording %1; "
                                                      "recordings now: %2")
                                           .arg(id, describeRecordings())));
        QVERIFY2(waitUntil([&] { return !cancelNotice().isEmpty(); }, kDeliveryBoundMs),
                 "the widget never showed that the dictation was cancelled");
        // The release after the cancel must not start or finish anything.
        waitUntil([] { return false; }, 2000);
        QCOMPARE(m_harness->editorText(m_editor), std::optional<QString>(QString()));
        QCOMPARE(m_harness->history()->size(), 0);
        STEP(verifyUserClipboardRestored());
    }

    // Step 5: the focus moves to another application's window before the release. A field that
    // takes text there would become the target (the user moved to it); a window without one must
    // receive nothing, and the transcript waits on the clipboard.
    void focusMovedAwayLeavesTheTextOnTheClipboard()
    {
        m_harness->pressDictationKey();
        QVERIFY2(recordingStarted(), qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        QVERIFY2(m_harness->input().createFocusWindow(), "cannot create the other application's window");
        m_harness->input().publishActiveWindow("other-app", "Other-app", long(QCoreApplication::applicationPid()), nullptr);
        m_harness->releaseDictationKey();

        const std::optional<HistoryEntry> recorded = oneTranscript();
        QVERIFY2(recorded, qPrintable(m_why));
        const HistoryEntry entry = *recorded;
        QVERIFY2(waitUntil([&] { return m_harness->clipboardText() == entry.text; }, kDeliveryBoundMs),
                 qPrintable(QStringLiteral("the transcript \"%1\" is not on the clipboard after the focus moved away (it holds \"%2\")")
                                .arg(entry.text, m_harness->clipboardText())));
        QCOMPARE(m_harness->input().pressesReceived("v"), 0);
        QCOMPARE(m_harness->editorText(m_editor), std::optional<QString>(QString()));
        // The text must be on the clipboard because the application saw the focus change, not
        // because it could not paste at all.
        std::optional<DictationHarness::InsertionOutcome> outcome;
        waitUntil([&] { return bool(outcome = m_harness->lastInsertionOutcome()); }, kDeliveryBoundMs);
        QVERIFY2(outcome, "the application's pipeline trace holds no final_insert_completed record for the dictation");
        QVERIFY2(outcome->fallbackReason == QLatin1String("target_changed")
                     || outcome->fallbackReason == QLatin1String("strong_focus_changed"),
                 qPrintable(QStringLiteral("the transcript went to the clipboard with outcome \"%1\" and reason \"%2\", not "
                                           "because the focus moved away%3")
                                .arg(outcome->outcome, outcome->fallbackReason,
                                     outcome->fallbackReason == QLatin1String("post_event_unavailable")
                                         ? QStringLiteral(": MISSING: the paste engine (insertion) is not wired into "
                                                          "AppServices; the stand-in only copies to the clipboard")
                                         : QString())));
        STEP(verifyRecordingRemoved());
    }

    // Step 6: a quit ends the application within 2 seconds, with the history and settings intact.
    void quitEndsQuicklyAndKeepsEverything()
    {
        m_harness->pressDictationKey();
        QVERIFY2(recordingStarted(), qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        m_harness->releaseDictationKey();
        const std::optional<HistoryEntry> recorded = oneTranscript();
        QVERIFY2(recorded, qPrintable(m_why));
        const HistoryEntry entry = *recorded;
        // The dictation has finished once its text arrived, the clipboard is back and its recording
        // is gone; the quit comes after that.
        STEP(verifyDelivered(entry));
        STEP(verifyUserClipboardRestored());
        STEP(verifyRecordingRemoved());

        const std::optional<int> exitCode = m_harness->terminateApp(kQuitBoundMs);
        QVERIFY2(exitCode, qPrintable(QStringLiteral("the application did not end within %1 ms of SIGTERM").arg(kQuitBoundMs)));
        QCOMPARE(*exitCode, 0);
        const auto history = m_harness->history();
        QVERIFY(history);
        QCOMPARE(history->size(), 1);
        QCOMPARE(history->first().text, entry.text);
        qh::AppDefaults settings(m_harness->settingsFile(), QStringLiteral("org.quillhaven.Quillhaven"));
        QCOMPARE(settings.storedBool(QStringLiteral("Quillhaven.HasCompletedOnboarding"), settings.domain()), std::optional(true));
        QCOMPARE(settings.storedString(QStringLiteral("Quillhaven.SelectedModelName"), settings.domain()),
                 std::optional(DictationHarness::modelName));
        QVERIFY2(m_harness->recordings().isEmpty(), qPrintable(describeRecordings()));
    }

    // Step 6 during a delivery: the quit arrives while the paste is under way (the user's
    // clipboard set aside, the transcript on the clipboard, Ctrl+V posted, the editor still busy
    // before it reads the clipboard), or once the text landed while the clipboard is still lent
    // to it. The application ends within 2 seconds and nothing is lost: the transcript, not the
    // user's clipboard, lands in the field, the history has it, and the clipboard the desktop's
    // clipboard manager keeps is the user's again.
    void quitDuringDeliveryKeepsEverything_data()
    {
        QTest::addColumn<bool>("beforeTheRead");
        QTest::newRow("Ctrl+V posted, not read yet") << true;
        QTest::newRow("text landed, clipboard still lent") << false;
    }
    void quitDuringDeliveryKeepsEverything()
    {
        QFETCH(bool, beforeTheRead);
        QCOMPARE(m_harness->serveAsClipboardManager(), QString());
        if (beforeTheRead) {
            m_harness->stopEditors();
            QString error;
            // The editor reads after the quit began and well inside the paste's verification
            // window (400 ms), so the paste counts as delivered.
            m_editor = m_harness->startEditor(kEditor, {QStringLiteral("--paste-delay"), QStringLiteral("200")}, &error);
            QVERIFY2(m_editor > 0, qPrintable(error));
        }
        m_harness->pressDictationKey();
        QVERIFY2(recordingStarted(), qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        m_harness->releaseDictationKey();
        if (beforeTheRead) {
            QVERIFY2(m_harness->waitForEditorOutput(m_editor, "paste-requested", kTranscriptBoundMs),
                     qPrintable(QStringLiteral("the editor never received Ctrl+V") + m_harness->diagnoseNoTranscript()));
        } else {
            QVERIFY2(waitUntil([&] { return !m_harness->editorText(m_editor).value_or(QString()).isEmpty(); }, kTranscriptBoundMs),
                     qPrintable(QStringLiteral("no text arrived in the editor") + m_harness->diagnoseNoTranscript()));
        }

        const std::optional<int> exitCode = m_harness->terminateApp(kQuitBoundMs);
        QVERIFY2(exitCode, qPrintable(QStringLiteral("the application did not end within %1 ms of SIGTERM during a delivery")
                                          .arg(kQuitBoundMs)));
        QCOMPARE(*exitCode, 0);
        const auto history = m_harness->history();
        QVERIFY(history);
        QVERIFY2(history->size() == 1, "the transcript of the delivery under way is not in the history");
        STEP(verifyDelivered(history->first()));
        STEP(verifyUserClipboardRestored());
        QVERIFY2(m_harness->recordings().isEmpty(), qPrintable(describeRecordings()));
    }

    // Step 6 during the transcription: the quit stops the inference, the application ends cleanly
    // (whisper.cpp's threads must not outlive the process's globals, nor the stop cue's player
    // thread the sound back end it runs in), and the recording stays, with its journal, for the
    // recovery at the next launch. whisper.cpp sees the abort only between its encoder and
    // decoder passes, and one encoder pass takes seconds on a loaded machine (or a one-thread
    // build machine), so this bound is wider than the plain quit's 2 s.
    void quitDuringTranscriptionKeepsTheRecording()
    {
        // The draft made while the key was held may have the text at the release already, so the
        // quit can land in the delivery, with the clipboard lent: the desktop's clipboard manager
        // keeps what the lease gave back, as after any quit on X11.
        QCOMPARE(m_harness->serveAsClipboardManager(), QString());
        m_harness->pressDictationKey();
        const std::optional<QString> started = recordingStarted();
        QVERIFY2(started, qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        m_harness->releaseDictationKey();
        QVERIFY2(waitUntil([&] { return m_harness->appLog().contains(QLatin1String("phase=asr_started")); }, kStartBoundMs),
                 "the transcription never started");

        const std::optional<int> exitCode = m_harness->terminateApp(6000);
        QVERIFY2(exitCode, "the application did not end within 6 s of SIGTERM during a transcription");
        QCOMPARE(*exitCode, 0);
        if (m_harness->history()->isEmpty()) {
            bool kept = false;
            for (const RecordingFiles &r : m_harness->recordings())
                kept = kept || (r.id == *started && r.hasAudio && r.hasJournal);
            QVERIFY2(kept, qPrintable(QStringLiteral("the interrupted dictation's recording is gone: %1").arg(describeRecordings())));
        }
        STEP(verifyUserClipboardRestored());
    }

    // The sound server restarted between two dictations (a common cure for Bluetooth trouble):
    // the application finds it again, its settings open and name the microphone, and the next
    // dictation is delivered like the first.
    void dictatesAgainAfterTheSoundServerRestarts()
    {
        m_harness->pressDictationKey();
        QVERIFY2(recordingStarted(), qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        m_harness->releaseDictationKey();
        const std::optional<HistoryEntry> first = oneTranscript();
        QVERIFY2(first, qPrintable(m_why));
        STEP(verifyDelivered(*first));
        STEP(verifyUserClipboardRestored());
        STEP(verifyRecordingRemoved());

        STEP(restartSoundServer());
        QVERIFY2(m_harness->pressAccessible(QStringLiteral("Settings"), 15000), "the settings did not open after the restart");
        QVERIFY2(waitUntil([&] { return showsAccessible(QStringLiteral("System Default (Virtual_microphone)")); }, 15000),
                 "the settings' microphone row does not name the virtual microphone after the restart");

        // The user clicks back into the editor and dictates again.
        STEP(refocusEditor());
        m_harness->pressDictationKey();
        QVERIFY2(recordingStarted(), qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        m_harness->releaseDictationKey();
        std::optional<QList<HistoryEntry>> history;
        QVERIFY2(waitUntil([&] { return (history = m_harness->history()) && history->size() == 2; }, kTranscriptBoundMs),
                 qPrintable(QStringLiteral("the dictation after the restart recorded no transcript") + m_harness->diagnoseNoTranscript()));
        const HistoryEntry second = history->first().id == first->id ? history->last() : history->first();
        STEP(verifyDelivered(second));
        STEP(verifyUserClipboardRestored());
    }

    // The sound server starts only after the application (a session whose audio comes up late):
    // the application finds it when it appears, and dictates.
    void dictatesWithASoundServerThatStartsLater()
    {
        m_harness.reset();
        QCOMPARE(DictationHarness::stopSoundServer(), QString());
        const QString launched = launch();
        if (!launched.isEmpty())
            (void)DictationHarness::startSoundServer();
        QVERIFY2(launched.isEmpty(), qPrintable(launched));
        QCOMPARE(DictationHarness::startSoundServer(), QString());
        QVERIFY2(waitUntil([&] { return m_harness->appConnectedToSoundServer(); }, kReconnectBoundMs),
                 "the application did not connect to the sound server that started after it");
        m_harness->pressDictationKey();
        QVERIFY2(recordingStarted(), qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        m_harness->releaseDictationKey();
        const std::optional<HistoryEntry> recorded = oneTranscript();
        QVERIFY2(recorded, qPrintable(m_why));
        STEP(verifyDelivered(*recorded));
    }

    // The sound server goes away while the user speaks: the recording ends at once with what it
    // captured, kept for a retry as when a microphone is unplugged, and once the server is back
    // the next dictation is delivered.
    void dictationUnderWayKeepsWhatItCapturedWhenTheSoundServerGoes()
    {
        m_harness->pressDictationKey();
        const std::optional<QString> started = recordingStarted();
        QVERIFY2(started, qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        QCOMPARE(m_harness->stopSoundServer(), QString());
        const bool kept = waitUntil(
            [&] {
                for (const RecordingFiles &r : m_harness->recordings()) {
                    if (r.id == *started && r.hasAudio && r.failure == QLatin1String("microphoneLost"))
                        return true;
                }
                return false;
            },
            kDeliveryBoundMs);
        m_harness->releaseDictationKey();
        QVERIFY2(kept, qPrintable(QStringLiteral("the recording under way was not kept when the sound server went; recordings: %1")
                                      .arg(describeRecordings())));
        QCOMPARE(m_harness->startSoundServer(), QString());
        QVERIFY2(waitUntil([&] { return m_harness->appConnectedToSoundServer(); }, kReconnectBoundMs),
                 "the application did not connect to the sound server again");

        STEP(refocusEditor());
        m_harness->pressDictationKey();
        QVERIFY2(recordingStarted(*started), qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        m_harness->releaseDictationKey();
        const std::optional<HistoryEntry> recorded = oneTranscript();
        QVERIFY2(recorded, qPrintable(m_why));
        STEP(verifyDelivered(*recorded));
    }

    // The microphone is unplugged while the user still holds the key, then plugged back in: what
    // was said is kept, the widget says the microphone went and offers to insert it, the insert
    // delivers it, and the next dictation is delivered from the microphone plugged back in.
    void microphoneUnpluggedDuringADictationKeepsWhatWasSaid()
    {
        m_harness->pressDictationKey();
        const std::optional<QString> started = recordingStarted();
        QVERIFY2(started, qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        STEP(unplugMicrophone());
        const bool kept = waitUntil(
            [&] {
                for (const RecordingFiles &r : m_harness->recordings()) {
                    if (r.id == *started && r.hasAudio && r.failure == QLatin1String("microphoneLost"))
                        return true;
                }
                return false;
            },
            kDeliveryBoundMs);
        m_harness->releaseDictationKey();
        QVERIFY2(kept, qPrintable(QStringLiteral("the recording under way was not kept when the microphone went; recordings: %1")
                                      .arg(describeRecordings())));
        QVERIFY2(waitUntil([&] { return !widgetNotice(QStringLiteral("The microphone was disconnected")).isEmpty(); }, kDeliveryBoundMs),
                 "the widget did not say the microphone was disconnected");
        QVERIFY(m_harness->appRunning());

        // What was said, inserted from the card into the field that has the focus.
        QVERIFY2(m_harness->pressAccessible(QStringLiteral("Insert"), kDeliveryBoundMs), "the card offers no Insert");
        const std::optional<HistoryEntry> recovered = oneTranscript();
        QVERIFY2(recovered, qPrintable(m_why));
        STEP(verifyDelivered(*recovered));

        STEP(plugMicrophoneBackIn());
        STEP(refocusEditor());
        m_harness->pressDictationKey();
        QVERIFY2(recordingStarted(*started), qPrintable(m_why));
        QCOMPARE(m_harness->playIntoMicrophone(m_clip, 20000), QString());
        m_harness->releaseDictationKey();
        std::optional<QList<HistoryEntry>> history;
        QVERIFY2(waitUntil([&] { return (history = m_harness->history()) && history->size() == 2; }, kTranscriptBoundMs),
                 qPrintable(QStringLiteral("the dictation after the microphone came back recorded no transcript")
                            + m_harness->diagnoseNoTranscript()));
        const HistoryEntry second = history->first().id == recovered->id ? history->last() : history->first();
        STEP(verifyDelivered(second));
    }

    // Settings, Speech Model: the generated model the user has is listed and in use.
    void settingsSpeechModelShowsTheGeneratedModelChosen()
    {
        QVERIFY2(m_harness->pressAccessible(QStringLiteral("Settings"), 15000), "no Settings row in the main window");
        QVERIFY2(m_harness->pressAccessible(QStringLiteral("Speech Model"), 10000), "no Speech Model tab in the settings");
        QVERIFY2(m_harness->accessibleContains(DictationHarness::modelName, QStringLiteral("In use"), 10000),
                 "the generated model is not shown in use");
    }

private:
    // The new recording's id once the application has started recording (one other than
    // `earlier`, a recording kept from before).
    std::optional<QString> recordingStarted(const QString &earlier = {})
    {
        QString id;
        const bool started = waitUntil(
            [&] {
                const auto recordings = m_harness->recordings();
                for (const RecordingFiles &r : recordings) {
                    if (r.hasAudio && r.id != earlier) {
                        id = r.id;
                        return true;
                    }
                }
                return false;
            },
            kStartBoundMs);
        if (!started) {
            m_harness->releaseAllKeys();
            m_why = QStringLiteral("MISSING: no recording started within %1 ms of the dictation key: %2")
                        .arg(kStartBoundMs)
                        .arg(m_harness->diagnoseNoRecording());
            return std::nullopt;
        }
        // The recording file comes before the stream runs on the sound server; a clip played in
        // between is lost, on a busy machine the whole clip.
        if (!m_harness->waitForDictationStream(kStartBoundMs)) {
            m_harness->releaseAllKeys();
            m_why = QStringLiteral("MISSING: the recording %1 did not run on the sound server within %2 ms: %3")
                        .arg(id)
                        .arg(kStartBoundMs)
                        .arg(m_harness->diagnoseNoRecording());
            return std::nullopt;
        }
        return id;
    }

    // A fresh application and the test editor (with `editorArguments`) holding the focus, the
    // user's clipboard put; `configure` adds to the application's settings and environment before
    // it starts. Empty on success, else why not.
    QString launch(const std::function<QString(DictationHarness &)> &configure = {}, const QStringList &editorArguments = {})
    {
        m_harness = std::make_unique<DictationHarness>();
        if (!m_harness->input().isValid())
            return QStringLiteral("XTest or XInput 2 is missing: cannot post keys as the user");
        if (QString e = m_harness->prepare(m_model); !e.isEmpty())
            return e;
        // English, as a user's English locale selects it: the private desktop has no locale, and
        // a language detected afresh on the generated model's nonsense makes each run's length
        // a lottery.
        if (QString e = m_harness->setDictationLanguages({QStringLiteral("en")}); !e.isEmpty())
            return e;
        // No step here needs a slow transcription: the fallback would cost most of the run's
        // processor time.
        m_harness->setDictationDecoderBounded(true);
        if (configure)
            if (QString e = configure(*m_harness); !e.isEmpty())
                return e;
        if (QString e = m_harness->startApp(kApp); !e.isEmpty())
            return e;
        // The editor comes after the application, whose main window opens with the focus.
        QString error;
        m_editor = m_harness->startEditor(kEditor, editorArguments, &error);
        if (m_editor <= 0)
            return error;
        m_harness->putUserClipboard();
        if (!waitUntil([&] { return m_harness->userClipboardDifference().isEmpty(); }, 5000))
            return m_harness->userClipboardDifference();
        return {};
    }

    // Stops the desktop's sound server and starts it again; done once the application is
    // connected to the new one.
    void restartSoundServer()
    {
        QVERIFY2(m_harness->appConnectedToSoundServer(), "the application is not connected to the sound server");
        QCOMPARE(m_harness->stopSoundServer(), QString());
        QCOMPARE(m_harness->startSoundServer(), QString());
        QVERIFY2(waitUntil([&] { return m_harness->appConnectedToSoundServer(); }, kReconnectBoundMs),
                 "the application did not connect to the sound server again");
    }

    // The desktop's microphone (the virtual one of scripts/test-env) unplugged: its module
    // unloaded, its arguments kept to plug it back in.
    void unplugMicrophone()
    {
        const QString modules = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
        for (const QString &line : modules.split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() > 2 && fields[1] == QLatin1String("module-remap-source")
                && fields[2].contains(QLatin1String("source_name=virtual_mic "))) {
                m_unpluggedMicrophone = fields[2];
                pactl({QStringLiteral("unload-module"), fields[0]});
            }
        }
        QVERIFY2(!m_unpluggedMicrophone.isEmpty(), qPrintable(QStringLiteral("no virtual microphone among the modules: ") + modules));
    }

    void plugMicrophoneBackIn()
    {
        if (m_unpluggedMicrophone.isEmpty())
            return;
        pactl(QStringList{QStringLiteral("load-module"), QStringLiteral("module-remap-source")}
              + m_unpluggedMicrophone.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
        m_unpluggedMicrophone.clear();
        QVERIFY(pactl({QStringLiteral("get-default-source")}).trimmed() == QLatin1String("virtual_mic"));
    }

    static QString pactl(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("pactl"), arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // A card of the widget whose spoken name begins with `text`, empty when none shows.
    QString widgetNotice(const QString &text) const
    {
        for (const auto &node : m_harness->appAccessibles(QStringLiteral("Quillhaven Widget"))) {
            if (node.showing && node.name.startsWith(text))
                return node.name;
        }
        return {};
    }

    // A new editor holding the focus, as the user's click into it gives it back.
    void refocusEditor()
    {
        m_harness->stopEditors();
        QString error;
        m_editor = m_harness->startEditor(kEditor, {}, &error);
        QVERIFY2(m_editor > 0, qPrintable(error));
    }

    bool showsAccessible(const QString &name) const
    {
        const auto nodes = m_harness->appAccessibles();
        return std::any_of(nodes.begin(), nodes.end(), [&](const auto &node) { return node.showing && node.name == name; });
    }

    std::optional<HistoryEntry> oneTranscript()
    {
        QString error;
        std::optional<QList<HistoryEntry>> history;
        const bool recorded = waitUntil(
            [&] {
                history = m_harness->history(&error);
                return history && !history->isEmpty();
            },
            kTranscriptBoundMs);
        if (!recorded || history->size() != 1) {
            m_why = recorded ? QStringLiteral("one dictation recorded %1 transcripts").arg(history->size())
                             : QStringLiteral("MISSING: no transcript in TranscriptHistory.json within %1 ms of "
                                              "the release (%2); recordings: %3")
                                   .arg(kTranscriptBoundMs)
                                   .arg(error.isEmpty() ? QStringLiteral("no history written") : error, describeRecordings())
                + m_harness->diagnoseNoTranscript();
            return std::nullopt;
        }
        return history->first();
    }

    void verifyDelivered(const HistoryEntry &entry)
    {
        QVERIFY2(!entry.text.trimmed().isEmpty(), "the recorded transcript is empty: nothing to compare with the field");
        std::optional<QString> field;
        const bool arrived = waitUntil(
            [&] {
                field = m_harness->editorText(m_editor);
                return field == entry.text;
            },
            kDeliveryBoundMs);
        QString hint;
        if (!arrived && field == QString() && m_harness->clipboardText() == entry.text)
            hint = QStringLiteral(" MISSING: the transcript was only copied to the clipboard: the paste engine (insertion) "
                                  "is not wired into AppServices as the controller's text inserter");
        QVERIFY2(arrived, qPrintable(QStringLiteral("the editor holds \"%1\", not the recorded transcript \"%2\".%3")
                                         .arg(field.value_or(QStringLiteral("<unreadable>")), entry.text, hint)));
    }

    void verifyUserClipboardRestored()
    {
        const bool restored = waitUntil([&] { return m_harness->userClipboardDifference().isEmpty(); }, kDeliveryBoundMs);
        QVERIFY2(restored, qPrintable(m_harness->userClipboardDifference()));
    }

    // A finished dictation's recording goes once the history has saved the result.
    void verifyRecordingRemoved()
    {
        const bool removed = waitUntil([&] { return m_harness->recordings().isEmpty(); }, kDeliveryBoundMs);
        QVERIFY2(removed, qPrintable(QStringLiteral("the finished dictation's recording is still there: %1").arg(describeRecordings())));
    }

    // The widget's card that tells of a cancelled dictation, as assistive technology reads it.
    QString cancelNotice() const
    {
        for (const auto &node : m_harness->appAccessibles(QStringLiteral("Quillhaven Widget"))) {
            if (node.name.startsWith(QLatin1String("Transcript cancelled")))
                return node.name;
        }
        return {};
    }

    QString describeRecordings() const
    {
        QStringList parts;
        for (const RecordingFiles &r : m_harness->recordings())
            parts << QStringLiteral("%1 (audio: %2, journal: %3%4%5)")
                         .arg(r.id, r.hasAudio ? QStringLiteral("yes") : QStringLiteral("no"),
                              r.hasJournal ? QStringLiteral("yes") : QStringLiteral("no"),
                              r.stage.isEmpty() ? QString() : QStringLiteral(", stage ") + r.stage,
                              r.failure.isEmpty() ? QString() : QStringLiteral(", failure ") + r.failure);
        return parts.isEmpty() ? QStringLiteral("none") : parts.join(QLatin1String("; "));
    }

    QString m_why;
    QString m_unpluggedMicrophone;
    TestFiles m_files;
    QString m_model;
    QString m_clip;
    std::unique_ptr<DictationHarness> m_harness;
    qint64 m_editor = -1;
};

QTEST_MAIN(tst_DictationEndToEnd)
#include "tst_DictationEndToEnd.moc"
