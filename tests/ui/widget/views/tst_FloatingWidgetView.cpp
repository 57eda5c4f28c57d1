#include "sentinel/Sentinel.h"
#include "audio/AudioMeter.h"
#include "shell/DictationActivity.h"
#include "core/Clock.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/WidgetInteraction.h"
#include "ui/widget/views/FloatingWidgetView.h"
#include "ui/widget/views/WidgetAttachedNotice.h"
#include "ui/widget/views/WidgetCardContent.h"
#include "ui/widget/views/WidgetContentEffect.h"
#include "ui/widget/views/WidgetMeetingPill.h"
#include "ui/widget/views/WidgetPillViews.h"
#include "ui/widget/views/WidgetScratchpadButton.h"
#include "ui/widget/views/WidgetTooltip.h"
#include "design/AccessibilityEvents.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHMotion.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QGraphicsEffect>

#include <QPointer>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QCursor>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace qh;
using namespace std::chrono_literals;
using Kind = WidgetPresentationState::Kind;

namespace {

class FakeController final : public DictationStatePublisher {
public:
    DictationPhase phaseValue = DictationPhase::Idle;
    DeliveryState delivery;
    std::optional<RecordingNotice> notice;
    DictationPhase phase() const override { return phaseValue; }
    DeliveryState deliveryState() const override { return delivery; }
    std::optional<RecordingNotice> recordingNotice() const override { return notice; }
    std::optional<RecordingNotice> processingNotice() const override { return std::nullopt; }
    std::optional<NoticeTimeline> feedbackTimeline() const override { return std::nullopt; }
    void publish(DictationPhase p)
    {
        phaseValue = p;
        Q_EMIT phasePublished(p);
    }
    void publish(DeliveryState d)
    {
        delivery = d;
        Q_EMIT deliveryStatePublished(d);
    }
    void publishNotice(std::optional<RecordingNotice> n)
    {
        notice = n;
        Q_EMIT recordingNoticePublished(n);
    }
};

struct Fixture {
    ManualClock clock;
    FakeController controller;
    widget::FloatingWidgetState state{WidgetEdge::bottom};
    DictationActivity activity{clock};
    std::unique_ptr<FloatingWidgetView> view;
    Fixture()
    {
        activity.bind(&controller);
        view = std::make_unique<FloatingWidgetView>(state, activity, clock);
    }
    Kind kind() const { return view->presentation().kind; }
};

// The panel's painting at a point, children and all, as it would reach the screen.
int alphaAt(QWidget *view, QPointF at)
{
    const QImage image = view->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return qAlpha(image.pixel(QPoint(int(at.x() * ratio), int(at.y() * ratio))));
}

// Whether the window's shape without a compositor (what is drawn) holds a point.
bool outlineCovers(const Fixture &f, QPointF at)
{
    const auto &shape = f.state.outlineShape();
    return std::any_of(shape.begin(), shape.end(), [at](const QRect &r) { return QRectF(r).contains(at); });
}

QRgb pixelAt(QWidget *view, QPointF at)
{
    const QImage image = view->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixel(QPoint(int(at.x() * ratio), int(at.y() * ratio)));
}

// Shows the view on screen, where its content fades, with or without reduced motion.
void showOnScreen(Fixture &f, bool reduceMotion)
{
    env::set(f.view.get(), qhReduceMotion, reduceMotion);
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
}

InsertionFeedback learnedWord(const QString &term, const QUuid &eventId = {})
{
    InsertionFeedback card = InsertionFeedback::of(InsertionFeedback::Kind::LearnedWord);
    card.term = term;
    card.eventId = eventId;
    return card;
}

// A learned-word card on screen with its body standing (its entrance over).
void showCardBody(Fixture &f)
{
    f.controller.publish(DeliveryState::showing(learnedWord(QStringLiteral("Kubernetes"))));
    QCOMPARE(f.kind(), Kind::card);
    QTRY_VERIFY(!f.view->card()->isHidden());
    f.clock.advance(300ms);
    QTRY_VERIFY(!f.view->card()->graphicsEffect());
}

} // namespace

void recordServices(Fixture &f, QStringList &seen)
{
    auto &s = f.view->services;
    s.undoLearnedWord = [&seen](const QUuid &id) { seen << "undoLearnedWord " + id.toString(); };
    s.undoCancel = [&seen](const QUuid &id) { seen << "undoCancel " + id.toString(); };
    s.retryKeptRecording = [&seen](const QUuid &id) { seen << "retryKeptRecording " + id.toString(); };
    s.addLanguage = [&seen](const QString &code) { seen << "addLanguage " + code; };
    s.listenToDictation = [&seen] { seen << "listenToDictation"; };
    s.focusMainWindow = [&seen] { seen << "focusMainWindow"; };
    s.allowPasting = [&seen] {
        seen << "allowPasting";
        return true;
    };
    s.enableInstantDictation = [&seen] { seen << "enableInstantDictation"; };
    s.finishFeedback = [&seen](Duration d) {
        seen << QStringLiteral("finishFeedback %1").arg(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    s.dismissFeedback = [&seen] { seen << "dismissFeedback"; };
    s.holdFeedback = [&seen] { seen << "holdFeedback"; };
    s.resumeFeedback = [&seen] { seen << "resumeFeedback"; };
    f.state.undoHide = [&seen] { seen << "undoHide"; };
    f.state.openHome = [&seen] { seen << "openHome"; };
    f.state.openMeetings = [&seen] { seen << "openMeetings"; };
    f.state.performMeetingAction = [&seen](const meetings::MeetingNoticeAction &a) { seen << QStringLiteral("meeting %1").arg(int(a.kind)); };
    f.state.holdMeetingNotice = [&seen](bool h) { seen << QStringLiteral("holdMeeting %1").arg(int(h)); };
    f.state.holdLocalNotice = [&seen] { seen << "holdLocal"; };
    f.state.restartLocalNotice = [&seen] { seen << "restartLocal"; };
    f.state.dismissLocalNotice = [&seen] { seen << "dismissLocal"; };
}

Q_DECLARE_METATYPE(qh::WidgetNotification::Action)

class tst_FloatingWidgetView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A reader meets one button for the pill, the surface over it, named by what it does; the
    // pill under it is its picture, neither a second button nor one without a name.
    void theSurfaceIsThePillsOneButton()
    {
        Fixture f;
        showOnScreen(f, false);
        QStringList buttons;
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            if (!node || node->state().invisible)
                return;
            if (node->role() == QAccessible::Button)
                buttons << node->text(QAccessible::Name);
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(f.view.get()));
        QCOMPARE(buttons, QStringList{QStringLiteral("Start recording")});
        QAccessibleInterface *pill = QAccessible::queryAccessibleInterface(f.view->pill());
        QCOMPARE(pill->role(), QAccessible::Grouping);
        QVERIFY(pill->actionInterface()->actionNames().isEmpty());
    }

    // The widget moved to another edge mid-recording (a drag, or a move action) keeps its live
    // bars: they turn upright with the smoothing they had, not dots climbing again.
    void anotherEdgeKeepsTheLiveBars()
    {
        Fixture f;
        AudioMeterModel meter;
        f.view->setAudioMeter(&meter);
        f.controller.publish(DictationPhase::Recording);
        showOnScreen(f, true);
        QPointer<WidgetAudioVisualizer> bars = f.view->pill()->findChild<WidgetAudioVisualizer *>();
        QVERIFY(bars);
        meter.setHasSignal(true);
        float average = 0.3f;
        QTRY_VERIFY((meter.setLevel({average += 0.001f, 0.4f}), bars->dynamics().value > 0));
        const double smoothed = bars->dynamics().value;
        f.state.setEdge(WidgetEdge::left);
        QCOMPARE(f.view->pill()->edge(), WidgetEdge::left);
        QVERIFY2(bars, "the bars were replaced");
        QCOMPARE(bars->dynamics().value, smoothed);
        QCOMPARE(bars->size(), QSize(18, 46));
    }

    // In every form a reader meets each thing the widget says once: the pill's name, the meeting
    // stop control (the pill's own wave layer draws a stop picture under the one that stops),
    // and no unnamed picture of bars, dots, spinner, check or tooltip bubble (what a bubble says
    // is the name of what it points at).
    void readerMeetsEachFormOnce_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("meetingPhase"); // -1: no meeting
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("hovered"); // with its tooltip bubble up
        QTest::newRow("resting, its bubble up") << int(DictationPhase::Idle) << -1 << QStringList{"Start recording"} << true;
        QTest::newRow("meeting, its bubble up") << int(DictationPhase::Idle) << int(WidgetMeetingPillState::Phase::recording)
                                              << QStringList{"Show Notepad", "Stop Notes"} << true;
        QTest::newRow("recording") << int(DictationPhase::Recording) << -1 << QStringList{"Recording", "Cancel recording", "Finish recording"} << false;
        QTest::newRow("processing") << int(DictationPhase::Transcribing) << -1 << QStringList{"Transcribing"} << false;
        QTest::newRow("meeting") << int(DictationPhase::Idle) << int(WidgetMeetingPillState::Phase::recording)
                                 << QStringList{"Show Notepad", "Stop Notes"} << false;
        QTest::newRow("meeting finishing") << int(DictationPhase::Idle) << int(WidgetMeetingPillState::Phase::finishing)
                                           << QStringList{"Show Notepad", "Finishing the notes"} << false;
    }
    void readerMeetsEachFormOnce()
    {
        QFETCH(int, phase);
        QFETCH(int, meetingPhase);
        QFETCH(QStringList, names);
        QFETCH(bool, hovered);
        Fixture f;
        if (meetingPhase >= 0)
            f.state.setMeetingPill(WidgetMeetingPillState{WidgetMeetingPillState::Phase(meetingPhase), QStringLiteral("Standup"), 3, false});
        f.controller.publish(DictationPhase(phase));
        showOnScreen(f, false);
        if (hovered) {
            f.view->updateHover(true);
            f.clock.advance(150ms);
            QVERIFY(!f.view->tooltip()->isHidden() || !f.view->meetingTooltip()->isHidden());
        }
        QStringList heard;
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            if (!node || node->state().invisible)
                return;
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface *child = node->child(i);
                if (!child || child->state().invisible)
                    continue;
                const QString name = child->text(QAccessible::Name);
                // The pill under a surface is that surface's picture, a group without a name.
                QVERIFY2(!name.isEmpty() || child->childCount() > 0 || child->object() == f.view->pill(),
                         child->object()->metaObject()->className());
                if (!name.isEmpty())
                    heard << name;
                walk(child);
            }
        };
        walk(QAccessible::queryAccessibleInterface(f.view.get()));
        heard.sort();
        names.sort();
        QCOMPARE(heard, names);
    }

    // With the notepad in front the meeting pill takes no pointer, but a reader still finds its
    // stop control, and pressing it stops the notes; what shows is the dimmed pill's own stop.
    void aReaderStopsTheNotesWithTheNotepadInFront()
    {
        Fixture f;
        QStringList seen;
        f.state.stopMeeting = [&seen] { seen << "stop"; };
        f.state.setMeetingPill(WidgetMeetingPillState{WidgetMeetingPillState::Phase::recording, QStringLiteral("Standup"), 3, true});
        showOnScreen(f, true);
        QVERIFY(f.state.hitRegions().empty());
        QAccessibleInterface *stop = nullptr;
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            if (!node || node->state().invisible)
                return;
            if (node->role() == QAccessible::Button && node->text(QAccessible::Name) == QStringLiteral("Stop Notes"))
                stop = node;
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i));
        };
        walk(QAccessible::queryAccessibleInterface(f.view.get()));
        QVERIFY(stop);
        QVERIFY(stop->actionInterface());
        stop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(seen, QStringList{"stop"}); // a reader's press is an animated click
        // The control over the pill takes no pointer and draws nothing over the dimmed pill.
        QVERIFY(f.view->meetingStop()->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QPoint centre = f.view->pill()->geometry().center();
        QVERIFY(f.view->childAt(centre) != f.view->meetingStop()->stopButton());
    }

    // The widget draws each card as the controller publishes it: the card's payload reaches
    // what it says, and its ids come back through its button.
    void drawsThePublishedCards()
    {
        const QUuid id = QUuid::createUuid();
        InsertionFeedback language = InsertionFeedback::of(InsertionFeedback::Kind::LanguageSuggestion);
        language.code = QStringLiteral("de");
        InsertionFeedback quality = InsertionFeedback::of(InsertionFeedback::Kind::AudioQuality);
        quality.problem = AudioQualityProblem::Noisy;
        InsertionFeedback milestone = InsertionFeedback::of(InsertionFeedback::Kind::Milestone);
        milestone.milestoneValue = 12;
        milestone.milestoneIsStreak = true;
        struct Case {
            InsertionFeedback feedback;
            QString says;
            std::optional<QUuid> buttonId;
        };
        const QList<Case> cases{
            {InsertionFeedback::recordingError(QStringLiteral("No microphone")), QStringLiteral("No microphone"), QUuid()},
            {InsertionFeedback::failedKeptForRetry(QStringLiteral("Saved to try again."), id), QStringLiteral("Saved to try again."), id},
            {InsertionFeedback::microphoneLost(id), QStringLiteral("disconnected"), id},
            {InsertionFeedback::cancelled(id), QStringLiteral("cancelled"), id},
            {learnedWord(QStringLiteral("Kubernetes"), id), QStringLiteral("Kubernetes"), id},
            {language, QStringLiteral("German"), QUuid()},
            {quality, QStringLiteral("background noise"), QUuid()},
            {milestone, QStringLiteral("12 days in a row"), QUuid()},
        };
        for (const Case &c : cases) {
            Fixture f;
            f.controller.publish(DeliveryState::showing(c.feedback));
            f.clock.advance(500ms);
            const auto &shown = f.view->cardTransitions().shownCard();
            QVERIFY(shown);
            QVERIFY(*shown == *WidgetNotification::fromFeedback(c.feedback));
            QVERIFY2(shown->announcementText().contains(c.says), qPrintable(shown->announcementText()));
            QVERIFY(shown->action);
            QCOMPARE(shown->action->id, *c.buttonId);
        }
    }

    // A notice's device, key and saved audio reach the notice beside the pill.
    void drawsThePublishedNotices()
    {
        Fixture f;
        f.controller.publish(DictationPhase::Recording);
        f.controller.publishNotice(RecordingNotice{RecordingNotice::Kind::LockHint, {}, 0, QStringLiteral("Space"), false});
        QCOMPARE(f.view->attachedNotice()->notice().key, QStringLiteral("Space"));
        QVERIFY(recordingNoticeTitle(f.view->attachedNotice()->notice()).endsWith(QStringLiteral("holding Space")));
        f.controller.publishNotice(RecordingNotice{RecordingNotice::Kind::InputMuted, QStringLiteral("USB Mic")});
        QCOMPARE(recordingNoticeTitle(f.view->attachedNotice()->notice()), QStringLiteral("“USB Mic” is muted"));
    }

    // One dictation: idle, recording, processing, the success form for its 0.9 s with "Pasted"
    // announced once, then idle again; the pill's size and hit region follow each form.
    void morphsThroughADictation()
    {
        Fixture f;
        QCOMPARE(f.kind(), Kind::idle);
        const QSizeF idleSize = f.view->pill()->pillSize();
        QCOMPARE(f.state.hitRegions().size(), std::size_t(1));
        QVERIFY(f.state.hitRegions().front().contains(f.view->pill()->geometry()));

        f.controller.publish(DictationPhase::Recording);
        QCOMPARE(f.kind(), Kind::recordingButtoned);
        QVERIFY(f.view->pill()->pillSize().width() > idleSize.width());
        QVERIFY(f.state.hitRegions().front().contains(f.view->pill()->geometry()));
        // The finish control lies above the surface, so a click on it reaches it.
        auto *finish = f.view->pill()->recordingControls()->finishButton();
        QVERIFY(!finish->isHidden());
        const QPoint finishCentre = finish->mapTo(f.view.get(), finish->rect().center());
        QCOMPARE(f.view->childAt(finishCentre), finish);

        f.controller.publish(DictationPhase::Transcribing);
        QCOMPARE(f.kind(), Kind::processing);

        QSignalSpy announced(f.view.get(), &FloatingWidgetView::announced);
        f.controller.publish(DeliveryState::showing({InsertionFeedback::Kind::Inserted, {}}));
        f.controller.publish(DictationPhase::Idle);
        QCOMPARE(f.kind(), Kind::success);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.first().at(0).toString(), QStringLiteral("Pasted"));
        QCOMPARE(announced.first().at(1).toInt(), WidgetNotification::priorityMedium);
        f.clock.advance(899ms);
        QCOMPARE(f.kind(), Kind::success);
        f.clock.advance(1ms);
        QCOMPARE(f.kind(), Kind::idle);
        QCOMPARE(f.view->pill()->pillSize(), idleSize);
    }

    // An error shows the error form for 0.5 s, then its card on the widget's edge, which then
    // is where the widget takes the mouse.
    void errorThenCardOnTheEdge_data()
    {
        QTest::addColumn<WidgetEdge>("edge");
        QTest::newRow("bottom") << WidgetEdge::bottom;
        QTest::newRow("left") << WidgetEdge::left;
        QTest::newRow("right") << WidgetEdge::right;
    }
    void errorThenCardOnTheEdge()
    {
        QFETCH(WidgetEdge, edge);
        Fixture f;
        f.state.setEdge(edge);
        f.controller.publish(DictationPhase::Recording);
        f.controller.publish(DeliveryState::showing({InsertionFeedback::Kind::RecordingError, QStringLiteral("Broken")}));
        f.controller.publish(DictationPhase::Idle);
        QCOMPARE(f.kind(), Kind::error);
        QVERIFY(f.view->card()->isHidden());
        f.clock.advance(500ms);
        QCOMPARE(f.kind(), Kind::card);
        // The card appears: the shell at once, the body after the morph.
        QVERIFY(f.view->cardTransitions().shownCard());
        QVERIFY(f.view->card()->isHidden());
        QSignalSpy announced(f.view.get(), &FloatingWidgetView::announced);
        QTRY_VERIFY(!f.view->card()->isHidden());
        QCOMPARE(announced.count(), 1);
        QVERIFY(f.view->pill()->isHidden());
        const QRect card = f.view->card()->geometry();
        QVERIFY(QRect(0, 0, FloatingWidgetView::panelWidth, FloatingWidgetView::panelHeight).contains(card));
        const QRectF idle = FloatingWidgetView::pillRect(
            FloatingWidgetMetrics::size(FloatingWidgetMetrics::PillKind::idle, edge), edge);
        switch (edge) {
        case WidgetEdge::bottom: QCOMPARE(card.bottom() + 1, qRound(idle.bottom())); break;
        case WidgetEdge::left: QCOMPARE(card.left(), qRound(idle.left())); break;
        case WidgetEdge::right: QCOMPARE(card.right() + 1, qRound(idle.right())); break;
        }
        QCOMPARE(f.state.hitRegions(), std::vector<QRectF>{QRectF(card)});
    }

    // Every form of the pill stands on the panel's side toward the screen's edge, 14 from the
    // bottom or 6 from a side, and grows away from it, centred along it.
    void pillStandsOnTheEdge_data() { errorThenCardOnTheEdge_data(); }
    void pillStandsOnTheEdge()
    {
        QFETCH(WidgetEdge, edge);
        Fixture f;
        f.state.setEdge(edge);
        const auto outerSide = [&] {
            const QRectF pill(f.view->pill()->geometry());
            switch (edge) {
            case WidgetEdge::left: return pill.left();
            case WidgetEdge::right: return FloatingWidgetView::panelWidth - pill.right();
            case WidgetEdge::bottom: break;
            }
            return FloatingWidgetView::panelHeight - pill.bottom();
        };
        const auto centreAlong = [&] {
            const QPointF c = QRectF(f.view->pill()->geometry()).center();
            return edge == WidgetEdge::bottom ? c.x() : c.y();
        };
        const double along = edge == WidgetEdge::bottom ? FloatingWidgetView::panelWidth / 2.0
                                                        : FloatingWidgetView::panelHeight / 2.0;
        const double inset = edge == WidgetEdge::bottom ? 14 : 6;
        QCOMPARE(outerSide(), inset);
        QCOMPARE(centreAlong(), along);
        f.controller.publish(DictationPhase::Recording);
        QCOMPARE(f.kind(), Kind::recordingButtoned);
        QCOMPARE(outerSide(), inset);
        QCOMPARE(std::round(centreAlong()), std::round(along));
    }

    // The desktop's high contrast turns the pill's border white at 0.85 and 1 px wide, the
    // error pill's and the card's too, and they go back when it is turned off.
    void highContrastWhitensTheBorders()
    {
        class Desktop final : public SystemAppearanceSource {
        public:
            SystemAppearanceValues v;
            SystemAppearanceValues values() const override { return v; }
        } desktop;
        desktop.v.highContrast = true;
        SystemAppearance::shared().setSource(&desktop);
        const auto restore = qScopeGuard([] { SystemAppearance::shared().setSource(nullptr); });
        Fixture f;
        const QColor white(255, 255, 255, 217);
        QCOMPARE(f.view->pill()->surfaceStyle().border, white);
        f.controller.publish(DictationPhase::Recording);
        f.controller.publish(DeliveryState::showing({InsertionFeedback::Kind::RecordingError, QStringLiteral("Broken")}));
        f.controller.publish(DictationPhase::Idle);
        QCOMPARE(f.kind(), Kind::error);
        QCOMPARE(f.view->pill()->surfaceStyle().border, white);
        QCOMPARE(f.view->pill()->surfaceStyle().borderWidth, 1.0);
        f.clock.advance(500ms);
        QCOMPARE(f.kind(), Kind::card);
        f.view->settleCardTransitions();
        QVERIFY(f.view->shellOutline());
        QCOMPARE(f.view->shellOutline()->style.border, white);
        desktop.v.highContrast = false;
        Q_EMIT desktop.changed();
        f.controller.publish(DeliveryState::idle());
        QCOMPARE(f.kind(), Kind::idle);
        QCOMPARE(f.view->pill()->surfaceStyle().border, QColor::fromRgbF(1, 1, 1, 0.5f));
    }

    // The desktop's high contrast also takes the resting pill's see-through veil away (no
    // desktop offers a setting of its own to reduce transparency): the idle pill is opaque
    // black while it is on, and half black again once it is off.
    void highContrastMakesTheRestingPillOpaque()
    {
        class Desktop final : public SystemAppearanceSource {
        public:
            SystemAppearanceValues v;
            SystemAppearanceValues values() const override { return v; }
        } desktop;
        SystemAppearance::shared().setSource(&desktop);
        const auto restore = qScopeGuard([] { SystemAppearance::shared().setSource(nullptr); });
        Fixture f;
        QCOMPARE(f.kind(), Kind::idle);
        const QColor veil = QColor::fromRgbF(0, 0, 0, 0.5f);
        QCOMPARE(f.view->pill()->surfaceStyle().fill, veil);
        desktop.v.highContrast = true;
        Q_EMIT desktop.changed();
        QCOMPARE(f.view->pill()->surfaceStyle().fill, QColor(0, 0, 0));
        desktop.v.highContrast = false;
        Q_EMIT desktop.changed();
        QCOMPARE(f.view->pill()->surfaceStyle().fill, veil);
    }

    // A recording notice attaches outside the pill, towards the screen's inside, is announced
    // once at high priority and takes the mouse.
    void attachedNoticeBesideThePill_data() { errorThenCardOnTheEdge_data(); }
    void attachedNoticeBesideThePill()
    {
        QFETCH(WidgetEdge, edge);
        Fixture f;
        f.state.setEdge(edge);
        QSignalSpy announced(f.view.get(), &FloatingWidgetView::announced);
        f.controller.publish(DictationPhase::Recording);
        f.controller.publishNotice(RecordingNotice{RecordingNotice::Kind::NoAudio, QStringLiteral("USB Mic")});
        QVERIFY(!f.view->attachedNotice()->isHidden());
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.first().at(1).toInt(), WidgetNotification::priorityHigh);
        const QRect pill = f.view->pill()->geometry();
        const QRect notice = f.view->attachedNotice()->geometry();
        QVERIFY(!notice.intersects(pill));
        switch (edge) {
        case WidgetEdge::bottom: QVERIFY(notice.bottom() < pill.top()); break;
        case WidgetEdge::left: QVERIFY(notice.left() > pill.right()); break;
        case WidgetEdge::right: QVERIFY(notice.right() < pill.left()); break;
        }
        QCOMPARE(f.state.hitRegions().size(), std::size_t(2));
        QCOMPARE(f.state.hitRegions().back(), QRectF(notice));
        f.controller.publishNotice(std::nullopt);
        QVERIFY(f.view->attachedNotice()->isHidden());
        QCOMPARE(f.state.hitRegions().size(), std::size_t(1));
    }

    // A card or a notice that goes takes its words off a reader's screen: the announcer that said
    // them no longer shows them, so a reader looking later finds no answered question.
    void wordsGoWithTheirCardOrNotice()
    {
        Fixture f;
        auto *announcer = f.view->findChild<QHAnnouncer *>(QStringLiteral("FloatingWidgetAnnouncer"));
        QVERIFY(announcer);
        f.controller.publish(DictationPhase::Recording);
        f.controller.publish(DeliveryState::showing({InsertionFeedback::Kind::RecordingError, QStringLiteral("Broken")}));
        f.controller.publish(DictationPhase::Idle);
        f.clock.advance(500ms);
        QCOMPARE(f.kind(), Kind::card);
        f.view->settleCardTransitions();
        QTRY_VERIFY(!announcer->shownWords().isEmpty());
        f.controller.publish(DeliveryState::idle());
        QCOMPARE(f.kind(), Kind::idle);
        f.view->settleCardTransitions();
        QCOMPARE(announcer->shownWords(), QString());

        f.controller.publish(DictationPhase::Recording);
        f.controller.publishNotice(RecordingNotice{RecordingNotice::Kind::NoAudio, QStringLiteral("USB Mic")});
        QTRY_VERIFY(!announcer->shownWords().isEmpty());
        f.controller.publishNotice(std::nullopt);
        QCOMPARE(announcer->shownWords(), QString());
    }

    // The window's shape without a compositor comes from what is drawn: the pill's rounded
    // outline without the surface's invisible margin, and the notice beside it.
    void outlineShapeIsWhatIsDrawn()
    {
        Fixture f;
        const auto covered = [&f](QPoint p) {
            const auto &shape = f.state.outlineShape();
            return std::any_of(shape.begin(), shape.end(), [p](const QRect &r) { return r.contains(p); });
        };
        const auto bounds = [&f] {
            QRect all;
            for (const QRect &r : f.state.outlineShape())
                all |= r;
            return all;
        };
        const QRect pill = f.view->pill()->geometry();
        QVERIFY(f.state.hitRegions().front().toAlignedRect() != pill); // the margin takes clicks
        QCOMPARE(bounds(), pill);
        QVERIFY(covered(pill.center()));
        QVERIFY(!covered(pill.topLeft()) && !covered(pill.bottomRight())); // rounded ends

        f.controller.publish(DictationPhase::Recording);
        f.controller.publishNotice(RecordingNotice{RecordingNotice::Kind::NoAudio, QStringLiteral("USB Mic")});
        const QRect notice = f.view->attachedNotice()->geometry();
        QVERIFY(covered(notice.center()));
        QVERIFY(!covered(notice.topLeft()));
        QCOMPARE(bounds(), f.view->pill()->geometry() | notice);
    }

    // The bubbles are drawn too: each is in the shape while it shows and leaves it as it goes,
    // so that a panel cut to the shape shows them.
    void outlineShapeHoldsTheTooltipBubble()
    {
        Fixture f;
        const auto covered = [&f](QPoint p) {
            const auto &shape = f.state.outlineShape();
            return std::any_of(shape.begin(), shape.end(), [p](const QRect &r) { return r.contains(p); });
        };
        f.view->updateHover(true);
        f.clock.advance(150ms);
        QVERIFY(f.view->isTooltipShown());
        const QRect bubble = f.view->tooltip()->geometry();
        QVERIFY(!bubble.intersects(f.view->pill()->geometry()));
        QVERIFY(covered(bubble.center()));
        QVERIFY(!covered(bubble.topLeft())); // rounded corners
        f.view->updateHover(false);
        f.clock.advance(100ms);
        QVERIFY(!f.view->isTooltipShown());
        QVERIFY(!covered(bubble.center()));
    }

    // Each card action reaches its service; those that leave the application close the card
    // 0.6 s later.
    void cardActionsReachTheirServices_data()
    {
        using A = WidgetNotification::Action;
        QTest::addColumn<A>("action");
        QTest::addColumn<QStringList>("calls");
        const QUuid id = QUuid::createUuid();
        QTest::newRow("undo learned word") << A::withId(A::Kind::undoLearnedWord, id) << QStringList{"undoLearnedWord " + id.toString()};
        QTest::newRow("undo cancel") << A::withId(A::Kind::undoCancel, id) << QStringList{"undoCancel " + id.toString()};
        QTest::newRow("retry") << A::withId(A::Kind::retryRecording, id) << QStringList{"retryKeptRecording " + id.toString()};
        QTest::newRow("add language") << A::addLanguage(QStringLiteral("de")) << QStringList{"addLanguage de"};
        QTest::newRow("listen") << A::of(A::Kind::listenToDictation) << QStringList{"listenToDictation"};
        QTest::newRow("undo hide") << A::of(A::Kind::undoHide) << QStringList{"undoHide"};
        QTest::newRow("allow pasting, able to type") << A::of(A::Kind::allowPasting) << QStringList{"allowPasting", "finishFeedback 600"};
        QTest::newRow("main window") << A::of(A::Kind::openMainWindow) << QStringList{"focusMainWindow", "finishFeedback 600"};
        QTest::newRow("home") << A::of(A::Kind::openHome) << QStringList{"openHome", "finishFeedback 600"};
        QTest::newRow("meetings") << A::of(A::Kind::openMeetings) << QStringList{"openMeetings", "finishFeedback 600"};
        QTest::newRow("instant") << A::of(A::Kind::enableInstantDictation) << QStringList{"enableInstantDictation", "finishFeedback 600"};
        QTest::newRow("meeting") << A::forMeeting(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind::KeepGoing))
                                 << QStringList{QStringLiteral("meeting %1").arg(int(meetings::MeetingNoticeAction::Kind::KeepGoing))};
    }
    void cardActionsReachTheirServices()
    {
        QFETCH(WidgetNotification::Action, action);
        QFETCH(QStringList, calls);
        Fixture f;
        QStringList seen;
        recordServices(f, seen);
        f.view->performCardAction(action);
        QCOMPARE(seen, calls);
    }

    // No desktop setting adds the X server's XTest, so "Allow Pasting" opens none: refused by the
    // fresh read, the card stays and says (on the card and to a screen reader) what would let
    // Quillhaven type. The words belong to that feedback: the next paste card starts afresh.
    void aRefusedPasteCardSaysWhatWouldMendIt()
    {
        Fixture f;
        QStringList seen;
        recordServices(f, seen);
        f.view->services.allowPasting = [&seen] {
            seen << "allowPasting";
            return false;
        };
        const auto permission = InsertionFeedback::of(InsertionFeedback::Kind::PermissionRequired);
        f.controller.publish(DeliveryState::showing(permission));
        QCOMPARE(f.kind(), Kind::card);
        const QString asked = WidgetNotification::fromFeedback(permission)->body.value();
        QCOMPARE(f.view->presentation().card->body, std::optional(asked));
        f.view->settleCardTransitions();

        QSignalSpy announced(f.view.get(), &FloatingWidgetView::announced);
        f.view->card()->onAction();
        const QString guidance = QStringLiteral("Your display server doesn’t let Quillhaven type. Use an X11 session with "
                                                "the XTest extension, then restart Quillhaven.");
        QCOMPARE(seen, QStringList{"allowPasting"});
        QCOMPARE(f.kind(), Kind::card);
        QCOMPARE(f.view->presentation().card->body, std::optional(guidance));
        QTRY_COMPARE(f.view->card()->notification().body, std::optional(guidance));
        QVERIFY(std::any_of(announced.cbegin(), announced.cend(),
                            [&guidance](const QList<QVariant> &call) { return call.at(0).toString() == guidance; }));
        auto *announcer = f.view->findChild<QHAnnouncer *>(QStringLiteral("FloatingWidgetAnnouncer"));
        QTRY_COMPARE(announcer->shownWords(), guidance);

        // Said for the card, the words go with it: a reader looking later finds no advice for a
        // card no longer there.
        f.controller.publish(DeliveryState::idle());
        f.view->settleCardTransitions();
        QCOMPARE(announcer->shownWords(), QString());
        f.controller.publish(DeliveryState::showing(permission));
        QCOMPARE(f.view->presentation().card->body, std::optional(asked));
    }

    // Closing: a meeting notice only through the meeting side (dismiss unless its close action is
    // a meeting one), a local notice at the state, a feedback card at the controller only while
    // it still shows feedback. The pointer on a card holds its countdown at its source.
    void closeAndHoldAtTheSource()
    {
        Fixture f;
        QStringList seen;
        recordServices(f, seen);
        WidgetNotification meeting;
        meeting.id = QStringLiteral("m");
        meeting.closeAction = WidgetNotification::Action::of(WidgetNotification::Action::Kind::openHome);
        f.state.setMeetingNotice(meeting);
        f.view->closeCard(meeting);
        QCOMPARE(seen, QStringList{QStringLiteral("meeting %1").arg(int(meetings::MeetingNoticeAction::Kind::Dismiss))});
        seen.clear();
        f.view->holdCard(meeting, true);
        f.view->holdCard(meeting, false);
        QCOMPARE(seen, (QStringList{"holdMeeting 1", "holdMeeting 0"}));
        f.state.setMeetingNotice(std::nullopt);

        WidgetNotification local;
        local.id = QStringLiteral("l");
        f.state.setLocalNotice(local);
        seen.clear();
        f.view->closeCard(local);
        f.view->holdCard(local, true);
        f.view->holdCard(local, false);
        QCOMPARE(seen, (QStringList{"dismissLocal", "holdLocal", "restartLocal"}));
        f.state.setLocalNotice(std::nullopt);

        WidgetNotification feedback;
        feedback.id = QStringLiteral("f");
        feedback.closeAction = WidgetNotification::Action::of(WidgetNotification::Action::Kind::undoHide);
        seen.clear();
        f.view->closeCard(feedback); // no feedback on screen: the close action only
        QCOMPARE(seen, QStringList{"undoHide"});
        f.controller.publish(DeliveryState::showing({InsertionFeedback::Kind::NoSpeech, {}}));
        seen.clear();
        f.view->closeCard(feedback);
        f.view->holdCard(feedback, true);
        f.view->holdCard(feedback, false);
        QCOMPARE(seen, (QStringList{"undoHide", "dismissFeedback", "holdFeedback", "resumeFeedback"}));
    }

    // Hover: at once on entering, 0.1 s after leaving unless the pointer came back; the
    // "Dictate" bubble 0.15 s after entering, with the drag hint on the first three fresh ones.
    void hoverAndTooltip()
    {
        Fixture f;
        f.view->services.hotkeyLabel = [] { return std::optional<QString>(QStringLiteral("Right Ctrl")); };
        int hints = 0;
        for (int round = 0; round < 4; ++round) {
            f.view->updateHover(true);
            QCOMPARE(f.kind(), Kind::idleHover);
            f.clock.advance(149ms);
            QVERIFY(!f.view->isTooltipShown());
            f.clock.advance(1ms);
            QVERIFY(f.view->isTooltipShown());
            // A short absence keeps the hover and the bubble.
            f.view->updateHover(false);
            f.clock.advance(99ms);
            f.view->updateHover(true);
            f.clock.advance(200ms);
            QCOMPARE(f.kind(), Kind::idleHover);
            QVERIFY(f.view->isTooltipShown());
            f.view->updateHover(false);
            f.clock.advance(100ms);
            QCOMPARE(f.kind(), Kind::idle);
            QVERIFY(!f.view->isTooltipShown());
            hints = 3 - f.state.dragHintsRemaining;
            QCOMPARE(hints, std::min(round + 1, 3));
        }
        // Once dragged, no hint any more.
        QCOMPARE(f.state.dragHintsRemaining, 0);
    }

    // A bubble that changes in place (the pointer back from the scratchpad button to the pill)
    // is no fresh one: it carries no drag hint and spends none of the three.
    void dragHintOnlyOnAFreshBubble()
    {
        Fixture f;
        f.view->updateHover(true);
        f.clock.advance(150ms);
        QCOMPARE(f.view->tooltipContent()->hint, std::optional(QStringLiteral("Drag to move it")));
        QCOMPARE(f.state.dragHintsRemaining, 2);
        f.view->updateHover(true, WidgetTooltipTarget::scratchpadButton);
        f.clock.advance(50ms);
        QCOMPARE(f.view->tooltipContent()->target, WidgetTooltipTarget::scratchpadButton);
        f.view->updateHover(false, WidgetTooltipTarget::scratchpadButton);
        f.clock.advance(50ms);
        QCOMPARE(f.view->tooltipContent()->text, QStringLiteral("Dictate"));
        QCOMPARE(f.view->tooltipContent()->hint, std::nullopt);
        QCOMPARE(f.state.dragHintsRemaining, 2);
    }

    // The resting pill takes the pointer in a margin around it: 10 points along the edge and 6
    // across it, 6 more each way while hovered, so the pointer does not slip off its edge.
    void theRestingPillsMarginWidensOnHover_data()
    {
        QTest::addColumn<WidgetEdge>("edge");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QPointF>("margin");
        QTest::newRow("bottom") << WidgetEdge::bottom << false << QPointF(10, 6);
        QTest::newRow("bottom, hovered") << WidgetEdge::bottom << true << QPointF(16, 12);
        QTest::newRow("left") << WidgetEdge::left << false << QPointF(6, 10);
        QTest::newRow("right, hovered") << WidgetEdge::right << true << QPointF(12, 16);
    }
    void theRestingPillsMarginWidensOnHover()
    {
        QFETCH(WidgetEdge, edge);
        QFETCH(bool, hovered);
        QFETCH(QPointF, margin);
        Fixture f;
        f.state.setEdge(edge);
        f.view->resize(400, 300);
        f.view->updateHover(hovered);
        QCOMPARE(f.kind(), hovered ? Kind::idleHover : Kind::idle);
        const QRect pill = f.view->pill()->geometry();
        const QRect surface = f.view->surface()->geometry();
        QVERIFY2(std::abs(pill.left() - surface.left() - margin.x()) <= 1 && std::abs(surface.right() - pill.right() - margin.x()) <= 1
                     && std::abs(pill.top() - surface.top() - margin.y()) <= 1
                     && std::abs(surface.bottom() - pill.bottom() - margin.y()) <= 1,
                 qPrintable(QStringLiteral("pill %1,%2 %3x%4, surface %5,%6 %7x%8")
                                .arg(pill.x()).arg(pill.y()).arg(pill.width()).arg(pill.height())
                                .arg(surface.x()).arg(surface.y()).arg(surface.width()).arg(surface.height())));
        // The whole margin is where the panel takes the pointer.
        QVERIFY(std::any_of(f.state.hitRegions().begin(), f.state.hitRegions().end(),
                            [&](const QRectF &r) { return r.contains(QRectF(surface)); }));
    }

    // A recording control's name shows 0.05 s after the pointer rests on it and goes with it.
    void controlTooltip()
    {
        Fixture f;
        f.controller.publish(DictationPhase::Recording);
        auto &controls = *f.view->pill()->recordingControls();
        controls.onHover(WidgetRecordingControlPresentation::finishRecording());
        f.clock.advance(49ms);
        QVERIFY(!f.view->isTooltipShown());
        f.clock.advance(1ms);
        QVERIFY(f.view->isTooltipShown());
        controls.onHover(std::nullopt);
        QVERIFY(!f.view->isTooltipShown());
    }

    // A click toggles the dictation; during a meeting it opens the notepad instead.
    void pillClick()
    {
        Fixture f;
        QStringList seen;
        f.view->services.toggleRecording = [&seen] { seen << "toggle"; };
        f.state.showNotepad = [&seen] { seen << "notepad"; };
        f.state.previewNotepad = [&seen](bool on) { seen << QStringLiteral("preview %1").arg(int(on)); };
        f.view->surface()->handlers().onClick();
        QCOMPARE(seen, QStringList{"toggle"});
        seen.clear();
        f.state.setMeetingPill(WidgetMeetingPillState{WidgetMeetingPillState::Phase::recording, QStringLiteral("Standup"), 60, false});
        QCOMPARE(f.kind(), Kind::meeting);
        f.view->surface()->handlers().onClick();
        QCOMPARE(seen, (QStringList{"preview 0", "notepad"}));
    }

    // Only the resting pill takes a click, a drag or the menu: a press on the body of any other
    // form neither stops nor starts a dictation nor opens the menu, yet the panel still takes
    // the pointer there, and a reader hears the form on the pill itself.
    void onlyTheRestingPillTakesClicks_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("takesClicks");
        QTest::addColumn<QString>("name");
        QTest::newRow("idle") << int(Kind::idle) << true << QString();
        QTest::newRow("recording") << int(Kind::recordingButtoned) << false << QStringLiteral("Recording");
        QTest::newRow("processing") << int(Kind::processing) << false << QStringLiteral("Transcribing");
        QTest::newRow("success") << int(Kind::success) << false << QStringLiteral("Pasted");
        QTest::newRow("error") << int(Kind::error) << false << QStringLiteral("Error");
    }
    void onlyTheRestingPillTakesClicks()
    {
        QFETCH(int, form);
        QFETCH(bool, takesClicks);
        QFETCH(QString, name);
        Fixture f;
        showOnScreen(f, true);
        QStringList seen;
        f.view->services.toggleRecording = [&seen] { seen << "toggle"; };
        f.state.interaction.showMenu = [&seen](QPointF) { seen << "menu"; };
        f.state.interaction.onClick = [] {};
        switch (Kind(form)) {
        case Kind::recordingButtoned: f.controller.publish(DictationPhase::Recording); break;
        case Kind::processing: f.controller.publish(DictationPhase::Transcribing); break;
        case Kind::success:
            f.controller.publish(DeliveryState::showing({InsertionFeedback::Kind::Inserted, {}}));
            break;
        case Kind::error:
            f.controller.publish(DeliveryState::showing({InsertionFeedback::Kind::RecordingError, QStringLiteral("Broken")}));
            break;
        default: break;
        }
        QTRY_COMPARE(int(f.kind()), form);
        const QPoint body = f.view->pill()->geometry().center();
        QWidget *under = f.view->childAt(body);
        QVERIFY(!under || (!qobject_cast<QAbstractButton *>(under) && !under->inherits("qh::WidgetRecordingControls")));
        // Through the window, as the pointer's clicks come: to whatever is under them.
        QTest::mouseClick(f.view->windowHandle(), Qt::LeftButton, {}, body);
        QTest::mouseClick(f.view->windowHandle(), Qt::RightButton, {}, body);
        QCOMPARE(seen, takesClicks ? (QStringList{"toggle", "menu"}) : QStringList{});
        const auto &hits = f.state.hitRegions();
        QVERIFY(std::any_of(hits.begin(), hits.end(), [&](const QRectF &r) { return r.contains(QPointF(body)); }));
        QCOMPARE(f.view->pill()->accessibleName(), name);
    }

    // The view is laid out again at every state published, most with nothing new for it; the pill
    // is renamed only when what it shows changes, or a reader hears its name again at each one.
    void aRefreshWithNothingNewRenamesNothing_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("idle") << int(Kind::idle);
        QTest::newRow("recording") << int(Kind::recordingButtoned);
        QTest::newRow("processing") << int(Kind::processing);
        QTest::newRow("success") << int(Kind::success);
    }
    void aRefreshWithNothingNewRenamesNothing()
    {
        QFETCH(int, form);
        Fixture f;
        // Away from the pointer, whose hover on a control would hold it when the error comes.
        QCursor::setPos(f.view->mapToGlobal(QPoint(-400, -400)));
        showOnScreen(f, true);
        switch (Kind(form)) {
        case Kind::recordingButtoned: f.controller.publish(DictationPhase::Recording); break;
        case Kind::processing: f.controller.publish(DictationPhase::Transcribing); break;
        case Kind::success: f.controller.publish(DeliveryState::showing({InsertionFeedback::Kind::Inserted, {}})); break;
        default: break;
        }
        QTRY_COMPARE(int(f.kind()), form);
        test::AccessibilityEvents told;
        Q_EMIT f.state.menuOpenChanged();
        Q_EMIT f.state.menuOpenChanged();
        QCOMPARE(told.objects(QAccessible::NameChanged).count(f.view->pill()), 0);
        f.controller.publish(DeliveryState::showing({InsertionFeedback::Kind::RecordingError, QStringLiteral("Broken")}));
        QTRY_COMPARE(f.kind(), Kind::error);
        QCOMPARE(f.view->pill()->accessibleName(), QStringLiteral("Error"));
        QCOMPARE(told.objects(QAccessible::NameChanged).count(f.view->pill()), 1);
    }

    // The hands-free pill's finish and cancel controls and the attached notice's accessories
    // reach the controller; "Use the Built-in" picks the built-in microphone's own id.
    void controlsAndNoticesReachTheController()
    {
        Fixture f;
        QStringList seen;
        auto &s = f.view->services;
        s.toggleRecording = [&seen] { seen << "toggle"; };
        s.cancelDictation = [&seen] { seen << "cancel"; };
        s.selectMicrophone = [&seen](const MicrophoneChoice &c) { seen << QStringLiteral("select %1").arg(c.deviceID.value_or(0)); };
        s.useMicrophone = [&seen](const MicrophoneChoice &c) { seen << QStringLiteral("use %1").arg(c.deviceID.value_or(0)); };
        std::function<void(const MicrophoneChoice &)> menuChoice;
        s.openMicrophoneMenu = [&](const QPoint &, std::function<void(const MicrophoneChoice &)> chosen) {
            seen << "menu";
            menuChoice = std::move(chosen);
        };
        s.finishFeedback = [&seen](Duration d) {
            seen << QStringLiteral("finishFeedback %1").arg(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
        };
        f.controller.publish(DictationPhase::Recording);
        QCOMPARE(f.kind(), Kind::recordingButtoned);
        QTest::mouseClick(f.view->pill()->recordingControls()->finishButton(), Qt::LeftButton);
        QTest::mouseClick(f.view->pill()->recordingControls()->cancelButton(), Qt::LeftButton);
        QCOMPARE(seen, (QStringList{"toggle", "cancel"}));
        seen.clear();

        RecordingNotice bluetooth{RecordingNotice::Kind::BluetoothMicrophone, QStringLiteral("Headset")};
        bluetooth.builtInId = 42;
        f.controller.publishNotice(bluetooth);
        f.view->attachedNotice()->accessoryButton()->click();
        f.controller.publishNotice(RecordingNotice{RecordingNotice::Kind::StillBusy, {}});
        f.view->attachedNotice()->accessoryButton()->click();
        f.controller.publishNotice(RecordingNotice{RecordingNotice::Kind::NoAudio, QStringLiteral("USB Mic")});
        f.view->attachedNotice()->accessoryButton()->click();
        QVERIFY(menuChoice);
        menuChoice(MicrophoneChoice::device(5));
        QCOMPARE(seen, (QStringList{"select 42", "cancel", "menu", "select 5"}));
    }

    // A control's tooltip goes with the control when its form ends under the pointer (a hidden
    // button sends no leave).
    void controlTooltipGoesWithItsControl()
    {
        Fixture f;
        f.controller.publish(DictationPhase::Recording);
        f.view->pill()->recordingControls()->onHover(WidgetRecordingControlPresentation::finishRecording());
        f.clock.advance(50ms);
        QVERIFY(f.view->isTooltipShown());
        f.controller.publish(DictationPhase::Transcribing);
        QCOMPARE(f.kind(), Kind::processing);
        QVERIFY(!f.view->isTooltipShown());
        QVERIFY(!f.view->tooltipContent());
    }

    // The scratchpad button: beside the hovered idle pill (or the idle one with the menu open),
    // its own bubble 0.05 s after the pointer moves onto it, a click toggling the scratchpad with
    // the pill's frame; gone with its bubble the moment the widget stops offering it.
    void scratchpadButton()
    {
        Fixture f;
        QList<QRectF> toggled;
        f.state.toggleScratchpad = [&toggled](QRectF frame) { toggled << frame; };
        f.state.setScratchpadShortcutLabel(QStringLiteral("Ctrl+Shift+Space"));
        auto *button = f.view->scratchpadButton();
        f.view->updateHover(true);
        QVERIFY(button->isHidden()); // not offered
        f.view->updateHover(false);
        f.clock.advance(100ms);
        f.state.setShowsScratchpadButton(true);
        QVERIFY(button->isHidden()); // resting: only with the menu open
        f.state.setMenuOpen(true);
        QVERIFY(!button->isHidden());
        f.state.setMenuOpen(false);
        QVERIFY(button->isHidden());

        const QRect pillBefore = f.view->pill()->geometry();
        f.view->updateHover(true);
        QCOMPARE(f.kind(), Kind::idleHover);
        QVERIFY(!button->isHidden());
        QCOMPARE(button->accessibleName(), QStringLiteral("Scratchpad"));
        // The pill does not move sideways.
        QCOMPARE(f.view->pill()->geometry().center().x(), pillBefore.center().x());
        QVERIFY(button->geometry().left() > f.view->pill()->geometry().right());
        QVERIFY(std::find(f.state.hitRegions().begin(), f.state.hitRegions().end(), QRectF(button->geometry()))
                != f.state.hitRegions().end());
        f.clock.advance(150ms);
        QCOMPARE(f.view->tooltipContent()->text, QStringLiteral("Dictate"));
        // Onto the button and off the pill: still hovered; the bubble changes in place.
        f.view->updateHover(true, WidgetTooltipTarget::scratchpadButton);
        f.view->updateHover(false, WidgetTooltipTarget::pill);
        f.clock.advance(49ms);
        QCOMPARE(f.view->tooltipContent()->text, QStringLiteral("Dictate"));
        f.clock.advance(1ms);
        QCOMPARE(f.view->tooltipContent()->text, QStringLiteral("Scratchpad"));
        QCOMPARE(f.view->tooltipContent()->shortcut, std::optional(QStringLiteral("Ctrl+Shift+Space")));
        QCOMPARE(f.view->tooltipContent()->target, WidgetTooltipTarget::scratchpadButton);
        QVERIFY(f.view->isHovering());

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(toggled, QList<QRectF>{QRectF(f.view->pill()->geometry())});
        QVERIFY(!f.view->tooltipContent());
        // A press released outside does nothing.
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, -20));
        QCOMPARE(toggled.size(), 1);

        // The button goes (a dictation starts) while its bubble is pending: dropped at once.
        f.clock.advance(200ms);
        f.view->updateHover(false, WidgetTooltipTarget::scratchpadButton);
        f.view->updateHover(true, WidgetTooltipTarget::scratchpadButton);
        f.controller.publish(DictationPhase::Recording);
        QVERIFY(button->isHidden());
        QVERIFY(!f.view->hoverRegions().overScratchpadButton);
        f.clock.advance(100ms);
        QVERIFY(!f.view->tooltipContent());
    }

    // On screen the scratchpad button comes growing from 0.6 about its centre as it fades in,
    // and goes back the same way as a picture that takes no click; under reduced motion it
    // only fades. Both over the quick ease's 0.1 s.
    void scratchpadButtonScalesAndFades_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<double>("fromScale");
        QTest::newRow("motion") << false << FloatingWidgetView::scratchpadButtonScale;
        QTest::newRow("reduced motion") << true << 1.0;
    }
    void scratchpadButtonScalesAndFades()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(double, fromScale);
        Fixture f;
        // Away from the pointer, which would hover the button and keep it.
        QCursor::setPos(f.view->mapToGlobal(QPoint(-400, -400)));
        showOnScreen(f, reduceMotion);
        auto *button = f.view->scratchpadButton();
        f.state.setShowsScratchpadButton(true);
        f.state.setMenuOpen(true);
        QVERIFY(!button->isHidden());
        auto *effect = qobject_cast<WidgetContentEffect *>(button->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->opacity(), 0.0);
        QCOMPARE(effect->scale(), fromScale);
        f.clock.advance(50ms);
        QTRY_VERIFY(effect->opacity() > 0.2);
        QVERIFY(effect->opacity() < 1);
        if (reduceMotion)
            QCOMPARE(effect->scale(), 1.0);
        else
            QVERIFY(effect->scale() > fromScale && effect->scale() < 1);
        f.clock.advance(50ms);
        QTRY_VERIFY(!button->graphicsEffect());

        const QRectF frame(button->geometry());
        f.state.setMenuOpen(false);
        QVERIFY(button->isHidden());
        QVERIFY(f.view->leavingScratchpadButton());
        QCOMPARE(f.view->leavingScratchpadButton()->frame, frame);
        QVERIFY(alphaAt(f.view.get(), frame.center()) > 0);
        f.clock.advance(50ms);
        QTRY_VERIFY(f.view->leavingScratchpadButton() && f.view->leavingScratchpadButton()->opacity < 0.8);
        QVERIFY(f.view->leavingScratchpadButton()->opacity > 0);
        const double scale = f.view->leavingScratchpadButton()->scale;
        if (reduceMotion)
            QCOMPARE(scale, 1.0);
        else
            QVERIFY(scale < 1 && scale > fromScale);
        f.clock.advance(50ms);
        QTRY_VERIFY(!f.view->leavingScratchpadButton());
        QVERIFY(alphaAt(f.view.get(), frame.center()) < 5);
    }

    // The meeting pill: its stop control over the surface with its own bubble; dimmed and
    // letting the pointer through while the notepad is in front.
    void meetingPillStopAndDimming()
    {
        Fixture f;
        QStringList seen;
        f.state.stopMeeting = [&seen] { seen << "stop"; };
        f.state.setMeetingPill(WidgetMeetingPillState{WidgetMeetingPillState::Phase::recording, QStringLiteral("Standup"), 3, false});
        QCOMPARE(f.kind(), Kind::meeting);
        QCOMPARE(f.view->surface()->label(), QStringLiteral("Show Notepad"));
        auto *stop = f.view->meetingStop();
        QVERIFY(!stop->isHidden());
        stop->onStopHover(true);
        f.clock.advance(50ms);
        QCOMPARE(f.view->tooltipContent()->text, QStringLiteral("Stop Notes"));
        stop->onStopHover(false);
        QVERIFY(!f.view->tooltipContent());
        stop->stopButton()->click();
        QCOMPARE(seen, QStringList{"stop"});
        // Hovering the pill shows the meeting's own bubble.
        f.view->updateHover(true);
        f.clock.advance(150ms);
        QVERIFY(f.view->tooltipContent()->isMeeting);
        QVERIFY(!f.view->meetingTooltip()->isHidden());
        QVERIFY(f.view->tooltip()->isHidden());

        f.state.setMeetingPill(WidgetMeetingPillState{WidgetMeetingPillState::Phase::recording, QStringLiteral("Standup"), 3, true});
        QVERIFY(f.state.hitRegions().empty());
        QVERIFY(f.view->surface()->isHidden());
        QVERIFY(stop->isHidden() || stop->testAttribute(Qt::WA_TransparentForMouseEvents));
        auto *dim = qobject_cast<QGraphicsOpacityEffect *>(f.view->pill()->graphicsEffect());
        QVERIFY(dim);
        QCOMPARE(dim->opacity(), 0.5);
        f.state.setMeetingPill(WidgetMeetingPillState{WidgetMeetingPillState::Phase::recording, QStringLiteral("Standup"), 3, false});
        QTRY_VERIFY(!f.view->pill()->graphicsEffect());
        QVERIFY(!f.state.hitRegions().empty());
    }

    // The stop control lies over the meeting pill, so the pointer resting on it is still over
    // the pill: the pill stays hovered and the notepad preview stays up, and the meeting's own
    // bubble comes back when the pointer moves off the control onto the pill. Events come as Qt
    // sends them when the pointer crosses from the surface to the control above it: the
    // surface's leave first, then the control's enter.
    void stopControlKeepsTheMeetingPillHovered()
    {
        Fixture f;
        showOnScreen(f, false);
        QStringList previews;
        f.state.previewNotepad = [&previews](bool on) { previews << QStringLiteral("preview %1").arg(int(on)); };
        f.state.setMeetingPill(WidgetMeetingPillState{WidgetMeetingPillState::Phase::recording, QStringLiteral("Standup"), 3, false});
        QAbstractButton *stop = f.view->meetingStop()->stopButton();
        QVERIFY(stop);
        const auto send = [stop](QWidget *to, QEvent::Type type) {
            if (type == QEvent::Enter) {
                // Onto the stop's circle, not a corner of its square.
                const QPointF at = to == stop ? QPointF(9, 9) : QPointF(2, 2);
                QEnterEvent enter(at, at, at);
                QCoreApplication::sendEvent(to, &enter);
            } else {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(to, &leave);
            }
        };
        send(f.view->surface(), QEvent::Enter);
        f.clock.advance(150ms);
        QVERIFY(f.view->tooltipContent() && f.view->tooltipContent()->isMeeting);

        send(f.view->surface(), QEvent::Leave);
        send(stop, QEvent::Enter);
        f.clock.advance(300ms);
        QVERIFY(f.view->isHovering());
        QVERIFY(f.view->presentation().isHovering);
        QCOMPARE(f.view->tooltipContent()->text, QStringLiteral("Stop Notes"));
        QVERIFY(!previews.contains(QStringLiteral("preview 0")));

        send(stop, QEvent::Leave);
        send(f.view->surface(), QEvent::Enter);
        f.clock.advance(150ms);
        QVERIFY(f.view->isHovering());
        QVERIFY(f.view->tooltipContent() && f.view->tooltipContent()->isMeeting);
        QVERIFY(!previews.contains(QStringLiteral("preview 0")));

        // Off the widget from the control: the hover ends 0.1 s later as from the pill.
        send(f.view->surface(), QEvent::Leave);
        send(stop, QEvent::Enter);
        send(stop, QEvent::Leave);
        f.clock.advance(100ms);
        QVERIFY(!f.view->isHovering());
        QCOMPARE(previews.last(), QStringLiteral("preview 0"));
    }

    // A corner of the stop's square takes no click: the pill stays hovered there with its own
    // bubble, and "Stop Notes" waits for the circle.
    void stopCornerKeepsThePillsBubble()
    {
        Fixture f;
        showOnScreen(f, false);
        f.state.setMeetingPill(WidgetMeetingPillState{WidgetMeetingPillState::Phase::recording, QStringLiteral("Standup"), 3, false});
        QAbstractButton *stop = f.view->meetingStop()->stopButton();
        QEnterEvent onSurface(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(f.view->surface(), &onSurface);
        f.clock.advance(150ms);
        QVERIFY(f.view->tooltipContent() && f.view->tooltipContent()->isMeeting);
        QEvent offSurface(QEvent::Leave);
        QCoreApplication::sendEvent(f.view->surface(), &offSurface);
        QEnterEvent atCorner(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(stop, &atCorner);
        f.clock.advance(300ms);
        QVERIFY(f.view->isHovering());
        QVERIFY(f.view->tooltipContent() && f.view->tooltipContent()->isMeeting);
    }

    // Pressing stop turns the control into the finishing spinner under the resting pointer,
    // which is then over the pill: the pill stays hovered, its bubble and the preview stay.
    void finishingSpinnerUnderThePointerKeepsThePillHovered()
    {
        Fixture f;
        showOnScreen(f, false);
        QStringList previews;
        f.state.previewNotepad = [&previews](bool on) { previews << QStringLiteral("preview %1").arg(int(on)); };
        f.state.setMeetingPill(WidgetMeetingPillState{WidgetMeetingPillState::Phase::recording, QStringLiteral("Standup"), 3, false});
        QAbstractButton *stop = f.view->meetingStop()->stopButton();
        QCursor::setPos(stop->mapToGlobal(stop->rect().center()));
        QTRY_VERIFY(stop->underMouse());
        f.clock.advance(300ms);
        QVERIFY(f.view->isHovering());
        {
            sentinel::Allowance allowance("the stop control gives way to the finishing spinner");
            f.state.setMeetingPill(WidgetMeetingPillState{WidgetMeetingPillState::Phase::finishing, QStringLiteral("Standup"), 3, false});
        }
        QVERIFY(stop->isHidden());
        f.clock.advance(300ms);
        QCoreApplication::processEvents();
        f.clock.advance(300ms);
        QVERIFY(f.view->isHovering());
        QVERIFY(!previews.contains(QStringLiteral("preview 0")));
        QCursor::setPos(f.view->mapToGlobal(QPoint(-400, -400)));
    }

    // While dragged the whole content fades out, and back in once the widget lands; a fade
    // moves nothing, so reduced motion keeps it.
    void dragFadesTheContent_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void dragFadesTheContent()
    {
        QFETCH(bool, reduceMotion);
        Fixture f;
        env::set(f.view.get(), qhReduceMotion, reduceMotion);
        f.state.setDragging(true);
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(f.view->graphicsEffect());
        QVERIFY(fade);
        QCOMPARE(fade->opacity(), 1.0); // fading, not gone at once
        // Over 0.2 s on the platform's ease-out, the curve the widget's other fades take.
        QPropertyAnimation *running = nullptr;
        for (auto *animation : f.view->findChildren<QPropertyAnimation *>(Qt::FindDirectChildrenOnly))
            if (animation->targetObject() == fade)
                running = animation;
        QVERIFY(running);
        QCOMPARE(running->duration(), 200);
        for (double x : {0.25, 0.5, 0.75})
            QVERIFY2(std::abs(running->easingCurve().valueForProgress(x) - QHMotion::easeOut.valueAt(x)) < 2e-3,
                     qPrintable(QStringLiteral("at %1: %2").arg(x).arg(running->easingCurve().valueForProgress(x))));
        QTRY_COMPARE(fade->opacity(), 0.0);
        f.state.setDragging(false);
        QTRY_VERIFY(!f.view->graphicsEffect());
    }

    // The bubble comes and goes with a fade; under reduced motion too, only its slide to the
    // other target is dropped.
    void bubbleFadesUnderReducedMotion()
    {
        Fixture f;
        showOnScreen(f, true);
        f.view->updateHover(true);
        f.clock.advance(150ms);
        QVERIFY(f.view->isTooltipShown());
        auto *in = qobject_cast<QGraphicsOpacityEffect *>(f.view->tooltip()->graphicsEffect());
        QVERIFY(in);
        QVERIFY(in->opacity() < 1);
        QTRY_VERIFY(!f.view->tooltip()->graphicsEffect());
        f.view->updateHover(false);
        f.clock.advance(100ms);
        QVERIFY(!f.view->isTooltipShown());
        QVERIFY(!f.view->tooltip()->isHidden()); // still fading
        QTRY_VERIFY(f.view->tooltip()->isHidden());
    }

    // On screen the pill morphs to its new form's size (the hit region following it) and its
    // paint cross-fades; off screen it changes at once.
    void pillMorphsWhileShown()
    {
        Fixture f;
        f.controller.publish(DictationPhase::Recording); // off screen: at once
        QVERIFY(!f.view->pill()->isMorphing());
        f.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        // The controls ride on the pill, also after the resize that the first show delivers.
        for (QWidget *control : {static_cast<QWidget *>(f.view->pill()->recordingControls()->cancelButton()),
                                 static_cast<QWidget *>(f.view->pill()->recordingControls()->finishButton())}) {
            const QRect inView(control->mapTo(f.view.get(), QPoint()), control->size());
            QVERIFY2(f.view->pill()->geometry().contains(inView), qPrintable(QStringLiteral("control at %1,%2").arg(inView.x()).arg(inView.y())));
        }
        const QSize recording = f.view->pill()->size();
        f.controller.publish(DictationPhase::Transcribing);
        const QSizeF target = f.view->pill()->pillSize();
        QVERIFY(std::abs(target.width() - recording.width()) > 4);
        QVERIFY(f.view->pill()->isMorphing());
        QCOMPARE(f.view->pill()->size(), recording); // the morph starts where the pill stood
        QTRY_COMPARE(f.view->pill()->shownSize(), target);
        QCOMPARE(f.view->pill()->geometry(), FloatingWidgetView::pillRect(target, WidgetEdge::bottom).toAlignedRect());
        QVERIFY(f.state.hitRegions().front().contains(f.view->pill()->geometry()));
        f.view->hide();
        f.controller.publish(DictationPhase::Recording);
        QVERIFY(!f.view->pill()->isMorphing());
        QCOMPARE(f.view->pill()->shownSize(), f.view->pill()->pillSize());
    }

    // On screen the bubble slides when it moves to the other target and fades when it leaves;
    // it counts as gone at once.
    void bubbleSlidesAndFades()
    {
        Fixture f;
        f.state.setShowsScratchpadButton(true);
        f.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        f.view->updateHover(true);
        f.clock.advance(150ms);
        const QPoint overPill = f.view->tooltip()->pos();
        f.view->updateHover(true, WidgetTooltipTarget::scratchpadButton);
        f.view->updateHover(false, WidgetTooltipTarget::pill);
        f.clock.advance(50ms);
        QCOMPARE(f.view->tooltipContent()->target, WidgetTooltipTarget::scratchpadButton);
        QCOMPARE(f.view->tooltip()->pos(), overPill); // the slide starts where the bubble stood
        // Over the button where it ends up once the pill's morph has settled.
        QTRY_VERIFY(!f.view->pill()->isMorphing());
        const QRect button = f.view->scratchpadButton()->geometry();
        QTRY_COMPARE(f.view->tooltip()->geometry().center().x(), button.center().x());
        QCOMPARE(f.view->tooltip()->geometry().bottom() + 1 + 4, button.top());
        f.view->updateHover(false, WidgetTooltipTarget::scratchpadButton);
        f.clock.advance(100ms);
        QVERIFY(!f.view->isTooltipShown());
        QVERIFY(!f.view->tooltip()->isHidden()); // still fading
        QTRY_VERIFY(f.view->tooltip()->isHidden());
    }

    // A card's body enters with a fade over 0.22 s growing from 0.96 about its centre; under
    // reduced motion it only fades, over 0.15 s.
    void cardBodyEntersWithFadeAndScale_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<double>("fromScale");
        QTest::newRow("motion") << false << 220 << FloatingWidgetView::cardBodyScale;
        QTest::newRow("reduced motion") << true << 150 << 1.0;
    }
    void cardBodyEntersWithFadeAndScale()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(int, durationMs);
        QFETCH(double, fromScale);
        Fixture f;
        showOnScreen(f, reduceMotion);
        f.controller.publish(DeliveryState::showing(learnedWord(QStringLiteral("Kubernetes"))));
        QTRY_VERIFY(!f.view->card()->isHidden());
        auto *effect = qobject_cast<WidgetContentEffect *>(f.view->card()->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->opacity(), 0.0);
        QCOMPARE(effect->scale(), fromScale);
        f.clock.advance(std::chrono::milliseconds(durationMs / 2));
        QTRY_VERIFY(effect->opacity() > 0.2);
        QVERIFY(effect->opacity() < 1);
        if (reduceMotion)
            QCOMPARE(effect->scale(), 1.0);
        else
            QVERIFY(effect->scale() > fromScale && effect->scale() < 1);
        f.clock.advance(std::chrono::milliseconds(durationMs / 2 - 5));
        QTRY_VERIFY(effect->opacity() > 0.9);
        QCOMPARE(f.view->card()->graphicsEffect(), effect);
        f.clock.advance(5ms);
        QTRY_VERIFY(!f.view->card()->graphicsEffect());
    }

    // On screen a card's shell grows out of the pill and shrinks back into the next pill: the
    // outline morphs over 0.22 s with its corners following its frame, the pill stays hidden
    // until the shell reaches it, and the hit region (the window's shape without a compositor)
    // is the outline where it stands. Reduced motion changes at once.
    void cardShellMorphs()
    {
        const auto aligned = [](const QRectF &r) { return QRectF(r.toAlignedRect()); };
        {
            Fixture f;
            showOnScreen(f, false);
            const QRectF pill(f.view->pill()->geometry().topLeft(), f.view->pill()->shownSize());
            f.controller.publish(DeliveryState::showing(learnedWord(QStringLiteral("Kubernetes"))));
            QVERIFY(f.view->isShellMorphing());
            QCOMPARE(f.view->shellOutline()->rect, pill);
            QCOMPARE(f.view->shellOutline()->shadow, 0.0);
            QVERIFY(f.view->pill()->isHidden());
            QVERIFY(f.view->card()->isHidden());
            QCOMPARE(f.state.hitRegions(), std::vector<QRectF>{aligned(pill)});
            // The body shows once the shell has arrived.
            QTRY_VERIFY(!f.view->card()->isHidden());
            QVERIFY(!f.view->isShellMorphing());
            QCOMPARE(f.view->shellOutline()->rect, QRectF(f.view->card()->geometry()));
            QCOMPARE(f.state.hitRegions(), std::vector<QRectF>{QRectF(f.view->card()->geometry())});
            f.clock.advance(300ms);
            QTRY_VERIFY(!f.view->card()->graphicsEffect());

            // Into the recording pill, collapsing while the body fades.
            const QRectF card(f.view->card()->geometry());
            f.controller.publish(DictationPhase::Recording);
            f.controller.publish(DeliveryState::idle());
            QVERIFY(f.view->isShellMorphing());
            QCOMPARE(f.view->shellOutline()->rect, card);
            QVERIFY(f.view->pill()->isHidden());
            // Halfway through the snap spring, then the rest of it.
            const auto half = WidgetMotion::snapSpring().duration / 2;
            f.clock.advance(half);
            QTRY_VERIFY(f.view->shellOutline()->rect != card);
            const WidgetOutlineFrame mid = *f.view->shellOutline();
            const QSizeF target = f.view->pill()->pillSize();
            QVERIFY(mid.rect.width() < card.width() && mid.rect.width() > target.width());
            QVERIFY(mid.rect.height() < card.height() && mid.rect.height() > target.height());
            QCOMPARE(mid.radius(), WidgetMorphShape::radius(mid.rect));
            QVERIFY(mid.shadow > 0 && mid.shadow < 1);
            QVERIFY(f.state.hitRegions().back().contains(mid.rect.toAlignedRect()));
            // Painted as it stands: the card's far side is already clear.
            QVERIFY(mid.rect.left() > card.left() + 4);
            QCOMPARE(alphaAt(f.view.get(), QPointF(card.left() + 2, card.center().y())), 0);
            QVERIFY(f.view->pill()->isHidden());
            f.clock.advance(WidgetMotion::snapSpring().duration - half);
            QTRY_VERIFY(!f.view->isShellMorphing());
            QVERIFY(!f.view->shellOutline());
            QVERIFY(!f.view->pill()->isHidden());
            QCOMPARE(f.view->pill()->shownSize(), target);
        }
        {
            Fixture f;
            showOnScreen(f, true);
            f.controller.publish(DeliveryState::showing(learnedWord(QStringLiteral("Kubernetes"))));
            QVERIFY(!f.view->isShellMorphing());
            QCOMPARE(f.view->shellOutline()->rect, QRectF(f.view->card()->geometry()));
            QVERIFY(f.view->pill()->isHidden());
            f.controller.publish(DeliveryState::idle());
            QVERIFY(!f.view->isShellMorphing());
            QVERIFY(!f.view->shellOutline());
            QVERIFY(!f.view->pill()->isHidden());
        }
    }

    // A card's body that goes stays painted (a picture of it, where it stood) through its fade,
    // shrinking toward 0.96 unless motion is reduced, and is gone after it; the card itself
    // takes no clicks meanwhile.
    void cardBodyFadesOut_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("toRecording");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<double>("toScale");
        QTest::newRow("to idle: fade, then collapse") << false << false << 120 << FloatingWidgetView::cardBodyScale;
        QTest::newRow("to recording: fade while collapsing") << false << true << 120 << FloatingWidgetView::cardBodyScale;
        QTest::newRow("reduced motion: one fade") << true << false << 150 << 1.0;
    }
    void cardBodyFadesOut()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, toRecording);
        QFETCH(int, durationMs);
        QFETCH(double, toScale);
        Fixture f;
        showOnScreen(f, reduceMotion);
        showCardBody(f);
        const QRectF frame(f.view->card()->geometry());
        // Inside the card, clear of the pill that takes its place.
        const QPointF probe(frame.left() + 12, frame.center().y());
        QCOMPARE(alphaAt(f.view.get(), probe), 255);

        if (toRecording)
            f.controller.publish(DictationPhase::Recording);
        f.controller.publish(DeliveryState::idle());
        QCOMPARE(f.kind(), toRecording ? Kind::recordingButtoned : Kind::idle);
        QVERIFY(f.view->card()->isHidden());
        QVERIFY(f.view->leavingCardBody());
        QCOMPARE(f.view->leavingCardBody()->frame, frame);
        QCOMPARE(f.view->leavingCardBody()->opacity, 1.0);

        f.clock.advance(std::chrono::milliseconds(durationMs / 2));
        QTRY_VERIFY(f.view->leavingCardBody() && f.view->leavingCardBody()->opacity < 0.9);
        QVERIFY(f.view->leavingCardBody()->opacity > 0);
        const double scale = f.view->leavingCardBody()->scale;
        if (reduceMotion)
            QCOMPARE(scale, 1.0);
        else
            QVERIFY(scale < 1 && scale > toScale);
        // Once the shell has gone the card is still painted: under reduced motion the picture
        // brings its own shell; with motion the shell shrinks toward the pill, clipping it.
        QTRY_VERIFY(!f.view->cardTransitions().shownCard());
        QCOMPARE(f.view->isShellMorphing(), !reduceMotion);
        QVERIFY(alphaAt(f.view.get(), reduceMotion ? probe : f.view->shellOutline()->rect.center()) > 0);
        // What is painted is in the window's shape, so a panel cut to it shows the fade.
        if (reduceMotion)
            QVERIFY(outlineCovers(f, probe));

        f.clock.advance(std::chrono::milliseconds(durationMs / 2 - 5));
        QTRY_VERIFY(f.view->leavingCardBody()->opacity < 0.2);
        QVERIFY(f.view->leavingCardBody());
        f.clock.advance(5ms);
        QTRY_VERIFY(!f.view->leavingCardBody());
        if (reduceMotion)
            QVERIFY(!outlineCovers(f, probe));
        // and the shell has shrunk into the pill.
        f.clock.advance(WidgetMotion::snapSpring().duration);
        QTRY_VERIFY(!f.view->isShellMorphing());
        QCOMPARE(alphaAt(f.view.get(), probe), 0);
    }

    // Under reduced motion a card replaced by another cross-fades: the old body's picture fades
    // out while the new body fades in, both in place. A card that comes back while its picture
    // still fades takes the picture's place.
    void cardBodyCrossFadesAndComesBack()
    {
        Fixture f;
        showOnScreen(f, true);
        showCardBody(f);
        const QString learned = f.view->card()->notification().id;
        InsertionFeedback suggestion = InsertionFeedback::of(InsertionFeedback::Kind::LanguageSuggestion);
        suggestion.code = QStringLiteral("de");
        f.controller.publish(DeliveryState::showing(suggestion));
        QVERIFY(!f.view->card()->isHidden());
        QVERIFY(f.view->card()->notification().id != learned);
        QVERIFY(f.view->leavingCardBody());
        QCOMPARE(f.view->leavingCardBody()->cardId, learned);
        auto *effect = qobject_cast<WidgetContentEffect *>(f.view->card()->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->opacity(), 0.0);
        f.clock.advance(75ms);
        QTRY_VERIFY(effect->opacity() > 0.2);
        QVERIFY(f.view->leavingCardBody()->opacity < 0.8);
        QCOMPARE(effect->scale(), 1.0);
        QCOMPARE(f.view->leavingCardBody()->scale, 1.0);
        f.clock.advance(75ms);
        QTRY_VERIFY(!f.view->leavingCardBody());
        QTRY_VERIFY(!f.view->card()->graphicsEffect());

        // With motion: the card goes to the idle pill, and is back before its fade ends.
        env::set(f.view.get(), qhReduceMotion, false);
        const QString language = f.view->card()->notification().id;
        const DeliveryState shown = f.controller.delivery;
        f.controller.publish(DeliveryState::idle());
        QVERIFY(f.view->card()->isHidden());
        QCOMPARE(f.view->leavingCardBody()->cardId, language);
        f.clock.advance(40ms);
        QTRY_VERIFY(f.view->leavingCardBody()->opacity < 0.9);
        f.controller.publish(shown);
        QCOMPARE(f.kind(), Kind::card);
        // Back at once while the shell stood, or revealed again if a slow machine let it go.
        QTRY_VERIFY(!f.view->card()->isHidden());
        QVERIFY(!f.view->leavingCardBody());
        QCOMPARE(f.view->card()->notification().id, language);
    }

    // The attached notice leaves with a fade of 0.15 s and a new notice cross-fades with the old
    // one; a fade is no motion, so reduced motion keeps it. Off screen it goes at once.
    void noticeFadesOut_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void noticeFadesOut()
    {
        QFETCH(bool, reduceMotion);
        Fixture f;
        f.controller.publish(DictationPhase::Recording);
        f.controller.publishNotice(RecordingNotice{RecordingNotice::Kind::NoAudio, QStringLiteral("USB Mic")});
        f.controller.publishNotice(std::nullopt);
        QVERIFY(!f.view->leavingNotice()); // not on screen: nothing to fade

        showOnScreen(f, reduceMotion);
        f.controller.publishNotice(RecordingNotice{RecordingNotice::Kind::NoAudio, QStringLiteral("USB Mic")});
        auto *notice = f.view->attachedNotice();
        QVERIFY(notice->graphicsEffect()); // fading in
        f.clock.advance(150ms);
        QTRY_VERIFY(!notice->graphicsEffect());
        const QRectF first(notice->geometry());

        // Another notice: the old one's picture fades out while the new one fades in.
        f.controller.publishNotice(RecordingNotice{RecordingNotice::Kind::InputMuted, QStringLiteral("Headset")});
        QVERIFY(f.view->leavingNotice());
        QCOMPARE(f.view->leavingNotice()->frame, first);
        QVERIFY(!notice->isHidden());
        QCOMPARE(qobject_cast<QGraphicsOpacityEffect *>(notice->graphicsEffect())->opacity(), 0.0);
        f.clock.advance(150ms);
        QTRY_VERIFY(!f.view->leavingNotice());
        QTRY_VERIFY(!notice->graphicsEffect());

        const QRectF frame(notice->geometry());
        QCOMPARE(alphaAt(f.view.get(), frame.center()), 255);
        f.controller.publishNotice(std::nullopt);
        QVERIFY(notice->isHidden());
        QCOMPARE(f.state.hitRegions().size(), std::size_t(1));
        QVERIFY(f.view->leavingNotice());
        QCOMPARE(alphaAt(f.view.get(), frame.center()), 255);
        f.clock.advance(75ms);
        QTRY_VERIFY(f.view->leavingNotice() && f.view->leavingNotice()->opacity < 0.9);
        const int half = alphaAt(f.view.get(), frame.center());
        QVERIFY2(half > 0 && half < 255, qPrintable(QString::number(half)));
        QCOMPARE(f.view->leavingNotice()->scale, 1.0);
        // In the window's shape while it fades, so a panel cut to the shape shows the fade.
        QVERIFY(outlineCovers(f, frame.center()));
        f.clock.advance(75ms);
        QTRY_VERIFY(!f.view->leavingNotice());
        QVERIFY(alphaAt(f.view.get(), frame.center()) < 5);
        QVERIFY(!outlineCovers(f, frame.center()));
    }

    // With the notepad in front the meeting pill turns grey and half transparent together over
    // 0.13 s, and comes back in colour; a change of colour moves nothing, so reduced motion
    // keeps it.
    void meetingPillGreysWhileNotepadInFront_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void meetingPillGreysWhileNotepadInFront()
    {
        QFETCH(bool, reduceMotion);
        using Phase = WidgetMeetingPillState::Phase;
        Fixture f;
        f.state.setMeetingPill(WidgetMeetingPillState{Phase::paused, QStringLiteral("Standup"), 3, false});
        showOnScreen(f, reduceMotion);
        // The stop button's warm grey ring, beside its white square.
        auto *stop = f.view->meetingStop()->stopButton();
        QVERIFY(stop);
        const QPointF ring = QPointF(f.view->pill()->geometry().topLeft()) + QRectF(stop->geometry()).center() + QPointF(7, 0);
        const QRgb warm = pixelAt(f.view.get(), ring);
        QVERIFY2(qRed(warm) - qBlue(warm) >= 6, qPrintable(QStringLiteral("%1 %2").arg(qRed(warm)).arg(qBlue(warm))));

        f.state.setMeetingPill(WidgetMeetingPillState{Phase::paused, QStringLiteral("Standup"), 3, true});
        auto *effect = qobject_cast<WidgetContentEffect *>(f.view->pill()->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->greyscale(), 0.0);
        f.clock.advance(65ms);
        QTRY_VERIFY(effect->greyscale() > 0.3);
        QVERIFY(effect->greyscale() < 1);
        QCOMPARE(effect->opacity(), 1 - 0.5 * effect->greyscale());
        // Halfway through the 0.13 s on the platform's ease-out.
        QTRY_VERIFY2(std::abs(effect->greyscale() - QHMotion::easeOut.valueAt(0.5)) < 0.01,
                     qPrintable(QString::number(effect->greyscale())));
        f.clock.advance(65ms);
        QTRY_COMPARE(effect->greyscale(), 1.0);
        QCOMPARE(effect->greyscale(), 1.0);
        QCOMPARE(effect->opacity(), 0.5);
        const QRgb grey = pixelAt(f.view.get(), ring);
        QVERIFY2(std::abs(qRed(grey) - qBlue(grey)) <= 2, qPrintable(QStringLiteral("%1 %2").arg(qRed(grey)).arg(qBlue(grey))));
        QVERIFY(qAlpha(grey) < qAlpha(warm));

        f.state.setMeetingPill(WidgetMeetingPillState{Phase::paused, QStringLiteral("Standup"), 3, false});
        QVERIFY(f.view->pill()->graphicsEffect()); // coming back, not back at once
        f.clock.advance(130ms);
        QTRY_VERIFY(!f.view->pill()->graphicsEffect());
        QCOMPARE(pixelAt(f.view.get(), ring), warm);
    }

    // The stop control is drawn once, by the stop layer over the pill: a press shows through,
    // and the finishing spinner is one spinner, no brighter than its petals are.
    void meetingStopIsDrawnOnce()
    {
        using Phase = WidgetMeetingPillState::Phase;
        Fixture f;
        f.state.setMeetingPill(WidgetMeetingPillState{Phase::recording, QStringLiteral("Standup"), 3, false});
        // Reduced motion: a spinner stands at its first frame, so two of them would line up.
        showOnScreen(f, true);
        auto *stop = f.view->meetingStop()->stopButton();
        QVERIFY(stop);
        const QPointF origin = QPointF(f.view->pill()->geometry().topLeft());
        const QRectF frame = QRectF(stop->geometry()).translated(origin);
        const QPointF ring = frame.center() + QPointF(7, 0);
        const QRgb resting = pixelAt(f.view.get(), ring);
        stop->setDown(true);
        const QRgb pressed = pixelAt(f.view.get(), ring);
        stop->setDown(false);
        QVERIFY2(pressed != resting, qPrintable(QString::number(pressed, 16)));
        QCOMPARE(pixelAt(f.view.get(), ring), resting);

        f.state.setMeetingPill(WidgetMeetingPillState{Phase::finishing, QStringLiteral("Standup"), 3, false});
        const QImage image = f.view->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // Between the wave and the spinner: the pill's own face.
        const QPointF gap = QPointF(frame.left() - 5.5, frame.center().y());
        const int face = qGray(image.pixel(QPoint(int(gap.x() * ratio), int(gap.y() * ratio))));
        int brightest = 0;
        const QRect pixels = QRectF(frame.topLeft() * ratio, frame.size() * ratio).toAlignedRect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                brightest = std::max(brightest, qGray(image.pixel(x, y)));
        }
        // The brightest petal is white at 0.88 × 0.3 over the face.
        const int bound = face + int(std::ceil((255 - face) * 0.88 * 0.3)) + 3;
        QVERIFY2(brightest > face + 10 && brightest <= bound,
                 qPrintable(QStringLiteral("face %1 brightest %2 bound %3").arg(face).arg(brightest).arg(bound)));
    }

    // The manager shows the root view its hook gives in place of the placeholder.
    void managerShowsTheRootView()
    {
        ManualClock clock;
        FakeController controller;
        widget::FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.clock = &clock;
        deps.makeRootView = [&clock](widget::FloatingWidgetState &state, DictationActivity &activity) -> QWidget * {
            return new FloatingWidgetView(state, activity, clock);
        };
        widget::FloatingWidgetManager manager(std::move(deps));
        auto *root = qobject_cast<FloatingWidgetView *>(manager.contentView());
        QVERIFY(root);
        QCOMPARE(root->parentWidget(), manager.panel());
        controller.publish(DictationPhase::Recording);
        QCOMPARE(root->presentation().kind, Kind::recordingButtoned);
    }

    // Without a compositor the manager cuts the panel to the root view's drawn outline: the
    // pill's rounded ends and invisible click margin stay out of the window.
    void managerCutsTheWindowToTheDrawnOutline()
    {
        struct NoCompositor final : widget::FloatingWidgetPlatform {
            std::vector<QRect> bounding;
            void setBoundingShape(QWidget *, const std::vector<QRect> &rects) override { bounding = rects; }
            bool hasCompositor() const override { return false; }
        };
        auto platform = std::make_shared<NoCompositor>();
        ManualClock clock;
        FakeController controller;
        widget::FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.clock = &clock;
        deps.platform = platform;
        deps.makeRootView = [&clock](widget::FloatingWidgetState &state, DictationActivity &activity) -> QWidget * {
            return new FloatingWidgetView(state, activity, clock);
        };
        widget::FloatingWidgetManager manager(std::move(deps));
        auto *root = qobject_cast<FloatingWidgetView *>(manager.contentView());
        QVERIFY(root);
        const auto check = [&] {
            const QRect pill = root->pill()->geometry().translated(root->pos());
            QRect all;
            for (const QRect &r : platform->bounding)
                all |= r;
            QCOMPARE(all, pill);
            const auto covered = [&](QPoint p) {
                return std::any_of(platform->bounding.begin(), platform->bounding.end(), [p](const QRect &r) { return r.contains(p); });
            };
            QVERIFY(covered(pill.center()));
            QVERIFY(!covered(pill.topLeft()));
        };
        check();
        controller.publish(DictationPhase::Recording);
        check();
    }

    // Without a compositor nothing under the panel shows through its pixels: the resting pill,
    // whose fill is a veil over the desktop, is drawn as the opaque black pill rather than as a
    // veil over the window's own light background.
    void withoutCompositorTheRestingPillIsOpaqueBlack()
    {
        struct NoCompositor final : widget::FloatingWidgetPlatform {
            bool hasCompositor() const override { return false; }
        };
        ManualClock clock;
        FakeController controller;
        widget::FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.clock = &clock;
        deps.platform = std::make_shared<NoCompositor>();
        deps.makeRootView = [&clock](widget::FloatingWidgetState &state, DictationActivity &activity) -> QWidget * {
            return new FloatingWidgetView(state, activity, clock);
        };
        widget::FloatingWidgetManager manager(std::move(deps));
        auto *root = qobject_cast<FloatingWidgetView *>(manager.contentView());
        QVERIFY(root);
        QCOMPARE(root->presentation().kind, Kind::idle);
        const QPointF centre = QRectF(root->pill()->geometry().translated(root->pos())).center();
        QCOMPARE(QColor(pixelAt(manager.panel(), centre)), QColor(Qt::black));
    }
};

QTEST_MAIN(tst_FloatingWidgetView)
#include "tst_FloatingWidgetView.moc"
