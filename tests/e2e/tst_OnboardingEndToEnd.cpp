// A newcomer's first run: the real quillhaven executable with onboarding not yet complete, its
// buttons found through AT-SPI by role and name and clicked with XTest at their centres, step by
// step to the end ("Skip Tour"); then the completion keys and the autostart entry are on disk and
// a dictation reaches the test editor.

#include "DictationHarness.h"
#include "../input/X11TestInput.h"

#include "modelgen/ModelGen.h"

#include "core/AppDefaults.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
const QString kSpeech = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
constexpr int kUiBoundMs = 20000;
constexpr int kTranscriptBoundMs = 90000;

} // namespace

class tst_OnboardingEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        QVERIFY(m_files.isValid());
        m_model = m_files.filePath(QStringLiteral("model.bin"));
        QCOMPARE(writeTestModel(m_model), QString());
        m_clip = m_files.filePath(QStringLiteral("speech-5s.wav"));
        QCOMPARE(writeSpeechClip(kSpeech, m_clip, 5.0), QString());
    }

    void aFirstRunEndsInAWorkingDictation()
    {
        DictationHarness harness;
        QVERIFY2(harness.input().isValid(), "XTest or XInput 2 is missing: cannot click as the user");
        QCOMPARE(harness.prepare(m_model, false), QString());
        QCOMPARE(harness.setDictationLanguages({QStringLiteral("en")}), QString());
        QCOMPARE(harness.startApp(kApp), QString());

        // The centre of the showing, enabled push button named `name`.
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
        const auto header = [&](int position) {
            const QString suffix = QStringLiteral(", step %1 of 11").arg(position);
            return waitUntil([&] {
                for (const auto &node : harness.appAccessibles())
                    if (node.name.endsWith(suffix))
                        return true;
                return false;
            }, kUiBoundMs);
        };

        QVERIFY2(click(QStringLiteral("Get Started")), qPrintable(harness.appLogTail()));
        // Each later step: Continue where the step is satisfied, else "Set Up Later"; the first
        // exercise is dictated, the two others offer "Skip for Now".
        for (int position = 2; position <= 10; ++position) {
            QVERIFY2(header(position), qPrintable(QStringLiteral("step %1 never showed").arg(position)));
            if (position == 4) {
                // The microphone step's test runs on the sound server and says what it hears.
                const QStringList heard{QStringLiteral("Speak, and the bars light up."),
                                        QStringLiteral("Nothing is coming from this microphone.")};
                QVERIFY2(waitUntil([&] {
                    for (const auto &node : harness.appAccessibles())
                        if (heard.contains(node.name))
                            return true;
                    return false;
                }, kUiBoundMs), "the microphone step shows no test");
            }
            if (position == 8) {
                // The first exercise takes a real practice dictation: the onboarding window is
                // active, so the words go to the exercise, not into an application or the history.
                QVERIFY(waitUntil([&] { return bool(shownButton(QStringLiteral("Skip for Now"))); }, kUiBoundMs));
                harness.tapKey(DictationHarness::dictationKey);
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
            const bool practice = position >= 8;
            bool clicked = false;
            for (const QString &name : practice ? QStringList{QStringLiteral("Skip for Now")}
                                                : QStringList{QStringLiteral("Continue"), QStringLiteral("Set Up Later")}) {
                if (shownButton(name)) {
                    QVERIFY(click(name));
                    clicked = true;
                    break;
                }
            }
            QVERIFY2(clicked, qPrintable(QStringLiteral("no way on from step %1").arg(position)));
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
        harness.tapKey(DictationHarness::dictationKey);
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

    // With onboarding done and the tour not yet seen, the app tour runs over the main window at
    // launch: its card walks the sidebar with Next and ends with Done, marking the tour seen.
    void theLaunchTourWalksTheSidebar()
    {
        DictationHarness harness;
        QVERIFY2(harness.input().isValid(), "XTest or XInput 2 is missing: cannot click as the user");
        QCOMPARE(harness.prepare(m_model, true), QString());
        QCOMPARE(harness.setSetting(QStringLiteral("Quillhaven.InteractiveTourVersion"), 0), QString());
        QCOMPARE(harness.startApp(kApp), QString());

        const auto counter = [&](int step) {
            const QString name = QStringLiteral("Step %1 of 8").arg(step);
            return waitUntil([&] {
                for (const auto &node : harness.appAccessibles())
                    if (node.name == name && node.showing)
                        return true;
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
        for (int step = 1; step < 8; ++step) {
            QVERIFY2(counter(step), qPrintable(QStringLiteral("step %1 of the tour never showed\n%2").arg(step).arg(harness.appLogTail())));
            QVERIFY(press(QStringLiteral("Next")));
        }
        QVERIFY(counter(8));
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
    QTemporaryDir m_files;
    QString m_model;
    QString m_clip;
};

QTEST_MAIN(tst_OnboardingEndToEnd)
#include "tst_OnboardingEndToEnd.moc"
