#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qh {

enum class TourKind { App, Meetings };
QString toRawValue(TourKind kind);
QList<TourKind> allTourKinds();

// Anchors on screen that tour steps point at.
enum class TourTargetID {
    SidebarHome, SidebarMeetings, SidebarTasks, SidebarDictionary, SidebarReplacements, SidebarStyle,
    SidebarScratchpad, SidebarSettings, MeetingsTakeNotes, MeetingsUpcoming, MeetingsList, MeetingsWelcome, MeetingsAsk,
};
QString toRawValue(TourTargetID target);
std::optional<TourTargetID> tourTargetFromRaw(const QString &raw);
QList<TourTargetID> allTourTargets();

enum class TourAlignment { Start, Center, End };

// Side of the highlighted target the card sits on; top and bottom carry an alignment.
struct TourPlacement {
    enum class Side { Top, Bottom, Right, Left };
    Side side = Side::Bottom;
    TourAlignment alignment = TourAlignment::Center; // only meaningful for Top and Bottom

    static TourPlacement top(TourAlignment a) { return {Side::Top, a}; }
    static TourPlacement bottom(TourAlignment a) { return {Side::Bottom, a}; }
    static TourPlacement right() { return {Side::Right, TourAlignment::Center}; }
    static TourPlacement left() { return {Side::Left, TourAlignment::Center}; }

    bool operator==(const TourPlacement &o) const
    {
        if (side != o.side)
            return false;
        return (side != Side::Top && side != Side::Bottom) || alignment == o.alignment;
    }
};

enum class TourArt { Home, Tasks, Dictionary, Replacements, Style, Scratchpad, Meetings, Settings, TakeNotes, Upcoming, Library, Ask };

// The main window's pages; the main-window area owns their meaning.
enum class SidebarPage { Home, Meetings, Tasks, Dictionary, Replacements, Style, Scratchpad };

struct TourStep {
    QString id;
    QList<TourTargetID> targets;
    QString title;
    QString message;
    TourPlacement placement;
    double padding = 0;
    TourArt art = TourArt::Home;
    std::optional<SidebarPage> page; // absent: the selected page stays

    bool operator==(const TourStep &) const = default;
};

} // namespace qh
