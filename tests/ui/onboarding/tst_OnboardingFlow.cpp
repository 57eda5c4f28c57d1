/*
 * Checks the onboarding logic without a window: restoring a stored step, the order of steps and
 * the progress value, the items still pending, the practice samples and the recording of practice
 * dictations. The navigation and sample tests call functions and compare the returned values. The
 * practice tests build a PracticeSession, feed it made-up dictation results, and read back the
 * stored text, the destination and the speed. Text lookups are checked by installing a translator
 * that returns the lookup key in place of a translation. Each test creates its own session or
 * translator, so no state passes from one to another.
 */
#include "ui/onboarding/flow/OnboardingStep.h"
#include "ui/onboarding/flow/PracticeSession.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

using namespace qh;
using S = OnboardingStep;
using Item = OnboardingNavigation::PendingItem;

// QtTest keeps column values as meta types, so the optional has to be one before it can serve as a
// test data column.
Q_DECLARE_METATYPE(std::optional<qh::OnboardingStep>)

namespace {

// Passing std::nullopt for speech stands for a dictation whose speech time is unknown, which
// speedOverResults() relies on.
PracticeDictationResult result(const QString &text, double audio, std::optional<double> speech)
{
    PracticeDictationResult r;
    r.text = text;
    r.audioDuration = audio;
    r.speechDuration = speech;
    return r;
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data is not a test itself: it fills a
// table, and the slot it is named after then runs once per row.
class tst_OnboardingFlow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resumeFromStored_data();
    void resumeFromStored();
    void flowAndProgress();
    void pendingItems();
    void sampleLanguage_data();
    void sampleLanguage();
    void samplesAreLookedUpUnderTheirKeys();
    void sectionTitlesAreLookedUpUnderTheirKeys();
    void resultsGoToTheCurrentExercise();
    void speedOverResults();
};

void tst_OnboardingFlow::resumeFromStored_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<std::optional<OnboardingStep>>("step");
    // The stored number names a step, never a position in the flow.
    QTest::newRow("7 is practice") << QVariant(7) << std::optional(S::Practice);
    // Microphone shows the difference between number and position: it is stored as 6 but sits at
    // index 3 of the flow checked in flowAndProgress().
    QTest::newRow("6 is microphone") << QVariant(6) << std::optional(S::Microphone);
    // A 64-bit integer must be accepted as well as a plain int.
    QTest::newRow("0 is welcome") << QVariant(qint64(0)) << std::optional(S::Welcome);
    // The flow has a step at index 8, yet no step carries the number 8, so the result is empty.
    QTest::newRow("8 names none") << QVariant(8) << std::optional<OnboardingStep>();
    QTest::newRow("12") << QVariant(12) << std::optional<OnboardingStep>();
    QTest::newRow("-1") << QVariant(-1) << std::optional<OnboardingStep>();
    // QVariant could convert both this string and the fraction below to an int, so the type has to
    // be checked before the value is used.
    QTest::newRow("a string") << QVariant(QStringLiteral("7")) << std::optional<OnboardingStep>();
    QTest::newRow("a fraction") << QVariant(6.5) << std::optional<OnboardingStep>();
    QTest::newRow("absent") << QVariant() << std::optional<OnboardingStep>();
}

void tst_OnboardingFlow::resumeFromStored()
{
    QFETCH(QVariant, stored);
    QFETCH(std::optional<OnboardingStep>, step);
    QCOMPARE(onboardingStepFromStored(stored), step);
}

void tst_OnboardingFlow::flowAndProgress()
{
    const QList<S> flow{S::Welcome,       S::SpeechModel, S::Permissions,   S::Microphone,
                        S::DictationKey,  S::Languages,   S::PracticeIntro, S::Practice,
                        S::PracticeEmail, S::PracticeList, S::Ready};
    QCOMPARE(OnboardingNavigation::steps(), flow);
    QCOMPARE(OnboardingNavigation::steps(OnboardingSection::SetUp),
             (QList<S>{S::Microphone, S::DictationKey, S::Languages}));
    QCOMPARE(OnboardingNavigation::progress(S::Welcome), 0.0);
    // Each of the five sections fills a fifth of the bar, and a step adds its share of its own
    // section. DictationKey is the second of three steps in the third section: two full sections
    // plus 1/3, over 5, is about 0.47.
    QCOMPARE(OnboardingNavigation::progress(S::DictationKey), (2 + 1.0 / 3) / 5);
    QCOMPARE(OnboardingNavigation::progress(S::PracticeList), (3 + 3.0 / 4) / 5);
    // Ready opens the last section, so the bar stands at 0.8 there and does not reach 1.
    QCOMPARE(OnboardingNavigation::progress(S::Ready), 4.0 / 5);
    // The bar never moves backwards along the flow.
    double last = -1;
    for (S step : flow) {
        // The comparison is strict, so two steps with equal progress fail too. Starting from -1
        // lets Welcome pass with 0.0.
        QVERIFY2(OnboardingNavigation::progress(step) > last, qPrintable(toRawValue(step)));
        last = OnboardingNavigation::progress(step);
    }
}

void tst_OnboardingFlow::pendingItems()
{
    using K = Item::Kind;
    QCOMPARE(OnboardingNavigation::pendingItems(false, true, true, true), (QList<Item>{{K::SpeechModel, true}}));
    // Three false arguments give only two items, so arguments and items do not match one to one.
    // The order of the list is part of the comparison.
    QCOMPARE(OnboardingNavigation::pendingItems(true, false, false, false),
             (QList<Item>{{K::Permissions, false}, {K::DictationKey, false}}));
    QVERIFY(OnboardingNavigation::pendingItems(true, true, true, true).isEmpty());
    QVERIFY(!(Item{K::SpeechModel, true} == Item{K::SpeechModel, false}));
}

void tst_OnboardingFlow::sampleLanguage_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("spanish");
    // With both languages selected the system language decides, and anything but Spanish gives
    // English.
    QTest::newRow("both, Spanish system") << QStringList{"en", "es"} << "es" << true;
    QTest::newRow("both, German system") << QStringList{"en", "es"} << "de" << false;
    // When just one of the two is selected it wins over the system language, here Spanish on an
    // English system.
    QTest::newRow("only es") << QStringList{"es", "fr"} << "en" << true;
    QTest::newRow("only en") << QStringList{"en"} << "es" << false;
    QTest::newRow("only fr, English system") << QStringList{"fr"} << "en" << false;
    QTest::newRow("none, no language code") << QStringList{} << "" << false;
}

void tst_OnboardingFlow::sampleLanguage()
{
    QFETCH(QStringList, selected);
    QFETCH(QString, locale);
    QFETCH(bool, spanish);
    QCOMPARE(practiceSamplesInSpanish(QSet<QString>(selected.begin(), selected.end()), locale), spanish);
}

namespace {
// Answers only for one context, with the key it was asked under.
class KeyEchoTranslator final : public QTranslator {
public:
    // Only the pointer is kept, so the context string must outlive the translator; the callers
    // pass literals.
    explicit KeyEchoTranslator(const char *context = "Practice") : m_context(context) {}
    // A QTranslator with no loaded catalogue counts as empty, but this one makes its answers in
    // translate().
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *key, int) const override
    {
        // A null string tells Qt that there is no translation here, so other contexts fall back to
        // their source text.
        if (qstrcmp(context, m_context) != 0 || !source)
            return {};
        // A lookup made without a key yields a visible marker, which then fails the comparison
        // with the expected keys.
        return QString::fromUtf8(key ? key : "(no key)");
    }

private:
    const char *m_context;
};
} // namespace

// Each sample is looked up under its own dotted key, so a translation of one language's sentence
// never stands in for the other's, and the interface's language never changes what is read.
void tst_OnboardingFlow::samplesAreLookedUpUnderTheirKeys()
{
    KeyEchoTranslator echo;
    QCoreApplication::installTranslator(&echo);
    const QStringList keys{practiceSampleText(PracticeExercise::Message, false), practiceSampleText(PracticeExercise::Message, true),
                           practiceSampleText(PracticeExercise::Email, false),   practiceSampleText(PracticeExercise::Email, true),
                           practiceSampleText(PracticeExercise::List, false),    practiceSampleText(PracticeExercise::List, true)};
    // The translator has to go before the last check, which expects the built-in sentence and
    // would otherwise get the key.
    QCoreApplication::removeTranslator(&echo);
    QCOMPARE(keys, (QStringList{"practice.message.en", "practice.message.es", "practice.email.en", "practice.email.es",
                                "practice.list.en", "practice.list.es"}));
    QCOMPARE(practiceSampleText(PracticeExercise::Email, false),
             QStringLiteral("Hi Dori, um, can we meet on Friday at three? No, actually four. Best."));
}

// The progress header's section names have keys of their own: "Get Started" also names the
// welcome step's button, which a translation may word differently.
void tst_OnboardingFlow::sectionTitlesAreLookedUpUnderTheirKeys()
{
    KeyEchoTranslator echo("Onboarding");
    QCoreApplication::installTranslator(&echo);
    QStringList keys;
    // The expected list below also fixes the order in which the sections are returned.
    for (const OnboardingSection section : allOnboardingSections())
        keys << sectionTitle(section);
    QCoreApplication::removeTranslator(&echo);
    QCOMPARE(keys, (QStringList{"onboarding.section.getStarted", "onboarding.section.permissions", "onboarding.section.setUp",
                                "onboarding.section.learn", "onboarding.section.finish"}));
    QCOMPARE(sectionTitle(OnboardingSection::GetStarted), QStringLiteral("Get Started"));
    QCOMPARE(sectionTitle(OnboardingSection::SetUp), QStringLiteral("Set Up"));
}

void tst_OnboardingFlow::resultsGoToTheCurrentExercise()
{
    PracticeSession session;
    QCOMPARE(session.destination()->kind, QStringLiteral("chat"));
    QSignalSpy results(&session, &PracticeSession::resultsChanged);
    dictation::PracticeReceiver &receiver = session;

    receiver.record(result(QStringLiteral("first try"), 2, 1));
    receiver.record(result(QStringLiteral("second try"), 2, 1));
    // A second result for the same exercise replaces the first.
    QCOMPARE(session.result(PracticeExercise::Message)->text, QStringLiteral("second try"));

    // A dictation begun on another step lands under the exercise shown when it arrives.
    session.setExercise(PracticeExercise::List);
    QCOMPARE(session.destination()->kind, QStringLiteral("document"));
    QCOMPARE(session.destination()->traits, QStringList{QStringLiteral("multi_line")});
    receiver.record(result(QStringLiteral("slides and chargers"), 3, 2));
    QVERIFY(session.hasResult(PracticeExercise::List));
    QVERIFY(!session.hasResult(PracticeExercise::Email));
    // Each of the three records signals once, including the one that replaced a result, and
    // changing the exercise adds no signal.
    QCOMPARE(results.count(), 3);
}

void tst_OnboardingFlow::speedOverResults()
{
    PracticeSession session;
    QVERIFY(!session.speed());
    session.record(result(QStringLiteral("Hi there friend"), 2, 1.5));
    QVERIFY2(!session.speed(), "three words are too few");

    session.setExercise(PracticeExercise::Email);
    session.record(result(QStringLiteral("can we meet on Friday"), 2, 1.5));
    // 8 words over 3 s of speech: 160 words a minute, four times typing.
    QCOMPARE(session.speed(), (PracticeSpeed{160, 4.0}));

    // Without the list's speech time the audio of every result counts: 12 words over 6 s.
    session.setExercise(PracticeExercise::List);
    session.record(result(QStringLiteral("slides contract two chargers"), 2, std::nullopt));
    // The two kinds of duration are not mixed: 1.5 + 1.5 + 2 s would give 144 words a minute
    // instead of 120.
    QCOMPARE(session.speed(), (PracticeSpeed{120, 3.0}));
}

// Supplies a main() with a QCoreApplication, which installing translators needs, and no GUI. The
// moc file is included afterwards because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_OnboardingFlow)
#include "tst_OnboardingFlow.moc"
