#include "app/shared/DictationActivity.h"
#include "core/AppDefaults.h"
#include "ui/widget/control/FloatingWidgetDrag.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/WidgetInteraction.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::widget;
using Edge = qh::widget::WidgetEdge;
using namespace std::chrono_literals;

namespace {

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
        phaseValue = p;
        Q_EMIT phasePublished(p);
    }
};

// Records what the manager asks of the window system.
class FakePlatform final : public FloatingWidgetPlatform {
public:
    bool compositor = true;
    bool buttonHeld = false;
    int configured = 0;
    std::vector<QRect> inputShape{QRect(0, 0, 1, 1)};
    std::vector<QRect> boundingShape;
    void configurePanel(QWidget *) override { ++configured; }
    void setInputShape(QWidget *, const std::vector<QRect> &rects) override { inputShape = rects; }
    void setBoundingShape(QWidget *, const std::vector<QRect> &rects) override { boundingShape = rects; }
    bool hasCompositor() const override { return compositor; }
    bool isMouseButtonHeld() const override { return buttonHeld; }
    QPixmap grabDisplay(QScreen *) const override
    {
        QPixmap p(8, 8);
        p.fill(Qt::blue);
        return p;
    }
};

struct Fixture {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("defaults.json")), QStringLiteral("test")};
    ManualClock clock;
    FakeController controller;
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();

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

class tst_FloatingWidgetManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void visibilityDecision_data()
    {
        QTest::addColumn<WidgetVisibilityInputs>("inputs");
        QTest::addColumn<bool>("shown");
        using P = WidgetOnboardingPresence;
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
        QTest::newRow("meeting over a paused app") << in([](auto &i) { i.frontmostPaused = true; i.meeting = true; }) << true;
        QTest::newRow("local notice over a paused app") << in([](auto &i) { i.frontmostPaused = true; i.localNotice = true; }) << false;
        QTest::newRow("local notice over always show off") << in([](auto &i) { i.alwaysShow = false; i.localNotice = true; }) << true;
        QTest::newRow("hidden hour running") << in([](auto &i) { i.hiddenUntil = 10'001s; }) << false;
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
        manager->refreshVisibility(QStringLiteral("widget notice dismissed"));
        QVERIFY(!manager->shouldShowWidget());
        f.clock.advance(1800s);
        QVERIFY(!manager->shouldShowWidget());
        // The boot clock keeps counting while the machine sleeps; the wake re-evaluates.
        QSignalSpy refreshed(manager.get(), &FloatingWidgetManager::visibilityRefreshed);
        f.clock.advance(2h); // asleep
        manager->handleWake();
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("wake"));
        QVERIFY(refreshed.last().at(1).toBool());
        QTRY_VERIFY(manager->panel()->isVisible());
    }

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
        if (storedEdge.isValid())
            f.defaults.setValue(FloatingWidgetManager::edgeKey, storedEdge);
        if (storedVisible.isValid())
            f.defaults.setValue(FloatingWidgetManager::showAtAllTimesKey, storedVisible);
        auto manager = f.make();
        QCOMPARE(manager->edge(), edge);
        QCOMPARE(manager->state().edge(), toModelEdge(edge));
        QCOMPARE(manager->isWidgetVisible(), visible);
        QCOMPARE(manager->panel()->isVisible(), visible);
        // Setting the same value writes nothing and re-evaluates nothing.
        QSignalSpy refreshed(manager.get(), &FloatingWidgetManager::visibilityRefreshed);
        manager->setWidgetVisible(visible);
        manager->setEdge(edge);
        QCOMPARE(refreshed.count(), 0);
        QCOMPARE(f.defaults.storedString(FloatingWidgetManager::edgeKey, QStringLiteral("test")),
                 storedEdge.isValid() ? std::optional(storedEdge.toString()) : std::nullopt);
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
        QTRY_COMPARE(refreshed.count(), 1);
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("dictation shown"));
        QVERIFY(manager->panel()->isVisible());
        // Further changes while active re-evaluate nothing.
        f.controller.publish(DictationPhase::Transcribing);
        QTest::qWait(20);
        QCOMPARE(refreshed.count(), 1);
        // Idle after the activity's processing hold.
        f.controller.publish(DictationPhase::Idle);
        f.clock.advance(DictationActivity::settleDelay);
        QTRY_COMPARE(refreshed.count(), 2);
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("dictation ended"));
        QTRY_VERIFY(!manager->panel()->isVisible());
    }

    void panelNeverTakesTheFocus()
    {
        Fixture f;
        auto manager = f.make();
        FloatingWidgetPanel *panel = manager->panel();
        const Qt::WindowFlags wanted = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
        QCOMPARE(panel->windowFlags() & wanted, wanted);
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(panel->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(f.platform->configured, 1);
        QCOMPARE(panel->size(), QSize(460, 164));
        QVERIFY(panel->isVisible());
        QVERIFY(!panel->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), nullptr);
        // The placeholder pill is the one hit region and the input shape.
        QCOMPARE(manager->state().hitRegions().size(), std::size_t(1));
        const QRectF pill = WidgetPlaceholderView::pillRect(qh::WidgetEdge::bottom);
        QVERIFY(manager->state().hitRegions().front().contains(pill));
        QCOMPARE(f.platform->inputShape, WidgetMouseTransparency::shapeOf(manager->state().hitRegions()));
        QVERIFY(f.platform->boundingShape.empty()); // translucent: no bounding shape
    }

    void withoutCompositorTheWindowIsCutToThePill()
    {
        Fixture f;
        f.platform->compositor = false;
        auto manager = f.make();
        QVERIFY(!manager->panel()->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(f.platform->boundingShape, WidgetMouseTransparency::shapeOf(manager->state().hitRegions()));
        manager->setEdge(Edge::Left);
        QCOMPARE(f.platform->boundingShape, WidgetMouseTransparency::shapeOf(manager->state().hitRegions()));
        QVERIFY(manager->state().hitRegions().front().left() < 20); // the pill moved to the left side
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
        QVERIFY(!f.platform->inputShape.empty());
        manager->setFrontmostAppPaused(true);
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("paused app"));
        QVERIFY(f.platform->inputShape.empty());
        QTRY_VERIFY(!manager->panel()->isVisible());
        // A show during a fade keeps the panel at full opacity.
        manager->setFrontmostAppPaused(false);
        manager->setFrontmostAppPaused(true);
        manager->setFrontmostAppPaused(false);
        QTest::qWait(300);
        QVERIFY(manager->panel()->isVisible());
        QCOMPARE(manager->panel()->windowOpacity(), 1.0);
    }
};

QTEST_MAIN(tst_FloatingWidgetManager)
#include "tst_FloatingWidgetManager.moc"
