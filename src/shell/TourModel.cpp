/*
 * Maps tour kinds and tour targets to stable strings and back, and lists them. Targets go through
 * one name table indexed by the enum's value, so both directions and the full list follow from it.
 */
#include "shell/TourModel.h"

namespace qh {

QString toRawValue(TourKind kind)
{
    return kind == TourKind::App ? QStringLiteral("app") : QStringLiteral("meetings");
}

QList<TourKind> allTourKinds()
{
    return {TourKind::App, TourKind::Meetings};
}

namespace {
// The order must match TourTargetID: entry 1 is the name of SidebarMeetings. A target added to the
// enum needs its name at the same position here, since the lookup does not check the index.
const char *const targetNames[] = {
    "sidebarHome", "sidebarMeetings", "sidebarTasks", "sidebarDictionary", "sidebarReplacements", "sidebarStyle",
    "sidebarScratchpad", "sidebarSettings", "meetingsTakeNotes", "meetingsUpcoming", "meetingsList", "meetingsWelcome",
    "meetingsAsk",
};
constexpr int targetCount = int(sizeof(targetNames) / sizeof(targetNames[0]));
} // namespace

QString toRawValue(TourTargetID target)
{
    return QLatin1String(targetNames[int(target)]);
}

std::optional<TourTargetID> tourTargetFromRaw(const QString &raw)
{
    for (int i = 0; i < targetCount; ++i) {
        if (raw == QLatin1String(targetNames[i]))
            return TourTargetID(i);
    }
    // The comparison is exact, so a name in another case ends here too.
    return std::nullopt;
}

QList<TourTargetID> allTourTargets()
{
    QList<TourTargetID> all;
    for (int i = 0; i < targetCount; ++i)
        all.append(TourTargetID(i));
    return all;
}

} // namespace qh
