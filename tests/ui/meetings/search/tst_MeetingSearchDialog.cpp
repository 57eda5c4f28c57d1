// Closing the search dialog after a full-text lookup, over a real library and its index.

#include "../../../meetings/library/LibraryFixture.h"

#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/meetings/search/MeetingSearchDialog.h"
#include "ui/meetings/search/MeetingSearchModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

struct DialogFixture : LibraryFixture {
    std::unique_ptr<MeetingsLibrary> library = std::make_unique<MeetingsLibrary>(*store, *people, clock);
    MeetingFolderStore folderStore{root() + QStringLiteral("/folders.json"), clock};
    MeetingFolderLibrary folders{folderStore};
    MeetingsNavigator navigator;
    ManualClock dialogClock;

    DialogFixture()
    {
        // "budget" only in the transcript: the hit comes from the full-text lookup.
        addMeeting(readyRecord(QStringLiteral("Design sync")),
                   transcriptJson({{QStringLiteral("S0"), QStringLiteral("The illustrations went over budget.")}}));
        QSignalSpy indexed(library.get(), &MeetingsLibrary::indexingFinished);
        QCoro::waitFor(library->refresh());
        QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0, 10000);
        QCoro::waitFor(folders.load());
    }
    MeetingSearchModel::Services services() { return {*library, folders, navigator, dialogClock, nullptr, {}, {}, QTimeZone::utc()}; }
    void lookUp(MeetingSearchModel &model, const QString &query)
    {
        model.setQuery(query);
        dialogClock.advance(MeetingSearchModel::kDebounce);
        QTRY_VERIFY(!model.isLookingUp());
        QVERIFY(!library->searchMatches().isEmpty());
    }
};

} // namespace

class tst_MeetingSearchDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void closingAfterAFullTextHitClearsWithoutRedrawing()
    {
        DialogFixture f;
        auto *window = new QWidget;
        auto *dialog = new MeetingSearchDialog(f.services(), {}, [] {}, window);
        window->show();
        f.lookUp(dialog->model(), QStringLiteral("budget"));
        // The window goes with the dialog in it, as when the application quits.
        delete window;
        QVERIFY(f.library->searchMatches().isEmpty());
    }

    void aModelOutlivingItsLibraryHasNothingToClear()
    {
        DialogFixture f;
        MeetingSearchModel model(f.services(), {}, [] {});
        f.lookUp(model, QStringLiteral("budget"));
        f.library.reset();
        model.clearLibrarySearch();
    }
};

QTEST_MAIN(tst_MeetingSearchDialog)
#include "tst_MeetingSearchDialog.moc"
