#pragma once

#include "core/Clock.h"
#include "meetings/library/MeetingAskRecords.h"
#include "meetings/questions/MeetingAskSkill.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/meetings/transcript/MeetingProcessingStatus.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace qh {

class AskComposer;
class AskInputField;
class ChatDrawer;
class ComposerReveal;
class MeetingAskAccessory;
class MeetingAskSession;
class MeetingAskSessionObserver;
class MeetingDocument;
class MeetingSkillCatalog;
class Pasteboard;
class QHChip;
class QHAnimator;
class QHFocusExpansion;
class QHIconButton;

// The question bar at the foot of a meeting's page: the pill the page gives and the question
// field in one row; focused, it grows into a card with three suggested prompts; with the chat
// open, the chat drawer sits on top. Questions go to the meeting's session; whether the chat is
// open is the page's, asked for through showsChatRequested(). Main thread.
class MeetingComposer final : public QWidget {
    Q_OBJECT
public:
    using LineRef = MeetingAskRequestBody::LineRef;
    static constexpr double kDrawerHeight = 320;
    static constexpr int kShadowRoom = 12;

    // The clock times the composer's motion; `clipboard` takes an answer's Copy.
    MeetingComposer(MeetingDocument &document, Pasteboard &clipboard, QWidget *parent = nullptr,
                    const Clock &clock = SystemClock::monotonic());
    ~MeetingComposer() override;

    // The prompts of a meeting being recorded, or of any other.
    static QStringList prompts(bool live);
    static QString whatDidIMiss();
    // What the field says: why it is off without a session. `aiUnavailable`: why the AI service
    // can't be reached here (the availability answer's reason, also the field's tooltip then);
    // empty while it can.
    static QString placeholder(bool hasSession, AIFeatureAvailability availability, const QString &aiUnavailable = {});
    // A line the chat cites: the stored transcript's (with the user's edits) for this meeting,
    // else the live transcript's.
    static std::optional<MeetingAskCitedLine> citedLine(const MeetingDocument &document, const LineRef &ref,
                                                        const MeetingLiveTranscript *live);

    void setSession(std::shared_ptr<MeetingAskSession> session);
    MeetingAskSession *session() const { return m_session.get(); }
    void setAvailability(AIFeatureAvailability availability, const QString &aiUnavailable = {});
    void setLive(bool live);
    void setLiveTranscript(MeetingLiveTranscript *live);
    void setCatalog(MeetingSkillCatalog *catalog);
    void setShowsChat(bool shows);
    bool showsChat() const { return m_showsChat; }
    void setMaxDrawerHeight(double height);
    // The pill of the bottom row (audio or record pill), or none; the composer takes it over.
    void setPill(QWidget *pill);
    QWidget *pill() const { return m_pill; }
    // Where the field's lists float (the page).
    void setOverlayHost(QWidget *host);

    // The send step: trims, asks (through the skill when one is picked) and, when the session
    // took the question, clears the field and the skill and asks for the chat to open.
    bool submit(const QString &text, const std::optional<MeetingAskSkill> &skill = std::nullopt);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    bool showsPrompts() const;
    std::optional<QString> inlinePrompt() const;
    bool showsCard() const { return m_showsChat || showsPrompts(); }

    std::function<void(const LineRef &)> onCite;

    AskComposer *askBox() const { return m_ask; }
    AskInputField *field() const;
    ChatDrawer *drawer() const { return m_drawer; }
    bool showsDrawer() const;
    QWidget *promptsRow() const { return m_promptsRow; }
    // The slots the drawer and the prompts come and go in, and how much of the card shows.
    ComposerReveal *drawerReveal() const { return m_drawerReveal; }
    ComposerReveal *promptsReveal() const { return m_promptsReveal; }
    double cardOpacity() const;
    QHAnimator *cardMotion() const { return m_card; }
    QList<QHChip *> promptChips() const { return m_promptChips; }
    QHChip *inlineChip() const { return m_inlineChip; }
    QHIconButton *conversationButton() const { return m_conversation; }
    double drawerHeight() const { return m_drawerHeight; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void showsChatRequested(bool shows);
    // The height the composer wants changed (the card, the prompts or the drawer came or went).
    void heightChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void rebuildDrawer();
    void followReadingOrder();
    void rebuildPrompts();
    void requestShowsChat(bool shows);
    void revealMoved();
    bool hasChat() const;

    QPointer<MeetingDocument> m_document;
    Pasteboard &m_clipboard;
    const Clock &m_clock;
    std::shared_ptr<MeetingAskSession> m_session;
    MeetingAskSessionObserver *m_observer = nullptr;
    AIFeatureAvailability m_availability = AIFeatureAvailability::on;
    QString m_aiUnavailable;
    bool m_live = false;
    QPointer<MeetingLiveTranscript> m_liveTranscript;
    QPointer<MeetingSkillCatalog> m_catalog;
    bool m_showsChat = false;
    bool m_skillsShown = false;
    double m_drawerHeight = kDrawerHeight;
    double m_maxDrawerHeight = kDrawerHeight;
    std::optional<bool> m_builtPromptsLive;
    // The values the parts last moved to, to tell which change a refresh shows.
    bool m_movedChat = false;
    bool m_movedPrompts = false;

    ChatDrawer *m_drawer = nullptr;
    ComposerReveal *m_drawerReveal;
    ComposerReveal *m_promptsReveal;
    QHAnimator *m_card;
    QWidget *m_promptsRow;
    QHBoxLayout *m_promptsLayout;
    QList<QHChip *> m_promptChips;
    QHBoxLayout *m_bottomRow;
    // The pill's place in the row, with the room around it that the field keeps for its halo.
    QVBoxLayout *m_pillRoom;
    QPointer<QWidget> m_pill;
    AskComposer *m_ask;
    MeetingAskAccessory *m_accessory;
    QHChip *m_inlineChip;
    QHIconButton *m_conversation;
    QHFocusExpansion *m_expansion;
};

} // namespace qh
