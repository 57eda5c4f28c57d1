/*
 * Registers the scratchpad's screens in a catalogue, each with a name, a size and a factory that
 * builds the widget. Most factories make a card alone or a whole window over a World, whose notes
 * and time are fixed, so a screen shows the same content on each run. States that need input, such
 * as an open popover or a failed save, are reached in an afterShown callback that clicks, types
 * and moves the mouse, with short waits in between. The order inside these callbacks matters, as a
 * step often uses what the one before it opened. A few small screens at the end show notices or
 * the message preview with no library behind them.
 */
#include "ui/scratchpad/views/ScratchpadWindowScreens.h"

#include "core/EventWait.h"
#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "ui/scratchpad/views/ScratchpadContentCard.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadFormattingBar.h"
#include "ui/scratchpad/views/ScratchpadNotesList.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "ui/scratchpad/views/ScratchpadRail.h"
#include "ui/scratchpad/views/ScratchpadTopBar.h"
#include "ui/scratchpad/views/ScratchpadViewsWorld.h"
#include "ui/scratchpad/views/ScratchpadWindowView.h"
#include "ui/scratchpad/views/StackedMessagePreviewWindow.h"
#include "scratchpad/session/ScratchpadSessionLibrary.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace qh {

namespace {

// Wraps the text in a single run, so the marks cover the whole of it; 0 leaves it plain.
ScratchpadInline words(const QString &text, qint64 marks = 0) { return {{ScratchpadRun(text, marks)}}; }

// Lets queued events, repaints and timers run between two steps of a screen. It is given no clock,
// so waits measured on the context's manual clock need an advance of their own.
void settle(int ms = 50)
{
    processEventsFor(ms);
}

// A note library in a folder of its own with fixed notes at the fixed time.
class World final : public ScratchpadViewsWorld {
public:
    // Notes are dated back from the fixed time, so their ages read the same whenever the screen is
    // built.
    World(ScreenContext &context, QObject *parent)
        : ScratchpadViewsWorld(context.clock(), [] { return ScreenContext::fixedNow(); }, parent)
    {
    }
    // Opens the failure switch to the screens under a short name. It hides the private base member
    // of the same name and refers to that same object, which the base has already built by the
    // time this is set.
    ScratchpadFailingSessions &m_sessions = sessions();
};

// Shared by the card screens and the window library. Several screens select the word "Bread" in
// it, so that word has to stay, whole and with its capital.
ScratchpadBlocks groceries()
{
    return {
        ScratchpadBlock::heading(1, words(QStringLiteral("Groceries"))),
        ScratchpadBlock::listItem(ScratchpadListKind::check(true), words(QStringLiteral("Milk"))),
        ScratchpadBlock::listItem(ScratchpadListKind::check(false), words(QStringLiteral("Bread and butter"))),
        ScratchpadBlock::listItem(ScratchpadListKind::check(false), words(QStringLiteral("Coffee beans"))),
        ScratchpadBlock::paragraph(words(QStringLiteral("Ask the market whether the pears are in this week."))),
    };
}

// A card on the window's background, with the overlay host the card's dialogs and popovers need.
class CardScreen final : public QWidget {
public:
    // The world is a child of the screen and goes with it. It has to exist before the card, which
    // takes its session, model and services from it.
    CardScreen(ScreenContext &context, const ScratchpadBlocks &blocks)
        : m_look(context.look())
        , world(new World(context, this))
    {
        // No blocks means a session without a note, which is how the empty card is shown;
        // otherwise the blocks are stored first and the session opens on the new note's id.
        session = world->open(blocks.empty() ? std::nullopt : std::optional<QUuid>(world->addNote(QStringLiteral("Groceries"), blocks)));
        card = new ScratchpadContentCard(session, &world->model, world->services, this);
        host = new QHOverlayHost(this, context.clock());
    }

    QHAppearance m_look;
    World *world;
    ScratchpadSession *session = nullptr;
    ScratchpadContentCard *card = nullptr;
    QHOverlayHost *host = nullptr;

protected:
    // Leaves 48 to the left and 44 above, the room a window's rail and top bar would take: at 500
    // by 420 the card gets 452 by 376.
    void resizeEvent(QResizeEvent *) override { card->setGeometry(rect().adjusted(48, 44, 0, 0)); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QHColor::backgroundTertiary.resolve(m_look));
    }
};

// Presses and releases at the widget's centre, then settles, so what the click opens or changes
// can be looked up on the next line.
void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
}

// One paragraph block for each line, in the order given; an empty list gives an empty note.
ScratchpadBlocks paragraphs(const QStringList &lines)
{
    ScratchpadBlocks blocks;
    for (const QString &line : lines)
        blocks.push_back(ScratchpadBlock::paragraph(words(line)));
    return blocks;
}

// The library every window screen shows: a pinned note, a few recent ones and some older.
void fillLibrary(World &world, QList<QUuid> &ids)
{
    // The order of ids decides which notes become tabs, since a window opens them from the front:
    // two tabs are "Groceries" and "Launch plan". "Groceries" has to stay first for the screens
    // that edit or select in the active note.
    ids.append(world.addNote(QStringLiteral("Groceries"), groceries(), 3));
    // The one pinned note. It is 40 minutes old, so pinning, not age, is what can put it ahead of
    // "Groceries" at 3 minutes.
    ids.append(world.addNote(QStringLiteral("Launch plan"),
                             {ScratchpadBlock::heading(1, words(QStringLiteral("Launch plan"))),
                              ScratchpadBlock::listItem(ScratchpadListKind::ordered(1), words(QStringLiteral("Draft the announcement"))),
                              ScratchpadBlock::listItem(ScratchpadListKind::ordered(1), words(QStringLiteral("Record the demo")))},
                             40, true));
    // Ages are in minutes, so the products read as hours and days: 60 * 5 is 5 hours, 60 * 30 is
    // 30 hours and 60 * 24 * 9 is 9 days.
    ids.append(world.addNote(QStringLiteral("Standup notes"), paragraphs({QStringLiteral("Blocked on the review of the export dialog.")}), 60 * 5));
    ids.append(world.addNote(QStringLiteral("Reading list"), paragraphs({QStringLiteral("The pears of the south, a history of orchards.")}), 60 * 30));
    ids.append(world.addNote(QStringLiteral("Ideas"), paragraphs({QStringLiteral("A pear tart for Sunday.")}), 60 * 24 * 9));
    // An empty title makes addNote skip setting one, so this note has just its text to be known
    // by. It is also the oldest, at 40 days.
    ids.append(world.addNote(QString(), paragraphs({QStringLiteral("Call the plumber about the kitchen tap")}), 60 * 24 * 40));
}

// A whole scratchpad window on fixed notes.
class WindowScreen final : public QWidget {
public:
    // Builds from the bottom up: notes, then open tabs, then the view, which so finds the tabs in
    // place when it is created. A count above the number of notes opens as many as there are.
    WindowScreen(ScreenContext &context, int tabs, bool railOpen)
        : world(new World(context, this))
    {
        fillLibrary(*world, ids);
        for (int i = 0; i < tabs && i < ids.size(); ++i)
            world->open(ids.at(i));
        // Goes back to the first tab after the loop has opened the others, so the active note is
        // "Groceries" however many tabs there are. With no tabs there is nothing to activate.
        if (!world->model.sessions().isEmpty())
            world->model.activate(world->model.sessions().first()->id());
        view = new ScratchpadWindowView(&world->model, this, world->services, context.clock(), {}, {}, this);
        view->setRailOpen(railOpen);
    }
    ScratchpadSession *active() const { return world->model.activeSession(); }
    // Needs an active tab, so it is not for the window opened with no tabs. The cast fits because
    // the world's sessions build this kind of editor.
    ScratchpadEditorController *editor() const { return qobject_cast<ScratchpadEditorController *>(active()->editor()); }

    World *world;
    QList<QUuid> ids;
    ScratchpadWindowView *view;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Read before the new geometry and set again after it, so a rail that the view opens or
        // closes by itself while resizing still ends up as the screen asked for.
        const bool open = view->isRailOpen();
        view->setGeometry(rect());
        view->setRailOpen(open);
    }
};

// The suffix ends the screen's name, so it has to differ between sizes to keep the names apart.
struct WindowSize {
    const char *suffix;
    QSize size;
};
constexpr WindowSize windowSizes[] = {{"small", {500, 420}}, {"large", {920, 660}}};

// Selects the first whole `word` of the note, as a person would before formatting or linking it.
void selectWord(ScratchpadEditorController *editor, const QString &word)
{
    // The match becomes the editor's selection, which the link button then works on. The word must
    // be in the note exactly as written: "bread" or "Brea" would not find "Bread".
    auto *text = editor->textView();
    text->setTextCursor(text->document()->find(word, 0, QTextDocument::FindWholeWords | QTextDocument::FindCaseSensitively));
    // Brings the formatting state in line with the selection just set from code.
    editor->updateFormatting();
}

} // namespace

// The factories capture nothing, so they can run long after this function has returned. Callbacks
// that take the context by reference count on it living until they have run.
void registerScratchpadWindowScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("scratchpad-window-card"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        return new CardScreen(context, groceries());
    });
    // The empty block list opens a session with no note, which shows the card's empty state.
    catalogue.add(QStringLiteral("scratchpad-window-card-empty"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        auto *screen = new CardScreen(context, {});
        return screen;
    });
    catalogue.add(QStringLiteral("scratchpad-window-card-formatting"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        auto *screen = new CardScreen(context, groceries());
        // Set on the session, as a card alone has no rail with a Formatting control to click.
        screen->session->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        return screen;
    });
    catalogue.add(QStringLiteral("scratchpad-window-card-link-editor"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        auto *screen = new CardScreen(context, groceries());
        screen->session->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        context.afterShown([screen] {
            // The word is selected before the button is clicked, so the link editor opens for
            // "Bread" and not for a bare cursor.
            selectWord(qobject_cast<ScratchpadEditorController *>(screen->session->editor()), QStringLiteral("Bread"));
            click(screen->card->formattingBar()->button(ScratchpadFormattingBar::InsertLink));
            // Longer than the wait in click, to give the popover time to come up.
            settle(300);
        });
        return screen;
    });
    catalogue.add(QStringLiteral("scratchpad-window-card-table-picker"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        auto *screen = new CardScreen(context, groceries());
        screen->session->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        context.afterShown([screen] {
            click(screen->card->formattingBar()->button(ScratchpadFormattingBar::InsertTable));
            settle(300);
            // Searched from the screen, not the card, because the overlay host is a child of the
            // screen. Pointing at the middle of a cell shows the picker with a table size marked;
            // if no picker came up, the move is skipped.
            if (auto *picker = screen->findChild<ScratchpadTablePicker *>())
                QTest::mouseMove(picker, picker->cellRect(4, 3).center());
            settle(100);
        });
        return screen;
    });
    catalogue.add(QStringLiteral("scratchpad-window-card-delete-confirmation"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        auto *screen = new CardScreen(context, groceries());
        context.afterShown([screen] {
            // Stops at the question: nothing confirms it, so the note is still there behind the
            // dialog.
            click(screen->card->deleteButton());
            settle(400);
        });
        return screen;
    });

    // Registers the same set of states at both sizes: "scratchpad-window-rail-" becomes
    // "scratchpad-window-rail-small" at 500 by 420 and "scratchpad-window-rail-large" at 920 by
    // 660. The size is used up at registration, so the factories do not hold on to the loop
    // variable.
    for (const WindowSize &size : windowSizes) {
        const QString suffix = QLatin1String(size.suffix);
        catalogue.add(QStringLiteral("scratchpad-window-one-tab-") + suffix, size.size, [](ScreenContext &context) -> QWidget * {
            return new WindowScreen(context, 1, false);
        });
        catalogue.add(QStringLiteral("scratchpad-window-five-tabs-") + suffix, size.size, [](ScreenContext &context) -> QWidget * {
            return new WindowScreen(context, 5, false);
        });
        catalogue.add(QStringLiteral("scratchpad-window-rail-") + suffix, size.size, [](ScreenContext &context) -> QWidget * {
            return new WindowScreen(context, 2, true);
        });
        catalogue.add(QStringLiteral("scratchpad-window-search-") + suffix, size.size, [](ScreenContext &context) -> QWidget * {
            auto *screen = new WindowScreen(context, 1, true);
            context.afterShown([&context, screen] {
                QLineEdit *field = screen->view->rail()->searchField();
                // Without the field the later steps have nothing to type into, so the screen is
                // reported as failed with a reason and the callback ends.
                if (!field) {
                    context.fail(QStringLiteral("the rail has no search field"));
                    return;
                }
                field->setFocus();
                // Found in the text of three notes: "Groceries" and "Reading list" have "pears",
                // "Ideas" has "pear tart". Changing those texts changes the results shown.
                QTest::keyClicks(field, QStringLiteral("pear"));
                // The manual clock has to be moved by hand for a delay that runs on it to pass;
                // settling afterwards lets the view show the outcome.
                context.clock().advance(std::chrono::milliseconds(250));
                settle(100);
            });
            return screen;
        });
        catalogue.add(QStringLiteral("scratchpad-window-no-results-") + suffix, size.size, [](ScreenContext &context) -> QWidget * {
            auto *screen = new WindowScreen(context, 1, true);
            context.afterShown([screen, &context] {
                QLineEdit *field = screen->view->rail()->searchField();
                field->setFocus();
                // In none of the library's titles or texts, so the list comes up empty. A new note
                // must not use this word.
                QTest::keyClicks(field, QStringLiteral("quince"));
                context.clock().advance(std::chrono::milliseconds(250));
                settle(100);
            });
            return screen;
        });
        catalogue.add(QStringLiteral("scratchpad-window-formatting-") + suffix, size.size, [](ScreenContext &context) -> QWidget * {
            auto *screen = new WindowScreen(context, 2, false);
            context.afterShown([screen] {
                // Clicks the rail's own control, which is there with the rail closed too, so the
                // bar opens the way it does for a person. The selection follows, so the bar is
                // already up when the formatting state is updated.
                click(screen->view->rail()->control(ScratchpadRail::Control::Formatting));
                selectWord(screen->editor(), QStringLiteral("Bread"));
                settle(100);
            });
            return screen;
        });
        catalogue.add(QStringLiteral("scratchpad-window-link-editor-") + suffix, size.size, [](ScreenContext &context) -> QWidget * {
            auto *screen = new WindowScreen(context, 2, false);
            context.afterShown([screen, &context] {
                click(screen->view->rail()->control(ScratchpadRail::Control::Formatting));
                selectWord(screen->editor(), QStringLiteral("Bread"));
                ScratchpadContentCard *card = screen->view->card();
                // The bar is there once the click on the rail has taken effect. If it is not, the
                // screen fails with a message before the button is looked up.
                if (!card || !card->formattingBar()) {
                    context.fail(QStringLiteral("no formatting bar"));
                    return;
                }
                click(card->formattingBar()->button(ScratchpadFormattingBar::InsertLink));
                settle(300);
            });
            return screen;
        });
        catalogue.add(QStringLiteral("scratchpad-window-table-picker-") + suffix, size.size, [](ScreenContext &context) -> QWidget * {
            auto *screen = new WindowScreen(context, 2, false);
            context.afterShown([screen, &context] {
                click(screen->view->rail()->control(ScratchpadRail::Control::Formatting));
                ScratchpadContentCard *card = screen->view->card();
                if (!card || !card->formattingBar()) {
                    context.fail(QStringLiteral("no formatting bar"));
                    return;
                }
                click(card->formattingBar()->button(ScratchpadFormattingBar::InsertTable));
                settle(300);
                // Same cell as in the card's table picker screen, so the two can be compared.
                if (auto *picker = screen->findChild<ScratchpadTablePicker *>())
                    QTest::mouseMove(picker, picker->cellRect(4, 3).center());
                settle(100);
            });
            return screen;
        });
        catalogue.add(QStringLiteral("scratchpad-window-copied-") + suffix, size.size, [](ScreenContext &context) -> QWidget * {
            auto *screen = new WindowScreen(context, 2, false);
            context.afterShown([screen] {
                // The click already settles for 50 ms; the further 100 ms give the button and the
                // notice time to change.
                click(screen->view->card()->copyButton());
                settle(100);
            });
            return screen;
        });
        // A transform refused with the longest of its messages, over two tabs.
        catalogue.add(QStringLiteral("scratchpad-window-transform-refused-") + suffix, size.size, [](ScreenContext &context) -> QWidget * {
            auto *screen = new WindowScreen(context, 2, false);
            context.afterShown([screen] {
                // The notice is handed straight to the window model, so no transform runs. The
                // flag is the one "Couldn’t open that note." carries further down, while "Copied
                // to clipboard" has it off.
                screen->world->model.showNotice(
                    QObject::tr("The rewrite would move unselected toggle content. Try a different selection."), true);
                settle(300);
            });
            return screen;
        });
        catalogue.add(QStringLiteral("scratchpad-window-save-failed-") + suffix, size.size, [](ScreenContext &context) -> QWidget * {
            auto *screen = new WindowScreen(context, 1, false);
            context.afterShown([screen] {
                // Has to be on before the flush, or the edit would be saved as usual. The notes
                // were stored by way of the library itself, so they are in place whatever this
                // says.
                screen->world->m_sessions.failSaves = true;
                // One typed space is enough of an edit to give the flush something to save.
                QTest::keyClicks(screen->editor()->textView(), QStringLiteral(" "));
                screen->active()->flush();
                settle(100);
            });
            return screen;
        });
    }
    // At 360 wide, 140 less than the small window, the open rail has little room beside the card.
    catalogue.add(QStringLiteral("scratchpad-window-drawer"), QSize(360, 420), [](ScreenContext &context) -> QWidget * {
        return new WindowScreen(context, 1, true);
    });
    // As wide as the small window but 300 high, so it is the height that presses on the open rail;
    // the next screen goes down to 220 with the rail closed.
    catalogue.add(QStringLiteral("scratchpad-window-compact-rail"), QSize(500, 300), [](ScreenContext &context) -> QWidget * {
        return new WindowScreen(context, 1, true);
    });
    catalogue.add(QStringLiteral("scratchpad-window-compact-rail-closed"), QSize(500, 220), [](ScreenContext &context) -> QWidget * {
        return new WindowScreen(context, 1, false);
    });
    // The library still holds its six notes; it is just that none is open in a tab.
    catalogue.add(QStringLiteral("scratchpad-window-empty"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        return new WindowScreen(context, 0, false);
    });
    catalogue.add(QStringLiteral("scratchpad-window-renaming"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        auto *screen = new WindowScreen(context, 3, false);
        context.afterShown([screen] {
            // Sets the renaming tab in the model, which the tab strip works from, in place of a
            // double click on the tab. The active tab is the first one, so "Groceries" is the
            // title being edited.
            screen->world->model.setRenamingID(screen->active()->id());
            settle(100);
        });
        return screen;
    });
    // Needs no library: the two notices are placed straight into a plain widget, which owns them
    // and the layout.
    catalogue.add(QStringLiteral("scratchpad-window-failure-notices"), QSize(360, 150), [](ScreenContext &context) -> QWidget * {
        auto *host = new QWidget;
        auto *column = new QVBoxLayout(host);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(new ScratchpadNoteFailureNotice(ScratchpadNoteFailureNotice::Operation::Save, {}, host));
        column->addWidget(new ScratchpadNoteFailureNotice(ScratchpadNoteFailureNotice::Operation::Delete, {}, host));
        column->addStretch(1);
        // A plain widget paints no background of its own choosing, so it fills itself from its
        // palette, whose window colour is set to the one the card screens paint for the same look.
        host->setAutoFillBackground(true);
        QPalette palette = host->palette();
        palette.setColor(QPalette::Window, QHColor::backgroundTertiary.resolve(context.look()));
        host->setPalette(palette);
        return host;
    });
    // Shows a plain notice beside one with the flag set. The stretch at the end takes the spare
    // width, so both stay together on the left.
    catalogue.add(QStringLiteral("scratchpad-window-notices"), QSize(360, 80), [](ScreenContext &context) -> QWidget * {
        auto *host = new QWidget;
        auto *row = new QHBoxLayout(host);
        row->setContentsMargins(16, 16, 16, 16);
        row->addWidget(new ScratchpadNoticeView({QUuid::createUuid(), QObject::tr("Copied to clipboard"), false}, host));
        row->addWidget(new ScratchpadNoticeView({QUuid::createUuid(), QObject::tr("Couldn’t open that note."), true}, host));
        row->addStretch(1);
        Q_UNUSED(context);
        return host;
    });

    catalogue.add(QStringLiteral("scratchpad-window-message-preview"), QSize(420, 380), [](ScreenContext &) -> QWidget * {
        auto *model = new StackedMessagePreviewModel({QStringLiteral("Hi Sam, quick update on the launch."),
                                                      QStringLiteral("The demo is recorded and the announcement draft is in the shared folder, "
                                                                     "so we only need the final numbers from finance."),
                                                      QStringLiteral("Can we talk tomorrow at ten?")},
                                                     QStringLiteral("Chat"));
        auto *view = new StackedMessagePreviewView(model, {}, {});
        // The model is made first because the view needs it. Making it the view's child afterwards
        // frees it along with the view, as nothing else here keeps it.
        model->setParent(view);
        return view;
    });
    catalogue.add(QStringLiteral("scratchpad-window-message-preview-send-hovered"), QSize(420, 380), [](ScreenContext &context) -> QWidget * {
        // Passes no value where the other preview passes "Chat", so this one also shows the
        // preview without it.
        auto *model = new StackedMessagePreviewModel({QStringLiteral("First message"), QStringLiteral("Second message")}, std::nullopt);
        auto *view = new StackedMessagePreviewView(model, {}, {});
        model->setParent(view);
        context.afterShown([view] {
            // The move has to wait until the view is shown, since the pointer must land on a
            // button that already has its place; the wait then lets the hover look come in.
            QTest::mouseMove(view->sendButton(), view->sendButton()->rect().center());
            settle(100);
        });
        return view;
    });
}

} // namespace qh
