/*
 * Drives the coordinator from a finished paste to a learned word, with a fake field, a fake spell
 * checker and a clock moved by hand. watch() follows the pasted text, and the substitutions it
 * settles on get a verdict, which other tests ask for directly through decide(). A learned word
 * lands in the store, is announced through onLearned and is kept in events() for undoing. A watch
 * moves on with the clock, so a test has to call advance() before it looks for a result.
 */
#include "FakeFocusedField.h"
#include "FakeSpellChecker.h"
#include "core/AppDefaults.h"
#include "vocabulary/PipelineTraceRecorder.h"
#include "vocabulary/learning/CorrectionLearningCoordinator.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

// Keeps each detail as the phase followed by its text, so a test can compare the whole trace of a
// watch with one string; ids and completed() are ignored.
class Trace : public PipelineTraceRecorder {
public:
    QStringList details;
    bool isConfigured() const override { return true; }
    void detail(const QUuid &, const QString &phase, const QString &detail) override { details << phase + ' ' + detail; }
    void completed(const QUuid &, const QString &, Duration) override {}
};

// Builds the substitution through the real comparison. The words around it are needed because a
// change at the first or last token is not reported, and too large a change is refused. The two
// texts must differ in a word, since front() is called without a check.
CorrectionDiff::Substitution sub(const QString &oldText, const QString &newText)
{
    const auto subs = CorrectionDiff::substitutions(CorrectionDiff::tokens("so we said " + oldText + " over here today"),
                                                    CorrectionDiff::tokens("so we said " + newText + " over here today"));
    return subs->front();
}

} // namespace

class tst_CorrectionLearningCoordinator : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<PersonalDictionaryStore> m_store;
    std::unique_ptr<ManualClock> m_clock;
    FakeFocusedField m_field;
    FakeSpellChecker m_checker;
    Trace m_trace;
    std::unique_ptr<CorrectionLearningCoordinator> m_coordinator;
    std::vector<PersonalDictionaryStore::LearningEvent> m_announced;
    const QString m_pasted = QStringLiteral("we met kevin lou at the office today and talked");

    // Describes a paste into an empty field: zero characters and caret at 0 before, then 47
    // characters with the caret at 47 and nothing selected. Process 42 matches the application
    // that makeCoordinator() reports in front.
    WatchedPaste paste() const
    {
        WatchedPaste p;
        p.application = {42, QStringLiteral("org.example.Editor")};
        p.field = m_field.field();
        p.pastedText = m_pasted;
        p.baseline = {0, 0, 0};
        p.landed = FieldTextMetrics{m_pasted.size(), m_pasted.size(), 0};
        return p;
    }

    void makeCoordinator(const QString &storePath)
    {
        m_store = std::make_unique<PersonalDictionaryStore>(storePath, *m_defaults, [] { return QString(); });
        m_coordinator = std::make_unique<CorrectionLearningCoordinator>(
            *m_store,
            [this] {
                CorrectionWatcher::Environment env;
                env.reader = &m_field;
                env.frontmostApplication = [] { return std::optional<WatchedApplication>({42, QStringLiteral("org.example.Editor")}); };
                env.isSecureEventInputEnabled = [] { return false; };
                env.readingAllowed = [](const WatchedApplication &) { return true; };
                env.clock = m_clock.get();
                return env;
            },
            m_checker, CorrectionWatchTiming::standard(), &m_trace);
        // Learning dates come from the manual clock too, so the daily limit depends on the test
        // and not on the real date.
        m_coordinator->now = [this] { return m_clock->wallNow(); };
        m_coordinator->onLearned = [this](const auto &event) { m_announced.push_back(event); };
    }

    // Moves in quarter-second steps rather than one jump, so the pauses of a watch run out one
    // after another. A total that is not a multiple of 250 ms is rounded up: 300 ms moves the
    // clock by 500 ms.
    void advance(Duration total)
    {
        for (Duration t{0}; t < total; t += 250ms)
            m_clock->advance(250ms);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function, and dailyLimitsAndNotices() calls it again for
    // a fresh start. Random file names keep the words and settings of one test from reaching the
    // next through the shared directory.
    void init()
    {
        m_clock = std::make_unique<ManualClock>();
        m_defaults = std::make_unique<AppDefaults>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".conf"), "T");
        m_field = FakeFocusedField();
        m_field.text = m_pasted;
        m_field.caret = m_pasted.size();
        m_checker.known = {"we", "met", "at", "the", "office", "today", "and", "talked", "so", "here", "house", "their", "there"};
        m_trace = Trace();
        m_announced.clear();
        makeCoordinator(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json"));
    }

    void learnsFromTheUsersEdit()
    {
        QSignalSpy ended(m_coordinator.get(), &CorrectionLearningCoordinator::watchEnded);
        m_coordinator->watch(paste(), {m_pasted, {}, QStringLiteral("en"), {}}, QUuid::createUuid());
        QVERIFY(m_coordinator->isWatching());
        advance(1s);
        m_field.edit(QStringLiteral("kevin lou"), QStringLiteral("Kevin Liu"));
        // The edit came one second in; these four seconds cover the poll that notices it and the
        // quiet time before it counts as settled.
        advance(4s);
        QCOMPARE(ended.count(), 1);
        // The signal carries the reason the watch stopped first and the verdict second.
        QCOMPARE(ended.front().at(1).toString(), QStringLiteral("word"));
        QVERIFY(!m_coordinator->isWatching());
        QCOMPARE(m_store->vocabularyWords().size(), size_t(1));
        const VocabularyWord &word = m_store->vocabularyWords().front();
        QCOMPARE(word.word, QStringLiteral("Kevin Liu"));
        QVERIFY(word.isLearned());
        QCOMPARE(word.heardAs->front().text, QStringLiteral("kevin lou"));
        QCOMPARE(m_announced.size(), size_t(1));
        QCOMPARE(m_coordinator->events().size(), size_t(1));
        QCOMPARE(m_trace.details, QStringList{"correction_watch stop=settled verdict=word"});

        // Undo from the notice: the event is taken out and the word removed and refused.
        const auto event = m_coordinator->takeEvent(m_announced.front().id);
        QVERIFY(event);
        m_store->undoLearning(*event);
        QVERIFY(m_store->vocabularyWords().empty());
        QVERIFY(m_coordinator->events().empty());
    }

    void secondPasteReplacesTheFirst()
    {
        QSignalSpy ended(m_coordinator.get(), &CorrectionLearningCoordinator::watchEnded);
        m_coordinator->watch(paste(), {m_pasted, {}, QStringLiteral("en"), {}}, QUuid::createUuid());
        advance(1s);
        m_coordinator->watch(paste(), {m_pasted, {}, QStringLiteral("en"), {}}, QUuid::createUuid());
        // The second watch began at 1 s, so 61 s more takes it past its 60 s window. One signal
        // and one trace line show that the replaced watch ended without reporting.
        advance(61s);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.front().at(0).toString(), QStringLiteral("timeout"));
        QCOMPARE(m_trace.details.size(), 1);

        m_coordinator->watch(paste(), {m_pasted, {}, QStringLiteral("en"), {}}, QUuid::createUuid());
        // A cancelled watch does not report either: the count stays at the one from the timeout.
        m_coordinator->cancelWatch();
        advance(2s);
        QCOMPARE(ended.count(), 1);
    }

    void unreadableDictionaryStartsNoWatch()
    {
        const QString path = m_dir.filePath("broken.json");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("nope");
        f.close();
        makeCoordinator(path);
        QVERIFY(m_store->loadFailed());
        m_coordinator->watch(paste(), {}, QUuid::createUuid());
        QVERIFY(!m_coordinator->isWatching());
        QCOMPARE(m_field.focusReads, 0);
    }

    void passwordFieldIsNeverRead()
    {
        QSignalSpy ended(m_coordinator.get(), &CorrectionLearningCoordinator::watchEnded);
        m_field.subrole = QStringLiteral("AXSecureTextField");
        m_coordinator->watch(paste(), {m_pasted, {}, QStringLiteral("en"), {}}, QUuid::createUuid());
        advance(1s);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.front().at(0).toString(), QStringLiteral("secure_input"));
        QCOMPARE(ended.front().at(1).toString(), QStringLiteral("none"));
        QCOMPARE(m_field.textReads, 0);
    }

    void verdictTexts()
    {
        // In order: the text, the corrections already applied to it, its language if known, and a
        // list of languages.
        const CorrectionLearningContext context{"so zen tool here", {}, QStringLiteral("en"), {}};
        // First rejected (a common word), second learnable: the second is learned.
        QCOMPARE(m_coordinator->decide({sub("teh", "the"), sub("zen tool", "Zentool"), sub("brix el", "Brixel")}, context),
                 QStringLiteral("word"));
        QCOMPARE(m_store->vocabularyWords().size(), size_t(1));
        QCOMPARE(m_coordinator->decide({sub("teh", "the"), sub("zentool", "Zentool")}, context),
                 QStringLiteral("rejected:case_or_accent_only"));
        // Zentool is in the store by now, so zen tul is added as another way it was heard and no
        // new word is made.
        QCOMPARE(m_coordinator->decide({sub("zen tul", "Zentool")}, context), QStringLiteral("heard_as"));

        TermCorrector::Correction applied{"brix el", "Brixel", TermCorrector::Tier::Phonetic, TermLexicon::Source::Dictionary};
        (void)m_store->addWords("Brixel");
        // The user turned Brixel back into brix el, which an applied correction had changed, so
        // that spelling is recorded as refused for the word. front() is Brixel although Zentool
        // was stored earlier.
        QCOMPARE(m_coordinator->decide({sub("Brixel", "brix el")}, {"so brix el here", {applied}, QStringLiteral("en"), {}}),
                 QStringLiteral("correction_reverted"));
        QCOMPARE(*m_store->vocabularyWords().front().rejectedHeardAs, QStringList{"brix el"});
    }

    void dailyLimitsAndNotices()
    {
        const CorrectionLearningContext context{"", {}, QStringLiteral("en"), {}};
        for (const char *w : {"Alpha", "Bravo", "Charly"})
            (void)m_store->learn(w, std::nullopt, m_clock->wallNow());
        QCOMPARE(m_coordinator->decide({sub("zen tool", "Zentool")}, context), QStringLiteral("rejected:daily_limit"));

        init();
        // A word is only learned if the user can be told of it; otherwise it is neither stored nor
        // announced.
        m_coordinator->canShowNotice = [] { return false; };
        QCOMPARE(m_coordinator->decide({sub("zen tool", "Zentool")}, context), QStringLiteral("rejected:not_shown"));
        QVERIFY(m_store->vocabularyWords().empty());
        QVERIFY(m_announced.empty());
    }

    // A word whose save fails is in the Dictionary and in use all the same: it is announced and
    // can be undone (the store tells the user that the Dictionary could not be saved).
    void unsavedWordIsLearnedAndAnnounced()
    {
        // Linux lets no file be created under /proc/self, so saving fails, also when the tests run
        // as root.
        makeCoordinator(QStringLiteral("/proc/self/PersonalDictionary.json"));
        QSignalSpy failed(m_store.get(), &PersonalDictionaryStore::saveFailed);
        QCOMPARE(m_coordinator->decide({sub("zen tool", "Zentool")}, {"", {}, QStringLiteral("en"), {}}),
                 QStringLiteral("word"));
        QCOMPARE(m_announced.size(), size_t(1));
        QCOMPARE(m_coordinator->events().size(), size_t(1));
        QCOMPARE(m_store->vocabularyWords().size(), size_t(1));
        QCOMPARE(failed.count(), 1);
    }

    void eventsKeepTheNewest()
    {
        const CorrectionLearningContext context{"", {}, QStringLiteral("en"), {}};
        // Each announced word moves the date on by one day, which keeps the daily limit of three
        // out of the way.
        m_coordinator->now = [this] { return m_clock->wallNow().addDays(qint64(m_announced.size())); };
        for (int i = 0; i < 21; ++i)
            QCOMPARE(m_coordinator->decide({sub("zen tool", QStringLiteral("Zentool%1x").arg(QChar('a' + i)))}, context),
                     QStringLiteral("word"));
        QCOMPARE(m_coordinator->events().size(), size_t(20));
        QCOMPARE(m_coordinator->events().back(), m_announced.back());
        // 21 words were learned and 20 are kept, so the oldest is gone and the list starts with
        // the second one announced.
        QCOMPARE(m_coordinator->events().front(), m_announced[1]);
    }

    void languagesAndTypos()
    {
        QStringList asked;
        // The hooks capture locals by reference and stay in the coordinator until init() replaces
        // it, so they must not be called after this test.
        m_coordinator->isKnownWord = [&](const QString &, const QString &language) {
            asked << language;
            return false;
        };
        QStringList typoLanguages;
        m_coordinator->isLikelyTypo = [&](const QString &, const QStringList &languages) {
            typoLanguages = languages;
            return false;
        };
        (void)m_coordinator->decide({sub("zen tool", "Zentool")}, {"", {}, std::nullopt, {"de"}});
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.front(), QStringLiteral("de"));
        QCOMPARE(typoLanguages, (QStringList{"de", "en", "es"}));

        bool typoAsked = false;
        m_coordinator->isKnownWord = [](const QString &, const QString &language) { return language == QLatin1String("es"); };
        m_coordinator->isLikelyTypo = [&](const QString &, const QStringList &) { return typoAsked = true; };
        QVERIFY(!m_coordinator->looksLikeTypo("hola", {"en", "es"}));
        QVERIFY(!typoAsked);

        // With no language to know the word in, the typo test alone decides.
        QStringList askedWith{"unset"};
        m_coordinator->isLikelyTypo = [&](const QString &, const QStringList &languages) {
            askedWith = languages;
            return true;
        };
        QVERIFY(m_coordinator->looksLikeTypo("recive", {}));
        // The list began as "unset", so an empty one proves that the typo test was called, and
        // with no languages.
        QCOMPARE(askedWith, QStringList{});
    }

    void defaultTypoTest()
    {
        // recive lacks one letter of receive, a single edit, and counts as a typo; zentool is
        // three edits from sent tool and does not.
        m_checker.suggestions.insert("recive", {"receive"});
        m_checker.suggestions.insert("recieve", {"receive"}); // a swap is two edits
        m_checker.suggestions.insert("zentool", {"sent tool"});
        QVERIFY(m_coordinator->looksLikeTypo("recive", {"en"}));
        QVERIFY(!m_coordinator->looksLikeTypo("recieve", {"en"}));
        QVERIFY(!m_coordinator->looksLikeTypo("zentool", {"en"}));
        QVERIFY(!m_coordinator->looksLikeTypo("recive", {}));
        QCOMPARE(characterEditDistance("", "abc"), 3);
        // Counts characters as the reader sees them, without normalising: the composed and the
        // decomposed é are one character each but unequal, giving 1. Comparing code units would
        // give 2.
        QCOMPARE(characterEditDistance(QStringLiteral(u"café"), QStringLiteral(u"cafe\u0301")), 1);
    }
};

QTEST_GUILESS_MAIN(tst_CorrectionLearningCoordinator)
#include "tst_CorrectionLearningCoordinator.moc"
