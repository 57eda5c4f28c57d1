#pragma once

#include "core/Clock.h"
#include "ui/onboarding/flow/OnboardingFlow.h"

#include <QWidget>

class QHBoxLayout;

namespace qh {

class ListText;
class OnboardingIcon;
class QHTransitionFrame;

// The permissions step's optional system-audio card: whether meeting notes can hear the others in
// a call, as the meetings setup's check of the default output's monitor says. It keeps no state:
// everything comes from the services' `systemAudio()`; "Allow…" and "Try Again" start the check.
// One accessible element named by its title, its detail as description. A new state fades in over
// the last one on a spring.
class OnboardingSystemAudioCard : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingSystemAudioCard(OnboardingServices &services, QWidget *parent = nullptr,
                                       const Clock &clock = SystemClock::monotonic());

    OnboardingSystemAudio state() const { return m_state; }
    static QString detail(OnboardingSystemAudio state);
    // The trailing button's label; empty when the state shows none.
    static QString buttonTitle(OnboardingSystemAudio state);
    // The trailing element now: the button, the spinner or the granted label.
    QWidget *trailing() const { return m_trailing; }
    void check();

private:
    void refresh();

    OnboardingServices &m_services;
    const Clock &m_clock;
    QHTransitionFrame *m_frame;
    OnboardingSystemAudio m_state = OnboardingSystemAudio::Needed;
    OnboardingIcon *m_icon;
    ListText *m_detail;
    QHBoxLayout *m_line;
    QWidget *m_trailing = nullptr;
};

} // namespace qh
