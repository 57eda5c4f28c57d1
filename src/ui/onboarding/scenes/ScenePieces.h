#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/Environment.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>

class QPainter;
class QTimer;
class QWidget;

namespace qh {

// The fixed colours of the onboarding scenes, the same in every appearance.
namespace ScenePalette {
inline const QColor backdrop{238, 235, 227};
inline const QColor ink{26, 26, 26};
inline const QColor body{77, 74, 66};
inline const QColor muted{113, 113, 110};
inline const QColor accent{162, 110, 193};
inline const QColor onAccent{255, 255, 255};
inline const QColor surface{255, 255, 255};
inline const QColor hairline = QColor::fromRgbF(0, 0, 0, 0.08f);
inline const QColor shadow = QColor::fromRgbF(0, 0, 0, 0.1f);
QColor black(double opacity);
} // namespace ScenePalette

// False: the scenes that loop show a resting picture instead (screenshots set it).
inline const EnvironmentKey<bool> onboardingScenesAnimate{"onboardingScenesAnimate", true};

// What a scene is drawn at: the time of the frame (seconds since 2001 on the scene clock) and
// whether it may move.
struct SceneFrame {
    double t = 0;
    bool animates = true;
    bool reduceMotion = false;
    bool live() const { return animates && !reduceMotion; }
};

// Repaints its owner at most 30 times a second while `running` says so, on the given clock.
// Asked again on refresh(). A child of the owner.
class SceneTicker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneTicker)
public:
    static constexpr int frameInterval = 34; // ms: under 30 frames a second
    SceneTicker(QWidget *owner, const Clock &clock, std::function<bool()> running);
    double now() const;
    const Clock &clock() const { return m_clock; }
    void refresh();
    bool isTicking() const;

private:
    QPointer<QWidget> m_owner;
    const Clock &m_clock;
    std::function<bool()> m_running;
    QTimer *m_timer;
};

namespace ScenePaint {

QFont systemFont(double pixelSize, int weight = QFont::Normal);
QFont figtree(double pixelSize, double weight);
// The system font's rounded design: the bundled rounded sans.
QFont roundedFont(double pixelSize, double weight);
// Text drawn in one line, centred on `center`; answers its size.
QSizeF textSize(const QFont &font, const QString &text);
// The size of `text` wrapped at `width` as drawText wraps it.
QSizeF wrappedTextSize(const QFont &font, const QString &text, double width);
// Wrapped at word boundaries, and inside a word only where the word alone is wider than `rect`
// (a pasted address, a long compound), so that what the user said stays in its shape.
void drawText(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
              Qt::Alignment alignment = Qt::AlignCenter);
// A system symbol by its name, drawn `size` points high centred in `rect`.
void drawSymbol(QPainter &p, const QRectF &rect, const QString &symbol, const QColor &color, double size);

// A drop shadow behind `shape`: black at `opacity`, blurred with `radius` (the blur's standard
// deviation), moved down by `dy`. Drawn under the shape, which the caller then fills.
void paintShadow(QPainter &p, const QPainterPath &shape, double opacity, double radius, double dy);

// A mock application window: its frame has the title bar (30) and a divider above the body.
// Answers the body's rectangle.
inline constexpr double windowTitleHeight = 31;
QRectF paintWindow(QPainter &p, const QRectF &frame, const QString &title);

// A mock settings switch, 30 × 18 at `topLeft`, `on` of the way from off (0) to on (1): the knob
// slides and the track's colour blends along. `pulse` in [0, 1) draws the pulse ring at that
// phase of its 1.2 s cycle; a negative pulse draws none.
inline constexpr QSizeF switchSize{30, 18};
void paintSwitch(QPainter &p, const QPointF &topLeft, double on, double pulse = -1);
// The ring's scale and opacity at a phase of its cycle (eased out).
std::pair<double, double> pulseRing(double phase);

// The mock dictation widget, 73 × 30: ten bars that dance while it listens.
inline constexpr QSizeF pillSize{73, 30};
std::array<double, 10> pillScales(bool isListening, const SceneFrame &frame);
void paintPill(QPainter &p, const QPointF &topLeft, bool isListening, const SceneFrame &frame);

} // namespace ScenePaint

} // namespace qh

namespace qh {
// Hides the decorative views of these screens (scene panel, confetti, what's-new art) from
// assistive technologies. Safe to call more than once.
void installHiddenSceneAccessibility();
} // namespace qh
