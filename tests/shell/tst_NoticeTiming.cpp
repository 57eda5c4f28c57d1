/*
 * Checks how a notice's elapsed time becomes a fraction from 0 to 1, in a dismiss timer that
 * counts in durations and a timeline that counts from a date. Both clamp times before the start to
 * 0, treat a zero duration as finished and hold their fraction while paused.
 */
#include "shell/NoticeTiming.h"

#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

class tst_NoticeTiming : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timerProgress_data()
    {
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<qint64>("pausedAtMs"); // -1: running
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<double>("progress");
        QTest::newRow("zero duration") << 0LL << -1LL << 0LL << 1.0;
        QTest::newRow("halfway") << 5000LL << -1LL << 2500LL << 0.5;
        // Paused at 2500 of 5000 ms, the fraction stays 0.5 although now is 60000 ms.
        QTest::newRow("paused keeps its fraction however late") << 5000LL << 2500LL << 60'000LL << 0.5;
        QTest::newRow("before start") << 5000LL << -1LL << -100LL << 0.0;
        QTest::newRow("past end") << 5000LL << -1LL << 9000LL << 1.0;
    }

    void timerProgress()
    {
        QFETCH(qint64, durationMs);
        QFETCH(qint64, pausedAtMs);
        QFETCH(qint64, nowMs);
        QFETCH(double, progress);
        // The timer starts at zero, so nowMs is also the time elapsed.
        NoticeDismissTimer timer{std::chrono::milliseconds(durationMs), Duration::zero(), std::nullopt};
        if (pausedAtMs >= 0)
            timer.pause(std::chrono::milliseconds(pausedAtMs));
        QCOMPARE(timer.progress(std::chrono::milliseconds(nowMs)), progress);
    }

    void pauseKeepsFirstInstant()
    {
        NoticeDismissTimer timer{5s, 0s, std::nullopt};
        timer.pause(1s);
        // A second pause must not move the instant: taking 3 s would make the fraction jump from
        // 0.2 to 0.6.
        timer.pause(3s);
        QCOMPARE(timer.pausedAt.value(), Duration(1s));
        QVERIFY(timer.isPaused());
    }

    void timelineProgress()
    {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        NoticeTimeline line{1, start, 4.0, std::nullopt};
        QCOMPARE(line.progress(start.addMSecs(1000)), 0.25);
        QCOMPARE(line.progress(start.addSecs(-5)), 0.0); // start in the future
        NoticeTimeline zero{1, start, 0.0, std::nullopt};
        QCOMPARE(zero.progress(start), 1.0);
        NoticeTimeline frozen = line;
        // A paused progress of 0.0 is a value, not the lack of one: 3 s into 4 s would otherwise
        // give 0.75.
        frozen.pausedProgress = 0.0;
        QCOMPARE(frozen.progress(start.addSecs(3)), 0.0);
        QVERIFY(!(frozen == line)); // none against 0 differ
    }
};

QTEST_GUILESS_MAIN(tst_NoticeTiming)
#include "tst_NoticeTiming.moc"
