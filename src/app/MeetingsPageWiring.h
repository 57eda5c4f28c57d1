#pragma once

#include "ui/main/shell/MainWindowContext.h"

#include <functional>

class QObject;
class QWidget;

namespace qh {

class MeetingFeature;
class MeetingNotepadFeature;
class Pasteboard;

// The Meetings page of the main window over the meetings feature: its routes, the home page
// with the folders' grid and pages, a meeting's page, and the cards the navigator asks for
// (the search dialog, the folder editor). Main thread.
namespace MeetingsPageWiring {

// `notepad`: the floating notepad, whose live notes a recording meeting's page mirrors (may be none).
// `clipboard` takes every copy a meeting's page makes; it outlives the page.
QWidget *buildPage(MeetingFeature &feature, MeetingNotepadFeature *notepad, const MainWindowContext &context,
                   Pasteboard &clipboard, std::function<void()> onStartTour);
// The search dialog's and the folder editor's cards.
void registerCards(MainWindowRegistry &registry, MeetingFeature &feature);

} // namespace MeetingsPageWiring

} // namespace qh
