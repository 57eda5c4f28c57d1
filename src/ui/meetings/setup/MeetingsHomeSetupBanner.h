#pragma once

#include "core/Clock.h"
#include "ui/meetings/setup/MeetingsHomeSetupBannerContent.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace qh {

class MeetingsSetup;
class QHBanner;
class QHProgressBar;
class QHSpinner;

// The banner at the top of the meetings home while setup needs attention: what is missing, the
// download's progress, and the one action that fixes it (download, try again, allow system
// audio, or open the setup where the host offers one). It follows the setup state as it
// changes and reads the models afresh each time it appears. Main thread.
class MeetingsHomeSetupBanner : public QWidget {
    Q_OBJECT
public:
    MeetingsHomeSetupBanner(MeetingsSetup &setup, bool isCompact, bool offersOpenSetup = false,
                        const Clock &clock = SystemClock::monotonic(), QWidget *parent = nullptr);

    const MeetingsHomeSetupBannerContent &content() const { return m_content; }
    QHBanner *banner() const { return m_banner; }
    QAbstractButton *actionButton() const { return m_button; }
    QHProgressBar *progressBar() const { return m_progress; }
    QHSpinner *spinner() const { return m_spinner; }

Q_SIGNALS:
    void openSetup();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void act();

    QPointer<MeetingsSetup> m_setup;
    bool m_compact;
    bool m_offersOpenSetup;
    const Clock &m_clock;
    MeetingsHomeSetupBannerContent m_content;
    bool m_built = false;
    QVBoxLayout *m_layout;
    QHBanner *m_banner = nullptr;
    QAbstractButton *m_button = nullptr;
    QHProgressBar *m_progress = nullptr;
    QHSpinner *m_spinner = nullptr;
};

} // namespace qh
