#include "speech/SileroSpeechRule.h"

#include <QTest>

using namespace qh;

class SileroSpeechRuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void closesAfterAHundredMilliseconds();
    void keepsOnlySpeechLongerThan250ms_data();
    void keepsOnlySpeechLongerThan250ms();
    void shortDipDoesNotSplit();
    void mergesCloseSegments_data();
    void mergesCloseSegments();
    void summaryWithoutSpeech();
};

static void feed(SileroSpeechRule &rule, float p, int frames)
{
    for (int i = 0; i < frames; ++i)
        rule.append(p);
}

void SileroSpeechRuleTest::closesAfterAHundredMilliseconds()
{
    SileroSpeechRule rule;
    feed(rule, 0.9f, 20);
    feed(rule, 0.1f, 4);
    QVERIFY(rule.isSpeech());
    QCOMPARE(rule.temporaryEnd(), 10240);
    rule.append(0.1f);
    QVERIFY(!rule.isSpeech());
    QCOMPARE(rule.closedSegments(), (std::vector<SileroSpeechRule::Segment>{{0, 10240}}));
    // Padded by 480 samples at the end, start stays at 0.
    QCOMPARE(rule.segments(), (std::vector<SileroSpeechRule::Segment>{{0, 10720}}));
}

void SileroSpeechRuleTest::keepsOnlySpeechLongerThan250ms_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("kept");
    QTest::newRow("7 frames") << 7 << false;
    QTest::newRow("8 frames") << 8 << true;
}

void SileroSpeechRuleTest::keepsOnlySpeechLongerThan250ms()
{
    QFETCH(int, frames);
    QFETCH(bool, kept);
    SileroSpeechRule rule;
    feed(rule, 0.1f, 2);
    feed(rule, 0.9f, frames);
    feed(rule, 0.1f, 6);
    QCOMPARE(rule.closedSegments().size(), size_t(kept ? 1 : 0));
    if (kept)
        QCOMPARE(rule.segments().front().start, 1024 - 480);
}

void SileroSpeechRuleTest::shortDipDoesNotSplit()
{
    SileroSpeechRule rule;
    feed(rule, 0.9f, 10);
    feed(rule, 0.3f, 3);
    QCOMPARE(rule.temporaryEnd(), 5120);
    feed(rule, 0.9f, 10);
    QCOMPARE(rule.temporaryEnd(), 0);
    QVERIFY(rule.closedSegments().empty());
    QCOMPARE(rule.segments(), (std::vector<SileroSpeechRule::Segment>{{0, 23 * 512}}));
}

void SileroSpeechRuleTest::mergesCloseSegments_data()
{
    QTest::addColumn<int>("gapFrames");
    QTest::addColumn<int>("segments");
    QTest::newRow("gap 3072") << 6 << 1;
    QTest::newRow("gap 3584") << 7 << 2;
}

void SileroSpeechRuleTest::mergesCloseSegments()
{
    QFETCH(int, gapFrames);
    QFETCH(int, segments);
    SileroSpeechRule rule;
    feed(rule, 0.9f, 10);
    feed(rule, 0.1f, gapFrames);
    feed(rule, 0.9f, 10);
    feed(rule, 0.1f, 6);
    QCOMPARE(rule.closedSegments().size(), size_t(2));
    const auto segs = rule.segments();
    QCOMPARE(int(segs.size()), segments);
    QVERIFY(segs.back().end <= rule.audioEnd());
}

void SileroSpeechRuleTest::summaryWithoutSpeech()
{
    SileroSpeechRule rule;
    feed(rule, 0.1f, 50);
    const SpeechSummary s = rule.summary();
    QCOMPARE(s.firstSpeechStart, 1.6);
    QCOMPARE(s.speechSeconds, 0.0);
    QVERIFY(!s.lastSpeechEnd.has_value());
}

QTEST_GUILESS_MAIN(SileroSpeechRuleTest)
#include "tst_SileroSpeechRule.moc"
