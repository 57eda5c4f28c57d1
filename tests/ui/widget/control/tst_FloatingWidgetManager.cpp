/*
 * Drives a FloatingWidgetManager through its visibility, settings, placement, notice, meeting and
 * menu rules, with fakes in place of the desktop, the dictation side and the meeting side. A
 * manager test builds a Fixture, changes an input, and reads the outcome from the reason carried
 * by visibilityRefreshed, from the manager's state object, and from the panel or the fake
 * platform. Countdowns run on a manual clock and end when a test advances it; fades run in real
 * time and are awaited. Published phases and meeting data reach the manager on a later event-loop
 * turn, hence the QTRY macros after a publish. The fixture has to outlive its manager, which holds
 * raw pointers to the clock, the controller and the defaults.
 */
#include "doubles/FixedMeetingCoordinator.h"
#include "doubles/FixedMeetingNotepad.h"
#include "shell/DictationActivity.h"
#include "core/AppDefaults.h"
#include "ui/widget/control/FloatingWidgetDrag.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/WidgetInteraction.h"
#include "ui/widget/control/WidgetMeetingPorts.h"
#include "ui/design/overlays/QHMenuWindow.h"
#include "ui/design/tokens/QHMotion.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPropertyAnimation>
#include <QAccessible>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <mutex>

using namespace qh;
using namespace qh::widget;
using Edge = qh::widget::WidgetEdge;
using namespace std::chrono_literals;

namespace {

// The dictation side reduced to a phase: both notices and the feedback timeline stay empty, so
// whatever notice a test sees comes from the manager or from the meeting side.
class FakeController final : public DictationStatePublisher {
public:
    DictationPhase phaseValue = DictationPhase::Idle;
    DeliveryState phaseDelivery;
    DictationPhase phase() const override { return phaseValue; }
    DeliveryState deliveryState() const override { return phaseDelivery; }
    std::optional<RecordingNotice> recordingNotice() const override { return std::nullopt; }
    std::optional<RecordingNotice> processingNotice() const override { return std::nullopt; }
    std::optional<NoticeTimeline> feedbackTimeline() const override { return std::nullopt; }
    void publish(DictationPhase p)
    {
        // Stored before the signal goes out, so a receiver that calls phase() from its slot
        // already reads the new value.
        phaseValue = p;
        Q_EMIT phasePublished(p);
    }
};

// Records what the manager asks of the window system.
class FakePlatform final : public FloatingWidgetPlatform {
public:
    // Set before make(), it decides whether the panel is built translucent. Flipped later, it is
    // not announced by itself: the test has to call compositorChanged as well.
    bool compositor = true;
    // Changing this notifies nobody; the manager learns of it by asking through
    // isMouseButtonHeld().
    bool buttonHeld = false;
    int configured = 0;
    // Starts as one pixel, not empty, so that an empty list found later proves the manager sent
    // one. Empty is a meaningful result here: it lets clicks fall through the whole panel.
    std::vector<QRect> inputShape{QRect(0, 0, 1, 1)};
    // Empty stands for an uncut window, and is also the value before anything was sent;
    // boundingCalls tells the two apart.
    std::vector<QRect> boundingShape;
    void configurePanel(QWidget *) override { ++configured; }
    void setInputShape(QWidget *, const std::vector<QRect> &rects) override { inputShape = rects; }
    void setBoundingShape(QWidget *, const std::vector<QRect> &rects) override
    {
        boundingShape = rects;
        ++boundingCalls;
    }
    // Counts calls even when the shape sent is the same as before, which lets a test prove that a
    // repeated notification sends nothing.
    int boundingCalls = 0;
    // Holds the manager's callback so a test can fire it by hand. It stays empty until a manager
    // has registered, so calling it earlier would throw std::bad_function_call.
    std::function<void()> compositorChanged;
    void watchCompositor(std::function<void()> changed) override { compositorChanged = std::move(changed); }
    // The argument is the reason for the change. The manager acts on its text: it appears again in
    // the settled placement's reason, and it decides whether an open menu closes.
    std::function<void(const QString &)> desktopChanged;
    void watchDesktop(std::function<void(const QString &)> changed) override { desktopChanged = std::move(changed); }
    bool hasCompositor() const override { return compositor; }
    bool reduce = false;
    bool reduceMotion() const override { return reduce; }
    bool isMouseButtonHeld() const override { return buttonHeld; }
    QPixmap grabDisplay(QScreen *) const override
    {
        QPixmap p(8, 8);
        // A new QPixmap has undefined pixels until it is filled, so the fill makes the grab the
        // same on each run.
        p.fill(Qt::blue);
        return p;
    }
    // A dock along the bottom of `screen`, `thickness` tall, that reserves its room.
    void addDock(const QRect &screen, int thickness)
    {
        FloatingWidgetWindowServerWindowSnapshot dock;
        dock.ownerName = QStringLiteral("Dock");
        // QRect::bottom() is the last row inside the rectangle, so the edge is one further. On a
        // screen 1080 tall starting at 0, a dock of 60 starts at 1079 + 1 - 60 = 1020 and covers
        // rows 1020 to 1079.
        dock.bounds = QRectF(screen.left(), screen.bottom() + 1 - thickness, screen.width(), thickness);
        dock.isOnscreen = true;
        ReservedStrut strut;
        strut.bottom = thickness;
        // The strut spans the full width of the screen in inclusive pixel columns, so right() is
        // used as it is, without the + 1 that the bounds needed.
        strut.bottomStartX = screen.left();
        strut.bottomEndX = screen.right();
        dock.strut = strut;
        // Replaces the whole window list, so the dock is then the one window on screen and a
        // second call would drop the first dock.
        m_windows.set({dock});
    }
    // Hands out a reference to a member, good for as long as the platform lives; the manager's
    // shared pointer keeps it alive.
    const FloatingWidgetWindowServerProvider &windowServer() const override { return m_windows; }

private:
    // The chrome check reads the list off the main thread.
    class Windows final : public FloatingWidgetWindowServerProvider {
    public:
        void set(std::vector<FloatingWidgetWindowServerWindowSnapshot> windows)
        {
            // Excludes a reader on the other thread while the list is swapped; without it that
            // reader could copy a vector that is being replaced.
            const std::lock_guard lock(m_mutex);
            m_list = std::move(windows);
        }
        // Returns a copy. The copy is finished before the guard releases the mutex, so the caller
        // can walk its list while the test sets another.
        std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> onScreenWindows() const override
        {
            const std::lock_guard lock(m_mutex);
            return m_list;
        }

    private:
        // Mutable because onScreenWindows() is const and still has to lock.
        mutable std::mutex m_mutex;
        std::vector<FloatingWidgetWindowServerWindowSnapshot> m_list;
    };
    Windows m_windows;
};

// Member order matters: the defaults take their path from dir, so dir is built first and, as
// members go in reverse, removed last. A new fixture has a new directory, so no test sees settings
// stored by another.
struct Fixture {
    QTemporaryDir dir;
    // The domain matches the one given to the manager in make(), so a test can read back what the
    // manager wrote by asking for the same name.
    AppDefaults defaults{dir.filePath(QStringLiteral("defaults.json")), QStringLiteral("test")};
    ManualClock clock;
    FakeController controller;
    // Shared with the manager, so the test keeps its own handle for flipping the fake's switches
    // and firing its callbacks.
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();

    // Stored settings and the compositor flag have to be in place before this call: the manager
    // reads them while it is built, and if the rules allow it the panel is already visible on
    // return.
    std::unique_ptr<FloatingWidgetManager> make(WidgetOnboardingPresence onboarding = WidgetOnboardingPresence::completed)
    {
        FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.onboarding = onboarding;
        deps.defaults = &defaults;
        deps.domain = QStringLiteral("test");
        deps.clock = &clock;
        deps.platform = platform;
        return std::make_unique<FloatingWidgetManager>(std::move(deps));
    }
};

} // namespace

// Qt Test runs the slot ending in _data first and then calls the slot of the same name once for
// each row. Slots share no members, so they can be run singly or in another order.
class tst_FloatingWidgetManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows named "X over Y" set a showing and a hiding input together to pin down which wins. Read
    // as a ranking: a drag beats hidden onboarding, practice beats a paused app and the
    // always-show setting, a meeting beats a paused app, and a paused app beats a local notice,
    // which in turn beats the hidden hour and the setting.
    void visibilityDecision_data()
    {
        QTest::addColumn<WidgetVisibilityInputs>("inputs");
        QTest::addColumn<bool>("shown");
        using P = WidgetOnboardingPresence;
        // Starts from default inputs and applies just the row's change, so a row states only what
        // differs. The time is fixed at 10,000 s, and the hiddenUntil values are to be read
        // against it.
        const auto in = [](auto change) {
            WidgetVisibilityInputs i;
            i.now = 10'000s;
            change(i);
            return i;
        };
        QTest::newRow("nothing stored") << in([](auto &) {}) << true;
        QTest::newRow("always show off") << in([](auto &i) { i.alwaysShow = false; }) << false;
        QTest::newRow("dictation over always show off") << in([](auto &i) { i.alwaysShow = false; i.dictationActive = true; }) << true;
        QTest::newRow("drag over onboarding hidden") << in([](auto &i) { i.onboarding = P::hidden; i.dragging = true; }) << true;
        QTest::newRow("onboarding hidden") << in([](auto &i) { i.onboarding = P::hidden; }) << false;
        QTest::newRow("practice over always show off") << in([](auto &i) { i.onboarding = P::practice; i.alwaysShow = false; }) << true;
        QTest::newRow("practice over a paused app") << in([](auto &i) { i.onboarding = P::practice; i.frontmostPaused = true; }) << true;
        QTest::newRow("paused app") << in([](auto &i) { i.frontmostPaused = true; }) << false;
        // A meeting gets through a paused app, while the local notice in the next row does not;
        // swapping those two checks in the decision would fail one of these rows.
        QTest::newRow("meeting over a paused app") << in([](auto &i) { i.frontmostPaused = true; i.meeting = true; }) << true;
        QTest::newRow("local notice over a paused app") << in([](auto &i) { i.frontmostPaused = true; i.localNotice = true; }) << false;
        QTest::newRow("local notice over always show off") << in([](auto &i) { i.alwaysShow = false; i.localNotice = true; }) << true;
        QTest::newRow("hidden hour running") << in([](auto &i) { i.hiddenUntil = 10'001s; }) << false;
        // The end itself counts as over: at 10,000 s a widget hidden until 10,000 s shows again,
        // while the row above, with one second left, stays hidden.
        QTest::newRow("hidden hour reached") << in([](auto &i) { i.hiddenUntil = 10'000s; }) << true;
        QTest::newRow("meeting in the hidden hour") << in([](auto &i) { i.hiddenUntil = 20'000s; i.meeting = true; }) << true;
        QTest::newRow("local notice in the hidden hour") << in([](auto &i) { i.hiddenUntil = 20'000s; i.localNotice = true; }) << true;
        QTest::newRow("always show off in the hidden hour") << in([](auto &i) { i.hiddenUntil = 1s; i.alwaysShow = false; }) << false;
    }
    void visibilityDecision()
    {
        QFETCH(WidgetVisibilityInputs, inputs);
        QFETCH(bool, shown);
        QCOMPARE(decideWidgetVisibility(inputs), shown);
    }

    void hiddenHourEndsAcrossASleep()
    {
        Fixture f;
        auto manager = f.make();
        QVERIFY(manager->shouldShowWidget());
        manager->setHiddenUntil(f.clock.now() + 3600s);
        // Uses the same reason text as a real dismissal. The reason is a label for the signal; the
        // decision comes from the inputs, here the hour just set.
        manager->refreshVisibility(QStringLiteral("widget notice dismissed"));
        QVERIFY(!manager->shouldShowWidget());
        f.clock.advance(1800s);
        QVERIFY(!manager->shouldShowWidget());
        // The boot clock keeps counting while the machine sleeps; the wake re-evaluates.
        QSignalSpy refreshed(manager.get(), &FloatingWidgetManager::visibilityRefreshed);
        // In total 1800 s + 7200 s = 9000 s have now gone by, well past the 3600 s that were set.
        f.clock.advance(2h); // asleep
        manager->handleWake();
        // Reads the last refresh rather than the first, so the check holds even if passing the end
        // of the hour caused a refresh of its own.
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("wake"));
        // The signal's second argument is the decision reached by that pass: true for shown.
        QVERIFY(refreshed.last().at(1).toBool());
        QTRY_VERIFY(manager->panel()->isVisible());
    }

    // An invalid QVariant means that the key is left out of the store altogether. An edge text
    // that is not recognised falls back to the bottom edge, and the visibility stored beside it is
    // still honoured.
    void settingsAreReadOnceAndWrittenOnChange_data()
    {
        QTest::addColumn<QVariant>("storedEdge");
        QTest::addColumn<QVariant>("storedVisible");
        QTest::addColumn<Edge>("edge");
        QTest::addColumn<bool>("visible");
        QTest::newRow("nothing stored") << QVariant() << QVariant() << Edge::Bottom << true;
        QTest::newRow("left") << QVariant(QStringLiteral("left")) << QVariant(true) << Edge::Left << true;
        QTest::newRow("unknown text") << QVariant(QStringLiteral("top")) << QVariant(false) << Edge::Bottom << false;
    }
    void settingsAreReadOnceAndWrittenOnChange()
    {
        QFETCH(QVariant, storedEdge);
        QFETCH(QVariant, storedVisible);
        QFETCH(Edge, edge);
        QFETCH(bool, visible);
        Fixture f;
        // Writing only valid values keeps "absent" distinct from "stored but empty", so the
        // manager's own defaults are what the first row tests.
        if (storedEdge.isValid())
            f.defaults.setValue(FloatingWidgetManager::edgeKey, storedEdge);
        if (storedVisible.isValid())
            f.defaults.setValue(FloatingWidgetManager::showAtAllTimesKey, storedVisible);
        auto manager = f.make();
        QCOMPARE(manager->edge(), edge);
        // Two enums are called WidgetEdge: the one in qh::widget, which the manager takes and
        // stores, and the one in qh, which the state uses. toModelEdge converts between them.
        QCOMPARE(manager->state().edge(), toModelEdge(edge));
        QCOMPARE(manager->isWidgetVisible(), visible);
        QCOMPARE(manager->panel()->isVisible(), visible);
        // Setting the same value writes nothing and re-evaluates nothing.
        QSignalSpy refreshed(manager.get(), &FloatingWidgetManager::visibilityRefreshed);
        manager->setWidgetVisible(visible);
        manager->setEdge(edge);
        QCOMPARE(refreshed.count(), 0);
        // Reading must not write back. An absent edge stays absent, and an unknown "top" stays
        // "top" even though the manager works with Bottom and was just asked to set Bottom.
        QCOMPARE(f.defaults.storedString(FloatingWidgetManager::edgeKey, QStringLiteral("test")),
                 storedEdge.isValid() ? std::optional(storedEdge.toString()) : std::nullopt);
        // No row starts at Right, so this is a real change in all of them; the same goes for the
        // negated visibility below.
        manager->setEdge(Edge::Right);
        QCOMPARE(f.defaults.storedString(FloatingWidgetManager::edgeKey, QStringLiteral("test")), QStringLiteral("right"));
        QCOMPARE(manager->state().edge(), qh::WidgetEdge::right);
        manager->setWidgetVisible(!visible);
        QCOMPARE(f.defaults.storedBool(FloatingWidgetManager::showAtAllTimesKey, QStringLiteral("test")), !visible);
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("always show toggled"));
    }

    void dictationShowsTheWidgetAndEndsTheDrag()
    {
        Fixture f;
        f.defaults.setValue(FloatingWidgetManager::showAtAllTimesKey, false);
        auto manager = f.make();
        QVERIFY(!manager->panel()->isVisible());
        QSignalSpy refreshed(manager.get(), &FloatingWidgetManager::visibilityRefreshed);
        f.controller.publish(DictationPhase::Recording);
        // Counting before the panel is checked matters: the refresh comes on a later turn of the
        // event loop, and the panel is shown by it.
        QTRY_COMPARE(refreshed.count(), 1);
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("dictation shown"));
        QVERIFY(manager->panel()->isVisible());
        // Further changes while active re-evaluate nothing.
        f.controller.publish(DictationPhase::Transcribing);
        // An absence cannot be awaited, so the loop runs briefly to let an unwanted refresh arrive
        // before the count is compared.
        QTest::qWait(20);
        QCOMPARE(refreshed.count(), 1);
        // Idle after the activity's processing hold.
        f.controller.publish(DictationPhase::Idle);
        // Idle alone does not end the activity; the clock has to pass the whole settle delay
        // first.
        f.clock.advance(DictationActivity::settleDelay);
        QTRY_COMPARE(refreshed.count(), 2);
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("dictation ended"));
        // The refresh has already happened, but the panel fades out in real time, so its hiding is
        // awaited separately.
        QTRY_VERIFY(!manager->panel()->isVisible());
    }

    // A visibility pass, and the placement pass inside it, are intervals for the performance tools.
    void passesAreMarked()
    {
        Fixture f;
        f.defaults.setValue(FloatingWidgetManager::showAtAllTimesKey, false);
        // Built before the message handler is installed, so the passes made during construction
        // are not collected.
        auto manager = f.make();
        // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture the
        // list. A static pointer can be used without a capture.
        static QStringList *marks = nullptr;
        QStringList seen;
        marks = &seen;
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.core.signposts.debug=true"));
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            // Keeps the widget's marks and cuts them before the id, which leaves texts such as
            // begin name="Widget visibility" that can be compared with fixed strings.
            if (marks && text.contains(QLatin1String("name=\"Widget")))
                marks->append(text.left(text.indexOf(QLatin1String(" id="))));
        });
        QSignalSpy refreshed(manager.get(), &FloatingWidgetManager::visibilityRefreshed);
        f.controller.publish(DictationPhase::Recording);
        QTRY_COMPARE(refreshed.count(), 1);
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        marks = nullptr;
        const QStringList nested{QStringLiteral("begin name=\"Widget visibility\""), QStringLiteral("begin name=\"Widget placement\""),
                                 QStringLiteral("end name=\"Widget placement\""), QStringLiteral("end name=\"Widget visibility\"")};
        // Joining both lists turns the check into a search for four neighbouring marks: placement
        // must begin and end inside visibility with no other widget mark between them. Marks
        // before or after that run are allowed.
        QVERIFY2(seen.join(u'|').contains(nested.join(u'|')), qPrintable(seen.join(u'|')));
    }

    // A burst of desktop changes gives a pass for each and one settled pass 250 ms after the
    // last: what the desktop reports only after its change (here a dock that comes up late) is
    // caught by that pass, and by none of the earlier changes' own, which the later ones cancel.
    void aBurstOfChangesSettlesOnce()
    {
        Fixture f;
        auto manager = f.make();
        QWidget *panel = manager->panel();
        QTRY_VERIFY(panel->isVisible());
        const QRect screen = panel->screen()->geometry();
        const int bottom = panel->geometry().bottom();
        // With no dock in the window list the panel sits on the very last row of the screen; this
        // is the baseline for the shift checked at the end.
        QCOMPARE(bottom, screen.bottom());
        QSignalSpy placed(manager.get(), &FloatingWidgetManager::placementApplied);
        for (int i = 0; i < 3; ++i) {
            // Changes come at 0, 100 and 200 ms. Their settled passes would be due at 250, 350 and
            // 450 ms, and each later change cancels the pending one.
            if (i > 0)
                f.clock.advance(100ms);
            f.platform->desktopChanged(QStringLiteral("presentation options changed"));
        }
        // Added after the three immediate passes, so none of them could have seen it; only a later
        // pass can move the panel.
        f.platform->addDock(screen, 60);
        // Brings the time to 449 ms, past the 250 and 350 ms at which the cancelled passes would
        // have run. The panel being still in place shows that they did not.
        f.clock.advance(FloatingWidgetManager::settleDelay - 1ms);
        QCoreApplication::processEvents();
        QCOMPARE(panel->geometry().bottom(), bottom);
        // The spy has been watching since before the burst, so this also shows that the immediate
        // passes, which had nothing to move, did not report a placement.
        QVERIFY(placed.isEmpty());
        f.clock.advance(1ms);
        QCOMPARE(placed.size(), 1);
        QCOMPARE(placed.first().at(0).toString(), QStringLiteral("presentation options changed settled"));
        // Both values are inclusive rows, so they differ by exactly the dock's thickness. On a
        // screen 1080 tall the panel's last row goes from 1079 to 1019, right above a dock that
        // starts at 1020.
        QCOMPARE(panel->geometry().bottom(), screen.bottom() - 60);
    }

    void panelNeverTakesTheFocus()
    {
        Fixture f;
        auto manager = f.make();
        FloatingWidgetPanel *panel = manager->panel();
        // The last flag keeps clicks from giving the window focus, and WA_ShowWithoutActivating,
        // checked below, keeps showing it from activating it. One does not replace the other.
        const Qt::WindowFlags wanted = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
        // Masked with the wanted flags, so the window may carry further flags but must not lack
        // one of these.
        QCOMPARE(panel->windowFlags() & wanted, wanted);
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(panel->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(f.platform->configured, 1);
        // The panel is much larger than the pill drawn in it, which is why an input shape is
        // needed: without one its transparent part would swallow clicks meant for the windows
        // below.
        QCOMPARE(panel->size(), QSize(460, 164));
        QVERIFY(panel->isVisible());
        QVERIFY(!panel->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), nullptr);
        // The placeholder pill is the one hit region and the input shape.
        QCOMPARE(manager->state().hitRegions().size(), std::size_t(1));
        const QRectF pill = WidgetPlaceholderView::pillRect(qh::WidgetEdge::bottom);
        // The region has to contain the pill, not equal it, so a margin around the pill is
        // allowed.
        QVERIFY(manager->state().hitRegions().front().contains(pill));
        QCOMPARE(f.platform->inputShape, WidgetMouseTransparency::shapeOf(manager->state().hitRegions()));
        QVERIFY(f.platform->boundingShape.empty()); // translucent: no bounding shape
    }

    // Hiding fades the panel out on the ease-out curve, or hides it at once under reduce motion;
    // a show that comes during the fade keeps the panel, at full opacity, once the fade is over.
    void hidingFadesUnlessShownAgain_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("showAgain");
        QTest::addColumn<bool>("hiddenAtOnce");
        QTest::addColumn<bool>("shownAtEnd");
        QTest::newRow("fades out") << false << false << false << false;
        QTest::newRow("reduce motion") << true << false << true << false;
        QTest::newRow("shown again mid-fade") << false << true << false << true;
    }
    void hidingFadesUnlessShownAgain()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, showAgain);
        QFETCH(bool, hiddenAtOnce);
        QFETCH(bool, shownAtEnd);
        Fixture f;
        f.platform->reduce = reduceMotion;
        auto manager = f.make();
        FloatingWidgetPanel *panel = manager->panel();
        QVERIFY(panel->isVisible());
        manager->setWidgetVisible(false);
        // Checked before the event loop runs again: with reduce motion the panel must already be
        // hidden here, and otherwise it must still be visible with its fade pending.
        QCOMPARE(!panel->isVisible(), hiddenAtOnce);
        if (!hiddenAtOnce) {
            // The fade is found as a child of the panel. The manager has to keep it parented there
            // and remove it when done, since its absence is what the test waits for later.
            auto *fade = panel->findChild<QPropertyAnimation *>();
            QVERIFY(fade);
            // Three inner points are compared with a tolerance, because both curves meet at 0 and
            // 1 anyway and the two implementations need not agree to the last digit.
            for (double x : {0.25, 0.5, 0.75})
                QVERIFY(std::abs(fade->easingCurve().valueForProgress(x) - QHMotion::easeOut.valueAt(x)) < 0.01);
        }
        // No events were processed since the hide, so the fade cannot have finished and this show
        // is sure to fall within it.
        if (showAgain)
            manager->setWidgetVisible(true);
        // However the fade ended, it is gone before anything is judged.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->findChild<QPropertyAnimation *>(), 5000);
        QCoreApplication::processEvents();
        QCOMPARE(panel->isVisible(), shownAtEnd);
        // Full opacity is expected for a hidden panel too; left at the fade's end value, the next
        // show would bring up an invisible window.
        QCOMPARE(panel->windowOpacity(), 1.0);
    }

    // Without a compositor the panel cannot be see-through and would stand as a solid 460 by 164
    // block, so the window itself is cut to the same regions that take the mouse.
    void withoutCompositorTheWindowIsCutToThePill()
    {
        Fixture f;
        f.platform->compositor = false;
        auto manager = f.make();
        QVERIFY(!manager->panel()->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(f.platform->boundingShape, WidgetMouseTransparency::shapeOf(manager->state().hitRegions()));
        manager->setEdge(Edge::Left);
        // The cut has to follow the pill on an edge change; an old shape would clip the pill at
        // its new place.
        QCOMPARE(f.platform->boundingShape, WidgetMouseTransparency::shapeOf(manager->state().hitRegions()));
        QVERIFY(manager->state().hitRegions().front().left() < 20); // the pill moved to the left side
    }

    // The compositor coming and going: a translucent panel is cut to the pill while none runs
    // and made whole again when one returns; an opaque panel (no alpha channel) keeps its shape.
    void compositorComingAndGoing()
    {
        {
            Fixture f;
            auto manager = f.make();
            QVERIFY(manager->panel()->testAttribute(Qt::WA_TranslucentBackground));
            QVERIFY(f.platform->compositorChanged);
            // Taken as a baseline because building the manager may already have made calls; only
            // the difference counts.
            const int before = f.platform->boundingCalls;
            f.platform->compositor = false;
            f.platform->compositorChanged();
            QCOMPARE(f.platform->boundingShape, WidgetMouseTransparency::shapeOf(manager->state().hitRegions()));
            QVERIFY(!f.platform->boundingShape.empty());
            f.platform->compositor = true;
            f.platform->compositorChanged();
            QVERIFY(f.platform->boundingShape.empty()); // whole again
            // One call for the loss and one for the return. The repeated notification below must
            // leave the count here.
            QCOMPARE(f.platform->boundingCalls, before + 2);
            f.platform->compositorChanged(); // no news: nothing sent
            QCOMPARE(f.platform->boundingCalls, before + 2);
        }
        {
            Fixture f;
            f.platform->compositor = false;
            auto manager = f.make();
            QVERIFY(!manager->panel()->testAttribute(Qt::WA_TranslucentBackground));
            // Whether a window has an alpha channel is settled when it is created, so a compositor
            // that starts later cannot make this panel see-through, and lifting the cut would bare
            // its opaque background.
            const std::vector<QRect> shape = f.platform->boundingShape;
            QVERIFY(!shape.empty());
            f.platform->compositor = true;
            f.platform->compositorChanged();
            QCOMPARE(f.platform->boundingShape, shape);
        }
    }

    // The local notice: 6 s on the boot clock, held while the pointer rests on it, and a full
    // 6 s again once it leaves; a new notice replaces the old one and its countdown.
    void localNoticeCountdown()
    {
        Fixture f;
        f.defaults.setValue(FloatingWidgetManager::showAtAllTimesKey, false);
        auto manager = f.make();
        auto &state = manager->state();
        QSignalSpy refreshed(manager.get(), &FloatingWidgetManager::visibilityRefreshed);
        WidgetNotification first = WidgetNotification::hiddenForAnHour();
        // Given an id of its own so that it differs from the notice that replaces it, which comes
        // from the same factory.
        first.id = QStringLiteral("first");
        manager->showLocalNotice(first);
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("widget notice"));
        QVERIFY(manager->panel()->isVisible());
        QCOMPARE(state.localTimeline()->duration, 6.0);
        const qint64 epoch = state.localTimeline()->epoch;
        // Replaced: the old dismissal never fires, the epoch grows by one.
        f.clock.advance(4s);
        manager->showLocalNotice(WidgetNotification::hiddenForAnHour());
        QCOMPARE(state.localTimeline()->epoch, epoch + 1);
        // Six seconds after the first notice appeared, when its dismissal would have been due. The
        // replacement came at 4 s and is due at 10 s.
        f.clock.advance(2s);
        QVERIFY(state.localNotice());
        // Held at 2 s of 6: a third, frozen; a second hold changes nothing.
        state.holdLocalNotice();
        state.holdLocalNotice();
        // The replacement has shown for 2 s of its 6 s. The second hold came at the same moment
        // and must not alter the frozen value.
        QCOMPARE(*state.localTimeline()->pausedProgress, 1.0 / 3.0);
        // Longer than the 4 s that were left, so a dismissal that had kept running would have
        // removed the notice.
        f.clock.advance(10s);
        QVERIFY(state.localNotice());
        // Leaving starts the whole 6 s over; leaving twice restarts once.
        state.restartLocalNotice();
        state.restartLocalNotice();
        // Two more than the first epoch: one for the replacement and one for the restart. A
        // restart that also counted the second call would give three.
        QCOMPARE(state.localTimeline()->epoch, epoch + 2);
        QVERIFY(!state.localTimeline()->pausedProgress);
        // Stops one millisecond short and then takes the last one, which pins the restarted
        // countdown to a full 6 s instead of the 4 s that remained at the hold.
        f.clock.advance(5999ms);
        QVERIFY(state.localNotice());
        f.clock.advance(1ms);
        QVERIFY(!state.localNotice());
        QVERIFY(!state.localTimeline());
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("widget notice dismissed"));
        QTRY_VERIFY(!manager->panel()->isVisible());
        // Leaving without having hovered does nothing; nor does a zero-length timer go wrong.
        state.restartLocalNotice();
        QVERIFY(!state.localNotice());
    }

    // The countdown that starts over when the pointer leaves is the one a second hover freezes:
    // its line stands at the time since the leaving, not since the notice first showed.
    void secondHoverFreezesTheRestartedCountdown()
    {
        Fixture f;
        auto manager = f.make();
        auto &state = manager->state();
        manager->showLocalNotice(WidgetNotification::hiddenForAnHour());
        f.clock.advance(3s);
        state.holdLocalNotice();
        f.clock.advance(20s);
        state.restartLocalNotice();
        // The clock stands at 3 + 20 + 2 = 25 s, with the restart at 23 s. Progress is 2 of 6 s;
        // counting the 3 s before the first hold as well would give 5 of 6.
        f.clock.advance(2s);
        state.holdLocalNotice();
        QCOMPARE(*state.localTimeline()->pausedProgress, 2.0 / 6.0);
        // The timer's start has moved to the restart, so pause minus start is 25 - 23 = 2 s. The
        // state's progress and the manager's timer have to tell the same time.
        QCOMPARE(*manager->localNoticeTimer()->pausedAt - manager->localNoticeTimer()->startedAt, Duration(2s));
    }

    // A starting dictation removes the local notice at once.
    void dictationClearsTheLocalNotice()
    {
        Fixture f;
        auto manager = f.make();
        manager->showLocalNotice(WidgetNotification::hiddenForAnHour());
        f.controller.publish(DictationPhase::Recording);
        QTRY_VERIFY(!manager->state().localNotice());
        // The timer goes with the notice. Left behind, it could dismiss a later notice before its
        // time.
        QVERIFY(!manager->localNoticeTimer());
        f.clock.advance(10s); // the cancelled dismissal does nothing
        QCOMPARE(manager->state().localNotice(), std::nullopt);
    }

    // Hiding for an hour: the notice says so for 6 s, then the widget goes until the hour on the
    // boot clock is over; undone, the notice stays 0.6 s frozen and the widget comes back.
    void hiddenHourAndItsUndo()
    {
        Fixture f;
        auto manager = f.make();
        auto &state = manager->state();
        QSignalSpy refreshed(manager.get(), &FloatingWidgetManager::visibilityRefreshed);
        manager->hideForAnHour();
        QCOMPARE(state.localNotice()->id, QStringLiteral("hidden-for-an-hour"));
        QVERIFY(manager->shouldShowWidget()); // the notice is seen
        f.clock.advance(6s);
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("widget notice dismissed"));
        QVERIFY(!manager->shouldShowWidget());
        // The hour counts from the call and not from the end of the notice: 6 s + 3594 s = 3600 s,
        // stopped here one millisecond early.
        f.clock.advance(3594s - 1ms);
        QVERIFY(!manager->shouldShowWidget());
        f.clock.advance(1ms);
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("hidden hour ended"));
        QVERIFY(manager->shouldShowWidget());
        // Cleared once reached, so the menu can offer hiding again and no past time lingers in
        // later decisions.
        QVERIFY(!manager->hiddenUntil());

        manager->hideForAnHour();
        f.clock.advance(2s);
        // Emptied before the undo so that the count below covers the undo too: lifting the hour
        // refreshes nothing until the notice has closed.
        refreshed.clear();
        state.undoHide();
        QVERIFY(!manager->hiddenUntil());
        QVERIFY(!manager->localNoticeTimer());
        QVERIFY(state.localTimeline()->pausedProgress);
        // No hold or restart in the closing state.
        state.restartLocalNotice();
        f.clock.advance(599ms);
        QVERIFY(state.localNotice());
        QCOMPARE(refreshed.count(), 0);
        f.clock.advance(1ms);
        QVERIFY(!state.localNotice());
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("widget notice dismissed"));
        QVERIFY(manager->shouldShowWidget());
        // Only 2.6 s of the second hour had passed, so this goes beyond its end. An hour not
        // cancelled by the undo would refresh once more.
        f.clock.advance(3600s); // the cancelled hour does nothing more
        QCOMPARE(refreshed.count(), 1);
    }

    // The meeting side mirrored: a notice appearing or going re-evaluates, a replacement does
    // not; the pill follows state and snapshot and publishes nothing unchanged.
    void meetingPresence()
    {
        Fixture f;
        f.defaults.setValue(FloatingWidgetManager::showAtAllTimesKey, false);
        auto manager = f.make();
        auto &state = manager->state();
        FixedMeetingCoordinator meetings;
        FixedMeetingNotepad notepad;
        QList<QUuid> opened;
        // The last argument is called with a meeting's id when its page should open; here it just
        // records the ids.
        manager->bindMeetings(&meetings, &notepad, [&opened](const QUuid &id) { opened << id; });
        QSignalSpy refreshed(manager.get(), &FloatingWidgetManager::visibilityRefreshed);
        using S = WidgetMeetingCoordinator::State;

        // The timeline starts with its epoch, 1 here and 2 for the replacement, and that is how
        // the test recognises which notice has arrived.
        meetings.publishNotice(meetings::MeetingNotice::of(meetings::MeetingNotice::Kind::AutoStarted), NoticeTimeline{1, f.clock.wallNow(), 8, {}});
        QTRY_VERIFY(state.meetingNotice());
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("meeting notice"));
        QVERIFY(manager->panel()->isVisible());
        const int afterAppearing = refreshed.count();
        meetings.publishNotice(meetings::MeetingNotice::of(meetings::MeetingNotice::Kind::HourlyCheckIn), NoticeTimeline{2, f.clock.wallNow(), 8, {}});
        // Waiting for epoch 2 proves that the replacement has been delivered, so the unchanged
        // count after it is not merely a refresh that is still to come.
        QTRY_COMPARE(state.meetingTimeline()->epoch, 2);
        QCOMPARE(refreshed.count(), afterAppearing);
        meetings.publishNotice(std::nullopt, std::nullopt);
        QTRY_VERIFY(!state.meetingNotice());
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("meeting notice"));

        // A snapshot while idle gives no pill; recording without a title shows the app's name.
        meetings.publishRecording(S::idle, WidgetMeetingCoordinator::Snapshot{std::nullopt, QStringLiteral("Jitsi"), false}, 0);
        // Gives a wrongly made pill the chance to appear; checking at once would pass even if one
        // were on its way.
        QTest::qWait(10);
        QVERIFY(!state.meetingPill());
        meetings.publishRecording(S::recording, WidgetMeetingCoordinator::Snapshot{std::nullopt, QStringLiteral("Jitsi"), false}, 12);
        QTRY_VERIFY(state.meetingPill());
        QCOMPARE(state.meetingPill()->title, QStringLiteral("Jitsi"));
        QCOMPARE(state.meetingPill()->words, 12);
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("meeting recording"));
        QSignalSpy pillChanged(&state, &FloatingWidgetState::meetingPillChanged);
        // Publishes exactly the values already shown. The state has to compare before it signals,
        // or its views would redraw on each repeat.
        meetings.publishRecording(S::recording, WidgetMeetingCoordinator::Snapshot{std::nullopt, QStringLiteral("Jitsi"), false}, 12);
        QTest::qWait(10);
        QCOMPARE(pillChanged.count(), 0);
        notepad.setKey(true);
        QTRY_VERIFY(state.meetingPill()->isNotepadInFront);

        // The preview: not while the notepad is in front; shown around its frame; gone with the pill.
        state.previewNotepad(true);
        // The panel may not exist yet, as it can be made on first use, so both no panel and a
        // hidden one count as not shown.
        QVERIFY(!manager->notepadPreview().panel() || manager->notepadPreview().panel()->isHidden());
        notepad.setKey(false);
        state.previewNotepad(true);
        QWidget *preview = manager->notepadPreview().panel();
        QVERIFY(preview && preview->isVisible());
        QCOMPARE(preview->geometry(), notepad.frame.adjusted(-24, -24, 24, 24));
        // The attribute lets mouse events through inside Qt, and the window flag does so at the
        // window system. Both are needed for clicks to reach the notepad's window underneath.
        QVERIFY(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(preview->windowFlags() & Qt::WindowTransparentForInput);
        // The outline is a picture only: a reader finds no element in the preview.
        QAccessibleInterface *previewAccessible = QAccessible::queryAccessibleInterface(preview);
        QVERIFY(previewAccessible);
        QCOMPARE(previewAccessible->childCount(), 0);
        state.previewNotepad(false);
        QVERIFY(preview->isHidden());
        notepad.frame = QRect(700, 0, 580, 1000);
        state.previewNotepad(true);
        QCOMPARE(manager->notepadPreview().panel(), preview); // the same window, moved
        // The frame grows by 24 pixels on all four sides: (700, 0) with 580 by 1000 becomes (676,
        // -24) with 628 by 1048. A negative top is accepted and not moved onto the screen.
        QCOMPARE(preview->geometry(), notepad.frame.adjusted(-24, -24, 24, 24));
        // Idle without a snapshot takes the pill away, and the preview has to go with it even
        // though nobody called previewNotepad(false).
        meetings.publishRecording(S::idle, std::nullopt, 0);
        QTRY_VERIFY(!state.meetingPill());
        QVERIFY(preview->isHidden());

        // Buttons and the menu reach the coordinator on a later turn; "open" opens the page first.
        const QUuid meeting = QUuid::createUuid();
        state.performMeetingAction(meetings::MeetingNoticeAction::forMeeting(meetings::MeetingNoticeAction::Kind::Open, meeting));
        QCOMPARE(opened, QList<QUuid>{meeting});
        // The page has been opened within the call itself, while the coordinator has heard nothing
        // yet: its part is put off to a later turn.
        QVERIFY(meetings.handled.empty());
        QTRY_COMPARE(meetings.handled.size(), std::size_t(1));
        QCOMPARE(meetings.handled.front().kind, meetings::MeetingNoticeAction::Kind::Open);
        state.holdMeetingNotice(true);
        QVERIFY(meetings.heldByPointer);
        // The state is published first because the one menu action serves both ways: paused makes
        // it a resume, and another state such as finishing below makes it a pause.
        meetings.publishRecording(S::paused, WidgetMeetingCoordinator::Snapshot{QStringLiteral("Standup"), {}, false}, 1);
        state.meetingMenuAction(FloatingWidgetState::MeetingMenuAction::pauseOrResume);
        QTRY_COMPARE(meetings.resumes, 1);
        meetings.publishRecording(S::finishing, WidgetMeetingCoordinator::Snapshot{QStringLiteral("Standup"), {}, false}, 1);
        state.meetingMenuAction(FloatingWidgetState::MeetingMenuAction::pauseOrResume);
        QTRY_COMPARE(meetings.pauses, 1);
        state.stopMeeting();
        QTRY_COMPARE(meetings.stops, 1);
        state.showNotepad();
        QCOMPARE(notepad.shows, 1);
    }

    // The level is the louder of the captured tracks, with -160 as the floor and as the answer
    // when there is no session. In the first row the two track values are not handed over at all.
    void meetingLevel_data()
    {
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("systemAudio");
        QTest::addColumn<float>("microphone");
        QTest::addColumn<float>("system");
        QTest::addColumn<float>("level");
        QTest::newRow("no session") << false << true << -10.0f << -5.0f << -160.0f;
        QTest::newRow("louder system track") << true << true << -30.0f << -12.0f << -12.0f;
        QTest::newRow("louder microphone") << true << true << -8.0f << -12.0f << -8.0f;
        // The system track is louder but not captured, so it must not count; taking the plain
        // maximum would give -12.
        QTest::newRow("system not captured") << true << false << -30.0f << -12.0f << -30.0f;
        // The microphone's -200 is raised to the floor of -160, and the system track's -12 is
        // again left out.
        QTest::newRow("microphone below silence") << true << false << -200.0f << -12.0f << -160.0f;
    }
    void meetingLevel()
    {
        QFETCH(bool, session);
        QFETCH(bool, systemAudio);
        QFETCH(float, microphone);
        QFETCH(float, system);
        QFETCH(float, level);
        Fixture f;
        auto manager = f.make();
        FixedMeetingCoordinator meetings;
        FixedMeetingNotepad notepad;
        manager->bindMeetings(&meetings, &notepad, {});
        meetings.publishRecording(WidgetMeetingCoordinator::State::recording,
                                  WidgetMeetingCoordinator::Snapshot{QStringLiteral("Call"), {}, systemAudio}, 0);
        if (session)
            meetings.setSessionLevels(WidgetMeetingCoordinator::Levels{microphone, system});
        // Read without waiting, although the recording was only just published. The level
        // therefore has to come straight from the coordinator and not from the pill's mirrored
        // values, which arrive later.
        QCOMPARE(manager->state().meetingLevel(), level);
    }

    // The context menu at the pointer: hiding offered while shown at all times and not hidden,
    // the meeting rows with a meeting, and "Hide for 1 Hour" doing what it says.
    void contextMenuFromTheManager()
    {
        Fixture f;
        bool copyable = false;
        int copies = 0;
        QHMenuWindow window(f.clock);
        // Built by hand because Fixture::make() sets neither a menu window nor the transcript
        // callbacks. The callbacks capture locals by reference, so those have to be declared
        // before the manager and outlive it.
        auto manager = [&] {
            FloatingWidgetManager::Dependencies deps;
            deps.controller = &f.controller;
            deps.defaults = &f.defaults;
            deps.domain = QStringLiteral("test");
            deps.clock = &f.clock;
            deps.platform = f.platform;
            deps.canCopyLastTranscript = [&copyable] { return copyable; };
            deps.copyLastTranscript = [&copies] { ++copies; };
            deps.menuWindow = &window;
            return std::make_unique<FloatingWidgetManager>(std::move(deps));
        }();
        // Returns a pointer into the list it was given, or null when no action has that id. It is
        // good only while the list lives; with a temporary list, as further down, that is until
        // the end of the full expression.
        const auto find = [](const QList<QHMenuItem> &items, const QString &id) -> const QHMenuItem::Action * {
            for (const QHMenuItem &item : items) {
                // A row is a variant, and get_if gives null for rows that are not actions, so
                // those are skipped.
                if (const auto *a = std::get_if<QHMenuItem::Action>(&item.row); a && a->id == id)
                    return a;
            }
            return nullptr;
        };
        auto items = manager->makeMenuItems();
        QVERIFY(find(items, QStringLiteral("hide"))->isEnabled);
        QVERIFY(!find(items, QStringLiteral("copy"))->isEnabled);
        QVERIFY(find(items, QStringLiteral("notes")));
        copyable = true;
        // The list has to be built again: whether an item is enabled is fixed when it is made, and
        // items already built do not follow a later change.
        items = manager->makeMenuItems();
        find(items, QStringLiteral("copy"))->perform();
        QCOMPARE(copies, 1);
        find(items, QStringLiteral("hide"))->perform();
        QVERIFY(manager->hiddenUntil());
        QVERIFY(!find(manager->makeMenuItems(), QStringLiteral("hide"))->isEnabled); // already hidden
        // Turned off before the hour is undone, so that by the next check the hidden hour is gone
        // and the setting alone can be what disables the item.
        manager->setWidgetVisible(false);
        manager->state().undoHide();
        QVERIFY(!find(manager->makeMenuItems(), QStringLiteral("hide"))->isEnabled); // not shown at all times
        // Shown at all times again, which leaves the dictation as the one reason for the item to
        // be disabled.
        manager->setWidgetVisible(true);
        f.controller.publish(DictationPhase::Recording);
        QTRY_VERIFY(!find(manager->makeMenuItems(), QStringLiteral("hide"))->isEnabled); // dictating

        // Opened through the pill's handler: the menu window has it, the state knows.
        manager->state().interaction.showMenu(QPointF(200, 200));
        QVERIFY(window.isOpen());
        QVERIFY(manager->state().isMenuOpen());
        // Closed on the window's side, not through the manager, to prove that the state is told of
        // it; otherwise it would go on believing that a menu is open.
        window.close();
        QTRY_VERIFY(!manager->state().isMenuOpen());
    }

    // Another window activated or another desktop shown closes the open menu, as a click in
    // another application does: under XWayland a click in a Wayland-native window reaches no
    // grab of ours, and the compositor's activation is what tells of it. A full screen of the
    // active window is neither.
    void desktopChangesCloseTheMenu_data()
    {
        // The reasons are matched as text, so a reworded reason in the platform would stop closing
        // the menu without a compile error.
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("closes");
        QTest::newRow("another window activated") << QStringLiteral("app activation") << true;
        QTest::newRow("another desktop") << QStringLiteral("active space changed") << true;
        QTest::newRow("full screen") << QStringLiteral("presentation options changed") << false;
    }
    void desktopChangesCloseTheMenu()
    {
        QFETCH(QString, reason);
        QFETCH(bool, closes);
        Fixture f;
        QHMenuWindow window(f.clock);
        FloatingWidgetManager::Dependencies deps;
        deps.controller = &f.controller;
        deps.defaults = &f.defaults;
        deps.domain = QStringLiteral("test");
        deps.clock = &f.clock;
        deps.platform = f.platform;
        deps.menuWindow = &window;
        // Declared after the menu window it points to, so it is destroyed first and is not left
        // with a dangling pointer.
        FloatingWidgetManager manager(std::move(deps));
        QVERIFY(f.platform->desktopChanged);
        manager.state().interaction.showMenu(QPointF(200, 200));
        QVERIFY(window.isOpen());
        f.platform->desktopChanged(reason);
        // Checked without waiting: the menu has to close within the callback, and the state has to
        // agree with the window in the same turn.
        QCOMPARE(window.isOpen(), !closes);
        QCOMPARE(manager.state().isMenuOpen(), !closes);
    }

    // Regions that change under a held button wait for its release, which may go to another
    // window and so reach nothing here; the shape still catches up once the button is up.
    void heldButtonDefersTheShapeToItsRelease()
    {
        Fixture f;
        auto manager = f.make();
        const std::vector<QRect> before = f.platform->inputShape;
        QVERIFY(!before.empty());
        f.platform->buttonHeld = true;
        // The state takes the new regions at once; only the shape sent to the platform is held
        // back, so the two differ until the release.
        manager->state().setHitRegions({QRectF(10, 10, 40, 20)});
        QCOMPARE(f.platform->inputShape, before);
        // Lets time pass with the button still down, so that checks for the release can run and
        // must leave the shape alone.
        f.clock.advance(200ms);
        QCOMPARE(f.platform->inputShape, before);
        f.platform->buttonHeld = false;
        // No release event was sent, so only the repeated check can notice that the button is up,
        // and one interval must be enough for it.
        f.clock.advance(FloatingWidgetManager::releaseCheckInterval);
        // The regions have whole coordinates, so the resulting shape is exactly the same rectangle
        // with no rounding.
        QCOMPARE(f.platform->inputShape, (std::vector<QRect>{QRect(10, 10, 40, 20)}));
    }

    void onboardingAndPausedAppsTakeTheMouseAway()
    {
        Fixture f;
        auto manager = f.make(WidgetOnboardingPresence::practice);
        QVERIFY(manager->panel()->isVisible());
        QVERIFY(f.platform->inputShape.empty()); // practice: shown but every click falls through
        QSignalSpy refreshed(manager.get(), &FloatingWidgetManager::visibilityRefreshed);
        manager->setOnboardingPresence(WidgetOnboardingPresence::completed);
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("onboarding completed"));
        // Becoming visible to the mouse again must not wait for a change of the regions: the pill
        // has not moved, yet its shape has to be sent once more.
        QVERIFY(!f.platform->inputShape.empty());
        manager->setFrontmostAppPaused(true);
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("paused app"));
        // Checked before the panel has gone: it is still fading, and clicks already have to reach
        // the app beneath it.
        QVERIFY(f.platform->inputShape.empty());
        QTRY_VERIFY(!manager->panel()->isVisible());
        // A show during a fade keeps the panel at full opacity.
        manager->setFrontmostAppPaused(false);
        manager->setFrontmostAppPaused(true);
        manager->setFrontmostAppPaused(false);
        // Waits in real time so that a fade left running could hide the panel or lower its opacity
        // before the checks.
        QTest::qWait(300);
        QVERIFY(manager->panel()->isVisible());
        QCOMPARE(manager->panel()->windowOpacity(), 1.0);
    }
};

// Makes the QApplication that widgets need, and runs the slots. The moc output is included below
// because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(tst_FloatingWidgetManager)
#include "tst_FloatingWidgetManager.moc"
