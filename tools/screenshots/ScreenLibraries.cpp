/*
 * Gathers the registration functions of the separate screen areas into one fixed table, so that
 * the renderer's main can fill its catalogue without naming any area itself. main walks the table
 * once per process and calls each entry with the same catalogue, after the QApplication exists and
 * the default locale is set. Listing, pictures, the key walk, the single window and the reading
 * host then all draw on that catalogue.
 */
#include "ScreenLibraries.h"

#include "MainWindowScreens.h"

#include "ui/main/settings/SettingsScreens.h"
#include "ui/main/home/HomeScreens.h"
#include "ui/meetings/search/MeetingSearchScreens.h"
#include "ui/meetings/setup/MeetingsSetupScreens.h"
#include "ui/meetings/ask/AskScreens.h"
#include "ui/meetings/questions/QuestionsScreens.h"
#include "ui/meetings/skills/SkillScreens.h"
#include "ui/meetings/upcoming/UpcomingScreens.h"
#include "ui/main/vocabulary/VocabularyScreens.h"
#include "ui/meetings/kit/KitScreens.h"
#include "ui/meetings/rows/RowsScreens.h"
#include "ui/meetings/preview/PreviewScreens.h"
#include "ui/meetings/folders/FolderScreens.h"
#include "ui/meetings/tasks/MyTasksScreens.h"
#include "ui/meetings/tasks/MeetingTasksScreens.h"
#include "ui/meetings/home/MeetingsHomeScreens.h"
#include "ui/meetings/people/PeopleScreens.h"
#include "ui/meetings/notepad/NotepadScreens.h"
#include "ui/meetings/transcript/TranscriptScreens.h"
#include "ui/meetings/pagetabs/MeetingPageScreens.h"
#include "ui/meetings/summary/SummaryScreens.h"
#include "ui/meetings/mynotes/MyNotesScreens.h"
#include "ui/onboarding/OnboardingScreens.h"
#include "ui/screens/Gallery.h"
#include "ui/scratchpad/editor/ScratchpadEditorScreens.h"
#include "ui/scratchpad/views/ScratchpadWindowScreens.h"
#include "ui/scratchpad/transforms/ScratchpadTransformsScreens.h"
#include "ui/scratchpad/page/ScratchpadPageScreens.h"
#include "ui/tray/TrayMenuScreens.h"
#include "ui/widget/views/WidgetScreens.h"

namespace qh {

// Nothing is registered here: the caller gets function pointers and runs them itself. An area
// missing from the table still compiles, but its screens are never registered through it. The
// order matters beyond listing: each lane process works out the split for itself in shareOf, where
// screens of equal cost keep their catalogue order, so both lanes must see the same sequence.
std::span<const ScreenRegistration> screenLibraries()
{
    // One line per area that has screens; link its library in tools/screenshots/CMakeLists.txt.
    static const ScreenRegistration registrations[] = {
        registerDesignGalleryScreens,
        registerWidgetScreens,
        registerTrayMenuScreens,
        registerMainWindowScreens,
        registerSettingsScreens,
        registerHomeScreens,
        registerAskScreens,
        registerUpcomingScreens,
        registerVocabularyScreens,
        registerFolderScreens,
        registerScratchpadEditorScreens,
        registerScratchpadWindowScreens,
        registerScratchpadTransformsScreens,
        registerScratchpadPageScreens,
        registerOnboardingScreens,
        registerMeetingsKitScreens,
        registerMeetingRowsScreens,
        registerMeetingPreviewScreens,
        registerMeetingSearchScreens,
        registerMyTasksScreens,
        registerMeetingTasksScreens,
        registerMeetingsHomeScreens,
        registerMeetingsSetupScreens,
        registerMeetingPeopleScreens,
        registerNotepadScreens,
        registerTranscriptScreens,
        registerMeetingPageScreens,
        registerSummaryScreens,
        registerMyNotesScreens,
        registerQuestionsScreens,
        registerSkillScreens,
    };
    // The span takes its length from the array but owns nothing; the array is static so that the
    // view stays valid after the return.
    return registrations;
}

} // namespace qh
