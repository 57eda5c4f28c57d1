#include "ui/onboarding/container/OnboardingSystemAudioCard.h"

#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/controls/QHTransitionFrame.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/onboarding/container/OnboardingComponents.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qh {

namespace {
QString systemAudioText(const char *text)
{
    return QCoreApplication::translate("Onboarding", text);
}
} // namespace

OnboardingSystemAudioCard::OnboardingSystemAudioCard(OnboardingServices &services, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_services(services), m_clock(clock), m_frame(new QHTransitionFrame(this, clock))
{
    auto *frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(m_frame);
    auto *content = new QWidget;
    m_frame->replace(content);
    m_line = new QHBoxLayout(content);
    m_line->setContentsMargins(12, 12, 12, 12);
    m_line->setSpacing(12);
    // Already confirmed when the card is made: the check is drawn from the start, not grown in.
    m_icon = new OnboardingIcon(QHIconName::volume2, m_services.systemAudio() == OnboardingSystemAudio::Confirmed, this);
    m_line->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString title = systemAudioText("Hear the Others in Meetings (Optional)");
    texts->addWidget(new ListText(title, QHTextStyle::bodySemibold, QHColor::foreground, this));
    m_detail = new ListText({}, QHTextStyle::caption, QHColor::neutral500, this);
    texts->addWidget(m_detail);
    m_line->addLayout(texts, 1);
    m_line->addSpacing(8);
    setAccessibleName(title);
    connect(&m_services, &OnboardingServices::systemAudioChanged, this, &OnboardingSystemAudioCard::refresh);
    refresh();
}

QString OnboardingSystemAudioCard::detail(OnboardingSystemAudio state)
{
    switch (state) {
    case OnboardingSystemAudio::Checking:
        // No system prompt here: the check only plays its sound and listens on the output's monitor.
        return systemAudioText("Playing a short sound to check.");
    case OnboardingSystemAudio::NotConfirmed:
        // No permission to turn on: the monitor of the default output heard nothing.
        return systemAudioText("Nothing was heard. Check that your sound plays through the default output, then try again.");
    default:
        return systemAudioText("So the other people in a call appear in your meeting notes, not only you.");
    }
}

QString OnboardingSystemAudioCard::buttonTitle(OnboardingSystemAudio state)
{
    switch (state) {
    case OnboardingSystemAudio::Needed: return systemAudioText("Allow…");
    case OnboardingSystemAudio::NotConfirmed:
    case OnboardingSystemAudio::Unavailable: return systemAudioText("Try Again");
    default: return {};
    }
}

void OnboardingSystemAudioCard::check()
{
    // A running check or a confirmed output: nothing to do.
    const std::optional<OnboardingSystemAudio> now = m_services.systemAudio();
    if (!now || *now == OnboardingSystemAudio::Checking || *now == OnboardingSystemAudio::Confirmed)
        return;
    m_services.checkSystemAudio();
}

void OnboardingSystemAudioCard::refresh()
{
    const OnboardingSystemAudio state = m_services.systemAudio().value_or(OnboardingSystemAudio::Unavailable);
    if (m_trailing && state == m_state)
        return;
    if (m_trailing)
        m_frame->crossFade(QHMotion::spring150(), QHReducedMotion::Fade);
    m_state = state;
    m_icon->setDone(state == OnboardingSystemAudio::Confirmed);
    m_detail->setText(detail(state));
    setAccessibleDescription(detail(state));
    // The keyboard stays in the card while its button gives way (to the spinner, then to the
    // answer's button): hidden with the focus, the button would hand it to Continue, and a second
    // press meant for "Allow…" would leave the step.
    const QWidget *focus = window()->focusWidget();
    const bool holdsFocus = focus && (focus == this || (m_trailing && (focus == m_trailing || m_trailing->isAncestorOf(focus))));
    if (m_trailing) {
        if (holdsFocus)
            setFocus(Qt::OtherFocusReason);
        m_line->removeWidget(m_trailing);
        m_trailing->hide();
        m_trailing->deleteLater();
    }
    if (state == OnboardingSystemAudio::Confirmed) {
        m_trailing = new OnboardingGrantedLabel(this);
    } else if (state == OnboardingSystemAudio::Checking) {
        m_trailing = new QHSpinner(14, QHSpinner::Period::standard, this, m_clock);
    } else {
        auto *button = new QHButton(buttonTitle(state), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm}, this);
        button->setAccessibleName(buttonTitle(state));
        connect(button, &QAbstractButton::clicked, this, &OnboardingSystemAudioCard::check);
        m_trailing = button;
    }
    m_line->addWidget(m_trailing, 0, Qt::AlignVCenter);
    if (holdsFocus && (m_trailing->focusPolicy() & Qt::TabFocus)) {
        m_trailing->show();
        m_trailing->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace qh

#include "moc_OnboardingSystemAudioCard.cpp"
