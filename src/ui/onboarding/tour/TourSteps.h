#pragma once

#include "shell/TourModel.h"

namespace qh::TourSteps {

// The app tour: one step per sidebar page in the sidebar's order, then Settings. Built anew on
// every call, so the texts follow the language in force.
QList<TourStep> appTourSteps();
TourStep appTourStep(SidebarPage page);
// The meetings tour: five steps over the meetings home, ending on the tasks page.
QList<TourStep> meetingsTourSteps();
// The list of a kind, for the tour controller.
QList<TourStep> standardSteps(TourKind kind);

} // namespace qh::TourSteps
