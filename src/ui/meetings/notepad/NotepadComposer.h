#pragma once

#include "core/Clock.h"
#include "meetings/library/MeetingAskRecords.h"
#include "meetings/questions/MeetingAskSkill.h"
#include "ui/meetings/kit/AIFeatureAvailability.h"
#include "ui/meetings/notepad/MeetingAskAccessory.h"
#include "ui/meetings/notepad/MeetingNotepadStatus.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace qh {

class AskComposer;
class ComposerReveal;
class AskInputField;
class ListText;
class MeetingAskConversation;
class MeetingAskSession;
class MeetingSkillCatalog;
class MeetingLiveTranscript;
class MeetingScrollFollowing;
class Pasteboard;
class NotepadRecordPill;
class QHButton;
class QHIconButton;
class QHChip;

// The strip at the notepad's foot: while recording, the record pill and the question field with
// a small chat card above it; once the meeting ended, a notice with "Open". Questions go to the
// meeting's session; a cited line goes to the host's transcript. Main thread.
class NotepadComposer final : public QWidget {
    Q_OBJECT
public:
    using ShowTranscript = std::function<void(const MeetingAskRequestBody::LineRef &)>;
    static QString whatDidIMiss();
    static QString placeholder(AIFeatureAvailability availability);

    // The clock times the chat card's motion; an answer's Copy goes to `clipboard` (the
    // application's, which ends a dictation's loan first), which outlives the composer.
    NotepadComposer(MeetingNotepadStatus status, MeetingNotepadActions actions, std::shared_ptr<MeetingAskSession> ask,
                    AIFeatureAvailability availability, MeetingLiveTranscript *live, ShowTranscript showTranscript,
                    Pasteboard &clipboard, MeetingSkillCatalog *catalog = nullptr, QWidget *parent = nullptr,
                    const Clock &clock = SystemClock::monotonic());
    ~NotepadComposer() override;

    void setStatus(const MeetingNotepadStatus &status);
    void setActions(MeetingNotepadActions actions);
    // AI notes turned on or off: the same field says so and is enabled or not, keeping what was
    // typed, the open chat and the focus.
    void setAvailability(AIFeatureAvailability availability);

    // The send step: trims, asks (with the skill when one is picked), and on acceptance clears
    // the field and the skill and opens the chat.
    bool submit(const QString &text, const std::optional<MeetingAskSkill> &skill = std::nullopt);
    bool showsChat() const { return m_showsChat; }
    void setShowsChat(bool shows);
    bool isChatCardShown() const;
    QString noticeText() const;

    NotepadRecordPill *recordPill() const { return m_pill; }
    AskComposer *composer() const { return m_composer; }
    AskInputField *field() const;
    MeetingAskConversation *conversation() const { return m_chat; }
    QHChip *missChip() const { return m_miss; }
    QHIconButton *conversationButton() const { return m_conversation; }
    QHButton *openButton() const { return m_open; }
    QHButton *clearButton() const { return m_clear; }
    QWidget *chatTitle() const { return m_chatTitle; }
    QWidget *chatCard() const { return m_card; }
    // The card's slot: its motion as it comes and goes.
    ComposerReveal *chatCardReveal() const { return m_cardReveal; }

private:
    void refresh();
    void rebuildChat();
    bool hasTurns() const;

    MeetingNotepadStatus m_status;
    MeetingNotepadActions m_actions;
    std::shared_ptr<MeetingAskSession> m_ask;
    AIFeatureAvailability m_availability;
    QPointer<MeetingLiveTranscript> m_live;
    ShowTranscript m_showTranscript;
    bool m_showsChat = false;
    // What the card last followed: the user's opening and closing move it, the conversation
    // running out of turns (Clear) does not.
    bool m_cardFollowsShowsChat = false;

    QWidget *m_liveStrip;
    QWidget *m_endedStrip;
    ListText *m_notice;
    QHButton *m_open;
    NotepadRecordPill *m_pill;
    AskComposer *m_composer = nullptr;
    MeetingAskAccessory *m_accessory = nullptr;
    QHChip *m_miss = nullptr;
    QHIconButton *m_conversation = nullptr;
    QWidget *m_card;
    ComposerReveal *m_cardReveal;
    QHButton *m_clear;
    QWidget *m_chatTitle = nullptr;
    MeetingAskConversation *m_chat = nullptr;
    MeetingScrollFollowing *m_following;
};

} // namespace qh
