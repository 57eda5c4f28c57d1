#include "FolderFixture.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/controls/QHTextArea.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/meetings/folders/FolderAppearancePicker.h"
#include "ui/meetings/folders/FolderEditor.h"
#include "ui/meetings/folders/FolderIconBox.h"
#include "ui/meetings/folders/FolderPicker.h"
#include "ui/meetings/folders/FolderPresentation.h"
#include "ui/meetings/folders/FolderView.h"
#include "ui/meetings/folders/FoldersGrid.h"
#include "ui/design/lists/ListPage.h"
#include "ui/meetings/kit/KitAccessibility.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QSignalSpy>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

#include <functional>

using namespace qh;
using namespace qh::test;

namespace {

QDateTime at(const QString &local) { return QDateTime::fromString(local, Qt::ISODate); }

// The names of the headings assistive technology finds under `root`, in tree order.
QStringList headingNames(QWidget *root)
{
    QStringList names;
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (!node)
            return;
        if (node->role() == QAccessible::Heading)
            names << node->text(QAccessible::Name);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(root));
    return names;
}

void saveAndWait(FolderEditor &editor)
{
    editor.save();
    QTRY_VERIFY(!editor.isSaving());
}

// A folder's page and a row's folder picker, each over a change that leaves the row's item in
// place: a meeting outside the folder published, another folder filed into.
struct PageScene {
    FolderFixture f;
    MeetingsNavigator navigator;
    QUuid listed = QUuid::createUuid();
    QUuid elsewhere = QUuid::createUuid();
    MeetingFolder folder;
    MeetingFolder other;
};

// A row with a field, a button and the button's menu, as a meeting row has.
QWidget *keptRow(const MeetingStore::IndexEntry &e, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    auto *title = new QLineEdit(e.title.value_or(QString()), row);
    title->setObjectName(QStringLiteral("title"));
    auto *more = new QPushButton(QStringLiteral("More"), row);
    more->setObjectName(QStringLiteral("more"));
    (new QMenu(more))->addAction(QStringLiteral("Rename"));
    line->addWidget(title);
    line->addWidget(more);
    return row;
}

const QList<keep_check::Row> &foldersKeeping()
{
    // The folder's page over one of its meetings and one elsewhere; the change is the row's.
    const auto folderPage = [](std::function<void(PageScene &)> change) {
        auto p = std::make_shared<PageScene>();
        p->folder = p->f.folder(QStringLiteral("Design"));
        p->f.file(p->listed, p->folder.id);
        p->f.meetings.setEntries({entry(p->listed, at(QStringLiteral("2026-03-02T10:00:00"))),
                                  entry(p->elsewhere, at(QStringLiteral("2026-03-02T11:00:00")))});
        p->f.load();
        const MeetingRowFactory rows = [](const MeetingStore::IndexEntry &e, auto, QWidget *parent) { return keptRow(e, parent); };
        // A row brought to its entry, as a meeting row is: here its name for assistive technology.
        const MeetingRowUpdate update = [](QWidget *row, const MeetingStore::IndexEntry &e) {
            row->setAccessibleName(e.title.value_or(QString()));
        };
        auto *page = new FolderView(p->folder.id, p->f.env(), p->navigator, p->f.clock, {}, [] {}, rows, nullptr, update);
        keep_check::Scene scene;
        scene.keep = p;
        scene.root = keep_check::window(page, {600, 400});
        MeetingDayList *days = page->dayList();
        QWidget *row = days ? days->makeRow(p->listed) : nullptr;
        QPointer<QPushButton> more = row ? row->findChild<QPushButton *>(QStringLiteral("more")) : nullptr;
        scene.pressed = more;
        scene.openMenu = [more] {
            auto *menu = more ? more->findChild<QMenu *>() : nullptr;
            if (!menu)
                return false;
            menu->popup(more->mapToGlobal(QPoint(0, more->height())));
            return QTest::qWaitForWindowExposed(menu);
        };
        scene.menuIsOpen = [more] { return more && more->findChild<QMenu *>() && more->findChild<QMenu *>()->isVisible(); };
        scene.focused = row ? row->findChild<QLineEdit *>() : nullptr;
        scene.selectable = scene.focused;
        PageScene *s = p.get();
        scene.publish = [s, change] { change(*s); };
        return scene;
    };
    static const QList<keep_check::Row> table{
        {"folder page", "a meeting elsewhere is published", [folderPage] {
             return folderPage([](PageScene &s) {
                 s.f.meetings.setEntries({entry(s.listed, at(QStringLiteral("2026-03-02T10:00:00"))),
                                          entry(s.elsewhere, at(QStringLiteral("2026-03-02T11:00:00")), QStringLiteral("Renamed"))});
             });
         }},
        // The folder's own meetings change: the held row's meeting is renamed and another one
        // is filed into the folder, a day earlier.
        {"folder page", "a meeting in the folder changes and another is filed into it", [folderPage] {
             return folderPage([](PageScene &s) {
                 const QUuid filed = QUuid::createUuid();
                 s.f.file(filed, s.folder.id);
                 s.f.load();
                 s.f.meetings.setEntries({entry(s.listed, at(QStringLiteral("2026-03-02T10:00:00")), QStringLiteral("Renamed")),
                                          entry(s.elsewhere, at(QStringLiteral("2026-03-02T11:00:00"))),
                                          entry(filed, at(QStringLiteral("2026-03-01T09:00:00")))});
             });
         }},
        {"folder picker", "the meeting is filed into another folder", [] {
             auto p = std::make_shared<PageScene>();
             p->folder = p->f.folder(QStringLiteral("Design"));
             p->other = p->f.folder(QStringLiteral("Sales"));
             p->f.load();
             auto *picker = new FolderPicker(p->listed, p->f.env(), {}, {});
             keep_check::Scene scene;
             scene.keep = p;
             scene.root = keep_check::window(picker, {400, 400});
             scene.pressed = picker->rows().value(0);
             scene.focused = scene.pressed;
             PageScene *s = p.get();
             scene.publish = [s] {
                 s->f.file(s->listed, s->other.id);
                 s->f.load();
             };
             return scene;
         }},
        // A letter typed in the icon search keeps the cells of the icons that still match.
        {"folder appearance picker", "a letter is typed in the icon search", [] {
             auto *picker = new FolderAppearancePicker({}, {});
             keep_check::Scene scene;
             scene.root = keep_check::window(picker, {400, 400});
             const std::vector<FolderIcon> kept = folders::iconMatches(QStringLiteral("b"));
             for (FolderIconCell *cell : picker->iconCells())
                 if (!kept.empty() && cell->icon() == kept.front())
                     scene.pressed = cell;
             QPointer<FolderAppearancePicker> held = picker;
             scene.publish = [held] {
                 if (held)
                     QTest::keyClick(held->searchField()->editor(), Qt::Key_B);
             };
             return scene;
         }},
        {"folders grid", "another folder is renamed and a meeting filed into it", [] {
             auto p = std::make_shared<PageScene>();
             p->folder = p->f.folder(QStringLiteral("Design"));
             p->other = p->f.folder(QStringLiteral("Sales"));
             p->f.load();
             auto root = std::make_shared<QWidget>();
             root->resize(600, 400);
             env::set(root.get(), qhStaticRendering, true);
             QPointer<QHOverlayHost> overlays = new QHOverlayHost(root.get());
             auto *grid = new FoldersGrid(p->f.env(), p->navigator, p->f.clock, {}, {}, root.get());
             grid->resize(560, 300);
             root->show();
             keep_check::Scene scene;
             scene.keep = p;
             scene.root = QTest::qWaitForWindowExposed(root.get()) ? root : nullptr;
             FolderCell *cell = grid->cells().value(0);
             if (!cell)
                 return scene;
             cell->setHovered(true);
             QPointer<QHIconButton> actions = cell->actionsButton();
             scene.pressed = actions;
             scene.focused = actions;
             scene.openMenu = [actions] {
                 if (actions)
                     actions->click();
                 return true;
             };
             scene.menuIsOpen = [overlays] { return overlays && overlays->popovers()->current(); };
             PageScene *s = p.get();
             scene.publish = [s] {
                 (void)s->f.call([s](MeetingFolderStore &store) {
                     return store.updateFolder(s->other.id, QStringLiteral("Sales team"), QString(), std::nullopt);
                 });
                 const QUuid filed = QUuid::createUuid();
                 s->f.file(filed, s->other.id);
                 s->f.load();
                 s->f.meetings.setEntries({entry(filed, at(QStringLiteral("2026-03-02T10:00:00")))});
             };
             return scene;
         }},
    };
    return table;
}

// The folders grid over one folder in a window, at rest; the change is the pointer's, on the
// folder's cell or on the create cell.
motion_check::Scene gridScene(bool create)
{
    auto p = std::make_shared<PageScene>();
    p->folder = p->f.folder(QStringLiteral("Design"));
    p->f.load();
    auto *grid = new FoldersGrid(p->f.env(), p->navigator, p->f.clock, {}, {});
    grid->setFixedSize(560, 200);
    motion_check::Scene scene;
    scene.keep = p;
    scene.root = motion_check::window(grid, {600, 240});
    FolderCell *cell = grid->cells().value(0);
    auto *createCell = grid->findChild<CreateFolderCell *>();
    if (!cell || !createCell)
        return {};
    if (create) {
        scene.moves = createCell;
        QPointer<CreateFolderCell> shown = createCell;
        scene.change = [shown] {
            if (shown)
                motion_check::hoverTracker(shown)->setHovered(true);
        };
    } else {
        scene.moves = cell;
        QPointer<FolderCell> shown = cell;
        scene.change = [shown] {
            if (shown)
                shown->setHovered(true);
        };
    }
    return scene;
}

// One of the pickers' buttons alone in a window; the pointer entering it is the change.
template <typename Button>
motion_check::Scene pointedAt(Button *button, QSize size, std::shared_ptr<void> keep = {})
{
    button->setFixedSize(button->sizeHint().isValid() ? button->sizeHint() : QSize(36, 36));
    motion_check::Scene scene;
    scene.keep = std::move(keep);
    scene.root = motion_check::window(button, size);
    scene.moves = button;
    QPointer<Button> shown = button;
    scene.change = [shown] {
        if (shown)
            motion_check::hoverTracker(shown)->setHovered(true);
    };
    return scene;
}

const QList<motion_check::Row> &gridMotion()
{
    using motion_check::Row;
    static const QList<Row> table{
        // The pickers' hovers switch without animation, in both forms.
        {"folder picker row", "the pointer enters", QHMotion::spring150(), "the row's hover fill", QHReducedMotion::Instant,
         [] {
             auto f = std::make_shared<FolderFixture>();
             const MeetingFolder design = f->folder(QStringLiteral("Design"));
             return pointedAt(new FolderPickerRow(design, true, false, nullptr), {360, 80}, f);
         },
         std::nullopt, {}, true},
        {"folder icon cell", "the pointer enters", QHMotion::spring150(), "the cell's hover fill", QHReducedMotion::Instant,
         [] {
             auto *cell = new FolderIconCell(FolderIcon::Rocket, nullptr);
             cell->setLook(FolderColor::Blue, false, false);
             return pointedAt(cell, {80, 80});
         },
         std::nullopt, {}, true},
        {"folder colour swatch", "the pointer enters", QHMotion::spring150(), "the swatch's hover ring", QHReducedMotion::Instant,
         [] { return pointedAt(new FolderColorSwatch(FolderColor::Green, nullptr), {80, 80}); }, std::nullopt, {}, true},
        {"folder cell", "the pointer enters", QHMotion::spring150(), "the fill, the full opacity and the actions button",
         QHReducedMotion::Fade, [] { return gridScene(false); }},
        // The hover motion's own curve, which reduce motion leaves as it is.
        {"create folder cell", "the pointer enters", QHMotion::ease150(), "the fill and the full opacity",
         QHReducedMotion::Keep, [] { return gridScene(true); }},
    };
    return table;
}

} // namespace

class tst_FolderViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Tab reaches the grid's "Create Folder" cell, which wears the kit's ring there; a click's
    // focus draws none.
    void createCellWearsTheRingOnlyFromTheKeyboard()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        f.folder(QStringLiteral("Design"));
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *before = new QLineEdit;
        column->addWidget(before);
        auto *grid = new FoldersGrid(f.env(), navigator, f.clock, {});
        column->addWidget(grid);
        f.load();
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAbstractButton *create = grid->createCell();
        QVERIFY(create && create->isVisible());
        const QImage rest = create->grab().toImage();
        create->setFocus(Qt::MouseFocusReason);
        QVERIFY(create->hasFocus() && !QHFocusRing::shows(create));
        QCOMPARE(create->grab().toImage(), rest);

        before->setFocus(Qt::MouseFocusReason);
        for (int i = 0; i < 20 && QApplication::focusWidget() != create; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), create);
        QVERIFY(QHFocusRing::shows(create));
        QVERIFY(create->grab().toImage() != rest);
    }
    // Tab from the search field walks the picker's folders and then "Create New Folder", the one
    // it stands on wearing the kit's ring; a click's focus draws none.
    void pickerRowsWearTheRingOnlyFromTheKeyboard()
    {
        FolderFixture f;
        f.folder(QStringLiteral("Design"));
        f.folder(QStringLiteral("Sales"));
        f.load();
        FolderPicker picker(QUuid::createUuid(), f.env(), {}, {});
        picker.show();
        picker.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        QList<QAbstractButton *> targets;
        for (FolderPickerRow *row : picker.rows())
            targets.append(row);
        for (QAbstractButton *button : picker.findChildren<QAbstractButton *>())
            if (button->text() == QStringLiteral("Create New Folder"))
                targets.append(button);
        QCOMPARE(targets.size(), 3);
        for (QAbstractButton *target : targets) {
            const QString name = target->text();
            picker.searchField()->editor()->setFocus(Qt::MouseFocusReason);
            const QImage rest = target->grab().toImage();
            target->setFocus(Qt::MouseFocusReason);
            QVERIFY2(target->hasFocus() && !QHFocusRing::shows(target), qPrintable(name));
            QVERIFY2(target->grab().toImage() == rest, qPrintable(name));

            picker.searchField()->editor()->setFocus(Qt::MouseFocusReason);
            for (int i = 0; i < 10 && QApplication::focusWidget() != target; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == target, qPrintable(name));
            QVERIFY2(QHFocusRing::shows(target), qPrintable(name));
            QVERIFY2(target->grab().toImage() != rest, qPrintable(name));
        }
    }
    void motion_data() { motion_check::addRows(gridMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(gridMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // ---- grid ----

    void gridStates()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        f.folder(QStringLiteral("Design"));
        FoldersGrid grid(f.env(), navigator, f.clock, {});
        QCOMPARE(grid.state(), FoldersGrid::State::Loading); // folders known, file not yet read
        f.load();
        QCOMPARE(grid.state(), FoldersGrid::State::Filled);
        QCOMPARE(grid.cells().size(), 1);
        QVERIFY(grid.createCell());

        FolderFixture empty;
        FoldersGrid none(empty.env(), navigator, empty.clock, {});
        empty.load();
        QCOMPARE(none.state(), FoldersGrid::State::Empty);
        QVERIFY(none.emptyCreateButton()->isEnabled());
    }

    // A reader that comes to the Folders tab without folders hears why the tab is empty and what
    // the button beside it is for, not only a lone "Create Folder".
    void theEmptyCardIsHeard()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        FoldersGrid grid(f.env(), navigator, f.clock, {});
        f.load();
        QCOMPARE(grid.state(), FoldersGrid::State::Empty);
        grid.resize(560, 320);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QStringList heard;
        const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            if (!node || node->state().invisible)
                return;
            if (node->role() == QAccessible::StaticText || node->role() == QAccessible::Heading)
                heard << node->text(QAccessible::Name);
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(&grid));
        QCOMPARE(heard, (QStringList{QStringLiteral("No folders"), QStringLiteral("Organize your notes")}));
    }

    // The card's icon frame, "No folders" and the hint stand 2 points apart: the title starts 2
    // points below the 40-point frame, the hint 2 below the title's 20-point line.
    void theEmptyCardSpacesItsLines()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        FoldersGrid grid(f.env(), navigator, f.clock, {});
        f.load();
        grid.resize(560, 320);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        ListText *title = nullptr;
        ListText *hint = nullptr;
        for (ListText *text : grid.findChildren<ListText *>()) {
            if (text->text() == QStringLiteral("No folders"))
                title = text;
            else if (text->text() == QStringLiteral("Organize your notes"))
                hint = text;
        }
        QVERIFY(title && hint);
        QCOMPARE(title->parentWidget(), hint->parentWidget());
        QCOMPARE(title->geometry().top(), 40 + 2);
        QCOMPARE(hint->geometry().top(), title->geometry().top() + 20 + 2);
    }

    // The card's content is centred in at least 210 points, and the card's padding (32 above,
    // 24 below) lies outside them: the card is at least 266 points tall.
    void theEmptyCardCentresItsContentInTwoHundredTenPoints()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        FoldersGrid grid(f.env(), navigator, f.clock, {});
        f.load();
        grid.resize(560, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QWidget *texts = nullptr;
        for (ListText *text : grid.findChildren<ListText *>())
            if (text->text() == QStringLiteral("No folders"))
                texts = text->parentWidget();
        QVERIFY(texts);
        QWidget *card = texts->parentWidget();
        QAbstractButton *create = grid.emptyCreateButton();
        QCOMPARE(create->parentWidget(), card);
        QCOMPARE(card->height(), 32 + 210 + 24);
        const int top = texts->geometry().top();
        const int bottom = create->geometry().bottom() + 1;
        QVERIFY(std::abs((top - 32) - (32 + 210 - bottom)) <= 1);
    }

    // The lists publishing again keep the cells of folders that stay: a renamed folder's cell is
    // the same widget with the new name and count, keeping its hover and its open menu; a new
    // folder gets a cell of its own and a deleted one loses its cell.
    void gridUpdatesCellsInPlace()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        const MeetingFolder design = f.folder(QStringLiteral("Design"));
        const MeetingFolder sales = f.folder(QStringLiteral("Sales"));
        f.load();
        QWidget window;
        window.resize(600, 400);
        env::set(&window, qhStaticRendering, true);
        auto *overlays = new QHOverlayHost(&window);
        auto *grid = new FoldersGrid(f.env(), navigator, f.clock, {}, {}, &window);
        grid->resize(560, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<FolderCell> cell = grid->cells().front();
        cell->setHovered(true);

        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.updateFolder(design.id, QStringLiteral("Design crit"), QString(), std::nullopt); }));
        const QUuid listed = QUuid::createUuid();
        f.file(listed, design.id);
        f.load();
        f.meetings.setEntries({entry(listed, at(QStringLiteral("2026-03-02T10:00:00")))});
        QVERIFY(cell);
        QCOMPARE(grid->cells().front(), cell.data());
        QCOMPARE(cell->folder().name, QStringLiteral("Design crit"));
        QCOMPARE(cell->count(), 1);
        QVERIFY(cell->isHovered());
        QVERIFY(cell->actionsButton()->isVisible());

        cell->actionsButton()->click();
        QVERIFY(overlays->popovers()->current());
        f.folder(QStringLiteral("Hiring"));
        QVERIFY(f.call([&](MeetingFolderStore &s) { return s.deleteFolder(sales.id); }));
        f.load();
        QCOMPARE(grid->cells().size(), 2);
        QCOMPARE(grid->cells().front(), cell.data());
        QCOMPARE(grid->cells().back()->folder().name, QStringLiteral("Hiring"));
        QVERIFY(overlays->popovers()->current());
        QVERIFY(cell->isHighlighted());
    }

    // A screen reader opens a cell's menu as the right button does, through "Show Menu"; the
    // cell's own action still opens the folder.
    void assistiveTechnologyOpensTheCellsMenu()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        f.folder(QStringLiteral("Design"));
        f.load();
        QWidget window;
        window.resize(600, 400);
        env::set(&window, qhStaticRendering, true);
        auto *overlays = new QHOverlayHost(&window);
        auto *grid = new FoldersGrid(f.env(), navigator, f.clock, {}, {}, &window);
        grid->resize(560, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(grid->cells().front());
        QVERIFY(cell && cell->actionInterface());
        QCOMPARE(cell->actionInterface()->actionNames(),
                 (QStringList{QAccessibleActionInterface::pressAction(), QStringLiteral("Show Menu")}));
        QCOMPARE(cell->actionInterface()->localizedActionName(QStringLiteral("Show Menu")), QStringLiteral("Show Menu"));
        cell->actionInterface()->doAction(QStringLiteral("Show Menu"));
        QVERIFY(overlays->popovers()->current() && overlays->popovers()->current()->menu);
    }

    // Only meetings the list holds count.
    void countsFollowTheMeetingsList()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        const MeetingFolder folder = f.folder(QStringLiteral("Design"));
        const QUuid listed = QUuid::createUuid();
        f.file(listed, folder.id);
        f.file(QUuid::createUuid(), folder.id);
        f.load();
        FoldersGrid grid(f.env(), navigator, f.clock, {});
        QCOMPARE(grid.cells().front()->count(), 0);
        f.meetings.setEntries({entry(listed, at(QStringLiteral("2026-03-02T10:00:00")))});
        QCOMPARE(grid.cells().front()->count(), 1);
        // The cell reads its count with the singular, on screen and to assistive technologies.
        QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(grid.cells().front());
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("Design, 1 meeting"));
    }

    void countText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QStringLiteral("0 meetings");
        QTest::newRow("one") << 1 << QStringLiteral("1 meeting");
        QTest::newRow("two") << 2 << QStringLiteral("2 meetings");
        QTest::newRow("eleven") << 11 << QStringLiteral("11 meetings");
        QTest::newRow("twenty-one is plural in English") << 21 << QStringLiteral("21 meetings");
    }
    void countText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(folderMeetingCount(count), text);
    }

    // The highlight's fill and opacity follow a quick critically damped spring on the injected
    // clock; reduce motion fades instead; static rendering shows the end at once.
    void highlightRunsOnASpring_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("staticRendering");
        QTest::newRow("motion") << false << false;
        QTest::newRow("reduce motion") << true << false;
        QTest::newRow("static rendering") << false << true;
    }
    void highlightRunsOnASpring()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, staticRendering);
        FolderFixture f;
        MeetingsNavigator navigator;
        f.folder(QStringLiteral("Design"));
        f.load();
        QWidget window;
        env::set(&window, qhReduceMotion, reduceMotion);
        env::set(&window, qhStaticRendering, staticRendering);
        auto *grid = new FoldersGrid(f.env(), navigator, f.clock, {}, {}, &window);
        Q_UNUSED(grid);
        FolderCell *cell = grid->cells().front();
        QHAnimator *look = cell->highlightLook();
        QCOMPARE(look->value(), 0.0);
        QCOMPARE(cell->iconBox()->opacity(), 0.7);
        cell->setHovered(true);
        QCOMPARE(look->target(), 1.0);
        if (staticRendering) {
            QVERIFY(!look->isRunning());
            QCOMPARE(look->value(), 1.0);
            return;
        }
        const auto expected = reduceMotion ? QHMotion::easeOut120() : FolderCell::highlightAnimation();
        QCOMPARE(look->runningAnimation(), std::optional(expected));
        f.clock.advance(std::chrono::milliseconds(30));
        look->tick();
        QVERIFY(look->value() > 0 && look->value() < 1);
        f.clock.advance(std::chrono::seconds(1));
        look->tick();
        QCOMPARE(look->value(), 1.0);
        QCOMPARE(cell->iconBox()->opacity(), 1.0);
        // Resting there selected the folder, which keeps the highlight after the pointer leaves.
        cell->setHovered(false);
        QCOMPARE(look->target(), 1.0);
        navigator.select(MeetingsNavigator::Selection::folder(QUuid::createUuid()));
        QCOMPARE(look->target(), 0.0);
    }

    // Crossing cells selects none; resting 0.15 s selects, and leaving keeps the selection.
    void hoverSelectsAfterTheDelay()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        f.folder(QStringLiteral("A"));
        f.folder(QStringLiteral("B"));
        f.load();
        QUuid opened;
        FoldersGrid grid(f.env(), navigator, f.clock, {});
        FolderCell *a = grid.cells().at(0);
        FolderCell *b = grid.cells().at(1);
        a->setHovered(true);
        f.clock.advance(std::chrono::milliseconds(100));
        a->setHovered(false);
        b->setHovered(true);
        f.clock.advance(std::chrono::milliseconds(100));
        QVERIFY(!navigator.selection());
        f.clock.advance(std::chrono::milliseconds(50));
        QCOMPARE(navigator.selection(), std::optional(MeetingsNavigator::Selection::folder(b->folder().id)));
        b->setHovered(false);
        QVERIFY(b->isSelected());
        QVERIFY(b->isHighlighted());
        QVERIFY(!a->isHighlighted());
        Q_UNUSED(opened);
    }

    // On the meetings home's Folders tab the keys stay on the page: the cell they are on says it
    // has a reader's focus while the page says so, and only then.
    void aCellSaysItHasTheReadersFocus()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        f.folder(QStringLiteral("A"));
        f.load();
        FoldersGrid grid(f.env(), navigator, f.clock, {});
        FolderCell *cell = grid.cells().at(0);
        const auto readerOn = [cell] { return QAccessible::queryAccessibleInterface(cell)->state().focused; };
        QVERIFY(!readerOn());
        setListReaderFocus(cell, true);
        QVERIFY(readerOn());
        setListReaderFocus(cell, false);
        QVERIFY(!readerOn());
    }

    void openingAndReadOnlyMenus()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        const MeetingFolder folder = f.folder(QStringLiteral("Design"));
        f.load();
        int focused = 0;
        std::optional<FolderEditorMode> requested;
        FoldersGrid grid(f.env(), navigator, f.clock, [&](const FolderEditorMode &m) { requested = m; }, [&] { ++focused; });
        grid.cells().front()->open();
        QCOMPARE(navigator.current(), MeetingsNavigator::Route::folder(folder.id));
        QCOMPARE(focused, 1);
        grid.cells().front()->edit();
        QCOMPARE(requested, std::optional(FolderEditorMode::edit(folder.id)));
        grid.createFolder();
        QCOMPARE(requested, std::optional(FolderEditorMode::create()));
        const auto items = grid.cells().front()->contextMenuItems();
        QCOMPARE(items.size(), 4);
        QCOMPARE(std::get<QHMenuItem::Action>(items.at(3).row).title, QStringLiteral("Delete Folder…"));
    }

    // ---- picker ----

    // A second click before the first change lands is ignored: one offer, not two.
    void pickerIgnoresClicksWhileAChangeIsInFlight()
    {
        FolderFixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Weekly"));
        const auto digest = f.digest(externalKey(QStringLiteral("evt-1")));
        f.addDigests({digest});
        f.load();
        FolderPicker picker(digest.id, f.env(), {}, {});
        // The change waits behind other work on the store's thread: on a busy machine it could
        // otherwise land inside the first click, before the second one.
        QSemaphore gate;
        auto blocking = f.store.run([&gate](MeetingFolderStore &) { gate.acquire(); });
        picker.toggle(folder);
        QVERIFY(picker.isInFlight(folder.id));
        picker.toggle(folder);
        gate.release();
        QCoro::waitFor(blocking);
        QTRY_VERIFY(!picker.isInFlight(folder.id));
        QVERIFY(f.dialogs.current());
        QCOMPARE(f.dialogs.queuedCount(), 0);
        QVERIFY(f.folders.foldersByMeeting().value(digest.id).contains(folder.id));
        QVERIFY(picker.rows().front()->isFolderChecked());
    }

    // Ticking a folder reloads the library: every row stays, the ticked one keeps the focus and
    // shows its mark, so a second folder can be ticked from the keyboard.
    void pickerRowsStayAsAFolderIsTicked()
    {
        FolderFixture f;
        f.folder(QStringLiteral("Design"));
        f.folder(QStringLiteral("Sales"));
        f.load();
        const QUuid meeting = QUuid::createUuid();
        FolderPicker picker(meeting, f.env(), {}, {});
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QList<QPointer<FolderPickerRow>> before;
        for (FolderPickerRow *row : picker.rows())
            before << row;
        QCOMPARE(before.size(), 2);
        before[0]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before[0], Qt::Key_Space);
        QTRY_VERIFY(before[0] && before[0]->isFolderChecked());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(before[1]);
        QCOMPARE(picker.rows(), (QList<FolderPickerRow *>{before[0], before[1]}));
        QCOMPARE(picker.focusWidget(), before[0].data());
        QTest::keyClick(before[1], Qt::Key_Space);
        QTRY_VERIFY(before[1] && before[1]->isFolderChecked());
        QCOMPARE(f.folders.foldersByMeeting().value(meeting).size(), 2);
    }

    // The sync mark of a folder a calendar series files into is drawn and explained on hover;
    // a reader on the row hears it said, once, as the row's description.
    void aSyncedFolderRowSaysSoToAReader()
    {
        FolderFixture f;
        const MeetingFolder standups = f.folder(QStringLiteral("Standups"));
        f.folder(QStringLiteral("Design"));
        f.rule(standups.id, externalKey(QStringLiteral("evt-1")));
        f.load();
        FolderPicker picker(QUuid::createUuid(), f.env(), {}, {});
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(picker.rows().size(), 2);
        for (FolderPickerRow *row : picker.rows()) {
            QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(row);
            const bool synced = row->folder().id == standups.id;
            QCOMPARE(row->isSynced(), synced);
            QCOMPARE(heard->text(QAccessible::Description),
                     synced ? QStringLiteral("A calendar series syncs to this folder") : QString());
            // The mark itself is no stop of its own inside the row.
            for (int i = 0; i < heard->childCount(); ++i)
                QVERIFY(heard->child(i)->text(QAccessible::Description).isEmpty());
        }
    }

    // The picker lists every folder at full height, also when it is built again while on screen
    // (it is when it opens, and when the folders change under it).
    void pickerShowsEveryFolderOnScreen()
    {
        FolderFixture f;
        for (const QString &name : {QStringLiteral("Customers"), QStringLiteral("Design"), QStringLiteral("Research")})
            f.folder(name);
        f.load();
        FolderPicker picker(QUuid::createUuid(), f.env(), {}, {});
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        f.folder(QStringLiteral("Standups"));
        f.load();
        QCOMPARE(picker.rows().size(), 4);
        auto *scroll = picker.findChild<QScrollArea *>();
        QVERIFY(scroll);
        QCOMPARE(scroll->height(), scroll->widget()->sizeHint().height());
        for (FolderPickerRow *row : picker.rows()) {
            QVERIFY(row->isVisible());
            QTRY_VERIFY(scroll->viewport()->rect().contains(QRect(row->mapTo(scroll->viewport(), QPoint()), row->size())));
        }
    }

    // Both folder popovers are cards whose lg shadow the popover frame draws outside their
    // bounds; a long folder list scrolls under the design's thin bar.
    void pickersAreShadowedCards()
    {
        FolderFixture f;
        for (int i = 0; i < 12; ++i)
            f.folder(QStringLiteral("Folder %1").arg(i));
        f.load();
        QWidget host;
        host.resize(900, 900);
        auto *folderFrame = new QHPopoverPanelFrame(&host);
        auto *picker = new FolderPicker(QUuid::createUuid(), f.env(), {}, {});
        folderFrame->setContent(picker);
        folderFrame->setFrame(QRectF(40, 40, 320, 420));
        auto *appearanceFrame = new QHPopoverPanelFrame(&host);
        appearanceFrame->setContent(new FolderAppearancePicker({}, {}));
        appearanceFrame->setFrame(QRectF(420, 40, 340, 300));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        for (QHPopoverPanelFrame *frame : {folderFrame, appearanceFrame}) {
            const QMarginsF reach = frame->shadowMargins();
            QVERIFY(reach.left() > 0 && reach.bottom() > 0);
        }
        auto *scroll = picker->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QCOMPARE(scroll->height(), 300);
        QVERIFY(scroll->findChild<QHScrollBar *>());
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
    }

    // Return typed in the search field is one pick and one close: the first match, or the icon
    // the arrows reached; with nothing matching the popover stays and nothing is picked.
    void returnInTheSearchPicksOnce_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("arrow"); // 0: none
        QTest::addColumn<std::optional<FolderIcon>>("picked");
        QTest::addColumn<int>("closes");
        QTest::newRow("first match") << "de" << 0 << std::optional(FolderIcon::Lightbulb) << 1;
        QTest::newRow("after an arrow") << "de" << int(Qt::Key_Down) << std::optional(FolderIcon::Pen) << 1;
        QTest::newRow("no match") << "zzz" << 0 << std::optional<FolderIcon>() << 0;
    }
    void returnInTheSearchPicksOnce()
    {
        QFETCH(QString, query);
        QFETCH(int, arrow);
        QFETCH(std::optional<FolderIcon>, picked);
        QFETCH(int, closes);
        int done = 0;
        FolderAppearancePicker picker({}, [&] { ++done; });
        QSignalSpy changed(&picker, &FolderAppearancePicker::appearanceChanged);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QTest::keyClicks(picker.searchField()->editor(), query);
        if (arrow)
            QTest::keyClick(picker.searchField()->editor(), Qt::Key(arrow));
        QTest::keyClick(picker.searchField()->editor(), Qt::Key_Return);
        QCOMPARE(done, closes);
        QCOMPARE(changed.count(), picked ? 1 : 0);
        QCOMPARE(picker.appearance().icon, picked);
    }

    // The arrows move the icon highlight while the keyboard stays in the search field: a reader
    // hears the icon they reach (what Return would pick), and nothing when the key is not the
    // grid's or the highlight stays.
    void arrowsSayTheIconTheyReach_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("key");
        QTest::addColumn<std::optional<FolderIcon>>("highlighted");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("right, no query") << "" << int(Qt::Key_Right) << std::optional(FolderIcon::Briefcase) << QStringList{"Briefcase"};
        QTest::newRow("down a row") << "" << int(Qt::Key_Down) << std::optional(FolderIcon::Lightbulb) << QStringList{"Idea"};
        QTest::newRow("down to the last match") << "de" << int(Qt::Key_Down) << std::optional(FolderIcon::Pen) << QStringList{"Pen"};
        QTest::newRow("left moves the caret") << "de" << int(Qt::Key_Left) << std::optional(FolderIcon::Lightbulb) << QStringList{};
        QTest::newRow("up at the first stays") << "de" << int(Qt::Key_Up) << std::optional(FolderIcon::Lightbulb) << QStringList{};
        QTest::newRow("no match") << "zzz" << int(Qt::Key_Down) << std::optional<FolderIcon>() << QStringList{};
    }
    void arrowsSayTheIconTheyReach()
    {
        QFETCH(QString, query);
        QFETCH(int, key);
        QFETCH(std::optional<FolderIcon>, highlighted);
        QFETCH(QStringList, said);
        FolderAppearancePicker picker({}, {});
        picker.setQuery(query);
        QSignalSpy spoken(QHAnnouncer::of(&picker), &QHAnnouncer::announced);
        QTest::keyClick(picker.searchField()->editor(), Qt::Key(key));
        QCOMPARE(picker.highlighted(), highlighted);
        QStringList heard;
        for (const auto &args : spoken)
            heard << args.at(0).toString();
        QCOMPARE(heard, said);
    }

    // A pick changes which swatch or icon is the chosen one: a reader finds the new one
    // selected, and hears both the one that stops being chosen and the one that becomes it, and
    // nothing for a pick that changes nothing.
    void aReaderHearsWhatBecomesChosen()
    {
        test::AccessibilityEvents told;
        FolderAppearancePicker picker({}, {});
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        const auto swatch = [&](FolderColor c) { return static_cast<QObject *>(picker.swatches().at(int(c))); };
        const auto cell = [&](FolderIcon icon) -> QObject * {
            for (FolderIconCell *c : picker.iconCells())
                if (c->icon() == icon)
                    return c;
            return nullptr;
        };
        const auto selected = [](QObject *o) { return QAccessible::queryAccessibleInterface(o)->state().selected; };
        const auto heard = [&told](const std::function<void()> &pick) {
            told.clear();
            pick();
            const QList<QObject *> changed = told.stateChanges([](const QAccessible::State &s) { return bool(s.selected); });
            return QSet<QObject *>(changed.begin(), changed.end());
        };
        const QSet<QObject *> colour = heard([&] { picker.pickColor(FolderColor::Blue); });
        QVERIFY(selected(swatch(FolderColor::Blue)) && !selected(swatch(FolderColor::Ink)));
        const QSet<QObject *> icon = heard([&] { picker.pickIcon(FolderIcon::Rocket); });
        QVERIFY(selected(cell(FolderIcon::Rocket)) && !selected(cell(FolderIcon::Folder)));
        const QSet<QObject *> again = heard([&] { picker.pickColor(FolderColor::Blue); });
        QCOMPARE(colour, QSet<QObject *>({swatch(FolderColor::Ink), swatch(FolderColor::Blue)}));
        QCOMPARE(icon, QSet<QObject *>({cell(FolderIcon::Folder), cell(FolderIcon::Rocket)}));
        QVERIFY(again.isEmpty());
    }

    // The colours are reached from the keyboard as the icons are: Tab from the search field walks
    // the swatches, Space picks the one it is on, and the search field keeps the pointer's clicks.
    void appearanceColoursFromTheKeyboard()
    {
        FolderAppearancePicker picker({}, {});
        QSignalSpy picked(&picker, &FolderAppearancePicker::appearanceChanged);
        picker.show();
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        QWidget *blue = picker.swatches().at(int(FolderColor::Blue));
        QTRY_VERIFY(QApplication::focusWidget());
        for (int tab = 0; tab < 16 && QApplication::focusWidget() != blue; ++tab)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), blue);
        QTest::keyClick(blue, Qt::Key_Space);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picker.appearance().color, std::optional(FolderColor::Blue));
        QVERIFY(picker.swatches().at(int(FolderColor::Blue))->isSelectedColor());
        QCOMPARE(blue->focusPolicy() & Qt::ClickFocus, 0);
    }

    // Return on a button the keyboard reached in the picker (a colour, Clear) presses it, as
    // Space does: it neither picks an icon in place of the one chosen nor closes the picker.
    void returnPressesTheButtonTheKeyboardIsOn_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("clear");
        QTest::newRow("Return on a colour") << int(Qt::Key_Return) << false;
        QTest::newRow("keypad Enter on a colour") << int(Qt::Key_Enter) << false;
        QTest::newRow("Return on Clear") << int(Qt::Key_Return) << true;
    }
    void returnPressesTheButtonTheKeyboardIsOn()
    {
        QFETCH(int, key);
        QFETCH(bool, clear);
        int done = 0;
        FolderAppearancePicker picker({FolderIcon::Star, FolderColor::Red}, [&done] { ++done; });
        picker.show();
        picker.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        QWidget *target = clear ? static_cast<QWidget *>(picker.clearButton())
                                : picker.swatches().at(int(FolderColor::Green));
        QTRY_VERIFY(QApplication::focusWidget());
        for (int tab = 0; tab < 16 && QApplication::focusWidget() != target; ++tab)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key(key));
        const FolderAppearance expected = clear ? FolderAppearance{} : FolderAppearance{FolderIcon::Star, FolderColor::Green};
        QCOMPARE(picker.appearance().icon, expected.icon);
        QCOMPARE(picker.appearance().color, expected.color);
        QCOMPARE(done, 0);
        // In the search field Return still picks the highlighted icon and closes.
        picker.searchField()->editor()->setFocus();
        QTest::keyClick(picker.searchField()->editor(), Qt::Key_Right);
        QTest::keyClick(picker.searchField()->editor(), Qt::Key(key));
        QCOMPARE(done, 1);
        QVERIFY(picker.appearance().icon);
        QCOMPARE(picker.appearance().color, expected.color);
    }

    // Where a folder is shown its glyph takes the tint its place asks for: a picker's icon cell
    // previews the chosen colour, and with none the text colour, not the glyph's neutral tint;
    // the icon box draws a folder without a colour, and its series cog, in the neutral tint.
    void placesDrawTheFolderInTheirTint_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<FolderAppearance>("appearance");
        QTest::addColumn<bool>("hasRules");
        QTest::addColumn<QString>("ink");
        QTest::newRow("icon cell, no colour") << "cell" << FolderAppearance{FolderIcon::Rocket, std::nullopt} << false << "#1a1a1a";
        QTest::newRow("icon cell, red") << "cell" << FolderAppearance{FolderIcon::Rocket, FolderColor::Red} << false << "#d0443a";
        QTest::newRow("icon box, no colour") << "box" << FolderAppearance{FolderIcon::Star, std::nullopt} << false << "#71716e";
        QTest::newRow("icon box, blue") << "box" << FolderAppearance{FolderIcon::Star, FolderColor::Blue} << false << "#2f6fd0";
        QTest::newRow("icon box, series cog") << "box" << FolderAppearance{} << true << "#71716e";
    }
    void placesDrawTheFolderInTheirTint()
    {
        QFETCH(QString, place);
        QFETCH(FolderAppearance, appearance);
        QFETCH(bool, hasRules);
        QFETCH(QString, ink);
        std::unique_ptr<QWidget> widget;
        if (place == QLatin1String("cell")) {
            auto *cell = new FolderIconCell(*appearance.icon, nullptr);
            cell->setLook(appearance.color, false, false);
            widget.reset(cell);
        } else {
            widget = std::make_unique<FolderIconBox>(appearance, hasRules, 36, 20);
        }
        QImage image(widget->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        widget->render(&image, {}, {}, QWidget::DrawChildren);
        // The most covered pixel of the stroke, read without the edges' blend.
        QRgb densest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > qAlpha(densest))
                    densest = image.pixel(x, y);
        QVERIFY(qAlpha(densest) > 200);
        const QColor want(ink);
        QVERIFY2(std::abs(qRed(densest) - want.red()) <= 3 && std::abs(qGreen(densest) - want.green()) <= 3
                     && std::abs(qBlue(densest) - want.blue()) <= 3,
                 qPrintable(QColor(densest).name()));
    }

    // The appearance button is what a reader meets of it: a button called "Change icon and
    // color" that opens the picker when pressed, with no unnamed box inside it.
    void appearanceButtonIsNamedAndPressableForAReader()
    {
        QWidget window;
        window.resize(600, 500);
        env::set(&window, qhStaticRendering, true);
        new QHOverlayHost(&window);
        auto *button = new FolderAppearanceButton(FolderAppearance{FolderIcon::Rocket, FolderColor::Red}, false, 36, 20, &window);
        button->move(20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(button);
        QVERIFY(heard);
        QCOMPARE(heard->role(), QAccessible::Button);
        QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("Change icon and color"));
        QCOMPARE(heard->childCount(), 0);
        QVERIFY(heard->actionInterface());
        QVERIFY(heard->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        heard->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(button->isPresented());
    }

    // The appearance button takes the keyboard (on the folder page beside Back): reached by it,
    // it wears the kit's focus ring; focused by a click it shows none, and the ring goes with
    // the focus.
    void appearanceButtonShowsWhereTheKeyboardIs()
    {
        QWidget window;
        window.resize(200, 100);
        auto *before = new QLineEdit(&window);
        auto *button = new FolderAppearanceButton({}, false, 28, 18, &window);
        button->move(20, 40);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QPoint edge(1, button->height() / 2); // inside the ring's 2-point line
        const QRgb plain = button->grab().toImage().pixel(edge);
        button->setFocus(Qt::MouseFocusReason);
        QVERIFY(button->hasFocus());
        QCOMPARE(button->grab().toImage().pixel(edge), plain);
        before->setFocus(Qt::MouseFocusReason);
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->grab().toImage().pixel(edge) != plain);
        before->setFocus(Qt::TabFocusReason);
        QCOMPARE(button->grab().toImage().pixel(edge), plain);
    }

    // The appearance button opens its picker and closes it on a second click where the pointer
    // is; a pick never closes it, Escape does, and each opening starts with an empty search.
    void appearanceButtonOpensAndClosesItsPicker()
    {
        QWidget window;
        window.resize(600, 500);
        env::set(&window, qhStaticRendering, true);
        auto *overlays = new QHOverlayHost(&window);
        auto *button = new FolderAppearanceButton({}, false, 36, 20, &window);
        button->move(20, 20);
        QSignalSpy changed(button, &FolderAppearanceButton::appearanceChanged);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // A click lands on whatever is on top at that point, as the pointer's would.
        const auto clickAt = [&](QWidget *target) {
            const QPoint at = target->mapTo(&window, target->rect().center());
            QWidget *top = window.childAt(at);
            QVERIFY(top);
            QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(&window, at));
        };
        clickAt(button);
        QVERIFY(button->isPresented());
        QPointer<FolderAppearancePicker> picker = button->picker();
        QVERIFY(picker && overlays->popovers()->current());
        QTRY_VERIFY(picker->searchField()->editor()->hasFocus());
        QTest::keyClicks(picker->searchField()->editor(), QStringLiteral("de"));
        QVERIFY(!picker->iconCells().isEmpty());
        clickAt(picker->iconCells().front());
        QCOMPARE(changed.count(), 1);
        QVERIFY(button->isPresented());
        clickAt(button);
        QVERIFY(!button->isPresented());
        QTRY_VERIFY(!picker || !picker->isVisible());
        clickAt(button);
        QVERIFY(button->isPresented());
        QTRY_VERIFY(button->picker() && button->picker()->isVisible());
        QCOMPARE(button->picker()->query(), QString());
        QTRY_VERIFY(button->picker()->searchField()->editor()->hasFocus());
        QTest::keyClick(button->picker()->searchField()->editor(), Qt::Key_Escape);
        QTRY_VERIFY(!button->isPresented());
    }

    // Both folder popovers outlast their window being minimised while another window is
    // active: back on screen they are open with the search the user typed and the keyboard in
    // it. Only their anchor going (another page) closes them.
    void popoversComeBackWithTheirWindow_data()
    {
        QTest::addColumn<bool>("chip");
        QTest::newRow("folder chip's picker") << true;
        QTest::newRow("appearance picker") << false;
    }
    void popoversComeBackWithTheirWindow()
    {
        QFETCH(bool, chip);
        FolderFixture f;
        f.folder(QStringLiteral("Design"));
        f.load();
        QWidget window;
        window.resize(600, 500);
        env::set(&window, qhStaticRendering, true);
        new QHOverlayHost(&window);
        QWidget *anchor = nullptr;
        std::function<bool()> isOpen;
        std::function<QHTextField *()> search;
        if (chip) {
            QHChip *folderChip = makeFolderChip(QUuid::createUuid(), f.env(), {}, &window);
            anchor = folderChip;
            isOpen = [folderChip] { return folderChip->isPopoverShown(); };
            search = [&window]() -> QHTextField * {
                auto *picker = window.findChild<FolderPicker *>();
                return picker ? picker->findChild<QHTextField *>() : nullptr;
            };
            folderChip->setActive(true);
        } else {
            auto *button = new FolderAppearanceButton({}, false, 36, 20, &window);
            anchor = button;
            isOpen = [button] { return button->isPresented(); };
            search = [button]() -> QHTextField * { return button->picker() ? button->picker()->searchField() : nullptr; };
        }
        anchor->move(20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (chip)
            static_cast<QHChip *>(anchor)->setPopoverShown(true);
        else
            static_cast<FolderAppearanceButton *>(anchor)->setPresented(true);
        QVERIFY(isOpen());
        QTRY_VERIFY(search() && search()->editor()->hasFocus());
        QTest::keyClicks(search()->editor(), QStringLiteral("de"));

        window.setWindowState(Qt::WindowMinimized);
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        window.setWindowState(Qt::WindowNoState);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QVERIFY(isOpen());
        QVERIFY(search());
        QCOMPARE(search()->text(), QStringLiteral("de"));
        QTRY_VERIFY(search()->editor()->hasFocus());
        // Its anchor hidden for good (another page in its place) closes it.
        anchor->hide();
        QVERIFY(!isOpen());
    }

    // Clear is off only while there is nothing to clear; a query of spaces is something.
    void clearIsOffOnlyWithNothingToClear_data()
    {
        QTest::addColumn<std::optional<FolderIcon>>("icon");
        QTest::addColumn<std::optional<FolderColor>>("color");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing") << std::optional<FolderIcon>() << std::optional<FolderColor>() << "" << false;
        QTest::newRow("spaces") << std::optional<FolderIcon>() << std::optional<FolderColor>() << "  " << true;
        QTest::newRow("an icon") << std::optional(FolderIcon::Rocket) << std::optional<FolderColor>() << "" << true;
        QTest::newRow("a colour") << std::optional<FolderIcon>() << std::optional(FolderColor::Blue) << "" << true;
    }
    void clearIsOffOnlyWithNothingToClear()
    {
        QFETCH(std::optional<FolderIcon>, icon);
        QFETCH(std::optional<FolderColor>, color);
        QFETCH(QString, query);
        QFETCH(bool, enabled);
        FolderAppearancePicker picker({icon, color}, {});
        picker.setQuery(query);
        QCOMPARE(picker.matches().size(), size_t(32));
        QCOMPARE(picker.clearButton()->isEnabled(), enabled);
        if (enabled) {
            picker.clearButton()->click();
            QCOMPARE(picker.appearance(), FolderAppearance{});
            QCOMPARE(picker.query(), QString());
            QVERIFY(!picker.clearButton()->isEnabled());
        }
    }

    void pickerMessagesAndCreate()
    {
        FolderFixture f;
        f.load();
        const QUuid meeting = QUuid::createUuid();
        std::optional<FolderEditorMode> requested;
        int done = 0;
        FolderPicker picker(meeting, f.env(), [&](const FolderEditorMode &m) { requested = m; }, [&] { ++done; });
        QCOMPARE(picker.message(), QStringLiteral("No folders yet."));
        f.folder(QStringLiteral("Team Notes"));
        f.load();
        picker.setQuery(QStringLiteral("budget"));
        QCOMPARE(picker.message(), QStringLiteral("No folders match that name."));
        QVERIFY(picker.rows().isEmpty());
        picker.setQuery(QStringLiteral("  Weekly sync  "));
        picker.createFolder();
        QCOMPARE(done, 1);
        QCOMPARE(requested, std::optional(FolderEditorMode::create(QStringLiteral("Weekly sync"), meeting)));
    }

    // The chip's texts and accessible name follow the library as it reloads.
    void chipTexts()
    {
        FolderFixture f;
        const QUuid meeting = QUuid::createUuid();
        f.load();
        std::unique_ptr<QHChip> chip(makeFolderChip(meeting, f.env(), {}));
        const auto spoken = [&] { return QAccessible::queryAccessibleInterface(chip.get())->text(QAccessible::Name); };
        QCOMPARE(chip->role(), QHChip::Role::folder);
        QCOMPARE(chip->shownName(), QStringLiteral("Create Folder"));
        QVERIFY(!chip->isDrawn());
        // Called what it shows: a reader (and a voice command) meets the words on screen.
        QCOMPARE(spoken(), QStringLiteral("Create Folder"));
        const MeetingFolder first = f.folder(QStringLiteral("Quarterly planning"));
        const MeetingFolder gone = f.folder(QStringLiteral("Gone"));
        const MeetingFolder third = f.folder(QStringLiteral("Team"));
        f.load();
        QCOMPARE(chip->shownName(), QStringLiteral("Add to Folder"));
        QCOMPARE(spoken(), QStringLiteral("Add to folder"));
        f.file(meeting, gone.id);
        f.file(meeting, first.id);
        f.file(meeting, third.id);
        (void)f.call([&](MeetingFolderStore &s) { return s.deleteFolder(gone.id); });
        f.load();
        QVERIFY(chip->isDrawn());
        QCOMPARE(chip->shownName(), QString()); // idle: glyph only
        chip->setActive(true);
        QCOMPARE(chip->shownName(), QStringLiteral("Quarterly plan…"));
        QCOMPARE(chip->shownMore(), QStringLiteral("+1"));
        QCOMPARE(spoken(), QStringLiteral("Change folders (Quarterly planning, Team)"));
    }

    // Every change of any folder renames the chips: a chip's name is told to a reader only when
    // it changes (the sentinel fails one told again unchanged).
    void aChipIsRenamedOnlyWhenItsNameChanges()
    {
        FolderFixture f;
        const QUuid meeting = QUuid::createUuid();
        f.folder(QStringLiteral("Team"));
        f.load();
        std::unique_ptr<QHChip> chip(makeFolderChip(meeting, f.env(), {}));
        chip->show();
        QVERIFY(QTest::qWaitForWindowExposed(chip.get()));
        QCOMPARE(chip->accessibleName(), QStringLiteral("Add to folder"));
        test::AccessibilityEvents told;
        f.folder(QStringLiteral("Planning"));
        f.load();
        QCOMPARE(told.objects(QAccessible::NameChanged).count(chip.get()), 0);
    }

    // ---- editor ----

    void editorLimitsAndMessages()
    {
        FolderFixture f;
        f.folder(QStringLiteral("cafe"));
        f.load();
        int closed = 0;
        FolderEditor editor(FolderEditorMode::create(QStringLiteral(" Café ")), f.env(), [&] { ++closed; });
        QCOMPARE(editor.title(), QStringLiteral("Create Folder"));
        QCOMPARE(editor.confirmTitle(), QStringLiteral("Create"));
        QVERIFY(!editor.deleteButton()->isVisibleTo(&editor));
        QVERIFY(editor.confirmButton()->isEnabled());
        saveAndWait(editor);
        QCOMPARE(editor.error(), std::optional<QString>(QStringLiteral("There’s already a folder with that name.")));
        QVERIFY(editor.nameField()->isError());
        QCOMPARE(closed, 0);
        editor.setName(QStringLiteral(" Cafés "));
        QVERIFY(!editor.error());
        editor.setName(QString(198, QLatin1Char('a')) + QStringLiteral("   "));
        QVERIFY(!editor.confirmButton()->isEnabled());
        editor.setName(QStringLiteral("Cafés"));
        editor.setDescription(QString(2500, QLatin1Char('d')));
        QCOMPARE(editor.descriptionField()->text().size(), qsizetype(2000));
        // Two saves in a row make one folder.
        editor.save();
        editor.save();
        QTRY_COMPARE(closed, 1);
        QCOMPARE(f.folders.folders().size(), size_t(2));
    }

    void editorForAMissingFolder()
    {
        FolderFixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Design"));
        f.load();
        FolderEditor editor(FolderEditorMode::edit(folder.id), f.env(), [] {});
        QCOMPARE(editor.title(), QStringLiteral("Edit Folder"));
        QCOMPARE(editor.nameField()->text(), QStringLiteral("Design"));
        editor.setName(QStringLiteral("design")); // its own name in other capitals is no duplicate
        (void)f.call([&](MeetingFolderStore &s) { return s.deleteFolder(folder.id); });
        f.load();
        QCOMPARE(editor.title(), QStringLiteral("Create Folder"));
        QCOMPARE(editor.confirmTitle(), QStringLiteral("Create"));
        QCOMPARE(editor.nameField()->text(), QStringLiteral("design"));
        saveAndWait(editor);
        QCOMPARE(editor.error(), std::optional<QString>(QStringLiteral("That folder no longer exists.")));
    }

    void editorFilesTheMeetingOrRefuses()
    {
        FolderFixture f;
        const QUuid meeting = QUuid::createUuid();
        for (int i = 0; i < MeetingFolderStore::kMaxFoldersPerMeeting; ++i)
            f.file(meeting, f.folder(QStringLiteral("F%1").arg(i)).id);
        f.load();
        FolderEditor editor(FolderEditorMode::create(QStringLiteral("One more"), meeting), f.env(), [] {});
        saveAndWait(editor);
        QCOMPARE(editor.error(), std::optional<QString>(QStringLiteral("A meeting can be in up to 20 folders.")));
        QCOMPARE(f.stored().folders.size(), size_t(20));
    }

    void editorTakesTheKeyboardWhenItsHostFocusesIt()
    {
        FolderFixture f;
        QWidget window;
        auto *editor = new FolderEditor(FolderEditorMode::create({}, std::nullopt), f.env(), [] {}, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // As the modal layer does once the card is shown.
        editor->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Launch"));
        QCOMPARE(editor->nameField()->text(), QStringLiteral("Launch"));
        // Return reaches the field and the card both: one folder all the same.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!editor->isSaving());
        QCOMPARE(f.stored().folders.size(), size_t(1));
        QCOMPARE(f.stored().folders.front().name, QStringLiteral("Launch"));
    }

    // Return on a button the keyboard was tabbed to presses that button, as on the other cards:
    // a tabbed-to Cancel, close or Delete neither saves the typed name nor leaves it unsaid.
    void editorReturnPressesTheButtonTheKeyboardIsOn_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<bool>("asksToDelete");
        QTest::newRow("Cancel") << QStringLiteral("cancel") << QStringLiteral("Design") << false;
        QTest::newRow("close") << QStringLiteral("close") << QStringLiteral("Design") << false;
        QTest::newRow("Delete") << QStringLiteral("delete") << QStringLiteral("Design") << true;
        QTest::newRow("Save") << QStringLiteral("confirm") << QStringLiteral("Launch") << false;
    }
    void editorReturnPressesTheButtonTheKeyboardIsOn()
    {
        QFETCH(QString, button);
        QFETCH(QString, storedName);
        QFETCH(bool, asksToDelete);
        FolderFixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Design"));
        f.load();
        QWidget window;
        int closed = 0;
        auto *editor = new FolderEditor(FolderEditorMode::edit(folder.id), f.env(), [&] { ++closed; }, &window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        editor->setName(QStringLiteral("Launch"));
        QWidget *target = button == QLatin1String("cancel")   ? static_cast<QWidget *>(editor->cancelButton())
                          : button == QLatin1String("delete") ? static_cast<QWidget *>(editor->deleteButton())
                          : button == QLatin1String("confirm") ? static_cast<QWidget *>(editor->confirmButton())
                                                               : static_cast<QWidget *>(editor->findChild<QHIconButton *>());
        QVERIFY(target);
        target->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);
        QTRY_COMPARE(closed, 1);
        QTRY_VERIFY(!editor->isSaving());
        QCOMPARE(f.stored().folders.size(), size_t(1));
        QCOMPARE(f.stored().folders.front().name, storedName);
        QCOMPARE(f.dialogs.current().has_value(), asksToDelete);
    }

    // The editor's window coming back from minimised leaves the keyboard in the description the
    // user was writing, not in the name.
    void editorKeepsTheFieldTheUserWasIn()
    {
        FolderFixture f;
        QWidget window;
        auto *editor = new FolderEditor(FolderEditorMode::create({}, std::nullopt), f.env(), [] {}, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(editor->nameField()->isFocused());
        QHTextArea *area = editor->descriptionField();
        area->editor()->setFocus(Qt::MouseFocusReason);
        QVERIFY(area->isFocused());
        window.setWindowState(Qt::WindowMinimized);
        window.setWindowState(Qt::WindowNoState);
        QVERIFY(area->isFocused());
        QVERIFY(!editor->nameField()->isFocused());
    }

    // The description is the kit's text area in the field's own measures: a box 102 high, the
    // text 10 in and 8 down in neutral800, a border that switches at once on focus.
    void editorDescriptionBox()
    {
        FolderFixture f;
        QWidget window;
        auto *editor = new FolderEditor(FolderEditorMode::create({}, std::nullopt), f.env(), [] {}, &window);
        auto *kit = new QHTextArea(QStringLiteral("Kit"), QString(), 4, std::nullopt, &window);
        kit->move(0, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QHTextArea *area = editor->descriptionField();
        QCOMPARE(area->box()->height(), 102);
        QCOMPARE(area->height(), 102);
        QCOMPARE(kit->box()->height(), 100);
        const auto lineStart = [](QHTextArea *a) {
            return a->editor()->viewport()->mapTo(a, a->editor()->cursorRect().topLeft());
        };
        QCOMPARE(lineStart(area) - lineStart(kit), QPoint(10 - 12, 8 - 10));
        QCOMPARE(area->editor()->palette().color(QPalette::Text), QHColor::neutral800.resolve(QHAppearance::light));
        QCOMPARE(kit->editor()->palette().color(QPalette::Text), QHColor::foreground.resolve(QHAppearance::light));
        area->editor()->setFocus(Qt::OtherFocusReason);
        QVERIFY(area->isFocused());
        QCOMPARE(area->borderWidth(), 2.0);
    }

    // The labels over the fields and the store's reason under them stand in their styles' line
    // boxes (20 points a line), not in the font's own shorter height.
    void editorTextsKeepTheirLineBoxes()
    {
        FolderFixture f;
        for (int i = 0; i < MeetingFolderStore::kMaxFolders; ++i)
            f.folder(QStringLiteral("F%1").arg(i));
        f.load();
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *editor = new FolderEditor(FolderEditorMode::create(QStringLiteral("One more")), f.env(), [] {}, &window);
        layout->addWidget(editor);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // What a reader finds as text under the card, by what it says.
        const auto textNamed = [&](const QString &name) -> QWidget * {
            QWidget *found = nullptr;
            const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
                if (!node || found)
                    return;
                if (node->role() == QAccessible::StaticText && node->text(QAccessible::Name) == name)
                    found = qobject_cast<QWidget *>(node->object());
                for (int i = 0; i < node->childCount(); ++i)
                    walk(node->child(i));
            };
            walk(QAccessible::queryAccessibleInterface(editor));
            return found;
        };
        for (const QString &label : {QStringLiteral("Name"), QStringLiteral("Description")}) {
            QWidget *text = textNamed(label);
            QVERIFY2(text, qPrintable(label));
            QCOMPARE(text->height(), 20);
        }
        // At 500 folders the store refuses, in one line.
        saveAndWait(*editor);
        QCOMPARE(editor->error(), std::optional<QString>(QStringLiteral("You can have up to 500 folders.")));
        QWidget *reason = textNamed(*editor->error());
        QVERIFY(reason);
        QTRY_COMPARE(reason->height(), 20);
    }

    // A reader meets the card as one modal dialog that holds the fields and the buttons.
    void editorIsAModalDialogToAReader()
    {
        FolderFixture f;
        QWidget window;
        auto *editor = new FolderEditor(FolderEditorMode::create({}, std::nullopt), f.env(), [] {}, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(editor);
        QVERIFY(card);
        QCOMPARE(card->role(), QAccessible::Dialog);
        QVERIFY(card->state().modal);
        const auto insideCard = [&](QWidget *widget) {
            for (QAccessibleInterface *at = QAccessible::queryAccessibleInterface(widget); at; at = at->parent())
                if (at->object() == editor)
                    return true;
            return false;
        };
        QVERIFY(insideCard(editor->nameField()));
        QVERIFY(insideCard(editor->confirmButton()));
    }

    // ---- page ----

    void dayGroupingInTheLocalZone()
    {
        const QUuid late = QUuid::createUuid();
        const QUuid early = QUuid::createUuid();
        const QUuid sameA = QUuid::createUuid();
        const QUuid sameB = QUuid::createUuid();
        const std::vector<MeetingStore::IndexEntry> entries{
            entry(early, at(QStringLiteral("2026-03-03T00:01:00"))),
            entry(sameA, at(QStringLiteral("2026-03-01T09:00:00"))),
            entry(late, at(QStringLiteral("2026-03-02T23:59:00"))),
            entry(sameB, at(QStringLiteral("2026-03-01T09:00:00"))),
        };
        QCOMPARE(MeetingDayList::days(entries), (std::vector<QUuid>{early, late, sameA, sameB}));
        // Headings count calendar days in the local zone from the clock's today, 3 March.
        ManualClock clock(at(QStringLiteral("2026-03-03T08:00:00")));
        MeetingsNavigator navigator;
        MeetingDayList list(entries, navigator, clock);
        QStringList titles;
        for (const MeetingDayHeading *heading : list.headings())
            titles << heading->title();
        QCOMPARE(titles, (QStringList{QStringLiteral("Today, Mar 3"), QStringLiteral("Yesterday, Mar 2"), QStringLiteral("Sun, Mar 1")}));
    }

    void pageOpensMeetingsInTheShownOrder()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        const MeetingFolder folder = f.folder(QStringLiteral("Design"));
        const QUuid older = QUuid::createUuid();
        const QUuid newer = QUuid::createUuid();
        f.file(older, folder.id);
        f.file(newer, folder.id);
        f.meetings.setEntries({entry(newer, at(QStringLiteral("2026-03-02T10:00:00"))), entry(older, at(QStringLiteral("2026-03-01T10:00:00"))),
                               entry(QUuid::createUuid(), at(QStringLiteral("2026-03-01T11:00:00")))});
        f.load();
        navigator.open(MeetingsNavigator::Route::folder(folder.id));
        FolderView page(folder.id, f.env(), navigator, f.clock, {}, [] {});
        QCOMPARE(page.state(), FolderView::State::Shown);
        QCOMPARE(page.countText(), QStringLiteral("2 meetings"));
        QVERIFY(page.dayList());
        QCOMPARE(page.dayList()->headings().size(), 2);
        page.dayList()->open(older, MeetingPageTab::Transcript);
        QCOMPARE(navigator.current(), MeetingsNavigator::Route::meeting(older, MeetingPageTab::Transcript));
        QCOMPARE(navigator.chrono(), (std::vector<QUuid>{newer, older}));
        QCOMPARE(navigator.routes().size(), size_t(3));
    }

    // A change that leaves the folder's list as it was (a meeting elsewhere published, a second
    // folder ticked for a listed meeting) leaves its rows alone, with the focus and a selection
    // in one; a listed meeting that changes is shown as it is now.
    void keeping_data() { keep_check::addRows(foldersKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(foldersKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void pageKeepsItsRowsWhileItsListStays()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        const MeetingFolder folder = f.folder(QStringLiteral("Design"));
        const MeetingFolder other = f.folder(QStringLiteral("Sales"));
        const QUuid listed = QUuid::createUuid();
        const QUuid elsewhere = QUuid::createUuid();
        f.file(listed, folder.id);
        const auto entries = [&](const QString &listedTitle, const QString &elsewhereTitle) {
            return std::vector<MeetingStore::IndexEntry>{entry(listed, at(QStringLiteral("2026-03-02T10:00:00")), listedTitle),
                                                         entry(elsewhere, at(QStringLiteral("2026-03-02T11:00:00")), elsewhereTitle)};
        };
        f.meetings.setEntries(entries(QStringLiteral("Standup"), QStringLiteral("Call")));
        f.load();
        navigator.open(MeetingsNavigator::Route::folder(folder.id));
        const MeetingRowFactory rows = [](const MeetingStore::IndexEntry &e, auto, QWidget *parent) -> QWidget * {
            auto *row = new QLineEdit(parent);
            row->setText(e.title.value_or(QString()));
            return row;
        };
        FolderView page(folder.id, f.env(), navigator, f.clock, {}, [] {}, rows);
        page.resize(600, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QPointer<QLineEdit> row = qobject_cast<QLineEdit *>(page.dayList()->makeRow(listed));
        QVERIFY(row);
        row->setFocus(Qt::OtherFocusReason);
        row->selectAll();

        f.meetings.setEntries(entries(QStringLiteral("Standup"), QStringLiteral("Renamed call")));
        f.file(listed, other.id);
        f.load();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(row);
        QCOMPARE(page.dayList()->makeRow(listed), row.data());
        QCOMPARE(page.focusWidget(), row.data());
        QVERIFY(row->hasSelectedText());

        f.meetings.setEntries(entries(QStringLiteral("Retro"), QStringLiteral("Renamed call")));
        auto *shown = qobject_cast<QLineEdit *>(page.dayList()->makeRow(listed));
        QVERIFY(shown);
        QCOMPARE(shown->text(), QStringLiteral("Retro"));
    }

    // The folder's name and each day's title are headings to assistive technology.
    void pageTitlesAreHeadings()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        const MeetingFolder folder = f.folder(QStringLiteral("Design"));
        const QUuid meeting = QUuid::createUuid();
        f.file(meeting, folder.id);
        f.meetings.setEntries({entry(meeting, at(QStringLiteral("2026-03-01T10:00:00")))});
        f.load();
        FolderView page(folder.id, f.env(), navigator, f.clock, {}, [] {});
        page.resize(600, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(headingNames(&page),
                 (QStringList{QStringLiteral("Design"), page.dayList()->headings().front()->title()}));
    }

    // Back wears the kit's focus ring when the keyboard reaches it and none after a click:
    // it is the first stop of the page's Tab order, where a keyboard user starts.
    void backShowsWhereTheKeyboardIs()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        const MeetingFolder folder = f.folder(QStringLiteral("Design"));
        f.load();
        FolderView page(folder.id, f.env(), navigator, f.clock, {}, [] {});
        page.resize(600, 400);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QAbstractButton *back = page.backButton();
        const QPoint edge(1, back->height() / 2); // inside the ring's 2-point line
        back->setFocus(Qt::MouseFocusReason);
        QVERIFY(back->hasFocus());
        const QRgb plain = back->grab().toImage().pixel(edge);
        back->clearFocus();
        back->setFocus(Qt::TabFocusReason);
        QVERIFY(back->hasFocus());
        const QRgb ringed = back->grab().toImage().pixel(edge);
        QVERIFY(ringed != plain);
        // Away to another window and back: the keyboard is still on Back, and the ring with it.
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(back, &away);
        QFocusEvent again(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(back, &again);
        QCOMPARE(back->grab().toImage().pixel(edge), ringed);
        back->clearFocus();
        QCOMPARE(back->grab().toImage().pixel(edge), plain);
    }

    // Back and the folder's glyph hang 4 points before the page's text, as a host lines the page
    // up: the chevron and the glyph stand over the count, their fills reach past it uncut, and
    // the name follows the 28-point glyph 8 points on.
    void pageHangsBackAndTheGlyphBeforeItsText()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        const MeetingFolder folder = f.folder(QStringLiteral("Design"));
        f.load();
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(24, 0, 0, 0);
        auto *page = new FolderView(folder.id, f.env(), navigator, f.clock, {}, [] {}, {}, &host);
        column->addItem(leadingOutsetItem(page, FolderView::leadingOutset));
        host.resize(600, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const auto left = [&](const QWidget *w) { return w->mapTo(&host, QPoint()).x(); };
        ListText *name = nullptr;
        for (ListText *text : page->findChildren<ListText *>())
            if (text->text() == QStringLiteral("Design"))
                name = text;
        QVERIFY(name);
        QCOMPARE(left(page->countLine()), 24);
        QCOMPARE(left(page->backButton()), 24 - 4);
        QCOMPARE(left(page->appearanceButton()), 24 - 4);
        QCOMPARE(left(name), 24 - 4 + 28 + 8);
        for (QWidget *hanging : {static_cast<QWidget *>(page->backButton()), static_cast<QWidget *>(page->appearanceButton())})
            QCOMPARE(hanging->visibleRegion().boundingRect(), hanging->rect());
    }

    // A folder without meetings says so on a line of 20, 8 points clear above and below it,
    // 16 under the header.
    void pageWithoutMeetingsSaysSo()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        const MeetingFolder folder = f.folder(QStringLiteral("Design"));
        f.load();
        FolderView page(folder.id, f.env(), navigator, f.clock, {}, [] {});
        page.resize(400, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QWidget *empty = page.emptyText();
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->height(), 8 + 20 + 8);
        const QWidget *count = page.countLine();
        QCOMPARE(empty->mapTo(&page, QPoint()).y(), count->mapTo(&page, QPoint()).y() + count->height() + 16);
    }

    // The count and a long description sit on lines of 20; the description stops after two.
    void pageHeaderLines()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        const MeetingFolder folder = f.folder(QStringLiteral("Design"));
        (void)f.call([&](MeetingFolderStore &s) {
            return s.updateFolder(folder.id, folder.name, QStringLiteral("Reviews and critiques. ").repeated(12),
                                  std::nullopt);
        });
        f.load();
        FolderView page(folder.id, f.env(), navigator, f.clock, {}, [] {});
        page.resize(400, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QWidget *count = page.countLine();
        QWidget *details = page.detailsLine();
        QCOMPARE(count->height(), 20);
        QCOMPARE(details->height(), 40);
        QCOMPARE(details->y(), count->y() + 20 + 2);
    }

    void pageGoesHomeWhenTheFolderGoes()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        const QUuid missing = QUuid::createUuid();
        navigator.open(MeetingsNavigator::Route::folder(missing));
        FolderView page(missing, f.env(), navigator, f.clock, {}, [] {});
        page.show();
        QCOMPARE(page.state(), FolderView::State::Waiting);
        QTest::qWait(1);
        QCOMPARE(navigator.routes().size(), size_t(2)); // nothing read yet: stay
        f.load();
        QCOMPARE(page.state(), FolderView::State::Gone);
        QTRY_COMPARE(navigator.routes().size(), size_t(1));
    }

    // A failed appearance write is not reported: no dialog comes up, the glyph keeps the stored
    // look and the open picker goes back to it.
    void failedAppearanceWriteIsNotReported()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        const FolderAppearance stored{FolderIcon::Star, FolderColor::Blue};
        const FolderAppearance picked{FolderIcon::Rocket, FolderColor::Red};
        const MeetingFolder folder = f.folder(QStringLiteral("Design"), stored);
        f.load();
        QWidget window;
        window.resize(600, 500);
        env::set(&window, qhStaticRendering, true);
        new QHOverlayHost(&window);
        auto *page = new FolderView(folder.id, f.env(), navigator, f.clock, {}, [] {}, {}, &window);
        page->resize(600, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        FolderAppearanceButton *button = page->appearanceButton();
        button->setPresented(true);
        QTRY_VERIFY(button->picker());
        (void)f.call([&](MeetingFolderStore &s) { return s.deleteFolder(folder.id); });
        // The user's pick in the picker, which the page then writes.
        button->picker()->setAppearance(picked);
        Q_EMIT button->appearanceChanged(picked);
        QTRY_COMPARE(button->picker()->appearance(), stored);
        QCOMPARE(button->appearance(), stored);
        QVERIFY(!f.dialogs.current());
    }

    void pageAppearanceChangeIsStored()
    {
        FolderFixture f;
        MeetingsNavigator navigator;
        const MeetingFolder folder = f.folder(QStringLiteral("Design"));
        f.load();
        FolderView page(folder.id, f.env(), navigator, f.clock, {}, [] {});
        page.changeAppearance({FolderIcon::Rocket, FolderColor::Red});
        QTRY_COMPARE(f.folders.folder(folder.id)->appearance(), (FolderAppearance{FolderIcon::Rocket, FolderColor::Red}));
    }
};

QTEST_MAIN(tst_FolderViews)
#include "tst_FolderViews.moc"
