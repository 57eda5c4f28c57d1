#pragma once

#include "meetings/coordinator/MeetingNotice.h"
#include "shell/NoticeTiming.h"

#include <QObject>
#include <QRect>

#include <optional>

namespace qh::widget {

// What the widget needs of the meeting coordinator: its published notice and recording, the
// running session's levels, and the calls its buttons and menu make. The meetings area adapts
// its coordinator to this. Main thread.
class WidgetMeetingCoordinator : public QObject {
    Q_OBJECT
public:
    enum class State { idle, recording, paused, finishing };
    enum class NoticeHold { pointer, dictation };
    struct Snapshot {
        std::optional<QString> title;
        QString appName;
        bool capturesSystemAudio = false;
        bool operator==(const Snapshot &) const = default;
    };
    // Decibels of the two tracks, as the recorder's level store last held them.
    struct Levels {
        float microphone = -160;
        float system = -160;
    };

    using QObject::QObject;
    virtual State state() const = 0;
    virtual std::optional<Snapshot> snapshot() const = 0;
    virtual int wordsSoFar() const = 0;
    virtual std::optional<meetings::MeetingNotice> notice() const = 0;
    virtual std::optional<NoticeTimeline> noticeTimeline() const = 0;
    // The running session's levels, read under the recorder's lock; none without a session.
    virtual std::optional<Levels> sessionLevels() const = 0;

    // Manual start: no detected call, no calendar event.
    virtual void start() = 0;
    // Ends the recording for the user's reason.
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void handle(const meetings::MeetingNoticeAction &action) = 0;
    // Only a change between no hold and some hold has an effect.
    virtual void setNoticeHeld(bool held, NoticeHold by) = 0;

Q_SIGNALS:
    // The notice or its timeline changed.
    void noticeChanged();
    // The state, the snapshot or the word count changed.
    void recordingChanged();
};

// What the widget needs of the meeting notepad window.
class WidgetMeetingNotepad : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isKey() const = 0;
    virtual void show(bool focus) = 0;
    // Where the notepad will be once shown (global, Qt's coordinates).
    virtual QRect presentationFrame() = 0;
Q_SIGNALS:
    void isKeyChanged();
};

} // namespace qh::widget
