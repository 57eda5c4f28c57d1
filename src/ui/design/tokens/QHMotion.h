#pragma once

#include "ui/design/tokens/QHTimingCurve.h"

#include <optional>

namespace qh {

// A damped spring of unit mass pulled toward its target, in closed form. Positions are the
// remaining displacement as a fraction of the starting one: 1 at the start, 0 at rest.
// `initialVelocity` is in displacement fractions per second (0 for a spring starting at rest;
// a spring retargeted mid-flight keeps its speed).
struct QHSpring {
    double stiffness = 0;
    double damping = 0;
    double mass = 1;
    double initialVelocity = 0;

    // A spring whose undamped period is `response` and whose damping ratio is `dampingFraction`.
    static QHSpring fromResponse(double response, double dampingFraction);

    double angularFrequency() const; // ω0 = √(k/m)
    double dampingRatio() const;     // ζ = c / (2√(km))

    double displacement(double t) const;
    double velocity(double t) const;
    // The first time from which the spring's energy stays below `epsilon` of the displacement
    // (position and velocity/ω0 both). A spring that never settles stops at 10 s.
    double settlingTime(double epsilon = 1e-3) const;
};

// One animation: how a value travels from where it is to where it goes. Built from the four
// kinds the design system uses, plus an optional delay and repetition.
struct QHAnimation {
    enum class Kind { TimingCurve, Linear, Spring, InterpolatingSpring };

    Kind kind = Kind::Linear;
    QHTimingCurve curve;           // TimingCurve
    double duration = 0;           // TimingCurve, Linear: seconds
    double response = 0;           // Spring: seconds
    double dampingFraction = 1;    // Spring
    double mass = 1;               // InterpolatingSpring
    double stiffness = 0;          // InterpolatingSpring
    double damping = 0;            // InterpolatingSpring
    double delay = 0;              // seconds before the first pass
    int repeatCount = 1;           // passes; ignored when repeatsForever
    bool repeatsForever = false;
    bool autoreverses = false;     // every second pass runs backward

    static QHAnimation timingCurve(const QHTimingCurve &curve, double duration);
    static QHAnimation linear(double duration);
    static QHAnimation spring(double response, double dampingFraction);
    static QHAnimation interpolatingSpring(double mass, double stiffness, double damping);

    QHAnimation delayed(double seconds) const;
    QHAnimation repeated(int count, bool autoreverses) const;
    QHAnimation repeatedForever(bool autoreverses) const;

    bool isSpring() const { return kind == Kind::Spring || kind == Kind::InterpolatingSpring; }
    // The spring of a spring animation (zero spring otherwise).
    QHSpring springModel(double initialVelocity = 0) const;

    // Seconds of one pass; a spring's pass lasts until it settles.
    double passDuration() const;
    // Seconds from start to end, delay and repeats included; infinity when it repeats forever.
    double totalDuration() const;

    // The eased fraction (0 = start value, 1 = end value; a spring may overshoot) of one pass
    // `t` seconds in.
    double passProgress(double t) const;
    // The fraction `elapsed` seconds after the animation started, with delay, repetition and
    // reversal applied. After the end it is the final fraction (0 for an even number of
    // reversing passes, else 1).
    double progress(double elapsed) const;
    bool isFinished(double elapsed) const;

    friend bool operator==(const QHAnimation &, const QHAnimation &) = default;
};

// What becomes of an animation when the user asked to reduce motion.
enum class QHReducedMotion {
    Fade,    // a short ease-out fade (easeOut120)
    Instant, // no animation
    Keep,    // unchanged
};

// The design system's motion tokens and reduced-motion rules. Tokens are made on first use and
// shared for the life of the process.
struct QHMotion {
    // Named curves.
    static constexpr QHTimingCurve ease{0.25, 0.1, 0.25, 1};
    static constexpr QHTimingCurve easeOut{0, 0, 0.58, 1};
    static constexpr QHTimingCurve easeInOut{0.42, 0, 0.58, 1};
    static constexpr QHTimingCurve snap{0.05, 0.6, 0.4, 0.95};
    static constexpr QHTimingCurve glide{0.32, 0.72, 0, 1};
    static constexpr QHTimingCurve settle{0.22, 1, 0.36, 1};
    static constexpr QHTimingCurve lift{0.4, 0, 0.2, 1};

    // Shared scale tokens.
    static const QHAnimation &spring150();
    static const QHAnimation &spring250();
    static const QHAnimation &spring350();
    static const QHAnimation &spring400();
    static const QHAnimation &spring800();
    static const QHAnimation &ease100();
    static const QHAnimation &ease120();
    static const QHAnimation &ease130();
    static const QHAnimation &ease150();
    static const QHAnimation &ease200();
    static const QHAnimation &easeOut80();
    static const QHAnimation &easeOut120();
    static const QHAnimation &easeOut200();
    static const QHAnimation &snap200();
    static const QHAnimation &toastIn();
    static const QHAnimation &toastOut();
    static const QHAnimation &breathing();
    static const QHAnimation &copyConfirm();

    // Tokens that belong to one component.
    static const QHAnimation &stepProgress();          // ease, 0.3 s
    static const QHAnimation &questionField();         // ease, 0.2 s
    static const QHAnimation &collapsible();           // ease, 0.25 s
    static const QHAnimation &collapsibleGlide();      // glide, 0.25 s
    static const QHAnimation &scratchpadRail();        // ease, 0.15 s
    static const QHAnimation &scratchpadTopBar();      // ease, 0.2 s
    static const QHAnimation &scratchpadNoteCard();    // ease, 0.2 s
    static const QHAnimation &settingsGlowIn();        // ease-out, 0.36 s
    static const QHAnimation &settingsGlowOut();       // ease-out, 2.04 s
    static const QHAnimation &meetingsTitleRow();      // ease-out, 0.15 s
    static const QHAnimation &meetingComposerOpen();   // interpolating spring 0.9 / 620 / 46
    static const QHAnimation &meetingComposerMove();   // interpolating spring 1 / 800 / 57
    static const QHAnimation &meetingComposerSnap();   // interpolating spring 1 / 1200 / 60
    static const QHAnimation &meetingRow();            // ease, 0.2 s
    static const QHAnimation &modelDownloadProgress(); // linear, 0.12 s
    static const QHAnimation &welcomeFade();           // ease-out, 0.05 s
    static const QHAnimation &welcomeSpring();         // spring 0.184 s, 0.8
    static const QHAnimation &welcomeLoop();           // ease-out, 1.2 s, forever
    static const QHAnimation &sidebar();               // spring 0.237 s, 0.5
    static const QHAnimation &languagesScene();        // spring 0.158 s, 0.65
    static const QHAnimation &permissionGuide();       // ease-in-out, 0.78 s, forever reversing
    static const QHAnimation &arrivalPulse();          // ease, 1.5 s
    static const QHAnimation &coachMarks();            // ease, 0.2 s
    static const QHAnimation &coachMarksOut();         // ease-out, 0.25 s
    static const QHAnimation &answerAttachments();     // ease, 0.12 s
    static const QHAnimation &answerAttachmentsSlow(); // ease, 0.16 s
    static const QHAnimation &promptChips();           // ease, 0.2 s
    static const QHAnimation &questionConversation();  // ease-out, 0.1 s
    static const QHAnimation &recordPill();            // linear, 0.1 s
    static const QHAnimation &meetingAccentBar();      // lift, 0.3 s after 0.6 s
    static const QHAnimation &taskCheckbox();          // settle, 0.18 s
    static const QHAnimation &liveDot();               // linear, 1.6 s
    static const QHAnimation &spinnerFadeIn();         // linear, 0.3 s
    static const QHAnimation &setupChecklist();        // ease, 0.14 s
    static const QHAnimation &setupChecklistSlow();    // ease, 0.2 s
    static const QHAnimation &exploreIllustration();   // glide, 0.4 s
    static const QHAnimation &exploreIllustrationSpring(); // interpolating spring 0.8 / 260 / 20 after 0.3 s
    static const QHAnimation &setupCelebration();      // interpolating spring 1 / 420 / 18
    static const QHAnimation &exploreCard();           // ease-in-out, 2.0 s, twice
    static const QHAnimation &progressBar();           // linear, 0 s
    static const QHAnimation &meetingPage();           // ease, 0.18 s
    static const QHAnimation &quickSpring();           // spring 0.079 s, 1: announcement sheets' hovers and page turns

    // The animation a declarative change runs with: none without an animation or under static
    // rendering; under reduce motion Fade gives easeOut120, Instant none and Keep the animation.
    static std::optional<QHAnimation> resolve(const std::optional<QHAnimation> &animation, QHReducedMotion policy,
                                              bool reduceMotion, bool staticRendering);
    // The same for a change made in response to an event: static rendering plays no part.
    static std::optional<QHAnimation> resolveImperative(const std::optional<QHAnimation> &animation,
                                                        QHReducedMotion policy, bool reduceMotion);
};

} // namespace qh
