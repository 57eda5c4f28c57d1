#include "keeping/KeepCheck.h"
#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadNotesList.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "ui/scratchpad/views/ScratchpadRail.h"
#include "ui/scratchpad/views/ScratchpadTopBar.h"
#include "ui/scratchpad/views/ScratchpadViewsWorld.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "sentinel/Sentinel.h"

#include <QAccessible>
#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace qh;
using Focus = ScratchpadNoteRow::Focus;

Q_DECLARE_METATYPE(qh::ScratchpadNoteRow::Focus)

namespace {

const QDateTime fixedNow(QDate(2026, 3, 2), QTime(10, 0));

ScratchpadBlocks text(const QString &t) { return {ScratchpadBlock::paragraph({{ScratchpadRun(t)}})}; }

struct WindowFixture {
    ManualClock clock;
    ScratchpadViewsWorld world{clock, [] { return fixedNow; }};
    QWidget window;
    QHOverlayHost host{&window, clock};
    QList<QUuid> deleted;

    WindowFixture()
    {
        world.services.deleteNote = [this](const QUuid &id, std::function<void()>) { deleted.append(id); };
        window.resize(920, 660);
        window.show();
    }
};

// The notes list over two notes, the first one's row held while a note is added and while the
// other is pinned (it moves above the held one).
const QList<keep_check::Row> &notesKeeping()
{
    const auto scene = [](std::function<void(WindowFixture &, ScratchpadNotesList &, const QUuid &)> change) {
        auto f = std::make_shared<WindowFixture>();
        f->world.addNote(QStringLiteral("A"), text(QStringLiteral("a")), 10);
        const QUuid b = f->world.addNote(QStringLiteral("B"), text(QStringLiteral("b")), 20);
        auto *list = new ScratchpadNotesList(&f->world.model, f->world.services, f->clock, &f->window);
        list->resize(300, 600);
        list->show();
        keep_check::Scene scene;
        scene.keep = f;
        const bool shown = QTest::qWaitForWindowExposed(&f->window) && QTest::qWaitFor([list] { return list->rows().size() == 2; });
        scene.root = shown ? std::shared_ptr<QWidget>(f, &f->window) : nullptr;
        ScratchpadNoteRow *held = list->rows().value(0);
        scene.pressed = held ? held->mainButton() : nullptr;
        scene.focused = scene.pressed;
        WindowFixture *fixture = f.get();
        QPointer<ScratchpadNotesList> notes = list;
        scene.publish = [fixture, notes, b, change] {
            if (notes)
                change(*fixture, *notes, b);
        };
        return scene;
    };
    static const QList<keep_check::Row> table{
        {"scratchpad notes list", "a note is added", [scene] {
             return scene([](WindowFixture &f, ScratchpadNotesList &, const QUuid &) {
                 f.world.addNote(QStringLiteral("C"), text(QStringLiteral("c")), 30);
             });
         }},
        {"scratchpad notes list", "the other note is pinned", [scene] {
             return scene([](WindowFixture &f, ScratchpadNotesList &list, const QUuid &b) { list.togglePin(*f.world.library().note(b)); });
         }},
    };
    return table;
}

// The rail's toggle held while the notes open and close, in the tall rail and the compact one.
const QList<keep_check::Row> &railToggleKeeping()
{
    const auto scene = [](int height, bool open) {
        auto f = std::make_shared<WindowFixture>();
        auto *rail = new ScratchpadRail(&f->world.model, f->world.services, f->clock, &f->window);
        rail->onOpenChange = [rail](bool open, bool) { rail->setOpen(open); };
        rail->resize(168, height);
        rail->setOpen(open);
        rail->show();
        keep_check::Scene scene;
        scene.keep = f;
        scene.root = QTest::qWaitForWindowExposed(&f->window) ? std::shared_ptr<QWidget>(f, &f->window) : nullptr;
        scene.pressed = rail->control(ScratchpadRail::Control::Toggle);
        scene.focused = scene.pressed;
        QPointer<ScratchpadRail> held = rail;
        scene.publish = [held] {
            if (held)
                held->setOpen(!held->isOpen());
        };
        return scene;
    };
    static const QList<keep_check::Row> table{
        {"scratchpad rail", "the notes open", [scene] { return scene(600, false); }},
        {"scratchpad rail", "the notes close", [scene] { return scene(600, true); }},
        {"compact scratchpad rail", "the notes open", [scene] { return scene(200, false); }},
        {"compact scratchpad rail", "the notes close", [scene] { return scene(200, true); }},
    };
    return table;
}

} // namespace

class tst_ScratchpadRailViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keeping_data() { keep_check::addRows(notesKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(notesKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    void railKeeping_data() { keep_check::addRows(railToggleKeeping()); }
    void railKeeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(railToggleKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void relativeDates_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("now") << 30 << "now";
        QTest::newRow("minutes") << 5 * 60 << "5 min. ago";
        QTest::newRow("hours") << 3 * 3600 << "3 hr. ago";
        QTest::newRow("yesterday") << 26 * 3600 << "yesterday";
        QTest::newRow("days") << 3 * 86400 << "3 days ago";
        QTest::newRow("last week") << 8 * 86400 << "last week";
        QTest::newRow("weeks") << 21 * 86400 << "3 wk. ago";
        QTest::newRow("months") << 100 * 86400 << "3 mo. ago";
        QTest::newRow("years") << 800 * 86400 << "2 yr. ago";
    }
    void relativeDates()
    {
        QFETCH(int, secondsAgo);
        QFETCH(QString, text);
        QCOMPARE(scratchpadRelativeDate(fixedNow.addSecs(-secondsAgo), fixedNow), text);
    }

    void rowFocusMoves_data()
    {
        QTest::addColumn<Focus>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<Focus>("to");
        QTest::newRow("note right") << Focus::Note << int(Qt::Key_Right) << Focus::Pin;
        QTest::newRow("note left passes") << Focus::Note << int(Qt::Key_Left) << Focus::None;
        QTest::newRow("note escape passes") << Focus::Note << int(Qt::Key_Escape) << Focus::None;
        QTest::newRow("pin right") << Focus::Pin << int(Qt::Key_Right) << Focus::Delete;
        QTest::newRow("pin left") << Focus::Pin << int(Qt::Key_Left) << Focus::Note;
        QTest::newRow("pin escape") << Focus::Pin << int(Qt::Key_Escape) << Focus::Note;
        QTest::newRow("delete right passes") << Focus::Delete << int(Qt::Key_Right) << Focus::None;
        QTest::newRow("delete left") << Focus::Delete << int(Qt::Key_Left) << Focus::Pin;
        QTest::newRow("delete escape") << Focus::Delete << int(Qt::Key_Escape) << Focus::Note;
        QTest::newRow("nothing focused") << Focus::None << int(Qt::Key_Right) << Focus::None;
    }
    void rowFocusMoves()
    {
        QFETCH(Focus, from);
        QFETCH(int, key);
        QFETCH(Focus, to);
        QCOMPARE(ScratchpadNoteRow::moveFocus(from, key), to);
    }

    // The lines start at the label's inset; a pinned note's go after its 22-point pin frame and
    // the label's 2-point spacing.
    void pinnedLinesStandAfterThePinFrame()
    {
        ScratchpadNoteRow row;
        ScratchpadNote note;
        note.id = QUuid::createUuid();
        note.title = QStringLiteral("Groceries");
        row.setNote(note, QString(), false, fixedNow);
        const double inset = row.mainButton()->linesLeft();
        QCOMPARE(inset, 8.0);
        note.pinned = true;
        row.setNote(note, QString(), false, fixedNow);
        QCOMPARE(row.mainButton()->pinMarkRect().left(), inset);
        QCOMPARE(row.mainButton()->linesLeft(), inset + 22 + 2);
    }

    void rowShowsTitleMarksAndActions()
    {
        QWidget window;
        auto *row = new ScratchpadNoteRow(&window);
        ScratchpadNote note;
        note.id = QUuid::createUuid();
        note.document = ScratchpadDocument{text(QStringLiteral("nothing to see"))};
        note.pinned = true;
        row->setNote(note, QStringLiteral("unt"), false, fixedNow);
        QCOMPARE(row->mainButton()->title(), QStringLiteral("Untitled"));
        QVERIFY(row->mainButton()->accessibleName().startsWith(QStringLiteral("Pinned, Untitled, ")));
        QCOMPARE(row->mainButton()->titleMarks(), (QList<std::pair<qsizetype, qsizetype>>{{0, 3}}));
        QVERIFY(row->mainButton()->excerpt().isEmpty());
        note.title = QStringLiteral("b a b");
        row->setNote(note, QStringLiteral("a b"), false, fixedNow);
        QCOMPARE(row->mainButton()->titleMarks(), (QList<std::pair<qsizetype, qsizetype>>{{0, 1}, {2, 3}, {4, 5}}));
        row->setNote(note, QStringLiteral("c b"), false, fixedNow);
        QVERIFY(row->mainButton()->titleMarks().isEmpty());
        // Keyboard focus shows the actions; the arrows walk them; the menu says "Unpin".
        window.show();
        row->mainButton()->setFocus();
        QTRY_VERIFY(row->showsActions());
        QTest::keyClick(row->mainButton(), Qt::Key_Right);
        QCOMPARE(row->focus(), Focus::Pin);
        QTest::keyClick(row->pinButton(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(row->focus(), Focus::Pin);
        QTest::keyClick(row->pinButton(), Qt::Key_Escape);
        QCOMPARE(row->focus(), Focus::Note);
        QCOMPARE(row->menuItems().first().id(), QStringLiteral("pin"));
        QCOMPARE(std::get<QHMenuItem::Action>(row->menuItems().first().row).title, QStringLiteral("Unpin note"));
        // The pin mark stands centred on the title and date lines beside it.
        QCOMPARE(row->mainButton()->height(), row->mainButton()->sizeHint().height());
        QCOMPARE(row->mainButton()->pinMarkRect().center().y(), row->mainButton()->height() / 2.0);
    }

    // Another window made active is not the user leaving the row: the focused pin button stays
    // on screen, and the keyboard is back on it when the window is active again.
    void aWindowMadeInactiveKeepsTheRowsFocusedButton()
    {
        QWidget window;
        auto *row = new ScratchpadNoteRow(&window);
        ScratchpadNote note;
        note.id = QUuid::createUuid();
        note.title = QStringLiteral("Groceries");
        row->setNote(note, QString(), false, fixedNow);
        window.resize(300, 80);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        row->mainButton()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), row->mainButton());
        QTest::keyClick(row->mainButton(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), row->pinButton());

        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCoreApplication::processEvents(); // the row's refresh after its focus-out
        QCOMPARE(row->focus(), Focus::Pin);
        QVERIFY(row->pinButton()->isVisible());

        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(QApplication::focusWidget(), row->pinButton());
        QVERIFY(row->pinButton()->isVisible());
    }

    // The action group: 2 points before its buttons, its 1-point divider on its leading edge,
    // 6 above and 8 after.
    void rowActionGroupSizes()
    {
        QWidget window;
        auto *row = new ScratchpadNoteRow(&window);
        ScratchpadNote note;
        note.id = QUuid::createUuid();
        row->setNote(note, QString(), false, fixedNow);
        window.resize(300, 80);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        row->mainButton()->setFocus();
        QTRY_VERIFY(row->showsActions());
        QWidget *group = row->pinButton()->parentWidget();
        QTRY_VERIFY(group->isVisible());
        QCOMPARE(group->size(), QSize(2 + 24 + 24 + 8, 6 + 24));
        QCOMPARE(row->pinButton()->geometry(), QRect(2, 6, 24, 24));
        QCOMPARE(row->deleteButton()->geometry(), QRect(26, 6, 24, 24));
        const QImage drawn = group->grab().toImage();
        const int y = 18 * drawn.height() / group->height();
        QVERIFY(drawn.pixel(0, y) != drawn.pixel(drawn.width() - 1, y)); // the divider, at the very edge
        QCOMPARE(drawn.pixel(int(2 * drawn.devicePixelRatio()), y), drawn.pixel(drawn.width() - 1, y));
        QCOMPARE(drawn.pixel(0, 2), drawn.pixel(drawn.width() - 1, 2)); // no divider in the room above
    }

    // A marked title or excerpt too long for its line ends in "…", like an unmarked one, and
    // keeps only the marks before the cut.
    void markedLinesAreCutWithAnEllipsis()
    {
        const QFont font = QHTextStyle::scratchpadListLabel.font();
        const QString title = QStringLiteral("pears and apples for the market on Sunday morning");
        const QList<std::pair<qsizetype, qsizetype>> marks{{0, 5}, {35, 41}}; // "pears", "Sunday"
        const ScratchpadMarkedLine cut = scratchpadFitMarkedLine(title, marks, font, QFontMetricsF(font).horizontalAdvance(title.left(20)));
        QVERIFY(cut.text.endsWith(QChar(0x2026)));
        QVERIFY(title.startsWith(cut.text.chopped(1)));
        QCOMPARE(cut.marks, (QList<std::pair<qsizetype, qsizetype>>{{0, 5}}));
        const ScratchpadMarkedLine whole = scratchpadFitMarkedLine(title, marks, font, 1000);
        QCOMPARE(whole.text, title);
        QCOMPARE(whole.marks, marks);
    }

    // Tab past the last row stands on "Load more", which wears the kit's ring there; a click's
    // focus draws none.
    void loadMoreWearsTheRingOnlyFromTheKeyboard()
    {
        WindowFixture f;
        ScratchpadNotesList list(&f.world.model, f.world.services, f.clock, &f.window);
        list.resize(300, 600);
        list.show();
        for (int i = 0; i < 25; ++i)
            f.world.addNote(QStringLiteral("Note %1").arg(i), text(QStringLiteral("plain")), 25 - i);
        QTRY_COMPARE(list.rows().size(), 20);
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QAbstractButton *more = list.loadMoreButton();
        QVERIFY(more->isVisible());
        const QImage rest = more->grab().toImage();
        more->setFocus(Qt::MouseFocusReason);
        QVERIFY(more->hasFocus() && !QHFocusRing::shows(more));
        QCOMPARE(more->grab().toImage(), rest);

        list.rows().first()->mainButton()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 100 && QApplication::focusWidget() != more; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), more);
        QVERIFY(QHFocusRing::shows(more));
        QVERIFY(more->grab().toImage() != rest);
    }

    void listPagesSearchesAndEmpties()
    {
        WindowFixture f;
        ScratchpadNotesList list(&f.world.model, f.world.services, f.clock, &f.window);
        list.show();
        f.clock.advance(ScratchpadNotesList::searchDelay);
        QCOMPARE(list.emptyText(), QStringLiteral("No notes yet"));
        for (int i = 0; i < 45; ++i)
            f.world.addNote(QStringLiteral("Note %1").arg(i), text(i == 7 ? QStringLiteral("pear tart") : QStringLiteral("plain")), 45 - i);
        QTRY_COMPARE(list.rows().size(), 20);
        QVERIFY(list.loadMoreButton()->isVisible());
        list.loadMoreButton()->click();
        QTRY_COMPARE(list.rows().size(), 40);
        // The last page from the keyboard: the button goes and the keyboard moves on to the
        // first note it brought.
        list.loadMoreButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list.loadMoreButton(), Qt::Key_Space);
        QTRY_COMPARE(list.rows().size(), 45);
        QVERIFY(!list.loadMoreButton()->isVisible());
        QCOMPARE(f.window.focusWidget(), list.rows().at(40)->mainButton());
        // Newest first.
        QCOMPARE(list.rows().first()->note().title, QStringLiteral("Note 44"));

        // Two keystrokes: one search, 200 ms after the last, back to the first page. The rows
        // that do not match go, also the one under the pointer.
        const sentinel::Allowance allow("the search takes away the rows that do not match");
        list.setQuery(QStringLiteral("pe"));
        f.clock.advance(std::chrono::milliseconds(150));
        list.setQuery(QStringLiteral("pear"));
        f.clock.advance(std::chrono::milliseconds(150));
        QCOMPARE(list.searched(), QString());
        f.clock.advance(std::chrono::milliseconds(60));
        QCOMPARE(list.searched(), QStringLiteral("pear"));
        QCOMPARE(list.pages(), 1);
        QTRY_COMPARE(list.rows().size(), 1);
        QCOMPARE(list.rows().first()->mainButton()->excerpt(), QStringLiteral("pear tart"));
        list.setQuery(QStringLiteral("quince"));
        f.clock.advance(ScratchpadNotesList::searchDelay);
        QTRY_COMPARE(list.emptyText(), QStringLiteral("No matching notes"));
    }

    void listOpensPinsAndDeletes()
    {
        WindowFixture f;
        const QUuid a = f.world.addNote(QStringLiteral("A"), text(QStringLiteral("a")), 10);
        const QUuid b = f.world.addNote(QStringLiteral("B"), text(QStringLiteral("b")), 5);
        ScratchpadNotesList list(&f.world.model, f.world.services, f.clock, &f.window);
        int selections = 0;
        list.onSelection = [&] { ++selections; };
        list.show();
        // No tab: opens a new one.
        list.open(a);
        QCOMPARE(selections, 1);
        QCOMPARE(f.world.model.sessions().size(), 1);
        // An active tab switches in place; a note already in a tab is activated, not opened twice.
        list.open(b);
        QTRY_COMPARE(f.world.model.activeSession()->noteID(), b);
        QCOMPARE(f.world.model.sessions().size(), 1);
        f.world.model.openSession(a);
        list.open(b);
        QCOMPARE(f.world.model.sessions().size(), 2);
        QCOMPARE(f.world.model.activeSession()->noteID(), b);

        QTRY_COMPARE(list.rows().size(), 2);
        list.togglePin(*f.world.library().note(a));
        QVERIFY(f.world.library().note(a)->pinned);
        QTRY_COMPARE(list.rows().first()->note().id, a);

        list.confirmDelete(b);
        QVERIFY(f.host.dialogs()->current());
        f.host.dialogs()->cancel();
        QVERIFY(f.deleted.isEmpty());
        list.confirmDelete(b);
        f.host.dialogs()->current()->actions.at(1).perform();
        QCOMPARE(f.deleted, QList<QUuid>{b});
    }

    // Retry pressed from the keyboard in the rail: the keyboard waits on the spinner and is back
    // on Retry when the load fails again; once the notes are in it is on the first note, not on
    // whatever follows the list in the window.
    void retryFromTheKeyboardLeavesItOnTheFirstNote()
    {
        QTemporaryDir dir;
        const QString notes = dir.filePath(QStringLiteral("notes"));
        {
            ScratchpadNoteStore store(dir.path(), [] { return fixedNow; });
            ScratchpadLibrary writer(store, [] { return scratchpadTime(fixedNow); });
            writer.saveDocument(ScratchpadDocument{text(QStringLiteral("alpha"))}, QUuid::createUuid(), ScratchpadEditSource::typed());
            QCoro::waitFor(writer.waitForWrites());
        }
        QVERIFY(QDir().rename(notes, notes + QStringLiteral(".kept")));
        QFile blocker(notes); // a file where the folder belongs: the load fails
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ScratchpadNoteStore store(dir.path(), [] { return fixedNow; });
        ScratchpadLibrary failing(store, [] { return scratchpadTime(fixedNow); });
        WindowFixture f;
        ScratchpadViewServices services = f.world.services;
        services.library = &failing;
        services.makeLoadStatus = [&failing](QWidget *parent) -> QWidget * { return new ScratchpadLibraryLoadStatus(failing, parent); };
        auto *after = new QLineEdit(&f.window); // what follows the list in the window
        auto *list = new ScratchpadNotesList(&f.world.model, services, f.clock, &f.window);
        list->setGeometry(0, 40, 240, 400);
        list->show();
        after->show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        auto *status = list->findChild<ScratchpadLibraryLoadStatus *>();
        QVERIFY(status);
        QTRY_VERIFY(failing.loadFailed() && status->retryButton()->isVisible());
        status->retryButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(status->retryButton(), Qt::Key_Space);
        QWidget *waiting = QApplication::focusWidget();
        QVERIFY(waiting && status->isAncestorOf(waiting) && waiting->isVisible());
        QTRY_VERIFY(failing.loadFailed());
        QCOMPARE(QApplication::focusWidget(), status->retryButton());

        QVERIFY(blocker.remove());
        QVERIFY(QDir().rename(notes + QStringLiteral(".kept"), notes));
        QTest::keyClick(status->retryButton(), Qt::Key_Space);
        QTRY_COMPARE(list->rows().size(), 1);
        QCOMPARE(QApplication::focusWidget(), list->rows().first()->mainButton());
    }

    // A click on a note's row opens it and leaves the keyboard where it was (the note being
    // written), as a click on any of the window's buttons does; Tab still reaches the row.
    void aClickedRowLeavesTheKeyboardWhereItWas()
    {
        WindowFixture f;
        const QUuid a = f.world.addNote(QStringLiteral("A"), text(QStringLiteral("a")), 10);
        const QUuid b = f.world.addNote(QStringLiteral("B"), text(QStringLiteral("b")), 5);
        f.world.model.openSession(a);
        auto *writing = new QLineEdit(&f.window);
        auto *list = new ScratchpadNotesList(&f.world.model, f.world.services, f.clock, &f.window);
        list->setGeometry(0, 40, 240, 400);
        list->show();
        writing->show();
        writing->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(list->rows().size(), 2);
        const QList<ScratchpadNoteRow *> rows = list->rows();
        ScratchpadNoteRow *row = *std::find_if(rows.cbegin(), rows.cend(), [b](ScratchpadNoteRow *r) { return r->note().id == b; });
        QTest::mouseClick(row->mainButton(), Qt::LeftButton);
        QTRY_COMPARE(f.world.model.activeSession()->noteID(), b);
        QCOMPARE(f.window.focusWidget(), writing);
        QVERIFY(row->mainButton()->focusPolicy() & Qt::TabFocus);
    }

    void railLayoutsAndTools()
    {
        QVERIFY(ScratchpadRail::compactFor(300, true));
        QVERIFY(!ScratchpadRail::compactFor(300, false));
        QVERIFY(!ScratchpadRail::compactFor(310, true));

        WindowFixture f;
        ScratchpadRail rail(&f.world.model, f.world.services, f.clock, &f.window);
        bool requested = false;
        rail.onOpenChange = [&](bool open, bool) {
            requested = open;
            rail.setOpen(open);
        };
        rail.resize(168, 600);
        rail.setOpen(false);
        rail.show();
        QVERIFY(!rail.isCompact());
        // No tab: the tools do nothing, and the drawer stays open.
        rail.setOverlaysEditor(true);
        rail.setOpen(true);
        rail.pressTool(ScratchpadSession::BottomBar::Transforms);
        QVERIFY(rail.isOpen());

        ScratchpadSession *session = f.world.open(std::nullopt);
        rail.pressTool(ScratchpadSession::BottomBar::Formatting);
        QCOMPARE(session->bottomBar(), ScratchpadSession::BottomBar::Formatting);
        QVERIFY(!rail.isOpen()); // a tool collapses a drawer
        rail.control(ScratchpadRail::Control::Transforms)->click();
        QCOMPARE(session->bottomBar(), ScratchpadSession::BottomBar::Transforms);
        rail.control(ScratchpadRail::Control::Transforms)->click();
        QCOMPARE(session->bottomBar(), ScratchpadSession::BottomBar::None);

        // "Search notes" opens the rail with the caret in the field.
        rail.setOverlaysEditor(false);
        rail.control(ScratchpadRail::Control::Search)->click();
        QVERIFY(requested);
        QVERIFY(rail.searchField());
        QTRY_VERIFY(rail.searchField()->hasFocus());
        // The divider under the search row is decoration: a screen reader is told it is not there.
        const QList<QHDivider *> dividers = rail.findChildren<QHDivider *>();
        QCOMPARE(dividers.size(), 1);
        QVERIFY(QAccessible::queryAccessibleInterface(dividers.first())->state().invisible);
        QTest::keyClicks(rail.searchField(), QStringLiteral("abc"));
        QTest::keyClick(rail.searchField(), Qt::Key_Escape);
        QCOMPARE(rail.query(), QString());

        // Five tabs: no new note.
        for (int i = 0; i < 4; ++i)
            f.world.open(std::nullopt);
        QVERIFY(!rail.control(ScratchpadRail::Control::NewNote)->isEnabled());
    }

    // Escape is the search field's own: it empties the field, and an empty field keeps it too,
    // so it never reaches the window, where Escape stops a running transform.
    void escapeInTheSearchStaysInTheField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("with text") << QStringLiteral("abc");
        QTest::newRow("empty") << QString();
    }
    void escapeInTheSearchStaysInTheField()
    {
        QFETCH(QString, typed);
        WindowFixture f;
        ScratchpadRail rail(&f.world.model, f.world.services, f.clock, &f.window);
        rail.onOpenChange = [&rail](bool open, bool) { rail.setOpen(open); };
        rail.resize(168, 600);
        rail.setOpen(true);
        rail.show();
        QVERIFY(rail.searchField());
        struct EscapeCount : QObject {
            int seen = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                    ++seen;
                return false;
            }
        } window;
        f.window.installEventFilter(&window);
        QTest::keyClicks(rail.searchField(), typed);
        QTest::keyClick(rail.searchField(), Qt::Key_Escape);
        QCOMPARE(rail.query(), QString());
        QCOMPARE(rail.searchField()->text(), QString());
        QCOMPARE(window.seen, 0);
    }

    // A click on a tool opens its bar and leaves the keyboard in the note; pressed from the
    // keyboard, the tool keeps it, also once a collapsing drawer has made the button anew.
    void toolsLeaveTheKeyboardWhereItWas()
    {
        WindowFixture f;
        ScratchpadRail rail(&f.world.model, f.world.services, f.clock, &f.window);
        rail.onOpenChange = [&rail](bool open, bool) { rail.setOpen(open); };
        rail.resize(168, 600);
        rail.setOpen(false);
        rail.show();
        ScratchpadSession *session = f.world.open(std::nullopt);
        ScratchpadTextView *note = qobject_cast<ScratchpadEditorController *>(session->editor())->textView();
        note->setParent(&f.window);
        note->setGeometry(200, 50, 400, 300);
        note->show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        note->setFocus();
        QTRY_VERIFY(note->hasFocus());

        QTest::mouseClick(rail.control(ScratchpadRail::Control::Formatting), Qt::LeftButton);
        QCOMPARE(session->bottomBar(), ScratchpadSession::BottomBar::Formatting);
        QVERIFY(note->hasFocus());
        QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("typed on"));
        QCOMPARE(note->text(), QStringLiteral("typed on"));
        QCOMPARE(session->bottomBar(), ScratchpadSession::BottomBar::Formatting);

        rail.setOverlaysEditor(true);
        rail.setOpen(true);
        QAbstractButton *tool = rail.control(ScratchpadRail::Control::Transforms);
        tool->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tool, Qt::Key_Space);
        QCOMPARE(session->bottomBar(), ScratchpadSession::BottomBar::Transforms);
        QVERIFY(!rail.isOpen());
        QVERIFY(rail.control(ScratchpadRail::Control::Transforms)->hasFocus());
    }

    void tabStripDragsAndRenames()
    {
        WindowFixture f;
        QList<QUuid> sessions;
        for (int i = 0; i < 3; ++i)
            sessions.append(f.world.open(f.world.addNote(QStringLiteral("Tab %1").arg(i), text(QStringLiteral("x")), i))->id());
        int moves = 0;
        QList<QUuid> detached;
        f.world.model.onMoveWindow = [&] { ++moves; };
        f.world.model.onDetach = [&](const QUuid &id) { detached.append(id); };
        ScratchpadTopBar bar(&f.world.model, f.world.services, {}, {}, &f.window);
        bar.resize(920, 44);
        bar.setWindowWidth(920);
        bar.show();
        ScratchpadTabStrip *strip = bar.tabStrip();
        QTRY_COMPARE(strip->tabs().size(), 3);
        const auto tabs = strip->tabs();
        QVERIFY(tabs.last()->showsUnderline()); // the active (last opened) tab
        // Sideways by 4 points is no reorder; past the third tab's middle puts the first last.
        QVERIFY(!strip->drag(sessions.at(0), {4, 0}, {qreal(tabs.at(0)->geometry().center().x() + 4), 10}));
        QCOMPARE(f.world.model.sessions().first()->id(), sessions.at(0));
        QVERIFY(!strip->drag(sessions.at(0), {300, 0}, {qreal(tabs.at(2)->geometry().center().x() + 1), 10}));
        QCOMPARE(f.world.model.sessions().last()->id(), sessions.at(0));
        // 41 points down tears it off.
        QVERIFY(strip->drag(sessions.at(1), {0, 41}, {10, 51}));
        QCOMPARE(detached, QList<QUuid>{sessions.at(1)});
        QCOMPARE(moves, 0);

        // Rename: Escape ends without a name; Return gives the draft, cut to 100 characters.
        ScratchpadTab *tab = strip->tabs().first();
        tab->onRename();
        QTRY_VERIFY(tab->renameField());
        QTest::keyClick(tab->renameField(), Qt::Key_Escape);
        QTRY_VERIFY(!f.world.model.renamingID());
        tab->onRename();
        QTRY_VERIFY(tab->renameField());
        tab->renameField()->selectAll();
        QTest::keyClicks(tab->renameField(), QString(150, QLatin1Char('n')));
        QCOMPARE(tab->renameField()->text().size(), 100);
        QTest::keyClick(tab->renameField(), Qt::Key_Return);
        QTRY_VERIFY(!f.world.model.renamingID());
        QTRY_COMPARE(tab->title(), QString(100, QLatin1Char('n')));
    }

    // The rename field holds at most 100 characters as a person counts them: emoji and letters
    // with combining accents are one character each, both for a name pasted in and for the
    // stored name the field starts from.
    void aRenameKeepsAHundredCharacters_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("renamed");
        const auto times = [](const QString &unit, int count) { return unit.repeated(count); };
        const QString party = QStringLiteral("\U0001F389");
        const QString accented = QStringLiteral("e\u0301");
        QTest::newRow("letters pasted") << QStringLiteral("Plans") << times(QStringLiteral("n"), 150) << times(QStringLiteral("n"), 100);
        QTest::newRow("emoji pasted") << QStringLiteral("Plans") << times(party, 150) << times(party, 100);
        QTest::newRow("combining accents pasted") << QStringLiteral("Plans") << times(accented, 150) << times(accented, 100);
        QTest::newRow("stored emoji name kept whole") << times(party, 80) << QString() << times(party, 80);
    }

    void aRenameKeepsAHundredCharacters()
    {
        QFETCH(QString, stored);
        QFETCH(QString, pasted);
        QFETCH(QString, renamed);
        WindowFixture f;
        f.world.open(f.world.addNote(stored, text(QStringLiteral("x")), 0));
        ScratchpadTopBar bar(&f.world.model, f.world.services, {}, {}, &f.window);
        bar.resize(920, 44);
        bar.setWindowWidth(920);
        bar.show();
        QTRY_COMPARE(bar.tabStrip()->tabs().size(), 1);
        ScratchpadTab *tab = bar.tabStrip()->tabs().first();
        tab->onRename();
        QTRY_VERIFY(tab->renameField());
        QCOMPARE(tab->renameField()->text(), stored);
        if (!pasted.isEmpty()) {
            tab->renameField()->selectAll();
            tab->renameField()->insert(pasted);
        }
        QCOMPARE(tab->renameField()->text(), renamed);
        QTest::keyClick(tab->renameField(), Qt::Key_Return);
        QTRY_VERIFY(!f.world.model.renamingID());
        QTRY_COMPARE(tab->title(), renamed);
    }

    // What the pointer does on a tab: a click selects (also at the hidden close button's place of
    // an inactive tab), and a drag is reported from 4 points on, change by change, until the strip
    // takes it over; the next drag is reported again. An untitled note is renamed from an empty field.
    void tabGestures()
    {
        WindowFixture f;
        const QUuid untitled = f.world.addNote(QString(), text(QStringLiteral("x")), 1);
        f.world.open(untitled);
        f.world.open(f.world.addNote(QStringLiteral("Plans"), text(QStringLiteral("x")), 0));
        ScratchpadTopBar bar(&f.world.model, f.world.services, {}, {}, &f.window);
        bar.resize(920, 44);
        bar.setWindowWidth(920);
        bar.show();
        QTRY_COMPARE(bar.tabStrip()->tabs().size(), 2);
        ScratchpadTab *tab = bar.tabStrip()->tabs().first();
        QVERIFY(!tab->isActive() && !tab->showsCloseButton());
        // An untitled note shown as "Untitled" is renamed from an empty field.
        QCOMPARE(tab->title(), QStringLiteral("Untitled"));
        f.world.model.setRenamingID(tab->session()->id());
        QVERIFY(tab->renameField());
        QCOMPARE(tab->renameField()->text(), QString());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(tab->renameField(), &escape);
        QTRY_VERIFY(!tab->renameField());
        QCOMPARE(tab->title(), QStringLiteral("Untitled"));

        QStringList calls;
        QList<QPointF> drags;
        bool handOff = false;
        tab->onSelect = [&] { calls << QStringLiteral("select"); };
        tab->onClose = [&] { calls << QStringLiteral("close"); };
        tab->onDrag = [&](QPointF translation, QPointF) {
            drags << translation;
            return handOff;
        };
        QTest::mouseClick(tab, Qt::LeftButton, {}, tab->closeButton()->geometry().center());
        QCOMPARE(calls, QStringList{QStringLiteral("select")});
        calls.clear();

        const QPoint inside(12, 12);
        const auto moveTo = [tab](QPoint at) {
            QMouseEvent move(QEvent::MouseMove, at, tab->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(tab, &move);
        };
        QTest::mousePress(tab, Qt::LeftButton, {}, inside);
        moveTo(inside + QPoint(3, 0));
        QVERIFY(drags.isEmpty());
        moveTo(inside + QPoint(6, 0));
        handOff = true;
        moveTo(inside + QPoint(6, 50));
        moveTo(inside + QPoint(6, 80));
        QTest::mouseRelease(tab, Qt::LeftButton, {}, inside + QPoint(6, 80));
        QCOMPARE(drags, (QList<QPointF>{{6, 0}, {6, 50}}));
        QVERIFY(calls.isEmpty()); // a drag is no click
        QTest::mousePress(tab, Qt::LeftButton, {}, inside);
        moveTo(inside + QPoint(0, 10));
        QTest::mouseRelease(tab, Qt::LeftButton, {}, inside + QPoint(0, 10));
        QCOMPARE(drags.size(), 3);
    }

    // A tab the strip moves under the pointer mid-drag (a reorder) still reports the drag as the
    // pointer went along the row, not from where the press now falls inside the moved tab.
    void aDragIsMeasuredAlongTheRow()
    {
        WindowFixture f;
        f.world.open(f.world.addNote(QStringLiteral("One"), text(QStringLiteral("x")), 1));
        f.world.open(f.world.addNote(QStringLiteral("Two"), text(QStringLiteral("x")), 0));
        ScratchpadTopBar bar(&f.world.model, f.world.services, {}, {}, &f.window);
        bar.resize(920, 44);
        bar.setWindowWidth(920);
        bar.show();
        QTRY_COMPARE(bar.tabStrip()->tabs().size(), 2);
        ScratchpadTab *tab = bar.tabStrip()->tabs().first();
        QList<QPointF> drags;
        QList<QPointF> places;
        tab->onDrag = [&](QPointF translation, QPointF location) {
            drags << translation;
            places << location;
            if (drags.size() == 1)
                tab->move(tab->x() + 100, tab->y()); // the strip puts it one place on
            return false;
        };
        const QPoint inside(12, 12);
        const QPoint row = tab->mapTo(tab->parentWidget(), inside);
        const auto moveBy = [tab, row](QPoint by) {
            const QPoint at = tab->mapFrom(tab->parentWidget(), row + by);
            QMouseEvent move(QEvent::MouseMove, at, tab->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(tab, &move);
        };
        QTest::mousePress(tab, Qt::LeftButton, {}, inside);
        moveBy({40, 0});
        moveBy({50, 3});
        QTest::mouseRelease(tab, Qt::LeftButton, {}, tab->mapFrom(tab->parentWidget(), row + QPoint(50, 3)));
        QCOMPARE(drags, (QList<QPointF>{{40, 0}, {50, 3}}));
        QCOMPARE(places, (QList<QPointF>{row + QPointF(40, 0), row + QPointF(50, 3)}));
    }

    // A tab whose title grows or shrinks (a rename, a title taken from the note's first line)
    // keeps the strip as wide as its tabs, and the drag decision measures the tabs as they are.
    void aNewTitleResizesTheStrip_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("fromTheTab");
        QTest::newRow("renamed longer") << QStringLiteral("Groceries for the week") << true;
        QTest::newRow("renamed shorter") << QStringLiteral("G") << true;
        QTest::newRow("changed elsewhere, longer") << QStringLiteral("Groceries for the week") << false;
        QTest::newRow("changed elsewhere, shorter") << QStringLiteral("G") << false;
    }

    void aNewTitleResizesTheStrip()
    {
        QFETCH(QString, title);
        QFETCH(bool, fromTheTab);
        WindowFixture f;
        QList<ScratchpadSession *> sessions;
        for (const QString &name : {QStringLiteral("Plans"), QStringLiteral("Ideas")})
            sessions.append(f.world.open(f.world.addNote(name, text(QStringLiteral("x")), 0)));
        ScratchpadTopBar bar(&f.world.model, f.world.services, {}, {}, &f.window);
        bar.resize(920, 44);
        bar.setWindowWidth(920);
        bar.show();
        ScratchpadTabStrip *strip = bar.tabStrip();
        QTRY_COMPARE(strip->tabs().size(), 2);
        if (fromTheTab)
            sessions.first()->rename(title);
        else
            f.world.library().setTitle(title, sessions.first()->noteID());
        ScratchpadTab *renamed = strip->tabs().first();
        QTRY_COMPARE(renamed->title(), title);
        QCoreApplication::sendPostedEvents();
        const auto tabs = strip->tabs();
        const int row = tabs.last()->geometry().right() + 1 - tabs.first()->geometry().left();
        QCOMPARE(strip->maximumWidth(), row);
        for (ScratchpadTab *tab : tabs)
            QCOMPARE(strip->tabFrame(tab->session()->id()), std::optional(tab->geometry()));
    }

    // A rename ends when the keyboard goes elsewhere in the window, not when it only steps away
    // and comes back: the field's own menu opening over it, or the user turning to another
    // application (to copy a name, say).
    void aRenameOutlivesFocusThatComesBack_data()
    {
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<bool>("commits");
        QTest::newRow("the field's menu") << Qt::PopupFocusReason << false;
        QTest::newRow("another application") << Qt::ActiveWindowFocusReason << false;
        QTest::newRow("a click into the note") << Qt::MouseFocusReason << true;
        QTest::newRow("the tab key") << Qt::TabFocusReason << true;
    }

    void aRenameOutlivesFocusThatComesBack()
    {
        QFETCH(Qt::FocusReason, reason);
        QFETCH(bool, commits);
        WindowFixture f;
        f.world.open(f.world.addNote(QStringLiteral("Plans"), text(QStringLiteral("x")), 0));
        ScratchpadTopBar bar(&f.world.model, f.world.services, {}, {}, &f.window);
        bar.resize(600, 44);
        bar.setWindowWidth(600);
        bar.show();
        QTRY_COMPARE(bar.tabStrip()->tabs().size(), 1);
        ScratchpadTab *tab = bar.tabStrip()->tabs().first();
        tab->onRename();
        QTRY_VERIFY(tab->renameField());
        QTest::keyClicks(tab->renameField(), QStringLiteral("Trip")); // over the selected title
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(tab->renameField(), &out);
        QCOMPARE(f.world.model.renamingID().has_value(), !commits);
        QTRY_COMPARE(tab->title(), commits ? QStringLiteral("Trip") : QStringLiteral("Plans"));
        if (!commits)
            QCOMPARE(tab->renameField()->text(), QStringLiteral("Trip"));
    }

    // Escape in the rename field ends the rename without a name, also while the window has a
    // cancel key of its own (a running transform's Stop): the field takes the key first, and the
    // window's action is left for an Escape outside the rename.
    void escapeEndsTheRenameBeforeTheWindowsCancelKey()
    {
        WindowFixture f;
        f.world.open(f.world.addNote(QStringLiteral("Plans"), text(QStringLiteral("x")), 0));
        int stopped = 0;
        QHShortcut stop(QKeySequence(Qt::Key_Escape), &f.window);
        connect(&stop, &QShortcut::activated, this, [&stopped] { ++stopped; });
        ScratchpadTopBar bar(&f.world.model, f.world.services, {}, {}, &f.window);
        bar.resize(600, 44);
        bar.setWindowWidth(600);
        bar.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTRY_COMPARE(bar.tabStrip()->tabs().size(), 1);
        ScratchpadTab *tab = bar.tabStrip()->tabs().first();
        tab->onRename();
        QTRY_VERIFY(tab->renameField() && tab->renameField()->hasFocus());
        QTest::keyClicks(tab->renameField(), QStringLiteral("Trip"));
        QTest::keyClick(tab->renameField(), Qt::Key_Escape);
        QCOMPARE(stopped, 0);
        QVERIFY(!f.world.model.renamingID());
        QTRY_VERIFY(!tab->renameField());
        QCOMPARE(tab->title(), QStringLiteral("Plans"));
        QTest::keyClick(&bar, Qt::Key_Escape);
        QCOMPARE(stopped, 1);
    }

    // Five tabs in a narrow window are wider than the strip: a plain wheel turn over it brings
    // the tab out of sight at its end into view.
    void narrowTabStripScrollsWithAPlainWheel()
    {
        WindowFixture f;
        for (int i = 0; i < 5; ++i)
            f.world.open(f.world.addNote(QStringLiteral("Tab %1").arg(i), text(QStringLiteral("x")), i));
        auto *bar = new ScratchpadTopBar(&f.world.model, f.world.services, {}, {}, &f.window);
        bar->setWindowWidth(399);
        bar->setGeometry(0, 0, 399, 44);
        bar->show();
        ScratchpadTabStrip *strip = bar->tabStrip();
        QTRY_COMPARE(strip->tabs().size(), 5);
        auto *scroll = strip->findChild<QScrollArea *>();
        QTRY_VERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        scroll->horizontalScrollBar()->setValue(0);
        QWidget *last = strip->tabs().last();
        const auto lastShown = [&] {
            const QRect inView(last->mapTo(scroll->viewport(), QPoint()), last->size());
            return scroll->viewport()->rect().contains(inView);
        };
        QVERIFY(!lastShown());
        for (int turn = 0; turn < 20 && !lastShown(); ++turn) {
            const QPointF at = QRectF(scroll->viewport()->rect()).center();
            QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(scroll->viewport(), &wheel);
        }
        QVERIFY(lastShown());
    }

    void topBarButtons()
    {
        WindowFixture f;
        ScratchpadTopBar bar(&f.world.model, f.world.services, {}, {}, &f.window);
        bar.setWindowWidth(710);
        QCOMPARE(bar.sizeButton()->accessibleName(), QStringLiteral("Expand window"));
        QCOMPARE(bar.sizeButton()->iconName(), QHIconName::maximize2);
        bar.setWindowWidth(711);
        QCOMPARE(bar.sizeButton()->accessibleName(), QStringLiteral("Compact window"));
        for (int i = 0; i < 5; ++i)
            bar.newTab();
        QCOMPARE(f.world.model.sessions().size(), 5);
        QVERIFY(!bar.newTabButton()->isEnabled());
        f.world.model.closeSession(f.world.model.sessions().first()->id());
        QTRY_VERIFY(bar.newTabButton()->isEnabled());
        f.world.model.showNotice(QStringLiteral("Copied to clipboard"), false);
        QVERIFY(bar.noticeView());
        QCOMPARE(bar.noticeView()->notice().text, QStringLiteral("Copied to clipboard"));
        f.clock.advance(ScratchpadWindowModel::noticeDuration);
        QVERIFY(!bar.noticeView());
        // The sidebar mark is a picture with no action: a reader meets no nameless element in
        // the bar, only the tabs and the named buttons.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&bar);
        QStringList nameless;
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface *child = face->child(i);
            if (child->childCount() == 0 && child->text(QAccessible::Name).isEmpty())
                nameless.append(QString::fromLatin1(child->object()->metaObject()->className()));
        }
        QCOMPARE(nameless, QStringList());
    }

    // The flexible space before the size button is an item of the bar like the others: 8 points
    // stand on both sides of it when it has shrunk to nothing, so the tabs' room is the bar less
    // 184 points and what stands before the space (the new-tab button, or a notice) ends 16
    // points before the size button.
    void theFlexibleSpaceKeepsItsGapsWhenFull_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("notice");
        QTest::newRow("tabs wider than their room") << 399 << 5 << QString();
        QTest::newRow("a notice longer than all the room")
            << 500 << 2 << QStringLiteral("The rewrite would move unselected toggle content. Try a different selection.");
    }
    void theFlexibleSpaceKeepsItsGapsWhenFull()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, tabs);
        QFETCH(QString, notice);
        WindowFixture f;
        for (int i = 0; i < tabs; ++i)
            f.world.open(f.world.addNote(QStringLiteral("Groceries %1").arg(i), text(QStringLiteral("x")), i));
        auto *bar = new ScratchpadTopBar(&f.world.model, f.world.services, {}, {}, &f.window);
        bar->setWindowWidth(windowWidth);
        bar->setGeometry(0, 0, windowWidth, 44);
        bar->show();
        QTRY_COMPARE(bar->tabStrip()->tabs().size(), tabs);
        if (!notice.isEmpty()) {
            f.world.model.showNotice(notice, true);
            QTRY_VERIFY(bar->noticeView() && bar->noticeView()->isVisible());
        }
        bar->layout()->activate();
        QWidget *beforeSpace = notice.isEmpty() ? static_cast<QWidget *>(bar->newTabButton()) : bar->noticeView();
        QCOMPARE(bar->sizeButton()->geometry().left() - beforeSpace->geometry().right() - 1, 16);
        if (notice.isEmpty())
            QCOMPARE(bar->tabStrip()->width(), windowWidth - 184);
        else
            QCOMPARE(bar->tabStrip()->width(), 0);
    }

    // A notice stays on one line: it takes the flexible space, then the tabs give way (the strip
    // scrolls in what is left), and only a text longer than all of that room is cut; the buttons
    // stay where they were.
    void aNoticeStaysOnOneLineAndTheTabsGiveWay_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("tabsGiveWay");
        const QString refused = QStringLiteral("The rewrite would move unselected toggle content. Try a different selection.");
        QTest::newRow("small window, long") << 500 << refused << true << true;
        QTest::newRow("small window, past the space") << 500 << QStringLiteral("The note changed, so the rewrite wasn’t applied.")
                                                      << false << true;
        QTest::newRow("small window, short") << 500 << QStringLiteral("Copied") << false << false;
        QTest::newRow("large window, long") << 920 << refused << false << false;
    }
    void aNoticeStaysOnOneLineAndTheTabsGiveWay()
    {
        QFETCH(int, windowWidth);
        QFETCH(QString, text);
        QFETCH(bool, cut);
        QFETCH(bool, tabsGiveWay);
        WindowFixture f;
        for (int i = 0; i < 2; ++i)
            f.world.open(f.world.addNote(QStringLiteral("Groceries %1").arg(i), {ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("x"))}})}));
        auto *bar = new ScratchpadTopBar(&f.world.model, f.world.services, {}, {}, &f.window);
        bar->setWindowWidth(windowWidth);
        bar->setGeometry(0, 0, windowWidth, 44);
        bar->show();
        bar->layout()->activate();
        const QRect sizeButton = bar->sizeButton()->geometry();
        const auto settled = [bar, text] {
            bar->layout()->activate();
            return bar->noticeView() && bar->noticeView()->isVisible() && bar->noticeView()->notice().text == text;
        };
        f.world.model.showNotice(text, true);
        QTRY_VERIFY(settled());
        ScratchpadNoticeView *notice = bar->noticeView();
        // One line: 4 above and below the 16-point line, centred with the buttons.
        QCOMPARE(notice->height(), 24);
        QCOMPARE(notice->geometry().center().y(), bar->sizeButton()->geometry().center().y());
        QCOMPARE(notice->width() < notice->sizeHint().width(), cut);
        QCOMPARE(notice->accessibleName(), text);
        if (cut)
            QCOMPARE(bar->tabStrip()->width(), 0);
        if (tabsGiveWay)
            QVERIFY(bar->tabStrip()->width() < int(std::ceil(bar->tabStrip()->tabsWidth())));
        else
            QCOMPARE(bar->tabStrip()->width(), int(std::ceil(bar->tabStrip()->tabsWidth())));
        QVERIFY(notice->geometry().left() > bar->newTabButton()->geometry().right());
        QVERIFY(notice->geometry().right() < bar->sizeButton()->geometry().left());
        QCOMPARE(bar->sizeButton()->geometry(), sizeButton);
        // Gone after its two seconds, the tabs have their width again.
        f.clock.advance(ScratchpadWindowModel::noticeDuration);
        QTRY_VERIFY(!bar->noticeView());
        bar->layout()->activate();
        QCOMPARE(bar->tabStrip()->width(), int(std::ceil(bar->tabStrip()->tabsWidth())));
        QCOMPARE(bar->sizeButton()->geometry(), sizeButton);
    }
};

QTEST_MAIN(tst_ScratchpadRailViews)
#include "tst_ScratchpadRailViews.moc"
