// Every screen a user reaches in the composed application, walked under the changes the
// application publishes in a user's day. On each page and settings pane of the real main window
// (the whole service root, offscreen), on the meetings routes beyond the home (a folder, a
// finished and a live meeting's page on each of their tabs, the questions page), on the meeting
// notepad while it records (over the null sink of scripts/test-env), on the scratchpad's note
// window, on each card of the floating widget (held open: the clock behind the countdowns a user
// sees stands still here) and on each onboarding step of a first run's window, the keyboard focus
// goes to each
// control that takes it in turn (in a window that takes no focus, as the widget's, each button is
// pressed without it), each button is held pressed, each popover opened and the
// pointer rests on each control that shows its hover and on the rows of each painted list, and
// meanwhile every change the services announce is published: each signal "…Changed" without
// arguments of every service object on the running root (found on it, not listed here), and the
// changes made through the real services (a task ticked elsewhere, a status message; while a
// meeting records: a transcript line arriving, a pause and resume, a note written). The
// sentinel over what the user holds (tests/support/sentinel) must see nothing; a planted view
// that remakes its button on one of those publishes must fail the walk, on every screen.
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/MeetingsWiring.h"
#include "app/ScratchpadWiring.h"
#include "app/SettingsWiring.h"
#include "ai/EnhancementService.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/EventWait.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "dictation/recovery/DictationRecoveryCenter.h"
#include "insertion/context/WritingContextPreferences.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingTaskChanges.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/notes/MeetingUserNote.h"
#include "meetings/store/MeetingStore.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/onboarding/flow/OnboardingFlow.h"
#include "ui/onboarding/flow/OnboardingStep.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "ui/scratchpad/windows/ScratchpadWindowController.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"
#include "sentinel/Sentinel.h"
#include "shell/DictationState.h"
#include "shell/InteractiveTourController.h"
#include "shell/MainWindowRequests.h"
#include "speech/models/LocalModelStore.h"
#include "ui/onboarding/announcements/AnnouncementCenter.h"
#include "ui/design/controls/QHPopoverToggle.h"
#include "ui/main/settings/SettingsModalView.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/meetings/home/MeetingPageDestination.h"
#include "ui/meetings/home/MeetingsRoutes.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "ui/meetings/notepad/MeetingNotepadPanel.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/FloatingWidgetState.h"
#include "ui/widget/model/WidgetNotification.h"
#include "ui/widget/views/WidgetCardContent.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include "../audio/PulseTestSupport.h"
#include "../meetings/document/DocumentFixture.h"
#include "../meetings/processing/ProcessingFixture.h"

#include <QAccessible>
#include <QLoggingCategory>

#include <QAbstractButton>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace qh;

namespace qh::walk_test {

// A view that remakes its button whenever the publish it listens to comes.
class Remaking final : public QWidget {
    Q_OBJECT
public:
    // A button that takes no focus is reached by the pointer's rest alone.
    Remaking(QObject *sender, const QMetaMethod &signal, Qt::FocusPolicy focus, QWidget *parent)
        : QWidget(parent), m_layout(new QVBoxLayout(this)), m_focus(focus)
    {
        remake();
        connect(sender, signal, this, metaObject()->method(metaObject()->indexOfSlot("remake()")));
    }
public Q_SLOTS:
    void remake()
    {
        delete m_button;
        m_button = new QPushButton(QStringLiteral("Planted"), this);
        m_button->setFocusPolicy(m_focus);
        m_layout->addWidget(m_button);
        m_button->show();
    }

private:
    QVBoxLayout *m_layout;
    Qt::FocusPolicy m_focus;
    QPushButton *m_button = nullptr;
};

} // namespace qh::walk_test

namespace {

// One change the application announces: a service object and its signal.
struct Publish {
    QPointer<QObject> sender;
    QMetaMethod signal;
    QString name() const { return QStringLiteral("%1::%2").arg(QLatin1String(sender->metaObject()->className()), QLatin1String(signal.name())); }
};

// Every signal "…Changed" without arguments that a service of ours declares, on the objects of
// the running root.
QList<Publish> publishesOf(QObject *root)
{
    QList<Publish> publishes;
    QList<QObject *> objects = root->findChildren<QObject *>();
    objects.prepend(root);
    for (QObject *object : std::as_const(objects)) {
        if (object->isWidgetType())
            continue;
        for (const QMetaObject *type = object->metaObject(); type && qstrncmp(type->className(), "qh::", 4) == 0;
             type = type->superClass()) {
            for (int i = type->methodOffset(); i < type->methodCount(); ++i) {
                const QMetaMethod method = type->method(i);
                if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0
                    && method.name().endsWith("Changed") && method.access() == QMetaMethod::Public)
                    publishes.append({object, method});
            }
        }
    }
    return publishes;
}

void flush()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Whether the pointer resting on `w` shows something (the sentinel's own reading of a hover).
bool showsHover(const QWidget *w)
{
    if (w->testAttribute(Qt::WA_Hover) || qobject_cast<const QAbstractButton *>(w))
        return true;
    for (const QObject *child : w->children())
        if (child->inherits("qh::QHHoverTracker") || child->inherits("qh::QHHoverFill"))
            return true;
    return false;
}

// The rows a list paints itself: accessible children that are no widget of their own.
QList<QRect> paintedRows(QWidget *list, int most)
{
    QList<QRect> rows;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
    if (!iface || iface->object() != list)
        return rows;
    const int count = iface->childCount();
    for (int i = 0; i < count && rows.size() < most; ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (!child || (child->object() && child->object()->isWidgetType()))
            continue;
        const QRect global = child->rect();
        const QRect local(list->mapFromGlobal(global.topLeft()), global.size());
        if (!global.isEmpty() && list->rect().contains(local.center()))
            rows << local;
    }
    return rows;
}

// Whether a view on `path` is one the sentinel counts as a known fault of this test (met here).
bool isKnownFault(const QString &path)
{
    const QStringList met = sentinel::knownFaultsMet();
    return std::any_of(met.begin(), met.end(), [&](const QString &line) {
        return path.split(QLatin1Char('/')).contains(line.section(QLatin1Char(' '), 0, 0));
    });
}

// Where `w` sits: the classes from its window down to it.
QString pathOf(const QWidget *w)
{
    QStringList classes;
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (qstrncmp(w->metaObject()->className(), "qh::", 4) == 0 || classes.isEmpty())
            classes.prepend(QLatin1String(w->metaObject()->className()));
    return classes.join(QLatin1Char('/'));
}

} // namespace

class tst_ScreenWalkComposition : public QObject {
    Q_OBJECT

    // A screen of the walk: how it is opened (the window that shows it, none when this
    // application does not show it), and how it is put away once walked.
    struct Screen {
        QString name;
        std::function<QWidget *()> open;
        std::function<void()> close = [] {};
    };

    QTemporaryDir m_home;
    // The clock of every countdown a user sees (the widget's cards, the toasts): it stands still,
    // so what it would close stays while the walk is on it.
    ManualClock m_bootClock{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<SettingsWiring> m_settings;
    std::unique_ptr<MainWindow> m_window;
    // A second main window over defaults of its own that never finished onboarding: its steps.
    std::unique_ptr<AppDefaults> m_firstRunDefaults;
    std::unique_ptr<MainWindow> m_firstRun;
    // The window the walk is on now.
    QPointer<QWidget> m_walked;
    QList<Publish> m_publishes;
    // Changes made through the real services, beside the signals published by hand.
    QList<std::pair<QString, std::function<void()>>> m_drivers;
    QUuid m_meeting;
    QUuid m_folder;
    // The meeting recorded now (none before the first live screen), its lines and note so far.
    QUuid m_live;
    int m_liveLines = 0;
    int m_livePauses = 0;
    // A meeting's first lines and pauses, the walk's bound (each pause starts new track files).
    static constexpr int maxLiveLines = 24;
    static constexpr int maxLivePauses = 4;
    std::optional<QUuid> m_liveNote;
    // The controls a publish remade, on which screen.
    QStringList m_remade;
    int m_controls = 0;
    int m_presses = 0;
    int m_hovers = 0;
    int m_popovers = 0;
    QStringList m_screens;

    MainWindowView &view() const { return *m_window->content(); }
    MeetingFeature *feature() const { return m_services->meetingsWiring() ? m_services->meetingsWiring()->feature() : nullptr; }
    MeetingsRoutes *routes() const { return qobject_cast<MeetingsRoutes *>(view().page()); }
    MeetingCoordinator *coordinator() const { return feature()->coordinator(); }
    MeetingNotepadFeature *notepad() const { return m_services->meetingsWiring()->notepadFeature(); }
    bool records() const
    {
        return feature() && (coordinator()->state() == MeetingCoordinator::State::Recording || coordinator()->state() == MeetingCoordinator::State::Paused);
    }

    // A meeting recorded by hand, as the tray's "Take Notes" starts one: the null sink's silence,
    // its lines written by the walk's driver as the transcription queue writes them.
    bool record()
    {
        if (!records()) {
            QCoro::waitFor(m_services->meetings()->coordinator()->startManually());
            if (!processEventsUntil([&] { return coordinator()->state() == MeetingCoordinator::State::Recording && coordinator()->snapshot(); },
                                    20000))
                return false;
            m_live = coordinator()->snapshot()->id;
            m_liveLines = 0;
            m_livePauses = 0;
            m_liveNote.reset();
        }
        return true;
    }

    void stopRecording()
    {
        if (records())
            QCoro::waitFor(m_services->meetings()->coordinator()->stopByUser());
        (void)processEventsUntil([&] { return coordinator()->state() == MeetingCoordinator::State::Idle; }, 20000);
    }

    void publishAll()
    {
        for (const Publish &publish : std::as_const(m_publishes))
            if (publish.sender)
                publish.signal.invoke(publish.sender, Qt::DirectConnection);
        for (const auto &driver : std::as_const(m_drivers))
            driver.second();
        flush();
    }

    // Opening a screen is the user's own navigation: what showed before goes with it.
    QWidget *open(const std::function<QWidget *()> &show)
    {
        const sentinel::Allowance allow("the walk moves from one screen to the next");
        if (m_walked)
            m_walked->setFocus();
        QCursor::setPos(QPoint(-1000, -1000));
        QWidget *shown = show();
        // A window of its own is walked alone on the screen: the pointer over it is over it.
        if (shown && shown != m_window.get())
            m_window->hide();
        // A window that came up meanwhile (the notepad a recording brings) is not the one walked.
        if (shown && takesFocus(shown) && (shown != m_walked.data() || !shown->isActiveWindow())) {
            shown->activateWindow();
            (void)QTest::qWaitForWindowActive(shown);
        }
        m_walked = shown ? shown : m_walked.data();
        flush();
        QCoreApplication::processEvents();
        flush();
        return shown;
    }

    static bool takesFocus(const QWidget *window) { return !window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus); }

    void close(const Screen &screen)
    {
        const sentinel::Allowance allow("the walk puts the screen away");
        QCursor::setPos(QPoint(-1000, -1000));
        screen.close();
        flush();
        m_walked = m_window.get();
        m_window->show();
        m_window->activateWindow();
        (void)QTest::qWaitForWindowActive(m_window.get());
        flush();
    }

    // The pointer at rest on `pos` of `w` (under it, its hover shown) while everything publishes.
    void restOn(QPointer<QWidget> w, QPoint pos)
    {
        // Covered there by a child of its own or another view: the one on top is rested on.
        if (QApplication::widgetAt(w->mapToGlobal(pos)) != w)
            return;
        QTest::mouseMove(w, pos);
        if (!processEventsUntil([&] { return !w || w->underMouse(); }, 500) || !w)
            return;
        ++m_hovers;
        publishAll();
    }

    // Each control of the shown window that takes the keyboard, focused in turn; each button held
    // pressed; each popover opened; the pointer resting on each control that shows its hover and
    // on the first rows of each painted list: every publish meanwhile.
    void walkShown(const QString &screen) { walkShown(screen, m_walked); }
    // Over the views of `root` alone (of the window the walk is on).
    void walkShown(const QString &screen, QWidget *root)
    {
        m_screens << screen;
        // The controls shown now and those a publish brings, each once (a view that remakes its
        // controls at every publish would bring new ones for ever: the walk stops at three times
        // the first count).
        QSet<QWidget *> visited;
        const auto next = [&]() -> QPointer<QWidget> {
            for (QWidget *w : root->findChildren<QWidget *>())
                if (!visited.contains(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
                    && w->window() == m_walked.data())
                    return w;
            return nullptr;
        };
        // A window that never takes the keyboard (the widget's): its buttons are pressed alone.
        const bool focused = takesFocus(m_walked);
        int budget = -1;
        for (QPointer<QWidget> control = next(); control; control = next()) {
            visited.insert(control);
            if (budget < 0)
                budget = 3 * int(root->findChildren<QWidget *>().size());
            if (--budget == 0)
                break;
            if (focused) {
                control->setFocus(Qt::TabFocusReason);
                if (QApplication::focusWidget() != control)
                    continue;
                ++m_controls;
            } else if (!qobject_cast<QAbstractButton *>(control.data())) {
                continue;
            }
            const QString where = pathOf(control);
            if (focused)
                publishAll();
            // Remade though nothing it shows changed: the focus may have been handed to its
            // successor, but a press or the pointer's hover on it would have gone with it.
            if (!control) {
                const QString remade = QStringLiteral("%1: %2").arg(screen, where);
                if (!m_remade.contains(remade) && !isKnownFault(where))
                    m_remade << remade;
                continue;
            }
            if (auto *button = qobject_cast<QAbstractButton *>(control.data()); button && button->isVisible()) {
                ++m_presses;
                QTest::mousePress(button, Qt::LeftButton);
                publishAll();
                // Let go away from it: no click.
                if (control)
                    QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(-500, -500));
            }
        }
        // Held weakly: a publish may take a toggle away with its view.
        QList<QPointer<QHPopoverToggle>> toggles;
        for (QHPopoverToggle *toggle : root->findChildren<QHPopoverToggle *>())
            toggles << toggle;
        for (const QPointer<QHPopoverToggle> &held : std::as_const(toggles)) {
            QHPopoverToggle *toggle = held.data();
            auto *owner = toggle ? qobject_cast<QWidget *>(toggle->parent()) : nullptr;
            if (!owner || !owner->isVisible() || toggle->isPresented())
                continue;
            toggle->setPresented(true);
            if (!toggle->isPresented())
                continue;
            ++m_popovers;
            publishAll();
            const sentinel::Allowance allow("the walk closes the popover it opened");
            if (held)
                held->setPresented(false);
            flush();
        }
        // The pointer's rest: the focus stays where the walk left it, away from what it rests on.
        m_walked->setFocus();
        QSet<QWidget *> rested;
        QList<QPointer<QWidget>> shown;
        for (QWidget *w : root->findChildren<QWidget *>())
            shown << w;
        for (const QPointer<QWidget> &held : std::as_const(shown)) {
            QWidget *w = held.data();
            if (!w || rested.contains(w) || !w->isVisible() || w->window() != m_walked.data() || !w->isEnabled())
                continue;
            rested.insert(w);
            if (showsHover(w) && !w->rect().isEmpty())
                restOn(held, w->rect().center());
            if (held)
                for (const QRect &row : paintedRows(held, 3))
                    if (held)
                        restOn(held, row.center());
        }
        QCursor::setPos(QPoint(-1000, -1000));
        flush();
    }

    // The main window when it shows what was asked for.
    QWidget *mainIf(bool shown) const { return shown ? m_window.get() : nullptr; }

    // The floating widget's cards, each shown as the widget's own notice: every card a dictation's
    // outcome brings (each kind of outcome the shell names, with what its buttons act on) and the
    // hidden hour's Undo.
    QList<Screen> widgetCards()
    {
        QList<Screen> screens;
        widget::FloatingWidgetManager *widget = m_services->floatingWidget();
        if (!widget)
            return screens;
        using Kind = InsertionFeedback::Kind;
        std::vector<WidgetNotification> cards;
        for (int raw = int(Kind::RecordingError); raw <= int(Kind::InstantIntroduction); ++raw) {
            InsertionFeedback outcome = InsertionFeedback::of(Kind(raw));
            outcome.message = QStringLiteral("The speech model could not be loaded.");
            outcome.recordingId = QUuid::createUuid();
            outcome.eventId = QUuid::createUuid();
            outcome.term = QStringLiteral("Okonkwo");
            outcome.code = QStringLiteral("de");
            outcome.milestoneValue = 10000;
            if (const std::optional<WidgetNotification> card = WidgetNotification::fromFeedback(outcome))
                cards.push_back(*card);
        }
        cards.push_back(WidgetNotification::hiddenForAnHour());
        for (std::size_t i = 0; i < cards.size(); ++i) {
            const WidgetNotification card = cards[i];
            screens.append({QStringLiteral("widget card %1").arg(i),
                            [widget, card]() -> QWidget * {
                                widget->showLocalNotice(card);
                                QWidget *panel = widget->panel();
                                const auto shown = [&] {
                                    auto *content = panel ? panel->findChild<WidgetCardContent *>() : nullptr;
                                    return content && content->isVisible() && panel->isVisible();
                                };
                                return processEventsUntil(shown, 10000) ? panel : nullptr;
                            },
                            [widget] {
                                widget->clearLocalNotice();
                                widget->refreshVisibility(QStringLiteral("the walk put the card away"));
                            }});
        }
        return screens;
    }

    // The meetings routes beyond the home, on the library's data.
    QList<Screen> meetingsScreens()
    {
        QList<Screen> screens;
        MeetingsNavigator *navigator = feature() ? feature()->navigator() : nullptr;
        if (!navigator)
            return screens;
        const auto onMeetings = [this] {
            view().setSelectedPage(SidebarPage::Meetings);
            return routes() != nullptr;
        };
        screens.append({QStringLiteral("folder"), [=, this] {
                            if (!onMeetings())
                                return mainIf(false);
                            navigator->open(MeetingsNavigator::Route::folder(m_folder));
                            return mainIf(processEventsUntil([&] { return routes()->shownPage() == routes()->homePage(); }, 10000));
                        }});
        const std::pair<MeetingPageTab, const char *> tabs[] = {{MeetingPageTab::Summary, "meeting, Summary"},
                                                                 {MeetingPageTab::Tasks, "meeting, Tasks"},
                                                                 {MeetingPageTab::Thoughts, "meeting, My Notes"},
                                                                 {MeetingPageTab::Transcript, "meeting, Transcript"}};
        for (const auto &[tab, name] : tabs) {
            const MeetingPageTab routed = tab;
            screens.append({QString::fromLatin1(name), [=, this] {
                                if (!onMeetings())
                                    return mainIf(false);
                                feature()->openMeeting(m_meeting);
                                navigator->open(MeetingsNavigator::Route::meeting(m_meeting, routed));
                                return mainIf(processEventsUntil(
                                    [&] {
                                        MeetingPageDestination *destination = routes()->destination();
                                        return destination && routes()->shownPage() == destination && destination->page()
                                            && destination->document() && destination->document()->hasLoaded();
                                    },
                                    30000));
                            }});
        }
        screens.append({QStringLiteral("questions"), [=, this] {
                            if (!onMeetings())
                                return mainIf(false);
                            navigator->open(MeetingsNavigator::Route::ask());
                            return mainIf(routes()->shownPage() && routes()->shownPage() != routes()->homePage());
                        }});
        screens.append({QStringLiteral("meetings home again"), [=, this] {
                            if (!onMeetings())
                                return mainIf(false);
                            navigator->goHome();
                            return mainIf(true);
                        }});
        return screens;
    }

    // A live meeting's page on each of its tabs, and the notepad beside it; the notepad's screen
    // ends the recording when it is put away.
    QList<Screen> liveScreens()
    {
        QList<Screen> screens;
        MeetingsNavigator *navigator = feature() ? feature()->navigator() : nullptr;
        if (!navigator)
            return screens;
        const std::pair<MeetingPageTab, const char *> tabs[] = {{MeetingPageTab::Summary, "live meeting, Summary"},
                                                                 {MeetingPageTab::Tasks, "live meeting, Tasks"},
                                                                 {MeetingPageTab::Thoughts, "live meeting, My Notes"},
                                                                 {MeetingPageTab::Transcript, "live meeting, Transcript"}};
        for (const auto &[tab, name] : tabs) {
            const MeetingPageTab routed = tab;
            screens.append({QString::fromLatin1(name), [=, this] {
                                view().setSelectedPage(SidebarPage::Meetings);
                                if (!routes() || !record())
                                    return mainIf(false);
                                feature()->openMeeting(m_live);
                                navigator->open(MeetingsNavigator::Route::meeting(m_live, routed));
                                return mainIf(processEventsUntil(
                                    [&] {
                                        MeetingPageDestination *destination = routes()->destination();
                                        return destination && routes()->shownPage() == destination && destination->page()
                                            && destination->document() && destination->document()->id() == m_live
                                            && destination->document()->hasLoaded();
                                    },
                                    30000));
                            }});
        }
        screens.append({QStringLiteral("notepad"),
                        [this]() -> QWidget * {
                            if (!record())
                                return nullptr;
                            notepad()->panel()->show(false);
                            QWidget *window = notepad()->panel()->window();
                            return processEventsUntil([&] { return window && window->isVisible() && notepad()->container(); }, 10000) ? window : nullptr;
                        },
                        [this] {
                            if (QWidget *window = notepad()->panel()->window())
                                window->hide();
                            stopRecording();
                        }});
        return screens;
    }

    // The scratchpad's floating note window, as its shortcut brings it.
    Screen scratchpadWindow()
    {
        ScratchpadWindowManager *windows = m_services->scratchpadWiring() ? m_services->scratchpadWiring()->windows() : nullptr;
        return {QStringLiteral("scratchpad window"),
                [windows]() -> QWidget * {
                    if (!windows)
                        return nullptr;
                    windows->showWindows(std::nullopt);
                    const auto panel = [windows]() -> QWidget * {
                        const QList<ScratchpadWindowController *> shown = windows->windows();
                        return shown.isEmpty() || !shown.last()->panel().isVisible() ? nullptr : &shown.last()->panel();
                    };
                    return processEventsUntil([&] { return panel() != nullptr; }, 10000) ? panel() : nullptr;
                },
                [windows] {
                    if (windows)
                        windows->hideWindows();
                }};
    }

    // Each step of onboarding, on a window of a first run (every step the stored values name).
    QList<Screen> onboardingScreens()
    {
        QList<Screen> screens;
        for (qint64 raw = 0; raw < 32; ++raw) {
            const std::optional<OnboardingStep> step = onboardingStepFromRaw(raw);
            if (!step)
                continue;
            const OnboardingStep shown = *step;
            screens.append({QStringLiteral("onboarding %1").arg(raw),
                            [this, shown]() -> QWidget * {
                                MainWindow *window = firstRun();
                                OnboardingFlow *flow = window->findChild<OnboardingFlow *>();
                                if (!flow || !window->showsOnboarding())
                                    return nullptr;
                                flow->goTo(shown, true);
                                window->show();
                                return processEventsUntil([&] { return flow->step() == shown && window->isVisible(); }, 10000) ? window : nullptr;
                            },
                            [this] {
                                if (m_firstRun)
                                    m_firstRun->hide();
                            }});
        }
        return screens;
    }

    // The window of a first run, made when the walk reaches it: the same services, defaults of
    // its own in which onboarding never finished.
    MainWindow *firstRun()
    {
        if (!m_firstRun) {
            m_firstRunDefaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("first-run.conf")),
                                                               QStringLiteral("org.quillhaven.Tests"));
            m_firstRun = std::make_unique<MainWindow>(*m_firstRunDefaults, nullptr, m_services->announcementCenter());
            m_firstRun->setSettingsWiring(m_settings.get());
            m_firstRun->setServices(m_services.get());
            m_firstRun->resize(MainWindow::defaultSize);
        }
        return m_firstRun.get();
    }

    // Every screen in its groups: the pages of the sidebar, the meetings routes, a live meeting's
    // page and notepad, every settings pane, the scratchpad's window and the widget's cards, the
    // onboarding steps. A group is walked alone (a row of its own, in a share of its own when CI
    // runs the walk in shares), so that no one run holds the whole walk.
    QList<std::pair<QString, QList<Screen>>> screenGroups()
    {
        QList<Screen> pages;
        for (int page = int(SidebarPage::Home); page <= int(SidebarPage::Scratchpad); ++page)
            pages.append({QStringLiteral("page %1").arg(page), [this, page] {
                              view().setSelectedPage(SidebarPage(page));
                              return mainIf(view().selectedPage() == SidebarPage(page));
                          }});
        QList<Screen> settings;
        for (int tab = int(SettingsTab::General); tab <= int(SettingsTab::DataPrivacy); ++tab)
            settings.append({QStringLiteral("settings %1").arg(tab), [this, tab] {
                                 view().openGeneralSettings();
                                 if (SettingsModalView *modal = view().settingsModal())
                                     modal->setSelectedTab(SettingsTab(tab));
                                 return mainIf(view().settingsModal() != nullptr);
                             },
                             [this] { view().dismissModal(); }});
        QList<Screen> floating{scratchpadWindow()};
        floating += widgetCards();
        return {{QStringLiteral("sidebar pages"), pages},
                {QStringLiteral("meetings"), meetingsScreens()},
                {QStringLiteral("live meeting"), liveScreens()},
                {QStringLiteral("settings"), settings},
                {QStringLiteral("floating windows"), floating},
                {QStringLiteral("onboarding"), onboardingScreens()}};
    }

    QList<Screen> everyScreen()
    {
        QList<Screen> screens;
        for (const auto &group : screenGroups())
            screens += group.second;
        return screens;
    }

    // Whether the n-th row of a function is this run's: every one but in a share of a CI run
    // (QUILLHAVEN_TEST_SHARE=k/n), where rows go to the shares in turn.
    static bool isThisShares(int row)
    {
        const QStringList share = qEnvironmentVariable("QUILLHAVEN_TEST_SHARE").split(QLatin1Char('/'));
        if (share.size() != 2)
            return true;
        bool indexRead = false, countRead = false;
        const int index = share.at(0).toInt(&indexRead);
        const int count = share.at(1).toInt(&countRead);
        // A share that cannot be read would quietly run no row, or all of them.
        if (!indexRead || !countRead || count < 1 || index < 1 || index > count)
            qFatal("QUILLHAVEN_TEST_SHARE=\"%s\" is not \"index/count\"", qPrintable(qEnvironmentVariable("QUILLHAVEN_TEST_SHARE")));
        return row % count == index - 1;
    }

    // A row for each group of screens this run walks.
    void addGroupRows()
    {
        QTest::addColumn<int>("group");
        const auto groups = screenGroups();
        for (int i = 0; i < groups.size(); ++i)
            if (isThisShares(i))
                QTest::newRow(qPrintable(groups[i].first)) << i;
    }

    void walkScreens(const QList<Screen> &screens)
    {
        for (const Screen &screen : screens) {
            if (!open(screen.open))
                continue; // a screen this application does not show
            walkShown(screen.name);
            close(screen);
        }
    }

    // A stored meeting as a recording leaves it (its record, transcript, notes with action items
    // and the user's own note), written before the application starts.
    void storeMeeting()
    {
        const QString root = QDir(AppDirectories::applicationSupport()).filePath(QStringLiteral("Meetings"));
        QVERIFY(QDir().mkpath(root));
        MeetingStore store(root, SystemClock::monotonic());
        MeetingRecord record = test::readyRecord(QStringLiteral("Roadmap review"));
        record.durationSeconds = 40;
        m_meeting = record.id;
        MeetingUserNote note;
        note.id = QUuid::createUuid();
        note.at = 12;
        note.text = QStringLiteral("Ask about the budget");
        store.sync([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
            (void)s.writeFile(test::transcriptJson({{QStringLiteral("S0"), QStringLiteral("The budget is late")},
                                                    {QStringLiteral("S1"), QStringLiteral("Which budget, travel?")},
                                                    {QStringLiteral("S1"), QStringLiteral("I send the deck on Friday")}}),
                              QStringLiteral("transcript.json"), record.id);
            (void)s.writeFile(test::aiNotes(QStringLiteral("g1"), {QStringLiteral("Send the deck"), QStringLiteral("Book the room")}),
                              QStringLiteral("notes.json"), record.id);
            (void)s.writeFile(MeetingUserNote::listToJson({note}), MeetingUserNote::fileName, record.id);
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QH_REQUIRE_PULSE();
        // A recording's audio logs each buffer: the walk's own counts are what it reports.
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.*.debug=false\nquillhaven.*.info=false"));
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        storeMeeting();
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        m_defaults->setValue(InteractiveTourController::appTourVersionKey, 1);
        m_defaults->setValue(InteractiveTourController::meetingsTourVersionKey, 1);
        AppPlatform platform;
        platform.bootClock = &m_bootClock;
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        // Rows on the lists: dictations, words and replacements a user has.
        for (int i = 0; i < 3; ++i) {
            HistoryTranscript t;
            t.id = QUuid::createUuid();
            t.rawText = QStringLiteral("A dictation about the quarterly plan, number %1").arg(i);
            t.capturedAt = QDateTime::currentDateTime().addSecs(-600 * (i + 1));
            t.audioDuration = 3;
            (void)m_services->historyStore()->add(t);
        }
        m_services->dictionaryStore()->addWords(QStringLiteral("Quillhaven, Marguerite, Okonkwo"));
        m_services->dictionaryStore()->addReplacement(QStringLiteral("my address"), QStringLiteral("12 Example Street"), true);
        // The meeting in the library, its tasks indexed, and a folder that holds it.
        QVERIFY(feature());
        // Meetings record here: a language the transcription pack does not cover needs no
        // download first.
        m_services->enhancementService()->setSelectedLanguages({QStringLiteral("tr")});
        m_services->meetings()->start();
        QVERIFY(processEventsUntil([&] { return feature()->setup()->models().kind == MeetingsSetup::Models::Kind::Ready; }, 20000));
        MeetingsLibrary *library = feature()->library();
        QCoro::waitFor(library->refresh());
        QVERIFY(processEventsUntil([&] { return library->hasIndexed() && !library->tasks(m_meeting).empty(); }, 30000));
        MeetingFolderLibrary *folders = feature()->folders();
        const auto created = folders->store().sync([](MeetingFolderStore &s) { return s.createFolder(QStringLiteral("Planning"), {}, {}); });
        QVERIFY(created);
        m_folder = created->id;
        (void)folders->store().sync([&](MeetingFolderStore &s) { return s.setMeeting(m_meeting, m_folder, true); });
        QCoro::waitFor(folders->load());

        m_settings = std::make_unique<SettingsWiring>(*m_services, nullptr, [] {});
        m_window = std::make_unique<MainWindow>(*m_defaults, nullptr, m_services->announcementCenter());
        m_window->setSettingsWiring(m_settings.get());
        m_window->setToastCenter(m_services->toasts());
        m_window->setServices(m_services.get());
        m_window->resize(MainWindow::defaultSize);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QVERIFY(m_window->content());
        QCoreApplication::processEvents();
        view().dismissModal();
        // The service root and the stores it hands the pages (held apart from its children).
        for (QObject *root : std::initializer_list<QObject *>{
                 m_services.get(), m_services->historyStore(), m_services->dictionaryStore(), m_services->localModelStore(),
                 m_services->recoveryCenter(), m_services->announcementCenter(), m_services->dictationController(),
                 m_services->writingContextPreferences(), m_settings.get()})
            if (root)
                m_publishes += publishesOf(root);
        QVERIFY2(m_publishes.size() > 10, qPrintable(QString::number(m_publishes.size())));
        // Through the real services: the meeting's first task ticked and unticked elsewhere (the
        // library writes it and publishes its tasks), and a status message on the toasts.
        m_drivers.append({QStringLiteral("a task ticked elsewhere"), [this] {
                              MeetingsLibrary *library = feature()->library();
                              std::vector<library::TaskItem> tasks = library->tasks(m_meeting);
                              if (tasks.empty())
                                  return;
                              tasks.resize(1);
                              const bool done = tasks.front().isDone;
                              QCoro::waitFor(library->apply(MeetingTaskChange::done(!done), tasks));
                          }});
        m_drivers.append({QStringLiteral("a status message"), [this] {
                              ToastCenter::Toast toast;
                              toast.kind = ToastCenter::Toast::Kind::info;
                              toast.message = QStringLiteral("Copied");
                              m_services->toasts()->show(std::move(toast), std::chrono::seconds(3));
                          }});
        // While a meeting records: a line of its transcript arrives (written to its segment log
        // as the transcription queue writes it, read at the live transcript's next poll), it is
        // paused and resumed elsewhere (the widget's pill, the tray), and a note is written.
        m_drivers.append({QStringLiteral("a transcript line arriving"), [this] {
                              if (!records() || m_liveLines >= maxLiveLines)
                                  return;
                              const int64_t start = 48000 * (1 + 4 * m_liveLines);
                              const MeetingSegmentRecord line = test::doneRecord(
                                  MeetingTrack::Microphone, 1, start, start + 96000, QStringLiteral("We ship the draft on line %1").arg(++m_liveLines));
                              QFile log(QDir(feature()->store()->meetingFolder(m_live)).filePath(MeetingSegmentRecord::fileName));
                              if (const auto encoded = line.encodeLine(); encoded && log.open(QIODevice::Append))
                                  log.write(*encoded);
                              log.close();
                              m_bootClock.advance(MeetingLiveTranscript::kPollInterval);
                          }});
        m_drivers.append({QStringLiteral("a pause and resume"), [this] {
                              if (coordinator()->state() != MeetingCoordinator::State::Recording || m_livePauses >= maxLivePauses)
                                  return;
                              ++m_livePauses;
                              QCoro::waitFor(coordinator()->pause());
                              flush();
                              QCoro::waitFor(coordinator()->resume());
                          }});
        m_drivers.append({QStringLiteral("a note written"), [this] {
                              MeetingNotepad *pad = notepad()->notepad();
                              if (!records() || pad->meetingID() != m_live || pad->lines().empty())
                                  return;
                              const auto held = std::find_if(pad->lines().begin(), pad->lines().end(),
                                                             [&](const MeetingNotepad::Line &l) { return m_liveNote && l.id == *m_liveNote; });
                              if (held == pad->lines().end())
                                  m_liveNote = pad->insertLine(pad->lines().back().id);
                              if (m_liveNote)
                                  (void)pad->setText(QStringLiteral("Ask about the budget, %1").arg(m_liveLines), *m_liveNote);
                          }});
    }

    void cleanupTestCase()
    {
        stopRecording();
        m_firstRun.reset();
        m_firstRunDefaults.reset();
        m_window.reset();
        m_settings.reset();
        m_services.reset();
        m_defaults.reset();
    }

    // The walk itself: the sentinel reports what goes (known faults still to mend are counted).
    void everyScreenKeepsWhatTheUserHolds_data() { addGroupRows(); }
    void everyScreenKeepsWhatTheUserHolds()
    {
        QFETCH(int, group);
        const auto [groupName, screens] = screenGroups().at(group);
        m_screens.clear();
        m_remade.clear();
        const std::tuple before{m_controls, m_presses, m_hovers, m_popovers};
        sentinel::Capture capture;
        walkScreens(screens);
        const int controls = m_controls - std::get<0>(before);
        const int presses = m_presses - std::get<1>(before);
        const int hovers = m_hovers - std::get<2>(before);
        const int popovers = m_popovers - std::get<3>(before);
        qInfo("walked %d screens (%s): %d controls focused, %d held pressed, %d hovers, %d popovers opened, under %d publishes "
              "and %d changes through the services",
              int(m_screens.size()), qPrintable(m_screens.join(QStringLiteral(", "))), controls, presses, hovers, popovers,
              int(m_publishes.size()), int(m_drivers.size()));
        QStringList names;
        for (const Publish &publish : std::as_const(m_publishes))
            names << publish.name();
        for (const auto &driver : std::as_const(m_drivers))
            names << driver.first;
        qInfo("publishes: %s", qPrintable(names.join(QStringLiteral(", "))));
        // One line for each fault however many controls and publishes met it.
        QStringList faults;
        for (const sentinel::Fault &fault : capture.faults())
            if (!faults.contains(fault.text()))
                faults << fault.text();
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults:\n").arg(faults.size()) + faults.join(QLatin1Char('\n'))));
        QVERIFY2(m_remade.isEmpty(), qPrintable(QStringLiteral("remade by a publish:\n") + m_remade.join(QLatin1Char('\n'))));
        // Each group is walked for real: the pointer rests on its views, and the keyboard or a
        // press holds its controls.
        QVERIFY(hovers > 0);
        QVERIFY(controls + presses > 0);
        if (groupName == QLatin1String("live meeting")) {
            // The live screens saw a recording's lines come, read back from its log.
            QCOMPARE(m_liveLines, maxLiveLines);
            QCOMPARE(m_livePauses, maxLivePauses);
            QVERIFY(!feature()->liveTranscript()->lines().empty());
        }
        // Each screen opened and was walked.
        QCOMPARE(m_screens.size(), screens.size());
    }

    // A change of look while a screen shows reaches every text on it: a widget whose palette
    // holds a token's ink resolved for the other look (dark text left on the dark look's surfaces,
    // light text on the light one's) cannot be read. The look changes through the user's setting;
    // each look's stale inks on the shown screen are appended to `stale`, and the widgets read
    // counted in `read`.
    void readInksInEachLook(const QString &screen, QStringList &stale, int &read)
    {
        // A token's ink in the look it was not resolved for: its value there, where the two looks differ.
        const auto staleInks = [](QHAppearance look) {
            const QHAppearance other = isDark(look) ? QHAppearance::light : QHAppearance::dark;
            QSet<QRgb> out;
            for (const QHColorValue *token : QHColor::all())
                if (token->resolve(other) != token->resolve(look))
                    out.insert(token->resolve(other).rgba());
            return out;
        };
        const auto staleIn = [&](QWidget *w) {
            const QHAppearance look = AppAppearanceAnchor::appearanceOf(w);
            const QSet<QRgb> others = staleInks(look);
            QStringList found;
            for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
                const QColor ink = w->palette().color(QPalette::Active, role);
                const bool unreadable = isDark(look) ? ink.lightnessF() < 0.4 : ink.lightnessF() > 0.6;
                if (ink.alpha() > 0 && unreadable && others.contains(ink.rgba()))
                    found << ink.name();
            }
            return found;
        };
        for (const char *choice : {"dark", "light"}) {
            m_defaults->setValue(QString::fromLatin1(AppAppearances::settingKey), QString::fromLatin1(choice));
            flush();
            QWidget *window = m_walked->window();
            QList<QWidget *> widgets = window->findChildren<QWidget *>();
            widgets.prepend(window);
            for (QWidget *w : std::as_const(widgets)) {
                if (!w->testAttribute(Qt::WA_SetPalette) || !w->isVisibleTo(window))
                    continue;
                ++read;
                if (staleIn(w).isEmpty())
                    continue;
                // Drawn first: a view may take its ink for the look as it paints.
                (void)w->grab();
                flush();
                for (const QString &ink : staleIn(w))
                    stale << QStringLiteral("%1: %2 %3 \"%4\" keeps %5 in the %6 look")
                                 .arg(screen, QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->accessibleName(),
                                      ink, QString::fromLatin1(choice));
            }
        }
        m_defaults->remove(QString::fromLatin1(AppAppearances::settingKey));
        flush();
    }

    void everyScreenFollowsAChangeOfLook_data() { addGroupRows(); }
    void everyScreenFollowsAChangeOfLook()
    {
        QFETCH(int, group);
        QStringList stale;
        int read = 0;
        const QList<Screen> screens = screenGroups().at(group).second;
        for (const Screen &screen : screens) {
            if (!open(screen.open))
                continue;
            readInksInEachLook(screen.name, stale, read);
            close(screen);
        }
        stale.removeDuplicates();
        qInfo("%d widgets with a palette of their own read in both looks", read);
        QVERIFY(read > 0);
        QVERIFY2(stale.isEmpty(), qPrintable(stale.join(QLatin1Char('\n'))));
    }

    // The check sees a text whose ink was resolved once, when it was made.
    void aTextLeftInItsFirstLookFailsTheCheck()
    {
        if (!isThisShares(0))
            QSKIP("the first share checks the check");
        QVERIFY(open([this] {
            view().setSelectedPage(SidebarPage::Home);
            return mainIf(view().selectedPage() == SidebarPage::Home);
        }));
        auto *planted = new QLabel(QStringLiteral("Resolved once"), view().page());
        planted->setObjectName(QStringLiteral("planted"));
        QPalette palette = planted->palette();
        palette.setColor(QPalette::WindowText, QHColor::foreground.resolve(QHAppearance::light));
        planted->setPalette(palette);
        planted->show();
        QStringList stale;
        int read = 0;
        readInksInEachLook(QStringLiteral("home"), stale, read);
        delete planted;
        QCOMPARE(stale.size(), 1);
        QVERIFY2(stale.first().contains(QLatin1String("planted")) && stale.first().contains(QLatin1String("dark look")),
                 qPrintable(stale.first()));
    }

    // The walk sees a view that remakes its button on one of the publishes it makes, on every
    // screen: through the focus and the press, and through the pointer's rest alone.
    void aPlantedViewFailsTheWalk_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<bool>("hover");
        const QList<Screen> screens = everyScreen();
        for (int i = 0; i < screens.size(); ++i)
            for (const bool hover : {false, true})
                if (isThisShares(0))
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(screens[i].name, hover ? QStringLiteral("hover") : QStringLiteral("focus"))))
                    << i << hover;
    }
    void aPlantedViewFailsTheWalk()
    {
        // In the first share: later shares walked other screens before, and their focus rows
        // then find the planted view held by the pointer alone.
        if (!isThisShares(0))
            QSKIP("the first share checks the walk");
        QFETCH(int, screen);
        QFETCH(bool, hover);
        const Screen shown = everyScreen().at(screen);
        if (!open(shown.open))
            QSKIP("this window does not show the screen");
        // Over the page or the settings card that shows, or in the window of its own.
        QWidget *page = m_walked != m_window.get()                                          ? m_walked.data()
            : view().settingsModal() && view().settingsModal()->isVisible() ? view().settingsModal()->pane()
                                                                            : view().page();
        QVERIFY(page);
        // A publish of the screen's own where it has one: a recording's lines, a card's countdown.
        const QString own = shown.name.startsWith(QLatin1String("live meeting")) || shown.name == QLatin1String("notepad")
            ? QStringLiteral("qh::MeetingLiveTranscript::linesChanged")
            : shown.name.startsWith(QLatin1String("widget card")) ? QStringLiteral("qh::widget::FloatingWidgetState::localTimelineChanged")
                                                                  : QString();
        const auto ownPublish = std::find_if(m_publishes.cbegin(), m_publishes.cend(), [&](const Publish &p) { return p.sender && p.name() == own; });
        QVERIFY2(own.isEmpty() || ownPublish != m_publishes.cend(), qPrintable(own));
        const Publish publish = own.isEmpty() ? m_publishes.constLast() : *ownPublish;
        QPointer<walk_test::Remaking> planted =
            new walk_test::Remaking(publish.sender, publish.signal, hover ? Qt::NoFocus : Qt::StrongFocus, page);
        // In a window that takes no focus its button is held by a press alone.
        const bool byFocus = takesFocus(page->window());
        planted->setGeometry(0, 0, 120, 40);
        planted->show();
        planted->raise();
        // The walk over the planted view alone, under its one publish: the screen's own views are
        // the walk's above. Its counts stay those of the walk of every screen.
        const QList<Publish> all = std::exchange(m_publishes, {publish});
        const auto drivers = std::exchange(m_drivers, {});
        const std::tuple counts{m_screens, m_controls, m_presses, m_hovers, m_popovers};
        sentinel::Capture capture;
        walkShown(shown.name, planted);
        std::tie(m_screens, m_controls, m_presses, m_hovers, m_popovers) = counts;
        m_publishes = all;
        m_drivers = drivers;
        delete planted;
        bool found = false;
        for (const sentinel::Fault &fault : capture.faults())
            found = found
                || (fault.view == QLatin1String("qh::walk_test::Remaking") && fault.route.contains(QLatin1String(publish.signal.name()))
                    && fault.held.contains(hover                          ? QLatin1String("hover")
                                           : byFocus ? QLatin1String("keyboard focus")
                                                     : QLatin1String("a press")));
        QVERIFY2(found, qPrintable(capture.texts()));
        close(shown);
    }
};

QTEST_MAIN(tst_ScreenWalkComposition)
#include "tst_ScreenWalkComposition.moc"
