#pragma once

#include "meetings/feature/MeetingsSetup.h"
#include "ui/design/tokens/QHIcon.h"

#include <QString>

#include <optional>

namespace qh {

// What the setup banner says and offers for one setup state: the models come first (missing,
// downloading, failed), else system audio. No drawing; the banner view shows it.
struct MeetingsHomeSetupBannerContent {
    enum class Accessory { Progress, Button, Spinner };
    enum class Action { None, OpenSetup, AllowSystemAudio, Download };

    bool aboutModels = false;
    QHIconName icon = QHIconName::volumeX;
    QString message;
    std::optional<QString> detail; // never in the compact banner
    Accessory accessory = Accessory::Button;
    Action action = Action::None;
    QString buttonTitle;
    double fraction = 0; // of the download, 0...1

    static MeetingsHomeSetupBannerContent of(const MeetingsSetup::Models &models, MeetingsSetup::SystemAudio systemAudio,
                                         bool isCompact, bool hasOpenSetup);
    // done / total clamped to 0...1 (0 for a total below 1).
    static double downloadFraction(const MeetingModelProgress &progress);
    // The fraction as a whole percentage, halves away from zero.
    static int percent(double fraction);
    // A byte count in decimal units, as file sizes are shown.
    static QString sizeText(qint64 bytes);
};

} // namespace qh
