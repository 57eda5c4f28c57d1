/*
 * Registers sample screens of the scratchpad editor with the screen catalogue. Each entry's
 * function builds its blocks, wraps them in an EditorScreen (controller, editor view and overlay
 * host under one widget) and returns that widget. Work that needs real geometry or focus, such as
 * opening the find bar or a menu, is handed to the context's afterShown, since positions inside
 * the text mean nothing before layout. Those callbacks call settleViews so that queued views and
 * pictures are in place, and go through showMenu when the screen needs a menu open.
 */
#include "ui/scratchpad/editor/ScratchpadEditorScreens.h"

#include "core/EventWait.h"
#include "vocabulary/correction/HunspellSpellChecker.h"
#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/editor/ScratchpadEditorView.h"
#include "ui/scratchpad/editor/ScratchpadFindBar.h"
#include "ui/scratchpad/editor/ScratchpadImageView.h"
#include "ui/scratchpad/editor/ScratchpadSpelling.h"
#include "ui/scratchpad/editor/ScratchpadTableView.h"
#include "ui/design/overlays/QHContextMenuRegistry.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

namespace qh {

namespace {

// Wraps a text in a single run, the shortest form of a block's or cell's content. With marks left
// at 0 the run is plain; mixed formatting needs several runs, as in the second block of everyKind.
ScratchpadInline words(const QString &text, qint64 marks = 0) { return {{ScratchpadRun(text, marks)}}; }

// Builds the note for the screen of all blocks. Variants that draw differently stand side by side:
// list items at depths 0, 1 and 2, a checked and an unchecked box, an open and a closed toggle. A
// new block kind needs an entry here to appear on that screen.
ScratchpadBlocks everyKind()
{
    ScratchpadTable table;
    // The last cell of the last row is left empty on purpose of layout: the row still has three
    // cells like the others, so the grid stays rectangular while showing a cell without text.
    table.rows = {{words(QStringLiteral("Task")), words(QStringLiteral("Owner")), words(QStringLiteral("Due"))},
                  {words(QStringLiteral("Draft the brief")), words(QStringLiteral("Ada")), words(QStringLiteral("Friday"))},
                  {words(QStringLiteral("Review")), words(QStringLiteral("Grace")), {}}};
    // The blocks appear in the note in this order. The closed toggle holds a paragraph just as the
    // open one does, so the screen shows that its content stays out of sight. The image block is
    // 240 by 120, half of the 480 by 240 picture that screenImagePath draws, so both have the same
    // 2:1 shape and nothing is stretched.
    return {
        ScratchpadBlock::heading(1, words(QStringLiteral("Launch plan"))),
        ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("Plain text with ")), ScratchpadRun(QStringLiteral("bold"), ScratchpadMarks::Bold),
                                     ScratchpadRun(QStringLiteral(", ")), ScratchpadRun(QStringLiteral("italic"), ScratchpadMarks::Italic),
                                     ScratchpadRun(QStringLiteral(", ")), ScratchpadRun(QStringLiteral("code"), ScratchpadMarks::Code),
                                     ScratchpadRun(QStringLiteral(", ")), ScratchpadRun(QStringLiteral("struck"), ScratchpadMarks::Strikethrough),
                                     ScratchpadRun(QStringLiteral(" and a ")),
                                     ScratchpadRun(QStringLiteral("link"), 0, QUrl(QStringLiteral("https://example.com")))}}),
        ScratchpadBlock::listItem(ScratchpadListKind::bullet(), words(QStringLiteral("Bullet"))),
        ScratchpadBlock::listItem(ScratchpadListKind::bullet(), words(QStringLiteral("Nested bullet")), 1),
        ScratchpadBlock::listItem(ScratchpadListKind::bullet(), words(QStringLiteral("Deeper still")), 2),
        ScratchpadBlock::listItem(ScratchpadListKind::ordered(1), words(QStringLiteral("First step"))),
        ScratchpadBlock::listItem(ScratchpadListKind::ordered(1), words(QStringLiteral("Second step"))),
        ScratchpadBlock::listItem(ScratchpadListKind::check(true), words(QStringLiteral("Book the room"))),
        ScratchpadBlock::listItem(ScratchpadListKind::check(false), words(QStringLiteral("Send the invites"))),
        ScratchpadBlock::quote(words(QStringLiteral("Ship small, ship often."))),
        ScratchpadBlock::toggle(words(QStringLiteral("Open section")), true, {ScratchpadBlock::paragraph(words(QStringLiteral("Inside the toggle")))}),
        ScratchpadBlock::toggle(words(QStringLiteral("Closed section")), false, {ScratchpadBlock::paragraph(words(QStringLiteral("Hidden")))}),
        ScratchpadBlock::rule(),
        ScratchpadBlock::imageBlock({QUuid(QStringLiteral("{6f1c1e8a-3a5e-4d53-9a4b-2f0c8b7d9e11}")), 240, 120}),
        ScratchpadBlock::tableBlock(table),
    };
}

// A picture for the image block, written once.
QString screenImagePath()
{
    // The path is fixed, so a picture left by an earlier run is used again. After a change to the
    // size or the gradient below, the old file has to be deleted before the new picture shows.
    const QString path = QDir::temp().filePath(QStringLiteral("quillhaven-scratchpad-screen.png"));
    if (!QFile::exists(path)) {
        QImage image(480, 240, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient gradient(0, 0, 480, 240);
        gradient.setColorAt(0, QColor(0xA2, 0x6E, 0xC1));
        gradient.setColorAt(1, QColor(0xFF, 0xD4, 0x67));
        p.fillRect(image.rect(), gradient);
        // The painter has to let go of the image before it is saved, so that the drawing is
        // finished and nothing is still painting on it.
        p.end();
        image.save(path, "PNG");
    }
    return path;
}

// The editor on the note card's background, in a host that shows menus.
class EditorScreen final : public QWidget {
public:
    // Builds from the inside out: the controller owns the note's text view, the editor view takes
    // that text view over as its child and gives it a menu presenter, and the host comes last.
    // Showing a menu therefore works only once this constructor has finished. All three parts are
    // children of the screen and are deleted with it.
    EditorScreen(ScreenContext &context, const ScratchpadBlocks &blocks)
        : m_look(context.look())
    {
        m_controller = new ScratchpadEditorController(blocks, this);
        // The lookup ignores the id it is given and answers with the same file, so any image block
        // shows the gradient. It is set before the editor view exists, so the path is known by the
        // time pictures are asked for.
        m_controller->configureImages([](const QUuid &) { return std::optional<QString>(screenImagePath()); }, {});
        m_view = new ScratchpadEditorView(m_controller, this);
        m_view->setAppearance(m_look);
        m_host = new QHOverlayHost(this, context.clock());
    }
    ScratchpadEditorController *controller() const { return m_controller; }
    ScratchpadEditorView *view() const { return m_view; }
    QHOverlayHost *host() const { return m_host; }

protected:
    // The editor view has no layout to size it, so it is fitted here. The text view and the find
    // bar then follow through the view's own resize handling.
    void resizeEvent(QResizeEvent *) override { m_view->setGeometry(rect()); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QHColor::background.resolve(m_look));
    }

private:
    // Taken from the context once, at construction. The background and the editor view both use
    // this value, so they cannot differ in appearance.
    QHAppearance m_look;
    ScratchpadEditorController *m_controller;
    ScratchpadEditorView *m_view;
    QHOverlayHost *m_host;
};

// Placing the attachment views is queued after layout, and pictures are read off the main
// thread: wait for those, not for a fixed time.
void settleViews(ScratchpadTextView *text)
{
    // The first pass runs the queued placing, which creates the views that the check below looks
    // at. Without it the list could still be empty, and an empty list counts as nothing pending.
    QCoreApplication::processEvents();
    const auto picturesPending = [text] {
        // The list is read again at each check, so views placed during the wait are counted too.
        // Only image views can hold up the wait, and a null picture means it has not arrived yet;
        // a table view is passed over.
        for (ScratchpadAttachmentView *view : text->attachmentViews()) {
            if (auto *picture = dynamic_cast<ScratchpadImageView *>(view); picture && picture->picture().isNull())
                return true;
        }
        return false;
    };
    processEventsUntil([&] { return !picturesPending(); }, 5000);
    // One more pass handles what the arrival of the last picture has queued, such as its repaint.
    QCoreApplication::processEvents();
}

// Opens a menu the way the editor does, through the text view's presenter, which the editor view's
// constructor sets. The point is in viewport coordinates and is turned into a global one here; the
// presenter maps that to the window. A text view without a presenter fails the screen, so a
// picture without its menu is not taken for a good one.
void showMenu(ScreenContext &context, EditorScreen *screen, const QList<QHMenuItem> &items, const QPoint &viewportPoint)
{
    ScratchpadTextView *text = screen->controller()->textView();
    if (!text->presenter) {
        context.fail(QStringLiteral("the editor has no menu presenter"));
        return;
    }
    text->presenter(items, text->viewport()->mapToGlobal(viewportPoint));
}

} // namespace

// The functions passed to add run apart from this one, so they capture nothing from it. Callbacks
// that may report a failure hold the context by reference, and the context has to live until they
// have run.
void registerScratchpadEditorScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("scratchpad-editor-blocks"), QSize(500, 900), [](ScreenContext &context) -> QWidget * {
        auto *screen = new EditorScreen(context, everyKind());
        context.afterShown([screen] { settleViews(screen->controller()->textView()); });
        return screen;
    });
    // Longer than the window: the note scrolls under the design kit's thin bar.
    catalogue.add(QStringLiteral("scratchpad-editor-long-note"), QSize(500, 300), [](ScreenContext &context) -> QWidget * {
        // One heading and twelve check items in a window 300 high, so the content is taller than
        // the view.
        ScratchpadBlocks blocks{ScratchpadBlock::heading(1, words(QStringLiteral("Reading list")))};
        for (const char *title : {"The Left Hand of Darkness", "A Wizard of Earthsea", "The Dispossessed", "Kindred", "Parable of the Sower",
                                  "The Fifth Season", "Piranesi", "The Book of the New Sun", "Station Eleven", "Never Let Me Go",
                                  "The Remains of the Day", "Middlemarch"})
            blocks.push_back(ScratchpadBlock::listItem(ScratchpadListKind::check(false), words(QString::fromUtf8(title))));
        auto *screen = new EditorScreen(context, blocks);
        context.afterShown([screen] { settleViews(screen->controller()->textView()); });
        return screen;
    });
    // Ctrl+F in a note: the find bar over the text, every match marked, the current one selected.
    catalogue.add(QStringLiteral("scratchpad-editor-find"), QSize(500, 240), [](ScreenContext &context) -> QWidget * {
        auto *screen = new EditorScreen(context, {ScratchpadBlock::heading(1, words(QStringLiteral("Groceries"))),
                                                  ScratchpadBlock::paragraph(words(QStringLiteral("Ask the market whether the pears are in."))),
                                                  ScratchpadBlock::listItem(ScratchpadListKind::bullet(), words(QStringLiteral("Pear tart for Sunday")))});
        context.afterShown([screen] {
            ScratchpadTextView *text = screen->controller()->textView();
            // A cursor made from the document stands at position 0. The find bar searches from the
            // caret it finds when it opens, so this has to come before open() for the first match
            // in the note to be the selected one.
            QTextCursor start(text->document());
            text->setTextCursor(start);
            screen->view()->findBar()->open();
            // Setting the text starts the search, as typing would. Case is ignored, so "pear" is
            // found in "pears" and in "Pear": two matches, the first selected, and the count reads
            // "1 of 2".
            screen->view()->findBar()->field()->setText(QStringLiteral("pear"));
            settleViews(text);
        });
        return screen;
    });
    // The placeholder needs three things at once: an empty note, a dictation key and no focus in
    // the text. The empty block list and the key are given here, and the focus is dropped after
    // the window is shown, when it may have gone to the text.
    catalogue.add(QStringLiteral("scratchpad-editor-placeholder"), QSize(500, 200), [](ScreenContext &context) -> QWidget * {
        auto *screen = new EditorScreen(context, {});
        screen->view()->setDictationKey(QStringLiteral("Alt"));
        // The hint shows while the note is not being typed in.
        context.afterShown([screen] {
            screen->controller()->textView()->clearFocus();
            settleViews(screen->controller()->textView());
        });
        return screen;
    });
    // Shows the spelling menu for a misspelled word, opened without a real right click.
    catalogue.add(QStringLiteral("scratchpad-editor-spelling-menu"), QSize(500, 480), [](ScreenContext &context) -> QWidget * {
        // Static because the spelling object made below keeps this checker's address and may be in
        // use after this function has returned.
        static HunspellSpellChecker checker;
        // Open already, as it is once the note was checked: the menu offers its guesses.
        (void)checker.hasDictionary(QStringLiteral("en"));
        // Installs the spelling service shared by the editors, before this screen's editor is
        // built. Its word list is empty and its callback for a word does nothing, so the screen
        // depends on no stored words and changes none.
        ScratchpadSpelling::setCurrent(std::make_shared<ScratchpadSpelling>(&checker, [] { return QStringList(); }, [](const QString &) {}));
        auto *screen = new EditorScreen(context, {ScratchpadBlock::paragraph(words(QStringLiteral("We shoud meet on Tuesday to revue the plan.")))});
        screen->controller()->textView()->setSpellChecking(true);
        context.afterShown([&context, screen] {
            ScratchpadTextView *text = screen->controller()->textView();
            settleViews(text);
            QTextCursor c(text->document());
            // Position 5 lies inside "shoud", which covers positions 3 to 8 of the paragraph. The
            // middle of the caret's rectangle there serves as the point that was clicked.
            c.setPosition(5);
            const QPoint at = text->cursorRect(c).center();
            // The items are those for the word itself, but the menu opens 24 lower, so that it
            // does not cover the word it belongs to.
            showMenu(context, screen, text->contextMenuItems(at), at + QPoint(0, 24));
            settleViews(text);
        });
        return screen;
    });
    // Misspelled words inside a table cell, where the marks have to show in the cell's own text.
    // No menu is opened. The checker and the spelling service are set up as for the spelling menu.
    catalogue.add(QStringLiteral("scratchpad-editor-table-spelling"), QSize(500, 200),
                  [](ScreenContext &context) -> QWidget * {
                      static HunspellSpellChecker checker;
                      (void)checker.hasDictionary(QStringLiteral("en"));
                      ScratchpadSpelling::setCurrent(std::make_shared<ScratchpadSpelling>(
                          &checker, [] { return QStringList(); }, [](const QString &) {}));
                      ScratchpadTable table;
                      table.rows = {{words(QStringLiteral("Item")), words(QStringLiteral("Owner"))},
                                    {words(QStringLiteral("Revue the budjet")), words(QStringLiteral("Ada"))}};
                      auto *screen = new EditorScreen(context,
                                                      {ScratchpadBlock::paragraph(words(QStringLiteral("Next steps"))),
                                                       ScratchpadBlock::tableBlock(table)});
                      screen->controller()->textView()->setSpellChecking(true);
                      context.afterShown([screen] { settleViews(screen->controller()->textView()); });
                      return screen;
                  });
    catalogue.add(QStringLiteral("scratchpad-editor-table-menu"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        ScratchpadTable table;
        table.rows = {{words(QStringLiteral("Name")), words(QStringLiteral("Role"))},
                      {words(QStringLiteral("Ada")), words(QStringLiteral("Engineer"))},
                      {words(QStringLiteral("Grace")), words(QStringLiteral("Admiral"))}};
        auto *screen = new EditorScreen(context, {ScratchpadBlock::paragraph(words(QStringLiteral("Team"))), ScratchpadBlock::tableBlock(table)});
        // The table exists as a view only after settling, so the cell can be looked up no earlier
        // than this.
        context.afterShown([&context, screen] {
            ScratchpadTextView *text = screen->controller()->textView();
            settleViews(text);
            // Keeps the first table view found and passes over attachment views of other kinds; it
            // stays null if there is none.
            ScratchpadTableView *grid = nullptr;
            for (ScratchpadAttachmentView *view : text->attachmentViews())
                grid = grid ? grid : dynamic_cast<ScratchpadTableView *>(view);
            // The cell at row 1 is used below, so at least two rows are needed. Failing here says
            // what went wrong instead of reading past the grid.
            if (!grid || grid->cells().size() < 2) {
                context.fail(QStringLiteral("the table did not show"));
                return;
            }
            // Rows and columns count from 0 and the first row holds the titles, so this is the
            // cell with "Engineer". The same indices are given to cellMenu, and the two must stay
            // equal for the menu to belong to the cell it opens on.
            ScratchpadTableCell *cell = grid->cells()[1][1];
            // The cell has its own coordinates, so its centre goes through global ones to reach
            // the viewport coordinates that showMenu expects.
            const QPoint at = text->viewport()->mapFromGlobal(cell->mapToGlobal(cell->rect().center()));
            showMenu(context, screen, grid->cellMenu(1, 1), at);
            settleViews(text);
        });
        return screen;
    });
    // The same editor with editing turned off after it is built. There is no picture to wait for
    // and no menu to open, so nothing is left for after the window is shown.
    catalogue.add(QStringLiteral("scratchpad-editor-read-only"), QSize(500, 300), [](ScreenContext &context) -> QWidget * {
        auto *screen = new EditorScreen(context, {ScratchpadBlock::heading(2, words(QStringLiteral("Saved by a newer version"))),
                                                  ScratchpadBlock::listItem(ScratchpadListKind::check(false), words(QStringLiteral("Read only")))});
        screen->controller()->setReadOnly(true);
        return screen;
    });
}

} // namespace qh
