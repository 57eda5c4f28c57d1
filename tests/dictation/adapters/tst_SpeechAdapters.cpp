#include "core/AppDefaults.h"
#include "dictation/adapters/SpeechAdapters.h"
#include "speech/models/ModelDownloadJournal.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using dictation::TranscriptionError;

// The speech area's values in the controller's view, and the model store adapter's answers
// when the service root has gone while a listing was under way.
class tst_SpeechAdapters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transcriptionErrors_data()
    {
        QTest::addColumn<LocalTranscriptionError>("error");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail");
        QTest::newRow("model missing") << LocalTranscriptionError::modelUnavailable(QStringLiteral("Base"))
                                       << int(TranscriptionError::Kind::ModelUnavailable) << "Base";
        QTest::newRow("load failed") << LocalTranscriptionError::modelLoadFailed(QStringLiteral("/m/base.bin"))
                                     << int(TranscriptionError::Kind::ModelLoadFailed) << "/m/base.bin";
        QTest::newRow("no speech") << LocalTranscriptionError::noSpeechDetected() << int(TranscriptionError::Kind::NoSpeechDetected) << "";
        QTest::newRow("aborted") << LocalTranscriptionError::transcriptionAborted()
                                 << int(TranscriptionError::Kind::TranscriptionAborted) << "";
        // A recording that cannot be read fails the transcription (and keeps the file system's text).
        QTest::newRow("file read") << LocalTranscriptionError::fileReadFailed(QStringLiteral("Permission denied"))
                                   << int(TranscriptionError::Kind::TranscriptionFailed) << "Permission denied";
        QTest::newRow("cancelled") << LocalTranscriptionError::cancelled() << int(TranscriptionError::Kind::Cancelled) << "";
    }
    void transcriptionErrors()
    {
        QFETCH(LocalTranscriptionError, error);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        const TranscriptionError converted = dictation::toTranscriptionError(error);
        QCOMPARE(int(converted.kind), kind);
        QCOMPARE(converted.detail, detail);
    }

    void transcriptionCarriesItsDiagnostics()
    {
        ASRTranscription asr;
        asr.text = QStringLiteral("hello there");
        asr.diagnostics = WhisperRunDiagnostics{3, std::nullopt};
        asr.languageDecision = qh::LanguageDecision{QStringLiteral("en"), 0.75f, 2.5};
        asr.tokenConfidences = std::vector<ASRTokenConfidence>{{0, 5, 0.5f}, {6, 11, 0.25f}};
        asr.audioQuality = qh::AudioQualityMetrics{-20.0f, -60.0f, 3.0};

        const dictation::AsrTranscription converted = dictation::toAsrTranscription(asr);
        QCOMPARE(converted.text, QStringLiteral("hello there"));
        QCOMPARE(converted.segmentCount, std::optional(3));
        // Without a language from the run, the decision's language is the transcript's.
        QCOMPARE(converted.languageCode, std::optional(QStringLiteral("en")));
        QVERIFY(converted.languageDecision);
        QCOMPARE(converted.languageDecision->probability, 0.75);
        QCOMPARE(converted.languageDecision->speechSeconds, 2.5);
        QCOMPARE(converted.tokenProbabilities, (QList<double>{0.5, 0.25}));
        QVERIFY(converted.audioQuality);
        QCOMPARE(converted.audioQuality->speechLevel, -20.0);
        QCOMPARE(converted.audioQuality->noiseFloor, -60.0);

        // Nothing reported stays unreported.
        const dictation::AsrTranscription bare = dictation::toAsrTranscription(ASRTranscription{QStringLiteral("x"), {}, {}, {}, {}});
        QVERIFY(!bare.segmentCount && !bare.languageCode && !bare.languageDecision && !bare.audioQuality);
        QVERIFY(bare.tokenProbabilities.isEmpty());
    }

    void emptyStoreHasNoModel()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")), QStringLiteral("test"));
        LocalModelStore::Config config;
        config.modelsFolder = dir.filePath(QStringLiteral("Models"));
        config.defaults = &defaults;
        auto store = std::make_shared<LocalModelStore>(config);
        dictation::LocalModelStoreAdapter models(store);
        QVERIFY(!models.selectedModel());
        QVERIFY(models.selectionIssue());
        QCOMPARE(models.selectionIssue()->kind, dictation::ModelSelectionIssue::Kind::NoDownloadedModels);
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
        std::weak_ptr<LocalModelStore> watched = store;
        auto models = std::make_unique<dictation::LocalModelStoreAdapter>(std::move(store));

        auto finished = std::make_shared<std::optional<qsizetype>>();
        [](QCoro::Task<QList<dictation::ModelStore::ResumableDownload>> listing,
           std::shared_ptr<std::optional<qsizetype>> out) -> QCoro::Task<void> {
            *out = (co_await std::move(listing)).size();
        }(models->downloadsToResume(QDateTime::currentDateTimeUtc()), finished);
        models.reset();
        QTRY_VERIFY(finished->has_value());
        QCOMPARE(**finished, 0);
        QTRY_VERIFY(watched.expired());
    }
};

QTEST_GUILESS_MAIN(tst_SpeechAdapters)
#include "tst_SpeechAdapters.moc"
