#pragma once

#include "audio/MicrophoneLevelMonitor.h"
#include "ui/onboarding/flow/OnboardingStep.h"
#include "ui/onboarding/flow/PracticeSession.h"
#include "ui/onboarding/scenes/ScenePieces.h"

#include <QPointer>
#include <QStringList>

#include <optional>

class QPainter;

namespace qh {

class DictationKeyTestModel;

// The permission the permissions step asks for.
enum class OnboardingPermissionKind { Microphone, Accessibility, Pasting };

// The live inputs the onboarding window hands the scene panel; the panel never changes them.
struct OnboardingSceneInputs {
    QPointer<MicrophoneLevelMonitor> microphone;
    QPointer<DictationKeyTestModel> keyTest;
    std::optional<QString> keyLabel;
    std::optional<double> downloadProgress;
    bool hasSpeechModel = false;
    std::optional<OnboardingPermissionKind> permissionFocus;
    bool isPermissionGranted = false;
    QPointer<PracticeSession> practice;
    bool isListening = false;
};

// The illustrations beside the onboarding steps, painted into the scene area (the panel less its
// padding, at most 560 wide) in the scenes' light colours. Each scene is a function of its
// inputs and the frame's time: nothing is kept between frames.
namespace StepScenes {

struct Bubble {
    QString text;
    bool own = false;
};
QList<Bubble> languageBubbles();
QStringList readyApps();

// The welcome sample typed so far at `frame`: a five-second loop, three seconds typing with a
// block caret, two seconds complete; the whole sentence when the scene does not move.
QString welcomeTyped(const SceneFrame &frame);
QString microphoneStatus(MicrophoneLevelMonitor::State state);
QString microphoneSymbol(MicrophoneLevelMonitor::State state);
// The key cap's label and its size: "fn" without a key, 22 for labels longer than 3 characters.
std::pair<QString, double> keyCap(const std::optional<QString> &label);
// The key cap's label and the practice stickers' words are in the rounded design: semibold on
// the cap, bold on a sticker.
QFont keyCapFont(double size);
QFont stickerFont();

// The settings page the permissions scene draws for the permission in focus: its symbol and
// title, the one row that matters and what that row holds.
struct PermissionScenePage {
    enum class Control { toggle, levelMeter, status };
    QString symbol;
    QString title;
    QString row;
    Control control = Control::toggle;
};
PermissionScenePage permissionScenePage(std::optional<OnboardingPermissionKind> focus);
// Of the six sections in the permissions scene's sidebar, the one marked as open (0-based).
inline constexpr int permissionSceneChosenSection = 4;

void paintWelcome(QPainter &p, const QRectF &area, const SceneFrame &frame);
// `shownProgress`: where the download ring stands as it follows `progress` (none: at it).
void paintSpeechModel(QPainter &p, const QRectF &area, std::optional<double> progress, bool isReady,
                      std::optional<double> shownProgress = std::nullopt);
// `switchOn`: how far the switch stands on (it slides when the grant arrives); none draws it
// as `isGranted` says.
void paintPermission(QPainter &p, const QRectF &area, std::optional<OnboardingPermissionKind> focus, bool isGranted,
                     const SceneFrame &frame, double pulseStart, std::optional<double> switchOn = std::nullopt);
// `pressed`: how far the cap has sunk, 0 (up) to 1 (held down); it eases between the two.
void paintKey(QPainter &p, const QRectF &area, const std::optional<QString> &label, double pressed);
// `litBars` may fall between two counts while the bars ease: the bar it falls on is part lit.
void paintMicrophone(QPainter &p, const QRectF &area, double litBars, MicrophoneLevelMonitor::State state);
void paintLanguages(QPainter &p, const QRectF &area, const QList<Bubble> &bubbles);
// How far the stickers from position `from` on have come in (0 to 1, a spring may overshoot):
// they grow from 0.6 of their size while fading in, or only fade under reduce motion. The
// stickers past the end of the list, `leaving`, go the other way along the same progress.
struct StickerEntrance {
    qsizetype from = 0;
    double progress = 1;
    QList<PracticeSticker> leaving;
};
// The practice window's text while it changes: what it showed (a result's text or a placeholder)
// and how far the new text has come in (1: done). The two cross-fade while the reply bubble
// goes from the old one's size and fill to the new one's.
struct PracticeTextChange {
    QString from;
    bool fromResult = false;
    double progress = 1;
};
// The text the practice window shows: the exercise's result, else the placeholder.
QString practiceShownText(const PracticeSession *session, PracticeExercise exercise, bool isListening);
void paintPractice(QPainter &p, const QRectF &area, const PracticeSession *session, PracticeExercise exercise,
                   bool isListening, const SceneFrame &frame, StickerEntrance entrance = {},
                   const PracticeTextChange &change = {});
// The exercise a practice step shows; none for the other steps.
std::optional<PracticeExercise> practiceExercise(OnboardingStep step);
void paintPracticeIntro(QPainter &p, const QRectF &area, const std::optional<QString> &keyLabel,
                        const SceneFrame &frame);
void paintReady(QPainter &p, const QRectF &area, const QStringList &apps, const SceneFrame &frame);

// Whether the step's scene moves over time (the panel ticks only then).
bool isAnimated(OnboardingStep step, const OnboardingSceneInputs &inputs, const SceneFrame &frame);
// Paints the step's scene; nothing where its live input is missing.
// Where the panel's eased values stand; none draws each as the inputs say.
struct SceneMotion {
    std::optional<double> switchOn;    // the permission switch
    StickerEntrance stickers;          // the practice stickers
    PracticeTextChange text;           // the practice window's text
    std::optional<double> keyPressed;  // the key cap
    std::optional<double> litBars;     // the microphone bars
    std::optional<double> ring;        // the download ring
};
void paint(QPainter &p, const QRectF &area, OnboardingStep step, const OnboardingSceneInputs &inputs,
           const SceneFrame &frame, double sceneStart, const SceneMotion &motion = {});

} // namespace StepScenes

} // namespace qh
