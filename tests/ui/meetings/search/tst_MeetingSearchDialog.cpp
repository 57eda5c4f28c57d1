// Closing the search dialog after a full-text lookup, over a real library and its index.

#include "../../../meetings/library/LibraryFixture.h"
#include "design/AccessibilityEvents.h"
#include "keeping/KeepCheck.h"

#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/questions/MeetingAskSession.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/meetings/people/ApplicationIcons.h"
#include "ui/meetings/search/MeetingSearchDialog.h"
#include "ui/meetings/search/MeetingSearchModel.h"
#include "ui/meetings/search/MeetingSearchViews.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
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

    explicit DialogFixture(bool withMeeting = true)
    {
        // "budget" only in the transcript: the hit comes from the full-text lookup.
        if (withMeeting)
            addMeeting(readyRecord(QStringLiteral("Design sync")),
                       transcriptJson({{QStringLiteral("S0"), QStringLiteral("The illustrations went over budget.")}}));
        QSignalSpy indexed(library.get(), &MeetingsLibrary::indexingFinished);
        QCoro::waitFor(library->refresh());
        QTRY_VERIFY_WITH_TIMEOUT(withMeeting ? indexed.count() > 0 : library->hasIndexed(), 10000);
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

class SilentAsker final : public MeetingAsking {
public:
    QCoro::Task<std::optional<AiServiceFailure>> ask(QByteArray, std::function<void(const MeetingAskEvent &)>, CancellationToken) override
    {
        co_return std::nullopt;
    }
};

// A library question session that always reaches its client, so the ask row is offered.
struct ReachableAsk {
    SilentAsker asker;
    MeetingAskSession session{MeetingAskSession::Scope::Library, std::nullopt, dependencies(asker),
                              [](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext)
                                  -> QCoro::Task<std::optional<MeetingAskSources>> { co_return MeetingAskSources{}; }};
    static MeetingAskSession::Dependencies dependencies(SilentAsker &asker)
    {
        MeetingAskSession::Dependencies d;
        d.asker = [&asker]() -> MeetingAsking * { return &asker; };
        d.permitsRequest = [] { return true; };
        d.now = [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()); };
        d.safetyIdentifier = [] { return QStringLiteral("s"); };
        d.languageHints = [] { return QStringList{}; };
        return d;
    }
};

const QList<keep_check::Row> &searchKeeping()
{
    static const QList<keep_check::Row> table{
        {"search results", "another meeting is published", [] {
             auto f = std::make_shared<DialogFixture>();
             auto *dialog = new MeetingSearchDialog(f->services(), {}, [] {});
             keep_check::Scene scene;
             scene.keep = f;
             scene.root = keep_check::window(dialog, MeetingSearchDialog::kSize + QSize(40, 40));
             scene.pressed = dialog->rows().value(0);
             if (!scene.pressed)
                 scene.root.reset(); // no row to hold: the check fails
             scene.publish = [s = f.get()] {
                 s->addMeeting(readyRecord(QStringLiteral("Planning")), transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello.")}}));
                 QCoro::waitFor(s->library->refresh());
             };
             return scene;
         }},
        {"search result row", "its meeting's app changes", [] {
             MeetingSearchModel::Result result;
             result.entry.id = QUuid::createUuid();
             result.entry.title = QStringLiteral("Design sync");
             result.entry.appName = QStringLiteral("Call app");
             auto *row = new SearchResultRow(result, QStringLiteral("Today"), QStringLiteral("Mon"), QString());
             keep_check::Scene scene;
             scene.root = keep_check::window(row, {420, 100});
             // A press on the app tile is the row's: the tile must outlive the change.
             scene.pressed = row->appTile();
             scene.publish = [row = QPointer<SearchResultRow>(row), result]() mutable {
                 result.entry.appName = QStringLiteral("Other app");
                 if (row)
                     row->setContent(result, QStringLiteral("Today"), QStringLiteral("Mon"), QString());
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_MeetingSearchDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Tab from the field walks the filter pills, the one it stands on wearing the kit's ring; a
    // pill a click focused draws none.
    void filterPillsWearTheRingOnlyFromTheKeyboard()
    {
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *field = new QLineEdit;
        row->addWidget(field);
        const QList<FilterPill *> pills{new FilterPill(QStringLiteral("Date"), QHIconName::calendar),
                                        new FilterPill(QStringLiteral("Folder"), QHIconName::folder)};
        for (FilterPill *pill : pills)
            row->addWidget(pill);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::MouseFocusReason);
        for (FilterPill *pill : pills) {
            const QImage rest = pill->grab().toImage();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == pill, qPrintable(pill->text()));
            QVERIFY2(QHFocusRing::shows(pill), qPrintable(pill->text()));
            QVERIFY2(pill->grab().toImage() != rest, qPrintable(pill->text()));
            pill->clearFocus();
            pill->setFocus(Qt::MouseFocusReason);
            QVERIFY2(!QHFocusRing::shows(pill), qPrintable(pill->text()));
            QVERIFY2(pill->grab().toImage() == rest, qPrintable(pill->text()));
        }
    }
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

    // With the pointer resting over the list, the arrow keys walk the whole list: the rows the
    // list scrolls under the still pointer do not take the selection back.
    void arrowsWalkPastTheRowUnderARestingPointer()
    {
        DialogFixture f;
        for (int i = 0; i < 7; ++i)
            f.addMeeting(readyRecord(QStringLiteral("Meeting %1").arg(i)), transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello.")}}));
        QSignalSpy indexed(f.library.get(), &MeetingsLibrary::indexingFinished);
        QCoro::waitFor(f.library->refresh());
        QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0, 10000);
        QWidget window;
        window.resize(MeetingSearchDialog::kSize);
        auto *dialog = new MeetingSearchDialog(f.services(), {}, [] {}, &window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(dialog->rows().size(), qsizetype(8));
        auto *scroll = dialog->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        const QPoint rest = scroll->viewport()->mapToGlobal(scroll->viewport()->rect().center());
        QCursor::setPos(rest);
        QTRY_COMPARE(QCursor::pos(), rest);
        QTest::mouseMove(scroll->viewport(), scroll->viewport()->rect().center());
        QTRY_VERIFY(dialog->model().selected() > 0); // the row under the pointer took it
        dialog->model().setSelected(0);
        auto *field = dialog->findChild<QLineEdit *>();
        QVERIFY(field);
        for (int i = 1; i < 8; ++i) {
            QTest::keyClick(field, Qt::Key_Down);
            QCoreApplication::processEvents();
            QCOMPARE(dialog->model().selected(), i);
        }
        SearchResultRow *last = dialog->rows().constLast();
        const QRect shown(last->mapTo(scroll->viewport(), QPoint()), last->size());
        QVERIFY(scroll->viewport()->rect().contains(shown));
    }

    // The list scrolls to the selection only when the selection moves: a meeting published while
    // the user has scrolled further down leaves the list where the user put it.
    void aPublishedMeetingLeavesTheScrollWhereItWas()
    {
        DialogFixture f;
        for (int i = 0; i < 7; ++i)
            f.addMeeting(readyRecord(QStringLiteral("Meeting %1").arg(i)), transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello.")}}));
        QCoro::waitFor(f.library->refresh());
        QWidget window;
        window.resize(MeetingSearchDialog::kSize);
        auto *dialog = new MeetingSearchDialog(f.services(), {}, [] {}, &window);
        window.move(0, 0);
        // The pointer away from the list: a row under it would take the selection.
        QCursor::setPos(MeetingSearchDialog::kSize.width() + 100, MeetingSearchDialog::kSize.height() + 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(dialog->rows().size(), qsizetype(8));
        auto *scroll = dialog->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QCOMPARE(dialog->model().selected(), 0);
        const int bottom = scroll->verticalScrollBar()->maximum();
        scroll->verticalScrollBar()->setValue(bottom);
        QSignalSpy published(f.library.get(), &MeetingsLibrary::entriesChanged);
        f.addMeeting(readyRecord(QStringLiteral("Planning")), transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello.")}}));
        QCoro::waitFor(f.library->refresh());
        QTRY_VERIFY(published.count() > 0);
        QCoreApplication::processEvents();
        QCOMPARE(dialog->model().selected(), 0);
        QCOMPARE(scroll->verticalScrollBar()->value(), bottom);
        // Moving the selection still brings its row into view.
        dialog->model().setSelected(1);
        SearchResultRow *second = dialog->rows().at(1);
        QVERIFY(scroll->viewport()->rect().contains(QRect(second->mapTo(scroll->viewport(), QPoint()), second->size())));
    }

    // Each keystroke in the search hands every row its content again: a row's title and detail
    // are told to a reader only when they change (the sentinel fails one told again unchanged).
    void aRowTellsItsWordsOnlyWhenTheyChange()
    {
        MeetingSearchModel::Result result;
        result.entry.id = QUuid::createUuid();
        result.entry.title = QStringLiteral("Design sync");
        result.entry.appName = QStringLiteral("Call app");
        SearchResultRow row(result, QStringLiteral("Today"), QStringLiteral("Mon"), QString());
        row.resize(420, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        test::AccessibilityEvents told;
        row.setContent(result, QStringLiteral("Today"), QStringLiteral("Mon"), QStringLiteral("des"));
        result.entry.appName = QStringLiteral("Other app");
        row.setContent(result, QStringLiteral("Today"), QStringLiteral("Mon"), QStringLiteral("desi"));
        QCOMPARE(told.objects(QAccessible::NameChanged).count(&row), 0);
        QCOMPARE(told.objects(QAccessible::DescriptionChanged).count(&row), 0);
        row.setContent(result, QStringLiteral("04:33"), QStringLiteral("Mon"), QStringLiteral("desi"));
        QCOMPARE(told.objects(QAccessible::DescriptionChanged).count(&row), 1);
        QCOMPARE(row.accessibleDescription(), QStringLiteral("04:33"));
    }

    // The card asks the modal layer for its shadow, and what fills its edge stays inside its
    // rounded shape: the hovered ask row leaves the bottom corners round.
    void theCardCastsItsShadowAndClipsToItsShape()
    {
        DialogFixture f;
        ReachableAsk ask;
        MeetingSearchModel::Services services{*f.library, f.folders, f.navigator, f.dialogClock, std::ref(ask.session)};
        MeetingSearchDialog dialog(std::move(services), {QStringLiteral("budget"), std::nullopt}, [] {});
        QCOMPARE(dialog.property("qhModalShadowRadius").toDouble(), MeetingSearchDialog::kRadius);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *row = dialog.findChild<QAbstractButton *>(QStringLiteral("ask"));
        QVERIFY(row);
        QTRY_VERIFY(row->isVisible());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(row, &enter);
        QImage picture(dialog.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        dialog.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        // The corner pixels lie outside the 26-point curve; the row's middle is filled.
        const int bottom = dialog.height() - 2;
        QCOMPARE(qAlpha(picture.pixel(1, bottom)), 0);
        QCOMPARE(qAlpha(picture.pixel(dialog.width() - 2, bottom)), 0);
        QVERIFY(qAlpha(picture.pixel(dialog.width() / 2, row->mapTo(&dialog, row->rect().center()).y())) > 0);
    }

    // The dialog is made before it stands in its window: a text empty state made then, which
    // stays while the dialog shows, is drawn in the ink of the window's look, not of the light
    // look it was made under.
    void theEmptyStateTakesTheLookOfItsWindow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theEmptyStateTakesTheLookOfItsWindow()
    {
        QFETCH(bool, dark);
        const QHAppearance look = dark ? QHAppearance::dark : QHAppearance::light;
        DialogFixture f(false);
        auto *dialog = new MeetingSearchDialog(f.services(), {}, [] {});
        QWidget window;
        AppAppearanceAnchor::pinAppearance(&window, look);
        dialog->setParent(&window);
        window.resize(MeetingSearchDialog::kSize + QSize(40, 40));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel *title = nullptr;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("No notes yet") && label->isVisible())
                title = label;
        QVERIFY(title);
        QLabel *message = nullptr;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("Notes from your meetings show up here."))
                message = label;
        QVERIFY(message);
        // How far the line's ink stands from the card behind it, drawn as the window draws it.
        QImage picture(dialog->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        dialog->render(&picture);
        const QColor card = QHColor::background.resolve(look);
        const auto contrast = [&](QLabel *label) {
            int most = 0;
            const QRect area(label->mapTo(dialog, QPoint(0, 0)), label->size());
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    most = std::max(most, std::abs(qGray(picture.pixel(x, y)) - card.lightness()));
            return most;
        };
        QVERIFY2(contrast(title) > 120, qPrintable(QString::number(contrast(title))));
        QVERIFY2(contrast(message) > 60, qPrintable(QString::number(contrast(message))));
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

    // A reader meets the card as a modal dialog, named, that holds the field and the results.
    void theCardReadsAsAModalDialog()
    {
        DialogFixture f;
        QWidget window;
        auto *dialog = new MeetingSearchDialog(f.services(), {}, [] {}, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(dialog);
        QVERIFY(card);
        QCOMPARE(card->role(), QAccessible::Dialog);
        QVERIFY(card->state().modal);
        QCOMPARE(card->text(QAccessible::Name), QStringLiteral("Search your notes"));
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(dialog->field());
        QVERIFY(field);
        QAccessibleInterface *holder = field->parent();
        while (holder && holder->object() != dialog)
            holder = holder->parent();
        QVERIFY(holder);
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

    // A meeting published while the results are shown joins them without replacing the rows
    // already there: a press on one still opens it.
    void keeping_data() { keep_check::addRows(searchKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(searchKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_MeetingSearchDialog)
#include "tst_MeetingSearchDialog.moc"
