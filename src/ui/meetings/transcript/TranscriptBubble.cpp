#include "ui/meetings/transcript/TranscriptBubble.h"

#include "ui/design/controls/QHFocusReasons.h"
#include "ui/design/controls/QHTextArea.h"
#include "ui/design/controls/QHFocusRing.h"
#include "insertion/paste/UserClipboard.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/meetings/transcript/TranscriptCard.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QFocusEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

constexpr double kPadH = 12;
constexpr double kPadV = 8;
constexpr double kMarkGap = 2;
constexpr double kActionGap = 4;
constexpr double kButtonGap = 2;
constexpr double kEditMinWidth = 240;

QString tx(const char *text)
{
    return QCoreApplication::translate("TranscriptBubble", text);
}

const QHTextStyle &textStyle()
{
    return QHTextStyle::transcript;
}

QHIconButtonStyle actionStyle(bool active = false)
{
    return QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::sm, active};
}

double lineHeight()
{
    return *textStyle().lineHeight;
}

// Lays the text out in lines of the style's line height; answers the widest line.
double layoutText(QTextLayout &layout, double width)
{
    layout.setFont(textStyle().font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double widest = 0;
    int n = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, n * lineHeight() + (lineHeight() - line.height()) / 2));
        widest = std::max(widest, line.naturalTextWidth());
        ++n;
    }
    layout.endLayout();
    return widest;
}

int lineCount(const QTextLayout &layout)
{
    return std::max(1, layout.lineCount());
}

double markWidth(const QString &text)
{
    return QFontMetricsF(QHTextStyle::caption.font()).horizontalAdvance(text);
}

// The "Edited" or "Moved" mark: a plain button whose words underline under the pointer when it
// can open the original text.
// Not a kit control: words inside a bubble's line that underline under the pointer; no kit button
// draws text inline.
class ChangeMark final : public QAbstractButton {
public:
    ChangeMark(QWidget *parent, const Clock &clock) : QAbstractButton(parent), m_hover(new QHHoverTracker(this, QHHoverMotion::Spring150, clock))
    {
        setAccessibleName(tx("Changed by you"));
        setFocusPolicy(Qt::TabFocus);
        // Its words reach its edges: the bubble draws the ring round it, in its own padding.
        QHFocusRing::attach(this);
        QHPointerModifier::attach(this);
        // The words and their underline ease in with the hover motion.
        connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
    }
    bool opensOriginal = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainter painter(this);
        const QFont font = QHTextStyle::caption.font();
        const double strong = opensOriginal ? std::clamp(m_hover->progress(), 0.0, 1.0) : 0.0;
        const QColor ink = mixColors(QHColor::foregroundTertiary.resolve(look), QHColor::neutral600.resolve(look), strong);
        painter.setFont(font);
        painter.setPen(ink);
        const QRectF box(rect());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text());
        if (strong > 0) {
            const QFontMetricsF metrics(font);
            const double baseline = box.center().y() - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
            QColor line = ink;
            line.setAlphaF(line.alphaF() * strong);
            painter.fillRect(QRectF(box.left(), baseline + metrics.underlinePos(), metrics.horizontalAdvance(text()),
                                    std::max(1.0, metrics.lineWidth())),
                             line);
        }
    }

private:
    QHHoverTracker *m_hover;
};

// A line reads as its shown text; its buttons stay elements of their own.
class BubbleAccessible final : public QAccessibleWidget {
public:
    explicit BubbleAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Value)
            return static_cast<TranscriptBubble *>(widget())->inputs().text;
        return QAccessibleWidget::text(t);
    }
};

void registerAccessible()
{
    static const bool registered = [] {
        registerControlAccessible("qh::TranscriptBubble", [](QObject *o) -> QAccessibleInterface * {
            return new BubbleAccessible(static_cast<QWidget *>(o));
        });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

TranscriptBubble::TranscriptBubble(Inputs inputs, Pasteboard &clipboard, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_inputs(std::move(inputs)), m_clipboard(clipboard), m_clock(clock),
      m_hover(new QHHoverTracker(this, QHHoverMotion::Ease120, clock)),
      m_highlight(new QHAnimator(this, m_inputs.isHighlighted ? 1 : 0, clock)),
      m_playing(new QHAnimator(this, m_inputs.isPlaying ? 1 : 0, clock)),
      m_edit(new QHIconButton(QHIconName::pencil, tx("Edit line"), actionStyle(), this)),
      m_play(new QHIconButton(QHIconName::play, tx("Play from here"), actionStyle(), this)),
      m_more(new QHIconButton(QHIconName::ellipsis, tx("Line actions"), actionStyle(), this)),
      m_menu(new QHPopoverAnchor(m_more, QHPopoverAlignment::Trailing, 240, {})), m_originalPopover(nullptr)
{
    registerAccessible();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setAccessibleName(m_inputs.text);
    TooltipModifier::attach(m_edit, {tx("Edit"), std::nullopt}, TooltipDelay::immediate);
    TooltipModifier::attach(m_play, {tx("Play from here"), std::nullopt}, TooltipDelay::immediate);
    TooltipModifier::attach(m_more, {tx("More"), std::nullopt}, TooltipDelay::immediate);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this] { updateActions(); });
    connect(m_hover, &QHHoverTracker::progressChanged, this, [this] { updateActions(); });
    connect(m_highlight, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_playing, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    for (QHIconButton *button : {m_edit, m_play, m_more})
        button->installEventFilter(this);
    // Ahead of the hover tracker's own filter: the row spans the list's width, the line's hover
    // only its bubble and buttons.
    installEventFilter(this);
    connect(m_edit, &QAbstractButton::clicked, this, [this] { startEditing(); });
    connect(m_play, &QAbstractButton::clicked, this, &TranscriptBubble::playRequested);
    connect(m_more, &QAbstractButton::clicked, this, [this] { setShowsMenu(!showsMenu()); });
    m_menu->setMenu([this] {
        QHPopoverPresentation::Menu menu;
        menu.items = menuItems();
        return menu;
    });
    connect(m_menu, &QHPopoverAnchor::presentedChanged, this, [this](bool shown) {
        m_more->setButtonStyle(actionStyle(shown));
        updateActions();
    });

    auto *mark = new ChangeMark(this, clock);
    m_mark = mark;
    mark->setObjectName(QStringLiteral("changeMark"));
    mark->installEventFilter(this);
    connect(mark, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.original)
            setShowsOriginal(!showsOriginal());
    });
    m_originalPopover = new QHPopoverAnchor(mark, QHPopoverAlignment::Leading, 280, [this](QWidget *parent) -> QWidget * {
        auto *card = new TranscriptCard(10, 12, QHShadow::md, parent);
        auto *column = static_cast<QVBoxLayout *>(card->layout());
        column->setSpacing(8);
        column->addWidget(new ListText(tx("Original transcript"), QHTextStyle::captionSemibold, QHColor::foregroundTertiary, card));
        column->addWidget(new ListText(m_inputs.original.value_or(QString()), QHTextStyle::body, QHColor::foreground, card));
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        QHButtonStyle style;
        style.variant = QHButtonStyle::Variant::secondary;
        style.size = QHButtonStyle::Size::xs;
        auto *revert = new QHButton(tx("Revert"), style, card);
        connect(revert, &QAbstractButton::clicked, this, [this] {
            setShowsOriginal(false);
            Q_EMIT restoreRequested();
        });
        row->addWidget(revert);
        column->addLayout(row);
        return card;
    });
    setInputs(m_inputs);
}

TranscriptBubble::~TranscriptBubble() = default;

void TranscriptBubble::setInputs(Inputs inputs)
{
    if (inputs.isHighlighted != m_inputs.isHighlighted)
        m_highlight->animate(inputs.isHighlighted ? 1 : 0, QHAnimation::spring(0.13175, 1.0), QHReducedMotion::Fade);
    if (inputs.isPlaying != m_inputs.isPlaying)
        m_playing->animate(inputs.isPlaying ? 1 : 0, QHAnimation::spring(0.07905, 1.0), QHReducedMotion::Fade);
    const bool sameText = inputs.text == m_inputs.text;
    m_inputs = std::move(inputs);
    // Each rename is told to a reader; the transcript gives its bubbles their inputs again at
    // each refresh.
    if (m_inputs.text != accessibleName())
        setAccessibleName(m_inputs.text);
    auto *mark = findChild<ChangeMark *>(QStringLiteral("changeMark"));
    const auto markText = changeMarkText(m_inputs);
    mark->setText(markText.value_or(QString()));
    mark->opensOriginal = m_inputs.original.has_value();
    m_layout.reset();
    if (!sameText)
        m_selectionAnchor = m_selectionEnd = -1;
    relayout();
    updateGeometry();
    update();
}

std::vector<TranscriptBubble::MenuEntry> TranscriptBubble::menuEntries(const Inputs &inputs)
{
    std::vector<MenuEntry> entries;
    if (inputs.original || inputs.isReassigned)
        entries.push_back({MenuEntry::Kind::action, QStringLiteral("restore"), tx("Restore the Original"), QStringLiteral("undo2")});
    if (inputs.canRemove)
        entries.push_back({MenuEntry::Kind::action, QStringLiteral("remove"), tx("Remove Line"), QStringLiteral("circleMinus")});
    if (!inputs.voices.empty()) {
        if (!entries.empty())
            entries.push_back({MenuEntry::Kind::divider, QStringLiteral("assign"), {}, std::nullopt});
        entries.push_back({MenuEntry::Kind::header, {}, tx("Give This Line To"), std::nullopt});
        for (const Voice &voice : inputs.voices)
            entries.push_back({MenuEntry::Kind::action, QStringLiteral("assign-") + voice.id, voice.name, std::nullopt});
    }
    return entries;
}

TranscriptBubble::Corners TranscriptBubble::corners(Position position)
{
    Corners c;
    c.topLeft = position.index == 0 ? 12 : 4;
    c.bottomLeft = position.index == position.count - 1 ? 12 : 4;
    return c;
}

std::optional<QString> TranscriptBubble::changeMarkText(const Inputs &inputs)
{
    if (inputs.original)
        return tx("Edited");
    if (inputs.isReassigned)
        return tx("Moved");
    return std::nullopt;
}

std::optional<QString> TranscriptBubble::committedText(const QString &draft, const QString &text)
{
    const QString trimmed = draft.trimmed();
    if (trimmed == text)
        return std::nullopt;
    return trimmed;
}

QList<QHMenuItem> TranscriptBubble::menuItems()
{
    QList<QHMenuItem> items;
    for (const MenuEntry &entry : menuEntries(m_inputs)) {
        switch (entry.kind) {
        case MenuEntry::Kind::divider: items.append(QHMenuItem{QHMenuItem::Divider{entry.id}}); break;
        case MenuEntry::Kind::header: items.append(QHMenuItem{QHMenuItem::Header{entry.title}}); break;
        case MenuEntry::Kind::action: {
            QHMenuItem::Action action;
            action.id = entry.id;
            action.title = entry.title;
            action.icon = entry.icon;
            const QString id = entry.id;
            QPointer<TranscriptBubble> self(this);
            action.perform = [self, id] {
                if (!self)
                    return;
                if (id == QLatin1String("restore"))
                    Q_EMIT self->restoreRequested();
                else if (id == QLatin1String("remove"))
                    Q_EMIT self->removeRequested();
                else
                    Q_EMIT self->assignRequested(id.mid(7));
            };
            items.append(QHMenuItem{action});
            break;
        }
        }
    }
    return items;
}

std::vector<std::pair<TranscriptFind::Range, bool>> TranscriptBubble::marks() const
{
    std::vector<std::pair<TranscriptFind::Range, bool>> out;
    const auto ranges = TranscriptFind::occurrences(m_inputs.find, m_inputs.text);
    for (size_t i = 0; i < ranges.size(); ++i)
        out.push_back({ranges[i], m_inputs.currentFind && *m_inputs.currentFind == int(i)});
    return out;
}

int TranscriptBubble::actionsWidth() const
{
    if (m_draft)
        return 0;
    const double side = actionStyle().side();
    const int count = m_inputs.canPlay ? 3 : 2;
    return int(std::ceil(count * side + (count - 1) * kButtonGap + kActionGap));
}

int TranscriptBubble::rowHeight(const QString &text, bool hasMark, int width, bool canPlay)
{
    const double side = actionStyle().side();
    const int count = canPlay ? 3 : 2;
    const double actions = count * side + (count - 1) * kButtonGap + kActionGap;
    QTextLayout layout(text);
    layoutText(layout, std::max(40.0, width - actions - 2 * kPadH));
    const double bubble = 2 * kPadV + lineCount(layout) * lineHeight() + (hasMark ? kMarkGap + 20 : 0);
    return int(std::ceil(std::max(bubble, side)));
}

TranscriptBubble::EditingBox TranscriptBubble::editingBox(double maxBubble) const
{
    // As wide as the draft's longest line, at least 240, at most the room there is; as tall as
    // the draft wrapped in that width. Worked out from the draft alone, so the bubble and its row
    // always agree on its height (the editor's own layout lags behind its resizes).
    const QString text = draft().value_or(QString());
    const QFontMetricsF metrics(textStyle().font());
    double widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line) + 4);
    const double width = std::min(maxBubble, std::max(kEditMinWidth, std::ceil(widest)) + 2 * kPadH);
    QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator));
    layoutText(layout, width - 2 * kPadH);
    return {width, lineCount(layout) * lineHeight()};
}

void TranscriptBubble::relayout()
{
    const double w = width() > 0 ? width() : 600;
    const double maxBubble = std::max(60.0, w - actionsWidth());
    const auto markText = changeMarkText(m_inputs);
    const bool hasMark = markText && !m_draft;
    double bubbleW = 0, contentH = 0;
    if (m_draft) {
        const EditingBox box = editingBox(maxBubble);
        bubbleW = box.width;
        contentH = box.contentHeight;
    } else {
        if (!m_layout) {
            m_layout = std::make_unique<QTextLayout>(m_inputs.text);
        }
        const double natural = layoutText(*m_layout, maxBubble - 2 * kPadH);
        double textW = std::min(maxBubble - 2 * kPadH, std::ceil(natural));
        if (hasMark)
            textW = std::max(textW, std::ceil(markWidth(*markText)));
        bubbleW = textW + 2 * kPadH;
        contentH = lineCount(*m_layout) * lineHeight() + (hasMark ? kMarkGap + 20 : 0);
    }
    const double bubbleH = contentH + 2 * kPadV;
    const double side = actionStyle().side();
    const double rowH = std::max(bubbleH, side);
    m_bubble = QRectF(0, (rowH - bubbleH) / 2, bubbleW, bubbleH);
    m_textRect = QRectF(m_bubble.left() + kPadH, m_bubble.top() + kPadV, bubbleW - 2 * kPadH, contentH);
    auto *mark = findChild<ChangeMark *>(QStringLiteral("changeMark"));
    if (hasMark) {
        m_markRect = QRectF(m_textRect.left(), m_textRect.bottom() - 20, std::ceil(markWidth(*markText)), 20);
        mark->setGeometry(m_markRect.toAlignedRect());
        mark->show();
    } else {
        m_markRect = {};
        mark->hide();
    }
    if (m_editor)
        m_editor->setGeometry(m_textRect.toAlignedRect());
    double x = m_bubble.right() + kActionGap;
    const double y = (rowH - side) / 2;
    for (QHIconButton *button : {m_edit, m_play, m_more}) {
        if (button == m_play && !m_inputs.canPlay)
            continue;
        button->setGeometry(QRectF(x, y, side, side).toAlignedRect());
        x += side + kButtonGap;
    }
    updateActions();
}

void TranscriptBubble::updateActions()
{
    // Away from the pointer the buttons are transparent, not hidden: they keep their place, so
    // the bubble does not shift as the pointer passes, and the keyboard and assistive technology
    // still reach a line's actions. While the line is edited they are gone.
    const bool reading = !m_draft;
    m_edit->setVisible(reading);
    m_play->setVisible(reading && m_inputs.canPlay);
    m_more->setVisible(reading);
    const double opacity = actionsOpacity();
    for (QHIconButton *button : {m_edit, m_play, m_more}) {
        // Only while fading: a fully shown or hidden button draws without an effect.
        auto *effect = static_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
        if (!effect && opacity > 0 && opacity < 1) {
            effect = new QGraphicsOpacityEffect(button);
            button->setGraphicsEffect(effect);
        }
        if (effect) {
            effect->setOpacity(opacity);
            effect->setEnabled(opacity > 0 && opacity < 1);
        }
        button->update();
    }
}

bool TranscriptBubble::holdsActionFocus() const
{
    return m_edit->hasFocus() || m_play->hasFocus() || m_more->hasFocus();
}

bool TranscriptBubble::areActionsVisible() const
{
    return !m_draft && (m_hover->isHovered() || showsMenu() || holdsActionFocus());
}

double TranscriptBubble::actionsOpacity() const
{
    if (m_draft)
        return 0;
    // A button the keyboard reached shows with its row's actions, away from the pointer too:
    // the transcript hands the keyboard to a line's "Line actions".
    return showsMenu() || holdsActionFocus() ? 1.0 : std::clamp(m_hover->progress(), 0.0, 1.0);
}

int TranscriptBubble::heightForWidth(int width) const
{
    const double maxBubble = std::max(60.0, double(width) - actionsWidth());
    const auto markText = changeMarkText(m_inputs);
    double contentH = 0;
    if (m_draft) {
        contentH = editingBox(maxBubble).contentHeight;
    } else {
        QTextLayout layout(m_inputs.text);
        layoutText(layout, maxBubble - 2 * kPadH);
        contentH = lineCount(layout) * lineHeight() + (markText ? kMarkGap + 20 : 0);
    }
    return int(std::ceil(std::max(contentH + 2 * kPadV, actionStyle().side())));
}

QSize TranscriptBubble::sizeHint() const
{
    return {600, heightForWidth(600)};
}

QSize TranscriptBubble::minimumSizeHint() const
{
    return {120, int(actionStyle().side())};
}

void TranscriptBubble::resizeEvent(QResizeEvent *)
{
    relayout();
}

void TranscriptBubble::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Corners c = corners(m_inputs.position);
    // Highlighted wins over playing, which wins over the plain fill; each change springs.
    const QColor plain = QHColor::backgroundTertiary.resolve(look);
    const QColor playing = mixColors(plain, QHColor::backgroundSecondary.resolve(look), std::clamp(m_playing->value(), 0.0, 1.0));
    const QColor fill = mixColors(playing, QHColor::bubble.resolve(look), std::clamp(m_highlight->value(), 0.0, 1.0));
    painter.fillPath(QHShapeTokens::roundedRect(m_bubble, QHCornerRadii{c.topLeft, c.topRight, c.bottomRight, c.bottomLeft}), fill);
    if (m_draft || !m_layout)
        return;
    QList<QTextLayout::FormatRange> formats;
    for (const auto &[range, current] : marks()) {
        QTextLayout::FormatRange f;
        f.start = int(range.start);
        f.length = int(range.length);
        f.format.setBackground((current ? QHColor::findCurrent : QHColor::findMatch).resolve(look));
        f.format.setForeground(QHColor::findInk.resolve(look));
        formats.append(f);
    }
    if (m_selectionAnchor >= 0 && m_selectionEnd >= 0 && m_selectionAnchor != m_selectionEnd) {
        QTextLayout::FormatRange f;
        f.start = std::min(m_selectionAnchor, m_selectionEnd);
        f.length = std::abs(m_selectionEnd - m_selectionAnchor);
        f.format.setBackground(palette().highlight());
        f.format.setForeground(palette().highlightedText());
        formats.append(f);
    }
    painter.setPen(QHColor::foreground.resolve(look));
    m_layout->draw(&painter, m_textRect.topLeft(), formats);
    if (const auto ring = markFocusRing())
        QHFocusRing::paint(painter, m_mark, QHShapeTokens::roundedRect(*ring, 4));
}

std::optional<QRectF> TranscriptBubble::markFocusRing() const
{
    // Beside the words, in the bubble's padding, so the words keep their place.
    if (m_mark->isHidden() || !QHFocusRing::shows(m_mark))
        return std::nullopt;
    return m_markRect.adjusted(-4, 0, 4, 0);
}

int TranscriptBubble::textPosition(const QPointF &point) const
{
    if (!m_layout)
        return -1;
    const QPointF p = point - m_textRect.topLeft();
    const int line = std::clamp(int(p.y() / lineHeight()), 0, lineCount(*m_layout) - 1);
    const QTextLine l = m_layout->lineAt(line);
    return l.isValid() ? l.xToCursor(p.x()) : -1;
}

void TranscriptBubble::mousePressEvent(QMouseEvent *event)
{
    if (!m_draft && event->button() == Qt::LeftButton && m_textRect.contains(event->position())) {
        m_selectionAnchor = m_selectionEnd = textPosition(event->position());
        update();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TranscriptBubble::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selectionAnchor >= 0 && (event->buttons() & Qt::LeftButton)) {
        m_selectionEnd = textPosition(event->position());
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TranscriptBubble::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
}

QString TranscriptBubble::selectedText() const
{
    if (m_selectionAnchor < 0 || m_selectionEnd < 0 || m_selectionAnchor == m_selectionEnd)
        return {};
    return m_inputs.text.mid(std::min(m_selectionAnchor, m_selectionEnd), std::abs(m_selectionEnd - m_selectionAnchor));
}

void TranscriptBubble::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        copyText(m_clipboard, selectedText());
        return;
    }
    QWidget::keyPressEvent(event);
}

std::optional<QString> TranscriptBubble::draft() const
{
    if (m_editor && m_draft)
        return m_editor->toPlainText();
    return m_draft;
}

void TranscriptBubble::startEditing()
{
    startEditing(m_inputs.text);
}

void TranscriptBubble::startEditing(const QString &draft)
{
    if (m_draft)
        return;
    m_draft = draft;
    m_editor = new QTextEdit(this);
    m_editor->setAcceptRichText(false);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setPlaceholderText(tx("Line"));
    m_editor->setAccessibleName(tx("Line"));
    m_editor->setFont(textStyle().font());
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_editor->document()->setDocumentMargin(0);
    applyEditorLook();
    // It wraps as the bubble measures its text.
    m_editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The first undo step is the user's own, not the field's setting up.
    m_editor->setUndoRedoEnabled(false);
    m_editor->setPlainText(*m_draft);
    keepFixedLineHeight(m_editor->document(), lineHeight());
    m_editor->setUndoRedoEnabled(true);
    m_editor->installEventFilter(this);
    connect(m_editor, &QTextEdit::textChanged, this, [this, editor = m_editor] {
        keepFixedLineHeight(editor->document(), lineHeight());
        if (m_draft)
            m_draft = m_editor->toPlainText();
        updateEditorHeight();
    });
    m_editor->show();
    // The field takes the keyboard before the line's buttons go, so the focus moves from the Edit
    // button into the field instead of dropping out of the line.
    m_editor->setFocus(Qt::OtherFocusReason);
    relayout();
    updateGeometry();
    m_editor->moveCursor(QTextCursor::End);
    update();
    Q_EMIT heightChanged();
}

void TranscriptBubble::updateEditorHeight()
{
    relayout();
    updateGeometry();
    Q_EMIT heightChanged();
}

void TranscriptBubble::cancelEditing()
{
    // The draft goes first, so the editor's loss of focus finds nothing to commit.
    m_draft.reset();
    if (m_editor) {
        m_editor->removeEventFilter(this);
        // Ended from the field (Return, Escape): the keyboard goes back to the line's Edit button,
        // shown again first, and not to wherever a hidden field's focus falls.
        if (m_editor->hasFocus()) {
            updateActions();
            m_edit->setFocus(Qt::OtherFocusReason);
        }
        m_editor->deleteLater();
        m_editor->hide();
        m_editor = nullptr;
    }
    relayout();
    updateGeometry();
    update();
    Q_EMIT heightChanged();
}

void TranscriptBubble::commitEditing()
{
    if (!m_draft)
        return;
    const QString draft = m_editor ? m_editor->toPlainText() : *m_draft;
    const QString text = m_inputs.text;
    cancelEditing();
    if (const auto committed = committedText(draft, text))
        Q_EMIT edited(*committed);
}

void TranscriptBubble::applyEditorLook()
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
    setSelectionColors(palette, look);
    m_editor->setPalette(palette);
}

QRectF TranscriptBubble::hoverArea() const
{
    double right = m_bubble.right();
    for (const QHIconButton *button : {m_edit, m_play, m_more})
        if (!button->isHidden())
            right = std::max(right, double(button->geometry().right() + 1));
    return QRectF(0, 0, right, height());
}

bool TranscriptBubble::eventFilter(QObject *watched, QEvent *event)
{
    // The window changed its look during the edit: the editor's palette holds the old one's ink.
    if (watched == m_editor && event->type() == EnvironmentChangeEvent::eventType())
        applyEditorLook();
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        && watched == m_mark)
        update();
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        && (watched == m_edit || watched == m_play || watched == m_more))
        // Once the focus has settled: a button handing it to the edit field goes with the edit.
        QMetaObject::invokeMethod(this, &TranscriptBubble::updateActions, Qt::QueuedConnection);
    if (watched == this) {
        // Entering beside a short line is not entering the line; moving decides from there on.
        if (event->type() == QEvent::Enter) {
            const auto *enter = dynamic_cast<const QEnterEvent *>(event);
            return enter && !hoverArea().contains(enter->position());
        }
        if (event->type() == QEvent::MouseMove)
            m_hover->setHovered(hoverArea().contains(static_cast<QMouseEvent *>(event)->position()));
        return false;
    }
    if (event->type() == QEvent::Paint && (watched == m_edit || watched == m_play || watched == m_more)
        && actionsOpacity() <= 0)
        return true;
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                commitEditing();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                cancelEditing();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Another window coming forward, or a menu opening (the field's own context menu),
            // leaves the focus where it was: the edit goes on when the user comes back.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (qhFocusLeavesForAWhile(reason))
                return QWidget::eventFilter(watched, event);
            // Deferred: committing deletes the editor that is still handling this event.
            QTimer::singleShot(0, this, [this] { commitEditing(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TranscriptBubble::showsOriginal() const
{
    return m_originalPopover->isPresented();
}

void TranscriptBubble::setShowsOriginal(bool shows)
{
    m_originalPopover->setPresented(shows);
}

bool TranscriptBubble::showsMenu() const
{
    return m_menu->isPresented();
}

void TranscriptBubble::setShowsMenu(bool shows)
{
    m_menu->setPresented(shows);
}

} // namespace qh

#include "moc_TranscriptBubble.cpp"
