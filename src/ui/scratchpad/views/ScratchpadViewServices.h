#pragma once

#include <QDateTime>
#include <QUuid>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace qh {

class AppDefaults;
class Clock;
class ScratchpadLibrary;
class ScratchpadPreferences;
class ScratchpadSession;
class ScratchpadWindowManagerPort;
class ScratchpadWindowModel;

// What a scratchpad window's views reach beyond their window model, handed down from the
// window's root view: the note library, the preferences, the other windows, the note deletion,
// the dictation key, and the views that other parts of the window layer build (the version
// history button, the transforms bar, the library's load status). Anything left unset is
// skipped. Main thread.
struct ScratchpadViewServices {
    ScratchpadLibrary *library = nullptr;
    ScratchpadPreferences *preferences = nullptr;
    ScratchpadWindowManagerPort *windows = nullptr;
    // The appearance and pointer-cursor settings the window follows.
    AppDefaults *defaults = nullptr;
    // Deletes a note everywhere; `then` runs after a success (the feature's deleteNote).
    std::function<void(const QUuid &noteID, std::function<void()> then)> deleteNote;
    // The dictation key's short label for the empty note's hint.
    std::function<std::optional<QString>()> dictationKey;
    // Calls `changed` whenever the dictation key changes, for as long as `context` lives.
    std::function<void(QObject *context, std::function<void()> changed)> watchDictationKey;
    std::function<QWidget *(ScratchpadSession *session, QWidget *parent)> makeHistoryButton;
    std::function<QWidget *(ScratchpadSession *session, ScratchpadWindowModel *model, bool compact, QWidget *parent)> makeTransformsBar;
    // Tells a transforms bar made above that the card's room changed its compact state.
    std::function<void(QWidget *bar, bool compact)> setTransformsBarCompact;
    std::function<QWidget *(QWidget *parent)> makeLoadStatus;
    // A tab's editor view kept between its cards by the window view (unset: made afresh).
    std::function<class ScratchpadEditorView *(ScratchpadSession *session)> takeEditorView;
    std::function<void(ScratchpadSession *session, class ScratchpadEditorView *view)> keepEditorView;
    // The wall-clock time relative dates count from (unset: now).
    std::function<QDateTime()> now;
    // The clock the views' motion runs on (unset: the system's monotonic clock).
    const Clock *motionClock = nullptr;
};

} // namespace qh
