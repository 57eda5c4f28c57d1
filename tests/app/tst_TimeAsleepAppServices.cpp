// The times the user sees, as the service root wires them, count the time the machine sleeps:
// a card, a toast, an expiry or a day of history that runs out while the lid is closed is over
// when it opens. The test hands the root two clocks: the monotonic one stands still while the
// machine sleeps, the boot one goes on.

#include "ai/EnhancementService.h"
#include "ai/TokenStore.h"
#include "aiservice/StandInAiService.h"
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/ScratchpadWiring.h"
#include "app/SettingsWiring.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadShortcutController.h"
#include "scratchpad/session/ScratchpadCopyWatch.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/scratchpad/windows/ScratchpadWindowController.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"
#include "shell/InteractiveTourController.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/main/settings/GeneralSettingsPane.h"
#include "ui/main/settings/MouseButtonRow.h"
#include "ui/main/settings/SettingsPaneFactory.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <functional>

using namespace qh;
using namespace std::chrono_literals;

namespace {
enum class Timed { Card, Toast, CopyWatch, ScratchpadNotice, HistoryDay };

class SignedInStore final : public TokenStore {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::optional<QString>(QStringLiteral("token")); }
    QCoro::Task<bool> write(QString) override { co_return true; }
    QCoro::Task<bool> clear() override { co_return true; }
};
}
Q_DECLARE_METATYPE(Timed)

class tst_TimeAsleepAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    test::StandInAiService m_ai;
    ManualClock m_awake; // stops while the machine sleeps
    ManualClock m_boot;  // counts the time asleep
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;

    void sleep(Duration length) { m_boot.advance(length); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_ai.start());
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("QUILLHAVEN_ENHANCEMENT_PROXY_URL", m_ai.baseUrl().toString().toUtf8());
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.clock = &m_awake;
        platform.bootClock = &m_boot;
        platform.makeTokenStore = [] { return std::make_unique<SignedInStore>(); };
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
    }

    void cleanupTestCase() { m_services.reset(); }

    // Each one is up, the machine sleeps for as long as it lasts, and it is over at the wake.
    void endsDuringASleep_data()
    {
        QTest::addColumn<Timed>("timed");
        QTest::newRow("a dictation's card") << Timed::Card;
        QTest::newRow("a toast") << Timed::Toast;
        QTest::newRow("the scratchpad's copy watch") << Timed::CopyWatch;
        QTest::newRow("a scratchpad window's notice") << Timed::ScratchpadNotice;
        QTest::newRow("a dictation kept for a day") << Timed::HistoryDay;
    }
    void endsDuringASleep()
    {
        QFETCH(Timed, timed);
        LocalTranscriptionController *controller = m_services->dictationController();
        ToastCenter *toasts = m_services->toasts();
        ScratchpadCopyWatch *copyWatch = m_services->scratchpadWiring()->copyWatch();
        TranscriptHistoryStore *history = m_services->historyStore();
        QVERIFY(controller && toasts && copyWatch && history);
        const InsertionFeedback card = InsertionFeedback::of(InsertionFeedback::Kind::Inserted);
        Duration lasts{};
        std::function<bool()> isUp;
        switch (timed) {
        case Timed::Card:
            controller->showFeedback(card, QStringLiteral("Pasted"));
            lasts = feedbackDisplayTime(card);
            isUp = [&] { return controller->deliveryState().feedback.has_value(); };
            break;
        case Timed::Toast:
            toasts->show(ToastCenter::Toast{.message = QStringLiteral("Deleted")}, 5s);
            lasts = 5s;
            isUp = [&] { return toasts->current().has_value(); };
            break;
        case Timed::CopyWatch:
            copyWatch->arm(7, QUuid::createUuid(), QUuid::createUuid());
            lasts = ScratchpadCopyWatch::expiry;
            isUp = [&] { return copyWatch->armed().has_value(); };
            break;
        case Timed::ScratchpadNotice: {
            ScratchpadWindowManager *windows = m_services->scratchpadWiring()->windows();
            QVERIFY(windows);
            windows->makeSpare();
            ScratchpadWindowModel &model = windows->spare()->model();
            model.showNotice(QStringLiteral("Copied to clipboard"), false);
            lasts = ScratchpadWindowModel::noticeDuration;
            isUp = [&model] { return model.notice().has_value(); };
            break;
        }
        case Timed::HistoryDay: {
            QVERIFY(QTest::qWaitFor([f = history->setRetention(HistoryRetention::Day)] { return f.isFinished(); }));
            HistoryTranscript kept;
            kept.id = QUuid::createUuid();
            kept.rawText = QStringLiteral("kept for a day");
            kept.capturedAt = m_boot.wallNow();
            QVERIFY(QTest::qWaitFor([f = history->add(kept)] { return f.isFinished(); }));
            // The history looks again every quarter of an hour.
            lasts = std::chrono::seconds(TranscriptHistoryStore::dayCutOffSeconds + TranscriptHistoryStore::expiryIntervalSeconds);
            isUp = [&] { return !history->transcripts().empty(); };
            break;
        }
        }
        QVERIFY(isUp());
        sleep(lasts + 1s);
        QVERIFY(!isUp());
    }

    // A Dictionary that cannot be written is told in a toast without an undo: it stays its
    // three seconds, no longer.
    void aDictionaryThatCannotBeSavedIsToldForThreeSeconds()
    {
        ToastCenter *toasts = m_services->toasts();
        PersonalDictionaryStore *dictionary = m_services->dictionaryStore();
        QVERIFY(toasts && dictionary);
        const QString told = QStringLiteral("The Dictionary could not be saved. Your changes are kept and will be saved again.");
        Q_EMIT dictionary->saveFailed(told);
        QVERIFY(toasts->current());
        QCOMPARE(toasts->current()->message, told);
        QCOMPARE(toasts->current()->kind, ToastCenter::Toast::Kind::error);
        QVERIFY(!toasts->current()->undo);
        m_boot.advance(std::chrono::milliseconds(2999));
        QVERIFY(toasts->current());
        m_boot.advance(std::chrono::milliseconds(1));
        QVERIFY(!toasts->current());
    }

    // A recording less than 45 s after an enhancement opens no connection: the enhancement's
    // time and the recording's (the dictation's clock, which counts the time asleep) are read
    // on one clock, also after a sleep.
    void aRecordingSoonAfterAnEnhancementSendsNoHealthCheck()
    {
        EnhancementService *enhancement = m_services->enhancementService();
        QTRY_VERIFY(enhancement->isAvailable());
        sleep(1h);
        std::optional<Result<EnhancementRunResult, EnhancementError>> result;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            auto enhancing = enhancement->enhance(QStringLiteral("hello there"), std::nullopt, std::nullopt, {}, QUuid::createUuid());
            result = co_await std::move(enhancing);
        }());
        QVERIFY(result && result->ok());
        const std::optional<Duration> answered = enhancement->lastWorkerConnectionActivity();
        m_awake.advance(10s);
        m_boot.advance(10s);
        // What the dictation controller passes when its recording starts: its own clock's now.
        enhancement->recordingStarted(QUuid::createUuid(), m_boot.now());
        QCOMPARE(enhancement->lastWorkerConnectionActivity(), answered);
    }

    // The card's progress line and its countdown read the same clock: full when the card goes.
    void aCardsLineIsFullWhenItGoes()
    {
        LocalTranscriptionController *controller = m_services->dictationController();
        const InsertionFeedback card = InsertionFeedback::of(InsertionFeedback::Kind::Inserted);
        controller->showFeedback(card, QStringLiteral("Pasted"));
        const std::optional<NoticeTimeline> timeline = controller->feedbackTimeline();
        QVERIFY(timeline);
        sleep(feedbackDisplayTime(card) / 2);
        QVERIFY(controller->deliveryState().feedback);
        QCOMPARE(timeline->progress(m_boot.wallNow()), 0.5);
        sleep(feedbackDisplayTime(card) / 2);
        QVERIFY(!controller->deliveryState().feedback);
    }

    // The settings' mouse-button row, as the settings wiring builds it, waits 10 s for a button
    // before it says none reached Quillhaven: a sleep in the middle counts.
    void theMouseButtonHintCountsASleep()
    {
        SettingsWiring wiring(*m_services, nullptr, {});
        GeneralSettingsPane pane(generalSettingsServices(wiring.services()));
        MouseButtonRow *row = pane.mouseRow();
        QVERIFY(row);
        row->startRecording();
        sleep(4s);
        QCOMPARE(row->state(), MouseButtonRow::State::recording);
        sleep(7s);
        QCOMPARE(row->state(), MouseButtonRow::State::recordingWithHint);
        row->stopRecording();
    }

    // The window's pages (the upcoming rows' minute among them) wait on the window's clock: a
    // minute that ends while the machine sleeps has ended at the wake.
    void theWindowsMinuteCountsASleep()
    {
        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        m_defaults->setValue(InteractiveTourController::appTourVersionKey, 1);
        m_defaults->setValue(InteractiveTourController::meetingsTourVersionKey, 1);
        MainWindow window(*m_defaults);
        window.setServices(m_services.get());
        window.show();
        QTRY_VERIFY(window.content());
        QVERIFY(window.content()->context().clock);
        bool ended = false;
        const auto wait = window.content()->context().clock->callAfter(60s, &window, [&] { ended = true; });
        sleep(61s);
        QVERIFY(ended);
    }
    // The scratchpad's shortcut after a sleep: its presses carry the time of the key clock,
    // which stood still in it. A tap is still a tap: the hold waits its 0.35 s on that clock.
    void aScratchpadTapAfterASleepIsNoHold()
    {
        sleep(1h);
        ScratchpadShortcutController *shortcut = m_services->scratchpadWiring()->feature()->shortcut();
        QVERIFY(shortcut);
        using Kind = ScratchpadShortcutGesture::State::Kind;
        const double at = std::chrono::duration<double>(m_awake.now()).count();
        shortcut->handle(true, at);
        m_awake.advance(100ms);
        m_boot.advance(100ms);
        QCoreApplication::processEvents();
        QCOMPARE(shortcut->gesture().state.kind, Kind::Pressed);
        shortcut->handle(false, at + 0.1);
        QCOMPARE(shortcut->gesture().state.kind, Kind::Idle);
        m_services->scratchpadWiring()->windows()->hideWindows();
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
    }
};

QTEST_MAIN(tst_TimeAsleepAppServices)
#include "tst_TimeAsleepAppServices.moc"
