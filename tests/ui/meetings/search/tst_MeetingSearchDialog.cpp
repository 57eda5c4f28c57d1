// Closing the search dialog after a full-text lookup, over a real library and its index.

#include "../../../meetings/library/LibraryFixture.h"

#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/meetings/search/MeetingSearchDialog.h"
#include "ui/meetings/search/MeetingSearchModel.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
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
    MeetingSearchModel::Services services()
    {
        MeetingSearchModel::Services s{*library, folders, navigator, dialogClock, std::nullopt};
        s.zone = QTimeZone::utc();
        return s;
    }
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

    // Eight recent meetings overflow the card: the list scrolls, and the heading keeps its line.
    void aLongListScrollsWithItsHeadingWhole()
    {
        DialogFixture f;
        for (int i = 0; i < 7; ++i)
            f.addMeeting(readyRecord(QStringLiteral("Meeting %1").arg(i)), transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello.")}}));
        QCoro::waitFor(f.library->refresh());
        QWidget window;
        auto *dialog = new MeetingSearchDialog(f.services(), {}, [] {}, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(dialog->model().results().size(), size_t(8));
        QLabel *heading = nullptr;
        for (auto *label : dialog->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("Recent notes"))
                heading = label;
        QVERIFY(heading);
        QTRY_COMPARE(heading->height(), 34); // 8 above, a 20-point line, 6 below
        auto *scroll = qobject_cast<QScrollArea *>(heading->parentWidget()->parentWidget()->parentWidget());
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY(scroll->findChild<QHScrollBar *>());
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
    }

    void aHostFocusingTheCardLeavesTheKeyboardInTheField()
    {
        DialogFixture f;
        QWidget window;
        auto *dialog = new MeetingSearchDialog(f.services(), {}, [] {}, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // As the modal layer does once the card is shown.
        dialog->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), dialog->field());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("budget"));
        QCOMPARE(dialog->model().query(), QStringLiteral("budget"));
    }

    void openingATranscriptHitHandsTheLineToTheNavigator()
    {
        DialogFixture f;
        MeetingSearchModel model(f.services(), {}, [] {});
        f.lookUp(model, QStringLiteral("budget"));
        QCOMPARE(model.results().size(), size_t(1));
        const auto result = model.results().front();
        model.open(result);
        QCOMPARE(f.navigator.currentRoute().kind, MeetingsNavigator::Route::Kind::Meeting);
        QCOMPARE(f.navigator.currentRoute().id, result.entry.id);
        // The transcript's only line, where the word is.
        QCOMPARE(f.navigator.pendingLine(), std::optional<QString>(QStringLiteral("m0")));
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
