// The sidebar setup card's machine over a real setup state, stored flags in a temporary
// settings file, and a manual clock for the celebration.

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/MeetingsSetup.h"
#include "shell/InteractiveTourController.h"
#include "ui/meetings/setup/MeetingsSetupCardModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using Step = MeetingsSetupChecklist::Step;
using Phase = MeetingsSetupCardMachine::Phase;
using Kind = MeetingsSetupChecklist::State::Kind;

// Needed for the QList<Step> column of skipCodec_data(), as QTest keeps its values in variants.
Q_DECLARE_METATYPE(qh::MeetingsSetupChecklist::Step)

namespace {

// Each member is built from those above it: the settings file lies in the directory, the
// preferences use the settings, and the card uses the setup. Destruction runs the other way, so
// the card goes first and the directory is removed after the settings that write into it.
struct CardFixture {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("Tests")};
    MeetingPreferences preferences{defaults};
    ManualClock clock;
    bool meetings = false;
    std::unique_ptr<MeetingsSetup> setup;
    std::unique_ptr<MeetingsSetupCardModel> card;

    CardFixture()
    {
        MeetingFeatureSetupDependencies d;
        // Always finds 2,000,000 bytes missing, so the transcription step is pending once the
        // models have been read. It finishes without suspending, which lets the tests look at the
        // result right after appear() without running an event loop.
        d.missingModelBytes = []() -> QCoro::Task<int64_t> { co_return 2'000'000; };
        setup = std::make_unique<MeetingsSetup>(preferences, d, defaults);
        card = std::make_unique<MeetingsSetupCardModel>(
            MeetingsSetupCardModel::Services{*setup, defaults, clock, [this] { return meetings; }});
    }
    // Skips the steps in their listed order and leaves out the one given. With std::nullopt all of
    // them are skipped, because a step never equals an empty optional.
    void skipAllBut(std::optional<Step> left)
    {
        for (Step s : MeetingsSetupChecklist::allSteps) {
            if (s != left)
                card->skip(s);
        }
    }
    // The raw text as written to the settings, so the tests check the stored form and not only
    // what the card makes of it.
    QString stored() const { return defaults.value(MeetingsSetupChecklist::skippedStepsKey).toString(); }
};

} // namespace

class tst_MeetingsSetupCardModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstLaunchExploresThenEngages()
    {
        CardFixture f;
        f.card->appear();
        QCOMPARE(f.card->phase(), Phase::Explore);
        // The appearance read the models: the transcription step waits for its download.
        QCOMPARE(f.card->checklist().states.value(Step::Transcription).kind, Kind::Pending);
        f.card->lookAround();
        // Stored at once, so the next launch opens on the checklist even if no step was completed.
        QVERIFY(f.defaults.value(MeetingsSetupChecklist::engagedKey).toBool());
        QCOMPARE(f.card->phase(), Phase::Checklist);
    }

    void engagementWithoutLooking_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("a recorded meeting") << 0;
        QTest::newRow("calendar skipped") << 1;
        QTest::newRow("tour taken") << 2;
    }
    void engagementWithoutLooking()
    {
        QFETCH(int, how);
        CardFixture f;
        // Each way is prepared before appear(), which picks the first phase. None of them stores
        // the engaged flag, so the card has to work the engagement out by itself.
        if (how == 0)
            f.meetings = true;
        else if (how == 1)
            f.setup->skipCalendar();
        else
            f.defaults.setValue(InteractiveTourController::meetingsTourVersionKey, 1);
        f.card->appear();
        QCOMPARE(f.card->phase(), Phase::Checklist);
        // Skipping the calendar shows engagement but says nothing about the tour. The other two
        // ways, a recorded meeting and a stored tour version, count as the tour being done.
        if (how != 1)
            QCOMPARE(f.card->checklist().states.value(Step::Tour).kind, Kind::Done);
    }

    void celebratesThenFoldsAndRetires()
    {
        CardFixture f;
        f.defaults.setValue(MeetingsSetupChecklist::engagedKey, true);
        f.card->appear();
        // The spies start after the card has appeared, so they count only what completing the
        // steps sets off.
        QSignalSpy confetti(f.card.get(), &MeetingsSetupCardModel::celebrate);
        QSignalSpy folds(f.card.get(), &MeetingsSetupCardModel::foldRequested);
        QSignalSpy announced(f.card.get(), &MeetingsSetupCardModel::announce);
        f.skipAllBut(Step::Tour);
        QCOMPARE(f.card->phase(), Phase::Checklist);
        // Three of the four steps are skipped and a skipped step counts as progress: 3 / 4 = 0.75.
        QCOMPARE(f.card->checklist().progress(), 0.75);
        f.card->skip(Step::Tour);
        QCOMPARE(f.card->phase(), Phase::Celebrating);
        QCOMPARE(confetti.count(), 1);
        // The signal carries a number of at least 1, so zero is never sent with a celebration.
        QVERIFY(confetti.first().first().value<quint64>() >= 1);
        QVERIFY(f.card->isRetired());

        // One millisecond short of the pause. The next step brings it to exactly 3400 ms, which
        // pins the boundary: still celebrating at 3399, folding at 3400.
        f.clock.advance(3399ms);
        QCOMPARE(f.card->phase(), Phase::Celebrating);
        f.clock.advance(1ms);
        QCOMPARE(f.card->phase(), Phase::Collapsing);
        // The model only asks for the fold, once, and leaves the drawing to the view. It counts
        // the 400 ms to the hidden phase on its own clock, so it gets there with no view attached.
        QCOMPARE(folds.count(), 1);
        f.clock.advance(400ms);
        QCOMPARE(f.card->phase(), Phase::Hidden);
        QCOMPARE(announced.count(), 0);

        // Unskipping after retirement brings nothing back, now or after a relaunch.
        f.card->unskip(Step::Tour);
        QCOMPARE(f.card->phase(), Phase::Hidden);
        f.card->appear();
        QCOMPARE(f.card->phase(), Phase::Hidden);
    }

    void reducedMotionAnnouncesInstead()
    {
        CardFixture f;
        f.defaults.setValue(MeetingsSetupChecklist::engagedKey, true);
        f.card->setReduceMotion(true);
        f.card->appear();
        QSignalSpy confetti(f.card.get(), &MeetingsSetupCardModel::celebrate);
        QSignalSpy announced(f.card.get(), &MeetingsSetupCardModel::announce);
        // The last of the four skips completes the list. The card is hidden right away, with the
        // clock untouched, and the announcement is made once and not for each step.
        f.skipAllBut(std::nullopt);
        QCOMPARE(f.card->phase(), Phase::Hidden);
        QCOMPARE(confetti.count(), 0);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.first().first().toString(), QStringLiteral("All set!"));
        QVERIFY(f.card->isRetired());
    }

    void alreadyCompleteRetiresSilently()
    {
        CardFixture f;
        // Reduced motion is on because it would turn a celebration into an announcement. Neither
        // may come from a list that was complete before the card appeared.
        f.card->setReduceMotion(true);
        f.defaults.setValue(MeetingsSetupChecklist::skippedStepsKey, QStringLiteral("hearOthers,transcription"));
        f.defaults.setValue(MeetingsSetupChecklist::tourSkippedKey, true);
        f.setup->skipCalendar();
        // Waits for the reading to end, so the setup already knows its models when the card
        // appears and the result cannot arrive later as a change.
        QCoro::waitFor(f.setup->refreshModels());
        QSignalSpy confetti(f.card.get(), &MeetingsSetupCardModel::celebrate);
        QSignalSpy announced(f.card.get(), &MeetingsSetupCardModel::announce);
        f.card->appear();
        QCOMPARE(f.card->phase(), Phase::Hidden);
        QVERIFY(f.card->isRetired());
        // Neither count can be negative, so a sum of zero means that both signals stayed silent.
        QCOMPARE(confetti.count() + announced.count(), 0);
    }

    void skipCodec_data()
    {
        QTest::addColumn<QList<Step>>("skips");
        QTest::addColumn<QString>("stored");
        QTest::newRow("hear then transcribe") << QList<Step>{Step::HearOthers, Step::Transcription}
                                              << QStringLiteral("hearOthers,transcription");
        // Skipped the other way round but stored the same, so the text depends only on which steps
        // are skipped and not on when.
        QTest::newRow("transcribe then hear") << QList<Step>{Step::Transcription, Step::HearOthers}
                                              << QStringLiteral("hearOthers,transcription");
        // Skipping a step again adds nothing: the name is stored once, and a single unskip is
        // enough to remove it.
        QTest::newRow("twice") << QList<Step>{Step::Transcription, Step::Transcription} << QStringLiteral("transcription");
        // The tour and the calendar keep flags of their own.
        QTest::newRow("tour and calendar") << QList<Step>{Step::Tour, Step::Calendar} << QString();
    }
    void skipCodec()
    {
        QFETCH(QList<Step>, skips);
        QFETCH(QString, stored);
        CardFixture f;
        for (Step s : skips)
            f.card->skip(s);
        // The card never appeared in this test, so skipping has to write its text without that.
        // For the tour and the calendar nothing is written, and the missing value reads as an
        // empty string.
        QCOMPARE(f.stored(), stored);
    }

    void readsAndRewritesUntidyText()
    {
        CardFixture f;
        // Empty parts and the unknown name are passed over when reading, and the one valid name
        // between them still counts.
        f.defaults.setValue(MeetingsSetupChecklist::skippedStepsKey, QStringLiteral(",,bogus,transcription,"));
        QCoro::waitFor(f.setup->refreshModels());
        const auto list = f.card->checklist();
        QCOMPARE(list.states.value(Step::Transcription).kind, Kind::Skipped);
        QCOMPARE(list.states.value(Step::HearOthers).kind, Kind::Pending);
        f.card->skip(Step::HearOthers);
        // The next skip writes the whole text anew from the steps understood, so the stray commas
        // and the unknown name are gone.
        QCOMPARE(f.stored(), QStringLiteral("hearOthers,transcription"));
        f.card->unskip(Step::Transcription);
        QCOMPARE(f.stored(), QStringLiteral("hearOthers"));
    }

    void calendarSkipIsStoredAndRemoved()
    {
        CardFixture f;
        f.card->skip(Step::Calendar);
        // The skip goes to the calendar's own flag and also reaches the setup, which the card then
        // reads its state from. All three have to agree.
        QCOMPARE(f.defaults.value(MeetingsSetup::calendarSkippedKey).toBool(), true);
        QCOMPARE(f.setup->calendar(), MeetingsSetup::Calendar::Skipped);
        QCOMPARE(f.card->checklist().states.value(Step::Calendar).kind, Kind::Skipped);
        f.card->unskip(Step::Calendar);
        // Taking the skip back removes the key and does not store false, so the settings look as
        // if the calendar had never been skipped.
        QVERIFY(!f.defaults.contains(MeetingsSetup::calendarSkippedKey));
        QCOMPARE(f.setup->calendar(), MeetingsSetup::Calendar::NotConnected);
    }
};

// The model needs no widgets and can run without a GUI application. The card's views are tested
// apart, under QTEST_MAIN.
QTEST_GUILESS_MAIN(tst_MeetingsSetupCardModel)
#include "tst_MeetingsSetupCardModel.moc"
