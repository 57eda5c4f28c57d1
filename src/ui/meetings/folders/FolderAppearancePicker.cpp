/*
 * Builds the panel that picks a folder's icon and colour, its grid cells and swatches, and the
 * button that opens it in a popover. A click or key in the panel ends in change(), which stores
 * the new appearance, redraws the children and then emits a signal if something differs. The
 * button passes that signal on without touching its own face, so the host has to answer with
 * setAppearance() for the box to show the pick. Typing rebuilds the grid from the query, and
 * rebuildGrid() finishes in refreshLooks(), which pushes the stored state into the shown cells,
 * the swatches and Clear. The keyboard mostly rests in the search field, whose key presses the
 * panel sees first through an event filter.
 */
#include "ui/meetings/folders/FolderAppearancePicker.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHStateChange.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/meetings/folders/FolderGlyph.h"
#include "ui/meetings/folders/FolderIconBox.h"
#include "ui/meetings/folders/FolderPresentation.h"
#include "ui/meetings/folders/FolderViewKit.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace qh {

namespace {

// The helpers and both larger widgets share this one translation context, so a string used in
// either is looked up under the same name.
QString tx(const char *text) { return QCoreApplication::translate("FolderAppearancePicker", text); }

// Adds the selected state to what the kit's button interface reports. One class serves both cells
// and swatches: whichever cast succeeds supplies the flag.
class SelectableAccessible final : public QHButtonAccessible {
public:
    using QHButtonAccessible::QHButtonAccessible;
    QAccessible::State state() const override
    {
        QAccessible::State s = QHButtonAccessible::state();
        if (auto *cell = qobject_cast<FolderIconCell *>(widget()))
            s.selected = cell->isSelectedIcon();
        if (auto *swatch = qobject_cast<FolderColorSwatch *>(widget()))
            s.selected = swatch->isSelectedColor();
        return s;
    }
};

// Called from both constructors, so the interfaces are registered before the first cell or swatch
// exists. The static initialiser runs its body once, however many cells follow.
void registerPickerAccessibility()
{
    static const bool registered = [] {
        const auto make = [](QObject *o) -> QAccessibleInterface * { return new SelectableAccessible(static_cast<QWidget *>(o)); };
        // The names are the classes' meta-object names with their namespace. Renaming or moving a
        // class means changing its string too, or the selected state is no longer reported.
        registerControlAccessible("qh::FolderIconCell", make);
        registerControlAccessible("qh::FolderColorSwatch", make);
        return true;
    }();
    Q_UNUSED(registered);
}

// The appearance a pick writes: the default icon and colour read as none.
FolderAppearance normalised(std::optional<FolderIcon> icon, std::optional<FolderColor> color)
{
    // An empty optional equals no value, so none stays none. For example, Folder with Ink becomes
    // {none, none}, the same value clear() writes, and comparing the two finds no change.
    return {icon == FolderIcon::Folder ? std::nullopt : icon, color == FolderColor::Ink ? std::nullopt : color};
}

} // namespace

// ---- cells -------------------------------------------------------------------------------------

FolderIconCell::FolderIconCell(FolderIcon icon, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_hover(new QHHoverTracker(this, QHHoverMotion::Instant))
{
    registerPickerAccessibility();
    setFixedSize(36, 36);
    // A click on a cell leaves the focus where it is, so typing and the arrow keys go on working
    // in the search field.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(folderIconDisplayName(icon));
    TooltipModifier::attach(this, TooltipContent{folderIconDisplayName(icon), {}});
    QHPointerModifier::attach(this);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
}

// Takes the whole look in one call from refreshLooks(). The highlight is visual here: a change of
// it alone tells a screen reader nothing, since moveHighlight() announces the icon itself.
void FolderIconCell::setLook(std::optional<FolderColor> color, bool selected, bool highlighted)
{
    // Compared before the member is overwritten, and told after it: the accessible state reads
    // isSelectedIcon(), so a reader that asks on hearing the news must find the new value.
    const bool chosen = selected != m_selected;
    m_color = color;
    m_selected = selected;
    m_highlighted = highlighted;
    update();
    if (chosen)
        // A cell or swatch became, or stopped being, the chosen one: a reader on it hears so.
        qhTellSelectionChanged(this);
}

void FolderIconCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = folders::lookOf(this);
    // The chosen fill wins over the hover fill. The pointer and the arrow keys share one hover
    // fill, so two cells can wear it at once.
    const QHColorValue *fill = m_selected ? &QHColor::backgroundSecondary
                               : (m_hover->isHovered() || m_highlighted) ? &QHColor::pickerHover
                                                                         : nullptr;
    if (fill)
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8), fill->resolve(look));
    // Every cell previews the chosen colour; with none, the text colour (the picker's own rule,
    // not the glyph's neutral tint).
    FolderGlyph::paint(painter, QRectF(rect()), FolderAppearance{m_icon, m_color}, 20, QHDynamicColor(QHColor::foreground),
                       QHDrawContext::of(this));
}

FolderColorSwatch::FolderColorSwatch(FolderColor color, QWidget *parent)
    : QAbstractButton(parent), m_color(color), m_hover(new QHHoverTracker(this, QHHoverMotion::Instant))
{
    registerPickerAccessibility();
    setFixedSize(36, 36);
    // Tab reaches the colours, which the arrows and Return of the icon grid do not; a click
    // leaves the keyboard in the search field.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(folderColorDisplayName(color));
    QHPointerModifier::attach(this);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
}

// The same order as in FolderIconCell::setLook(): compare, store, then tell. refreshLooks() calls
// this for each swatch on every refresh, and the comparison keeps the unchanged ones silent.
void FolderColorSwatch::setSelected(bool selected)
{
    const bool chosen = selected != m_selected;
    m_selected = selected;
    update();
    if (chosen)
        qhTellSelectionChanged(this);
}

void FolderColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = folders::lookOf(this);
    // The 28 pixel dot sits 4 pixels in from each side of the 36 pixel swatch, which leaves the
    // margin in which the rings below are drawn.
    const QRectF dot(4, 4, 28, 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(folderColor(m_color).resolve(look));
    painter.drawEllipse(dot);
    if (m_color == FolderColor::Ink) {
        // Inset by half the one pixel pen, so the outline stays within the dot's edge.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QHColor::border.resolve(look), 1));
        painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.setBrush(Qt::NoBrush);
    // The two rings are sized to meet without overlapping. The focus ring, 2 wide and centred 1
    // in, covers 0 to 2 pixels from the edge; the chosen ring, 1.5 wide and centred 2.75 in,
    // covers 2 to 3.5, and the dot starts at 4.
    if (hasFocus()) {
        // The keyboard's ring takes the edge; the chosen colour keeps a ring of its own inside it.
        painter.setPen(QPen(QHColor::ring.resolve(look), 2));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        if (m_selected) {
            painter.setPen(QPen(QHColor::foreground.resolve(look), 1.5));
            painter.drawEllipse(QRectF(rect()).adjusted(2.75, 2.75, -2.75, -2.75));
        }
        return;
    }
    // Without focus there is one ring at most, and being chosen wins over being hovered.
    const QHColorValue *ring = m_selected ? &QHColor::foreground : m_hover->isHovered() ? &QHColor::border : nullptr;
    if (ring) {
        painter.setPen(QPen(ring->resolve(look), 2));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

// ---- FolderAppearancePicker --------------------------------------------------------------------

FolderAppearancePicker::FolderAppearancePicker(FolderAppearance appearance, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent), m_appearance(appearance), m_onDone(std::move(onDone)),
      m_search(new QHTextField(tx("Search icons"), tx("Search icons"), this)),
      m_clear(new QHButton(tx("Clear"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm}, this)),
      m_gridArea(new QWidget(this)), m_grid(new QGridLayout(m_gridArea)), m_noMatch(new QLabel(tx("No icons match that word."), this))
{
    setAccessibleName(tx("Folder icon and color"));
    // The width fits the grid exactly: 340 less two margins of 12 is 316, which is eight cells of
    // 36 and seven gaps of 4. The popover anchor in FolderAppearanceButton is given the same 340.
    setFixedWidth(340);
    // The popover frame draws the lg shadow around this card's shape, outside its bounds.
    setProperty(QHPopoverPanelFrame::cardRadiusProperty, 10.0);
    m_search->setIcon(QHIconName::search);
    // The filter lets eventFilter() take arrows and Return before the line edit acts on them.
    m_search->editor()->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_clear);
    layout->addLayout(searchRow);
    auto *colors = new QHBoxLayout;
    colors->setContentsMargins(4, 0, 4, 0);
    colors->setSpacing(0);
    // A stretch goes before each swatch but Ink's, which spreads the colours over the row. With
    // Ink first in the list, no gap opens at the start.
    for (const FolderColor color : allFolderColors()) {
        if (color != FolderColor::Ink)
            colors->addStretch(1);
        auto *swatch = new FolderColorSwatch(color, this);
        connect(swatch, &QAbstractButton::clicked, this, [this, color] { pickColor(color); });
        m_swatches << swatch;
        colors->addWidget(swatch);
    }
    layout->addLayout(colors);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(4);
    m_grid->setVerticalSpacing(4);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_gridArea);
    m_noMatch->setTextFormat(Qt::PlainText);
    m_noMatch->setFont(folders::textStyle(15, 400).font());
    m_noMatch->setMinimumHeight(36);
    m_noMatch->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_noMatch);

    connect(m_clear, &QAbstractButton::clicked, this, [this] { clear(); });
    // The highlight is set before the grid is rebuilt, because rebuildGrid() ends in
    // refreshLooks(), which reads it. Typing thus moves the highlight to the first match, the icon
    // Return will pick, and a query without matches leaves none.
    connect(m_search, &QHTextField::textChanged, this, [this] {
        const auto found = matches();
        m_highlighted = found.empty() ? std::nullopt : std::optional(found.front());
        rebuildGrid();
    });
    // Runs last, since it needs the grid, the label, the swatches and Clear. No icon is
    // highlighted yet at this point; the first query, arrow key or pick sets one.
    rebuildGrid();
}

QString FolderAppearancePicker::query() const { return m_search->text(); }
void FolderAppearancePicker::setQuery(const QString &query) { m_search->setText(query); }
std::vector<FolderIcon> FolderAppearancePicker::matches() const { return folders::iconMatches(query()); }
QList<FolderIconCell *> FolderAppearancePicker::iconCells() const { return m_shown; }
QList<FolderColorSwatch *> FolderAppearancePicker::swatches() const { return m_swatches; }
bool FolderAppearancePicker::showsNoMatch() const { return matches().empty(); }

// Takes an appearance from outside and emits nothing, so a host can write back what it heard
// without starting a loop. The highlight stays where it was.
void FolderAppearancePicker::setAppearance(const FolderAppearance &appearance)
{
    m_appearance = appearance;
    refreshLooks();
}

// The one place that emits appearanceChanged. State is stored and drawn before the signal, so a
// handler that reads the picker or sets the same appearance again finds it up to date. Picking
// what is already chosen emits nothing.
void FolderAppearancePicker::change(FolderAppearance appearance)
{
    const bool changed = appearance != m_appearance;
    m_appearance = appearance;
    refreshLooks();
    if (changed)
        Q_EMIT appearanceChanged(m_appearance);
}

void FolderAppearancePicker::rebuildGrid()
{
    // Each icon keeps its one cell while the query changes: a cell the pointer rests on or
    // presses stays the same widget, and only the cells that come or go are laid out again.
    const auto found = matches();
    QList<FolderIconCell *> shown;
    for (const FolderIcon icon : found) {
        // A reference into the map: an icon matched for the first time gets a null entry, and the
        // assignment below fills it in place.
        FolderIconCell *&cell = m_cells[icon];
        if (!cell) {
            cell = new FolderIconCell(icon, m_gridArea);
            connect(cell, &QAbstractButton::clicked, this, [this, icon] { pickIcon(icon); });
        }
        shown << cell;
    }
    // An unchanged list skips the layout work. Otherwise the old cells leave the layout, the new
    // list is placed, and then the cells that dropped out are hidden. Going from A, B, C to B, D
    // puts B in column 0 and D in column 1 and hides A and C; B is never hidden on the way.
    if (shown != m_shown) {
        for (FolderIconCell *cell : std::as_const(m_shown))
            m_grid->removeWidget(cell);
        for (int index = 0; index < shown.size(); ++index) {
            // Eight to a row: index 10 lands in row 1, column 2. handleKey() steps by the same
            // eight, so the two have to change together.
            m_grid->addWidget(shown[index], index / 8, index % 8);
            shown[index]->setVisible(true);
        }
        for (FolderIconCell *cell : std::as_const(m_shown))
            if (!shown.contains(cell))
                cell->setVisible(false);
        // Replaced after the loops above, which still need the old list.
        m_shown = shown;
    }
    m_gridArea->setVisible(!found.empty());
    m_noMatch->setVisible(found.empty());
    // Needed even when the list is the same, because the highlight or the query may have changed;
    // a new cell also gets its colour and selection here.
    refreshLooks();
}

// Carries the stored state into the children. Hidden cells are passed over and may hold an old
// look, which rebuildGrid() puts right by calling this after showing them.
void FolderAppearancePicker::refreshLooks()
{
    // Reads none back as the default, the reverse of normalised(), so that Folder, and Ink further
    // down, show as chosen when nothing is set.
    const FolderIcon selectedIcon = m_appearance.icon.value_or(FolderIcon::Folder);
    for (FolderIconCell *cell : iconCells()) {
        const bool selected = cell->icon() == selectedIcon;
        // The chosen icon is never passed as highlighted as well, so its cell keeps the chosen
        // fill when the arrows reach it.
        cell->setLook(m_appearance.color, selected, m_highlighted == cell->icon() && !selected);
    }
    const FolderColor selectedColor = m_appearance.color.value_or(FolderColor::Ink);
    for (FolderColorSwatch *swatch : m_swatches)
        swatch->setSelected(swatch->color() == selectedColor);
    // Clear is on while there is something to undo. A pick of Folder or Ink is stored as none and
    // does not turn it on, but text in the search field does.
    m_clear->setEnabled(m_appearance.icon || m_appearance.color || !query().isEmpty());
    QPalette palette = m_noMatch->palette();
    palette.setColor(QPalette::WindowText, QHColor::foregroundTertiary.resolve(folders::lookOf(this)));
    m_noMatch->setPalette(palette);
}

// The result says whether the key was used, not whether the highlight moved: a step that ends on
// the same icon still returns true and is swallowed, without a second announcement.
bool FolderAppearancePicker::moveHighlight(int step)
{
    const auto next = folders::movedHighlight(matches(), m_highlighted, m_appearance.icon, step);
    if (!next)
        return false;
    const bool moved = next != m_highlighted;
    m_highlighted = next;
    refreshLooks();
    // The keyboard stays in the search field, so a reader hears the icon the arrows reach: it is
    // what Return picks.
    if (moved)
        QHAnnouncer::announceFrom(this, folderIconDisplayName(*next));
    return true;
}

bool FolderAppearancePicker::moveHighlightHorizontally(int step)
{
    if (!query().isEmpty())
        return false; // the field moves its caret
    return moveHighlight(step);
}

// Picks the highlighted icon, or the first match before anything is highlighted. With no match it
// returns early, so Return on a fruitless search neither picks nor closes.
void FolderAppearancePicker::commit()
{
    const auto found = matches();
    std::optional<FolderIcon> icon = m_highlighted;
    if (!icon && !found.empty())
        icon = found.front();
    if (!icon)
        return;
    pickIcon(*icon);
    // Called last, because it may close the popover this picker lives in; nothing here uses the
    // picker afterwards.
    if (m_onDone)
        m_onDone();
}

void FolderAppearancePicker::pickIcon(FolderIcon icon)
{
    // Moves the highlight to the pick, so the arrow keys go on from a clicked icon.
    m_highlighted = icon;
    change(normalised(icon, m_appearance.color));
}

// Replaces one half and keeps the other: a colour pick leaves the icon as it was, just as
// pickIcon() leaves the colour.
void FolderAppearancePicker::pickColor(FolderColor color) { change(normalised(m_appearance.icon, color)); }

void FolderAppearancePicker::clear()
{
    // Emptying the field goes first, so by the time appearanceChanged is emitted the query is
    // already gone. The popover stays open.
    m_search->setText(QString());
    change({});
}

bool FolderAppearancePicker::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Up: return moveHighlight(-8);
    case Qt::Key_Down: return moveHighlight(8);
    case Qt::Key_Left: return moveHighlightHorizontally(-1);
    case Qt::Key_Right: return moveHighlightHorizontally(1);
    default: return false;
    }
}

// Sees the search editor's keys before the editor does. True stops a key here; false, as for
// letters or for Left and Right while there is text, lets the field have it.
bool FolderAppearancePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search->editor() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (handleKey(key))
            return true;
        // The field would submit and then pass the key on to this picker, which picks on
        // Return as well: taken here, Return is one pick and one close.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            commit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Reached by keys a focused child did not accept, or with the focus on the picker itself.
void FolderAppearancePicker::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event->key()))
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // On a button the keyboard reached (a colour, Clear) Return presses it, as Space does,
        // rather than picking an icon in place of the chosen one and closing.
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (button && isAncestorOf(button)) {
            if (!event->isAutoRepeat()) // a held key presses it once
                button->click();
            return;
        }
        commit();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FolderAppearancePicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshLooks();
    if (!event->spontaneous()) // not its window coming back from minimised
        m_search->setFocused(true);
}

void FolderAppearancePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    folders::paintCard(painter, QRectF(rect()), 10, folders::lookOf(this));
}

// ---- FolderAppearanceButton --------------------------------------------------------------------

FolderAppearanceButton::FolderAppearanceButton(FolderAppearance appearance, bool hasRules, double side, double glyphSize,
                                               QWidget *parent)
    : QAbstractButton(parent), m_box(new FolderIconBox(appearance, hasRules, side, glyphSize, this)),
      m_hover(new QHHoverTracker(this, QHHoverMotion::Instant)), m_anchor(nullptr)
{
    const QString label = tx("Change icon and color");
    setAccessibleName(label);
    TooltipModifier::attach(this, TooltipContent{label, {}});
    QHPointerModifier::attach(this);
    const int edge = int(std::ceil(side));
    setFixedSize(edge, edge);
    // The factory makes a picker from the appearance the box shows at that moment, so a picker
    // built later starts from what the host has set by then.
    m_anchor = new QHPopoverAnchor(this, QHPopoverAlignment::Leading, 340, [this](QWidget *parent) -> QWidget * {
        // The done callback is held by the picker, so it guards against the button having been
        // destroyed first.
        QPointer<FolderAppearanceButton> self(this);
        auto *picker = new FolderAppearancePicker(m_box->appearance(), [self] {
            if (self)
                self->setPresented(false);
        }, parent);
        // Signal to signal: the pick goes straight to the host, and the box keeps its old face
        // until setAppearance() is called.
        connect(picker, &FolderAppearancePicker::appearanceChanged, this, &FolderAppearanceButton::appearanceChanged);
        m_picker = picker;
        return picker;
    });
    // The hover fill also stays on while the popover is open, so opening and closing both need a
    // repaint.
    connect(m_anchor, &QHPopoverAnchor::presentedChanged, this, [this](bool shown) {
        update();
        Q_EMIT presentedChanged(shown);
    });
    connect(this, &QAbstractButton::clicked, this, [this] { setPresented(!isPresented()); });
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
}

FolderAppearanceButton::~FolderAppearanceButton() = default;

const FolderAppearance &FolderAppearanceButton::appearance() const { return m_box->appearance(); }

// After a pick the host usually sends the same value back; the picker already holds it and is
// skipped. A change from elsewhere does reach an open picker, without a signal.
void FolderAppearanceButton::setAppearance(const FolderAppearance &appearance)
{
    m_box->setAppearance(appearance);
    if (m_picker && m_picker->appearance() != appearance)
        m_picker->setAppearance(appearance);
}

void FolderAppearanceButton::setHasRules(bool hasRules) { m_box->setHasRules(hasRules); }
bool FolderAppearanceButton::isPresented() const { return m_anchor->isPresented(); }
void FolderAppearanceButton::setPresented(bool presented) { m_anchor->setPresented(presented); }

QSize FolderAppearanceButton::sizeHint() const { return m_box->size(); }

// Centres the box in whole pixels; an odd pixel left over goes to the right and the bottom. A 28
// pixel box in a 31 pixel button sits at 1.
void FolderAppearanceButton::resizeEvent(QResizeEvent *) { m_box->move((width() - m_box->width()) / 2, (height() - m_box->height()) / 2); }

void FolderAppearanceButton::paintEvent(QPaintEvent *)
{
    // The box is a child widget and paints after this, so it lies on top of the fill and the ring.
    const bool on = isEnabled() && (m_hover->isHovered() || isPresented() || isDown());
    // The ring's path has radius 7 and is inset by 1; half of its 2 pixel pen brings the outer
    // edge to radius 8, the same corner as the hover fill.
    const bool ring = hasFocus() && m_keyboardFocus;
    if (!on && !ring)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (on)
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8), QHColor::ghostHover.resolve(folders::lookOf(this)));
    // The kit's focus ring while the keyboard brought the focus here; a click leaves none.
    if (ring)
        painter.strokePath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7),
                           QPen(QHColor::ring.resolve(folders::lookOf(this)), 2));
}

void FolderAppearanceButton::focusInEvent(QFocusEvent *event)
{
    // Tab, Shift+Tab and a shortcut count as the keyboard. Any other reason, such as a click,
    // clears the flag.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void FolderAppearanceButton::focusOutEvent(QFocusEvent *event)
{
    // Cleared here so that the next focus is judged by its own reason.
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

} // namespace qh

#include "moc_FolderAppearancePicker.cpp"
