#include "ui/meetings/ask/AskInputField.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// Room around the field's shape for the focus halo.
constexpr double kHalo = AskInputField::haloRoom;
constexpr double kMinHeight = 48;
constexpr double kLeadingPadding = 16;
constexpr double kRowSpacing = 8;

double trailingPadding(AskInputField::Style style) { return style == AskInputField::Style::standard ? 12 : 10; }
double verticalPadding(AskInputField::Style style) { return style == AskInputField::Style::standard ? 13 : 12; }

// The field's rounded shape inside the halo's room: radius 25, a capsule at one line.
QPainterPath fieldShape(const QRectF &r)
{
    QPainterPath path;
    const double radius = std::min(25.0, r.height() / 2);
    path.addRoundedRect(r, radius, radius);
    return path;
}

// The page look's stop control: a rounded square on a small circle, a plain button.
// Not a kit control: the kit's icon buttons have no such circle under a square.
class AskStopButton final : public QAbstractButton {
public:
    explicit AskStopButton(QWidget *parent) : QAbstractButton(parent)
    {
        setAccessibleName(AskInputField::tr("Stop"));
        QHPointerModifier::attach(this);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = QHDrawContext::of(this).appearance;
        const QRectF r(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(QHColor::askStopFill.resolve(look));
        p.drawEllipse(r.center(), 12, 12);
        p.setBrush(QHColor::askStopSymbol.resolve(look));
        p.drawPath(QHShapeTokens::roundedRect(QRectF(r.center() - QPointF(5, 5), QSizeF(10, 10)), 2));
    }
    bool hitButton(const QPoint &pos) const override { return QLineF(QPointF(rect().center()), QPointF(pos)).length() <= 12; }
};

// The compact looks' stop: the kit's primary icon button, so it lights, fades and presses as the
// send button beside it does, with the stop square in place of its icon (the icon set has no
// such mark; the icon is drawn at size 0, under the square).
class AskStandardStopButton final : public QHIconButton {
public:
    explicit AskStandardStopButton(QWidget *parent)
        : QHIconButton(QHIconName::arrowUp, AskInputField::tr("Stop"),
                       {QHIconButtonStyle::Variant::primary, QHIconButtonStyle::Size::sm}, parent)
    {
        setIconSizeOverride(0);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QHIconButton::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity());
        p.setPen(Qt::NoPen);
        p.setBrush(QHColor::primaryForeground.resolve(QHDrawContext::of(this).appearance));
        p.drawPath(QHShapeTokens::roundedRect(QRectF(QRectF(rect()).center() - QPointF(4, 4), QSizeF(8, 8)), 2));
    }
};

} // namespace

AskInputEditor::AskInputEditor(const QHTextStyle &style, QWidget *parent) : QTextEdit(parent), m_style(style)
{
    setAcceptRichText(false);
    setFont(style.font());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // A word wider than the field (a pasted link, a long unbroken note) breaks inside it rather
    // than running on past the edge.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    fixLineHeights();
}

void AskInputEditor::setPlainText(const QString &text)
{
    QTextEdit::setPlainText(text);
    const QSignalBlocker quiet(this);
    document()->setUndoRedoEnabled(false);
    fixLineHeights();
    document()->setUndoRedoEnabled(true);
}

void AskInputEditor::fixLineHeights()
{
    // Each line keeps its font's own height, its letters where the placeholder's stand, and is
    // followed by the rest of its line box (a fixed line height would sink the letters to four
    // fifths of the line). A line typed, broken or pasted takes the format of the line it comes
    // from, so only text put in whole needs this.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(std::max(0.0, lineHeight() - QFontMetricsF(font()).height()), QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
}

bool AskInputEditor::event(QEvent *event)
{
    // Tab and Shift+Tab move the focus before keyPressEvent ever runs: the route sees them here,
    // and only those it leaves go on to move the focus.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && route) {
            if (route(key)) {
                event->accept();
                return true;
            }
            m_tabRouted = true;
            const bool handled = QTextEdit::event(event);
            m_tabRouted = false;
            return handled;
        }
    }
    return QTextEdit::event(event);
}

void AskInputEditor::keyPressEvent(QKeyEvent *event)
{
    if (!m_tabRouted && route && route(event)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

AskInputField::Edit AskInputField::insertLineBreak(const QString &text, const std::optional<Ranges> &selection)
{
    int start = int(text.size());
    int length = 0;
    if (selection && !selection->empty()) {
        start = std::clamp(selection->front().first, 0, int(text.size()));
        length = std::clamp(selection->front().second, 0, int(text.size()) - start);
    }
    QString out = text;
    out.replace(start, length, QStringLiteral("\n"));
    return {out, start + 1};
}

bool AskInputField::isRoutedKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return true;
    default:
        return false;
    }
}

AskInputField::KeyOutcome AskInputField::routeKey(int key, Qt::KeyboardModifiers modifiers, bool ownerHandled, bool hasExit)
{
    if (!isRoutedKey(key))
        return KeyOutcome::platform;
    if (ownerHandled)
        return KeyOutcome::handledByOwner;
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (isReturn && modifiers.testFlag(Qt::ShiftModifier))
        return KeyOutcome::lineBreak;
    if (isReturn)
        return KeyOutcome::submit;
    if (key == Qt::Key_Escape)
        return hasExit ? KeyOutcome::exit : KeyOutcome::loseFocus;
    return KeyOutcome::platform;
}

bool AskInputField::isSubmitDisabled(const QString &text, bool canSubmitEmpty)
{
    return text.trimmed().isEmpty() && !canSubmitEmpty;
}

AskInputField::Controls AskInputField::controlsFor(bool isEnabled, bool isAnswering, Style style, bool submitDisabled)
{
    if (!isEnabled)
        return Controls::none;
    if (isAnswering)
        return Controls::stop;
    if (style == Style::page && submitDisabled)
        return Controls::none;
    return Controls::send;
}

const QHTextStyle &AskInputField::textStyle(Style style)
{
    return style == Style::standard ? QHTextStyle::askInputEmphasis : QHTextStyle::askInput;
}

AskInputField::AskInputField(const QString &placeholder, Style style, QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_placeholder(placeholder)
    , m_style(style)
    , m_editor(new AskInputEditor(textStyle(style), this))
    , m_send(new QHIconButton(QHIconName::arrowUp, tr("Ask"),
                              {QHIconButtonStyle::Variant::primary, QHIconButtonStyle::Size::sm}, this))
    , m_stop(style == Style::page ? static_cast<QAbstractButton *>(new AskStopButton(this)) : new AskStandardStopButton(this))
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Instant, clock))
    , m_focusLook(new QHAnimator(this, 0, clock))
    , m_hoverLook(new QHAnimator(this, 0, clock))
{
    setAttribute(Qt::WA_Hover);
    // The rounded shape is the field: the halo's room around it and the corners its rounding
    // leaves out neither light the border nor take a click.
    m_hover->setArea([this](const QPoint &position) { return isInShape(position); });
    m_editor->setPlaceholderText(placeholder);
    m_editor->setAccessibleName(placeholder);
    m_editor->route = [this](QKeyEvent *event) { return handleKey(event); };
    m_editor->installEventFilter(this);
    m_send->setIconSizeOverride(style == Style::page ? 16 : 14);
    // The arrow is drawn heavier than the icons around it.
    env::set(m_send, qhIconStroke, 2.5);
    m_send->setFocusPolicy(Qt::NoFocus);
    TooltipModifier::attach(m_stop, TooltipContent{tr("Stop"), {}}, TooltipDelay::immediate);
    if (style == Style::page) {
        //: Beside the send button of the questions page: “Press Enter or ↑”
        m_hint = new QLabel(tr("Press Enter or"), this);
        m_hint->setTextFormat(Qt::PlainText);
        m_hint->setFont(QHTextStyle::caption.font());
        // It reads with the send button as one sentence on screen; to a reader it is no label
        // of its own (the field says what it is for).
        qhLeaveOutOfAccessibleTree(m_hint);
        m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(m_send, &QAbstractButton::clicked, this, &AskInputField::submitted);
    connect(m_stop, &QAbstractButton::clicked, this, &AskInputField::stopRequested);
    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        refreshControls();
        updateGeometry();
        relayout();
        Q_EMIT textChanged(text());
    });
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) {
        m_hoverLook->animateTo(hovered ? 1 : 0, focusAnimation(m_style), QHReducedMotion::Keep);
        // The text cursor over the shape only; beside it, the pointer of what lies there.
        hovered ? setCursor(Qt::IBeamCursor) : unsetCursor();
    });
    for (QHAnimator *look : {m_focusLook, m_hoverLook})
        connect(look, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refreshControls();
}

AskInputField::~AskInputField() = default;

QHAnimation AskInputField::focusAnimation(Style style)
{
    return QHAnimation::timingCurve(QHMotion::ease, style == Style::standard ? 0.2 : 0.15);
}

QString AskInputField::text() const { return m_editor->toPlainText(); }

void AskInputField::setText(const QString &text)
{
    if (text == this->text())
        return;
    m_editor->setPlainText(text);
    m_editor->moveCursor(QTextCursor::End);
}

void AskInputField::setPlaceholder(const QString &placeholder)
{
    // The placeholder is also the field's name, and each rename is told to a screen reader:
    // hosts set it again at every redraw.
    if (placeholder == m_placeholder && m_editor->accessibleName() == placeholder)
        return;
    m_placeholder = placeholder;
    m_editor->setPlaceholderText(placeholder);
    m_editor->setAccessibleName(placeholder);
}

void AskInputField::setInputEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    m_editor->setEnabled(enabled);
    refreshControls();
}

void AskInputField::setAnswering(bool answering)
{
    if (m_answering == answering)
        return;
    m_answering = answering;
    refreshControls();
}

void AskInputField::setCanSubmitEmpty(bool can)
{
    if (m_canSubmitEmpty == can)
        return;
    m_canSubmitEmpty = can;
    refreshControls();
}

void AskInputField::setLeading(QWidget *leading)
{
    if (m_leading)
        m_leading->deleteLater();
    m_leading = leading;
    if (leading) {
        leading->setParent(this);
        leading->show();
    }
    updateGeometry();
    relayout();
}

void AskInputField::setAccessory(QWidget *accessory)
{
    if (m_accessory == accessory)
        return;
    if (m_accessory)
        m_accessory->deleteLater();
    m_accessory = accessory;
    if (accessory) {
        accessory->setParent(this);
        accessory->show();
    }
    relayout();
}

bool AskInputField::isFocused() const { return m_editor->hasFocus(); }

void AskInputField::setFocused(bool focused)
{
    if (focused)
        m_editor->setFocus(Qt::OtherFocusReason);
    else if (m_editor->hasFocus())
        m_editor->clearFocus();
}

bool AskInputField::isHovered() const { return m_hover->isHovered(); }

AskInputField::Controls AskInputField::controls() const
{
    return controlsFor(m_enabled, m_answering, m_style, isSubmitDisabled(text(), m_canSubmitEmpty));
}

bool AskInputField::handleKey(QKeyEvent *event)
{
    if (!isRoutedKey(event->key()))
        return false;
    const bool owner = onKey && onKey(event);
    switch (routeKey(event->key(), event->modifiers(), owner, bool(onExit))) {
    case KeyOutcome::handledByOwner:
        return true;
    case KeyOutcome::lineBreak: {
        const QTextCursor cursor = m_editor->textCursor();
        const Ranges selection{{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()}};
        const Edit edit = insertLineBreak(text(), selection);
        // One edit of the document, so undo takes the line break back in one step.
        QTextCursor replace(m_editor->document());
        replace.setPosition(selection.front().first);
        replace.setPosition(selection.front().first + selection.front().second, QTextCursor::KeepAnchor);
        replace.insertText(QStringLiteral("\n"));
        QTextCursor caret(m_editor->document());
        caret.setPosition(edit.caret);
        m_editor->setTextCursor(caret);
        return true;
    }
    case KeyOutcome::submit:
        Q_EMIT submitted();
        return true;
    case KeyOutcome::exit:
        onExit();
        return true;
    case KeyOutcome::loseFocus:
        m_editor->clearFocus();
        return true;
    case KeyOutcome::platform:
        return false;
    }
    return false;
}

void AskInputField::refreshControls()
{
    const Controls c = controls();
    m_send->setVisible(c == Controls::send);
    m_send->setEnabled(!isSubmitDisabled(text(), m_canSubmitEmpty));
    m_stop->setVisible(c == Controls::stop);
    if (m_hint)
        m_hint->setVisible(c == Controls::send);
    relayout();
}

int AskInputField::textLines(int width) const
{
    // The document's own layout counts wrapped lines at the editor's width.
    QTextDocument probe;
    probe.setDocumentMargin(0);
    probe.setDefaultFont(m_editor->font());
    QTextOption option = probe.defaultTextOption();
    option.setWrapMode(m_editor->wordWrapMode());
    probe.setDefaultTextOption(option);
    probe.setPlainText(text().isEmpty() ? QStringLiteral(" ") : text());
    probe.setTextWidth(std::max(1, width));
    // The blocks are laid out only when asked: before, each reads as no lines at all.
    probe.documentLayout()->documentSize();
    int lines = 0;
    for (QTextBlock b = probe.begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout()->lineCount());
    return std::max(1, lines);
}

int AskInputField::editorHeight(int width) const
{
    return int(std::ceil(m_editor->lineHeight() * std::min(textLines(width), maxLines(m_style))));
}

int AskInputField::visibleLines() const
{
    return int(std::lround(m_editor->height() / m_editor->lineHeight()));
}

int AskInputField::editorWidthAt(int fieldWidth) const
{
    // What the row leaves the text once the controls beside it have their room, as relayout()
    // places them.
    double left = kHalo + kLeadingPadding;
    double right = fieldWidth - kHalo - trailingPadding(m_style);
    for (QWidget *w : {static_cast<QWidget *>(m_send), static_cast<QWidget *>(m_stop), static_cast<QWidget *>(m_hint),
                       m_accessory.data()})
        if (w && !w->isHidden())
            right -= w->sizeHint().width() + kRowSpacing;
    if (m_style == Style::page && m_leading)
        left += m_leading->sizeHint().width() + kRowSpacing;
    return std::max(1, int(right - left + kRowSpacing));
}

QSize AskInputField::sizeHint() const
{
    const int w = std::max(width(), 320);
    double content = editorHeight(editorWidthAt(w));
    // The send button is centred on the text row and may reach into the padding.
    if (m_style == Style::standard && m_leading)
        content += m_leading->sizeHint().height() + 4;
    const double h = std::max(kMinHeight, content + 2 * verticalPadding(m_style));
    return QSize(w, int(std::ceil(h + 2 * kHalo)));
}

QSize AskInputField::minimumSizeHint() const { return QSize(160, sizeHint().height()); }

void AskInputField::relayout()
{
    const QRectF shape = QRectF(rect()).adjusted(kHalo, kHalo, -kHalo, -kHalo);
    double left = shape.left() + kLeadingPadding;
    double right = shape.right() - trailingPadding(m_style);
    double top = shape.top() + verticalPadding(m_style);
    const double bottom = shape.bottom() - verticalPadding(m_style);
    if (m_style == Style::standard && m_leading) {
        const QSize s = m_leading->sizeHint();
        m_leading->setGeometry(int(left), int(top), s.width(), s.height());
        top += s.height() + 4;
    }
    const double rowCentre = (top + bottom) / 2;
    auto placeRight = [&](QWidget *w) {
        if (!w || w->isHidden())
            return;
        const QSize s = w->sizeHint();
        right -= s.width();
        w->setGeometry(int(right), int(std::round(rowCentre - s.height() / 2.0)), s.width(), s.height());
        right -= kRowSpacing;
    };
    placeRight(m_send);
    placeRight(m_stop);
    placeRight(m_hint);
    placeRight(m_accessory);
    if (m_style == Style::page && m_leading) {
        const QSize s = m_leading->sizeHint();
        m_leading->setGeometry(int(left), int(std::round(rowCentre - s.height() / 2.0)), s.width(), s.height());
        left += s.width() + kRowSpacing;
    }
    const int editorWidth = editorWidthAt(width());
    const int h = editorHeight(editorWidth);
    // The lines' letters sit in their line boxes as the text style places them.
    m_editor->setGeometry(int(left), int(std::round(rowCentre - h / 2.0 + m_editor->lineShift())), editorWidth, h);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A question that fits is shown from its first line: the editor may have scrolled to the
    // caret while it was still a line too short. Past the last line it scrolls with the caret.
    if (textLines(editorWidth) <= maxLines(m_style))
        m_editor->verticalScrollBar()->setValue(0);
    else
        m_editor->ensureCursorVisible();
}

void AskInputField::resizeEvent(QResizeEvent *event)
{
    relayout();
    // The height wanted follows the width the text wraps in.
    if (event->oldSize().width() != width())
        updateGeometry();
}

void AskInputField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QRectF shape = QRectF(rect()).adjusted(kHalo, kHalo, -kHalo, -kHalo);
    const auto rounded = [](const QRectF &r) { return fieldShape(r); };
    // Focus wins over hover, so the hovered border shows only as far as focus has gone.
    const double focus = std::clamp(m_focusLook->value(), 0.0, 1.0);
    const double hover = std::clamp(m_hoverLook->value(), 0.0, 1.0);
    if (focus > 0) {
        p.setOpacity(focus);
        p.fillPath(rounded(shape.adjusted(-kHalo, -kHalo, kHalo, kHalo)), QHColor::mutedHover.resolve(look));
        p.setOpacity(1);
    }
    p.fillPath(rounded(shape), QHColor::shadeWhite.resolve(look));
    const QColor resting = mixColors(QHColor::border.resolve(look), QHColor::inputHoverBorder.resolve(look), hover);
    p.setPen(QPen(mixColors(resting, QHColor::neutral500.resolve(look), focus), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded(shape.adjusted(0.5, 0.5, -0.5, -0.5)));
}

bool AskInputField::isInShape(const QPoint &position) const
{
    return fieldShape(QRectF(rect()).adjusted(kHalo, kHalo, -kHalo, -kHalo)).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void AskInputField::mousePressEvent(QMouseEvent *event)
{
    // Outside the rounded shape the press is not the field's: it goes on to what holds the field
    // (a notepad's background, which moves its window).
    if (!isInShape(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A click anywhere on the shape, padding included, focuses its text, and is the field's alone.
    if (m_enabled)
        setFocused(true);
    event->accept();
}

bool AskInputField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Told from where the focus is, not from the event: a popup over the field (the editor's
        // own context menu) sends FocusOut and, when it closes, FocusIn, while the focus never left.
        const bool focused = isFocused();
        m_focusLook->animateTo(focused ? 1 : 0, focusAnimation(m_style), QHReducedMotion::Keep);
        update();
        if (focused != m_reportedFocus) {
            m_reportedFocus = focused;
            Q_EMIT focusChanged(focused);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AskInputField::showEvent(QShowEvent *event)
{
    applyColours();
    relayout();
    QWidget::showEvent(event);
}

void AskInputField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyColours();
    QWidget::changeEvent(event);
}

void AskInputField::applyColours()
{
    {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPalette palette = m_editor->palette();
        palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
        QColor placeholder = QHColor::neutral500.resolve(look);
        if (m_style == Style::page)
            placeholder.setAlphaF(0.5);
        palette.setColor(QPalette::PlaceholderText, placeholder);
        m_editor->setPalette(palette);
        if (m_hint) {
            QPalette hint = m_hint->palette();
            hint.setColor(QPalette::WindowText, QHColor::neutral500.resolve(look));
            m_hint->setPalette(hint);
        }
    }
}

} // namespace qh

#include "moc_AskInputField.cpp"
