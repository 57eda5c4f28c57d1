#include "ui/scratchpad/transforms/ScratchpadTransformsBar.h"

#include "scratchpad/notes/ScratchpadAI.h"
#include "scratchpad/session/ScratchpadWindowMetrics.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/scratchpad/transforms/ScratchpadTransformDetails.h"
#include "ui/scratchpad/transforms/ScratchpadTransformProgress.h"
#include "ui/scratchpad/transforms/ScratchpadTransformsGeometry.h"
#include "ui/scratchpad/views/ScratchpadFormattingBar.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/TokenLabel.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/controls/QHStateChange.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>
#include <QScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

const QHTextStyle &fieldText()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 12, 400, false, {}}, 18};
    return style;
}

// Every line of the follow-up field on the style's box of 18: the font's own line, its letters
// at the top where the placeholder's stand, then the rest of the box before the next line.
QTextBlockFormat fieldLineFormat()
{
    static const double rest = [] {
        QTextDocument probe;
        probe.setDocumentMargin(0);
        probe.setDefaultFont(fieldText().font());
        probe.setPlainText(QStringLiteral("x"));
        (void)probe.documentLayout()->blockBoundingRect(probe.begin());
        const QTextLayout *layout = probe.begin().layout();
        const double natural = layout && layout->lineCount() > 0 ? layout->lineAt(0).height() : 0.0;
        return std::max(0.0, fieldText().lineBoxHeight() - natural);
    }();
    QTextBlockFormat format;
    format.setLineHeight(rest, QTextBlockFormat::LineDistanceHeight);
    return format;
}

const QHTextStyle &smallText()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 11, 400, false, {}}, 14};
    return style;
}

// The line under the details, inset 12 on both sides.
class Separator final : public QWidget {
public:
    explicit Separator(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(12, 0, width() - 24, 1), QHColor::border.resolve(AppAppearanceAnchor::appearanceOf(this)));
    }
};

// The unavailable notice's sparkles, drawn in the look of the moment: the window may change
// from light to dark while the notice stands.
class NoticeIcon final : public QWidget {
public:
    explicit NoticeIcon(QWidget *parent) : QWidget(parent) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QHIcon::paint(p, QRectF(0, 0, 16, 16), QHIconName::sparkles, QHColor::neutral600.resolve(AppAppearanceAnchor::appearanceOf(this)),
                      QHIcon::Options{16.0, 1.5, false});
    }
};

// The popover card's fill, border and shadow, under the layer that takes its clicks. It takes
// none itself: the shadow spreads past the card over the bar and the note, but never past the
// window's rounded outline: beyond it lies the room of the window's own shadow, where the card's
// would darken the desktop (and be cut off square where no compositor runs).
class CardLook final : public QWidget {
public:
    CardLook(QWidget *window, const ScratchpadDisclosureLayer *layer) : QWidget(window), m_layer(layer)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        const QRectF card = m_layer->cardFrame();
        p.setClipPath(QHShapeTokens::roundedRect(QRectF(parentWidget()->contentsRect()),
                                                 ScratchpadWindowMetrics::windowCornerRadius));
        // Laid over the window by hand, the card casts its shadow here, under the shared card.
        QHShadows::paint(p, QHShapeTokens::roundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 10), QHShadow::lg, look);
        paintScratchpadPopoverCard(p, card, look);
    }

private:
    const ScratchpadDisclosureLayer *m_layer; // the layer deletes this look before it goes
};

} // namespace

// "Suggestions" or "Answer" with a chevron on a capsule: opens and closes the compact popover.
// Not a kit control: a capsule with a chevron that opens the compact popover.
// A screen reader hears what the chevron shows as the button's expanded state.
class ScratchpadTransformsDisclosure final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ScratchpadTransformsDisclosure(QWidget *parent)
        : QAbstractButton(parent)
    {
        registerControlAccessible("qh::ScratchpadTransformsDisclosure", [](QObject *o) -> QAccessibleInterface * {
            return new Accessible(static_cast<QWidget *>(o));
        });
        QHPointerModifier::attach(this);
        setFocusPolicy(Qt::TabFocus);
    }
    bool isOpen() const { return m_open; }
    void setOpen(bool open)
    {
        if (open == m_open)
            return;
        m_open = open;
        update();
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        qhTellStatesChanged(this, changed);
    }
    QSize sizeHint() const override { return QSize(int(std::ceil(QHTextLayout(text(), smallText()).idealWidth())) + 2 + 10 + 8, 24); }

protected:
    bool hitButton(const QPoint &pos) const override { return QHShapeTokens::roundedRect(QRectF(rect()), height() / 2.0).contains(pos); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), height() / 2.0), QHColor::backgroundTertiary.resolve(look));
        const QColor colour = QHColor::foreground.resolve(look);
        const QHTextLayout label(text(), smallText());
        const double w = label.idealWidth();
        label.draw(p, QPointF(4, (height() - 14) / 2.0), w + 1, colour);
        QHIcon::paint(p, QRectF(4 + w + 2, (height() - 10) / 2.0, 10, 10), m_open ? QHIconName::chevronDown : QHIconName::chevronUp, colour,
                      QHIcon::Options{10.0, std::nullopt, false});
        // The kit's focus ring round the capsule while the keyboard brought the focus here.
        if (hasFocus() && m_keyboardFocus)
            p.strokePath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0 - 1),
                         QPen(QHColor::ring.resolve(look), 2));
    }
    void focusInEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
            || event->reason() == Qt::ShortcutFocusReason;
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = false;
        QAbstractButton::focusOutEvent(event);
        update();
    }

private:
    class Accessible final : public QHButtonAccessible {
    public:
        using QHButtonAccessible::QHButtonAccessible;
        QAccessible::State state() const override
        {
            QAccessible::State s = QHButtonAccessible::state();
            const bool open = static_cast<const ScratchpadTransformsDisclosure *>(widget())->isOpen();
            s.expandable = true;
            s.expanded = open;
            s.collapsed = !open;
            return s;
        }
    };

    bool m_open = false;
    bool m_keyboardFocus = false;
};


// ---- popover layer ------------------------------------------------------------------------------

ScratchpadDisclosureLayer::ScratchpadDisclosureLayer(QWidget *window, QWidget *anchor, QWidget *content, std::function<void()> close)
    : QWidget(window), m_anchor(anchor), m_close(std::move(close))
{
    m_look = new CardLook(window, this);
    m_card = new QWidget(this);
    auto *layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(1, 1, 1, 1);
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Details taller than the card scroll under the kit's thin bar, inside the card's width.
    QHScrollBar::attach(scroll);
    layout->addWidget(scroll);
    window->installEventFilter(this);
    // The button moves without the window changing size (the note beside an opening rail, a
    // follow-up growing a line): each of the widgets that carry it tells.
    for (QWidget *w = anchor; w && w != window; w = w->parentWidget())
        w->installEventFilter(this);
    place();
    m_look->show();
    m_look->raise();
    show();
    raise();
}

ScratchpadDisclosureLayer::~ScratchpadDisclosureLayer()
{
    delete m_look.data();
}

QRectF ScratchpadDisclosureLayer::cardFrame() const
{
    return QRectF(m_card->geometry().translated(pos()));
}

void ScratchpadDisclosureLayer::place()
{
    QWidget *window = parentWidget();
    // The window's outline, not the clear room a window that draws its own shadow keeps around
    // it: a card there would hang past the window's edge and take no click.
    const QRect area = window->contentsRect();
    setGeometry(area);
    if (!m_anchor)
        return;
    const QRectF anchor(QRectF(m_anchor->mapTo(window, QPoint(0, 0)) - area.topLeft(), QSizeF(m_anchor->size())));
    m_card->setGeometry(ScratchpadTransformsGeometry::popoverFrame(anchor, QSizeF(area.size())).toRect());
    // Clicks below the anchor's top edge reach the bar (the button toggles the popover itself).
    QRegion mask(QRect(0, 0, width(), std::max(0, int(anchor.top()))));
    mask += m_card->geometry();
    setMask(mask);
    if (m_look) {
        m_look->setGeometry(window->rect());
        m_look->update();
    }
}

bool ScratchpadDisclosureLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    else if (watched != parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        place();
    return false;
}

void ScratchpadDisclosureLayer::mousePressEvent(QMouseEvent *event)
{
    if (!m_card->geometry().contains(event->position().toPoint()) && m_close)
        m_close();
}

void ScratchpadDisclosureLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_close) {
        m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScratchpadDisclosureLayer::showEvent(QShowEvent *event)
{
    if (m_look)
        m_look->show();
    QWidget::showEvent(event);
}

void ScratchpadDisclosureLayer::hideEvent(QHideEvent *event)
{
    if (m_look)
        m_look->hide();
    QWidget::hideEvent(event);
}

// ---- the bar ------------------------------------------------------------------------------------

ScratchpadTransformsBar::ScratchpadTransformsBar(ScratchpadSessionPort *session, ScratchpadAIService *ai, bool compact, CopyText copyText,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_transforms(session ? session->transforms() : nullptr)
    , m_ai(ai)
    , m_copyText(std::move(copyText))
    , m_compact(compact)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // As tall as its content at its width: the chips wrap.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_transforms) {
        connect(m_transforms, &ScratchpadTransformsModel::isWorkingChanged, this, &ScratchpadTransformsBar::refresh);
        connect(m_transforms, &ScratchpadTransformsModel::answerChanged, this, &ScratchpadTransformsBar::refresh);
        connect(m_transforms, &ScratchpadTransformsModel::chipsChanged, this, &ScratchpadTransformsBar::refresh);
        connect(m_transforms, &ScratchpadTransformsModel::inputChanged, this, &ScratchpadTransformsBar::refresh);
        m_wasWorking = m_transforms->isWorking();
        m_lastAnswer = m_transforms->answer();
    }
    // Another note in the tab: its suggestions are asked for (the switch hid the old note's).
    if (m_session)
        connect(m_session, &ScratchpadSessionPort::noteChanged, this, &ScratchpadTransformsBar::loadSuggestions);
    // Send and the field follow the note: it got text (or lost it), or may no longer change.
    if (m_session)
        connect(m_session, &ScratchpadSessionPort::contentChanged, this, &ScratchpadTransformsBar::refresh);
    // AI that becomes reachable (a model downloaded, a sign-in) or goes away shows in the open bar.
    if (m_ai)
        m_ai->watchReachability(this, [this] { reachabilityChanged(); });
    build();
    loadSuggestions();
}

void ScratchpadTransformsBar::reachabilityChanged()
{
    const bool available = transformsAvailable();
    const QString reason = available || !m_ai ? QString() : m_ai->unreachableReason();
    if (available == m_builtAvailable && reason == m_builtReason) {
        refresh(); // the send button follows
        return;
    }
    setShowsDetails(false);
    build();
    loadSuggestions();
}

ScratchpadTransformsBar::~ScratchpadTransformsBar()
{
    delete m_popover.data();
}

bool ScratchpadTransformsBar::transformsAvailable() const
{
    return m_ai && m_ai->canSend();
}

void ScratchpadTransformsBar::loadSuggestions()
{
    if (!m_transforms)
        return;
    if (transformsAvailable())
        m_transforms->refreshSuggestions(m_ai, false);
    else
        m_transforms->hideSuggestions();
}

void ScratchpadTransformsBar::build()
{
    // What stood before goes once the new content stands. The bar is built again under a user
    // typing in it (the window resized, a notice above the note, AI becoming reachable): the
    // keyboard goes on in the new field with the text and caret it had, or back to the note
    // when there is no field to type in.
    QList<QWidget *> old;
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            old.append(widget);
        delete item;
    }
    const QWidget *focused = QApplication::focusWidget();
    const bool held = focused && std::any_of(old.cbegin(), old.cend(), [focused](const QWidget *w) {
        return w == focused || w->isAncestorOf(focused);
    });
    const bool typing = held && m_field && m_field->hasFocus();
    const QTextCursor caret = typing ? m_field->textCursor() : QTextCursor();
    // Send stands in either layout: the keyboard on it stays on it, with the ring it wore.
    const bool onSend = held && m_send && focused == m_send;
    const Qt::FocusReason sendReason = handOverReason(focused);
    buildContent();
    if (held) {
        if (onSend && m_send && m_send->isEnabled()) {
            m_send->setFocus(sendReason);
        } else if (typing && m_field && m_field->isEnabled()) {
            const int end = int(m_field->document()->characterCount()) - 1;
            QTextCursor restored(m_field->document());
            restored.setPosition(std::clamp(caret.anchor(), 0, end));
            restored.setPosition(std::clamp(caret.position(), 0, end), QTextCursor::KeepAnchor);
            m_field->setTextCursor(restored);
            m_field->setFocus(Qt::OtherFocusReason);
        } else if (m_field && m_field->isEnabled()) {
            m_field->setFocus(Qt::OtherFocusReason);
        } else if (focusNote) {
            focusNote();
        }
        if (QApplication::focusWidget() == focused)
            setFocus(Qt::OtherFocusReason);
    }
    qDeleteAll(old);
}

void ScratchpadTransformsBar::buildContent()
{
    m_details = nullptr;
    m_separator = nullptr;
    m_inputRow = nullptr;
    m_disclosure = nullptr;
    m_field = nullptr;
    m_hint = nullptr;
    m_send = nullptr;
    m_progress = nullptr;
    m_builtAvailable = transformsAvailable();
    m_builtReason = m_builtAvailable || !m_ai ? QString() : m_ai->unreachableReason();

    if (!m_builtAvailable) {
        auto *notice = new QWidget(this);
        auto *row = new QHBoxLayout(notice);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(12);
        auto *icon = new NoticeIcon(notice);
        icon->setObjectName(QStringLiteral("unavailableIcon"));
        row->addWidget(icon);
        // Say why when the reason is known (no sign-in, no keyring), so the notice is not a dead end.
        const QString reason = m_builtReason;
        // The kit's label: it stands on its style's line of 20, not on the font's height.
        auto *text = new TokenLabel(reason.isEmpty() ? tr("Transforms aren’t available right now.")
                                                     : tr("Transforms aren’t available. %1").arg(reason),
                                    QHColor::foreground, notice);
        text->setWordWrap(!reason.isEmpty());
        text->setObjectName(QStringLiteral("unavailableText"));
        text->setTextStyle(QHTextStyle{QHFontSpec{QHFontFamily::figtree, 15, 400, false, {}}, 20});
        row->addWidget(text);
        row->addStretch(1);
        m_layout->addWidget(notice);
        return;
    }
    if (!m_compact) {
        m_details = new ScratchpadTransformDetails(m_session, m_transforms, m_ai, false, this);
        m_details->onCopy = [this](const QString &text) { copy(text); };
        m_details->keyboardKeeper = [this]() -> QWidget * {
            if (m_transforms && m_transforms->isWorking())
                return m_progress;
            return m_field && m_field->isEnabled() && m_inputRow->isVisible() ? m_field : nullptr;
        };
        m_details->takeKeyboard = [this](Qt::FocusReason reason) { takeKeyboard(reason); };
        m_layout->addWidget(m_details);
        m_separator = new Separator(this);
        m_layout->addWidget(m_separator);
    }

    m_progress = new ScratchpadTransformProgress(this);
    auto *progressRow = new QWidget(this);
    auto *progressLayout = new QHBoxLayout(progressRow);
    // Only the sides: the row is the stop control's frame high, so the bar is lower while it works.
    progressLayout->setContentsMargins(12, 0, 12, 0);
    progressLayout->addWidget(m_progress);
    progressLayout->addStretch(1);
    connect(m_progress, &QAbstractButton::clicked, this, &ScratchpadTransformsBar::stop);
    m_layout->addWidget(progressRow);

    m_inputRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_inputRow);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(m_compact ? 4 : 8);
    if (m_compact) {
        auto *disclosure = new ScratchpadTransformsDisclosure(m_inputRow);
        connect(disclosure, &QAbstractButton::clicked, this, [this] { setShowsDetails(!m_showsDetails); });
        row->addWidget(disclosure, 0, Qt::AlignBottom);
        m_disclosure = disclosure;
    }
    // A rich text editor for its plain text: only it lays lines out on a line height of their own.
    m_field = new QTextEdit(m_inputRow);
    m_field->setAcceptRichText(false);
    m_field->setAccessibleName(tr("Follow up or ask a question"));
    m_field->setPlaceholderText(m_compact ? tr("Ask") : tr("Follow up or ask a question"));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setFont(fieldText().font());
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Past its lines it scrolls under the kit's thin bar, which keeps the row's width.
    QHScrollBar::attach(m_field);
    m_field->setTabChangesFocus(true);
    m_field->document()->setDocumentMargin(0);
    m_field->viewport()->setAutoFillBackground(false);
    // The field is padded 3 above and below its line boxes, but the editor lays each line's
    // letters at the top of its box: move the text (and the placeholder) down by the padding
    // and by the style's text shift, so that a line sits in the middle of its box, level with
    // the button beside it. (Through the style sheet: it would reset contents margins set on
    // the widget.)
    const int top = 3 + int(std::lround(fieldText().textShift()));
    m_field->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; padding-top: %1px; }").arg(top));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, QHColor::foregroundTertiary.resolve(AppAppearanceAnchor::appearanceOf(this)));
    m_field->setPalette(palette);
    setFieldText(m_transforms ? m_transforms->input() : QString());
    m_field->installEventFilter(this);
    connect(m_field, &QTextEdit::textChanged, this, [this] {
        if (m_transforms && m_field->toPlainText() != m_transforms->input())
            m_transforms->setInput(m_field->toPlainText());
        fitField();
    });
    row->addWidget(m_field, 1, Qt::AlignBottom);
    auto *trailing = new QHBoxLayout;
    trailing->setSpacing(6);
    if (!m_compact) {
        // On its style's line of 14, as the kit's label keeps it.
        auto *hint = new TokenLabel(tr("Press Enter or"), QHColor::foregroundTertiary, m_inputRow);
        hint->setTextStyle(smallText());
        // It reads on into the send button on screen; to a reader it is no label of its own.
        qhLeaveOutOfAccessibleTree(hint);
        trailing->addWidget(hint);
        m_hint = hint;
    }
    auto *send = new QHIconButton(QHIconName::arrowUp, tr("Send"),
                                  QHIconButtonStyle{QHIconButtonStyle::Variant::primary, QHIconButtonStyle::Size::sm, false, std::nullopt},
                                  m_inputRow);
    send->setIconSizeOverride(14);
    // A bolder arrow than the buttons around it.
    env::set(send, qhIconStroke, 2.5);
    // Sent by a click, the follow-up field keeps the keyboard for the next question.
    send->setFocusPolicy(Qt::TabFocus);
    connect(send, &QAbstractButton::clicked, this, &ScratchpadTransformsBar::submit);
    trailing->addWidget(send);
    m_send = send;
    row->addLayout(trailing);
    row->setAlignment(trailing, Qt::AlignBottom);
    m_layout->addWidget(m_inputRow);
    fitField();
    refresh();
}

void ScratchpadTransformsBar::fitField()
{
    if (!m_field)
        return;
    // One line in the compact bar, up to four otherwise; beyond that the field scrolls.
    const int maxLines = m_compact ? 1 : 4;
    int lines = 0;
    for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, maxLines);
    m_field->setFixedHeight(int(lines * fieldText().lineBoxHeight()) + 6);
}

void ScratchpadTransformsBar::setFieldText(const QString &text)
{
    m_field->setPlainText(text);
    // Every line on its box of 18. A line typed, broken or pasted takes the format of the line it comes
    // from, so only text put in whole needs this; not an edit, so no change is told and the undo
    // history stays as setting the text left it.
    const QSignalBlocker quiet(m_field);
    m_field->document()->setUndoRedoEnabled(false);
    QTextCursor cursor(m_field->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(fieldLineFormat());
    m_field->document()->setUndoRedoEnabled(true);
}

void ScratchpadTransformsBar::refresh()
{
    if (!m_transforms || !m_inputRow)
        return;
    const bool working = m_transforms->isWorking();
    const auto answer = m_transforms->answer();
    // A starting transform closes the popover; an answer arriving in the compact bar opens it.
    if (working && !m_wasWorking) {
        // The chip that started it goes with the popover: the keyboard goes to Stop, not nowhere.
        const QWidget *focused = QApplication::focusWidget();
        if (focused && m_popover && m_popover->isAncestorOf(focused)) {
            m_progress->parentWidget()->setVisible(true);
            m_progress->setFocus(handOverReason(focused));
        }
        setShowsDetails(false);
    }
    if (m_compact && answer && answer != m_lastAnswer)
        setShowsDetails(true);
    m_wasWorking = working;
    m_lastAnswer = answer;

    const bool readOnly = m_session && m_session->isReadOnly();
    m_field->setEnabled(!readOnly);
    // The field shows the model's input: an instruction carried out, or another note, clears it.
    if (m_field->toPlainText() != m_transforms->input()) {
        setFieldText(m_transforms->input());
        m_field->moveCursor(QTextCursor::End);
    }
    // The keyboard goes along before a row stands aside: from the field to Stop as a transform
    // starts, back to the field as it ends.
    QWidget *progressRow = m_progress->parentWidget();
    // A chip that started the transform takes the keyboard back from Stop itself, once enabled.
    if (!working && m_details && QApplication::focusWidget() == m_progress)
        m_details->rebuild();
    const QWidget *focused = QApplication::focusWidget();
    if (working && focused && m_inputRow->isVisible() && m_inputRow->isAncestorOf(focused)) {
        progressRow->setVisible(true);
        // Send pressed from the keyboard leaves Stop the keyboard's focus ring.
        m_progress->setFocus(handOverReason(focused));
    } else if (!working && focused == m_progress && m_field->isEnabled()) {
        m_inputRow->setVisible(true);
        m_field->setFocus(Qt::OtherFocusReason);
    }
    progressRow->setVisible(working);
    m_inputRow->setVisible(!working);
    m_send->setEnabled(m_transforms->canSubmit());
    if (auto *disclosure = static_cast<ScratchpadTransformsDisclosure *>(m_disclosure)) {
        const bool shows = answer || m_transforms->chips().state != ScratchpadTransformsModel::Chips::State::Hidden;
        disclosure->setVisible(shows);
        disclosure->setText(answer ? tr("Answer") : tr("Suggestions"));
        disclosure->setAccessibleName(disclosure->text());
        disclosure->setOpen(m_showsDetails);
        disclosure->updateGeometry();
        disclosure->update();
    }
}

void ScratchpadTransformsBar::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    if (!compact)
        setShowsDetails(false);
    build();
}

void ScratchpadTransformsBar::setShowsDetails(bool shows)
{
    if (shows == m_showsDetails && (shows == bool(m_popover)))
        return;
    m_showsDetails = shows;
    delete m_popover.data();
    if (shows && m_disclosure && window()) {
        auto *details = new ScratchpadTransformDetails(m_session, m_transforms, m_ai, true);
        details->onCopy = [this](const QString &text) { copy(text); };
        details->takeKeyboard = [self = QPointer<ScratchpadTransformsBar>(this)](Qt::FocusReason reason) {
            if (self)
                self->takeKeyboard(reason);
        };
        QPointer<ScratchpadTransformsBar> self(this);
        details->onChoose = [self] {
            if (self)
                QMetaObject::invokeMethod(self, [self] { if (self) self->setShowsDetails(false); }, Qt::QueuedConnection);
        };
        m_popover = new ScratchpadDisclosureLayer(window(), m_disclosure, details, [self] {
            if (self)
                self->setShowsDetails(false);
        });
    }
    if (auto *disclosure = static_cast<ScratchpadTransformsDisclosure *>(m_disclosure))
        disclosure->setOpen(shows);
}

void ScratchpadTransformsBar::takeKeyboard(Qt::FocusReason reason)
{
    // Stop while a transform runs, else the follow-up field; a note that may not change has no
    // field to type in, and the note takes the keyboard back.
    if (m_transforms && m_transforms->isWorking() && m_progress && !m_progress->parentWidget()->isHidden())
        m_progress->setFocus(reason);
    else if (m_field && m_field->isEnabled() && m_inputRow && !m_inputRow->isHidden())
        m_field->setFocus(reason);
    else if (focusNote)
        focusNote();
}

void ScratchpadTransformsBar::submit()
{
    if (m_transforms && m_transforms->canSubmit())
        m_transforms->submitInstruction(m_ai);
}

void ScratchpadTransformsBar::stop()
{
    if (m_transforms && m_transforms->isWorking())
        m_transforms->cancelTransform();
}

void ScratchpadTransformsBar::copy(const QString &text)
{
    if (m_copyText && m_copyText(text) && showNotice)
        showNotice(tr("Copied to clipboard"), false);
}

void ScratchpadTransformsBar::applyLook()
{
    // Texts drawn by Qt's own widgets take the look once the bar is in a window.
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    const auto set = [](QWidget *w, QPalette::ColorRole role, const QColor &colour) {
        if (!w || w->palette().color(role) == colour)
            return;
        QPalette palette = w->palette();
        palette.setColor(role, colour);
        w->setPalette(palette);
    };
    set(m_field, QPalette::PlaceholderText, QHColor::foregroundTertiary.resolve(look));
    set(m_field, QPalette::Text, QHColor::foreground.resolve(look));
    set(m_field, QPalette::Highlight, QHColor::rowSelected.resolve(look));
    set(m_field, QPalette::HighlightedText, QHColor::foreground.resolve(look));
}

void ScratchpadTransformsBar::paintEvent(QPaintEvent *event)
{
    applyLook();
    QWidget::paintEvent(event);
}

bool ScratchpadTransformsBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::Resize) {
        // Another width wraps the text into other lines: measured once the field has laid them
        // out again at its new width.
        QMetaObject::invokeMethod(this, &ScratchpadTransformsBar::fitField, Qt::QueuedConnection);
        return false;
    }
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (key->modifiers() & Qt::ShiftModifier) {
            m_field->textCursor().insertText(QStringLiteral("\n"));
            return true;
        }
        submit();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        if (m_transforms && m_transforms->isWorking())
            stop();
        else if (focusNote)
            focusNote();
        return true;
    }
    return false;
}

} // namespace qh

#include "ScratchpadTransformsBar.moc"
#include "moc_ScratchpadTransformsBar.cpp"
