/*
 * Tests that run folder changes through the folder actions and check three outcomes: what the
 * store holds, what the loaded folders show, and which dialog or toast comes up. A typical test
 * writes folders and rules through the fixture, loads them, gives it digests, changes a
 * membership, then presses a button of the offered dialog by its title. The membership task is
 * waited for directly, while a pressed button starts work that is polled for with QTRY. One test
 * swaps the fixture's own objects for ones that can be destroyed while a write is still held up.
 */
#include "FolderFixture.h"

#include "meetings/library/MeetingFolderStore.h"

#include <QSemaphore>

#include <cstring>
#include <new>

using namespace qh;
using namespace qh::test;
using FolderError = MeetingFolderStore::FolderError;

// Lets an Error travel as a test column: addColumn and QFETCH pass values through Qt's meta-type
// system.
Q_DECLARE_METATYPE(Error)

namespace {

// Offers and errors appear in the same dialog center, so the tests poll for this title to tell the
// error from the offer that was just pressed.
const QString kErrorTitle = QStringLiteral("The folder couldn’t be changed");

// Gives an empty array when the file can't be opened, so a missing file and an empty one look the
// same here. Callers should check for expected content before relying on the bytes.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An object that can be ended in place: its storage is overwritten then, so that whatever still
// reaches it fails at once rather than reading what it left behind.
template<typename T>
class Endable {
public:
    // Arguments are forwarded, so a T that takes a reference, such as the library built on
    // f.store, is bound to the caller's object and not to a copy.
    template<typename... Args>
    explicit Endable(Args &&...args)
    {
        // m_live is already true when this runs. If T's constructor throws, the Endable never
        // comes into being, its destructor does not run, and no half-built T is destroyed.
        new (m_bytes) T(std::forward<Args>(args)...);
    }
    // Ends the object if the test did not, so each T is destroyed exactly once either way.
    ~Endable() { end(); }
    // A copy would duplicate the raw bytes of T without running its copy constructor, and both
    // copies would then destroy it.
    Endable(const Endable &) = delete;
    Endable &operator=(const Endable &) = delete;
    // Valid only until end(). The launder is needed because the array's address is a pointer to
    // bytes, not to the T later built in them.
    T &operator*() { return *std::launder(reinterpret_cast<T *>(m_bytes)); }
    // The order matters: the flag is cleared, T's destructor runs while its bytes are still
    // intact, and only then are they overwritten. The storage itself stays allocated until the
    // Endable goes.
    void end()
    {
        // Makes a second call do nothing, which is what happens when the destructor follows an
        // explicit end().
        if (!std::exchange(m_live, false))
            return;
        (**this).~T();
        std::memset(m_bytes, 0xA5, sizeof m_bytes);
    }

private:
    // A plain byte array has no alignment of its own to suit T, and building T at a misaligned
    // address would be undefined.
    alignas(T) unsigned char m_bytes[sizeof(T)];
    bool m_live = true;
};

} // namespace

class tst_MeetingFolderActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each limit named in a message is spelled out as a number, so changing a limit or its wording
    // has to be matched here.
    void errorMessages_data()
    {
        // The column holds the whole Error, so the messages are checked against what the store's
        // own folderError makes of each case.
        QTest::addColumn<Error>("error");
        QTest::addColumn<QString>("message");
        const auto e = [](FolderError which) { return MeetingFolderStore::folderError(which); };
        // A plain literal streamed into a QString column is read as UTF-8, which the curly
        // apostrophes in these messages depend on.
        QTest::newRow("emptyName") << e(FolderError::EmptyName) << "Give the folder a name.";
        QTest::newRow("nameTooLong") << e(FolderError::NameTooLong) << "A folder’s name can be up to 200 characters.";
        QTest::newRow("duplicateName") << e(FolderError::DuplicateName) << "There’s already a folder with that name.";
        QTest::newRow("tooManyFolders") << e(FolderError::TooManyFolders) << "You can have up to 500 folders.";
        QTest::newRow("tooManyFoldersForMeeting") << e(FolderError::TooManyFoldersForMeeting) << "A meeting can be in up to 20 folders.";
        QTest::newRow("tooManyRules") << e(FolderError::TooManyRules) << "Up to 100 series can sync to folders.";
        QTest::newRow("readOnly") << e(FolderError::ReadOnly)
                                  << "A newer version of Quillhaven saved your folders. Update Quillhaven to change them.";
        QTest::newRow("notFound") << e(FolderError::NotFound) << "That folder no longer exists.";
        // An error that is none of the folder errors: its own text, "Disk full", is not shown, and
        // the general advice takes its place.
        QTest::newRow("file error") << Error{QStringLiteral("file_write_failed"), QStringLiteral("Disk full"), {}} << "Try again.";
    }
    void errorMessages()
    {
        QFETCH(Error, error);
        QFETCH(QString, message);
        QCOMPARE(folderErrorMessage(error), message);
    }

    // Only a repeating meeting with a calendar series identity is offered a sync.
    void seriesOffer_data()
    {
        // Three states, since a meeting may not say whether it repeats. Unknown counts as not
        // repeating: no offer.
        QTest::addColumn<std::optional<bool>>("recurring");
        QTest::addColumn<bool>("identified");
        QTest::addColumn<bool>("offered");
        QTest::newRow("repeating") << std::optional<bool>(true) << true << true;
        QTest::newRow("not repeating") << std::optional<bool>(false) << true << false;
        QTest::newRow("unknown") << std::optional<bool>() << true << false;
        QTest::newRow("calendar and title only") << std::optional<bool>(true) << false << false;
    }
    void seriesOffer()
    {
        QFETCH(std::optional<bool>, recurring);
        QFETCH(bool, identified);
        QFETCH(bool, offered);
        FolderFixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Weekly"));
        MeetingSeriesKey key;
        // Without this the key still has a calendar and a title, which is the "calendar and title
        // only" row: enough to describe a series, not enough to sync one.
        if (identified)
            key.externalID = QStringLiteral("evt-1");
        key.calendarID = QStringLiteral("work");
        key.title = QStringLiteral("Standup");
        const auto digest = f.digest(key, recurring);
        f.addDigests({digest});
        QCoro::waitFor(f.actions().setMembership(digest.id, folder, true));
        // The meeting is filed in every row; only the offer depends on the series.
        QCOMPARE(f.folders.foldersByMeeting().value(digest.id), QList<QUuid>{folder.id});
        QCOMPARE(bool(f.dialogs.current()), offered);
        if (offered)
            QCOMPARE(f.dialogs.current()->title, QStringLiteral("Sync this series to Weekly?"));
    }

    void noOfferWhenAFolderRuleMatchesOrTheMeetingIsUnindexed()
    {
        FolderFixture f;
        const MeetingFolder synced = f.folder(QStringLiteral("Synced"));
        const MeetingFolder other = f.folder(QStringLiteral("Other"));
        // The rule is written to the store, and the load that follows brings it to the folders the
        // actions consult.
        f.rule(synced.id, externalKey(QStringLiteral("evt-1")));
        f.load();
        const auto digest = f.digest(externalKey(QStringLiteral("evt-1")));
        f.addDigests({digest});
        QCoro::waitFor(f.actions().setMembership(digest.id, synced, true));
        QVERIFY(!f.dialogs.current());
        // A rule counts only for its own folder: the series already syncs to Synced, yet filing
        // the same meeting in Other still brings the offer.
        QCoro::waitFor(f.actions().setMembership(digest.id, other, true));
        QVERIFY(f.dialogs.current());
        // Clears the offer so that the last check sees only what the next change brings.
        f.dialogs.dismiss();
        // No digest has this id, so there is no series to offer, though the filing itself is still
        // asked for.
        QCoro::waitFor(f.actions().setMembership(QUuid::createUuid(), other, true));
        QVERIFY(!f.dialogs.current());
    }

    void untickingOffersToStopOnlyWithAMatchingRule()
    {
        FolderFixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Weekly"));
        const auto rule = f.rule(folder.id, externalKey(QStringLiteral("evt-1")));
        const auto digest = f.digest(externalKey(QStringLiteral("evt-1")));
        f.addDigests({digest});
        f.file(digest.id, folder.id);
        f.load();
        QCoro::waitFor(f.actions().setMembership(digest.id, folder, false));
        QVERIFY(f.dialogs.current());
        QCOMPARE(f.dialogs.current()->title, QStringLiteral("Stop syncing this series to Weekly?"));
        f.press(QStringLiteral("Stop Syncing"));
        QTRY_VERIFY(f.folders.rules(folder.id).empty());
        // With the rule gone, taking a meeting out makes no offer.
        f.file(digest.id, folder.id);
        // The same meeting, folder and call as before the rule was removed, so the missing rule
        // alone accounts for the missing offer.
        QCoro::waitFor(f.actions().setMembership(digest.id, folder, false));
        QVERIFY(!f.dialogs.current());
        Q_UNUSED(rule);
    }

    // A folder change whose write ends after the folders, the view's meetings, the window's
    // dialogs or its toasts went (the application quitting, the page of the folder chip left, the
    // window closed) still reaches the file and tells nobody.
    void aChangeOutlivingItsTellersTellsNobody_data()
    {
        // Each row pairs a change with the one object it would report to or read from once its
        // write ends.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("gone");
        QTest::newRow("stop syncing, the folders") << "stop" << "folders";
        QTest::newRow("sync with past meetings, the folders") << "sync past" << "folders";
        QTest::newRow("sync, the toasts") << "sync" << "toasts";
        QTest::newRow("sync to a deleted folder, the dialogs") << "sync deleted" << "dialogs";
        QTest::newRow("a repeating meeting filed, the meetings") << "file" << "meetings";
    }
    void aChangeOutlivingItsTellersTellsNobody()
    {
        QFETCH(QString, change);
        QFETCH(QString, gone);
        FolderFixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Weekly"));
        const MeetingSeriesRule rule = f.rule(folder.id, externalKey(QStringLiteral("evt-1")));
        // This series differs from the one in the fixture's rule, so a sync adds a second rule and
        // filing the meeting finds no rule that matches.
        const auto past = f.digest(externalKey(QStringLiteral("evt-2")), true, 700000000);
        // These stand in for the fixture's own folders, meetings, dialogs and toasts, while the
        // store stays the fixture's and outlives them all.
        Endable<MeetingFolderLibrary> folders(f.store);
        Endable<FixedFolderMeetings> meetings;
        Endable<QHDialogCenter> dialogs;
        Endable<ToastCenter> toasts(f.clock);
        (*meetings).setDigests({{past.id, past}});
        QCoro::waitFor((*folders).load());
        const MeetingFolderActions actions(FolderActionsEnvironment{*folders, *meetings, *dialogs, *toasts});
        // The store's executor is held until the teller went.
        auto gate = std::make_shared<QSemaphore>();
        // The gate is shared with the queued function, which keeps the semaphore alive for as long
        // as it may still be waiting on it.
        auto held = f.store.run([gate](MeetingFolderStore &) {
            gate->acquire();
            return 0;
        });
        MeetingFolder target = folder;
        // A folder id the store does not know, so the sync fails and has an error to show, at a
        // time when the dialogs are already gone.
        if (change == QLatin1String("sync deleted"))
            target.id = QUuid::createUuid();
        // A plain function returning the task, not a coroutine itself, so its captures by
        // reference are used only during the call.
        const auto started = [&]() -> QCoro::Task<void> {
            if (change == QLatin1String("stop"))
                return actions.stopSyncing(rule);
            if (change == QLatin1String("file"))
                return actions.setMembership(past.id, folder, true);
            // Passing candidates asks for past meetings to be filed as well; passing none saves
            // the rule alone. The candidates are worked out here, while the meetings still exist.
            return actions.applySeriesSync(externalKey(QStringLiteral("evt-2")), target,
                                           change == QLatin1String("sync past")
                                               ? std::optional(seriesCandidates((*meetings).digests()))
                                               : std::nullopt);
        };
        // A QCoro task starts running when it is called, so the change is under way before its
        // teller is ended.
        auto task = started();
        if (gone == QLatin1String("folders"))
            folders.end();
        else if (gone == QLatin1String("meetings"))
            meetings.end();
        else if (gone == QLatin1String("dialogs"))
            dialogs.end();
        else
            toasts.end();
        // Only now can the change's write go ahead. Released any earlier, it might finish while
        // the teller was still there and the test would prove nothing.
        gate->release();
        QCoro::waitFor(std::move(held));
        QCoro::waitFor(std::move(task));
        // Read from what was stored, since the folders library may be the object that was ended.
        const MeetingFoldersFile file = f.stored();
        // The fixture's own rule, and the one a sync adds.
        size_t rules = 2;
        // Stopping removes every rule for the folder, here the fixture's one. A sync to an unknown
        // folder and a plain filing leave that one as it was.
        if (change == QLatin1String("stop"))
            rules = 0;
        else if (change == QLatin1String("sync deleted") || change == QLatin1String("file"))
            rules = 1;
        QCOMPARE(file.seriesRules.size(), rules);
        // Only the direct filing puts the meeting in the folder. In the "sync past" row the rule
        // is saved, but with the folders gone the past meetings are not filed after it.
        QCOMPARE(file.memberships.contains(past.id), change == QLatin1String("file"));
    }

    // The offer starts checked: past meetings of the series are filed too; cleared, only the rule.
    void syncSeriesWithAndWithoutPastMeetings()
    {
        FolderFixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Weekly"));
        const auto filed = f.digest(externalKey(QStringLiteral("evt-1")));
        const auto past = f.digest(externalKey(QStringLiteral("evt-1")), true, 700000000);
        f.addDigests({filed, past});
        QCoro::waitFor(f.actions().setMembership(filed.id, folder, true));
        f.press(QStringLiteral("Sync Series"));
        // The checks below do not wait, so the folders must already have the new rule and
        // memberships when the toast appears.
        QTRY_VERIFY(f.toasts.current());
        QCOMPARE(f.toasts.current()->kind, ToastCenter::Toast::Kind::success);
        QCOMPARE(f.toasts.current()->message, QStringLiteral("This series now goes to Weekly."));
        QCOMPARE(f.folders.rules(folder.id).size(), size_t(1));
        QVERIFY(f.folders.foldersByMeeting().value(past.id).contains(folder.id));

        // A fresh fixture, so that the first sync's rule can't suppress the second offer. The
        // digests are plain values and are reused with the same ids.
        FolderFixture g;
        const MeetingFolder other = g.folder(QStringLiteral("Team"));
        g.addDigests({filed, past});
        QCoro::waitFor(g.actions().setMembership(filed.id, other, true));
        QVERIFY(g.dialogs.current());
        QVERIFY(g.dialogs.current()->content);
        QWidget host;
        // The dialog's content is a function that builds its widget under the given parent. The
        // toggle made here is the one whose state the press below obeys.
        auto *toggle = qobject_cast<QAbstractButton *>(g.dialogs.current()->content(&host));
        QVERIFY(toggle);
        QVERIFY(toggle->isChecked());
        toggle->setChecked(false);
        g.press(QStringLiteral("Sync Series"));
        QTRY_VERIFY(g.toasts.current());
        QCOMPARE(g.toasts.current()->message, QStringLiteral("This series now goes to Team."));
        QCOMPARE(g.folders.rules(other.id).size(), size_t(1));
        QVERIFY(!g.folders.foldersByMeeting().value(past.id).contains(other.id));
    }

    // At most the 100 newest matching past meetings are filed; more than that says so.
    void pastMeetingsLimit_data()
    {
        QTest::addColumn<int>("matching");
        QTest::addColumn<bool>("info");
        QTest::newRow("exactly 100") << 100 << false;
        QTest::newRow("101") << 101 << true;
    }
    void pastMeetingsLimit()
    {
        QFETCH(int, matching);
        QFETCH(bool, info);
        FolderFixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Weekly"));
        std::vector<library::Digest> list;
        // Start times rise with i, so the front of the list is the oldest meeting and the back is
        // the newest.
        for (int i = 0; i < matching; ++i)
            list.push_back(f.digest(externalKey(QStringLiteral("evt-1")), true, 700000000 + i * 1000));
        f.addDigests(list);
        // The oldest is the one filed by hand: it stays a candidate like every other.
        QCoro::waitFor(f.actions().setMembership(list.front().id, folder, true));
        f.press(QStringLiteral("Sync Series"));
        QTRY_VERIFY(f.toasts.current());
        // With 101 matches the message appears even though every meeting ends up in the folder:
        // the limit counts candidates, and the one left out was already filed by hand.
        if (info) {
            QCOMPARE(f.toasts.current()->kind, ToastCenter::Toast::Kind::info);
            QCOMPARE(f.toasts.current()->message,
                     QStringLiteral("Added the 100 most recent meetings of this series. Older ones weren’t added."));
        } else {
            QCOMPARE(f.toasts.current()->kind, ToastCenter::Toast::Kind::success);
        }
        const auto members = f.folders.meetingsByFolder().value(folder.id);
        // With 101, the newest hundred are i = 1 to 100 and i = 0 was there before, making 101.
        // With 100, the one filed by hand is among the hundred and is not counted twice.
        QCOMPARE(members.size(), qsizetype(info ? 101 : 100)); // the 100 newest and the one filed by hand
        QVERIFY(members.contains(list.back().id));
    }

    void tooManyRulesShowsTheErrorDialog()
    {
        FolderFixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Weekly"));
        // Fills the rules to the limit with series that all differ from "new". The meeting
        // therefore still gets its offer, and the rule is refused only when the button is pressed.
        for (int i = 0; i < MeetingFolderStore::kMaxRules; ++i)
            f.rule(folder.id, externalKey(QStringLiteral("series-%1").arg(i)));
        f.load();
        const auto digest = f.digest(externalKey(QStringLiteral("new")));
        f.addDigests({digest});
        QCoro::waitFor(f.actions().setMembership(digest.id, folder, true));
        f.press(QStringLiteral("Sync Series"));
        QTRY_VERIFY(f.dialogs.current() && f.dialogs.current()->title == kErrorTitle);
        QCOMPARE(f.dialogs.current()->message, std::optional<QString>(QStringLiteral("Up to 100 series can sync to folders.")));
        QVERIFY(!f.toasts.current());
    }

    // The rule is saved before past meetings are filed; when the filing fails the folders shown
    // must still learn of the rule, or syncing would be on without the user seeing it.
    void failedFilingStillReloadsTheRule()
    {
        FolderFixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Weekly"));
        const auto digest = f.digest(externalKey(QStringLiteral("evt-1")));
        const auto past = f.digest(externalKey(QStringLiteral("evt-1")), true, 700000000);
        f.addDigests({digest, past});
        QCoro::waitFor(f.actions().setMembership(digest.id, folder, true));
        // The offer has to be up before the rule is written below; a rule the folders knew of
        // beforehand would have kept it away.
        QVERIFY(f.dialogs.current());
        // The saved rule is found again without a write; the filing's write then fails because
        // a folder stands where the file goes.
        f.rule(folder.id, externalKey(QStringLiteral("evt-1")));
        // The fixture's write bypasses the loaded folders, which still show no rule. The count of
        // one at the end can then only come from a reload made by the failed sync.
        QVERIFY(f.folders.rules(folder.id).empty());
        QVERIFY(QFile::remove(f.path));
        // Creating a directory below f.path turns that path itself into a directory, so no file
        // can be written there.
        QVERIFY(QDir().mkpath(f.path + QStringLiteral("/blocked")));
        f.press(QStringLiteral("Sync Series"));
        QTRY_VERIFY(f.dialogs.current() && f.dialogs.current()->title == kErrorTitle);
        QCOMPARE(f.dialogs.current()->message, std::optional<QString>(QStringLiteral("Try again.")));
        QCOMPARE(f.folders.rules(folder.id).size(), size_t(1));
        QVERIFY(!f.toasts.current());
    }

    void fullMeetingShowsTheLimitAndNoOffer()
    {
        FolderFixture f;
        const auto digest = f.digest(externalKey(QStringLiteral("evt-1")));
        f.addDigests({digest});
        // Each pass makes a new folder and files the meeting in it, up to the limit of 20, so
        // Extra would be the 21st.
        for (int i = 0; i < MeetingFolderStore::kMaxFoldersPerMeeting; ++i)
            f.file(digest.id, f.folder(QStringLiteral("F%1").arg(i)).id);
        const MeetingFolder extra = f.folder(QStringLiteral("Extra"));
        f.load();
        QCoro::waitFor(f.actions().setMembership(digest.id, extra, true));
        QVERIFY(f.dialogs.current());
        QCOMPARE(f.dialogs.current()->title, kErrorTitle);
        QCOMPARE(f.dialogs.current()->message, std::optional<QString>(QStringLiteral("A meeting can be in up to 20 folders.")));
        // The meeting repeats and has a series, so a successful filing would bring an offer. None
        // may be waiting behind the error either.
        QCOMPARE(f.dialogs.queuedCount(), 0);
    }

    // A folders file from a newer version is read but never written.
    void newerFileIsReadOnly()
    {
        FolderFixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Weekly"));
        QByteArray bytes = readBytes(f.path);
        // Without this check, a change in how the file is written would make the replacement below
        // do nothing, and the test would run on an ordinary file.
        QVERIFY(bytes.contains("\"version\":1"));
        bytes.replace("\"version\":1", "\"version\":2");
        {
            // The inner scope closes the file, flushing the new bytes before another store opens
            // it.
            QFile file(f.path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        // A second store on the same path reads the altered file from the start, apart from the
        // fixture's store that wrote it.
        MeetingFolderStore store(f.path, f.clock);
        MeetingFolderLibrary folders(store);
        QCoro::waitFor(folders.load());
        QVERIFY(folders.isReadOnly());
        QCOMPARE(folders.folders().size(), size_t(1));
        MeetingFolderActions actions({folders, f.meetings, f.dialogs, f.toasts});
        // The meeting's id is made up: the refusal comes from the file's version, whatever meeting
        // is named.
        QCoro::waitFor(actions.setMembership(QUuid::createUuid(), folder, true));
        QVERIFY(f.dialogs.current());
        QCOMPARE(f.dialogs.current()->message,
                 std::optional<QString>(QStringLiteral("A newer version of Quillhaven saved your folders. Update Quillhaven to change them.")));
        // Compared byte for byte, so even a rewrite with the same folders in it would be noticed.
        QCOMPARE(readBytes(f.path), bytes);
    }

    void deleteConfirmation()
    {
        FolderFixture f;
        const MeetingFolder folder = f.folder(QStringLiteral("Weekly"));
        f.load();
        int deleted = 0;
        // The callback runs only after a deletion that succeeded, so the counter tells whether the
        // page would have been left.
        f.actions().confirmDelete(folder, [&] { ++deleted; });
        QCOMPARE(f.dialogs.current()->title, QStringLiteral("Delete the folder “Weekly”?"));
        QCOMPARE(f.dialogs.current()->actions.first().role, QHDialogCenter::Action::Role::Cancel);
        f.dialogs.cancel();
        QCOMPARE(f.folders.folders().size(), size_t(1));
        f.actions().confirmDelete(folder, [&] { ++deleted; });
        f.press(QStringLiteral("Delete"));
        QTRY_COMPARE(deleted, 1);
        QVERIFY(f.folders.folders().empty());
        // Deleting it again: gone elsewhere, the page stays open.
        f.actions().confirmDelete(folder, [&] { ++deleted; });
        // The folder value is a copy from before the deletion, so its id still reaches the store
        // and is not found there.
        f.press(QStringLiteral("Delete"));
        QTRY_VERIFY(f.dialogs.current() && f.dialogs.current()->title == kErrorTitle);
        QCOMPARE(f.dialogs.current()->message, std::optional<QString>(QStringLiteral("That folder no longer exists.")));
        // Three confirmations, one callback: neither the cancelled one nor the failed one ran it.
        QCOMPARE(deleted, 1);
    }
};

// Supplies main with an application object, which the widget built in the sync test needs. The moc
// output is included below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_MeetingFolderActions)
#include "tst_MeetingFolderActions.moc"
