#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/page/MeetingComposer.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/meetings/pagetabs/MeetingPageScreens.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QTest>

#include <memory>

using namespace qh;

// The catalogue's meeting pages are the application's: a finished meeting's page has its
// questions (as every page has while the AI service is in reach), a page still processing not.
class tst_MeetingPageScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theComposerSaysWhatTheApplicationSays_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("summary") << "meeting-page-summary" << "Ask anything";
        QTest::newRow("tasks, narrow") << "meeting-page-tasks-narrow" << "Ask anything";
        QTest::newRow("processing") << "meeting-page-processing" << "Questions open when the transcript is ready";
    }
    void theComposerSaysWhatTheApplicationSays()
    {
        QFETCH(QString, screen);
        QFETCH(QString, placeholder);
        ScreenCatalogue catalogue;
        registerMeetingPageScreens(catalogue);
        const Screen *found = catalogue.find(screen);
        QVERIFY(found);
        ManualClock clock(ScreenContext::fixedNow());
        ScreenContext context(AppAppearance::light, false, clock);
        const std::unique_ptr<QWidget> top(found->build(context));
        auto *page = top->findChild<MeetingPageView *>();
        QVERIFY(page);
        QVERIFY(page->composer());
        QTRY_COMPARE(page->composer()->field()->placeholder(), placeholder);
    }
};

QTEST_MAIN(tst_MeetingPageScreens)
#include "tst_MeetingPageScreens.moc"
