/*
 * Turns the state of the models and of the system audio into what the banner shows: icon, message,
 * detail, accessory and action. The model state picks the texts first, then the compact form drops
 * the detail, and last the accessory is chosen from both states. It holds no state and touches no
 * widget, so the banner can call it at each change and compare results.
 */
#include "ui/meetings/setup/MeetingsHomeSetupBannerContent.h"

#include "core/FileSizeText.h"
#include "speech/models/ModelDownloadAdvice.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// The texts are looked up under this fixed context; with another string here, translations stored
// under it would no longer be found.
QString tr(const char *text) { return QCoreApplication::translate("MeetingsHomeSetupBanner", text); }

} // namespace

double MeetingsHomeSetupBannerContent::downloadFraction(const MeetingModelProgress &progress)
{
    // A total not known yet, zero or negative, counts as no progress and avoids a division by
    // zero. Otherwise 30 of 120 gives 0.25, and more done than the total is held at 1.
    if (progress.total < 1)
        return 0;
    return std::clamp(double(progress.done) / double(progress.total), 0.0, 1.0);
}

// Rounds to the nearest whole number, so 0.996 already reads as 100 before the download is
// complete.
int MeetingsHomeSetupBannerContent::percent(double fraction) { return int(std::round(fraction * 100)); }

QString MeetingsHomeSetupBannerContent::sizeText(qint64 bytes)
{
    return fileSizeText(bytes);
}

MeetingsHomeSetupBannerContent MeetingsHomeSetupBannerContent::of(const MeetingsSetup::Models &models, MeetingsSetup::SystemAudio systemAudio,
                                                          bool isCompact, bool hasOpenSetup)
{
    using Kind = MeetingsSetup::Models::Kind;
    MeetingsHomeSetupBannerContent c;
    // Unknown and Ready are the two kinds left out; for them the banner speaks of the system audio
    // instead.
    c.aboutModels = models.kind == Kind::Missing || models.kind == Kind::Downloading || models.kind == Kind::Failed;
    c.icon = c.aboutModels ? QHIconName::circleArrowDown : QHIconName::volumeX;

    const QString needsDownload = isCompact ? tr("A download is needed") : tr("Meeting notes need a download first");
    switch (models.kind) {
    case Kind::Missing:
        c.message = needsDownload;
        c.detail = tr("Needed to take notes. A one-time download of %1; after that it works without internet.")
                       .arg(sizeText(models.missingBytes));
        break;
    case Kind::Downloading:
        c.fraction = downloadFraction(models.progress);
        // Only the %1 is a place marker; the second percent sign stays as text, so 0.41 gives
        // “41%”.
        c.message = isCompact ? tr("Downloading for meeting notes… %1%").arg(percent(c.fraction))
                              : tr("Downloading what meeting notes need…");
        c.detail = tr("%1 of %2. You can keep using Quillhaven meanwhile.")
                       .arg(sizeText(models.progress.done), sizeText(models.progress.total));
        break;
    case Kind::Failed:
        c.message = needsDownload;
        c.detail = models.failure == MeetingsSetup::Models::Failure::Space
            ? tr("There isn’t enough space on this computer. Free up %1 and try again.")
                  .arg(sizeText(models.spaceNeeded))
            : modelDownloadAdvice(models.cause);
        break;
    case Kind::Unknown:
    case Kind::Ready:
        c.message = isCompact ? tr("The others can’t be heard yet") : tr("Meetings can’t hear the others yet");
        c.detail =
            tr("Allow Quillhaven to record the system’s audio so the others appear in your notes, not only you.");
        break;
    }
    if (c.detail && (models.kind == Kind::Missing || models.kind == Kind::Failed)) {
        if (const QString without = MeetingsSetup::withoutDownloadText(models); !without.isEmpty())
            *c.detail += QLatin1Char(' ') + without;
    }
    // Comes after the addition above, so the compact form loses the whole detail, advice included.
    if (isCompact)
        c.detail.reset();

    if (models.kind == Kind::Downloading) {
        c.accessory = Accessory::Progress;
    } else if (systemAudio != MeetingsSetup::SystemAudio::Checking || c.aboutModels) {
        c.accessory = Accessory::Button;
        // Where the host can open the setup, that one button replaces both the audio and the
        // download action.
        if (hasOpenSetup) {
            c.action = Action::OpenSetup;
            c.buttonTitle = tr("Set Up…");
        } else if (!c.aboutModels) {
            c.action = Action::AllowSystemAudio;
            c.buttonTitle = tr("Allow…");
        } else {
            c.action = Action::Download;
            c.buttonTitle = models.kind == Kind::Failed ? tr("Try Again") : tr("Download");
        }
    } else {
        c.accessory = Accessory::Spinner;
    }
    return c;
}

} // namespace qh
