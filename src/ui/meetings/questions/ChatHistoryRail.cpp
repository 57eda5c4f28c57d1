#include "ui/meetings/questions/ChatHistoryRail.h"

#include "ui/design/controls/QHFocusReasons.h"
#include "meetings/questions/MeetingAskSession.h"
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/overlays/QHContextMenuRegistry.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHFadePresence.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/overlays/QHMenuWindow.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/questions/ChatHistory.h"
#include "ui/meetings/questions/ChatRailButtons.h"
#include "ui/design/controls/TokenLabel.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qh {

namespace {

const QHTextStyle &titleStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 14, 550, false, {}}, 20, 0, false};
    return style;
}
const QHTextStyle &statusStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 14, 400, false, {}}, 20, 0, false};
    return style;
}
const QHTextStyle &groupStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 12, 600, false, {}}, 20, 0.9, true};
    return style;
}

constexpr int kRowHeight = 36; // 20 of text and 8 above and below

QString railText(const char *text)
{
    return QCoreApplication::translate("ChatHistoryRail", text);
}

// A row as assistive technologies see it: one button named by the chat's title and its status
// mark, selected while its chat is open, that opens the chat and offers Rename and Delete.
class ChatRowAccessible final : public QAccessibleWidget {
public:
    explicit ChatRowAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const auto *row = static_cast<const ChatHistoryRow *>(widget());
        // The mark is only drawn; an untitled chat is called what the row shows.
        QString name = row->shownTitle();
        if (row->state().isAnswering)
            name += QStringLiteral(", ") + railText("Answering");
        else if (row->state().isReady)
            name += QStringLiteral(", ") + railText("New response ready");
        return name;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const auto *row = static_cast<const ChatHistoryRow *>(widget());
        s.selectable = true;
        s.selected = row->state().isOpen;
        return s;
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction(), railText("Rename"), railText("Delete")} + QHContextMenuRegion::accessibleActionNames(widget())
            + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        auto *row = static_cast<ChatHistoryRow *>(widget());
        if (QHContextMenuRegion::doAccessibleAction(row, action))
            return;
        if (action == pressAction() && row->onOpen)
            row->onOpen();
        else if (action == railText("Rename") && row->onRename)
            row->onRename();
        else if (action == railText("Delete") && row->onDelete)
            row->onDelete();
        else
            QAccessibleWidget::doAction(action);
    }
};

void registerRowAccessible()
{
    static const bool registered = [] {
        registerControlAccessible("qh::ChatHistoryRow",
                                  [](QObject *o) -> QAccessibleInterface * { return new ChatRowAccessible(static_cast<QWidget *>(o)); });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

QChar brailleSpinnerFrame(const QDateTime &now, bool still)
{
    static constexpr char16_t frames[] = {0x280B, 0x2819, 0x2839, 0x2838, 0x283C, 0x2834, 0x2826, 0x2827, 0x2807, 0x280F};
    if (still)
        return QChar(frames[0]);
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    const qint64 tenths = qint64(std::trunc(double(reference.msecsTo(now)) / 100.0));
    return QChar(frames[((tenths % 10) + 10) % 10]);
}

ChatHistoryRow::ChatHistoryRow(const MeetingChatSummary &chat, Clock &clock, QWidget *parent)
    : QWidget(parent), m_chat(chat), m_clock(clock), m_hover(new QHHoverTracker(this, QHHoverMotion::Instant, clock)),
      m_actions(new QHIconButton(QHIconName::ellipsis, railText("Chat actions"),
                                 {QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::sm}, this)),
      m_field(new QLineEdit(this)),
      m_highlight(new QHAnimator(this, 0, clock)),
      m_ring(new QHAnimator(this, 0, clock)),
      m_actionsPresence(new QHFadePresence(m_actions, false, QHMotion::ease150(), QHReducedMotion::Fade, clock)),
      m_menu(new QHPopoverAnchor(m_actions, QHPopoverAlignment::Trailing, 160, {}))
{
    registerRowAccessible();
    for (QHAnimator *animator : {m_highlight, m_ring})
        connect(animator, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(chat.title);
    QHPointerModifier::attach(this);
    m_field->hide();
    m_field->setFrame(false);
    m_field->setFont(titleStyle().font());
    m_field->setAccessibleName(railText("Rename chat"));
    m_field->installEventFilter(this);
    m_actions->installEventFilter(this);
    connect(m_field, &QLineEdit::returnPressed, this, &ChatHistoryRow::commitRename);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this] { refresh(); });
    m_menu->setMenu([this] { return QHPopoverPresentation::Menu{menuItems(), 0, false, std::nullopt}; });
    // Open until the popover closes (a choice, Escape, a click elsewhere, a second press).
    connect(m_menu, &QHPopoverAnchor::presentedChanged, this, [this](bool presented) {
        if (presented != m_showsMenu)
            setShowsMenu(presented);
    });
    connect(m_actions, &QAbstractButton::clicked, this, [this] {
        if (QHOverlayHost::popoversOf(m_actions)) {
            m_menu->setPresented(!m_menu->isPresented());
            return;
        }
        // A row beneath no overlay host (drawn on its own) shows the menu in a window of its own.
        setShowsMenu(true);
        showMenuAt(m_actions->mapToGlobal(QPoint(m_actions->width() - 160, m_actions->height() + 4)));
    });
    // The right-click menu keeps the row highlighted while it is on screen (not its button).
    QHContextMenuRegion::attach(this, [this] { return menuItems(); }, [self = QPointer(this)](bool shown) {
        if (!self)
            return;
        self->m_showsContextMenu = shown;
        self->refresh();
    });
    refresh();
}

ChatHistoryRow::~ChatHistoryRow()
{
    // The menu closes while the row is still whole (its chat deleted elsewhere while it was open):
    // the row's button goes before the popover would tell the row.
    disconnect(m_menu, nullptr, this, nullptr);
    m_menu->setPresented(false);
}

void ChatHistoryRow::setChat(const MeetingChatSummary &chat)
{
    m_chat = chat;
    // The rail hands each row its chat again at every change of the list: told only when renamed.
    if (accessibleName() != chat.title)
        setAccessibleName(chat.title);
    update();
}

void ChatHistoryRow::setState(const State &state)
{
    if (m_state == state)
        return;
    const bool startsRename = state.isRenaming && !m_state.isRenaming;
    m_state = state;
    if (startsRename) {
        // The title's colour over the white field the row paints (the field's own base would
        // cover it), in the row's appearance.
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPalette palette = m_field->palette();
        palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
        palette.setColor(QPalette::Base, Qt::transparent);
        setSelectionColors(palette, look);
        m_field->setPalette(palette);
        m_field->setText(m_chat.title);
        m_renameEnded = false;
        m_field->show();
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
    } else if (!state.isRenaming) {
        // A field that goes while it holds the keyboard (Return, Escape) hands it back to its
        // own row; hidden with it, the keyboard would land on the next chat's row. What the row
        // had not ended goes with the field, uncommitted.
        if (m_field->hasFocus()) {
            m_renameEnded = true;
            setFocusPolicy(Qt::StrongFocus);
            setFocus(Qt::OtherFocusReason);
        }
        m_field->hide();
    }
    setFocusPolicy(state.isRenaming ? Qt::NoFocus : Qt::StrongFocus);
    scheduleSpinner();
    refresh();
    if (QAccessible::isActive()) {
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
}

QString ChatHistoryRow::shownTitle() const
{
    return m_chat.title.isEmpty() ? railText("Untitled chat") : m_chat.title;
}

bool ChatHistoryRow::isHighlighted() const
{
    return m_state.isOpen || m_hover->isHovered() || m_showsMenu || m_showsContextMenu || m_state.hasKeyboard;
}

bool ChatHistoryRow::showsTrailingControl() const
{
    // Tab goes on from the row to its button, which stays while it holds the keyboard.
    return m_hover->isHovered() || m_showsMenu || m_state.hasKeyboard || m_actions->hasFocus();
}

QList<QHMenuItem> ChatHistoryRow::menuItems()
{
    const QPointer<ChatHistoryRow> self(this);
    return {
        QHMenuItem{QHMenuItem::Action{QStringLiteral("rename"), railText("Rename"), QStringLiteral("lucide:pencil"), {}, std::nullopt,
                                      false, true,
                                      [self] {
                                          // After the menu's own action has finished.
                                          QTimer::singleShot(0, self, [self] {
                                              if (self && self->onRename)
                                                  self->onRename();
                                          });
                                      }}},
        QHMenuItem{QHMenuItem::Action{QStringLiteral("delete"), railText("Delete"), QStringLiteral("lucide:trash"), {}, std::nullopt,
                                      true, true,
                                      [self] {
                                          if (self && self->onDelete)
                                              self->onDelete();
                                      }}},
    };
}

void ChatHistoryRow::showMenuAt(const QPoint &global)
{
    // Open until the menu itself leaves the screen (a choice, Escape, a click elsewhere).
    const auto closed = [self = QPointer<ChatHistoryRow>(this)] {
        if (self)
            self->setShowsMenu(false);
    };
    if (QHContextMenuRegistry *registry = env::value(this, qhContextMenus); registry && registry->popovers()) {
        registry->showItemsAt(menuItems(), env::snapshot(this), window()->mapFromGlobal(global), closed);
        return;
    }
    QHMenuWindow::shared().show(menuItems(), global, closed);
    // No screen to show it on: the menu never opened.
    if (!QHMenuWindow::shared().isOpen())
        setShowsMenu(false);
}

void ChatHistoryRow::setShowsMenu(bool shows)
{
    m_showsMenu = shows;
    QHIconButtonStyle style = m_actions->buttonStyle();
    style.isActive = shows;
    m_actions->setButtonStyle(style);
    refresh();
}

void ChatHistoryRow::commitRename()
{
    if (m_renameEnded)
        return;
    m_renameEnded = true;
    if (onCommitRename)
        onCommitRename(chatRenameResult(m_field->text(), m_chat.title));
}

void ChatHistoryRow::giveUpRename()
{
    if (m_renameEnded)
        return;
    m_renameEnded = true;
    if (onCommitRename)
        onCommitRename(std::nullopt);
}

bool ChatHistoryRow::eventFilter(QObject *watched, QEvent *event)
{
    // The button goes once the keyboard has left it, not while its focus is still being handed on.
    if (watched == m_actions && event->type() == QEvent::FocusIn)
        refresh();
    if (watched == m_actions && event->type() == QEvent::FocusOut)
        QMetaObject::invokeMethod(this, &ChatHistoryRow::refresh, Qt::QueuedConnection);
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            giveUpRename();
            return true;
        }
        // Focus that leaves for another window or a popup comes back to the field: the rename
        // goes on with its text (half a title is not the chat's new name).
        if (event->type() == QEvent::FocusOut && m_field->isVisible()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (!qhFocusLeavesForAWhile(reason))
                commitRename();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatHistoryRow::refresh()
{
    // The highlight and the focus ring fade in and out with the highlight; the "Chat actions"
    // button with its own visibility. A row not on screen takes its look at once.
    const bool seen = isVisible();
    const bool highlighted = isHighlighted();
    const double ring = m_state.hasKeyboard ? 1 : 0;
    if (seen && highlighted != m_shownHighlighted) {
        m_highlight->animateTo(highlighted ? 1 : 0, QHMotion::ease150(), QHReducedMotion::Fade);
        m_ring->animateTo(ring, QHMotion::ease150(), QHReducedMotion::Fade);
    } else {
        if (!seen)
            m_highlight->setValue(highlighted ? 1 : 0);
        if (m_ring->target() != ring)
            m_ring->setValue(ring);
    }
    m_shownHighlighted = highlighted;
    m_actionsPresence->setShown(!m_state.isRenaming && showsTrailingControl(), !m_state.isRenaming);
    update();
}

void ChatHistoryRow::scheduleSpinner()
{
    m_spinner.reset();
    if (!m_state.isAnswering)
        return;
    m_spinner = m_clock.callAfter(std::chrono::milliseconds(100), this, [this] {
        update();
        scheduleSpinner();
    });
}

QSize ChatHistoryRow::sizeHint() const
{
    return {224, kRowHeight};
}

void ChatHistoryRow::resizeEvent(QResizeEvent *)
{
    const QSize button = m_actions->sizeHint();
    m_actions->setGeometry(width() - 10 - button.width(), (height() - button.height()) / 2, button.width(), button.height());
    m_field->setGeometry(rect().adjusted(6 + 4, 6 + 1, -6 - 4, -6 - 1));
}

void ChatHistoryRow::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (m_state.isRenaming) {
        const QRectF field = box.adjusted(6, 6, -6, -6);
        painter.fillPath(QHShapeTokens::roundedRect(field, 4), QHColor::shadeWhite.resolve(look));
        painter.setPen(QPen(QHColor::border.resolve(look), 1));
        painter.drawPath(QHShapeTokens::roundedRect(field.adjusted(0.5, 0.5, -0.5, -0.5), 3.5));
        return;
    }
    if (const double highlight = std::clamp(m_highlight->value(), 0.0, 1.0); highlight > 0) {
        QColor fill = QHColor::mutedHover.resolve(look);
        fill.setAlphaF(fill.alphaF() * highlight);
        painter.fillPath(QHShapeTokens::roundedRect(box, 8), fill);
    }
    if (const double ring = std::clamp(m_ring->value(), 0.0, 1.0); ring > 0) {
        QColor line = QHColor::ring.resolve(look);
        line.setAlphaF(line.alphaF() * ring);
        painter.setPen(QPen(line, 2));
        painter.drawPath(QHShapeTokens::roundedRect(box.adjusted(2, 2, -2, -2), 6));
    }

    const bool trailing = showsTrailingControl();
    // The status mark sits at the trailing end, moved in by the button while it shows.
    double markWidth = 0;
    const double markRight = box.right() - 10 - (trailing ? 28 : 0);
    if (m_state.isAnswering) {
        const QFont font = statusStyle().font();
        const QString frame(brailleSpinnerFrame(m_clock.wallNow(),
                                                env::value(this, qhReduceMotion) || env::value(this, qhStaticRendering)));
        markWidth = QFontMetricsF(font).horizontalAdvance(frame);
        painter.setFont(font);
        painter.setPen(QHColor::foregroundTertiary.resolve(look));
        painter.drawText(QRectF(markRight - markWidth, box.top() - 1, markWidth, box.height()), Qt::AlignCenter, frame);
    } else if (m_state.isReady) {
        markWidth = 8;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QHColor::success.resolve(look));
        painter.drawEllipse(QRectF(markRight - 8, box.center().y() - 4, 8, 8));
    }

    // The title runs on past its space and fades out over its last 16; while the button shows,
    // over 24, and the last 40 of its space stay empty, beside a mark as well.
    const double left = box.left() + 10;
    const double right = (markWidth > 0 ? markRight - markWidth - 10 : box.right() - 10) - (trailing ? 40 : 0);
    const QRectF space(left, box.top(), std::max(0.0, right - left), box.height());
    const QFont font = titleStyle().font();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(shownTitle());
    QImage text((space.size() * devicePixelRatioF()).toSize(), QImage::Format_ARGB32_Premultiplied);
    text.setDevicePixelRatio(devicePixelRatioF());
    text.fill(Qt::transparent);
    {
        QPainter p(&text);
        p.setFont(font);
        p.setPen(QHColor::foreground.resolve(look));
        p.drawText(QRectF(0, 0, std::max(textWidth, space.width()) + 1, space.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle());
        if (textWidth > space.width()) {
            const double fade = trailing ? 24 : 16;
            QLinearGradient gradient(space.width() - fade, 0, space.width(), 0);
            gradient.setColorAt(0, Qt::black);
            gradient.setColorAt(1, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(QRectF(space.width() - fade, 0, fade, space.height()), gradient);
        }
    }
    painter.drawImage(space.topLeft(), text);
}

void ChatHistoryRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_state.isRenaming && onOpen)
        onOpen();
}

void ChatHistoryRow::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_state.isRenaming) {
        if (onOpen)
            onOpen();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

ChatHistoryRail::ChatHistoryRail(MeetingAskSession &session, Clock &clock, QTimeZone zone, QWidget *parent)
    : QWidget(parent), m_session(session), m_clock(clock), m_zone(std::move(zone)),
      m_list(new QWidget), m_listLayout(new QVBoxLayout(m_list)), m_scroll(new QScrollArea(this)), m_status(new TokenLabel(QString(), QHColor::neutral500))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 0);
    column->setSpacing(20);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto *back = new RailBackButton(railText("Back"), clock, this);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (onBack)
            onBack();
    });
    auto *newChat = new RailNewChatButton(railText("New chat"), clock, this);
    connect(newChat, &QAbstractButton::clicked, this, [this] { m_session.startNewChat(); });
    header->addWidget(back);
    header->addSpacing(8);
    header->addStretch(1);
    header->addWidget(newChat);
    column->addLayout(header);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_list);
    // After setWidget, which turns the list's own fill on: the rail's colour shows through.
    m_list->setAutoFillBackground(false);
    m_scroll->setAccessibleName(railText("Chat history"));
    m_listLayout->setContentsMargins(0, 0, 0, 24);
    m_listLayout->setSpacing(0);
    m_status->setTextStyle(statusStyle());
    m_status->setTextFormat(Qt::PlainText);
    m_status->setContentsMargins(10, 12, 10, 12);
    m_listLayout->addWidget(m_status);
    m_listLayout->addStretch(1);
    column->addWidget(m_scroll, 1);

    for (auto signal : {&MeetingAskSession::chatsChanged, &MeetingAskSession::meetingChatsChanged,
                        &MeetingAskSession::pendingWritesChanged, &MeetingAskSession::chatIDChanged,
                        &MeetingAskSession::answeringChatsChanged, &MeetingAskSession::readyChatsChanged,
                        &MeetingAskSession::hasLoadedChatsChanged, &MeetingAskSession::turnsChanged})
        connect(&m_session, signal, this, &ChatHistoryRail::refresh);
    refresh();
}

QString ChatHistoryRail::statusMessage() const
{
    if (!m_session.hasLoadedChats())
        return railText("Loading chats…");
    if (m_shown.empty())
        return railText("No chats yet");
    return {};
}

QStringList ChatHistoryRail::sectionTitles() const
{
    QStringList titles;
    for (const ChatHistorySection &section : chatHistorySections(m_shown, m_clock.wallNow(), m_zone))
        titles.push_back(section.group.title());
    return titles;
}

void ChatHistoryRail::refresh()
{
    m_shown = m_session.historyChats();
    const auto sections = chatHistorySections(m_shown, m_clock.wallNow(), m_zone);
    const auto stateOf = [this](const MeetingChatSummary &chat) {
        const bool library = !chat.meetingID;
        return ChatHistoryRow::State{library && m_session.chatID() == chat.id, library && m_session.isAnswering(chat.id),
                                     m_session.readyChats().contains(chat.id), m_renaming == chat.id,
                                     m_keyboardFocus && m_focused == chat.id};
    };
    // Each piece of a streaming answer publishes the turns: the list is made again only when
    // what it shows changed, not under a reader resting on one of its headings.
    decltype(m_built)::value_type built{statusMessage(), {}};
    for (const ChatHistorySection &section : sections)
        for (const MeetingChatSummary &chat : section.chats)
            built.second.emplace_back(section.group.title(), chat, stateOf(chat));
    if (m_built == built)
        return;
    m_built = built;
    m_status->setText(built.first);
    m_status->setVisible(!m_status->text().isEmpty());

    qDeleteAll(m_decorations);
    m_decorations.clear();
    while (m_listLayout->count() > 1) {
        QLayoutItem *item = m_listLayout->takeAt(1);
        delete item;
    }
    QHash<QUuid, ChatHistoryRow *> kept;
    bool first = true;
    for (const ChatHistorySection &section : sections) {
        // 8 between the status message and the sections and between sections, 2 between rows.
        if (!first || !m_status->text().isEmpty())
            m_listLayout->addSpacing(8);
        auto *title = new TokenLabel(section.group.title().toUpper(), QHColor::foregroundTertiary, m_list);
        title->setTextStyle(groupStyle());
        title->setContentsMargins(10, first ? 4 : 12, 10, 4);
        title->setHeading(true);
        m_listLayout->addWidget(title);
        m_decorations.push_back(title);
        first = false;
        bool firstRow = true;
        for (const MeetingChatSummary &chat : section.chats) {
            ChatHistoryRow *row = m_rows.take(chat.id);
            if (!row) {
                row = new ChatHistoryRow(chat, m_clock, m_list);
                row->installEventFilter(this);
                row->actionsButton()->installEventFilter(this);
            }
            row->setChat(chat);
            row->onOpen = [this, chat] {
                if (onOpen)
                    onOpen(chat);
            };
            row->onRename = [this, chat] { beginRename(chat); };
            row->onCommitRename = [this, chat](std::optional<QString> title) { commitRename(chat, title); };
            row->onDelete = [this, chat] {
                if (onDelete)
                    onDelete(chat);
            };
            row->setState(stateOf(chat));
            if (!std::exchange(firstRow, false))
                m_listLayout->addSpacing(2);
            m_listLayout->addWidget(row);
            kept.insert(chat.id, row);
        }
    }
    m_listLayout->addStretch(1);
    qDeleteAll(m_rows);
    m_rows = kept;
    if (m_focused && !m_rows.contains(*m_focused))
        m_focused.reset();
    // A row that took the focus while it was being placed (its rename ended) was out of the
    // rows then: it takes its look now.
    if (m_focused)
        if (ChatHistoryRow *row = m_rows.value(*m_focused); row && row->state().hasKeyboard != m_keyboardFocus) {
            ChatHistoryRow::State state = row->state();
            state.hasKeyboard = m_keyboardFocus;
            row->setState(state);
        }
}

void ChatHistoryRail::setFocusedChat(std::optional<QUuid> id)
{
    m_focused = id;
    m_keyboardFocus = true;
    if (id)
        if (ChatHistoryRow *row = m_rows.value(*id)) {
            row->setFocus(Qt::TabFocusReason);
            m_scroll->ensureWidgetVisible(row, 0, 8);
        }
    for (ChatHistoryRow *row : std::as_const(m_rows)) {
        ChatHistoryRow::State state = row->state();
        state.hasKeyboard = m_keyboardFocus && m_focused == row->chat().id;
        row->setState(state);
    }
}

void ChatHistoryRail::beginRename(const MeetingChatSummary &chat)
{
    m_renaming = chat.id;
    // The new field takes the keyboard before the old one goes, so the focus stays in the rail.
    if (ChatHistoryRow *row = m_rows.value(chat.id)) {
        ChatHistoryRow::State state = row->state();
        state.isRenaming = true;
        row->setState(state);
    }
    refresh();
}

void ChatHistoryRail::commitRename(const MeetingChatSummary &chat, const std::optional<QString> &title)
{
    // The row that lets go of a rename moved to another chat ends its own, not the new one.
    if (m_renaming == chat.id)
        m_renaming.reset();
    // Deferred: the row that asked is still on the stack.
    QTimer::singleShot(0, this, [this] { refresh(); });
    if (!title)
        return;
    [](QPointer<MeetingAskSession> session, MeetingChatSummary chat, QString title) -> QCoro::Task<void> {
        if (session)
            co_await session->renameChat(chat, title);
    }(&m_session, chat, *title);
}

bool ChatHistoryRail::handleKey(int key)
{
    std::optional<QUuid> next;
    const bool renaming = m_renaming.has_value();
    switch (key) {
    case Qt::Key_Down:
        next = ChatHistoryKeys::move(m_shown, m_focused, +1, renaming);
        break;
    case Qt::Key_Up:
        next = ChatHistoryKeys::move(m_shown, m_focused, -1, renaming);
        break;
    case Qt::Key_Home:
        next = ChatHistoryKeys::home(m_shown, renaming);
        break;
    case Qt::Key_End:
        next = ChatHistoryKeys::end(m_shown, renaming);
        break;
    default:
        return false;
    }
    if (!next)
        return false;
    setFocusedChat(next);
    return true;
}

std::optional<bool> ChatHistoryRail::byKeyboard(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::MouseFocusReason:
        return false;
    default:
        return std::nullopt;
    }
}

bool ChatHistoryRail::eventFilter(QObject *watched, QEvent *event)
{
    auto *row = qobject_cast<ChatHistoryRow *>(watched);
    if (row && event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)->key()))
        return true;
    // A row's "Chat actions" button tells how the keyboard came there too: a rename begun from
    // its menu hands the focus back to the row when it ends.
    if (!row && event->type() == QEvent::FocusIn)
        if (const std::optional<bool> keyboard = byKeyboard(static_cast<QFocusEvent *>(event)->reason()))
            m_keyboardFocus = *keyboard;
    if (row && event->type() == QEvent::FocusIn && m_focused != row->chat().id) {
        const std::optional<bool> keyboard = byKeyboard(static_cast<QFocusEvent *>(event)->reason());
        if (keyboard.value_or(m_keyboardFocus)) {
            setFocusedChat(row->chat().id);
        } else {
            // A click focuses the row without its ring: the arrows go on from it. The focus
            // coming back to it (a menu closed, the window active again, a rename ended) keeps
            // the look it had.
            const std::optional<QUuid> was = m_focused;
            m_focused = row->chat().id;
            m_keyboardFocus = false;
            if (was)
                if (ChatHistoryRow *left = m_rows.value(*was)) {
                    ChatHistoryRow::State state = left->state();
                    state.hasKeyboard = false;
                    left->setState(state);
                }
        }
    }
    if (row && event->type() == QEvent::FocusOut && m_focused == row->chat().id) {
        m_focused.reset();
        ChatHistoryRow::State state = row->state();
        state.hasKeyboard = false;
        row->setState(state);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qh

#include "moc_ChatHistoryRail.cpp"
