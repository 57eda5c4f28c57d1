#pragma once

#include "ui/meetings/people/MeetingMentionHit.h"
#include "ui/meetings/people/NoteMentionTextView.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qh {

class Clock;
class MeetingMentionText;
class MeetingPersonPicker;
class Pasteboard;
class PeopleText;
class QHPopoverAnchor;

// One line of the user's meeting notes: plain text in the note text view while it is edited,
// the text with its mentions drawn in otherwise. Typing "@" opens the person picker beside the
// line; the chosen speaker or contact replaces the query by its name and a space, as one
// explicit mention. The editor owns no notes: it reports every change through the line's
// callbacks. Main thread.
class MeetingNoteMentionInput : public QWidget {
    Q_OBJECT
public:
    static constexpr double pickerWidth = 272;

    // `clock` times the mentions' hover cards; `pasteboard` carries copies and pastes.
    MeetingNoteMentionInput(NoteMentionLine line, Clock &clock, Pasteboard *pasteboard = nullptr, QWidget *parent = nullptr);
    ~MeetingNoteMentionInput() override;

    // The owner's new state of the line.
    void setLine(NoteMentionLine line);
    const NoteMentionLine &line() const { return m_line; }

    // Whether the mentions are drawn now (else the text view shows).
    bool showsRenderedText() const;
    std::vector<MeetingMentionRun> displayRuns() const;
    const std::optional<MeetingMentionQuery> &request() const { return m_request; }

    NoteMentionTextView *textView() const { return m_view; }
    MeetingMentionText *renderedText() const { return m_rendered; }
    PeopleText *sizingText() const { return m_sizing; }

    // The text view found a query.
    void openPicker(NoteMentionTextView &source, const MeetingMentionQuery &query);
    void closePicker();
    QCoro::Task<bool> mentionSpeaker(QString speaker);
    QCoro::Task<bool> mentionPerson(MeetingPerson person);
    // A rendered mention re-pointed to another person.
    QCoro::Task<bool> choose(qsizetype run, MeetingPerson person);
    // The picker for the open query (what the popover shows).
    MeetingPersonPicker *makePicker(QWidget *parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool insertMention(const MeetingMentionTarget &target, const QString &label);
    void refresh();
    void refreshSizing();
    void followWrite();
    void layoutChildren();

    NoteMentionLine m_line;
    Clock &m_clock;
    Pasteboard *m_pasteboard;
    PeopleText *m_sizing;
    NoteMentionTextView *m_view;
    MeetingMentionText *m_rendered = nullptr;
    std::optional<bool> m_renderedEditable;
    QHPopoverAnchor *m_popover;
    std::optional<MeetingMentionQuery> m_request;
    QPointer<NoteMentionTextView> m_source;
    bool m_popoverShown = false;
};

} // namespace qh
