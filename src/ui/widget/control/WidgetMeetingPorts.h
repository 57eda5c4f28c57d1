#pragma once

#include "shell/NoticeTiming.h"
#include "ui/widget/model/MeetingNotice.h"

#include <QObject>
#include <QRect>

#include <optional>

namespace qh::widget {

// What the widget needs of the meeting coordinator: its published notice and recording, the
// running session's levels, and the calls its buttons and menu make. The meetings area adapts
// its coordinator to this; until then `FixedMeetingCoordinator` stands in with set values.
// Main thread.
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
    virtual std::optional<MeetingNotice> notice() const = 0;
    virtual std::optional<NoticeTimeline> noticeTimeline() const = 0;
    // The running session's levels, read under the recorder's lock; none without a session.
    virtual std::optional<Levels> sessionLevels() const = 0;

    // Manual start: no detected call, no calendar event.
    virtual void start() = 0;
    // Ends the recording for the user's reason.
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void handle(const MeetingNoticeAction &action) = 0;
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

// A coordinator that reports what it is given and records what it is asked: the widget's
// meetings until the meetings area lands, and the tests' and screens' fixed data.
class FixedMeetingCoordinator final : public WidgetMeetingCoordinator {
    Q_OBJECT
public:
    using WidgetMeetingCoordinator::WidgetMeetingCoordinator;
    State state() const override { return m_state; }
    std::optional<Snapshot> snapshot() const override { return m_snapshot; }
    int wordsSoFar() const override { return m_words; }
    std::optional<MeetingNotice> notice() const override { return m_notice; }
    std::optional<NoticeTimeline> noticeTimeline() const override { return m_timeline; }
    std::optional<Levels> sessionLevels() const override { return m_levels; }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void handle(const MeetingNoticeAction &action) override { handled.push_back(action); }
    void setNoticeHeld(bool held, NoticeHold) override { heldByPointer = held; }

    // Publishing: each call signals, as the coordinator's publishers do on every assignment.
    void publishRecording(State state, std::optional<Snapshot> snapshot, int words);
    void publishNotice(std::optional<MeetingNotice> notice, std::optional<NoticeTimeline> timeline);
    void setSessionLevels(std::optional<Levels> levels) { m_levels = levels; }

    int starts = 0;
    int stops = 0;
    int pauses = 0;
    int resumes = 0;
    std::vector<MeetingNoticeAction> handled;
    bool heldByPointer = false;

private:
    State m_state = State::idle;
    std::optional<Snapshot> m_snapshot;
    int m_words = 0;
    std::optional<MeetingNotice> m_notice;
    std::optional<NoticeTimeline> m_timeline;
    std::optional<Levels> m_levels;
};

class FixedMeetingNotepad final : public WidgetMeetingNotepad {
    Q_OBJECT
public:
    using WidgetMeetingNotepad::WidgetMeetingNotepad;
    bool isKey() const override { return m_key; }
    void show(bool focus) override
    {
        ++shows;
        if (focus)
            setKey(true);
    }
    QRect presentationFrame() override { return frame; }
    void setKey(bool key)
    {
        m_key = key;
        Q_EMIT isKeyChanged();
    }
    QRect frame{100, 100, 500, 600};
    int shows = 0;

private:
    bool m_key = false;
};

} // namespace qh::widget
