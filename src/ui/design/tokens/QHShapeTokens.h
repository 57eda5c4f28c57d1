#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

namespace qh {

// How rounded shapes round their corners.
enum class QHCornerStyle {
    // The continuous curve: the corner eases out of the straight edge over about 1.53 radii,
    // without the visible kink where a quarter circle meets a line.
    continuous,
    // Quarter circles (capsules, where the ends are half circles).
    circular,
};

struct QHCornerRadii {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;
};

namespace QHShapeTokens {

inline constexpr QHCornerStyle cornerStyle = QHCornerStyle::continuous;
inline constexpr QHCornerStyle circularCornerStyle = QHCornerStyle::circular;
// The action area of the main window's modals.
inline constexpr QHCornerRadii modalCornerRadii{24, 24, 16, 16};

// A rounded rectangle in a corner style. Radii larger than the rectangle allows shrink to fit.
QPainterPath roundedRect(const QRectF &rect, double radius, QHCornerStyle style = cornerStyle);
QPainterPath roundedRect(const QRectF &rect, const QHCornerRadii &radii, QHCornerStyle style = cornerStyle);
// A rectangle with fully round ends (radius half its shorter side).
QPainterPath capsule(const QRectF &rect);

} // namespace QHShapeTokens

// The floating widget's fixed colours, the same in every appearance.
namespace WidgetPalette {

inline const QColor blackHalf = QColor::fromRgbF(0, 0, 0, 0.5f);
inline const QColor whiteHalf = QColor::fromRgbF(1, 1, 1, 0.5f);
inline const QColor black = QColor(0, 0, 0);
inline const QColor charcoal = QColor(48, 48, 47);
inline const QColor charcoalAlt = QColor(48, 48, 47);
inline const QColor graphite = QColor(91, 91, 89);
inline const QColor ink = QColor(26, 26, 26);
inline const QColor paper = QColor(252, 252, 251);
inline const QColor stone = QColor(179, 178, 173);
inline const QColor white = QColor(255, 255, 255);
inline const QColor cream = QColor(255, 255, 235);
inline const QColor whiteVeil12 = QColor::fromRgbF(1, 1, 1, 0.12f);
inline const QColor whiteVeil8 = QColor::fromRgbF(1, 1, 1, 0.08f);
inline const QColor whiteVeil12Alt = QColor::fromRgbF(1, 1, 1, 0.12f);
inline const QColor whiteVeil16 = QColor::fromRgbF(1, 1, 1, 0.16f);
inline const QColor coral = QColor(238, 106, 106);
inline const QColor amber = QColor(255, 212, 103);
inline const QColor green = QColor(16, 185, 129);
inline const QColor olive = QColor(77, 74, 66);
inline const QColor oliveAlt = QColor(77, 74, 66);
inline const QColor grey = QColor(145, 145, 145);
inline const QColor whiteAlt = QColor(255, 255, 255);
inline const QColor greenAlt = green;
inline const QColor whiteVeil40 = QColor::fromRgbF(1, 1, 1, 0.40f);
inline const QColor whiteVeil10 = QColor::fromRgbF(1, 1, 1, 0.10f);
inline const QColor whiteVeil45 = QColor::fromRgbF(1, 1, 1, 0.45f);
inline const QColor blackTrace = QColor::fromRgbF(0, 0, 0, 0.004f);

} // namespace WidgetPalette

} // namespace qh
