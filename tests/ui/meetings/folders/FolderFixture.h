/*
 * Gives folder tests a complete working set over a temporary folder: a store on a JSON path, the
 * library on top of it, fixed meetings, and dialog and toast centres. The helpers change the store
 * through call() and end the program when a set-up step fails, so a test never goes on with half
 * its data. load() waits for the library to load, and env() or actions() hands the same parts to
 * the code under test.
 */
#pragma once

#include "doubles/FixedFolderMeetings.h"
#include "core/Clock.h"
#include "core/StoredJson.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/folders/FolderMeetings.h"
#include "ui/meetings/folders/MeetingFolderActions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

namespace qh::test {

// The real folder store in a temporary folder, its library, fixed meetings and the window's
// dialog and toast centres.
struct FolderFixture {
    // Members are initialised in this order and the later ones are built from the earlier: path
    // from dir, store from path and clock, folders from store. Reordering them would use a member
    // before it exists.
    QTemporaryDir dir;
    ManualClock clock;
    QString path = dir.path() + QStringLiteral("/Meetings/folders.json");
    MeetingFolderStore store{path, clock};
    MeetingFolderLibrary folders{store};
    FixedFolderMeetings meetings;
    QHDialogCenter dialogs;
    ToastCenter toasts{clock};

    // Built over the fixture's own members, so use it only while the fixture lives.
    FolderActionsEnvironment env() { return {folders, meetings, dialogs, toasts}; }
    MeetingFolderActions actions() { return MeetingFolderActions(env()); }

    template<typename Fn>
    auto call(Fn fn)
    {
        // The result of fn comes straight back, so the helpers can check it at once.
        return store.sync(std::move(fn));
    }
    MeetingFolder folder(const QString &name, FolderAppearance appearance = {})
    {
        auto made = call([&](MeetingFolderStore &s) { return s.createFolder(name, QString(), appearance); });
        // QFAIL returns without a value and so does not fit a function that returns a folder;
        // qFatal stops the run instead.
        if (!made)
            qFatal("createFolder failed: %s", qPrintable(made.error().code));
        return *made;
    }
    void file(const QUuid &meeting, const QUuid &folder)
    {
        if (!call([&](MeetingFolderStore &s) { return s.setMeeting(meeting, folder, true); }))
            qFatal("setMeeting failed");
    }
    MeetingSeriesRule rule(const QUuid &folder, const MeetingSeriesKey &key)
    {
        auto made = call([&](MeetingFolderStore &s) { return s.addSeriesRule(folder, key); });
        if (!made)
            qFatal("addSeriesRule failed");
        return *made;
    }
    // Runs an event loop until the coroutine has finished.
    void load() { QCoro::waitFor(folders.load()); }
    MeetingFoldersFile stored()
    {
        return call([](MeetingFolderStore &s) { return s.currentFile(); });
    }
    // A digest of a meeting; `recurring` and the key decide whether it can sync.
    library::Digest digest(const MeetingSeriesKey &key, std::optional<bool> recurring = true, double startedAt = 800000000)
    {
        library::Digest d;
        // A new id each time, so two digests with the same key are two meetings of one series.
        d.id = QUuid::createUuid();
        d.startedAt = json::fromReferenceSeconds(startedAt);
        d.series = key;
        d.recurring = recurring;
        return d;
    }
    void addDigests(const std::vector<library::Digest> &list)
    {
        // Starts from the digests already set, so repeated calls add up; a digest with a known id
        // replaces the earlier one.
        auto all = meetings.digests();
        for (const auto &d : list)
            all.insert(d.id, d);
        meetings.setDigests(all);
    }
    // The current dialog's button with this title.
    void press(const QString &title)
    {
        QVERIFY(dialogs.current());
        // The list is copied because dismiss() ends the dialog it came from.
        const auto actions = dialogs.current()->actions;
        for (const auto &action : actions) {
            if (action.title == title) {
                // Dismissed before the action runs, so a dialog opened by the action itself is not
                // the one taken away.
                dialogs.dismiss();
                action.perform();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no button ") + title));
    }
};

inline MeetingSeriesKey externalKey(const QString &id)
{
    MeetingSeriesKey key;
    key.externalID = id;
    return key;
}

inline MeetingStore::IndexEntry entry(const QUuid &id, const QDateTime &startedAt, const QString &title = QStringLiteral("Standup"))
{
    MeetingStore::IndexEntry e;
    e.id = id;
    e.startedAt = startedAt;
    e.title = title;
    return e;
}

} // namespace qh::test
