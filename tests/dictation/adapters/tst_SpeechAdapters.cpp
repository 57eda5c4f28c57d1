/*
 * Checks what dictation gets from the speech engine: first with conversions of hand-built errors
 * and results, then with recordings run through the transcription adapters. initTestCase writes
 * one model file and reads one clip; later tests cut recordings from that clip and, where they
 * transcribe, load the model into a service of their own. A live run is started with a path and a
 * loading value that may settle later, is told the sample count by recordingEnded, and then gives
 * its result. Notes kept under the run's id link a transcriber, the adapters and the checks.
 * Waiting goes through test::wait or the QTRY macros, because the coroutines need a turning event
 * loop.
 */
#include "SpeechTestSupport.h"

#include "audio/PCM16WAVFile.h"
#include "core/AppDefaults.h"
#include "dictation/adapters/SpeechAdapters.h"
#include "dictation/adapters/VocabularyAdapters.h"
#include "speech/models/ModelDownloadJournal.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <future>
#include <thread>

using namespace qh;
using dictation::TranscriberResult;
using LoadResult = Result<void, LocalTranscriptionError>;

namespace {

// With this plan a chunked transcript reports "en", while a recording handed back whole carries no
// language at all; the live tests below check both.
DictationLanguagePlan fixedEnglish()
{
    return DictationLanguagePlan::make(true, {}, {}, false);
}

// Encodes the samples from `from` up to, but not including, `to` as 16-bit PCM, two bytes each.
// The end is cut to the vector's size, so a range that lies past it gives a short or empty block.
QByteArray pcm(const std::vector<float> &samples, size_t from, size_t to)
{
    QByteArray block;
    for (size_t i = from; i < std::min(to, samples.size()); ++i) {
        // The clamp has to come before the scaling: 1.2 becomes 32767, whereas unclamped it would
        // be 39320, which does not fit a qint16. Since -1.0 gives -32767, the value -32768 does
        // not occur.
        const auto s = qint16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767));
        // WAV stores the low byte first, so -2 is appended as FE FF. The mask after the shift
        // drops the sign bits that the shift copies in from the left.
        block.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
    }
    return block;
}

// Reduces a model load to success or its error, the type that the transcribers' shared loading
// value holds. The service is taken by reference and must outlive the task; the path is taken by
// value, so the coroutine frame has its own copy after a suspension.
QCoro::Task<LoadResult> loadInto(LocalTranscriptionService &service, QString path)
{
    // Named first: GCC 12 may destroy a braced temporary inside a co_await expression twice.
    const TranscriptionModel model{QStringLiteral("test"), QStringLiteral("Test"), path};
    auto loading = service.loadModel(model, {});
    const ModelLoadResult loaded = co_await std::move(loading);
    if (!loaded.ok())
        co_return loaded.error();
    co_return LoadResult();
}

// A detector whose analysis ends when the test says so, as a slow one on a loaded machine.
class HeldVAD final : public StreamingVAD {
public:
    // Held by both the test and the detector, so the test can still read the count and open the
    // gate when the detector has been destroyed.
    struct State {
        // Raised on entry to analyze and lowered after the wait, so a value above 0 means that a
        // thread is inside the detector right now.
        std::atomic<int> analysing{0};
        std::promise<void> release;
        // Must stay below `release`: members are initialised in the order of declaration, and this
        // one takes the promise's future. A shared future can be waited on repeatedly, so analyses
        // that begin after the release pass straight through.
        std::shared_future<void> released = release.get_future().share();
    };
    explicit HeldVAD(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    using StreamingVAD::analyze;
    // Blocks the calling thread until the test sets the promise, then answers one default frame
    // for each full kFrameSamples of input; a remainder shorter than a frame gets none.
    std::vector<VADFrame> analyze(const float *, size_t count) override
    {
        ++m_state->analysing;
        m_state->released.wait();
        --m_state->analysing;
        return std::vector<VADFrame>(count / kFrameSamples);
    }
    std::vector<VADFrame> finish() override { return {}; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace

// The speech area's values in the controller's view, the model store adapter's answers when the
// service root has gone while a listing was under way, and the transcription adapters on a
// generated Whisper model with real speech (jfk.wav) and the bundled Silero detector.
class tst_SpeechAdapters : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The file lies inside m_dir and is removed with it, so nothing may use this path once the
    // test object is gone.
    QString m_model;
    // At most 176000 samples, which is 11 seconds at 16 kHz. Filled once in initTestCase and only
    // read afterwards, also from the writer thread of chunksAGrowingRecording, which needs no lock
    // for that reason.
    std::vector<float> m_speech;

    // A recording of the first `seconds` of speech, complete, for the runs that need no growth.
    QString writeRecording(double seconds)
    {
        // A new UUID for each call keeps the recordings of different tests and data rows apart in
        // the shared folder.
        const QString path = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".wav"));
        std::vector<int16_t> samples;
        // 7 seconds make 112000 samples. Asking for more than the clip holds gives a shorter file
        // and no error, so callers that pass a count to recordingEnded must stay within the clip.
        for (size_t i = 0; i < std::min(m_speech.size(), size_t(seconds * 16000)); ++i)
            samples.push_back(qint16(std::lround(std::clamp(m_speech[i], -1.0f, 1.0f) * 32767)));
        test::writeFile(path, test::wavBytes(samples));
        return path;
    }

    // The notes are passed on as a bare pointer: they stay the caller's and must outlive the
    // adapter built with these options. Null is allowed, for runs whose notes nobody reads.
    static dictation::ChunkedDictationTranscription::Options shortChunks(dictation::DictationRunNotes *notes)
    {
        dictation::ChunkedDictationTranscription::Options options;
        // Kept small so that seven seconds of speech reach a commit before the release. With a
        // much larger minimum, chunksAGrowingRecording could get its recording back whole instead
        // of chunked.
        options.chunking.minimumChunk = 2.0;
        options.chunking.commitPause = 0.3;
        options.notes = notes;
        return options;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::quietEngineLogs();
        // Qt reads one rule per line, hence the line break within the string. Only the info level
        // is turned off, so warnings from both categories still appear.
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.speech.info=false\nquillhaven.dictation.controller.info=false"));
        m_model = m_dir.filePath(QStringLiteral("whisper-test.bin"));
        QVERIFY(test::writeTestWhisperModel(m_model));
        auto jfk = PCM16WAVFile::readSamples(test::sharedPath("audio/jfk.wav"), 0, 176000);
        QVERIFY(jfk.ok());
        m_speech = jfk.value();
        // The first call returns a factory and the second one runs it; an empty detector fails the
        // check. When initTestCase fails, Qt Test runs none of the tests, so the cause is reported
        // once here and not by each live run.
        QVERIFY2(dictation::ChunkedDictationTranscription::bundledVoiceActivity()(), "the bundled Silero model is missing");
    }

    // What dictation makes of the engine's errors: the log name, the journal's failure and the
    // text shown. A recording that cannot be read counts as a failed transcription.
    void transcriptionErrors_data()
    {
        QTest::addColumn<LocalTranscriptionError>("error");
        QTest::addColumn<QString>("logName");
        QTest::addColumn<RecordingFailure>("failure");
        QTest::addColumn<QString>("message");
        const QString failed = QStringLiteral("Transcription failed. Please try again.");
        // The name given to the error appears in the text shown but not in the log name.
        QTest::newRow("model missing") << LocalTranscriptionError::modelUnavailable(QStringLiteral("Base")) << "modelUnavailable"
                                       << RecordingFailure::ModelUnavailable << "Base is not available. Try re-downloading it.";
        // The path reaches neither the log name nor the text, both of which are compared in full.
        QTest::newRow("load failed") << LocalTranscriptionError::modelLoadFailed(QStringLiteral("/m/base.bin")) << "modelLoadFailed"
                                     << RecordingFailure::ModelUnavailable
                                     << "The selected model could not be loaded. Try re-downloading it or selecting a different model.";
        // The code is a negated errno, as the next two rows show. This one is neither of theirs,
        // so it gets the general text about the microphone.
        QTest::newRow("capture") << LocalTranscriptionError::recordingCaptureFailed(RecordingCaptureIssue::writeFailed(-5))
                                 << "recordingCaptureFailed" << RecordingFailure::CaptureIssue
                                 << "The recording was not captured reliably. Please try again or select a different microphone.";
        const QString full = QStringLiteral("The disk is full, so the recording couldn\u2019t be saved. Free up space and try again.");
        QTest::newRow("capture: the disk full") << LocalTranscriptionError::recordingCaptureFailed(RecordingCaptureIssue::writeFailed(-ENOSPC))
                                                << "recordingCaptureFailed" << RecordingFailure::CaptureIssue << full;
        // A reached quota shares the text of a full disk, because freeing space helps in both
        // cases. Log name and failure stay those of other capture errors.
        QTest::newRow("capture: the quota reached")
            << LocalTranscriptionError::recordingCaptureFailed(RecordingCaptureIssue::writeFailed(-EDQUOT)) << "recordingCaptureFailed"
            << RecordingFailure::CaptureIssue << full;
        QTest::newRow("unreadable audio") << LocalTranscriptionError::invalidAudioData() << "invalidAudioData"
                                          << RecordingFailure::UnreadableAudio << "The recorded audio could not be read. Please try again.";
        // Filed in the journal like any failed transcription, yet shown with a text of its own:
        // the message has to be chosen from the error, as the RecordingFailure value no longer
        // tells the two apart.
        QTest::newRow("no speech") << LocalTranscriptionError::noSpeechDetected() << "noSpeechDetected"
                                   << RecordingFailure::TranscriptionFailed << "No speech detected, so nothing was pasted.";
        QTest::newRow("aborted") << LocalTranscriptionError::transcriptionAborted() << "transcriptionAborted"
                                 << RecordingFailure::TranscriptionFailed << failed;
        // The system's reason follows the log name after a colon, while the user sees only the
        // general text.
        QTest::newRow("file read") << LocalTranscriptionError::fileReadFailed(QStringLiteral("Permission denied"))
                                   << "fileReadFailed: Permission denied" << RecordingFailure::TranscriptionFailed << failed;
        // Differs from "aborted" only in its log name and text; the journal's failure is the same
        // for both.
        QTest::newRow("cancelled") << LocalTranscriptionError::cancelled() << "cancelled" << RecordingFailure::TranscriptionFailed
                                   << "Something went wrong. Please try again.";
    }
    void transcriptionErrors()
    {
        QFETCH(LocalTranscriptionError, error);
        QFETCH(QString, logName);
        QFETCH(RecordingFailure, failure);
        QFETCH(QString, message);
        QCOMPARE(dictation::userFacing(error).logDescription, logName);
        QCOMPARE(dictation::recordingFailure(error), failure);
        QCOMPARE(dictation::transcriptionErrorMessage(error), message);
    }

    // A transcript's language is its run's own; without one, the language decision's.
    void transcriptLanguageFallsBackToTheDecision_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("decided");
        QTest::addColumn<QString>("language");
        QTest::newRow("the run's own") << "de" << "en" << "de";
        QTest::newRow("the decision's") << "" << "en" << "en";
        QTest::newRow("none") << "" << "" << "";
    }
    void transcriptLanguageFallsBackToTheDecision()
    {
        QFETCH(QString, run);
        QFETCH(QString, decided);
        QFETCH(QString, language);
        ASRTranscription asr;
        // A run without a language is given as nullopt, which is the case that lets the decision
        // step in.
        asr.diagnostics = WhisperRunDiagnostics{3, run.isEmpty() ? std::nullopt : std::optional(run)};
        if (!decided.isEmpty())
            asr.languageDecision = qh::LanguageDecision{decided, 0.75f, 2.5};
        QCOMPARE(dictation::transcriptLanguage(asr), language.isEmpty() ? std::nullopt : std::optional(language));
        // Now the whole diagnostics are gone, not just their language, so the decision alone
        // counts: the first row, "de" against "en", gave "de" above and must give "en" here.
        asr.diagnostics.reset();
        QCOMPARE(dictation::transcriptLanguage(asr), decided.isEmpty() ? std::nullopt : std::optional(decided));
    }

    void emptyStoreHasNoModel()
    {
        QTemporaryDir dir;
        // Settings in a file of the test's own keep a model selected elsewhere on this machine out
        // of the result.
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")), QStringLiteral("test"));
        LocalModelStore::Config config;
        // Nothing is ever put in this folder, so there is no model to select and the issue must be
        // NoDownloadedModels.
        config.modelsFolder = dir.filePath(QStringLiteral("Models"));
        // The store gets a bare pointer, so the defaults are declared before the store and the
        // adapter and are destroyed after them.
        config.defaults = &defaults;
        auto store = std::make_shared<LocalModelStore>(config);
        dictation::LocalModelStoreAdapter models(store);
        QVERIFY(!models.selectedModel());
        QVERIFY(models.selectionIssue());
        QCOMPARE(models.selectionIssue()->kind, dictation::ModelSelectionIssue::Kind::NoDownloadedModels);
        // Selecting an id the store does not know has to come back as an error.
        const auto unknown = models.select(dictation::ModelItem{QStringLiteral("no-such-model"), QStringLiteral("None"), false});
        QVERIFY(!unknown.ok());
    }

    // The root went while the store read its download journal: the listing ends empty, so the
    // controller that asked resumes nothing on a store that is gone.
    void listingOutlivesTheAdapter()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")), QStringLiteral("test"));
        LocalModelStore::Config config;
        config.modelsFolder = dir.filePath(QStringLiteral("Models"));
        config.defaults = &defaults;
        config.journalStore = std::make_shared<ModelDownloadJournalStore>(dir.filePath(QStringLiteral("Downloads")));
        auto store = std::make_shared<LocalModelStore>(config);
        // The adapter takes over the only strong reference in the next line, so this weak one
        // shows when the store is really gone.
        std::weak_ptr<LocalModelStore> watched = store;
        auto models = std::make_unique<dictation::LocalModelStoreAdapter>(std::move(store));

        // Owned jointly with the coroutine below, so that it can still write its result whichever
        // side ends first.
        auto finished = std::make_shared<std::optional<qsizetype>>();
        // The lambda captures nothing and takes everything as parameters. Parameters move into the
        // coroutine frame, whereas captures stay in the closure, a temporary that is destroyed at
        // the end of this statement, while the coroutine may still be suspended.
        [](QCoro::Task<QList<dictation::ModelStore::ResumableDownload>> listing,
           std::shared_ptr<std::optional<qsizetype>> out) -> QCoro::Task<void> {
            *out = (co_await std::move(listing)).size();
        }(models->downloadsToResume(QDateTime::currentDateTimeUtc()), finished);
        // A QCoro task runs at once up to its first suspension and then returns here, so the
        // adapter is destroyed with the listing possibly still under way.
        models.reset();
        QTRY_VERIFY(finished->has_value());
        QCOMPARE(**finished, 0);
        // The listing may hold the store while it works, but not beyond its end; a reference left
        // behind would make this time out.
        QTRY_VERIFY(watched.expired());
    }

    // What the controller gets back from a finished transcriber: a chunked transcript with the
    // languages the foreign-language check heard, or the recording handed back with the
    // language settled while recording (none when the plan fixed it: the controller has it);
    // both say how the language was settled and on which decision, so that the controller can
    // judge its certainty.
    void transcriberResults_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("source");
        // `hint` goes into the finished result and `language` is what must come back for a whole
        // recording. They differ when the plan fixed the language: the hint is "en", yet no
        // language is handed back.
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("outcomeSource");
        QTest::addColumn<bool>("decided");
        using Kind = DictationTranscriberResult::Kind;
        using Source = dictation::LanguageOutcome::Source;
        // For the chunked rows the language cell is not compared, as such a result is checked by
        // its text and foreign-language check.
        QTest::newRow("chunked") << int(Kind::Chunked) << int(LanguageSource::Selection) << "en" << "" << int(Source::Selection)
                                 << false;
        QTest::newRow("chunked, detected early") << int(Kind::Chunked) << int(LanguageSource::EarlyDetection) << "de" << ""
                                                 << int(Source::EarlyDetection) << true;
        QTest::newRow("whole, fixed by the plan") << int(Kind::WholeRecording) << int(LanguageSource::Selection) << "en" << ""
                                                  << int(Source::Selection) << false;
        QTest::newRow("whole, detected early") << int(Kind::WholeRecording) << int(LanguageSource::EarlyDetection) << "de"
                                               << "de" << int(Source::EarlyDetection) << true;
        QTest::newRow("whole, on the first window") << int(Kind::WholeRecording) << int(LanguageSource::StopDetection) << "de"
                                                    << "de" << int(Source::StopDetection) << true;
        // Even with no hint and no decision, the result must say that the language was left to the
        // detection at the stop.
        QTest::newRow("whole, never settled") << int(Kind::WholeRecording) << int(LanguageSource::StopDetection) << "" << ""
                                              << int(Source::StopDetection) << false;
    }
    void transcriberResults()
    {
        QFETCH(int, kind);
        QFETCH(int, source);
        QFETCH(QString, hint);
        QFETCH(QString, language);
        QFETCH(int, outcomeSource);
        QFETCH(bool, decided);
        DictationTranscriberResult finished;
        finished.kind = DictationTranscriberResult::Kind(kind);
        finished.language.source = LanguageSource(source);
        if (!hint.isEmpty())
            finished.language.hint = hint;
        if (decided)
            finished.language.decision = LanguageDecision{hint, 0.95f, 3.5};
        finished.transcription.text = QStringLiteral("hello");
        finished.outcome.foreignCheck = LanguageProbabilities{{QStringLiteral("de"), 0.85f}, {QStringLiteral("en"), 0.1f}};
        // In a whole recording the check is still to be made by the later pass, so the flag is set
        // for that kind alone and has to survive the conversion unchanged.
        finished.foreignCheckDue = finished.kind == DictationTranscriberResult::Kind::WholeRecording;
        finished.report.finish = DictationTranscriberReport::Finish::Tail;
        finished.report.fallbackReason = QStringLiteral("short_recording");
        finished.report.chunks = 3;
        finished.report.computeMsAfterRelease = 410;

        const TranscriberResult result = dictation::toTranscriberResult(finished);
        QCOMPARE(result.foreignCheckDue, finished.foreignCheckDue);
        // The transcriber's account travels with its result, for the recognition's trace record.
        QCOMPARE(result.report.finish, QStringLiteral("tail"));
        QCOMPARE(result.report.fallbackReason, std::optional<QString>(QStringLiteral("short_recording")));
        QCOMPARE(result.report.chunks, qint64(3));
        QCOMPARE(result.report.computeMsAfterRelease, 410.0);
        // The kind decides what is worth comparing: a chunked result brings the finished
        // transcript, while a whole one only sends the controller back to the file, with a
        // language to use if there is one.
        if (finished.kind == DictationTranscriberResult::Kind::Chunked) {
            QCOMPARE(result.kind, TranscriberResult::Kind::Chunked);
            QCOMPARE(result.transcription.text, QStringLiteral("hello"));
            QCOMPARE(result.transcription.foreignCheck, finished.outcome.foreignCheck);
        } else {
            QCOMPARE(result.kind, TranscriberResult::Kind::WholeRecording);
            QCOMPARE(result.language.value_or(QString()), language);
        }
        QCOMPARE(int(*result.languageSource), outcomeSource);
        QCOMPARE(result.languageDecision.has_value(), decided);
        if (decided) {
            QCOMPARE(result.languageDecision->code, hint);
            QCOMPARE(result.languageDecision->probability, 0.95f);
            QCOMPARE(result.languageDecision->speechSeconds, std::optional<double>(3.5));
        }
    }

    // The practice screen's speed counts the span of speech the transcriber heard.
    void speechSpanOfTheTranscriber_data()
    {
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("speech");
        QTest::addColumn<double>("last"); // negative: no end heard
        QTest::addColumn<double>("span"); // negative: none
        // 3.1 - 0.4 = 2.7: pauses count as part of the span, and the 2.0 seconds of actual speech
        // do not enter the difference.
        QTest::newRow("first to last speech") << 0.4 << 2.0 << 3.1 << 2.7;
        // Without speech there is no span, although an end is given; a plain subtraction would
        // report 3.1 here.
        QTest::newRow("no speech") << 0.0 << 0.0 << 3.1 << -1.0;
        QTest::newRow("no end of speech") << 0.4 << 2.0 << -1.0 << -1.0;
    }
    void speechSpanOfTheTranscriber()
    {
        QFETCH(double, first);
        QFETCH(double, speech);
        QFETCH(double, last);
        QFETCH(double, span);
        DictationTranscriberResult finished;
        finished.report.speech = SpeechSummary{first, speech, last < 0 ? std::nullopt : std::optional<double>(last)};
        const std::optional<double> found = dictation::toTranscriberResult(finished).speechSpan;
        QCOMPARE(found.has_value(), span >= 0);
        // In doubles 3.1 - 0.4 need not equal the literal 2.7 exactly. The fuzzy comparison is
        // relative and unsuited to an expected 0, which none of the rows has.
        if (found)
            QVERIFY(qFuzzyCompare(*found, span));
    }

    // A recording the recorder is still writing (jfk.wav in real time) is chunked while it grows:
    // the release finishes with the chunks' transcript, in the plan's language, and term
    // correction gets the transcript's token confidences.
    void chunksAGrowingRecording()
    {
        LocalTranscriptionService service(test::quickOptions(), nullptr);
        // The load is started but not awaited, so the transcriber can begin on the recording
        // before the model is ready.
        const auto loading = dictation::SharedValue<LoadResult>::fromTask(loadInto(service, m_model));
        dictation::DictationRunNotes notes;
        dictation::ChunkedDictationTranscription chunked(service, dictation::ChunkedDictationTranscription::bundledVoiceActivity(),
                                                         shortChunks(&notes));

        const QString path = m_dir.filePath(QStringLiteral("growing.wav"));
        QVERIFY(test::writeFile(path, test::wavBytes({}, 0u))); // sizes never filled in, as while recording
        const size_t total = 7 * 16000;
        std::atomic<bool> written{false};
        std::thread writer([&] {
            QFile file(path);
            if (file.open(QIODevice::Append)) {
                // 1600 samples last 100 ms at 16 kHz, the same as the sleep below, so the file
                // grows at about the speed of speech: 112000 samples in 70 blocks.
                for (size_t at = 0; at < total; at += 1600) {
                    file.write(pcm(m_speech, at, std::min(total, at + 1600)));
                    // QFile buffers its writes; without the flush a reader would see the blocks
                    // late and in larger lumps.
                    file.flush();
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
            // Set even when the file could not be opened, so the wait below ends and the failure
            // shows in the result.
            written = true;
        });
        const QUuid op = QUuid::createUuid();
        const std::shared_ptr<dictation::TranscriberHandle> handle =
            chunked.start(dictation::ModelItem{QStringLiteral("test"), QStringLiteral("Test"), false}, op, path, fixedEnglish(), loading);
        QVERIFY(handle);
        QCOMPARE(handle->operationId(), op);
        // Joining the writer straight away would block this thread for seven seconds; the macro
        // keeps the event loop turning, so the transcriber can work while the file grows.
        QTRY_VERIFY_WITH_TIMEOUT(written.load(), 30000);
        writer.join();

        // The end is given in samples. The header never received its sizes, so the file itself
        // cannot tell where the recording stops.
        handle->recordingEnded(qint64(total));
        handle->recordingEnded(16000); // the first count holds
        const auto result = test::wait(handle->result());
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().errorDescription()));
        // Chunked: at least one chunk was committed and transcribed before the release.
        QCOMPARE(result.value().kind, TranscriberResult::Kind::Chunked);
        const ASRTranscription &transcription = result.value().transcription;
        QVERIFY(!transcription.text.isEmpty());
        QCOMPARE(dictation::transcriptLanguage(transcription), std::optional(QStringLiteral("en")));
        QVERIFY(transcription.audioQuality);
        // The lookup needs the run's id and the exact text, so this also shows that the
        // confidences were noted for the final transcript.
        QVERIFY(notes.confidences(op, transcription.text).has_value());
    }

    // Whatever stops the chunks hands the recording back whole (the controller then transcribes
    // the file); a dictation cancelled while its release is finished ends as aborted.
    void chunksSetAsideOrCancelled_data()
    {
        QTest::addColumn<bool>("modelLoads");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("model failed to load") << false << false;
        QTest::newRow("cancelled") << true << true;
    }
    void chunksSetAsideOrCancelled()
    {
        QFETCH(bool, modelLoads);
        QFETCH(bool, cancel);
        LocalTranscriptionService service(test::quickOptions(), nullptr);
        // Still unsettled when the transcriber starts; the value set afterwards must reach it.
        dictation::SharedValue<LoadResult> loading;
        dictation::ChunkedDictationTranscription chunked(service, dictation::ChunkedDictationTranscription::bundledVoiceActivity(),
                                                         shortChunks(nullptr));
        const QString path = writeRecording(7);
        const std::shared_ptr<dictation::TranscriberHandle> handle = chunked.start(
            dictation::ModelItem{QStringLiteral("test"), QStringLiteral("Test"), false}, QUuid::createUuid(), path, fixedEnglish(), loading);
        if (modelLoads)
            loading.set(test::wait(loadInto(service, m_model)));
        else
            loading.set(LocalTranscriptionError{LocalTranscriptionError::Kind::ModelLoadFailed, QStringLiteral("broken")});
        handle->recordingEnded(7 * 16000);
        // Starts the wait for the result without blocking, so that the cancel below arrives after
        // the release has been asked for.
        const auto pending = test::start(handle->result());
        if (cancel)
            handle->cancel(); // while the release is being finished
        QTRY_VERIFY_WITH_TIMEOUT(pending->has_value(), 30000);
        const auto &result = **pending;
        if (cancel) {
            QVERIFY(!result.ok());
            // A cancelled run must not come back as a whole recording, or the controller would go
            // on to transcribe speech that was given up.
            QCOMPARE(result.error().kind, LocalTranscriptionError::Kind::TranscriptionAborted);
        } else {
            QVERIFY(result.ok());
            QCOMPARE(result.value().kind, TranscriberResult::Kind::WholeRecording);
            QVERIFY(!result.value().language); // the plan's own language
        }
    }

    // A transcriber can outlive its handle in a coroutine that never resumes once the event loop
    // has ended; when the adapter goes at the end of the process, no detector analysis may
    // still run on its thread.
    void adapterWaitsForTheDetectorsOfItsTranscribers()
    {
        LocalTranscriptionService service(test::quickOptions(), nullptr);
        auto held = std::make_shared<HeldVAD::State>();
        // Declared outside the block so that the handle, and what it keeps alive, outlasts the
        // adapter.
        std::shared_ptr<dictation::TranscriberHandle> kept;
        std::thread releaser;
        {
            dictation::ChunkedDictationTranscription chunked(
                service, [held] { return std::make_unique<HeldVAD>(held); }, shortChunks(nullptr));
            // No model is ever loaded for this run; the detector starts on the recording without
            // one.
            kept = chunked.start(dictation::ModelItem{QStringLiteral("test"), QStringLiteral("Test"), false},
                                 QUuid::createUuid(), writeRecording(3), fixedEnglish(), {});
            // The adapter may only be destroyed once the detector is inside analyze. Otherwise
            // there might be nothing to wait for and the test would pass without showing anything.
            QTRY_COMPARE(held->analysing.load(), 1);
            // The release needs a thread of its own, because this one is about to block in the
            // adapter's destructor at the end of the block. The 200 ms make it likely that the
            // destructor is reached first.
            releaser = std::thread([held] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                held->release.set_value();
            });
        }
        // Read before the join: once the releaser has finished, the count falls to 0 by itself and
        // would say nothing about the destructor.
        const int analysingAfterTheAdapter = held->analysing;
        // The join comes before the comparison because a failing QCOMPARE returns at once, and
        // destroying a thread that is still joinable ends the process.
        releaser.join();
        QCOMPARE(analysingAfterTheAdapter, 0);
    }

    // A recording handed back whole is transcribed with the languages the live transcriber
    // heard as its evidence (once), and its token confidences are noted for term correction;
    // when the transcriber left the foreign-language check to it, its own pass makes it.
    void wholeTranscriptionCarriesTheRunsNotes()
    {
        LocalTranscriptionService service(test::quickOptions(), nullptr);
        QVERIFY(test::wait(loadInto(service, m_model)).ok());
        AppDefaults defaults(m_dir.filePath(QStringLiteral("notes.ini")), QStringLiteral("test"));
        LocalModelStore::Config config;
        config.modelsFolder = m_dir.filePath(QStringLiteral("Models"));
        config.defaults = &defaults;
        dictation::LocalModelStoreAdapter models(std::make_shared<LocalModelStore>(config));
        dictation::DictationRunNotes notes;
        dictation::LocalTranscriptionAdapter transcription(service, models, &notes);

        const QUuid op = QUuid::createUuid();
        notes.noteLanguageEvidence(op, {{QStringLiteral("de"), 0.9f}});
        dictation::TranscriptionEngine::Request request;
        request.audioPath = writeRecording(5);
        request.model = dictation::ModelItem{QStringLiteral("test"), QStringLiteral("Test"), false};
        request.languageHint = QStringLiteral("en");
        request.runId = op;
        const auto first = test::wait(transcription.transcribe(request));
        QVERIFY(first.ok());
        // The request did not ask for a check, so the 0.9 can only come from the evidence noted
        // under this run's id.
        QCOMPARE(first.value().foreignCheck, std::optional(LanguageProbabilities{{QStringLiteral("de"), 0.9f}}));
        QVERIFY(notes.confidences(op, first.value().text).has_value());
        // Confidences belong to places in one particular text, so a changed text must find none,
        // and neither must another run with the same text.
        QVERIFY(!notes.confidences(op, first.value().text + QStringLiteral(" changed")));
        QVERIFY(!notes.confidences(QUuid::createUuid(), first.value().text));

        // The same request and id again: the first pass has used up the evidence, and with no
        // check asked for, nothing takes its place.
        const auto second = test::wait(transcription.transcribe(request));
        QVERIFY(second.ok());
        QVERIFY(!second.value().foreignCheck);

        request.checksForeignLanguage = true;
        const auto checked = test::wait(transcription.transcribe(request));
        QVERIFY(checked.ok());
        QVERIFY(checked.value().foreignCheck);
        // The pass's own check lists three languages where the noted evidence has one, which tells
        // the two sources apart.
        QCOMPARE(checked.value().foreignCheck->size(), 3);
        // Evidence is noted again while the check is still asked for: what the live transcriber
        // heard must win over the pass's own check.
        notes.noteLanguageEvidence(op, {{QStringLiteral("de"), 0.9f}});
        const auto noted = test::wait(transcription.transcribe(request));
        QCOMPARE(noted.value().foreignCheck, std::optional(LanguageProbabilities{{QStringLiteral("de"), 0.9f}}));
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop without needing a
// display.
QTEST_GUILESS_MAIN(tst_SpeechAdapters)
#include "tst_SpeechAdapters.moc"
