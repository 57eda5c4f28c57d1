#include "AskFixture.h"
#include "PageFixture.h"
#include "../../../meetings/document/DocumentFixture.h"

#include "design/AccessibilityEvents.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"
#include "ai/AiAvailability.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/coordinator/MeetingSession.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/transcript/MeetingAudioPlayer.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHLetterKeys.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/page/AudioPill.h"
#include "ui/meetings/page/ChatDrawer.h"
#include "ui/meetings/page/MeetingComposer.h"

#include "meetings/notes/MeetingNotesService.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/meetings/kit/ComposerReveal.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/page/MeetingPageCommands.h"
#include "ui/meetings/page/MeetingPageHeader.h"
#include "ui/meetings/page/MeetingPageModel.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/meetings/questions/AskComposer.h"
#include "ui/meetings/questions/MeetingAskConversation.h"
#include "ui/meetings/page/MeetingTitleField.h"
#include "ui/meetings/page/SummarySparkle.h"
#include "ui/meetings/transcript/MeetingProcessingCard.h"
#include "ui/meetings/transcript/MeetingTranscriptTab.h"
#include "ui/meetings/transcript/TranscriptBubble.h"
#include "ui/meetings/transcript/TranscriptRows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace qh;
using namespace qh::test;

namespace {

// The page drawn at one pixel a point.
QImage pageImage(QWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image);
    return image;
}

// The pixel rows from `from` to `to` at `x` drawn in `color`.
QList<int> rowsOf(const QImage &image, int x, int from, int to, const QColor &color)
{
    QList<int> rows;
    for (int y = from; y < to; ++y)
        if (image.pixelColor(x, y) == color)
            rows << y;
    return rows;
}

// The page shown at the window's usual size.
bool shownAtWindowSize(QWidget &view)
{
    view.resize(1110, 700);
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

} // namespace

namespace {

// Never online, so a notes job waits for the connection and the service never calls out.
class OfflineConnectivity final : public MeetingConnectivity {
public:
    bool isOnline() const override { return false; }
};

class UnusedRequester final : public MeetingNotesRequesting {
public:
    QCoro::Task<Result<MeetingNotesResult, AiServiceFailure>>
    requestNotes(QByteArray, std::function<void(MeetingNotesStage)>, CancellationToken) override
    {
        co_return AiServiceFailure{};
    }
};

// A ready meeting said long enough for notes (a shorter one gets no job to show), and a notes
// service over its store that is never online: a job queued for it waits.
struct NotesAtWork {
    PageFixture page{readyRecord(QStringLiteral("Weekly")),
                     transcriptJson({{QStringLiteral("S0"), QStringLiteral("We agreed to ship the release on Friday and to "
                                                                           "ask design for the final icons.")},
                                     {QStringLiteral("S1"), QStringLiteral("Then everyone can test it before the review "
                                                                           "next week, and Maria writes the notes.")}}),
                     aiNotes(QStringLiteral("g1"), {QStringLiteral("Send the deck")})};
    OfflineConnectivity offline;
    UnusedRequester requester;
    MeetingNotesService notes{dependencies()};

    MeetingNotesService::Dependencies dependencies()
    {
        MeetingNotesService::Dependencies deps;
        deps.store = page.f.store.get();
        deps.requester = &requester;
        deps.connectivity = &offline;
        deps.clock = &page.f.clock;
        deps.settings = [] { return MeetingNotesService::Settings{}; };
        return deps;
    }
};

// A recording that captures nothing and never ends by itself: a coordinator over it holds the
// meeting being recorded, so that the page over that meeting is live.
class StillSession final : public MeetingSession {
public:
    explicit StillSession(Configuration configuration) : m_configuration(std::move(configuration)) {}
    const Configuration &configuration() const override { return m_configuration; }
    QCoro::Task<Status> start() override { co_return Status{}; }
    QCoro::Task<void> pauseForDictation() override { co_return; }
    QCoro::Task<void> resumeAfterDictation() override { co_return; }
    QCoro::Task<MeetingCaptureJournal> stop(MeetingCaptureJournal::StopReason) override { co_return MeetingCaptureJournal{}; }
    QCoro::Task<MeetingCaptureJournal> stopCapture(MeetingCaptureJournal::StopReason) override
    {
        co_return MeetingCaptureJournal{};
    }
    QCoro::Task<void> finishTranscription() override { co_return; }
    QCoro::Task<void> closeQueue() override { co_return; }
    QCoro::Task<void> pauseRecording() override { co_return; }
    QCoro::Task<Status> resumeRecording() override { co_return Status{}; }
    void holdTranscription() override {}
    void releaseTranscriptionLater() override {}
    std::optional<double> secondsSinceLastSpeech() const override { return 0.0; }
    int64_t transcribedWords() const override { return 0; }
    std::vector<MeetingSegmentRecord> orderedRecords() const override { return {}; }
    std::shared_ptr<AsyncStream<MeetingRecorder::Event>> events() const override { return m_events; }
    std::optional<MeetingRecorder::Levels> levels() const override { return std::nullopt; }
    std::shared_ptr<MeetingTranscriptionQueue> queue() const override { return {}; }

private:
    Configuration m_configuration;
    std::shared_ptr<AsyncStream<MeetingRecorder::Event>> m_events = std::make_shared<AsyncStream<MeetingRecorder::Event>>();
};

// A meeting being recorded, by a coordinator over the still session.
struct StillRecording {
    LibraryFixture f;
    DeferredMeetingProcessor processor;
    std::unique_ptr<MeetingCoordinator> coordinator;
    StillRecording()
    {
        MeetingCoordinator::Dependencies deps;
        deps.store = f.store.get();
        deps.processor = &processor;
        deps.makeSession = [](const MeetingSession::Configuration &configuration, const std::optional<MicrophoneHolder> &) {
            return std::make_shared<StillSession>(configuration);
        };
        deps.openURL = [](const QUrl &) { return true; };
        coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), f.clock);
        QCoro::waitFor(coordinator->start(std::nullopt, std::nullopt,
                                          MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual)));
    }
};

// The page on the Summary tab; the change chooses another.
motion_check::Scene pageSwitchingTo(MeetingPageTab tab)
{
    auto p = std::make_shared<PageFixture>();
    auto *view = new MeetingPageView(*p->document, std::nullopt, p->services(), p->pasteboard);
    motion_check::Scene scene;
    scene.keep = p;
    // The page fills its window, as in the main window.
    scene.root = std::shared_ptr<QWidget>(view);
    view->resize(1000, 800);
    view->show();
    (void)QTest::qWaitForWindowExposed(view);
    scene.moves = view->scrollArea()->parentWidget();
    scene.change = [view, tab] { view->tabRow()->setSelection(QVariant::fromValue(int(tab))); };
    // The tab row's underline and labels fade under reduce motion as the pages do: these rows
    // read the pages' cross-fade.
    scene.runs = {view->tabFade()};
    return scene;
}

// The Summary tab's sparkles on a clock of their own, still; the notes start being written.
motion_check::Scene sparkleStarting()
{
    auto clock = std::make_shared<ManualClock>();
    auto *sparkle = new SummarySparkle(false, nullptr, *clock);
    motion_check::Scene scene;
    scene.keep = clock;
    scene.root = motion_check::window(sparkle, {60, 60});
    scene.moves = sparkle;
    QPointer<SummarySparkle> shown = sparkle;
    scene.change = [shown] {
        if (shown)
            shown->setSpinning(true);
    };
    return scene;
}

const QList<motion_check::Row> &pageMotion()
{
    using motion_check::Row;
    // One clockwise turn every two seconds, standing still under reduce motion. Named, not
    // placed: a row's later fields move as the check grows.
    static const Row sparkles = [] {
        Row row{"summary sparkles", "the notes start being written", QHAnimation::linear(2).repeatedForever(false),
                "the sparkles' turn", QHReducedMotion::Instant, sparkleStarting};
        row.timeline = true;
        return row;
    }();
    static const QList<Row> table{
        sparkles,
        {"meeting page", "the Transcript tab is chosen", QHAnimation::timingCurve(QHMotion::ease, 0.18),
         "the old tab fading out, the new one in", QHReducedMotion::Fade, [] { return pageSwitchingTo(MeetingPageTab::Transcript); },
         // The Transcript tab's filter strip is drawn at once while the tabs cross-fade.
         std::nullopt, {QRect(128, 24, 744, 25)}},
        {"meeting page", "the Tasks tab is chosen", QHAnimation::timingCurve(QHMotion::ease, 0.18),
         "the old tab fading out, the new one in", QHReducedMotion::Fade, [] { return pageSwitchingTo(MeetingPageTab::Tasks); }},
    };
    return table;
}

// A ready meeting's page with a question typed in its composer, the text selected and the
// keyboard in it; `publish` is what then reaches the page.
keep_check::Scene composerHolding(std::function<void(PageFixture &)> publish)
{
    struct Ground {
        PageFixture page;
        AskFixture ask;
    };
    auto g = std::make_shared<Ground>();
    MeetingPageServices services = g->page.services();
    services.askSession = [ground = g.get()](MeetingDocument &document) { return ground->ask.session(document.id()); };
    services.library = &g->page.library;
    auto *view = new MeetingPageView(*g->page.document, std::nullopt, std::move(services), g->page.pasteboard);
    keep_check::Scene scene;
    scene.keep = g;
    scene.root = std::shared_ptr<QWidget>(view);
    view->resize(1000, 800);
    view->show();
    if (!QTest::qWaitForWindowExposed(view) || !QTest::qWaitFor([view] { return view->composer()->session() != nullptr; }))
        return keep_check::Scene{};
    AskInputField *field = view->composer()->field();
    field->setText(QStringLiteral("What was decided?"));
    field->editor()->selectAll();
    scene.focused = field->editor();
    scene.selectable = field->editor();
    scene.publish = [page = &g->page, publish] { publish(*page); };
    return scene;
}

// A recorded meeting's page with the keyboard on its tab row, a tab held pressed; the
// recording ends, and the Transcript tab's live waveform goes.
const QList<keep_check::Row> &pageKeeping()
{
    static const QList<keep_check::Row> table{
        {"meeting page's composer", "a line of the transcript is read", [] {
             return composerHolding([](PageFixture &p) {
                 (void)p.f.call([&](MeetingStore &s) {
                     return s.writeFile(transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")}, {QStringLiteral("S1"), QStringLiteral("Hi")},
                                                        {QStringLiteral("S0"), QStringLiteral("Bye")}}),
                                        QStringLiteral("transcript.json"), p.id);
                 });
                 QCoro::waitFor(p.document->load());
             });
         }},
        {"meeting page's composer", "a task changes in another meeting", [] {
             return composerHolding([](PageFixture &p) { Q_EMIT p.library.indexedTasksChanged(); });
         }},
        {"meeting page's tabs", "the recording ends", [] {
             MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
             record.phase = MeetingPhase::Recording;
             record.notes = MeetingNotesState::Pending;
             auto p = std::make_shared<PageFixture>(record);
             auto *view = new MeetingPageView(*p->document, std::nullopt, p->services(), p->pasteboard);
             keep_check::Scene scene;
             scene.keep = p;
             scene.root = std::shared_ptr<QWidget>(view);
             view->resize(1000, 800);
             view->show();
             if (!QTest::qWaitForWindowExposed(view))
                 return keep_check::Scene{};
             QHTabs *tabs = view->tabRow();
             scene.focused = tabs;
             scene.pressed = tabs->buttons().value(3);
             PageFixture *fixture = p.get();
             scene.publish = [fixture, record]() mutable {
                 record.id = fixture->id;
                 record.phase = MeetingPhase::Ready;
                 (void)fixture->f.call([&](MeetingStore &s) { return s.writeRecord(fixture->id, record); });
                 QCoro::waitFor(fixture->document->load());
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_MeetingPageView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void keeping_data() { keep_check::addRows(pageKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(pageKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void motion_data() { motion_check::addRows(pageMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(pageMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The content, its fade and the composer are laid out over the room below the tabs whenever
    // that room changes, not only when the page is resized: a title that takes another line (a
    // long one on a small window, or one renamed) leaves the composer in sight, its foot 16
    // points above the page's bottom, instead of cut off by as much as the title grew.
    void theComposerStaysInSightWhenTheTitleTakesMoreLines()
    {
        PageFixture p;
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        view.resize(760, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QWidget *stack = view.scrollArea()->parentWidget();
        const auto laidOutOverTheRoom = [&] {
            return view.scrollArea()->geometry() == stack->rect()
                && view.composer()->geometry().bottom() + 1 == stack->height() - 16 + MeetingComposer::kShadowRoom;
        };
        QTRY_VERIFY(laidOutOverTheRoom());
        const int room = stack->height();
        QCoro::waitFor(p.document->setTitle(QStringLiteral("A weekly meeting whose title is long enough to take two lines "
                                                           "and then a third one on a page of this width, and even more")));
        QTRY_VERIFY(stack->height() < room);
        QTRY_VERIFY2(laidOutOverTheRoom(), qPrintable(QStringLiteral("composer %1 in a room of %2")
                                                          .arg(QDebug::toString(view.composer()->geometry()))
                                                          .arg(stack->height())));
    }

    // The page is named after its meeting at each change of the record: a reader hears the name
    // again only when the title changes (the sentinel fails one told again unchanged).
    void thePageIsRenamedOnlyWhenTheTitleChanges()
    {
        PageFixture p;
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        view.resize(760, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        test::AccessibilityEvents told;
        Q_EMIT p.document->recordChanged();
        QCOMPARE(told.objects(QAccessible::NameChanged).count(&view), 0);
        QCoro::waitFor(p.document->setTitle(QStringLiteral("Design sync")));
        QTRY_COMPARE(view.accessibleName(), QStringLiteral("Design sync"));
        QCOMPARE(told.objects(QAccessible::NameChanged).count(&view), 1);
    }

    // The turn follows the clock: a quarter every half second, clockwise; still when static.
    void sparkleTurnsOnceEveryTwoSeconds()
    {
        ManualClock clock;
        QWidget window;
        auto *sparkle = new SummarySparkle(true, &window, clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(sparkle->isTicking());
        const double start = sparkle->angle();
        clock.advance(std::chrono::milliseconds(500));
        QCOMPARE(std::fmod(sparkle->angle() - start + 360, 360.0), 90.0);
        clock.advance(std::chrono::milliseconds(1500));
        QCOMPARE(std::fmod(sparkle->angle() - start + 360, 360.0), 0.0);
        env::set(&window, qhStaticRendering, true);
        QCOMPARE(sparkle->angle(), 0.0);
        QVERIFY(!sparkle->isTicking());
    }

    // The composer floats below the tabs and their content but is made before them: Tab goes
    // from the title through the tabs and the content to the composer, as the page reads.
    void tabReachesTheComposerAfterTheTabsAndTheirContent()
    {
        PageFixture p;
        QWidget window;
        auto *view = new MeetingPageView(*p.document, MeetingPageTab::Transcript, p.services(), p.pasteboard, &window);
        window.resize(1000, 800);
        view->resize(1000, 800);
        window.show();
        QTRY_VERIFY(view->tabRow() && view->tabRow()->isVisible());
        const auto checkOrder = [&](const char *when) {
            QList<QWidget *> order;
            for (QWidget *w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&window))
                    order << w;
            qsizetype firstInComposer = -1;
            qsizetype lastInContent = -1;
            for (qsizetype i = 0; i < order.size(); ++i) {
                if (view->composer()->isAncestorOf(order[i]) && firstInComposer < 0)
                    firstInComposer = i;
                if (view->scrollArea()->isAncestorOf(order[i]))
                    lastInContent = i;
            }
            QVERIFY2(firstInComposer >= 0 && lastInContent >= 0, when);
            QVERIFY2(order.indexOf(view->tabRow()) < lastInContent, when);
            QVERIFY2(lastInContent < firstInComposer, when);
        };
        checkOrder("the page built");
        // The chat open and an answer arrived, the composer's controls stay after the content.
        AskFixture ask;
        auto session = ask.session(p.id);
        view->composer()->setSession(session);
        view->composer()->setShowsChat(true);
        QVERIFY(session->ask(QStringLiteral("Summarise")));
        QTRY_VERIFY(!session->isAnswering());
        QTRY_VERIFY(!view->composer()->drawer()->conversation()->findChildren<MeetingAskTurnView *>().isEmpty());
        checkOrder("an answer arrived");
    }

    void tabRowFollowsThePageAndWritesBack()
    {
        PageFixture p;
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        QStringList titles;
        for (const QHTabButton *button : view.tabRow()->buttons())
            titles << button->tab().title;
        QCOMPARE(titles, (QStringList{"My Notes", "Transcript", "Summary", "Tasks"}));
        QCOMPARE(view.model().currentTab(), MeetingPageTab::Summary);
        view.tabRow()->setSelection(QVariant::fromValue(int(MeetingPageTab::Transcript)));
        QCOMPARE(view.model().currentTab(), MeetingPageTab::Transcript);
        QVERIFY(view.transcriptTab());
        QCOMPARE(view.transcriptTab()->lineCount(), 2);
    }

    // The hairline under the tabs is one line across the whole page, on the tab row's own: the
    // selected tab's underline covers it and the row below it, and beside the row's 744 points it
    // runs on at the same height. No second line a pixel or two lower.
    void theTabsHairlineIsOneLineAcrossThePage()
    {
        PageFixture p;
        MeetingPageView view(*p.document, MeetingPageTab::Summary, p.services(), p.pasteboard);
        QVERIFY(shownAtWindowSize(view));
        QHTabs *tabs = view.tabRow();
        QVERIFY(tabs);
        const QHAppearance look = QHDrawContext::of(&view).appearance;
        const QImage image = pageImage(view);
        const int top = tabs->mapTo(&view, QPoint(0, 0)).y();
        const auto ruleRows = [&](int x) { return rowsOf(image, x, top, top + tabs->height() + 6, QHColor::border.resolve(look)); };
        const auto centreX = [&](int tab) { return tabs->buttons().at(tab)->geometry().center().x() + tabs->mapTo(&view, QPoint(0, 0)).x(); };

        const QList<int> underTab = ruleRows(centreX(0)); // My Notes, not selected
        QCOMPARE(underTab.size(), 1);
        QCOMPARE(ruleRows(view.width() - 4), underTab); // beside the row, on the same line
        const int underlined = centreX(2);              // Summary, selected
        QVERIFY(ruleRows(underlined).isEmpty());
        const QColor underline = QHColor::neutral800.resolve(look);
        QCOMPARE(image.pixelColor(underlined, underTab.front()), underline);
        QCOMPARE(image.pixelColor(underlined, underTab.front() + 1), underline);
    }

    // The tabs' padding reaches past the page's column and stays inside the page: every tab is
    // whole to the pointer, and the first title lines up with the meeting's title.
    void theTabsAreWholeAndLineUpWithTheTitle()
    {
        PageFixture p;
        MeetingPageView view(*p.document, MeetingPageTab::Summary, p.services(), p.pasteboard);
        QVERIFY(shownAtWindowSize(view));
        QHTabs *tabs = view.tabRow();
        QVERIFY(tabs);
        for (QHTabButton *button : tabs->buttons())
            QCOMPARE(button->visibleRegion().boundingRect(), button->rect());
        QHTabButton *first = tabs->buttons().first();
        QCOMPARE(first->mapTo(&view, first->titleRect().topLeft().toPoint()).x(),
                 view.titleField()->mapTo(&view, QPoint()).x());
    }

    // Until the meeting is read there is no tab row, and no hairline of its under the header.
    void noTabHairlineWhileTheMeetingIsRead()
    {
        PageFixture p;
        MeetingDocument unread(p.id, *p.f.store, *p.f.people);
        MeetingPageView view(unread, std::nullopt, p.services(), p.pasteboard);
        QVERIFY(shownAtWindowSize(view));
        const QHAppearance look = QHDrawContext::of(&view).appearance;
        QCOMPARE(rowsOf(pageImage(view), view.width() - 4, 0, 300, QHColor::border.resolve(look)), QList<int>());
    }

    void tabItemsCarryTheirLiveViews_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("notes");
        QTest::addColumn<bool>("waveform");
        QTest::addColumn<bool>("spinning");
        QTest::newRow("recording, notes to come")
            << int(MeetingPhase::Recording) << int(MeetingNotesState::Pending) << true << true;
        QTest::newRow("paused") << int(MeetingPhase::Paused) << int(MeetingNotesState::Pending) << true << true;
        QTest::newRow("finished with notes")
            << int(MeetingPhase::Ready) << int(MeetingNotesState::Ready) << false << false;
    }
    void tabItemsCarryTheirLiveViews()
    {
        QFETCH(int, phase);
        QFETCH(int, notes);
        QFETCH(bool, waveform);
        QFETCH(bool, spinning);
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        record.phase = MeetingPhase(phase);
        record.notes = MeetingNotesState(notes);
        PageFixture p(record);
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        const auto &buttons = view.tabRow()->buttons();
        QCOMPARE(qobject_cast<LiveWaveform *>(buttons.at(1)->leadingView()) != nullptr, waveform);
        auto *sparkle = qobject_cast<SummarySparkle *>(buttons.at(2)->leadingView());
        QVERIFY(sparkle);
        QCOMPARE(sparkle->isSpinning(), spinning);
    }

    void stepKeysReachTheNavigatorUnlessTyping()
    {
        PageFixture p;
        p.order = {p.id, QUuid::createUuid()};
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        view.setFocus();
        QTRY_VERIFY(view.hasFocus());
        QVERIFY(!view.header()->previousButton()->isEnabled());
        QVERIFY(view.header()->nextButton()->isEnabled());
        QTest::keyClick(&view, Qt::Key_K);
        QCOMPARE(p.steps, std::vector<int>{1});
        view.titleField()->setFocus();
        QTRY_VERIFY(view.titleField()->hasFocus());
        QTest::keyClick(view.titleField(), Qt::Key_K);
        QCOMPARE(p.steps, std::vector<int>{1});
        QVERIFY(view.titleField()->title().contains(QLatin1Char('k')));
    }

    // Under a layout without Latin letters (Russian: the J and K keys type "о" and "л") the keys
    // that carry j and k step as they do under a Latin layout; another letter, or Caps Lock's
    // capital, does not.
    void stepKeysOnTheirLatinKeysUnderACyrillicLayout()
    {
        constexpr quint32 keyJ = 44, keyK = 45, keyL = 46;
        letterkeys::setLatinLetterLookup([](quint32 code) -> char16_t {
            return code == keyJ ? u'j' : code == keyK ? u'k' : code == keyL ? u'l' : 0;
        });
        const auto restore = qScopeGuard([] { letterkeys::setLatinLetterLookup({}); });
        PageFixture p;
        p.order = {QUuid::createUuid(), p.id, QUuid::createUuid()};
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        const auto press = [&view](quint32 code, char16_t typed) {
            const QChar letter(typed);
            QKeyEvent event(QEvent::KeyPress, letter.toUpper().unicode(), Qt::NoModifier, code, 0, 0, QString(letter));
            QCoreApplication::sendEvent(&view, &event);
            return event.isAccepted();
        };
        QVERIFY(press(keyK, u'л'));
        QVERIFY(press(keyJ, u'о'));
        QCOMPARE(p.steps, (std::vector<int>{1, -1}));
        QVERIFY(!press(keyL, u'д'));
        QVERIFY(!press(keyK, u'Л'));
        QCOMPARE(p.steps, (std::vector<int>{1, -1}));
    }

    // The page takes the keyboard when it is shown, not when its window comes back from being
    // minimised: the control the user was on keeps it.
    void theKeyboardStaysWhereItWasWhenTheWindowComesBack()
    {
        PageFixture p;
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        QWidget *tab = view.tabRow()->buttons().at(1);
        tab->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tab->hasFocus());
        view.setWindowState(Qt::WindowMinimized);
        view.setWindowState(Qt::WindowNoState);
        QCOMPARE(view.focusWidget(), tab);
    }

    // The walk order loses a meeting while another's page shows (deleted meanwhile): the step
    // buttons follow the navigator at once, not a step that now goes nowhere.
    void stepButtonsFollowTheWalkOrderLosingAMeeting()
    {
        PageFixture p;
        MeetingsNavigator navigator;
        const QUuid earlier = QUuid::createUuid();
        const QUuid later = QUuid::createUuid();
        navigator.open(MeetingsNavigator::Route::meeting(p.id), std::vector<QUuid>{earlier, p.id, later});
        MeetingPageServices services = p.services();
        services.navigation = {};
        services.navigator = &navigator;
        MeetingPageView view(*p.document, std::nullopt, services, p.pasteboard);
        QVERIFY(view.header()->previousButton()->isEnabled());
        QVERIFY(view.header()->nextButton()->isEnabled());
        navigator.forget({earlier, p.id});
        QVERIFY(view.header()->previousButton()->isEnabled());
        QVERIFY(!view.header()->nextButton()->isEnabled());
        navigator.forget({p.id});
        QVERIFY(!view.header()->previousButton()->isEnabled());
    }

    // Escape drops what was typed: the field shows the stored title again at once, and typing
    // after coming back starts from it, so the dropped words are never saved later.
    void escapeInTheTitleShowsTheStoredTitleAgain()
    {
        PageFixture p;
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        MeetingTitleField *field = view.titleField();
        QCOMPARE(field->title(), QStringLiteral("Weekly"));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, QStringLiteral(" draft"));
        QCOMPARE(field->title(), QStringLiteral("Weekly draft"));
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(field->title(), QStringLiteral("Weekly"));
        QVERIFY(!view.model().editedTitle());
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->moveCursor(QTextCursor::End);
        QTest::keyClick(field, Qt::Key_S);
        QCOMPARE(view.model().editedTitle(), std::optional(QStringLiteral("Weeklys")));
    }

    // Escape leaves the title for the page, not for nowhere: the page's keys work at once
    // without a click.
    void escapeInTheTitleHandsTheKeyboardToThePage()
    {
        PageFixture p;
        p.order = {p.id, QUuid::createUuid()};
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        view.titleField()->setFocus();
        QTRY_VERIFY(view.titleField()->hasFocus());
        QTest::keyClick(view.titleField(), Qt::Key_Escape);
        QTRY_VERIFY(!view.titleField()->hasFocus());
        QCOMPARE(QApplication::focusWidget(), &view);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K);
        QCOMPARE(p.steps, std::vector<int>{1});
    }

    void failedTitleSaveShowsTheLineUnderTheTitle()
    {
        PageFixture p;
        p.f.call([&](MeetingStore &s) { s.markReadOnly(p.id); });
        QCoro::waitFor(p.document->load());
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        QVERIFY(!view.showsSaveFailure());
        view.model().setEditedTitle(QStringLiteral("Planning"));
        QCoro::waitFor(view.model().commitTitle());
        QVERIFY(view.showsSaveFailure());
        QCOMPARE(view.titleField()->title(), QStringLiteral("Planning"));
    }

    // Until the meeting is read the loading rows stand 8 below the header, 32 in from either
    // side; the tab's content then takes its own column, 24 in, with room at its foot.
    void loadingRowsStandWhereTheContentWillCome()
    {
        PageFixture p;
        MeetingDocument unread(p.id, *p.f.store, *p.f.people);
        QVERIFY(!unread.hasLoaded());
        MeetingPageView view(unread, std::nullopt, p.services(), p.pasteboard);
        view.resize(700, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *column = qobject_cast<MeetingPageColumn *>(view.scrollArea()->widget());
        QVERIFY(column && column->content());
        QVERIFY(!view.tabContent());
        const int narrow = column->width() - 64;
        QTRY_COMPARE(column->content()->geometry(), QRect(32, 8, narrow, column->content()->height()));
        QCoro::waitFor(unread.load());
        QTRY_VERIFY(view.tabContent());
        QCOMPARE(column->content(), view.tabContent());
        QCOMPARE(view.tabContent()->geometry().topLeft(), QPoint(24, 24));
        QCOMPARE(view.tabContent()->width(), column->width() - 48);
    }

    // Every edit of the page reports a failure only through that line: it is heard as it comes,
    // or a screen reader's user would take the change as saved.
    void aFailedSaveIsHeardAsItShows()
    {
        PageFixture p;
        p.f.call([&](MeetingStore &s) { s.markReadOnly(p.id); });
        QCoro::waitFor(p.document->load());
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy heard(QHAnnouncer::of(&view), &QHAnnouncer::announced);
        QCoreApplication::processEvents();
        QCOMPARE(heard.count(), 0);
        view.model().setEditedTitle(QStringLiteral("Planning"));
        QCoro::waitFor(view.model().commitTitle());
        QVERIFY(view.showsSaveFailure());
        QTRY_COMPARE(heard.count(), 1);
        QCOMPARE(heard.at(0).at(0).toString(), QStringLiteral("Couldn’t save changes"));
    }

    void headerMenuFollowsTheDocument()
    {
        PageFixture p(readyRecord(QStringLiteral("Weekly")), Json());
        MeetingPageView view(*p.document, std::nullopt, p.services(), p.pasteboard);
        const auto enabled = [&view](const QString &id) {
            for (const auto &row : view.header()->menuItems())
                if (const auto *action = std::get_if<QHMenuItem::Action>(&row.row); action && action->id == id)
                    return action->isEnabled;
            return false;
        };
        QVERIFY(!enabled(QStringLiteral("copy")));
        QVERIFY(!enabled(QStringLiteral("rewrite")));
        QVERIFY(!enabled(QStringLiteral("deleteAudio")));
    }

    // Finding in the transcript only brings each match into view: the speaker filter stays and
    // no line flashes.
    void findKeepsTheSpeakerFilter()
    {
        PageFixture p(readyRecord(QStringLiteral("Weekly")),
                      transcriptJson({{QStringLiteral("S0"), QStringLiteral("The budget is late")},
                                      {QStringLiteral("S1"), QStringLiteral("Which budget?")},
                                      {QStringLiteral("S1"), QStringLiteral("The travel budget")}}));
        MeetingPageView view(*p.document, MeetingPageTab::Transcript, p.services(), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.model().setSpeakerFilter(QStringLiteral("S1"));
        QVERIFY(view.transcriptTab());
        QCOMPARE(view.transcriptTab()->lineCount(), 2);
        view.transcriptTab()->setQuery(QStringLiteral("budget"));
        view.transcriptTab()->stepFind(true);
        QCoreApplication::processEvents();
        QCOMPARE(view.model().speakerFilter(), std::optional<QString>(QStringLiteral("S1")));
        QCOMPARE(view.transcriptTab()->lineCount(), 2);
        QVERIFY(!view.model().highlighted());
        QVERIFY(!view.model().scrollTarget());
        QCOMPARE(view.model().currentTab(), MeetingPageTab::Transcript);
        // A revealed line (a citation) is another matter: the filter goes, in the tab too.
        view.model().revealLine(QStringLiteral("m0"), false);
        QCOMPARE(view.transcriptTab()->lineCount(), 3);
    }

    // A revealed line comes to the centre with its spring; a find's match jumps there.
    void aRevealedLineIsScrolledToWithASpring()
    {
        std::vector<std::pair<QString, QString>> lines;
        for (int i = 0; i < 40; ++i)
            lines.emplace_back(i % 2 ? QStringLiteral("S1") : QStringLiteral("S0"),
                               QStringLiteral("Line %1 of the meeting").arg(i));
        PageFixture p(readyRecord(QStringLiteral("Weekly")), transcriptJson(lines));
        MeetingPageView view(*p.document, MeetingPageTab::Transcript, p.services(), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar *bar = view.scrollArea()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        view.model().revealLine(QStringLiteral("m300000"), false);
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 0);
        QVERIFY(view.scrollMotion()->isRunning());
        p.f.clock.advance(std::chrono::milliseconds(60));
        view.scrollMotion()->tick();
        const int midway = bar->value();
        QVERIFY(midway > 0);
        p.f.clock.advance(std::chrono::seconds(2));
        view.scrollMotion()->tick();
        QVERIFY(bar->value() > midway);
        const int revealed = bar->value();
        view.model().setScrollTarget(QStringLiteral("m0"));
        QCOMPARE(bar->value(), 0);
        QVERIFY(!view.scrollMotion()->isRunning());
        QVERIFY(revealed > 0);
    }

    // A line cited from another tab (a citation of the questions page, the page's own chat)
    // comes to the middle of the page once its Transcript tab shows, on a stored meeting's
    // transcript and on the live one of the meeting being recorded.
    void aCitedLineComesToTheMiddle_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("asksForTheTab");
        QTest::newRow("stored, from the Summary") << false << false;
        QTest::newRow("stored, the Transcript asked for") << false << true;
        QTest::newRow("live, from the notes") << true << false;
        QTest::newRow("live, the Transcript asked for") << true << true;
    }
    void aCitedLineComesToTheMiddle()
    {
        QFETCH(bool, live);
        QFETCH(bool, asksForTheTab);
        std::vector<std::pair<QString, QString>> lines;
        for (int i = 0; i < 40; ++i)
            lines.emplace_back(i % 2 ? QStringLiteral("S1") : QStringLiteral("S0"), QStringLiteral("Line %1 of the meeting").arg(i));
        StillRecording recording;
        QVERIFY(recording.coordinator->snapshot());
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        if (live) {
            record.id = recording.coordinator->snapshot()->id;
            record.phase = MeetingPhase::Recording;
        }
        PageFixture p(record, transcriptJson(lines));
        MeetingPageServices services = p.services();
        const QString cited = live ? QStringLiteral("live-30") : QStringLiteral("m300000");
        if (live) {
            services.coordinator = recording.coordinator.get();
            // The live transcript's lines are widgets named by their line, as its bubbles are.
            services.liveTranscriptTab = [](MeetingPageModel &, MeetingPageCommands &, QWidget *parent) {
                auto *tab = new QWidget(parent);
                auto *rows = new QVBoxLayout(tab);
                for (int i = 0; i < 40; ++i) {
                    auto *row = new QWidget(tab);
                    row->setObjectName(QStringLiteral("live-%1").arg(i));
                    row->setFixedHeight(60);
                    rows->addWidget(row);
                }
                return tab;
            };
        }
        p.pendingLine = cited;
        p.current = false;
        const std::optional<MeetingPageTab> tab = asksForTheTab ? std::optional(MeetingPageTab::Transcript) : std::nullopt;
        MeetingPageView view(*p.document, tab, std::move(services), p.pasteboard);
        QCOMPARE(view.model().isLive(), live);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const MeetingPageTab opening = live ? MeetingPageTab::Thoughts : MeetingPageTab::Summary;
        QCOMPARE(view.model().currentTab(), asksForTheTab ? MeetingPageTab::Transcript : opening);
        // The page becomes the shown one and takes the line, as the navigator hands it on.
        p.current = true;
        view.model().becameCurrent();
        QCOMPARE(view.model().currentTab(), MeetingPageTab::Transcript);
        QTRY_COMPARE(view.model().highlighted(), std::optional(cited));
        QWidget *viewport = view.scrollArea()->viewport();
        const auto offCentre = [&] {
            const auto rect = view.transcriptTab() ? view.transcriptTab()->lineRect(cited) : std::nullopt;
            QWidget *row = view.tabContent() ? view.tabContent()->findChild<QWidget *>(cited) : nullptr;
            const QWidget *holder = rect ? static_cast<QWidget *>(view.transcriptTab()) : row;
            if (!holder)
                return 9999;
            const QPoint centre = rect ? rect->center() : row->rect().center();
            return std::abs(holder->mapTo(viewport, centre).y() - viewport->height() / 2);
        };
        for (int i = 0; i < 4; ++i) {
            p.f.clock.advance(std::chrono::seconds(1));
            view.scrollMotion()->tick();
            QCoreApplication::processEvents();
        }
        QVERIFY2(offCentre() <= 2, qPrintable(QString::number(offCentre())));
    }

    // New live lines ask for the end as they are added, before their layout has reached the
    // scroll area: the page still comes to rest at the end that includes them.
    void theLiveEndIncludesTheLinesJustAdded()
    {
        PageFixture p;
        MeetingPageServices services = p.services();
        QPointer<QWidget> lastLine;
        services.tasksTab = [&lastLine](MeetingPageModel &, MeetingPageCommands &, QWidget *parent) {
            auto *tab = new QWidget(parent);
            auto *rows = new QVBoxLayout(tab);
            rows->setContentsMargins(0, 0, 0, 0);
            for (int i = 0; i < 30; ++i) {
                auto *row = new QWidget(tab);
                row->setFixedHeight(60);
                rows->addWidget(row);
                lastLine = row;
            }
            return tab;
        };
        MeetingPageView view(*p.document, MeetingPageTab::Tasks, std::move(services), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar *bar = view.scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        const int before = bar->maximum();
        QVERIFY(lastLine);
        lastLine->setFixedHeight(180); // the newest line grows by 120
        view.model().requestLiveScroll();
        p.f.clock.advance(std::chrono::seconds(2));
        view.scrollMotion()->tick();
        QCoreApplication::processEvents();
        QTRY_VERIFY(bar->maximum() >= before + 120);
        p.f.clock.advance(std::chrono::seconds(2));
        view.scrollMotion()->tick();
        QCOMPARE(bar->value(), bar->maximum());
    }

    // "Back to Summary" brings the element that held the citation to the middle of the view,
    // once the Summary is the page's content again, far down a long summary as well.
    void backToTheOriginCentresTheCitingElement()
    {
        PageFixture p(readyRecord(QStringLiteral("Weekly")),
                      transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")}, {QStringLiteral("S1"), QStringLiteral("Hi")}}),
                      aiNotes(QStringLiteral("g1"), {QStringLiteral("Send the deck")}));
        MeetingPageServices services = p.services();
        services.summaryTab = [](MeetingPageModel &, MeetingPageCommands &, QWidget *parent) {
            auto *tab = new QWidget(parent);
            auto *rows = new QVBoxLayout(tab);
            for (int i = 0; i < 40; ++i) {
                auto *row = new QWidget(tab);
                row->setObjectName(QStringLiteral("action-%1").arg(i));
                row->setFixedHeight(60);
                rows->addWidget(row);
            }
            return tab;
        };
        MeetingPageView view(*p.document, MeetingPageTab::Summary, std::move(services), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.model().citeFrom(MeetingPageTab::Summary, QStringLiteral("action-30"), QStringLiteral("m10000"));
        QCOMPARE(view.model().currentTab(), MeetingPageTab::Transcript);
        QTRY_VERIFY(view.navigationButton());
        QCOMPARE(view.navigationButton()->text(), QStringLiteral("Back to Summary"));
        view.navigationButton()->click();
        QCOMPARE(view.model().currentTab(), MeetingPageTab::Summary);
        QWidget *viewport = view.scrollArea()->viewport();
        const auto offCentre = [&] {
            QWidget *element = view.tabContent() ? view.tabContent()->findChild<QWidget *>(QStringLiteral("action-30")) : nullptr;
            if (!element)
                return 9999;
            const int centre = element->mapTo(viewport, element->rect().center()).y();
            return std::abs(centre - viewport->height() / 2);
        };
        QTRY_VERIFY2(offCentre() <= 2, qPrintable(QString::number(offCentre())));
        QVERIFY(!view.model().scrollTarget());
        QVERIFY(!view.navigationButton());
    }

    // Playing from a line starts half a second before it, never before the recording's start.
    void playingFromALineStartsJustBeforeIt_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<qint64>("fromFrame");
        QTest::newRow("line at 10 s") << 1 << qint64(9.5 * 16000);
        QTest::newRow("line at 0 s") << 0 << qint64(0);
    }

    void playingFromALineStartsJustBeforeIt()
    {
        QFETCH(int, line);
        QFETCH(qint64, fromFrame);
        PageFixture p = PageFixture::withAudio();
        p.writeAudio();
        MeetingPageView view(*p.document, MeetingPageTab::Transcript, p.services(), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.transcriptTab());
        const QString id = p.document->transcript()->utterances.at(size_t(line)).id;
        QTRY_VERIFY(view.transcriptTab()->row(id) && view.transcriptTab()->row(id)->bubble());
        Q_EMIT view.transcriptTab()->row(id)->bubble()->playRequested();
        QCOMPARE(p.engine->scheduledFrom, fromFrame);
    }

    // Audio that comes after the Transcript tab was made (compressed once the transcript is
    // there) gives its lines "Play from here" and its voices a sample, without leaving the tab.
    void audioThatComesLaterCanBePlayedFromTheLines()
    {
        PageFixture p = PageFixture::withAudio();
        MeetingPageView view(*p.document, MeetingPageTab::Transcript, p.services(), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        MeetingTranscriptTab *tab = view.transcriptTab();
        QVERIFY(tab);
        QVERIFY(!tab->inputs().canPlay);
        p.writeAudio();
        QTRY_VERIFY(view.model().player() && view.model().player()->duration() > 0);
        QCOMPARE(view.transcriptTab(), tab);
        QVERIFY(tab->inputs().canPlay);
        const QString id = p.document->transcript()->utterances.at(0).id;
        QTRY_VERIFY(tab->row(id) && tab->row(id)->bubble());
        QVERIFY(tab->row(id)->bubble()->playButton()->isVisibleTo(tab->row(id)->bubble()));
    }

    // The audio pill stands for the file the player holds, whatever its length: a recording that
    // came out empty still has its pill, its track standing for one second and its time 00:00.
    // The Transcript's lines offer playing by the same rule.
    void audioPillStandsForALoadedFile_data()
    {
        QTest::addColumn<bool>("written");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<QString>("time");
        QTest::newRow("no file") << false << qint64(0) << QString();
        QTest::newRow("empty recording") << true << qint64(0) << QStringLiteral("00:00 / 00:00");
        QTest::newRow("two minutes") << true << qint64(120 * 16000) << QStringLiteral("00:00 / 02:00");
    }
    void audioPillStandsForALoadedFile()
    {
        QFETCH(bool, written);
        QFETCH(qint64, frames);
        QFETCH(QString, time);
        PageFixture p = PageFixture::withAudio();
        if (written)
            p.writeAudio();
        MeetingPageServices services = p.services();
        services.makePlaybackEngine = [&p, frames] {
            auto made = std::make_unique<PageFakeEngine>();
            made->frames = frames;
            p.engine = made.get();
            return made;
        };
        MeetingPageView view(*p.document, MeetingPageTab::Summary, std::move(services), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.audioPill() != nullptr, written);
        view.model().setTab(MeetingPageTab::Transcript);
        QTRY_VERIFY(view.transcriptTab());
        QCOMPARE(view.transcriptTab()->inputs().canPlay, written);
        view.model().setTab(MeetingPageTab::Summary);
        if (!written)
            return;
        QCOMPARE(view.composer()->pill(), view.audioPill());
        QVERIFY(view.audioPill()->isVisible());
        QCOMPARE(view.audioPill()->shownTimeText(), time);
        QCOMPARE(view.audioPill()->scrubber()->duration(), std::max(1.0, double(frames) / 16000));
    }

    // The calendar's names, read after the page opened on its Transcript tab, reach the voices'
    // rename forms: "From the calendar" offers them without leaving the tab.
    void calendarNamesReadLaterReachTheVoices()
    {
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        record.calendarEventID = QStringLiteral("event-1");
        PageFixture p(record);
        MeetingPageServices services = p.services();
        QObject answered;
        services.attendees = [&answered](QString) -> QCoro::Task<QStringList> {
            co_await qCoro(&answered, &QObject::objectNameChanged);
            co_return QStringList{QStringLiteral("Ana"), QStringLiteral("Ben")};
        };
        MeetingPageView view(*p.document, MeetingPageTab::Transcript, std::move(services), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        MeetingTranscriptTab *tab = view.transcriptTab();
        QVERIFY(tab);
        QVERIFY(tab->inputs().nameSuggestions.isEmpty());
        answered.setObjectName(QStringLiteral("answered"));
        QTRY_COMPARE(view.model().nameSuggestions(), (QStringList{"Ana", "Ben"}));
        QCOMPARE(view.transcriptTab(), tab);
        QCOMPARE(tab->inputs().nameSuggestions, (QStringList{"Ana", "Ben"}));
        const QList<TranscriptLineRow *> rows = tab->builtRows();
        QVERIFY(!rows.isEmpty());
        auto *header = qobject_cast<TranscriptRunHeader *>(rows.first()->header());
        QVERIFY(header);
        QCOMPARE(header->label()->inputs().nameSuggestions, (QStringList{"Ana", "Ben"}));
    }

    // Notes written again are new notes: the Summary tab is built afresh (its folded sections
    // open again); an unchanged generation keeps the tab. The save notices come first.
    void newNotesBuildAFreshSummaryTab()
    {
        PageFixture p(readyRecord(QStringLiteral("Weekly")),
                      transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")}, {QStringLiteral("S1"), QStringLiteral("Hi")}}),
                      aiNotes(QStringLiteral("g1"), {QStringLiteral("Send the deck")}));
        MeetingPageServices services = p.services();
        int built = 0;
        services.summaryTab = [&built](MeetingPageModel &, MeetingPageCommands &, QWidget *parent) {
            ++built;
            auto *tab = new QWidget(parent);
            tab->setObjectName(QStringLiteral("summary"));
            return tab;
        };
        services.summarySaveStatus = [](MeetingPageModel &, MeetingPageCommands &, QWidget *parent) {
            auto *status = new QWidget(parent);
            status->setObjectName(QStringLiteral("save-status"));
            return status;
        };
        MeetingPageView view(*p.document, MeetingPageTab::Summary, std::move(services), p.pasteboard);
        QCOMPARE(built, 1);
        auto *box = view.tabContent();
        QVERIFY(box && box->layout());
        QCOMPARE(box->layout()->itemAt(0)->widget()->objectName(), QStringLiteral("save-status"));
        QCoro::waitFor(p.document->load());
        QCOMPARE(built, 1);
        QVERIFY(p.f.call([&](MeetingStore &s) {
            return s.writeFile(aiNotes(QStringLiteral("g2"), {QStringLiteral("Send it")}), QStringLiteral("notes.json"), p.id);
        }));
        QCoro::waitFor(p.document->load());
        QCOMPARE(built, 2);
    }

    // Notes that arrive while the user is on another tab leave that tab as they have it: a find
    // typed in the transcript, an editor or a task list stays the same view.
    // A tab switched without its button (a shortcut, the screen reader's press) takes the
    // keyboard the old tab's content held: it lands in the new tab, not on a hidden widget.
    void aSwitchedTabTakesTheKeyboardItsContentHeld()
    {
        PageFixture p;
        QWidget window;
        auto *view = new MeetingPageView(*p.document, MeetingPageTab::Transcript, p.services(), p.pasteboard, &window);
        window.resize(1000, 800);
        view->resize(1000, 800);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget *old = view->tabContent();
        QVERIFY(old);
        QWidget *inside = nullptr;
        QTRY_VERIFY((inside = [old]() -> QWidget * {
            for (QWidget *w : old->findChildren<QWidget *>())
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
                    return w;
            return nullptr;
        }()));
        inside->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), inside);
        view->model().setTab(MeetingPageTab::Summary);
        QTRY_VERIFY(view->tabContent() && view->tabContent() != old);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY2(focus == view->tabContent() || view->tabContent()->isAncestorOf(focus), focus->metaObject()->className());
    }

    void notesArrivingLeaveTheOtherTabsStanding_data()
    {
        QTest::addColumn<int>("shownTab");
        QTest::newRow("transcript") << int(MeetingPageTab::Transcript);
        QTest::newRow("tasks") << int(MeetingPageTab::Tasks);
        QTest::newRow("my notes") << int(MeetingPageTab::Thoughts);
    }

    void notesArrivingLeaveTheOtherTabsStanding()
    {
        QFETCH(int, shownTab);
        const auto tab = MeetingPageTab(shownTab);
        PageFixture p;
        MeetingPageServices services = p.services();
        const auto plain = [](MeetingPageModel &, MeetingPageCommands &, QWidget *parent) { return new QWidget(parent); };
        services.tasksTab = plain;
        services.myNotesTab = plain;
        MeetingPageView view(*p.document, tab, std::move(services), p.pasteboard);
        QWidget *shown = view.tabContent();
        QVERIFY(shown);
        if (tab == MeetingPageTab::Transcript) {
            QVERIFY(view.transcriptTab());
            view.transcriptTab()->setQuery(QStringLiteral("Hi"));
        }
        QVERIFY(!p.document->notes());
        QVERIFY(p.f.call([&](MeetingStore &s) {
            return s.writeFile(aiNotes(QStringLiteral("g1"), {QStringLiteral("Send the deck")}), QStringLiteral("notes.json"), p.id);
        }));
        QCoro::waitFor(p.document->load());
        QVERIFY(p.document->notes());
        QCOMPARE(view.tabContent(), shown);
        if (tab == MeetingPageTab::Transcript)
            QCOMPARE(view.transcriptTab()->query(), QStringLiteral("Hi"));
    }

    void questionAndCitationRoundTrip()
    {
        PageFixture p;
        AskFixture ask;
        MeetingPageServices services = p.services();
        services.askSession = [&ask](MeetingDocument &document) { return ask.session(document.id()); };
        MeetingPageView view(*p.document, std::nullopt, std::move(services), p.pasteboard);
        view.resize(1110, 850);
        MeetingComposer *composer = view.composer();
        QTRY_VERIFY(composer->session());
        QCOMPARE(composer->field()->placeholder(), QStringLiteral("Ask anything"));
        QVERIFY(composer->submit(QStringLiteral("What was decided?")));
        QVERIFY(view.model().showsChat());
        QVERIFY(composer->showsDrawer());

        // A cited line closes the drawer and shows the line in the transcript, with a way back.
        composer->drawer()->onCite({p.id, QStringLiteral("m10000")});
        QVERIFY(!view.model().showsChat());
        QVERIFY(!composer->showsDrawer());
        QCOMPARE(view.model().currentTab(), MeetingPageTab::Transcript);
        QTRY_COMPARE(view.model().highlighted(), std::optional<QString>(QStringLiteral("m10000")));
        QVERIFY(view.navigationButton());
        QCOMPARE(view.navigationButton()->text(), QStringLiteral("Back to Chat"));
        // It fades in with its medium shadow, and fades out before it goes.
        QPointer<QHButton> back = view.navigationButton();
        auto *fade = back->findChild<QHAnimator *>(QStringLiteral("navigationFade"));
        QVERIFY(fade);
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(back->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->opacity(), 0.0);
        p.f.clock.advance(std::chrono::milliseconds(200));
        fade->tick();
        QCOMPARE(effect->opacity(), 1.0);
        const auto shadows =
            back->parentWidget()->findChildren<QHShadowBackdrop *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(std::any_of(shadows.begin(), shadows.end(), [&](QHShadowBackdrop *s) {
            return s->isVisibleTo(back->parentWidget()) && s->geometry().contains(back->geometry());
        }));

        view.navigationButton()->click();
        QVERIFY(view.model().showsChat());
        QVERIFY(composer->showsDrawer());
        QVERIFY(!view.navigationButton());
        QVERIFY(back);
        p.f.clock.advance(std::chrono::milliseconds(200));
        fade->tick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!back);
        QCOMPARE(view.model().currentTab(), MeetingPageTab::Transcript);
    }

    // The prompts row stands for an empty field with nothing picked: a skill picked from the
    // Skills button, or taken off again, changes what the composer offers though the text stays.
    void promptsRowGivesWayToAPickedSkill()
    {
        PageFixture p;
        AskFixture ask;
        MeetingPageServices services = p.services();
        services.askSession = [&ask](MeetingDocument &document) { return ask.session(document.id()); };
        QWidget window;
        auto *view = new MeetingPageView(*p.document, std::nullopt, std::move(services), p.pasteboard, &window);
        window.resize(1110, 850);
        view->resize(1110, 850);
        window.show();
        MeetingComposer *composer = view->composer();
        QTRY_VERIFY(composer->session());
        composer->setExpanded(true);
        QVERIFY(composer->promptsReveal()->isShown());

        composer->askBox()->useSkill(MeetingAskSkill::builtIns(MeetingSkillScope::Meeting).front());
        QVERIFY(composer->askBox()->text().isEmpty());
        QVERIFY2(!composer->promptsReveal()->isShown(), "a picked skill hides the prompts");
        composer->askBox()->setSkill(std::nullopt);
        QVERIFY2(composer->promptsReveal()->isShown(), "the skill taken off brings them back");
        composer->field()->setText(QStringLiteral("W"));
        QVERIFY(!composer->promptsReveal()->isShown());
    }

    void pendingChatOpensTheDrawerOnlyWithTurns_data()
    {
        QTest::addColumn<bool>("hasTurn");
        QTest::newRow("a chat with a turn") << true;
        QTest::newRow("an empty chat") << false;
    }
    void pendingChatOpensTheDrawerOnlyWithTurns()
    {
        QFETCH(bool, hasTurn);
        PageFixture p;
        AskFixture ask;
        auto session = ask.session(p.id);
        if (hasTurn) {
            MeetingAskSession::Turn turn;
            turn.question = QStringLiteral("What did I commit to?");
            turn.segments = {{QStringLiteral("To the draft."), {}}};
            turn.state.kind = MeetingAskTurn::State::Kind::Done;
            session->mergeTurns({turn});
        }
        int taken = 0;
        MeetingPageServices services = p.services();
        services.askSession = [session](MeetingDocument &) { return session; };
        services.navigation.takePendingChat = [&taken] { return ++taken == 1; };
        MeetingPageView view(*p.document, std::nullopt, std::move(services), p.pasteboard);
        QTRY_VERIFY(view.composer()->session());
        QCOMPARE(taken, 1);
        QCOMPARE(view.model().showsChat(), hasTurn);
        QCOMPARE(view.composer()->showsDrawer(), hasTurn);
    }

    // "Write the Notes Again" asks first only while the notes service holds no work for the
    // meeting: with a job queued, waiting or failed the command shows no dialog at all.
    void writeAgainAsksNothingWhileTheNotesAreAtWork()
    {
        NotesAtWork work;
        PageFixture &p = work.page;
        MeetingNotesService &notes = work.notes;
        MeetingPageServices services = p.services();
        services.notes = &notes;
        MeetingPageModel model(*p.document, std::nullopt, std::move(services), p.pasteboard);
        MeetingPageCommands commands(model);

        QCoro::waitFor(notes.enqueue(p.id));
        QTRY_VERIFY(model.isRewriting());
        commands.writeAgain();
        QVERIFY(!p.dialogs.current());

        QCoro::waitFor(notes.cancel(p.id));
        QTRY_VERIFY(!model.isRewriting());
        commands.writeAgain();
        QVERIFY(p.dialogs.current());
        QCOMPARE(p.dialogs.current()->title, QStringLiteral("Write the notes again?"));
    }

    // Too little said: "Write the Notes Again" tells why at once, in a toast without an undo
    // that stays its three seconds, no longer.
    void writeAgainWithTooLittleSaidTellsWhyForThreeSeconds()
    {
        PageFixture p; // two lines, three words
        MeetingPageModel model(*p.document, std::nullopt, p.services(), p.pasteboard);
        MeetingPageCommands commands(model);
        commands.writeAgain();
        QVERIFY(!p.dialogs.current());
        QVERIFY(p.toasts.current());
        QCOMPARE(p.toasts.current()->message, QStringLiteral("Too little was said to write notes."));
        QCOMPARE(p.toasts.current()->kind, ToastCenter::Toast::Kind::error);
        QVERIFY(!p.toasts.current()->undo);
        p.f.clock.advance(std::chrono::milliseconds(2999));
        QVERIFY(p.toasts.current());
        p.f.clock.advance(std::chrono::milliseconds(1));
        QVERIFY(!p.toasts.current());
    }

    // The dialog is the window's and outlives the page that asked: another meeting may take the
    // page's place while it asks (opened from the notepad or the tray). "Write Again" and
    // "Delete Audio" still do what they say to the meeting they asked about.
    void aConfirmedStepOutlivesThePageThatAsked_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::newRow("write again") << false;
        QTest::newRow("delete audio") << true;
    }
    void aConfirmedStepOutlivesThePageThatAsked()
    {
        QFETCH(bool, audio);
        NotesAtWork work;
        PageFixture &p = work.page;
        if (audio) {
            MeetingRecord record = *p.document->record();
            record.audio = MeetingAudioState::Compressed;
            p.f.call([&](MeetingStore &s) { (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), p.id); });
            p.writeAudio();
            QVERIFY(p.document->audioPath());
        }
        MeetingPageServices services = p.services();
        services.notes = &work.notes;
        services.openDocument = [&p](const QUuid &id) { return std::make_unique<MeetingDocument>(id, *p.f.store, *p.f.people); };
        auto model = std::make_unique<MeetingPageModel>(*p.document, std::nullopt, std::move(services), p.pasteboard);
        auto commands = std::make_unique<MeetingPageCommands>(*model);
        if (audio)
            commands->deleteAudio();
        else
            commands->writeAgain();
        QVERIFY(p.dialogs.current());
        const auto confirm = p.dialogs.current()->actions.last().perform;
        p.dialogs.dismiss();
        commands.reset();
        model.reset();
        p.document.reset();

        confirm();
        if (audio) {
            QTRY_VERIFY(!QFile::exists(p.f.path(p.id, QStringLiteral("audio.m4a"))));
        } else {
            QTRY_VERIFY(work.notes.activity().contains(p.id));
            QCoro::waitFor(work.notes.cancel(p.id));
        }
    }

    // What stands above a tab follows the record and the notes service while the tab stays: the
    // failed processing's card comes and goes with the phase, the rewrite banner with the work
    // on the notes shown.
    void noticesAboveTheTabFollowTheMeeting()
    {
        NotesAtWork work;
        PageFixture &p = work.page;
        MeetingNotesService &notes = work.notes;
        MeetingPageServices services = p.services();
        services.notes = &notes;
        int built = 0;
        services.summaryTab = [&built](MeetingPageModel &, MeetingPageCommands &, QWidget *parent) {
            ++built;
            return new QWidget(parent);
        };
        MeetingPageView view(*p.document, MeetingPageTab::Summary, std::move(services), p.pasteboard);
        const auto banner = [&view] { return view.tabContent()->findChild<MeetingNotesRewriteStatus *>(); };
        QVERIFY(!banner());

        QCoro::waitFor(notes.enqueue(p.id));
        QTRY_VERIFY(banner() && banner()->isVisibleTo(view.tabContent()));
        QTRY_COMPARE(notes.activity().value(p.id).kind, MeetingNotesService::Activity::Kind::WaitingForConnection);
        QTRY_VERIFY(!banner()->retryButton() && !banner()->openSettingsButton()); // neither button shown
        QCoro::waitFor(notes.cancel(p.id));
        QTRY_VERIFY(!banner());

        MeetingRecord failed = *p.document->record();
        failed.phase = MeetingPhase::ProcessingFailed;
        QVERIFY(p.f.call([&](MeetingStore &s) { return s.writeRecord(p.id, failed); }));
        QCoro::waitFor(p.document->load());
        auto *card = view.tabContent()->findChild<MeetingProcessingCard *>();
        QVERIFY(card && card->retryButton());
        failed.phase = MeetingPhase::Ready;
        QVERIFY(p.f.call([&](MeetingStore &s) { return s.writeRecord(p.id, failed); }));
        QCoro::waitFor(p.document->load());
        QTRY_VERIFY(!view.tabContent()->findChild<MeetingProcessingCard *>());
        QCOMPARE(built, 1);
    }

    // Notes that failed for what is set in Settings › AI Enhancement (here a key the user's server
    // refused) are not offered a try that would fail the same: the card opens Settings, through
    // the page's services.
    void aFailureMendedInSettingsOpensTheAiPane()
    {
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        record.notes = MeetingNotesState::Failed;
        PageFixture p(record);
        // A team's service whose sign-in is missing, set in Settings: the token arrives later.
        bool signedIn = false;
        AiAvailability::Sources sources;
        sources.serviceUrl = QUrl(QStringLiteral("https://ai.example.com"));
        sources.secretServiceReachable = [] { return true; };
        sources.hasToken = [&signedIn]() -> QCoro::Task<bool> { co_return signedIn; };
        AiAvailability availability(sources);
        QTRY_COMPARE(availability.state(), AiAvailability::State::signedOut);
        MeetingPageServices services = p.services();
        services.aiAvailability = &availability;
        services.aiUnavailable = [&availability] { return availability.isUnavailable() ? availability.reason() : QString(); };
        services.aiMendedInSettings = [&availability] { return availability.isUnavailable() && availability.isMendedInSettings(); };
        int opened = 0;
        services.openAiSettings = [&opened] { ++opened; };
        MeetingPageView view(*p.document, MeetingPageTab::Summary, std::move(services), p.pasteboard);
        auto *card = view.tabContent()->findChild<MeetingProcessingCard *>();
        QVERIFY(card);
        QVERIFY(!card->retryButton());
        QVERIFY(card->openSettingsButton());
        card->openSettingsButton()->click();
        QCOMPARE(opened, 1);

        // Signed in there: back on the page, the same card offers to try again.
        signedIn = true;
        availability.refresh();
        QTRY_COMPARE(availability.state(), AiAvailability::State::available);
        QTRY_VERIFY(card->retryButton());
        QVERIFY(!card->openSettingsButton());
        QCOMPARE(view.tabContent()->findChild<MeetingProcessingCard *>(), card);
    }

    // While a series meeting is recorded, the card in place of its notes shows the recap of the
    // previous meeting once the library has found it.
    void theNotesCardFollowsTheRecap()
    {
        MeetingRecord live = readyRecord(QStringLiteral("Weekly"), 800000600);
        live.phase = MeetingPhase::Recording;
        live.notes = MeetingNotesState::NotRequested;
        live.calendarSeriesID = QStringLiteral("series");
        PageFixture p(live);
        MeetingRecord earlier = readyRecord(QStringLiteral("Weekly"), 800000000);
        earlier.calendarSeriesID = QStringLiteral("series");
        earlier.calendarRecurring = true;
        MeetingEdits edits;
        edits.userTasks = {*MeetingUserTask::make(QStringLiteral("Send the deck"), p.f.clock.wallNow())};
        p.f.addMeeting(earlier, {}, {}, edits.toJson());
        QSignalSpy indexed(&p.library, &MeetingsLibrary::indexingFinished);
        QCoro::waitFor(p.library.refresh());
        QTRY_VERIFY(indexed.count() > 0);
        MeetingPageServices services = p.services();
        services.library = &p.library;
        MeetingPageView view(*p.document, MeetingPageTab::Summary, std::move(services), p.pasteboard);
        auto *card = view.tabContent()->findChild<MeetingProcessingCard *>();
        QVERIFY(card);
        QTRY_VERIFY(card->status().showsLastTime());
        QCOMPARE(card->status().recapItems().size(), size_t(1));
    }

    // The transcript lands while the Summary still waits for the notes: the card in their place
    // is the same card, so a screen reader does not hear it announced again and its steps run on.
    void transcriptArrivingKeepsTheSummaryCard()
    {
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        record.phase = MeetingPhase::Processing;
        record.processingStep = MeetingProcessingStep::SeparatingVoices;
        record.notes = MeetingNotesState::Pending;
        PageFixture p(record, Json());
        MeetingPageView view(*p.document, MeetingPageTab::Summary, p.services(), p.pasteboard);
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPointer<MeetingProcessingCard> card =
            view.tabContent()->findChild<MeetingProcessingCard *>(QStringLiteral("processingCard"));
        QVERIFY(card);
        QCoreApplication::processEvents();
        QSignalSpy heard(QHAnnouncer::of(&view), &QHAnnouncer::announced);
        p.f.call([&](MeetingStore &s) {
            (void)s.writeFile(transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")}}), QStringLiteral("transcript.json"),
                              p.id);
        });
        QCoro::waitFor(p.document->load());
        QVERIFY(p.document->transcript());
        QTest::qWait(100);
        QCOMPARE(heard.count(), 0);
        QCOMPARE(view.tabContent()->findChild<MeetingProcessingCard *>(QStringLiteral("processingCard")), card.data());
    }

    // The Summary's card offers to write notes only from a transcript long enough for them.
    void writeNotesIsOfferedFromThirtyWords_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("offered");
        QTest::newRow("29 words") << 29 << false;
        QTest::newRow("30 words") << 30 << true;
    }
    void writeNotesIsOfferedFromThirtyWords()
    {
        QFETCH(int, words);
        QFETCH(bool, offered);
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        record.notes = MeetingNotesState::NotRequested;
        QStringList said;
        for (int i = 0; i < words; ++i)
            said.append(QStringLiteral("word"));
        PageFixture p(record, transcriptJson({{QStringLiteral("S0"), said.join(QLatin1Char(' '))}}));
        MeetingPageView view(*p.document, MeetingPageTab::Summary, p.services(), p.pasteboard);
        auto *card = view.tabContent()->findChild<MeetingProcessingCard *>(QStringLiteral("processingCard"));
        QVERIFY(card);
        QCOMPARE(card->writeNotesButton() != nullptr, offered);
    }

    void noQuestionClientLeavesTheFieldOff()
    {
        PageFixture p;
        MeetingPageServices services = p.services();
        services.askSession = [](MeetingDocument &) { return std::shared_ptr<MeetingAskSession>(); };
        MeetingPageView view(*p.document, std::nullopt, std::move(services), p.pasteboard);
        QVERIFY(!view.composer()->session());
        QVERIFY(!view.composer()->field()->isInputEnabled());
        QCOMPARE(view.composer()->field()->placeholder(), QStringLiteral("Questions open when the transcript is ready"));
        QVERIFY(!view.composer()->submit(QStringLiteral("Anything?")));
        QVERIFY(!view.model().showsChat());
    }
};

QTEST_MAIN(tst_MeetingPageView)
#include "tst_MeetingPageView.moc"
