// The Data & Privacy pane over a real history store in a temporary folder, with the meetings and
// scratchpad ports recording what they are asked.
#include "ui/main/settings/DataPrivacySettingsPane.h"

#include "ai/AiAvailability.h"
#include "ai/EnhancementService.h"
#include "ai/PipelineTraceSink.h"
#include "shell/ShellServices.h"
#include "dictation/recovery/FileManagerReveal.h"
#include "meetings/settings/MeetingSettingValues.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHMenuSelect.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include "QuietMeetings.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QNetworkAccessManager>

using namespace qh;

namespace {
// The tests set the public fields directly. A change to one reaches the pane only when
// libraryChanged is emitted afterwards, which deleteAllMeetings does itself and a test otherwise
// does by hand.
class RecordingMeetings final : public test::QuietMeetings {
    Q_OBJECT
public:
    using QuietMeetings::QuietMeetings;
    bool hasMeetings() const override { return meetings > 0; }
    bool hasUnfinishedMeeting() const override { return unfinished; }
    void refreshLibrary() override { ++refreshes; }
    // There is no co_await in the body, so nothing here waits for the event loop. The new count is
    // in place before libraryChanged goes out, so a slot that asks hasMeetings() gets the state
    // after the deletion, and the result is returned last.
    QCoro::Task<DeletionResult> deleteAllMeetings() override
    {
        ++deletions;
        // What could not be deleted still counts as meetings: one path in leftBehind gives
        // meetings = 1 and hasMeetings() stays true, while an empty list gives 0 and false.
        meetings = leftBehind.size();
        Q_EMIT libraryChanged();
        co_return DeletionResult{leftBehind};
    }

    int meetings = 2;
    bool unfinished = false;
    int refreshes = 0;
    int deletions = 0;
    // Set before a deletion: it decides both the paths reported as left and how many meetings
    // remain.
    QStringList leftBehind;
};

class RecordingScratchpad final : public ScratchpadService {
    Q_OBJECT
public:
    bool hasUnsavedWork() const override { return false; }
    void saveForTermination(Done done) override { done(); }
    void revealUnsavedWork() override {}
    // The signal is emitted before the call returns, so a test can look at the pane right after
    // confirming, without waiting. It is emitted after a success too, which is how an earlier
    // failure can be taken back.
    void deleteAllNotes() override
    {
        ++deletions;
        failed = fails;
        Q_EMIT deleteAllFailedChanged();
    }
    bool deleteAllFailed() const override { return failed; }
    int deletions = 0;
    // The outcome the next deletion will have; failed holds the outcome of the last one. Setting
    // this alone changes nothing the pane can see.
    bool fails = false;
    bool failed = false;
};

// Only the capture time is up to the caller, since the retention rules judge a transcript by its
// age. Each call makes a new id, so two transcripts never count as the same one.
HistoryTranscript transcript(const QDateTime &at)
{
    HistoryTranscript t;
    t.id = QUuid::createUuid();
    t.rawText = QStringLiteral("hello there");
    t.capturedAt = at;
    t.audioDuration = 2;
    return t;
}

// Runs the confirming action of the dialog shown now.
void confirmDialog(QHDialogCenter &dialogs)
{
    // A failed check here returns from this helper only. The calling test is marked as failed but
    // runs on to its next line.
    QVERIFY(dialogs.current());
    // Copied, not referenced, because the dialog that holds the action is dismissed before the
    // action runs. The role check below guards the index: should the order of the buttons change,
    // the helper stops before performing the wrong one.
    const QHDialogCenter::Action action = dialogs.current()->actions.at(1);
    QCOMPARE(action.role, QHDialogCenter::Action::Role::Destructive);
    dialogs.dismiss();
    action.perform();
}
} // namespace

// One object runs all the tests, with init() and cleanup() around each test function and each data
// row. The pane is not built in init(): a test first sets m_enhancement or m_reveal, or the state
// of a recorder, and then calls makePane().
class DataPrivacyPaneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void retentionAsksFirst();
    void stopKeepingLeavesNoFileBehindAQueuedSave();
    void failedDeletionIsReported();
    void aConfirmedDeletionOutlivesThePane_data();
    void aConfirmedDeletionOutlivesThePane();
    void meetingsDeletionShowsWhatStayed();
    void notesFailureShowsUnderTheSection();
    void failuresAreHeardAsTheyAppear();
    void nothingIsClaimedSentWhileAiIsOutOfReach();
    void theVoiceLeavesOnlyWithInstantDictationThroughTheService_data();
    void theVoiceLeavesOnlyWithInstantDictationThroughTheService();
    void theAiStateTitlesAreLookedUpUnderTheirKeys();
    void dataFolderWithoutAFileManagerShowsThePath();

private:
    // Reads m_dir, so it may be called only between init() and cleanup().
    QString historyPath() const { return m_dir->filePath(QStringLiteral("History/TranscriptHistory.json")); }
    void makePane();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<TranscriptHistoryStore> m_history;
    std::unique_ptr<RecordingMeetings> m_meetings;
    std::unique_ptr<RecordingScratchpad> m_scratchpad;
    std::unique_ptr<QHDialogCenter> m_dialogs;
    std::unique_ptr<DataPrivacySettingsPane> m_pane;
    // The tabs the pane asked to open, in order, filled by the onShowTab callback.
    QList<SettingsTab> m_shownTabs;
    // Not owned: it points to a local of the running test. Such a test resets m_pane before it
    // returns, because the local is gone by the time cleanup() runs. The same holds for m_reveal.
    EnhancementService *m_enhancement = nullptr;
    FileManagerReveal *m_reveal = nullptr;
};

// The defaults and the clock come before the history store, and the defaults before the meetings,
// since these are built on references to them.
void DataPrivacyPaneTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkpath(QStringLiteral("History"));
    m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("defaults.conf")), QStringLiteral("T"));
    m_clock = std::make_unique<ManualClock>();
    m_history = std::make_unique<TranscriptHistoryStore>(historyPath(), *m_defaults, *m_clock);
    m_meetings = std::make_unique<RecordingMeetings>(*m_defaults);
    m_scratchpad = std::make_unique<RecordingScratchpad>();
    m_dialogs = std::make_unique<QHDialogCenter>();
    // The members outlive a single test, so the recorded tabs are emptied, and the two pointers
    // below are cleared so that they do not lead to locals of the test before.
    m_shownTabs.clear();
    m_enhancement = nullptr;
    m_reveal = nullptr;
}

// The pane goes first, as it was given plain pointers to the services. The store and the meetings
// follow, and only then the defaults they refer to.
void DataPrivacyPaneTest::cleanup()
{
    m_pane.reset();
    m_history.reset();
    m_meetings.reset();
    m_defaults.reset();
    // Last: settings saved on the way out would make the folder again.
    m_dir.reset();
}

// Takes m_enhancement and m_reveal as they are at the moment of the call, so setting them later
// has no effect on this pane. A second call builds the new pane before the old one is destroyed,
// so for a moment both exist over the same services.
void DataPrivacyPaneTest::makePane()
{
    DataPrivacySettingsPane::Services services;
    services.history = m_history.get();
    services.meetings = m_meetings.get();
    services.scratchpad = m_scratchpad.get();
    services.dialogs = m_dialogs.get();
    // Records the request instead of switching tabs, as there is no settings window around the
    // pane here.
    services.onShowTab = [this](SettingsTab tab) { m_shownTabs << tab; };
    services.enhancement = m_enhancement;
    services.reveal = m_reveal;
    services.dataFolder = m_dir->path();
    m_pane = std::make_unique<DataPrivacySettingsPane>(services);
}

void DataPrivacyPaneTest::retentionAsksFirst()
{
    makePane();
    // Building the pane asks for the meetings library to be read again, exactly once.
    QCOMPARE(m_meetings->refreshes, 1);
    // "Always" applies at once; the two others ask, and Cancel changes nothing.
    m_pane->requestRetention(HistoryRetention::Keep);
    QVERIFY(!m_dialogs->current());
    // Both choices run against the same pane, so a cancelled first question must leave nothing
    // behind that would alter the second.
    for (const auto &[retention, title] : {std::pair{HistoryRetention::Day, "Delete transcripts older than a day?"},
                                          std::pair{HistoryRetention::None, "Stop keeping your transcripts?"}}) {
        m_pane->requestRetention(retention);
        QCOMPARE(m_dialogs->current()->title, QLatin1String(title));
        m_dialogs->cancel();
        QCOMPARE(m_history->retention(), HistoryRetention::Keep);
        // The select is checked as well as the store: after Cancel it must not go on showing a
        // choice that was never applied.
        QCOMPARE(m_pane->retentionSelect()->selection().toInt(), int(HistoryRetention::Keep));
    }
    m_pane->requestRetention(HistoryRetention::Day);
    confirmDialog(*m_dialogs);
    // Read directly after the action, so the new retention must apply at once and not when the
    // file work is done.
    QCOMPARE(m_history->retention(), HistoryRetention::Day);
    QCOMPARE(m_pane->keepRow()->detail(), QStringLiteral("Transcripts older than a day are deleted."));
    // Nothing to delete and nothing waiting: the button waits too.
    QVERIFY(!m_pane->deleteTranscriptsButton()->isEnabled());
    QVERIFY(!m_pane->forgetButton()->isEnabled());
}

void DataPrivacyPaneTest::stopKeepingLeavesNoFileBehindAQueuedSave()
{
    makePane();
    // A dictation just finished: its save is queued on the writer when "Don't Keep" is confirmed.
    const QFuture<bool> saved = m_history->add(transcript(m_clock->wallNow()));
    // The future is deliberately not waited for: waiting would finish the save and take away the
    // overlap this test is about.
    Q_UNUSED(saved);
    // The transcript counts as soon as it is added, before anything waits for the file to be
    // written.
    QVERIFY(m_pane->deleteTranscriptsButton()->isEnabled());
    // A spy records only what is emitted after it is made, so it has to exist before the dialog is
    // confirmed.
    QSignalSpy finished(m_pane.get(), &DataPrivacySettingsPane::deletionFinished);
    m_pane->requestRetention(HistoryRetention::None);
    confirmDialog(*m_dialogs);
    // wait() looks for a new emission from here on. The deletion therefore has to report through
    // the event loop, not from inside confirmDialog().
    QVERIFY(finished.wait(10000));
    // Lets the writer run dry first. Without this, a late save could create the file again after
    // the check below had already passed.
    m_history->waitForWrites();
    QVERIFY(!QFile::exists(historyPath()));
    QCOMPARE(m_pane->historyFailure(), QString());
    QVERIFY(m_history->transcripts().empty());
}

void DataPrivacyPaneTest::failedDeletionIsReported()
{
    makePane();
    const QFuture<bool> saved = m_history->add(transcript(m_clock->wallNow()));
    Q_UNUSED(saved);
    // The file must be on disk before it is swapped for a folder; a save still in the queue would
    // otherwise meet the folder instead.
    m_history->waitForWrites();
    QVERIFY(QFile::exists(historyPath()));
    // A folder stands where the file was: neither a rewrite nor a removal can succeed (also
    // for a user whom permissions do not stop).
    QVERIFY(QFile::remove(historyPath()));
    // mkpath() on the file's own path makes a folder with the file's name.
    QVERIFY(QDir().mkpath(historyPath()));
    // Opening for writing creates the file, and the temporary object closes it at the end of the
    // statement. With something inside, the folder cannot be removed as an empty one either.
    QVERIFY(QFile(QDir(historyPath()).filePath(QStringLiteral("keep"))).open(QIODevice::WriteOnly));
    QSignalSpy finished(m_pane.get(), &DataPrivacySettingsPane::deletionFinished);
    m_pane->confirm(DataPrivacyConfirmation::deleteTranscripts);
    confirmDialog(*m_dialogs);
    QVERIFY(finished.wait(10000));
    QCOMPARE(m_pane->historyFailure(), QStringLiteral("Couldn’t delete your transcripts. Try again."));

    // The same obstacle, reached through the retention setting. This failure has its own wording,
    // which must replace the first message. The spy is used again: its wait() needs a further
    // emission, so the first deletion cannot satisfy it.
    m_pane->requestRetention(HistoryRetention::None);
    confirmDialog(*m_dialogs);
    QVERIFY(finished.wait(10000));
    QCOMPARE(m_pane->historyFailure(), QStringLiteral("Couldn’t delete your transcripts from this computer. Try again."));
}

// Both enums travel as int and are cast back in the test. The retention column is what the store
// must hold at the end: deleting everything leaves it at Keep, while the other two kinds change
// it.
void DataPrivacyPaneTest::aConfirmedDeletionOutlivesThePane_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("retention");
    QTest::newRow("delete all") << int(DataPrivacyConfirmation::deleteTranscripts) << int(HistoryRetention::Keep);
    QTest::newRow("for 24 hours") << int(DataPrivacyConfirmation::oneDay) << int(HistoryRetention::Day);
    QTest::newRow("don't keep") << int(DataPrivacyConfirmation::stopKeeping) << int(HistoryRetention::None);
}

void DataPrivacyPaneTest::aConfirmedDeletionOutlivesThePane()
{
    QFETCH(int, kind);
    QFETCH(int, retention);
    makePane();
    // Two days old, so it falls outside the one day that HistoryRetention::Day keeps. That way all
    // three rows must end with an empty store, whichever rule removes the transcript.
    const QFuture<bool> saved = m_history->add(transcript(m_clock->wallNow().addDays(-2)));
    Q_UNUSED(saved);
    m_history->waitForWrites();
    m_pane->confirm(DataPrivacyConfirmation(kind));
    // The settings show another tab (a request from the tray) while the question stands.
    m_pane.reset();
    // The action runs with the pane already destroyed, so it may rely only on what it carries
    // itself and on the services, which still live.
    confirmDialog(*m_dialogs);
    // The pane's deletionFinished signal went with the pane, so the test waits on the store
    // instead.
    m_history->waitForWrites();
    QCOMPARE(int(m_history->retention()), retention);
    QVERIFY(m_history->transcripts().empty());
}

void DataPrivacyPaneTest::meetingsDeletionShowsWhatStayed()
{
    makePane();
    QVERIFY(m_pane->deleteMeetingsButton()->isEnabled());
    // There are still two meetings, so only the unfinished one can be what disables the button.
    // The pane looks again on libraryChanged, hence the emit after each change.
    m_meetings->unfinished = true;
    Q_EMIT m_meetings->libraryChanged();
    QVERIFY(!m_pane->deleteMeetingsButton()->isEnabled());
    m_meetings->unfinished = false;
    Q_EMIT m_meetings->libraryChanged();

    // One path left makes the recorder keep one meeting, which is why the button is still enabled
    // after this deletion.
    m_meetings->leftBehind = {QStringLiteral("Standup/audio.m4a")};
    QSignalSpy finished(m_pane.get(), &DataPrivacySettingsPane::deletionFinished);
    m_pane->confirmDeleteAllMeetings();
    QCOMPARE(m_dialogs->current()->title, QStringLiteral("Delete all your meetings?"));
    confirmDialog(*m_dialogs);
    // The deletion may already have finished inside confirmDialog(). In that case wait() alone
    // would sit out its ten seconds and fail, since it sees only new emissions.
    QVERIFY(finished.count() || finished.wait(10000));
    QCOMPARE(m_meetings->deletions, 1);
    QVERIFY(m_pane->meetingsFailure().contains(QStringLiteral("Standup/audio.m4a")));
    QVERIFY(m_pane->deleteMeetingsButton()->isEnabled());

    // Now nothing stays: the count falls to 0, the earlier failure has to disappear, and with no
    // meetings left the button is disabled.
    m_meetings->leftBehind.clear();
    m_pane->confirmDeleteAllMeetings();
    confirmDialog(*m_dialogs);
    QTRY_COMPARE(m_meetings->deletions, 2);
    QTRY_COMPARE(m_pane->meetingsFailure(), QString());
    QVERIFY(!m_pane->deleteMeetingsButton()->isEnabled());

    // Notes with AI off: nothing is sent.
    m_meetings->preferences()->setValue(MeetingSettingValues::Key::notesWithAI, false);
    // The pane is not rebuilt after the preference changes, so the row has to follow the setting
    // by itself.
    QCOMPARE(*m_pane->meetingsNotesRow()->detail(), QStringLiteral("Nothing is sent. Meetings stay on this computer."));
    m_pane->findChild<QAbstractButton *>(QStringLiteral("changeMeetings"))->click();
    QCOMPARE(m_shownTabs, QList<SettingsTab>{SettingsTab::Meetings});
}

void DataPrivacyPaneTest::notesFailureShowsUnderTheSection()
{
    makePane();
    m_scratchpad->fails = true;
    m_pane->confirmDeleteAllNotes();
    confirmDialog(*m_dialogs);
    // No waiting is needed: the recorder emits its signal within the call that the confirmed
    // action makes.
    QCOMPARE(m_pane->notesFailure(), QStringLiteral("Couldn’t delete all notes. Try again."));
    // After a failure the button stays usable, so that the advice to try again can be followed.
    QVERIFY(m_pane->deleteNotesButton()->isEnabled());
    m_scratchpad->fails = false;
    m_pane->confirmDeleteAllNotes();
    confirmDialog(*m_dialogs);
    // A later success must clear the old message, not only avoid adding a new one.
    QCOMPARE(m_pane->notesFailure(), QString());
}

// The deletion was confirmed in a dialog that has gone: what failed is said as its line comes
// under the section, so a reader does not take the silence for success.
void DataPrivacyPaneTest::failuresAreHeardAsTheyAppear()
{
    makePane();
    m_pane->resize(640, 1200);
    m_pane->show();
    // The announcement belongs to a line appearing on screen, so the pane is really shown here,
    // unlike in the other tests.
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    QSignalSpy heard(QHAnnouncer::of(m_pane.get()), &QHAnnouncer::announced);
    // Searches everything heard so far, so other announcements before or between do no harm. The
    // spy is captured by reference, which lets each retry of QTRY_VERIFY see the newest calls.
    const auto said = [&heard](const QString &words) {
        for (const QList<QVariant> &call : std::as_const(heard))
            if (call.first().toString().contains(words))
                return true;
        return false;
    };
    m_scratchpad->fails = true;
    m_pane->confirmDeleteAllNotes();
    confirmDialog(*m_dialogs);
    QTRY_VERIFY(said(QStringLiteral("Couldn’t delete all notes. Try again.")));

    m_meetings->leftBehind = {QStringLiteral("Standup/audio.m4a")};
    QSignalSpy finished(m_pane.get(), &DataPrivacySettingsPane::deletionFinished);
    m_pane->confirmDeleteAllMeetings();
    confirmDialog(*m_dialogs);
    QVERIFY(finished.count() || finished.wait(10000));
    QTRY_VERIFY(said(QStringLiteral("Standup/audio.m4a")));
}

// AI enhancement and AI notes are on, but no keyring runs to hold a token: the page says nothing
// leaves the computer, why, and what would change that; once signed in it says what is sent.
void DataPrivacyPaneTest::nothingIsClaimedSentWhileAiIsOutOfReach()
{
    EnhancementService::Options options;
    options.proxyUrl = QUrl(QStringLiteral("https://ai.example.org"));
    NullPipelineTrace trace;
    QNetworkAccessManager session;
    EnhancementService enhancement(*m_defaults, *m_clock, trace, session, options);
    // Captured by reference below, so flipping it later changes what the availability finds at its
    // next refresh.
    bool keyring = false;
    AiAvailability::Sources sources;
    sources.serviceUrl = options.proxyUrl;
    sources.secretServiceReachable = [&keyring] { return keyring; };
    // The token is there all along. The keyring is thus the one source that changes between the
    // two halves of the test.
    sources.hasToken = []() -> QCoro::Task<bool> { co_return true; };
    AiAvailability availability(sources);
    enhancement.setAvailability(&availability);
    m_enhancement = &enhancement;
    makePane();

    const QString reason = QStringLiteral("No Secret Service is running: start GNOME Keyring or KWallet");
    QCOMPARE(m_pane->enhancementRow()->title(), QStringLiteral("Unavailable"));
    QVERIFY(m_pane->enhancementRow()->detail()->startsWith(QStringLiteral("Nothing is sent. ") + reason));
    QVERIFY(m_pane->meetingsNotesRow()->detail()->startsWith(QStringLiteral("Nothing is sent. ") + reason));
    // The Transforms bar can send nothing either: the notes row says so rather than what it would send.
    const QString notes = m_pane->scratchpadNotesRow()->detail().value_or(QString());
    QVERIFY2(notes.contains(QStringLiteral("Nothing is sent. ") + reason), qPrintable(notes));
    // The usual sentence about what the bar sends must be gone, not merely preceded by the reason.
    QVERIFY2(!notes.contains(QStringLiteral("sends")), qPrintable(notes));

    keyring = true;
    // The source is a plain function that cannot signal a change, so the availability has to be
    // told to ask again. The answer may arrive later, hence the retry on the next line; the checks
    // after it rely on that wait.
    availability.refresh();
    QTRY_COMPARE(m_pane->enhancementRow()->title(), QStringLiteral("On"));
    QVERIFY(m_pane->enhancementRow()->detail()->contains(QStringLiteral("The text of each dictation")));
    QVERIFY(m_pane->meetingsNotesRow()->detail()->startsWith(QStringLiteral("The transcript")));
    QVERIFY(m_pane->scratchpadNotesRow()->detail()->contains(
        QStringLiteral("The Transforms bar sends a note’s text (never its images) and your requests to your AI service.")));
    // The pane must go before the service, the availability and the other locals it was built
    // over.
    m_pane.reset();
}

// The first row and the AI row say the voice leaves only while Instant dictation, AI Enhancement
// and the service's address all hold; the switch alone, or AI off, keeps the audio here.
void DataPrivacyPaneTest::theVoiceLeavesOnlyWithInstantDictationThroughTheService_data()
{
    QTest::addColumn<bool>("instant");
    QTest::addColumn<bool>("enhancement");
    QTest::addColumn<QString>("firstRow");
    QTest::addColumn<QString>("aiTitle");
    QTest::addColumn<bool>("voiceSent");
    const QString stays = QStringLiteral("Your audio and history stay on this computer");
    // Only here are both switches on, so only here does the first row stop mentioning the audio.
    // The service's address is set in the test and is the same for each row.
    QTest::newRow("instant, AI on") << true << true << QStringLiteral("Your history stays on this computer") << "On" << true;
    QTest::newRow("instant, AI off") << true << false << stays << "Off" << false;
    QTest::newRow("AI on, no instant") << false << true << stays << "On" << false;
}

void DataPrivacyPaneTest::theVoiceLeavesOnlyWithInstantDictationThroughTheService()
{
    QFETCH(bool, instant);
    QFETCH(bool, enhancement);
    QFETCH(QString, firstRow);
    QFETCH(QString, aiTitle);
    QFETCH(bool, voiceSent);
    EnhancementService::Options options;
    options.proxyUrl = QUrl(QStringLiteral("https://ai.example.org"));
    NullPipelineTrace trace;
    QNetworkAccessManager session;
    EnhancementService service(*m_defaults, *m_clock, trace, session, options);
    // Both switches are set before the pane is built, so the rows must be right from the start,
    // without any change signal.
    service.setEnabled(enhancement);
    service.setInstantDictationEnabled(instant);
    m_enhancement = &service;
    makePane();
    QCOMPARE(m_pane->onThisComputerRow()->title(), firstRow);
    QCOMPARE(m_pane->enhancementRow()->title(), aiTitle);
    // Compared with the flag, so the sentence must be present in the first row of data and absent
    // in the other two. A missing detail counts as absent.
    QCOMPARE(m_pane->enhancementRow()->detail().value_or(QString()).startsWith(QStringLiteral("With Instant dictation")), voiceSent);
    m_pane.reset();
}

// The AI Enhancement row's "On" and "Off" have keys of their own (with the translators' note
// that they agree with the feature's name), apart from every other "On" and "Off".
void DataPrivacyPaneTest::theAiStateTitlesAreLookedUpUnderTheirKeys()
{
    // Answers a lookup in the "privacy.enhancement" context with its key, so a title shows which
    // key was asked for. The key arrives as the third argument of translate(), where Qt passes the
    // disambiguation. Other lookups get a null string, which means no translation here.
    struct KeyEcho final : QTranslator {
        // No translation file is loaded, so the base class would report this translator as empty.
        bool isEmpty() const override { return false; }
        QString translate(const char *context, const char *, const char *key, int) const override
        {
            if (qstrcmp(context, "privacy.enhancement") != 0 || !key || !*key)
                return {};
            return QString::fromUtf8(key);
        }
    } echo;
    EnhancementService::Options options;
    options.proxyUrl = QUrl(QStringLiteral("https://ai.example.org"));
    NullPipelineTrace trace;
    QNetworkAccessManager session;
    EnhancementService service(*m_defaults, *m_clock, trace, session, options);
    m_enhancement = &service;
    QCoreApplication::installTranslator(&echo);
    // Runs even when a failed comparison returns early, and before echo itself is destroyed.
    const auto removeEcho = qScopeGuard([&echo] { QCoreApplication::removeTranslator(&echo); });
    for (const bool on : {true, false}) {
        service.setEnabled(on);
        // Built anew for each state, with the translator already installed, since the title has to
        // be looked up while echo is there.
        makePane();
        QCOMPARE(m_pane->enhancementRow()->title(), on ? QStringLiteral("privacy.enhancement.on") : QStringLiteral("privacy.enhancement.off"));
    }
    m_pane.reset();
}

// "Show in File Manager" on a desktop with nothing to show files: the button still answers, with
// the folder's path to copy.
void DataPrivacyPaneTest::dataFolderWithoutAFileManagerShowsThePath()
{
    // Counts the requests and reports each as failed, as though no file manager had answered.
    struct NoFileManager final : FileManagerReveal {
        int asked = 0;
        bool reveal(const QStringList &) override
        {
            ++asked;
            return false;
        }
    } none;
    m_reveal = &none;
    makePane();
    auto *show = m_pane->findChild<QAbstractButton *>(QStringLiteral("showDataFolder"));
    QVERIFY(show);
    show->click();
    QCOMPARE(none.asked, 1);
    QVERIFY(m_dialogs->current());
    QVERIFY(m_dialogs->current()->message->contains(m_dir->path()));
    // The copying action comes first in this dialog, unlike the confirming one in the deletion
    // dialogs, which is second. The title check guards the index.
    const QHDialogCenter::Action copy = m_dialogs->current()->actions.at(0);
    QCOMPARE(copy.title, QStringLiteral("Copy Path"));
    copy.perform();
    // The clipboard holds the bare path, without the words of the message around it.
    QCOMPARE(QGuiApplication::clipboard()->text(), m_dir->path());
    // The pane was given a pointer to none, a local, so it goes first.
    m_pane.reset();
}

QTEST_MAIN(DataPrivacyPaneTest)
#include "tst_DataPrivacyPane.moc"
