#pragma once

#include "core/Clock.h"
#include "meetings/library/MeetingAskRecords.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/meetings/questions/MeetingAnswerDocument.h"
#include "ui/meetings/questions/MeetingAskPresentation.h"
#include "ui/design/overlays/OverlayTransition.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qh {

class MeetingAskSession;
class QHButton;
class Pasteboard;
class MeetingAskTurnView;

// A chat's turns as a column: each question in a bubble at the trailing side, its answer with
// citation chips as it streams, the coverage note and a status line (Thinking, Stopped, cut
// short, an error with Try Again, Copy); under them a notice while the chat could not be saved.
// Reads the session; asking again and saving again go through it. Turn views are kept by turn
// id, so a streaming answer only updates its own text. Main thread.
class MeetingAskConversation final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingAskConversation)
public:
    enum class Layout { page, compact };
    using LineRef = MeetingAskRequestBody::LineRef;

    // `clipboard` takes an answer's Copy (the application's, which ends a dictation's loan of the
    // clipboard first); it outlives the conversation.
    MeetingAskConversation(MeetingAskSession &session, Layout layout, Pasteboard &clipboard, QWidget *parent = nullptr,
                           Clock &clock = SystemClock::monotonic());
    ~MeetingAskConversation() override;

    MeetingAskPresentation::NameLookup name;
    std::function<std::optional<MeetingAskCitedLine>(const LineRef &)> line;
    std::function<void()> onCopied;
    std::function<void(const LineRef &)> onCite;

    Layout layout() const { return m_layout; }
    Pasteboard &clipboard() const { return m_clipboard; }
    // Draws the turns again after `name` or `line` may answer differently (set, or their data
    // changed): every answer is built afresh, a streaming one included, not only its new end.
    void refresh();
    MeetingAskTurnView *turnView(const QUuid &turn) const { return m_turns.value(turn); }
    bool showsSaveNotice() const;

private:
    // Draws the session's turns as they are now; a streaming answer rebuilds only its new end.
    void redraw();

    MeetingAskSession &m_session;
    Layout m_layout;
    Pasteboard &m_clipboard;
    Clock &m_clock;
    QVBoxLayout *m_column;
    QHash<QUuid, MeetingAskTurnView *> m_turns;
    QWidget *m_saveNotice;
};

// One question and its answer.
class MeetingAskTurnView final : public QWidget {
    Q_OBJECT
public:
    MeetingAskTurnView(MeetingAskConversation &conversation, Clock &clock, QWidget *parent = nullptr);

    void show(const MeetingAskTurn &turn, bool isLast, bool canRetry);
    // The next show() builds the answer from its start: what was kept of it used the lookups
    // as they answered then.
    void forgetAnswer() { m_documents.reset(); }
    class MeetingAnswerText *answerText() const { return m_answer; }
    // What the status line says ("Thinking", a message, "Stopped"); empty when it shows none.
    QString statusText() const { return m_statusText; }
    bool offersRetry() const { return m_offersRetry; }
    bool offersCopy() const { return m_offersCopy; }
    QStringList coverageLines() const { return m_coverage; }
    QString bubbleText() const { return m_bubbleText; }
    // Presses the copy button.
    void copy();
    // Plays the turn's entrance: a fade in from 8 points lower.
    void enter();
    // Plays the turn's exit, the entrance backwards, then deletes the view; meanwhile it takes no
    // click and no focus. The column no longer lays it out.
    void leave();
    bool isLeaving() const { return m_leaving; }
    // How the turn is drawn now (identity once it has entered).
    QHTransitionState drawnState() const;

Q_SIGNALS:
    void retryRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildStatus(const MeetingAskTurn &turn, bool canRetry);
    void setRetry(bool offered);
    void applyEntrance();
    void goAway();

    MeetingAskConversation &m_conversation;
    Clock &m_clock;
    QVBoxLayout *m_layout;
    QVBoxLayout *m_answerBlock = nullptr;
    QWidget *m_bubbleRow;
    QWidget *m_bubble;
    class MeetingAnswerText *m_answer;
    QWidget *m_coverageBox;
    QPointer<QWidget> m_badge;
    QString m_badgeName;
    QPointer<QLabel> m_bubbleLabel;
    QList<QPointer<QLabel>> m_coverageLines;
    QWidget *m_status = nullptr;
    QHBoxLayout *m_statusRow = nullptr; // a failure's message and its Try Again
    QLabel *m_statusMessage = nullptr;
    QPointer<QHButton> m_retry;
    QString m_statusKey;
    QString m_statusText;
    // The turn was being answered in this view: how it ends is news to a reader, not a past
    // chat's record.
    bool m_answered = false;
    QStringList m_coverage;
    QString m_bubbleText;
    QString m_bubbleKey;
    MeetingAskTurn m_turn;
    MeetingAnswerDocumentBuilder m_documents;
    bool m_offersRetry = false;
    bool m_offersCopy = false;
    class CopyFeedback *m_copied; // its hold counts the time asleep, whatever clock the motion runs on
    class QHAnimator *m_entrance;
    bool m_slides = true;
    bool m_leaving = false;
};

} // namespace qh
