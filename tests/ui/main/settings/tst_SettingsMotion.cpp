// The animations of the settings modal and its panes, each driven through its view.
#include "doubles/FixedDictation.h"
#include "motion/MotionCheck.h"

#include "QuietMeetings.h"

#include "core/AppDefaults.h"
#include "shell/DictationActivity.h"
#include "shell/MenuBarManager.h"
#include "ui/design/controls/QHActivityViews.h"
#include "ui/design/controls/QHFadePresence.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/main/settings/MeetingsSettingsPane.h"
#include "ui/main/settings/ModelRows.h"
#include "ui/main/settings/ScratchpadSettingsSection.h"
#include "ui/main/settings/SettingsAnchorGlow.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/SettingsModalView.h"
#include "ui/main/settings/SettingsSidebar.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::motion_check;
using Calendar = MeetingFeatureService::CalendarState;

namespace {


// The settings modal over a dictation that starts (or ends) when the scene's change comes.
Scene modal(bool dictatingAtFirst)
{
    struct Parts {
        ManualClock clock;
        FixedDictation controller;
        DictationActivity activity{clock};
    };
    auto parts = std::make_shared<Parts>();
    parts->activity.bind(&parts->controller);
    if (dictatingAtFirst)
        parts->controller.publish(DictationPhase::Recording);
    SettingsModalView::Inputs inputs;
    inputs.dictation = &parts->activity;
    inputs.clock = &parts->clock;
    auto *view = new SettingsModalView(SettingsTab::General, inputs);
    Scene scene;
    scene.keep = parts;
    scene.root = window(view, {1000, 680});
    scene.moves = view;
    scene.change = [parts = parts.get(), dictatingAtFirst] {
        if (dictatingAtFirst) {
            parts->controller.publish(DictationPhase::Idle);
            // The activity holds the processing phase a moment before it turns idle.
            parts->clock.advance(DictationActivity::settleDelay);
        } else {
            parts->controller.publish(DictationPhase::Recording);
        }
    };
    return scene;
}

class CalendarMeetings final : public test::QuietMeetings {
public:
    using QuietMeetings::QuietMeetings;
    CalendarState calendarState() const override { return calendar; }
    void connectCalendar() override
    {
        calendar = answer;
        Q_EMIT calendarStateChanged();
    }
    CalendarState calendar = CalendarState::notConnected;
    CalendarState answer = CalendarState::requesting;
};

// The Meetings pane, whose calendar switch is turned on when the scene's change comes.
Scene calendarPane(Calendar answer)
{
    struct Parts {
        QTemporaryDir dir;
        ManualClock clock;
        std::unique_ptr<AppDefaults> defaults;
        std::unique_ptr<CalendarMeetings> meetings;
    };
    auto parts = std::make_shared<Parts>();
    parts->defaults = std::make_unique<AppDefaults>(parts->dir.filePath(QStringLiteral("d.conf")), QStringLiteral("T"));
    parts->meetings = std::make_unique<CalendarMeetings>(*parts->defaults);
    parts->meetings->answer = answer;
    MeetingsSettingsPane::Services services;
    services.meetings = parts->meetings.get();
    services.clock = &parts->clock;
    auto *pane = new MeetingsSettingsPane(services);
    Scene scene;
    scene.keep = parts;
    scene.root = window(pane, {800, 1600});
    scene.moves = pane->calendarRow();
    scene.change = [pane] { pane->setCalendarSwitch(true); };
    // The switch's thumb glides on the same spring as the spinner fades in: the spinner's row
    // reads the spinner's own fade.
    if (answer == Calendar::requesting)
        for (QHFadePresence *presence : pane->findChildren<QHFadePresence *>())
            if (presence->parent() && presence->parent()->inherits("qh::QHSpinner"))
                scene.runs = {presence->animator()};
    return scene;
}

// A hover that the pointer's entry sets: `widget`, alone in a window.
Scene hovered(QWidget *widget, QSize size)
{
    Scene scene;
    scene.root = window(widget, size);
    scene.moves = widget;
    scene.change = [widget] { hoverTracker(widget)->setHovered(true); };
    return scene;
}

// A General pane's row marked with the microphone's anchor, on a card, which a focus request
// names when the scene's change comes.
Scene anchoredRow()
{
    struct Parts {
        QTemporaryDir dir;
        ManualClock clock;
        std::unique_ptr<AppDefaults> defaults;
        std::unique_ptr<MenuBarManager> menuBar;
    };
    auto parts = std::make_shared<Parts>();
    parts->defaults = std::make_unique<AppDefaults>(parts->dir.filePath(QStringLiteral("d.conf")), QStringLiteral("T"));
    parts->menuBar = std::make_unique<MenuBarManager>(*parts->defaults, QStringLiteral("T"), parts->clock);
    auto *section = new SettingsSection(QStringLiteral("Dictation"));
    auto *row = new SettingsRow(QStringLiteral("Microphone"));
    section->addRow(row);
    new SettingsAnchorGlow(row, SettingsAnchor::Microphone, *parts->menuBar, parts->clock);
    Scene scene;
    scene.keep = parts;
    scene.root = window(section, {640, 200});
    scene.change = [menuBar = parts->menuBar.get()] { menuBar->setSettingsFocus(SettingsAnchor::Microphone); };
    return scene;
}

// A model download's line at a fifth, moved on to three fifths when the scene's change comes.
Scene downloadLine()
{
    auto *line = new ModelDownloadProgressView(0.2, [] {}, QStringLiteral("Large"));
    line->setFixedWidth(320);
    Scene scene;
    scene.root = window(line, {360, 60});
    scene.moves = line;
    // The percentage counts up on the same glide; its numbers are replaced, not moved.
    scene.snaps << line->percentView()->geometry();
    scene.change = [line] { line->setProgress(0.6); };
    return scene;
}

const QList<Row> &rows()
{
    static const QList<Row> table{
        {"settings modal", "dictation starts", QHMotion::spring150(), "the dictating notice's opacity and the pane below it",
         QHReducedMotion::Fade, [] { return modal(false); }},
        {"settings modal", "dictation ends", QHMotion::spring150(), "the dictating notice's opacity and the pane below it",
         QHReducedMotion::Fade, [] { return modal(true); }},
        {"Meetings pane", "the calendar asks for access", QHMotion::spring150(), "the spinner beside the switch",
         QHReducedMotion::Fade, [] { return calendarPane(Calendar::requesting); },
         // The description beside it is cut shorter at once, as the spinner takes its room.
         std::nullopt, {QRect(629, 32, 36, 12)}},
        {"Meetings pane", "the calendar cannot be read", QHMotion::spring150(), "the Add Calendar button beside the switch",
         QHReducedMotion::Fade, [] { return calendarPane(Calendar::denied); }, std::nullopt,
         // The switch row's caption is replaced by the one that says why, and the row grows to
         // its two lines at once, the switch centred in it.
         {QRect(0, 9, 720, 57)}},
        // The rows' and cards' hovers switch without animation.
        {"settings sidebar row", "the pointer enters", {}, "the row's fill", QHReducedMotion::Instant,
         [] { return hovered(new SettingsSidebarRow(SettingsTab::Meetings), {260, 80}); }, std::nullopt, {}, true},
        {"scratchpad behaviour card", "the pointer enters", {}, "the card's border", QHReducedMotion::Instant,
         [] { return hovered(new ScratchpadBehaviorCard(scratchpadOpenBehaviors().front()), {420, 160}); }, std::nullopt, {},
         true},
        {"model download progress", "the download moves on", QHAnimation::linear(0.12),
         "the bar's fill, also under reduce motion", QHReducedMotion::Keep, downloadLine},
        {"settings anchor glow", "a focus request names the row", QHMotion::settingsGlowIn(),
         "the glow rising behind the row; under reduce motion it shows whole at once", QHReducedMotion::Instant, anchoredRow},
    };
    return table;
}

} // namespace

class tst_SettingsMotion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motion_data() { addRows(rows()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = check(rows().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_SettingsMotion)
#include "tst_SettingsMotion.moc"
