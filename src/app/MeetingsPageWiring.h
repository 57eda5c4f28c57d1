#pragma once

#include "ui/main/shell/MainWindowContext.h"

#include <functional>

class QObject;
class QWidget;

namespace qh {

class MeetingFeature;
class MeetingNotepadFeature;

// The Meetings page of the main window over the meetings feature: its routes, the home page
// with the folders' grid and pages, a meeting's page, and the cards the navigator asks for
// (the search dialog, the folder editor). Main thread.
namespace MeetingsPageWiring {

// `notepad`: the floating notepad, whose live notes a recording meeting's page mirrors (may be none).
QWidget *buildPage(MeetingFeature &feature, MeetingNotepadFeature *notepad, const MainWindowContext &context,
                   std::function<void()> onStartTour);
// The search dialog's and the folder editor's cards.
void registerCards(MainWindowRegistry &registry, MeetingFeature &feature);

} // namespace MeetingsPageWiring

} // namespace qh
