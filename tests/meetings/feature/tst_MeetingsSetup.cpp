// The meetings setup state over fakes: the system-audio check, the model download with its
// progress and failures, and the calendar connection, skip and refresh.

#include "core/AppDefaults.h"
#include "meetings/feature/MeetingModelChoice.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/MeetingsSetup.h"

#include <QCoroSignal>
#include <QtTest>

using namespace qh;
using Models = MeetingsSetup::Models;
using SystemAudio = MeetingsSetup::SystemAudio;
using Calendar = MeetingsSetup::Calendar;

namespace {

// Lets a fake operation finish when the test says so.
class Gate : public QObject {
    Q_OBJECT
public:
    // Wakes an operation that is waiting at this moment. The signal is not remembered, so opening
    // the gate before the operation waits on it has no effect. A gate can be used again, as the
    // calendar test does.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Scripted answers and counters behind the setup's dependencies. Answers read after a gate can
// still be changed while the operation waits, so a test may start it, choose the result and then
// open the gate. The functions point back to this object, so it has to outlive every setup made
// from it.
struct Fakes {
    int64_t missing = 1000;
    Gate install;
    // The callback handed over with the last install, kept so that a test can report progress
    // itself, even after the install has ended.
    MeetingModelStore::ProgressFn progress;
    MeetingModelStore::Outcome installOutcome = {};
    bool requested = false;
    CalendarAccess access = CalendarAccess::NotDetermined;
    Gate calendarRequest;
    bool grant = true;
    int calendarStarts = 0;
    int settingsOpened = 0;
    Gate probe;
    SystemAudioProbeResult probeResult = SystemAudioProbeResult::Heard;
    int probes = 0;

    MeetingFeatureSetupDependencies dependencies()
    {
        MeetingFeatureSetupDependencies d;
        d.missingModelBytes = [this]() -> QCoro::Task<int64_t> { co_return missing; };
        d.installModels = [this](MeetingModelStore::ProgressFn p) -> QCoro::Task<MeetingModelStore::Outcome> {
            progress = std::move(p);
            co_await qCoro(&install, &Gate::opened);
            co_return installOutcome;
        };
        d.cancelModels = []() -> QCoro::Task<void> { co_return; };
        d.downloadWasRequested = [this]() -> QCoro::Task<bool> { co_return requested; };
        d.requestCalendarAccess = [this]() -> QCoro::Task<bool> {
            co_await qCoro(&calendarRequest, &Gate::opened);
            // Only a grant changes the access. A refusal leaves it as it was, which the calendar
            // test depends on when it refreshes after one.
            if (grant)
                access = CalendarAccess::FullAccess;
            co_return grant;
        };
        d.calendarAccess = [this] { return access; };
        d.startCalendar = [this] { ++calendarStarts; };
        d.openCalendarSettings = [this] { ++settingsOpened; };
        d.probeSystemAudio = [this](CancellationToken) -> QCoro::Task<SystemAudioProbeResult> {
            // Counted before the wait, so the number tells how many checks were started, finished
            // or not.
            ++probes;
            co_await qCoro(&probe, &Gate::opened);
            co_return probeResult;
        };
        return d;
    }
};

} // namespace

// Makes the two types known to QVariant, which carries the values of the data columns.
Q_DECLARE_METATYPE(MeetingsSetup::Models)
Q_DECLARE_METATYPE(MeetingModelStore::Outcome)

class tst_MeetingsSetup : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The order of these members matters after the last test, when no init() follows: they are
    // destroyed from the bottom up, so the preferences go before the defaults they use, and both
    // before the folder.
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<MeetingPreferences> m_preferences;
    std::unique_ptr<Fakes> m_fakes;

    // Setups made in one test share the preferences, the defaults and the fakes. A second one
    // therefore shows what was stored, not what the first holds in memory.
    std::unique_ptr<MeetingsSetup> makeSetup()
    {
        return std::make_unique<MeetingsSetup>(*m_preferences, m_fakes->dependencies(), *m_defaults);
    }

private Q_SLOTS:
    void init()
    {
        // The last test's settings go before their folder: saving on the way out would make it again.
        m_preferences.reset();
        m_defaults.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("prefs.conf")), QStringLiteral("Tests"));
        m_preferences = std::make_unique<MeetingPreferences>(*m_defaults);
        m_fakes = std::make_unique<Fakes>();
    }

    void packsForLanguages_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<bool>("suits");
        QTest::newRow("English and German") << QStringList{"en", "de"} << true;
        QTest::newRow("Japanese added") << QStringList{"en", "de", "ja"} << false;
        // An empty list does not count as suitable, although no language in it is unsupported.
        QTest::newRow("none") << QStringList{} << false;
        // Region and case do not matter, and both separators, "-" and "_", are understood.
        QTest::newRow("regional, upper case") << QStringList{"EN-GB", "pt_BR"} << true;
        QTest::newRow("one letter") << QStringList{"e"} << false;
    }
    void packsForLanguages()
    {
        QFETCH(QStringList, languages);
        QFETCH(bool, suits);
        QCOMPARE(MeetingModelChoice::suitsTranscriptionModel(languages), suits);
        // The voices pack is needed in both cases; the transcription pack joins it only if the
        // languages suit the model. The order of the list is compared as well.
        const QList<MeetingPackName> expected = suits ? QList{MeetingPackName::Voices, MeetingPackName::Transcription}
                                                      : QList{MeetingPackName::Voices};
        QCOMPARE(MeetingModelChoice::neededPacks(languages), expected);
    }

    void freshStart()
    {
        auto setup = makeSetup();
        QCOMPARE(setup->models(), Models{});
        QCOMPARE(setup->systemAudio(), SystemAudio::Needed);
        QCOMPARE(setup->calendar(), Calendar::NotConnected);
        QVERIFY(setup->needsAttention()); // system audio alone
        QVERIFY(!setup->isReady());

        m_fakes->missing = 0;
        auto refreshing = setup->refreshModels();
        QCoro::waitFor(refreshing);
        QCOMPARE(setup->models(), Models::ready());
        // Set on the preferences and not through the setup, which must show it at once: its
        // system-audio state follows the stored confirmation.
        m_preferences->confirmSystemAudio(QDateTime::currentDateTimeUtc());
        QCOMPARE(setup->systemAudio(), SystemAudio::Confirmed);
        QVERIFY(!setup->needsAttention());
        // The calendar is still not connected here, so readiness does not depend on it.
        QVERIFY(setup->isReady());
    }

    // Progress while it runs, a total of 1 until the first report, no progress after the end,
    // and a recount during the download leaves the progress alone.
    void modelDownload()
    {
        m_fakes->missing = 1;
        auto setup = makeSetup();
        auto refreshing = setup->refreshModels();
        QCoro::waitFor(refreshing);
        QCOMPARE(setup->models(), Models::missing(1));
        QVERIFY(setup->needsAttention());

        setup->startModelDownload();
        // The first total is the number of bytes last counted as missing: 1 here, and 1000 in
        // downloadOutcomes, where the fake's default is kept.
        QCOMPARE(setup->models(), Models::downloading({0, 1}));
        m_fakes->progress({400, 1000});
        QTRY_COMPARE(setup->models(), Models::downloading({400, 1000}));
        auto recount = setup->refreshModels();
        QCoro::waitFor(recount);
        QCOMPARE(setup->models(), Models::downloading({400, 1000}));
        setup->startModelDownload(); // one at a time
        QCOMPARE(setup->models(), Models::downloading({400, 1000}));

        // Set before the gate opens, so that a count made when the install ends finds nothing
        // missing.
        m_fakes->missing = 0;
        m_fakes->install.open();
        QTRY_COMPARE(setup->models(), Models::ready());
        m_fakes->progress({900, 1000}); // late report
        // Delivers a report that may still be queued; without this the comparison could pass
        // merely because the report had not arrived yet.
        QCoreApplication::processEvents();
        QCOMPARE(setup->models(), Models::ready());
        setup->startModelDownload(); // nothing to do when ready
        QCOMPARE(setup->models(), Models::ready());
    }

    void downloadOutcomes_data()
    {
        QTest::addColumn<MeetingModelStore::Outcome>("outcome");
        QTest::addColumn<Models>("after");
        MeetingInstallError space{MeetingInstallError::Kind::NotEnoughSpace, {}, 5'000'000'000};
        QTest::newRow("no space") << MeetingModelStore::Outcome(space) << Models::failedSpace(5'000'000'000);
        QTest::newRow("download failed offline") << MeetingModelStore::Outcome(
            MeetingInstallError{MeetingInstallError::Kind::DownloadFailed, {}, 0, ModelDownloadCause::Offline})
                                                 << Models::failedDownload(ModelDownloadCause::Offline);
        // The mismatch becomes the Damaged cause; the file name in the error does not show in the
        // state.
        QTest::newRow("hash mismatch") << MeetingModelStore::Outcome(
            MeetingInstallError{MeetingInstallError::Kind::HashMismatch, QStringLiteral("a.bin"), 0})
                                       << Models::failedDownload(ModelDownloadCause::Damaged);
        QTest::newRow("paused: stays") << MeetingModelStore::Outcome(MeetingInstallError{MeetingInstallError::Kind::Paused, {}, 0})
                                       << Models::downloading({0, 1000});
        // The fake still reports 1000 bytes missing, so the count after the cancellation leads
        // back to missing(1000).
        QTest::newRow("cancelled: recounted")
            << MeetingModelStore::Outcome(MeetingInstallError{MeetingInstallError::Kind::Cancelled, {}, 0})
            << Models::missing(1000);
    }
    void downloadOutcomes()
    {
        QFETCH(MeetingModelStore::Outcome, outcome);
        QFETCH(Models, after);
        auto setup = makeSetup();
        auto refreshing = setup->refreshModels();
        QCoro::waitFor(refreshing);
        setup->startModelDownload();
        QCOMPARE(setup->models(), Models::downloading({0, 1000}));
        m_fakes->installOutcome = outcome;
        m_fakes->install.open();
        QTRY_COMPARE(setup->models(), after);
        if (after.kind == Models::Kind::Failed) {
            setup->startModelDownload(); // a retry starts over with a total of 1
            QCOMPARE(setup->models(), Models::downloading({0, 1}));
        }
    }

    void resumesARequestedDownload()
    {
        auto setup = makeSetup();
        auto notAsked = setup->resumeRequestedDownload();
        QCoro::waitFor(notAsked);
        // Without an earlier request the call still counts the missing bytes but starts nothing.
        QCOMPARE(setup->models(), Models::missing(1000));
        m_fakes->requested = true;
        auto asked = setup->resumeRequestedDownload();
        // The install gate stays shut, yet this wait ends: resuming starts the download and does
        // not wait for it to finish.
        QCoro::waitFor(asked);
        QCOMPARE(setup->models(), Models::downloading({0, 1000}));
    }

    void systemAudioCheck_data()
    {
        QTest::addColumn<SystemAudioProbeResult>("result");
        QTest::addColumn<SystemAudio>("state");
        QTest::addColumn<bool>("confirmedStored");
        QTest::newRow("heard") << SystemAudioProbeResult::Heard << SystemAudio::Confirmed << true;
        QTest::newRow("silent") << SystemAudioProbeResult::Silent << SystemAudio::NotConfirmed << false;
        QTest::newRow("no tap") << SystemAudioProbeResult::Unavailable << SystemAudio::Unavailable << false;
    }
    void systemAudioCheck()
    {
        QFETCH(SystemAudioProbeResult, result);
        QFETCH(SystemAudio, state);
        QFETCH(bool, confirmedStored);
        auto setup = makeSetup();
        setup->checkSystemAudio();
        QCOMPARE(setup->systemAudio(), SystemAudio::Checking);
        setup->checkSystemAudio(); // one check at a time
        QCOMPARE(m_fakes->probes, 1);
        // Chosen while the check is already running; the fake reads it after the gate opens.
        m_fakes->probeResult = result;
        m_fakes->probe.open();
        QTRY_COMPARE(setup->systemAudio(), state);
        // New preferences over the same defaults read the stored value, which shows that a silent
        // or unavailable result was not saved as a confirmation.
        QCOMPARE(MeetingPreferences(*m_defaults).systemAudioConfirmed(), confirmedStored);
        setup->checkSystemAudio(); // again after a failure; never after a confirmation
        QCOMPARE(m_fakes->probes, confirmedStored ? 1 : 2);
    }

    // A request granted or refused; denied sources open the settings; skip and unskip.
    void calendarConnection()
    {
        auto setup = makeSetup();
        setup->connectCalendar();
        QCOMPARE(setup->calendar(), Calendar::Requesting);
        setup->connectCalendar(); // ignored while requesting
        m_fakes->calendarRequest.open();
        QTRY_COMPARE(setup->calendar(), Calendar::Connected);
        QVERIFY(m_preferences->calendarEnabled());
        // One start for two calls: the second connectCalendar() came while the request was still
        // open.
        QCOMPARE(m_fakes->calendarStarts, 1);

        setup->unskipCalendar(); // keeps connected
        QCOMPARE(setup->calendar(), Calendar::Connected);
        // Shows in the setup without a refresh, and although access is still granted: connected
        // needs both the access and the preference.
        m_preferences->setCalendarEnabled(false);
        QCOMPARE(setup->calendar(), Calendar::NotConnected);
        setup->skipCalendar();
        QCOMPARE(setup->calendar(), Calendar::Skipped);
        QCOMPARE(makeSetup()->calendar(), Calendar::Skipped); // stored
        setup->unskipCalendar();
        QCOMPARE(setup->calendar(), Calendar::NotConnected);

        // The first request left full access behind, so the access is put back by hand to make the
        // setup ask again.
        m_fakes->access = CalendarAccess::NotDetermined;
        m_fakes->grant = false;
        setup->connectCalendar();
        m_fakes->calendarRequest.open();
        QTRY_COMPARE(setup->calendar(), Calendar::Denied);
        QVERIFY(!m_preferences->calendarEnabled());
        // Denied came from the refused request alone. The access itself is still undetermined, so
        // a refresh returns to not connected and the user can ask again.
        setup->refreshCalendar();
        QCOMPARE(setup->calendar(), Calendar::NotConnected);

        // With access already denied there is no request to wait for: the state is compared at
        // once and the settings are opened. The preference is switched on all the same, so that
        // the refresh further down can connect without another connectCalendar().
        m_fakes->access = CalendarAccess::Denied;
        setup->connectCalendar();
        QCOMPARE(setup->calendar(), Calendar::Denied);
        QVERIFY(m_preferences->calendarEnabled());
        QCOMPARE(m_fakes->settingsOpened, 1);

        // Sources made readable in the settings, then back in the application.
        m_fakes->access = CalendarAccess::FullAccess;
        setup->refreshCalendar();
        QCOMPARE(setup->calendar(), Calendar::Connected);
        // The second start comes from the refresh; the refused and denied attempts in between
        // started nothing.
        QCOMPARE(m_fakes->calendarStarts, 2);
    }
};

// No window system is needed, but the gates and the QTRY checks rely on the event handling of the
// QCoreApplication made here.
QTEST_GUILESS_MAIN(tst_MeetingsSetup)
#include "tst_MeetingsSetup.moc"
