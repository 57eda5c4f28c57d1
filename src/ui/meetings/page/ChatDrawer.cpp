/*
 * Draws the grab strip and the resizable conversation panel beneath it. The strip turns pointer
 * movement into a vertical distance measured from the press; the panel turns that distance into a
 * wanted height, lays itself out again and announces the new value. One private refresh brings the
 * empty text, the Clear button, the scroll area's height and the follow key in line with the
 * session, and it runs after each height change and on the session's turn and answering signals.
 * Name and citation lookups stay with the panel and are reached through forwarding callbacks given
 * to the conversation.
 */
#include "ui/meetings/page/ChatDrawer.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/TooltipModifier.h"
#include "meetings/questions/MeetingAskSession.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/pagekit/PageText.h"
#include "ui/meetings/kit/MeetingScrollFollowing.h"
#include "ui/meetings/page/MeetingPageText.h"
#include "ui/meetings/questions/MeetingAskConversation.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {

ChatDrawerHandle::ChatDrawerHandle(QWidget *parent, const Clock &clock)
    : QWidget(parent), m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150, clock))
{
    setFixedHeight(14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::SizeVerCursor);
    setMouseTracking(true);
    qhLeaveOutOfAccessibleTree(this);
    connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
}

bool ChatDrawerHandle::isHovered() const
{
    return m_hover->isHovered();
}

void ChatDrawerHandle::setHovered(bool hovered)
{
    m_hover->setHovered(hovered);
    update();
}

// A drag skips the eased hover progress and takes full strength, so the capsule is dark from the
// press on. Otherwise progress 0.5 gives the even mix of the two greys; the clamp keeps the mix
// between them.
QColor ChatDrawerHandle::capsuleColor(QHAppearance look) const
{
    const double strength = isDragging() ? 1.0 : std::clamp(m_hover->progress(), 0.0, 1.0);
    return mixColors(QHColor::neutral300.resolve(look), QHColor::neutral500.resolve(look), strength);
}

void ChatDrawerHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the capsule in the strip: at a width of 300 it starts at x = 130, and in the
    // 14-pixel height at y = 5.
    const QRectF capsule((width() - 40) / 2.0, (height() - 4) / 2.0, 40, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(capsuleColor(AppAppearanceAnchor::appearanceOf(this)));
    p.drawRoundedRect(capsule, 2, 2);
}

void ChatDrawerHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Global coordinates: the strip itself moves as the drawer grows under the pointer.
    m_pressY = event->globalPosition().y();
    m_moved = false;
    update();
}

void ChatDrawerHandle::mouseMoveEvent(QMouseEvent *event)
{
    // A stored press position is what makes a drag. Mouse tracking also delivers moves with no
    // button down, and those must not resize anything.
    if (!m_pressY)
        return QWidget::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (the desktop took the pointer mid-drag): the drag is over,
        // and a pointer passing over the strip only hovers.
        m_pressY.reset();
        setHovered(rect().contains(event->position().toPoint()));
        Q_EMIT dragEnded();
        return QWidget::mouseMoveEvent(event);
    }
    // This is the whole distance since the press, not the step since the last move, so the
    // receiver must apply it to the height the drag began with and never add it up.
    const double translation = event->globalPosition().y() - *m_pressY;
    // Less than a pixel of travel is ignored only until the first real move. After that each value
    // is passed on, including 0, so dragging back to the start restores the starting height.
    if (!m_moved && std::abs(translation) < 1)
        return;
    m_moved = true;
    Q_EMIT dragged(translation);
}

// The end is signalled even when the pointer never moved. Hover is worked out again from the
// release point, since the pointer may have left the strip during the drag.
void ChatDrawerHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressY || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressY.reset();
    setHovered(rect().contains(event->position().toPoint()));
    Q_EMIT dragEnded();
}

ChatDrawer::ChatDrawer(std::shared_ptr<MeetingAskSession> session, Pasteboard &clipboard, MeetingAskPresentation::NameLookup nameLookup,
                       LineLookup lineLookup, QWidget *parent, const Clock &clock)
    : QWidget(parent), name(std::move(nameLookup)), line(std::move(lineLookup)), m_session(std::move(session))
{
    Q_ASSERT(m_session);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);

    m_handle = new ChatDrawerHandle(this, clock);
    column->addWidget(m_handle);
    connect(m_handle, &ChatDrawerHandle::dragged, this, &ChatDrawer::dragBy);
    connect(m_handle, &ChatDrawerHandle::dragEnded, this, &ChatDrawer::endDrag);

    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 8);
    row->setSpacing(4);
    static const QHTextStyle title{QHFontSpec{QHFontFamily::figtree, 15, 600, false, {}}, 20};
    auto *chatTitle = new PageText(pageTr("Chat"), title, QHColor::foreground, Qt::AlignLeft | Qt::AlignVCenter, header);
    row->addWidget(chatTitle, 1, Qt::AlignVCenter);
    m_clear = new QHButton(pageTr("Clear"), QHButtonStyle{QHButtonStyle::Variant::ghost, QHButtonStyle::Size::xs}, header);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_session->clear(); });
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    m_minimize = new QHIconButton(QHIconName::minus, pageTr("Minimize"),
                                  QHIconButtonStyle{QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::sm}, header);
    TooltipModifier::attach(m_minimize, {pageTr("Minimize"), std::nullopt});
    connect(m_minimize, &QAbstractButton::clicked, this, [this] {
        if (onMinimize)
            onMinimize();
    });
    row->addWidget(m_minimize, 0, Qt::AlignVCenter);
    // The divider lies along the header's bottom edge, over its padding, and follows its size.
    new QHTabsHairline(header);
    column->addWidget(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    static const QHTextStyle emptyStyle{QHFontSpec{QHFontFamily::figtree, 15, 400, false, {}}, 20};
    // 32 above the words, which are centred across the conversation's width; the text draws
    // from its own top, so the gap is its box's.
    auto *emptyBox = new QWidget(content);
    auto *emptyColumn = new QVBoxLayout(emptyBox);
    emptyColumn->setContentsMargins(0, 32, 0, 0);
    m_empty = new PageText(pageTr("Questions about this meeting and their answers appear here."), emptyStyle,
                           QHColor::foregroundTertiary, Qt::AlignHCenter, emptyBox);
    emptyColumn->addWidget(m_empty);
    contentColumn->addWidget(emptyBox);
    m_chat = new MeetingAskConversation(*m_session, MeetingAskConversation::Layout::compact, clipboard, content);
    m_chat->setContentsMargins(16, 12, 8, 12);
    // Both lookups are read from the drawer's members at call time, so replacing one takes effect
    // the next time the answers are drawn. An empty function resolves to nothing instead of being
    // called.
    m_chat->name = [this](const MeetingAskRequestBody::SpeakerRef &ref) -> std::optional<QString> {
        return name ? name(ref) : std::nullopt;
    };
    m_chat->line = [this](const LineRef &ref) -> std::optional<MeetingAskCitedLine> { return line ? line(ref) : std::nullopt; };
    m_chat->onCopied = [] {};
    m_chat->onCite = [this](const LineRef &ref) {
        if (onCite)
            onCite(ref);
    };
    // The conversation drew its turns when built, before it had the lookups.
    m_chat->refresh();
    contentColumn->addWidget(m_chat);
    // The content is stretched to at least the viewport's height; this takes up the spare room so
    // that a short chat stays at the top.
    contentColumn->addStretch(1);
    auto *end = new QWidget(content);
    end->setObjectName(QStringLiteral("end"));
    end->setFixedHeight(1);
    contentColumn->addWidget(end);
    m_scroll->setWidget(content);
    // Must follow setWidget, which turns background filling on for the widget it is given.
    content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    QHScrollBar::attach(m_scroll);
    m_following = new MeetingScrollFollowing(m_scroll, [](const QString &) { return nullptr; }, m_scroll);
    column->addWidget(m_scroll);

    connect(m_session.get(), &MeetingAskSession::turnsChanged, this, &ChatDrawer::refresh);
    connect(m_session.get(), &MeetingAskSession::answeringChatsChanged, this, &ChatDrawer::refresh);
    refresh();
}

ChatDrawer::~ChatDrawer() = default;

// The minimum wins over a smaller maximum. From 320 with a maximum of 500, a translation of -50
// gives 370 and +200 gives 160; with a maximum of 100 the result is 160.
double ChatDrawer::draggedHeight(double start, double translation, double maxHeight)
{
    return std::min(std::max(start - translation, kMinHeight), std::max(maxHeight, kMinHeight));
}

// Only cuts: a wanted 600 under a maximum of 400 shows 400, while a wanted height below the
// minimum is not raised.
double ChatDrawer::shownHeight(double height, double maxHeight) { return std::min(height, std::max(maxHeight, kMinHeight)); }

// Keeps the value as given and emits nothing; heightChanged is for drags alone. The limit is
// applied when drawing, so a wanted height that was cut comes back once the maximum grows.
void ChatDrawer::setHeight(double height)
{
    m_height = height;
    refresh();
}

void ChatDrawer::setMaxHeight(double maxHeight)
{
    m_maxHeight = maxHeight;
    refresh();
}

void ChatDrawer::reset()
{
    m_dragStart.reset();
    m_handle->setHovered(false);
    // The chat too comes back as a view shown afresh: at its newest turn, following it.
    m_following->appear();
}

void ChatDrawer::lookupsChanged() { m_chat->refresh(); }

// The first step of a drag records the current height, and later steps measure from that same
// value. A step that leaves the height unchanged, such as pulling on past a limit, neither lays
// out nor signals. Layout is refreshed before the signal, so listeners find the new size in place.
void ChatDrawer::dragBy(double translation)
{
    const double start = m_dragStart.value_or(m_height);
    m_dragStart = start;
    const double next = draggedHeight(start, translation, m_maxHeight);
    if (next == m_height)
        return;
    m_height = next;
    refresh();
    Q_EMIT heightChanged(m_height);
}

void ChatDrawer::endDrag() { m_dragStart.reset(); }

// Asks whether the box itself was hidden, not whether it is visible on screen, so the answer also
// holds while the drawer is not shown.
bool ChatDrawer::showsEmptyText() const { return !m_empty->parentWidget()->isHidden(); }

int ChatDrawer::conversationHeight() const { return m_scroll->height(); }

void ChatDrawer::refresh()
{
    const auto &turns = m_session->turns();
    // The enclosing box is hidden rather than the text, so its 32-pixel top margin goes too.
    m_empty->parentWidget()->setVisible(turns.empty());
    m_chat->setVisible(!turns.empty());
    m_clear->setEnabled(!m_session->isAnswering());
    m_scroll->setFixedHeight(qRound(shownHeight(m_height, m_maxHeight)));
    // The key is the last turn's id, so it changes when another turn becomes the newest, and there
    // is none for an empty chat.
    m_following->setResetKey(turns.empty() ? std::nullopt : std::optional<QString>(turns.back().id.toString(QUuid::WithoutBraces)));
    updateGeometry();
}

} // namespace qh

#include "moc_ChatDrawer.cpp"
