#pragma once

#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/library/MeetingLibraryRecords.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/store/MeetingStore.h"
#include "ui/meetings/kit/MeetingStatusTexts.h"
#include "ui/meetings/preview/MeetingPreviewMentions.h"

#include <QLocale>
#include <QObject>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace qh {

class Clock;
class MeetingFeature;
class Pasteboard;
struct FolderActionsEnvironment;

// What the side panel of the meetings home reads and does, as plain calls, so its previews can be
// drawn from fixed data and tested without the whole meetings feature. `changed` tells the
// panel to look again. Main thread.
class MeetingPreviewServices : public QObject {
    Q_OBJECT
public:
    // The previews' copies (selected text) go to `clipboard`, which outlives the services.
    explicit MeetingPreviewServices(Pasteboard &clipboard, QObject *parent = nullptr);
    // Wired to the feature's navigator, library, coordinator, preferences and folders, the
    // upcoming meetings and the folder actions; `clipboard` is the application's, which ends a
    // dictation's loan first.
    MeetingPreviewServices(MeetingFeature &feature, UpcomingMeetings &upcoming, const FolderActionsEnvironment &folderActions,
                           Clock &clock, Pasteboard &clipboard, QObject *parent = nullptr);

    Pasteboard &clipboard;

    MeetingsNavigator *navigator = nullptr;
    Clock *clock = nullptr; // the time line's minute ticks; the system clock when unset
    QLocale locale;
    QTimeZone zone = QTimeZone::systemTimeZone();
    std::function<QDateTime()> now;

    // Past meetings.
    std::function<std::vector<MeetingStore::IndexEntry>()> entries;
    std::function<std::optional<library::Digest>(const QUuid &)> digest;
    // The whole index is built, or this meeting has a digest.
    std::function<bool(const QUuid &)> isIndexed;
    std::function<QCoro::Task<void>(QUuid)> refreshMeeting;
    std::function<std::optional<bool>(const QUuid &)> liveState;
    // What the notes service is doing with a meeting's notes (the row reads the same); none when unset.
    std::function<MeetingNotesActivityKind(const QUuid &)> notesActivity;
    std::function<bool()> notesWithAI;
    // Why the AI service can't be reached here; empty while it can (and when unset).
    std::function<QString()> aiUnavailable;
    std::function<std::optional<QString>(const MeetingStore::IndexEntry &)> appName;
    // The overview with its mentions: the people's mention text over the panel's
    // MeetingPreviewMentions (whose document comes from `mentionDocument`), following its
    // `changed` (MeetingPreviewMentionsText unless replaced); none shows its runs as plain text.
    std::function<QWidget *(MeetingPreviewMentions &, QWidget *parent)> makeMentions;
    // A fresh document of the meeting, read afresh from the store, for the overview's mentions.
    std::function<std::shared_ptr<MeetingMentionDocument>(const QUuid &)> mentionDocument;

    // Upcoming events.
    std::function<QList<UpcomingDay>()> days;
    std::function<QCoro::Task<std::optional<MeetingsLibrary::LastTime>>(MeetingSeriesKey, QDateTime)> lastTime;
    // A person's avatar at a side; the people's letter avatar when unset.
    std::function<QWidget *(const std::optional<QString> &name, double side, QWidget *parent)> makeAvatar;

    // Folders.
    std::function<std::vector<MeetingFolder>()> folders;
    std::function<std::vector<MeetingSeriesRule>(const QUuid &)> rules;
    std::function<int(const QUuid &)> meetingCount;
    std::function<bool()> foldersReadOnly;
    std::function<QCoro::Task<void>(MeetingSeriesRule)> stopSyncing;

    // The loading placeholder of a meeting's preview; the kit's panel skeleton when unset.
    std::function<QWidget *(QWidget *parent)> makeSkeleton;

    std::function<MeetingsNavigator::HomeTab()> homeTab;

    void notifyChanged() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

} // namespace qh
