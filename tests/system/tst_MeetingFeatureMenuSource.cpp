// The meetings feature as the tray menu reads it: the coordinator's four states, the clock, the
// next calendar meeting and the recent library; the menu's commands reach the coordinator or the
// feature; every change of the feature's shares tells the menu; a feature without a coordinator
// or a calendar, or one already gone, reports an idle, empty section instead of crashing.
#include "ui/tray/MeetingFeatureMenuSource.h"

#include "FakeMeetingFeature.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::menubar;
using namespace qh::test;
using State = MeetingsMenuSource::State;

class TestMeetingFeatureMenuSource : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both enums travel through the table as int; the test casts them back to their own types
    // before it uses them.
    void readsTheFeature_data()
    {
        QTest::addColumn<int>("recording");
        QTest::addColumn<int>("shown");
        QTest::newRow("idle") << int(MeetingRecordingState::Idle) << int(State::idle);
        QTest::newRow("recording") << int(MeetingRecordingState::Recording) << int(State::recording);
        QTest::newRow("paused") << int(MeetingRecordingState::Paused) << int(State::paused);
        QTest::newRow("finishing") << int(MeetingRecordingState::Finishing) << int(State::finishing);
    }

    void readsTheFeature()
    {
        QFETCH(int, recording);
        QFETCH(int, shown);
        FakeFeature feature;
        FakeCoordinator coordinator;
        FakeNext next;
        // The shares are set before the source is built and are declared before it, so they are in
        // place when it first looks and outlive it on the way out.
        feature.coordinatorShare = &coordinator;
        feature.nextShare = &next;
        coordinator.current = MeetingRecordingState(recording);
        coordinator.seconds = 3725;
        const QUuid id = QUuid::createUuid();
        feature.recent = {{id, QStringLiteral("Finance sync")}};
        const QDateTime start(QDate(2026, 3, 10), QTime(9, 30));
        // The end is 1800 seconds after the start, 10:00 here; the checks below cover title, start
        // and link.
        next.next = ShellMeetingEvent{QStringLiteral("Design review"), start, start.addSecs(1800),
                                      QUrl(QStringLiteral("https://meet.example.com/a"))};

        MeetingFeatureMenuSource source(&feature);
        QCOMPARE(source.state(), State(shown));
        QCOMPARE(source.recordedSeconds(), 3725.0);
        const auto upcoming = source.nextMeeting();
        // QVERIFY leaves the test when the optional is empty, so the dereferences below it are
        // never reached without a value.
        QVERIFY(upcoming);
        QCOMPARE(upcoming->title, QStringLiteral("Design review"));
        QCOMPARE(upcoming->start, start);
        QCOMPARE(upcoming->link, QUrl(QStringLiteral("https://meet.example.com/a")));
        const auto library = source.recentMeetings();
        QCOMPARE(library.size(), 1);
        QCOMPARE(library.first().id, id);
        QCOMPARE(library.first().title, QStringLiteral("Finance sync"));
    }

    // Each share the section shows tells the menu to read it again, and each command lands where
    // it acts.
    void followsChangesAndForwardsCommands()
    {
        FakeFeature feature;
        FakeCoordinator coordinator;
        FakeNext next;
        feature.coordinatorShare = &coordinator;
        feature.nextShare = &next;
        MeetingFeatureMenuSource source(&feature);
        // The spy starts after the source is built, so a signal sent during construction would not
        // be counted.
        QSignalSpy changed(&source, &MeetingsMenuSource::changed);
        Q_EMIT feature.recentMeetingsChanged();
        Q_EMIT coordinator.stateChanged();
        Q_EMIT coordinator.recordedSecondsChanged();
        Q_EMIT next.eventChanged();
        // Four signals must give four changes at once: no event loop runs in between, so the
        // source has to pass each one on directly and may not merge them.
        QCOMPARE(changed.count(), 4);

        const QUuid id = QUuid::createUuid();
        source.startNotes();
        source.pause();
        source.resume();
        source.stop();
        source.join(QUrl(QStringLiteral("https://meet.example.com/b")));
        source.showNotepad();
        source.openMeeting(id);
        // No id means the library's home rather than one meeting; the fake notes it as
        // "open:home".
        source.openMeeting(std::nullopt);
        QCOMPARE(coordinator.calls, (QStringList{"start", "pause", "resume", "stop", "join:https://meet.example.com/b"}));
        QCOMPARE(feature.calls, (QStringList{"notepad", "open:" + id.toString(QUuid::WithoutBraces), "open:home"}));
    }

    void withoutItsSharesReportsAnEmptySection()
    {
        // Held by pointer so that the test can destroy the feature while the source still refers
        // to it.
        auto feature = std::make_unique<FakeFeature>();
        feature->recent = {{QUuid::createUuid(), QStringLiteral("Finance sync")}};
        MeetingFeatureMenuSource source(feature.get());
        QCOMPARE(source.state(), State::idle);
        QCOMPARE(source.recordedSeconds(), 0.0);
        QVERIFY(!source.nextMeeting());
        // With no coordinator set these commands have nowhere to go and must simply return;
        // getting past them is the check.
        source.pause();
        source.stop();
        source.join(QUrl(QStringLiteral("https://meet.example.com/c")));
        // The recent list comes from the feature itself, so it is still there although the
        // coordinator and the next meeting are missing.
        QCOMPARE(source.recentMeetings().size(), 1);

        // From here the source has outlived its feature: reads must give the idle, empty answers
        // and commands must do nothing, instead of following the old pointer.
        feature.reset();
        QCOMPARE(source.state(), State::idle);
        QVERIFY(source.recentMeetings().isEmpty());
        source.openMeeting(std::nullopt);
        source.showNotepad();
    }
};

QTEST_MAIN(TestMeetingFeatureMenuSource)
#include "tst_MeetingFeatureMenuSource.moc"
