#include "ControllerFakes.h"
#include "FakeSpellChecker.h"

#include "core/AppDefaults.h"
#include "dictation/adapters/VocabularyAdapters.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using dictation::DictionaryVocabulary;

namespace {

class RecordingTrace final : public dictation::PipelineTrace {
public:
    QStringList details;
    bool isEnabled() const override { return true; }
    void detail(const QUuid &, const QString &phase, const QString &detail) override { details << phase + QLatin1Char(' ') + detail; }
    void record(const QString &, const QUuid &, const QMap<QString, QString> &) override {}
    QString modelLabel(const QString &name) const override { return name; }
};

} // namespace

// Term correction toward the Dictionary, the vocabulary of AI requests and the protected terms,
// over the real store and corrector.
class tst_VocabularyAdapters : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<PersonalDictionaryStore> m_store;
    FakeSpellChecker m_checker;

private Q_SLOTS:
    void init()
    {
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_defaults = std::make_unique<AppDefaults>(m_dir.filePath(name + QStringLiteral(".conf")), QStringLiteral("T"));
        m_store = std::make_unique<PersonalDictionaryStore>(m_dir.filePath(name + QStringLiteral(".json")), *m_defaults,
                                                            [] { return QString(); });
        m_checker.known = {"we", "deploy", "to", "today"};
    }

    // "kubernetis" is close enough to be corrected on any model. "cooper netties" sounds like
    // "Kubernetes" (about 0.87): the corrector applies it only where the recogniser doubted those
    // words, which it learns from the confidences noted for the very same text; otherwise it
    // proposes the term as a hint for the AI request.
    void correctsTowardTheDictionary_data()
    {
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notedText");
        QTest::addColumn<QString>("corrected");
        QTest::addColumn<bool>("hinted");
        const QString doubted = QStringLiteral("deploy to cooper netties");
        QTest::newRow("close form") << "deploy to kubernetis" << "es" << "" << "deploy to Kubernetes" << false;
        QTest::newRow("doubted words") << doubted << "en" << doubted << "deploy to Kubernetes" << false;
        QTest::newRow("confidences of another text") << doubted << "en" << "deploy to cooper nettie" << doubted << true;
        QTest::newRow("no confidences") << doubted << "en" << "" << doubted << true;
        QTest::newRow("language without correction") << doubted << "fr" << doubted << doubted << false;
        QTest::newRow("no language") << doubted << "" << doubted << doubted << false;
    }
    void correctsTowardTheDictionary()
    {
        QFETCH(QString, heard);
        QFETCH(QString, language);
        QFETCH(QString, notedText);
        QFETCH(QString, corrected);
        QFETCH(bool, hinted);
        QCOMPARE(m_store->addWords(QStringLiteral("Kubernetes")), 1);
        RecordingTrace trace;
        dictation::DictationRunNotes notes;
        DictionaryVocabulary::Options options;
        options.trace = &trace;
        options.notes = &notes;
        DictionaryVocabulary vocabulary(*m_store, &m_checker, options);
        QVERIFY(vocabulary.correctsLocally());

        const QUuid run = QUuid::createUuid();
        if (!notedText.isEmpty())
            notes.noteTranscript(run, notedText, std::vector<ASRTokenConfidence>{{{10, 24}, 0.2f}});
        const std::optional<QString> code = language.isEmpty() ? std::nullopt : std::optional(language);
        const dictation::TermOutcome outcome = QCoro::waitFor(
            vocabulary.correct(heard, code, {QStringLiteral("ggml-large-v3-turbo"), QStringLiteral("Balanced"), false}, run,
                               std::nullopt));

        QCOMPARE(outcome.text, corrected);
        const bool applied = corrected != heard;
        QCOMPARE(outcome.appliedCount, applied ? 1 : 0);
        QCOMPARE(!outcome.hints.isEmpty(), hinted);
        if (hinted) {
            QCOMPARE(outcome.hints.front().term, QStringLiteral("Kubernetes"));
            QCOMPARE(outcome.hints.front().heard, heard.mid(10));
        }
        // Learning must know what was applied, to refuse a reverted correction.
        const auto noted = notes.corrections(run);
        QCOMPARE(noted.size(), applied ? size_t(1) : size_t(0));
        if (applied) {
            QCOMPARE(noted.front().heard, heard.mid(10));
            QCOMPARE(noted.front().term, QStringLiteral("Kubernetes"));
            QVERIFY(trace.details.last().startsWith(QStringLiteral("term_correction candidates=")));
        }
        QVERIFY(notes.corrections(QUuid::createUuid()).empty());
    }

    // The Dictionary's words for an AI request, most relevant first, within 32 terms and 384
    // characters (Unicode scalars plus 2 per separator).
    void payloadWithinBudget_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("included");
        QTest::addColumn<bool>("byEntries");
        QTest::addColumn<bool>("byCharacters");
        QTest::newRow("forty short words") << 40 << 6 << 32 << true << false;
        // 12 words of 30 letters cost 30 + 11 * 32 = 382; each further one would pass 384.
        QTest::newRow("long words") << 20 << 30 << 12 << false << true;
        QTest::newRow("all fit") << 5 << 8 << 5 << false << false;
    }
    void payloadWithinBudget()
    {
        QFETCH(int, count);
        QFETCH(int, length);
        QFETCH(int, included);
        QFETCH(bool, byEntries);
        QFETCH(bool, byCharacters);
        QStringList words;
        for (int i = 0; i < count; ++i) {
            QString word = QStringLiteral("Term%1").arg(QChar(u'a' + i % 26)) + QString(i / 26, QLatin1Char('z'));
            word += QString(length - word.size(), QLatin1Char('x'));
            words << word;
        }
        QCOMPARE(m_store->addWords(words.join(QLatin1Char(','))), count);
        DictionaryVocabulary vocabulary(*m_store, &m_checker);
        // The last word is in the dictation: it leads.
        const QString spoken = m_store->vocabularyWords().back().word;
        const vocabulary::EnhancementVocabulary payload = vocabulary.vocabularyPayload(QStringLiteral("please ask ") + spoken, {}, std::nullopt);
        QCOMPARE(payload.totalTerms, count);
        QCOMPARE(payload.includedTerms, included);
        QCOMPARE(payload.terms.size(), included);
        QCOMPARE(payload.terms.front(), spoken);
        QCOMPARE(payload.truncatedByEntryCount, byEntries);
        QCOMPARE(payload.truncatedByCharacterCount, byCharacters);
    }

    // Names written in the field around the caret fix mishearings of them, with nothing in the
    // Dictionary: the real controller hands the target's nearby text to the real adapter when
    // the privacy gate let the field be read, or when the text was recognised on the screen
    // (which the capture does only where allowed; such words correct only the same letters,
    // never by sound). A closed gate or a password-like field keeps the words out.
    void dictationCorrectsTowardTheFieldsWords_data()
    {
        QTest::addColumn<int>("gate");
        QTest::addColumn<bool>("fromScreen");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("delivered");
        const QString field = QStringLiteral("We run the cluster on Kubernetes and keep the code on GitHub. Then ");
        const QString heard = QStringLiteral("deploy to kubernetis from git hub");
        QTest::newRow("field read") << int(ContextPrivacyGate::Decision::Allowed) << false << field
                                    << "deploy to Kubernetes from GitHub";
        QTest::newRow("recognised on the screen") << int(ContextPrivacyGate::Decision::SecureInput) << true << field
                                                  << "deploy to kubernetis from GitHub";
        QTest::newRow("excluded application") << int(ContextPrivacyGate::Decision::ExcludedApp) << false << field << heard;
        QTest::newRow("reading turned off") << int(ContextPrivacyGate::Decision::TurnedOff) << false << field << heard;
        QTest::newRow("password-like field") << int(ContextPrivacyGate::Decision::PasswordLike) << true << field << heard;
        QTest::newRow("name only at a sentence start") << int(ContextPrivacyGate::Decision::Allowed) << false
                                                      << QStringLiteral("Kubernetes runs it. ") << heard;
        QTest::newRow("empty field") << int(ContextPrivacyGate::Decision::Allowed) << false << QString() << heard;
    }
    void dictationCorrectsTowardTheFieldsWords()
    {
        QFETCH(int, gate);
        QFETCH(bool, fromScreen);
        QFETCH(QString, before);
        QFETCH(QString, delivered);
        QVERIFY(m_store->vocabularyWords().empty());
        DictionaryVocabulary vocabulary(*m_store, &m_checker);
        test::Harness h({nullptr, &vocabulary});
        h.transcription.text = QStringLiteral("deploy to kubernetis from git hub");
        h.transcription.language = QStringLiteral("en");
        h.targets.target.contextGate = ContextPrivacyGate::Decision(gate);
        h.targets.target.context = test::textBefore(before, fromScreen ? InsertionContext::Source::Screen
                                                                       : InsertionContext::Source::Accessibility);
        h.targets.target.context->startsField = before.isEmpty();

        h.start();
        auto done = test::launch(h.c().stopRecording());
        QTRY_VERIFY(*done);
        QCOMPARE(h.inserter.inserted, QStringList{delivered});
    }

    // Words, then the texts the Replacements put in: the paste keeps them as they are.
    void protectedTermsAreWordsThenReplacements()
    {
        QCOMPARE(m_store->addWords(QStringLiteral("Quillhaven")), 1);
        QVERIFY(m_store->addReplacement(QStringLiteral("btw"), QStringLiteral("by the way"), false));
        DictionaryVocabulary vocabulary(*m_store, nullptr);
        QCOMPARE(vocabulary.protectedTerms(), (QStringList{QStringLiteral("Quillhaven"), QStringLiteral("by the way")}));
    }
};

QTEST_GUILESS_MAIN(tst_VocabularyAdapters)
#include "tst_VocabularyAdapters.moc"
