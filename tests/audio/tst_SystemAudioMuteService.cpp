/*
 * Checks how SystemAudioMuteService silences the output for a dictation and gives the sound back,
 * using a fake device and a real journal file. The journal describes the change and has to be on
 * disk before the device is touched; it goes once the change is undone, so a later launch can
 * repair what an earlier one left. Tests arrange the device or write a journal by hand, run the
 * service's coroutines one after another, then compare device, journal and session. Device and
 * service are new for each test, while the temporary folder is shared.
 */
#include "FakeOutputMuter.h"

#include "audio/SystemAudioMuteService.h"
#include "core/AppDefaults.h"
#include "core/StoredJson.h"

#include <QDir>
#include <QFileInfo>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using Reason = SystemAudioMuteService::AudibleReason;

namespace {

void run(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}

// A file that cannot be opened gives the same empty result as an empty file, so callers that care
// about the difference check existence separately.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed when f goes out of scope, so its bytes are written out before the service
// reads them.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write");
    f.write(bytes);
}

} // namespace

class TestSystemAudioMuteService : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_journal;
    std::shared_ptr<FakeOutputMuter> m_device;
    bool m_enabled = true;
    std::unique_ptr<SystemAudioMuteService> m_service;

    void makeService()
    {
        // The setting is read through this at the time of the call, so a test may flip m_enabled
        // after the service exists. The journal path is handed over here, so a test that changes
        // it has to call makeService() again.
        m_service = std::make_unique<SystemAudioMuteService>(m_device, [this] { return m_enabled; }, m_journal);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The journal must be removed
    // first, since a leftover from the previous test would look like a change still to be undone.
    void init()
    {
        m_journal = m_dir.filePath("AudioMute.json");
        QFile::remove(m_journal);
        m_device = std::make_shared<FakeOutputMuter>();
        m_enabled = true;
        makeService();
    }

    void mutesWithJournalAndRestores()
    {
        run(m_service->muteForDictation());
        QVERIFY(m_device->muted);
        // Compared byte for byte, so the order of the keys and the absence of spaces count as
        // well.
        QCOMPARE(readAll(m_journal), QByteArray(R"({"deviceUID":"alsa_output.pci-0000_00_1f.3.analog-stereo","change":"mute"})"));
        run(m_service->restoreAfterDictation());
        QVERIFY(!m_device->muted);
        QVERIFY(!QFile::exists(m_journal));
        QVERIFY(!m_service->session());
    }

    void skips_data()
    {
        QTest::addColumn<int>("situation");
        QTest::newRow("switched off") << 0;
        QTest::newRow("no default output") << 1;
        QTest::newRow("nothing playing") << 2;
        QTest::newRow("audible meeting") << 3;
        QTest::newRow("no mute, volume 0.0005") << 4;
    }

    void skips()
    {
        QFETCH(int, situation);
        switch (situation) {
        case 0: m_enabled = false; break;
        case 1: m_device->defaultDevice.reset(); break;
        case 2: m_device->playing = false; break;
        case 3: run(m_service->setAudibleReasons({Reason::MeetingRecording}, 1)); break;
        case 4:
            m_device->muteSettable = false;
            // With no mute switch the service would turn the volume down, but 0.0005 is so near to
            // silence that there is nothing worth changing or restoring.
            m_device->volumes = {{0, 0.0005f}};
            break;
        }
        run(m_service->muteForDictation());
        QVERIFY(!m_device->muted);
        QCOMPARE(m_device->setMuteCalls, 0);
        QVERIFY(!QFile::exists(m_journal));
        QVERIFY(!m_service->session());
    }

    void storedSettingOnlyCounts()
    {
        AppDefaults defaults(m_dir.filePath("settings.conf"), QStringLiteral("org.quillhaven.Tests"));
        // Registers a default of true without storing anything, which tells a choice the user made
        // apart from a built-in value.
        defaults.registerDefaults({{SystemAudioMuteService::kMuteSettingKey, true}});
        auto check = SystemAudioMuteService::storedSettingCheck(defaults, QStringLiteral("org.quillhaven.Tests"));
        QVERIFY(!check()); // a registered default alone is off
        defaults.setValue(SystemAudioMuteService::kMuteSettingKey, true);
        QVERIFY(check());
        QCOMPARE(QFileInfo(SystemAudioMuteService::journalPath("/data")).filePath(), QStringLiteral("/data/AudioMute.json"));
    }

    void unknownPlaybackCountsAsPlaying()
    {
        // Empties the optional: the state is unknown, which is different from the false that makes
        // the service skip.
        m_device->playing.reset();
        run(m_service->muteForDictation());
        QVERIFY(m_device->muted);
    }

    void alreadyMutedStaysMuted()
    {
        m_device->muted = true;
        run(m_service->muteForDictation());
        QVERIFY(!QFile::exists(m_journal));
        // A session exists but no journal, because nothing was changed. The restore therefore ends
        // the session and leaves the user's own mute in place.
        QVERIFY(m_service->session());
        run(m_service->restoreAfterDictation());
        QVERIFY(m_device->muted);
        QVERIFY(!m_service->session());
    }

    void volumePathKeepsWhatTheUserTurnedUp()
    {
        m_device->muteSettable = false;
        m_device->volumes = {{1, 0.6f}, {2, 0.4f}};
        run(m_service->muteForDictation());
        QCOMPARE(m_device->volumes, (OutputVolumes{{1, 0.0f}, {2, 0.0f}}));
        auto journal = json::readFile(m_journal);
        QVERIFY(journal.ok());
        QCOMPARE(QString::fromStdString((*journal)["change"].get<std::string>()), QStringLiteral("volume"));
        QCOMPARE((*journal)["previousVolumes"]["1"].get<float>(), 0.6f);
        m_device->volumes[2] = 0.3f; // the user turned channel 2 up meanwhile
        run(m_service->restoreAfterDictation());
        // Only a channel still at the 0 that the service set gets its old volume back: channel 1
        // returns to 0.6, while channel 2 keeps the user's 0.3 instead of jumping to 0.4.
        QCOMPARE(m_device->volumes, (OutputVolumes{{1, 0.6f}, {2, 0.3f}}));
        QVERIFY(!QFile::exists(m_journal));
    }

    void audibleReasonSequencing()
    {
        run(m_service->muteForDictation());
        // An update counts only if its number is higher than the last one accepted. After 6, both
        // 5 and a second 6 are ignored, and 7 replaces the whole set instead of adding to it.
        run(m_service->setAudibleReasons({Reason::MeetingRecording}, 6));
        QVERIFY(!m_device->muted); // a newly started activity restores at once
        run(m_service->setAudibleReasons({}, 5)); // stale
        run(m_service->setAudibleReasons({}, 6)); // same sequence: stale too
        QCOMPARE(m_service->audibleReasons(), (std::set<Reason>{Reason::MeetingRecording}));
        run(m_service->setAudibleReasons({Reason::CallInProgress}, 7));
        QCOMPARE(m_service->audibleReasons(), (std::set<Reason>{Reason::CallInProgress}));
    }

    void failedJournalWriteLeavesDeviceAlone()
    {
        m_journal = m_dir.filePath("not-a-folder/AudioMute.json");
        // A plain file where the journal's folder should be makes the write fail. Without a
        // journal the mute could not be undone after a crash, so the device must stay as it is.
        writeText(m_dir.filePath("not-a-folder"), "file in the way");
        makeService();
        run(m_service->muteForDictation());
        QVERIFY(!m_device->muted);
        QVERIFY(!m_service->session());
        QFile::remove(m_dir.filePath("not-a-folder"));
    }

    void neverMutesWithoutAJournal()
    {
        // The journal names its device by this ID. When it cannot be read no usable journal can be
        // written, and so nothing may be muted.
        m_device->uidReadable = false;
        run(m_service->muteForDictation());
        QVERIFY(!m_device->muted);
        QCOMPARE(m_device->setMuteCalls, 0);
        QVERIFY(!m_service->session());
    }

    void keptJournalIsNeverReplacedBeforeItsChangeIsUndone()
    {
        run(m_service->muteForDictation());
        // Lets the next two attempts to unmute fail. The first failure is counted and the session
        // kept for another try; the second ends the session, and from then on only the journal
        // remembers the mute.
        m_device->failSetMute = 2;
        run(m_service->restoreAfterDictation());
        QCOMPARE(m_service->session()->restoreFailureCount, qint64(1));
        run(m_service->restoreAfterDictation());
        QVERIFY(!m_service->session()); // released, journal kept
        QVERIFY(QFile::exists(m_journal));
        QVERIFY(m_device->muted);

        // The next dictation cannot undo the earlier change yet: it mutes nothing new and the
        // journal stays as it was.
        const QByteArray before = readAll(m_journal);
        // One more failure, this time for the undo that a new dictation tries first. Writing a new
        // journal here would lose the only record of the earlier change.
        m_device->failSetMute = 1;
        run(m_service->muteForDictation());
        QCOMPARE(readAll(m_journal), before);
        QVERIFY(!m_service->session());

        // Once it can, the earlier change is undone first, then the new dictation mutes afresh.
        run(m_service->muteForDictation());
        QVERIFY(m_device->muted);
        QVERIFY(m_service->session());
        run(m_service->restoreAfterDictation());
        QVERIFY(!m_device->muted);
        QVERIFY(!QFile::exists(m_journal));
    }

    // A journal that cannot be read says nothing to undo: it is kept aside, and dictations go on
    // muting with a journal of their own.
    void unreadableJournalDoesNotStopMuting()
    {
        writeText(m_journal, "{oops");
        run(m_service->undoLeftoverChange());
        // The undo alone leaves an unreadable journal under its own name, as the "not JSON" row
        // below shows. It is moved aside here, when the name is needed for a new journal.
        run(m_service->muteForDictation());
        QVERIFY(m_device->muted);
        QCOMPARE(readAll(m_journal),
                 QByteArray(R"({"deviceUID":"alsa_output.pci-0000_00_1f.3.analog-stereo","change":"mute"})"));
        const QStringList aside = QDir(m_dir.path()).entryList({QStringLiteral("AudioMute.unreadable-*.json")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(m_dir.filePath(aside.first())), QByteArray("{oops"));
        QFile::remove(m_dir.filePath(aside.first()));
    }

    void leftoverAtLaunch_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<bool>("journalKept");
        QTest::addColumn<bool>("mutedAfter");
        // The keys stand in the opposite order from what the service writes, so reading must not
        // depend on it.
        const QByteArray mute = R"({"change":"mute","deviceUID":"alsa_output.pci-0000_00_1f.3.analog-stereo"})";
        QTest::newRow("mute undone") << mute << false << false << false;
        // For a device that is gone there is nothing left to undo, so its journal is dropped. A
        // journal that cannot be parsed is kept, and the device is not touched because the change
        // is unknown.
        QTest::newRow("device gone") << mute << true << false << true;
        QTest::newRow("not JSON") << QByteArray("{oops") << false << true << true;
    }

    void leftoverAtLaunch()
    {
        QFETCH(QByteArray, journal);
        QFETCH(bool, gone);
        QFETCH(bool, journalKept);
        QFETCH(bool, mutedAfter);
        writeText(m_journal, journal);
        m_device->muted = true;
        m_device->deviceGone = gone;
        run(m_service->undoLeftoverChange());
        QCOMPARE(QFile::exists(m_journal), journalKept);
        QCOMPARE(m_device->muted, mutedAfter);
    }

    // At login the app may start before the sound server answers: a device it cannot look up
    // then is not a device that is gone, and the leftover mute is undone once the server is there.
    void leftoverWaitsForTheSoundServer()
    {
        writeText(m_journal, R"({"deviceUID":"alsa_output.pci-0000_00_1f.3.analog-stereo","change":"mute"})");
        m_device->muted = true;
        m_device->reachable = false;
        run(m_service->undoLeftoverChange());
        QVERIFY(QFile::exists(m_journal));
        QVERIFY(m_device->muted);

        m_device->reachable = true;
        // The service must have left a callback on the device after the failed lookup. Calling it
        // plays the part of the returning server, and the undo has to follow without another call
        // to undoLeftoverChange().
        QVERIFY(m_device->returned);
        m_device->returned();
        (void)m_service->session(); // runs after the posted work on the service's thread
        QVERIFY(!m_device->muted);
        QVERIFY(!QFile::exists(m_journal));
    }

    void leftoverVolumesSkipBadKeys()
    {
        // Channel 1 is still at 0 and goes back to 0.5. Channel 2 stands at 0.2, so someone raised
        // it and 0.7 is not applied. The key "x" is no channel number and is passed over without
        // stopping the rest.
        writeText(m_journal, R"({"deviceUID":"alsa_output.pci-0000_00_1f.3.analog-stereo","change":"volume","previousVolumes":{"1":0.5,"2":0.7,"x":0.9}})");
        m_device->muteSettable = false;
        m_device->volumes = {{1, 0.0f}, {2, 0.2f}};
        run(m_service->undoLeftoverChange());
        QCOMPARE(m_device->volumes, (OutputVolumes{{1, 0.5f}, {2, 0.2f}}));
        QVERIFY(!QFile::exists(m_journal));
    }

    void failedUndoAtLaunchKeepsTheJournal()
    {
        writeText(m_journal, R"({"deviceUID":"alsa_output.pci-0000_00_1f.3.analog-stereo","change":"mute"})");
        m_device->muted = true;
        // Only the first attempt fails. The journal has to survive it, because the second call has
        // no other source for what to undo.
        m_device->failSetMute = 1;
        run(m_service->undoLeftoverChange());
        QVERIFY(QFile::exists(m_journal));
        run(m_service->undoLeftoverChange());
        QVERIFY(!m_device->muted);
        QVERIFY(!QFile::exists(m_journal));
    }
};

QTEST_GUILESS_MAIN(TestSystemAudioMuteService)
#include "tst_SystemAudioMuteService.moc"
