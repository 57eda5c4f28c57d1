/*
 * Checks the adapters that join the dictation controller to its neighbours: recorder, journals,
 * history, dictionary, model store, shell, hotkeys, recovery and clipboard. Tests of the stores
 * run the real store on files in a temporary folder, while those of the shell, hotkey and recovery
 * adapters drive a controller from test::Harness and watch signals through spies. Much of the work
 * is asynchronous, so results are awaited with the waitFor helper at the end of the class or
 * polled with QTRY_VERIFY, both of which keep the event loop running. Each test builds its own
 * objects, and their order of declaration matters: what a store or adapter refers to comes before
 * it and so outlives it.
 */
#include "ControllerFakes.h"

#include "audio/RecordingArtifact.h"
#include "dictation/adapters/AudioAdapters.h"
#include "dictation/adapters/ClipboardDelivery.h"
#include "dictation/adapters/HistoryAdapters.h"
#include "dictation/adapters/RecoveryAdapters.h"
#include "dictation/adapters/ShellAdapters.h"
#include "dictation/adapters/ShellDictationPublisher.h"
#include "dictation/adapters/SpeechAdapters.h"
#include "dictation/adapters/VocabularyAdapters.h"
#include "dictation/recovery/RecordingJournalStore.h"
#include "speech/models/LocalModelStore.h"
#include "speech/models/ModelDownloadTransport.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/history/HistoryTranscript.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QSignalSpy>
#include <QTest>

#include <cerrno>

using namespace qh;

namespace {

// A transfer that writes the model file at once.
class InstantDownloader final : public ModelDownloading {
public:
    // The content of each model file here. The catalogue entries take their size from it, so the
    // announced size and the written file agree.
    static inline const QByteArray body = QByteArrayLiteral("model");
    // Counts the transfers begun, including one that then fails to open its file, so a test can
    // tell a real second download from one that was skipped.
    int transfers = 0;
    // Has no co_await, so it runs to its end without suspending: it writes the file, reports
    // progress once with everything received, and answers with status 200. No network is used; the
    // source URL is only handed back. A file that cannot be opened or fully written gives a
    // FileError with the file's own message.
    QCoro::Task<Result<ModelDownloadResponse, ModelDownloadError>> transfer(ModelDownloadRequest request,
                                                                           std::shared_ptr<ModelDownloadControl>,
                                                                           Progress onProgress) override
    {
        ++transfers;
        QFile file(request.destinationPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            co_return ModelDownloadError{ModelDownloadError::Kind::FileError, std::nullopt, 0, file.errorString()};
        onProgress(body.size(), body.size());
        co_return ModelDownloadResponse{200, request.sourceURL};
    }
};

} // namespace
using dictation::ControllerHotkeyControl;
using dictation::JournalStoreAdapter;
using dictation::RecorderError;
using dictation::RecordingControllerRecorder;
using dictation::RecoveryControllerBridge;
using dictation::ShellDictationPublisher;
using Card = InsertionFeedback;
using Notice = RecordingNotice;

// The conversions between the controller's view and its neighbours' types, and the little
// logic the adapters add (kept taps, journal updates through the store's copy, the bridges).
class tst_DictationAdapters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives an error's code, detail and errno, and the kind and text it must turn into.
    // The code alone does not decide the kind: the errno can make it a full disk.
    void recorderErrors_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing input") << "recording_missing_input" << "" << 0 << int(RecorderError::Kind::MissingInputDevice) << "";
        QTest::newRow("missing recording") << "recording_missing" << "" << 0 << int(RecorderError::Kind::MissingRecording) << "";
        QTest::newRow("start failed") << "recording_start_failed" << "stream refused" << 0 << int(RecorderError::Kind::FailedToStart)
                                      << "stream refused";
        // With no detail the error's message is used instead; "message" is the fixed text that the
        // test puts into each error.
        QTest::newRow("folder error") << "io_error" << "" << 0 << int(RecorderError::Kind::FailedToStart) << "message";
        // This row and the next have the same code and differ in errno: EACCES remains a failed
        // start, while ENOSPC becomes OutOfSpace.
        QTest::newRow("folder refused: not allowed") << "file_write" << "mkdir: denied" << EACCES
                                                     << int(RecorderError::Kind::FailedToStart) << "mkdir: denied";
        QTest::newRow("folder refused: disk full") << "file_write" << "mkdir: full" << ENOSPC << int(RecorderError::Kind::OutOfSpace)
                                                   << "mkdir: full";
        // A used-up quota (EDQUOT) counts as a full disk too, since making room helps in both
        // cases.
        QTest::newRow("start refused: quota reached") << "recording_out_of_space" << "header" << EDQUOT
                                                      << int(RecorderError::Kind::OutOfSpace) << "header";
    }
    void recorderErrors()
    {
        QFETCH(QString, code);
        QFETCH(QString, detail);
        QFETCH(int, systemError);
        QFETCH(int, kind);
        QFETCH(QString, text);
        // The message is the same for all rows, so a row whose text differs from it shows that the
        // detail was preferred, or that the kind carries no text.
        const RecorderError error = RecordingControllerRecorder::recorderError(Error{code, QStringLiteral("message"), detail, systemError});
        QCOMPARE(int(error.kind), kind);
        QCOMPARE(error.text, text);
        // Only a full disk tells the user to make room.
        QCOMPARE(error.userFacing().message.startsWith(QStringLiteral("The disk is full")), kind == int(RecorderError::Kind::OutOfSpace));
    }

    // Each of dictation's typed errors is told with its kind's alert title and status text; a
    // cancelled transcription and an unreadable recording file with the generic ones, never
    // their own text.
    void typedErrorsUseTheirKindsTexts()
    {
        const QString again = QStringLiteral("Something went wrong. Please try again.");
        // Each pair holds the error as it is told and the texts expected for it, in the order
        // alert title, message, status text and log text.
        const std::pair<UserFacingError, UserFacingError> cases[] = {
            {dictation::ModelStoreError{dictation::ModelStoreError::Kind::Other, QStringLiteral("disk gone")}.userFacing(),
             {QStringLiteral("Model Error"), QStringLiteral("disk gone"), QStringLiteral("A model error occurred."),
              QStringLiteral("disk gone")}},
            {RecorderError{RecorderError::Kind::Device, QStringLiteral("unplugged")}.userFacing(),
             {QStringLiteral("Recording Error"), QStringLiteral("unplugged"), QStringLiteral("Recording failed."),
              QStringLiteral("recorder: unplugged")}},
            {dictation::userFacing(LocalTranscriptionError::noSpeechDetected()),
             {QStringLiteral("Transcription Error"), QStringLiteral("No speech detected, so nothing was pasted."),
              QStringLiteral("Transcription failed."), QStringLiteral("noSpeechDetected")}},
            {dictation::userFacing(LocalTranscriptionError::cancelled()),
             {QStringLiteral("Error"), again, QStringLiteral("An error occurred."), QStringLiteral("cancelled")}},
            // A recording the file system would not give back is the file system's error, not
            // a transcription's: the generic texts, never the system's own words; the log names
            // the failed read and carries the system's words.
            {dictation::userFacing(LocalTranscriptionError::fileReadFailed(QStringLiteral("Permission denied"))),
             {QStringLiteral("Error"), again, QStringLiteral("An error occurred."),
              QStringLiteral("fileReadFailed: Permission denied")}},
        };
        // The comparison covers all four texts at once. QCOMPARE returns at the first mismatch, so
        // later pairs are not checked after a failure.
        for (const auto &[told, expected] : cases)
            QCOMPARE(told, expected);
    }

    // A change through the port touches only what it sets: the fields the controller never
    // reads (the format version, the attempts, the failure) come back as they were stored.
    void journalUpdateKeepsOtherFields()
    {
        // Declared first so that it is destroyed last: the folder is removed only after the store
        // that writes into it is gone.
        QTemporaryDir dir;
        RecordingJournalStore store(dir.path());
        JournalStoreAdapter journals(store);
        RecordingJournal stored = RecordingJournal::begin(QUuid::createUuid(), QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
        // The format version, failure and attempt count get values of their own here, so that an
        // update which rebuilt the journal from the controller's fields alone would show up as a
        // difference.
        stored.version = 2;
        stored.markStopped(QDateTime::fromSecsSinceEpoch(1010, Qt::UTC), 9.5);
        stored.markFailed(RecordingFailure::MicrophoneLost);
        stored.automaticAttempts = 2;
        // The journal enters through the store itself, because the port's begin() takes only an id
        // and a time and could not set these fields.
        store.adopt(stored);

        // The update is not awaited. The read that follows must still see it, so this also checks
        // that the two keep their order.
        journals.update(stored.id, [](RecordingJournal &j) { j.raisePrivacy(RecordingPrivacy::Secret); });
        const auto read = waitFor(journals.journal(stored.id));
        // Two levels of optional: the outer one is empty when waitFor timed out, the inner one
        // when the store has no such journal.
        QVERIFY(read && *read);
        // The expected journal is the stored one with just the privacy changed, and the whole
        // value is compared, so a lost field fails the test whichever it is.
        RecordingJournal expected = stored;
        expected.privacy = RecordingPrivacy::Secret;
        QCOMPARE(**read, expected);
        // Lets the store finish its pending work before the temporary folder is removed.
        store.waitForIdle();
    }

    // The store's own copy is changed, and the change reaches the journal read back.
    void journalStoreUpdatesThroughTheStore()
    {
        QTemporaryDir dir;
        RecordingJournalStore store(dir.path());
        JournalStoreAdapter journals(store);
        const QUuid id = QUuid::createUuid();
        // Neither the begin nor the update is awaited; the journal read back must reflect both, in
        // this order.
        journals.begin(id, QDateTime::fromSecsSinceEpoch(2000, Qt::UTC));
        journals.update(id, [](RecordingJournal &j) {
            j.markStopped(QDateTime::fromSecsSinceEpoch(2004, Qt::UTC), 4.0);
            j.raisePrivacy(RecordingPrivacy::Recoverable);
        });
        const auto read = waitFor(journals.journal(id));
        QVERIFY(read && *read);
        QCOMPARE((*read)->stage, RecordingStage::Stopped);
        QCOMPARE((*read)->privacy, RecordingPrivacy::Recoverable);
        QCOMPARE((*read)->audioDuration, std::optional(4.0));

        // The audio path it names is the one it recognises, and nothing outside the folder.
        QCOMPARE(journals.recordingId(journals.audioPath(id)), std::optional(id));
        // The file name is right and the folder wrong. Recognition must look at the folder as
        // well, or a file from elsewhere would be taken for a dictation's recording.
        QCOMPARE(journals.recordingId(QStringLiteral("/elsewhere/") + id.toString(QUuid::WithoutBraces) + QStringLiteral(".wav")),
                 std::optional<QUuid>());
        store.waitForIdle();
    }

    // Every field survives the trip through the history's stored form.
    void transcriptRoundTrip()
    {
        // A field added to TranscriptResult needs a value here too. Left at its default it would
        // compare equal after the trip even if the conversion dropped it.
        dictation::TranscriptResult result;
        result.id = QUuid::createUuid();
        result.rawText = QStringLiteral("raw words");
        result.enhancedText = QStringLiteral("Raw words.");
        result.localCleanText = QStringLiteral("Raw words");
        result.enhancementFailed = true;
        result.degradedReason = dictation::DegradedReason::InvalidResponse;
        result.enhancementDuration = 1.5;
        result.modelDisplayName = QStringLiteral("Base");
        result.finalizationRoute = dictation::FinalizationRoute::LocalCleanFallback;
        result.enhancementModelID = QStringLiteral("model-1");
        result.enhancementPromptProfile = QStringLiteral("chat");
        // The times are whole seconds in UTC, so the comparison depends on neither the machine's
        // time zone nor fractions of a second.
        result.capturedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        result.audioDuration = 4.25;
        result.transcriptionDuration = 0.5;
        result.pinned = true;
        result.recoveredAt = QDateTime::fromSecsSinceEpoch(1'700'000'100, Qt::UTC);

        const auto stored = dictation::toHistoryTranscript(result);
        QVERIFY(stored);
        QCOMPARE(stored->id, result.id);
        // The three texts differ slightly so that the choice shows: "Raw words." with its full
        // stop is the enhanced text, which goes before the raw and the locally cleaned one.
        QCOMPARE(stored->text(), QStringLiteral("Raw words."));
        QCOMPARE(dictation::fromHistoryTranscript(*stored), std::optional(result));
    }

    // The history adds live and recovered dictations; a recovered value of another type is refused.
    void historyStoreAddsLiveAndRecovered()
    {
        QTemporaryDir dir;
        // Settings and clock are declared before the store and the adapter, which are built on
        // them, so they are destroyed after both.
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")), QStringLiteral("test"));
        ManualClock clock;
        TranscriptHistoryStore store(dir.filePath(QStringLiteral("TranscriptHistory.json")), defaults, clock);
        dictation::HistoryStoreAdapter history(store, clock);

        dictation::TranscriptResult live;
        live.id = QUuid::createUuid();
        live.rawText = QStringLiteral("one two three");
        live.capturedAt = QDateTime::currentDateTimeUtc();
        // waitFor adds an optional around the answer: optional(true) means that the add completed
        // and succeeded, while a timeout would give an empty one.
        QCOMPARE(waitFor(history.add(live, QUuid::createUuid())), std::optional(true));
        QCOMPARE(history.transcripts().size(), 1);
        QCOMPARE(history.transcripts().first().rawText, live.rawText);

        // A copy of the live dictation with an id of its own; under the same id, contains() would
        // find the live entry and prove nothing.
        dictation::TranscriptResult recovered = live;
        recovered.id = QUuid::createUuid();
        recovered.recoveredAt = QDateTime::currentDateTimeUtc();
        // The recovered value travels as a std::any, so its type is known only at run time and the
        // adapter has to find a TranscriptResult inside.
        QCOMPARE(waitFor(history.addRecovered(RecoveredTranscript{recovered.id, std::any(recovered)})), std::optional(true));
        QVERIFY(history.contains(recovered.id));
        // A string in place of the transcript must come back as false, an ordinary answer, and not
        // as an exception from a failed cast.
        QCOMPARE(waitFor(history.addRecovered(RecoveredTranscript{QUuid::createUuid(), std::any(QStringLiteral("text"))})),
                 std::optional(false));
        store.waitForWrites();
    }

    // The figures the milestones read: the streak counts to today on the injected clock, not the
    // system date, and both figures hold a dictation as soon as its add has begun (the cards
    // after a dictation are chosen before its save completes).
    void historyFiguresFollowTheClock()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")), QStringLiteral("test"));
        ManualClock clock;
        TranscriptHistoryStore store(dir.filePath(QStringLiteral("TranscriptHistory.json")), defaults, clock);
        // Days are cut at UTC midnight, so the streak does not change with the time zone of the
        // machine that runs the test.
        store.setCalendar(HistoryCalendar{QTimeZone::utc()});
        dictation::HistoryStoreAdapter history(store, clock);
        // Oldest first, with three words each: the total goes 3, 6, 9. The streak stays 0 after
        // the first two, because today has no dictation yet, and jumps to 3 with today's.
        for (const int daysAgo : {2, 1, 0}) {
            dictation::TranscriptResult result;
            result.id = QUuid::createUuid();
            result.rawText = QStringLiteral("one two three");
            result.capturedAt = clock.wallNow().addDays(-daysAgo);
            // The task is kept and not awaited yet, so the two comparisons below read the figures
            // while the add may still be saving.
            auto added = history.add(result, QUuid::createUuid());
            QCOMPARE(history.totalWordCount(), qint64(3 * (3 - daysAgo)));
            QCOMPARE(history.streakDays(), daysAgo == 0 ? 3 : 0);
            // Awaited only now, so that each save has finished before the next dictation is added.
            QVERIFY(waitFor(std::move(added)));
        }
        // A day later the newest dictation is yesterday's. The streak falls to 0 although nothing
        // was removed, which shows that it is worked out from the clock at each call.
        clock.advance(std::chrono::hours(24));
        QCOMPARE(history.streakDays(), 0);
        store.waitForWrites();
    }

    // The Dictionary's words and Replacements reach the controller; without a spell checker
    // every word counts as spelled right.
    void dictionaryVocabulary()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")), QStringLiteral("test"));
        PersonalDictionaryStore store(dir.filePath(QStringLiteral("PersonalDictionary.json")), defaults);
        // The null is the missing spell checker; the last check of this test depends on it.
        dictation::DictionaryVocabulary vocabulary(store, nullptr);
        QVERIFY(!vocabulary.hasVocabularyWords());

        // The answer is the number of words added. The vocabulary was built before this, so the
        // next checks also show that it follows later changes to the store.
        QCOMPARE(store.addWords(QStringLiteral("Quillhaven")), 1);
        QVERIFY(store.addReplacement(QStringLiteral("kwill haven"), QStringLiteral("Quillhaven"), true));
        QVERIFY(vocabulary.hasVocabularyWords());
        QVERIFY(vocabulary.protectedTerms().contains(QStringLiteral("Quillhaven")));
        // The replacement matches a phrase of two words inside a sentence and leaves the words
        // around it as they were.
        QCOMPARE(vocabulary.applyReplacements(QStringLiteral("open kwill haven now")), QStringLiteral("open Quillhaven now"));
        // A made-up word, which no real checker would accept, shows that a missing checker answers
        // yes.
        QVERIFY(vocabulary.isCorrectlySpelled(QStringLiteral("qwrtzp"), QStringLiteral("en")));
    }

    // "Select when downloaded" is honoured once: the real store forgets the request when the
    // controller selects the model, so downloading it again after it was deleted leaves the
    // selection alone (two other models are there, so none is chosen by itself).
    void selectionRequestIsHonouredOnce()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("models.ini")), QStringLiteral("test"));
        InstantDownloader downloader;
        LocalModelStore::Config config;
        config.modelsFolder = dir.filePath(QStringLiteral("Models"));
        config.defaults = &defaults;
        config.downloader = &downloader;
        // Three models are offered, all of the same size. The URL only fills the entry, since
        // InstantDownloader never opens it.
        for (const char *name : {"ggml-small-test", "ggml-other-a", "ggml-other-b"})
            config.catalogue.append(SpeechModelDownload{{QString::fromLatin1(name), QString::fromLatin1(name), QStringLiteral("5 bytes"),
                                                         WhisperLanguageMode::Automatic, {}},
                                                        InstantDownloader::body.size(), {}, QUrl(QStringLiteral("https://models.invalid/"))});
        QVERIFY(QDir().mkpath(*config.modelsFolder));
        // Two model files are put into the folder before the store is created, so it finds them as
        // already downloaded. With two there is no single obvious choice, and the check below
        // confirms that none is selected.
        for (const char *name : {"ggml-other-a", "ggml-other-b"}) {
            QFile file(QDir(*config.modelsFolder).filePath(QString::fromLatin1(name) + QStringLiteral(".bin")));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(InstantDownloader::body) == InstantDownloader::body.size());
        }
        dictation::LocalModelStoreAdapter models(std::make_shared<LocalModelStore>(config));
        QVERIFY(!models.selectedModel());
        // The harness's controller works on this store through the adapter, so the test covers the
        // controller and the store together.
        test::Harness h({&models, nullptr});
        const dictation::ModelItem small{QStringLiteral("ggml-small-test"), QStringLiteral("Small"), false};

        // The true asks for the model to be selected once it is downloaded. The launch helper
        // starts the task and gives back a flag, which QTRY_VERIFY polls while the event loop
        // runs.
        auto done = test::launch(h.c().downloadModel(small, true));
        QTRY_VERIFY(*done);
        // value_or turns a missing selection into an empty item, so the test fails with a readable
        // comparison instead of reading an empty optional.
        QCOMPARE(models.selectedModel().value_or(dictation::ModelItem{}).name, small.name);
        QVERIFY(!models.selectionRequest());

        done = test::launch(h.c().deleteModel(small));
        QTRY_VERIFY(*done);
        // Deleting the model clears the selection, so if one is there after the next download,
        // that download made it.
        QVERIFY(!models.selectedModel());
        // This time no selection is asked for. A request left over from the first download is what
        // would select the model here.
        done = test::launch(h.c().downloadModel(small, false));
        QTRY_VERIFY(*done);
        // Proves that the second download really transferred the file. Without this check, the
        // empty selection below could simply mean that nothing was downloaded.
        QCOMPARE(downloader.transfers, 2);
        QVERIFY(!models.selectedModel());
    }

    // The shell reads the controller's own values through the publisher: each card with its
    // payload and the ids its buttons hand back, the notices, the card's countdown and the phase,
    // each change signalled with the value.
    void publisherCarriesTheControllerValues()
    {
        test::Harness h;
        ShellDictationPublisher publisher(h.c());
        // The spies are attached before the first change, so none of the signals is missed.
        QSignalSpy phases(&publisher, &DictationStatePublisher::phasePublished);
        QSignalSpy deliveries(&publisher, &DictationStatePublisher::deliveryStatePublished);
        QSignalSpy notices(&publisher, &DictationStatePublisher::recordingNoticePublished);
        QSignalSpy timelines(&publisher, &DictationStatePublisher::feedbackTimelinePublished);

        const QUuid id = QUuid::createUuid();
        // Kinds of card with a payload of their own: a word and an event id, a language code, a
        // sound problem, a number with its streak flag. A publisher that passed on only the kind
        // would fail the comparison.
        Card learned = Card::of(Card::Kind::LearnedWord);
        learned.term = QStringLiteral("Quillhaven");
        learned.eventId = id;
        Card language = Card::of(Card::Kind::LanguageSuggestion);
        language.code = QStringLiteral("de");
        Card quality = Card::of(Card::Kind::AudioQuality);
        quality.problem = AudioQualityProblem::Noisy;
        Card milestone = Card::of(Card::Kind::Milestone);
        milestone.milestoneValue = 7;
        milestone.milestoneIsStreak = true;
        for (const Card &card : {Card::recordingError(QStringLiteral("No microphone")), Card::failedKeptForRetry(QStringLiteral("Saved"), id),
                                 Card::cancelled(id), learned, language, quality, milestone}) {
            // Each card goes in through the controller and is then looked for twice, as the
            // publisher's current value and as the argument of its latest signal. Both matter,
            // since a reader may ask for the value or wait for the change.
            h.c().showFeedback(card, QStringLiteral("status"));
            QCOMPARE(publisher.deliveryState(), DeliveryState::showing(card));
            QVERIFY(!deliveries.isEmpty());
            QCOMPARE(deliveries.last().at(0).value<DeliveryState>(), DeliveryState::showing(card));
            // The countdown must exist before it is compared; otherwise two empty timelines would
            // count as equal.
            QVERIFY(publisher.feedbackTimeline());
            QCOMPARE(publisher.feedbackTimeline(), h.c().feedbackTimeline());
            QCOMPARE(timelines.last().at(0).value<std::optional<NoticeTimeline>>(), h.c().feedbackTimeline());
        }

        ControllerHotkeyControl hotkeys(h.c());
        bool done = false;
        // Starting is asynchronous, and the callback tells when it is through. The phase is
        // compared only after that.
        hotkeys.toggleRecording([&done] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(publisher.phase(), DictationPhase::Recording);
        QVERIFY(!phases.isEmpty());
        QCOMPARE(phases.last().at(0).value<DictationPhase>(), DictationPhase::Recording);
        // The hint is shown for a particular dictation, so it needs the current operation's id.
        // The id is there because the recording has started.
        QVERIFY(hotkeys.showHandsFreeLockHint(QStringLiteral("Space"), *hotkeys.currentOperationId()));
        const Notice lock{Notice::Kind::LockHint, {}, 0, QStringLiteral("Space"), false};
        QCOMPARE(publisher.recordingNotice(), std::optional(lock));
        QCOMPARE(notices.last().at(0).value<std::optional<RecordingNotice>>(), std::optional(lock));
    }

    // The hotkeys start, hint and cancel a dictation through the adapter and see its phase.
    void hotkeysDriveTheController()
    {
        test::Harness h;
        ControllerHotkeyControl hotkeys(h.c());
        // Watches the adapter's own signal and not the controller's, so it shows that phase
        // changes are passed on.
        QSignalSpy phaseSpy(&hotkeys, &DictationControlling::phaseChanged);

        bool done = false;
        hotkeys.toggleRecording([&done] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(hotkeys.phase(), DictationPhase::Recording);
        QVERIFY(hotkeys.currentOperationId());
        QVERIFY(!phaseSpy.isEmpty());

        QVERIFY(hotkeys.showHandsFreeLockHint(QStringLiteral("Space"), *hotkeys.currentOperationId()));
        QVERIFY(h.c().recordingNotice());
        // The notice stands in its own parentheses because the macro would otherwise split its
        // arguments at the commas between the braces.
        QCOMPARE(*h.c().recordingNotice(), (Notice{Notice::Kind::LockHint, {}, 0, QStringLiteral("Space"), false}));
        hotkeys.dismissHandsFreeLockHint();
        // Another notice may take the hint's place, so the check is that no lock hint is left, not
        // that there is no notice at all.
        QVERIFY(!h.c().recordingNotice() || h.c().recordingNotice()->kind != RecordingNotice::Kind::LockHint);

        bool cancelled = false;
        hotkeys.cancelDictation(false, [&cancelled] { cancelled = true; });
        // The cancel ends through its callback as well, and Idle is expected only once that has
        // come.
        QTRY_VERIFY(cancelled);
        QCOMPARE(hotkeys.phase(), DictationPhase::Idle);
    }

    // The recovery center waits while a dictation records.
    void recoveryBridgeFollowsTheController()
    {
        // The bridge is checked while idle first; without that, a bridge that always answered
        // "busy" would pass the check after the start.
        test::Harness h;
        RecoveryControllerBridge bridge(h.c());
        QSignalSpy changed(&bridge, &RecoveryController::recoveryStateChanged);
        QVERIFY(bridge.isIdleForRecovery());
        QVERIFY(!bridge.hasRecoveryRun());

        h.start();
        QVERIFY(!bridge.isIdleForRecovery());
        // The signal matters as much as the answer: it tells a waiting recovery center to ask
        // again, so it need not poll.
        QVERIFY(!changed.isEmpty());
    }

    // Without field insertion the text is left on the clipboard and reported as copied, with the
    // reason the controller's card shows: no synthetic keys, or a clipboard that refused it.
    void clipboardOnlyDelivery_data()
    {
        // The first column is what the clipboard function will answer, the second the reason
        // expected for it. Enum values are stored as ints, which QFETCH can read without
        // registering the type.
        QTest::addColumn<bool>("writes");
        QTest::addColumn<int>("reason");
        QTest::newRow("clipboard takes it") << true << int(InsertionResult::FallbackReason::PostEventUnavailable);
        QTest::newRow("no clipboard") << false << int(InsertionResult::FallbackReason::PasteboardWriteFailed);
    }
    void clipboardOnlyDelivery()
    {
        QFETCH(bool, writes);
        QFETCH(int, reason);
        QStringList written;
        // This function is the inserter's whole clipboard. It notes the text before it answers, so
        // a refused write is recorded as well.
        dictation::ClipboardOnlyInserter inserter([&](const QString &text) {
            written << text;
            return writes;
        });
        DictationTarget target;
        // The target has a focused field, so the text goes to the clipboard because this inserter
        // never inserts, not because there was no place for it.
        target.field = FocusedField{};
        int progress = 0;
        const auto result = waitFor(inserter.insert(QStringLiteral("Hello there."), {}, target, QUuid::createUuid(),
                                                    [&](const InsertionProgress &) { ++progress; }));
        QVERIFY(result);
        // Kind and route are the same in both rows; only the reason tells a clipboard that took
        // the text from one that refused it.
        QCOMPARE(result->kind, InsertionResult::Kind::CopiedToClipboard);
        QCOMPARE(result->route, InsertionResult::Route::Clipboard);
        QCOMPARE(result->reason, std::optional(InsertionResult::FallbackReason(reason)));
        QVERIFY(!result->undeliveredText);
        // Exactly one write, with the text unchanged: a refusal is not tried again.
        QCOMPARE(written, QStringList{QStringLiteral("Hello there.")});
        QCOMPARE(progress, 0); // nothing was pasted
        QCOMPARE(inserter.copyText(QStringLiteral("again")), writes);
        // With no clipboard function at all the answer is false. Calling an empty std::function
        // would throw, so the inserter has to test for one first.
        QVERIFY(!dictation::ClipboardOnlyInserter({}).copyText(QStringLiteral("nowhere")));
    }

    // Without the accessibility bus nothing is read: the target is the application alone, and the
    // privacy verdict hears at once that accessibility could not be read.
    void applicationOnlyTargetsReadNothing()
    {
        dictation::ApplicationOnlyTargets targets;
        QVERIFY(!targets.frontmost());
        TargetApplication editor{42, QStringLiteral("org.gnome.TextEditor")};
        // Counted, because the privacy verdict must be told exactly once. `trusted` starts empty
        // so that a false that was reported can be told from no report at all.
        int calls = 0;
        std::optional<bool> trusted;
        const auto target = waitFor(targets.capture(editor, true, [&](bool accessibility, const auto &field) {
            ++calls;
            trusted = accessibility;
            // A failed QVERIFY returns only from this callback, not from the test, but it still
            // marks the test as failed.
            QVERIFY(!field);
        }));
        QVERIFY(target);
        QCOMPARE(calls, 1);
        QCOMPARE(trusted, std::optional(false));
        // The application handed in comes back as the target; field and context stay empty, since
        // nothing was there to read them.
        QCOMPARE(target->application, editor);
        QVERIFY(!target->field);
        QVERIFY(!target->context);

        DictationTarget start, release;
        start.application = editor;
        release.application = TargetApplication{7, QStringLiteral("org.kde.kate")};
        // The target at release wins over the one at the start, so the text follows a user who
        // changed windows while speaking. Without a release target the start's is used, and with
        // neither there is none.
        QCOMPARE(targets.resolve(start, release), std::optional(release));
        QCOMPARE(targets.resolve(start, std::nullopt), std::optional(start));
        QVERIFY(!targets.resolve(std::nullopt, std::nullopt));
    }

private:
    // Runs a task to its result while the event loop goes on, for at most 5 seconds. A timeout
    // gives an empty optional, so the tests compare with optional(value) or check it before use. A
    // T that is itself optional comes back nested.
    template<typename T>
    static std::optional<T> waitFor(QCoro::Task<T> task)
    {
        // Shared between this function and the coroutine: after a timeout the task may still
        // finish, and it must then write to memory that exists and not to a stack frame that is
        // gone.
        auto result = std::make_shared<std::optional<T>>();
        // The task and the result are passed as parameters, which the coroutine copies into its
        // own frame. Captures would live in the lambda object, which is destroyed at the end of
        // this statement while the coroutine may still be suspended.
        [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<void> {
            *out = co_await std::move(t);
        }(std::move(task), result);
        if (!QTest::qWaitFor([&] { return result->has_value(); }, 5000))
            return std::nullopt;
        return *result;
    }
};

// These tests need an event loop but no windows, so a QCoreApplication is enough and no display is
// required.
QTEST_GUILESS_MAIN(tst_DictationAdapters)
#include "tst_DictationAdapters.moc"
