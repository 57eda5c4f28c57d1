#include "ui/widget/views/WidgetPillViews.h"
#include "ui/widget/views/WidgetRecordingControls.h"

#include "audio/AudioMeter.h"
#include "motion/MotionCheck.h"
#include "ui/design/controls/QHFrameTimeline.h"
#include "ui/design/tokens/Environment.h"

#include <QGraphicsOpacityEffect>

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QVariantAnimation>

using namespace qh;
using SKind = WidgetPresentationState::Kind;

namespace {

// The pill in one form; the change moves it to another.
motion_check::Scene pill(SKind from, SKind to)
{
    auto clock = std::make_shared<ManualClock>();
    auto *view = new WidgetPillView(nullptr, *clock);
    view->setState(WidgetPresentationState::of(from));
    motion_check::Scene scene;
    scene.keep = clock;
    scene.root = motion_check::window(view, {180, 80});
    scene.moves = view;
    scene.change = [view, to] { view->setState(WidgetPresentationState::of(to)); };
    return scene;
}

const QList<motion_check::Row> &pillMotion()
{
    using motion_check::Row;
    static const QList<Row> table{
        {"recording pill", "a held recording turns hands-free", QHMotion::easeOut120(), "the cancel and finish buttons",
         QHReducedMotion::Keep, [] { return pill(SKind::recordingHeld, SKind::recordingButtoned); }, QHMotion::easeOut80()},
        {"recording pill", "a hands-free recording is held again", QHMotion::easeOut120(), "the cancel and finish buttons",
         QHReducedMotion::Keep, [] { return pill(SKind::recordingButtoned, SKind::recordingHeld); }, QHMotion::easeOut80(),
         // The pill's end beside the finish button is drawn at its new place at once while the
         // buttons go: named until it follows them.
         {QRect(116, 6, 18, 18)}},
    };
    return table;
}

} // namespace

class tst_WidgetPillViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pillSizesFollowTheStateAndEdge()
    {
        WidgetPillView pill;
        QCOMPARE(pill.sizeHint(), QSize(40, 8));
        pill.setState(WidgetPresentationState::of(SKind::recordingButtoned));
        QCOMPARE(pill.pillSize(), QSizeF(102.5, 30));
        pill.setEdge(WidgetEdge::left);
        QCOMPARE(pill.pillSize(), QSizeF(30, 102.5));
        pill.setState(WidgetPresentationState::processing(QStringLiteral("Transcribing")));
        const auto *processing = pill.findChild<WidgetProcessingContent *>();
        QVERIFY(processing);
        QCOMPARE(processing->accessibleName(), QStringLiteral("Transcribing"));
    }

    // The recording pill draws its bars: white pixels where bar 0 stands, none between bars.
    void recordingFrameDrawsTheBars()
    {
        WidgetPillView pill;
        pill.setState(WidgetPresentationState::of(SKind::recordingHeld));
        std::array<double, FlowBars::barCount> scales;
        scales.fill(4);
        pill.setBarScales(scales);
        QImage image(pill.sizeHint() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        pill.paintPill(painter);
        painter.end();
        // Bars start at (73 - 38) / 2 = 17.5 along a 73-wide pill; bar 0 covers 17.5…19.5.
        QCOMPARE(qRed(image.pixel(37, 30)), 255);
        QCOMPARE(qRed(image.pixel(41, 30)), 0);
    }

    void successCheckDrawsOnOrSettles()
    {
        QWidget still;
        env::set(&still, qhStaticRendering, true);
        auto *settled = new WidgetSuccessCheck(true, &still);
        still.show();
        QCOMPARE(settled->progress(), 1.0);

        QWidget live;
        auto *drawing = new WidgetSuccessCheck(true, &live);
        QCOMPARE(drawing->progress(), 0.0);
        live.show();
        // Drawn on with the platform's ease-out (0.35 s), the design system's curve.
        auto *drawOn = drawing->findChild<QVariantAnimation *>();
        QVERIFY(drawOn);
        QCOMPARE(drawOn->duration(), 350);
        for (double x : {0.25, 0.5, 0.75})
            QVERIFY(std::abs(drawOn->easingCurve().valueForProgress(x) - QHMotion::easeOut.valueAt(x)) < 2e-3);
        QTRY_COMPARE_WITH_TIMEOUT(drawing->progress(), 1.0, 5000);

        WidgetSuccessCheck at_once(false);
        QCOMPARE(at_once.progress(), 1.0);
    }

    void recordingControls()
    {
        WidgetPillView pill;
        pill.setState(WidgetPresentationState::of(SKind::recordingHeld));
        WidgetRecordingControls *controls = pill.recordingControls();
        QVERIFY(!controls->isVisibleTo(&pill)); // held: laid out but neither clickable nor announced
        pill.setState(WidgetPresentationState::of(SKind::recordingButtoned));
        QVERIFY(controls->isVisibleTo(&pill));
        QCOMPARE(controls->cancelButton()->accessibleName(), QStringLiteral("Cancel recording"));
        QCOMPARE(controls->finishButton()->accessibleName(), QStringLiteral("Finish recording"));
        QVERIFY(controls->cancelButton()->x() < controls->finishButton()->x());

        pill.setEdge(WidgetEdge::right);
        QVERIFY(controls->isVertical());
        QVERIFY(controls->cancelButton()->y() < controls->finishButton()->y()); // cancel on top
        QVERIFY(controls->finishButton()->geometry().bottom() < pill.sizeHint().height());

        int cancels = 0, finishes = 0;
        controls->onCancel = [&] { ++cancels; };
        controls->onFinish = [&] { ++finishes; };
        QTest::mouseClick(controls->finishButton(), Qt::LeftButton);
        QCOMPARE(finishes, 1);
        QCOMPARE(cancels, 0);

        // Straight from one button to the other: first, nothing, second.
        QStringList hovers;
        controls->onHover = [&](const std::optional<WidgetRecordingControlPresentation> &p) {
            hovers << (p ? p->tooltip : QStringLiteral("-"));
        };
        QEnterEvent enter(QPointF(9, 9), QPointF(9, 9), QPointF(9, 9));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(controls->cancelButton(), &enter);
        QCoreApplication::sendEvent(controls->cancelButton(), &leave);
        QCoreApplication::sendEvent(controls->finishButton(), &enter);
        QCOMPARE(hovers, (QStringList{QStringLiteral("Cancel"), QStringLiteral("-"), QStringLiteral("Finish and paste")}));
    }

    // Each control is a circle in an 18-px square: a corner of the square neither stops the
    // recording nor names the button, and the pointer moving on into the circle does both.
    void controlsAnswerOnlyOverTheirCircle()
    {
        WidgetRecordingControls controls;
        controls.resize(140, 30);
        controls.show();
        QVERIFY(QTest::qWaitForWindowExposed(&controls));
        int cancels = 0, finishes = 0;
        controls.onCancel = [&] { ++cancels; };
        controls.onFinish = [&] { ++finishes; };
        QStringList hovers;
        controls.onHover = [&](const std::optional<WidgetRecordingControlPresentation> &p) {
            hovers << (p ? p->tooltip : QStringLiteral("-"));
        };
        for (WidgetControlButton *button : {controls.cancelButton(), controls.finishButton()}) {
            for (const QPoint corner : {QPoint(1, 1), QPoint(16, 1), QPoint(16, 16), QPoint(1, 16)}) {
                QTest::mouseMove(button, corner);
                QTRY_VERIFY(button->underMouse());
                QTest::mouseClick(button, Qt::LeftButton, {}, corner);
            }
        }
        QCOMPARE(cancels, 0);
        QCOMPARE(finishes, 0);
        QCOMPARE(hovers, QStringList{});

        QTest::mouseMove(controls.finishButton(), QPoint(2, 9));
        QTRY_COMPARE(hovers, QStringList{QStringLiteral("Finish and paste")});
        QTest::mouseClick(controls.finishButton(), Qt::LeftButton, {}, QPoint(2, 9));
        QCOMPARE(finishes, 1);
        // Back onto a corner from the circle: the name goes while the pointer is still on the
        // square.
        QTest::mouseMove(controls.finishButton(), QPoint(16, 16));
        QTRY_COMPARE(hovers, (QStringList{QStringLiteral("Finish and paste"), QStringLiteral("-")}));
    }

    // The surface's paint cross-fades to the new form's (0.22 s), also under reduced motion,
    // where the size changes at once: a change of colour is no motion. A still picture takes the
    // new paint at once. The desktop's high-contrast setting turned on while the pill shows
    // changes its paint the same way. Seen on the red of the border at the top of the pill: low
    // on the recording's grey, high once the error form's red or the high-contrast white has
    // taken over.
    void surfaceCrossFades_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("still");
        QTest::addColumn<bool>("contrast");
        for (const bool contrast : {false, true}) {
            const char *change = contrast ? "high contrast, " : "error form, ";
            QTest::addRow("%smotion", change) << false << false << contrast;
            QTest::addRow("%sreduced motion", change) << true << false << contrast;
            QTest::addRow("%sstill picture", change) << false << true << contrast;
        }
    }
    void surfaceCrossFades()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, still);
        QFETCH(bool, contrast);
        WidgetPillView pill;
        env::set(&pill, qhReduceMotion, reduceMotion);
        env::set(&pill, qhStaticRendering, still);
        pill.setState(WidgetPresentationState::of(SKind::recordingHeld));
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        const auto borderRed = [&pill] {
            const QImage image = pill.grab().toImage();
            return qRed(image.pixel(QPoint(36, 0) * image.devicePixelRatio()));
        };
        QVERIFY(borderRed() < 100);
        if (contrast)
            pill.setIncreasedContrast(true);
        else
            pill.setState(WidgetPresentationState::of(SKind::error));
        if (still) {
            QVERIFY(borderRed() > 200);
            return;
        }
        QVERIFY(borderRed() < 100);
        QTRY_VERIFY(borderRed() > 200);
    }

    // A form that keeps the paint of the one before it (a tap of the dictation key: held, then
    // hands-free at once; a short hold going on to processing) lets the cross-fade in flight
    // towards that paint finish: the pill ends in the recording's opaque black, never stuck in
    // the resting pill's translucent paint or half way to it.
    void crossFadeInFlightCarriesOn_data()
    {
        QTest::addColumn<int>("next");
        QTest::newRow("hands-free") << int(SKind::recordingButtoned);
        QTest::newRow("processing") << int(SKind::processing);
    }
    void crossFadeInFlightCarriesOn()
    {
        QFETCH(int, next);
        WidgetPillView pill;
        pill.resize(120, 40);
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        pill.setState(WidgetPresentationState::of(SKind::recordingHeld));
        const QColor recording = pill.surfaceStyle().fill;
        pill.setState(next == int(SKind::processing) ? WidgetPresentationState::processing(QStringLiteral("Transcribing"))
                                                     : WidgetPresentationState::of(SKind(next)));
        QCOMPARE(pill.surfaceStyle().fill, recording);
        // Inside the outline, clear of the content, the controls and the border.
        const auto fillAlpha = [&pill] {
            const QImage image = pill.grab().toImage();
            return qAlpha(image.pixel(QPoint(28, 6) * image.devicePixelRatio()));
        };
        QTRY_COMPARE(fillAlpha(), 255);
    }

    // Forms that share a content keep it on screen: hovering the resting pill fades its glyph in;
    // a held recording that turns hands-free keeps its live bars (their smoothing carries on)
    // and fades its controls in.
    void sharedContentCarriesOver()
    {
        AudioMeterModel meter;
        WidgetPillView pill;
        pill.setAudioMeter(&meter);
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        pill.setState(WidgetPresentationState::of(SKind::idleHover));
        QCOMPARE(pill.glyphOpacity(), 0.0);
        QTRY_COMPARE(pill.glyphOpacity(), 1.0);

        pill.setState(WidgetPresentationState::of(SKind::recordingHeld));
        auto *bars = pill.findChild<WidgetAudioVisualizer *>();
        QVERIFY(bars);
        pill.setState(WidgetPresentationState::of(SKind::recordingButtoned));
        QCOMPARE(pill.findChild<WidgetAudioVisualizer *>(), bars);
        WidgetRecordingControls *controls = pill.recordingControls();
        QVERIFY(controls->isVisibleTo(&pill));
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(controls->graphicsEffect());
        QVERIFY(fade);
        QVERIFY(fade->opacity() < 1);
        QTRY_VERIFY(!controls->graphicsEffect());
    }

    // Moving the pill to another edge mid-form turns its content in place: the live bars keep
    // their windows and smoothing (no fall back to dots and climb again), the spinner its phase.
    void anotherEdgeTurnsTheContentInPlace_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("edge");
        QTest::newRow("recording, to the left") << int(SKind::recordingHeld) << int(WidgetEdge::left);
        QTest::newRow("hands-free recording, to the right") << int(SKind::recordingButtoned) << int(WidgetEdge::right);
        QTest::newRow("processing, to the left") << int(SKind::processing) << int(WidgetEdge::left);
        QTest::newRow("processing, to the right") << int(SKind::processing) << int(WidgetEdge::right);
    }
    void anotherEdgeTurnsTheContentInPlace()
    {
        QFETCH(int, kind);
        QFETCH(int, edge);
        AudioMeterModel meter;
        WidgetPillView pill;
        pill.setAudioMeter(&meter);
        WidgetPresentationState state = WidgetPresentationState::of(SKind(kind));
        state.label = QStringLiteral("Transcribing");
        pill.setState(state);
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        auto *bars = pill.findChild<WidgetAudioVisualizer *>();
        auto *processing = pill.findChild<WidgetProcessingContent *>();
        QPointer<QWidget> content = bars ? static_cast<QWidget *>(bars) : processing;
        QVERIFY(content);
        FlowBars::Dynamics dynamics;
        if (bars) {
            meter.setHasSignal(true);
            // Readings until the smoothing has stepped (it steps once a 60th of a second).
            float average = 0.3f;
            QTRY_VERIFY((meter.setLevel({average += 0.001f, 0.4f}), bars->dynamics().value > 0));
            dynamics = bars->dynamics();
        }
        pill.setEdge(WidgetEdge(edge));
        QVERIFY2(content, "the content was replaced");
        QCOMPARE(pill.findChild<WidgetAudioVisualizer *>(), bars);
        QCOMPARE(pill.findChild<WidgetProcessingContent *>(), processing);
        if (bars) {
            QCOMPARE(bars->dynamics().value, dynamics.value);
            QCOMPARE(bars->size(), QSize(18, 46));
        } else {
            QVERIFY(processing->height() > processing->width());
        }
        // Centred in the side pill.
        pill.resize(pill.sizeHint());
        QCOMPARE(content->geometry().center().x(), pill.rect().center().x());
        pill.setEdge(WidgetEdge::bottom);
        QCOMPARE(content->parentWidget(), &pill);
        QVERIFY(content->width() > content->height());
    }

    // The processing spinner's phase is the wall clock's, counted from the reference date: two
    // pills made apart, or a spinner made anew for a new label, show the same spoke lit at the
    // same moment, and it steps on with the clock. Still under reduce motion: the first frame.
    void processingSpinnerFollowsTheWallClock()
    {
        ManualClock clock;
        const auto spinnerImage = [](FlowBarSpinner *spinner) {
            QImage image(QSize(16, 16), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            spinner->render(&image);
            return image;
        };
        const auto expected = [](double t) {
            QImage image(QSize(16, 16), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            FlowBarSpinner::paintSpinner(painter, QRectF(0, 0, 16, 16), t);
            return image;
        };
        WidgetPresentationState state = WidgetPresentationState::of(SKind::processing);
        state.label = QStringLiteral("Transcribing");
        WidgetPillView first(nullptr, clock);
        first.setState(state);
        clock.advance(std::chrono::milliseconds(400));
        WidgetPillView second(nullptr, clock);
        second.setState(state);
        auto *a = first.findChild<FlowBarSpinner *>();
        auto *b = second.findChild<FlowBarSpinner *>();
        QVERIFY(a && b);
        // The default wall start lies part-way through a 1.1 s cycle, so a count from the
        // spinner's own start would light another spoke.
        QCOMPARE(spinnerImage(a), expected(referenceSeconds(clock)));
        QCOMPARE(spinnerImage(b), spinnerImage(a));
        clock.advance(std::chrono::milliseconds(275));
        QCOMPARE(spinnerImage(a), expected(referenceSeconds(clock)));
        QVERIFY(spinnerImage(a) != expected(0));
        env::set(&first, qhReduceMotion, true);
        QCOMPARE(spinnerImage(a), expected(0));
    }

    // A processing pill keeps its content (and its spinner's phase) while its label stays, and
    // takes a new one for a new label.
    void processingContentFollowsItsLabel()
    {
        WidgetPillView pill;
        WidgetPresentationState state = WidgetPresentationState::of(SKind::processing);
        state.label = QStringLiteral("Transcribing");
        pill.setState(state);
        QPointer<WidgetProcessingContent> first = pill.findChild<WidgetProcessingContent *>();
        QVERIFY(first);
        state.isHovering = !state.isHovering;
        pill.setState(state);
        QCOMPARE(pill.findChild<WidgetProcessingContent *>(), first.data());
        state.label = QStringLiteral("Enhancing");
        pill.setState(state);
        QVERIFY(!first);
        QVERIFY(pill.findChild<WidgetProcessingContent *>());
    }

    // The pill carries the name of what it shows; what it draws inside (bars, dots, spinner,
    // check) is no element of its own, so a reader hears the form once and meets no unnamed
    // picture.
    void pillPicturesAreNoSecondElement_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::newRow("recording") << int(SKind::recordingHeld) << QStringLiteral("Recording");
        QTest::newRow("processing") << int(SKind::processing) << QStringLiteral("Transcribing");
        QTest::newRow("success") << int(SKind::success) << QStringLiteral("Pasted");
    }
    void pillPicturesAreNoSecondElement()
    {
        QFETCH(int, kind);
        QFETCH(QString, label);
        AudioMeterModel meter;
        WidgetPillView pill;
        pill.setAudioMeter(&meter);
        WidgetPresentationState state = WidgetPresentationState::of(SKind(kind));
        state.label = label;
        pill.setState(state);
        pill.setAccessibleLabel(label);
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&pill);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), label);
        QStringList met;
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface *child = node->child(i);
                QVERIFY(child);
                QObject *object = child->object();
                QVERIFY2(!object->inherits("qh::FlowBarBars") && !object->inherits("qh::FlowBarSpinner")
                             && !object->inherits("qh::WidgetProcessingContent") && !object->inherits("qh::WidgetSuccessCheck"),
                         object->metaObject()->className());
                met << child->text(QAccessible::Name);
                walk(child);
            }
        };
        walk(iface);
        QVERIFY2(!met.contains(label), qPrintable(met.join(u',')));
        QVERIFY(!iface->childAt(pill.mapToGlobal(pill.rect().center()).x(), pill.mapToGlobal(pill.rect().center()).y()));
    }

    void motion_data() { motion_check::addRows(pillMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(pillMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A bar's ends are rounded by half its scale along it (half a point across), however tall it
    // grows: a bar of scale 6 is 12 long with ends of 3.
    void barsRoundTheirEndsByHalfTheirScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("a dot") << 1.0 << false;
        QTest::newRow("scale 2") << 2.0 << false;
        QTest::newRow("scale 6") << 6.0 << false;
        QTest::newRow("scale 6, on a side edge") << 6.0 << true;
    }
    void barsRoundTheirEndsByHalfTheirScale()
    {
        QFETCH(double, scale);
        QFETCH(bool, vertical);
        const QSizeF frame = vertical ? QSizeF(18, 46) : QSizeF(46, 18);
        std::array<double, FlowBars::barCount> scales;
        scales.fill(scale);
        const auto draw = [&](const std::function<void(QPainter &)> &paint) {
            QImage image((frame * 4).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(4);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            paint(painter);
            return image;
        };
        const QImage drawn = draw([&](QPainter &p) { FlowBarBars::paintBars(p, QRectF(QPointF(), frame), scales, Qt::white, vertical); });
        const QImage expected = draw([&](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            for (int i = 0; i < FlowBars::barCount; ++i)
                p.drawRoundedRect(FlowBars::barRect(i, scale, frame, vertical), vertical ? scale / 2 : 0.5, vertical ? 0.5 : scale / 2);
        });
        QCOMPARE(drawn, expected);
    }

    // The pill is an accessible button: pressed like a click, with its four custom actions.
    void accessiblePill()
    {
        WidgetPillView pill;
        pill.setAccessibleLabel(QStringLiteral("Start recording"));
        pill.show();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&pill);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Start recording"));
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(),
                 (QStringList{QAccessibleActionInterface::pressAction(), QStringLiteral("Move to Bottom"), QStringLiteral("Move to Left Edge"),
                              QStringLiteral("Move to Right Edge"), QStringLiteral("Show Menu")}));
        int presses = 0, menus = 0;
        QList<WidgetEdge> moves;
        pill.onPress = [&] { ++presses; };
        pill.onShowMenu = [&] { ++menus; };
        pill.onMove = [&](WidgetEdge edge) { moves << edge; };
        actions->doAction(QAccessibleActionInterface::pressAction());
        actions->doAction(QStringLiteral("Move to Left Edge"));
        actions->doAction(QStringLiteral("Move to Right Edge"));
        actions->doAction(QStringLiteral("Move to Bottom"));
        actions->doAction(QStringLiteral("Show Menu"));
        actions->doAction(QStringLiteral("Nonsense"));
        QCOMPARE(presses, 1);
        QCOMPARE(menus, 1);
        QCOMPARE(moves, (QList<WidgetEdge>{WidgetEdge::left, WidgetEdge::right, WidgetEdge::bottom}));
    }

    void visualizerSamplesReadingsAfterTheFirst()
    {
        double now = 100;
        WidgetAudioVisualizer visualizer(nullptr, [&now] { return now; });
        env::set(&visualizer, qhReduceMotion, true);
        visualizer.setHasSignal(true);
        visualizer.setAudioLevel(0.5); // present on appearance: not sampled
        QCOMPARE(visualizer.level().count, 0);
        visualizer.setAudioLevel(0.5);
        QCOMPARE(visualizer.level().count, 1);
        for (int i = 1; i <= 30; ++i) {
            now += 1.0 / 60;
            visualizer.setAudioLevel(0.5);
        }
        QVERIFY(visualizer.dynamics().value > 0);
        const auto scales = visualizer.scales();
        QVERIFY(scales[4] > scales[0]); // envelope, no wave under reduce motion
        QCOMPARE(scales[4], scales[5]);
        visualizer.setHasSignal(false);
        QCOMPARE(visualizer.scales()[4], 1.0);
    }

    // The display timer runs only on screen with a signal and motion; a reading draws a frame,
    // and the timer's next one waits a frame and a half from it, so a meter at display rate
    // leaves the timer nothing to draw.
    void visualizerFramesCountFromTheLastReading()
    {
        WidgetAudioVisualizer visualizer;
        QVERIFY(!visualizer.nextFrameIn());
        visualizer.show();
        QVERIFY(!visualizer.nextFrameIn()); // no signal
        visualizer.setHasSignal(true);
        QVERIFY(visualizer.nextFrameIn());
        QVERIFY(*visualizer.nextFrameIn() <= std::chrono::milliseconds(16));
        visualizer.setAudioLevel(0.2);
        visualizer.setAudioLevel(0.4);
        QVERIFY(*visualizer.nextFrameIn() > std::chrono::milliseconds(16));
        env::set(&visualizer, qhReduceMotion, true);
        QVERIFY(!visualizer.nextFrameIn());
        env::set(&visualizer, qhReduceMotion, false);
        visualizer.hide();
        QVERIFY(!visualizer.nextFrameIn());
    }
};

QTEST_MAIN(tst_WidgetPillViews)
#include "tst_WidgetPillViews.moc"
