/*
 * Checks how a dictation's language is settled: the environment switches early detection on or
 * off, that setting joins the model's kind, the chosen languages and whether a foreign-language
 * check is due to make a plan, and the plan gives the language state a whole recording starts
 * with. The last test checks the log line written for the outcome. The functions are called
 * directly, with the environment passed in as a map, so the process's real variables play no part.
 */
#include "speech/DictationLanguagePlan.h"

#include <QTest>

using namespace qh;

class DictationLanguagePlanTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheEnvironment_data();
    void readsTheEnvironment();
    void makesThePlan();
    void logsTheDecision();
};

void DictationLanguagePlanTest::readsTheEnvironment_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("enabled");
    // The separate "present" column tells a variable that isn't set from one set to an empty
    // value; both leave detection on, as do unknown words.
    QTest::newRow("absent") << QString() << false << true;
    QTest::newRow("OFF padded") << QStringLiteral("  OFF \n") << true << false;
    QTest::newRow("no") << QStringLiteral("no") << true << false;
    QTest::newRow("1") << QStringLiteral("1") << true << true;
    QTest::newRow("other") << QStringLiteral("maybe") << true << true;
    QTest::newRow("empty") << QString() << true << true;
}

void DictationLanguagePlanTest::readsTheEnvironment()
{
    QFETCH(QString, value);
    QFETCH(bool, present);
    QFETCH(bool, enabled);
    QMap<QString, QString> env;
    if (present)
        env.insert(QStringLiteral("QUILLHAVEN_EARLY_LANGUAGE_DETECTION"), value);
    QCOMPARE(EarlyLanguageDetectionConfiguration::fromEnvironment(env).isEnabled, enabled);
}

void DictationLanguagePlanTest::makesThePlan()
{
    const EarlyLanguageDetectionConfiguration on;
    EarlyLanguageDetectionConfiguration off;
    off.isEnabled = false;
    using M = DictationLanguagePlan::Mode;

    // An English-only model overrides the chosen languages, and no foreign check is planned
    // although one is due.
    auto p = DictationLanguagePlan::make(true, {QStringLiteral("de"), QStringLiteral("fr")}, on, true);
    QCOMPARE(p.mode, M::Fixed);
    QCOMPARE(p.fixedCode, QStringLiteral("en"));
    QVERIFY(!p.checksForeignLanguage);

    p = DictationLanguagePlan::make(false, {QStringLiteral("fr")}, on, true);
    QCOMPARE(p.mode, M::Fixed);
    QVERIFY(p.checksForeignLanguage);
    QCOMPARE(WholeRecordingLanguage::initial(p).hint, std::optional<QString>(QStringLiteral("fr")));

    // With several languages the plan detects among them, and the candidates come back sorted
    // whatever order they were chosen in. The due check is dropped here, unlike with the single
    // language above.
    p = DictationLanguagePlan::make(false, {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("en")}, on, true);
    QCOMPARE(p.mode, M::Detect);
    QCOMPARE(p.candidates, (QStringList{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("fr")}));
    QVERIFY(!p.checksForeignLanguage);
    QCOMPARE(WholeRecordingLanguage::initial(p).source, LanguageSource::StopDetection);

    // Whisper is left to decide when detection is off with several languages, and also when none
    // is chosen, even with detection on.
    QCOMPARE(DictationLanguagePlan::make(false, {QStringLiteral("fr"), QStringLiteral("de")}, off, false).mode, M::Whisper);
    QCOMPARE(DictationLanguagePlan::make(false, {}, on, false).mode, M::Whisper);
    QCOMPARE(languageSourceFromRawValue(QStringLiteral("stop_detection")), std::optional(LanguageSource::StopDetection));
    QVERIFY(!languageSourceFromRawValue(QStringLiteral("auto")));
}

void DictationLanguagePlanTest::logsTheDecision()
{
    DictationLanguageOutcome o;
    QCOMPARE(o.decisionLogLine(false),
             QStringLiteral("Language decision source=whisper_auto code=auto p=n/a speech_s=n/a certain=false"));
    o.code = QStringLiteral("de");
    o.source = LanguageSource::EarlyDetection;
    // Both values sit on the lower edge of their range and belong to it: 5.0 is logged as 5-10.
    // Widened to double, 0.9f is slightly below 0.9, so comparing it with a double bound would put
    // it one range too low.
    o.decision = LanguageDecision{QStringLiteral("de"), 0.9f, 5.0};
    QCOMPARE(o.decisionLogLine(true),
             QStringLiteral("Language decision source=early_detection code=de p=0.90-0.97 speech_s=5-10 certain=true"));
}

QTEST_GUILESS_MAIN(DictationLanguagePlanTest)
#include "tst_DictationLanguagePlan.moc"
