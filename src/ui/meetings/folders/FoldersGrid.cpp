/*
 * Shows the folders as a grid of two columns with the Create Folder cell after the last one,
 * placeholders until the library has loaded, and a card with a button when there are no folders.
 * Changes of the library or of the meetings run follow(), which rebuilds the content when the
 * state differs and otherwise updates the cells in place. A folder cell gathers hover, menus and
 * selection into one highlight; refresh() turns these into animation targets, and the animated
 * values drive the painting. Opening goes through the navigator, creating and editing through the
 * editor callback, and deleting through MeetingFolderActions.
 */
#include "ui/meetings/folders/FoldersGrid.h"

#include "ui/design/controls/QHCountText.h"
#include "ui/design/controls/QHFocusRing.h"

#include "ui/design/tokens/QHAnimator.h"

#include "core/Clock.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/meetings/kit/KitAccessibility.h"
#include "ui/meetings/kit/MeetingHoverPreview.h"
#include "ui/design/controls/QHActivityViews.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/folders/FolderIconBox.h"
#include "ui/meetings/folders/FolderMeetings.h"
#include "ui/meetings/folders/FolderViewKit.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {

namespace {

QString tx(const char *text) { return QCoreApplication::translate("FoldersGrid", text); }

QHMenuItem action(const QString &id, const QString &title, const char *icon, bool destructive, bool enabled,
                  std::function<void()> perform)
{
    QHMenuItem::Action a;
    a.id = id;
    a.title = title;
    a.icon = QString::fromLatin1(icon);
    a.isDestructive = destructive;
    a.isEnabled = enabled;
    a.perform = std::move(perform);
    return QHMenuItem{a};
}

// Presents a folder cell to screen readers as a button, since the cell is a plain widget with no
// name or press action of its own. The cast in cell() holds because the factory is registered
// under the cell's class name.
class CellAccessible final : public QAccessibleWidget {
public:
    explicit CellAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Button) {}
    FolderCell *cell() const { return static_cast<FolderCell *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        // The painted name and count are not child widgets, so they are joined here: a folder
        // "Work" with 3 meetings reads "Work, 3 meetings".
        if (t == QAccessible::Name)
            return cell()->folder().name + QStringLiteral(", ") + folderMeetingCount(cell()->count());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        // The reader's place in a list counts as focus too, even when the widget lacks the
        // keyboard focus.
        s.focused = s.focused || hasListReaderFocus(cell());
        return s;
    }
    // Press comes first, then the context menu's own actions. doAction() passes every name but
    // press to the same region, so the two must stay in step.
    QStringList actionNames() const override { return QStringList{pressAction()} + QHContextMenuRegion::accessibleActionNames(cell()); }
    QString localizedActionName(const QString &name) const override { return name == pressAction() ? tx("Open") : name; }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            cell()->open();
        else
            QHContextMenuRegion::doAccessibleAction(cell(), name);
    }
};

} // namespace

QString folderMeetingCount(int count)
{
    // The note for translators is part of the key Qt looks a text up by, so editing it separates
    // the text from its existing translations.
    return countText(count, QCoreApplication::translate("FoldersGrid", "%1 meeting", "A folder's meeting count, for one"),
                     QCoreApplication::translate("FoldersGrid", "%1 meetings", "A folder's meeting count"));
}

// ---- FolderCell --------------------------------------------------------------------------------

FolderCell::FolderCell(const MeetingFolder &folder, int count, FolderActionsEnvironment env, MeetingsNavigator &navigator,
                       Clock &clock, FolderEditorRequest requestEditor, std::function<void()> listFocus, QWidget *parent)
    : QWidget(parent), m_folder(folder), m_count(count), m_env(env), m_navigator(navigator),
      m_requestEditor(std::move(requestEditor)), m_listFocus(std::move(listFocus)),
      m_box(new FolderIconBox(folder.appearance(), !env.folders.rules(folder.id).empty(), 32, 20, this)),
      m_actions(new QHIconButton(QHIconName::ellipsis, tx("Folder actions"),
                                 QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::md}, this)),
      m_menu(new QHPopoverAnchor(m_actions, QHPopoverAlignment::Trailing, 200, {})),
      m_hover(new QHHoverTracker(this, QHHoverMotion::Instant, clock)),
      m_preview(new MeetingHoverPreview(MeetingsNavigator::Selection::folder(folder.id), navigator, clock, this)),
      m_highlight(new QHAnimator(this, isHighlighted() ? 1 : 0, clock)),
      m_actionsLook(new QHAnimator(this, 0, clock))
{
    // The initialisers start m_highlight from isHighlighted(), which reads the state flags and
    // m_preview. Members are initialised in the order they are declared, so those must be declared
    // before m_highlight, and m_actions before m_menu.
    registerControlAccessible("qh::FolderCell", [](QObject *o) -> QAccessibleInterface * { return new CellAccessible(static_cast<QWidget *>(o)); });
    QHPointerModifier::attach(this);
    // The items are built when the anchor calls this, so Edit and Delete are enabled by the
    // library's read-only state at that time.
    m_menu->setMenu([this] {
        QHPopoverPresentation::Menu menu;
        menu.items = menuItems();
        return menu;
    });
    connect(m_actions, &QAbstractButton::clicked, this, [this] { m_menu->setPresented(!m_menu->isPresented()); });
    // While its menu is open the cell stays highlighted and keeps the actions button, even after
    // the pointer has moved off it.
    connect(m_menu, &QHPopoverAnchor::presentedChanged, this, [this](bool shown) {
        m_showsMenu = shown;
        refresh();
    });
    // An open context menu highlights the cell too, but does not by itself bring up the actions
    // button.
    QHContextMenuRegion::attach(this, [this] { return contextMenuItems(); }, [this](bool shown) {
        m_showsContextMenu = shown;
        refresh();
    });
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) { setHovered(hovered); });
    connect(m_preview, &MeetingHoverPreview::selectedChanged, this, [this] { refresh(); });
    connect(m_actionsLook, &QHAnimator::valueChanged, this, [this] { applyActionsLook(); });
    // The icon box is a child widget, outside this cell's painter, so it gets the same dimming by
    // hand: 0.7 at rest, 0.85 halfway, 1 when highlighted. The clamp holds values outside 0 to 1
    // to that range.
    connect(m_highlight, &QHAnimator::valueChanged, this, [this](double t) {
        m_box->setOpacity(0.7 + 0.3 * std::clamp(t, 0.0, 1.0));
        update();
    });
    // Sets the first look, such as the hidden actions button, without waiting for an animation to
    // report a value.
    refresh();
}

QHAnimation FolderCell::highlightAnimation() { return QHAnimation::spring(0.07905, 1); }

FolderCell::~FolderCell() = default;

bool FolderCell::isSelected() const { return m_preview->isSelected(); }

// Everything that lights the cell up. Code that changes one of these must call refresh()
// afterwards, as nothing else moves the highlight.
bool FolderCell::isHighlighted() const { return m_hovered || m_showsMenu || m_showsContextMenu || isSelected(); }

void FolderCell::setHovered(bool hovered)
{
    m_hovered = hovered;
    // The preview hears of the hover first, so that refresh() reads isSelected() after the preview
    // has reacted.
    m_preview->hoverChanged(hovered);
    refresh();
}

// Brings a kept cell to its folder's present data. The grid matches cells by folder id, so the id
// stays the same here.
void FolderCell::setFolder(const MeetingFolder &folder, int count, bool hasRules)
{
    // Compared before the members are overwritten. The count belongs here as well as the name,
    // because it is painted and is part of the accessible name.
    const bool renamed = folder.name != m_folder.name || count != m_count;
    m_folder = folder;
    m_count = count;
    m_box->setAppearance(folder.appearance());
    m_box->setHasRules(hasRules);
    if (renamed) {
        update();
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
}

void FolderCell::open()
{
    // Opening the folder may take the grid, and this cell, off the page.
    const std::function<void()> listFocus = m_listFocus;
    // No member is used from here on: the callback was copied to a local, so it can still run if
    // this call deletes the cell.
    m_navigator.open(MeetingsNavigator::Route::folder(m_folder.id));
    if (listFocus)
        listFocus();
}

void FolderCell::edit()
{
    if (m_requestEditor)
        m_requestEditor(FolderEditorMode::edit(m_folder.id));
}

// The callback is empty because the cell has nothing to do afterwards: once the library reports a
// change and no longer has the folder, the grid's follow() removes the cell.
void FolderCell::remove() { MeetingFolderActions(m_env).confirmDelete(m_folder, [] {}); }

// In a read-only library both items stay listed but disabled.
QList<QHMenuItem> FolderCell::menuItems()
{
    const bool writable = !m_env.folders.isReadOnly();
    return {action(QStringLiteral("edit"), tx("Edit"), "pencil", false, writable, [this] { edit(); }),
            action(QStringLiteral("delete"), tx("Delete"), "trash", true, writable, [this] { remove(); })};
}

// The actions menu's items with Open before them. Open stays enabled in a read-only library, since
// it goes through the navigator and not through the editor or a delete.
QList<QHMenuItem> FolderCell::contextMenuItems()
{
    const bool writable = !m_env.folders.isReadOnly();
    return {action(QStringLiteral("open"), tx("Open"), "arrowUpRight", false, true, [this] { open(); }),
            QHMenuItem{QHMenuItem::Divider{QStringLiteral("actions")}},
            action(QStringLiteral("edit"), tx("Edit"), "pencil", false, writable, [this] { edit(); }),
            action(QStringLiteral("delete"), tx("Delete Folder…"), "trash", true, writable, [this] { remove(); })};
}

// Two text lines of 20 between paddings of 12 make a height of 64.
QSize FolderCell::sizeHint() const { return {240, 12 + 40 + 12}; }

// The cell has no layout, so both children are placed here. paintEvent() counts on the same insets
// of 12 when it works out the room for the text.
void FolderCell::resizeEvent(QResizeEvent *)
{
    m_box->move(12, (height() - m_box->height()) / 2);
    const QSize button = m_actions->sizeHint();
    m_actions->resize(button);
    m_actions->move(width() - 12 - button.width(), (height() - button.height()) / 2);
}

// Derives the whole look from the state flags, so it may be called at any time and as often as
// needed.
void FolderCell::refresh()
{
    m_actions->setButtonStyle(QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::md, m_showsMenu});
    const double target = isHighlighted() ? 1 : 0;
    // Compared with the target, not the current value, so a refresh in the middle of an animation
    // does not start it again.
    const bool highlightChanges = m_highlight->target() != target;
    if (highlightChanges)
        m_highlight->animateTo(target, highlightAnimation(), QHReducedMotion::Fade);
    // The actions button comes and goes on the highlight's spring when the two change together
    // (the pointer arriving), at once otherwise (the pointer over a cell already selected).
    const double actions = m_hovered || m_showsMenu ? 1 : 0;
    // When the pointer leaves a selected cell the highlight's target stays 1, so the button goes
    // at once. When it leaves an unselected one, both fade together.
    if (m_actionsLook->target() != actions) {
        if (highlightChanges)
            m_actionsLook->animateTo(actions, highlightAnimation(), QHReducedMotion::Fade);
        else
            m_actionsLook->setValue(actions);
    }
    // Applied directly as well, so that the button and the icon box match the state even when no
    // animator has reported a new value.
    applyActionsLook();
    m_box->setOpacity(0.7 + 0.3 * std::clamp(m_highlight->value(), 0.0, 1.0));
    update();
    m_actions->update();
}

void FolderCell::applyActionsLook()
{
    // Visibility looks at both value and target. On the way in the value is still 0 while the
    // target is 1; on the way out the target is 0 and the value keeps the button visible until the
    // fade ends.
    const double shown = std::clamp(m_actionsLook->value(), 0.0, 1.0);
    // Placed by hand, so hiding it leaves the cell's layout alone.
    m_actions->setVisible(m_actionsLook->target() > 0 || shown > 0);
    // A fully shown button needs no effect, and without one it paints directly instead of through
    // an offscreen image. Setting null also deletes the old effect.
    if (shown >= 1) {
        if (m_actions->graphicsEffect())
            m_actions->setGraphicsEffect(nullptr);
        return;
    }
    // The effect is kept between steps of a fade and made again after a full showing has removed
    // it. The button owns it.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_actions->graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(m_actions);
        m_actions->setGraphicsEffect(fade);
    }
    fade->setOpacity(shown);
}

void FolderCell::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that starts on the cell but is let go outside it opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
}

void FolderCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = folders::lookOf(this);
    // The fill and the dimming follow the highlight's spring, not the state itself.
    const double t = std::clamp(m_highlight->value(), 0.0, 1.0);
    if (t > 0) {
        QColor fill = QHColor::backgroundTertiary.resolve(look);
        // The fade is put in the colour's alpha because the fill runs from 0 to 1, while the
        // painter's opacity, set after it for the texts, runs from 0.7 to 1.
        fill.setAlphaF(fill.alphaF() * t);
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 12), fill);
    }
    painter.setOpacity(0.7 + 0.3 * t);
    // The text starts at 56: padding 12, icon box 32, gap 12.
    const double x = 12 + 32 + 12;
    // Room for the actions button is kept even while it is hidden, so a long name is not cut
    // differently when the pointer arrives. With a cell 240 wide and a button 24 wide, the text
    // runs from 56 to 200.
    const double right = width() - 12 - m_actions->width() - 4;
    // Centres the two lines of 20: in a height of 64 they start at 12 and 32.
    const double top = (height() - 40) / 2.0;
    folders::paintLine(painter, QRectF(x, top, right - x, 20), m_folder.name, folders::textStyle(15, 400), QHColor::foreground.resolve(look));
    folders::paintLine(painter, QRectF(x, top + 20, right - x, 20), folderMeetingCount(m_count), folders::textStyle(12, 400),
                       QHColor::foregroundTertiary.resolve(look));
}

// ---- CreateFolderCell --------------------------------------------------------------------------

CreateFolderCell::CreateFolderCell(QWidget *parent) : QAbstractButton(parent), m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150))
{
    // The button's text is both what paintEvent() draws and the accessible name.
    setText(tx("Create Folder"));
    setAccessibleName(text());
    QHPointerModifier::attach(this);
    // Tab reaches it: the kit's ring shows where the keyboard is.
    QHFocusRing::attach(this);
    // Fills its slot in the grid, so beside a folder cell it takes the row's height of at least 64
    // instead of its own hint of 56.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
}

QSize CreateFolderCell::sizeHint() const { return {240, 56}; }

void CreateFolderCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = folders::lookOf(this);
    // The fill comes in and the cell brightens along the hover's ease.
    const double hover = isEnabled() ? m_hover->progress() : 0.0;
    if (hover > 0) {
        QColor fill = QHColor::backgroundTertiary.resolve(look);
        fill.setAlphaF(fill.alphaF() * hover);
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 12), fill);
    }
    painter.setOpacity((0.7 + 0.3 * hover) * (isEnabled() ? 1 : 0.5));
    QHIcon::Options options;
    options.size = 20;
    QHIcon::paint(painter, QRectF(12, (height() - 32) / 2.0, 32, 32), QHIconName::plus, QHColor::foregroundTertiary.resolve(look), options);
    // The same text start of 56 as in a folder cell; the 68 taken off the width is that start plus
    // 12 of padding at the end.
    folders::paintLine(painter, QRectF(56, 0, width() - 68, height()), text(), folders::textStyle(15, 400), QHColor::foreground.resolve(look));
    // Painted last, above the fill. Moved in by 1, it has a radius of 11 so that it follows the
    // fill's corner of 12.
    QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11));
}

// ---- FoldersGrid -------------------------------------------------------------------------------

namespace {

// The card shown when there are no folders yet. Its two lines are texts a reader hears, so the
// Create Folder button under them is not all a screen reader finds on an empty tab.
class EmptyFoldersCard final : public QWidget {
public:
    // Hands its button back through `button`, so the grid can connect it and enable or disable it.
    // The card still owns the button as its child.
    EmptyFoldersCard(QAbstractButton **button, QWidget *parent) : QWidget(parent)
    {
        // The content is centred in at least 210 points; the padding lies around them.
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 32, 24, 24);
        setMinimumHeight(210 + 32 + 24);
        layout->setSpacing(16);
        // This stretch and the equal one at the end share the spare height, which keeps the
        // content centred.
        layout->addStretch(1);
        auto *texts = new QWidget(this);
        auto *lines = new QVBoxLayout(texts);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        // The folder icon's frame, painted by the card. A layout puts no spacing after a spacer,
        // so the 2 points between the frame and the title come with it.
        lines->addSpacing(40 + lines->spacing());
        auto *title = new ListText(tx("No folders"), QHTextStyle::bodyMedium, QHColor::foreground, texts);
        auto *hint = new ListText(tx("Organize your notes"), QHTextStyle::caption, QHColor::foregroundTertiary, texts);
        for (ListText *line : {title, hint}) {
            line->setAlignment(Qt::AlignHCenter);
            lines->addWidget(line, 0, Qt::AlignHCenter);
        }
        auto *create = new QHButton(tx("Create Folder"),
                                    QHButtonStyle{QHButtonStyle::Variant::outline, QHButtonStyle::Size::xs}, this);
        layout->addWidget(texts, 0, Qt::AlignHCenter);
        layout->addWidget(create, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        m_texts = texts;
        *button = create;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = folders::lookOf(this);
        folders::paintCard(painter, QRectF(rect()), 16, look);
        // The icon is placed from the texts' laid-out position: a square of 40 at their top,
        // centred, in the room that the spacer reserved. It follows them when the card is resized.
        const QRect t = m_texts->geometry();
        QHIcon::Options options;
        options.size = 20;
        QHIcon::paint(painter, QRectF(t.center().x() - 20, t.top(), 40, 40), QHIconName::folder, QHColor::foreground.resolve(look), options);
    }

private:
    QWidget *m_texts;
};

} // namespace

FoldersGrid::FoldersGrid(FolderActionsEnvironment env, MeetingsNavigator &navigator, Clock &clock, FolderEditorRequest requestEditor,
                         std::function<void()> listFocus, QWidget *parent)
    : QWidget(parent), m_env(env), m_navigator(navigator), m_clock(clock), m_requestEditor(std::move(requestEditor)),
      m_listFocus(std::move(listFocus))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&env.folders, &MeetingFolderLibrary::changed, this, [this] { follow(); });
    connect(&env.meetings, &FolderMeetings::entriesChanged, this, [this] { follow(); });
    // The first content is built unconditionally, since follow() rebuilds only on a change of
    // state. A filled grid has no folder cells until the follow() below adds them.
    rebuild(!env.folders.hasLoaded() ? State::Loading : env.folders.folders().empty() ? State::Empty : State::Filled);
    follow();
}

QList<FolderCell *> FoldersGrid::cells() const
{
    return m_cells;
}

void FoldersGrid::createFolder()
{
    // Checked here as well as by disabling the buttons, so a call from elsewhere cannot open the
    // editor for a read-only library either.
    if (m_requestEditor && !m_env.folders.isReadOnly())
        m_requestEditor(FolderEditorMode::create());
}

// Brings the grid to the library and meetings as they are now. It compares with what is shown, so
// extra calls do no harm.
void FoldersGrid::follow()
{
    const MeetingFolderLibrary &library = m_env.folders;
    // Loading is tested first, so a library that has not been read yet is not taken for one
    // without folders.
    const State state = !library.hasLoaded() ? State::Loading : library.folders().empty() ? State::Empty : State::Filled;
    if (state != m_state)
        rebuild(state);
    if (m_state == State::Empty) {
        m_emptyButton->setEnabled(!library.isReadOnly());
        return;
    }
    if (m_state != State::Filled)
        return;
    // Cells of folders that stay are kept and told what changed; only new folders get a cell.
    QHash<QUuid, FolderCell *> kept;
    for (FolderCell *cell : std::as_const(m_cells))
        kept.insert(cell->folder().id, cell);
    QList<FolderCell *> cells;
    for (const MeetingFolder &folder : library.folders()) {
        // Counted again on every pass from the present meetings, as a change there can alter a
        // folder's count without altering the folder.
        const int count = int(library.meetings(folder.id, m_env.meetings.entries()).size());
        const bool hasRules = !library.rules(folder.id).empty();
        // take() also removes the cell from `kept`, so what is left after the loop are the cells
        // whose folders are gone. For a new folder it returns null.
        if (FolderCell *cell = kept.take(folder.id)) {
            cell->setFolder(folder, count, hasRules);
            cells << cell;
        } else {
            cells << new FolderCell(folder, count, m_env, m_navigator, m_clock, m_requestEditor, m_listFocus, m_content);
        }
    }
    for (FolderCell *gone : std::as_const(kept)) {
        m_grid->removeWidget(gone);
        // Deferred to the event loop, so that code of this cell still on the call stack can finish
        // first.
        gone->deleteLater();
    }
    // Compares the same widgets in the same order, so adding, removing or reordering folders lays
    // the grid out again while a rename does not. After a rebuild m_cells is empty and a filled
    // library has at least one folder, so the first pass always places the cells, the create cell
    // included.
    const bool moved = cells != m_cells;
    m_cells = cells;
    m_createCell->setEnabled(!library.isReadOnly());
    if (moved)
        placeCells();
}

void FoldersGrid::rebuild(State state)
{
    // Deleting the container deletes its layout and child widgets with it, so the pointers into
    // the old content must be cleared before anything uses them.
    delete m_content;
    m_cells.clear();
    m_grid = nullptr;
    m_createCell = nullptr;
    m_emptyButton = nullptr;
    m_state = state;
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    switch (state) {
    case State::Loading: {
        auto *grid = new QGridLayout(m_content);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(4);
        // One placeholder for each of the two columns; the stretch on the row below keeps them at
        // the top.
        for (int i = 0; i < 2; ++i)
            grid->addWidget(new QHSkeleton(std::nullopt, 60, 12, m_content, m_clock), 0, i);
        grid->setRowStretch(1, 1);
        return;
    }
    case State::Empty: {
        auto *box = new QVBoxLayout(m_content);
        box->setContentsMargins(0, 0, 0, 0);
        // The constructor sets m_emptyButton, so the connection below has to come after it.
        auto *card = new EmptyFoldersCard(&m_emptyButton, m_content);
        box->addWidget(card);
        box->addStretch(1);
        connect(m_emptyButton, &QAbstractButton::clicked, this, [this] { createFolder(); });
        return;
    }
    case State::Filled:
        m_grid = new QGridLayout(m_content);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(4);
        m_grid->setVerticalSpacing(8);
        // Equal stretch shares the width evenly: at 500 wide, less the gap of 4, each column gets
        // 248.
        m_grid->setColumnStretch(0, 1);
        m_grid->setColumnStretch(1, 1);
        // Made here but not yet put in the layout: its slot depends on the number of folders,
        // which placeCells() works out.
        m_createCell = new CreateFolderCell(m_content);
        connect(m_createCell, &QAbstractButton::clicked, this, [this] { createFolder(); });
        return;
    }
}

void FoldersGrid::placeCells()
{
    // Taking the cells out of the layout and putting them back keeps the widgets themselves.
    for (FolderCell *cell : std::as_const(m_cells))
        m_grid->removeWidget(cell);
    m_grid->removeWidget(m_createCell);
    // A grid layout does not give up rows it once had, so the stretch from the previous placing is
    // cleared, or a row that now holds cells would take the spare height.
    for (int row = 0; row < m_grid->rowCount(); ++row)
        m_grid->setRowStretch(row, 0);
    int index = 0;
    for (FolderCell *cell : std::as_const(m_cells)) {
        // Fills row by row: index 3 goes to row 1, column 1.
        m_grid->addWidget(cell, index / 2, index % 2);
        // A child made after its parent became visible starts hidden; for the cells that were kept
        // this changes nothing.
        cell->show();
        ++index;
    }
    // The create cell takes the next free slot. After 3 folders that is row 1, column 1, with the
    // stretch on row 2; after 4 it is row 2, column 0, with the stretch on row 3. The stretched
    // row is empty and takes the spare height, so the cells stay at the top.
    m_grid->addWidget(m_createCell, index / 2, index % 2);
    m_grid->setRowStretch(index / 2 + 1, 1);
}

} // namespace qh

#include "moc_FoldersGrid.cpp"
