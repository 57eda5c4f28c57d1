#pragma once

#include "core/Clock.h"
#include "meetings/library/MeetingAskRecords.h"
#include "ui/design/tokens/QHColor.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/meetings/questions/MeetingAskPresentation.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace qh {

class MeetingAskConversation;
class MeetingAskSession;
class MeetingScrollFollowing;
class PageText;
class Pasteboard;
class QHButton;
class QHHoverTracker;
class QHIconButton;

// The handle along the drawer's top: a capsule that darkens while hovered or dragged, easing
// in and out with the hover motion, and strong at once for a drag. Dragging reports the vertical
// travel from where the drag began. It only draws and drags: it is no element for a reader.
class ChatDrawerHandle final : public QWidget {
    Q_OBJECT
public:
    explicit ChatDrawerHandle(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    bool isHovered() const;
    bool isDragging() const { return m_pressY.has_value(); }
    bool isStrong() const { return isHovered() || isDragging(); }
    void setHovered(bool hovered);
    // The capsule's colour now: neutral300 at rest, neutral500 hovered or dragged.
    QColor capsuleColor(QHAppearance look) const;
    QSize sizeHint() const override { return {40, 14}; }

Q_SIGNALS:
    void dragged(double translation);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QHHoverTracker *m_hover;
    std::optional<double> m_pressY;
    bool m_moved = false;
};

// The conversation panel over the meeting's composer: a drag handle, "Chat" with Clear and
// Minimize, and the meeting's questions and answers. The composer owns the wanted height and
// says what speakers and cited lines resolve to; the drawer draws and resizes. Main thread.
class ChatDrawer final : public QWidget {
    Q_OBJECT
public:
    using LineRef = MeetingAskRequestBody::LineRef;
    static constexpr double kMinHeight = 160;

    using LineLookup = std::function<std::optional<MeetingAskCitedLine>(const LineRef &)>;

    // The lookups are given up front: the conversation draws its chips with them at once.
    // `clipboard` takes an answer's Copy.
    // `clock` times the handle's hover motion.
    ChatDrawer(std::shared_ptr<MeetingAskSession> session, Pasteboard &clipboard, MeetingAskPresentation::NameLookup name = {},
               LineLookup line = {}, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    ~ChatDrawer() override;

    // The height a drag asks for: measured from the height the drag began with, dragging up
    // (a negative translation) makes it taller, within the shortest and the tallest.
    static double draggedHeight(double start, double translation, double maxHeight);
    // The height the conversation is drawn at: the wanted one, cut to the tallest allowed.
    static double shownHeight(double height, double maxHeight);

    double height() const { return m_height; }
    void setHeight(double height);
    double maxHeight() const { return m_maxHeight; }
    void setMaxHeight(double maxHeight);
    // Forgets a drag and the hover, as a drawer that opens afresh.
    void reset();
    // What `name` and `line` read changed: the answers are drawn again with what they say now.
    void lookupsChanged();
    // A drag step (for the handle and for tests) and its end.
    void dragBy(double translation);
    void endDrag();

    MeetingAskPresentation::NameLookup name;
    LineLookup line;
    std::function<void(const LineRef &)> onCite;
    std::function<void()> onMinimize;

    MeetingAskSession *session() const { return m_session.get(); }
    ChatDrawerHandle *handle() const { return m_handle; }
    QHButton *clearButton() const { return m_clear; }
    QHIconButton *minimizeButton() const { return m_minimize; }
    MeetingAskConversation *conversation() const { return m_chat; }
    QScrollArea *scrollArea() const { return m_scroll; }
    bool showsEmptyText() const;
    int conversationHeight() const;

Q_SIGNALS:
    // The wanted height changed by a drag.
    void heightChanged(double height);

private:
    void refresh();

    std::shared_ptr<MeetingAskSession> m_session;
    double m_height = 320;
    double m_maxHeight = 320;
    std::optional<double> m_dragStart;
    ChatDrawerHandle *m_handle;
    QHButton *m_clear;
    QHIconButton *m_minimize;
    QScrollArea *m_scroll;
    PageText *m_empty;
    MeetingAskConversation *m_chat;
    MeetingScrollFollowing *m_following;
};

} // namespace qh
