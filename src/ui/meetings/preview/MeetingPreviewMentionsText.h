#pragma once

#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace qh {

class Clock;
class MeetingMentionText;
class MeetingPreviewMentions;
class Pasteboard;

// The overview's mentions as the side panel draws them: the people's mention text over a
// MeetingPreviewMentions, brought up to date whenever it changes. While the mentions are editable it
// shows the document's live runs and lets the user re-point a mention to a person (saved through
// the document, then the library refreshed); otherwise the digest's runs, shown but not
// changeable. The overview's wording is never edited here.
class MeetingPreviewMentionsText : public QWidget {
    Q_OBJECT
public:
    using RefreshLibrary = std::function<QCoro::Task<void>(QUuid meeting)>;

    // A selection's Ctrl+C goes to `clipboard`, which outlives the text.
    MeetingPreviewMentionsText(MeetingPreviewMentions &mentions, RefreshLibrary refreshLibrary, Clock *clock, Pasteboard &clipboard,
                               QWidget *parent = nullptr);

    // The mention text on show.
    MeetingMentionText *text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    MeetingPreviewMentions &m_mentions;
    RefreshLibrary m_refreshLibrary;
    Clock *m_clock = nullptr;
    Pasteboard &m_clipboard;
    MeetingMentionText *m_text = nullptr;
};

} // namespace qh
