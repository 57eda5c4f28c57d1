/*
 * Registers sample screens of the scratchpad's content card, each built on notes made for it
 * alone. A factory creates a CardScreen, whose World supplies the library, the window model and
 * the services, and the card then shows the session opened there. Screens that need an open
 * popover or dialog queue their clicks with afterShown and let the event loop run between steps.
 * The times of the notes derive from the context's fixed time, so they do not depend on the day of
 * the run.
 */
#include "scratchpad/views/ScratchpadWindowScreens.h"

#include "scratchpad/editor/ScratchpadEditorController.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "scratchpad/views/ScratchpadContentCard.h"
#include "scratchpad/views/ScratchpadControls.h"
#include "scratchpad/views/ScratchpadFormattingBar.h"
#include "scratchpad/window/ScratchpadSessionLibrary.h"
#include "scratchpad/window/ScratchpadWindowModel.h"
#include "ui/design/OverlayHost.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace qh {

namespace {

ScratchpadInline words(const QString &text, qint64 marks = 0) { return {{ScratchpadRun(text, marks)}}; }

// Runs the event loop for the given real time instead of sleeping, so that paints, layouts and
// timers get their turn. It does not itself advance the ManualClock.
void settle(int ms = 50)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A note library in a folder of its own with fixed notes, and a window model over it whose tabs
// edit with the real editor.
class World final : public QObject {
public:
    explicit World(ScreenContext &context, QObject *parent)
        : QObject(parent)
        , m_clock(context.clock())
        , m_store(m_dir.path(), [] { return ScreenContext::fixedNow(); })
        , m_library(m_store, [this] { return scratchpadTime(ScreenContext::fixedNow().addSecs(m_offset)); })
        , m_sessions(m_library)
        , model(&m_sessions, [this](std::optional<QUuid> id) { return makeSession(id); }, [](const QString &, const QString &) { return qint64(1); },
                m_clock)
    {
        // Loading completes through the event loop, so the constructor processes events until the
        // library reports it is loaded. After 5 seconds it stops waiting and goes on regardless.
        auto load = m_library.loadIfNeeded();
        QElapsedTimer waited;
        waited.start();
        while (!m_library.isLoaded() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        services.library = &m_library;
        services.dictationKey = [] { return std::optional<QString>(QStringLiteral("Alt")); };
        // Deletion does nothing here: the note stays, and the function passed in is not called.
        services.deleteNote = [](const QUuid &, std::function<void()>) {};
    }

    ScratchpadLibrary &library() { return m_library; }

    // Adds a note changed `minutesAgo` minutes before the fixed time.
    QUuid addNote(const QString &title, const ScratchpadBlocks &blocks, int minutesAgo = 5, bool pinned = false)
    {
        const QUuid id = QUuid::createUuid();
        // The library reads its time through m_offset, so everything saved until the reset below
        // is dated back: 5 minutes gives -300 seconds. Leaving the offset set would date later
        // edits wrongly too.
        m_offset = -60 * minutesAgo;
        m_library.saveDocument(ScratchpadDocument{blocks}, id, ScratchpadEditSource::typed());
        if (!title.isEmpty())
            m_library.setTitle(title, id);
        if (pinned)
            m_library.setPinned(true, id);
        m_offset = 0;
        return id;
    }

    ScratchpadSession *open(const std::optional<QUuid> &id) { return model.openSession(id); }

    ScratchpadViewServices services;

private:
    std::unique_ptr<ScratchpadSession> makeSession(std::optional<QUuid> id)
    {
        // Each session builds its own ScratchpadEditorController from the note's blocks; the link
        // editor screen relies on that class when it casts the editor.
        return std::make_unique<ScratchpadSession>(
            id, &m_sessions, [](const ScratchpadBlocks &blocks) { return std::make_unique<ScratchpadEditorController>(blocks); }, m_clock);
    }

    // The order of these members matters. The library's time function reads m_offset, so that
    // comes before m_library, and the folder comes before the store that uses its path.
    // Destruction runs in reverse, so the folder is removed only after the store is gone.
    QTemporaryDir m_dir;
    ManualClock &m_clock;
    qint64 m_offset = 0;
    ScratchpadNoteStore m_store;
    ScratchpadLibrary m_library;
    ScratchpadLibrarySessions m_sessions;

public:
    // Declared last, the model is destroyed first, and its sessions go while the library and
    // m_sessions they use still exist.
    ScratchpadWindowModel model;
};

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
    CardScreen(ScreenContext &context, const ScratchpadBlocks &blocks)
        : m_look(context.look())
        , world(new World(context, this))
    {
        // Without blocks no note is added and openSession gets no id, which gives the tab of a new
        // note. The session has to exist before the card is built on it.
        session = world->open(blocks.isEmpty() ? std::nullopt : std::optional<QUuid>(world->addNote(QStringLiteral("Groceries"), blocks)));
        card = new ScratchpadContentCard(session, &world->model, world->services, this);
        host = new QHOverlayHost(this, context.clock());
    }

    QHAppearance m_look;
    World *world;
    ScratchpadSession *session = nullptr;
    ScratchpadContentCard *card = nullptr;
    QHOverlayHost *host = nullptr;

protected:
    // The margins leave the room that the closed rail (48) and the top bar (44) take in the real
    // window: at 500 by 420 the card gets 452 by 376.
    void resizeEvent(QResizeEvent *) override { card->setGeometry(rect().adjusted(48, 44, 0, 0)); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QHColor::backgroundTertiary.resolve(m_look));
    }
};

// Clicks the middle of the widget, then lets the events it caused run, so that the next step finds
// their result.
void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
}

} // namespace

void registerScratchpadWindowScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("scratchpad-window-card"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        return new CardScreen(context, groceries());
    });
    catalogue.add(QStringLiteral("scratchpad-window-card-empty"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        // The empty block list makes CardScreen open a new note instead of a stored one.
        auto *screen = new CardScreen(context, {});
        return screen;
    });
    catalogue.add(QStringLiteral("scratchpad-window-card-formatting"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        auto *screen = new CardScreen(context, groceries());
        screen->session->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        return screen;
    });
    catalogue.add(QStringLiteral("scratchpad-window-card-link-editor"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        auto *screen = new CardScreen(context, groceries());
        // The formatting bar is chosen before the screen is shown, because the queued step clicks
        // one of its buttons.
        screen->session->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        // The clicks wait until the screen is shown, when the widgets have their final geometry.
        context.afterShown([screen] {
            auto *text = qobject_cast<ScratchpadEditorController *>(screen->session->editor())->textView();
            QTextCursor c(text->document());
            c.setPosition(12);
            // The anchor stays at 12 while the cursor goes to 16, so four positions are selected
            // when the link button is clicked. Changing the text in groceries() shifts what they
            // cover.
            c.setPosition(16, QTextCursor::KeepAnchor);
            text->setTextCursor(c);
            click(screen->card->formattingBar()->button(ScratchpadFormattingBar::InsertLink));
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
            // The picker is searched for only after the click that opens it. If it is not found
            // the hover is skipped and the screen still appears. The pointer moves without a
            // press, so a size is highlighted but not picked.
            if (auto *picker = screen->findChild<ScratchpadTablePicker *>())
                QTest::mouseMove(picker, picker->cellRect(4, 3).center());
            settle(100);
        });
        return screen;
    });
    catalogue.add(QStringLiteral("scratchpad-window-card-delete-confirmation"), QSize(500, 420), [](ScreenContext &context) -> QWidget * {
        auto *screen = new CardScreen(context, groceries());
        context.afterShown([screen] {
            // Nothing answers the confirmation, so it is still open when the step ends.
            click(screen->card->deleteButton());
            settle(400);
        });
        return screen;
    });
}

} // namespace qh
