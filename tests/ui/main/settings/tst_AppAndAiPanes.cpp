// The App & Updates pane (login item through controlled calls, the update service over a fake
// framework) and the AI Enhancement pane (the enhancement service, the diagnostics export into a
// temporary folder, the access token through the secret-store port).
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/main/settings/AIEnhancementSettingsPane.h"
#include "ui/main/settings/AppUpdatesSettingsPane.h"

#include "../../../system/FakeUpdateFramework.h"

#include "ai/AiAvailability.h"
#include "ai/EnhancementService.h"
#include "ai/PipelineTraceSink.h"
#include "shell/MenuBarManager.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "dictation/recovery/FileManagerReveal.h"
#include "dictation/recovery/PipelineTraceDiagnostics.h"
#include "ai/SecretTokenProvider.h"
#include "ai/TokenStore.h"
#include "system/updates/UpdaterService.h"
#include "ui/design/controls/QHSwitch.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/SettingsSidebar.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "sentinel/Sentinel.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QFile>
#include <QImage>
#include <QPainterPath>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QNetworkAccessManager>

#include <atomic>

using namespace qh;
using namespace qh::updates;

namespace {
class MemoryTokenStore final : public TokenStore {
public:
    std::optional<QString> token;
    bool available = true;
    QCoro::Task<std::optional<QString>> read() override { co_return std::optional<QString>(token); }
    QCoro::Task<bool> write(QString value) override
    {
        token = value;
        co_return true;
    }
    QCoro::Task<bool> clear() override
    {
        token.reset();
        co_return true;
    }
    bool isAvailable() const override { return available; }
};

class RecordingReveal final : public FileManagerReveal {
public:
    bool reveal(const QStringList &paths) override
    {
        revealed << paths;
        return true;
    }
    QList<QStringList> revealed;
};
} // namespace

class AppAndAiPanesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void loginSwitchLeavesALateResultAlone();
    void widgetEdgesAreLookedUpUnderTheirKeys();
    void refusedLoginItemFlipsBack();
    void updatesFollowTheService();
    void sidebarUpdateControlFollowsTheService();
    void sidebarUpdateControlStaysThroughPublishes();
    void sidebarUpdateControlUnderARestingPointer();
    void sidebarUpdateControlKeepsTheKeyboard_data();
    void sidebarUpdateControlKeepsTheKeyboard();
    void sidebarUpdateBadgeHasRoundEnds();
    void taskbarDetail();
    void taskbarDetailNamesWhereToOpenIt_data();
    void taskbarDetailNamesWhereToOpenIt();
    void enhancementSwitches();
    void exportWritesBothFiles();
    void failedExportSaysSo();
    void anExportOutlivesThePane();
    void anExportHoldsEveryRecordSinceLaunch();
    void theExportButtonKeepsTheKeyboard_data();
    void theExportButtonKeepsTheKeyboard();
    void accessTokenIsStoredOnlyInTheStore();
    void unreachableServiceIsExplained();

private:
    AIEnhancementSettingsPane::Services aiServices();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    ManualClock m_clock;
    NullPipelineTrace m_trace;
};

void AppAndAiPanesTest::init()
{
    // The last test's settings go before their folder: saving on the way out would make it again.
    m_defaults.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("d.conf")), QStringLiteral("T"));
    AppUpdatesSettingsPane::setLastKnownLaunchAtLogin(std::nullopt);
}

namespace {
// Answers a text asked under a key in `context` with that key; leaves the others untranslated.
class KeyEcho final : public QTranslator {
public:
    explicit KeyEcho(const char *context) : m_context(context) {}
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *, const char *key, int) const override
    {
        if (qstrcmp(context, m_context) != 0 || !key || !*key)
            return {};
        return QString::fromUtf8(key);
    }

private:
    const char *m_context;
};
} // namespace

// Each edge of the widget has a key of its own (with a note for translators saying which edge),
// so "Left" and "Right" here are translated apart from the same words elsewhere.
void AppAndAiPanesTest::widgetEdgesAreLookedUpUnderTheirKeys()
{
    QCOMPARE(widgetEdgeTitles(), (QStringList{"Bottom", "Left", "Right"}));
    KeyEcho echo("widget.edge");
    QCoreApplication::installTranslator(&echo);
    const QStringList asked = widgetEdgeTitles();
    QCoreApplication::removeTranslator(&echo);
    QCOMPARE(asked, (QStringList{"widget.edge.bottom", "widget.edge.left", "widget.edge.right"}));
}

void AppAndAiPanesTest::loginSwitchLeavesALateResultAlone()
{
    QSemaphore gates[2];
    std::atomic<int> calls{0};
    AppUpdatesSettingsPane::Services services;
    services.readLaunchAtLogin = [] { return false; };
    services.setLaunchAtLogin = [&](bool wanted) {
        gates[calls++].acquire();
        return wanted;
    };
    AppUpdatesSettingsPane pane(services);
    // Before its own read the pane shows the unknown state as off.
    QVERIFY(!pane.launchAtLoginShown());
    QSignalSpy settled(&pane, &AppUpdatesSettingsPane::launchAtLoginSettled);
    QVERIFY(settled.wait(5000));

    pane.loginRow()->toggle()->click(); // on
    QTRY_COMPARE(calls.load(), 1);
    pane.loginRow()->toggle()->click(); // off, before the first apply is back
    QTRY_COMPARE(calls.load(), 2);
    QVERIFY(!pane.launchAtLoginShown());
    gates[1].release(); // the second apply ends first
    QVERIFY(settled.wait(5000));
    QVERIFY(!pane.launchAtLoginShown());
    gates[0].release(); // then the first: it must not move the switch
    QVERIFY(settled.wait(5000));
    QVERIFY(!pane.launchAtLoginShown());
    QVERIFY(!pane.loginRow()->isOn());
    // The last apply to finish is what the process knows.
    QCOMPARE(AppUpdatesSettingsPane::lastKnownLaunchAtLogin(), std::optional<bool>(true));
}

void AppAndAiPanesTest::refusedLoginItemFlipsBack()
{
    AppUpdatesSettingsPane::setLastKnownLaunchAtLogin(false);
    AppUpdatesSettingsPane::Services services;
    services.readLaunchAtLogin = [] { return false; };
    services.setLaunchAtLogin = [](bool) { return false; }; // waiting for approval: still off
    AppUpdatesSettingsPane pane(services);
    QSignalSpy settled(&pane, &AppUpdatesSettingsPane::launchAtLoginSettled);
    QVERIFY(settled.wait(5000));
    pane.setLaunchAtLogin(true);
    QVERIFY(pane.launchAtLoginShown()); // at once
    QVERIFY(settled.wait(5000));
    QVERIFY(!pane.launchAtLoginShown());
}

void AppAndAiPanesTest::updatesFollowTheService()
{
    FakeUpdateFramework framework;
    framework.checks = true;
    framework.downloads = false;
    UpdaterService::Inputs inputs;
    inputs.isApplicationActive = [] { return true; };
    UpdaterService updater(&framework, inputs, m_clock);
    AppUpdatesSettingsPane::Services services;
    services.updater = &updater;
    AppUpdatesSettingsPane pane(services);
    QVERIFY(!pane.automaticUpdatesRow()->isOn());
    QCOMPARE(pane.automaticUpdatesRow()->detail(), std::nullopt);
    pane.automaticUpdatesRow()->toggle()->click();
    QVERIFY(framework.checks && framework.downloads);
    QVERIFY(pane.automaticUpdatesRow()->isOn());
    pane.checkButton()->click();
    QCOMPARE(framework.checkRequests, 1);

    // A copy that cannot update itself: the switch waits and says why. The setting to check
    // stays on by default, but such a copy cannot check at all, and the detail agrees with the
    // disabled Check Now.
    FakeUpdateFramework fixed;
    fixed.allows = false;
    fixed.canCheck = false;
    fixed.checks = true;
    UpdaterService fixedUpdater(&fixed, inputs, m_clock);
    services.updater = &fixedUpdater;
    AppUpdatesSettingsPane fixedPane(services);
    QVERIFY(!fixedPane.automaticUpdatesRow()->toggle()->isEnabled());
    QVERIFY(!fixedPane.checkButton()->isEnabled());
    QCOMPARE(*fixedPane.automaticUpdatesRow()->detail(),
             QStringLiteral("This copy of Quillhaven can’t check for or install updates on its own."));
}

// The settings sidebar's footer follows the update service: the check button, a spinner while a
// check runs, and the "Update" badge while an install waits for a restart.
void AppAndAiPanesTest::sidebarUpdateControlFollowsTheService()
{
    FakeUpdateFramework framework;
    UpdaterService::Inputs inputs;
    inputs.isApplicationActive = [] { return true; };
    UpdaterService updater(&framework, inputs, m_clock);
    SettingsSidebar sidebar(allSettingsTabs(), nullptr);
    QVERIFY(!sidebar.updateControl());
    sidebar.setUpdater(&updater);
    auto *check = qobject_cast<QHIconButton *>(sidebar.updateControl());
    QVERIFY(check && check->isEnabled());
    check->click();
    QCOMPARE(framework.checkRequests, 1);

    framework.setSession(true);
    QVERIFY(updater.isUpdateSessionInProgress());
    QVERIFY(sidebar.updateControl());
    QVERIFY(!qobject_cast<QAbstractButton *>(sidebar.updateControl()));
    framework.setSession(false);
    QVERIFY(qobject_cast<QHIconButton *>(sidebar.updateControl()));

    updater.captureInstallOnQuit(QStringLiteral("2.0"), [] {});
    QVERIFY(updater.hasPendingAutomaticInstall());
    auto *update = qobject_cast<QAbstractButton *>(sidebar.updateControl());
    QVERIFY(update && !qobject_cast<QHIconButton *>(update));
    update->click();
    QCOMPARE(framework.checkRequests, 2);
}

// The service publishes each step of a cycle and more; a publish that keeps the control's form
// keeps the control itself, with the keyboard on it, and only its state and tooltip follow.
void AppAndAiPanesTest::sidebarUpdateControlStaysThroughPublishes()
{
    FakeUpdateFramework framework;
    UpdaterService::Inputs inputs;
    inputs.isApplicationActive = [] { return true; };
    UpdaterService updater(&framework, inputs, m_clock);
    SettingsSidebar sidebar(allSettingsTabs(), nullptr);
    sidebar.setUpdater(&updater);
    sidebar.show();
    sidebar.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&sidebar));
    QPointer<QWidget> check = sidebar.updateControl();
    QVERIFY(check);
    check->setFocus();
    QVERIFY(check->hasFocus());

    // The click starts a cycle, published at once, before the framework reports a session.
    QSignalSpy published(&updater, &AppUpdates::changed);
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(framework.checkRequests, 1);
    QVERIFY(published.count() > 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(check);
    QCOMPARE(sidebar.updateControl(), check.data());
    QVERIFY(check->hasFocus());

    const auto tooltip = [&check] { return TooltipModifier::of(check)->content().text; };
    QCOMPARE(tooltip(), QStringLiteral("Up to date. Check again?"));
    framework.canCheck = false;
    Q_EMIT framework.canCheckForUpdatesChanged(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(sidebar.updateControl(), check.data());
    QVERIFY(!check->isEnabled());
    QVERIFY(tooltip() != QStringLiteral("Up to date. Check again?"));
    framework.canCheck = true;
    Q_EMIT framework.canCheckForUpdatesChanged(true);
    QCOMPARE(sidebar.updateControl(), check.data());
    QVERIFY(check->isEnabled());
    QCOMPARE(tooltip(), QStringLiteral("Up to date. Check again?"));
}

// The "Update" badge is the kit's badge cut to a capsule: nothing of it shows past its round ends,
// where the badge's own smaller corners would.
void AppAndAiPanesTest::sidebarUpdateBadgeHasRoundEnds()
{
    FakeUpdateFramework framework;
    UpdaterService::Inputs inputs;
    inputs.isApplicationActive = [] { return true; };
    UpdaterService updater(&framework, inputs, m_clock);
    SettingsSidebar sidebar(allSettingsTabs(), nullptr);
    sidebar.setUpdater(&updater);
    updater.captureInstallOnQuit(QStringLiteral("2.0"), [] {});
    QWidget *badge = sidebar.updateControl();
    QVERIFY(qobject_cast<QAbstractButton *>(badge) && !qobject_cast<QHIconButton *>(badge));

    QImage picture(badge->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    badge->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const QPainterPath capsule = QHShapeTokens::capsule(QRectF(badge->rect()));
    int outside = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (!capsule.intersects(QRectF(x, y, 1, 1)) && qAlpha(picture.pixel(x, y)) > 0)
                ++outside;
        }
    }
    QCOMPARE(outside, 0);
    // The fill is there inside the round end.
    QCOMPARE(qAlpha(picture.pixel(4, badge->height() / 2)), 255);
}

// A click on the check button turns it into the spinner and, once the check is done, into a new
// check button, each under the pointer that rests where the user clicked: each takes the hover
// and the tooltip there at once, as it would had the pointer come to it. The controls replaced
// go with their tooltip on purpose: the footer shows one form at a time.
void AppAndAiPanesTest::sidebarUpdateControlUnderARestingPointer()
{
    FakeUpdateFramework framework;
    framework.sessionStartsOnCheck = true;
    UpdaterService::Inputs inputs;
    inputs.isApplicationActive = [] { return true; };
    UpdaterService updater(&framework, inputs, m_clock);
    SettingsSidebar sidebar(allSettingsTabs(), nullptr);
    sidebar.setUpdater(&updater);
    sidebar.resize(209, 600);
    sidebar.show();
    sidebar.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&sidebar));
    auto *check = qobject_cast<QHIconButton *>(sidebar.updateControl());
    QVERIFY(check);
    QCursor::setPos(sidebar.mapToGlobal(QPoint(-20, -20)));
    QCoreApplication::processEvents();
    QCursor::setPos(check->mapToGlobal(check->rect().center()));
    QTRY_VERIFY(check->isHovered());
    TooltipPresenter &tooltips = TooltipPresenter::shared();
    const auto tooltipOn = [&tooltips](QWidget *control) { return tooltips.isShowing() && tooltips.currentAnchor() == control; };
    QTRY_VERIFY(tooltipOn(check));

    const sentinel::Allowance allow("the footer shows one form at a time: each replaces the last");
    QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
    QCOMPARE(framework.checkRequests, 1);
    QWidget *spinner = sidebar.updateControl();
    QVERIFY(spinner && !qobject_cast<QAbstractButton *>(spinner));
    QTRY_VERIFY(spinner->underMouse());
    QTRY_VERIFY(tooltipOn(spinner));
    QCOMPARE(TooltipModifier::of(spinner)->content().text, QStringLiteral("Checking for updates…"));

    framework.setSession(false);
    auto *again = qobject_cast<QHIconButton *>(sidebar.updateControl());
    QVERIFY(again);
    QTRY_VERIFY(again->isHovered());
    QTRY_VERIFY(tooltipOn(again));
}

// Check for Updates pressed from the keyboard: the keyboard waits on the spinner (heard as
// loading) and is on the check button again, ring and all, when the check is done, rather than
// going on along the window as each control it was on makes way. Focus held elsewhere stays.
void AppAndAiPanesTest::sidebarUpdateControlKeepsTheKeyboard_data()
{
    QTest::addColumn<bool>("onTheControl");
    QTest::newRow("keyboard on the check button") << true;
    QTest::newRow("keyboard on a tab's row") << false;
}

void AppAndAiPanesTest::sidebarUpdateControlKeepsTheKeyboard()
{
    QFETCH(bool, onTheControl);
    FakeUpdateFramework framework;
    framework.sessionStartsOnCheck = true;
    UpdaterService::Inputs inputs;
    inputs.isApplicationActive = [] { return true; };
    UpdaterService updater(&framework, inputs, m_clock);
    SettingsSidebar sidebar(allSettingsTabs(), nullptr);
    sidebar.setUpdater(&updater);
    sidebar.resize(209, 600);
    sidebar.show();
    sidebar.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&sidebar));
    auto *check = qobject_cast<QHIconButton *>(sidebar.updateControl());
    QVERIFY(check);
    QWidget *row = sidebar.row(SettingsTab::Meetings);
    const sentinel::Allowance allow("the footer shows one form at a time: each replaces the last");
    if (onTheControl) {
        check->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(check->showsFocusRing());
        QTest::keyClick(check, Qt::Key_Space);
    } else {
        row->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), row);
        check->click();
    }
    QCOMPARE(framework.checkRequests, 1);
    QWidget *spinner = sidebar.updateControl();
    QVERIFY(spinner && !qobject_cast<QAbstractButton *>(spinner));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget *focused = QApplication::focusWidget();
    if (onTheControl)
        QVERIFY(focused && (focused == spinner || spinner->isAncestorOf(focused)));
    else
        QCOMPARE(focused, row);

    framework.setSession(false);
    auto *again = qobject_cast<QHIconButton *>(sidebar.updateControl());
    QVERIFY(again);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (onTheControl) {
        QCOMPARE(QApplication::focusWidget(), again);
        QVERIFY(again->showsFocusRing());
    } else {
        QCOMPARE(QApplication::focusWidget(), row);
    }

    // An update waiting for the restart: the badge takes the keyboard, and the ring with it.
    updater.captureInstallOnQuit(QStringLiteral("2.0"), [] {});
    QWidget *badge = sidebar.updateControl();
    QVERIFY(qobject_cast<QAbstractButton *>(badge) && !qobject_cast<QHIconButton *>(badge));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(QApplication::focusWidget(), onTheControl ? badge : row);
    QCOMPARE(QHFocusRing::shows(badge), onTheControl);
}

void AppAndAiPanesTest::taskbarDetail()
{
    MenuBarManager menuBar(*m_defaults, QStringLiteral("T"), m_clock);
    AppUpdatesSettingsPane::Services services;
    services.menuBar = &menuBar;
    int tours = 0;
    services.onReplayProductTour = [&] { ++tours; };
    AppUpdatesSettingsPane pane(services);
    menuBar.setShowInDock(true);
    QCOMPARE(pane.taskbarRow()->detail(), std::nullopt);
    pane.taskbarRow()->toggle()->click();
    QVERIFY(!menuBar.showInDock());
    QVERIFY(pane.taskbarRow()->detail().has_value());
    pane.findChild<QAbstractButton *>(QStringLiteral("replayTour"))->click();
    QCOMPARE(tours, 1);
}

void AppAndAiPanesTest::taskbarDetailNamesWhereToOpenIt_data()
{
    QTest::addColumn<int>("tray"); // -1: not said, 0: none, 1: shown
    QTest::addColumn<QString>("detail");
    const QString fromTray = QStringLiteral("Without the taskbar entry, open Quillhaven from the tray icon.");
    QTest::newRow("tray not said") << -1 << fromTray;
    QTest::newRow("tray shown") << 1 << fromTray;
    // A desktop without tray icons (GNOME without its extension): no icon to open it from.
    QTest::newRow("no tray") << 0 << QStringLiteral("Without the taskbar entry, open Quillhaven from your app launcher.");
}

void AppAndAiPanesTest::taskbarDetailNamesWhereToOpenIt()
{
    QFETCH(int, tray);
    QFETCH(QString, detail);
    MenuBarManager menuBar(*m_defaults, QStringLiteral("T"), m_clock);
    menuBar.setShowInDock(true);
    AppUpdatesSettingsPane::Services services;
    services.menuBar = &menuBar;
    if (tray >= 0)
        services.trayAvailable = [tray] { return tray == 1; };
    AppUpdatesSettingsPane pane(services);
    QCOMPARE(pane.taskbarRow()->detail(), std::nullopt);
    pane.taskbarRow()->toggle()->click();
    QCOMPARE(pane.taskbarRow()->detail(), std::optional<QString>(detail));
}

AIEnhancementSettingsPane::Services AppAndAiPanesTest::aiServices()
{
    AIEnhancementSettingsPane::Services services;
    services.supportFolder = m_dir->path();
    services.records = [] { return QList<PipelineTraceRecord>{}; };
    return services;
}

void AppAndAiPanesTest::enhancementSwitches()
{
    EnhancementService::Options options;
    options.proxyUrl = QUrl(QStringLiteral("https://ai.example.org"));
    QNetworkAccessManager session;
    EnhancementService enhancement(*m_defaults, m_clock, m_trace, session, options);
    enhancement.setEnabled(true);
    enhancement.setInstantDictationEnabled(true);
    auto services = aiServices();
    services.enhancement = &enhancement;
    AIEnhancementSettingsPane pane(services);
    QVERIFY(pane.instantRow()->isOn());
    QCOMPARE(*pane.enhancementRow()->detail(), QStringLiteral("Fixes punctuation, capitals, and filler words."));
    pane.enhancementRow()->toggle()->click();
    QVERIFY(!enhancement.isEnabled());
    QVERIFY(!pane.instantRow()->isOn());
    QVERIFY(!pane.instantRow()->isEnabled());
    QVERIFY(enhancement.instantDictationEnabled()); // the stored choice waits
    QVERIFY(pane.enhancementRow()->detail()->endsWith(QStringLiteral("never the audio.")));
    pane.enhancementRow()->toggle()->click();
    QVERIFY(pane.instantRow()->isOn());
    // Tracing off: no diagnostics row.
    QVERIFY(!pane.diagnosticsRow());

    // Without a usable service address there is no instant dictation to offer.
    options.proxyUrl = QUrl(QStringLiteral("http://ai.example.org"));
    EnhancementService plain(*m_defaults, m_clock, m_trace, session, options);
    services.enhancement = &plain;
    AIEnhancementSettingsPane plainPane(services);
    QVERIFY(!plainPane.instantRow());
}

void AppAndAiPanesTest::exportWritesBothFiles()
{
    RecordingReveal reveal;
    auto services = aiServices();
    services.tracingEnabled = true;
    services.reveal = &reveal;
    AIEnhancementSettingsPane pane(services);
    QSignalSpy finished(&pane, &AIEnhancementSettingsPane::exportFinished);
    QSignalSpy spoken(QHAnnouncer::of(&pane), &QHAnnouncer::announced);
    pane.exportButton()->click();
    QVERIFY(pane.isExporting());
    QVERIFY(!pane.exportButton()->isEnabled());
    QVERIFY(finished.wait(10000));
    QCOMPARE(*pane.diagnosticsRow()->detail(), QStringLiteral("Exported 0 diagnostic records."));
    // A reader hears the outcome that took the row's detail.
    QCOMPARE(spoken.size(), 1);
    QCOMPARE(spoken.constFirst().at(0).toString(), QStringLiteral("Exported 0 diagnostic records."));
    QCOMPARE(reveal.revealed.size(), 1);
    const QStringList files = reveal.revealed.constFirst();
    QCOMPARE(files.size(), 2);
    QVERIFY(files[0].endsWith(QStringLiteral(".json")) && files[1].endsWith(QStringLiteral(".csv")));
    for (const QString &file : files) {
        QVERIFY(QFile::exists(file));
        QCOMPARE(QFileInfo(file).path(), QDir(m_dir->path()).filePath(QStringLiteral("Diagnostics")));
        QVERIFY(QFileInfo(file).fileName().startsWith(QStringLiteral("PipelineTrace-")));
    }
    QVERIFY(pane.exportButton()->isEnabled());
}

// An export holds every record since launch, past what the store once kept, and says so.
void AppAndAiPanesTest::anExportHoldsEveryRecordSinceLaunch()
{
    QTemporaryDir folder;
    PipelineTraceDiagnosticRecordStore store(folder.path());
    for (int i = 0; i < 5'001; ++i)
        store.append(PipelineTraceRecord{1, QDateTime::currentDateTimeUtc(), QUuid::createUuid()});
    auto services = aiServices();
    services.tracingEnabled = true;
    services.records = [&store] { return store.records(); };
    RecordingReveal reveal;
    services.reveal = &reveal;
    AIEnhancementSettingsPane pane(services);
    QSignalSpy finished(&pane, &AIEnhancementSettingsPane::exportFinished);
    pane.exportDiagnostics();
    QVERIFY(finished.wait(10000));
    QCOMPARE(*pane.diagnosticsRow()->detail(), QStringLiteral("Exported 5001 diagnostic records."));
    QCOMPARE(reveal.revealed.size(), 1);
    QFile csv(reveal.revealed.constFirst().last());
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll().count('\n'), 5'002);
}

void AppAndAiPanesTest::failedExportSaysSo()
{
    // A file stands where the folder goes.
    QFile blocker(QDir(m_dir->path()).filePath(QStringLiteral("Diagnostics")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto services = aiServices();
    services.tracingEnabled = true;
    AIEnhancementSettingsPane pane(services);
    QSignalSpy finished(&pane, &AIEnhancementSettingsPane::exportFinished);
    QSignalSpy spoken(QHAnnouncer::of(&pane), &QHAnnouncer::announced);
    // The log says what went wrong, not only that something did.
    QTest::ignoreMessage(QtCriticalMsg, "Failed to export pipeline diagnostics: mkdir: not a folder");
    pane.exportDiagnostics();
    QVERIFY(finished.wait(10000));
    QCOMPARE(*pane.diagnosticsRow()->detail(), QStringLiteral("Couldn’t export diagnostics."));
    // No file viewer opens on a failure: the spoken outcome is all a reader gets.
    QCOMPARE(spoken.size(), 1);
    QCOMPARE(spoken.constFirst().at(0).toString(), QStringLiteral("Couldn’t export diagnostics."));
}

// The settings move on while the records are still read: the files are written and shown all the same.
void AppAndAiPanesTest::anExportOutlivesThePane()
{
    QSemaphore read;
    auto services = aiServices();
    services.tracingEnabled = true;
    services.records = [&read] {
        read.acquire();
        return QList<PipelineTraceRecord>{};
    };
    RecordingReveal reveal;
    services.reveal = &reveal;
    auto pane = std::make_unique<AIEnhancementSettingsPane>(services);
    pane->exportDiagnostics();
    pane.reset();
    read.release();
    QTRY_COMPARE(reveal.revealed.size(), 1);
    for (const QString &file : reveal.revealed.constFirst())
        QVERIFY(QFile::exists(file));
}

// Disabled while the export runs, the button loses the keyboard to the next control; it has it
// back when the export ends, as the user left it, unless they moved on meanwhile.
void AppAndAiPanesTest::theExportButtonKeepsTheKeyboard_data()
{
    QTest::addColumn<bool>("fromKeyboard");
    QTest::addColumn<bool>("movedOn");
    QTest::newRow("space on the focused button") << true << false;
    QTest::newRow("a click") << false << false;
    QTest::newRow("the user moved on meanwhile") << true << true;
}

void AppAndAiPanesTest::theExportButtonKeepsTheKeyboard()
{
    QFETCH(bool, fromKeyboard);
    QFETCH(bool, movedOn);
    QSemaphore read;
    auto services = aiServices();
    services.tracingEnabled = true;
    services.records = [&read] {
        read.acquire();
        return QList<PipelineTraceRecord>{};
    };
    RecordingReveal reveal;
    services.reveal = &reveal;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *pane = new AIEnhancementSettingsPane(services);
    layout->addWidget(pane);
    auto *next = new QLineEdit;
    auto *other = new QLineEdit;
    layout->addWidget(next);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy finished(pane, &AIEnhancementSettingsPane::exportFinished);
    SettingsButton *button = pane->exportButton();
    if (fromKeyboard) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
    } else {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QVERIFY(pane->isExporting());
    if (movedOn)
        other->setFocus(Qt::TabFocusReason);
    read.release();
    QVERIFY(finished.wait(10000));
    QCOMPARE(QApplication::focusWidget(), movedOn ? static_cast<QWidget *>(other) : static_cast<QWidget *>(button));
    if (!movedOn)
        QCOMPARE(button->showsFocusRing(), fromKeyboard);
}

void AppAndAiPanesTest::accessTokenIsStoredOnlyInTheStore()
{
    auto store = std::make_unique<MemoryTokenStore>();
    MemoryTokenStore *memory = store.get();
    SecretTokenProvider tokens(std::move(store));
    auto services = aiServices();
    services.tokens = &tokens;
    AIEnhancementSettingsPane pane(services);
    QTRY_COMPARE(pane.tokenStored(), std::optional<bool>(false));
    QVERIFY(pane.removeTokenButton()->isHidden());

    const QString secret = QStringLiteral("sk-test-5f2a9c");
    pane.storeToken(secret);
    QTRY_COMPARE(pane.tokenStored(), std::optional<bool>(true));
    QCOMPARE(memory->token, std::optional<QString>(secret));
    QCOMPARE(*pane.tokenRow()->detail(), QStringLiteral("A token is stored in your keyring."));
    QVERIFY(!pane.tokenRow()->detail()->contains(secret));
    QVERIFY(!pane.removeTokenButton()->isHidden());
    m_defaults->sync();
    QFile settings(m_dir->filePath(QStringLiteral("d.conf")));
    if (settings.open(QIODevice::ReadOnly))
        QVERIFY(!settings.readAll().contains(secret.toUtf8()));
    pane.removeToken();
    QTRY_COMPARE(pane.tokenStored(), std::optional<bool>(false));
    QCOMPARE(memory->token, std::nullopt);

    // Without a secret store the row says so; Set Token… stays, and looks for one again.
    memory->available = false;
    AIEnhancementSettingsPane unavailable(services);
    QVERIFY(unavailable.tokenRow()->detail()->startsWith(QStringLiteral("No keyring is running")));
    QVERIFY(unavailable.setTokenButton()->isEnabled());
    memory->available = true;
    unavailable.askForToken();
    QTRY_COMPARE(unavailable.tokenStored(), std::optional<bool>(false));
    QCOMPARE(*unavailable.tokenRow()->detail(), QStringLiteral("No token is stored."));
}

// Switched on, but the token has nowhere to live: the pane says why nothing can reach the AI
// service and what to start; the switch's detail stops promising what is sent. With a keyring
// and a token, opening the pane finds the service reachable and says nothing more.
void AppAndAiPanesTest::unreachableServiceIsExplained()
{
    auto store = std::make_unique<MemoryTokenStore>();
    MemoryTokenStore *memory = store.get();
    memory->available = false;
    SecretTokenProvider tokens(std::move(store));
    EnhancementService::Options options;
    options.proxyUrl = QUrl(QStringLiteral("https://ai.example.org"));
    QNetworkAccessManager session;
    EnhancementService enhancement(*m_defaults, m_clock, m_trace, session, options);
    enhancement.setEnabled(true);
    AiAvailability::Sources sources;
    sources.serviceUrl = options.proxyUrl;
    sources.secretServiceReachable = [&tokens] { return tokens.isStoreAvailable(); };
    sources.hasToken = [&tokens] { return tokens.hasToken(); };
    AiAvailability availability(sources);
    enhancement.setAvailability(&availability);
    auto services = aiServices();
    services.enhancement = &enhancement;
    services.tokens = &tokens;

    {
        AIEnhancementSettingsPane pane(services);
        QVERIFY(!pane.unavailableRow()->isHidden());
        QVERIFY(pane.unavailableRow()->detail()->startsWith(
            QStringLiteral("No Secret Service is running: start GNOME Keyring or KWallet")));
        QVERIFY(pane.enhancementRow()->detail()->contains(QStringLiteral("nothing is sent")));
        QVERIFY(pane.enhancementRow()->isOn()); // the choice is kept for when it can work
    }

    memory->available = true;
    memory->token = QStringLiteral("sk-test");
    AIEnhancementSettingsPane pane(services);
    QTRY_VERIFY(pane.unavailableRow()->isHidden());
    QCOMPARE(*pane.enhancementRow()->detail(), AIEnhancementSettingsPane::enhancementDetail(false));
}

QTEST_MAIN(AppAndAiPanesTest)
#include "tst_AppAndAiPanes.moc"
