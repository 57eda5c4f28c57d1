#include "../../audio/FakeRecorder.h"
#include "input/TripleTapDetector.h"
#include "motion/MotionCheck.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHSystemSymbols.h"
#include "ui/design/tokens/Environment.h"
#include "ui/onboarding/scenes/ConfettiBurst.h"
#include "ui/onboarding/scenes/OnboardingScenePanel.h"
#include "ui/onboarding/scenes/ScenePieces.h"
#include "ui/onboarding/scenes/StepScenes.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QTest>
#include <QTimer>

#include <cmath>

#include <set>

using namespace qh;

namespace {

const QSize area(400, 600);

// One red strip starting in the middle, straight up, without spin.
QList<ConfettiBurst::Particle> oneStrip(double delay)
{
    ConfettiBurst::Particle p;
    p.x = 0.5;
    p.velocityY = -500;
    p.size = QSizeF(9, 14);
    p.delay = delay;
    return {p};
}

QImage frameAt(const QList<ConfettiBurst::Particle> &particles, double t)
{
    QImage image(area, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ConfettiBurst::paint(painter, area, particles, {Qt::red}, t);
    return image;
}

bool isEmpty(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                return false;
        }
    }
    return true;
}

// A paint device that keeps the texts drawn on it and the bounds of its shapes.
class TextRecorder final : public QPaintDevice {
public:
    QStringList texts;
    QList<double> widths; // of each text as drawn, in its font
    QList<QRectF> shapes;
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return area.width();
        case PdmHeight: return area.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        default: return 0;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(TextRecorder &owner) : QPaintEngine(AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &path) override { m_owner.shapes << path.boundingRect(); }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override
        {
            m_owner.texts << item.text();
            m_owner.widths << QFontMetricsF(item.font()).horizontalAdvance(item.text());
        }
        Type type() const override { return User; }

    private:
        TextRecorder &m_owner;
    };
    mutable Engine m_engine{*this};
};

} // namespace

class tst_OnboardingScenes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void confettiStrips();
    void confettiFlight();
    void confettiWidgetStillAndReducedMotion();
    void confettiRedrawsEachDisplayFrameUntilOver();
    void welcomeBubbleStaysACapsuleAsItWraps();
    void keyCapLabelAndSize_data();
    void keyCapLabelAndSize();
    void stickersAreRounded();
    void permissionSceneShowsTheDesktopsOwnSettings_data();
    void permissionSceneShowsTheDesktopsOwnSettings();
    void permissionSwitchSlides_data();
    void permissionSwitchSlides();
    void practiceStickersComeIn_data();
    void practiceStickersComeIn();
    void practiceStickersGoOut_data();
    void practiceStickersGoOut();
    void practiceWindowHoldsItsPlaceholder_data();
    void practiceWindowHoldsItsPlaceholder();
    void practiceKeepsALongWordInItsWindow_data();
    void practiceKeepsALongWordInItsWindow();
    void keyCapSinksWithTheKey_data();
    void keyCapSinksWithTheKey();
    void readyTilesEachShowTheirOwnApp();
    void readyModelBadgeIsAGreenCheckOnWhite();
    void barsAndRingEase_data();
    void barsAndRingEase();
    void sceneAreaInPanel_data();
    void sceneAreaInPanel();
    void windowShadowIsASoftBlur();
    void windowCornersAreTheKitsContinuousCurve();
    void keyCapEdgeFollowsItsContinuousCorners();
    void keyCapLabelShrinksWithTheCap();
    void listeningPillScales_data();
    void listeningPillScales();
    void welcomeTypesInAFiveSecondLoop_data();
    void welcomeTypesInAFiveSecondLoop();
    void microphoneSceneFollowsTheTest_data();
    void microphoneSceneFollowsTheTest();
    void permissionSwitchPulsesOnlyWhileWaiting();
    void motion_data();
    void motion();
};

void tst_OnboardingScenes::confettiStrips()
{
    // Seed 42 through SplitMix64 and the multiply-and-reject draw, computed independently.
    const auto strips = ConfettiBurst::generate(12, 5, ConfettiBurst::stillSeed);
    QCOMPARE(strips.size(), 12);
    const ConfettiBurst::Particle &first = strips.first();
    QCOMPARE(first.x, 0.6690954151402764);
    QCOMPARE(first.velocityX, -149.63942713415514);
    QCOMPARE(first.velocityY, -654.1315705030472);
    QCOMPARE(first.spin, -2.8045671025745245);
    QCOMPARE(first.size, QSizeF(5.152120674160985, 13.209368459279194));
    QCOMPARE(first.delay, 0.05460129842804609);
    QCOMPARE(strips.at(1).x, 0.7104423136994524);
    QCOMPARE(strips.at(1).delay, 0.13000332490081007);

    QList<int> colours;
    for (const auto &p : strips)
        colours.append(p.colorIndex);
    QCOMPARE(colours, (QList<int>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1}));
    for (const auto &p : ConfettiBurst::generate(500, 5, 7)) {
        QVERIFY(p.x >= 0.15 && p.x <= 0.85);
        QVERIFY(p.velocityY >= -760 && p.velocityY <= -380);
        QVERIFY(p.delay >= 0 && p.delay <= 0.25);
    }
    QVERIFY(ConfettiBurst::generate(0, 5, 42).isEmpty());
    QCOMPARE(ConfettiBurst::generate(3, 0, 42).at(2).colorIndex, 0);
}

void tst_OnboardingScenes::confettiFlight()
{
    const auto strip = oneStrip(0.2);
    QVERIFY2(isEmpty(frameAt(strip, 0.2)), "a delayed strip waits for its delay");

    // 0.5 s into its flight the centre is 450 τ² + vy τ = −137.5 points from the launch line.
    const QPoint centre(200, qRound(0.35 * area.height() - 137.5));
    const QImage flying = frameAt(strip, 0.7);
    QCOMPARE(flying.pixelColor(centre), QColor(Qt::red));
    QCOMPARE(flying.pixelColor(centre + QPoint(0, 30)).alpha(), 0);

    // Half faded at 2.7 s (the strip has long left the area, so one that stays put is drawn).
    const QImage fading = frameAt(oneStrip(2.69), 2.7);
    const QColor launch = fading.pixelColor(200, qRound(0.35 * area.height()));
    QVERIFY2(qAbs(launch.alpha() - 128) <= 2, qPrintable(QString::number(launch.alpha())));
    QVERIFY(isEmpty(frameAt(oneStrip(2.99), 3.0)));

    // A strip is the kit's rounded rectangle, corners a quarter of its width with the continuous
    // curve (a large one, so the corner's shape shows).
    ConfettiBurst::Particle big;
    big.x = 0.5;
    big.size = QSizeF(80, 120);
    QImage expected(area, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(200, 0.35 * area.height() + 450 * 0.1 * 0.1);
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(-40, -60, 80, 120), 20), Qt::red);
    }
    QCOMPARE(frameAt({big}, 0.1), expected);
}

void tst_OnboardingScenes::confettiWidgetStillAndReducedMotion()
{
    ManualClock clock;
    QWidget root;
    root.resize(1350, 850);
    env::set<bool>(&root, onboardingScenesAnimate, false);
    auto *burst = new ConfettiBurst(200, ConfettiBurst::palette(), clock, &root);
    burst->resize(root.size());
    root.show();
    QCOMPARE(burst->particles(), ConfettiBurst::generate(200, 5, ConfettiBurst::stillSeed));
    QCOMPARE(burst->elapsed(), ConfettiBurst::stillTime);
    const QImage once = burst->grab().toImage();
    burst->hide();
    burst->show();
    QCOMPARE(burst->grab().toImage(), once);
    // A reader meets no element for it among what it covers.
    QAccessibleInterface *covered = QAccessible::queryAccessibleInterface(&root);
    QVERIFY(covered);
    for (int i = 0; i < covered->childCount(); ++i) {
        QAccessibleInterface *child = covered->child(i);
        QVERIFY(!child || child->object() != burst || child->state().invisible);
    }

    QWidget calm;
    env::set<bool>(&calm, qhReduceMotion, true);
    auto *quiet = new ConfettiBurst(200, ConfettiBurst::palette(), clock, &calm);
    calm.show();
    QVERIFY(quiet->isVisible());
    QVERIFY(quiet->particles().isEmpty());
}

// A flying burst is redrawn on every display frame (about 60 a second), not at the scenes'
// slower pace; once the burst is over nothing keeps redrawing it.
void tst_OnboardingScenes::confettiRedrawsEachDisplayFrameUntilOver()
{
    ManualClock clock;
    QWidget root;
    root.resize(600, 400);
    auto *burst = new ConfettiBurst(50, ConfettiBurst::palette(), clock, &root);
    burst->resize(root.size());
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    const auto frameIntervals = [burst] {
        QList<int> intervals;
        for (const QTimer *timer : burst->findChildren<QTimer *>())
            if (timer->isActive())
                intervals << timer->interval();
        return intervals;
    };
    QCOMPARE(frameIntervals().size(), 1);
    QVERIFY2(frameIntervals().front() <= 17, qPrintable(QString::number(frameIntervals().front())));
    // Its window minimised and back mid-burst, the same strips fly on; shown anew, it bursts anew.
    clock.advance(std::chrono::milliseconds(1000));
    const QList<ConfettiBurst::Particle> strips = burst->particles();
    root.setWindowState(Qt::WindowMinimized);
    root.setWindowState(Qt::WindowNoState);
    QCOMPARE(burst->particles(), strips);
    QCOMPARE(burst->elapsed(), 1.0);
    QCOMPARE(frameIntervals().size(), 1);
    burst->hide();
    burst->show();
    QCOMPARE(burst->elapsed(), 0.0);
    QVERIFY(burst->particles() != strips);
    clock.advance(std::chrono::milliseconds(3100));
    burst->repaint();
    burst->repaint();
    QVERIFY(frameIntervals().isEmpty());
}

// The whole sample takes two lines in the welcome window; its bubble is still a capsule, its
// corners rounded by half its height, not a rounded rectangle.
void tst_OnboardingScenes::welcomeBubbleStaysACapsuleAsItWraps()
{
    QImage image(area, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        StepScenes::paintWelcome(painter, QRectF(QPointF(0, 0), QSizeF(area)), SceneFrame{0, false, false});
    }
    const double total = ScenePaint::windowTitleHeight + 110 + 28 + 22 + ScenePaint::pillSize.height();
    const int windowBottom = int(area.height() / 2.0 - total / 2 + ScenePaint::windowTitleHeight + 110 + 28);
    const auto isAccent = [](const QColor &c) {
        return qAbs(c.red() - ScenePalette::accent.red()) < 8 && qAbs(c.green() - ScenePalette::accent.green()) < 8
            && qAbs(c.blue() - ScenePalette::accent.blue()) < 8;
    };
    QRect bubble;
    for (int y = 0; y < windowBottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isAccent(image.pixelColor(x, y)))
                bubble |= QRect(x, y, 1, 1);
    QVERIFY2(bubble.height() > 40, "the sentence wraps to two lines");
    QVERIFY(isAccent(image.pixelColor(bubble.left() + bubble.height() / 2, bubble.top() + 1)));
    QVERIFY2(!isAccent(image.pixelColor(bubble.left() + 6, bubble.top() + 6)), "a capsule's corner is cut by half its height");
}

Q_DECLARE_METATYPE(std::optional<QString>)

void tst_OnboardingScenes::keyCapLabelAndSize_data()
{
    QTest::addColumn<std::optional<QString>>("label");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("size");
    QTest::newRow("no key") << std::optional<QString>() << QStringLiteral("fn") << 30.0;
    QTest::newRow("three characters") << std::optional(QStringLiteral("⌃⌥K")) << QStringLiteral("⌃⌥K") << 30.0;
    QTest::newRow("four characters") << std::optional(QStringLiteral("Ctrl")) << QStringLiteral("Ctrl") << 22.0;
    QTest::newRow("seven characters") << std::optional(QStringLiteral("Right ⇧")) << QStringLiteral("Right ⇧") << 22.0;
    // Three characters as seen, though six units: accents combined, and a symbol beyond the BMP.
    const QString combined = QStringLiteral("e\u0301a\u0300") + QString::fromUcs4(U"\U0001F399");
    QTest::newRow("three seen characters") << std::optional(combined) << combined << 30.0;
}

void tst_OnboardingScenes::keyCapLabelAndSize()
{
    QFETCH(std::optional<QString>, label);
    QFETCH(QString, shown);
    QFETCH(double, size);
    const auto [text, drawnSize] = StepScenes::keyCap(label);
    QCOMPARE(text, shown);
    QCOMPARE(drawnSize, size);
    // In the rounded design, the face itself and not a stand-in.
    const QRawFont face = QRawFont::fromFont(StepScenes::keyCapFont(drawnSize));
    QCOMPARE(face.familyName(), QStringLiteral("QH Nunito 600"));
    QCOMPARE(face.pixelSize(), drawnSize);
}

void tst_OnboardingScenes::stickersAreRounded()
{
    const QRawFont face = QRawFont::fromFont(StepScenes::stickerFont());
    QCOMPARE(face.familyName(), QStringLiteral("QH Nunito 700"));
    QCOMPARE(face.pixelSize(), 12.0);
}

Q_DECLARE_METATYPE(std::optional<qh::OnboardingPermissionKind>)

void tst_OnboardingScenes::permissionSceneShowsTheDesktopsOwnSettings_data()
{
    QTest::addColumn<std::optional<OnboardingPermissionKind>>("focus");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("accessibility") << std::optional(OnboardingPermissionKind::Accessibility)
                                   << QStringList{QStringLiteral("Accessibility"), QStringLiteral("Assistive technologies")};
    QTest::newRow("nothing in focus") << std::optional<OnboardingPermissionKind>()
                                      << QStringList{QStringLiteral("Accessibility"), QStringLiteral("Assistive technologies")};
    QTest::newRow("microphone") << std::optional(OnboardingPermissionKind::Microphone)
                                << QStringList{QStringLiteral("Sound"), QStringLiteral("Input")};
    QTest::newRow("pasting") << std::optional(OnboardingPermissionKind::Pasting)
                             << QStringList{QStringLiteral("Keyboard"), QStringLiteral("Typing from other apps (XTest)")};
}

// The scene draws the desktop's settings as they are: one switch for all assistive technologies,
// never a list of applications each allowed one by one.
void tst_OnboardingScenes::permissionSceneShowsTheDesktopsOwnSettings()
{
    QFETCH(std::optional<OnboardingPermissionKind>, focus);
    QFETCH(QStringList, shown);
    for (const bool granted : {false, true}) {
        TextRecorder recorder;
        {
            QPainter painter(&recorder);
            StepScenes::paintPermission(painter, QRectF(QPointF(0, 0), QSizeF(area)), focus, granted, SceneFrame{1.0, true, false}, 0);
        }
        const QString drawn = recorder.texts.join(QLatin1Char(' '));
        for (const QString &text : shown)
            QVERIFY2(drawn.contains(text), qPrintable(drawn));
        QVERIFY2(!drawn.contains(QStringLiteral("Quillhaven")), qPrintable(drawn));
        QVERIFY2(!drawn.contains(QStringLiteral("Privacy")), qPrintable(drawn));
    }

    // The sidebar marks the fifth of its six sections as the one open, and only that one.
    QImage image(area, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        StepScenes::paintPermission(painter, QRectF(QPointF(0, 0), QSizeF(area)), focus, false, SceneFrame{1.0, false, false}, 0);
    }
    const double width = std::min<double>(380, area.width());
    const double height = ScenePaint::windowTitleHeight + 210;
    const QPointF body((area.width() - width) / 2, area.height() / 2.0 - height / 2 + ScenePaint::windowTitleHeight);
    QList<int> marked;
    for (int row = 0; row < 6; ++row) {
        const QColor c = image.pixelColor(QPointF(body.x() + 46, body.y() + 10 + row * 24 + 9).toPoint());
        if (c.red() - c.green() > 30)
            marked << row;
    }
    QCOMPARE(marked, QList<int>{4});
}

void tst_OnboardingScenes::permissionSwitchSlides_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<bool>("staticRendering");
    QTest::newRow("spring") << false << false;
    QTest::newRow("reduce motion: a short ease-out") << true << false;
    QTest::newRow("static rendering: at once") << false << true;
}

// The grant arriving slides the switch's knob instead of jumping it; a fresh scene shows the
// switch as it stands.
void tst_OnboardingScenes::permissionSwitchSlides()
{
    QFETCH(bool, reduceMotion);
    QFETCH(bool, staticRendering);
    using namespace std::chrono_literals;
    ManualClock clock;
    OnboardingScenePanel panel(clock);
    env::set<bool>(&panel, qhReduceMotion, reduceMotion);
    env::set<bool>(&panel, qhStaticRendering, staticRendering);
    panel.resize(900, 700);
    OnboardingSceneInputs inputs;
    inputs.permissionFocus = OnboardingPermissionKind::Accessibility;
    panel.setInputs(inputs);
    panel.setStep(OnboardingStep::Permissions);
    QCOMPARE(panel.switchPosition(), 0.0);
    inputs.isPermissionGranted = true;
    panel.setInputs(inputs);
    auto *slide = panel.findChild<QHAnimator *>();
    QVERIFY(slide);
    if (staticRendering) {
        QCOMPARE(panel.switchPosition(), 1.0);
        return;
    }
    QCOMPARE(panel.switchPosition(), 0.0);
    clock.advance(50ms);
    slide->tick();
    QVERIFY2(panel.switchPosition() > 0.05 && panel.switchPosition() < 0.95, qPrintable(QString::number(panel.switchPosition())));
    clock.advance(2s);
    slide->tick();
    QCOMPARE(panel.switchPosition(), 1.0);

    // Back to the step later: no slide, the switch is on.
    panel.setStep(OnboardingStep::Microphone);
    panel.setStep(OnboardingStep::Permissions);
    QCOMPARE(panel.switchPosition(), 1.0);
}

void tst_OnboardingScenes::practiceStickersComeIn_data()
{
    permissionSwitchSlides_data();
}

// A result's stickers come in when the dictation delivers it; those of a result recorded before
// the step shows stand still, and a sticker added later comes in alone.
void tst_OnboardingScenes::practiceStickersComeIn()
{
    QFETCH(bool, reduceMotion);
    QFETCH(bool, staticRendering);
    using namespace std::chrono_literals;
    ManualClock clock;
    OnboardingScenePanel panel(clock);
    env::set<bool>(&panel, qhReduceMotion, reduceMotion);
    env::set<bool>(&panel, qhStaticRendering, staticRendering);
    panel.resize(900, 700);
    PracticeSession session;
    PracticeDictationResult email;
    email.text = QStringLiteral("Hi Dori");
    email.stickers = {PracticeSticker::Fixed};
    session.setExercise(PracticeExercise::Email);
    session.record(email);
    OnboardingSceneInputs inputs;
    inputs.practice = &session;
    panel.setInputs(inputs);
    panel.setStep(OnboardingStep::Practice);
    QCOMPARE(panel.stickerEntrance().progress, 1.0);

    PracticeDictationResult message;
    message.text = QStringLiteral("Tomorrow at four");
    message.stickers = {PracticeSticker::Formatted};
    session.setExercise(PracticeExercise::Message);
    session.record(message);
    QCOMPARE(panel.stickerEntrance().from, 0);
    auto *entrance = panel.findChildren<QHAnimator *>().value(1);
    QVERIFY(entrance);
    if (staticRendering) {
        QCOMPARE(panel.stickerEntrance().progress, 1.0);
    } else {
        QCOMPARE(panel.stickerEntrance().progress, 0.0);
        clock.advance(40ms);
        entrance->tick();
        const double midway = panel.stickerEntrance().progress;
        QVERIFY2(midway > 0.05 && midway < 0.95, qPrintable(QString::number(midway)));
        clock.advance(2s);
        entrance->tick();
        QCOMPARE(panel.stickerEntrance().progress, 1.0);
    }

    // A second sticker: the first stays, only the new one comes in.
    message.stickers = {PracticeSticker::Formatted, PracticeSticker::Fixed};
    session.record(message);
    QCOMPARE(panel.stickerEntrance().from, 1);

    // Another exercise's step shows its stickers as they stand.
    panel.setStep(OnboardingStep::PracticeEmail);
    QCOMPARE(panel.stickerEntrance().progress, 1.0);
}

void tst_OnboardingScenes::practiceStickersGoOut_data()
{
    permissionSwitchSlides_data();
}

// A sticker that a new result of the exercise no longer has goes out as the new ones come in,
// rather than vanishing: midway the scene still differs from one that never had it, and once
// settled it is that scene exactly. The sticker before it keeps its place.
void tst_OnboardingScenes::practiceStickersGoOut()
{
    QFETCH(bool, reduceMotion);
    QFETCH(bool, staticRendering);
    using namespace std::chrono_literals;
    ManualClock clock;
    PracticeDictationResult before;
    before.text = QStringLiteral("Tomorrow at four");
    before.stickers = {PracticeSticker::Fixed, PracticeSticker::Formatted};
    PracticeDictationResult after = before;
    after.stickers = {PracticeSticker::Fixed};

    struct Scene {
        PracticeSession session;
        std::unique_ptr<OnboardingScenePanel> panel;
    };
    const auto scene = [&](const PracticeDictationResult &first) {
        auto s = std::make_unique<Scene>();
        s->panel = std::make_unique<OnboardingScenePanel>(clock);
        env::set<bool>(s->panel.get(), qhReduceMotion, reduceMotion);
        env::set<bool>(s->panel.get(), qhStaticRendering, staticRendering);
        s->panel->resize(900, 700);
        s->session.setExercise(PracticeExercise::Message);
        s->session.record(first);
        OnboardingSceneInputs inputs;
        inputs.practice = &s->session;
        s->panel->setInputs(inputs);
        s->panel->setStep(OnboardingStep::Practice);
        return s;
    };
    const auto changed = scene(before);
    const auto reference = scene(after);
    const auto settle = [&](std::chrono::milliseconds by) {
        clock.advance(by);
        for (OnboardingScenePanel *panel : {changed->panel.get(), reference->panel.get()})
            for (QHAnimator *animator : panel->findChildren<QHAnimator *>())
                animator->tick();
    };
    settle(2s);
    QVERIFY(changed->panel->grab().toImage() != reference->panel->grab().toImage());

    changed->session.record(after);
    reference->session.record(after);
    QCOMPARE(changed->panel->stickerEntrance().from, 1);
    if (!staticRendering) {
        settle(40ms);
        QVERIFY2(changed->panel->grab().toImage() != reference->panel->grab().toImage(),
                 "the sticker that goes is still on its way out");
    }
    settle(2s);
    QCOMPARE(changed->panel->grab().toImage(), reference->panel->grab().toImage());
}

void tst_OnboardingScenes::practiceWindowHoldsItsPlaceholder_data()
{
    QTest::addColumn<PracticeExercise>("exercise");
    QTest::addColumn<double>("content");
    QTest::newRow("chat: 150 with its padding") << PracticeExercise::Message << 150.0;
    // The mail's body is at least 110 high inside its padding of 12, under the two header rows.
    QTest::newRow("mail: headers, then 110 inside the padding") << PracticeExercise::Email << 28 + 1 + 28 + 1 + 12 + 110.0 + 12;
    QTest::newRow("note: 160 with its padding") << PracticeExercise::List << 160.0;
}

// Before any dictation each window keeps its room for the words to come: the placeholder is
// one short line, so the window is as high as its content's minimum.
void tst_OnboardingScenes::practiceWindowHoldsItsPlaceholder()
{
    QFETCH(PracticeExercise, exercise);
    QFETCH(double, content);
    PracticeSession session;
    session.setExercise(exercise);
    TextRecorder device;
    {
        QPainter painter(&device);
        StepScenes::paintPractice(painter, QRectF(QPointF(), area), &session, exercise, false, SceneFrame{});
    }
    const double width = std::min(360, area.width());
    // The window's surface: the one shape as wide as the window that starts at its title bar.
    const auto window = std::find_if(device.shapes.cbegin(), device.shapes.cend(),
                                     [width](const QRectF &r) { return qFuzzyCompare(r.width(), width); });
    QVERIFY(window != device.shapes.cend());
    QCOMPARE(window->height(), ScenePaint::windowTitleHeight + content);
}

void tst_OnboardingScenes::practiceKeepsALongWordInItsWindow_data()
{
    QTest::addColumn<PracticeExercise>("exercise");
    QTest::newRow("message") << PracticeExercise::Message;
    QTest::newRow("email") << PracticeExercise::Email;
    QTest::newRow("list") << PracticeExercise::List;
}

// A word wider than the sample window (a long compound, an address read out) breaks inside the
// window, neither running out of it nor cut off at its edge: no line drawn is wider than the
// window's text column.
void tst_OnboardingScenes::practiceKeepsALongWordInItsWindow()
{
    QFETCH(PracticeExercise, exercise);
    PracticeSession session;
    PracticeDictationResult result;
    result.text =
        QStringLiteral("Ask the Donaudampfschifffahrtselektrizitätenhauptbetriebswerkbauunterbeamtengesellschaft.");
    session.setExercise(exercise);
    session.record(result);
    TextRecorder device;
    {
        QPainter painter(&device);
        StepScenes::paintPractice(painter, QRectF(QPointF(), area), &session, exercise, false, SceneFrame{});
    }
    const double window = std::min(360, area.width());
    QVERIFY(device.texts.join(QString()).contains(QStringLiteral("gesellschaft")));
    for (qsizetype i = 0; i < device.texts.size(); ++i)
        QVERIFY2(device.widths.at(i) <= window - 24, qPrintable(device.texts.at(i)));
}

// The ready scene's row of apps: mail, chat, notes, browser, terminal and documents, each its own
// glyph, so that no two tiles look alike.
void tst_OnboardingScenes::readyTilesEachShowTheirOwnApp()
{
    const QStringList apps = StepScenes::readyApps();
    std::set<QHIconName> glyphs;
    for (const QString &app : apps) {
        const std::optional<QHIconName> glyph = QHSystemSymbols::icon(app);
        QVERIFY2(glyph, qPrintable(app));
        QVERIFY2(glyphs.insert(*glyph).second, qPrintable(app + QStringLiteral(" looks like another tile")));
    }
    QCOMPARE(int(glyphs.size()), 6);
}

void tst_OnboardingScenes::keyCapSinksWithTheKey_data()
{
    permissionSwitchSlides_data();
}

// The key scene's cap eases down while the key is held and back up when it is let go; a fresh
// scene shows it as the key stands.
void tst_OnboardingScenes::keyCapSinksWithTheKey()
{
    QFETCH(bool, reduceMotion);
    QFETCH(bool, staticRendering);
    using namespace std::chrono_literals;
    ManualClock clock;
    OnboardingScenePanel panel(clock);
    env::set<bool>(&panel, qhReduceMotion, reduceMotion);
    env::set<bool>(&panel, qhStaticRendering, staticRendering);
    panel.resize(900, 700);
    DictationKeyTestModel key;
    OnboardingSceneInputs inputs;
    inputs.keyTest = &key;
    panel.setInputs(inputs);
    panel.setStep(OnboardingStep::DictationKey);
    QCOMPARE(panel.keyPosition(), 0.0);
    key.setPressed(true);
    auto *ease = panel.findChildren<QHAnimator *>().value(2);
    QVERIFY(ease);
    if (staticRendering) {
        QCOMPARE(panel.keyPosition(), 1.0);
    } else {
        QCOMPARE(panel.keyPosition(), 0.0);
        clock.advance(30ms);
        ease->tick();
        QVERIFY2(panel.keyPosition() > 0.05 && panel.keyPosition() < 0.95, qPrintable(QString::number(panel.keyPosition())));
        clock.advance(1s);
        ease->tick();
        QCOMPARE(panel.keyPosition(), 1.0);
    }
    key.setPressed(false);
    clock.advance(1s);
    ease->tick();
    QCOMPARE(panel.keyPosition(), 0.0);

    key.setPressed(true);
    panel.setStep(OnboardingStep::Microphone);
    panel.setStep(OnboardingStep::DictationKey);
    QCOMPARE(panel.keyPosition(), 1.0);
}

// The ready model's badge beside the tile: a white disc with the check drawn in the success
// colour, not a green disc.
void tst_OnboardingScenes::readyModelBadgeIsAGreenCheckOnWhite()
{
    QImage image(area, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        StepScenes::paintSpeechModel(p, QRectF(QPointF(), QSizeF(area)), std::nullopt, true, std::nullopt);
    }
    // The tile's centre sits 18 above the area's (a 152 tile over an 18 caption, 18 apart);
    // the badge 52 right and 52 down of it.
    const QPoint badge(area.width() / 2 + 52, area.height() / 2 - 18 + 52);
    const QColor success = QHColor::success.resolve(QHAppearance::light);
    int white = 0;
    int green = 0;
    for (int y = badge.y() - 8; y <= badge.y() + 8; ++y) {
        for (int x = badge.x() - 8; x <= badge.x() + 8; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 235 && c.green() > 235 && c.blue() > 235)
                ++white;
            else if (std::abs(c.red() - success.red()) < 24 && std::abs(c.green() - success.green()) < 24
                     && std::abs(c.blue() - success.blue()) < 24)
                ++green;
        }
    }
    QVERIFY2(white > 2 * green, qPrintable(QStringLiteral("white %1, green %2").arg(white).arg(green)));
    QVERIFY2(green > 10, qPrintable(QStringLiteral("green %1").arg(green)));
    // The full ring is a circle 152 across, its 4-wide line astride that edge.
    const QPoint centre(area.width() / 2, area.height() / 2 - 18);
    const auto isAccent = [](const QColor &c) {
        return std::abs(c.red() - ScenePalette::accent.red()) < 24 && std::abs(c.green() - ScenePalette::accent.green()) < 24
            && std::abs(c.blue() - ScenePalette::accent.blue()) < 24;
    };
    for (const QPoint &at : {centre + QPoint(0, -77), centre + QPoint(0, 76), centre + QPoint(-77, 0), centre + QPoint(76, 0)})
        QVERIFY2(isAccent(image.pixelColor(at)), qPrintable(image.pixelColor(at).name()));
}

void tst_OnboardingScenes::barsAndRingEase_data()
{
    permissionSwitchSlides_data();
}

// The microphone bars ease after the level, even under reduce motion; the download ring springs
// after the progress (a short fade under reduce motion); static rendering shows both at once.
void tst_OnboardingScenes::barsAndRingEase()
{
    QFETCH(bool, reduceMotion);
    QFETCH(bool, staticRendering);
    using namespace std::chrono_literals;
    ManualClock clock;
    OnboardingScenePanel panel(clock);
    env::set<bool>(&panel, qhReduceMotion, reduceMotion);
    env::set<bool>(&panel, qhStaticRendering, staticRendering);
    panel.resize(900, 700);
    MicrophoneLevelMonitor monitor(std::make_unique<FakeRecorder>());
    OnboardingSceneInputs inputs;
    inputs.microphone = &monitor;
    inputs.downloadProgress = 0.2;
    panel.setInputs(inputs);
    panel.setStep(OnboardingStep::Microphone);
    QCOMPARE(panel.litBars(), 0.0);
    const QList<QHAnimator *> animators = panel.findChildren<QHAnimator *>();
    QCOMPARE(animators.size(), 7); // the six eased values and the step's cross-fade
    monitor.bars()->setLit(8);
    if (staticRendering) {
        QCOMPARE(panel.litBars(), 8.0);
    } else {
        clock.advance(20ms);
        animators[3]->tick();
        QVERIFY2(panel.litBars() > 0.5 && panel.litBars() < 7.5, qPrintable(QString::number(panel.litBars())));
        clock.advance(1s);
        animators[3]->tick();
        QCOMPARE(panel.litBars(), 8.0);
    }

    panel.setStep(OnboardingStep::SpeechModel);
    QCOMPARE(panel.ringProgress(), 0.2);
    inputs.downloadProgress = 0.6;
    panel.setInputs(inputs);
    if (staticRendering) {
        QCOMPARE(panel.ringProgress(), 0.6);
        return;
    }
    clock.advance(40ms);
    animators[4]->tick();
    QVERIFY2(panel.ringProgress() > 0.21 && panel.ringProgress() < 0.59, qPrintable(QString::number(panel.ringProgress())));
    clock.advance(2s);
    animators[4]->tick();
    QCOMPARE(panel.ringProgress(), 0.6);
}

namespace {

// The scene panel on a step, with the inputs as given; the change is the scene's.
motion_check::Scene scenePanel(OnboardingStep step, const std::function<void(OnboardingSceneInputs &, PracticeSession &)> &before,
                               const std::function<void(OnboardingScenePanel &, OnboardingSceneInputs &, PracticeSession &)> &change)
{
    struct Parts {
        ManualClock clock;
        PracticeSession session;
        OnboardingSceneInputs inputs;
    };
    auto parts = std::make_shared<Parts>();
    parts->inputs.practice = &parts->session;
    parts->session.setExercise(PracticeExercise::Message);
    before(parts->inputs, parts->session);
    auto *panel = new OnboardingScenePanel(parts->clock);
    panel->setMinimumSize(900, 700);
    panel->setInputs(parts->inputs);
    panel->setStep(step);
    // Past the cross-fade from the step before.
    parts->clock.advance(std::chrono::seconds(1));
    motion_check::Scene scene;
    scene.keep = parts;
    scene.root = motion_check::window(panel, {940, 740});
    scene.moves = panel;
    scene.change = [panel, parts = parts.get(), change] { change(*panel, parts->inputs, parts->session); };
    return scene;
}

PracticeDictationResult result(const QString &text, QList<PracticeSticker> stickers = {})
{
    PracticeDictationResult r;
    r.text = text;
    r.stickers = std::move(stickers);
    return r;
}

// A burst laid over a window, not yet on screen; the change shows it.
motion_check::Scene confettiShowing()
{
    auto *area = new QWidget;
    auto *burst = new ConfettiBurst(50, ConfettiBurst::palette(), SystemClock::monotonic(), area);
    burst->resize(400, 300);
    burst->hide();
    motion_check::Scene scene;
    scene.root = motion_check::window(area, {440, 340});
    scene.moves = burst;
    QPointer<ConfettiBurst> shown = burst;
    scene.change = [shown] {
        if (shown)
            shown->show();
    };
    return scene;
}

const QList<motion_check::Row> &sceneMotion()
{
    using motion_check::Row;
    const auto none = [](OnboardingSceneInputs &, PracticeSession &) {};
    // Strips in flight for three seconds, drawn on every display frame; nothing under reduce
    // motion. Named, not placed: a row's later fields move as the check grows.
    static const Row confetti = [] {
        Row row{"confetti burst", "the burst comes on screen", QHAnimation::linear(3), "the strips in flight",
                QHReducedMotion::Instant, confettiShowing};
        row.timeline = true;
        return row;
    }();
    static const QList<Row> table{
        confetti,
        {"practice scene", "the dictation's result arrives", QHMotion::spring250(), "the reply bubble and its text",
         QHReducedMotion::Fade,
         [none] {
             return scenePanel(OnboardingStep::Practice, none, [](OnboardingScenePanel &, OnboardingSceneInputs &, PracticeSession &session) {
                 session.record(result(QStringLiteral("Tomorrow at four works for me")));
             });
         }},
        {"practice scene", "another dictation replaces the result", QHMotion::spring250(), "the reply bubble and its text",
         QHReducedMotion::Fade,
         [] {
             return scenePanel(
                 OnboardingStep::PracticeEmail,
                 [](OnboardingSceneInputs &, PracticeSession &session) {
                     session.setExercise(PracticeExercise::Email);
                     session.record(result(QStringLiteral("Hi Dori")));
                 },
                 [](OnboardingScenePanel &, OnboardingSceneInputs &, PracticeSession &session) {
                     session.record(result(QStringLiteral("Hi Dori, see you Friday")));
                 });
         }},
        {"practice scene", "a result brings a sticker", QHAnimation::spring(0.158, 0.65), "the sticker growing in",
         QHReducedMotion::Fade,
         [] {
             return scenePanel(
                 OnboardingStep::Practice,
                 [](OnboardingSceneInputs &, PracticeSession &session) { session.record(result(QStringLiteral("Four works"))); },
                 [](OnboardingScenePanel &, OnboardingSceneInputs &, PracticeSession &session) {
                     session.record(result(QStringLiteral("Four works"), {PracticeSticker::Formatted}));
                 });
         }},
        {"scene panel", "the step changes", QHAnimation::spring(0.18445, 1), "the old scene fading into the new",
         QHReducedMotion::Fade,
         [none] {
             return scenePanel(OnboardingStep::Practice, none, [](OnboardingScenePanel &panel, OnboardingSceneInputs &, PracticeSession &) {
                 panel.setStep(OnboardingStep::Languages);
             });
         }},
        {"permissions scene", "the permission is granted", QHAnimation::spring(0.184, 0.8), "the switch",
         QHReducedMotion::Fade,
         [] {
             return scenePanel(
                 OnboardingStep::Permissions,
                 [](OnboardingSceneInputs &inputs, PracticeSession &) {
                     inputs.permissionFocus = OnboardingPermissionKind::Accessibility;
                 },
                 [](OnboardingScenePanel &panel, OnboardingSceneInputs &inputs, PracticeSession &) {
                     inputs.isPermissionGranted = true;
                     panel.setInputs(inputs);
                 });
         },
         // The ring around the asked permission's switch goes at once as it is granted, while
         // the switch springs: named until it fades.
         std::nullopt, {QRect(583, 305, 40, 25)}},
    };
    return table;
}

} // namespace

void tst_OnboardingScenes::sceneAreaInPanel_data()
{
    QTest::addColumn<QSizeF>("panel");
    QTest::addColumn<QRectF>("scene");
    // The 560 holds the scene with its 48 of padding; the backdrop still fills the panel.
    QTest::newRow("wide panel") << QSizeF(900, 700) << QRectF(218, 48, 464, 604);
    QTest::newRow("padded scene would pass 560") << QSizeF(600, 500) << QRectF(68, 48, 464, 404);
    QTest::newRow("exactly 560") << QSizeF(560, 500) << QRectF(48, 48, 464, 404);
    QTest::newRow("narrower than 560") << QSizeF(400, 300) << QRectF(48, 48, 304, 204);
    QTest::newRow("narrower than the padding") << QSizeF(80, 60) << QRectF(40, 48, 0, 0);
}

void tst_OnboardingScenes::sceneAreaInPanel()
{
    QFETCH(QSizeF, panel);
    QFETCH(QRectF, scene);
    QCOMPARE(OnboardingScenePanel::sceneArea(panel), scene);
}

void tst_OnboardingScenes::motion_data()
{
    motion_check::addRows(sceneMotion());
}

void tst_OnboardingScenes::motion()
{
    QFETCH(int, row);
    const QString fault = motion_check::check(sceneMotion().at(row));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_MAIN(tst_OnboardingScenes)
// The sample window's shadow: black at 0.1, blurred with a radius of 15, 10 below the window.
// Under the middle of a wide window it fades as a blurred edge does, reaching well past the
// window: half its strength at the shifted edge, 10 below the window.
void tst_OnboardingScenes::windowShadowIsASoftBlur()
{
    QImage image(600, 420, QImage::Format_ARGB32);
    image.fill(ScenePalette::backdrop);
    const QRectF frame(100, 60, 380, 241);
    {
        QPainter p(&image);
        ScenePaint::paintWindow(p, frame, QString());
    }
    const int x = int(frame.center().x());
    const auto expected = [](double below) {
        // The share of a blurred edge 10 below the window, seen `below` under the window.
        const double covered = 0.5 * std::erfc((below - 10) / (15 * std::sqrt(2.0)));
        return 238 * (1 - 0.1 * covered);
    };
    for (const double below : {2.0, 10.0, 20.0, 30.0, 45.0}) {
        const int y = int(frame.bottom() + below);
        const double drawn = image.pixelColor(x, y).redF() * 255;
        QVERIFY2(std::abs(drawn - expected(below)) <= 2,
                 qPrintable(QStringLiteral("%1 below: %2, a blur gives %3").arg(below).arg(drawn).arg(expected(below))));
    }
}

// The sample window is the kit's rounded rectangle r 12 with continuous corners: drawn at four
// device pixels a point over nothing, its opaque body fills the kit's outline in each left corner
// and stops at it (a quarter circle reaches almost two points further along the top edge).
void tst_OnboardingScenes::windowCornersAreTheKitsContinuousCurve()
{
    constexpr int ratio = 4;
    QImage image(600 * ratio, 420 * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    const QRectF frame(100, 60, 380, 241);
    {
        QPainter p(&image);
        ScenePaint::paintWindow(p, frame, QString());
    }
    const QPainterPath outline = QHShapeTokens::roundedRect(frame, 12);
    // A pixel whose whole square (a quarter point) lies on one side of the outline.
    const auto clearOf = [&outline](const QPointF &c, bool inside) {
        constexpr double m = 0.15;
        for (const QPointF d : {QPointF(-m, -m), QPointF(m, -m), QPointF(-m, m), QPointF(m, m)})
            if (outline.contains(c + d) != inside)
                return false;
        return true;
    };
    int opaqueOutside = 0;
    int clearInside = 0;
    for (const QPointF corner : {frame.topLeft(), frame.bottomLeft() - QPointF(0, 20)}) {
        for (int y = 0; y < 20 * ratio; ++y) {
            for (int x = 0; x < 20 * ratio; ++x) {
                const QPoint pixel(int(corner.x()) * ratio + x, int(corner.y()) * ratio + y);
                const QPointF centre = (QPointF(pixel) + QPointF(0.5, 0.5)) / ratio;
                const double alpha = image.pixelColor(pixel).alphaF();
                if (alpha > 0.5 && clearOf(centre, false))
                    ++opaqueOutside;
                if (alpha < 0.9 && clearOf(centre, true))
                    ++clearInside;
            }
        }
    }
    QVERIFY2(opaqueOutside == 0, qPrintable(QStringLiteral("%1 device pixels of the body outside the outline").arg(opaqueOutside)));
    QVERIFY2(clearInside == 0, qPrintable(QStringLiteral("%1 device pixels inside the outline left open").arg(clearInside)));
}

// The key cap's inner edge is drawn on the cap's own continuous r 22 outline: pressed (no
// shadow), nothing of the edge lies outside the filled cap in any corner (a quarter circle's
// edge would run on along the straight sides where the cap's curve has already turned).
void tst_OnboardingScenes::keyCapEdgeFollowsItsContinuousCorners()
{
    constexpr int ratio = 4;
    const QRectF area(0, 0, 400, 400);
    QImage image(int(area.width()) * ratio, int(area.height()) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        StepScenes::paintKey(p, area, std::nullopt, 1.0);
    }
    // "fn" keeps the cap at its least width, 110; the cap over a 42 legend, 22 apart, centred;
    // pressed it stands at 0.96 about its centre and 4 lower.
    const QRectF resting(area.center().x() - 55, area.center().y() - (110 + 22 + 42) / 2.0, 110, 110);
    const double side = 110 * 0.96;
    const QRectF cap(resting.center().x() - side / 2, resting.center().y() - side / 2 + 4, side, side);
    const QPainterPath outline = QHShapeTokens::roundedRect(cap, 22);
    int outside = 0;
    for (int y = int(cap.top() - 2) * ratio; y < int(cap.bottom() + 2) * ratio; ++y) {
        for (int x = int(cap.left() - 2) * ratio; x < int(cap.right() + 2) * ratio; ++x) {
            const QPointF centre = (QPointF(x, y) + QPointF(0.5, 0.5)) / ratio;
            bool clear = true;
            for (const QPointF d : {QPointF(-0.15, -0.15), QPointF(0.15, -0.15), QPointF(-0.15, 0.15), QPointF(0.15, 0.15)})
                clear = clear && !outline.contains(centre + d);
            if (clear && image.pixelColor(x, y).alphaF() > 0.02)
                ++outside;
        }
    }
    QVERIFY2(outside == 0, qPrintable(QStringLiteral("%1 device pixels of the cap drawn outside its outline").arg(outside)));
}

// Pressed, the whole cap stands at 0.96 about its centre: its label too, not only its shape.
// Measured on a long label, where 4 percent of its width is several points.
void tst_OnboardingScenes::keyCapLabelShrinksWithTheCap()
{
    constexpr int ratio = 2;
    const QRectF area(0, 0, 400, 400);
    const QString label = QStringLiteral("Right Ctrl");
    const auto labelWidth = [&](double pressed, const QColor &ink, const QColor &fill) {
        QImage image(int(area.width()) * ratio, int(area.height()) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            StepScenes::paintKey(p, area, label, pressed);
        }
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // The cap's middle band, clear of its rounded corners and of the shadow below it.
        const double centre = area.center().y() - (110 + 22 + 42) / 2.0 + 55 + 4 * pressed;
        int left = image.width();
        int right = -1;
        for (int y = int((centre - 14) * ratio); y < int((centre + 14) * ratio); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 250 && distance(c, ink) < distance(c, fill)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return double(right - left + 1) / ratio;
    };
    const double resting = labelWidth(0, ScenePalette::ink, ScenePalette::surface);
    const double pressed = labelWidth(1, ScenePalette::onAccent, ScenePalette::accent);
    QVERIFY2(resting > 60, qPrintable(QString::number(resting)));
    const QString widths = QStringLiteral("resting %1, pressed %2").arg(resting).arg(pressed);
    QVERIFY2(std::abs(pressed - resting * 0.96) <= 1.0, qPrintable(widths));
}

void tst_OnboardingScenes::listeningPillScales_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("animates");
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("not listening") << false << true << false;
    QTest::newRow("listening, scenes still") << true << false << false;
    QTest::newRow("listening, reduce motion") << true << true << true;
    QTest::newRow("live") << true << true << false;
}

// The mock widget's ten bars: all at 1 while it does not listen; a still picture at t = 0.4
// (level 3.2445 under the bell envelope) when it may not move; live, the envelope times the
// widget's own bounce, a bar whose offset lies ahead of t standing at its envelope.
void tst_OnboardingScenes::listeningPillScales()
{
    QFETCH(bool, listening);
    QFETCH(bool, animates);
    QFETCH(bool, reduceMotion);
    const double t = 0.05; // bars 1 to 4 start later than t: their bounce is still 1
    const auto scales = ScenePaint::pillScales(listening, SceneFrame{t, animates, reduceMotion});
    const auto envelope = [](int i) { return 1 - (4.5 - i) * (4.5 - i) / 48; };
    if (!listening) {
        for (double scale : scales)
            QCOMPARE(scale, 1.0);
        return;
    }
    const bool live = animates && !reduceMotion;
    const double level = std::max((std::sin(2.3 * (live ? t : 0.4)) * 0.25 + 0.45) * 5, 1.0);
    if (!live) {
        QVERIFY(std::abs(level - 3.2445) < 1e-4);
        QVERIFY(std::abs(scales[0] - 1.876) < 1e-3 && std::abs(scales[9] - 1.876) < 1e-3);
        QVERIFY(std::abs(scales[4] - 3.228) < 1e-3 && std::abs(scales[5] - 3.228) < 1e-3);
        return;
    }
    for (int i = 1; i <= 4; ++i)
        QVERIFY(std::abs(scales[size_t(i)] - envelope(i) * level) < 1e-9);
    // Bar 0 starts at once: 0.05 s into the cycle it rises toward the 1.2 keyframe.
    QVERIFY(scales[0] > envelope(0) * level);
}

void tst_OnboardingScenes::welcomeTypesInAFiveSecondLoop_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<bool>("animates");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<QString>("typed");
    const QString sample = QStringLiteral("See you tomorrow at four. I’ll bring the slides.");
    const QString caret = QStringLiteral("\u258D");
    QTest::newRow("scenes still: the whole sentence") << 1.5 << false << false << sample;
    QTest::newRow("reduce motion: the whole sentence") << 1.5 << true << true << sample;
    QTest::newRow("the loop starts with the caret alone") << 0.0 << true << false << caret;
    // Frames come at most every 1/15 s: a time between two shows the earlier frame.
    QTest::newRow("0.8 s: 12 of 48 characters") << 0.8 << true << false << QStringLiteral("See you tomo") + caret;
    QTest::newRow("0.86 s: still the frame of 0.8 s") << 0.86 << true << false << QStringLiteral("See you tomo") + caret;
    QTest::newRow("1.6 s: 25 of them") << 1.6 << true << false << QStringLiteral("See you tomorrow at four.") + caret;
    QTest::newRow("1.66 s: still the frame of 1.6 s") << 1.66 << true << false << QStringLiteral("See you tomorrow at four.") + caret;
    QTest::newRow("3 s: typed, the caret gone") << 3.0 << true << false << sample;
    QTest::newRow("4.9 s: it rests complete") << 4.9 << true << false << sample;
    QTest::newRow("5 s: the next loop starts over") << 5.0 << true << false << caret;
    QTest::newRow("years after the reference date") << 800000001.6 << true << false
                                                   << QStringLiteral("See you tomorrow at four.") + caret;
}

// The welcome sentence types in at an even rate over three seconds behind a block caret, stays
// whole for two, and starts again; a scene that may not move shows it whole, without the caret.
void tst_OnboardingScenes::welcomeTypesInAFiveSecondLoop()
{
    QFETCH(double, t);
    QFETCH(bool, animates);
    QFETCH(bool, reduceMotion);
    QFETCH(QString, typed);
    QCOMPARE(StepScenes::welcomeTyped(SceneFrame{t, animates, reduceMotion}), typed);
}

Q_DECLARE_METATYPE(qh::MicrophoneLevelMonitor::State)

void tst_OnboardingScenes::microphoneSceneFollowsTheTest_data()
{
    using S = MicrophoneLevelMonitor::State;
    QTest::addColumn<double>("litBars");
    QTest::addColumn<S>("state");
    QTest::addColumn<int>("lit");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("status");
    const QString speak = QStringLiteral("Speak, and the bars light up.");
    const QString choose = QStringLiteral("Choose a microphone.");
    QTest::newRow("listening, silent: thirteen grey bars") << 0.0 << S::Listening << 0 << QStringLiteral("mic.fill") << speak;
    QTest::newRow("listening, five lit") << 5.0 << S::Listening << 5 << QStringLiteral("mic.fill") << speak;
    QTest::newRow("idle") << 0.0 << S::Idle << 0 << QStringLiteral("mic.fill") << speak;
    QTest::newRow("all thirteen") << 13.0 << S::Listening << 13 << QStringLiteral("mic.fill") << speak;
    QTest::newRow("more than thirteen lights no more") << 20.0 << S::Listening << 13 << QStringLiteral("mic.fill") << speak;
    QTest::newRow("no signal") << 0.0 << S::NoSignal << 0 << QStringLiteral("mic.slash.fill")
                               << QStringLiteral("Nothing is coming from this microphone.");
    QTest::newRow("no sound server") << 0.0 << S::NeedsPermission << 0 << QStringLiteral("mic.slash.fill")
                                     << QStringLiteral("The sound server isn’t answering.");
    QTest::newRow("no device") << 0.0 << S::NoDevice << 0 << QStringLiteral("mic.fill") << choose;
    QTest::newRow("unavailable") << 0.0 << S::Unavailable << 0 << QStringLiteral("mic.fill") << choose;
}

// The microphone scene: the symbol crossed out while nothing can be heard, as many accent bars
// of thirteen as the test lights, and the line that says what to do.
void tst_OnboardingScenes::microphoneSceneFollowsTheTest()
{
    QFETCH(double, litBars);
    QFETCH(MicrophoneLevelMonitor::State, state);
    QFETCH(int, lit);
    QFETCH(QString, symbol);
    QFETCH(QString, status);
    QCOMPARE(StepScenes::microphoneSymbol(state), symbol);
    QVERIFY(QHSystemSymbols::icon(symbol));

    QImage image(area, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        StepScenes::paintMicrophone(painter, QRectF(QPointF(0, 0), QSizeF(area)), litBars, state);
    }
    // Symbol 36, bars 52, status 18, 22 apart, centred: the bars' middle is 9 below the centre,
    // the row 13 × 14 wide with 7 between, centred across.
    const int y = area.height() / 2 + 9;
    const double left = area.width() / 2.0 - (13 * 14 + 12 * 7) / 2.0;
    const auto isAccent = [](const QColor &c) {
        return qAbs(c.red() - ScenePalette::accent.red()) < 8 && qAbs(c.green() - ScenePalette::accent.green()) < 8
            && qAbs(c.blue() - ScenePalette::accent.blue()) < 8;
    };
    QList<bool> bars;
    for (int i = 0; i < 13; ++i)
        bars << isAccent(image.pixelColor(int(left + i * 21 + 7), y));
    QList<bool> expected;
    for (int i = 0; i < 13; ++i)
        expected << (i < lit);
    QCOMPARE(bars, expected);

    TextRecorder recorder;
    {
        QPainter painter(&recorder);
        StepScenes::paintMicrophone(painter, QRectF(QPointF(0, 0), QSizeF(area)), litBars, state);
    }
    QCOMPARE(recorder.texts, QStringList{status});
}

// The settings switch in the permissions scene pulses while the grant is awaited: a ring that
// grows from the switch's outline as it fades, once every 1.2 s. Under reduce motion, or once
// granted, no ring is drawn.
void tst_OnboardingScenes::permissionSwitchPulsesOnlyWhileWaiting()
{
    const auto paint = [](bool granted, double t, bool reduceMotion) {
        QImage image(area, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        StepScenes::paintPermission(painter, QRectF(QPointF(0, 0), QSizeF(area)), OnboardingPermissionKind::Accessibility, granted,
                                    SceneFrame{t, true, reduceMotion}, 0);
        return image;
    };
    // Where a picture differs from the one without a ring, and how far it differs at most.
    struct Ring {
        QRect bounds;
        int strength = 0;
    };
    const auto ringOf = [](const QImage &with, const QImage &without) {
        Ring ring;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x) {
                const QColor a = with.pixelColor(x, y);
                const QColor b = without.pixelColor(x, y);
                const int d = qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
                if (d > 6)
                    ring.bounds |= QRect(x, y, 1, 1);
                ring.strength = std::max(ring.strength, d);
            }
        return ring;
    };
    const QImage still = paint(false, 0.12, true);
    const Ring early = ringOf(paint(false, 0.12, false), still);
    const Ring later = ringOf(paint(false, 0.6, false), still);
    QVERIFY2(!early.bounds.isEmpty(), "a ring while the grant is awaited");
    QVERIFY2(later.bounds.width() > early.bounds.width() && later.bounds.height() > early.bounds.height(),
             "the ring grows through the pulse");
    QVERIFY2(later.bounds.width() > 30 * 1.15, "well beyond the 30 px switch");
    QVERIFY2(later.strength < early.strength, "and fades as it grows");
    const Ring nextPulse = ringOf(paint(false, 1.2 + 0.12, false), still);
    QCOMPARE(nextPulse.bounds, early.bounds);
    QVERIFY2(ringOf(paint(true, 0.12, false), paint(true, 0.12, true)).bounds.isEmpty(), "no ring once granted");
}

#include "tst_OnboardingScenes.moc"
