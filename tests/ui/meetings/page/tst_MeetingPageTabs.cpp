#include "PageFixture.h"

#include "meetings/document/MeetingSummaryDrafts.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/meetings/pagetabs/MeetingPageTabs.h"
#include "ui/meetings/summary/MeetingSummaryTab.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;

// The meeting's page with the tabs the application gives it.
class tst_MeetingPageTabs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An action item ticked on the Summary is a task the library saves; when that save fails the
    // tick goes back, and the page says why, as the task lists do.
    void aTickTheLibraryCannotSaveSaysSo()
    {
        PageFixture f(readyRecord(QStringLiteral("Weekly")), transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")}}),
                      notesJson(QStringLiteral("g"), {{QStringLiteral("Send the deck"), QString(), QString()}}));
        QSignalSpy indexed(&f.library, &MeetingsLibrary::indexingFinished);
        QCoro::waitFor(f.library.refresh());
        QTRY_VERIFY(indexed.count() > 0);
        QCOMPARE(f.library.tasks(f.id).size(), size_t(1));

        MeetingSummaryDrafts drafts;
        MeetingPageServices services = f.services();
        MeetingPageTabs::install(services, MeetingPageTabServices{f.library, drafts, *f.f.store});
        MeetingPageView view(*f.document, MeetingPageTab::Summary, services, f.pasteboard);
        auto *summary = view.findChild<MeetingSummaryTab *>();
        QVERIFY(summary);

        f.f.store->markReadOnly(f.id);
        Q_EMIT summary->actionToggleRequested(0, true);
        QCoro::waitFor(f.library.pendingWrites());
        QCOMPARE(f.library.taskSaveFailures(), 1);
        QVERIFY(!f.library.tasks(f.id).front().isDone);
        QTRY_VERIFY(f.toasts.current());
        QCOMPARE(f.toasts.current()->message, QStringLiteral("Couldn’t save the change to the task."));
        QCOMPARE(f.toasts.current()->kind, ToastCenter::Toast::Kind::error);
    }
};

QTEST_MAIN(tst_MeetingPageTabs)
#include "tst_MeetingPageTabs.moc"
