#pragma once

#include "shell/ShellServices.h"
#include "ui/design/controls/QHBanner.h"
#include "ui/design/tokens/QHIcon.h"

#include <QPointer>
#include <QWidget>

namespace qh {

class QHProgressBar;

// What the meetings setup banner says for the setup's state: about the models while they are
// missing, downloading or failed, else about system audio.
struct MeetingsSetupBannerContent {
    enum class Accessory { progress, allow, download, tryAgain, spinner };
    QHIconName icon = QHIconName::volumeX;
    QString message;
    QString detail;
    Accessory accessory = Accessory::allow;
    double fraction = 0; // progress: the share downloaded, 0…1
    bool operator==(const MeetingsSetupBannerContent &) const = default;

    static MeetingsSetupBannerContent of(const MeetingFeatureService::SetupModels &models,
                                         MeetingFeatureService::SystemAudioState systemAudio);
    // done / total, 0 for a total under 1, clamped to 0…1; and as a whole percentage.
    static double downloadFraction(qint64 done, qint64 total);
    static int downloadPercent(qint64 done, qint64 total);
};

// The banner that tells what meeting notes still lack (system audio not yet heard, the speech
// models to download, a download running, stopped or short of disk space), with the one action
// that fixes it. It follows the setup as it changes; whoever holds it decides when it shows.
class MeetingsSetupBanner final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingsSetupBanner(MeetingFeatureService &meetings, QWidget *parent = nullptr);

    const MeetingsSetupBannerContent &content() const { return m_content; }
    QHBanner *banner() const { return m_banner; }
    // The accessory's button ("Allow…", "Download", "Try Again"); none with a bar or a spinner.
    QAbstractButton *button() const;
    QHProgressBar *progressBar() const { return m_bar; }

private:
    void refresh();

    MeetingFeatureService &m_meetings;
    MeetingsSetupBannerContent m_content;
    QPointer<QHBanner> m_banner;
    QHProgressBar *m_bar = nullptr;
    bool m_built = false;
};

} // namespace qh
