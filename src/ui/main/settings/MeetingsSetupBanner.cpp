/*
 * Turns the state of the meetings feature into a banner with a message and one accessory.
 * MeetingsSetupBannerContent::of is a pure mapping from the model setup and the system audio state
 * to icon, texts, accessory and fraction. The widget calls it from refresh, which runs once at
 * construction and again on either change signal of the service. Refresh then updates the standing
 * QHBanner in place or replaces it, depending on what differs from the stored content. A click
 * only calls the service; the banner changes when the service signals.
 */
#include "ui/main/settings/MeetingsSetupBanner.h"

#include "core/FileSizeText.h"
#include "ui/design/controls/QHBanner.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/tokens/QHMotion.h"

#include <QCoreApplication>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {
// Looks text up under the banner's own translation context, since the content struct is no QObject
// with a tr() of its own.
QString setupBannerText(const char *text)
{
    return QCoreApplication::translate("MeetingsSetupBanner", text);
}

QString byteCount(qint64 bytes)
{
    return fileSizeText(bytes);
}

// The offer's detail, then what meetings can do without the download.
QString withFallback(const QString &detail, const MeetingFeatureService::SetupModels &models)
{
    return models.withoutDownload.isEmpty() ? detail : detail + QLatin1Char(' ') + models.withoutDownload;
}
} // namespace

double MeetingsSetupBannerContent::downloadFraction(qint64 done, qint64 total)
{
    // Keeps a zero or negative total from reaching the division. Otherwise 30 of 120 gives 0.25,
    // and 130 of 120 is held at 1.
    if (total < 1)
        return 0;
    return std::clamp(double(done) / double(total), 0.0, 1.0);
}

int MeetingsSetupBannerContent::downloadPercent(qint64 done, qint64 total)
{
    // Rounds to the nearest whole number, so 999 of 1000 already reads 100 before the last byte is
    // in.
    return int(std::lround(downloadFraction(done, total) * 100));
}

// The models come first: system audio is looked at only when their kind is unknown or ready.
MeetingsSetupBannerContent MeetingsSetupBannerContent::of(const MeetingFeatureService::SetupModels &models,
                                                          MeetingFeatureService::SystemAudioState systemAudio)
{
    using K = MeetingFeatureService::SetupModels::Kind;
    MeetingsSetupBannerContent c;
    const QString needDownload = setupBannerText("Meeting notes need a download first");
    switch (models.kind) {
    case K::missing:
        c.icon = QHIconName::circleArrowDown;
        c.message = needDownload;
        // The size is filled in before the fallback is appended, so a percent sign in the fallback
        // is never taken for a placeholder.
        c.detail = withFallback(
            setupBannerText("Needed to take notes. A one-time download of %1; after that it works without internet.")
                .arg(byteCount(models.missingBytes)),
            models);
        c.accessory = Accessory::download;
        return c;
    case K::downloading:
        c.icon = QHIconName::circleArrowDown;
        c.message = setupBannerText("Downloading what meeting notes need…");
        c.detail = setupBannerText("%1 of %2. You can keep using Quillhaven meanwhile.")
                       .arg(byteCount(models.done), byteCount(models.total));
        c.accessory = Accessory::progress;
        c.fraction = downloadFraction(models.done, models.total);
        return c;
    case K::failed:
        c.icon = QHIconName::circleArrowDown;
        c.message = needDownload;
        // Only a lack of space has its own wording with the amount to free; other failures show
        // the advice the service supplies.
        c.detail =
            withFallback(models.failure == MeetingFeatureService::SetupModels::Failure::space
                            ? setupBannerText("There isn’t enough space on this computer. Free up %1 and try again.")
                                  .arg(byteCount(models.spaceNeeded))
                            : models.failureAdvice,
                        models);
        c.accessory = Accessory::tryAgain;
        return c;
    case K::unknown:
    case K::ready:
        break;
    }
    c.icon = QHIconName::volumeX;
    c.message = setupBannerText("Meetings can’t hear the others yet");
    c.detail = setupBannerText(
        "Allow Quillhaven to record the system’s audio so the others appear in your notes, not only you.");
    // While the check runs there is nothing to press: a spinner stands in for the button.
    c.accessory = systemAudio == MeetingFeatureService::SystemAudioState::checking ? Accessory::spinner : Accessory::allow;
    return c;
}

MeetingsSetupBanner::MeetingsSetupBanner(MeetingFeatureService &meetings, QWidget *parent)
    : QWidget(parent)
    , m_meetings(meetings)
{
    setObjectName(QStringLiteral("meetingsSetupBanner"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&meetings, &MeetingFeatureService::setupModelsChanged, this, &MeetingsSetupBanner::refresh);
    connect(&meetings, &MeetingFeatureService::systemAudioChanged, this, &MeetingsSetupBanner::refresh);
    refresh();
}

QAbstractButton *MeetingsSetupBanner::button() const
{
    return m_banner ? qobject_cast<QAbstractButton *>(m_banner->accessory()) : nullptr;
}

void MeetingsSetupBanner::refresh()
{
    using A = MeetingsSetupBannerContent::Accessory;
    // Without a reported audio state, needed is assumed, which leads to the allow button and not
    // the spinner.
    const MeetingsSetupBannerContent next = MeetingsSetupBannerContent::of(
        m_meetings.setupModels().value_or(MeetingFeatureService::SetupModels{}),
        m_meetings.systemAudio().value_or(MeetingFeatureService::SystemAudioState::needed));
    // Detail and fraction are left out on purpose, as they change at each download step. The
    // accessory must be compared because missing and failed share icon and message. Until m_built
    // is set there is no banner to update, even if the content equals the defaults.
    const bool sameKind = m_built && next.icon == m_content.icon && next.message == m_content.message
                          && next.accessory == m_content.accessory;
    m_content = next;
    if (sameKind) {
        // A download step: the sizes and the bar move on, the bar with its animation.
        m_banner->setDetail(next.detail);
        if (m_bar)
            m_bar->setValue(next.fraction);
        return;
    }
    m_built = true;
    // The old banner may be the one whose button is being pressed: it goes once that is over.
    if (m_banner) {
        // Deletion waits for the event loop, so the old banner is hidden and taken out of the
        // layout now and never shows beside the new one.
        m_banner->hide();
        layout()->removeWidget(m_banner);
        m_banner->deleteLater();
    }
    // The bar belonged to the banner being replaced; clearing the pointer keeps later updates from
    // reaching it.
    m_bar = nullptr;
    QWidget *accessory = nullptr;
    switch (next.accessory) {
    case A::progress:
        m_bar = new QHProgressBar(next.fraction);
        m_bar->setTint(QHColor::foreground);
        m_bar->setTrack(QHColor::backgroundSecondary);
        m_bar->setAnimation(QHAnimation::spring(0.07905, 1));
        m_bar->setFixedWidth(90);
        m_bar->setAccessibleName(setupBannerText("Download"));
        accessory = m_bar;
        break;
    case A::allow:
    case A::download:
    case A::tryAgain: {
        const char *title = next.accessory == A::allow ? "Allow…" : next.accessory == A::download ? "Download" : "Try Again";
        auto *button = new QHBannerButton(setupBannerText(title));
        button->setObjectName(QStringLiteral("meetingsSetupAction"));
        // The choice is captured by value, as next is gone by the time of a click. Download and
        // try again both start the same service call.
        connect(button, &QAbstractButton::clicked, this, [this, allow = next.accessory == A::allow] {
            if (allow)
                m_meetings.checkSystemAudio();
            else
                m_meetings.downloadSetupModels();
        });
        accessory = button;
        break;
    }
    case A::spinner:
        accessory = new QHSpinner(14);
        break;
    }
    m_banner = new QHBanner(QHBannerTone::attention, next.icon, next.message, next.detail, accessory, this);
    layout()->addWidget(m_banner);
}

} // namespace qh

#include "moc_MeetingsSetupBanner.cpp"
