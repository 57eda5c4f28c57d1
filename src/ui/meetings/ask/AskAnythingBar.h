#pragma once

#include "core/Clock.h"
#include "meetings/questions/MeetingAskSkill.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QScrollArea;

namespace qh {

class AskInputField;
class AskPillButton;
class MeetingAskSession;
class MeetingPreferences;
class MeetingsNavigator;
class QHAnimator;
class QHFocusExpansion;

// The question bar of the meetings home: a field that asks about all meetings. Focused, it
// expands into a raised card with ready-made skill chips, "Past chats" and "Skills" above the
// field. Sending starts a new chat in the library's question session and opens the questions
// page, where the answer streams. The bar keeps only the draft, the chosen skill and its own
// expansion. Main thread.
class AskAnythingBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AskAnythingBar)

public:
    // What the bar needs of a question session; of() reaches a real one.
    struct Session {
        std::function<void()> startNewChat;
        std::function<bool(const QString &question)> ask;
        std::function<bool(const MeetingAskSkill &skill, const QString &note)> askWithSkill;
        static Session of(MeetingAskSession *session);
    };

    // The chips: "week-tasks", "coach-me", "recap-week", each the first built-in with that
    // command; a command without one is left out.
    static std::vector<MeetingAskSkill> promptSkills(const std::vector<MeetingAskSkill> &builtIns);
    // Shown only with a session that can reach a question client, over a library with meetings.
    static bool isAvailable(bool hasSession, bool hasQuestionClient, bool hasMeetings);
    static QString placeholderFor(bool questionsOn);
    // A composer's text that only names a skill ("/recap") is never sent.
    static bool isSkillCommand(const QString &text);

    // What the bar shows, from its state.
    struct Look {
        bool open = false;          // expanded with questions on
        bool raised = false;        // the card behind the field
        bool chipRow = false;       // the chips above the field
        bool pastChatsInside = false; // the small "Past chats" pill inside the field
        bool operator==(const Look &) const = default;
    };
    static Look lookFor(bool questionsOn, bool expanded, bool skillsShown, const QString &text, bool hasSkill, bool pickerOpen);

    // `session` none: no library question session (sending does nothing, "Past chats" still
    // opens the questions page).
    AskAnythingBar(MeetingsNavigator &navigator, MeetingPreferences &preferences, std::optional<Session> session,
                   std::vector<MeetingAskSkill> builtIns, bool isExpanded = false, QWidget *parent = nullptr,
                   const Clock &clock = SystemClock::monotonic());
    ~AskAnythingBar() override;

    // Sends a question (the composer's text and chosen skill, or a chip); true when the session
    // took it, which clears the draft, the skill and the focus and opens the questions page.
    bool ask(const QString &text, const std::optional<MeetingAskSkill> &skill);
    void openPastChats();

    QString text() const;
    void setText(const QString &text);
    const std::optional<MeetingAskSkill> &skill() const { return m_skill; }
    void setSkill(std::optional<MeetingAskSkill> skill);
    bool isPickerOpen() const { return m_pickerOpen; }
    void setPickerOpen(bool open);
    bool skillsShown() const { return m_skillsShown; }
    void setSkillsShown(bool shown);
    bool isExpanded() const;
    void setExpanded(bool expanded);
    bool questionsOn() const;
    Look look() const;

    AskInputField *field() const { return m_field; }
    const std::vector<AskPillButton *> &chips() const { return m_chips; }
    AskPillButton *pastChatsPill() const { return m_pastChats; }
    AskPillButton *skillsPill() const { return m_skills; }
    QWidget *chipRow() const { return m_chipRow; }
    // 0 to 1 as the raised card comes in, and as the chip row fades in and rises 8 points.
    QHAnimator *raisedLook() const { return m_raisedLook; }
    QHAnimator *chipRowLook() const { return m_chipRowLook; }
    QHFocusExpansion *expansion() const { return m_expansion; }

Q_SIGNALS:
    // The "Skills" pill asks the composer for its skill picker.
    void skillPickerRequested();
    void lookChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void placeChipRow();
    void syncFocus();

    MeetingsNavigator &m_navigator;
    MeetingPreferences &m_preferences;
    std::optional<Session> m_session;
    std::optional<MeetingAskSkill> m_skill;
    bool m_pickerOpen = false;
    bool m_skillsShown = false;
    Look m_look;
    AskInputField *m_field;
    QWidget *m_chipSlot;
    QWidget *m_chipRow;
    QScrollArea *m_chipScroll;
    std::vector<AskPillButton *> m_chips;
    AskPillButton *m_pastChats;
    AskPillButton *m_skills;
    AskPillButton *m_pastChatsInside;
    QHFocusExpansion *m_expansion;
    QHAnimator *m_raisedLook;
    QHAnimator *m_chipRowLook;
};

} // namespace qh
