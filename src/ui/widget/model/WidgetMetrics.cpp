/*
 * Holds the widget's fixed measures: the text form of each screen edge, and the name, length and
 * thickness of each pill form. The pill functions use the enum value as an index into three
 * parallel tables, and size() turns the result to suit the edge.
 */
#include "ui/widget/model/WidgetMetrics.h"

namespace qh {

QString widgetEdgeRawValue(WidgetEdge edge)
{
    switch (edge) {
    case WidgetEdge::bottom: return QStringLiteral("bottom");
    case WidgetEdge::left: return QStringLiteral("left");
    case WidgetEdge::right: return QStringLiteral("right");
    }
    // A value outside the enum is written as the bottom edge.
    return QStringLiteral("bottom");
}

std::optional<WidgetEdge> widgetEdgeFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("bottom"))
        return WidgetEdge::bottom;
    if (raw == QLatin1String("left"))
        return WidgetEdge::left;
    if (raw == QLatin1String("right"))
        return WidgetEdge::right;
    return std::nullopt;
}

namespace FloatingWidgetMetrics {

namespace {
// The three tables follow PillKind's declaration order, and lookups are unchecked, so a new or
// moved kind must change all of them. Index 6, error, is 91 long and 30 thick.
constexpr std::array<double, 8> lengths = {40, 50, 73, 102.5, 98, 36, 91, 69};
constexpr std::array<double, 8> thicknesses = {8, 30, 30, 30, 30, 30, 30, 30};
constexpr std::array<const char *, 8> names = {"idle",       "idleHover", "recordingHeld", "recordingButtoned",
                                               "processing", "success",   "error",         "meeting"};
} // namespace

QString pillKindName(PillKind kind) { return QString::fromLatin1(names[static_cast<size_t>(kind)]); }
double length(PillKind kind) { return lengths[static_cast<size_t>(kind)]; }
double thickness(PillKind kind) { return thicknesses[static_cast<size_t>(kind)]; }

QSizeF size(PillKind kind, bool vertical)
{
    // The error pill is 91 by 30 lying down and 30 by 91 upright.
    return vertical ? QSizeF(thickness(kind), length(kind)) : QSizeF(length(kind), thickness(kind));
}

QSizeF size(PillKind kind, WidgetEdge edge) { return size(kind, edge != WidgetEdge::bottom); }

} // namespace FloatingWidgetMetrics

} // namespace qh
