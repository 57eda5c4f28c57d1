// The setup card's rules: the stored skipped steps, the checklist derived from the setup state,
// and the card's phases with what each transition asks of the card.

#include "core/AppDefaults.h"
#include "core/FileSizeText.h"
#include "meetings/feature/MeetingsSetupChecklist.h"

#include <QtTest>

using namespace qh;
using Step = MeetingsSetupChecklist::Step;
using State = MeetingsSetupChecklist::State;
using Choices = MeetingsSetupChecklist::Choices;
using SA = MeetingsSetup::SystemAudio;
using Cal = MeetingsSetup::Calendar;
using Models = MeetingsSetup::Models;
using Machine = MeetingsSetupCardMachine;

Q_DECLARE_METATYPE(MeetingsSetupChecklist::State)
Q_DECLARE_METATYPE(MeetingsSetup::Models)

class tst_MeetingsSetupChecklist : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void skippedStepsText()
    {
        const QSet<Step> read = MeetingsSetupChecklist::skippedSteps(QStringLiteral("hearOthers,,tour,bogus,hearOthers"));
        QCOMPARE(read, (QSet<Step>{Step::HearOthers, Step::Tour}));
        QCOMPARE(MeetingsSetupChecklist::skippedText(read), QStringLiteral("hearOthers,tour"));
        QCOMPARE(MeetingsSetupChecklist::skippedText({Step::Calendar, Step::HearOthers}), QStringLiteral("hearOthers,calendar"));
        QCOMPARE(MeetingsSetupChecklist::skippedText({}), QString());

        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("prefs.conf")), QStringLiteral("Tests"));
        MeetingsSetupChecklist::setSkipped(defaults, Step::Transcription, true);
        MeetingsSetupChecklist::setSkipped(defaults, Step::HearOthers, true);
        MeetingsSetupChecklist::setSkipped(defaults, Step::Tour, true);
        QCOMPARE(defaults.value(MeetingsSetupChecklist::skippedStepsKey).toString(), QStringLiteral("hearOthers,transcription"));
        MeetingsSetupChecklist::setSkipped(defaults, Step::HearOthers, false);
        const Choices c = MeetingsSetupChecklist::readChoices(defaults, false);
        QCOMPARE(c.skipped, (QSet<Step>{Step::Transcription, Step::Tour}));
        QVERIFY(c.tourSkipped);
    }

    // A tour entry in the stored list (an older way of recording the skip) is undone with it.
    void undoingTheTourSkipClearsEveryRecordOfIt()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("prefs.conf")), QStringLiteral("Tests"));
        defaults.setValue(MeetingsSetupChecklist::skippedStepsKey, QStringLiteral("transcription,tour"));
        defaults.setValue(MeetingsSetupChecklist::tourSkippedKey, true);
        MeetingsSetupChecklist::setSkipped(defaults, Step::Tour, false);
        const Choices c = MeetingsSetupChecklist::readChoices(defaults, false);
        QCOMPARE(c.skipped, (QSet<Step>{Step::Transcription}));
        QVERIFY(!c.tourSkipped);
        const auto list = MeetingsSetupChecklist::derive(SA::Needed, Models::missing(0), Cal::NotConnected, c);
        QCOMPARE(list.states.value(Step::Tour), State::pending());
    }

    void steps_data()
    {
        QTest::addColumn<SA>("systemAudio");
        QTest::addColumn<Models>("models");
        QTest::addColumn<Cal>("calendar");
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<int>("tourVersion");
        QTest::addColumn<bool>("hasMeetings");
        QTest::addColumn<State>("hearOthers");
        QTest::addColumn<State>("transcription");
        QTest::addColumn<State>("calendarStep");
        QTest::addColumn<State>("tour");

        QTest::newRow("fresh") << SA::Needed << Models{} << Cal::NotConnected << "" << 0 << false << State::pending()
                               << State::working() << State::pending() << State::pending();
        QTest::newRow("all done") << SA::Confirmed << Models::ready() << Cal::Connected << "" << 1 << false << State::done()
                                  << State::done() << State::done() << State::done();
        QTest::newRow("problems") << SA::Unavailable << Models::failedDownload() << Cal::Denied << "" << 0 << false
                                  << State::problem(MeetingsSetupChecklist::problemText(SA::Unavailable))
                                  << State::problem(MeetingsSetupChecklist::problemText(Models::failedDownload())) << State::pending()
                                  << State::pending();
        QTest::newRow("not heard, no space") << SA::NotConfirmed << Models::failedSpace(2'000'000) << Cal::Denied << "" << 0 << false
                                             << State::problem(MeetingsSetupChecklist::problemText(SA::NotConfirmed))
                                             << State::problem(MeetingsSetupChecklist::problemText(Models::failedSpace(2'000'000)))
                                             << State::pending() << State::pending();
        QTest::newRow("problems skipped") << SA::NotConfirmed << Models::failedSpace(10) << Cal::Skipped
                                          << "hearOthers,transcription,tour" << 0 << false << State::skipped()
                                          << State::skipped() << State::skipped() << State::skipped();
        QTest::newRow("checking, requesting") << SA::Checking << Models::missing(5) << Cal::Requesting << "" << 0 << true
                                              << State::working() << State::pending() << State::working() << State::done();
        QTest::newRow("download at zero") << SA::Needed << Models::downloading({0, 1}) << Cal::NotConnected << "" << 0 << false
                                          << State::pending() << State::working(QStringLiteral("0%")) << State::pending()
                                          << State::pending();
        QTest::newRow("download past its total") << SA::Needed << Models::downloading({7, 5}) << Cal::NotConnected << "" << 0
                                                 << false << State::pending() << State::working(QStringLiteral("100%"))
                                                 << State::pending() << State::pending();
        QTest::newRow("download under way") << SA::Needed << Models::downloading({45, 100}) << Cal::NotConnected << "" << 0
                                            << false << State::pending() << State::working(QStringLiteral("45%"))
                                            << State::pending() << State::pending();
        QTest::newRow("calendar ignores the stored set") << SA::Needed << Models{} << Cal::NotConnected << "calendar" << 0
                                                         << false << State::pending() << State::working() << State::pending()
                                                         << State::pending();
    }
    // A step in trouble says what failed and what to do: offline, the models' download stops
    // with no file named (kind DownloadFailed), and the row must not be a bare warning sign.
    // The download's percentage takes the locale's own pattern, not a number and a sign.
    void percentFollowsTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("45%");
        QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << QStringLiteral("45\u00A0%");
        QTest::newRow("Turkish") << QLocale(QLocale::Turkish, QLocale::Turkey) << QStringLiteral("%45");
        QTest::newRow("C, read as English") << QLocale::c() << QStringLiteral("45%");
    }
    void percentFollowsTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QLocale::setDefault(locale);
        const QString said = MeetingsSetupChecklist::percentText({45, 100});
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(said, text);
    }

    void problemsSayWhatFailedAndWhatToDo()
    {
        const QString offline =
            MeetingsSetupChecklist::problemText(Models::failedDownload(ModelDownloadCause::Offline));
        QVERIFY(offline.contains(QStringLiteral("offline")));
        QVERIFY(offline.contains(QStringLiteral("Connect")));
        QVERIFY(MeetingsSetupChecklist::problemText(Models::failedDownload()).contains(QStringLiteral("download")));
        QVERIFY(MeetingsSetupChecklist::problemText(Models::failedSpace(2'000'000)).contains(fileSizeText(2'000'000)));
        QVERIFY(MeetingsSetupChecklist::problemText(SA::NotConfirmed) != MeetingsSetupChecklist::problemText(SA::Unavailable));
    }

    void steps()
    {
        QFETCH(SA, systemAudio);
        QFETCH(Models, models);
        QFETCH(Cal, calendar);
        QFETCH(QString, skipped);
        QFETCH(int, tourVersion);
        QFETCH(bool, hasMeetings);
        Choices choices;
        choices.skipped = MeetingsSetupChecklist::skippedSteps(skipped);
        choices.tourVersion = tourVersion;
        choices.hasMeetings = hasMeetings;
        const auto list = MeetingsSetupChecklist::derive(systemAudio, models, calendar, choices);
        QTEST(list.states.value(Step::HearOthers), "hearOthers");
        QTEST(list.states.value(Step::Transcription), "transcription");
        QTEST(list.states.value(Step::Calendar), "calendarStep");
        QTEST(list.states.value(Step::Tour), "tour");
    }

    void completeness()
    {
        MeetingsSetupChecklist list;
        QCOMPARE(list.progress(), 0.0);
        list.states = {{Step::HearOthers, State::done()}, {Step::Transcription, State::done()}, {Step::Calendar, State::skipped()}};
        QCOMPARE(list.progress(), 0.75);
        QVERIFY(!list.isComplete()); // the tour has no entry
        list.states[Step::Tour] = State::working();
        QVERIFY(!list.isComplete());
        list.states[Step::Tour] = State::done();
        QVERIFY(list.isComplete());
        QCOMPARE(list.progress(), 1.0);
    }

    void engagement()
    {
        QVERIFY(!MeetingsSetupChecklist::isEngaged(Cal::NotConnected, Choices{}));
        QVERIFY(MeetingsSetupChecklist::isEngaged(Cal::Skipped, Choices{}));
        Choices c;
        c.hasMeetings = true;
        QVERIFY(MeetingsSetupChecklist::isEngaged(Cal::NotConnected, c));
        c = Choices{};
        c.tourSkipped = true;
        QVERIFY(MeetingsSetupChecklist::isEngaged(Cal::NotConnected, c));
    }

    // Explore, checklist with an open step, celebration and collapse; the quiet retirements.
    void cardPhases()
    {
        QCOMPARE(Machine::create(true, true).phase, Machine::Phase::Hidden);

        Machine m = Machine::create(false, false);
        QCOMPARE(m.phase, Machine::Phase::Explore);
        QCOMPARE(m.update(false, false), Machine::Effect::None);
        m.engage();
        QCOMPARE(m.phase, Machine::Phase::Checklist);
        QCOMPARE(m.update(false, false), Machine::Effect::None);
        QVERIFY(m.showedOpenStep);
        QCOMPARE(m.update(true, false), Machine::Effect::Celebrate);
        QCOMPARE(m.phase, Machine::Phase::Celebrating);
        m.engage();
        m.finishCollapse();
        QCOMPARE(m.phase, Machine::Phase::Celebrating);
        QCOMPARE(m.update(false, false), Machine::Effect::None);
        m.finishCelebration();
        QCOMPARE(m.phase, Machine::Phase::Collapsing);
        m.finishCollapse();
        QCOMPARE(m.phase, Machine::Phase::Hidden);
        m.engage();
        QCOMPARE(m.phase, Machine::Phase::Hidden);

        // Complete when first shown: retired, no celebration.
        Machine first = Machine::create(false, true);
        QCOMPARE(first.update(true, false), Machine::Effect::Retire);
        QVERIFY(!first.showedOpenStep);
        QCOMPARE(first.phase, Machine::Phase::Hidden);

        // Reduce motion: the last step retires at once.
        Machine quiet = Machine::create(false, true);
        quiet.update(false, true);
        QCOMPARE(quiet.update(true, true), Machine::Effect::Retire);
        QVERIFY(quiet.showedOpenStep);

        // An explore card whose checklist completes retires.
        Machine explore = Machine::create(false, false);
        QCOMPARE(explore.update(true, false), Machine::Effect::Retire);
        QCOMPARE(explore.phase, Machine::Phase::Hidden);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingsSetupChecklist)
#include "tst_MeetingsSetupChecklist.moc"
