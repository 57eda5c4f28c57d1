#include "ui/onboarding/tour/TourSteps.h"

#include <QCoreApplication>

namespace qh::TourSteps {

namespace {

QString tr(const char *text, const char *comment)
{
    return QCoreApplication::translate("Tour", text, comment);
}

TourStep step(const char *id, QList<TourTargetID> targets, QString title, QString message, TourPlacement placement,
              double padding, TourArt art, std::optional<SidebarPage> page)
{
    return {QString::fromLatin1(id), std::move(targets), std::move(title), std::move(message), placement, padding, art, page};
}

// The tasks step's words, shared by both tours.
QString tasksTitle()
{
    return tr("Your tasks in one place", "Meetings tour, tasks page: title");
}

QString tasksMessage()
{
    return tr("What you agreed to do in your meetings, ready to tick off.", "Meetings tour, tasks page: message");
}

} // namespace

TourStep appTourStep(SidebarPage page)
{
    const auto make = [page](const char *id, TourTargetID target, QString title, QString message, TourArt art) {
        return step(id, {target}, std::move(title), std::move(message), TourPlacement::right(), 2, art, page);
    };
    switch (page) {
    case SidebarPage::Home:
        return make("app-home", TourTargetID::SidebarHome, tr("Everything you dictate", "App tour, home page: title"),
                    tr("Home keeps what you’ve said, with your words per minute and your streak. Search it, copy it or pin what you need.",
                       "App tour, home page: message"),
                    TourArt::Home);
    case SidebarPage::Meetings:
        return make("app-meetings", TourTargetID::SidebarMeetings, tr("Notes for your calls", "App tour, meetings page: title"),
                    tr("Quillhaven notices your calls and takes notes for you, with who said what.",
                       "App tour, meetings page: message"),
                    TourArt::Meetings);
    case SidebarPage::Tasks:
        return make("app-tasks", TourTargetID::SidebarTasks, tasksTitle(), tasksMessage(), TourArt::Tasks);
    case SidebarPage::Dictionary:
        return make("app-dictionary", TourTargetID::SidebarDictionary, tr("Teach it your words", "App tour, dictionary page: title"),
                    tr("Add names, brands and jargon so they’re always spelled right. It also learns from the corrections you make.",
                       "App tour, dictionary page: message"),
                    TourArt::Dictionary);
    case SidebarPage::Replacements:
        return make("app-replacements", TourTargetID::SidebarReplacements,
                    tr("Say less, write more", "App tour, replacements page: title"),
                    tr("Turn a short phrase into text you use often: your email, an address, a sign-off.",
                       "App tour, replacements page: message"),
                    TourArt::Replacements);
    case SidebarPage::Style:
        return make("app-style", TourTargetID::SidebarStyle, tr("Sound like yourself", "App tour, style page: title"),
                    tr("Choose how your writing reads in chats, emails and documents.", "App tour, style page: message"),
                    TourArt::Style);
    case SidebarPage::Scratchpad:
        return make("app-scratchpad", TourTargetID::SidebarScratchpad, tr("Jot it down", "App tour, scratchpad page: title"),
                    tr("Quick notes in a floating window, typed or dictated, kept on this computer.",
                       "App tour, scratchpad page: message"),
                    TourArt::Scratchpad);
    }
    return {};
}

QList<TourStep> appTourSteps()
{
    QList<TourStep> steps;
    for (SidebarPage page : {SidebarPage::Home, SidebarPage::Meetings, SidebarPage::Tasks, SidebarPage::Dictionary,
                             SidebarPage::Replacements, SidebarPage::Style, SidebarPage::Scratchpad})
        steps << appTourStep(page);
    steps << step("app-settings", {TourTargetID::SidebarSettings}, tr("Make it yours", "App tour, settings: title"),
                  tr("Change your dictation key, your microphone and your languages in Settings.", "App tour, settings: message"),
                  TourPlacement::right(), 2, TourArt::Settings, std::nullopt);
    return steps;
}

QList<TourStep> meetingsTourSteps()
{
    using A = TourAlignment;
    return {
        step("meetings-take-notes", {TourTargetID::MeetingsTakeNotes}, tr("Notes in any call", "Meetings tour, take notes: title"),
             tr("Start them here, or from the card Quillhaven shows when a call begins.", "Meetings tour, take notes: message"),
             TourPlacement::bottom(A::End), 6, TourArt::TakeNotes, SidebarPage::Meetings),
        step("meetings-upcoming", {TourTargetID::MeetingsUpcoming}, tr("What’s next", "Meetings tour, upcoming: title"),
             tr("Your calendar’s next meetings, with Join and what was said last time.", "Meetings tour, upcoming: message"),
             TourPlacement::bottom(A::Start), 4, TourArt::Upcoming, SidebarPage::Meetings),
        step("meetings-library", {TourTargetID::MeetingsList, TourTargetID::MeetingsWelcome},
             tr("Every meeting, by day", "Meetings tour, library: title"),
             tr("Open one for its summary, tasks and transcript. Folders keep each project together.",
                "Meetings tour, library: message"),
             TourPlacement::top(A::Start), 4, TourArt::Library, SidebarPage::Meetings),
        step("meetings-ask", {TourTargetID::MeetingsAsk}, tr("Ask your meetings", "Meetings tour, ask: title"),
             tr("Ask about anything that was said, in one meeting or all of them.", "Meetings tour, ask: message"),
             TourPlacement::top(A::Center), 4, TourArt::Ask, SidebarPage::Meetings),
        step("meetings-tasks", {TourTargetID::SidebarTasks}, tasksTitle(), tasksMessage(), TourPlacement::right(), 2,
             TourArt::Tasks, SidebarPage::Tasks),
    };
}

QList<TourStep> standardSteps(TourKind kind)
{
    return kind == TourKind::Meetings ? meetingsTourSteps() : appTourSteps();
}

} // namespace qh::TourSteps
