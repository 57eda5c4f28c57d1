// The Meetings pane over the meeting preferences in temporary defaults, with a meetings port
// that records each apply and what was stored when it came.
#include "ui/main/settings/MeetingsSettingsPane.h"

#include "shell/ShellServices.h"
#include "ai/AiAvailability.h"
#include "ai/EnhancementService.h"
#include "ai/PipelineTraceSink.h"
#include "core/Clock.h"
#include "meetings/settings/MeetingSettingValues.h"
#include "core/AppDefaults.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHMenuSelect.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHSwitch.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHBanner.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/main/settings/MeetingsSetupBanner.h"
#include "keeping/KeepCheck.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/ShortcutRecorder.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/TooltipModifier.h"

#include "QuietMeetings.h"
#include "design/AccessibilityEvents.h"
#include "keeping/KeepCheck.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QAccessible>
#include <QPointer>
#include <QTest>

using namespace qh;
using Key = MeetingSettingValues::Key;
using Calendar = MeetingFeatureService::CalendarState;
using Models = MeetingFeatureService::SetupModels;
using Audio = MeetingFeatureService::SystemAudioState;
using Accessory = MeetingsSetupBannerContent::Accessory;

// Drives the real Meetings pane and its setup banner against a port whose answers the tests set by
// hand. init() gives each run a fresh folder, defaults, port and pane; a test then clicks the pane
// or changes the port, and reads back rows, stored values and the port's counters. The port
// changes its fields before it emits, so a pane refreshing on the signal reads the new state.
// Changes made elsewhere while a control is held or a menu is open run through keep_check tables,
// whose scenes build their own pane or banner apart from the fixture. The four enums and structs
// registered here travel as columns in the test tables.
Q_DECLARE_METATYPE(MeetingSettingValues::Key)
Q_DECLARE_METATYPE(MeetingFeatureService::SetupModels)
Q_DECLARE_METATYPE(MeetingFeatureService::SystemAudioState)
Q_DECLARE_METATYPE(MeetingsSetupBannerContent::Accessory)

namespace {
// Answers from its public fields and counts what the pane asks of it. Its setters and
// connectCalendar() emit once the fields are changed, but assigning a field directly emits
// nothing: a test that wants the pane to follow such a change has to emit the signal itself or
// cause a refresh some other way.
class RecordingMeetings final : public test::QuietMeetings {
    Q_OBJECT
public:
    using QuietMeetings::QuietMeetings;
    // Reads the watched preference at the moment of the call, so an apply that came before the
    // write would record the old value. The length of the list is the number of applies.
    void applySettings() override { applied << m_preferences->value(watched); }
    CalendarState calendarState() const override { return calendar; }
    bool calendarReadable() const override { return readable; }
    // Settles within the call with whatever `answer` holds, so a test can look at the pane
    // straight after the switch, without waiting.
    void connectCalendar() override
    {
        ++connects;
        calendar = answer;
        // The switch is stored on for a refusal as well as for a connection, but left as it was
        // for requesting. An unwanted call therefore shows twice: in `connects`, and in a switch
        // that was off and has come on.
        if (answer == CalendarState::connected || answer == CalendarState::denied)
            m_preferences->setValue(Key::calendarEnabled, true);
        // Goes out last, so that the pane refreshing on it finds both the new state and the stored
        // switch.
        Q_EMIT calendarStateChanged();
    }
    QStringList calendarSources() const override { return sources; }
    void setCalendarSources(const QStringList &list) override
    {
        sources = list;
        Q_EMIT calendarStateChanged();
    }
    QStringList calendarAddresses() const override { return addresses; }
    void setCalendarAddresses(const QStringList &list) override
    {
        addresses = list;
        // Counts calls, not changes: the same list set twice makes two. That is how a test can
        // tell that the pane held a needless write back.
        ++addressWrites;
        Q_EMIT calendarStateChanged();
    }
    // Nothing is awaited, so the deletion is counted and its result ready by the time the call
    // returns. The result names the files that stayed; an empty list is a deletion that worked.
    QCoro::Task<DeletionResult> deleteVoiceProfile() override
    {
        ++voiceDeletions;
        co_return DeletionResult{voiceLeft};
    }

    // The setup, with the rule the feature's own setup follows.
    std::optional<Models> setupModels() const override { return models; }
    std::optional<SystemAudioState> systemAudio() const override { return audio; }
    // Models that are ready or of unknown state lack nothing, while system audio counts as lacking
    // in every state but confirmed. Ready models with audio still being checked give true; ready
    // models with confirmed audio give false.
    bool setupNeedsAttention() const override
    {
        return audio != Audio::confirmed || models.kind == Models::Kind::missing
            || models.kind == Models::Kind::downloading || models.kind == Models::Kind::failed;
    }
    // Only counts the request. The models stay as the test set them and no signal goes out.
    QCoro::Task<void> refreshSetupModels() override
    {
        ++refreshes;
        co_return;
    }
    // Starts nothing: a test moves the download along itself with setSetup(), one step at a time.
    void downloadSetupModels() override { ++downloads; }
    void checkSystemAudio() override { ++audioChecks; }
    // Both fields are set before either signal. Emitting in between would let the banner draw the
    // new models beside the old audio state, a pair the test never asked for.
    void setSetup(const Models &m, Audio a)
    {
        models = m;
        audio = a;
        Q_EMIT setupModelsChanged();
        Q_EMIT systemAudioChanged();
    }

    // Together with confirmed audio this is a finished setup, so the banner stays hidden in every
    // test that does not set one.
    Models models{Models::Kind::ready};
    Audio audio = Audio::confirmed;
    int refreshes = 0;
    int downloads = 0;
    int audioChecks = 0;
    // The preference that applySettings() records. A test watching another key has to set it
    // before the change, as the value is read during the apply.
    Key watched = Key::suggestionsEnabled;
    QVariantList applied;
    // The state the pane sees now; `answer` below is the state the next connectCalendar() moves it
    // to.
    CalendarState calendar = CalendarState::notConnected;
    CalendarState answer = CalendarState::connected;
    int connects = 0;
    // Whether the calendar could be read now, kept apart from `calendar` so that a refused
    // calendar can be either readable or not.
    bool readable = true;
    QStringList sources;
    QStringList addresses;
    int addressWrites = 0;
    int voiceDeletions = 0;
    QStringList voiceLeft;
};
} // namespace

namespace {
// The pane with two calendar files chosen; the second's Remove is held while `change` sets the
// files elsewhere.
keep_check::Scene calendarFilesScene(std::function<QStringList(const QString &dir)> change)
{
    // The order matters: members go in reverse, so the meetings go before the defaults they were
    // built on, and the defaults before the folder that holds their file.
    struct Grounds {
        QTemporaryDir dir;
        AppDefaults defaults{dir.filePath(QStringLiteral("d.conf")), QStringLiteral("T")};
        RecordingMeetings meetings{defaults};
    };
    // Shared between scene.keep and the publish function. The pane has only a plain pointer to the
    // meetings, so they have to live as long as the scene does.
    auto g = std::make_shared<Grounds>();
    // Set before the pane is built, so it comes up connected with both files listed and no signal
    // is needed. The two files are never created; only their paths matter here.
    g->meetings.calendar = Calendar::connected;
    g->meetings.sources = {g->dir.filePath(QStringLiteral("work.ics")), g->dir.filePath(QStringLiteral("home.ics"))};
    MeetingsSettingsPane::Services services;
    services.meetings = &g->meetings;
    auto *pane = new MeetingsSettingsPane(services);
    keep_check::Scene scene;
    scene.keep = g;
    scene.root = keep_check::window(pane, {720, 2400});
    // Found by the name a reader hears, which carries the file's name, so this is the second row's
    // button whatever order the children are in.
    for (QAbstractButton *button : pane->findChildren<QAbstractButton *>())
        if (button->accessibleName() == u"Remove home.ics")
            scene.pressed = scene.focused = button;
    // Without the button there is nothing to hold, so the scene is handed back with no window
    // instead of one that has nothing pressed.
    if (!scene.pressed)
        scene.root.reset();
    // The new list is built from the folder's path, so that its entries are the same strings as
    // the ones chosen above.
    scene.publish = [g, change] { g->meetings.setCalendarSources(change(g->dir.path())); };
    return scene;
}

// The pane with AI notes on and the user's languages French and German; their notes-language
// select is opened or focused while the user's languages become French, German and Italian.
keep_check::Scene notesLanguageScene()
{
    // The enhancement service comes last because its constructor takes the defaults, clock, trace
    // and session above it; being last, it is also the first to go.
    struct Grounds {
        QTemporaryDir dir;
        AppDefaults defaults{dir.filePath(QStringLiteral("d.conf")), QStringLiteral("T")};
        RecordingMeetings meetings{defaults};
        ManualClock clock;
        NullPipelineTrace trace;
        QNetworkAccessManager session;
        EnhancementService enhancement{defaults, clock, trace, session, {}};
    };
    auto g = std::make_shared<Grounds>();
    // Set before the pane is made, so the select starts from two languages and the change
    // published later is one the open menu has to live through.
    g->enhancement.setSelectedLanguages({QStringLiteral("fr"), QStringLiteral("de")});
    MeetingsSettingsPane::Services services;
    services.meetings = &g->meetings;
    services.enhancement = &g->enhancement;
    auto *pane = new MeetingsSettingsPane(services);
    keep_check::Scene scene;
    scene.keep = g;
    scene.root = keep_check::window(pane, {720, 2400});
    if (scene.root)
        new QHOverlayHost(scene.root.get(), g->clock); // where the select's menu shows
    // A guarded pointer, since the change under test may destroy the select. The functions below
    // then answer false instead of reaching into a widget that is gone.
    QPointer<QHMenuSelect> select = pane->languageSelect();
    scene.focused = select;
    // Answers whether the menu really is open afterwards, not merely that it was asked to open.
    scene.openMenu = [select] {
        if (select)
            select->setOpen(true);
        return select && select->isOpen();
    };
    scene.menuIsOpen = [select] { return select && select->isOpen(); };
    // French and German stay and Italian joins them, so nothing that was on offer before the
    // change is taken away by it.
    scene.publish = [g] {
        g->enhancement.setSelectedLanguages({QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("it")});
    };
    return scene;
}

// Each row holds a function that builds its scene, not a scene, so every check starts from fresh
// widgets. The position in the list is the `row` the test fetches, which makes the order part of
// the lookup.
const QList<keep_check::Row> &meetingsKeeping()
{
    // In the first calendar row work.ics goes, so the held Remove of home.ics moves from second
    // place to first.
    static const QList<keep_check::Row> table{
        {"notes language", "the user's languages change", notesLanguageScene},
        {"calendar files", "the file above is removed",
         [] { return calendarFilesScene([](const QString &dir) { return QStringList{dir + QStringLiteral("/home.ics")}; }); }},
        {"calendar files", "another file is added", [] {
             // Here the folder itself is added as a third source after the two files, so the held
             // row keeps its place while the list grows below it.
             return calendarFilesScene([](const QString &dir) {
                 return QStringList{dir + QStringLiteral("/work.ics"), dir + QStringLiteral("/home.ics"), dir};
             });
         }},
    };
    return table;
}
} // namespace

// Holds a single shortcut and gives it for any name asked. It declares no signals of its own, so
// it needs no Q_OBJECT.
class Shortcuts final : public NamedShortcuts {
public:
    // Empty means no shortcut. Assigning it directly tells nobody; a test doing so emits changed()
    // itself when the pane should follow.
    std::optional<QString> stored;
    std::optional<QString> description(const QString &) const override { return stored; }
    // The key codes are ignored and the text is always the same, so callers can pass zeros. The
    // text is stored before changed() goes out, because the pane asks for the description in
    // answer to it.
    bool record(const QString &name, quint32, quint32) override
    {
        stored = QStringLiteral("Ctrl+Alt+N");
        Q_EMIT changed(name);
        return true;
    }
    void clear(const QString &name) override
    {
        stored.reset();
        Q_EMIT changed(name);
    }
};

// QTest runs the private slots as tests and calls init() before each one, also before each row of
// a _data table, so no row sees what an earlier row stored.
class MeetingsPaneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void freshInstallation();
    void writesThenApplies_data();
    void writesThenApplies();
    void noticingOffKeepsTheChoice();
    void noticingOffReasonSurvivesLayout();
    void calendarStates();
    void calendarSpinnerIsMuted();
    void comingBackConnectsOnlyAReadableCalendar_data();
    void comingBackConnectsOnlyAReadableCalendar();
    void calendarFilesAreChosenAndRemoved();
    void calendarAddressesAreRead_data();
    void calendarAddressesAreRead();
    void calendarAddressesAreStoredWhenTyped();
    void instructionsAreCut();
    void notesShortcutHintShowsItsKeycap();
    void notesShortcutHintIsToldOnlyWhenItChanges_data();
    void notesShortcutHintIsToldOnlyWhenItChanges();
    void voiceProfileDeletion();
    void aVoiceProfileThatStaysIsHeard();
    void aiNotesSayNothingIsSentWhileAiIsOutOfReach();
    void setupBannerSays_data();
    void setupBannerSays();
    void downloadShare_data();
    void downloadShare();
    void setupBannerFollowsTheSetup();
    void setupBannerKeeping_data();
    void setupBannerKeeping();
    void modelsAreCheckedEachTimeThePaneShows();
    void keeping_data() { keep_check::addRows(meetingsKeeping()); }
    void keeping()
    {
        // `row` is an index into meetingsKeeping(). check() answers with a text that is empty when
        // the control was kept and otherwise becomes the failure message.
        QFETCH(int, row);
        const QString fault = keep_check::check(meetingsKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

private:
    // Declared so that destruction runs pane, meetings, defaults, folder, the same order init()
    // follows by hand between tests.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<RecordingMeetings> m_meetings;
    std::unique_ptr<MeetingsSettingsPane> m_pane;
};

void MeetingsPaneTest::init()
{
    // The last test's settings go before their folder: saving on the way out would make it again.
    m_pane.reset();
    // The meetings go after the pane, which points at them, and before the defaults they were
    // built on.
    m_meetings.reset();
    m_defaults.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("d.conf")), QStringLiteral("T"));
    m_meetings = std::make_unique<RecordingMeetings>(*m_defaults);
    // Only the meetings are given. Tests that need dialogs, shortcuts or the enhancement service
    // fill in their own Services and build another pane.
    MeetingsSettingsPane::Services services;
    services.meetings = m_meetings.get();
    m_pane = std::make_unique<MeetingsSettingsPane>(services);
}

// Pins down the values a user finds before touching anything. Other tests lean on them: a click on
// a switch is only known to store false because the switch starts on here.
void MeetingsPaneTest::freshInstallation()
{
    QVERIFY(m_pane->toggle(Key::suggestionsEnabled)->isOn());
    QCOMPARE(m_pane->whenDetectedSelect()->selection().toString(), QStringLiteral("ask"));
    QVERIFY(m_pane->toggle(Key::stopWhenCallEnds)->isOn());
    QCOMPARE(m_pane->maximumSelect()->selection().toDouble(), 10800.0);
    QVERIFY(!m_pane->calendarSwitchOn());
    QCOMPARE(m_pane->reminderSelect()->selection().toDouble(), 60.0);
    // The calendar rows show their stored choices from the start but cannot be changed until a
    // calendar is connected, so value and enabled state are checked apart.
    QVERIFY(!m_pane->reminderSelect()->isEnabled());
    QVERIFY(m_pane->toggle(Key::showsNextMeeting)->isOn());
    QVERIFY(!m_pane->toggle(Key::showsNextMeeting)->isEnabled());
    QVERIFY(m_pane->toggle(Key::opensNotepad)->isOn());
    QCOMPARE(m_pane->notesShortcutHint(), QStringLiteral("Starts or stops notes from any app."));
    QCOMPARE(m_pane->tripleTapRow()->title(), QStringLiteral("Triple-tap the dictation key for notes"));
    // Every switch has a name for assistive technology, the one titled after it was built too.
    for (SettingsToggleRow *row : m_pane->findChildren<SettingsToggleRow *>()) {
        // The name is asked of the switch itself, not of the row around it, since the switch is
        // what takes the focus and is read out.
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(row->toggle());
        QVERIFY(control);
        QCOMPARE(control->text(QAccessible::Name), row->title());
    }
    QVERIFY(!m_pane->toggle(Key::hidesFromScreenSharing)->isOn());
    // X11 cannot keep a window out of a screen share: the row says so and cannot be switched.
    QVERIFY(!m_pane->toggle(Key::hidesFromScreenSharing)->isEnabled());
    QVERIFY(m_pane->toggle(Key::notesWithAI)->isOn());
    QCOMPARE(m_pane->languageSelect()->selection().toString(), QStringLiteral("auto"));
    QCOMPARE(m_pane->instructionsField()->text(), QString());
    QVERIFY(m_pane->toggle(Key::voiceProfileEnabled)->isOn());
    // A stored length that is not offered reads, and shows, as three hours.
    m_defaults->setValue(MeetingSettingValues::defaultsKey(Key::maximumDuration), 5400.0);
    // 5400 seconds is an hour and a half. It was written straight to the defaults, past the pane,
    // so the select has to settle on a fallback for a value it never offered.
    QCOMPARE(m_pane->maximumSelect()->selection().toDouble(), 10800.0);
}

// Each value differs from the one a fresh installation has, such as 3600 against 10800 seconds. A
// value equal to the default would pass even if nothing were written, and a click could only move
// a switch away from it.
void MeetingsPaneTest::writesThenApplies_data()
{
    QTest::addColumn<Key>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("when detected") << Key::whenDetected << QVariant(QStringLiteral("start"));
    QTest::newRow("maximum") << Key::maximumDuration << QVariant(3600.0);
    QTest::newRow("reminder never") << Key::reminderLead << QVariant(0.0);
    QTest::newRow("notes language") << Key::notesLanguage << QVariant(QStringLiteral("de"));
    QTest::newRow("notepad") << Key::opensNotepad << QVariant(false);
    // This switch is disabled, so the row takes the write() path in the test below and not the
    // click.
    QTest::newRow("hide") << Key::hidesFromScreenSharing << QVariant(true);
}

void MeetingsPaneTest::writesThenApplies()
{
    QFETCH(Key, key);
    QFETCH(QVariant, value);
    // Set before the change, because the port reads the watched value while it applies.
    m_meetings->watched = key;
    // An enabled switch is clicked as a user would. Settings without a switch, and the screen
    // sharing one that is disabled, go through write(), since a click on a disabled control
    // changes nothing.
    if (SettingsToggleRow *row = m_pane->toggle(key); row && row->isEnabled())
        row->toggle()->click();
    else
        m_pane->write(key, value);
    // Stored first, then applied once, seeing the stored value.
    QCOMPARE(m_meetings->applied, QVariantList{value});
    QCOMPARE(m_defaults->value(MeetingSettingValues::defaultsKey(key)), value);
}

void MeetingsPaneTest::noticingOffKeepsTheChoice()
{
    // Chosen because it is not the default "ask": were the choice reset when noticing goes off,
    // the selection below would show it.
    m_pane->write(Key::whenDetected, QStringLiteral("nothing"));
    m_pane->toggle(Key::suggestionsEnabled)->toggle()->click();
    QVERIFY(!m_pane->whenDetectedSelect()->isEnabled());
    QCOMPARE(m_pane->whenDetectedSelect()->selection().toString(), QStringLiteral("nothing"));
    // The select says why it waits, to the pointer and to a reader; once on, neither hears it.
    const auto reason = [this] {
        // A select that never had a tooltip and one whose tooltip is empty both read as no reason
        // given.
        const TooltipModifier *tip = TooltipModifier::of(m_pane->whenDetectedSelect());
        return tip ? tip->content().text : QString();
    };
    QCOMPARE(reason(), QStringLiteral("Turn on Notice meetings first."));
    QCOMPARE(m_pane->whenDetectedSelect()->accessibleDescription(), QStringLiteral("Turn on Notice meetings first."));
    // The write refreshes the whole pane, and the refresh must put the same reason back, not clear
    // it.
    m_pane->write(Key::stopWhenCallEnds, false); // another setting published meanwhile
    QCOMPARE(reason(), QStringLiteral("Turn on Notice meetings first."));
    m_pane->toggle(Key::suggestionsEnabled)->toggle()->click();
    QVERIFY(m_pane->whenDetectedSelect()->isEnabled());
    QCOMPARE(reason(), QString());
    QCOMPARE(m_pane->whenDetectedSelect()->accessibleDescription(), QString());
    // Turning notes with AI off disables the language and the instructions, keeping them.
    m_pane->write(Key::notesInstructions, QStringLiteral("short"));
    // The instructions were filled in just before, so the check below can tell a field that is
    // disabled from one that was emptied.
    m_pane->toggle(Key::notesWithAI)->toggle()->click();
    QVERIFY(!m_pane->languageSelect()->isEnabled());
    QVERIFY(!m_pane->instructionsField()->isEnabled());
    QCOMPARE(m_pane->instructionsField()->text(), QStringLiteral("short"));
}

// The pane comes up with Notice meetings off: laying the select out (its first resize, a window
// made wider) must not take the reason away, neither from the pointer nor from a reader.
void MeetingsPaneTest::noticingOffReasonSurvivesLayout()
{
    // Switched off before the pane is ever shown, so the reason is in place when the select gets
    // its first layout.
    m_pane->toggle(Key::suggestionsEnabled)->toggle()->click();
    QHMenuSelect *select = m_pane->whenDetectedSelect();
    const QString reason = QStringLiteral("Turn on Notice meetings first.");
    m_pane->resize(720, 2400);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    // A second resize, now in an exposed window; the pending events are run after it so that the
    // layout is finished before the tooltip is read.
    m_pane->resize(900, 2400);
    QCoreApplication::processEvents();
    const TooltipModifier *tip = TooltipModifier::of(select);
    QVERIFY(tip);
    QCOMPARE(tip->content().text, reason);
    QCOMPARE(select->accessibleDescription(), reason);
    // On again, the select says nothing more than its title.
    m_pane->toggle(Key::suggestionsEnabled)->toggle()->click();
    // The tooltip object stays on the select after switching on; what must go is its text.
    QCOMPARE(TooltipModifier::of(select)->content().text, QString());
}

// Walks one pane through connected, switched off, requesting, denied and connected again. Each
// step starts from the state the one before left, so the order of the blocks matters.
void MeetingsPaneTest::calendarStates()
{
    // Allowed at once: no spinner, connected, the rows in use.
    m_pane->setCalendarSwitch(true);
    QCOMPARE(m_meetings->connects, 1);
    QVERIFY(m_pane->calendarSwitchOn());
    QVERIFY(m_pane->reminderSelect()->isEnabled());
    QVERIFY(m_meetings->applied.isEmpty()); // the switch does not apply
    // Off keeps the connection but the rows wait.
    m_pane->setCalendarSwitch(false);
    // Switching off touches the preference and leaves the port's state alone: the calendar is
    // still connected though the rows below it wait.
    QCOMPARE(m_meetings->calendar, Calendar::connected);
    QVERIFY(!m_pane->reminderSelect()->isEnabled());
    // Asking: the spinner and the switch on.
    m_meetings->answer = Calendar::requesting;
    // The port stores nothing for requesting, yet the switch has to read as on while the answer is
    // out.
    m_pane->setCalendarSwitch(true);
    QVERIFY(m_pane->showsCalendarSpinner());
    QVERIFY(m_pane->calendarSwitchOn());
    QVERIFY(!m_pane->reminderSelect()->isEnabled());
    // Refused: the settings button and the other detail.
    m_meetings->answer = Calendar::denied;
    // The port answers with a refusal and stores the switch as on. The return to the application
    // further down depends on both.
    m_pane->setCalendarSwitch(true);
    QVERIFY(!m_pane->showsCalendarSpinner());
    QVERIFY(!m_pane->openCalendarSettingsButton()->isHidden());
    QVERIFY(m_pane->calendarRow()->detail()->startsWith(QStringLiteral("No calendar file is chosen.")));
    QVERIFY(!m_pane->reminderSelect()->isEnabled());
    // Coming back after allowing it connects without touching the switch.
    m_meetings->answer = Calendar::connected;
    // The port's calendar is readable by default and the switch is stored on, so the return asks
    // again and gets the new answer.
    m_pane->applicationActivated();
    QCOMPARE(m_meetings->calendar, Calendar::connected);
    QVERIFY(m_pane->openCalendarSettingsButton()->isHidden());
    QVERIFY(m_pane->reminderSelect()->isEnabled());
}

// The spinner beside the switch while the calendar is asked for turns in the muted neutral,
// not in the text's colour.
void MeetingsPaneTest::calendarSpinnerIsMuted()
{
    // The spinner is there from the start and only hidden, so it can be fetched before the
    // calendar is asked for.
    auto *spinner = m_pane->calendarRow()->findChild<QHSpinner *>();
    QVERIFY(spinner);
    env::set<bool>(m_pane.get(), qhStaticRendering, true);
    m_meetings->answer = Calendar::requesting;
    m_pane->setCalendarSwitch(true);
    QVERIFY(m_pane->showsCalendarSpinner());
    QImage image(spinner->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds whatever was in memory. Cleared to alpha 0, the pixels the spinner leaves
    // alone cannot win the search below.
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill the picture
    // with opaque pixels.
    spinner->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QColor head;
    // Keeps the most opaque pixel, where the colour is least thinned by fading or soft edges:
    // alphas of 0, 40 and 200 leave the one at 200. The isValid() test lets the first pixel in,
    // since a default QColor reports full alpha and nothing could be greater.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > head.alpha() || !head.isValid())
                head = c;
    // Resolved for the spinner's own appearance, so the comparison holds in whichever one the test
    // runs.
    const QColor muted = QHColor::neutral500.resolve(QHDrawContext::of(spinner).appearance);
    // Six steps of 255 for each channel leave room for the rounding of premultiplied pixels. For a
    // muted red of 100, a drawn red from 94 to 106 passes.
    QVERIFY2(std::abs(head.red() - muted.red()) <= 6 && std::abs(head.green() - muted.green()) <= 6
                 && std::abs(head.blue() - muted.blue()) <= 6,
             qPrintable(head.name() + QStringLiteral(" drawn, ") + muted.name() + QStringLiteral(" asked")));
}

// Coming back to the application asks again only when the refused calendar can be read now:
// asking while it can't would store the switch anew and bring the settings up on every return.
void MeetingsPaneTest::comingBackConnectsOnlyAReadableCalendar_data()
{
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("connects");
    // The port's next answer is connected by default, so in the first two rows a wrong call would
    // succeed and show in the count, and in the second it would also turn the switch on.
    QTest::newRow("on, still unreadable") << true << false << 0;
    QTest::newRow("off, still unreadable") << false << false << 0;
    QTest::newRow("on, readable now") << true << true << 1;
}

void MeetingsPaneTest::comingBackConnectsOnlyAReadableCalendar()
{
    QFETCH(bool, switchOn);
    QFETCH(bool, readable);
    QFETCH(int, connects);
    // These two fields change without a signal. They are set before the preference is written, so
    // whatever reads them from then on finds the refused calendar.
    m_meetings->calendar = Calendar::denied;
    m_meetings->readable = readable;
    m_meetings->preferences()->setValue(Key::calendarEnabled, switchOn);
    QCOMPARE(m_pane->calendarSwitchOn(), switchOn);
    m_pane->applicationActivated();
    QCOMPARE(m_meetings->connects, connects);
    if (connects == 0) {
        QCOMPARE(m_pane->calendarSwitchOn(), switchOn);
        // With no call made the calendar is still refused, so the way to choose a file has to stay
        // on offer.
        QVERIFY(!m_pane->openCalendarSettingsButton()->isHidden());
    }
}

// The calendar is the .ics files the user chooses in the pane's dialog: typed or chosen, checked
// before they are kept, listed with a way to remove each; choosing one connects the calendar.
void MeetingsPaneTest::calendarFilesAreChosenAndRemoved()
{
    const QString work = m_dir->filePath(QStringLiteral("work.ics"));
    const QString text = m_dir->filePath(QStringLiteral("notes.txt"));
    for (const QString &path : {work, text}) {
        // Both files hold the same calendar text, so when notes.txt is turned down below it can
        // only be for its name.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    }
    QHDialogCenter dialogs;
    QList<bool> asked; // whether the chooser was asked for a folder
    MeetingsSettingsPane::Services services;
    services.meetings = m_meetings.get();
    services.dialogs = &dialogs;
    // Stands in for the system's chooser: asked for a folder it gives the temporary one, asked for
    // a file it answers as if the user had cancelled.
    services.chooseCalendarSource = [&](bool folder) -> std::optional<QString> {
        asked << folder;
        return folder ? std::optional(m_dir->path()) : std::nullopt;
    };
    m_pane = std::make_unique<MeetingsSettingsPane>(services);

    // Nothing chosen: switching on cannot connect, and the row says what is missing.
    m_meetings->answer = Calendar::denied;
    // This is the first connect, and it is refused. The count of 1 checked after the failed
    // attempts below is this call alone.
    m_pane->setCalendarSwitch(true);
    QVERIFY(m_pane->calendarRow()->detail()->startsWith(QStringLiteral("No calendar file is chosen.")));
    QVERIFY(!m_pane->openCalendarSettingsButton()->isHidden());
    // One way to add a calendar at a time; the files row, with no file to list, goes with its button.
    QVERIFY(!m_pane->addCalendarButton()->isVisibleTo(m_pane.get()));
    QVERIFY(!m_pane->addCalendarButton()->parentWidget()->isVisibleTo(m_pane.get()));
    QVERIFY(m_pane->calendarSourceRows().isEmpty());

    // Through the dialog: type a path (or use the chooser), then add.
    const auto add = [&](const QString &typed, std::optional<bool> choose) {
        // Once the calendar is connected this button is hidden, but click() still works on a
        // hidden button, so the helper serves both states.
        m_pane->openCalendarSettingsButton()->click();
        QVERIFY(dialogs.current());
        // The dialog's body is built inside a widget local to this helper, so it does not outlive
        // the call.
        QWidget host;
        QWidget *view = dialogs.current()->content(&host);
        auto *field = view->findChild<QHTextField *>(QStringLiteral("calendarSourcePath"));
        QVERIFY(field);
        field->setText(typed);
        // No value leaves the typed path as it is; false presses the button that chooses a file,
        // true the one that chooses a folder.
        if (choose)
            view->findChild<QAbstractButton *>(*choose ? QStringLiteral("chooseCalendarFolder") : QStringLiteral("chooseCalendarFile"))->click();
        dialogs.performDefaultAction();
        // The dialog closes even when the path is turned down, which is why the failure is read
        // from the pane and not from the dialog.
        QVERIFY(!dialogs.current());
    };
    add(m_dir->filePath(QStringLiteral("gone.ics")), std::nullopt);
    QVERIFY(m_pane->calendarSourceFailure().startsWith(QStringLiteral("There’s no calendar file or folder at")));
    add(text, std::nullopt);
    QVERIFY(m_pane->calendarSourceFailure().startsWith(QStringLiteral("notes.txt isn’t a calendar file.")));
    add(QString(), false); // the file chooser cancelled: nothing to add
    QCOMPARE(asked, QList<bool>{false});
    QVERIFY(m_meetings->sources.isEmpty());
    // Neither the missing file, the wrong kind of file nor the cancelled chooser asked the port to
    // connect.
    QCOMPARE(m_meetings->connects, 1);

    m_meetings->answer = Calendar::connected;
    // Typed with spaces on both sides; the stored path has to be the bare one.
    add(QStringLiteral("  ") + work + QStringLiteral(" "), std::nullopt);
    QCOMPARE(m_meetings->sources, QStringList{work});
    QCOMPARE(m_meetings->connects, 2);
    QVERIFY(m_pane->calendarSourceFailure().isEmpty());
    QVERIFY(m_pane->openCalendarSettingsButton()->isHidden());
    QVERIFY(m_pane->addCalendarButton()->isVisibleTo(m_pane.get()));
    QVERIFY(m_pane->reminderSelect()->isEnabled());
    add(work, std::nullopt); // the same file once
    add(QString(), true);    // a folder of them, through the chooser
    QCOMPARE(m_meetings->sources, (QStringList{work, m_dir->path()}));
    // Still 2: adding to a calendar that is already connected only changes the list, and the
    // repeated work.ics changes not even that.
    QCOMPARE(m_meetings->connects, 2);
    QCOMPARE(m_pane->calendarSourceRows().size(), 2);
    QCOMPARE(m_pane->calendarSourceRows().first()->title(), QStringLiteral("work.ics"));

    // Taken from the row as it stands now and not used again after the click, since the list is
    // made up anew once the file is gone.
    auto *remove = qobject_cast<QAbstractButton *>(m_pane->calendarSourceRows().first()->trailing());
    QVERIFY(remove);
    remove->click();
    QCOMPARE(m_meetings->sources, QStringList{m_dir->path()});
    QCOMPARE(m_pane->calendarSourceRows().size(), 1);
}

void MeetingsPaneTest::calendarAddressesAreRead_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("addresses");
    QTest::newRow("one") << QStringLiteral("ada@example.com") << QStringList{"ada@example.com"};
    QTest::newRow("commas, semicolons, spaces and case")
        << QStringLiteral(" Ada@Example.com,bo@work.org ;  cy@home.net ") << QStringList{"ada@example.com", "bo@work.org", "cy@home.net"};
    QTest::newRow("as an invitation writes it, twice") << QStringLiteral("mailto:ADA@example.com ada@example.com")
                                                       << QStringList{"ada@example.com"};
    // Separators alone give an empty list, not a list of empty addresses.
    QTest::newRow("nothing but separators") << QStringLiteral(" , ;\t") << QStringList{};
}

void MeetingsPaneTest::calendarAddressesAreRead()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, addresses);
    QCOMPARE(calendarAddressList(typed), addresses);
}

void MeetingsPaneTest::calendarAddressesAreStoredWhenTyped()
{
    // The field and the port's list follow each other in this test: a change in the port rewrites
    // the text, and typing followed by Return writes the list.
    QHTextField *field = m_pane->calendarAddressesField();
    QVERIFY(field);
    // Stored elsewhere (by hand, or another window): the field follows.
    m_meetings->addresses = {QStringLiteral("ada@example.com"), QStringLiteral("bo@work.org")};
    Q_EMIT m_meetings->calendarStateChanged();
    QCOMPARE(field->text(), QStringLiteral("ada@example.com, bo@work.org"));
    // Leaving the field untouched writes nothing.
    m_pane->commitCalendarAddresses();
    // Committing an untouched field finds the list it was filled from, so no write goes out.
    QCOMPARE(m_meetings->addressWrites, 0);

    field->editor()->clear();
    // Typed key by key and ended with Return, so the commit runs as it does for a user and not
    // through a direct call.
    QTest::keyClicks(field->editor(), QStringLiteral("mailto:Ada@Example.com; cy@home.net"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    QCOMPARE(m_meetings->addressWrites, 1);
    QCOMPARE(m_meetings->addresses, (QStringList{"ada@example.com", "cy@home.net"}));
    // After the write the field shows the list as it was stored, in lower case, without the prefix
    // and joined by a comma and a space.
    QCOMPARE(field->text(), QStringLiteral("ada@example.com, cy@home.net"));
    // The same list typed again differently is no new write.
    field->editor()->clear();
    QTest::keyClicks(field->editor(), QStringLiteral("ADA@example.com cy@home.net"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    // Other case and another separator, but the same two addresses: the comparison is between the
    // lists read, not between the texts.
    QCOMPARE(m_meetings->addressWrites, 1);
}

void MeetingsPaneTest::notesShortcutHintShowsItsKeycap()
{
    Shortcuts shortcuts;
    MeetingsSettingsPane::Services services;
    services.meetings = m_meetings.get();
    services.shortcuts = &shortcuts;
    // Declared after the shortcuts it points at, so it is destroyed before them.
    MeetingsSettingsPane pane(services);
    auto *hint = pane.findChild<QWidget *>(QStringLiteral("notesShortcutHint"));
    QVERIFY(hint);
    // A keycap may exist while hidden, so only those that would show within the hint are counted.
    // The pane is never shown, hence isVisibleTo().
    const auto shownKeycaps = [hint] {
        QList<QHKeycap *> shown;
        for (QHKeycap *keycap : hint->findChildren<QHKeycap *>())
            if (keycap->isVisibleTo(hint))
                shown << keycap;
        return shown;
    };
    // Collects every text in the hint, shown or not. A result of exactly one means the same label
    // changed its words and no second one waits hidden.
    const auto texts = [hint] {
        QStringList said;
        for (ListText *text : hint->findChildren<ListText *>())
            said << text->text();
        return said;
    };
    QVERIFY(shownKeycaps().isEmpty());
    QCOMPARE(texts(), QStringList{QStringLiteral("Starts or stops notes from any app.")});
    // Taken while there is no shortcut yet. A part that is destroyed later turns its pointer null,
    // and the comparison of sizes at the end catches a part that was added.
    QList<QPointer<QWidget>> parts;
    for (QWidget *part : hint->findChildren<QWidget *>())
        parts << part;
    shortcuts.record(QStringLiteral("toggleMeetingNotes"), 0, 0);
    QCOMPARE(shownKeycaps().size(), 1);
    QCOMPARE(shownKeycaps().first()->label(), QStringLiteral("Ctrl+Alt+N"));
    // The sentence begins in lower case now, because the keycap stands in front of it.
    QCOMPARE(texts(), QStringList{QStringLiteral("starts or stops notes from any app.")});
    // Read as one element.
    QCOMPARE(hint->accessibleName(), QStringLiteral("Ctrl+Alt+N starts or stops notes from any app."));
    // Another shortcut and none again relabel the same parts: nothing in the hint is made anew.
    shortcuts.stored = QStringLiteral("Ctrl+Shift+M");
    Q_EMIT shortcuts.changed(QStringLiteral("toggleMeetingNotes"));
    QCOMPARE(shownKeycaps().first()->label(), QStringLiteral("Ctrl+Shift+M"));
    shortcuts.clear(QStringLiteral("toggleMeetingNotes"));
    QVERIFY(shownKeycaps().isEmpty());
    QCOMPARE(texts(), QStringList{QStringLiteral("Starts or stops notes from any app.")});
    for (const QPointer<QWidget> &part : parts)
        QVERIFY(part);
    QCOMPARE(hint->findChildren<QWidget *>().size(), parts.size());
}

// Every setting written refreshes the pane: the shortcut hint keeps its words then, and a reader
// is told the hint again only when a new shortcut makes new ones.
void MeetingsPaneTest::notesShortcutHintIsToldOnlyWhenItChanges_data()
{
    QTest::addColumn<bool>("newShortcut");
    QTest::addColumn<int>("told");
    QTest::newRow("a setting changes") << false << 0;
    QTest::newRow("a new shortcut") << true << 1;
}

void MeetingsPaneTest::notesShortcutHintIsToldOnlyWhenItChanges()
{
    QFETCH(bool, newShortcut);
    QFETCH(int, told);
    Shortcuts shortcuts;
    // Stored before the pane is built, so the hint has its keycap words from the start and only a
    // later change can make new ones.
    shortcuts.stored = QStringLiteral("Ctrl+Alt+N");
    MeetingsSettingsPane::Services services;
    services.meetings = m_meetings.get();
    services.shortcuts = &shortcuts;
    test::AccessibilityEvents events;
    MeetingsSettingsPane pane(services);
    pane.resize(640, 1600);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    auto *hint = pane.findChild<QWidget *>(QStringLiteral("notesShortcutHint"));
    QVERIFY(hint);
    // Building and showing the pane may report names too. They are dropped here, so that only what
    // follows is counted.
    events.clear();
    if (newShortcut) {
        shortcuts.stored = QStringLiteral("Ctrl+Shift+M");
        Q_EMIT shortcuts.changed(QStringLiteral("toggleMeetingNotes"));
    } else {
        // A setting that has nothing to do with the shortcut: the pane refreshes, but the words in
        // the hint come out the same.
        m_meetings->preferences()->setValue(Key::opensNotepad, false);
    }
    // Counts name changes reported for the hint itself; those of other widgets in the pane do not
    // matter here.
    QCOMPARE(events.objects(QAccessible::NameChanged).count(hint), told);
    QCOMPARE(hint->accessibleName(), pane.notesShortcutHint());
}

void MeetingsPaneTest::instructionsAreCut()
{
    // 500 characters go in and 300 stay, both in the field and in the defaults, so the two cannot
    // disagree after a long paste.
    m_pane->setInstructions(QString(500, QLatin1Char('x')));
    QCOMPARE(m_pane->instructionsField()->text().size(), 300);
    QCOMPARE(m_defaults->stringValue(MeetingSettingValues::defaultsKey(Key::notesInstructions)).size(), 300);
    // The instructions are stored without an apply, unlike the settings in writesThenApplies().
    QVERIFY(m_meetings->applied.isEmpty());
}

// AI notes on, but no keyring runs to hold the token: a meeting ends without notes, so the
// switch's detail says nothing is sent and why; once the keyring answers it says where the text goes.
void MeetingsPaneTest::aiNotesSayNothingIsSentWhileAiIsOutOfReach()
{
    EnhancementService::Options options;
    options.proxyUrl = QUrl(QStringLiteral("https://ai.example.org"));
    ManualClock clock;
    NullPipelineTrace trace;
    QNetworkAccessManager session;
    EnhancementService enhancement(*m_defaults, clock, trace, session, options);
    // Captured by reference below, so setting it to true later changes the answer, though nothing
    // hears of it until refresh() asks again.
    bool keyring = false;
    AiAvailability::Sources sources;
    sources.serviceUrl = options.proxyUrl;
    sources.secretServiceReachable = [&keyring] { return keyring; };
    // The token is there all along, which leaves the keyring as the one thing that holds AI notes
    // back.
    sources.hasToken = []() -> QCoro::Task<bool> { co_return true; };
    AiAvailability availability(sources);
    enhancement.setAvailability(&availability);
    MeetingsSettingsPane::Services services;
    services.meetings = m_meetings.get();
    services.enhancement = &enhancement;
    m_pane = std::make_unique<MeetingsSettingsPane>(services);

    const auto detail = [this] { return m_pane->toggle(Key::notesWithAI)->detail().value_or(QString()); };
    QVERIFY(m_pane->toggle(Key::notesWithAI)->isOn());
    QCOMPARE(detail(), QStringLiteral("Nothing is sent. ") + availability.reason());
    // Were the reason empty, the comparison above would pass with only "Nothing is sent." on the
    // row, and the user would not learn why.
    QVERIFY(!availability.reason().isEmpty());

    keyring = true;
    availability.refresh();
    // Retried, because the answer about the token comes from a coroutine and may need the event
    // loop before it reaches the row.
    QTRY_VERIFY2(detail().startsWith(QStringLiteral("The transcript, your notes and the event’s title go to your AI service")),
                 qPrintable(detail()));
    // The enhancement service and the availability are locals of this test. The pane points at
    // them and would outlive them if it waited for the next init().
    m_pane.reset();
}

void MeetingsPaneTest::voiceProfileDeletion()
{
    QSignalSpy done(m_pane.get(), &MeetingsSettingsPane::voiceProfileDeletionFinished);
    // No stored profile is no failure.
    m_pane->toggle(Key::voiceProfileEnabled)->toggle()->click();
    // The port finishes at once, so the signal may already have come during the click; wait() on
    // its own would look for another one and time out.
    QVERIFY(done.count() || done.wait(5000));
    QCOMPARE(m_meetings->voiceDeletions, 1);
    QCOMPARE(m_pane->voiceFailure(), QString());
    // Turning it on deletes nothing.
    m_pane->toggle(Key::voiceProfileEnabled)->toggle()->click();
    // This click turned the switch on again. The count stays at 1 because only switching off
    // deletes.
    QCOMPARE(m_meetings->voiceDeletions, 1);
    // From here on the port reports a file that stayed, so the next switching off has to end in a
    // failure the pane shows.
    m_meetings->voiceLeft = {QStringLiteral("VoiceProfile.json")};
    m_pane->toggle(Key::voiceProfileEnabled)->toggle()->click();
    QTRY_COMPARE(m_meetings->voiceDeletions, 2);
    QTRY_VERIFY(!m_pane->voiceFailure().isEmpty());
    QVERIFY(m_meetings->applied.isEmpty());
}

// The switch was turned off to delete the profile: a reader hears that it stayed, as the line
// saying so comes under the switch.
void MeetingsPaneTest::aVoiceProfileThatStaysIsHeard()
{
    m_pane->resize(640, 1600);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    // Listening starts before the click, since the announcement may be made while it is handled.
    QSignalSpy heard(QHAnnouncer::of(m_pane.get()), &QHAnnouncer::announced);
    m_meetings->voiceLeft = {QStringLiteral("VoiceProfile.json")};
    m_pane->toggle(Key::voiceProfileEnabled)->toggle()->click();
    QTRY_VERIFY(!m_pane->voiceFailure().isEmpty());
    // Other announcements may come as well, so any one that matches will do. It has to be word for
    // word the line the pane shows.
    QTRY_VERIFY(std::any_of(heard.cbegin(), heard.cend(), [this](const QList<QVariant> &call) {
        return call.first().toString() == m_pane->voiceFailure();
    }));
}

namespace {
Models missing(qint64 bytes)
{
    Models m{Models::Kind::missing};
    m.missingBytes = bytes;
    return m;
}
Models downloading(qint64 done, qint64 total)
{
    Models m{Models::Kind::downloading};
    m.done = done;
    m.total = total;
    return m;
}
// `needed` matters only when space ran out; other failures leave it at 0.
Models failed(Models::Failure failure, qint64 needed = 0)
{
    Models m{Models::Kind::failed};
    m.failure = failure;
    m.spaceNeeded = needed;
    return m;
}

// The Settings setup banner's Download held while the system audio is confirmed: the models still
// come first, so the banner and its button stay.
struct BannerScene {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("d.conf")), QStringLiteral("T")};
    RecordingMeetings meetings{defaults};
};

// Kept apart from meetingsKeeping() because its scene holds the banner alone, with no pane around
// it.
const QList<keep_check::Row> &bannerKeeping()
{
    static const QList<keep_check::Row> table{
        {"settings setup banner", "the system audio is confirmed", [] {
             auto b = std::make_shared<BannerScene>();
             // Set before the banner is made, so it is built with its Download button and the
             // scene has something to press.
             b->meetings.setSetup(missing(1'000'000'000), Audio::needed);
             auto *banner = new MeetingsSetupBanner(b->meetings);
             keep_check::Scene scene;
             scene.keep = b;
             scene.root = keep_check::window(banner, {600, 200});
             scene.pressed = banner->button();
             scene.focused = scene.pressed;
             // A plain pointer will do: scene.keep owns the object for as long as the scene is
             // there.
             BannerScene *s = b.get();
             // The models are set again unchanged and both signals go out, so the banner refreshes
             // twice, though what it has to say is the same.
             scene.publish = [s] { s->meetings.setSetup(missing(1'000'000'000), Audio::confirmed); };
             return scene;
         }},
    };
    return table;
}
} // namespace

void MeetingsPaneTest::setupBannerKeeping_data()
{
    keep_check::addRows(bannerKeeping());
}

void MeetingsPaneTest::setupBannerKeeping()
{
    QFETCH(int, row);
    const QString fault = keep_check::check(bannerKeeping().at(row));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void MeetingsPaneTest::setupBannerSays_data()
{
    QTest::addColumn<Models>("models");
    QTest::addColumn<Audio>("audio");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<Accessory>("accessory");
    const QString needDownload = QStringLiteral("Meeting notes need a download first");
    const QString hear = QStringLiteral("Meetings can’t hear the others yet");
    const QString allow = QStringLiteral(
        "Allow Quillhaven to record the system’s audio so the others appear in your notes, not only you.");
    // The models come first, also while system audio is being checked.
    QTest::newRow("missing, audio checking")
        << missing(1'500'000'000) << Audio::checking << needDownload
        << QStringLiteral("Needed to take notes. A one-time download of 1.5 GB; after that it works without internet.")
        << Accessory::download;
    // Sizes count in thousands: 250'000'000 bytes read as 250 MB and 1'000'000'000 as 1 GB. The
    // audio is lacking too, but the download is what the banner speaks of.
    QTest::newRow("downloading") << downloading(250'000'000, 1'000'000'000) << Audio::needed
                                 << QStringLiteral("Downloading what meeting notes need…")
                                 << QStringLiteral("250 MB of 1 GB. You can keep using Quillhaven meanwhile.")
                                 << Accessory::progress;
    // The space failure is worded by the banner itself, from the number of bytes needed:
    // 2'000'000'000 becomes "Free up 2 GB".
    QTest::newRow("short of space") << failed(Models::Failure::space, 2'000'000'000) << Audio::confirmed << needDownload
                                    << QStringLiteral(
                                           "There isn’t enough space on this computer. Free up 2 GB and try again.")
                                    << Accessory::tryAgain;
    // The reason comes from the feature, which knows what stopped the download.
    Models offline = failed(Models::Failure::download);
    // Expected word for word as the whole detail of the next row: the banner passes the feature's
    // advice on unchanged.
    offline.failureAdvice =
        QStringLiteral("This computer seems to be offline. Connect to the internet, then try again.");
    QTest::newRow("download stopped") << offline << Audio::confirmed << needDownload << offline.failureAdvice
                                      << Accessory::tryAgain;
    // The feature says too what meetings can do without the download, and the banner adds it.
    const QString without =
        QStringLiteral("Without the download, Balanced transcribes your meetings once you add a dictation "
                       "language it doesn’t cover, such as Japanese.");
    // The extra sentence follows the usual detail after a single space. It changes neither the
    // message nor the button.
    Models missingStandIn = missing(1'500'000'000);
    missingStandIn.withoutDownload = without;
    QTest::newRow("missing, a dictation model to stand in")
        << missingStandIn << Audio::confirmed << needDownload
        << QStringLiteral("Needed to take notes. A one-time download of 1.5 GB; after that it works without internet. ")
            + without
        << Accessory::download;
    Models offlineStandIn = offline;
    offlineStandIn.withoutDownload = without;
    QTest::newRow("download stopped, a dictation model to stand in")
        << offlineStandIn << Audio::confirmed << needDownload << offline.failureAdvice + QLatin1Char(' ') + without
        << Accessory::tryAgain;
    QTest::newRow("models ready, audio needed") << Models{Models::Kind::ready} << Audio::needed << hear << allow << Accessory::allow;
    // Models of unknown state are not reported as lacking, so the audio has its say. Audio that is
    // not confirmed reads just like audio that is needed.
    QTest::newRow("models unknown, not heard") << Models{} << Audio::notConfirmed << hear << allow << Accessory::allow;
    // The words stay while the check runs; only the button gives way to a spinner.
    QTest::newRow("models ready, audio checking") << Models{Models::Kind::ready} << Audio::checking << hear << allow
                                                  << Accessory::spinner;
}

void MeetingsPaneTest::setupBannerSays()
{
    QFETCH(Models, models);
    QFETCH(Audio, audio);
    QFETCH(QString, message);
    QFETCH(QString, detail);
    QFETCH(Accessory, accessory);
    // Sizes are written by the locale's rules, so under one with a decimal comma 1.5 GB would read
    // 1,5 GB and the rows would fail.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const MeetingsSetupBannerContent content = MeetingsSetupBannerContent::of(models, audio);
    QCOMPARE(content.message, message);
    QCOMPARE(content.detail, detail);
    QCOMPARE(content.accessory, accessory);
    // The icon follows from the models and has no column of its own: an arrow for anything to do
    // with the download, the muted speaker once the models are ready or unknown.
    const bool aboutModels = models.kind != Models::Kind::ready && models.kind != Models::Kind::unknown;
    QCOMPARE(content.icon, aboutModels ? QHIconName::circleArrowDown : QHIconName::volumeX);
}

void MeetingsPaneTest::downloadShare_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("percent");
    // Before the size is known the total is 0, and the share has to be 0 without dividing by it.
    QTest::newRow("nothing known yet") << qint64(0) << qint64(0) << 0.0 << 0;
    // 1500 of 1000 would be 1.5; the share is held at 1.0, so the bar never runs past its end.
    QTest::newRow("more than the total") << qint64(1500) << qint64(1000) << 1.0 << 100;
    // 5 of 1000 is 0.5 percent, which rounds to 1, while 994 of 1000 is 99.4 and stays at 99, so
    // this download does not read as finished too early.
    QTest::newRow("half a percent rounds up") << qint64(5) << qint64(1000) << 0.005 << 1;
    QTest::newRow("99.4 rounds down") << qint64(994) << qint64(1000) << 0.994 << 99;
}

void MeetingsPaneTest::downloadShare()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(double, fraction);
    QFETCH(int, percent);
    QCOMPARE(MeetingsSetupBannerContent::downloadFraction(done, total), fraction);
    QCOMPARE(MeetingsSetupBannerContent::downloadPercent(done, total), percent);
    // The content made for the banner has to carry the same share as the function, so the bar
    // agrees with the percentage.
    QCOMPARE(MeetingsSetupBannerContent::of(downloading(done, total), Audio::confirmed).fraction, fraction);
}

void MeetingsPaneTest::setupBannerFollowsTheSetup()
{
    MeetingsSetupBanner *banner = m_pane->setupBanner();
    QVERIFY(banner);
    // Nothing lacking: no banner, and it is the pane's first part when something is.
    QVERIFY(banner->isHidden());
    // A hidden widget keeps its place in the layout, so the position can be checked while there is
    // nothing to show.
    QCOMPARE(m_pane->layout()->itemAt(0)->widget(), banner);

    m_meetings->setSetup(missing(1'000'000'000), Audio::confirmed);
    QVERIFY(!banner->isHidden());
    QVERIFY(banner->button());
    QCOMPARE(banner->button()->text(), QStringLiteral("Download"));
    // The port only counts the click. The banner stays at Download until the test moves the setup
    // on below.
    banner->button()->click();
    QCOMPARE(m_meetings->downloads, 1);

    // The download's steps move the bar and the sizes in the same banner.
    m_meetings->setSetup(downloading(0, 1000), Audio::confirmed);
    // Remembered at the first step of the download. The same pointer after the next step shows
    // that the banner was updated in place and not built again.
    QHBanner *running = banner->banner();
    QVERIFY(banner->progressBar());
    QCOMPARE(banner->progressBar()->accessibleName(), QStringLiteral("Download"));
    m_meetings->setSetup(downloading(600, 1000), Audio::confirmed);
    QCOMPARE(banner->banner(), running);
    // 600 of 1000 bytes. The sizes below use the same counting in thousands, so 1000 bytes read as
    // 1 kB.
    QCOMPARE(banner->progressBar()->value(), 0.6);
    QVERIFY(running->detail()->startsWith(QStringLiteral("600 bytes of 1 kB")));

    // Models there, system audio still to hear: the button starts the check, a spinner follows.
    m_meetings->setSetup(Models{Models::Kind::ready}, Audio::needed);
    QVERIFY(!banner->isHidden());
    QCOMPARE(banner->banner()->message(), QStringLiteral("Meetings can’t hear the others yet"));
    QCOMPARE(banner->button()->text(), QStringLiteral("Allow…"));
    banner->button()->click();
    QCOMPARE(m_meetings->audioChecks, 1);
    m_meetings->setSetup(Models{Models::Kind::ready}, Audio::checking);
    // While the check runs there is nothing to press, so a second check cannot be started from
    // here.
    QVERIFY(!banner->button());
    QVERIFY(qobject_cast<QHSpinner *>(banner->banner()->accessory()));

    m_meetings->setSetup(Models{Models::Kind::ready}, Audio::confirmed);
    QVERIFY(banner->isHidden());
}

void MeetingsPaneTest::modelsAreCheckedEachTimeThePaneShows()
{
    // Building the pane asks for nothing; the check belongs to its being shown.
    QCOMPARE(m_meetings->refreshes, 0); // built, not yet on screen
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    QCOMPARE(m_meetings->refreshes, 1);
    m_pane->hide();
    m_pane->show();
    // Read without waiting, since show() delivers the show event before it returns. Hiding in
    // between is what makes the second show count.
    QCOMPARE(m_meetings->refreshes, 2);
}

// Both Q_OBJECT classes live in this .cpp, so their moc output is included after them; without it
// the signals and test slots would not link.
QTEST_MAIN(MeetingsPaneTest)
#include "tst_MeetingsPane.moc"
