/*
 * Checks how one plain HomeAlertPresentation::Input turns into what the home page says: the single
 * alert, the download percentage, and the key named in the empty history. The builders in the
 * anonymous namespace make inputs and expected alerts, the _data slots fill tables with them, and
 * Qt Test runs the slot of the same name once per row. A fresh Input raises no alert, so a row
 * sets just the fields it is about. No page or service is created; the calls go to static
 * functions and compare their results.
 */
#include "ui/main/home/HomeAlerts.h"
#include "ui/main/home/HomePage.h"

#include <QDir>
#include <QTest>

#include <limits>

using namespace qh;
using Input = HomeAlertPresentation::Input;
using Blocker = dictation::StartBlocker;
using Issue = dictation::ModelSelectionIssue;
using Fn = FnHotkeyMonitoringStatus;

// Lets these types be columns of a test table, since addColumn and QFETCH identify a column
// through Qt's meta-type system. The macro must stand at global scope, which is why it comes
// before the anonymous namespace and spells the names out.
Q_DECLARE_METATYPE(qh::HomeAlertPresentation::Input)
Q_DECLARE_METATYPE(std::optional<qh::HomeAlert>)

namespace {

// The count matters to the rows for a removed model: with 2 downloaded the alert offers a choice,
// with 0 it offers a download. Other rows leave it at 0.
Blocker modelBlocker(Issue::Kind kind, int downloaded = 0)
{
    Blocker b;
    b.kind = Blocker::Kind::ModelSelection;
    b.issue.kind = kind;
    b.issue.downloadedModelCount = downloaded;
    return b;
}

// For blockers that are not about a model; the issue keeps its default value.
Blocker blocker(Blocker::Kind kind)
{
    Blocker b;
    b.kind = kind;
    return b;
}

// Applies the change to a new Input on each call, so nothing one row sets can leak into the next.
// The function must not be empty, or calling it throws.
Input with(std::function<void(Input &)> change)
{
    Input input; // Right Ctrl, pasting allowed, settings saved: no alert
    change(input);
    return input;
}

// An action of std::nullopt means an alert without a button. A row that leaves out the tone still
// expects attention; neutral and error have to be written out.
HomeAlert alert(HomeAlert::Kind kind, const QString &message, std::optional<HomeAlert::Action> action,
                HomeAlert::Tone tone = HomeAlert::Tone::attention)
{
    return {kind, message, action, tone};
}

} // namespace

// Keeps no state between slots: each test works from its own row or literals, so they can run
// alone or in any order.
class tst_HomeAlerts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Most rows raise one problem and fix its wording, button and tone. The last three raise
    // several at once and fix the order: model, then key, then paste, then settings. A new kind of
    // alert needs a row of each sort, because a single-problem row says nothing about precedence.
    void theChainPicksTheMostUrgentAlert_data()
    {
        using K = HomeAlert::Kind;
        using A = HomeAlert::Action;
        using T = HomeAlert::Tone;
        // Column names and types must match the QFETCH lines in the test, and each row streams its
        // values in this order.
        QTest::addColumn<Input>("input");
        QTest::addColumn<std::optional<HomeAlert>>("expected");
        const QString noModel = QStringLiteral("Download a speech model to start dictating.");
        // The empty optional is written with its full type because the stream operator takes the
        // column type from the value; a bare std::nullopt would not match the column.
        QTest::newRow("all clear") << Input{} << std::optional<HomeAlert>();
        QTest::newRow("no model") << with([](Input &i) { i.startBlocker = modelBlocker(Issue::Kind::NoDownloadedModels); })
                                  << std::optional(alert(K::noSpeechModel, noModel, A::downloadModel));
        // Same blocker as the row above, but a progress value turns the offer to download into a
        // neutral report with Cancel. 0.424 is 42.4 %, shown as 42%.
        QTest::newRow("downloading 42 %") << with([](Input &i) {
            i.startBlocker = modelBlocker(Issue::Kind::NoDownloadedModels);
            i.modelDownloadProgress = 0.424;
        }) << std::optional(alert(K::speechModelDownloading, QStringLiteral("Downloading the speech model\u2026 42%"),
                                  A::cancelDownload, T::neutral));
        // NaN compares false with every number, so a plain clamp can let it through. The download
        // still counts as running, and its text must read 0%.
        QTest::newRow("a progress that is not a number counts as 0") << with([](Input &i) {
            i.startBlocker = modelBlocker(Issue::Kind::NoDownloadedModels);
            i.modelDownloadProgress = std::numeric_limits<double>::quiet_NaN();
        }) << std::optional(alert(K::speechModelDownloading, QStringLiteral("Downloading the speech model\u2026 0%"),
                                  A::cancelDownload, T::neutral));
        // The progress is the 0.424 used above, yet no percentage appears: the copying flag
        // changes the message, while the kind and the Cancel button stay the same.
        QTest::newRow("a model file copied in downloads nothing") << with([](Input &i) {
            i.startBlocker = modelBlocker(Issue::Kind::NoDownloadedModels);
            i.modelDownloadProgress = 0.424;
            i.modelCopying = true;
        }) << std::optional(alert(K::speechModelDownloading, QStringLiteral("Importing the model\u2026"), A::cancelDownload,
                                  T::neutral));
        // Here the models are already on disk and the user has to pick one, so a download at 50 %
        // must not replace that request.
        QTest::newRow("progress ignored while choosing") << with([](Input &i) {
            i.startBlocker = modelBlocker(Issue::Kind::MultipleDownloadedModels);
            i.modelDownloadProgress = 0.5;
        }) << std::optional(alert(K::chooseSpeechModel, QStringLiteral("Choose a speech model to start dictating."), A::chooseModel));
        QTest::newRow("removed, others downloaded")
            << with([](Input &i) { i.startBlocker = modelBlocker(Issue::Kind::InvalidPersistedSelection, 2); })
            << std::optional(alert(K::speechModelRemoved,
                                   QStringLiteral("Your speech model was removed. Choose another to keep dictating."), A::chooseModel));
        QTest::newRow("removed, none downloaded")
            << with([](Input &i) { i.startBlocker = modelBlocker(Issue::Kind::InvalidPersistedSelection, 0); })
            << std::optional(alert(K::speechModelRemoved,
                                   QStringLiteral("Your speech model was removed. Download one to keep dictating."), A::downloadModel));
        QTest::newRow("no microphone, no button")
            << with([](Input &i) { i.startBlocker = blocker(Blocker::Kind::MissingInputDevice); })
            << std::optional(alert(K::noMicrophone, QStringLiteral("Connect a microphone to start dictating."), std::nullopt));
        // Busy raises nothing itself and must not end the chain either: the missing key behind it
        // still has to come through.
        QTest::newRow("busy is no alert; no key is") << with([](Input &i) {
            i.startBlocker = blocker(Blocker::Kind::Busy);
            i.hotkey = HotkeyOption::None;
        }) << std::optional(alert(K::noShortcut, QStringLiteral("Choose a shortcut to start dictating."), A::chooseShortcut));
        // A mouse button can start dictation by itself, so the missing key is no longer a problem.
        QTest::newRow("no key but a mouse button") << with([](Input &i) {
            i.hotkey = HotkeyOption::None;
            i.hasMouseButton = true;
        }) << std::optional<HomeAlert>();
        QTest::newRow("custom shortcut not recorded") << with([](Input &i) { i.hotkey = HotkeyOption::Custom; })
                                                      << std::optional(alert(K::shortcutNotRecorded,
                                                                             QStringLiteral("Record a shortcut to start dictating."),
                                                                             A::recordShortcut));
        QTest::newRow("custom shortcut recorded") << with([](Input &i) {
            i.hotkey = HotkeyOption::Custom;
            i.customShortcutLabel = QStringLiteral("Ctrl+Shift+D");
        }) << std::optional<HomeAlert>();
        QTest::newRow("Fn on a keyboard with Fn, needs setup") << with([](Input &i) {
            i.hotkey = HotkeyOption::Fn;
            i.fnKeyWorks = true;
            i.fnMonitoringStatus = Fn::of(Fn::Kind::Inactive);
        }) << std::optional(alert(K::fnNeedsSetup, QStringLiteral("Set up Fn to start dictating."), A::setUpFn));
        QTest::newRow("Fn active needs nothing, mouse button or not") << with([](Input &i) {
            i.hotkey = HotkeyOption::Fn;
            i.fnKeyWorks = true;
            i.fnMonitoringStatus = Fn::of(Fn::Kind::Active);
        }) << std::optional<HomeAlert>();
        // Compare with the next row: both are fnFailed with a retry button, but the failure reason
        // picks the message and the tone, attention here and error there.
        QTest::newRow("Fn lease held elsewhere") << with([](Input &i) {
            i.hotkey = HotkeyOption::Fn;
            i.fnKeyWorks = true;
            i.fnMonitoringStatus = Fn::failed(FnHotkeyFailureReason::LeaseOwnedByAnotherProcess);
        }) << std::optional(alert(K::fnFailed,
                                  QStringLiteral("Another copy of Quillhaven is using Fn. Quit that copy, then try again."),
                                  A::retryFn, T::attention));
        QTest::newRow("Fn lease unverifiable") << with([](Input &i) {
            i.hotkey = HotkeyOption::Fn;
            i.fnKeyWorks = true;
            i.fnMonitoringStatus = Fn::failed(FnHotkeyFailureReason::LeaseOwnerUnverifiable);
        }) << std::optional(alert(K::fnFailed,
                                  QStringLiteral("Quillhaven couldn\u2019t verify Fn\u2019s reservation. Your setting was kept."),
                                  A::retryFn, T::error));
        QTest::newRow("Fn paused has no button") << with([](Input &i) {
            i.hotkey = HotkeyOption::Fn;
            i.fnKeyWorks = true;
            i.fnMonitoringStatus = Fn::failed(FnHotkeyFailureReason::SystemSettingsUnavailable);
        }) << std::optional(alert(K::fnPaused, QStringLiteral("Fn is paused: the system isn\u2019t saving settings."),
                                  std::nullopt, T::error));
        // fnKeyWorks is decided before the monitoring status. The failure set here would otherwise
        // give an Fn alert; without a working Fn key the result equals that of HotkeyOption::None.
        QTest::newRow("no Fn key here: no Fn rows, as if no key") << with([](Input &i) {
            i.hotkey = HotkeyOption::Fn;
            i.fnKeyWorks = false;
            i.fnMonitoringStatus = Fn::failed(FnHotkeyFailureReason::EventTapUnavailable);
        }) << std::optional(alert(K::noShortcut, QStringLiteral("Choose a shortcut to start dictating."), A::chooseShortcut));
        QTest::newRow("no XTest: cannot paste") << with([](Input &i) { i.canPaste = false; })
                                                << std::optional(alert(K::pastingNotAllowed,
                                                                       QStringLiteral("Quillhaven needs permission to paste for you."),
                                                                       A::allowPasting));
        // What is wrong and where, and what mends it on Linux (never a restart).
        QTest::newRow("settings not saved") << with([](Input &i) {
            i.preferencesCanSave = false;
            // Built from the real home folder so that the row holds for any user; the message must
            // shorten that prefix to ~.
            i.preferencesFile = QDir::homePath() + QStringLiteral("/.config/Quillhaven/org.quillhaven.Quillhaven.conf");
        }) << std::optional(alert(K::settingsNotSaving,
                                  QStringLiteral("Settings can\u2019t be saved to ~/.config/Quillhaven/org.quillhaven.Quillhaven.conf. "
                                                 "Check that the disk has free space and that the folder can be written to."),
                                  std::nullopt, T::error));
        QTest::newRow("settings not saved, file unknown") << with([](Input &i) { i.preferencesCanSave = false; })
                                                          << std::optional(alert(K::settingsNotSaving,
                                                                                 QStringLiteral("Settings can\u2019t be saved right now. Check that the disk "
                                                                                                "has free space and that Quillhaven\u2019s settings folder "
                                                                                                "can be written to."),
                                                                                 std::nullopt, T::error));
        // Saving still works in this row, so the tone is attention rather than error. The path
        // lies outside a usual home folder and is therefore expected in full, without ~.
        QTest::newRow("a broken settings file was kept aside") << with([](Input &i) {
            i.preferencesFile = QStringLiteral("/srv/cfg/q.conf");
            i.preferencesSetAside = QStringLiteral("/srv/cfg/q.unreadable-20261230-211500.conf");
        }) << std::optional(alert(K::settingsNotSaving,
                                  QStringLiteral("Your settings file couldn\u2019t be read, so it was kept as "
                                                 "/srv/cfg/q.unreadable-20261230-211500.conf and your settings were restored."),
                                  std::nullopt, T::attention));
        QTest::newRow("the model comes before the key and the paste") << with([](Input &i) {
            i.startBlocker = modelBlocker(Issue::Kind::NoDownloadedModels);
            i.hotkey = HotkeyOption::None;
            i.canPaste = false;
        }) << std::optional(alert(K::noSpeechModel, noModel, A::downloadModel));
        // Three problems at once, with the settings failure as the least urgent; the key wins over
        // both others.
        QTest::newRow("the key comes before the paste") << with([](Input &i) {
            i.hotkey = HotkeyOption::None;
            i.canPaste = false;
            i.preferencesCanSave = false;
        }) << std::optional(alert(K::noShortcut, QStringLiteral("Choose a shortcut to start dictating."), A::chooseShortcut));
        QTest::newRow("the paste comes before the settings") << with([](Input &i) {
            i.canPaste = false;
            i.preferencesCanSave = false;
        }) << std::optional(alert(K::pastingNotAllowed, QStringLiteral("Quillhaven needs permission to paste for you."),
                                  A::allowPasting));
    }
    void theChainPicksTheMostUrgentAlert()
    {
        QFETCH(Input, input);
        QFETCH(std::optional<HomeAlert>, expected);
        // Both sides are optionals, so an alert where none is expected fails just as a missing one
        // does.
        QCOMPARE(HomeAlertPresentation::alert(input), expected);
    }

    // Fractions are rounded to the nearest whole percent and kept within 0 to 100.
    void downloadPercentages_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("percent");
        QTest::newRow("0.424") << 0.424 << 42;
        // 99.5 % rounds up to 100; cutting off the decimals would give 99.
        QTest::newRow("0.995") << 0.995 << 100;
        QTest::newRow("1.3") << 1.3 << 100;
        QTest::newRow("-0.2") << -0.2 << 0;
        // Infinity gives 0, not 100: a value that is not finite is treated as no progress instead
        // of being clamped like 1.3.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0;
    }
    void downloadPercentages()
    {
        QFETCH(double, progress);
        QFETCH(int, percent);
        QCOMPARE(HomeAlertPresentation::downloadPercent(progress), percent);
    }

    // The empty history names the key to hold only when that key dictates here: with Fn chosen
    // on a keyboard that never reports Fn the alert asks for a shortcut, and the page below it
    // must not say "Hold Fn".
    void theEmptyHistoryNamesOnlyAKeyThatDictates_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<QString>("description");
        const QString noKey = QStringLiteral("Dictate in any app and your transcripts appear here.");
        // The key goes through QLatin1String, so names passed here must be plain Latin-1 text.
        const auto hold = [](const char *key) {
            return QStringLiteral("Hold %1 and speak in any app. Your transcripts appear here.").arg(QLatin1String(key));
        };
        // Changes nothing, which fixes Right Ctrl as the key of a default Input.
        QTest::newRow("Right Ctrl") << with([](Input &) {}) << hold("Right Ctrl");
        QTest::newRow("Fn where a key reports it") << with([](Input &i) {
            i.hotkey = HotkeyOption::Fn;
            i.fnKeyWorks = true;
            i.fnMonitoringStatus = Fn::of(Fn::Kind::Active);
        }) << hold("Fn");
        QTest::newRow("Fn where no key reports it") << with([](Input &i) {
            i.hotkey = HotkeyOption::Fn;
            i.fnKeyWorks = false;
            i.fnMonitoringStatus = Fn::failed(FnHotkeyFailureReason::EventTapUnavailable);
        }) << noKey;
        // The mouse button silences the missing-key alert, but it does not make Fn a key that can
        // be held, so the text still names none.
        QTest::newRow("Fn where no key reports it, a mouse button dictates") << with([](Input &i) {
            i.hotkey = HotkeyOption::Fn;
            i.fnKeyWorks = false;
            i.hasMouseButton = true;
            i.fnMonitoringStatus = Fn::failed(FnHotkeyFailureReason::EventTapUnavailable);
        }) << noKey;
        QTest::newRow("a recorded shortcut") << with([](Input &i) {
            i.hotkey = HotkeyOption::Custom;
            i.customShortcutLabel = QStringLiteral("Ctrl+Shift+D");
        }) << hold("Ctrl+Shift+D");
        QTest::newRow("custom, nothing recorded") << with([](Input &i) { i.hotkey = HotkeyOption::Custom; }) << noKey;
        QTest::newRow("no key") << with([](Input &i) { i.hotkey = HotkeyOption::None; }) << noKey;
    }
    void theEmptyHistoryNamesOnlyAKeyThatDictates()
    {
        QFETCH(Input, input);
        QFETCH(QString, description);
        // Runs both steps together: dictationKeyLabel decides whether there is a key to name, and
        // emptyDescription words the result, falling back to the general sentence when there is
        // none.
        QCOMPARE(HomePage::emptyDescription(HomeAlertPresentation::dictationKeyLabel(input)), description);
    }

    // hotkeyLabel sees only the option and the recorded label, so it answers "Fn" without knowing
    // whether the key works here. That check needs the whole Input and shows in dictationKeyLabel,
    // which is why the page text is tested through the latter.
    void buttonTitlesSayLinuxThings()
    {
        QCOMPARE(HomeAlert::title(HomeAlert::Action::openMicrophoneSettings), QStringLiteral("Open Settings\u2026"));
        QCOMPARE(HomeAlert::title(HomeAlert::Action::cancelDownload), QStringLiteral("Cancel"));
        QCOMPARE(HomeAlertPresentation::hotkeyLabel(HotkeyOption::Custom, std::nullopt), std::optional<QString>());
        QCOMPARE(HomeAlertPresentation::hotkeyLabel(HotkeyOption::None, std::nullopt), std::optional<QString>());
        QCOMPARE(HomeAlertPresentation::hotkeyLabel(HotkeyOption::Fn, std::nullopt), std::optional<QString>(QStringLiteral("Fn")));
    }
};

// Supplies main() with an application object and runs the slots. The .moc include after it is
// needed because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(tst_HomeAlerts)
#include "tst_HomeAlerts.moc"
