#pragma once

#include "core/Clock.h"
#include "meetings/questions/MeetingChat.h"
#include "ui/design/overlays/QHMenuItem.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace qh {

class MeetingAskSession;
class QHAnimator;
class QHFadePresence;
class QHHoverTracker;
class QHIconButton;
class QHPopoverAnchor;
class TokenLabel;

// The braille spinner of a chat whose answer is still coming: ten frames a second on a grid
// fixed to the wall clock; the first frame, still, under reduced motion or static rendering.
QChar brailleSpinnerFrame(const QDateTime &now, bool still);

// One chat of the rail: its title (fading out at the trailing edge instead of an ellipsis), the
// answering or ready mark, and "Chat actions" on hover or focus; the rename field in its place
// while renaming. The rail decides everything it shows; the row reports what the user did.
class ChatHistoryRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatHistoryRow)
public:
    struct State {
        bool isOpen = false;
        bool isAnswering = false;
        bool isReady = false;
        bool isRenaming = false;
        bool hasKeyboard = false;
        bool operator==(const State &) const = default;
    };

    ChatHistoryRow(const MeetingChatSummary &chat, Clock &clock, QWidget *parent = nullptr);
    ~ChatHistoryRow() override;

    const MeetingChatSummary &chat() const { return m_chat; }
    void setChat(const MeetingChatSummary &chat);
    const State &state() const { return m_state; }
    void setState(const State &state);
    QString shownTitle() const;
    bool isHighlighted() const;
    bool showsTrailingControl() const;
    // The "Chat actions" menu, the right-click menu: open until the menu leaves the screen.
    bool showsMenu() const { return m_showsMenu; }
    bool showsContextMenu() const { return m_showsContextMenu; }
    QLineEdit *renameField() const { return m_field; }
    QHIconButton *actionsButton() const { return m_actions; }
    QList<QHMenuItem> menuItems();

    std::function<void()> onOpen;
    std::function<void()> onRename;
    std::function<void(std::optional<QString>)> onCommitRename;
    std::function<void()> onDelete;

    // Ends the rename with the field's text (Return, focus leaving) or without (Escape); once.
    void commitRename();
    void giveUpRename();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void showMenuAt(const QPoint &global);
    void setShowsMenu(bool shows);
    void scheduleSpinner();

    MeetingChatSummary m_chat;
    Clock &m_clock;
    State m_state;
    QHHoverTracker *m_hover;
    QHIconButton *m_actions;
    QLineEdit *m_field;
    QHAnimator *m_highlight;
    QHAnimator *m_ring;
    QHFadePresence *m_actionsPresence;
    // "Chat actions" hangs its menu off the button.
    QHPopoverAnchor *m_menu;
    bool m_shownHighlighted = false;
    bool m_showsMenu = false;
    bool m_showsContextMenu = false;
    bool m_renameEnded = true;
    std::shared_ptr<void> m_spinner;
};

// The column of earlier chats beside the questions page: back and "New chat", then the chats by
// age, newest first, walked with the arrow keys, Home and End. It stores nothing: opening and
// deleting go to the page, renaming and new chats to the session. Main thread.
class ChatHistoryRail final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatHistoryRail)
public:
    ChatHistoryRail(MeetingAskSession &session, Clock &clock, QTimeZone zone = QTimeZone::systemTimeZone(),
                    QWidget *parent = nullptr);

    std::function<void(const MeetingChatSummary &)> onOpen;
    std::function<void(const MeetingChatSummary &)> onDelete;
    // The back button: the page goes back in the meetings navigation.
    std::function<void()> onBack;

    std::optional<QUuid> renaming() const { return m_renaming; }
    std::optional<QUuid> focusedChat() const { return m_focused; }
    void setFocusedChat(std::optional<QUuid> id);
    // Whether a focus that arrives for this reason came with the keyboard (Tab, a shortcut) or
    // a click; none for a focus that comes back (a menu closed, the window active again).
    static std::optional<bool> byKeyboard(Qt::FocusReason reason);
    ChatHistoryRow *row(const QUuid &id) const { return m_rows.value(id); }
    QStringList sectionTitles() const;
    QString statusMessage() const;
    void beginRename(const MeetingChatSummary &chat);
    void commitRename(const MeetingChatSummary &chat, const std::optional<QString> &title);
    // Handles a key of the chat list; false when it is not the list's.
    bool handleKey(int key);
    void refresh();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;

    MeetingAskSession &m_session;
    Clock &m_clock;
    QTimeZone m_zone;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QScrollArea *m_scroll;
    QHash<QUuid, ChatHistoryRow *> m_rows;
    QList<QWidget *> m_decorations;
    TokenLabel *m_status;
    std::optional<QUuid> m_renaming;
    std::optional<QUuid> m_focused;
    // Whether the keyboard brought the focus to m_focused: a click leaves no focus ring.
    bool m_keyboardFocus = true;
    std::vector<MeetingChatSummary> m_shown;
    // What the list was last built from: its message and, per chat, its group's title, the
    // chat and its row's marks. A publish that changes none of it leaves the list as it is.
    std::optional<std::pair<QString, std::vector<std::tuple<QString, MeetingChatSummary, ChatHistoryRow::State>>>> m_built;
};

} // namespace qh
