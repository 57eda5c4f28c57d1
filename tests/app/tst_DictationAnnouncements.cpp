// The controller's fakes open the dictation namespace, whose milestone type shares its name with
// the log's: they come before the log's header.
#include "ControllerFakes.h"

#include "ui/onboarding/announcements/DictationAnnouncements.h"
#include "ui/onboarding/announcements/AnnouncementCenter.h"

#include <QScopeGuard>
#include <QTest>

using namespace qh;
using namespace qh::test;
using Milestone = dictation::DictationMilestone;

Q_DECLARE_METATYPE(std::optional<qh::dictation::DictationMilestone>)

namespace {

// A history whose word count is what it held before plus the words of every dictation added.
class CountingHistory final : public dictation::HistorySink {
public:
    QCoro::Task<bool> add(TranscriptResult result, QUuid) override
    {
        added.prepend(result);
        co_return true;
    }
    QList<TranscriptResult> transcripts() const override { return added; }
    qint64 totalWordCount() const override
    {
        qint64 words = wordsBefore;
        for (const TranscriptResult &result : added)
            words += result.rawText.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        return words;
    }
    int streakDays() const override { return 0; }

    qint64 wordsBefore = 0;
    QList<TranscriptResult> added;
};

struct CenterFixture {
    QTemporaryDir dir;
    ManualClock clock;
    AppDefaults defaults{dir.filePath(QStringLiteral("defaults.ini")), QStringLiteral("test")};
    AnnouncementCenter center{defaults, [this] { return clock.wallNow(); }};
    DictationAnnouncements port{center};
};

} // namespace

class tst_DictationAnnouncements : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheLog()
    {
        CenterFixture f;
        AnnouncementLog log;
        const QDateTime shownAt = f.clock.wallNow().addSecs(-3600);
        log.records[QStringLiteral("card.longDictationMeetings")] = {2, shownAt, std::nullopt, 0, shownAt};
        log.records[QStringLiteral("card.instantIntroduction")] = {1, shownAt, std::nullopt, 3, std::nullopt};
        log.lastFeatureCardAt = shownAt;
        f.center.commit(log);

        QCOMPARE(f.port.shownCount(QStringLiteral("card.longDictationMeetings")), 2);
        QVERIFY(f.port.wasActedOn(QStringLiteral("card.longDictationMeetings")));
        // Dismissals are not actions.
        QCOMPARE(f.port.shownCount(QStringLiteral("card.instantIntroduction")), 1);
        QVERIFY(!f.port.wasActedOn(QStringLiteral("card.instantIntroduction")));
        QCOMPARE(f.port.shownCount(QStringLiteral("card.unknown")), 0);
        QVERIFY(!f.port.wasActedOn(QStringLiteral("card.unknown")));
        QCOMPARE(f.port.lastFeatureCardAt(), std::optional<QDateTime>(shownAt));
        // The centre's clock, moved by hand.
        f.clock.advance(std::chrono::hours(5));
        QCOMPARE(f.port.now(), f.clock.wallNow());
    }

    // A card after a dictation is a feature card shown once: it stamps the shared spacing and is
    // stored, so a second launch does not offer it again.
    void recordShownIsAFeatureCardShownOnce()
    {
        CenterFixture f;
        QVERIFY(!f.port.lastFeatureCardAt());
        const QString card = QStringLiteral("card.instantIntroduction");
        f.port.recordShown(card);
        const QDateTime now = f.clock.wallNow();
        QCOMPARE(f.port.shownCount(card), 1);
        QCOMPARE(f.center.log().records.value(card).lastShownAt, std::optional<QDateTime>(now));
        QCOMPARE(f.port.lastFeatureCardAt(), std::optional<QDateTime>(now));
        QVERIFY(!f.center.isDue(card, AnnouncementRule::featureCardOnce()));

        AnnouncementCenter reopened(f.defaults, [&f] { return f.clock.wallNow(); });
        QCOMPARE(DictationAnnouncements(reopened).shownCount(card), 1);
    }

    // "Turn On" of the instant-dictation card records the action: the card is never due again,
    // though it counts no show, and a later launch reads the same.
    void turningInstantDictationOnEndsItsCard()
    {
        CenterFixture f;
        const QString card = QStringLiteral("card.instantIntroduction");
        QVERIFY(f.center.isDue(card, AnnouncementRule::featureCardOnce()));
        f.port.instantDictationTurnedOn();
        QVERIFY(f.port.wasActedOn(card));
        QCOMPARE(f.port.shownCount(card), 0);
        QCOMPARE(f.center.log().records.value(card).actedAt, std::optional<QDateTime>(f.clock.wallNow()));
        QVERIFY(!f.center.isDue(card, AnnouncementRule::featureCardOnce()));
        QVERIFY(!f.port.lastFeatureCardAt());

        AnnouncementCenter reopened(f.defaults, [&f] { return f.clock.wallNow(); });
        QVERIFY(DictationAnnouncements(reopened).wasActedOn(card));
    }

    void milestones_data()
    {
        QTest::addColumn<bool>("seeded");
        QTest::addColumn<qint64>("celebratedWords");
        QTest::addColumn<qint64>("celebratedStreak");
        QTest::addColumn<qint64>("words");
        QTest::addColumn<int>("streak");
        QTest::addColumn<std::optional<Milestone>>("due");
        const std::optional<Milestone> none;
        QTest::newRow("unseeded: seeds, none due") << false << qint64(0) << qint64(0) << qint64(12'000) << 9 << none;
        QTest::newRow("below every threshold") << true << qint64(0) << qint64(0) << qint64(999) << 6 << none;
        QTest::newRow("first word threshold") << true << qint64(0) << qint64(0) << qint64(1'000) << 0
                                              << std::optional(Milestone{Milestone::Kind::Words, 1'000});
        QTest::newRow("highest level crossed only") << true << qint64(0) << qint64(0) << qint64(12'000) << 0
                                                    << std::optional(Milestone{Milestone::Kind::Words, 10'000});
        QTest::newRow("streak before words") << true << qint64(0) << qint64(0) << qint64(5'000) << 7
                                             << std::optional(Milestone{Milestone::Kind::Streak, 7});
        QTest::newRow("already celebrated") << true << qint64(10'000) << qint64(7) << qint64(12'000) << 13 << none;
    }
    void milestones()
    {
        QFETCH(bool, seeded);
        QFETCH(qint64, celebratedWords);
        QFETCH(qint64, celebratedStreak);
        QFETCH(qint64, words);
        QFETCH(int, streak);
        QFETCH(std::optional<Milestone>, due);
        CenterFixture f;
        AnnouncementLog log;
        log.milestonesSeeded = seeded;
        log.celebratedWords = celebratedWords;
        log.celebratedStreakDays = celebratedStreak;
        f.center.commit(log);

        QCOMPARE(f.port.dueMilestone(words, streak), due);
        QVERIFY(f.center.log().milestonesSeeded);
        if (!due)
            return;
        f.port.celebrate(*due);
        const AnnouncementLog &after = f.center.log();
        QCOMPARE(due->kind == Milestone::Kind::Words ? after.celebratedWords : after.celebratedStreakDays, due->value);
        QCOMPARE(due->kind == Milestone::Kind::Words ? after.celebratedStreakDays : after.celebratedWords,
                 due->kind == Milestone::Kind::Words ? celebratedStreak : celebratedWords);
        QCOMPARE(after.records.value(QStringLiteral("card.milestone")).shownCount, 1);
        QCOMPARE(after.lastFeatureCardAt, std::optional<QDateTime>(f.clock.wallNow()));
        // Celebrated and within a day of the card: nothing more until the spacing has passed.
        QCOMPARE(f.port.dueMilestone(words, streak), std::optional<Milestone>());
    }

    // The controller over the port. The cards after a dictation are chosen once the history
    // holds its transcript, so the dictation that takes the history past 1,000 words is the one
    // congratulated; putting that card on screen records the milestone in the stored log, and
    // the next dictation, within the day, brings no second card.
    void dictationCrossingAWordMilestoneIsLogged()
    {
        Harness h;
        CountingHistory history;
        history.wordsBefore = 999;
        h.controller = std::make_unique<LocalTranscriptionController>(dictation::ControllerServices{
            &h.clock, &h.recorder, &h.devices, &h.transcription, &h.models, &h.enhancer, &h.targets, &h.inserter,
            &h.journals, &history, &h.vocabulary, &h.muting, &h.sounds, &h.activity, &h.trace, &h.defaults});
        AnnouncementCenter center(h.defaults, [&h] { return h.clock.wallNow(); });
        center.seedMilestones(history.totalWordCount(), history.streakDays());
        DictationAnnouncements port(center);
        h.c().setAnnouncements(&port);
        // The controller goes before the history and the log it was handed, also on a failure.
        const auto dropController = qScopeGuard([&h] { h.controller.reset(); });
        h.transcription.text = QStringLiteral("one more word");

        for (int run = 0; run < 2; ++run) {
            h.start();
            auto done = launch(h.c().stopRecording());
            QTRY_VERIFY(*done);
            h.advance(std::chrono::seconds(1));
            QTRY_COMPARE(history.added.size(), run + 1);
            const auto feedback = h.c().deliveryState().feedback;
            QVERIFY(feedback);
            QCOMPARE(feedback->kind == InsertionFeedback::Kind::Milestone, run == 0);
            if (run == 0) {
                QCOMPARE(history.totalWordCount(), qint64(1'002));
                QCOMPARE(feedback->milestoneValue, 1'000);
                QVERIFY(!feedback->milestoneIsStreak);
            }
            QCOMPARE(center.log().celebratedWords, qint64(1'000));
            QCOMPARE(center.log().records.value(QStringLiteral("card.milestone")).shownCount, 1);
        }

        const auto stored = AnnouncementLog::decode(h.defaults.dataValue(AnnouncementCenter::storageKey));
        QVERIFY(stored);
        QCOMPARE(stored->celebratedWords, qint64(1'000));
    }
};

QTEST_GUILESS_MAIN(tst_DictationAnnouncements)
#include "tst_DictationAnnouncements.moc"
