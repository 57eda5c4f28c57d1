#pragma once

#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

namespace qh {

// The screen edge the widget stands on, stored by its raw value.
enum class WidgetEdge { bottom, left, right };
QString widgetEdgeRawValue(WidgetEdge edge);                       // "bottom", "left", "right"
std::optional<WidgetEdge> widgetEdgeFromRawValue(const QString &raw); // none for anything else

namespace FloatingWidgetMetrics {

// The pill's forms; the declaration order indexes the size tables.
enum class PillKind { idle, idleHover, recordingHeld, recordingButtoned, processing, success, error, meeting };
inline constexpr std::array<PillKind, 8> allPillKinds = {
    PillKind::idle,       PillKind::idleHover, PillKind::recordingHeld, PillKind::recordingButtoned,
    PillKind::processing, PillKind::success,   PillKind::error,         PillKind::meeting,
};
QString pillKindName(PillKind kind); // the case's name, for logs and screen names

// Length along the edge and thickness across it, in device-independent pixels.
double length(PillKind kind);
double thickness(PillKind kind);

// The pill's outer size: lying along the bottom edge, upright on a side edge.
QSizeF size(PillKind kind, WidgetEdge edge);
QSizeF size(PillKind kind, bool vertical);

} // namespace FloatingWidgetMetrics

} // namespace qh
