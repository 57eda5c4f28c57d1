// The panels that hold an editor (the scratchpad's note, the message preview, the meeting
// notepad) as the headless sway of scripts/test-env (QUILLHAVEN_TEST_WAYLAND=sway) manages them,
// through XWayland as the application runs there.
#include "platform/x11/X11ScratchpadFocus.h"

#include "testenv/TestEnvRelaunch.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <functional>
#include <optional>

using namespace qh;

namespace {

// The window sway manages for a title, as `swaymsg -t get_tree` has it, with its container's type.
std::optional<QJsonObject> managedWindow(const QJsonObject &node, const QString &title)
{
    if (node.value(QStringLiteral("name")).toString() == title)
        return node;
    for (const char *key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(QLatin1String(key)).toArray()) {
            if (auto found = managedWindow(child.toObject(), title))
                return found;
        }
    }
    return std::nullopt;
}

std::optional<QJsonObject> managedNow(const QString &title)
{
    QProcess process;
    process.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return std::nullopt;
    return managedWindow(QJsonDocument::fromJson(process.readAllStandardOutput()).object(), title);
}

} // namespace

class tst_WaylandEditorPanels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("SWAYSOCK"), "no sway: run under QUILLHAVEN_TEST_WAYLAND=sway scripts/test-env");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // Each floats at its own size, as it does over the desktops that frame it: tiled, a 500 × 420
    // note became a column of the whole screen's height and pushed the user's windows aside.
    void floatsAtItsSize_data()
    {
        QTest::addColumn<std::function<void(QWidget *)>>("configure");
        QTest::newRow("scratchpad note") << std::function<void(QWidget *)>([](QWidget *p) { X11ScratchpadFocus::configurePanel(p, true); });
        QTest::newRow("message preview") << std::function<void(QWidget *)>([](QWidget *p) { X11ScratchpadFocus::configurePanel(p, false); });
        QTest::newRow("meeting notepad") << std::function<void(QWidget *)>([](QWidget *p) { X11ScratchpadFocus::setPinned(p, false, true); });
    }
    void floatsAtItsSize()
    {
        QFETCH(std::function<void(QWidget *)>, configure);
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        panel.setWindowTitle(QStringLiteral("Panel %1").arg(QString::fromLatin1(QTest::currentDataTag())));
        panel.resize(500, 420);
        configure(&panel);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        std::optional<QJsonObject> managed;
        QVERIFY(QTest::qWaitFor([&] { return bool(managed = managedNow(panel.windowTitle())); }, 10000));
        QCOMPARE(managed->value(QStringLiteral("type")).toString(), QStringLiteral("floating_con"));
        const QJsonObject rect = managed->value(QStringLiteral("rect")).toObject();
        QCOMPARE(QSize(rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt()), QSize(500, 420));
    }
};

// Outside sway the test hands itself to a run of scripts/test-env with its own compositor.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("SWAYSOCK") && qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_WAYLAND"))
        return qh::test::relaunchInTestEnv("sway", "tst_WaylandEditorPanels", argc, argv);
    // The application picks XWayland under a Wayland compositor.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    tst_WaylandEditorPanels test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WaylandEditorPanels.moc"
