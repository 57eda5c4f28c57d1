/*
 * Keeps one banner in step with the setup state. Each change signal leads to refresh(), which
 * computes the content afresh and either updates the present banner in place or builds a new one
 * and retires the old. A press on the banner's button goes to act(), which calls the setup object
 * or emits openSetup(); the result comes back through the same signals.
 */
#include "ui/meetings/setup/MeetingsHomeSetupBanner.h"

#include "meetings/feature/MeetingsSetup.h"
#include "ui/design/controls/QHBanner.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHProgress.h"

#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace qh {

MeetingsHomeSetupBanner::MeetingsHomeSetupBanner(MeetingsSetup &setup, bool isCompact, bool offersOpenSetup, const Clock &clock,
                                         QWidget *parent)
    : QWidget(parent), m_setup(&setup), m_compact(isCompact), m_offersOpenSetup(offersOpenSetup), m_clock(clock),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("meetingsSetupBanner"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&setup, &MeetingsSetup::modelsChanged, this, &MeetingsHomeSetupBanner::refresh);
    connect(&setup, &MeetingsSetup::systemAudioChanged, this, &MeetingsHomeSetupBanner::refresh);
    // Fills the banner at once, since the signals report only later changes.
    refresh();
}

void MeetingsHomeSetupBanner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && m_setup) {
        // What is installed now; a download under way is left alone.
        [[maybe_unused]] auto refreshing = m_setup->refreshModels();
    }
}

void MeetingsHomeSetupBanner::refresh()
{
    // The guarded pointer turns null when the setup object is destroyed; the banner then keeps its
    // last content.
    if (!m_setup)
        return;
    const MeetingsHomeSetupBannerContent next = MeetingsHomeSetupBannerContent::of(m_setup->models(), m_setup->systemAudio(), m_compact,
                                                                           m_offersOpenSetup);
    // A running download moves the bar, the percentage and the sizes without making the banner
    // again, so the bar's spring runs from where it was.
    const bool downloading = next.accessory == MeetingsHomeSetupBannerContent::Accessory::Progress;
    // The detail is left out of the comparison because it can be replaced in place. The message is
    // left out only while downloading: the compact one carries the percentage, and going from 41%
    // to 42% would otherwise build a new banner. The first call fails on m_built, before there is
    // any banner to update.
    const bool same = m_built && (downloading || next.message == m_content.message) && next.icon == m_content.icon
        && next.accessory == m_content.accessory && next.action == m_content.action && next.buttonTitle == m_content.buttonTitle;
    m_content = next;
    if (same) {
        m_banner->setMessage(m_content.message);
        m_banner->setDetail(m_content.detail);
        if (m_progress)
            m_progress->setValue(m_content.fraction);
        return;
    }
    m_built = true;
    QPointer<QHBanner> leaving = m_banner;
    // These belong to the banner being replaced. Clearing them first means that only the accessory
    // built below is set afterwards, and the accessors do not return a widget about to be deleted.
    m_button = nullptr;
    m_progress = nullptr;
    m_spinner = nullptr;
    QWidget *accessory = nullptr;
    switch (m_content.accessory) {
    case MeetingsHomeSetupBannerContent::Accessory::Progress:
        m_progress = new QHProgressBar(m_content.fraction, nullptr, m_clock);
        m_progress->setTint(QHColor::foreground);
        m_progress->setTrack(QHColor::backgroundSecondary);
        m_progress->setAnimation(QHAnimation::spring(0.07905, 1));
        m_progress->setFixedWidth(m_compact ? 56 : 90);
        m_progress->setAccessibleName(tr("Download"));
        accessory = m_progress;
        break;
    case MeetingsHomeSetupBannerContent::Accessory::Button: {
        auto *button = new QHBannerButton(m_content.buttonTitle);
        button->setObjectName(QStringLiteral("setupBannerAction"));
        connect(button, &QAbstractButton::clicked, this, &MeetingsHomeSetupBanner::act);
        m_button = button;
        accessory = button;
        break;
    }
    case MeetingsHomeSetupBannerContent::Accessory::Spinner:
        m_spinner = new QHSpinner(14, QHSpinner::Period::standard, nullptr, m_clock);
        accessory = m_spinner;
        break;
    }
    m_banner = new QHBanner(QHBannerTone::attention, m_content.icon, m_content.message, m_content.detail, accessory, this);
    m_layout->addWidget(m_banner);
    if (leaving) {
        // The keyboard on the old banner (Download just pressed) lands on what replaces it: the
        // new button, else the download's bar or the banner itself, which the reader then reads.
        if (!handFocusOver(leaving, m_banner) && holdsFocus(leaving))
            (accessory ? accessory : static_cast<QWidget *>(m_banner))->setFocus(Qt::OtherFocusReason);
        // Its button may be the one being pressed now: it goes later.
        m_layout->removeWidget(leaving);
        // Deletion waits for the event loop, so the old banner is hidden now to keep the two from
        // showing together.
        leaving->hide();
        leaving->deleteLater();
    }
}

// Runs inside the button's click. The setup call may change the state and so lead back into
// refresh(), which replaces m_content and retires that button; each case therefore returns
// straight after its call and reads nothing more.
void MeetingsHomeSetupBanner::act()
{
    if (!m_setup)
        return;
    using Action = MeetingsHomeSetupBannerContent::Action;
    switch (m_content.action) {
    case Action::None:
        return;
    case Action::OpenSetup:
        Q_EMIT openSetup();
        return;
    case Action::AllowSystemAudio:
        m_setup->checkSystemAudio();
        return;
    case Action::Download:
        m_setup->startModelDownload();
        return;
    }
}

} // namespace qh

#include "moc_MeetingsHomeSetupBanner.cpp"
