#pragma once

#include "core/Clock.h"
#include "meetings/questions/MeetingAskSkill.h"
#include "meetings/store/MeetingStore.h"

#include <QAbstractButton>
#include <QLocale>
#include <QPointer>
#include <QTimeZone>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QUndoStack;

namespace qh {

class AskComposer;
class QHDialogCenter;
class ChatHistoryRail;
class MeetingAskConversation;
class MeetingAskSession;
class MeetingPreferences;
class MeetingScrollFollowing;
class MeetingSkillCatalog;
class MeetingsLibrary;
class MeetingsNavigator;
class Pasteboard;
class QHChip;
class ToastCenter;
struct MeetingChatSummary;

// What the questions page works with beyond its session. Every member may be left empty: the
// page then does without (no toasts, no undo, no navigation).
struct AskPageServices {
    QPointer<MeetingsNavigator> navigator;
    QPointer<MeetingsLibrary> library;     // the meetings, for cited lines and the rail's reload
    QPointer<MeetingSkillCatalog> skills;
    QPointer<MeetingPreferences> preferences; // "AI notes"; none counts as on
    QPointer<ToastCenter> toasts;
    QPointer<QUndoStack> undo;             // the window's undo stack
    // These three replace what the navigator does (for hosts without one): open a meeting's
    // Transcript tab at a line, go back, hand a meeting's chat to its page.
    std::function<void(const QUuid &meeting, const QString &utteranceID)> openLine;
    std::function<void()> goBack;
    std::function<void(const QUuid &meeting)> setPendingChat;
    // Presents the skill gallery (browse, or a new skill); a skill the user chooses there goes to
    // `use`, and the composer is told when the gallery has closed.
    std::function<void(bool newSkill, std::function<void(const MeetingAskSkill &)> use, std::function<void()> closed)> openGallery;
    Clock *clock = nullptr;
    QLocale locale = QLocale();
    QTimeZone zone = QTimeZone::systemTimeZone();
};

// The page where the user asks about all meetings: the chats rail at the side, and either the
// empty state (drawing, heading, three suggestion skills) or the open chat's conversation, with
// the composer under it. It keeps only view state; the session holds and streams everything.
// A chat about one meeting opens on that meeting's page; a citation opens the meeting's
// transcript at the cited line; a deleted chat can be restored from its toast or Ctrl+Z.
// Main thread.
class AskPageView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AskPageView)
public:
    // An answer's Copy goes to `clipboard` (the application's, which ends a dictation's loan
    // first); it outlives the page.
    AskPageView(MeetingAskSession &session, std::optional<QUuid> chatID, AskPageServices services, Pasteboard &clipboard,
                QWidget *parent = nullptr);
    ~AskPageView() override;

    // The route's chat changed: opens it.
    void setChatID(std::optional<QUuid> chatID);
    // The meetings cited lines are looked up in, when no library is given (screens, tests).
    void setEntries(std::vector<MeetingStore::IndexEntry> entries);

    ChatHistoryRail *rail() const { return m_rail; }
    AskComposer *composer() const { return m_composer; }
    MeetingAskConversation *conversation() const { return m_conversation; }
    QList<QHChip *> suggestionChips() const;
    bool showsEmptyState() const;
    bool isComposerEnabled() const;

    // The page's answers to its parts.
    void ask(const QString &text, const std::optional<MeetingAskSkill> &skill);
    void openChat(const MeetingChatSummary &chat);
    void deleteChat(const MeetingChatSummary &chat);
    void cite(const QUuid &meeting, const QString &utteranceID);
    void goBack();

    // Starts the load (and the route's chat) as when the page is shown.
    void appear();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void refreshComposer();
    QDateTime now() const;

    MeetingAskSession &m_session;
    std::optional<QUuid> m_chatID;
    AskPageServices m_services;
    Clock &m_clock;
    std::vector<MeetingStore::IndexEntry> m_entries;
    ChatHistoryRail *m_rail;
    QStackedWidget *m_stack;
    QWidget *m_empty;
    QWidget *m_suggestions;
    QScrollArea *m_scroll;
    MeetingAskConversation *m_conversation;
    AskComposer *m_composer;
    MeetingScrollFollowing *m_following = nullptr;
    int m_appearGeneration = 0;
};

class MeetingFeature;

// The questions page over the meetings feature's library session, skills, library, settings and
// navigator, as the meetings routes show it for a chat (a null id: no chat to open). None while
// the feature has no library session.
AskPageView *makeAskPage(MeetingFeature &feature, const QUuid &chat, ToastCenter *toasts, QUndoStack *undo, QHDialogCenter *dialogs, Clock &clock,
                         Pasteboard &clipboard, QWidget *parent = nullptr);

} // namespace qh
