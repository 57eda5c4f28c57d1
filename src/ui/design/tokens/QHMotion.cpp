/*
 * Computes how far an animation has come at a given moment, purely from elapsed time, with no
 * state kept between calls. QHAnimation::progress takes off the delay, finds the current pass and
 * its direction, and asks passProgress for the fraction, which comes from a timing curve, a
 * straight line or a QHSpring. A spring has no set duration, so its settling time serves as the
 * length of a pass. The tokens are shared constant animations, and resolve decides which
 * animation, if any, runs under reduced motion or static rendering.
 */
#include "ui/design/tokens/QHMotion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qh {

namespace {

constexpr double pi = 3.14159265358979323846;
// A spring that never settles (no damping) is cut off here.
constexpr double longestSpring = 10.0;

// Close to 1 the other two solutions divide by a frequency near zero, so the critical form takes
// over within this tolerance. An exact comparison could miss a ratio that rounding has moved
// slightly off 1.
bool isCritical(double zeta)
{
    return std::abs(zeta - 1) < 1e-9;
}

} // namespace

QHSpring QHSpring::fromResponse(double response, double dampingFraction)
{
    QHSpring spring;
    // The spring returned here has no stiffness, which the methods below treat as already at rest:
    // displacement 0 and settling time 0.
    if (response <= 0)
        return spring;
    // With mass 1, ω0 is 2π / response and the damping is 2ζω0. Response 0.5 with fraction 1 gives
    // ω0 ≈ 12.57, stiffness ≈ 157.9 and damping ≈ 25.13, and dampingRatio() returns 1 again.
    spring.stiffness = std::pow(2 * pi / response, 2);
    spring.damping = 4 * pi * dampingFraction / response;
    return spring;
}

double QHSpring::angularFrequency() const
{
    // Zero stands for "no spring" and is what displacement, velocity and settlingTime test before
    // dividing by it.
    return mass > 0 && stiffness > 0 ? std::sqrt(stiffness / mass) : 0;
}

double QHSpring::dampingRatio() const
{
    return mass > 0 && stiffness > 0 ? damping / (2 * std::sqrt(stiffness * mass)) : 0;
}

// Solves x'' + 2ζω0x' + ω0²x = 0 with x(0) = 1 and x'(0) = initialVelocity. The damping ratio
// picks one of three forms: critical, oscillating or overdamped.
double QHSpring::displacement(double t) const
{
    const double w0 = angularFrequency();
    if (w0 <= 0)
        return 0;
    const double zeta = dampingRatio();
    const double v0 = initialVelocity;
    if (isCritical(zeta))
        return std::exp(-w0 * t) * (1 + (v0 + w0) * t);
    // Underdamped: a swing at frequency wd inside a decay of rate a. b is chosen so that the slope
    // at 0, b * wd - a, equals v0. The displacement can turn negative, which is the overshoot.
    if (zeta < 1) {
        const double a = zeta * w0;
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        const double b = (v0 + a) / wd;
        return std::exp(-a * t) * (std::cos(wd * t) + b * std::sin(wd * t));
    }
    const double s = w0 * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * w0 + s;
    const double r2 = -zeta * w0 - s;
    // Overdamped: two plain decays. The weights follow from c1 + c2 = 1 and c1 * r1 + c2 * r2 =
    // v0.
    const double c2 = (v0 - r1) / (r2 - r1);
    const double c1 = 1 - c2;
    return c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

// The derivative of displacement, branch by branch with the same constants. A change to one must
// be made in the other, since settlingTime combines both.
double QHSpring::velocity(double t) const
{
    const double w0 = angularFrequency();
    if (w0 <= 0)
        return 0;
    const double zeta = dampingRatio();
    const double v0 = initialVelocity;
    if (isCritical(zeta))
        return std::exp(-w0 * t) * (v0 - w0 * (v0 + w0) * t);
    if (zeta < 1) {
        const double a = zeta * w0;
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        const double b = (v0 + a) / wd;
        return std::exp(-a * t) * ((b * wd - a) * std::cos(wd * t) - (a * b + wd) * std::sin(wd * t));
    }
    const double s = w0 * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * w0 + s;
    const double r2 = -zeta * w0 - s;
    const double c2 = (v0 - r1) / (r2 - r1);
    const double c1 = 1 - c2;
    return c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
}

double QHSpring::settlingTime(double epsilon) const
{
    const double w0 = angularFrequency();
    if (w0 <= 0)
        return 0;
    if (damping <= 0)
        return longestSpring;
    // x² + (v/ω0)² is the spring's energy up to a factor; it never grows under damping, so the
    // first time it falls below ε² is found by bisection.
    auto settled = [&](double t) {
        const double x = displacement(t);
        // Dividing by ω0 puts the velocity on the same scale as the displacement. Testing both
        // keeps a spring that merely swings through its target at speed from counting as settled.
        const double v = velocity(t) / w0;
        return x * x + v * v < epsilon * epsilon;
    };
    // The displacement starts at 1, so this holds only for an epsilon larger than 1.
    if (settled(0))
        return 0;
    // Doubles the time until the spring has settled, to get an upper bound for the bisection. With
    // ω0 = 20, ratio 1 and the default epsilon it tries 0.05, 0.1, 0.2 and 0.4 and stops at 0.8.
    double high = 1 / w0;
    while (!settled(high)) {
        if (high >= longestSpring)
            return longestSpring;
        high = std::min(high * 2, longestSpring);
    }
    double low = 0;
    // low is always an unsettled time and high a settled one, so returning high never cuts the
    // spring short. Narrowing 10 s to a microsecond takes 24 halvings; the count of 60 is only a
    // backstop.
    for (int i = 0; i < 60 && high - low > 1e-6; ++i) {
        const double mid = (low + high) / 2;
        if (settled(mid))
            high = mid;
        else
            low = mid;
    }
    return high;
}

QHAnimation QHAnimation::timingCurve(const QHTimingCurve &curve, double duration)
{
    // Fields that belong to other kinds keep their defaults here and in the factories below, so
    // animations built from the same arguments compare equal.
    QHAnimation a;
    a.kind = Kind::TimingCurve;
    a.curve = curve;
    a.duration = duration;
    return a;
}

QHAnimation QHAnimation::linear(double duration)
{
    QHAnimation a;
    a.kind = Kind::Linear;
    a.duration = duration;
    return a;
}

QHAnimation QHAnimation::spring(double response, double dampingFraction)
{
    QHAnimation a;
    a.kind = Kind::Spring;
    a.response = response;
    a.dampingFraction = dampingFraction;
    return a;
}

QHAnimation QHAnimation::interpolatingSpring(double mass, double stiffness, double damping)
{
    QHAnimation a;
    a.kind = Kind::InterpolatingSpring;
    a.mass = mass;
    a.stiffness = stiffness;
    a.damping = damping;
    return a;
}

QHAnimation QHAnimation::delayed(double seconds) const
{
    // Works on a copy, so it can be chained on a shared token without altering it. The delay
    // replaces an earlier one and is not added to it.
    QHAnimation a = *this;
    a.delay = seconds;
    return a;
}

QHAnimation QHAnimation::repeated(int count, bool reverses) const
{
    QHAnimation a = *this;
    a.repeatCount = count;
    // Cleared so that a finite count takes effect even on an animation that was set to repeat
    // forever.
    a.repeatsForever = false;
    a.autoreverses = reverses;
    return a;
}

QHAnimation QHAnimation::repeatedForever(bool reverses) const
{
    QHAnimation a = *this;
    a.repeatsForever = true;
    a.autoreverses = reverses;
    return a;
}

QHSpring QHAnimation::springModel(double initialVelocity) const
{
    // Curve and linear kinds leave this spring without stiffness, so it reads as being at rest.
    QHSpring s;
    if (kind == Kind::Spring) {
        s = QHSpring::fromResponse(response, dampingFraction);
    } else if (kind == Kind::InterpolatingSpring) {
        s.mass = mass;
        s.stiffness = stiffness;
        s.damping = damping;
    }
    s.initialVelocity = initialVelocity;
    return s;
}

double QHAnimation::passDuration() const
{
    // The search for the settling time runs anew on each call, and always for a spring starting at
    // rest.
    if (isSpring())
        return springModel().settlingTime();
    return std::max(0.0, duration);
}

double QHAnimation::totalDuration() const
{
    if (repeatsForever)
        return std::numeric_limits<double>::infinity();
    // The delay counts once, not per pass, and a count below 1 still means one pass. A 2 s pass
    // repeated twice lasts 4 s; 0.3 s after a delay of 0.6 s ends at 0.9 s.
    return delay + passDuration() * std::max(1, repeatCount);
}

double QHAnimation::passProgress(double t) const
{
    switch (kind) {
    case Kind::Spring:
    case Kind::InterpolatingSpring:
        // Displacement is what remains, so progress is 1 minus it and exceeds 1 during an
        // overshoot. From the settling time on it is exactly 1, which drops the small remainder
        // the spring still has.
        return t >= passDuration() ? 1.0 : 1.0 - springModel().displacement(std::max(0.0, t));
    case Kind::TimingCurve:
        // A duration of zero or less means the end is reached at once, and the test also keeps the
        // division sound.
        return duration <= 0 ? 1.0 : curve.valueAt(t / duration);
    case Kind::Linear:
        return duration <= 0 ? 1.0 : std::clamp(t / duration, 0.0, 1.0);
    }
    return 1.0;
}

double QHAnimation::progress(double elapsed) const
{
    const double t = elapsed - delay;
    if (t <= 0)
        return 0;
    const int passes = std::max(1, repeatCount);
    // Two reversing passes go out and come back, so they end at 0; three end at 1.
    const double finalFraction = (autoreverses && !repeatsForever && passes % 2 == 0) ? 0.0 : 1.0;
    const double pass = passDuration();
    // Passes without length jump straight to the end, even when repeating forever, since no pass
    // index can be worked out from them.
    if (pass <= 0)
        return finalFraction;
    // With 0.6 s passes that reverse, t = 0.75 falls in pass 1, 0.15 s in. That pass has an odd
    // index and runs backward, so the result is 1 - passProgress(0.15).
    const double index = std::floor(t / pass);
    if (!repeatsForever && index >= passes)
        return finalFraction;
    const double p = passProgress(t - index * pass);
    const bool backward = autoreverses && std::fmod(index, 2.0) == 1.0;
    return backward ? 1 - p : p;
}

bool QHAnimation::isFinished(double elapsed) const
{
    return !repeatsForever && elapsed >= totalDuration();
}

// Each token is a function-local static, built on the first call and returned by reference from
// then on. The expression sits inside a QHMotion member, so curve names such as ease need no
// qualifier. Its commas must stay within parentheses, or the preprocessor would split it into
// extra arguments.
#define QH_TOKEN(name, expr)                 \
    const QHAnimation &QHMotion::name()      \
    {                                        \
        static const QHAnimation token = expr; \
        return token;                        \
    }

// Critically damped springs answer in 0.527 × their nominal duration; the two toast springs,
// a little bouncy, in 0.753 × theirs.
QH_TOKEN(spring150, QHAnimation::spring(0.07905, 1))
QH_TOKEN(spring250, QHAnimation::spring(0.13175, 1))
QH_TOKEN(spring350, QHAnimation::spring(0.18445, 1))
QH_TOKEN(spring400, QHAnimation::spring(0.2108, 1))
QH_TOKEN(spring800, QHAnimation::spring(0.4216, 1))
QH_TOKEN(ease100, QHAnimation::timingCurve(ease, 0.10))
QH_TOKEN(ease120, QHAnimation::timingCurve(ease, 0.12))
QH_TOKEN(ease130, QHAnimation::timingCurve(ease, 0.13))
QH_TOKEN(ease150, QHAnimation::timingCurve(ease, 0.15))
QH_TOKEN(ease200, QHAnimation::timingCurve(ease, 0.20))
QH_TOKEN(easeOut80, QHAnimation::timingCurve(easeOut, 0.08))
QH_TOKEN(easeOut120, QHAnimation::timingCurve(easeOut, 0.12))
QH_TOKEN(easeOut200, QHAnimation::timingCurve(easeOut, 0.20))
QH_TOKEN(snap200, QHAnimation::timingCurve(snap, 0.20))
QH_TOKEN(toastIn, QHAnimation::spring(0.11295, 0.755))
QH_TOKEN(toastOut, QHAnimation::spring(0.6024, 0.755))
QH_TOKEN(breathing, QHAnimation::timingCurve(easeInOut, 0.6).repeatedForever(true))
QH_TOKEN(copyConfirm, QHAnimation::timingCurve(settle, 0.28).delayed(0.04))

QH_TOKEN(stepProgress, QHAnimation::timingCurve(ease, 0.3))
QH_TOKEN(questionField, QHAnimation::timingCurve(ease, 0.2))
QH_TOKEN(collapsible, QHAnimation::timingCurve(ease, 0.25))
QH_TOKEN(collapsibleGlide, QHAnimation::timingCurve(glide, 0.25))
QH_TOKEN(scratchpadRail, QHAnimation::timingCurve(ease, 0.15))
QH_TOKEN(scratchpadTopBar, QHAnimation::timingCurve(ease, 0.2))
QH_TOKEN(scratchpadNoteCard, QHAnimation::timingCurve(ease, 0.2))
QH_TOKEN(settingsGlowIn, QHAnimation::timingCurve(easeOut, 0.36))
QH_TOKEN(settingsGlowOut, QHAnimation::timingCurve(easeOut, 2.04))
QH_TOKEN(meetingsTitleRow, QHAnimation::timingCurve(easeOut, 0.15))
QH_TOKEN(meetingComposerOpen, QHAnimation::interpolatingSpring(0.9, 620, 46))
QH_TOKEN(meetingComposerMove, QHAnimation::interpolatingSpring(1, 800, 57))
QH_TOKEN(meetingComposerSnap, QHAnimation::interpolatingSpring(1, 1200, 60))
QH_TOKEN(meetingRow, QHAnimation::timingCurve(ease, 0.2))
QH_TOKEN(modelDownloadProgress, QHAnimation::linear(0.12))
QH_TOKEN(welcomeFade, QHAnimation::timingCurve(easeOut, 0.05))
QH_TOKEN(welcomeSpring, QHAnimation::spring(0.184, 0.8))
QH_TOKEN(welcomeLoop, QHAnimation::timingCurve(easeOut, 1.2).repeatedForever(false))
QH_TOKEN(sidebar, QHAnimation::spring(0.237, 0.5))
QH_TOKEN(languagesScene, QHAnimation::spring(0.158, 0.65))
QH_TOKEN(permissionGuide, QHAnimation::timingCurve(easeInOut, 0.78).repeatedForever(true))
QH_TOKEN(arrivalPulse, QHAnimation::timingCurve(ease, 1.5))
QH_TOKEN(coachMarks, QHAnimation::timingCurve(ease, 0.2))
QH_TOKEN(coachMarksOut, QHAnimation::timingCurve(easeOut, 0.25))
QH_TOKEN(answerAttachments, QHAnimation::timingCurve(ease, 0.12))
QH_TOKEN(answerAttachmentsSlow, QHAnimation::timingCurve(ease, 0.16))
QH_TOKEN(promptChips, QHAnimation::timingCurve(ease, 0.2))
QH_TOKEN(questionConversation, QHAnimation::timingCurve(easeOut, 0.1))
QH_TOKEN(recordPill, QHAnimation::linear(0.1))
QH_TOKEN(meetingAccentBar, QHAnimation::timingCurve(lift, 0.3).delayed(0.6))
QH_TOKEN(taskCheckbox, QHAnimation::timingCurve(settle, 0.18))
QH_TOKEN(liveDot, QHAnimation::linear(1.6))
QH_TOKEN(spinnerFadeIn, QHAnimation::linear(0.3))
QH_TOKEN(setupChecklist, QHAnimation::timingCurve(ease, 0.14))
QH_TOKEN(setupChecklistSlow, QHAnimation::timingCurve(ease, 0.2))
QH_TOKEN(exploreIllustration, QHAnimation::timingCurve(glide, 0.4))
QH_TOKEN(exploreIllustrationSpring, QHAnimation::interpolatingSpring(0.8, 260, 20).delayed(0.3))
QH_TOKEN(setupCelebration, QHAnimation::interpolatingSpring(1, 420, 18))
QH_TOKEN(exploreCard, QHAnimation::timingCurve(easeInOut, 2.0).repeated(2, false))
QH_TOKEN(progressBar, QHAnimation::linear(0))
QH_TOKEN(meetingPage, QHAnimation::timingCurve(ease, 0.18))
QH_TOKEN(quickSpring, QHAnimation::spring(0.07905, 1))

#undef QH_TOKEN

std::optional<QHAnimation> QHMotion::resolve(const std::optional<QHAnimation> &animation, QHReducedMotion policy,
                                             bool reduceMotion, bool staticRendering)
{
    // Tested before the policy, so static rendering drops even an animation marked Keep.
    if (!animation || staticRendering)
        return std::nullopt;
    if (!reduceMotion)
        return animation;
    switch (policy) {
    case QHReducedMotion::Fade:
        // The fade replaces the whole animation, its delay and repetition included: breathing,
        // which otherwise repeats forever, becomes a single 0.12 s pass.
        return easeOut120();
    case QHReducedMotion::Instant:
        return std::nullopt;
    case QHReducedMotion::Keep:
        return animation;
    }
    return animation;
}

std::optional<QHAnimation> QHMotion::resolveImperative(const std::optional<QHAnimation> &animation,
                                                       QHReducedMotion policy, bool reduceMotion)
{
    return resolve(animation, policy, reduceMotion, false);
}

} // namespace qh
