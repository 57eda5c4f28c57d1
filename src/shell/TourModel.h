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

// Whether the Meetings page and the My Tasks page are part of the application. While one is not,
// its sidebar row, page shortcut and the tour steps that show it stay hidden (without the
// Meetings page, My Tasks and the meetings tour and badge go too); each page turns its switch
// on when it lands.
inline constexpr bool meetingPagesAvailable = true;
inline constexpr bool tasksPageAvailable = true;
// Meetings and My Tasks.
bool isMeetingPage(SidebarPage page);
// Whether the application shows `page`, by the two switches above.
bool isPageAvailable(SidebarPage page);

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

// The steps that show no meeting page (none of the meetings tour).
QList<TourStep> withoutMeetingPages(const QList<TourStep> &steps);
// The steps whose page the application shows.
QList<TourStep> withAvailablePages(const QList<TourStep> &steps);

} // namespace qh
