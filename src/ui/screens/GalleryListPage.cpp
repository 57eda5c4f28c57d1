// The list page of the design system in each of its states, on fixed Dictionary-like data:
// rows, a selection and a hovered row reached with the mouse, a search without results, the
// save-blocked banner, the introduction of an empty page and a page message.

#include "ui/screens/GalleryScreens.h"

#include "ui/design/lists/QHBorderedList.h"
#include "ui/design/lists/ListPageView.h"

#include <QApplication>
#include <QTest>

namespace qh::gallery {

namespace {

// The page and its model, which the page does not own.
class ListPageScreen : public QWidget {
public:
    // The model is filled before the view is built, because the summary text takes its number from
    // the model: 12 words with entries, 0 without. Both are children of this widget and are
    // deleted with it.
    ListPageScreen(ScreenContext &context, bool withEntries)
    {
        model = new ListPageModel(this);
        if (withEntries)
            model->setEntries(entries());
        view = new ListPageView(model,
                                {QStringLiteral("Dictionary"), QStringLiteral("Add a word (Ctrl+N)"),
                                 QStringLiteral("%1 words").arg(model->entries().size()),
                                 QStringLiteral("Words and names Quillhaven should spell your way."),
                                 QStringLiteral("Search words"), QStringLiteral("No words match your search."), true},
                                this);
        Q_UNUSED(context);
    }

    static QList<ListPageEntry> entries()
    {
        const QStringList words{QStringLiteral("Anneliese"),  QStringLiteral("Brightwater"), QStringLiteral("Café Lumière"),
                                QStringLiteral("Dunmore"),    QStringLiteral("Eilidh"),      QStringLiteral("gRPC"),
                                QStringLiteral("Kubernetes"), QStringLiteral("Nguyen"),      QStringLiteral("Quillhaven"),
                                QStringLiteral("Siobhán"),    QStringLiteral("TypeScript"),  QStringLiteral("Zoë")};
        QList<ListPageEntry> out;
        const QDateTime start = ScreenContext::fixedNow().addDays(-30);
        for (int i = 0; i < words.size(); ++i) {
            // Index 5 is gRPC, the one entry whose written form differs from what is entered, "g r
            // p c". The others leave it empty. The number depends on the order of the list above,
            // so a word inserted before gRPC has to move it.
            const QString written = i == 5 ? QStringLiteral("gRPC") : QString();
            // A version 5 UUID is computed from the name, so each word keeps its id on every run
            // as long as no word occurs twice. The days after the start are i * 7 modulo 12: 0, 7,
            // 2, 9 and so on. 7 and 12 share no factor, so the twelve dates all differ and their
            // order is not the alphabetical one.
            out.append({QUuid::createUuidV5(QUuid(), words[i]), i == 5 ? QStringLiteral("g r p c") : words[i], written,
                        start.addSecs(qint64(i * 7) % 12 * 86400)});
        }
        return out;
    }

    // No layout is used, so this alone keeps the view as large as the screen.
    void resizeEvent(QResizeEvent *) override { view->setGeometry(rect()); }

    ListPageModel *model;
    ListPageView *view;
};

// The point is meant for mouse events sent to view->list(), whose rectangle it comes from. Rows
// count from 0.
QPoint rowCentre(ListPageView *view, int row)
{
    return view->list()->rowRect(row).center().toPoint();
}

} // namespace

QWidget *listPageRows(ScreenContext &context)
{
    return new ListPageScreen(context, true);
}

QWidget *listPageSelection(ScreenContext &context)
{
    auto *screen = new ListPageScreen(context, true);
    ListPageView *view = screen->view;
    // Clicks need a window that is shown and laid out, so they run later. The context is captured
    // by reference and must still exist then.
    context.afterShown([&context, view] {
        view->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(view->window()))
            context.fail(QStringLiteral("the window never became active"));
        // A plain click selects row 1 alone, and Ctrl adds rows 3 and 4. Leaving out row 2 shows a
        // single selected row as well as two adjoining ones.
        QTest::mouseClick(view->list(), Qt::LeftButton, {}, rowCentre(view, 1));
        QTest::mouseClick(view->list(), Qt::LeftButton, Qt::ControlModifier, rowCentre(view, 3));
        QTest::mouseClick(view->list(), Qt::LeftButton, Qt::ControlModifier, rowCentre(view, 4));
        if (view->selection().ids.size() != 3)
            context.fail(QStringLiteral("the clicks did not select three rows"));
    });
    return screen;
}

QWidget *listPageHover(ScreenContext &context)
{
    auto *screen = new ListPageScreen(context, true);
    ListPageView *view = screen->view;
    context.afterShown([&context, view] {
        // From another row first: the pointer may already stand where the last window had it.
        QTest::mouseMove(view->list(), rowCentre(view, 0));
        QTest::mouseMove(view->list(), rowCentre(view, 2));
        // The edit button becoming visible is taken as the sign that the list has noticed the
        // pointer, which may take a moment.
        if (!waitFor([view] { return view->list()->editButton()->isVisible(); }))
            context.fail(QStringLiteral("the pointer never reached the row"));
    });
    return screen;
}

QWidget *listPageNoResults(ScreenContext &context)
{
    auto *screen = new ListPageScreen(context, true);
    ListPageView *view = screen->view;
    context.afterShown([&context, view] {
        view->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(view->window()))
            context.fail(QStringLiteral("the window never became active"));
        // Opens the search with its shortcut, sent to the window, and then types into whatever
        // widget has received the focus.
        QTest::keyClick(view->window(), Qt::Key_F, Qt::ControlModifier);
        QWidget *editor = QApplication::focusWidget();
        if (!editor || !view->toolbar()->isSearching()) {
            context.fail(QStringLiteral("Ctrl+F did not open the search"));
            // Unlike the other failures this one ends the run, because there may be no editor to
            // type into.
            return;
        }
        // None of the twelve words contains this text, so the page has to change to its state
        // without results.
        QTest::keyClicks(editor, QStringLiteral("xylophone"));
        if (view->contentState() != ListContentState::noResults)
            context.fail(QStringLiteral("the search still finds rows"));
    });
    return screen;
}

QWidget *listPageSaveBlocked(ScreenContext &context)
{
    auto *screen = new ListPageScreen(context, true);
    // Set directly on the view; no input is involved, so nothing has to wait for the window.
    screen->view->setSavesBlocked(true);
    return screen;
}

QWidget *listPageIntro(ScreenContext &context)
{
    auto *screen = new ListPageScreen(context, false);
    screen->view->setSummary(QStringLiteral("0 words"), std::nullopt);
    // Each example pairs a word with an optional written form, and std::nullopt means there is no
    // separate one. Only "g r p c" has one, as in entries().
    screen->view->setIntro(ListPageView::Intro{
        QStringLiteral("Teach Quillhaven your words"),
        QStringLiteral("Names, places and terms you add here are spelled your way in every dictation."),
        {{QStringLiteral("Siobhán"), std::nullopt},
         {QStringLiteral("g r p c"), QStringLiteral("gRPC")},
         {QStringLiteral("Kubernetes"), std::nullopt}},
        QStringLiteral("Add a word")});
    return screen;
}

QWidget *listPageMessage(ScreenContext &context)
{
    auto *screen = new ListPageScreen(context, true);
    // The page still has its entries, so the message is shown for a filled model. The action
    // behind the button is empty, so pressing it in the gallery runs no code of its own.
    screen->view->setPageMessage(ListPageView::PageMessage{
        QHIconName::triangleAlert, QStringLiteral("The Dictionary could not be opened"),
        QStringLiteral("Quillhaven could not read its Dictionary file. Your words are safe on disk."),
        QStringLiteral("Try again"), [] {}});
    return screen;
}

} // namespace qh::gallery
