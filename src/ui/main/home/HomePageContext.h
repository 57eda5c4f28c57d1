#pragma once

#include "core/Clock.h"
#include "ui/main/home/HomeAlerts.h"
#include "ui/main/pagekit/PageCards.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class QUndoStack;

namespace qh {

class MenuBarManager;
class ToastCenter;
class TranscriptHistoryStore;

// What the Home page reads of the dictation services for its alert, and what the alert's
// buttons ask of them (the settings buttons go to the window instead).
class HomeStatusSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual HomeAlertPresentation::Input alertInput() const = 0;
    // Stops every download that runs.
    virtual void cancelDownloads() = 0;
    // Reads the paste check again; true when Quillhaven can type.
    virtual bool requestPasting() = 0;
    virtual void requestInputPermissions() = 0;
    virtual void retryFn() = 0;
    // The selected dictation key's label for the empty history (none without a key).
    virtual std::optional<QString> dictationKeyLabel() const = 0;
Q_SIGNALS:
    void changed();
};

// A recording kept after a failed dictation, as its Home row shows it.
struct KeptRecording {
    QUuid id;
    QDateTime capturedAt;
    bool failed = true; // false: queued or being transcribed again
    bool operator==(const KeptRecording &) const = default;
};

// The kept recordings of the recovery centre, with retry and discard.
class HomeKeptRecordings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QList<KeptRecording> pending() const = 0;
    virtual void retry(const QUuid &id) = 0;
    virtual void discard(const QUuid &id) = 0;
Q_SIGNALS:
    void changed();
};

// One calendar meeting as the next-meeting card shows it.
struct HomeMeeting {
    QString title;
    QDateTime start;
    std::optional<QUrl> link;
    bool operator==(const HomeMeeting &) const = default;
};

// The next calendar meeting, and joining it.
class HomeMeetingSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<HomeMeeting> nextMeeting() const = 0;
    // Opens the meeting's link (only https reaches here).
    virtual void join(const QUrl &link) = 0;
Q_SIGNALS:
    void changed();
};

// What the Home page is built with. The history store is required; the rest may be absent (a
// page shown on its own): without a status source there is no alert, without kept recordings
// no "Not Transcribed" section, without a meeting source no next-meeting card.
struct HomePageContext {
    TranscriptHistoryStore *history = nullptr;
    HomeKeptRecordings *keptRecordings = nullptr;
    HomeStatusSource *status = nullptr;
    HomeMeetingSource *meetings = nullptr;
    // Carries a history search asked for elsewhere.
    MenuBarManager *menuBar = nullptr;
    ToastCenter *toasts = nullptr;
    QUndoStack *undoStack = nullptr;
    Clock *clock = &SystemClock::monotonic();
    // Counts the time asleep too: the copy check's hold.
    Clock *bootClock = &SystemClock::boot();
    // Puts a transcript on the clipboard (through the clipboard lease); true when it took.
    std::function<bool(const QString &)> copyText;
    // The account's full name, for the greeting.
    std::function<QString()> fullName;
    PageRequests requests;
};

} // namespace qh
