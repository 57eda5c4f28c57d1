#include "app/shared/DictationActivity.h"
#include "core/Clock.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/WidgetInteraction.h"
#include "ui/widget/views/FloatingWidgetView.h"
#include "ui/widget/views/WidgetAttachedNotice.h"
#include "ui/widget/views/WidgetCardContent.h"
#include "ui/widget/views/WidgetDictationBridge.h"
#include "ui/widget/views/WidgetPillViews.h"

#include <QSignalSpy>
#include <QTest>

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

} // namespace

class tst_FloatingWidgetView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The thin feedback of the activity keeps its kind and puts its one text where the
    // catalogue reads it.
    void bridgeKeepsKindsAndText()
    {
        using Full = dictation::InsertionFeedback::Kind;
        QSet<int> kinds;
        for (int k = 0; k <= int(InsertionFeedback::Kind::InstantIntroduction); ++k) {
            const auto full = controllerFeedback({InsertionFeedback::Kind(k), {}});
            QCOMPARE(full.has_value(), InsertionFeedback::Kind(k) != InsertionFeedback::Kind::InstantPaused);
            if (full)
                kinds.insert(int(full->kind));
        }
        QCOMPARE(kinds.size(), int(Full::InstantIntroduction) + 1);
        QCOMPARE(controllerFeedback({InsertionFeedback::Kind::Inserted, {}})->kind, Full::Inserted);
        QCOMPARE(controllerFeedback({InsertionFeedback::Kind::InstantIntroduction, {}})->kind, Full::InstantIntroduction);
        QCOMPARE(controllerDeliveryState(DeliveryState::showing({InsertionFeedback::Kind::InstantPaused, {}})),
                 dictation::DeliveryState::idle());
        const auto error = *controllerFeedback({InsertionFeedback::Kind::RecordingError, QStringLiteral("No microphone")});
        QCOMPARE(error.message, QStringLiteral("No microphone"));
        const auto card = WidgetNotification::fromFeedback(error);
        QVERIFY(card);
        QVERIFY(card->announcementText().contains(QStringLiteral("No microphone")));
        QCOMPARE(controllerFeedback({InsertionFeedback::Kind::LearnedWord, QStringLiteral("Kubernetes")})->term,
                 QStringLiteral("Kubernetes"));
        QCOMPARE(controllerFeedback({InsertionFeedback::Kind::LanguageSuggestion, QStringLiteral("de")})->code,
                 QStringLiteral("de"));
        const auto lock = controllerRecordingNotice({RecordingNotice::Kind::LockHint, QStringLiteral("Space")});
        QCOMPARE(lock.kind, dictation::RecordingNotice::Kind::LockHint);
        QCOMPARE(lock.key, QStringLiteral("Space"));
        QCOMPARE(controllerRecordingNotice({RecordingNotice::Kind::NoAudio, QStringLiteral("Mic")}).device,
                 QStringLiteral("Mic"));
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
        QVERIFY(!f.view->card()->isHidden());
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
};

QTEST_MAIN(tst_FloatingWidgetView)
#include "tst_FloatingWidgetView.moc"
