/*
 * Works out which single problem the Home page should report, with its words, tone, icon and the
 * button that answers it. alert() takes an Input and runs its checks in a fixed order, returning
 * at the first that yields an alert, so a later problem stays hidden until the earlier ones are
 * gone. It hands start blockers and shortcuts to their own functions, where no value means
 * "nothing to report here, go on". The label functions at the end name the dictation key by the
 * same rule for Fn as the alerts. Nothing here keeps state: a result depends on the arguments, the
 * translation and the home folder.
 */
#include "ui/main/home/HomeAlerts.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>

namespace qh {

namespace {
QString tr(const char *text)
{
    // The context string is part of the lookup key: translations filed under another context are
    // not found, and the source text is shown instead.
    return QCoreApplication::translate("HomeAlerts", text);
}

// A path as the user types it: the home folder as "~".
QString homeRelativePath(const QString &path)
{
    // The slash after the home folder keeps siblings apart: with a home of "/home/u",
    // "/home/u/a.conf" becomes "~/a.conf" while "/home/u2/a.conf" stays whole. An empty home must
    // be ruled out first, or the test would match any absolute path and put "~" before it. The
    // home folder itself, without a trailing slash, is returned unchanged.
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QLatin1String("/") && path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}
} // namespace

QString HomeAlert::title(Action action)
{
    // There is no default case, so a compiler that checks switches over enums can point out an
    // action added without a title. A value outside the list gets an empty string.
    switch (action) {
    case Action::allowMicrophone:
    case Action::allowPasting:
    case Action::allowFnInput:
        return tr("Allow\u2026");
    case Action::openMicrophoneSettings:
        return tr("Open Settings\u2026");
    case Action::downloadModel:
        return tr("Download\u2026");
    case Action::cancelDownload:
        return tr("Cancel");
    case Action::chooseModel:
        return tr("Choose\u2026");
    case Action::chooseShortcut:
        return tr("Choose Shortcut\u2026");
    case Action::recordShortcut:
        return tr("Record Shortcut\u2026");
    case Action::setUpFn:
        return tr("Set Up Fn\u2026");
    case Action::retryFn:
        return tr("Try Again");
    }
    return {};
}

QHIconName HomeAlert::icon(Kind kind)
{
    switch (kind) {
    case Kind::microphoneNotAsked:
    case Kind::microphoneDenied:
    case Kind::noMicrophone:
        return QHIconName::micOff;
    case Kind::speechModelDownloading:
    case Kind::noSpeechModel:
    case Kind::speechModelRemoved:
    case Kind::chooseSpeechModel:
        return QHIconName::circleArrowDown;
    case Kind::noShortcut:
    case Kind::shortcutNotRecorded:
    case Kind::fnNeedsInputMonitoring:
    case Kind::fnNeedsSetup:
    case Kind::fnChanged:
        return QHIconName::keyboard;
    case Kind::fnFailed:
    case Kind::fnPaused:
    case Kind::settingsNotSaving:
        return QHIconName::triangleAlert;
    case Kind::pastingNotAllowed:
        return QHIconName::textCursor;
    }
    // Reached only by a value outside the cases above; it gets the general warning sign.
    return QHIconName::triangleAlert;
}

QHBannerTone HomeAlert::bannerTone(Tone tone)
{
    switch (tone) {
    case Tone::attention:
        return QHBannerTone::attention;
    case Tone::error:
        return QHBannerTone::error;
    case Tone::neutral:
        return QHBannerTone::neutral;
    }
    return QHBannerTone::attention;
}

namespace HomeAlertPresentation {

using K = HomeAlert::Kind;
using A = HomeAlert::Action;
using T = HomeAlert::Tone;

// Turns a fraction into a whole percentage from 0 to 100: 0.426 gives 43, and 1.7 is capped to
// 100. Rounding to nearest means 0.996 already reads 100.
int downloadPercent(double progress)
{
    // NaN has to be caught before the cast, since converting it to int is undefined. Infinity also
    // ends here, as 0 and not as 100.
    if (!std::isfinite(progress) || progress <= 0)
        return 0;
    return int(std::round(std::min(progress, 1.0) * 100));
}

// Download progress and copying count only while no model is downloaded; the other blockers ignore
// them. No value means the blocker is absent or deserves no alert, and alert() then goes on to the
// shortcut.
std::optional<HomeAlert> startBlockerAlert(const std::optional<dictation::StartBlocker> &blocker,
                                           std::optional<double> downloadProgress, bool copying)
{
    using BK = dictation::StartBlocker::Kind;
    using IK = dictation::ModelSelectionIssue::Kind;
    if (!blocker)
        return std::nullopt;
    switch (blocker->kind) {
    case BK::ModelSelection:
        switch (blocker->issue.kind) {
        case IK::NoDownloadedModels:
            // A file being copied in downloads nothing: its bar and Cancel, with the words the
            // product has for an import.
            if (downloadProgress && copying)
                return HomeAlert{K::speechModelDownloading, tr("Importing the model\u2026"), A::cancelDownload, T::neutral};
            // Progress is tested for presence, not size, so a download at 0 already shows "0%" and
            // Cancel in place of the offer to download. Copying without a progress value does not
            // get this far into the branch and falls to that offer.
            if (downloadProgress)
                return HomeAlert{K::speechModelDownloading,
                                 tr("Downloading the speech model\u2026 ") + QString::number(downloadPercent(*downloadProgress))
                                     + QStringLiteral("%"),
                                 A::cancelDownload, T::neutral};
            return HomeAlert{K::noSpeechModel, blocker->message(), A::downloadModel, T::attention};
        case IK::MultipleDownloadedModels:
            return HomeAlert{K::chooseSpeechModel, blocker->message(), A::chooseModel, T::attention};
        // The saved choice no longer holds, so the button depends on what is left: with two models
        // downloaded it offers to choose one, with none it offers a download.
        case IK::InvalidPersistedSelection:
            return HomeAlert{K::speechModelRemoved, blocker->message(),
                             blocker->issue.downloadedModelCount > 0 ? A::chooseModel : A::downloadModel, T::attention};
        }
        return std::nullopt;
    // The alert carries no action, so whoever shows it must cope with a missing button.
    case BK::MissingInputDevice:
        return HomeAlert{K::noMicrophone, blocker->message(), std::nullopt, T::attention};
    // These concern work already under way, not something to set up, so they raise no alert.
    case BK::Busy:
    case BK::InsertionInProgress:
    case BK::AlreadyRecording:
        return std::nullopt;
    }
    return std::nullopt;
}

// Maps the state of Fn monitoring to an alert. Only a failure looks at the reason; in the other
// states it is ignored.
std::optional<HomeAlert> fnAlert(const FnHotkeyMonitoringStatus &status)
{
    using S = FnHotkeyMonitoringStatus::Kind;
    using R = FnHotkeyFailureReason;
    switch (status.kind) {
    case S::Failed:
        switch (status.reason) {
        case R::LeaseOwnedByAnotherProcess:
            return HomeAlert{K::fnFailed, tr("Another copy of Quillhaven is using Fn. Quit that copy, then try again."),
                             A::retryFn, T::attention};
        case R::LeaseOwnerUnverifiable:
            return HomeAlert{K::fnFailed, tr("Quillhaven couldn\u2019t verify Fn\u2019s reservation. Your setting was kept."),
                             A::retryFn, T::error};
        case R::SystemSettingsUnavailable:
            return HomeAlert{K::fnPaused, tr("Fn is paused: the system isn\u2019t saving settings."), std::nullopt, T::error};
        // Any other reason for a failure lands here, including one added later, and leads back to
        // the Fn setup.
        default:
            return HomeAlert{K::fnFailed, tr("Fn couldn\u2019t be set up for dictation."), A::setUpFn, T::error};
        }
    case S::Inactive:
    case S::SystemActionRequired:
        return HomeAlert{K::fnNeedsSetup, tr("Set up Fn to start dictating."), A::setUpFn, T::attention};
    case S::PermissionRequired:
        return HomeAlert{K::fnNeedsInputMonitoring, tr("Fn needs keyboard access to dictate."),
                         A::allowFnInput, T::attention};
    case S::Conflict:
        return HomeAlert{K::fnChanged, tr("Your Fn setting changed in the system. Set up Fn again to dictate."), A::setUpFn,
                         T::attention};
    // Working, or on the way there: no alert, so one does not flash up while Fn starts or
    // recovers.
    case S::Preparing:
    case S::Installing:
    case S::Active:
    case S::Recovering:
        return std::nullopt;
    }
    return std::nullopt;
}

// Decides whether there is a key to dictate with. A mouse button makes up for having no key, or
// for Fn on a keyboard without one, but not for a custom shortcut that was chosen and never
// recorded.
std::optional<HomeAlert> shortcutAlert(const Input &input)
{
    switch (input.hotkey) {
    case HotkeyOption::Custom:
        // A missing label is what marks the shortcut as unrecorded; a label that is present but
        // empty counts as recorded.
        if (!input.customShortcutLabel)
            return HomeAlert{K::shortcutNotRecorded, tr("Record a shortcut to start dictating."), A::recordShortcut,
                             T::attention};
        return std::nullopt;
    case HotkeyOption::Fn:
        if (input.fnKeyWorks)
            return fnAlert(input.fnMonitoringStatus);
        // A keyboard without an Fn key: the key cannot dictate, as if none were chosen.
        [[fallthrough]];
    case HotkeyOption::None:
        if (!input.hasMouseButton)
            return HomeAlert{K::noShortcut, tr("Choose a shortcut to start dictating."), A::chooseShortcut, T::attention};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The order of the checks is the priority. With the microphone denied and pasting not allowed,
// only the microphone is reported; the pasting alert appears once the microphone, start blocker
// and shortcut checks all pass.
std::optional<HomeAlert> alert(const Input &input)
{
    const QString microphone = tr("Quillhaven needs access to your microphone.");
    if (input.microphoneStatus == MicrophoneStatus::notDetermined)
        return HomeAlert{K::microphoneNotAsked, microphone, A::allowMicrophone, T::attention};
    // Once access is refused or restricted the button opens the settings, where the undecided case
    // above offers to allow it; the message is the same for both.
    if (input.microphoneStatus == MicrophoneStatus::restricted || input.microphoneStatus == MicrophoneStatus::denied)
        return HomeAlert{K::microphoneDenied, microphone, A::openMicrophoneSettings, T::attention};
    if (auto blocked = startBlockerAlert(input.startBlocker, input.modelDownloadProgress, input.modelCopying))
        return blocked;
    if (auto key = shortcutAlert(input))
        return key;
    if (!input.canPaste)
        return HomeAlert{K::pastingNotAllowed, tr("Quillhaven needs permission to paste for you."), A::allowPasting,
                         T::attention};
    // What is wrong and where: on Linux a full disk or a folder that cannot be written keeps the
    // settings from being saved, and nothing a restart does mends either.
    if (!input.preferencesCanSave) {
        // Without a known path the message speaks of the settings folder in general, so that no
        // gap is left where the file name would stand.
        if (input.preferencesFile.isEmpty())
            return HomeAlert{K::settingsNotSaving,
                             tr("Settings can\u2019t be saved right now. Check that the disk has free space and that "
                                "Quillhaven\u2019s settings folder can be written to."),
                             std::nullopt, T::error};
        return HomeAlert{K::settingsNotSaving,
                         tr("Settings can\u2019t be saved to %1. Check that the disk has free space and that the "
                            "folder can be written to.")
                             .arg(homeRelativePath(input.preferencesFile)),
                         std::nullopt, T::error};
    }
    // Comes after the saving check, so a failure to save hides this notice. It shares that alert's
    // kind, and so its icon, but has the milder tone because the settings were restored.
    if (input.preferencesSetAside)
        return HomeAlert{K::settingsNotSaving,
                         tr("Your settings file couldn\u2019t be read, so it was kept as %1 and your settings were "
                            "restored.")
                             .arg(homeRelativePath(*input.preferencesSetAside)),
                         std::nullopt, T::attention};
    return std::nullopt;
}

std::optional<QString> hotkeyLabel(HotkeyOption option, const std::optional<QString> &customLabel)
{
    // An unrecorded custom shortcut has no label, and that absence is passed on to the caller.
    if (option == HotkeyOption::Custom)
        return customLabel;
    // The key's own name, as printed on it (the hotkey list's short label is lower case).
    if (option == HotkeyOption::Fn)
        return QStringLiteral("Fn");
    return hotkeyOptionShortLabel(option);
}

// Names the key that dictation really answers to. A mouse button is not considered, so there may
// be no label even when shortcutAlert() is satisfied.
std::optional<QString> dictationKeyLabel(const Input &input)
{
    // As the alert counts it: Fn that no key reports is no key at all.
    if (input.hotkey == HotkeyOption::Fn && !input.fnKeyWorks)
        return std::nullopt;
    return hotkeyLabel(input.hotkey, input.hotkey == HotkeyOption::Custom ? input.customShortcutLabel : std::nullopt);
}

} // namespace HomeAlertPresentation

} // namespace qh
