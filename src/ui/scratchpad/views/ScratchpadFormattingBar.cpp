/*
 * Builds a note's row of formatting buttons and the two popovers that hang from it, the link form
 * and the table size picker. Plain buttons send a fixed command to the ScratchpadEditorController,
 * while the link and table buttons present an anchor whose factory makes the popover's content.
 * The content answers through callbacks: the form writes its link into the text view itself and
 * asks to be closed, and the picker hands the bar a size to insert. State flows the other way
 * through refresh(), which reads the controller's formatting and the anchors to light or disable
 * the buttons. The position of a button in the row is its index throughout, so the tables that
 * describe the buttons must keep one order.
 */
#include "ui/scratchpad/views/ScratchpadFormattingBar.h"

#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHSidewaysScrollArea.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qh {

// ---- Popover card ----

ScratchpadPopoverCard::ScratchpadPopoverCard(QWidget *parent)
    : QWidget(parent)
{
    // The popover's frame casts the card's shadow outside the card: a shadow of the card's own
    // would be cut at the frame's edge, and the card's lower edge look tucked under the bar.
    setProperty(QHPopoverPanelFrame::cardRadiusProperty, 10.0);
}

// The outline is inset by half a point because a pen of width 1 is centred on its path: on a card
// 280 wide the path runs from 0.5 to 279.5 and the stroke covers 0 to 280, so nothing is cut at
// the edge. The radius of 10 matches the one the card announces through cardRadiusProperty; change
// both together, or the frame's shadow no longer follows the corners.
void paintScratchpadPopoverCard(QPainter &painter, const QRectF &card, QHAppearance look)
{
    // The painter belongs to the caller, so its pen, brush and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = QHShapeTokens::roundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 10);
    painter.fillPath(shape, QHColor::background.resolve(look));
    painter.setPen(QPen(QHColor::border.resolve(look), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

void ScratchpadPopoverCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintScratchpadPopoverCard(painter, QRectF(rect()), QHDrawContext::of(this).appearance);
}

// ---- Field box ----

ScratchpadFieldBox::ScratchpadFieldBox(const QString &accessibleName, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(m_edit);
    m_edit->setFrame(false);
    m_edit->setFont(QHTextStyle::body.font());
    m_edit->setAccessibleName(accessibleName);
    // Turns off the native macOS focus ring, which would be drawn round the inner edit rather than
    // round the painted box.
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The edit paints no ground of its own, so the rounded fill from paintEvent shows through
    // behind the text.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    setFixedHeight(32);
    // Focus given to the box lands in the edit, so callers can treat the box as the field.
    setFocusProxy(m_edit);
}

// The text and selection colours are resolved again on each paint, so they follow the appearance
// the box is drawn under. Starting from the edit's current palette keeps the roles that are not
// set here.
void ScratchpadFieldBox::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
    setSelectionColors(palette, look);
    m_edit->setPalette(palette);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 6), QHColor::backgroundTertiary.resolve(look));
}

// ---- Link editor ----

namespace {

// Stacks a caption over a field. The field arrives without a parent from the constructor's
// initialiser list; here it becomes a child of the column, which `parent` owns, so the whole stack
// is deleted with the form.
QWidget *labelledField(const QString &label, ScratchpadFieldBox *field, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new ScratchpadTextLine(label, QHTextStyle::captionMedium, QHColor::neutral500, column));
    field->setParent(column);
    layout->addWidget(field);
    return column;
}

QHButtonStyle xsButton(QHButtonStyle::Variant variant)
{
    QHButtonStyle style;
    style.variant = variant;
    style.size = QHButtonStyle::Size::xs;
    style.shape = QHButtonStyle::Shape::rounded;
    return style;
}

} // namespace

// The form object holds the draft and the widgets only mirror it: edits are written into it as
// they are typed, and applying or removing reads from it alone. The selection is read once, here,
// so each new editor starts from the link or text selected when it is built.
ScratchpadLinkEditor::ScratchpadLinkEditor(ScratchpadEditorController *editor, std::function<void()> onClose, QWidget *parent)
    : ScratchpadPopoverCard(parent)
    , m_editor(editor)
    , m_onClose(std::move(onClose))
    , m_text(new ScratchpadFieldBox(tr("Text")))
    , m_url(new ScratchpadFieldBox(tr("URL")))
{
    // Prefill: the link at the selection, or the selection itself.
    ScratchpadTextView *view = editor->textView();
    const ScratchpadTextView::LinkSelection link = view->linkAtSelection();
    // From here on the range to replace comes from the form, which passes `from` and `to` back
    // when it applies or removes, and not from the view's selection at that later moment.
    m_form = std::make_unique<ScratchpadLinkForm>(view->document(), ScratchpadLinkForm::Prefill{link.from, link.to, link.text, link.url},
                                                  &ScratchpadTextView::linkURL);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(labelledField(tr("Text"), m_text, this));
    column->addWidget(labelledField(tr("URL"), m_url, this));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_remove = new QHButton(tr("Remove"), xsButton(QHButtonStyle::Variant::ghost), this);
    auto *cancelButton = new QHButton(tr("Cancel"), xsButton(QHButtonStyle::Variant::ghost), this);
    m_apply = new QHButton(tr("Apply"), xsButton(QHButtonStyle::Variant::primary), this);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);
    setFixedWidth(280);

    m_text->edit()->setText(m_form->text);
    m_url->edit()->setText(m_form->urlText);
    // Remove is offered only when the selection already had a link.
    m_remove->setVisible(m_form->hadLink());
    // textEdited fires for the user's typing but not for setText, so the prefill above is not
    // written back into the form.
    connect(m_text->edit(), &QLineEdit::textEdited, this, [this](const QString &t) { m_form->text = t; });
    connect(m_url->edit(), &QLineEdit::textEdited, this, [this](const QString &t) {
        m_form->urlText = t;
        refresh();
    });
    // Return reaches apply() even while the Apply button is disabled, which is why apply() checks
    // the form again.
    connect(m_url->edit(), &QLineEdit::returnPressed, this, &ScratchpadLinkEditor::apply);
    connect(m_apply, &QAbstractButton::clicked, this, &ScratchpadLinkEditor::apply);
    connect(m_remove, &QAbstractButton::clicked, this, &ScratchpadLinkEditor::removeLink);
    connect(cancelButton, &QAbstractButton::clicked, this, &ScratchpadLinkEditor::cancel);
    refresh();
}

ScratchpadLinkEditor::~ScratchpadLinkEditor() = default;

QLineEdit *ScratchpadLinkEditor::textField() const
{
    return m_text->edit();
}

QLineEdit *ScratchpadLinkEditor::urlField() const
{
    return m_url->edit();
}

// Runs once after the prefill and again on each edit of the URL, so Apply is enabled only while
// the form is valid.
void ScratchpadLinkEditor::refresh()
{
    m_apply->setEnabled(m_form->isValid());
}

// The form chooses the field that starts with the keyboard. m_focused limits this to the first
// show: if the popover is hidden and shown again, the focus is not moved back from a field the
// user has since chosen.
void ScratchpadLinkEditor::showEvent(QShowEvent *event)
{
    ScratchpadPopoverCard::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        (m_form->initialFocus() == ScratchpadLinkForm::Field::Url ? m_url : m_text)->edit()->setFocus(Qt::PopupFocusReason);
    }
}

// The form works out the text, address and range, and the lambda only carries them to the view.
// The controller then updates its formatting before the form closes, so the bar's buttons are set
// from the text as it now stands. An invalid form stays open and changes nothing.
void ScratchpadLinkEditor::apply()
{
    if (!m_form->isValid() || !m_editor)
        return;
    ScratchpadTextView *view = m_editor->textView();
    m_form->apply([view](const QString &text, const std::optional<QUrl> &url, int from, int to) { view->insertLink(text, url, from, to); });
    m_editor->updateFormatting();
    cancel();
}

// Goes through the same insertLink call as apply(), with arguments chosen by the form's
// removeLink. Without an editor nothing is changed, but the form still closes.
void ScratchpadLinkEditor::removeLink()
{
    if (m_editor) {
        ScratchpadTextView *view = m_editor->textView();
        m_form->removeLink([view](const QString &text, const std::optional<QUrl> &url, int from, int to) { view->insertLink(text, url, from, to); });
        m_editor->updateFormatting();
    }
    cancel();
}

// The shared way out for Cancel, Escape, and a finished apply or remove. It only runs the owner's
// callback, through which the bar withdraws the popover; the text is not touched here.
void ScratchpadLinkEditor::cancel()
{
    if (m_onClose)
        m_onClose();
}

// An Escape that the focused field leaves unhandled travels up to this parent widget. Returning
// without calling the base keeps the event accepted, so it goes no further up.
void ScratchpadLinkEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    ScratchpadPopoverCard::keyPressEvent(event);
}

// ---- Table picker ----

namespace {
constexpr int pickerPadding = 10;
constexpr int cellSide = 20;
constexpr int cellGap = 2;
} // namespace

ScratchpadTablePicker::ScratchpadTablePicker(std::function<void(int, int)> onPick, QWidget *parent)
    : ScratchpadPopoverCard(parent)
    , m_onPick(std::move(onPick))
{
    // Without tracking, Qt sends move events only while a mouse button is held, and the grid would
    // not light up under a plain hover.
    setMouseTracking(true);
    setAccessibleName(tr("%1 columns × %2 rows").arg(m_hovered.width()).arg(m_hovered.height()));
    setFixedSize(sizeHint());
}

QSize ScratchpadTablePicker::sizeHint() const
{
    return naturalSize();
}

// n cells take n * 20 plus n - 1 gaps of 2, so 3 cells span 64. Below the grid come a gap of 8 and
// the size line of 20, with padding of 10 all round; paintEvent places the line by the same
// numbers. It needs no instance because the bar must know the width before a picker exists.
QSize ScratchpadTablePicker::naturalSize()
{
    const int gridWidth = ScratchpadWindowMetrics::pickerColumns * cellSide + (ScratchpadWindowMetrics::pickerColumns - 1) * cellGap;
    const int gridHeight = ScratchpadWindowMetrics::pickerRows * cellSide + (ScratchpadWindowMetrics::pickerRows - 1) * cellGap;
    return {gridWidth + 2 * pickerPadding, gridHeight + 8 + 20 + 2 * pickerPadding};
}

// Columns and rows count from 1. Cells start 22 apart: column 3 begins at 10 + 2 * 22 = 54 and
// column 1 at the padding, 10.
QRect ScratchpadTablePicker::cellRect(int column, int row) const
{
    return {pickerPadding + (column - 1) * (cellSide + cellGap), pickerPadding + (row - 1) * (cellSide + cellGap), cellSide, cellSide};
}

// Tests the same rectangles that are painted, so a point in a gap, in the padding or on the size
// line gives no cell. The answer holds the column in x and the row in y, both from 1.
std::optional<QPoint> ScratchpadTablePicker::cellAt(const QPoint &pos) const
{
    for (int row = 1; row <= ScratchpadWindowMetrics::pickerRows; ++row)
        for (int column = 1; column <= ScratchpadWindowMetrics::pickerColumns; ++column)
            if (cellRect(column, row).contains(pos))
                return QPoint(column, row);
    return std::nullopt;
}

QString ScratchpadTablePicker::sizeLabel() const
{
    return QStringLiteral("%1 × %2").arg(m_hovered.width()).arg(m_hovered.height());
}

void ScratchpadTablePicker::mouseMoveEvent(QMouseEvent *event)
{
    // The pointing hand over a cell only: the size line and the gaps take no click.
    const auto cell = cellAt(event->position().toPoint());
    if (cell && QHPointerModifier::showsHand(this))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Leaving a cell keeps the last size; only entering another one changes it.
    if (cell) {
        // Hovering and clicking both turn a cell into a size through pickerSize, so the size shown
        // and the size inserted agree.
        const QSize size = ScratchpadWindowMetrics::pickerSize(cell->x(), cell->y());
        // Moves within one cell change nothing, which spares a repaint and a new accessible name
        // for each mouse event.
        if (size != m_hovered) {
            m_hovered = size;
            setAccessibleName(tr("%1 columns × %2 rows").arg(size.width()).arg(size.height()));
            update();
        }
    }
}

void ScratchpadTablePicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressedCell = cellAt(event->position().toPoint());
}

void ScratchpadTablePicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Taking the pressed cell also clears it, so a later release cannot match an old press. The
    // test below needs its first half: two empty cells compare equal, and a press and release both
    // in a gap would otherwise count as a click.
    const std::optional<QPoint> pressed = std::exchange(m_pressedCell, std::nullopt);
    // A press that slid off its cell (or began on the size line) is no click on a cell.
    if (const auto cell = cellAt(event->position().toPoint()); cell && cell == pressed) {
        const QSize size = ScratchpadWindowMetrics::pickerSize(cell->x(), cell->y());
        // The callback comes last because it makes the bar close this picker's popover; nothing of
        // the picker is used after it.
        if (m_onPick)
            m_onPick(size.width(), size.height());
    }
}

void ScratchpadTablePicker::paintEvent(QPaintEvent *event)
{
    // The base class opens and ends its own painter on this widget, so it must finish before the
    // one below is made: Qt allows one active painter on a widget at a time.
    ScratchpadPopoverCard::paintEvent(event);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int row = 1; row <= ScratchpadWindowMetrics::pickerRows; ++row) {
        for (int column = 1; column <= ScratchpadWindowMetrics::pickerColumns; ++column) {
            const bool lit = ScratchpadWindowMetrics::pickerHighlights(m_hovered, column, row);
            QColor fill = (lit ? QHColor::selectionRing : QHColor::backgroundTertiary).resolve(look);
            // A lit cell keeps its colour's own alpha and scales it: an opaque colour becomes
            // 0.35, and one at 0.5 becomes 0.175. The border below is resolved afresh and stays at
            // full strength.
            if (lit)
                fill.setAlphaF(fill.alphaF() * 0.35);
            const QRectF box = QRectF(cellRect(column, row)).adjusted(0.5, 0.5, -0.5, -0.5);
            const QPainterPath shape = QHShapeTokens::roundedRect(box, 4);
            painter.fillPath(shape, fill);
            painter.setPen(QPen((lit ? QHColor::selectionRing : QHColor::border).resolve(look), 1));
            painter.drawPath(shape);
        }
    }
    // QRect::bottom() is the last row of pixels inside the cell, hence the + 1 before the gap of
    // 8.
    const QRect last = cellRect(1, ScratchpadWindowMetrics::pickerRows);
    drawScratchpadLine(painter, sizeLabel(), QHTextStyle::captionMedium, QRectF(pickerPadding, last.bottom() + 1 + 8, width() - 2 * pickerPadding, 20),
                       QHColor::neutral500.resolve(look));
}

// ---- Formatting bar ----

namespace {

// The label is kept untranslated; QT_TR_NOOP only marks it for the translation tools, and tr()
// translates it when the button is made.
struct ButtonSpec {
    const char *label;
    QHIconName icon;
};

// A 1-point line, 16 high, with 4 points of room on either side.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(9, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(4, 0, 1, 16), QHColor::border.resolve(QHDrawContext::of(this).appearance));
    }
};

} // namespace

ScratchpadFormattingBar::ScratchpadFormattingBar(ScratchpadEditorController *editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
{
    // The order here must match the Button enumerators, which index m_buttons, and the on[] array
    // in refresh(). A new button needs the same place in all three, or clicks and lit states land
    // on the wrong one.
    const ButtonSpec specs[] = {
        {QT_TR_NOOP("Bold"), QHIconName::bold},
        {QT_TR_NOOP("Italic"), QHIconName::italic},
        {QT_TR_NOOP("Underline"), QHIconName::underline},
        {QT_TR_NOOP("Inline code"), QHIconName::code},
        {QT_TR_NOOP("Bullet list"), QHIconName::list},
        {QT_TR_NOOP("Numbered list"), QHIconName::listOrdered},
        {QT_TR_NOOP("Checklist"), QHIconName::listChecks},
        {QT_TR_NOOP("Quote"), QHIconName::quote},
        {QT_TR_NOOP("Toggle"), QHIconName::listCollapse},
        {QT_TR_NOOP("Insert link"), QHIconName::link2},
        {QT_TR_NOOP("Insert table"), QHIconName::table2},
    };
    // A plain wheel turn moves the row sideways: most mice have no sideways wheel, and the row
    // shows no scroll bar in its 44 points.
    auto *scroll = new QHSidewaysScrollArea(this);
    // A click between the buttons leaves the keyboard in the note, as a click on one does.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row grows to fill the viewport, where the two stretches at its ends centre the buttons.
    // In a narrower bar the stretches shrink to nothing, the row keeps its minimum width and
    // scrolls.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(m_row);
    // 8 above and below a button of 28 make the bar's fixed height of 44.
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(2);
    row->addStretch(1);
    for (int i = 0; i < int(std::size(specs)); ++i) {
        // A divider goes before each of these buttons, which splits the row into groups of 4, 3, 2
        // and 2.
        if (i == BulletList || i == Quote || i == InsertLink) {
            row->addWidget(new Divider(m_row));
        }
        auto *button = new ScratchpadIconButton(specs[i].icon, tr(specs[i].label), 28, 16, m_row);
        m_buttons.append(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    scroll->setWidget(m_row);
    m_row->setAutoFillBackground(false); // the scroll area fills its widget by default
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    setFixedHeight(44);

    using Command = ScratchpadEditorController::Command;
    using Kind = ScratchpadBlockStyle::Kind;
    // The mark bits 1, 2, 4 and 16 are the ones refresh() tests to light the same buttons, so the
    // two places must change together. The link and table buttons are absent because they open
    // popovers and send no command on the click itself.
    const std::pair<Button, Command> commands[] = {
        {Bold, Command::toggleMarks(1)},
        {Italic, Command::toggleMarks(2)},
        {Underline, Command::toggleMarks(4)},
        {InlineCode, Command::toggleMarks(16)},
        {BulletList, Command::setList(Kind::bullet())},
        {NumberedList, Command::setList(Kind::ordered(1))},
        {Checklist, Command::setList(Kind::check(false))},
        {Quote, Command::quote()},
        {Toggle, Command::toggle()},
    };
    // Each command is copied into its lambda, since the array is gone once the constructor
    // returns.
    for (const auto &entry : commands)
        connect(m_buttons.at(entry.first), &QAbstractButton::clicked, this, [this, command = entry.second] {
            if (m_editor)
                m_editor->perform(command);
        });

    // Must equal the fixed width ScratchpadLinkEditor gives itself, as the placement below reckons
    // with this number.
    constexpr double linkEditorWidth = 280;
    m_linkAnchor = new QHPopoverAnchor(m_buttons.at(InsertLink), QHPopoverAlignment::Leading, linkEditorWidth, [this](QWidget *parent) -> QWidget * {
        // Each call builds a new form, so its prefill comes from the selection at that time.
        return new ScratchpadLinkEditor(m_editor, [this] { setEditingLink(false); }, parent);
    });
    // The picker's own width (the popover layer would hold an unsized one to 160...280 points).
    m_tableAnchor = new QHPopoverAnchor(m_buttons.at(InsertTable), QHPopoverAlignment::Leading, ScratchpadTablePicker::naturalSize().width(), [this](QWidget *parent) -> QWidget * {
        return new ScratchpadTablePicker([this](int columns, int rows) { pickTable(columns, rows); }, parent);
    });
    // Each popover hangs from its button, leading edges together, and stands clear of the whole
    // bar; where it would run past the bar's end it ends there, so that in a narrow window it
    // stays inside the card rather than against the card's edge.
    for (const auto &[anchor, popoverWidth] : {std::pair{m_linkAnchor, linkEditorWidth}, std::pair{m_tableAnchor, double(ScratchpadTablePicker::naturalSize().width())}}) {
        // The width is captured by value because the loop's variables do not outlive the
        // constructor.
        anchor->setFrameAdjustment([this, width = popoverWidth](const QRectF &button) {
            const QHOverlayHost *host = QHOverlayHost::of(this);
            if (!host)
                return button;
            const QRectF bar = host->overlayRect(this);
            // For a bar from 0 to 400 and a popover of 280, a button at 350 gives min(350, 120) =
            // 120, so the popover ends at 400. If the bar is narrower than the popover, the outer
            // max holds the left edge at the bar's own.
            const double left = std::max(bar.left(), std::min(button.left(), bar.right() - width));
            return QRectF(left, bar.top(), button.width(), bar.height());
        });
    }
    // Covers each way the popover can close, not just those that go through setEditingLink(). The
    // buttons are updated first, then the keyboard goes back to the note, and only then do
    // listeners hear of the change.
    connect(m_linkAnchor, &QHPopoverAnchor::presentedChanged, this, [this](bool presented) {
        refresh();
        if (!presented)
            returnKeyboard();
        Q_EMIT popoverChanged();
    });
    // The keyboard is not handed back here: unlike the link form, the picker has no text field and
    // does not move the focus itself.
    connect(m_tableAnchor, &QHPopoverAnchor::presentedChanged, this, [this] {
        refresh();
        Q_EMIT popoverChanged();
    });
    connect(m_buttons.at(InsertLink), &QAbstractButton::clicked, this, [this] { setEditingLink(true); });
    connect(m_buttons.at(InsertTable), &QAbstractButton::clicked, this, [this] { setPickingTable(true); });

    connect(editor, &ScratchpadEditorController::formattingChanged, this, &ScratchpadFormattingBar::refresh);
    connect(editor, &ScratchpadEditorController::editableChanged, this, &ScratchpadFormattingBar::refresh);
    // Sets the buttons before the first signal arrives, so the bar starts out matching the editor.
    refresh();
}

// The anchor holds the open state and the bar keeps no copy, so a popover closed by other means
// reads correctly here too.
bool ScratchpadFormattingBar::isEditingLink() const
{
    return m_linkAnchor->isPresented();
}

bool ScratchpadFormattingBar::isPickingTable() const
{
    return m_tableAnchor->isPresented();
}

// The centre is watched before the popover is presented, so that changes caused by presenting it
// are already forwarded.
void ScratchpadFormattingBar::setEditingLink(bool editing)
{
    watchPopovers();
    m_linkAnchor->setPresented(editing);
    refresh();
}

void ScratchpadFormattingBar::setPickingTable(bool picking)
{
    watchPopovers();
    m_tableAnchor->setPresented(picking);
    refresh();
}

// Looks the centre up on each use, because it depends on the overlay host the bar currently sits
// in. With no centre found, the earlier connection is left as it is.
void ScratchpadFormattingBar::watchPopovers()
{
    // The layer places a popover after it is presented, and again when its anchor moves: the
    // centre's change after each placement tells the card where the popover now lies.
    QHPopoverCenter *center = QHOverlayHost::popoversOf(this);
    // Connecting again to the same centre would emit popoverChanged twice for one change.
    if (!center || center == m_popovers)
        return;
    if (m_popovers)
        disconnect(m_popovers, nullptr, this, nullptr);
    m_popovers = center;
    connect(center, &QHPopoverCenter::currentChanged, this, &ScratchpadFormattingBar::popoverChanged);
}

// Empty until a centre has been watched, and also while a popover is presented but has no frame
// yet. Should both be presented, the link form's frame is the one given.
std::optional<QRectF> ScratchpadFormattingBar::popoverFrame() const
{
    if (!m_popovers)
        return std::nullopt;
    for (const QHPopoverAnchor *anchor : {m_linkAnchor, m_tableAnchor}) {
        if (anchor->isPresented() && m_popovers->frames().contains(anchor->id()))
            return m_popovers->frames().value(anchor->id());
    }
    return std::nullopt;
}

// Closes the popover before the table goes in. The sizes come from the picker as columns first,
// then rows.
void ScratchpadFormattingBar::pickTable(int columns, int rows)
{
    setPickingTable(false);
    if (m_editor)
        m_editor->perform(ScratchpadEditorController::Command::table(columns, rows));
}

// A text view that is not visible is passed over, and the focus then stays where it is.
void ScratchpadFormattingBar::returnKeyboard()
{
    // The link form had the keyboard (nothing outside it takes a click while it is open);
    // closed, whether applied, removed, cancelled or dismissed, it gives it back to the note.
    if (m_editor && m_editor->textView()->isVisible())
        m_editor->textView()->setFocus(Qt::PopupFocusReason);
}

// Recomputes everything from the controller and the anchors, so it can be called at any time and
// in any order. Without an editor the buttons keep their last look.
void ScratchpadFormattingBar::refresh()
{
    if (!m_editor)
        return;
    using Case = ScratchpadBlockStyle::Kind::Case;
    const auto &formatting = m_editor->formatting();
    const Case block = formatting.block.kind;
    // Marks combine, so several can be lit: marks of 5 is 1 + 4 and lights Bold and Underline. The
    // block kind is a single case, so at most one of the five block buttons is on.
    const bool on[] = {
        (formatting.marks & 1) != 0, (formatting.marks & 2) != 0, (formatting.marks & 4) != 0, (formatting.marks & 16) != 0,
        block == Case::Bullet,       block == Case::Ordered,      block == Case::Check,        block == Case::Quote,
        block == Case::Toggle,       isEditingLink(),             isPickingTable(),
    };
    // The array is read by button index, so it needs an entry for each button in the row.
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setOn(on[i]);
    // Disabling the row disables the buttons inside it, while the scroll area around it stays
    // enabled.
    m_row->setEnabled(!m_editor->isReadOnly() && !m_editor->isTransforming());
}

} // namespace qh

#include "moc_ScratchpadFormattingBar.cpp"
