#pragma once

#include "ui/meetings/kit/MeetingScrollFollowing.h"

#include <QScrollArea>

namespace qh {

class LiveTranscriptContent;
class MeetingLiveTranscript;
class Pasteboard;

// The live transcript in a scroll area that keeps to its end while the user has not scrolled
// away, and brings a targeted line into view with its bubble highlighted. A bubble's words are
// copied to `clipboard` (the application's; it outlives this). Main thread.
class LiveTranscriptList final : public QScrollArea {
    Q_OBJECT
public:
    explicit LiveTranscriptList(MeetingLiveTranscript *live, QWidget *parent = nullptr, Pasteboard *clipboard = nullptr);

    void setTarget(std::optional<MeetingTranscriptTarget> target);
    // Its tab is shown again.
    void appear() { m_following->appear(); }
    LiveTranscriptContent *content() const { return m_content; }
    MeetingScrollFollowing *following() const { return m_following; }

private:
    LiveTranscriptContent *m_content;
    MeetingScrollFollowing *m_following;
};

} // namespace qh
