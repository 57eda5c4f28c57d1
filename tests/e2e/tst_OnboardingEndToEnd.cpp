// A newcomer's first run: the real quillhaven executable with onboarding not yet complete and no
// model, its buttons found through AT-SPI by role and name and clicked with XTest at their
// centres, step by step to the end ("Skip Tour"): the model downloaded from a mirror on this
// machine, assistive technologies switched on, the microphone test, a relaunch midway, the key
// test, the practice; then the completion keys and the autostart entry are on disk, the widget
// rests on screen and takes a click, and a dictation reaches the test editor.

#include "DictationHarness.h"
#include "TestFiles.h"
#include "TrayMenu.h"
#include "../input/X11TestInput.h"
#include "../speech/LocalHttpServer.h"

#include "modelgen/ModelGen.h"

#include "core/AppDefaults.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QtTest>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
constexpr int kUiBoundMs = 20000;
const QString kWidgetWindow = QStringLiteral("Quillhaven Widget");
constexpr int kTranscriptBoundMs = 90000;
// The catalogue's "Balanced" model, by its file stem.
const QString kBalanced = QStringLiteral("ggml-large-v3-turbo-q5_0");

// The session's switch for assistive technologies (org.a11y.Status IsEnabled).
QDBusMessage accessibilityCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                          QStringLiteral("org.freedesktop.DBus.Properties"), method);
}

std::optional<bool> accessibilityEnabled()
{
    QDBusMessage get = accessibilityCall(QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool setAccessibilityEnabled(bool on)
{
    QDBusMessage set = accessibilityCall(QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

// The desktop's network manager as the application reads it (its manager object's state), on a
// bus of the test's own standing in for the system bus: it says the computer is disconnected.
class FakeNetworkManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
public:
    uint state() const { return 20; } // NM_STATE_DISCONNECTED
};

} // namespace

class tst_OnboardingEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        QCOMPARE(m_files.prepare(), QString());
        m_model = m_files.model();
        QCOMPARE(m_files.writeSpeechClip(5.0, &m_clip), QString());
    }

    void aFirstRunEndsInAWorkingDictation()
    {
        DictationHarness harness;
        QVERIFY2(harness.input().isValid(), "XTest or XInput 2 is missing: cannot click as the user");
        // A first run: no model, and assistive technologies switched off on the session (the
        // application's own bridge stays on, as the test environment forces it, so it can be read).
        QCOMPARE(harness.prepare(QString(), false), QString());
        QCOMPARE(harness.setDictationLanguages({QStringLiteral("en")}), QString());
        QVERIFY(setAccessibilityEnabled(false));
        const auto restoreAccessibility = qScopeGuard([] { setAccessibilityEnabled(true); });
        QCOMPARE(accessibilityEnabled(), std::optional(false));
        // The built-in models come from a mirror on this machine that serves the generated one as "Balanced".
        LocalHttpServer mirror;
        QFile model(m_model);
        QVERIFY(model.open(QIODevice::ReadOnly));
        const QByteArray modelBytes = model.readAll();
        const QByteArray index = QJsonDocument(QJsonObject{{QStringLiteral("models"), QJsonArray{QJsonObject{
            {QStringLiteral("name"), kBalanced},
            {QStringLiteral("bytes"), modelBytes.size()},
            {QStringLiteral("sha256"), QString::fromLatin1(QCryptographicHash::hash(modelBytes, QCryptographicHash::Sha256).toHex())},
        }}}}).toJson(QJsonDocument::Compact);
        mirror.resources.insert(QStringLiteral("models/index.json"), {index});
        mirror.resources.insert(QStringLiteral("models/%1.bin").arg(kBalanced), {modelBytes});
        harness.setAppEnvironment(QStringLiteral("QUILLHAVEN_MODEL_MIRROR"), mirror.url(QStringLiteral("models/")).toString());
        QCOMPARE(harness.startApp(kApp), QString());

        // The centre of the showing, enabled push button named `name`.
        const auto shownButton = [&](const QString &name) -> std::optional<QPoint> {
            for (const auto &node : harness.appAccessibles())
                if (node.role == QLatin1String("push button") && node.name == name && node.showing && node.enabled
                    && !node.extents.isEmpty())
                    return node.extents.center();
            return std::nullopt;
        };
        const auto shown = [&](const QString &name) {
            for (const auto &node : harness.appAccessibles())
                if (node.name == name && node.showing)
                    return true;
            return false;
        };
        const auto clickAt = [&](QPoint at) {
            harness.input().movePointer(at.x(), at.y());
            harness.input().click(1);
        };
        const auto click = [&](const QString &name) {
            std::optional<QPoint> at;
            if (!waitUntil([&] { return bool(at = shownButton(name)); }, kUiBoundMs))
                return false;
            clickAt(*at);
            return true;
        };
        const auto header = [&](int position) {
            const QString suffix = QStringLiteral(", step %1 of 11").arg(position);
            return waitUntil([&] {
                for (const auto &node : harness.appAccessibles())
                    if (node.name.endsWith(suffix))
                        return true;
                return false;
            }, kUiBoundMs);
        };
        // Continue where the step is satisfied, else "Set Up Later".
        const auto onward = [&] {
            for (const QString &name : {QStringLiteral("Continue"), QStringLiteral("Set Up Later")})
                if (shownButton(name))
                    return click(name);
            return false;
        };
        const auto nothingRecorded = [&] {
            const auto history = harness.history();
            return (!history || history->isEmpty()) && harness.recordings().isEmpty();
        };

        QVERIFY2(click(QStringLiteral("Get Started")), qPrintable(harness.appLogTail()));

        // The model: "Balanced" downloaded from the mirror, checked, selected and warmed up.
        QVERIFY(header(2));
        {
            std::optional<QPoint> row;
            QVERIFY(waitUntil([&] {
                for (const auto &node : harness.appAccessibles())
                    if (node.name == QLatin1String("Balanced") && node.showing && node.enabled && !node.extents.isEmpty())
                        return bool(row = node.extents.center());
                return false;
            }, kUiBoundMs));
            clickAt(*row);
        }
        QVERIFY(click(QStringLiteral("Download Balanced")));
        QVERIFY2(waitUntil([&] { return shown(QStringLiteral("Balanced is ready.")); }, kTranscriptBoundMs),
                 qPrintable(harness.appLogTail()));
        QVERIFY(waitUntil([&] {
            qh::AppDefaults settings(harness.settingsFile(), QStringLiteral("org.quillhaven.Quillhaven"));
            return settings.value(QStringLiteral("Quillhaven.SelectedModelName")).toString() == kBalanced;
        }, kUiBoundMs));
        QVERIFY2(waitUntil([&] { return harness.appLog().contains(QStringLiteral("model prewarm for %1").arg(kBalanced)); }, kUiBoundMs),
                 qPrintable(harness.appLogTail()));
        QCOMPARE(QFileInfo(QDir(harness.dataDir()).filePath(QStringLiteral("Models/%1.bin").arg(kBalanced))).size(), modelBytes.size());
        QCOMPARE(mirror.requests, 2); // its index, then the file
        QVERIFY(onward());

        // Accessibility: "Allow…" switches assistive technologies on for the session.
        QVERIFY(header(3));
        QVERIFY(click(QStringLiteral("Allow…")));
        QVERIFY(waitUntil([] { return accessibilityEnabled() == std::optional(true); }, kUiBoundMs));
        QVERIFY2(waitUntil([&] { return shown(QStringLiteral("Quillhaven knows where you type")); }, kUiBoundMs),
                 qPrintable(harness.appLogTail()));
        QVERIFY(waitUntil([&] { return !shown(QStringLiteral("Accessibility")); }, kUiBoundMs)); // the row asks no more
        QVERIFY(onward());

        // The microphone test: silence brings the no-signal notice, speech clears it.
        QVERIFY(header(4));
        const QString noSignal = QStringLiteral("Nothing is coming from this microphone.");
        const auto noSignalShown = [&] {
            for (const auto &node : harness.appAccessibles())
                if (node.name.startsWith(noSignal) && node.showing)
                    return true;
            return false;
        };
        QVERIFY2(waitUntil(noSignalShown, kUiBoundMs), "silence never brought the no-signal notice");
        QCOMPARE(harness.startPlaying(m_clip), QString());
        const bool cleared = waitUntil([&] { return !noSignalShown(); }, kUiBoundMs);
        QCOMPARE(harness.finishPlaying(20000), QString());
        QVERIFY2(cleared, "speech did not clear the no-signal notice");

        // Quit here: the next launch goes on at the same step.
        QVERIFY(harness.terminateApp(kUiBoundMs).has_value());
        QCOMPARE(harness.startApp(kApp), QString());
        QVERIFY2(header(4), qPrintable(harness.appLogTail()));
        QVERIFY(onward());

        // The key step's test counts a press of the key and records nothing.
        QVERIFY(header(5));
        QVERIFY(waitUntil([&] { return shown(QStringLiteral("Press your key now. Does it light up on the right?")); }, kUiBoundMs));
        harness.tapKey(DictationHarness::dictationKey);
        QVERIFY2(waitUntil([&] {
            return shown(QStringLiteral("Quillhaven detects your key. Here, pressing it won’t start a dictation."));
        }, kUiBoundMs), qPrintable(harness.appLogTail()));
        waitUntil([] { return false; }, 1500); // a recording would have begun by now
        QVERIFY2(nothingRecorded(), "the key test started a recording");
        QVERIFY(onward());

        QVERIFY(header(6)); // languages: English, as chosen
        QVERIFY(onward());

        // The practice: its intro, the first exercise dictated, the two others offer "Skip for Now".
        for (int position = 7; position <= 10; ++position) {
            QVERIFY2(header(position), qPrintable(QStringLiteral("step %1 never showed").arg(position)));
            if (position == 7) {
                QVERIFY(onward());
                continue;
            }
            if (position == 8) {
                // The onboarding window is active, so the words go to the exercise, not into an
                // application or the history.
                QVERIFY(waitUntil([&] { return bool(shownButton(QStringLiteral("Skip for Now"))); }, kUiBoundMs));
                harness.tapKey(DictationHarness::dictationKey);
                QVERIFY2(harness.waitForDictationStream(kUiBoundMs), qPrintable(harness.diagnoseNoRecording()));
                QCOMPARE(harness.playIntoMicrophone(m_clip, 20000), QString());
                harness.tapKey(DictationHarness::dictationKey);
                QVERIFY2(waitUntil([&] { return bool(shownButton(QStringLiteral("Continue"))); }, kTranscriptBoundMs),
                         qPrintable(harness.appLogTail()));
                QVERIFY(!shownButton(QStringLiteral("Skip for Now")));
                const auto practiced = harness.history();
                QVERIFY2(!practiced || practiced->isEmpty(), "the practice dictation went into the history");
                QVERIFY(click(QStringLiteral("Continue")));
                continue;
            }
            QVERIFY2(click(QStringLiteral("Skip for Now")), qPrintable(QStringLiteral("no way on from step %1").arg(position)));
        }
        QVERIFY(header(11));
        QVERIFY(click(QStringLiteral("Skip Tour")));

        // Completion: the keys on disk, the tour marked seen, our autostart entry written.
        QVERIFY(waitUntil([&] {
            qh::AppDefaults settings(harness.settingsFile(), QStringLiteral("org.quillhaven.Quillhaven"));
            return settings.storedBool(QStringLiteral("Quillhaven.HasCompletedOnboarding"), settings.domain()) == std::optional(true);
        }, kUiBoundMs));
        {
            qh::AppDefaults settings(harness.settingsFile(), QStringLiteral("org.quillhaven.Quillhaven"));
            QVERIFY(settings.value(QStringLiteral("Quillhaven.OnboardingCompletedAt")).isValid());
            QCOMPARE(settings.value(QStringLiteral("Quillhaven.InteractiveTourVersion")).toInt(), 1);
            QVERIFY(settings.boolValue(QStringLiteral("Quillhaven.FirstPasteNoticePending"))
                    || !settings.value(QStringLiteral("Quillhaven.FirstPasteNoticePending")).isValid());
            QVERIFY(!settings.value(QStringLiteral("Quillhaven.OnboardingStep")).isValid());
        }
        const QString autostart = QFileInfo(harness.settingsFile()).dir().filePath(QStringLiteral("../autostart"));
        QVERIFY2(!QDir(autostart).entryList({QStringLiteral("*.desktop")}, QDir::Files).isEmpty(),
                 qPrintable(QStringLiteral("no autostart entry in %1").arg(autostart)));

        // And the dictation works: speech into the editor.
        QString error;
        const qint64 editor = harness.startEditor(kEditor, {}, &error);
        QVERIFY2(editor > 0, qPrintable(error));
        // The widget rests on screen at once, without a restart, and takes clicks: its pill
        // starts the dictation.
        const auto pill = [&](const QString &name) -> std::optional<QPoint> {
            for (const auto &node : harness.appAccessibles(kWidgetWindow))
                if (node.name == name && node.showing && !node.extents.isEmpty())
                    return node.extents.center();
            return std::nullopt;
        };
        std::optional<QPoint> restingPill;
        QVERIFY2(waitUntil([&] { return bool(restingPill = pill(QStringLiteral("Start recording"))); }, kUiBoundMs),
                 "after onboarding the widget's resting pill is not on screen");
        const auto widgetWindow = harness.topLevelWindow(kWidgetWindow);
        QVERIFY2(widgetWindow && widgetWindow->viewable, "the widget's window is not mapped");
        clickAt(*restingPill);
        QVERIFY2(waitUntil([&] { return bool(pill(QStringLiteral("Recording"))); }, kUiBoundMs),
                 qPrintable(QStringLiteral("a click on the widget's pill did not reach it: no recording\n%1").arg(harness.appLogTail())));
        QVERIFY2(harness.waitForDictationStream(kUiBoundMs), qPrintable(harness.diagnoseNoRecording()));
        QCOMPARE(harness.playIntoMicrophone(m_clip, 20000), QString());
        harness.tapKey(DictationHarness::dictationKey);
        std::optional<QList<HistoryEntry>> history;
        QVERIFY2(waitUntil([&] { return (history = harness.history()) && !history->isEmpty(); }, kTranscriptBoundMs),
                 qPrintable(harness.appLogTail()));
        const QString text = history->first().text;
        QVERIFY2(waitUntil([&] { return harness.editorText(editor).value_or(QString()).contains(text); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the editor holds \"%1\", not \"%2\"").arg(harness.editorText(editor).value_or(QString()), text)));

        // A relaunch goes straight to the main window: no onboarding step, and the tour was skipped.
        harness.stopEditors();
        QVERIFY(harness.terminateApp(kUiBoundMs).has_value());
        QCOMPARE(harness.startApp(kApp), QString());
        QVERIFY2(waitUntil([&] { return bool(shownButton(QStringLiteral("Home"))); }, kUiBoundMs), qPrintable(harness.appLogTail()));
        for (const auto &node : harness.appAccessibles()) {
            QVERIFY2(!node.name.contains(QStringLiteral(" of 11")), qPrintable(node.name));
            QVERIFY2(node.name != QStringLiteral("Close Tour") || !node.showing, "the tour shows after Skip Tour");
        }
    }

    // Offline, the model step says so at once, while the download waits for a connection, and
    // offers the user's own model file meanwhile.
    void anOfflineDownloadSaysSoAtOnce()
    {
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY2(daemon.waitForStarted(5000), "dbus-daemon is needed for this test");
        QVERIFY(waitUntil([&] { return daemon.canReadLine(); }, 5000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        QThread serviceThread;
        serviceThread.start();
        auto *manager = new FakeNetworkManager;
        manager->moveToThread(&serviceThread);
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("network"));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/NetworkManager"), manager,
                                       QDBusConnection::ExportAllProperties));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.NetworkManager")));
        const auto cleanUp = qScopeGuard([&] {
            QDBusConnection::disconnectFromBus(QStringLiteral("network"));
            serviceThread.quit();
            serviceThread.wait();
            delete manager;
            daemon.terminate();
            daemon.waitForFinished(3000);
        });

        DictationHarness harness;
        QVERIFY2(harness.input().isValid(), "XTest or XInput 2 is missing: cannot click as the user");
        QCOMPARE(harness.prepare(QString(), false), QString());
        QCOMPARE(harness.setDictationLanguages({QStringLiteral("en")}), QString());
        // The models' host is out of reach: the mirror answers only its index, then refuses.
        LocalHttpServer mirror;
        QFile model(m_model);
        QVERIFY(model.open(QIODevice::ReadOnly));
        const QByteArray modelBytes = model.readAll();
        const QByteArray index =
            QJsonDocument(
                QJsonObject{{QStringLiteral("models"),
                             QJsonArray{QJsonObject{
                                 {QStringLiteral("name"), kBalanced},
                                 {QStringLiteral("bytes"), modelBytes.size()},
                                 {QStringLiteral("sha256"),
                                  QString::fromLatin1(
                                      QCryptographicHash::hash(modelBytes, QCryptographicHash::Sha256).toHex())},
                             }}}})
                .toJson(QJsonDocument::Compact);
        mirror.resources.insert(QStringLiteral("models/index.json"), {index});
        mirror.answersBeforeLeaving = 1;
        harness.setAppEnvironment(QStringLiteral("QUILLHAVEN_MODEL_MIRROR"),
                                  mirror.url(QStringLiteral("models/")).toString());
        harness.setAppEnvironment(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        QCOMPARE(harness.startApp(kApp), QString());

        const auto shownButton = [&](const QString &name) -> std::optional<QPoint> {
            for (const auto &node : harness.appAccessibles())
                if (node.role == QLatin1String("push button") && node.name == name && node.showing && node.enabled
                    && !node.extents.isEmpty())
                    return node.extents.center();
            return std::nullopt;
        };
        const auto click = [&](const QString &name) {
            std::optional<QPoint> at;
            if (!waitUntil([&] { return bool(at = shownButton(name)); }, kUiBoundMs))
                return false;
            harness.input().movePointer(at->x(), at->y());
            harness.input().click(1);
            return true;
        };
        const auto shown = [&](const QString &name) {
            for (const auto &node : harness.appAccessibles())
                if (node.name == name && node.showing)
                    return true;
            return false;
        };
        QVERIFY2(click(QStringLiteral("Get Started")), qPrintable(harness.appLogTail()));
        QVERIFY(click(QStringLiteral("Download Balanced")));
        // Said before the reconnection waits, which take close to two minutes, are out.
        QVERIFY2(waitUntil(
                     [&] {
                         return shown(QStringLiteral(
                             "This computer seems to be offline. Waiting for the connection to keep downloading…"));
                     },
                     kUiBoundMs),
                 qPrintable(harness.appLogTail()));
        QVERIFY(waitUntil([&] { return bool(shownButton(QStringLiteral("Use a Model File…"))); }, kUiBoundMs));
        QVERIFY(shownButton(QStringLiteral("Cancel")));
        QCOMPARE(mirror.requests, 1); // the index; the model was never reached
    }

    // Closing the onboarding window midway: the application keeps running with its tray icon in
    // sight, and launching it again brings onboarding back at the step it was on.
    void closedOnboardingComesBackAtTheNextLaunch()
    {
        DictationHarness harness;
        QVERIFY2(harness.input().isValid(), "XTest or XInput 2 is missing: cannot click as the user");
        QCOMPARE(harness.prepare(QString(), false), QString());
        QCOMPARE(harness.startApp(kApp), QString());
        const auto stepShown = [&](int position) {
            const QString suffix = QStringLiteral(", step %1 of 11").arg(position);
            return waitUntil([&] {
                for (const auto &node : harness.appAccessibles())
                    if (node.name.endsWith(suffix) && node.showing)
                        return true;
                return false;
            }, kUiBoundMs);
        };
        std::optional<QPoint> getStarted;
        QVERIFY(waitUntil([&] {
            for (const auto &node : harness.appAccessibles())
                if (node.role == QLatin1String("push button") && node.name == QLatin1String("Get Started") && node.showing
                    && !node.extents.isEmpty())
                    return bool(getStarted = node.extents.center());
            return false;
        }, kUiBoundMs));
        harness.input().movePointer(getStarted->x(), getStarted->y());
        harness.input().click(1);
        QVERIFY(stepShown(2));

        const auto window = harness.topLevelWindow(QStringLiteral("Quillhaven"));
        QVERIFY2(window && window->viewable, "the onboarding window is not on the X server");
        harness.closeWindow(window->id);
        QVERIFY2(waitUntil([&] {
            const auto now = harness.topLevelWindow(QStringLiteral("Quillhaven"));
            return !now || !now->viewable;
        }, kUiBoundMs), "the onboarding window did not close");
        waitUntil([] { return false; }, 1000);
        QVERIFY2(harness.appRunning(), qPrintable(harness.appLogTail()));
        QVERIFY2(TrayMenu::hasIcon(harness.appPid()), "with the window closed, no tray icon shows that the application runs");

        QCOMPARE(harness.launchAgain(kApp, kUiBoundMs), std::optional<int>(0));
        QVERIFY2(stepShown(2), qPrintable(harness.appLogTail()));
        const auto reopened = harness.topLevelWindow(QStringLiteral("Quillhaven"));
        QVERIFY2(reopened && reopened->viewable, "the next launch did not bring the onboarding window back");
    }

    // With onboarding done and the tour not yet seen, the app tour runs over the main window at
    // launch: its card walks the sidebar with Next and ends with Done, marking the tour seen.
    void theLaunchTourWalksTheSidebar()
    {
        DictationHarness harness;
        QVERIFY2(harness.input().isValid(), "XTest or XInput 2 is missing: cannot click as the user");
        QCOMPARE(harness.prepare(m_model, true), QString());
        QCOMPARE(harness.setSetting(QStringLiteral("Quillhaven.InteractiveTourVersion"), 0), QString());
        QCOMPARE(harness.startApp(kApp), QString());

        // The tour has as many steps as the window has pages to show; the first step says how many.
        int total = 0;
        const auto counter = [&](int step) {
            const QRegularExpression name(QStringLiteral("^Step %1 of (\\d+)$").arg(step));
            return waitUntil([&] {
                for (const auto &node : harness.appAccessibles()) {
                    const QRegularExpressionMatch match = name.match(node.name);
                    if (match.hasMatch() && node.showing && (!total || match.captured(1).toInt() == total)) {
                        total = match.captured(1).toInt();
                        return true;
                    }
                }
                return false;
            }, kUiBoundMs);
        };
        const auto press = [&](const QString &name) {
            std::optional<QPoint> at;
            if (!waitUntil([&] {
                    for (const auto &node : harness.appAccessibles())
                        if (node.role == QLatin1String("push button") && node.name == name && node.showing && node.enabled
                            && !node.extents.isEmpty()) {
                            at = node.extents.center();
                            return true;
                        }
                    return false;
                }, kUiBoundMs))
                return false;
            harness.input().movePointer(at->x(), at->y());
            harness.input().click(1);
            return true;
        };
        QVERIFY2(counter(1), qPrintable(QStringLiteral("the tour never showed\n%1").arg(harness.appLogTail())));
        QVERIFY2(total >= 2, qPrintable(QString::number(total)));
        for (int step = 1; step < total; ++step) {
            QVERIFY2(counter(step), qPrintable(QStringLiteral("step %1 of the tour never showed\n%2").arg(step).arg(harness.appLogTail())));
            QVERIFY(press(QStringLiteral("Next")));
        }
        QVERIFY(counter(total));
        QVERIFY(press(QStringLiteral("Done")));
        QVERIFY(waitUntil([&] {
            qh::AppDefaults settings(harness.settingsFile(), QStringLiteral("org.quillhaven.Quillhaven"));
            return settings.value(QStringLiteral("Quillhaven.InteractiveTourVersion")).toInt() == 1;
        }, kUiBoundMs));
        QVERIFY(waitUntil([&] {
            for (const auto &node : harness.appAccessibles())
                if (node.name == QStringLiteral("Close Tour") && node.showing)
                    return false;
            return true;
        }, kUiBoundMs));
    }

private:
    TestFiles m_files;
    QString m_model;
    QString m_clip;
};

QTEST_MAIN(tst_OnboardingEndToEnd)
#include "tst_OnboardingEndToEnd.moc"
