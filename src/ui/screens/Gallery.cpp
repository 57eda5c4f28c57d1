/*
 * Builds the gallery's sheets: grids that cross controls with states, either as pictures or as
 * live widgets. For pictures, each cell's control gets a temporary window, is brought into its
 * state by setters or simulated input, settled and grabbed, and the sheet paints the results. For
 * live use the controls become children of the sheet and only the setters are applied. The sheet
 * first builds every cell of a section to learn the column widths, then places them. The pointer
 * and the keyboard focus are shared by the whole application, so captures run one after another
 * and put the pointer away afterwards.
 */
#include "ui/screens/Gallery.h"

#include "core/EventWait.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qh::gallery {

namespace {

constexpr int sectionGap = 28;
constexpr int sectionTitleGap = 8;
constexpr int headerHeight = 20;
constexpr int cellGap = 4;
constexpr int labelGap = 12;
// Also passed to captureState, so live and captured cells leave the same room: a 100 by 32 control
// with no reach gives a 124 by 56 cell either way.
constexpr int cellPadding = 12;

// How far a control draws past its slot into the cell's padding: a row of tabs its padding, so
// that its titles line up with the cell's edge as on a page.
QMargins reachOf(const QWidget *control)
{
    const int outset = qobject_cast<const QHTabs *>(control) ? QHTabs::outset() : 0;
    return {outset, 0, outset, 0};
}

// Accepts focus on a descendant too, since a compound control may hand it to an inner field. With
// no focused widget the answer is false.
bool holdsFocus(const QWidget *target)
{
    const QWidget *focused = QApplication::focusWidget();
    return focused && (focused == target || target->isAncestorOf(focused));
}

QSizeF textSize(const QString &text, const QHTextStyle &style)
{
    return QHTextLayout(text, style).size(0);
}

} // namespace

bool waitFor(const std::function<bool()> &done)
{
    return processEventsUntil(done, 1000);
}

void clickOn(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Relies on the arrangement captureState makes: the control's parent is a box whose layout fixes
// the box's size, and the window does not follow by itself. Activating the layout resizes the box
// at once, then the window is matched to it. A control whose parent has no layout, such as a live
// one on a Sheet, is left alone.
void fitWindow(QWidget *control)
{
    QWidget *box = control->parentWidget();
    if (!box || !box->layout())
        return;
    box->layout()->activate();
    if (box->window()->size() != box->size()) {
        box->window()->resize(box->size());
        QCoreApplication::processEvents();
    }
}

void settle(QWidget *window)
{
    // Delivers pending events first, so that animations they start already exist when static
    // rendering is switched off and on; the last call lets the resulting updates through.
    QCoreApplication::processEvents();
    env::set(window, qhStaticRendering, false);
    env::set(window, qhStaticRendering, true);
    QCoreApplication::processEvents();
}

State State::rest()
{
    return {QStringLiteral("Rest"), Interaction::none, {}, {}, {}, {}};
}

State State::hover()
{
    return {QStringLiteral("Hover"), Interaction::hover, {}, {}, {}, {}};
}

State State::press()
{
    return {QStringLiteral("Pressed"), Interaction::press, {}, {}, {}, {}};
}

State State::focus()
{
    return {QStringLiteral("Focused"), Interaction::focus, {}, {}, {}, {}};
}

State State::disabled()
{
    return {QStringLiteral("Disabled"), Interaction::none, [](QWidget *control) { control->setEnabled(false); }, {}, {}, {}};
}

State State::with(const QString &name, std::function<void(QWidget *)> prepare)
{
    return {name, Interaction::none, std::move(prepare), {}, {}, {}};
}

State State::input(const QString &name, std::function<bool(QWidget *)> drive)
{
    State s{name, Interaction::input, {}, {}, {}, {}};
    s.drive = std::move(drive);
    return s;
}

// Works on a copy, as do the two below, so variations can be chained from a factory, as in
// State::hover().on(part).named(text), without changing the state they start from.
State State::on(std::function<QWidget *(QWidget *)> part) const
{
    State s = *this;
    s.target = std::move(part);
    return s;
}

// The point is in the coordinates of the target, not of the control, when the two differ.
State State::at(std::function<QPoint(QWidget *)> where) const
{
    State s = *this;
    s.point = std::move(where);
    return s;
}

State State::named(const QString &other) const
{
    State s = *this;
    s.name = other;
    return s;
}

// The window is owned here and takes the control with it on every return. Only a window that is
// never exposed gives a null picture; other failures are reported to the context and the control
// is still grabbed as it is.
QPixmap captureState(ScreenContext &context, const Row &row, const State &state, int padding)
{
    // The window has no layout of its own: Qt's offscreen display warns about any window size
    // limits a layout would set. The control sits in a fixed-size box inside it.
    auto host = std::make_unique<QWidget>();
    host->setWindowTitle(row.label + QLatin1Char(' ') + state.name);
    env::set(host.get(), qhStaticRendering, true);
    // The first stop of the focus chain, so that a Tab press moves the focus into the control
    // the way a person's would.
    auto *start = new QWidget(host.get());
    start->setFocusPolicy(Qt::StrongFocus);
    start->setGeometry(0, 0, 0, 0);
    auto *box = new QWidget(host.get());
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(padding, padding, padding, padding);
    // Keeps the box at exactly the control's size hint plus padding, which is what the window is
    // sized to below and again after input.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QWidget *control = row.make();
    if (auto *tabs = qobject_cast<QHTabs *>(control)) {
        // An item is not made the box's child as a widget added is.
        tabs->setParent(box);
        layout->addItem(tabs->layoutItem());
    } else {
        layout->addWidget(control);
    }
    // Setters run before the layout is activated and the window shown, so a change of size hint is
    // already counted in the first size.
    if (state.prepare)
        state.prepare(control);
    auto *anchor = new AppAppearanceAnchor(host.get());
    anchor->setChoice(context.appearance());
    layout->activate();
    host->resize(box->size());

    host->show();
    if (!QTest::qWaitForWindowExposed(host.get())) {
        context.fail(QStringLiteral("%1 (%2): the window was never exposed").arg(row.label, state.name));
        return {};
    }
    QWidget *target = state.target ? state.target(control) : control;
    // The target is looked up only once the window is exposed, when the control's parts have been
    // laid out and their rectangles are meaningful.
    const QPoint centre = state.point ? state.point(target) : target->rect().center();
    const auto failed = [&](const char *what) {
        context.fail(QStringLiteral("%1 (%2): %3").arg(row.label, state.name, QLatin1String(what)));
    };
    switch (state.interaction) {
    case Interaction::none:
        break;
    case Interaction::hover:
        QTest::mouseMove(target, centre);
        // underMouse turns true only when the enter event has been handled, so the event loop has
        // to run before the check.
        if (!waitFor([&] { return target->underMouse(); }))
            failed("the pointer never entered the control");
        break;
    case Interaction::press:
        QTest::mouseMove(target, centre);
        QTest::mousePress(target, Qt::LeftButton, {}, centre);
        // Only a QAbstractButton can be asked whether it is down; a press on another kind of
        // widget goes unchecked.
        if (auto *button = qobject_cast<QAbstractButton *>(target); button && !button->isDown())
            failed("the button is not down after the press");
        break;
    case Interaction::focus:
        // Qt gives keyboard focus only within the active window, so activation must succeed before
        // the Tab key is sent. The break leaves the switch, and the capture goes on without the
        // focus.
        host->activateWindow();
        if (!QTest::qWaitForWindowActive(host.get())) {
            failed("the window never became active");
            break;
        }
        start->setFocus(Qt::ActiveWindowFocusReason);
        // A single Tab is sent, so the target must be, or contain, the control's first tab stop.
        QTest::keyClick(start, Qt::Key_Tab);
        if (!waitFor([&] { return holdsFocus(target); }))
            failed("the Tab key did not move the focus into the control");
        break;
    case Interaction::input:
        host->activateWindow();
        if (!QTest::qWaitForWindowActive(host.get())) {
            failed("the window never became active");
            break;
        }
        // An input state must carry a drive function, because calling an empty std::function
        // throws. It receives the whole control, not the target.
        if (!state.drive(control))
            failed("the input did not reach the state");
        break;
    }
    settle(host.get());
    // Input may have grown the control (a section opened, a field slid out).
    fitWindow(control);
    // Grabbed while the button is still held or the pointer still over the control; releasing or
    // moving away first would lose the state.
    QPixmap picture = host->grab();
    if (state.interaction == Interaction::press) {
        // Let go outside the control, so that nothing is clicked.
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(-padding, -padding));
    }
    if (state.interaction == Interaction::hover || state.interaction == Interaction::press) {
        // Take the pointer off every window: the next cell's window opens where this one was
        // and would otherwise be entered at once.
        QCursor::setPos(-10000, -10000);
        QCoreApplication::processEvents();
    }
    return picture;
}

Sheet::Sheet(ScreenContext &context, const QString &title, QList<Section> sections, QWidget *parent)
    : QWidget(parent)
{
    const QHTextStyle &titleStyle = QHTextStyle::pageTitle;
    const QHTextStyle &sectionStyle = QHTextStyle::cardTitle;
    const QHTextStyle &labelStyle = QHTextStyle::captionMedium;
    const QHTextStyle &headerStyle = QHTextStyle::caption;

    // One label column serves all sections, so their grids start at the same x. It is as wide as
    // the widest row label, taken from state names where states run down. A widest label of 80
    // puts the cells at 32 + 80 + 12 = 124.
    int labelWidth = 0;
    for (const Section &section : sections) {
        if (section.statesDown) {
            for (const State &state : section.states)
                labelWidth = std::max(labelWidth, int(std::ceil(textSize(state.name, labelStyle).width())));
        } else {
            for (const Row &row : section.rows)
                labelWidth = std::max(labelWidth, int(std::ceil(textSize(row.label, labelStyle).width())));
        }
    }
    const int cellsLeft = pageMargin + labelWidth + labelGap;

    m_labels.append({QRectF(pageMargin, pageMargin, 0, titleHeight), title, &titleStyle, false});
    int y = pageMargin + titleHeight + titleGap;
    int right = pageMargin;
    for (const Section &section : sections) {
        m_labels.append({QRectF(pageMargin, y, 0, sectionStyle.lineBoxHeight()), section.title, &sectionStyle, false});
        y += int(sectionStyle.lineBoxHeight()) + sectionTitleGap;

        // The grid: states across and controls down, or the other way round.
        const int across = int(section.statesDown ? section.rows.size() : section.states.size());
        const int down = int(section.statesDown ? section.states.size() : section.rows.size());
        // Both take grid positions and hide the orientation from the code below. With states down,
        // the cell at r 2, c 1 is state 2 of control 1; otherwise it is state 1 of control 2.
        const auto rowOf = [&](int r, int c) -> const Row & { return section.rows.at(section.statesDown ? c : r); };
        const auto stateOf = [&](int r, int c) -> const State & { return section.states.at(section.statesDown ? r : c); };
        QStringList headers;
        QStringList rowLabels;
        for (const State &state : section.states)
            (section.statesDown ? rowLabels : headers).append(state.name);
        for (const Row &row : section.rows)
            (section.statesDown ? headers : rowLabels).append(row.label);
        const int columns = across;

        // Every cell of the section: a picture, or the size a live control takes.
        QList<QList<Cell>> cells;
        QList<QList<QWidget *>> live;
        QList<int> widths(columns, 0);
        // A column starts as wide as its header plus the padding on its left, so a long state name
        // over a narrow control does not run into the next column.
        for (int c = 0; c < columns; ++c)
            widths[c] = int(std::ceil(textSize(headers.at(c), headerStyle).width())) + cellPadding;
        for (int r = 0; r < down; ++r) {
            QList<Cell> rowCells;
            QList<QWidget *> rowLive;
            for (int c = 0; c < columns; ++c) {
                const Row &row = rowOf(r, c);
                const State &state = stateOf(r, c);
                Cell cell;
                if (context.isLive()) {
                    QWidget *control = row.make();
                    control->setParent(this);
                    if (state.prepare)
                        state.prepare(control);
                    // Measured after the setters, which may change the hint. The reach is taken
                    // off so that the cell counts only the slot: a hint 200 wide with an outset of
                    // 6 gives a slot of 188 and a cell of 212.
                    const QSize slot = control->sizeHint().shrunkBy(reachOf(control));
                    cell.rect = QRect(QPoint(), slot.grownBy(QMargins(cellPadding, cellPadding, cellPadding, cellPadding)));
                    rowLive.append(control);
                } else {
                    cell.picture = captureState(context, row, state, cellPadding);
                    // Uses the size independent of the device's pixel ratio, since a picture
                    // grabbed at ratio 2 has twice the pixels across but must take the same room.
                    // A null picture gives an empty cell.
                    cell.rect = QRect(QPoint(), (cell.picture.deviceIndependentSize()).toSize());
                }
                widths[c] = std::max(widths[c], cell.rect.width());
                rowCells.append(cell);
            }
            cells.append(rowCells);
            live.append(rowLive);
        }

        // The header row: each state's name over its column, in line with the controls' edge.
        int x = cellsLeft;
        for (int c = 0; c < columns; ++c) {
            m_labels.append({QRectF(x + cellPadding, y, 0, headerHeight), headers.at(c), &headerStyle, true});
            x += widths[c] + cellGap;
        }
        // x stands one gap past the last column. From 124, columns of 124 and 100 bring it to 356,
        // so the right edge is 352.
        right = std::max(right, x - cellGap);
        y += headerHeight;

        for (int r = 0; r < down; ++r) {
            int height = 0;
            for (const Cell &cell : cells[r])
                height = std::max(height, cell.rect.height());
            m_labels.append({QRectF(pageMargin, y + (height - labelStyle.lineBoxHeight()) / 2, 0, labelStyle.lineBoxHeight()),
                             rowLabels.at(r), &labelStyle, false});
            x = cellsLeft;
            for (int c = 0; c < columns; ++c) {
                Cell cell = cells[r][c];
                // Cells keep to the left of their column and are centred in the row's height: a
                // cell 40 high in a row of 56 sits 8 lower.
                cell.rect.moveTopLeft(QPoint(x, y + (height - cell.rect.height()) / 2));
                if (context.isLive()) {
                    QWidget *control = live[r][c];
                    // Undoes the measuring above: the padding comes off and the reach goes back
                    // on, so the control gets its full size hint. The list of live controls is
                    // filled only for a live context, hence the check around this.
                    control->setGeometry(
                        cell.rect.marginsRemoved(QMargins(cellPadding, cellPadding, cellPadding, cellPadding)).marginsAdded(reachOf(control)));
                }
                m_cells.append(cell);
                x += widths[c] + cellGap;
            }
            y += height + cellGap;
        }
        // The last row has already added a cellGap, so this makes the distance to the next section
        // exactly sectionGap. The total height below takes the final sectionGap off again.
        y += sectionGap - cellGap;
    }
    m_contentSize = QSize(right + pageMargin, y - sectionGap + pageMargin);
    setMinimumSize(m_contentSize);
}

void Sheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Read at each paint, so background and labels use the current appearance, while captured
    // pictures keep the one they were taken in.
    const QHAppearance look = QHDrawContext::of(this).appearance;
    painter.fillRect(rect(), QHColor::background.resolve(look));
    for (const Cell &cell : m_cells) {
        // Live cells hold no picture; their controls are child widgets and paint themselves.
        if (!cell.picture.isNull())
            painter.drawPixmap(cell.rect.topLeft(), cell.picture);
    }
    for (const Label &label : m_labels) {
        const QColor color = (label.muted ? QHColor::foregroundTertiary : QHColor::foreground).resolve(look);
        QHTextLayout(label.text, *label.style).draw(painter, label.rect.topLeft(), 0, color);
    }
}

Page::Page(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_body(new QWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    // The top margin of 32 + 32 + 24 = 88 keeps the body clear of the title, which is painted by
    // hand and unknown to the layout.
    layout->setContentsMargins(pageMargin, pageMargin + titleHeight + titleGap, pageMargin, pageMargin);
    layout->addWidget(m_body);
}

void Page::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    painter.fillRect(rect(), QHColor::background.resolve(look));
    QHTextLayout(m_title, QHTextStyle::pageTitle).draw(painter, QPointF(pageMargin, pageMargin), 0, QHColor::foreground.resolve(look));
}

} // namespace qh::gallery

#include "moc_Gallery.cpp"
