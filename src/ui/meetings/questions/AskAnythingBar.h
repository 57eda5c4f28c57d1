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

class AskComposer;
class AskInputField;
class QHChip;
class MeetingAskSession;
class MeetingPreferences;
class MeetingSkillCatalog;
class MeetingsNavigator;
class QHAnimator;
class QHFocusExpansion;

// The question bar of the meetings home: the question composer (the same one the meeting page
// and the questions page use, with the "/" menu, the skills picker and the user's own skills)
// asking about all meetings. Focused, it expands into a raised card with ready-made skill chips,
// "Past chats" and "Skills" above the field; "Skills" opens the composer's picker. Sending starts
// a new chat in the library's question session and opens the questions page, where the answer
// streams. The bar keeps only its own expansion; the draft, the skill and the picker are the
// composer's. Main thread.
class AskAnythingBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AskAnythingBar)

public:
    // The library's question session; none: sending does nothing, "Past chats" still opens the
    // questions page.
    using Session = std::optional<std::reference_wrapper<MeetingAskSession>>;

    // The chips: "week-tasks", "coach-me", "recap-week", each the first built-in with that
    // command; a command without one is left out.
    static std::vector<MeetingAskSkill> promptSkills(const std::vector<MeetingAskSkill> &builtIns);
    // Shown only with a session that can reach a question client, over a library with meetings.
    static bool isAvailable(bool hasSession, bool hasQuestionClient, bool hasMeetings);
    static QString placeholderFor(bool questionsOn);

    // What the bar shows, from its state.
    struct Look {
        bool open = false;          // expanded with questions on
        bool raised = false;        // the card behind the field
        bool chipRow = false;       // the chips above the field
        bool pastChatsInside = false; // the small "Past chats" pill inside the field
        bool operator==(const Look &) const = default;
    };
    static Look lookFor(bool questionsOn, bool expanded, bool skillsShown, const QString &text, bool hasSkill, bool pickerOpen);

    // `skills`: the catalogue of built-in and personal skills the composer offers (loaded when the
    // bar is first shown). The composer's lists float in `parent` (the page's area above the
    // bar), or in the bar itself without one.
    AskAnythingBar(MeetingsNavigator &navigator, MeetingPreferences &preferences, Session session, MeetingSkillCatalog &skills,
                   bool isExpanded = false, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    ~AskAnythingBar() override;

    // Sends a question (the composer's text and chosen skill, or a chip); true when the session
    // took it, which clears the draft, the skill and the focus and opens the questions page.
    bool ask(const QString &text, const std::optional<MeetingAskSkill> &skill);
    void openPastChats();

    QString text() const;
    void setText(const QString &text);
    std::optional<MeetingAskSkill> skill() const;
    void setSkill(std::optional<MeetingAskSkill> skill);
    bool isPickerOpen() const;
    // The "Skills" pill: opens the composer's picker.
    void setPickerOpen(bool open);
    bool skillsShown() const { return m_skillsShown; }
    bool isExpanded() const;
    void setExpanded(bool expanded);
    bool questionsOn() const;
    Look look() const;

    AskComposer *composer() const { return m_composer; }
    AskInputField *field() const;
    const std::vector<QHChip *> &chips() const { return m_chips; }
    QHChip *pastChatsPill() const { return m_pastChats; }
    QHChip *skillsPill() const { return m_skills; }
    QHChip *pastChatsInside() const { return m_pastChatsInside; }
    QWidget *chipRow() const { return m_chipRow; }
    // 0 to 1 as the raised card comes in, and as the chip row fades in and rises 8 points.
    QHAnimator *raisedLook() const { return m_raisedLook; }
    QHAnimator *chipRowLook() const { return m_chipRowLook; }
    // 0 to 1 as the chip slot opens and the bar grows to hold it.
    QHAnimator *chipSlotLook() const { return m_slotLook; }
    QHFocusExpansion *expansion() const { return m_expansion; }

    // Where the pointer goes through the bar to the page beneath: the fade's top and the card
    // around the stack, outside the chip row and the field.
    QRegion passThrough() const;
    // The stack the card and the resting shape are drawn around: the chip row (while shown) and
    // the field's own rounded shape, without the halo room the field keeps around it.
    QRectF stackRect() const;

Q_SIGNALS:
    void lookChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class AskBarBackdrop;
    void paintBackground(QPainter &p) const;
    void repaintBackground();
    void followBackdrop(bool restack);
    void syncMask();
    void refresh();
    void placeChipRow();
    void sizeChipSlot();
    void fadePastChatsInside();
    void syncFocus();
    void openGallery(bool newSkill);

    MeetingsNavigator &m_navigator;
    MeetingPreferences &m_preferences;
    QPointer<MeetingAskSession> m_session;
    QPointer<MeetingSkillCatalog> m_catalog;
    bool m_skillsShown = false;
    Look m_look;
    AskComposer *m_composer;
    QWidget *m_chipSlot;
    QWidget *m_chipRow;
    QScrollArea *m_chipScroll;
    std::vector<QHChip *> m_chips;
    QHChip *m_pastChats;
    QHChip *m_skills;
    QHChip *m_pastChatsInside;
    QHFocusExpansion *m_expansion;
    QHAnimator *m_raisedLook;
    bool m_chipRowRises = true;
    QHAnimator *m_chipRowLook;
    // 0 to 1 as the chip slot opens: the bar grows and shrinks with its card.
    QHAnimator *m_slotLook;
    // 0 to 1 as the "Past chats" pill inside the field fades in.
    QHAnimator *m_insideLook;
    // Draws the bar's background where the pointer goes through it (the bar's mask leaves that
    // part out): a sibling just beneath the bar that takes no pointer.
    QPointer<QWidget> m_backdrop;
    QRegion m_mask;
};

} // namespace qh
