#pragma once

#include "dictation/controller/DictationTypes.h"
#include "input/FnHotkeyTypes.h"
#include "input/HotkeyTypes.h"
#include "ui/design/controls/QHBanner.h"
#include "ui/design/tokens/QHIcon.h"

#include <QString>

#include <optional>

namespace qh {

// The one alert the Home page shows above its greeting.
struct HomeAlert {
    enum class Kind {
        microphoneNotAsked, microphoneDenied, speechModelDownloading, noSpeechModel, speechModelRemoved,
        chooseSpeechModel, noMicrophone, noShortcut, shortcutNotRecorded, fnNeedsInputMonitoring, fnNeedsSetup,
        fnChanged, fnFailed, fnPaused, pastingNotAllowed, settingsNotSaving,
    };
    enum class Action {
        allowMicrophone, openMicrophoneSettings, allowPasting, allowFnInput, downloadModel, cancelDownload, chooseModel,
        chooseShortcut, recordShortcut, setUpFn, retryFn,
    };
    enum class Tone { attention, error, neutral };

    Kind kind = Kind::noShortcut;
    QString message;
    std::optional<Action> action;
    Tone tone = Tone::attention;

    bool operator==(const HomeAlert &) const = default;

    static QString title(Action action);
    static QHIconName icon(Kind kind);
    static QHBannerTone bannerTone(Tone tone);
};

// The pure rules of the Home alerts: a snapshot of the services' state in, at most one alert out.
namespace HomeAlertPresentation {

enum class MicrophoneStatus { notDetermined, restricted, denied, authorized };

struct Input {
    // Linux has no microphone permission: always authorised.
    MicrophoneStatus microphoneStatus = MicrophoneStatus::authorized;
    std::optional<dictation::StartBlocker> startBlocker;
    std::optional<double> modelDownloadProgress;
    // That progress is a model file of the user's being copied in, not a download.
    bool modelCopying = false;
    // Whether the paste keys can be posted (the XTest extension is present).
    bool canPaste = true;
    HotkeyOption hotkey = HotkeyOption::RightControl;
    std::optional<QString> customShortcutLabel;
    FnHotkeyMonitoringStatus fnMonitoringStatus;
    // Whether some key reports Fn here; most PC keyboards never do.
    bool fnKeyWorks = false;
    bool hasMouseButton = false;
    bool preferencesCanSave = true;
    // The settings file, named by the alert when settings are not saved; empty when unknown.
    QString preferencesFile;
    // Where a settings file that no longer parsed was kept at this launch.
    std::optional<QString> preferencesSetAside;
};

std::optional<HomeAlert> alert(const Input &input);
std::optional<HomeAlert> startBlockerAlert(const std::optional<dictation::StartBlocker> &blocker,
                                           std::optional<double> downloadProgress, bool copying = false);
std::optional<HomeAlert> shortcutAlert(const Input &input);
std::optional<HomeAlert> fnAlert(const FnHotkeyMonitoringStatus &status);
// The whole percentage of a download: 0 for none, negative or not a number; at most 100.
int downloadPercent(double progress);
// The dictation key's short label; the custom label for a custom shortcut (none when unrecorded).
std::optional<QString> hotkeyLabel(HotkeyOption option, const std::optional<QString> &customLabel);
// The label of the key that dictates here, for the page to tell the user what to hold: none
// when the chosen key cannot dictate (no key, an unrecorded shortcut, Fn where no key reports it).
std::optional<QString> dictationKeyLabel(const Input &input);

} // namespace HomeAlertPresentation

} // namespace qh
