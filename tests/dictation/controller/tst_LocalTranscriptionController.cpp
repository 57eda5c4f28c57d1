#include "ControllerFakes.h"

#include "dictation/controller/ResidentMemory.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <map>
#include <tuple>

using namespace qh;
using namespace qh::dictation;
using namespace qh::test;
using namespace std::chrono_literals;
using Kind = InsertionFeedback::Kind;

Q_DECLARE_METATYPE(qh::InsertionResult::FallbackReason)
Q_DECLARE_METATYPE(qh::PasteChord)
Q_DECLARE_METATYPE(qh::InsertionFeedback::Kind)
Q_DECLARE_METATYPE(qh::InsertionFeedback)

class tst_LocalTranscriptionController : public QObject {
    Q_OBJECT

private:
    // Starts, stops and lets the run go as far as it can without the clock.
    static std::shared_ptr<bool> dictate(Harness &h)
    {
        h.start();
        auto done = launch(h.c().stopRecording());
        h.settle();
        return done;
    }

    static std::optional<Kind> cardKind(Harness &h)
    {
        const auto state = h.c().deliveryState();
        return state.feedback ? std::optional<Kind>(state.feedback->kind) : std::nullopt;
    }

private Q_SLOTS:
    void initialState()
    {
        Harness h;
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Getting ready…"));
        QVERIFY(!h.c().activeAlert());
        QVERIFY(!h.c().feedbackTimeline());
        QSignalSpy spy(h.controller.get(), &LocalTranscriptionController::statusMessageChanged);
        h.c().updateStatusMessage(QStringLiteral("Getting ready…"));
        QCOMPARE(spy.count(), 0);
        h.c().refreshReadyStatus();
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Ready to dictate."));
        QCOMPARE(spy.count(), 1);
    }

    void startBlockers_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("hasModel");
        QTest::addColumn<bool>("issue");
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("logCode");
        QTest::addColumn<QString>("status");
        QTest::newRow("already recording outranks the model") << true << false << true << 0 << "already-recording"
                                                              << "Recording is already in progress.";
        QTest::newRow("model issue outranks the device") << false << true << true << 0
                                                         << "model-selection-multiple-downloaded-models"
                                                         << "Choose a speech model to start dictating.";
        QTest::newRow("no model without issue") << false << false << false << 7 << "model-selection-no-downloaded-models"
                                                << "Download a speech model to start dictating.";
        QTest::newRow("device 0 is no device") << false << true << false << 0 << "missing-input-device" << "Recording failed.";
    }
    void startBlockers()
    {
        QFETCH(bool, recording);
        QFETCH(bool, hasModel);
        QFETCH(bool, issue);
        QFETCH(int, device);
        QFETCH(QString, logCode);
        QFETCH(QString, status);
        Harness h;
        h.recorder.recording = recording;
        if (!hasModel)
            h.models.model.reset();
        if (issue)
            h.models.issue = ModelSelectionIssue{ModelSelectionIssue::Kind::MultipleDownloadedModels, {}, 2};
        h.devices.selected = quint32(device);

        const auto readiness = h.c().recordingStartReadiness();
        QVERIFY(readiness.blocker);
        QCOMPARE(readiness.blocker->logCode(), logCode);
        if (!recording) {
            // The one error reporter logs at error level, the blocked start itself as information.
            if (logCode == QLatin1String("missing-input-device"))
                QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
                                                        "^Error: .* — No microphone is available\\. Check your audio input in Settings\\.$")));
            auto done = launch(h.c().startRecording());
            h.settle();
            QVERIFY(*done);
            QCOMPARE(h.c().statusMessage(), status);
            QCOMPARE(h.recorder.startCount, 0);
            QCOMPARE(h.c().phase(), DictationPhase::Idle);
            QCOMPARE(h.surroundings.focused, logCode.startsWith(QLatin1String("model-selection")) ? 1 : 0);
        }
        if (logCode == QLatin1String("missing-input-device")) {
            QCOMPARE(h.c().activeAlert()->message, QStringLiteral("No microphone is available. Check your audio input in Settings."));
            QCOMPARE(cardKind(h), Kind::RecordingError);
        }
    }

    // A stored model that is gone: the alert names it, and the log keeps the name as it is, a name
    // holding "%1" included.
    void removedModelBlocksTheStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("downloaded");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("logCode");
        QTest::newRow("others downloaded")
            << "ggml-base" << 2
            << "“ggml-base” is no longer in your models folder. Choose another in Settings › Speech Model."
            << "Your speech model was removed. Choose another to keep dictating."
            << "model-selection-invalid-persisted-selection previous=ggml-base downloaded=2";
        QTest::newRow("none downloaded")
            << "ggml-base" << 0
            << "“ggml-base” is no longer in your models folder. Download a speech model in Settings › Speech Model."
            << "Your speech model was removed. Download one to keep dictating."
            << "model-selection-invalid-persisted-selection previous=ggml-base downloaded=0";
        QTest::newRow("a name holding %1")
            << "take%1" << 2
            << "“take%1” is no longer in your models folder. Choose another in Settings › Speech Model."
            << "Your speech model was removed. Choose another to keep dictating."
            << "model-selection-invalid-persisted-selection previous=take%1 downloaded=2";
    }
    void removedModelBlocksTheStart()
    {
        QFETCH(QString, name);
        QFETCH(int, downloaded);
        QFETCH(QString, alert);
        QFETCH(QString, status);
        QFETCH(QString, logCode);
        Harness h;
        h.models.model.reset();
        h.models.issue = ModelSelectionIssue{ModelSelectionIssue::Kind::InvalidPersistedSelection, name, downloaded};
        const auto readiness = h.c().recordingStartReadiness();
        QVERIFY(readiness.blocker);
        QCOMPARE(readiness.blocker->logCode(), logCode);
        auto done = launch(h.c().startRecording());
        h.settle();
        QVERIFY(*done);
        QVERIFY(h.c().activeAlert());
        QCOMPARE(h.c().activeAlert()->title, QStringLiteral("Speech Model Unavailable"));
        QCOMPARE(h.c().activeAlert()->message, alert);
        QCOMPARE(h.c().statusMessage(), status);
        QCOMPARE(h.recorder.startCount, 0);
    }

    // The ready line follows the microphones: the tray shows it beside a Start item that reads the
    // readiness, so an unplugged microphone must not leave "Ready to dictate." behind. A card on
    // screen keeps its own text.
    void readyLineFollowsTheMicrophones()
    {
        Harness h;
        h.c().refreshReadyStatus();
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Ready to dictate."));
        h.devices.selected.reset();
        h.devices.setAvailable({});
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Connect a microphone to start dictating."));
        h.devices.selected = 7;
        h.devices.setAvailable({7});
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Ready to dictate."));

        h.c().showFeedback(InsertionFeedback::of(Kind::NoSpeech), QStringLiteral("No speech detected."));
        h.devices.selected.reset();
        h.devices.setAvailable({});
        QCOMPARE(h.c().statusMessage(), QStringLiteral("No speech detected."));
    }

    // Learning which application is in front can take a while (a Wayland client's process over
    // the accessibility bus): the microphone opens and the key's release stops it without waiting
    // for that, and the captures go to what the lookup found once it answers.
    void frontmostLookupIsOffTheKeyPath()
    {
        Harness h;
        const TargetApplication editor{42, QStringLiteral("org.gnome.TextEditor")};
        h.targets.front.reset(); // the window system tells nothing at once
        h.targets.lookedUp = editor;
        h.targets.lookupGate.arm();
        h.start();
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        QCOMPARE(h.recorder.startCount, 1);
        QVERIFY(h.recorder.recording);
        QCOMPARE(h.targets.captureCount, 0);
        h.targets.lookupGate.open();
        h.settle();
        QCOMPARE(h.targets.captured, QList<TargetApplication>{editor});

        h.targets.lookupGate.arm();
        auto done = launch(h.c().stopRecording());
        h.settle();
        QCOMPARE(h.recorder.stopCount, 1);
        QVERIFY(!*done);
        h.targets.lookupGate.open();
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.targets.lookupCount, 2);
        QCOMPARE(h.targets.captured, (QList<TargetApplication>{editor, editor}));
        QCOMPARE(h.inserter.inserted.size(), 1);
        QCOMPARE(h.inserter.lastTarget->application, editor);
    }

    void busyAndInsertionBlockNewStart()
    {
        Harness h;
        h.transcription.transcribeGate.arm();
        auto done = dictate(h);
        QCOMPARE(h.c().phase(), DictationPhase::Transcribing);
        QCOMPARE(h.c().recordingStartReadiness().blocker->logCode(), QStringLiteral("busy-transcribing"));
        auto second = launch(h.c().startRecording());
        h.settle();
        QVERIFY(*second);
        QCOMPARE(h.recorder.startCount, 1); // refused silently
        h.inserter.insertGate.arm();
        h.transcription.transcribeGate.open();
        h.settle();
        QVERIFY(h.c().insertionWorkInProgress());
        QCOMPARE(h.c().recordingStartReadiness().blocker->logCode(), QStringLiteral("insertion-in-progress"));
        QVERIFY(h.transcription.modelHeld); // freed after the delivery, not during it
        h.inserter.insertGate.open();
        h.settle();
        QVERIFY(*done);
        QVERIFY(!h.transcription.modelHeld);
        QVERIFY(h.c().recordingStartReadiness().isReady());
    }

    // The spell check's dictionaries go 30 s after a dictation; one that begins meanwhile keeps
    // them until 30 s after its own end.
    void theSpellingGoesAfterADictation()
    {
        using namespace std::chrono_literals;
        Harness h;
        QVERIFY(*dictate(h));
        h.advance(29s);
        QCOMPARE(h.vocabulary.spellingReleases, 0);
        h.start();
        h.advance(10s);
        QCOMPARE(h.vocabulary.spellingReleases, 0);
        auto second = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*second);
        h.advance(29s);
        QCOMPARE(h.vocabulary.spellingReleases, 0);
        h.advance(2s);
        QCOMPARE(h.vocabulary.spellingReleases, 1);
    }

    // A recording's start opens the term correction's dictionaries of the chosen languages it
    // has, through the spell check's own preparation (off the main thread), never by a check
    // on the main thread.
    void aRecordingPreparesTheSpellingOffTheMainThread()
    {
        Harness h;
        h.vocabulary.corrects = true;
        h.enhancer.languages = {QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("en")};
        h.start();
        h.settle();
        QCOMPARE(h.vocabulary.prepared, (QStringList{QStringLiteral("en"), QStringLiteral("es")}));
        QCOMPARE(h.vocabulary.checked, QStringList());
    }

    void microphonePermission_data()
    {
        QTest::addColumn<int>("permission");
        QTest::addColumn<bool>("grant");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("card");
        const QString required = QStringLiteral("Microphone access is required to record audio.");
        const QString denied = QStringLiteral("Microphone access is denied. Open Settings to allow access.");
        QTest::newRow("request answered no") << int(MicrophonePermission::NotDetermined) << false << required
                                             << "Microphone access is required.";
        QTest::newRow("denied") << int(MicrophonePermission::Denied) << false << denied << "Microphone access denied.";
        QTest::newRow("restricted") << int(MicrophonePermission::Restricted) << false << denied << "Microphone access denied.";
        // A yes that the system does not confirm when asked again is a denial.
        QTest::newRow("request answered yes, still not allowed")
            << int(MicrophonePermission::NotDetermined) << true << denied << "Microphone access denied.";
    }
    void microphonePermission()
    {
        QFETCH(int, permission);
        QFETCH(bool, grant);
        QFETCH(QString, status);
        QFETCH(QString, card);
        Harness h;
        h.recorder.permission = MicrophonePermission(permission);
        h.recorder.grantOnRequest = grant;
        if (grant)
            h.recorder.permissionAfterGrant = MicrophonePermission::Denied;
        QSignalSpy spy(h.controller.get(), &LocalTranscriptionController::statusMessageChanged);
        h.start();
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QCOMPARE(h.recorder.startCount, 0);
        QCOMPARE(h.c().deliveryState().feedback->message, card);
        QCOMPARE(h.c().statusMessage(), card);
        QCOMPARE(spy.count(), 2); // the long text, then the card's text
        QCOMPARE(spy.first().first().toString(), status);
        QCOMPARE(spy.last().first().toString(), card);
    }

    void holdRunDeliversPastedText()
    {
        Harness h;
        h.start();
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Listening…"));
        const QUuid recording = *h.recordingId();
        QCOMPARE(h.c().currentRecordingId(), recording);
        QVERIFY(h.journals.journals.contains(recording));

        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.inserter.inserted, QStringList{QStringLiteral("hello there from the test")});
        QCOMPARE(h.inserter.lastHints.languageCode, QStringLiteral("en"));
        QCOMPARE(cardKind(h), Kind::PasteSent);
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Pasted into the active app."));
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QVERIFY(!h.c().currentOperationId());
        QCOMPARE(h.history.added.size(), 1);
        QCOMPARE(h.history.added.first().id, recording);
        QCOMPARE(h.history.added.first().finalizationRoute, FinalizationRoute::LocalOnly);
        QVERIFY(h.journals.removed.contains(recording)); // after the history saved it
        QVERIFY(!QFile::exists(h.recorder.path));
        QCOMPARE(h.transcription.unloadCount, 1);
        QCOMPARE(h.activity.reasons, QStringList{QStringLiteral("Finishing a dictation")});
        QCOMPARE(h.activity.active, 0);
        QCOMPARE(h.muting.restoreCount, 1);
        QVERIFY(h.trace.hasDetail(QStringLiteral("insertion_decision source=rawSkippedEnhancement shouldInsert=true chars=25 degradedReason=none")));
        QCOMPARE(h.trace.recordOf(QStringLiteral("enhancement_policy_selected")).value(QStringLiteral("reason")),
                 QStringLiteral("enhancement_not_configured"));

        // The card goes after its display time.
        h.advance(2s);
        QCOMPARE(h.c().deliveryState(), DeliveryState::idle());
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Ready to dictate."));
    }

    void handsFreeToggleStartsAndStops()
    {
        Harness h;
        auto first = launch(h.c().toggleRecording());
        h.settle();
        QVERIFY(*first);
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        h.advance(110ms + 30ms); // the start cue, then the mute
        QCOMPARE(h.muting.muteCount, 1);
        auto second = launch(h.c().toggleRecording());
        h.settle();
        QVERIFY(*second);
        QCOMPARE(h.inserter.inserted.size(), 1);
        QCOMPARE(h.muting.restoreCount, 1);
    }

    void recorderFailureReportsAndResets()
    {
        Harness h;
        h.recorder.startError = RecorderError{RecorderError::Kind::FailedToStart, QStringLiteral("busy device")};
        h.start();
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QVERIFY(!h.c().currentOperationId());
        QCOMPARE(h.c().activeAlert()->title, QStringLiteral("Recording Error"));
        QCOMPARE(h.c().deliveryState().feedback->message, QStringLiteral("Recording failed."));
        QCOMPARE(h.muting.restoreCount, 1);
    }

    // A recorder that fails after its dictation was cancelled and another one began leaves the
    // new dictation recording, with no alert or card of the old one's failure.
    void lateRecorderFailureLeavesTheNewDictation()
    {
        Harness h;
        h.recorder.startGate.arm();
        auto first = launch(h.c().startRecording());
        h.settle();
        QCOMPARE(h.c().phase(), DictationPhase::Recording); // while the recorder still starts
        const SharedValue<bool> firstStart = h.recorder.startGate.value;
        auto cancel = launch(h.c().cancelDictation(false));
        h.settle();
        QVERIFY(*cancel);
        QCOMPARE(h.c().phase(), DictationPhase::Idle);

        h.recorder.startGate.armed = false;
        h.start();
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        const std::optional<QUuid> second = h.c().currentOperationId();
        QVERIFY(second);

        h.recorder.startError = RecorderError{RecorderError::Kind::FailedToStart, QStringLiteral("busy device")};
        firstStart.set(true);
        h.settle();
        QVERIFY(*first);
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        QCOMPARE(h.c().currentOperationId(), second);
        QVERIFY(!h.c().activeAlert());
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Listening…"));
    }

    void missingRecordingShowsError()
    {
        Harness h;
        h.recorder.saves = false;
        auto done = dictate(h);
        QVERIFY(*done);
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QCOMPARE(h.c().activeAlert()->message, QStringLiteral("The recording was not saved. Please try again."));
        QCOMPARE(h.transcription.unloadCount, 1);
        QVERIFY(h.inserter.inserted.isEmpty());
    }

    void enhancementDeadline_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("enhanced");
        QTest::newRow("answer at 5.9 s is used") << 5900 << true;
        QTest::newRow("answer at 6.1 s is too late") << 6100 << false;
    }
    void enhancementDeadline()
    {
        QFETCH(int, delayMs);
        QFETCH(bool, enhanced);
        Harness h;
        h.enhancer.available = true;
        h.enhancer.delay = std::chrono::milliseconds(delayMs);
        auto done = dictate(h);
        QCOMPARE(h.c().phase(), DictationPhase::Enhancing);
        QCOMPARE(h.enhancer.sentTexts, QStringList{QStringLiteral("hello there from the test")});
        QCOMPARE(h.transcription.unloadCount, 1); // unloaded before the request
        QVERIFY(!h.transcription.modelHeld);      // and its memory given back while it waits
        h.advance(5900ms);
        h.advance(200ms);
        QTRY_VERIFY(*done);
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QCOMPARE(h.history.added.size(), 1);
        const TranscriptResult result = h.history.added.first();
        if (enhanced) {
            QCOMPARE(h.inserter.inserted, QStringList{QStringLiteral("Hello there, from the test.")});
            QCOMPARE(result.finalizationRoute, FinalizationRoute::Enhanced);
            QCOMPARE(result.enhancementModelID, QStringLiteral("test-model"));
            QCOMPARE(cardKind(h), Kind::PasteSent);
        } else {
            QCOMPARE(h.inserter.inserted, QStringList{QStringLiteral("hello there from the test")});
            QCOMPARE(result.finalizationRoute, FinalizationRoute::LocalCleanFallback);
            QCOMPARE(result.degradedReason, DegradedReason::Timeout);
            QCOMPARE(cardKind(h), Kind::LocalCleanFallback);
            QCOMPARE(h.c().statusMessage(), QStringLiteral("Pasted without AI Enhancement: the AI took too long."));
            QCOMPARE(h.trace.recordOf(QStringLiteral("enhancement_failed_or_timeout")).value(QStringLiteral("timeoutMs")),
                     QStringLiteral("6000.0"));
        }
    }

    // The AI's answer refused, the service's certificate, or the service on this computer
    // stopping under it: the dictation's own text goes in and the card says why, for as long as
    // it takes to read; a service that is only unavailable, or out of reach, leaves the card quiet.
    void aRefusedAnswerIsSaidOnTheCard_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("card");
        QTest::newRow("answer refused") << 0 << "Pasted without AI Enhancement: the AI’s answer wasn’t usable.";
        QTest::newRow("service unavailable") << 1 << "";
        QTest::newRow("certificate refused")
            << 2 << "Pasted without AI Enhancement: the AI service’s certificate isn’t trusted. See Settings › AI Enhancement.";
        QTest::newRow("service out of reach") << 3 << "";
        QTest::newRow("service on this computer stopped") << 4 << "Pasted without AI Enhancement: the AI service stopped while it worked on the text.";
    }
    void aRefusedAnswerIsSaidOnTheCard()
    {
        QFETCH(int, which);
        QFETCH(QString, card);
        Harness h;
        h.enhancer.available = true;
        const std::vector<EnhancementError> errors{
            EnhancementError::invalidResponse(), EnhancementError::httpError(503, QStringLiteral("busy")),
            EnhancementError::networkError(NetworkFailure{NetworkFailure::Kind::UntrustedCertificate, 6, {}}),
            EnhancementError::networkError(NetworkFailure{NetworkFailure::Kind::Other, 1, {}}),
            EnhancementError::networkError(NetworkFailure{NetworkFailure::Kind::ServiceStopped, 0, {}})};
        h.enhancer.error = errors.at(size_t(which));
        auto done = dictate(h);
        QTRY_VERIFY(*done);
        QCOMPARE(h.inserter.inserted, QStringList{QStringLiteral("hello there from the test")});
        QCOMPARE(cardKind(h), Kind::LocalCleanFallback);
        QCOMPARE(h.c().deliveryState().feedback->message, card);
        QVERIFY(h.c().feedbackTimeline());
        QCOMPARE(h.c().feedbackTimeline()->duration > 2.0, !card.isEmpty());
        // None of these ran out of time: the trace names no deadline.
        const auto failed = h.trace.recordOf(QStringLiteral("enhancement_failed_or_timeout"));
        QCOMPARE(failed.value(QStringLiteral("timeoutMs")), QStringLiteral("missing"));
        QCOMPARE(failed.value(QStringLiteral("fallbackUsed")), QStringLiteral("true"));
    }

    void enhancementDestination_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("traits");
        QTest::addColumn<bool>("shares");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("before");
        QTest::newRow("other with nothing to say") << int(DestinationKind::Other) << 0 << true << false << "";
        QTest::newRow("chat, shared text") << int(DestinationKind::Chat)
                                           << (FieldTraits::MultiLine | FieldTraits::SingleLine) << true << true << "Hi ";
        QTest::newRow("email, text not shared") << int(DestinationKind::Email) << 0 << false << true << "";
    }
    void enhancementDestination()
    {
        QFETCH(int, kind);
        QFETCH(int, traits);
        QFETCH(bool, shares);
        QFETCH(bool, present);
        QFETCH(QString, before);
        Harness h;
        DictationTarget target;
        target.field = editableField();
        target.destination.kind = DestinationKind(kind);
        target.destination.traits.rawValue = traits;
        target.sharesContextWithAI = shares;
        target.context = textBefore(QStringLiteral("Hi "));
        const auto destination = h.c().enhancementDestination(target);
        QCOMPARE(destination.has_value(), present);
        if (destination) {
            QCOMPARE(destination->before.value_or(QString()), before);
            QVERIFY(!destination->after); // an empty text is left out
            if (traits)
                QCOMPARE(destination->traits, (QStringList{"single_line", "multi_line"}));
        }
        QVERIFY(!h.c().enhancementDestination(std::nullopt));
    }

    // The Dictionary terms sent with the request are ranked by the text around the caret only
    // when that text may go to the service: otherwise their choice would tell it what is there.
    void vocabularyRankingSeesNearbyTextOnlyWhenShared_data()
    {
        QTest::addColumn<bool>("shares");
        QTest::newRow("shared") << true;
        QTest::newRow("not shared") << false;
    }
    void vocabularyRankingSeesNearbyTextOnlyWhenShared()
    {
        QFETCH(bool, shares);
        Harness h;
        h.enhancer.available = true;
        DictationTarget &target = h.targets.target;
        target.field = editableField();
        target.context = textBefore(QStringLiteral("Dear Ann"));
        target.sharesContextWithAI = shares;
        auto done = dictate(h);
        QTRY_VERIFY(*done);
        QCOMPARE(h.enhancer.callCount, 1);
        QCOMPARE(h.vocabulary.rankedNearby.size(), size_t(1));
        QCOMPARE(h.vocabulary.rankedNearby.front().has_value(), shares);
    }

    // Term correction never reads what was said into a password field. It may learn the words
    // around the caret only where the privacy gate let the field be read, or where they were
    // recognised on the screen (read only where reading was allowed).
    void termCorrectionFollowsThePrivacyGate_data()
    {
        using Gate = ContextPrivacyGate::Decision;
        using Source = InsertionContext::Source;
        QTest::addColumn<bool>("passwordField");
        QTest::addColumn<int>("gate");
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("corrected");
        QTest::addColumn<bool>("withNearbyText");
        const int field = int(Source::Accessibility);
        const int screen = int(Source::Screen);
        QTest::newRow("password field") << true << int(Gate::SecureField) << field << false << false;
        QTest::newRow("password field, gate allowed") << true << int(Gate::Allowed) << field << false << false;
        QTest::newRow("password-like field") << false << int(Gate::PasswordLike) << field << false << false;
        QTest::newRow("secure input") << false << int(Gate::SecureInput) << field << true << false;
        QTest::newRow("reading turned off") << false << int(Gate::TurnedOff) << field << true << false;
        QTest::newRow("excluded application, screen text") << false << int(Gate::ExcludedApp) << screen << true << true;
        QTest::newRow("allowed field text") << false << int(Gate::Allowed) << field << true << true;
    }
    void termCorrectionFollowsThePrivacyGate()
    {
        QFETCH(bool, passwordField);
        QFETCH(int, gate);
        QFETCH(int, source);
        QFETCH(bool, corrected);
        QFETCH(bool, withNearbyText);
        Harness h;
        h.vocabulary.corrects = true;
        h.targets.setSecureField(passwordField);
        h.targets.target.contextGate = ContextPrivacyGate::Decision(gate);
        h.targets.target.context = textBefore(QStringLiteral("Dear Ann"), InsertionContext::Source(source));
        auto done = dictate(h);
        QTRY_VERIFY(*done);
        QCOMPARE(h.vocabulary.correctedNearby.size(), size_t(corrected ? 1 : 0));
        if (corrected) {
            const std::optional<InsertionContext> &nearby = h.vocabulary.correctedNearby.front();
            QCOMPARE(nearby.has_value(), withNearbyText);
            if (nearby)
                QCOMPARE(nearby->before, QStringLiteral("Dear Ann"));
        }
    }

    // The text around the caret goes only when shared, each part only when it holds something;
    // a target without a focused field says nothing at all.
    void enhancementDestinationNearbyText()
    {
        Harness h;
        DictationTarget target;
        target.field = editableField();
        target.destination.kind = DestinationKind::Document;
        target.destination.traits.rawValue = FieldTraits::Search;
        InsertionContext context = textBefore(QStringLiteral("Dear "));
        context.after = QStringLiteral(" regards");
        context.selection = QString();
        target.context = context;
        target.sharesContextWithAI = true;
        auto destination = h.c().enhancementDestination(target);
        QVERIFY(destination);
        QCOMPARE(destination->traits, QStringList{QStringLiteral("search")});
        QCOMPARE(destination->after, std::optional<QString>(QStringLiteral(" regards")));
        QVERIFY(!destination->selection); // an empty selection is none
        context.selection = QStringLiteral("old words");
        target.context = context;
        QCOMPARE(h.c().enhancementDestination(target)->selection, std::optional<QString>(QStringLiteral("old words")));

        target.sharesContextWithAI = false;
        destination = h.c().enhancementDestination(target);
        QVERIFY(destination);
        QVERIFY(!destination->before && !destination->after && !destination->selection);

        target.field.reset();
        QVERIFY(!h.c().enhancementDestination(target));
    }

    // The records that name the speech model give its trace label, so an imported model's file
    // name stays out of the trace.
    void tracedModelIsItsLabel()
    {
        Harness h;
        h.models.model = ModelItem{QStringLiteral("my-voice-finetune"), QStringLiteral("Mine"), false};
        auto done = dictate(h);
        QTRY_VERIFY(*done);
        for (const QString phase : {"dictation_operation_started", "asr_started", "asr_completed"})
            QCOMPARE(h.trace.recordOf(phase).value(QStringLiteral("model")), QStringLiteral("imported"));
        QVERIFY(!h.trace.details.filter(QStringLiteral("recording started model=imported device=")).isEmpty());
        QVERIFY(h.trace.details.filter(QStringLiteral("my-voice-finetune")).isEmpty());
    }

    // The insertion records count characters as the user reads them: an emoji counts once.
    void insertionRecordsCountCharactersAsRead()
    {
        Harness h;
        h.transcription.text = QStringLiteral("ok 👍👍👍👍👍");
        auto done = dictate(h);
        QTRY_VERIFY(*done);
        QCOMPARE(h.inserter.inserted, QStringList{QStringLiteral("ok 👍👍👍👍👍")});
        for (const QString phase : {"final_insert_started", "final_insert_completed"})
            QCOMPARE(h.trace.recordOf(phase).value(QStringLiteral("insertedChars")), QStringLiteral("8"));
        QVERIFY(h.trace.hasDetail(QStringLiteral("dictionary_replacements chars=8")));
        QVERIFY(!h.trace.details.filter(QStringLiteral("insertion_decision source=rawSkippedEnhancement shouldInsert=true chars=8 ")).isEmpty());
    }

    void enhancementPolicy_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("3 words, 13 characters is substantial") << "abcd efgh ijk" << false << "substantial_transcript";
        QTest::newRow("3 words, 12 characters is short") << "abcd efg ijk" << false << "short_transcript";
        QTest::newRow("words without spaces count") << "我们明天下午三点开会" << false << "substantial_transcript";
        QTest::newRow("a character is what the user sees") << "ok 👍👍👍👍👍" << false << "short_transcript";
        QTest::newRow("too long") << QString(6001, QLatin1Char('a')) << false << "transcript_too_long_for_deadline";
        QTest::newRow("exactly at the length bound") << QString(6000, QLatin1Char('a')) << false << "substantial_transcript";
        // 3001 scalars in 6002 UTF-16 units: the bound counts what the deadline has to carry.
        QTest::newRow("the length is counted in scalars") << QStringLiteral("😀").repeated(3001) << false
                                                         << "substantial_transcript";
        QTest::newRow("secure field never reaches the AI") << "my secret pass phrase here" << true << "secure_field";
    }
    void enhancementPolicy()
    {
        QFETCH(QString, text);
        QFETCH(bool, secure);
        QFETCH(QString, reason);
        Harness h;
        h.enhancer.available = true;
        h.transcription.text = text;
        h.targets.setSecureField(secure);
        auto done = dictate(h);
        QTRY_VERIFY(*done);
        QCOMPARE(h.trace.recordOf(QStringLiteral("enhancement_policy_selected")).value(QStringLiteral("reason")), reason);
        QCOMPARE(h.enhancer.callCount, reason == QLatin1String("substantial_transcript") ? 1 : 0);
        if (secure) {
            QVERIFY(h.history.added.isEmpty());
            QCOMPARE(h.trace.recordOf(QStringLiteral("asr_completed")).value(QStringLiteral("rawChars")), QStringLiteral("missing"));
            QVERIFY(h.trace.details.filter(QStringLiteral("insertion_decision")).first().contains(QStringLiteral("chars=redacted")));
            QVERIFY(!QFile::exists(h.recorder.path));
        }
    }

    // A dictation cancelled while the model unloaded never sends its text to the AI service.
    void staleRunSendsNothingToTheAiService()
    {
        Harness h;
        h.enhancer.available = true;
        h.transcription.unloadGate.arm();
        auto done = dictate(h);
        QCOMPARE(h.transcription.unloadCount, 1);
        auto cancel = launch(h.c().cancelDictation(false));
        h.settle();
        h.transcription.unloadGate.open();
        h.settle();
        QTRY_VERIFY(*done && *cancel);
        QCOMPARE(h.enhancer.callCount, 0);
        QVERIFY(h.inserter.inserted.isEmpty());
        QVERIFY(h.history.added.isEmpty());
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
    }

    void staleRunEndsBesideTheNextDictation()
    {
        Harness h;
        h.enhancer.available = true;
        h.enhancer.delay = 3s;
        auto first = dictate(h);
        QCOMPARE(h.c().phase(), DictationPhase::Enhancing);
        QVERIFY(h.c().currentRun());
        auto cancel = launch(h.c().cancelDictation(false));
        h.settle();
        QVERIFY(*cancel);

        // A new dictation while the cancelled run still waits on the AI service.
        h.start();
        QVERIFY(!h.c().currentRun());
        h.transcription.transcribeGate.arm();
        auto second = launch(h.c().stopRecording());
        h.settle();
        const dictation::DictationRun *run = h.c().currentRun();
        QVERIFY(run);
        QCOMPARE(run->operationId(), h.c().currentOperationId().value());

        // The cancelled run ends stale: it delivers nothing and leaves the new run in place.
        h.advance(3s);
        QTRY_VERIFY(*first);
        QCOMPARE(h.c().currentRun(), run);
        QCOMPARE(h.c().phase(), DictationPhase::Transcribing);
        QVERIFY(h.inserter.inserted.isEmpty());
        QVERIFY(h.history.added.isEmpty());

        h.transcription.transcribeGate.open();
        h.settle();
        h.advance(3s);
        QTRY_VERIFY(*second);
        QVERIFY(!h.c().currentRun());
        QCOMPARE(h.inserter.inserted.size(), 1);
        QCOMPARE(h.history.added.size(), 1);
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
    }

    void alreadyCancelledCallerReturnsAtOnce()
    {
        Harness h;
        h.enhancer.available = true;
        CancellationSource source;
        source.cancel();
        auto task = DictationRun::enhanceWithTimeout(h.clock, h.enhancer, QStringLiteral("text"), std::nullopt, std::nullopt, {}, QUuid::createUuid(), source.token());
        std::optional<Result<EnhancementRunResult, EnhancementFailure>> out;
        auto done = launch([](auto t, auto *o) -> QCoro::Task<void> { o->emplace(co_await std::move(t)); }(std::move(task), &out));
        h.settle();
        QVERIFY(*done);
        QVERIFY(out && !*out);
        QCOMPARE(h.enhancer.callCount, 0);
        QCOMPARE(DictationRun::degradedReason(out->error()), DegradedReason::Network);
    }

    void degradedReasons_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("reason");
        QTest::newRow("deadline") << 0 << int(DegradedReason::Timeout);
        QTest::newRow("cancelled") << 1 << int(DegradedReason::Network);
        QTest::newRow("too large") << 2 << int(DegradedReason::InvalidResponse);
        QTest::newRow("http") << 3 << int(DegradedReason::ProviderError);
        QTest::newRow("network time-out") << 4 << int(DegradedReason::Timeout);
        QTest::newRow("network other") << 5 << int(DegradedReason::Network);
        QTest::newRow("empty") << 6 << int(DegradedReason::InvalidResponse);
    }
    void degradedReasons()
    {
        QFETCH(int, which);
        QFETCH(int, reason);
        const QList<EnhancementFailure> failures{
            {std::nullopt, EnhancementDeadlineError::TimedOut},
            {std::nullopt, EnhancementDeadlineError::Cancelled},
            {EnhancementError::requestTooLarge(10, 5), {}},
            {EnhancementError::httpError(500, QStringLiteral("x")), {}},
            {EnhancementError::networkError(NetworkFailure{NetworkFailure::Kind::TimedOut, 5, {}}), {}},
            {EnhancementError::networkError(NetworkFailure{NetworkFailure::Kind::Other, 3, {}}), {}},
            {EnhancementError::emptyResponse(), {}},
        };
        QCOMPARE(int(DictationRun::degradedReason(failures.at(which))), reason);
    }

    void cancelWhileTranscribingKeepsForUndo()
    {
        Harness h;
        h.transcription.transcribeGate.arm();
        auto run = dictate(h);
        const QUuid recording = *h.recordingId();
        h.settle(); // the captures have raised the journal to recoverable
        auto cancel = launch(h.c().cancelDictation(true));
        h.settle();
        QVERIFY(*cancel);
        QCOMPARE(cardKind(h), Kind::Cancelled);
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Dictation cancelled."));
        QCOMPARE(h.journals.journals.value(recording).stage, RecordingStage::Cancelled);
        QVERIFY(h.c().pendingCancelledDictation());

        // The stale transcription is dropped.
        h.transcription.transcribeGate.open();
        h.settle();
        QVERIFY(*run);
        QVERIFY(h.inserter.inserted.isEmpty());
        QCOMPARE(cardKind(h), Kind::Cancelled);
        QVERIFY(h.trace.details.filter(QStringLiteral("insertion_decision")).isEmpty());

        // Undo runs the kept recording to delivery.
        h.c().undoCancel(recording);
        h.settle();
        QCOMPARE(h.inserter.inserted, QStringList{QStringLiteral("hello there from the test")});
        QCOMPARE(h.history.added.size(), 1);
        QVERIFY(h.trace.hasDetail(QStringLiteral("kept_recording undone")));
    }

    void cancelAtEveryPhase_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("undoCard");
        QTest::newRow("recording") << "recording" << true;
        QTest::newRow("transcribing") << "transcribing" << true;
        QTest::newRow("enhancing") << "enhancing" << true;
        QTest::newRow("inserting: the paste owns the controller") << "inserting" << false;
    }
    void cancelAtEveryPhase()
    {
        QFETCH(QString, phase);
        QFETCH(bool, undoCard);
        Harness h;
        h.enhancer.available = true;
        h.enhancer.delay = 3s;
        std::shared_ptr<bool> run;
        if (phase == QLatin1String("recording")) {
            h.start();
        } else {
            if (phase == QLatin1String("transcribing"))
                h.transcription.transcribeGate.arm();
            if (phase == QLatin1String("inserting")) {
                h.enhancer.delay = Duration::zero();
                h.inserter.insertGate.arm();
            }
            run = dictate(h);
            QTRY_VERIFY(phase != QLatin1String("inserting") || h.c().insertionWorkInProgress());
        }
        QCOMPARE(dictationPhaseName(h.c().phase()), phase == QLatin1String("inserting") ? QStringLiteral("idle") : phase);
        auto cancel = launch(h.c().cancelDictation(true));
        h.settle();
        QVERIFY(*cancel);
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QCOMPARE(h.c().pendingCancelledDictation().has_value(), undoCard);
        h.transcription.transcribeGate.open();
        h.inserter.insertGate.open();
        h.advance(3s);
        QTRY_VERIFY(!run || *run);
        // Nothing of the cancelled run is delivered, except a paste that was already under way.
        QCOMPARE(h.inserter.inserted.size(), phase == QLatin1String("inserting") ? 1 : 0);
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
    }

    void cancelDeletesWhatCannotBeKept_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("keeping");
        QTest::addColumn<bool>("secure");
        QTest::newRow("shorter than 0.3 s") << 0.25 << true << false;
        QTest::newRow("switch to meeting notes") << 3.0 << false << false;
        QTest::newRow("password field") << 3.0 << true << true;
    }
    void cancelDeletesWhatCannotBeKept()
    {
        QFETCH(double, duration);
        QFETCH(bool, keeping);
        QFETCH(bool, secure);
        Harness h;
        h.recorder.duration = duration;
        h.targets.setSecureField(secure);
        h.start();
        const QUuid recording = *h.recordingId();
        auto cancel = launch(h.c().cancelDictation(keeping));
        h.settle();
        QVERIFY(*cancel);
        QVERIFY(!cardKind(h));
        QVERIFY(h.journals.removed.contains(recording));
        QVERIFY(!QFile::exists(h.recorder.path));
        QVERIFY(h.trace.hasDetail(QStringLiteral("cancel deleted")));
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QCOMPARE(h.transcription.unloadCount, 1);
    }

    // A target capture that never answers holds a cancel for 0.3 s at most; what it never said
    // (whether the field was a password's) keeps nothing for an undo.
    void cancelWaitsForAHungCaptureAtMostAMoment()
    {
        Harness h;
        h.targets.captureGate.arm();
        h.start();
        const QUuid recording = *h.recordingId();
        auto cancel = launch(h.c().cancelDictation(true));
        h.settle();
        QVERIFY(!*cancel);
        h.advance(299ms);
        QVERIFY(!*cancel);
        h.advance(1ms);
        QVERIFY(*cancel);
        QVERIFY(!h.c().pendingCancelledDictation());
        QVERIFY(h.journals.removed.contains(recording));
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        h.targets.captureGate.open();
        h.settle();
    }

    void newCardEndsTheUndoChance()
    {
        Harness h;
        h.start();
        const QUuid recording = *h.recordingId();
        auto cancel = launch(h.c().cancelDictation(true));
        h.settle();
        QVERIFY(h.c().pendingCancelledDictation());
        h.advance(8s); // the card's time runs out
        QVERIFY(!h.c().pendingCancelledDictation());
        QVERIFY(h.journals.removed.contains(recording));
        h.c().undoCancel(recording);
        h.settle();
        QVERIFY(h.inserter.inserted.isEmpty());
    }

    // An undo that cannot run now keeps the recording for a retry and says so; one whose audio
    // went has nothing to keep and says that; an undo of another recording changes nothing.
    void undoThatCannotRun_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("message");
        QTest::newRow("no model ready") << "model" << "Couldn’t transcribe. Saved to try again.";
        QTest::newRow("the recording file went") << "file" << "The recording is gone, so it couldn’t be transcribed.";
        QTest::newRow("another recording's undo") << "other" << "Dictation cancelled.";
    }
    void undoThatCannotRun()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, message);
        Harness h;
        h.start();
        const QUuid recording = *h.recordingId();
        h.settle();
        auto cancel = launch(h.c().cancelDictation(true));
        h.settle();
        QVERIFY(*cancel);
        QVERIFY(h.c().pendingCancelledDictation());
        if (obstacle == QLatin1String("model"))
            h.models.model.reset();
        else if (obstacle == QLatin1String("file"))
            QVERIFY(QFile::remove(h.recorder.path));
        h.c().undoCancel(obstacle == QLatin1String("other") ? QUuid::createUuid() : recording);
        h.settle();
        QVERIFY(h.inserter.inserted.isEmpty());
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QCOMPARE(h.c().statusMessage(), message);
        if (obstacle == QLatin1String("other")) {
            QCOMPARE(cardKind(h), Kind::Cancelled);
            QVERIFY(h.c().pendingCancelledDictation());
            QVERIFY(h.kept.isEmpty());
            return;
        }
        QVERIFY(!h.c().pendingCancelledDictation());
        QCOMPARE(cardKind(h), Kind::RecordingError);
        if (obstacle == QLatin1String("file")) {
            // Nothing to retry: no journal left behind for the recovery list.
            QVERIFY(h.kept.isEmpty());
            QVERIFY(h.journals.removed.contains(recording));
            return;
        }
        QVERIFY(!h.journals.removed.contains(recording));
        QCOMPARE(h.journals.journals.value(recording).stage, RecordingStage::Failed);
        QCOMPARE(h.journals.journals.value(recording).failure, RecordingFailure::TranscriptionFailed);
        QCOMPARE(h.kept, QList<QUuid>{recording});
        // The error card's end does not take the kept recording with it.
        h.advance(30s);
        QVERIFY(!h.journals.removed.contains(recording));
    }

    void watchdogKeepsOrAlerts_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::newRow("recoverable recording is kept") << false;
        QTest::newRow("secret recording is deleted") << true;
    }
    void watchdogKeepsOrAlerts()
    {
        QFETCH(bool, secure);
        Harness h;
        h.targets.setSecureField(secure);
        h.transcription.transcribeGate.arm();
        auto run = dictate(h);
        const QUuid recording = *h.recordingId();
        h.advance(299s);
        QCOMPARE(h.c().phase(), DictationPhase::Transcribing);
        h.advance(1s);
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QVERIFY(!h.c().currentOperationId());
        if (secure) {
            QVERIFY(h.journals.removed.contains(recording));
            QCOMPARE(h.c().activeAlert()->title, QStringLiteral("Processing Timeout"));
            QCOMPARE(h.c().statusMessage(), QStringLiteral("Processing took too long and was cancelled."));
        } else {
            QCOMPARE(h.journals.journals.value(recording).failure, RecordingFailure::TimedOut);
            QCOMPARE(h.kept, QList<QUuid>{recording});
            QCOMPARE(h.c().statusMessage(), QStringLiteral("Took too long. Saved to try again."));
        }
        // The late transcript is stale.
        h.transcription.transcribeGate.open();
        h.settle();
        QVERIFY(*run);
        QVERIFY(h.inserter.inserted.isEmpty());
    }

    // The lid closes on a running transcription: it stands still while the machine sleeps, and
    // so does the watchdog's limit; the run goes on at the wake and its text goes in.
    void watchdogDoesNotCountTimeAsleep()
    {
        Harness h;
        h.transcription.transcribeGate.arm();
        auto run = dictate(h);
        QCOMPARE(h.c().phase(), DictationPhase::Transcribing);
        h.sleepMachine(2h);
        QCOMPARE(h.c().phase(), DictationPhase::Transcribing);
        QVERIFY(h.kept.isEmpty());
        h.transcription.transcribeGate.open();
        h.settle();
        QVERIFY(*run);
        QCOMPARE(h.inserter.inserted.size(), 1);
        QVERIFY(!h.c().activeAlert());
    }

    // A model too slow for the limit: the inference never returns by itself (whisper.cpp sees an
    // abort only between its passes). The watchdog aborts it and ends the stop at once, so the
    // dictation key's next press is taken; the kept recording can be tried again.
    void watchdogAbortsAHangingInference_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("whole recording") << false;
        QTest::newRow("live transcriber") << true;
    }
    void watchdogAbortsAHangingInference()
    {
        QFETCH(bool, live);
        Harness h;
        FakeChunked engine;
        if (live) {
            h.c().setChunkedTranscription(&engine);
            engine.hangs = true;
            engine.result.kind = TranscriberResult::Kind::Chunked;
            engine.result.transcription.text = QStringLiteral("hello there from the test");
        } else {
            h.transcription.transcribeGate.arm();
        }
        auto run = dictate(h);
        const QUuid recording = *h.recordingId();
        const QString audioPath = h.journals.audioPath(recording);
        QCOMPARE(h.c().phase(), DictationPhase::Transcribing);
        h.advance(LocalTranscriptionController::transcribingWatchdogLimit);

        QVERIFY2(*run, "the stop still waits for the inference: the next key press would wait with it");
        if (live)
            QVERIFY(engine.handle->cancelled);
        else
            QVERIFY(h.transcription.requests.first().abort.isCancelled());
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QCOMPARE(cardKind(h), Kind::RecordingError);
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Took too long. Saved to try again."));
        QCOMPARE(h.kept, QList<QUuid>{recording});
        QCOMPARE(h.journals.journals.value(recording).failure, RecordingFailure::TimedOut);
        QVERIFY(QFile::exists(audioPath));

        // The next press starts a dictation while the old inference still runs; it is dropped.
        h.start();
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        auto cancelled = launch(h.c().cancelDictation(false));
        h.settle();
        QVERIFY(*cancelled);

        // Retry transcribes the kept recording whole.
        h.transcription.transcribeGate.open();
        h.settle();
        h.c().retryKeptRecording(recording);
        h.settle();
        QCOMPARE(h.transcription.requests.last().audioPath, audioPath);
        QCOMPARE(h.inserter.inserted, QStringList{QStringLiteral("hello there from the test")});
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
    }

    void enhancingWatchdogIsNinetySeconds()
    {
        Harness h;
        h.enhancer.available = true;
        h.enhancer.delay = 1000s; // ignores the deadline in no way: the race ends it at 6 s
        auto run = dictate(h);
        QCOMPARE(h.c().phase(), DictationPhase::Enhancing);
        h.advance(6s);
        QTRY_VERIFY(*run);
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        h.advance(90s); // the cancelled watchdog does nothing
        QVERIFY(!h.c().activeAlert());
    }

    void systemSleep_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::newRow("kept pending") << false;
        QTest::newRow("password field recording deleted at once") << true;
    }
    void systemSleep()
    {
        QFETCH(bool, secure);
        Harness h;
        h.targets.setSecureField(secure);
        h.start();
        const QUuid recording = *h.recordingId();
        auto done = launch(h.c().handleSystemWillSleep());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QVERIFY(!cardKind(h));
        QCOMPARE(h.transcription.unloadCount, 1);
        if (secure) {
            QVERIFY(h.kept.isEmpty());
            QVERIFY(h.journals.removed.contains(recording));
            QVERIFY(!QFile::exists(h.recorder.path));
            QVERIFY(h.trace.hasDetail(QStringLiteral("recording_cleanup secret_deleted")));
        } else {
            QCOMPARE(h.kept, QList<QUuid>{recording});
            QCOMPARE(h.journals.journals.value(recording).stage, RecordingStage::Stopped);
            QVERIFY(QFile::exists(h.recorder.path));
        }
    }

    void sleepWhileTranscribingDoesNothing()
    {
        Harness h;
        h.transcription.transcribeGate.arm();
        auto run = dictate(h);
        auto done = launch(h.c().handleSystemWillSleep());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.c().phase(), DictationPhase::Transcribing);
        h.transcription.transcribeGate.open();
        h.settle();
        QCOMPARE(h.inserter.inserted.size(), 1);
    }

    void microphoneLost_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("heard");
        QTest::addColumn<bool>("kept");
        QTest::newRow("5 s of speech is kept") << 5.0 << true << true;
        QTest::newRow("0.2 s is not kept") << 0.2 << true << false;
        QTest::newRow("silence is not kept") << 5.0 << false << false;
    }
    void microphoneLost()
    {
        QFETCH(double, duration);
        QFETCH(bool, heard);
        QFETCH(bool, kept);
        Harness h;
        h.recorder.duration = duration;
        h.recorder.heard = heard;
        h.start();
        const QUuid recording = *h.recordingId();
        h.devices.setAvailable({7, 9}); // still there
        h.settle();
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        h.devices.setAvailable({9});
        h.settle();
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QCOMPARE(cardKind(h), Kind::MicrophoneLost);
        QCOMPARE(h.c().statusMessage(), QStringLiteral("The microphone was disconnected"));
        QCOMPARE(h.c().deliveryState().feedback->recordingId.has_value(), kept);
        QCOMPARE(h.kept.size(), kept ? 1 : 0);
        if (!kept) {
            QVERIFY(h.journals.removed.contains(recording));
            return;
        }
        QCOMPARE(h.journals.journals.value(recording).failure, RecordingFailure::MicrophoneLost);
        // The card's Insert, with no microphone back yet: a kept file needs none.
        h.devices.selected.reset();
        h.c().retryKeptRecording(recording);
        h.settle();
        QCOMPARE(h.inserter.inserted.size(), 1);
    }

    // The device list changes again while the lost recording is still being stopped (the server
    // tells of the source, then of the new default): the recording is ended and kept once.
    void microphoneLostTwiceWhileStoppingEndsTheRecordingOnce()
    {
        Harness h;
        h.recorder.duration = 5.0;
        h.start();
        const QUuid recording = *h.recordingId();
        h.recorder.stopGate.arm();
        h.devices.setAvailable({9});
        h.settle();
        h.devices.setAvailable({});
        h.settle();
        h.recorder.stopGate.open();
        h.settle();
        QCOMPARE(h.recorder.stopCount, 1);
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QCOMPARE(cardKind(h), Kind::MicrophoneLost);
        QCOMPARE(h.c().deliveryState().feedback->recordingId, std::optional<QUuid>(recording));
        QCOMPARE(h.kept.size(), 1);
    }

    void stopWithoutModelKeepsForRetry()
    {
        Harness h;
        h.start();
        const QUuid recording = *h.recordingId();
        h.models.model.reset();
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.journals.journals.value(recording).failure, RecordingFailure::ModelUnavailable);
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Couldn’t transcribe. Saved to try again."));
        QCOMPARE(h.transcription.unloadCount, 0);
    }

    void runFailures_data()
    {
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("cleanup");
        QTest::addColumn<int>("card");
        QTest::newRow("model load fails, kept") << int(LocalTranscriptionError::Kind::ModelLoadFailed) << false
                                                << "recording_cleanup kept_failed reason=modelUnavailable" << int(Kind::FailedKeptForRetry);
        QTest::newRow("transcription fails in a password field")
            << int(LocalTranscriptionError::Kind::TranscriptionFailed) << true << "recording_cleanup secret_deleted" << int(Kind::RecordingError);
        QTest::newRow("no speech") << int(LocalTranscriptionError::Kind::NoSpeechDetected) << false
                                   << "insertion_decision source=no_speech shouldInsert=false" << int(Kind::NoSpeech);
    }
    void runFailures()
    {
        QFETCH(int, errorKind);
        QFETCH(bool, secure);
        QFETCH(QString, cleanup);
        QFETCH(int, card);
        Harness h;
        h.targets.setSecureField(secure);
        const LocalTranscriptionError error{LocalTranscriptionError::Kind(errorKind), {}};
        if (error.kind == LocalTranscriptionError::Kind::ModelLoadFailed)
            h.transcription.loadError = error;
        else
            h.transcription.transcribeError = error;
        // Keeping a failed recording is logged as an error, as every other error is.
        if (card == int(Kind::FailedKeptForRetry))
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Transcription failed; the recording is kept for Retry: ")));
        auto done = dictate(h);
        QVERIFY(*done);
        QVERIFY(h.trace.hasDetail(cleanup));
        QCOMPARE(int(*cardKind(h)), card);
        QCOMPARE(h.transcription.unloadCount, 1);
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        QVERIFY(h.inserter.inserted.isEmpty());
        if (card == int(Kind::FailedKeptForRetry))
            QCOMPARE(h.c().statusMessage(), QStringLiteral("Couldn’t transcribe. Saved to try again."));
        if (card == int(Kind::NoSpeech))
            QCOMPARE(h.c().statusMessage(), QStringLiteral("No speech detected, so nothing was pasted."));
    }

    void captureIssueFailsBeforeTranscription()
    {
        Harness h;
        h.recorder.captureIssue = RecordingCaptureIssue::writeFailed(-5);
        auto done = dictate(h);
        QVERIFY(*done);
        QVERIFY(h.transcription.requests.isEmpty());
        QVERIFY(h.trace.hasDetail(QStringLiteral("recording_cleanup kept_failed reason=captureIssue")));
    }

    void copiedOutcomes_data()
    {
        QTest::addColumn<InsertionResult::FallbackReason>("reason");
        QTest::addColumn<PasteChord>("keys");
        QTest::addColumn<InsertionFeedback::Kind>("card");
        QTest::addColumn<QString>("message");
        // The keys the widget's card names (empty: the card names none of its own).
        QTest::addColumn<QString>("cardKeys");
        using R = InsertionResult::FallbackReason;
        using K = PasteChord;
        QTest::newRow("no permission") << R::PostEventUnavailable << K::ControlV << Kind::PermissionRequired
                                       << "Copied. Allow Quillhaven to paste for you." << "";
        QTest::newRow("switched apps") << R::TargetChanged << K::ControlV << Kind::CopiedToClipboard
                                       << "Copied because you switched apps. Press Ctrl+V to paste." << "Ctrl+V";
        QTest::newRow("password field") << R::SecureFieldNotPasted << K::ControlV << Kind::RecordingError
                                        << "Couldn’t paste into the password field." << "";
        QTest::newRow("partial") << R::PartialPaste << K::ControlV << Kind::CopiedRest
                                 << "Pasted part of it; the rest is copied. Press Ctrl+V to paste it." << "Ctrl+V";
        QTest::newRow("partial in a terminal") << R::PartialPaste << K::ControlShiftV << Kind::CopiedRest
                                               << "Pasted part of it; the rest is copied. Press Ctrl+Shift+V to paste it."
                                               << "Ctrl+Shift+V";
        // Terminals: the message and the card name the keys that paste there, never Ctrl+V.
        QTest::newRow("terminal") << R::PasteNotConsumed << K::ControlShiftV << Kind::CopiedToClipboard
                                  << "Couldn’t paste here, so it’s copied. Press Ctrl+Shift+V to paste." << "Ctrl+Shift+V";
        QTest::newRow("xterm") << R::PasteNotConsumed << K::ShiftInsert << Kind::CopiedToClipboard
                               << "Couldn’t paste here, so it’s copied. Press Shift+Insert to paste." << "Shift+Insert";
        QTest::newRow("xterm without PRIMARY") << R::SelectionUnavailable << K::ShiftInsert << Kind::CopiedToClipboard
                                               << "Couldn’t paste: this terminal pastes only selected text, which this desktop "
                                                  "doesn’t let Quillhaven set. The text is on the clipboard."
                                               << "";
    }
    void copiedOutcomes()
    {
        QFETCH(InsertionResult::FallbackReason, reason);
        QFETCH(PasteChord, keys);
        QFETCH(InsertionFeedback::Kind, card);
        QFETCH(QString, message);
        QFETCH(QString, cardKeys);
        Harness h;
        h.inserter.result = InsertionResult::copied(reason);
        h.inserter.result.pasteChord = keys;
        auto done = dictate(h);
        QVERIFY(*done);
        QCOMPARE(cardKind(h), card);
        QCOMPARE(h.c().statusMessage(), message);
        QCOMPARE(h.c().deliveryState().feedback->pasteKeys, cardKeys);
        QCOMPARE(h.trace.recordOf(QStringLiteral("final_insert_completed")).value(QStringLiteral("stopToPasteCommandMs")),
                 QStringLiteral("missing"));
    }

    // A delivery that stopped part-way hands back what did not arrive; the user finds exactly
    // that on the clipboard and is told, or is told that nothing could be copied. The inserter
    // normally copied it as it stopped, and then it is not written a second time.
    void undeliveredRestGoesOnTheClipboard_data()
    {
        QTest::addColumn<InsertionResult::FallbackReason>("reason");
        QTest::addColumn<bool>("inserterCopied");
        QTest::addColumn<bool>("copies");
        QTest::addColumn<InsertionFeedback::Kind>("card");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("recordedReason");
        using R = InsertionResult::FallbackReason;
        const QString part = QStringLiteral("Pasted part of it; the rest is copied. Press Ctrl+V to paste it.");
        const QString nothing = QStringLiteral("Couldn’t paste here, so it’s copied. Press Ctrl+V to paste.");
        QTest::newRow("part pasted") << R::PartialPaste << false << true << Kind::CopiedRest << part << "partial_paste";
        QTest::newRow("nothing pasted") << R::PasteNotConsumed << false << true << Kind::CopiedToClipboard << nothing
                                        << "paste_not_consumed";
        QTest::newRow("rest cannot be copied") << R::PartialPaste << false << false << Kind::RecordingError
                                               << "Couldn’t paste. Click the transcript in Quillhaven to copy it."
                                               << "pasteboard_write_failed";
        QTest::newRow("part pasted, the inserter copied the rest")
            << R::PartialPaste << true << true << Kind::CopiedRest << part << "partial_paste";
        QTest::newRow("nothing pasted, the inserter copied it")
            << R::PasteNotConsumed << true << true << Kind::CopiedToClipboard << nothing << "paste_not_consumed";
        // The inserter could not copy the rest and said so in its reason; copied here, the user
        // is told what is now on the clipboard, not that nothing could be copied.
        QTest::newRow("part pasted, copied here after the inserter could not")
            << R::PasteboardWriteFailed << false << true << Kind::CopiedRest << part << "partial_paste";
        QTest::newRow("nothing pasted, copied here after the inserter could not")
            << R::PasteboardWriteFailed << false << true << Kind::CopiedToClipboard << nothing << "paste_not_consumed";
        QTest::newRow("copied neither by the inserter nor here")
            << R::PasteboardWriteFailed << false << false << Kind::RecordingError
            << "Couldn’t paste. Click the transcript in Quillhaven to copy it." << "pasteboard_write_failed";
    }
    void undeliveredRestGoesOnTheClipboard()
    {
        QFETCH(InsertionResult::FallbackReason, reason);
        QFETCH(bool, inserterCopied);
        QFETCH(bool, copies);
        QFETCH(InsertionFeedback::Kind, card);
        QFETCH(QString, message);
        QFETCH(QString, recordedReason);
        Harness h;
        h.inserter.result = InsertionResult::copied(reason);
        h.inserter.result.undeliveredText = QStringLiteral(" from the test");
        h.inserter.result.undeliveredCopied = inserterCopied;
        // As the inserter says it: part went in where its reason says so, or where the card does.
        h.inserter.result.partlyDelivered = reason == InsertionResult::FallbackReason::PartialPaste || card == Kind::CopiedRest;
        h.inserter.copies = copies;
        auto done = dictate(h);
        QVERIFY(*done);
        QCOMPARE(h.inserter.copied, inserterCopied ? QStringList{} : QStringList{QStringLiteral(" from the test")});
        QCOMPARE(cardKind(h), card);
        QCOMPARE(h.c().statusMessage(), message);
        QCOMPARE(h.trace.recordOf(QStringLiteral("final_insert_completed")).value(QStringLiteral("insertionFallbackReason")),
                 recordedReason);
        QCOMPARE(h.history.added.size(), 1); // the whole transcript, whatever reached the field
        QCOMPARE(h.history.added.first().rawText, QStringLiteral("hello there from the test"));
    }

    void confirmedMenuPasteShowsInsertedCard()
    {
        Harness h;
        h.inserter.result = InsertionResult::confirmed(InsertionResult::Route::MenuPaste);
        auto done = dictate(h);
        QVERIFY(*done);
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Pasted into the text field."));
    }

    // The paste keys went out first and their card showed; the menu then did the pasting: the
    // confirmed paste still takes the card, and says the text is in the field.
    void menuPasteAfterPostedKeysReplacesThePastedCard()
    {
        Harness h;
        h.inserter.result = InsertionResult::confirmed(InsertionResult::Route::MenuPaste);
        h.inserter.postsCommandFirst = true;
        QStringList statuses;
        QObject::connect(&h.c(), &LocalTranscriptionController::statusMessageChanged, &h.c(),
                         [&h, &statuses] { statuses << h.c().statusMessage(); });
        auto done = dictate(h);
        QVERIFY(*done);
        QVERIFY(statuses.contains(QStringLiteral("Pasted into the active app.")));
        QCOMPARE(cardKind(h), Kind::Inserted);
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Pasted into the text field."));
    }

    void finalInsertionIsClaimedOnce()
    {
        Harness h;
        h.transcription.transcribeGate.arm();
        auto run = dictate(h);
        const QUuid op = *h.c().currentOperationId();
        InsertionDecision decision;
        decision.operationId = op;
        decision.textToInsert = QStringLiteral("x");
        decision.shouldInsert = true;
        QVERIFY(h.c().claimFinalInsertion(decision));
        // A second delivery of one run is a fault in a route: it is logged as an error.
        QTest::ignoreMessage(QtCriticalMsg,
                             qPrintable(QStringLiteral("Duplicate final insertion attempt suppressed for run ")
                                        + op.toString(QUuid::WithoutBraces)));
        QVERIFY(!h.c().claimFinalInsertion(decision));
        QVERIFY(h.trace.hasDetail(QStringLiteral("insertion_decision source=rawSkippedEnhancement claim=duplicate_suppressed")));
        decision.operationId = QUuid::createUuid();
        QVERIFY(!h.c().claimFinalInsertion(decision));
        QVERIFY(h.trace.hasDetail(QStringLiteral("insertion_decision source=rawSkippedEnhancement claim=stale_suppressed")));
        // The run's own delivery is now a duplicate: nothing reaches the paste engine.
        h.transcription.transcribeGate.open();
        h.settle();
        QVERIFY(*run);
        QVERIFY(h.inserter.inserted.isEmpty());
    }

    // Where a dictation's text goes, decided once at its start: a ticket from the note first,
    // then the practice screen while this application is in front, then a note window with the
    // keyboard focus whatever application is in front, else a paste.
    void routeChoice_data()
    {
        QTest::addColumn<bool>("ticket");
        QTest::addColumn<bool>("ownApplicationInFront");
        QTest::addColumn<bool>("practice");
        QTest::addColumn<bool>("focusedNote");
        QTest::addColumn<int>("route");
        using R = DeliveryRoute::Kind;
        QTest::newRow("ticket over practice") << true << true << true << true << int(R::Scratchpad);
        QTest::newRow("practice over a focused note") << false << true << true << true << int(R::Practice);
        QTest::newRow("practice gone: the focused note") << false << true << false << true << int(R::Scratchpad);
        QTest::newRow("focused note, another application in front") << false << false << true << true << int(R::Scratchpad);
        QTest::newRow("practice needs this application in front") << false << false << true << false << int(R::Paste);
        QTest::newRow("nothing: paste") << false << true << false << false << int(R::Paste);
    }
    void routeChoice()
    {
        QFETCH(bool, ticket);
        QFETCH(bool, ownApplicationInFront);
        QFETCH(bool, practice);
        QFETCH(bool, focusedNote);
        QFETCH(int, route);
        Harness h;
        FakePractice screen;
        if (practice)
            h.c().setPracticeReceiver(&screen);
        FakeScratchpad scratchpad;
        const ScratchpadTicket given{QUuid::createUuid(), QUuid::createUuid(), false};
        const ScratchpadTicket focused{QUuid::createUuid(), QUuid::createUuid(), true};
        if (focusedNote)
            scratchpad.focused = focused;
        h.c().setScratchpadReceiver(&scratchpad);
        const TargetApplication front = ownApplicationInFront
            ? TargetApplication{qint32(QCoreApplication::applicationPid()), QStringLiteral("org.quillhaven.Quillhaven")}
            : TargetApplication{42, QStringLiteral("org.gnome.TextEditor")};
        const auto chosen = h.c().chooseDeliveryRoute(front, ticket ? std::optional(given) : std::nullopt);
        QCOMPARE(int(chosen.kind), route);
        if (chosen.kind == DeliveryRoute::Kind::Scratchpad)
            QCOMPARE(chosen.ticket->noteId, ticket ? given.noteId : focused.noteId);
    }

    void practiceRoute()
    {
        Harness h;
        FakePractice practice;
        h.c().setPracticeReceiver(&practice);
        FakeChunked engine; // it heard speech over 2.5 s of the recording
        engine.result.kind = TranscriberResult::Kind::Chunked;
        engine.result.transcription.text = QStringLiteral("hello there from the test");
        engine.result.speechSpan = 2.5;
        h.c().setChunkedTranscription(&engine);
        h.targets.front = TargetApplication{qint32(QCoreApplication::applicationPid()),
                                            QStringLiteral("org.quillhaven.Quillhaven")};
        h.start();
        const QUuid recording = *h.recordingId();
        h.settle();
        QCOMPARE(h.journals.journals.value(recording).privacy, RecordingPrivacy::Secret);
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(practice.texts, QStringList{QStringLiteral("hello there from the test")});
        QVERIFY(practice.results.first().audioDuration > 0);
        QCOMPARE(practice.results.first().speechDuration, std::optional<double>(2.5)); // the speed counts speech only
        QVERIFY(h.inserter.inserted.isEmpty());
        QVERIFY(h.history.added.isEmpty());
        QVERIFY(h.journals.removed.contains(recording));
        QCOMPARE(h.c().deliveryRoute(), DeliveryRoute{}); // reset to paste
    }

    // A practice screen that went away leaves no dangling receiver: the dictation takes the
    // ordinary route.
    void practiceReceiverGone()
    {
        Harness h;
        auto practice = std::make_unique<FakePractice>();
        h.c().setPracticeReceiver(practice.get());
        QVERIFY(h.c().practiceReceiver());
        practice.reset();
        QVERIFY(!h.c().practiceReceiver());
        h.targets.front = TargetApplication{qint32(QCoreApplication::applicationPid()),
                                            QStringLiteral("org.quillhaven.Quillhaven")};
        h.start();
        h.settle();
        QVERIFY(h.c().deliveryRoute().kind != DeliveryRoute::Kind::Practice);
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
    }

    // The user's clipboard is saved shortly after the release, so the paste's lease can give it
    // back; a dictation cancelled meanwhile still saves it, and a note's dictation pastes nothing.
    void clipboardBackupAtTheRelease_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("backups");
        QTest::newRow("pasted") << "paste" << 1;
        QTest::newRow("cancelled within 200 ms of the release") << "cancel" << 1;
        QTest::newRow("into the scratchpad") << "scratchpad" << 0;
    }
    void clipboardBackupAtTheRelease()
    {
        QFETCH(QString, ending);
        QFETCH(int, backups);
        Harness h;
        FakeScratchpad scratchpad;
        scratchpad.open = true;
        h.c().setScratchpadReceiver(&scratchpad);
        if (ending == QLatin1String("cancel"))
            h.transcription.transcribeGate.arm();
        if (ending == QLatin1String("scratchpad")) {
            auto started = launch(h.c().startRecording(ScratchpadTicket{QUuid::createUuid(), QUuid::createUuid(), false}));
            h.settle();
            QVERIFY(*started);
        } else {
            h.start();
        }
        auto done = launch(h.c().stopRecording());
        h.settle();
        QCOMPARE(h.inserter.backups, 0); // not before 200 ms
        if (ending == QLatin1String("cancel")) {
            auto cancel = launch(h.c().cancelDictation(true));
            h.settle();
            QVERIFY(*cancel);
        }
        h.advance(200ms);
        QCOMPARE(h.inserter.backups, backups);
        QCOMPARE(h.trace.hasDetail(QStringLiteral("clipboard_backup captured items=1 bytes=5")), backups > 0);
        h.transcription.transcribeGate.open();
        h.settle();
        QTRY_VERIFY(*done);
    }

    // The key released while a launcher, the shell or this application is in front: no second
    // capture is made there, and the text goes to the field the dictation started in.
    void releaseCaptureSkipsLaunchersAndThisApplication_data()
    {
        QTest::addColumn<qint32>("pid"); // 0: this application's own
        QTest::addColumn<QString>("appId");
        QTest::addColumn<bool>("captured");
        QTest::newRow("this application") << 0 << "" << false;
        QTest::newRow("GNOME Shell") << 77 << "org.gnome.Shell" << false;
        QTest::newRow("KRunner") << 77 << "org.kde.krunner" << false;
        QTest::newRow("Plasma's panel and menus") << 77 << "plasmashell" << false;
        QTest::newRow("Ulauncher") << 77 << "ulauncher" << false;
        QTest::newRow("Plasma by the desktop id its windows publish") << 77 << "org.kde.plasmashell" << false;
        QTest::newRow("a launcher by its window class") << 77 << "Albert" << false;
        QTest::newRow("another application") << 77 << "org.mozilla.thunderbird" << true;
    }
    void releaseCaptureSkipsLaunchersAndThisApplication()
    {
        QFETCH(qint32, pid);
        QFETCH(QString, appId);
        QFETCH(bool, captured);
        Harness h;
        h.start();
        QCOMPARE(h.targets.captureCount, 1);
        h.targets.front = TargetApplication{pid ? pid : qint32(QCoreApplication::applicationPid()),
                                            appId.isEmpty() ? std::nullopt : std::optional(appId)};
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.targets.captureCount, captured ? 2 : 1);
        // The trace says whether the text follows the application in front at the release.
        const QStringList release = h.trace.details.filter(QStringLiteral("target_release "));
        QCOMPARE(release.size(), 1);
        QVERIFY2(release.first().endsWith(captured ? QStringLiteral(" followsRelease=true")
                                                   : QStringLiteral(" followsRelease=false")),
                 qPrintable(release.first()));
        QVERIFY(h.inserter.lastTarget);
        QCOMPARE(h.inserter.lastTarget->application.applicationId,
                 captured ? std::optional(appId) : std::optional(QStringLiteral("org.gnome.TextEditor")));
    }

    // The release trace says the text follows the release only when the resolved target is in
    // the application in front at the release, by process and id; the fields are not compared.
    void releaseTraceSaysWhetherTheTextFollowsTheRelease_data()
    {
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<QString>("appId");
        QTest::addColumn<QString>("resolved"); // "release", "start" or "none"
        QTest::addColumn<bool>("follows");
        QTest::newRow("the release's field") << 77 << "org.mozilla.thunderbird" << "release" << true;
        QTest::newRow("the start field, another application in front")
            << 77 << "org.mozilla.thunderbird" << "start" << false;
        QTest::newRow("the start field, its application in front") << 42 << "org.gnome.TextEditor" << "start" << true;
        QTest::newRow("the start field, another process of its id in front")
            << 43 << "org.gnome.TextEditor" << "start" << false;
        // One process can front windows under several ids (a browser's installed web apps).
        QTest::newRow("the start field, its process under another id in front")
            << 42 << "org.gnome.TextEditor.Preview" << "start" << false;
        QTest::newRow("no target") << 77 << "org.mozilla.thunderbird" << "none" << false;
    }
    void releaseTraceSaysWhetherTheTextFollowsTheRelease()
    {
        QFETCH(qint32, pid);
        QFETCH(QString, appId);
        QFETCH(QString, resolved);
        QFETCH(bool, follows);
        Harness h;
        h.targets.resolver = [resolved](const std::optional<DictationTarget> &start,
                                        const std::optional<DictationTarget> &release) -> std::optional<DictationTarget> {
            if (resolved == QLatin1String("none"))
                return std::nullopt;
            return resolved == QLatin1String("start") ? start : release;
        };
        h.start();
        h.targets.front = TargetApplication{pid, appId};
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.targets.captureCount, 2); // a release target was captured in every row
        const QStringList release = h.trace.details.filter(QStringLiteral("target_release "));
        QCOMPARE(release.size(), 1);
        QVERIFY2(release.first().startsWith(resolved == QLatin1String("none") ? QStringLiteral("target_release none ")
                                                                               : QStringLiteral("target_release category=")),
                 qPrintable(release.first()));
        QVERIFY2(release.first().endsWith(follows ? QStringLiteral(" followsRelease=true") : QStringLiteral(" followsRelease=false")),
                 qPrintable(release.first()));
    }

    void scratchpadRoute_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("clipboardTakes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("traced");
        QTest::newRow("note open") << true << true << "Added to your note." << "insertion route=scratchpad outcome=inserted rules=R1,R4";
        QTest::newRow("note closed") << false << true << "The note was closed, so it’s copied. Press Ctrl+V to paste."
                                     << "insertion route=scratchpad outcome=copied rules=R1,R4";
        // The card never claims a copy the clipboard refused.
        QTest::newRow("note closed, clipboard refuses")
            << false << false << "Couldn’t paste. Click the transcript in Quillhaven to copy it."
            << "insertion route=scratchpad outcome=copied rules=R1,R4";
    }
    void scratchpadRoute()
    {
        QFETCH(bool, open);
        QFETCH(bool, clipboardTakes);
        QFETCH(QString, message);
        QFETCH(QString, traced);
        Harness h;
        h.inserter.copies = clipboardTakes;
        FakeScratchpad scratchpad;
        scratchpad.open = open;
        h.c().setScratchpadReceiver(&scratchpad);
        auto started = launch(h.c().startRecording(ScratchpadTicket{QUuid::createUuid(), QUuid::createUuid(), false}));
        h.settle();
        QVERIFY(*started);
        QCOMPARE(h.targets.captureCount, 0); // the note is the target
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.c().statusMessage(), message);
        QCOMPARE(scratchpad.texts.size(), open ? 1 : 0);
        QVERIFY(h.trace.hasDetail(traced));
        QCOMPARE(h.inserter.copied.size(), open ? 0 : 1);
        QCOMPARE(*cardKind(h), open ? Kind::Inserted : clipboardTakes ? Kind::CopiedToClipboard : Kind::RecordingError);
        QVERIFY(h.inserter.inserted.isEmpty());
        QCOMPARE(h.history.added.size(), 1);
    }

    // The user moves into a password entry while the recording runs: the next look marks the
    // journal secret (a failed run then keeps no audio) and denies a running instant-dictation
    // stream once; in a terminal the same state marks nothing.
    void aPasswordEntryTakingTheKeyboardMidRecording_data()
    {
        QTest::addColumn<bool>("instant");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("secret");
        QTest::newRow("plain dictation") << false << "org.gnome.TextEditor" << "" << true;
        QTest::newRow("instant dictation") << true << "org.gnome.TextEditor" << "" << true;
        QTest::newRow("terminal in front") << false << "org.gnome.Terminal" << "" << false;
        // Terminals as the destination classifier knows them, so the start capture and the watch agree.
        QTest::newRow("foot in front") << false << "foot" << "" << false;
        QTest::newRow("Ptyxis in front") << false << "org.gnome.Ptyxis" << "" << false;
        QTest::newRow("foot under an id of its own") << false << "scratch-term" << "foot" << false;
    }
    void aPasswordEntryTakingTheKeyboardMidRecording()
    {
        QFETCH(bool, instant);
        QFETCH(QString, front);
        QFETCH(QString, program);
        QFETCH(bool, secret);
        Harness h;
        FakeLiveDictation live;
        if (instant) {
            h.c().setLiveDictation(&live);
            h.enhancer.available = true;
        }
        h.targets.front = TargetApplication{42, front, program.isEmpty() ? std::nullopt : std::optional<QString>(program)};
        h.start();
        const QUuid recording = *h.recordingId();
        QCOMPARE(h.journals.journals.value(recording).privacy, RecordingPrivacy::Recoverable);
        QCOMPARE(bool(live.handle), instant);

        h.targets.secureInput = true;
        h.advance(instant ? Duration(250ms) : Duration(1s));
        QCOMPARE(h.journals.journals.value(recording).privacy, secret ? RecordingPrivacy::Secret : RecordingPrivacy::Recoverable);
        if (instant) {
            QCOMPARE(live.handle->privacy, std::optional<bool>(false));
            QVERIFY(live.handle->cancelled);
        }
        QVERIFY(h.recorder.isRecording()); // the recording goes on; only its fate changed
        h.advance(5s);
        QCOMPARE(h.trace.details.count(QStringLiteral("instant privacy=denied_mid_recording")), instant ? 1 : 0);
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
    }

    // The stream into a note tells the service what enhancement is told: a multi-line document.
    // Secure keyboard entry at the start denies the stream its verdict.
    void instantDictationIntoTheScratchpad_data()
    {
        QTest::addColumn<bool>("secureInput");
        QTest::newRow("cleared") << false;
        QTest::newRow("secure input") << true;
    }
    void instantDictationIntoTheScratchpad()
    {
        QFETCH(bool, secureInput);
        Harness h;
        h.trace.enabled = true;
        h.targets.secureInput = secureInput;
        FakeScratchpad scratchpad;
        h.c().setScratchpadReceiver(&scratchpad);
        FakeLiveDictation live;
        h.c().setLiveDictation(&live);
        h.enhancer.available = true;
        auto started = launch(h.c().startRecording(ScratchpadTicket{QUuid::createUuid(), QUuid::createUuid(), true}));
        h.settle();
        QVERIFY(*started);
        QVERIFY(live.handle);
        QCOMPARE(live.handle->privacy, std::optional<bool>(!secureInput));
        QCOMPARE(live.handle->cancelled, secureInput);
        QVERIFY(h.trace.hasDetail(secureInput ? QStringLiteral("instant privacy=denied route=scratchpad")
                                              : QStringLiteral("instant privacy=cleared route=scratchpad")));
        QVERIFY(live.handle->destination);
        QCOMPARE(live.handle->destination->kind, QStringLiteral("document"));
        QVERIFY(live.handle->destination->continuesSentence);
        QCOMPARE(live.handle->destination->traits, QStringList{QStringLiteral("multi_line")});
        QVERIFY(!live.handle->nearbyText);
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
    }

    void stackedMessagesPreviewAndSend()
    {
        Harness h;
        FakeStackedMessages route;
        h.c().setStackedMessages(&route);
        h.targets.target.destination.kind = DestinationKind::Chat;
        h.transcription.text = QStringLiteral("See you at noon. Bring the keys");
        auto done = dictate(h);
        QVERIFY(*done);
        QVERIFY(h.inserter.inserted.isEmpty());
        QCOMPARE(route.shown.size(), 1);
        QCOMPARE(route.shown.first().messages, (QStringList{QStringLiteral("See you at noon"), QStringLiteral("Bring the keys")}));
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Check your messages, then send them."));
        QCOMPARE(h.history.added.size(), 1);

        auto send = launch(h.c().sendStackedMessages({QStringLiteral("See you at 1")}, route.shown.first()));
        h.settle();
        QVERIFY(*send);
        QCOMPARE(route.sent, QList<QStringList>{QStringList{QStringLiteral("See you at 1")}});
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Messages sent."));
        QVERIFY(!h.c().insertionWorkInProgress());
    }

    // Send with every message emptied: nothing goes out or to the clipboard, and the status line
    // no longer asks the user to check a preview that has closed.
    void stackedMessagesSendingNothing()
    {
        Harness h;
        FakeStackedMessages route;
        h.c().setStackedMessages(&route);
        h.targets.target.destination.kind = DestinationKind::Chat;
        h.transcription.text = QStringLiteral("See you at noon. Bring the keys");
        auto done = dictate(h);
        QVERIFY(*done);
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Check your messages, then send them."));
        auto send = launch(h.c().sendStackedMessages({}, route.shown.first()));
        h.settle();
        QVERIFY(*send);
        QVERIFY(route.sent.isEmpty());
        QVERIFY(h.inserter.copied.isEmpty());
        QVERIFY(h.inserter.inserted.isEmpty());
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Ready to dictate."));
    }

    // Messages that were not sent (the one the sender stopped at included) wait on the clipboard,
    // one per line: the sender's copy stands, and only one it could not make is made here.
    void stackedMessagesStoppedEarly_data()
    {
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("senderCopied");
        QTest::addColumn<bool>("copies");
        QTest::addColumn<QStringList>("copied");
        QTest::addColumn<QString>("message");
        const QString some = QStringLiteral("Some messages weren’t sent, so they’re copied. Press Ctrl+V to paste.");
        const QString none = QStringLiteral("The messages weren’t sent, so they’re copied. Press Ctrl+V to paste.");
        QTest::newRow("one of three sent, the sender copied the rest") << 1 << true << true << QStringList{} << some;
        QTest::newRow("none sent, the sender copied them") << 0 << true << true << QStringList{} << none;
        QTest::newRow("the sender could not copy them") << 1 << false << true << QStringList{"two\nthree"} << some;
        QTest::newRow("none sent, the sender could not copy them")
            << 0 << false << true << QStringList{"one\ntwo\nthree"} << none;
        QTest::newRow("nothing can copy them") << 1 << false << false << QStringList{"two\nthree"}
                                               << "Couldn’t paste. Click the transcript in Quillhaven to copy it.";
    }
    void stackedMessagesStoppedEarly()
    {
        QFETCH(int, sent);
        QFETCH(bool, senderCopied);
        QFETCH(bool, copies);
        QFETCH(QStringList, copied);
        QFETCH(QString, message);
        Harness h;
        FakeStackedMessages route;
        route.stopsAfter = sent;
        route.copiesUnsent = senderCopied;
        h.c().setStackedMessages(&route);
        h.inserter.copies = copies;
        const StackedMessagePreview preview{QUuid::createUuid(), QUuid::createUuid(), {}, {}, std::nullopt};
        auto send = launch(h.c().sendStackedMessages({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}, preview));
        h.settle();
        QVERIFY(*send);
        QCOMPARE(h.inserter.copied, copied);
        QCOMPARE(h.c().statusMessage(), message);
        QVERIFY(!h.c().insertionWorkInProgress());
    }

    // The messages go to the clipboard instead of the chat: the card says "copied" only when the
    // clipboard took them.
    void stackedMessagesCopiedInstead_data()
    {
        QTest::addColumn<bool>("previewShows");
        QTest::addColumn<bool>("copies");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<int>("card");
        QTest::addColumn<QString>("message");
        const QString copiedText = QStringLiteral("Copied to the clipboard. Press Ctrl+V to paste.");
        const QString failedText = QStringLiteral("Couldn’t paste. Click the transcript in Quillhaven to copy it.");
        QTest::newRow("no preview, copied") << false << true << "See you at noon. Bring the keys"
                                            << int(Kind::CopiedToClipboard) << copiedText;
        QTest::newRow("no preview, copy fails") << false << false << "See you at noon. Bring the keys"
                                                << int(Kind::RecordingError) << failedText;
        QTest::newRow("closed unsent, copied") << true << true << "See you at noon Bring the keys"
                                               << int(Kind::CopiedToClipboard) << copiedText;
        QTest::newRow("closed unsent, copy fails") << true << false << "See you at noon Bring the keys"
                                                   << int(Kind::RecordingError) << failedText;
    }
    void stackedMessagesCopiedInstead()
    {
        QFETCH(bool, previewShows);
        QFETCH(bool, copies);
        QFETCH(QString, copied);
        QFETCH(int, card);
        QFETCH(QString, message);
        Harness h;
        FakeStackedMessages route;
        route.canShow = previewShows;
        h.c().setStackedMessages(&route);
        h.inserter.copies = copies;
        h.targets.target.destination.kind = DestinationKind::Chat;
        h.transcription.text = QStringLiteral("See you at noon. Bring the keys");
        auto done = dictate(h);
        QVERIFY(*done);
        QCOMPARE(route.shown.size(), 1);
        if (previewShows) {
            h.c().copyStackedMessages(route.shown.first().messages);
            h.settle();
        }
        QVERIFY(h.inserter.inserted.isEmpty());
        QCOMPARE(h.inserter.copied, QStringList{copied});
        QCOMPARE(cardKind(h), std::optional<Kind>(Kind(card)));
        QCOMPARE(h.c().statusMessage(), message);
    }

    // Send pressed while another dictation records: the edited messages are kept on the clipboard.
    void lateSendCopiesTheEditedMessages()
    {
        Harness h;
        FakeStackedMessages route;
        h.c().setStackedMessages(&route);
        h.start();
        StackedMessagePreview preview{QUuid::createUuid(), QUuid::createUuid(), {QStringLiteral("a"), QStringLiteral("b")}, {}, std::nullopt};
        auto send = launch(h.c().sendStackedMessages({QStringLiteral("edited one"), QStringLiteral("edited two")}, preview));
        h.settle();
        QVERIFY(*send);
        QVERIFY(route.sent.isEmpty());
        QCOMPARE(h.inserter.copied, QStringList{QStringLiteral("edited one edited two")});
        QCOMPARE(cardKind(h), Kind::CopiedToClipboard);
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Copied to the clipboard. Press Ctrl+V to paste."));
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
    }

    // Send pressed while another dictation pastes: the messages wait until that paste and its
    // clipboard loan are over, so the paste still delivers its own text.
    void lateSendWaitsForThePasteUnderWay()
    {
        Harness h;
        FakeStackedMessages route;
        h.c().setStackedMessages(&route);
        h.inserter.insertGate.arm();
        auto run = dictate(h);
        QVERIFY(h.c().insertionWorkInProgress());
        const StackedMessagePreview preview{QUuid::createUuid(), QUuid::createUuid(), {}, {}, std::nullopt};
        auto send = launch(h.c().sendStackedMessages({QStringLiteral("one"), QStringLiteral("two")}, preview));
        h.settle();
        QVERIFY(*send);
        QVERIFY(h.inserter.copied.isEmpty());

        h.inserter.holdsLoan = true;
        h.inserter.insertGate.open();
        h.advance(1s);
        QVERIFY(*run);
        QVERIFY(h.inserter.copied.isEmpty());
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Pasted into the active app."));

        h.inserter.holdsLoan = false;
        h.advance(100ms);
        QCOMPARE(h.inserter.copied, QStringList{QStringLiteral("one two")});
        QCOMPARE(cardKind(h), Kind::CopiedToClipboard);
        QVERIFY(route.sent.isEmpty());
    }

    void slowAndStillBusyNotices()
    {
        Harness h;
        h.recorder.duration = 60.0;
        h.transcription.transcribeGate.arm();
        auto run = dictate(h);
        h.c().showStillBusyNotice();
        QCOMPARE(h.c().processingNotice()->kind, RecordingNotice::Kind::StillBusy);
        h.advance(4s);
        QVERIFY(!h.c().processingNotice()); // no slow notice yet: back to none
        h.advance(1400ms);
        QVERIFY(!h.c().processingNotice());
        h.advance(100ms); // 4 s + 1.5 s for one minute of audio
        QCOMPARE(h.c().processingNotice()->kind, RecordingNotice::Kind::SlowProcessing);
        QVERIFY(h.c().processingNotice()->audioSaved);
        h.c().showStillBusyNotice();
        h.advance(4s);
        QCOMPARE(h.c().processingNotice()->kind, RecordingNotice::Kind::SlowProcessing); // the slow notice comes back
        h.transcription.transcribeGate.open();
        h.settle();
        QVERIFY(*run);
        QVERIFY(!h.c().processingNotice());
    }

    // A still-busy notice up when the slow notice falls due keeps its place; the slow notice,
    // telling whether the recording is kept, shows when the still-busy one expires.
    void slowNoticeWaitsBehindStillBusy_data()
    {
        QTest::addColumn<bool>("secret");
        QTest::newRow("recording kept") << false;
        QTest::newRow("secret recording") << true;
    }
    void slowNoticeWaitsBehindStillBusy()
    {
        QFETCH(bool, secret);
        Harness h;
        h.recorder.duration = 60.0;
        h.transcription.transcribeGate.arm();
        h.start();
        const QUuid recording = *h.recordingId();
        auto run = launch(h.c().stopRecording());
        h.settle();
        if (secret)
            h.journals.journals[recording].privacy = RecordingPrivacy::Secret;
        h.advance(3s);
        QVERIFY(!h.c().processingNotice());
        h.c().showStillBusyNotice();
        h.advance(3s); // the slow notice fell due at 5.5 s
        QCOMPARE(h.c().processingNotice()->kind, RecordingNotice::Kind::StillBusy);
        h.advance(1s);
        QCOMPARE(h.c().processingNotice()->kind, RecordingNotice::Kind::SlowProcessing);
        QCOMPARE(h.c().processingNotice()->audioSaved, !secret);
        h.transcription.transcribeGate.open();
        h.settle();
        QVERIFY(*run);
        QVERIFY(!h.c().processingNotice());
    }

    void recordingNotices()
    {
        Harness h;
        h.start();
        const QUuid op = *h.c().currentOperationId();
        RecordingNotice hint;
        hint.kind = RecordingNotice::Kind::LockHint;
        hint.key = QStringLiteral("Right Ctrl");
        QVERIFY(!h.c().showStartNotice(hint, QUuid::createUuid())); // another operation
        QVERIFY(h.c().showStartNotice(hint, op));
        QVERIFY(!h.c().showStartNotice(hint, op)); // a notice is showing
        h.recorder.issue = SignalIssue::InputMuted;
        h.c().refreshRecordingNotice();
        QCOMPARE(h.c().recordingNotice()->kind, RecordingNotice::Kind::InputMuted);
        QCOMPARE(h.c().recordingNotice()->device, QStringLiteral("USB Mic"));
        h.recorder.issue.reset();
        h.c().refreshRecordingNotice();
        QCOMPARE(h.c().recordingNotice(), hint); // the hint comes back
        h.advance(5s);
        QVERIFY(!h.c().recordingNotice());
        QVERIFY(h.c().showStartNotice(hint, op));
        h.c().dismissLockHint();
        QVERIFY(!h.c().recordingNotice());
    }

    void firstPasteNoticeFollowsThePastedCard_data()
    {
        QTest::addColumn<bool>("copied");
        QTest::newRow("pasted") << false;
        QTest::newRow("copied: no follow-up") << true;
    }
    void firstPasteNoticeFollowsThePastedCard()
    {
        QFETCH(bool, copied);
        Harness h;
        h.defaults.setValue(QStringLiteral("Quillhaven.FirstPasteNoticePending"), true);
        if (copied)
            h.inserter.result = InsertionResult::copied(InsertionResult::FallbackReason::TargetChanged);
        auto done = dictate(h);
        QVERIFY(*done);
        const QString status = h.c().statusMessage();
        h.advance(870ms);
        QVERIFY(cardKind(h) != Kind::FirstDictation);
        h.advance(10ms);
        QCOMPARE(cardKind(h) == Kind::FirstDictation, !copied);
        QCOMPARE(h.c().statusMessage(), status); // the status line stays
        QCOMPARE(h.defaults.contains(QStringLiteral("Quillhaven.FirstPasteNoticePending")), copied);
    }

    // A follow-up card (and a learned word) may appear over the quiet cards only; the others keep
    // the screen until they go.
    void followUpCardsAppearOverQuietCardsOnly_data()
    {
        QTest::addColumn<InsertionFeedback>("card");
        QTest::addColumn<bool>("mayFollow");
        const QUuid id = QUuid::createUuid();
        const std::pair<Kind, const char *> quiet[] = {
            {Kind::LearnedWord, "learned word"},   {Kind::LanguageSuggestion, "language"}, {Kind::AudioQuality, "audio quality"},
            {Kind::Milestone, "milestone"},        {Kind::Inserted, "inserted"},           {Kind::PasteSent, "paste sent"},
            {Kind::LocalCleanFallback, "own text"}, {Kind::FirstDictation, "first"},       {Kind::MeetingsSuggestion, "meetings"},
            {Kind::InstantIntroduction, "instant"}};
        for (const auto &[kind, name] : quiet)
            QTest::newRow(name) << InsertionFeedback::of(kind) << true;
        // The own text in place of a refused answer, saying so: a word corrected meanwhile is
        // still learned and announced.
        InsertionFeedback refused = InsertionFeedback::of(Kind::LocalCleanFallback);
        refused.message = QStringLiteral("Pasted without AI Enhancement: the AI’s answer wasn’t usable.");
        QTest::newRow("own text, saying why") << refused << true;
        QTest::newRow("recording error") << InsertionFeedback::recordingError(QStringLiteral("x")) << false;
        QTest::newRow("kept for retry") << InsertionFeedback::failedKeptForRetry(QStringLiteral("x"), id) << false;
        QTest::newRow("microphone lost") << InsertionFeedback::microphoneLost(id) << false;
        QTest::newRow("cancelled") << InsertionFeedback::cancelled(id) << false;
        QTest::newRow("permission") << InsertionFeedback::of(Kind::PermissionRequired) << false;
        QTest::newRow("copied") << InsertionFeedback::of(Kind::CopiedToClipboard) << false;
        QTest::newRow("copied rest") << InsertionFeedback::of(Kind::CopiedRest) << false;
        QTest::newRow("no speech") << InsertionFeedback::of(Kind::NoSpeech) << false;
    }
    void followUpCardsAppearOverQuietCardsOnly()
    {
        QFETCH(InsertionFeedback, card);
        QFETCH(bool, mayFollow);
        Harness h;
        QVERIFY(h.c().canShowFollowUpCard()); // nothing on screen
        h.c().showFeedback(card, QStringLiteral("card"));
        QCOMPARE(h.c().canShowFollowUpCard(), mayFollow);
    }

    // The 0.88 s count from when the pasted card appeared, not from when the follow-up was asked
    // for: one asked for later comes that much sooner, and one asked for after them at once.
    void followUpCountsFromThePastedCard_data()
    {
        QTest::addColumn<int>("askedAfterMs");
        QTest::addColumn<int>("appearsAfterMs");
        QTest::newRow("with the card") << 0 << 880;
        QTest::newRow("half a second later") << 500 << 380;
        QTest::newRow("a second later") << 1000 << 0;
    }
    void followUpCountsFromThePastedCard()
    {
        QFETCH(int, askedAfterMs);
        QFETCH(int, appearsAfterMs);
        Harness h;
        h.c().showFeedback(InsertionFeedback::of(Kind::Inserted), QStringLiteral("pasted"));
        h.advance(std::chrono::milliseconds(askedAfterMs));
        h.c().showFeedbackAfterPaste(InsertionFeedback::of(Kind::FirstDictation));
        if (appearsAfterMs > 0) {
            h.advance(std::chrono::milliseconds(appearsAfterMs - 1));
            QCOMPARE(cardKind(h), Kind::Inserted);
        }
        h.advance(1ms);
        QCOMPARE(cardKind(h), Kind::FirstDictation);
    }

    // Nor over a pasted card that says why the AI's text was left out, while it is being read.
    void followUpNeverCoversAnInformationalCard_data()
    {
        QTest::addColumn<InsertionFeedback>("card");
        QTest::newRow("learned word") << InsertionFeedback::of(Kind::LearnedWord);
        InsertionFeedback refused = InsertionFeedback::of(Kind::LocalCleanFallback);
        refused.message = QStringLiteral("Pasted without AI Enhancement: the AI’s answer wasn’t usable.");
        QTest::newRow("own text, saying why") << refused;
    }
    void followUpNeverCoversAnInformationalCard()
    {
        QFETCH(InsertionFeedback, card);
        Harness h;
        h.c().showFeedbackAfterPaste(InsertionFeedback::of(Kind::FirstDictation));
        h.c().showFeedback(card, QStringLiteral("shown"));
        h.advance(1s);
        QCOMPARE(cardKind(h), card.kind);
    }

    // A landed paste without the engine's receipt starts no watch, and still ends the previous one.
    void landedPasteWithoutReceiptEndsTheWatch()
    {
        Harness h;
        FakeLearning learning;
        h.c().connectCorrectionLearning(&learning);
        h.inserter.landsWithReceipt = false;
        auto done = dictate(h);
        QVERIFY(*done);
        QVERIFY(learning.receipts.isEmpty());
        QCOMPARE(learning.cancels, 2); // the start's, then the landed paste's
    }

    void learnedWordsAfterAPaste()
    {
        Harness h;
        FakeLearning learning;
        h.c().connectCorrectionLearning(&learning);
        auto done = dictate(h);
        QVERIFY(*done);
        QCOMPARE(learning.cancels, 1); // the start stopped the previous watch
        QCOMPARE(learning.receipts.size(), 1);
        QCOMPARE(learning.receipts.first().pastedText, QStringLiteral("receipt"));
        QCOMPARE(learning.contexts.first().recognisedText, QStringLiteral("hello there from the test"));
        QCOMPARE(learning.contexts.first().languageHints, QStringList{QStringLiteral("en")});

        QVERIFY(learning.canShowNotice()); // over the pasted card
        const QUuid event = QUuid::createUuid();
        learning.onLearned(LearningEvent{event, QStringLiteral("Quillhaven")});
        QCOMPARE(cardKind(h), Kind::LearnedWord);
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Added “Quillhaven” to the Dictionary."));
        h.c().undoLearnedWord(event);
        QCOMPARE(learning.undone, QList<QUuid>{event});
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Removed from the Dictionary."));
        h.advance(600ms);
        QVERIFY(!h.c().deliveryState().isFeedback());

        h.c().showFeedback(InsertionFeedback::recordingError(QStringLiteral("x")), QStringLiteral("x"));
        QVERIFY(!learning.canShowNotice()); // an error card keeps the screen
    }

    // The undo reverts its own word wherever the user presses it, and speaks only over its own
    // card: another word's card, or no card, keeps what the screen says.
    void undoOfALearnedWordOffItsCard_data()
    {
        QTest::addColumn<bool>("cardStillShown");
        QTest::newRow("another word's card is shown") << true;
        QTest::newRow("the card has gone") << false;
    }
    void undoOfALearnedWordOffItsCard()
    {
        QFETCH(bool, cardStillShown);
        Harness h;
        FakeLearning learning;
        h.c().connectCorrectionLearning(&learning);
        QVERIFY(*dictate(h));
        const QUuid first = QUuid::createUuid();
        const QUuid second = QUuid::createUuid();
        learning.onLearned(LearningEvent{first, QStringLiteral("Quillhaven")});
        learning.onLearned(LearningEvent{second, QStringLiteral("Tallis")});
        if (!cardStillShown)
            h.c().dismissFeedback();
        const QString shownBefore = h.c().statusMessage();

        h.c().undoLearnedWord(first);
        QCOMPARE(learning.undone, QList<QUuid>{first});
        QCOMPARE(h.c().statusMessage(), shownBefore);
        h.advance(1s);
        if (cardStillShown) {
            QCOMPARE(cardKind(h), Kind::LearnedWord);
            QCOMPARE(h.c().deliveryState().feedback->eventId, second);
        } else {
            QVERIFY(!h.c().deliveryState().isFeedback());
        }
    }

    void audioQualityRule_data()
    {
        QTest::addColumn<bool>("measured");
        QTest::addColumn<double>("speech");
        QTest::addColumn<double>("noise");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<bool>("certain");
        QTest::addColumn<QString>("rule");
        QTest::newRow("unmeasured") << false << 0.0 << 0.0 << 0.0 << -1.0 << true << "unmeasured";
        QTest::newRow("too short") << true << -60.0 << -70.0 << 1.9 << -1.0 << true << "too_short";
        QTest::newRow("a length that is no number is too short") << true << -60.0 << -70.0 << qQNaN() << -1.0 << true << "too_short";
        QTest::newRow("-50 dB is not quiet") << true << -50.0 << -60.0 << 3.0 << -1.0 << true << "clear";
        QTest::newRow("quiet") << true << -50.1 << -70.0 << 3.0 << -1.0 << true << "quiet";
        QTest::newRow("6 dB is not noisy") << true << -20.0 << -26.0 << 3.0 << -1.0 << true << "clear";
        QTest::newRow("noisy") << true << -20.0 << -25.0 << 3.0 << -1.0 << true << "noisy";
        QTest::newRow("unsure, certain") << true << -20.0 << -40.0 << 3.0 << 0.7 << true << "unsure_confidence";
        QTest::newRow("unsure, uncertain") << true << -20.0 << -40.0 << 3.0 << 0.7 << false << "confidence_ignored_language_uncertain";
        QTest::newRow("0.75 is not low") << true << -20.0 << -40.0 << 3.0 << 0.75 << true << "clear";
    }
    void audioQualityRule()
    {
        QFETCH(bool, measured);
        QFETCH(double, speech);
        QFETCH(double, noise);
        QFETCH(double, duration);
        QFETCH(double, confidence);
        QFETCH(bool, certain);
        QFETCH(QString, rule);
        const auto metrics = measured ? std::optional<AudioQualityMetrics>(AudioQualityMetrics{float(speech), float(noise), duration}) : std::nullopt;
        const auto verdict = evaluateAudioQualityRule(metrics, confidence < 0 ? std::nullopt : std::optional<float>(float(confidence)), certain);
        QCOMPARE(verdict.rule, rule);
    }

    // The recogniser's token probabilities are averaged as the 32-bit values they are: 0.75 and the
    // float just below it average to 0.75 there, which is not low (in 64 bits it would be).
    void audioQualityReadsTheMeanTokenConfidence_data()
    {
        QTest::addColumn<QList<float>>("probabilities");
        QTest::addColumn<bool>("notice");
        QTest::newRow("low") << QList<float>{0.5f, 0.7f} << true;
        QTest::newRow("0.75 in 32 bits") << QList<float>{0.75f, std::nextafter(0.75f, 0.0f)} << false;
        QTest::newRow("none") << QList<float>{} << false;
    }
    void audioQualityReadsTheMeanTokenConfidence()
    {
        QFETCH(QList<float>, probabilities);
        QFETCH(bool, notice);
        Harness h;
        h.models.model = ModelItem{QStringLiteral("ggml-large-v3-turbo"), QStringLiteral("Turbo"), false};
        h.transcription.quality = AudioQualityMetrics{-20.0, -30.0, 3.0}; // loud enough, 10 dB above the pauses
        std::vector<ASRTokenConfidence> tokens;
        for (float p : probabilities)
            tokens.push_back(ASRTokenConfidence{{}, p});
        h.transcription.tokenConfidences = tokens;
        auto done = dictate(h);
        QVERIFY(*done);
        h.advance(1s);
        QCOMPARE(cardKind(h) == Kind::AudioQuality, notice);
    }

    // The judgement's log line, as support reads it: levels and confidence rounded down to their
    // steps, "n/a" for what was not measured, the language's certainty as a word.
    void audioQualityLogLine_data()
    {
        QTest::addColumn<bool>("measured");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("line");
        QTest::newRow("rounded down to their steps") << true << "ggml-large-v3-turbo"
                                                     << "Audio quality rule=unsure_confidence speech_db=-40 snr_db=12 conf=70 certain=true";
        QTest::newRow("nothing measured") << false << "ggml-small"
                                          << "Audio quality rule=unmeasured speech_db=n/a snr_db=n/a conf=n/a certain=true";
    }
    void audioQualityLogLine()
    {
        QFETCH(bool, measured);
        QFETCH(QString, model);
        QFETCH(QString, line);
        Harness h;
        h.models.model = ModelItem{model, model, false};
        if (measured)
            h.transcription.quality = AudioQualityMetrics{-37.2f, -51.1f, 3.0}; // 13.9 dB above the pauses
        h.transcription.tokenConfidences = std::vector<ASRTokenConfidence>{ASRTokenConfidence{{}, 0.734f}};
        QTest::ignoreMessage(QtInfoMsg, qPrintable(line));
        auto done = dictate(h);
        QVERIFY(*done);
    }

    void audioQualityNoticeIsRateLimited()
    {
        Harness h;
        h.transcription.quality = AudioQualityMetrics{-60.0, -70.0, 3.0};
        for (int i = 0; i < 4; ++i) {
            auto done = dictate(h);
            QVERIFY(*done);
            h.advance(1s);
            QCOMPARE(cardKind(h) == Kind::AudioQuality, i == 0 || i == 2);
            QVERIFY(!h.c().pendingAudioQuality());
            h.advance(i == 1 ? 86400s : 10s); // a day must pass between two notices
        }
        const QVariantMap history = h.defaults.value(QStringLiteral("Quillhaven.AudioQualityNotices")).toMap();
        QCOMPARE(history.value(QStringLiteral("uid-7")).toList().size(), 2); // the start stored the microphone
    }

    void audioQualityNoticeIsDatedWhenShown()
    {
        Harness h;
        h.transcription.quality = AudioQualityMetrics{-60.0, -70.0, 3.0};
        auto done = dictate(h);
        QVERIFY(*done);
        const qint64 delivered = h.clock.wallNow().toMSecsSinceEpoch();
        QVERIFY(!h.defaults.contains(QStringLiteral("Quillhaven.AudioQualityNotices"))); // not counted before it is seen
        h.advance(1s);
        QCOMPARE(cardKind(h), Kind::AudioQuality);
        const QVariantList dates =
            h.defaults.value(QStringLiteral("Quillhaven.AudioQualityNotices")).toMap().value(QStringLiteral("uid-7")).toList();
        QCOMPARE(dates.size(), 1);
        // The card follows the pasted one 0.88 s later; the day until the next notice counts from then.
        QCOMPARE(qint64(std::llround(dates.first().toDouble() * 1000)), delivered + 880);
    }

    // What the microphone was told before: at most three notices ever, and never two within a
    // day. The dates are what earlier notices left, in seconds since 1970.
    void audioQualityNoticeFollowsTheStoredDates_data()
    {
        QTest::addColumn<QList<double>>("hoursAgo");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none before") << QList<double>{} << true;
        QTest::newRow("two, the last two days ago") << QList<double>{120, 48} << true;
        QTest::newRow("the last 25 hours ago") << QList<double>{25} << true;
        QTest::newRow("the last 23 hours ago") << QList<double>{23} << false;
        QTest::newRow("three, all long ago") << QList<double>{300, 200, 100} << false;
    }
    void audioQualityNoticeFollowsTheStoredDates()
    {
        QFETCH(QList<double>, hoursAgo);
        QFETCH(bool, shown);
        Harness h;
        h.transcription.quality = AudioQualityMetrics{-60.0, -70.0, 3.0};
        const double now = h.clock.wallNow().toMSecsSinceEpoch() / 1000.0;
        QVariantList stored;
        for (double hours : hoursAgo)
            stored << now - hours * 3600;
        const QString key = QStringLiteral("Quillhaven.AudioQualityNotices");
        h.defaults.setValue(key, QVariantMap{{QStringLiteral("uid-7"), stored}});
        auto done = dictate(h);
        QVERIFY(*done);
        h.advance(1s);
        QCOMPARE(cardKind(h) == Kind::AudioQuality, shown);
        QVERIFY(!h.c().pendingAudioQuality()); // a notice held back is not kept for later
        const QVariantList dates = h.defaults.value(key).toMap().value(QStringLiteral("uid-7")).toList();
        QCOMPARE(dates.size(), stored.size() + (shown ? 1 : 0));
    }

    // A password field never gets the notice, and the notice waiting for its run is used up.
    void audioQualityNoticeNeverInAPasswordField()
    {
        Harness h;
        h.transcription.quality = AudioQualityMetrics{-60.0, -70.0, 3.0};
        h.targets.setSecureField(true);
        auto done = dictate(h);
        QVERIFY(*done);
        h.advance(1s);
        QVERIFY(cardKind(h) != Kind::AudioQuality);
        QVERIFY(!h.c().pendingAudioQuality());
        QVERIFY(!h.defaults.contains(QStringLiteral("Quillhaven.AudioQualityNotices")));
    }

    // Listening to the recording from the card: the card waits while it plays and for its whole
    // time after; a second press starts the sample over; a new recording silences it and drops it.
    void audioQualitySampleToListenTo()
    {
        struct Player final : dictation::SamplePlayer {
            std::optional<Duration> play(const QByteArray &wav) override
            {
                played << wav;
                return Duration(2s);
            }
            void stop() override { ++stops; }
            QList<QByteArray> played;
            int stops = 0;
        } player;
        Harness h;
        h.c().setSamplePlayer(&player);
        h.transcription.quality = AudioQualityMetrics{-60.0, -70.0, 3.0};
        auto done = dictate(h);
        QVERIFY(*done);
        h.advance(1s);
        QCOMPARE(cardKind(h), Kind::AudioQuality);
        h.c().playQualitySample();
        QCOMPARE(player.played, QList<QByteArray>{QByteArray(64, '\0')}); // the recording's own bytes
        QVERIFY(h.c().feedbackTimeline()->pausedProgress);
        h.advance(1s);
        h.c().playQualitySample();
        QCOMPARE(player.played.size(), 2);
        QVERIFY(player.stops >= 1); // the first playback stops before the second starts
        h.advance(1500ms); // past the first sample's end: the second still plays
        QVERIFY(h.c().feedbackTimeline()->pausedProgress);
        h.advance(500ms);
        QVERIFY(!h.c().feedbackTimeline()->pausedProgress);
        QCOMPARE(cardKind(h), Kind::AudioQuality);
        const int stopsBefore = player.stops;
        h.start();
        QVERIFY(player.stops > stopsBefore);
        h.c().playQualitySample();
        QCOMPARE(player.played.size(), 2);
    }

    // The recogniser's confidence speaks only for the two large turbo models; for any other
    // model a loud, clean recording is clear however unsure its tokens were.
    void audioQualityConfidenceOfTheTurboModelsOnly_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("notice");
        QTest::newRow("large turbo") << "ggml-large-v3-turbo" << true;
        QTest::newRow("large turbo, quantised") << "ggml-large-v3-turbo-q5_0" << true;
        QTest::newRow("base") << "ggml-base" << false;
    }
    void audioQualityConfidenceOfTheTurboModelsOnly()
    {
        QFETCH(QString, model);
        QFETCH(bool, notice);
        Harness h;
        h.models.model = ModelItem{model, model, false};
        h.transcription.quality = AudioQualityMetrics{-20.0, -30.0, 3.0}; // loud enough, 10 dB above the pauses
        h.transcription.tokenConfidences = std::vector<ASRTokenConfidence>{ASRTokenConfidence{{}, 0.5f}};
        auto done = dictate(h);
        QVERIFY(*done);
        h.advance(1s);
        QCOMPARE(cardKind(h) == Kind::AudioQuality, notice);
    }

    void languageSuggestionRule_data()
    {
        QTest::addColumn<double>("spanish");
        QTest::addColumn<double>("english");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("suggests");
        QTest::newRow("clear Spanish") << 0.9 << 0.05 << 0 << true;
        QTest::newRow("0.8 is enough") << 0.8 << 0.1 << 1 << true;
        QTest::newRow("below 0.8") << 0.79 << 0.0 << 0 << false;
        QTest::newRow("too much English") << 0.85 << 0.11 << 0 << false;
        QTest::newRow("already suggested twice") << 0.9 << 0.0 << 2 << false;
        // The recogniser's shares are 32-bit: its 0.8 and 0.1 are the bounds themselves.
        QTest::newRow("32-bit 0.8 and 0.1") << double(0.8f) << double(0.1f) << 0 << true;
        QTest::newRow("32-bit just above 0.1") << 0.9 << double(std::nextafter(0.1f, 1.0f)) << 0 << false;
    }
    void languageSuggestionRule()
    {
        QFETCH(double, spanish);
        QFETCH(double, english);
        QFETCH(int, shown);
        QFETCH(bool, suggests);
        Harness h;
        h.c().setSupportedLanguageCodes({QStringLiteral("en"), QStringLiteral("es")});
        if (shown)
            h.defaults.setValue(QStringLiteral("Quillhaven.LanguageSuggestionShows"), QVariantMap{{QStringLiteral("es"), shown}});
        const auto code = h.c().checkLanguageSuggestion({{QStringLiteral("es"), spanish}, {QStringLiteral("en"), english}}, QUuid::createUuid());
        QCOMPARE(code.has_value(), suggests);
    }

    // The live transcriber hands the recording back whole with the foreign-language check still
    // to make (no chunk ran over its start): the final pass is asked to make it. A check it made
    // itself, or none planned, asks nothing of the final pass.
    void finalPassMakesTheCheckTheTranscriberLeft_data()
    {
        QTest::addColumn<bool>("due");
        QTest::newRow("left to the final pass") << true;
        QTest::newRow("made or not planned") << false;
    }
    void finalPassMakesTheCheckTheTranscriberLeft()
    {
        QFETCH(bool, due);
        Harness h;
        FakeChunked engine;
        h.c().setChunkedTranscription(&engine);
        engine.result.kind = TranscriberResult::Kind::WholeRecording;
        engine.result.foreignCheckDue = due;
        h.transcription.evidence = {{QStringLiteral("en"), 0.97}};
        auto done = dictate(h);
        QVERIFY(*done);
        QCOMPARE(h.transcription.requests.size(), 1);
        QCOMPARE(h.transcription.requests.first().checksForeignLanguage, due);
        QVERIFY(h.c().lastLanguageCheckAt()); // the evidence of the final pass counts as the check
    }

    void languageSuggestionFollowsThePaste()
    {
        Harness h;
        h.c().setSupportedLanguageCodes({QStringLiteral("en"), QStringLiteral("es")});
        h.transcription.evidence = {{QStringLiteral("es"), 0.95}};
        auto done = dictate(h);
        QVERIFY(*done);
        QVERIFY(h.c().lastLanguageCheckAt());
        h.advance(1s);
        QCOMPARE(cardKind(h), Kind::LanguageSuggestion);
        QCOMPARE(h.c().deliveryState().feedback->code, QStringLiteral("es"));
        QCOMPARE(h.defaults.value(QStringLiteral("Quillhaven.LanguageSuggestionShows")).toMap().value(QStringLiteral("es")).toInt(), 1);
        QVERIFY(!h.c().makeLanguagePlan(*h.models.model).checksForeignLanguage); // checked less than 10 minutes ago
        h.advance(600s);
        QVERIFY(h.c().makeLanguagePlan(*h.models.model).checksForeignLanguage);
    }

    // With one language, the check against the others is planned again once ten minutes have
    // passed since the last one ran, to the second.
    void aForeignLanguageCheckIsDueTenMinutesAfterTheLast_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("due");
        QTest::newRow("599 s after") << 599 << false;
        QTest::newRow("600 s after") << 600 << true;
    }
    void aForeignLanguageCheckIsDueTenMinutesAfterTheLast()
    {
        QFETCH(int, seconds);
        QFETCH(bool, due);
        Harness h;
        h.transcription.evidence = {{QStringLiteral("en"), 0.97}};
        auto done = dictate(h);
        QVERIFY(*done);
        const std::optional<QDateTime> checked = h.c().lastLanguageCheckAt();
        QVERIFY(checked);
        h.advance(std::chrono::milliseconds(qint64(seconds) * 1000 - checked->msecsTo(h.clock.wallNow())));
        QCOMPARE(checked->msecsTo(h.clock.wallNow()), qint64(seconds) * 1000);
        QCOMPARE(h.c().makeLanguagePlan(*h.models.model).checksForeignLanguage, due);
    }

    void introductionCards_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("hasMeetings");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("milestone");
        QTest::addColumn<int>("card"); // -1: none
        QTest::addColumn<bool>("offered"); // the AI service has instant dictation
        QTest::newRow("7 minutes: meetings")
            << 420.0 << false << false << false << int(Kind::MeetingsSuggestion) << true;
        QTest::newRow("just short of 7 minutes") << 419.0 << false << false << false << -1 << true;
        QTest::newRow("meetings already recorded: milestone")
            << 420.0 << true << false << true << int(Kind::Milestone) << true;
        QTest::newRow("15 s: instant dictation")
            << 15.0 << true << true << false << int(Kind::InstantIntroduction) << true;
        QTest::newRow("14 s: nothing") << 14.0 << true << true << false << -1 << true;
        // The AI runs on this computer or on the user's server: available, but not instantly.
        QTest::newRow("15 s, a service without it: nothing") << 15.0 << true << true << false << -1 << false;
    }
    void introductionCards()
    {
        QFETCH(double, duration);
        QFETCH(bool, hasMeetings);
        QFETCH(bool, live);
        QFETCH(bool, milestone);
        QFETCH(int, card);
        QFETCH(bool, offered);
        Harness h;
        FakeAnnouncements announcements;
        FakeLiveDictation liveDictation;
        liveDictation.decision = LiveDictation::Decision::Disabled;
        liveDictation.offered = offered;
        h.c().setAnnouncements(&announcements);
        if (live)
            h.c().setLiveDictation(&liveDictation);
        h.surroundings.recordedMeetings = hasMeetings;
        h.enhancer.available = true;
        h.enhancer.delay = Duration::zero();
        if (milestone)
            announcements.milestone = DictationMilestone{DictationMilestone::Kind::Words, 1000};
        h.recorder.duration = duration;
        auto done = dictate(h);
        QTRY_VERIFY(*done);
        h.advance(1s);
        if (card < 0)
            QVERIFY(cardKind(h) == Kind::PasteSent);
        else
            QCOMPARE(int(*cardKind(h)), card);
        QCOMPARE(announcements.celebrated.size(), milestone ? 1 : 0);
        // Shown once: the next long dictation shows no feature card.
        if (card == int(Kind::MeetingsSuggestion) || card == int(Kind::InstantIntroduction)) {
            QCOMPARE(announcements.shown.size(), 1);
            auto again = dictate(h);
            QTRY_VERIFY(*again);
            h.advance(1s);
            QCOMPARE(cardKind(h), Kind::PasteSent);
        }
    }

    // What holds a feature card back: a password field, a meeting being recorded, a feature card
    // shown less than three hours ago, a card the user already acted on.
    void introductionCardsHeldBack_data()
    {
        QTest::addColumn<bool>("meetings"); // the meetings suggestion, else the instant introduction
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<bool>("shows");
        for (const bool meetings : {true, false}) {
            const char *card = meetings ? "meetings" : "instant";
            QTest::addRow("%s, nothing in the way", card) << meetings << "" << true;
            QTest::addRow("%s, password field", card) << meetings << "password" << false;
            QTest::addRow("%s, meeting recording", card) << meetings << "meeting" << false;
            QTest::addRow("%s, a feature card an hour ago", card) << meetings << "hour" << false;
            QTest::addRow("%s, a feature card three hours ago", card) << meetings << "threeHours" << true;
            QTest::addRow("%s, acted on", card) << meetings << "acted" << false;
        }
    }
    void introductionCardsHeldBack()
    {
        QFETCH(bool, meetings);
        QFETCH(QString, blocker);
        QFETCH(bool, shows);
        Harness h;
        FakeAnnouncements announcements;
        FakeLiveDictation liveDictation;
        liveDictation.decision = LiveDictation::Decision::Disabled;
        h.c().setAnnouncements(&announcements);
        if (!meetings)
            h.c().setLiveDictation(&liveDictation);
        h.surroundings.recordedMeetings = !meetings;
        h.enhancer.available = true;
        h.enhancer.delay = Duration::zero();
        h.recorder.duration = meetings ? 420.0 : 15.0;
        if (blocker == QLatin1String("password")) {
            // A password field's dictation keeps no transcript of its own: the long one before it,
            // whose card was held back then, is still the last transcript.
            announcements.lastFeature = announcements.now().addSecs(-3600);
            auto before = dictate(h);
            QTRY_VERIFY(*before);
            h.advance(1s);
            announcements.lastFeature.reset();
            h.targets.setSecureField(true);
        }
        h.surroundings.busy = blocker == QLatin1String("meeting");
        if (blocker == QLatin1String("hour"))
            announcements.lastFeature = announcements.now().addSecs(-3600);
        if (blocker == QLatin1String("threeHours"))
            announcements.lastFeature = announcements.now().addSecs(-10800);
        const QString id = meetings ? QStringLiteral("card.longDictationMeetings") : QStringLiteral("card.instantIntroduction");
        if (blocker == QLatin1String("acted"))
            announcements.acted.insert(id);
        // A due milestone would take the meetings suggestion's place; none is due here.
        auto done = dictate(h);
        QTRY_VERIFY(*done);
        h.advance(1s);
        const Kind expected = meetings ? Kind::MeetingsSuggestion : Kind::InstantIntroduction;
        QCOMPARE(cardKind(h) == expected, shows);
        QCOMPARE(announcements.shown.value(id), shows ? 1 : 0);
    }

    void microphoneCheck_data()
    {
        QTest::addColumn<int>("transport");
        QTest::addColumn<bool>("lidClosed");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("previousUid");
        QTest::addColumn<QString>("traceCode"); // empty: no notice
        using T = MicrophoneHardware::Transport;
        QTest::newRow("built-in, lid closed") << int(T::BuiltIn) << true << 48000.0 << "uid-7" << "lid_closed";
        QTest::newRow("built-in, lid open") << int(T::BuiltIn) << false << 48000.0 << "uid-7" << "";
        QTest::newRow("narrow-band Bluetooth") << int(T::Bluetooth) << false << 16000.0 << "uid-7" << "bluetooth";
        QTest::newRow("wide-band Bluetooth") << int(T::Bluetooth) << false << 48000.0 << "uid-7" << "";
        QTest::newRow("another microphone than last time") << int(T::Usb) << false << 48000.0 << "uid-3" << "using_microphone";
        QTest::newRow("first dictation ever") << int(T::Usb) << false << 48000.0 << "" << "";
    }
    void microphoneCheck()
    {
        QFETCH(int, transport);
        QFETCH(bool, lidClosed);
        QFETCH(double, rate);
        QFETCH(QString, previousUid);
        QFETCH(QString, traceCode);
        Harness h;
        FakeHardware hardware;
        hardware.transports = {{7, MicrophoneHardware::Transport(transport)}, {2, MicrophoneHardware::Transport::BuiltIn}};
        hardware.lid = lidClosed ? MicrophoneHardware::Lid::Closed : MicrophoneHardware::Lid::Open;
        hardware.rate = rate;
        h.devices.available = {2, 7};
        h.c().setMicrophoneHardware(&hardware);
        if (!previousUid.isEmpty())
            h.defaults.setValue(QStringLiteral("Quillhaven.LastDictationInputUID"), previousUid);
        h.start();
        QCOMPARE(h.defaults.stringValue(QStringLiteral("Quillhaven.LastDictationInputUID")), QStringLiteral("uid-7"));
        if (traceCode.isEmpty()) {
            QVERIFY(!h.c().recordingNotice());
            return;
        }
        QCOMPARE(h.c().recordingNotice()->traceCode(), traceCode);
        QVERIFY(h.trace.hasDetail(QStringLiteral("microphone_notice ") + traceCode));
        if (traceCode == QLatin1String("bluetooth")) {
            QCOMPARE(h.c().recordingNotice()->builtInId, 2u);
            QCOMPARE(h.defaults.value(QStringLiteral("Quillhaven.BluetoothMicrophoneNotices")).toMap().value(QStringLiteral("uid-7")).toList().size(), 1);
        }
        h.advance(traceCode == QLatin1String("using_microphone") ? 3s : 6s);
        QVERIFY(!h.c().recordingNotice());
    }

    // A logind (or sound server) slow to answer holds up nothing: the reads wait on the
    // hardware's own thread, the recording and its start cue go ahead, and the notice comes once
    // they answer.
    void slowHardwareHoldsUpNothing()
    {
        Harness h;
        FakeHardware hardware;
        hardware.transports = {{7, MicrophoneHardware::Transport::BuiltIn}};
        hardware.lid = MicrophoneHardware::Lid::Closed;
        hardware.worker = std::make_unique<SerialExecutor>(QStringLiteral(".microphoneCheckTest"));
        hardware.slowLid = true;
        h.devices.available = {7};
        h.c().setMicrophoneHardware(&hardware);
        h.start();
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        QCOMPARE(h.sounds.starts, 1);
        QVERIFY(!h.c().recordingNotice());
        hardware.lidAnswers.release();
        QTRY_VERIFY(h.c().recordingNotice());
        QCOMPARE(h.c().recordingNotice()->traceCode(), QStringLiteral("lid_closed"));
        QCOMPARE(hardware.mainThreadReads.load(), 0);
        hardware.worker->shutdown();
    }

    // A damaged Bluetooth notice history counts as empty, and the next notice replaces it whole.
    void damagedBluetoothHistoryCountsAsEmpty()
    {
        Harness h;
        FakeHardware hardware;
        hardware.transports = {{7, MicrophoneHardware::Transport::Bluetooth}, {2, MicrophoneHardware::Transport::BuiltIn}};
        hardware.lid = MicrophoneHardware::Lid::Open;
        hardware.rate = 16000.0;
        h.devices.available = {2, 7};
        h.c().setMicrophoneHardware(&hardware);
        const double longAgo = 1.0e9; // 2001: far more than a week back
        h.defaults.setValue(QStringLiteral("Quillhaven.BluetoothMicrophoneNotices"),
                            QVariantMap{{QStringLiteral("uid-7"), QVariantList{longAgo, longAgo, longAgo}},
                                        {QStringLiteral("uid-9"), QStringLiteral("not a list")}});
        h.start();
        QVERIFY(h.c().recordingNotice());
        QCOMPARE(h.c().recordingNotice()->traceCode(), QStringLiteral("bluetooth"));
        const QVariantMap stored = h.defaults.value(QStringLiteral("Quillhaven.BluetoothMicrophoneNotices")).toMap();
        QCOMPARE(stored.keys(), QStringList{QStringLiteral("uid-7")});
        QCOMPARE(stored.value(QStringLiteral("uid-7")).toList().size(), 1);
    }

    // The Bluetooth notice is rare: at most three in a headset's life, a week apart, only with the
    // lid open and a built-in microphone to offer instead. A notice shown adds its date.
    void bluetoothNoticeIsRare_data()
    {
        QTest::addColumn<QList<double>>("daysAgo"); // the notices shown before, oldest first
        QTest::addColumn<bool>("lidClosed");
        QTest::addColumn<bool>("builtIn");
        QTest::addColumn<bool>("shows");
        QTest::newRow("never shown before") << QList<double>{} << false << true << true;
        QTest::newRow("twice, the last eight days ago") << QList<double>{20, 8} << false << true << true;
        QTest::newRow("exactly a week ago") << QList<double>{7} << false << true << true;
        QTest::newRow("six days ago") << QList<double>{6} << false << true << false;
        QTest::newRow("three times already") << QList<double>{30, 20, 10} << false << true << false;
        QTest::newRow("lid closed") << QList<double>{} << true << true << false;
        QTest::newRow("no built-in microphone") << QList<double>{} << false << false << false;
    }
    void bluetoothNoticeIsRare()
    {
        QFETCH(QList<double>, daysAgo);
        QFETCH(bool, lidClosed);
        QFETCH(bool, builtIn);
        QFETCH(bool, shows);
        Harness h;
        FakeHardware hardware;
        hardware.transports = {{7, MicrophoneHardware::Transport::Bluetooth}};
        if (builtIn)
            hardware.transports.insert(2, MicrophoneHardware::Transport::BuiltIn);
        hardware.lid = lidClosed ? MicrophoneHardware::Lid::Closed : MicrophoneHardware::Lid::Open;
        hardware.rate = 16000.0;
        h.devices.available = {2, 7};
        h.c().setMicrophoneHardware(&hardware);
        const double now = h.clock.wallNow().toMSecsSinceEpoch() / 1000.0;
        QVariantList history;
        for (const double days : daysAgo)
            history << now - days * 86400;
        const QString key = QStringLiteral("Quillhaven.BluetoothMicrophoneNotices");
        if (!history.isEmpty())
            h.defaults.setValue(key, QVariantMap{{QStringLiteral("uid-7"), history}});
        h.start();
        QCOMPARE(h.c().recordingNotice().has_value(), shows);
        if (shows)
            QCOMPARE(h.c().recordingNotice()->traceCode(), QStringLiteral("bluetooth"));
        const QVariantList stored = h.defaults.value(key).toMap().value(QStringLiteral("uid-7")).toList();
        QCOMPARE(stored.size(), history.size() + (shows ? 1 : 0));
    }

    // A notice worked out after the key was let go is dropped, and the headset's history does
    // not count it.
    void bluetoothNoticeAfterTheReleaseIsNotCounted()
    {
        Harness h;
        FakeHardware hardware;
        hardware.transports = {{7, MicrophoneHardware::Transport::Bluetooth}, {2, MicrophoneHardware::Transport::BuiltIn}};
        hardware.rate = 16000.0;
        hardware.worker = std::make_unique<SerialExecutor>(QStringLiteral(".microphoneCheckTest"));
        hardware.slowLid = true;
        h.devices.available = {2, 7};
        h.c().setMicrophoneHardware(&hardware);
        h.start();
        auto stopped = launch(h.c().stopRecording());
        QTRY_VERIFY(*stopped);
        hardware.lidAnswers.release();
        hardware.worker->shutdown();
        h.settle();
        QVERIFY(!h.c().recordingNotice());
        QVERIFY(!h.trace.hasDetail(QStringLiteral("microphone_notice bluetooth")));
        QVERIFY(!h.defaults.value(QStringLiteral("Quillhaven.BluetoothMicrophoneNotices")).isValid());
    }

    void switchingMicrophoneRestartsASilentRecording()
    {
        Harness h;
        h.recorder.heard = false;
        h.start();
        auto done = launch(h.c().switchMicrophone(9u));
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.devices.selected, std::optional<quint32>(9));
        QCOMPARE(h.recorder.startCount, 2);
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        QVERIFY(!h.c().pendingCancelledDictation()); // the silent recording is not kept
    }

    void feedbackCountdownPausesAndRestarts()
    {
        Harness h;
        h.c().showFeedback(InsertionFeedback::of(Kind::CopiedToClipboard), QStringLiteral("copied"));
        h.advance(4s);
        h.c().pauseFeedbackCountdown();
        QVERIFY(h.c().feedbackTimeline()->pausedProgress);
        QCOMPARE(*h.c().feedbackTimeline()->pausedProgress, 4.0 / 6.0);
        h.advance(30s);
        QVERIFY(h.c().deliveryState().isFeedback());
        h.c().resumeFeedbackCountdown();
        h.advance(5s);
        QVERIFY(h.c().deliveryState().isFeedback()); // the full 6 s from the resume
        h.advance(1s);
        QVERIFY(!h.c().deliveryState().isFeedback());
        // A finished card goes 0.6 s after the action, hover or not.
        h.c().showFeedback(InsertionFeedback::of(Kind::CopiedToClipboard), QStringLiteral("copied"));
        h.c().pauseFeedbackCountdown();
        h.c().finishFeedback(600ms);
        h.c().resumeFeedbackCountdown(); // no timer any more: ignored
        h.advance(600ms);
        QVERIFY(!h.c().deliveryState().isFeedback());
    }

    void recordingErrorDisplayTime_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("ms");
        QTest::newRow("empty is 3 s") << QString() << 3000;
        QTest::newRow("50 characters") << QString(50, QLatin1Char('x')) << 4000;
        QTest::newRow("84 characters reach 6 s") << QString(84, QLatin1Char('x')) << 6000;
        QTest::newRow("long is 6 s") << QString(200, QLatin1Char('x')) << 6000;
        // Counted as the reader sees them: 50 emoji (100 UTF-16 units) and 50 accented letters
        // written with a combining mark are 50 characters each.
        QTest::newRow("emoji count once") << QString::fromUtf8("\U0001F600").repeated(50) << 4000;
        QTest::newRow("combining marks count once") << QString::fromUtf8("e\u0301").repeated(50) << 4000;
    }
    void recordingErrorDisplayTime()
    {
        QFETCH(QString, message);
        QFETCH(int, ms);
        QCOMPARE(feedbackDisplayTime(InsertionFeedback::recordingError(message)).count(), ms);
    }

    // Every other card stays for its own fixed time; a lost microphone longer when its words were kept.
    void cardDisplayTime_data()
    {
        QTest::addColumn<InsertionFeedback>("card");
        QTest::addColumn<int>("ms");
        const QUuid kept = QUuid::createUuid();
        QTest::newRow("failed, kept for retry") << InsertionFeedback::failedKeptForRetry(QStringLiteral("x"), kept) << 8000;
        QTest::newRow("microphone lost, nothing kept") << InsertionFeedback::microphoneLost(std::nullopt) << 4000;
        QTest::newRow("microphone lost, recording kept") << InsertionFeedback::microphoneLost(kept) << 10000;
        QTest::newRow("cancelled") << InsertionFeedback::cancelled(kept) << 8000;
        for (const auto &[name, kind, ms] : std::initializer_list<std::tuple<const char *, Kind, int>>{
                 {"learned word", Kind::LearnedWord, 6000}, {"language suggestion", Kind::LanguageSuggestion, 6000},
                 {"audio quality", Kind::AudioQuality, 10000}, {"milestone", Kind::Milestone, 6000},
                 {"inserted", Kind::Inserted, 2000}, {"paste sent", Kind::PasteSent, 2000},
                 {"own text, no message", Kind::LocalCleanFallback, 2000}, {"permission", Kind::PermissionRequired, 6000},
                 {"copied", Kind::CopiedToClipboard, 6000}, {"copied rest", Kind::CopiedRest, 6000},
                 {"no speech", Kind::NoSpeech, 3000}, {"first dictation", Kind::FirstDictation, 6000},
                 {"meetings suggestion", Kind::MeetingsSuggestion, 12000},
                 {"instant introduction", Kind::InstantIntroduction, 12000}})
            QTest::newRow(name) << InsertionFeedback::of(kind) << ms;
    }
    void cardDisplayTime()
    {
        QFETCH(InsertionFeedback, card);
        QFETCH(int, ms);
        QCOMPARE(feedbackDisplayTime(card).count(), ms);
    }

    // The alert's limit counts characters as the user sees them, never half an emoji.
    void errorMessageIsCutAt300_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("alert");
        const QString m(QStringLiteral("m"));
        const QString thumb = QStringLiteral("👍🏽");
        QTest::newRow("301 letters") << m.repeated(301) << (m.repeated(299) + QStringLiteral("…"));
        QTest::newRow("300 letters stay") << m.repeated(300) << m.repeated(300);
        QTest::newRow("300 emoji stay") << thumb.repeated(300) << thumb.repeated(300);
        QTest::newRow("301 emoji") << thumb.repeated(301) << (thumb.repeated(299) + QStringLiteral("…"));
        QTest::newRow("emoji across the cut") << (m.repeated(298) + thumb + m.repeated(5))
                                              << (m.repeated(298) + thumb + QStringLiteral("…"));
    }
    void errorMessageIsCutAt300()
    {
        QFETCH(QString, message);
        QFETCH(QString, alert);
        Harness h;
        h.c().showError(UserFacingError{QStringLiteral("T"), message, QStringLiteral("s"), {}}, false);
        QCOMPARE(h.c().activeAlert()->message, alert);
    }

    void copyLastTranscript()
    {
        Harness h;
        QVERIFY(!h.c().copyLastTranscript());
        TranscriptResult dismissed;
        dismissed.rawText = QStringLiteral("dismissed");
        dismissed.dismissed = true;
        TranscriptResult older;
        older.rawText = QStringLiteral("raw");
        older.enhancedText = QString(); // present but empty: presence decides
        h.history.added = {dismissed, older};
        QVERIFY(h.c().copyLastTranscript());
        QCOMPARE(h.inserter.copied, QStringList{QString()});
    }

    void recordingFilesOutsideTheFolderAreNeverDeleted()
    {
        Harness h;
        QTemporaryDir other;
        const QString outside = other.path() + QStringLiteral("/") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".wav");
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        h.c().deleteRecordingFile(outside, QUuid::createUuid());
        QVERIFY(QFile::exists(outside));
        QVERIFY(h.trace.hasDetail(QStringLiteral("recording_cleanup skipped_unmanaged")));
    }

    // The trace says what the cleanup did: a recording of the folder goes once and is then
    // missing; a link in the folder is neither followed nor removed.
    void recordingCleanupTracesWhatItDid()
    {
        Harness h;
        const QString folder = h.journals.recordingsFolder();
        QVERIFY(QDir().mkpath(folder));
        const auto recordingName = []() -> QString { return QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".wav"); };
        const QString managed = folder + QStringLiteral("/") + recordingName();
        QFile file(managed);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        h.c().deleteRecordingFile(managed, QUuid::createUuid());
        QVERIFY(!QFile::exists(managed));
        QCOMPARE(h.trace.details, QStringList{QStringLiteral("recording_cleanup deleted")});
        h.c().deleteRecordingFile(managed, QUuid::createUuid());
        QCOMPARE(h.trace.details.last(), QStringLiteral("recording_cleanup already_missing"));

        QTemporaryDir other;
        const QString target = other.filePath(QStringLiteral("kept.wav"));
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        const QString link = folder + QStringLiteral("/") + recordingName();
        QVERIFY(QFile::link(target, link));
        h.c().deleteRecordingFile(link, QUuid::createUuid());
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFile::exists(target));
        QCOMPARE(h.trace.details.last(), QStringLiteral("recording_cleanup skipped_unmanaged"));
    }

    void recoveryTranscription_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::newRow("local text") << "kept words come back" << int(LocalTranscriptionController::RecoveryOutcome::Kind::Transcribed);
        QTest::newRow("empty after replacements") << "   " << int(LocalTranscriptionController::RecoveryOutcome::Kind::NoSpeech);
    }
    void recoveryTranscription()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        Harness h;
        h.transcription.text = text;
        RecordingJournal journal;
        journal.id = QUuid::createUuid();
        journal.stoppedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        journal.audioDuration = 4.0;
        std::optional<LocalTranscriptionController::RecoveryOutcome> outcome;
        auto done = launch([](auto t, auto *o) -> QCoro::Task<void> { o->emplace(co_await std::move(t)); }(
            h.c().transcribeRecoveredRecording(h.journals.audioPath(journal.id), journal), &outcome));
        h.settle();
        QVERIFY(*done);
        QCOMPARE(int(outcome->kind), kind);
        QVERIFY(h.transcription.requests.first().readsIncompleteAudio);
        QVERIFY(!h.c().isRecoveryRunning());
        if (outcome->result) {
            QCOMPARE(outcome->result->id, journal.id);
            QCOMPARE(outcome->result->capturedAt, *journal.stoppedAt);
            QCOMPARE(outcome->result->finalizationRoute, FinalizationRoute::LocalOnly);
            QVERIFY(outcome->result->recoveredAt);
        }
    }

    // An undo while a recovery transcription runs stops the recovery (it is taken up again
    // later) and runs the undone recording instead, to delivery.
    void undoStopsARecoveryRun()
    {
        Harness h;
        h.start();
        const QUuid recording = *h.recordingId();
        h.settle();
        auto cancel = launch(h.c().cancelDictation(true));
        h.settle();
        QVERIFY(*cancel);
        QVERIFY(h.c().pendingCancelledDictation());
        RecordingJournal journal;
        journal.id = QUuid::createUuid();
        journal.audioDuration = 4.0;
        h.transcription.transcribeGate.arm();
        std::optional<LocalTranscriptionController::RecoveryOutcome> outcome;
        auto recovering = launch([](auto t, auto *o) -> QCoro::Task<void> { o->emplace(co_await std::move(t)); }(
            h.c().transcribeRecoveredRecording(h.journals.audioPath(journal.id), journal), &outcome));
        h.settle();
        QVERIFY(h.c().isRecoveryRunning());
        QCOMPARE(h.transcription.requests.size(), 1);

        h.c().undoCancel(recording);
        h.settle();
        QVERIFY(h.transcription.requests.first().abort.isCancelled());
        h.transcription.transcribeGate.open();
        h.settle();
        QVERIFY(*recovering);
        QCOMPARE(outcome->kind, LocalTranscriptionController::RecoveryOutcome::Kind::Deferred);
        QCOMPARE(h.inserter.inserted, QStringList{QStringLiteral("hello there from the test")});
        QVERIFY(h.trace.hasDetail(QStringLiteral("kept_recording undone")));
    }

    void recoveryYieldsToANewDictation()
    {
        Harness h;
        RecordingJournal journal;
        journal.id = QUuid::createUuid();
        journal.audioDuration = 4.0;
        h.transcription.transcribeGate.arm();
        std::optional<LocalTranscriptionController::RecoveryOutcome> outcome;
        auto done = launch([](auto t, auto *o) -> QCoro::Task<void> { o->emplace(co_await std::move(t)); }(
            h.c().transcribeRecoveredRecording(h.journals.audioPath(journal.id), journal), &outcome));
        h.settle();
        QVERIFY(h.c().isRecoveryRunning());
        // The speech detector was made ready with the model, before the file is read.
        QCOMPARE(h.transcription.requests.size(), 1);
        QCOMPARE(h.transcription.voiceActivityLoads, 1);
        h.start(); // the user dictates: the recovery is aborted
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        QVERIFY(!h.c().canStartRecoveryTranscription());
        h.transcription.transcribeGate.open();
        h.settle();
        QVERIFY(*done);
        QCOMPARE(outcome->kind, LocalTranscriptionController::RecoveryOutcome::Kind::Deferred);
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        // While busy, a new recovery is deferred at once.
        std::optional<LocalTranscriptionController::RecoveryOutcome> second;
        auto again = launch([](auto t, auto *o) -> QCoro::Task<void> { o->emplace(co_await std::move(t)); }(
            h.c().transcribeRecoveredRecording(h.journals.audioPath(journal.id), journal), &second));
        h.settle();
        QVERIFY(*again);
        QCOMPARE(second->kind, LocalTranscriptionController::RecoveryOutcome::Kind::Deferred);
        auto stop = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*stop);
        QCOMPARE(h.inserter.inserted.size(), 1);
    }

    // Runs one recovery of a kept recording to its outcome; `between` may move the clock while it
    // waits.
    static LocalTranscriptionController::RecoveryOutcome recover(Harness &h, const RecordingJournal &journal,
                                                                 std::function<void()> between = {})
    {
        std::optional<LocalTranscriptionController::RecoveryOutcome> outcome;
        auto done = launch([](auto t, auto *o) -> QCoro::Task<void> { o->emplace(co_await std::move(t)); }(
            h.c().transcribeRecoveredRecording(h.journals.audioPath(journal.id), journal), &outcome));
        h.settle();
        if (between)
            between();
        h.settle();
        if (!*done || !outcome)
            return {};
        return *outcome;
    }

    // What a recovery sends to the AI service: a substantial text of at most 6000 scalars, and a
    // late answer keeps the local text with the reason.
    void recoveryEnhancement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("late");
        QTest::addColumn<int>("route");
        using R = FinalizationRoute;
        QTest::newRow("three words, 13 characters") << "abcd efgh ijk" << false << int(R::Enhanced);
        QTest::newRow("three words, 12 characters") << "abc defg hij" << false << int(R::LocalOnly);
        QTest::newRow("6000 scalars") << QString(6000, QLatin1Char('a')) << false << int(R::Enhanced);
        QTest::newRow("6001 scalars") << QString(6001, QLatin1Char('a')) << false << int(R::LocalOnly);
        QTest::newRow("answer after the deadline") << "kept words come back new line" << true << int(R::LocalCleanFallback);
    }
    void recoveryEnhancement()
    {
        QFETCH(QString, text);
        QFETCH(bool, late);
        QFETCH(int, route);
        Harness h;
        h.enhancer.available = true;
        if (late)
            h.enhancer.delay = 7s;
        h.transcription.text = text;
        RecordingJournal journal;
        journal.id = QUuid::createUuid();
        journal.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC); // neither stopped nor timed
        const auto outcome = recover(h, journal, [&] { h.advance(6s); });
        QCOMPARE(outcome.kind, LocalTranscriptionController::RecoveryOutcome::Kind::Transcribed);
        QVERIFY(outcome.result);
        const TranscriptResult &result = *outcome.result;
        QVERIFY(result.finalizationRoute);
        QCOMPARE(int(*result.finalizationRoute), route);
        QCOMPARE(h.enhancer.callCount, route == int(FinalizationRoute::LocalOnly) ? 0 : 1);
        QCOMPARE(h.transcription.unloadCount, 1); // the model goes before any AI request
        QCOMPARE(result.capturedAt, journal.createdAt);
        QCOMPARE(result.rawText, text);
        QCOMPARE(result.enhancedText.has_value(), route == int(FinalizationRoute::Enhanced));
        QCOMPARE(result.enhancementFailed, late);
        if (late) {
            QCOMPARE(result.degradedReason, std::optional<DegradedReason>(DegradedReason::Timeout));
            QCOMPARE(result.localCleanText, std::optional<QString>(QStringLiteral("kept words come back\n")));
        }
        QVERIFY(!h.c().isRecoveryRunning());
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
    }

    // An error of a recovery becomes its outcome: a model not there yet waits, a lasting failure
    // gives the reason kept in the journal.
    void recoveryErrors_data()
    {
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<bool>("atLoad");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("failure"); // -1: none
        using O = LocalTranscriptionController::RecoveryOutcome::Kind;
        using E = LocalTranscriptionError::Kind;
        QTest::newRow("model not available yet") << int(E::ModelUnavailable) << true << int(O::Deferred) << -1;
        QTest::newRow("model fails to load") << int(E::ModelLoadFailed) << true << int(O::Failed) << int(RecordingFailure::ModelUnavailable);
        QTest::newRow("unreadable audio") << int(E::InvalidAudioData) << false << int(O::Failed) << int(RecordingFailure::UnreadableAudio);
        QTest::newRow("transcription fails") << int(E::TranscriptionFailed) << false << int(O::Failed)
                                             << int(RecordingFailure::TranscriptionFailed);
        QTest::newRow("no speech") << int(E::NoSpeechDetected) << false << int(O::NoSpeech) << -1;
    }
    void recoveryErrors()
    {
        QFETCH(int, errorKind);
        QFETCH(bool, atLoad);
        QFETCH(int, outcome);
        QFETCH(int, failure);
        Harness h;
        const LocalTranscriptionError error{LocalTranscriptionError::Kind(errorKind), {}};
        if (atLoad)
            h.transcription.loadError = error;
        else
            h.transcription.transcribeError = error;
        RecordingJournal journal;
        journal.id = QUuid::createUuid();
        // A lasting failure is an error in the log; a wait or silence is not logged at all.
        if (failure >= 0)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Recovery transcription failed: ")));
        const auto got = recover(h, journal);
        QCOMPARE(int(got.kind), outcome);
        QCOMPARE(got.failure.has_value(), failure >= 0);
        if (failure >= 0)
            QCOMPARE(int(*got.failure), failure);
        QCOMPARE(h.transcription.unloadCount, 1); // idle: the model is not kept
        QVERIFY(!h.c().isRecoveryRunning());
        QVERIFY(!cardKind(h));
    }

    // A run whose model was replaced under it keeps its recording pending as it was, quietly.
    void replacedModelKeepsTheRecordingPending()
    {
        Harness h;
        h.transcription.loadError = LocalTranscriptionError::cancelled();
        h.start();
        const QUuid recording = *h.recordingId();
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
        QVERIFY(h.trace.hasDetail(QStringLiteral("recording_cleanup kept_pending reason=model_replaced")));
        QCOMPARE(h.kept, QList<QUuid>{recording});
        QVERIFY(h.journals.journals.contains(recording));
        QCOMPARE(h.journals.journals.value(recording).stage, RecordingStage::Stopped);
        QVERIFY(!h.journals.journals.value(recording).failure);
        QVERIFY(QFile::exists(h.recorder.path));
        QVERIFY(!cardKind(h));
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Ready to dictate."));
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
    }

    // A failed run still reading its journal when the user dictates again keeps its recording,
    // but shows nothing over the new dictation.
    void failedRunIsQuietOnceANewDictationBegins()
    {
        Harness h;
        h.transcription.transcribeError = LocalTranscriptionError::transcriptionFailed();
        h.start();
        const QUuid recording = *h.recordingId();
        h.journals.journalGate.arm();
        auto run = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(!*run);
        QCOMPARE(h.c().phase(), DictationPhase::Idle);
        const QString path = h.recorder.path;
        h.start();
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        h.journals.journalGate.open();
        h.settle();
        QVERIFY(*run);
        QCOMPARE(h.journals.journals.value(recording).failure, RecordingFailure::TranscriptionFailed);
        QVERIFY(h.kept.contains(recording));
        QVERIFY(QFile::exists(path));
        QVERIFY(!cardKind(h));
        QVERIFY(!h.c().activeAlert());
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
    }

    // Only a recording known to be recoverable is kept: one whose privacy was never established
    // (the captures never said) goes with its journal, and the error is reported as it is.
    void failedRunWithPrivacyNeverEstablishedDeletesTheRecording()
    {
        Harness h;
        h.transcription.transcribeError = LocalTranscriptionError::transcriptionFailed();
        h.start();
        const QUuid recording = *h.recordingId();
        h.journals.journalGate.arm();
        auto run = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(!*run);
        h.journals.journals[recording].privacy = RecordingPrivacy::Unknown;
        h.journals.journalGate.open();
        h.settle();
        QVERIFY(*run);
        QVERIFY(h.trace.hasDetail(QStringLiteral("recording_cleanup secret_deleted")));
        QVERIFY(!h.journals.journals.contains(recording));
        QVERIFY(!h.kept.contains(recording));
        QVERIFY(!QFile::exists(h.recorder.path));
        QCOMPARE(cardKind(h), Kind::RecordingError);
    }

    void languagePlan_data()
    {
        QTest::addColumn<bool>("englishOnly");
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<bool>("early");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("hint");
        QTest::newRow("English-only model") << true << QStringList{"es", "de"} << true << int(DictationLanguagePlan::Mode::Fixed) << "en";
        QTest::newRow("one language") << false << QStringList{"es"} << false << int(DictationLanguagePlan::Mode::Fixed) << "es";
        // The languages are a set: one named twice is still one.
        QTest::newRow("one language twice") << false << QStringList{"es", "es"} << true << int(DictationLanguagePlan::Mode::Fixed) << "es";
        QTest::newRow("several, early detection") << false << QStringList{"es", "de"} << true << int(DictationLanguagePlan::Mode::Detect) << "";
        QTest::newRow("several, no early detection") << false << QStringList{"es", "de"} << false << int(DictationLanguagePlan::Mode::Whisper) << "";
        QTest::newRow("none") << false << QStringList{} << true << int(DictationLanguagePlan::Mode::Whisper) << "";
    }
    void languagePlan()
    {
        QFETCH(bool, englishOnly);
        QFETCH(QStringList, languages);
        QFETCH(bool, early);
        QFETCH(int, mode);
        QFETCH(QString, hint);
        Harness h;
        h.models.model->englishOnly = englishOnly;
        h.enhancer.languages = languages;
        h.c().setLanguageDetection({early, 0.9});
        const DictationLanguagePlan plan = h.c().makeLanguagePlan(*h.models.model);
        QCOMPARE(int(plan.mode), mode);
        QCOMPARE(plan.fixedCode, hint);
        QCOMPARE(plan.checksForeignLanguage, !englishOnly && QSet<QString>(languages.begin(), languages.end()).size() == 1);
        if (plan.mode == DictationLanguagePlan::Mode::Detect)
            QCOMPARE(plan.candidates, (QStringList{"de", "es"}));
        auto done = dictate(h);
        QVERIFY(*done);
        const auto request = h.transcription.requests.first();
        QCOMPARE(request.languageHint.value_or(QString()), hint);
        QCOMPARE(request.languageCandidates, plan.candidates);
    }

    // Each dictation's language is logged with whether it is certain. A language the live
    // transcriber settled early stays certain when the chunks or the whole recording are
    // transcribed in it.
    void languageDecision_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<int>("transcriber"); // 0: none, 1: whole recording in its language, 2: its chunks
        QTest::addColumn<double>("probability"); // of the decision; negative: none
        QTest::addColumn<QString>("recognised"); // the language the recogniser reports; empty: none
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("heard"); // the language the foreign-language check heard instead; empty: no check
        const QString prefix = QStringLiteral("Language decision ");
        QTest::newRow("one language") << QStringList{"es"} << 0 << -1.0 << "es"
                                      << prefix + "source=selection code=es p=n/a speech_s=n/a certain=true" << "";
        // The language the user chose is in doubt once the check heard another one clearly.
        QTest::newRow("one language, another one heard")
            << QStringList{"en"} << 0 << -1.0 << "en" << prefix + "source=selection code=en p=n/a speech_s=n/a certain=false"
            << "es";
        QTest::newRow("one language, the check heard it") << QStringList{"en"} << 0 << -1.0 << "en"
                                                          << prefix + "source=selection code=en p=n/a speech_s=n/a certain=true"
                                                          << "en";
        QTest::newRow("settled early, whole recording")
            << QStringList{"de", "es"} << 1 << 0.95 << "de" << prefix + "source=early_detection code=de p=0.90-0.97 speech_s=2-5 certain=true" << "";
        QTest::newRow("settled early, chunks")
            << QStringList{"de", "es"} << 2 << 0.97 << "de" << prefix + "source=early_detection code=de p=>=0.97 speech_s=2-5 certain=true" << "";
        QTest::newRow("stop detection at the threshold")
            << QStringList{"de", "es"} << 0 << 0.9 << "de" << prefix + "source=stop_detection code=de p=0.90-0.97 speech_s=n/a certain=true" << "";
        QTest::newRow("stop detection below it")
            << QStringList{"de", "es"} << 0 << 0.89 << "de" << prefix + "source=stop_detection code=de p=0.80-0.90 speech_s=n/a certain=false" << "";
        QTest::newRow("recogniser detects") << QStringList{} << 0 << -1.0 << "fr"
                                            << prefix + "source=whisper_auto code=fr p=n/a speech_s=n/a certain=false" << "";
        QTest::newRow("nothing known") << QStringList{} << 0 << -1.0 << ""
                                       << prefix + "source=whisper_auto code=auto p=n/a speech_s=n/a certain=false" << "";
    }
    void languageDecision()
    {
        QFETCH(QStringList, languages);
        QFETCH(int, transcriber);
        QFETCH(double, probability);
        QFETCH(QString, recognised);
        QFETCH(QString, line);
        QFETCH(QString, heard);
        Harness h;
        h.enhancer.languages = languages;
        h.c().setLanguageDetection({true, 0.9});
        if (!heard.isEmpty()) {
            h.c().setSupportedLanguageCodes({QStringLiteral("en"), QStringLiteral("es")});
            h.transcription.evidence = {{heard, 0.95}};
        }
        FakeChunked engine;
        std::optional<LanguageDecision> decision;
        if (probability >= 0)
            decision = LanguageDecision{recognised, float(probability), transcriber ? std::optional<double>(3.0) : std::nullopt};
        if (transcriber) {
            h.c().setChunkedTranscription(&engine);
            engine.result.kind = transcriber == 1 ? TranscriberResult::Kind::WholeRecording : TranscriberResult::Kind::Chunked;
            engine.result.language = recognised;
            engine.result.languageSource = LanguageOutcome::Source::EarlyDetection;
            engine.result.languageDecision = decision;
            engine.result.transcription.text = QStringLiteral("chunked words");
            engine.result.transcription.languageDecision = decision;
        } else {
            h.transcription.decision = decision;
        }
        h.transcription.language = recognised.isEmpty() ? std::nullopt : std::optional<QString>(recognised);
        QTest::ignoreMessage(QtInfoMsg, qPrintable(line));
        auto done = dictate(h);
        QVERIFY(*done);
        QCOMPARE(h.inserter.inserted.size(), 1);
    }

    // The recorder's facts reach the trace's own writer, which renders them.
    void recordingStoppedGoesToTheTraceWriter()
    {
        Harness h;
        h.recorder.duration = 1.5;
        auto done = dictate(h);
        QVERIFY(*done);
        QCOMPARE(h.trace.stoppedRecordings.size(), 1);
        QCOMPARE(h.trace.stoppedRecordings.first(), (RecordingArtifact{h.recorder.path, 24000, 1.5, std::nullopt}));
        QVERIFY(h.trace.recordOf(QStringLiteral("recording_stopped")).isEmpty());
    }

    // Muting after the start cue is traced when tracing is on; a release during the cue mutes
    // nothing and traces nothing. Without a cue the mute still comes after the start has ended.
    void audioMuteTrace_data()
    {
        QTest::addColumn<bool>("tracing");
        QTest::addColumn<bool>("releasedDuringCue");
        QTest::addColumn<bool>("cue");
        QTest::newRow("traced") << true << false << true;
        QTest::newRow("not traced") << false << false << true;
        QTest::newRow("released during the cue") << true << true << true;
        QTest::newRow("sound effects off") << true << false << false;
    }
    void audioMuteTrace()
    {
        QFETCH(bool, tracing);
        QFETCH(bool, releasedDuringCue);
        QFETCH(bool, cue);
        Harness h;
        h.trace.enabled = tracing;
        if (!cue)
            h.sounds.cue.reset();
        h.start();
        if (releasedDuringCue) {
            auto stop = launch(h.c().stopRecording());
            h.settle();
            QVERIFY(*stop);
        }
        h.advance(110ms + 30ms); // the start cue, then the mute
        const bool muted = !releasedDuringCue;
        QCOMPARE(h.muting.muteCount, muted ? 1 : 0);
        QCOMPARE(h.trace.hasDetail(QStringLiteral("audio_mute start")), tracing && muted);
        QCOMPARE(h.trace.completions.contains(QStringLiteral("audio_mute")), tracing && muted);
        if (tracing && muted) {
            const qsizetype started = h.trace.details.indexOf(QRegularExpression(QStringLiteral("recording started .*")));
            QVERIFY2(started >= 0, qPrintable(h.trace.details.join(QLatin1Char('|'))));
            QVERIFY(h.trace.details.indexOf(QStringLiteral("audio_mute start")) > started);
        }
    }

    // The recorder's start is timed only with tracing on; the start's other records are always
    // handed to the trace, which keeps or drops them itself.
    void recorderStartIsTimedOnlyWhenTracing_data()
    {
        QTest::addColumn<bool>("tracing");
        QTest::newRow("tracing on") << true;
        QTest::newRow("tracing off") << false;
    }
    void recorderStartIsTimedOnlyWhenTracing()
    {
        QFETCH(bool, tracing);
        Harness h;
        h.trace.enabled = tracing;
        h.start();
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        QCOMPARE(h.trace.hasDetail(QStringLiteral("recorder_start start")), tracing);
        QCOMPARE(h.trace.completions.contains(QStringLiteral("recorder_start")), tracing);
        QCOMPARE(h.trace.recordOf(QStringLiteral("dictation_operation_started")).value(QStringLiteral("targetCategory")),
                 QStringLiteral("missing"));
        const qsizetype started = h.trace.details.indexOf(QRegularExpression(QStringLiteral("recording started model=\\S+ device=\\d+")));
        QVERIFY2(started >= 0, qPrintable(h.trace.details.join(QLatin1Char('|'))));
        if (tracing)
            QVERIFY(h.trace.details.indexOf(QStringLiteral("recorder_start start")) < started);
    }

    // Other audio goes quiet once the start cue has played: its length rounded up to the
    // millisecond, and 30 ms more; a millisecond sooner nothing is muted yet.
    void muteWaitsForTheCue_data()
    {
        QTest::addColumn<double>("cue");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("0.4 s") << 0.4 << 430;
        QTest::newRow("0.0004 s") << 0.0004 << 31;
        QTest::newRow("0.1105 s") << 0.1105 << 141;
    }
    void muteWaitsForTheCue()
    {
        QFETCH(double, cue);
        QFETCH(int, delayMs);
        Harness h;
        h.sounds.cue = cue;
        h.start();
        h.advance(std::chrono::milliseconds(delayMs - 1));
        QCOMPARE(h.muting.muteCount, 0);
        h.advance(1ms);
        QCOMPARE(h.muting.muteCount, 1);
    }

    // With the trace on, the run's replacements are a timed step.
    void runStepsAreTimedWhenTraced()
    {
        Harness h;
        h.trace.enabled = true;
        auto done = dictate(h);
        QVERIFY(*done);
        QVERIFY(h.trace.hasDetail(QStringLiteral("dictionary_replacements start")));
        QVERIFY(h.trace.completions.contains(QStringLiteral("dictionary_replacements")));
    }

    // The speech detector is loaded with the dictation's model while the user speaks, so the
    // release does not wait for it; it follows only a model that loaded for a dictation still on.
    void startLoadsTheSpeechDetectorWithTheModel_data()
    {
        QTest::addColumn<QString>("loadEnds");
        QTest::addColumn<int>("detectorLoads");
        QTest::newRow("model loaded") << QStringLiteral("loaded") << 1;
        QTest::newRow("model load failed") << QStringLiteral("failed") << 0;
        QTest::newRow("dictation cancelled during the load") << QStringLiteral("cancelled") << 0;
    }
    void startLoadsTheSpeechDetectorWithTheModel()
    {
        QFETCH(QString, loadEnds);
        QFETCH(int, detectorLoads);
        Harness h;
        h.transcription.loadGate.arm();
        h.start();
        QCOMPARE(h.c().phase(), DictationPhase::Recording);
        QCOMPARE(h.transcription.loadCount, 1);
        QCOMPARE(h.transcription.voiceActivityLoads, 0); // it waits for the model
        if (loadEnds == QStringLiteral("failed"))
            h.transcription.loadError = LocalTranscriptionError::modelUnavailable(QStringLiteral("ggml-base"));
        if (loadEnds == QStringLiteral("cancelled")) {
            auto cancel = launch(h.c().cancelDictation(false));
            h.settle();
            QVERIFY(*cancel);
        }
        h.transcription.loadGate.open();
        h.settle();
        QCOMPARE(h.transcription.voiceActivityLoads, detectorLoads);
        if (loadEnds == QStringLiteral("loaded"))
            QCOMPARE(h.c().phase(), DictationPhase::Recording); // still recording: no release yet
    }

    // A run that ended while its model loaded (cancelled, reset by the watchdog) leaves the
    // controller's word on what is loaded to the path that ended it.
    void runEndedDuringTheModelLoadClaimsNoModel_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("cancelled") << QStringLiteral("cancel");
        QTest::newRow("reset by the watchdog") << QStringLiteral("watchdog");
    }
    void runEndedDuringTheModelLoadClaimsNoModel()
    {
        QFETCH(QString, ending);
        Harness h;
        h.transcription.loadGate.arm();
        h.start();
        auto run = launch(h.c().stopRecording());
        h.settle();
        QCOMPARE(h.c().phase(), DictationPhase::Transcribing);
        if (ending == QStringLiteral("cancel")) {
            auto cancel = launch(h.c().cancelDictation(false));
            h.settle();
        } else {
            h.advance(301s);
        }
        QVERIFY(!h.c().currentOperationId());
        QVERIFY(!h.c().prewarmedModelName());
        h.transcription.loadGate.open();
        h.settle();
        QVERIFY(h.inserter.inserted.isEmpty());
        QVERIFY(!h.c().prewarmedModelName());
    }

    void prewarmLoadsOnceThenUnloads()
    {
        Harness h;
        h.transcription.loadGate.arm();
        h.c().prewarmSelectedModel();
        QCOMPARE(h.c().prewarmingModelName(), QStringLiteral("ggml-base"));
        h.c().prewarmSelectedModel(); // already under way
        QCOMPARE(h.transcription.loadCount, 1);
        h.transcription.loadGate.open();
        h.settle();
        QCOMPARE(h.c().prewarmedModelName(), QStringLiteral("ggml-base"));
        QVERIFY(!h.c().prewarmingModelName());
        QCOMPARE(h.transcription.voiceActivityLoads, 1); // the voice-activity model warms with it
        QCOMPARE(h.transcription.unloadCount, 1);
        h.c().prewarmSelectedModel(); // already prewarmed
        QCOMPARE(h.transcription.loadCount, 1);
        h.c().cancelPrewarm(true);
        QVERIFY(!h.c().prewarmedModelName());
    }

    // A load that fails warms nothing beside it and leaves the model to the next prewarm; the
    // failure is an error in the log, which keeps warnings and errors only.
    void failedPrewarmIsTriedAgain()
    {
        Harness h;
        h.transcription.loadError = LocalTranscriptionError::modelUnavailable(QStringLiteral("Base"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^One-shot model prewarm failed for ggml-base: .+")));
        h.c().prewarmSelectedModel();
        h.settle();
        QVERIFY(!h.c().prewarmedModelName());
        QVERIFY(!h.c().prewarmingModelName());
        QCOMPARE(h.transcription.voiceActivityLoads, 0);
        QCOMPARE(h.transcription.unloadCount, 0);
        h.transcription.loadError.reset();
        h.c().prewarmSelectedModel();
        h.settle();
        QCOMPARE(h.transcription.loadCount, 2);
        QCOMPARE(h.c().prewarmedModelName(), QStringLiteral("ggml-base"));
        QCOMPARE(h.transcription.voiceActivityLoads, 1);
    }

    void prewarmClaimedByADictationStaysLoaded()
    {
        Harness h;
        h.transcription.loadGate.arm();
        h.c().prewarmSelectedModel();
        h.start();
        h.transcription.loadGate.open();
        h.settle();
        QCOMPARE(h.transcription.unloadCount, 0);
        QCOMPARE(h.c().prewarmedModelName(), QStringLiteral("ggml-base"));
        // Asked for by the prewarm and by the dictation's own load; the gate keeps one context, and
        // nothing unloaded it between them.
        QCOMPARE(h.transcription.voiceActivityLoads, 2);
    }

    // Another model selected while the first warms: the newer prewarm owns the state, and the
    // older one's late end changes none of it.
    void prewarmOfAnotherModelSupersedesTheFirst()
    {
        Harness h;
        h.transcription.loadGate.arm();
        h.c().prewarmSelectedModel();
        h.models.model = ModelItem{QStringLiteral("ggml-small"), QStringLiteral("Small"), false};
        h.c().prewarmSelectedModel();
        QCOMPARE(h.c().prewarmingModelName(), QStringLiteral("ggml-small"));
        QCOMPARE(h.transcription.loadCount, 2);
        h.transcription.loadGate.open();
        h.settle();
        QCOMPARE(h.c().prewarmedModelName(), QStringLiteral("ggml-small"));
        QVERIFY(!h.c().prewarmingModelName());
        QCOMPARE(h.transcription.unloadCount, 1); // the newer prewarm's; the older one leaves it
    }

    // No prewarm while a dictation or a recovery has the speech engine.
    void prewarmWaitsForTheEngineToBeFree()
    {
        Harness h;
        h.start();
        h.c().prewarmSelectedModel();
        QVERIFY(!h.c().prewarmingModelName());
        auto stop = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*stop);
        h.c().cancelPrewarm(true); // the dictation's load counts as a prewarm: forget it

        RecordingJournal journal;
        journal.id = QUuid::createUuid();
        journal.audioDuration = 4.0;
        h.transcription.transcribeGate.arm();
        std::optional<LocalTranscriptionController::RecoveryOutcome> outcome;
        auto recovering = launch([](auto t, auto *o) -> QCoro::Task<void> { o->emplace(co_await std::move(t)); }(
            h.c().transcribeRecoveredRecording(h.journals.audioPath(journal.id), journal), &outcome));
        h.settle();
        QVERIFY(h.c().isRecoveryRunning());
        const int loads = h.transcription.loadCount;
        h.c().prewarmSelectedModel();
        QVERIFY(!h.c().prewarmingModelName());
        QCOMPARE(h.transcription.loadCount, loads);
        h.transcription.transcribeGate.open();
        h.settle();
        QVERIFY(*recovering);
        h.c().prewarmSelectedModel(); // free again
        QCOMPARE(h.c().prewarmingModelName().value_or(h.c().prewarmedModelName().value_or(QString())),
                 QStringLiteral("ggml-base"));
    }

    void deletingTheSelectedModelUnloadsIt_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::newRow("selected model") << true;
        QTest::newRow("another model") << false;
    }
    void deletingTheSelectedModelUnloadsIt()
    {
        QFETCH(bool, selected);
        Harness h;
        const ModelItem other{QStringLiteral("ggml-small"), QStringLiteral("Small"), false};
        auto done = launch(h.c().deleteModel(selected ? *h.models.model : other));
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.transcription.unloadCount, selected ? 1 : 0);
        QCOMPARE(h.c().statusMessage(), selected ? QStringLiteral("Model deleted. Select another model to continue.")
                                                 : QStringLiteral("Ready to dictate."));
    }

    void liveOutcomeDeadline_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("ms");
        QTest::newRow("negative counts as 0") << -1.0 << 2500;
        QTest::newRow("10 s") << 10.0 << 2650;
        QTest::newRow("capped") << 200.0 << 4000;
    }
    void liveOutcomeDeadline()
    {
        QFETCH(double, seconds);
        QFETCH(int, ms);
        QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(LocalTranscriptionController::liveOutcomeDeadline(seconds)).count(), ms);
    }

    void instantDictation_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("lag");
        QTest::addColumn<bool>("privateRelease");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<QString>("traceLine");
        QTest::newRow("formatted text is used") << 3.0 << 0.0 << false << "formatted" << "Formatted text."
                                                << "instant delivered=formatted path=unknown";
        QTest::newRow("raw text is corrected locally") << 3.0 << 0.0 << false << "raw_only" << "raw words"
                                                       << "instant started";
        QTest::newRow("short recording falls back") << 0.3 << 0.0 << false << "formatted" << "Hello there, from the test."
                                                    << "instant fallback reason=short";
        QTest::newRow("0.39 s falls back") << 0.39 << 0.0 << false << "formatted" << "Hello there, from the test."
                                           << "instant fallback reason=short";
        QTest::newRow("0.4 s is long enough") << 0.4 << 0.0 << false << "formatted" << "Formatted text."
                                              << "instant delivered=formatted path=unknown";
        QTest::newRow("lag of 6 s still waits") << 3.0 << 6000.0 << false << "formatted" << "Formatted text."
                                                << "instant delivered=formatted path=unknown";
        QTest::newRow("lagging stream falls back") << 3.0 << 6001.0 << false << "formatted" << "Hello there, from the test."
                                                   << "instant fallback reason=lag";
        QTest::newRow("private release target falls back") << 3.0 << 0.0 << true << "formatted" << "hello there from the test"
                                                           << "instant fallback reason=private_release_target";
    }
    void instantDictation()
    {
        QFETCH(double, duration);
        QFETCH(double, lag);
        QFETCH(bool, privateRelease);
        QFETCH(QString, status);
        QFETCH(QString, expectedText);
        QFETCH(QString, traceLine);
        Harness h;
        FakeLiveDictation live;
        h.c().setLiveDictation(&live);
        h.enhancer.available = true; // instant dictation needs the AI service
        h.recorder.duration = duration;
        if (privateRelease) { // the key is released in a password-like field
            h.targets.releaseTarget = h.targets.target;
            h.targets.releaseTarget->contextGate = ContextPrivacyGate::Decision::PasswordLike;
        }
        live.session.healthValue.lagMilliseconds = lag;
        LiveResult result;
        result.status = status;
        result.text = QStringLiteral("Formatted text.");
        result.raw = QStringLiteral("raw words");
        live.session.outcome = LiveOutcome::ofResult(result);
        h.start();
        QVERIFY(h.recorder.liveTap); // the recorder feeds the stream
        QCOMPARE(live.handle->privacy, std::optional<bool>(true));
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
        QVERIFY(live.handle->committed);
        QVERIFY(h.trace.hasDetail(traceLine));
        QCOMPARE(h.inserter.inserted, QStringList{expectedText});
        const bool usedServer = expectedText == QLatin1String("Formatted text.") || expectedText == QLatin1String("raw words");
        QCOMPARE(h.transcription.requests.isEmpty(), usedServer);
        if (status == QLatin1String("formatted") && usedServer) {
            QCOMPARE(h.history.added.first().enhancementPromptProfile, QStringLiteral("instant-l1"));
            QCOMPARE(h.history.added.first().finalizationRoute, FinalizationRoute::Enhanced);
        }
    }

    // While the microphone is still being stopped the dictation already reads as transcribing,
    // and the instant stream's commit is armed: the stream's last words may land during the stop.
    void stopLeavesRecordingAndArmsTheCommitBeforeTheRecorderStops()
    {
        Harness h;
        FakeLiveDictation live;
        h.c().setLiveDictation(&live);
        h.enhancer.available = true;
        h.start();
        QVERIFY(live.handle);
        h.recorder.stopGate.arm();
        auto done = launch(h.c().stopRecording());
        h.settle();
        QCOMPARE(h.recorder.stopCount, 1);
        QVERIFY(h.recorder.recording); // the recorder has not answered yet
        QCOMPARE(h.c().phase(), DictationPhase::Transcribing);
        QCOMPARE(h.c().statusMessage(), QStringLiteral("Transcribing…"));
        QVERIFY(live.handle->committed);
        QVERIFY(!*done);
        h.recorder.stopGate.open();
        h.settle();
        QVERIFY(*done);
    }

    // The start target decides whether the AI service may hear the dictation at all. A refused
    // stream is cancelled before it sends anything, gets no text around the caret, and the run
    // uses the local transcription.
    void instantPrivacyVerdict_data()
    {
        QTest::addColumn<QString>("appId"); // empty: no frontmost application
        QTest::addColumn<bool>("accessibility");
        QTest::addColumn<QString>("fieldLabel"); // empty: no focused field
        QTest::addColumn<int>("gate");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QString>("nearbyText");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("accessibility unavailable") << "org.gnome.TextEditor" << false << ""
                                                   << int(ContextPrivacyGate::Decision::Allowed) << QStringList() << "" << false;
        QTest::newRow("password manager, reading nearby text off")
            << "KeePassXC" << true << "Search" << int(ContextPrivacyGate::Decision::TurnedOff) << QStringList() << "" << false;
        QTest::newRow("excluded application, reading nearby text off")
            << "org.mozilla.Thunderbird" << true << "Message body" << int(ContextPrivacyGate::Decision::TurnedOff)
            << QStringList{QStringLiteral("org.mozilla.Thunderbird")} << "" << false;
        QTest::newRow("sign-in page, field labelled Password")
            << "firefox" << true << "Password" << int(ContextPrivacyGate::Decision::SignInPage) << QStringList() << "" << false;
        QTest::newRow("no frontmost application") << "" << true << "" << int(ContextPrivacyGate::Decision::Allowed) << QStringList()
                                                  << "" << false;
        QTest::newRow("ordinary field") << "org.gnome.TextEditor" << true << "Message" << int(ContextPrivacyGate::Decision::Allowed)
                                        << QStringList() << "Dear Ann, " << true;
    }
    void instantPrivacyVerdict()
    {
        QFETCH(QString, appId);
        QFETCH(bool, accessibility);
        QFETCH(QString, fieldLabel);
        QFETCH(int, gate);
        QFETCH(QStringList, excluded);
        QFETCH(QString, nearbyText);
        QFETCH(bool, allowed);
        Harness h;
        FakeLiveDictation live;
        h.c().setLiveDictation(&live);
        h.enhancer.available = true;
        live.session.outcome =
            LiveOutcome::ofResult(LiveResult{QStringLiteral("formatted"), QStringLiteral("Formatted text."), {}, {}, {}, {}, {}, {}});
        if (appId.isEmpty())
            h.targets.front.reset();
        else
            h.targets.front = TargetApplication{42, appId};
        h.targets.accessibilityTrusted = accessibility;
        h.targets.field.reset();
        if (!fieldLabel.isEmpty())
            h.targets.field = LiveFocusedField{{}, {}, {}, fieldLabel, {}};
        h.targets.excluded = QSet<QString>(excluded.cbegin(), excluded.cend());
        DictationTarget &target = h.targets.target;
        if (fieldLabel.isEmpty())
            target.field.reset();
        target.contextGate = ContextPrivacyGate::Decision(gate);
        if (!nearbyText.isEmpty()) {
            target.context = textBefore(nearbyText);
            target.sharesContextWithAI = true;
        }

        h.start();
        QVERIFY(h.recorder.liveTap); // the recorder feeds the stream, which holds the audio until the verdict
        QVERIFY2(h.trace.hasDetail(allowed ? QStringLiteral("instant privacy=cleared") : QStringLiteral("instant privacy=denied")),
                 qPrintable(h.trace.details.join(QLatin1Char('\n'))));
        QCOMPARE(live.handle->privacy, std::optional<bool>(allowed));
        QCOMPARE(live.handle->streams(), allowed);
        QCOMPARE(live.handle->nearbyText, allowed);

        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(live.handle->streams(), allowed);
        QCOMPARE(h.transcription.requests.size(), allowed ? 0 : 1);
        if (allowed)
            QCOMPARE(h.inserter.inserted, QStringList{QStringLiteral("Formatted text.")});
        else
            QVERIFY(h.trace.hasDetail(QStringLiteral("instant fallback reason=not_ready")));
    }

    // The text around the caret that the target may share goes with the stream whatever its
    // shape: a shape that says nothing (a plain field after a full stop, text read off the screen
    // with no field) is left out, the text is not. Without sharing no text goes.
    void instantContextWithoutAShape_data()
    {
        QTest::addColumn<bool>("field");
        QTest::addColumn<QString>("kind"); // "other", or "document" for a field with a shape
        QTest::addColumn<bool>("shares");
        QTest::addColumn<bool>("shape");
        QTest::addColumn<bool>("nearby");
        QTest::newRow("a plain field after a full stop") << true << "other" << true << false << true;
        QTest::newRow("text read off the screen, no field") << false << "document" << true << false << true;
        QTest::newRow("a document field") << true << "document" << true << true << true;
        QTest::newRow("a document field, sharing off") << true << "document" << false << true << false;
    }
    void instantContextWithoutAShape()
    {
        QFETCH(bool, field);
        QFETCH(QString, kind);
        QFETCH(bool, shares);
        QFETCH(bool, shape);
        QFETCH(bool, nearby);
        Harness h;
        FakeLiveDictation live;
        h.c().setLiveDictation(&live);
        h.enhancer.available = true;
        h.targets.front = TargetApplication{42, QStringLiteral("org.gnome.TextEditor")};
        h.targets.accessibilityTrusted = true;
        h.targets.field = LiveFocusedField{{}, {}, {}, QStringLiteral("Message"), {}};
        DictationTarget &target = h.targets.target;
        target.field = field ? std::optional(editableField()) : std::nullopt;
        target.destination = Destination{};
        if (kind == QLatin1String("document"))
            target.destination.kind = DestinationKind::Document;
        target.contextGate = ContextPrivacyGate::Decision::Allowed;
        target.context = textBefore(QStringLiteral("Dear Ann."));
        if (!field)
            target.context->source = InsertionContext::Source::Screen;
        target.sharesContextWithAI = shares;
        h.start();
        QCOMPARE(live.handle->privacy, std::optional<bool>(true));
        QCOMPARE(live.handle->destination.has_value(), shape);
        QCOMPARE(live.handle->nearbyText, nearby);
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
    }

    void instantNoSpeechEndsTheRun()
    {
        Harness h;
        FakeLiveDictation live;
        h.c().setLiveDictation(&live);
        live.session.outcome = LiveOutcome::ofResult(LiveResult{QStringLiteral("formatted"), {}, {}, {}, {}, {}, {}, {}});
        auto done = dictate(h);
        QVERIFY(*done);
        QCOMPARE(cardKind(h), Kind::NoSpeech);
        QVERIFY(h.inserter.inserted.isEmpty());
    }

    void resumedDownloadsSelectOnlyTheRequestedModel()
    {
        Harness h;
        const ModelItem small{QStringLiteral("ggml-small"), QStringLiteral("Small"), false};
        const ModelItem tiny{QStringLiteral("ggml-tiny"), QStringLiteral("Tiny"), false};
        h.models.resumable = {{small, true, {}}, {tiny, false, {}}};
        h.models.request = QStringLiteral("ggml-small");
        auto done = launch(h.c().resumeInterruptedModelDownloads());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.models.downloaded, (QStringList{QStringLiteral("ggml-small"), QStringLiteral("ggml-tiny")}));
        QCOMPARE(h.models.model->name, QStringLiteral("ggml-small"));
        QVERIFY(!h.models.request);
    }

    // A download taken up at launch has no view waiting for it: its failure is said (alert and
    // status line); a cancel is not; a download onboarding started leaves the word to onboarding.
    void failedDownloadsAreReported_data()
    {
        QTest::addColumn<bool>("resumed");
        QTest::addColumn<int>("ending");
        QTest::addColumn<bool>("alerts");
        const int failed = int(ModelStoreError::Kind::Other);
        const int cancelled = int(ModelStoreError::Kind::DownloadCancelled);
        QTest::newRow("resumed at launch, failed") << true << failed << true;
        QTest::newRow("resumed at launch, cancelled") << true << cancelled << false;
        QTest::newRow("from onboarding, failed") << false << failed << false;
    }
    void failedDownloadsAreReported()
    {
        QFETCH(bool, resumed);
        QFETCH(int, ending);
        QFETCH(bool, alerts);
        Harness h;
        const ModelItem small{QStringLiteral("ggml-small"), QStringLiteral("Small"), false};
        const QString advice = QStringLiteral("The model could not be downloaded. Check your internet connection.");
        h.models.downloadFailures.insert(small.name, ModelStoreError{ModelStoreError::Kind(ending), advice});
        std::shared_ptr<bool> done;
        if (resumed) {
            h.models.resumable = {{small, true, {}}};
            done = launch(h.c().resumeInterruptedModelDownloads());
        } else {
            done = launch(h.c().downloadModel(small, true));
        }
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.models.downloaded, QStringList{small.name});
        QCOMPARE(h.c().activeAlert().has_value(), alerts);
        if (alerts) {
            QCOMPARE(h.c().activeAlert()->title, QStringLiteral("Model Error"));
            QCOMPARE(h.c().activeAlert()->message, advice);
        }
        QVERIFY(!cardKind(h)); // never a card: nothing was dictated
    }

    void memoryLogLine_data()
    {
        QTest::addColumn<qint64>("kib");
        QTest::addColumn<QString>("line");
        QTest::newRow("150 MiB") << qint64(150 * 1024) << "MEMORY [after model load]: 150.0 MB";
        QTest::newRow("rounded") << qint64(156243) << "MEMORY [after model load]: 152.6 MB";
        QTest::newRow("no grouping") << qint64(2'000'000) << "MEMORY [after model load]: 1953.1 MB";
    }
    void memoryLogLine()
    {
        QFETCH(qint64, kib);
        QFETCH(QString, line);
        QCOMPARE(dictation::memoryLogLine(QStringLiteral("after model load"), kib), line);
        QVERIFY(dictation::residentMemoryKiB().value_or(0) > 0); // this process has a VmRSS line
    }

    void liveTranscriber_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("captureIssue");
        QTest::newRow("chunked transcript") << true << false;
        QTest::newRow("whole recording in the settled language") << false << false;
        QTest::newRow("capture issue: never told the recording ended") << true << true;
    }
    void liveTranscriber()
    {
        QFETCH(bool, chunked);
        QFETCH(bool, captureIssue);
        Harness h;
        FakeChunked engine;
        h.c().setChunkedTranscription(&engine);
        h.enhancer.languages = {QStringLiteral("en"), QStringLiteral("es")};
        if (chunked) {
            engine.result.kind = TranscriberResult::Kind::Chunked;
            engine.result.transcription.text = QStringLiteral("chunked words");
            engine.result.languageSource = LanguageOutcome::Source::EarlyDetection;
            engine.result.transcription.languageDecision = LanguageDecision{QStringLiteral("es"), 0.95, 2.0};
        } else {
            engine.result.kind = TranscriberResult::Kind::WholeRecording;
            engine.result.language = QStringLiteral("es");
        }
        if (captureIssue)
            h.recorder.captureIssue = RecordingCaptureIssue::inputBufferOverflow(8192, 4096);
        h.start();
        QCOMPARE(h.activity.active, 1); // "Transcribing a dictation as it is spoken"
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.activity.active, 0);
        if (captureIssue) {
            QVERIFY(!engine.handle->endedAt);
            QVERIFY(engine.handle->cancelled);
            QVERIFY(h.inserter.inserted.isEmpty());
            return;
        }
        QCOMPARE(*engine.handle->endedAt, qint64(3 * 16000));
        if (chunked) {
            QVERIFY(h.transcription.requests.isEmpty());
            QCOMPARE(h.inserter.inserted, QStringList{QStringLiteral("chunked words")});
        } else {
            QCOMPARE(h.transcription.requests.first().languageHint, QStringLiteral("es"));
        }
        // Either way the recognition's record names the language the transcriber settled.
        const QMap<QString, QString> started = h.trace.recordOf(QStringLiteral("asr_started"));
        QCOMPARE(started.value(QStringLiteral("languageHint")), QStringLiteral("es"));
        QCOMPARE(started.value(QStringLiteral("languageHintSource")), QStringLiteral("early_detection"));
    }

    // Every recognition leaves its timing record, whether the live transcriber wrote the text,
    // handed the whole file over, or was not there: it carries the transcriber's own account and
    // the time from the key's release to the text being in hand, a model still loading included.
    void transcriberCompletedRecord_data()
    {
        QTest::addColumn<int>("live"); // 0: none, 1: chunked text, 2: whole file handed over
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QString>("chunks");
        QTest::addColumn<QString>("fallbackReason");
        QTest::addColumn<int>("loadingMs"); // how long the model still loads after the release
        QTest::addColumn<QString>("releaseToTranscript");
        QTest::newRow("whole file, no live transcriber") << 0 << "whole" << "0" << "missing" << 0 << "1200";
        QTest::newRow("live transcriber's chunked text") << 1 << "tail" << "3" << "missing" << 0 << "1200";
        QTest::newRow("live transcriber hands the whole file over") << 2 << "whole" << "1" << "short_recording" << 0 << "1200";
        QTest::newRow("model still loading at the release") << 0 << "whole" << "0" << "missing" << 300 << "1500";
    }
    void transcriberCompletedRecord()
    {
        QFETCH(int, live);
        QFETCH(QString, finish);
        QFETCH(QString, chunks);
        QFETCH(QString, fallbackReason);
        QFETCH(int, loadingMs);
        QFETCH(QString, releaseToTranscript);
        Harness h;
        if (loadingMs)
            h.transcription.loadGate.arm();
        FakeChunked engine;
        if (live) {
            h.c().setChunkedTranscription(&engine);
            engine.result.kind = live == 1 ? TranscriberResult::Kind::Chunked : TranscriberResult::Kind::WholeRecording;
            engine.result.transcription.text = QStringLiteral("chunked words");
            engine.result.report.finish = finish;
            engine.result.report.chunks = chunks.toLongLong();
            if (fallbackReason != QLatin1String("missing"))
                engine.result.report.fallbackReason = fallbackReason;
            engine.hangs = live == 1;
        }
        if (live != 1)
            h.transcription.transcribeGate.arm();
        h.start();
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(h.trace.recordOf(QStringLiteral("transcriber_completed")).isEmpty()); // the text is not in hand yet
        if (loadingMs) {
            h.advance(std::chrono::milliseconds(loadingMs));
            h.transcription.loadGate.open();
            h.settle();
        }
        h.advance(1200ms);
        if (live == 1)
            engine.handle->resultGate.open();
        else
            h.transcription.transcribeGate.open();
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.inserter.inserted.size(), 1);
        int recorded = 0;
        for (const auto &record : std::as_const(h.trace.records))
            recorded += record.first == QLatin1String("transcriber_completed");
        QCOMPARE(recorded, 1);
        const QMap<QString, QString> timings = h.trace.recordOf(QStringLiteral("transcriber_completed"));
        QCOMPARE(timings.value(QStringLiteral("finish")), finish);
        QCOMPARE(timings.value(QStringLiteral("chunks")), chunks);
        QCOMPARE(timings.value(QStringLiteral("fallbackReason")), fallbackReason);
        QCOMPARE(timings.value(QStringLiteral("releaseToTranscriptMs")), releaseToTranscript);
    }

    // The recording goes only once its words are in the history: a history that could not save
    // them leaves the journal and the audio for the recovery.
    void recordingStaysUnlessTheHistorySaved_data()
    {
        QTest::addColumn<bool>("historySaves");
        QTest::newRow("history saved") << true;
        QTest::newRow("history not saved") << false;
    }
    void recordingStaysUnlessTheHistorySaved()
    {
        QFETCH(bool, historySaves);
        Harness h;
        h.history.saves = historySaves;
        h.start();
        const QUuid recording = *h.recordingId();
        auto done = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.inserter.inserted.size(), 1);
        QCOMPARE(h.history.added.size(), 1);
        QCOMPARE(h.journals.removed.contains(recording), historySaves);
        QCOMPARE(h.journals.journals.contains(recording), !historySaves);
        QCOMPARE(QFile::exists(h.recorder.path), !historySaves);
    }

    // A quit while the paste is under way: the target may not have read the clipboard yet, so
    // the user's clipboard comes back only once the delivery and the history save are done, or
    // once the allowance is spent.
    void shutdownDuringDelivery_data()
    {
        QTest::addColumn<bool>("deliveryFinishes");
        QTest::addColumn<bool>("historySaves");
        QTest::newRow("delivery and history finish") << true << true;
        QTest::newRow("history save hangs") << true << false;
        QTest::newRow("delivery hangs") << false << false;
    }
    void shutdownDuringDelivery()
    {
        QFETCH(bool, deliveryFinishes);
        QFETCH(bool, historySaves);
        Harness h;
        h.inserter.insertGate.arm();
        h.history.addGate.arm();
        h.start();
        const QUuid recording = *h.recordingId();
        auto run = launch(h.c().stopRecording());
        h.settle();
        QCOMPARE(h.inserter.inserted.size(), 1);
        auto done = launch(h.c().shutdown());
        h.settle();
        QVERIFY(!*done);
        QCOMPARE(h.inserter.leaseFinishes, 0);
        if (deliveryFinishes) {
            h.inserter.insertGate.open();
            h.settle();
            QVERIFY(!*done);
            QCOMPARE(h.inserter.leaseFinishes, 0);
        }
        if (historySaves) {
            h.history.addGate.open();
            h.settle();
            QCOMPARE(h.history.added.size(), 1);
            QVERIFY(h.journals.removed.contains(recording));
        } else {
            h.advance(LocalTranscriptionController::quitEndingAllowance);
            QVERIFY(h.history.added.isEmpty());
            QVERIFY(!h.journals.removed.contains(recording)); // kept for recovery
        }
        QVERIFY(*done);
        QCOMPARE(h.inserter.leaseFinishes, 1);
    }

    // The controller and its neighbours go without a quit while the history save is under way
    // (a teardown path): the save still lands, its end calls none of them, and the recording
    // stays for the recovery.
    void teardownDuringHistorySave()
    {
        Harness h;
        h.history.addGate.arm();
        h.start();
        const QUuid recording = *h.recordingId();
        auto run = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(*run);
        QCOMPARE(h.inserter.inserted.size(), 1);
        QVERIFY(h.history.added.isEmpty());
        h.controller.reset();
        h.journals.gone = true;
        h.history.addGate.open();
        h.settle();
        QCOMPARE(h.history.added.size(), 1);
        QCOMPARE(h.journals.callsWhenGone, 0);
        QVERIFY(!h.journals.removed.contains(recording));
    }

    // The same teardown while a failed dictation reads its recording's journal to decide what to
    // keep: the run's end calls none of the neighbours, and the journal stays for the recovery.
    void teardownDuringAFailedRunsJournalRead()
    {
        Harness h;
        h.transcription.transcribeError = LocalTranscriptionError{LocalTranscriptionError::Kind::TranscriptionFailed, {}};
        h.start();
        const QUuid recording = *h.recordingId();
        h.journals.journalGate.arm();
        auto run = launch(h.c().stopRecording());
        h.settle();
        QCOMPARE(h.transcription.requests.size(), 1);
        QVERIFY(!*run);
        h.controller.reset();
        h.journals.gone = true;
        h.journals.journalGate.open();
        h.settle();
        QCOMPARE(h.journals.callsWhenGone, 0);
        QVERIFY(h.journals.journals.contains(recording));
    }

    // The same teardown at each of the run's other waits: once the wait ends, the run stops there
    // calling none of the neighbours (a call into the gone controller crashes), and the recording
    // stays for the recovery.
    void teardownWhileTheRunWaits_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::newRow("model load") << "load";
        QTest::newRow("transcription") << "transcribe";
        QTest::newRow("live transcriber's result") << "live transcriber";
        QTest::newRow("instant dictation's answer") << "instant";
        QTest::newRow("release target") << "release target";
        QTest::newRow("term correction") << "correct";
        QTest::newRow("correction of the server's formatted text") << "correct formatted";
        QTest::newRow("model unload") << "unload";
        QTest::newRow("model unload after a failed transcription") << "unload failed";
        QTest::newRow("enhancement") << "enhance";
        QTest::newRow("insertion") << "insert";
    }
    void teardownWhileTheRunWaits()
    {
        QFETCH(QString, wait);
        FakeChunked engine;
        FakeLiveDictation live;
        Harness h;
        h.trace.enabled = true; // the stages trace as they resume: more calls that must not come
        if (wait == QLatin1String("live transcriber")) {
            h.c().setChunkedTranscription(&engine);
            engine.hangs = true;
            engine.result.kind = TranscriberResult::Kind::Chunked;
            engine.result.transcription.text = QStringLiteral("hello there from the test");
        }
        if (wait.startsWith(QLatin1String("instant")) || wait == QLatin1String("correct formatted")) {
            h.c().setLiveDictation(&live);
            h.enhancer.available = true;
            h.recorder.duration = 3.0;
            LiveResult result;
            result.status = QStringLiteral("formatted");
            result.text = QStringLiteral("Formatted text.");
            result.raw = QStringLiteral("raw words");
            live.session.outcome = LiveOutcome::ofResult(result);
        }
        if (wait == QLatin1String("unload failed"))
            h.transcription.transcribeError = LocalTranscriptionError{LocalTranscriptionError::Kind::TranscriptionFailed, {}};
        if (wait == QLatin1String("enhance")) {
            h.enhancer.available = true;
            h.enhancer.delay = 1s;
        }
        const std::map<QString, Gate *> gates{{QStringLiteral("load"), &h.transcription.loadGate},
                                              {QStringLiteral("transcribe"), &h.transcription.transcribeGate},
                                              {QStringLiteral("instant"), &live.session.outcomeGate},
                                              {QStringLiteral("release target"), &h.targets.captureGate},
                                              {QStringLiteral("correct"), &h.vocabulary.correctGate},
                                              {QStringLiteral("correct formatted"), &h.vocabulary.correctGate},
                                              {QStringLiteral("unload"), &h.transcription.unloadGate},
                                              {QStringLiteral("unload failed"), &h.transcription.unloadGate},
                                              {QStringLiteral("insert"), &h.inserter.insertGate}};
        const auto gate = gates.find(wait);
        if (wait == QLatin1String("load"))
            gate->second->arm(); // the load starts with the recording
        h.start();
        const QUuid recording = *h.recordingId();
        if (wait == QLatin1String("correct formatted"))
            h.vocabulary.correctsBeforeGate = 1; // the server's raw words pass; its formatted text waits
        if (gate != gates.end() && !gate->second->armed)
            gate->second->arm();
        auto run = launch(h.c().stopRecording());
        h.settle();
        QVERIFY(!*run);
        if (wait == QLatin1String("correct formatted"))
            QCOMPARE(h.vocabulary.correctsBeforeGate, 0);

        const auto touches = [&h, &live] {
            return QList<qsizetype>{h.trace.details.size(), h.trace.completions.size(), h.trace.records.size(),
                                    h.transcription.requests.size(), h.transcription.unloadCount, h.enhancer.callCount,
                                    h.inserter.inserted.size(), h.inserter.copied.size(), h.history.added.size(),
                                    live.recorded.size()};
        };
        const QList<qsizetype> before = touches();
        h.controller.reset();
        h.journals.gone = true;
        if (wait == QLatin1String("live transcriber"))
            engine.handle->resultGate.open();
        else if (wait == QLatin1String("enhance"))
            h.clock.advance(1s);
        else
            gate->second->open();
        h.settle();
        QVERIFY(*run);
        QCOMPARE(touches(), before);
        QCOMPARE(h.journals.callsWhenGone, 0);
        QVERIFY(h.journals.journals.contains(recording));
    }

    // The controller's other waits, outside a run: the start, the stop before its run, a stop
    // with no model, a sleep, a lost microphone, a cancel, a microphone switch, the watchdog's reset, a recovery, a model
    // download, deletion or folder move, and stacked messages going out.
    void teardownWhileTheControllerWaits_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("wait");
        QTest::newRow("start: microphone prompt") << "start" << "permission";
        QTest::newRow("start: microphone opening") << "start" << "recorder start";
        QTest::newRow("start: audio restore after a failed opening") << "start" << "restore";
        QTest::newRow("stop: recorder") << "stop" << "recorder stop";
        QTest::newRow("stop: audio restore") << "stop" << "restore";
        QTest::newRow("stop: model unload with no recording") << "stop" << "unload";
        QTest::newRow("stop without a model: recorder") << "no model" << "recorder stop";
        QTest::newRow("stop without a model: audio restore") << "no model" << "restore";
        QTest::newRow("stop without a model: start target") << "no model" << "start target";
        QTest::newRow("stop without a model: journal read") << "no model" << "journal";
        QTest::newRow("system sleep: journal read") << "sleep" << "journal";
        QTest::newRow("microphone lost: model unload") << "microphone lost" << "unload";
        QTest::newRow("cancel: recorder") << "cancel" << "recorder stop";
        QTest::newRow("cancel: model unload") << "cancel" << "unload";
        QTest::newRow("cancel: journal read for the undo") << "cancel" << "journal";
        QTest::newRow("microphone switch: recorder") << "switch" << "recorder stop";
        QTest::newRow("watchdog: audio restore") << "watchdog" << "restore";
        QTest::newRow("recovery: model load") << "recovery" << "load";
        QTest::newRow("recovery: transcription") << "recovery" << "transcribe";
        QTest::newRow("recovery: term correction") << "recovery" << "correct";
        QTest::newRow("model download") << "download" << "download";
        QTest::newRow("selected model's deletion: unload") << "delete" << "unload";
        QTest::newRow("models folder move: unload") << "move" << "unload";
        QTest::newRow("stacked messages going out") << "messages" << "send";
    }
    void teardownWhileTheControllerWaits()
    {
        QFETCH(QString, action);
        QFETCH(QString, wait);
        FakeStackedMessages route;
        route.stopsAfter = 1; // the rest would go on the clipboard
        Harness h;
        h.c().setStackedMessages(&route);
        h.trace.enabled = true; // the steps trace as they resume: more calls that must not come
        const std::map<QString, Gate *> gates{{QStringLiteral("permission"), &h.recorder.permissionGate},
                                              {QStringLiteral("recorder start"), &h.recorder.startGate},
                                              {QStringLiteral("recorder stop"), &h.recorder.stopGate},
                                              {QStringLiteral("restore"), &h.muting.restoreGate},
                                              {QStringLiteral("unload"), &h.transcription.unloadGate},
                                              {QStringLiteral("start target"), &h.targets.captureGate},
                                              {QStringLiteral("journal"), &h.journals.journalGate},
                                              {QStringLiteral("load"), &h.transcription.loadGate},
                                              {QStringLiteral("transcribe"), &h.transcription.transcribeGate},
                                              {QStringLiteral("correct"), &h.vocabulary.correctGate},
                                              {QStringLiteral("download"), &h.models.downloadGate},
                                              {QStringLiteral("send"), &route.sendGate}};
        Gate &gate = *gates.at(wait);
        const bool starts = action == QLatin1String("start");
        if (wait == QLatin1String("start target"))
            gate.arm(); // the start capture holds from the first press
        std::optional<QUuid> recording;
        const QStringList withoutRecording{QStringLiteral("recovery"), QStringLiteral("download"), QStringLiteral("delete"),
                                           QStringLiteral("move"), QStringLiteral("messages")};
        if (!starts && !withoutRecording.contains(action)) {
            h.start();
            recording = h.recordingId();
        }
        if (!gate.armed && action != QLatin1String("watchdog"))
            gate.arm();
        if (wait == QLatin1String("permission"))
            h.recorder.permission = MicrophonePermission::NotDetermined;
        if (starts && wait == QLatin1String("restore"))
            h.recorder.startError = RecorderError{RecorderError::Kind::MissingRecording, {}};
        if (action == QLatin1String("stop") && wait == QLatin1String("unload"))
            h.recorder.saves = false; // the recorder hands back no file
        if (action == QLatin1String("no model"))
            h.models.model.reset();
        if (action == QLatin1String("switch"))
            h.recorder.heard = false;
        h.enhancer.available = true;

        RecordingJournal kept;
        kept.id = QUuid::createUuid();
        kept.audioDuration = 4.0;
        std::optional<LocalTranscriptionController::RecoveryOutcome> outcome;
        std::shared_ptr<bool> done;
        if (starts)
            done = launch(h.c().startRecording());
        else if (action == QLatin1String("stop") || action == QLatin1String("no model"))
            done = launch(h.c().stopRecording());
        else if (action == QLatin1String("sleep"))
            done = launch(h.c().handleSystemWillSleep());
        else if (action == QLatin1String("microphone lost"))
            done = launch(h.c().handleMicrophoneLost());
        else if (action == QLatin1String("cancel"))
            done = launch(h.c().cancelDictation(true));
        else if (action == QLatin1String("switch"))
            done = launch(h.c().switchMicrophone(7));
        else if (action == QLatin1String("recovery"))
            done = launch([](auto t, auto *o) -> QCoro::Task<void> { o->emplace(co_await std::move(t)); }(
                h.c().transcribeRecoveredRecording(h.journals.audioPath(kept.id), kept), &outcome));
        else if (action == QLatin1String("download"))
            done = launch(h.c().downloadModel(*h.models.model, false));
        else if (action == QLatin1String("delete"))
            done = launch(h.c().deleteModel(*h.models.model));
        else if (action == QLatin1String("move"))
            done = launch(h.c().moveModelsFolder(h.dir.filePath(QStringLiteral("elsewhere"))));
        else if (action == QLatin1String("messages"))
            done = launch(h.c().sendStackedMessages({QStringLiteral("one"), QStringLiteral("two")},
                                                    StackedMessagePreview{QUuid::createUuid(), QUuid::createUuid(), {}, {}, std::nullopt}));
        else if (action == QLatin1String("watchdog")) {
            h.transcription.transcribeGate.arm(); // the run hangs until the watchdog fires
            launch(h.c().stopRecording());
            h.settle();
            gate.arm();
            h.advance(LocalTranscriptionController::transcribingWatchdogLimit);
        }
        h.settle();
        QVERIFY(!done || !*done);
        QVERIFY(gate.armed);

        const auto touches = [&h] {
            return QList<qsizetype>{h.trace.details.size(), h.trace.completions.size(), h.trace.records.size(),
                                    h.recorder.startCount, h.recorder.stopCount, h.muting.restoreCount,
                                    h.sounds.stops, h.transcription.loadCount, h.transcription.unloadCount,
                                    h.transcription.requests.size(), h.enhancer.callCount, h.models.downloaded.size(),
                                    h.inserter.inserted.size(), h.inserter.copied.size(), h.history.added.size()};
        };
        const QList<qsizetype> before = touches();
        h.controller.reset();
        h.journals.gone = true;
        gate.open();
        h.settle();
        QVERIFY(!done || *done);
        QCOMPARE(touches(), before);
        QCOMPARE(h.journals.callsWhenGone, 0);
        if (outcome)
            QCOMPARE(int(outcome->kind), int(LocalTranscriptionController::RecoveryOutcome::Kind::Deferred));
        if (recording && !h.recorder.saves)
            QVERIFY(!h.journals.journals.contains(*recording)); // no file: the stop had dropped it already
        else if (recording)
            QVERIFY(h.journals.journals.contains(*recording)); // the recording stays for the recovery
    }

    // Released while the model still loads: the live transcriber is still the controller's, and
    // a quit stops it there.
    void shutdownStopsALiveTranscriberNotYetCollected()
    {
        Harness h;
        FakeChunked engine;
        h.c().setChunkedTranscription(&engine);
        h.transcription.loadGate.arm();
        auto run = dictate(h);
        QVERIFY(!*run);
        QVERIFY(engine.handle);
        QVERIFY(!engine.handle->cancelled);
        auto done = launch(h.c().shutdown());
        h.settle();
        QVERIFY(*done);
        QVERIFY(engine.handle->cancelled);
        h.transcription.loadGate.open();
        h.settle();
    }

    // A quit while recording leaves the recording stopped for the next launch, with the privacy
    // of its target when that was known in time: a password entry taking the keyboard before the
    // quit counts (outside terminals, where a password prompt hides nothing the user says), a
    // capture still running after the wait leaves the privacy as it was, and a recorder that
    // keeps nothing leaves no journal.
    void quitWhileRecordingSettlesTheJournal_data()
    {
        QTest::addColumn<bool>("passwordField");
        QTest::addColumn<bool>("passwordEntryAtQuit");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("captureHangs");
        QTest::addColumn<bool>("recorderSaves");
        QTest::addColumn<int>("privacy"); // -1: no journal
        const int unknown = int(RecordingPrivacy::Unknown);
        const int recoverable = int(RecordingPrivacy::Recoverable);
        const int secret = int(RecordingPrivacy::Secret);
        QTest::newRow("password field") << true << false << false << false << true << secret;
        QTest::newRow("password entry takes the keyboard") << false << true << false << false << true << secret;
        QTest::newRow("password prompt in a terminal") << false << true << true << false << true << recoverable;
        QTest::newRow("capture still running") << false << true << false << true << true << unknown;
        QTest::newRow("nothing recorded") << false << false << false << false << false << -1;
    }
    void quitWhileRecordingSettlesTheJournal()
    {
        QFETCH(bool, passwordField);
        QFETCH(bool, passwordEntryAtQuit);
        QFETCH(bool, terminal);
        QFETCH(bool, captureHangs);
        QFETCH(bool, recorderSaves);
        QFETCH(int, privacy);
        Harness h;
        h.targets.setSecureField(passwordField);
        if (terminal)
            h.targets.target.destination.kind = DestinationKind::Terminal;
        if (captureHangs)
            h.targets.captureGate.arm();
        h.recorder.saves = recorderSaves;
        h.start();
        const QUuid recording = *h.recordingId();
        h.targets.secureInput = passwordEntryAtQuit;
        auto done = launch(h.c().shutdown());
        h.settle();
        if (captureHangs) {
            QVERIFY(!*done);
            h.advance(300ms);
        }
        QVERIFY(*done);
        if (privacy < 0) {
            QVERIFY(!h.journals.journals.contains(recording));
        } else {
            QVERIFY(h.journals.journals.contains(recording));
            QCOMPARE(h.journals.journals.value(recording).stage, RecordingStage::Stopped);
            QCOMPARE(int(h.journals.journals.value(recording).privacy), privacy);
        }
        h.targets.captureGate.open();
        h.settle();
    }

    // A quit while idle touches no recording: it settles the clipboard, gives the audio back,
    // unloads the speech models and waits for the journals to be on disk.
    void quitWhileIdleOnlySettlesAndUnloads()
    {
        Harness h;
        auto done = launch(h.c().shutdown());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.inserter.leaseFinishes, 1);
        QCOMPARE(h.muting.restoreCount, 1);
        QCOMPARE(h.transcription.unloadCount, 1);
        QCOMPARE(h.journals.flushes, 1);
        QCOMPARE(h.recorder.stopCount, 0);
        QVERIFY(h.journals.journals.isEmpty() && h.journals.removed.isEmpty());
    }

    void shutdownWhileRecordingKeepsTheJournal()
    {
        Harness h;
        h.start();
        const QUuid recording = *h.recordingId();
        auto done = launch(h.c().shutdown());
        h.settle();
        QVERIFY(*done);
        QCOMPARE(h.journals.journals.value(recording).stage, RecordingStage::Stopped);
        QCOMPARE(h.journals.journals.value(recording).privacy, RecordingPrivacy::Recoverable);
        QCOMPARE(h.transcription.unloadCount, 1);
    }
};

QTEST_GUILESS_MAIN(tst_LocalTranscriptionController)
#include "tst_LocalTranscriptionController.moc"
