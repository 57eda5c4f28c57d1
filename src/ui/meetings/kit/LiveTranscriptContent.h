#pragma once

#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace qh {

class ListText;
class Pasteboard;

// Consecutive live lines from one side ("You" or "Them").
struct LiveTranscriptRun {
    bool isUser = false;
    std::vector<MeetingLiveTranscript::Line> lines; // never empty

    // The first line's id; empty for a run without lines.
    QString id() const { return lines.empty() ? QString() : lines.front().id; }
    bool operator==(const LiveTranscriptRun &) const = default;

    // One linear pass: a change of side starts a new run.
    static std::vector<LiveTranscriptRun> build(const std::vector<MeetingLiveTranscript::Line> &lines);
    // The corners of the bubble of line `index` of a run of `count`: tight (4) where bubbles meet.
    static QHCornerRadii bubbleCorners(int index, int count);
};

// The transcript of the meeting being recorded, as runs of speech bubbles under "You" and
// "Them", a placeholder while nothing was heard, and an end anchor ("live-transcript-end")
// that the parent's scroll view follows. The parent owns the scrolling; newLines() tells it the
// number of lines changed. Main thread.
class LiveTranscriptContent final : public QWidget {
    Q_OBJECT
public:
    // Follows `live` when given; else the lines come through setLines(). A bubble's words are
    // copied to `clipboard` (the application's; it outlives this), or without one to the
    // toolkit's.
    explicit LiveTranscriptContent(MeetingLiveTranscript *live = nullptr, QWidget *parent = nullptr,
                                   Pasteboard *clipboard = nullptr);

    void setLines(std::vector<MeetingLiveTranscript::Line> lines);
    const std::vector<MeetingLiveTranscript::Line> &lines() const { return m_lines; }
    void setHighlighted(std::optional<QString> lineID);
    const std::optional<QString> &highlighted() const { return m_highlighted; }

    QWidget *endAnchor() const { return m_end; }
    // The bubble of a line, to scroll to; null when the line is not shown.
    QWidget *bubble(const QString &lineID) const;
    // The line whose bubble is drawn highlighted, if any.
    std::optional<QString> highlightedBubble() const;
    int runCount() const;
    bool showsPlaceholder() const;
    static QString placeholderText();

Q_SIGNALS:
    void newLines();

private:
    void rebuild();

    QPointer<MeetingLiveTranscript> m_live;
    Pasteboard *m_clipboard;
    std::vector<MeetingLiveTranscript::Line> m_lines;
    std::optional<QString> m_highlighted;
    QVBoxLayout *m_column;
    ListText *m_placeholder;
    QWidget *m_end;
    // One run's widget: "You" or "Them" over its bubbles.
    struct Block {
        QWidget *widget = nullptr;
        QVBoxLayout *bubbles = nullptr;
        bool isUser = false;
    };
    std::vector<Block> m_blocks;    // the current runs, in transcript order
    QList<QWidget *> m_bubbles; // the bubbles of the current runs, in transcript order
};

} // namespace qh
