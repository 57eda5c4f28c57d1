#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qh {

// What dictation needs of the system for input, as it is true on Linux: assistive technologies
// enabled (AT-SPI, to read the focused field), the XTest extension (to post the paste keys),
// XInput2 (to follow the dictation key system-wide) and a reachable sound server. Each check is
// a cheap query that never prompts. Main thread.
class InputPermissions {
public:
    struct Snapshot {
        bool accessibilityTrusted = false; // AT-SPI enabled (org.a11y.Status)
        bool postEventTrusted = false;     // XTest present
        bool listenEventTrusted = false;   // XInput2 present
        bool audioServerReachable = false; // PulseAudio answers
        QString applicationId;             // the desktop-file id, or "unknown"
        QString executablePath;            // /proc/self/exe, else argv[0], else "unknown"
        qint32 processIdentifier = 0;
        bool isDevelopmentBuild = false;   // running from a build folder, not an installed copy
        std::optional<QString> codeSigningSummary;

        bool operator==(const Snapshot &) const = default;
    };

    // The platform queries; each missing one reports false.
    struct Checks {
        std::function<bool()> accessibilityEnabled;
        std::function<bool()> canPostEvents;
        std::function<bool()> canListenEvents;
        std::function<bool()> audioServerReachable;
    };

    static void setChecks(Checks checks);
    static Snapshot currentSnapshot();
    static std::optional<Snapshot> lastSnapshot();
    static void resetForTesting();

    // Snapshot fields that do not need the platform, for tests.
    static bool isDevelopmentBuildPath(const QString &executablePath);

    // The panel of the desktop's settings that grants each need.
    enum class SettingsPanel { Accessibility, Keyboard, Sound };
    struct SettingsProgram {
        QString program;
        QStringList arguments;
        bool operator==(const SettingsProgram &) const = default;
    };
    // The settings program of the running desktop (`currentDesktop`: $XDG_CURRENT_DESKTOP) at
    // `panel`, found through `findExecutable` (a name → its path, empty when absent); none when
    // the desktop has none we know for that panel or it is not installed: another desktop's
    // program is never chosen.
    static std::optional<SettingsProgram> settingsProgram(SettingsPanel panel, const QString &currentDesktop,
                                                          const std::function<QString(const QString &)> &findExecutable);

    // Open the desktop's settings at the nearest panel, where such a settings program exists.
    // True when a settings program started.
    static bool openAccessibilitySettings();
    static void openInputMonitoringSettings();
    static bool openMicrophoneSettings();
    static void openKeyboardSettings();
};

} // namespace qh
