#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/mynotes/LiveNotesTab.h"
#include "ui/meetings/mynotes/MyNotesEditor.h"
#include "ui/meetings/page/MeetingComposer.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/meetings/page/MeetingTitleField.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHChip.h"
#include "ui/meetings/pagetabs/MeetingPageScreens.h"
#include "ui/meetings/tasks/MeetingTasksScreens.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QTest>

#include <memory>

using namespace qh;

// The catalogue's meeting pages are the application's: a finished meeting's page has its
// questions (as every page has while the AI service is in reach), a page still processing not;
// the page of the meeting being recorded is live, as the application's is.
class tst_MeetingPageScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> build(const QString &screen, ManualClock &clock)
    {
        ScreenCatalogue catalogue;
        registerMeetingPageScreens(catalogue);
        registerMeetingTasksScreens(catalogue);
        const Screen *found = catalogue.find(screen);
        if (!found)
            return nullptr;
        ScreenContext context(AppAppearance::light, false, clock);
        return std::unique_ptr<QWidget>(found->build(context));
    }

private Q_SLOTS:
    void theComposerSaysWhatTheApplicationSays_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("summary") << "meeting-page-summary" << "Ask anything";
        QTest::newRow("tasks, narrow") << "meeting-page-tasks-narrow" << "Ask anything";
        QTest::newRow("tasks tab") << "meeting-tasks-tab" << "Ask anything";
        QTest::newRow("tasks tab, reading") << "meeting-tasks-tab-reading" << "Ask anything";
        QTest::newRow("processing") << "meeting-page-processing" << "Questions open when the transcript is ready";
        QTest::newRow("recording") << "meeting-page-live"
                                   << "Ask anything";
    }
    void theComposerSaysWhatTheApplicationSays()
    {
        QFETCH(QString, screen);
        QFETCH(QString, placeholder);
        ManualClock clock(ScreenContext::fixedNow());
        const std::unique_ptr<QWidget> top = build(screen, clock);
        QVERIFY(top);
        auto *page = top->findChild<MeetingPageView *>();
        QVERIFY(page);
        QVERIFY(page->composer());
        QTRY_COMPARE(page->composer()->field()->placeholder(), placeholder);
    }

    // Beside the meeting's date stands its folder chip, as on the application's page, naming
    // the folder the meeting is filed in.
    void thePageShowsTheMeetingsFolderChip_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("summary") << "meeting-page-summary";
        QTest::newRow("transcript, narrow") << "meeting-page-transcript-narrow";
        QTest::newRow("recording") << "meeting-page-live";
    }
    void thePageShowsTheMeetingsFolderChip()
    {
        QFETCH(QString, screen);
        ManualClock clock(ScreenContext::fixedNow());
        const std::unique_ptr<QWidget> top = build(screen, clock);
        QVERIFY(top);
        auto *pills = top->findChild<MeetingPillsRow *>();
        QVERIFY(pills);
        auto *chip = pills->findChild<QHChip *>();
        QVERIFY(chip);
        QCOMPARE(chip->accessibleName(), QStringLiteral("Change folders (Launches)"));
    }

    void theLivePageShowsTheNotepadsNotes()
    {
        ManualClock clock(ScreenContext::fixedNow());
        const std::unique_ptr<QWidget> top = build(QStringLiteral("meeting-page-live"), clock);
        QVERIFY(top);
        auto *page = top->findChild<MeetingPageView *>();
        QVERIFY(page);
        QVERIFY(page->model().isLive());
        QCOMPARE(page->model().currentTab(), MeetingPageTab::Thoughts);
        QVERIFY(qobject_cast<LiveNotesTab *>(page->tabContent()));
        QVERIFY(!page->findChild<MyNotesEditor *>());
    }

    // Choosing the Transcript tab of the meeting being recorded asks for the live end once the
    // transcript is the page's content: the request scrolls the transcript, not the notes.
    void theLiveTranscriptIsAskedForItsEndOnceItShows()
    {
        ManualClock clock(ScreenContext::fixedNow());
        const std::unique_ptr<QWidget> top = build(QStringLiteral("meeting-page-live"), clock);
        QVERIFY(top);
        auto *page = top->findChild<MeetingPageView *>();
        QVERIFY(page && page->model().isLive());
        std::optional<MeetingPageTab> tabAsked;
        QWidget *contentAsked = nullptr;
        connect(&page->model(), &MeetingPageModel::liveScrollRequested, this, [&] {
            tabAsked = page->model().currentTab();
            contentAsked = page->tabContent();
        });
        page->tabRow()->setSelection(QVariant::fromValue(int(MeetingPageTab::Transcript)));
        QTRY_VERIFY(tabAsked);
        QCOMPARE(*tabAsked, MeetingPageTab::Transcript);
        QVERIFY(contentAsked && contentAsked == page->tabContent());
        QVERIFY(!qobject_cast<LiveNotesTab *>(contentAsked));
    }

    // On the meeting being recorded the way to the live end comes first: scrolled away from
    // the end, only "Jump to Bottom" shows, even with a way back to the summary; back at the
    // end, the way back shows again. The button drawn is the one the page decided.
    void scrolledAwayFromTheLiveEndOnlyTheJumpShows()
    {
        ManualClock clock(ScreenContext::fixedNow());
        const std::unique_ptr<QWidget> top = build(QStringLiteral("meeting-page-live"), clock);
        QVERIFY(top);
        auto *page = top->findChild<MeetingPageView *>();
        QVERIFY(page && page->model().isLive());
        MeetingPageModel &model = page->model();
        model.citeFrom(MeetingPageTab::Summary, QStringLiteral("block-1"), QStringLiteral("m0"));
        QCOMPARE(model.currentTab(), MeetingPageTab::Transcript);
        const struct {
            bool nearBottom;
            MeetingPageModel::NavigationButton button;
            const char *title;
        } cases[] = {
            {false, MeetingPageModel::NavigationButton::jumpToBottom, "Jump to Bottom"},
            {true, MeetingPageModel::NavigationButton::backToSummary, "Back to Summary"},
        };
        for (const auto &c : cases) {
            model.setNearBottom(c.nearBottom);
            QCOMPARE(model.navigationButton(), c.button);
            QTRY_VERIFY(page->navigationButton());
            QCOMPARE(page->navigationButton()->text(), QString::fromLatin1(c.title));
        }
    }
};

QTEST_MAIN(tst_MeetingPageScreens)
#include "tst_MeetingPageScreens.moc"
