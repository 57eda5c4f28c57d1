// The next meeting: which calendar event is next, its countdown text, and when the model
// follows the calendar (both settings on and calendar access) over a manual clock.

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/calendar/MeetingCalendar.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/calendar/NextMeeting.h"

#include <QCoroSignal>
#include <QScopeGuard>
#include <QtTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

const QTimeZone kZone(3600); // a fixed zone, so that days do not depend on the machine

QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2027, 3, day), QTime(hour, minute), kZone);
}

MeetingCalendarEvent meeting(const QString &id, const QDateTime &start, const QDateTime &end, bool link = true)
{
    MeetingCalendarEvent e;
    e.identifier = id;
    e.title = id;
    e.start = start;
    e.end = end;
    if (link)
        e.link = QUrl(QStringLiteral("https://meet.example.com/") + id);
    return e;
}

class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

class FakeSource final : public MeetingEventSource {
public:
    QList<MeetingCalendarEvent> events;
    int reads = 0;
    Gate *gate = nullptr; // when set, answers only once it opens

    QCoro::Task<QList<MeetingCalendarEvent>> currentEvents(QDateTime) override
    {
        ++reads;
        const QList<MeetingCalendarEvent> answer = events;
        if (gate)
            co_await qCoro(gate, &Gate::opened);
        co_return answer;
    }
};

} // namespace

class tst_NextMeeting : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<MeetingPreferences> m_preferences;
    std::unique_ptr<ManualClock> m_clock;
    FakeSource m_source;
    bool m_access = true;

    std::unique_ptr<NextMeeting> makeModel()
    {
        return std::make_unique<NextMeeting>(*m_preferences, m_source, [this] { return m_access; }, *m_clock, kZone);
    }

private Q_SLOTS:
    void init()
    {
        // The last test's settings go before their folder: saving on the way out would make it again.
        m_preferences.reset();
        m_defaults.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("prefs.conf")), QStringLiteral("Tests"));
        m_preferences = std::make_unique<MeetingPreferences>(*m_defaults);
        m_preferences->setCalendarEnabled(true);
        m_clock = std::make_unique<ManualClock>(at(10, 9, 0));
        m_source = FakeSource{};
        m_access = true;
    }

    void pick_data()
    {
        QTest::addColumn<QList<MeetingCalendarEvent>>("events");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected"); // empty: none

        QTest::newRow("begun yesterday, still running")
            << QList{meeting("late", at(9, 23, 30), at(10, 0, 30))} << at(10, 0, 10) << "late";
        QTest::newRow("tomorrow morning within 12 hours")
            << QList{meeting("tomorrow", at(11, 8, 0), at(11, 9, 0))} << at(10, 22, 0) << "";
        QTest::newRow("equal starts: source order")
            << QList{meeting("first", at(10, 10, 0), at(10, 11, 0)), meeting("second", at(10, 10, 0), at(10, 10, 30))}
            << at(10, 9, 0) << "first";
        QTest::newRow("earliest start wins")
            << QList{meeting("later", at(10, 11, 0), at(10, 12, 0)), meeting("sooner", at(10, 10, 0), at(10, 11, 0))}
            << at(10, 9, 0) << "sooner";
        QTest::newRow("no meeting address, even alone")
            << QList{meeting("plain", at(10, 10, 0), at(10, 11, 0), false)} << at(10, 9, 0) << "";
        QTest::newRow("ended at now")
            << QList{meeting("over", at(10, 8, 0), at(10, 9, 0)), meeting("next", at(10, 15, 0), at(10, 16, 0))}
            << at(10, 9, 0) << "next";
        QTest::newRow("running beats upcoming")
            << QList{meeting("upcoming", at(10, 9, 30), at(10, 10, 0)), meeting("running", at(10, 8, 30), at(10, 9, 30))}
            << at(10, 9, 0) << "running";
        QTest::newRow("beyond 12 hours") << QList{meeting("far", at(10, 23, 0), at(10, 23, 30))} << at(10, 9, 0) << "";
        QTest::newRow("none") << QList<MeetingCalendarEvent>{} << at(10, 9, 0) << "";
    }
    void pick()
    {
        QFETCH(QList<MeetingCalendarEvent>, events);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        const auto next = NextMeeting::nextEvent(events, now, kZone);
        QCOMPARE(next ? next->identifier : QString(), expected);
    }

    void countdown_data()
    {
        QTest::addColumn<int>("secondsToStart");
        QTest::addColumn<QString>("text");
        QTest::newRow("30 s before") << 30 << "now";
        QTest::newRow("60 s before") << 60 << "now";
        QTest::newRow("61 s before") << 61 << "in 2 min";
        QTest::newRow("3540 s") << 3540 << "in 59 min";
        QTest::newRow("3570 s") << 3570 << "in 1 h";
        QTest::newRow("7199 s") << 7199 << "in 1 h";
        QTest::newRow("7200 s") << 7200 << "in 2 h";
        QTest::newRow("10 min after the start") << -600 << "now";
    }
    void countdown()
    {
        QFETCH(int, secondsToStart);
        QFETCH(QString, text);
        const QDateTime now = at(10, 9, 0);
        QCOMPARE(nextMeetingCountdownText(now.addSecs(secondsToStart), now), text);
    }

    // Both settings and access make it follow the calendar each minute; turning the display off
    // clears it at once, and on again picks at once.
    void followsTheSettings()
    {
        m_source.events = {meeting("standup", at(10, 9, 30), at(10, 9, 45))};
        auto model = makeModel();
        QSignalSpy changed(model.get(), &NextMeeting::eventChanged);
        QVERIFY(model->isActive());
        QCOMPARE(model->event()->identifier, QStringLiteral("standup"));

        m_source.events.prepend(meeting("urgent", at(10, 9, 10), at(10, 9, 20)));
        m_clock->advance(59s);
        QCOMPARE(model->event()->identifier, QStringLiteral("standup"));
        m_clock->advance(1s);
        QCOMPARE(model->event()->identifier, QStringLiteral("urgent"));
        const int reads = m_source.reads;
        m_clock->advance(60s);
        QCOMPARE(m_source.reads, reads + 1);
        QCOMPARE(changed.count(), 1); // an unchanged pick publishes nothing

        m_preferences->setShowsNextMeeting(false);
        QVERIFY(!model->isActive());
        QVERIFY(!model->event());
        m_clock->advance(300s);
        QCOMPARE(m_source.reads, reads + 1); // no timer while off

        m_preferences->setNotesLanguage(QStringLiteral("de")); // another setting: still off
        QVERIFY(!model->isActive());
        m_preferences->setShowsNextMeeting(true);
        QCOMPARE(model->event()->identifier, QStringLiteral("urgent"));

        m_preferences->setCalendarEnabled(false);
        QVERIFY(!model->event());
    }

    // Without a zone of its own "today" is the system's at each pick, also after it changed.
    void todayFollowsAChangedSystemZone()
    {
        const QByteArray saved = qgetenv("TZ");
        const auto restore = qScopeGuard([&] { saved.isNull() ? qunsetenv("TZ") : qputenv("TZ", saved); });
        qputenv("TZ", "Asia/Tokyo");
        // 11.5 hours ahead: 08:30 tomorrow in Tokyo, 15:30 today in Los Angeles.
        const QDateTime now(QDate(2027, 3, 10), QTime(12, 0), QTimeZone::utc());
        m_clock = std::make_unique<ManualClock>(now);
        m_source.events = {meeting("evening", now.addSecs(41400), now.addSecs(43200))};
        NextMeeting model(
            *m_preferences, m_source, [] { return true; }, *m_clock);
        QVERIFY(!model.event());
        qputenv("TZ", "America/Los_Angeles");
        m_clock->advance(60s);
        QVERIFY(model.event());
        QCOMPARE(model.event()->identifier, QStringLiteral("evening"));
    }

    // Without calendar access nothing is read; access alone arriving later waits for a setting.
    void needsCalendarAccess()
    {
        m_access = false;
        m_source.events = {meeting("standup", at(10, 9, 30), at(10, 9, 45))};
        auto model = makeModel();
        QVERIFY(!model->isActive());
        m_clock->advance(120s);
        QCOMPARE(m_source.reads, 0);
        QVERIFY(!model->event());

        m_access = true;
        m_preferences->setShowsNextMeeting(false);
        m_preferences->setShowsNextMeeting(true);
        QCOMPARE(model->event()->identifier, QStringLiteral("standup"));
    }

    // A pick still reading when the display is turned off is not applied afterwards.
    void lateAnswerAfterSwitchingOff()
    {
        m_source.events = {meeting("standup", at(10, 9, 30), at(10, 9, 45))};
        Gate gate;
        m_source.gate = &gate;
        auto model = makeModel();
        QVERIFY(!model->event());
        m_preferences->setShowsNextMeeting(false);
        Q_EMIT gate.opened();
        QCoreApplication::processEvents();
        QVERIFY(!model->event());
        QVERIFY(!model->isActive());
    }
};

QTEST_GUILESS_MAIN(tst_NextMeeting)
#include "tst_NextMeeting.moc"
