// Two displays through Qt's offscreen platform and a screen file (scales 1 and 2): the widget
// follows the pointer to the other display on its 125 ms loop, and falls back to the remaining
// display when the one it stands on goes away.

#include "doubles/FixedDictation.h"
#include "shell/DictationActivity.h"
#include "ui/widget/control/FloatingWidgetManager.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <qpa/qplatformnativeinterface.h>

using namespace qh;
using namespace qh::widget;

namespace {

const QString kScreens = QStringLiteral(QUILLHAVEN_SOURCE_DIR "/tests/ui/widget/control/two-screens.json");

// The pointer where the test puts it.
class PointerPlatform final : public FloatingWidgetPlatform {
public:
    QPointF pointer;
    QPointF pointerPosition() const override { return pointer; }
    bool isMouseButtonHeld() const override { return false; }
};

// The offscreen platform takes a new screen list at run time: its native interface hands out a
// "setConfiguration" function that takes the configuration and the interface itself.
bool setScreens(const QJsonArray &screens)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    using Set = void (*)(const QJsonObject &, QPlatformNativeInterface *);
    auto set = reinterpret_cast<Set>(native ? native->nativeResourceForIntegration("setConfiguration") : nullptr);
    if (!set)
        return false;
    QFile file(kScreens);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject configuration = QJsonDocument::fromJson(file.readAll()).object();
    configuration[QStringLiteral("screens")] = screens;
    set(configuration, native);
    return true;
}

QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

} // namespace

class tst_WidgetTwoDisplays : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsThePointerAndFallsBack()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QScreen *first = screenNamed(QStringLiteral("DP-1"));
        QScreen *second = screenNamed(QStringLiteral("HDMI-1"));
        QVERIFY(first && second);
        QCOMPARE(second->devicePixelRatio(), 2.0);

        FixedDictation controller; // idle throughout
        ManualClock clock;
        auto platform = std::make_shared<PointerPlatform>();
        platform->pointer = QRectF(first->geometry()).center();
        FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.clock = &clock;
        deps.platform = platform;
        FloatingWidgetManager manager(std::move(deps));
        QWidget *panel = manager.panel();
        QVERIFY(panel->isVisible());
        QVERIFY(manager.isCursorTracking()); // two displays: the pointer loop runs
        const auto placedOn = [panel](QScreen *screen) {
            const QRect g = panel->geometry();
            const QRect s = screen->geometry();
            return s.contains(g) && std::abs(g.center().x() - s.center().x()) <= 1 && g.bottom() == s.bottom();
        };
        QVERIFY2(placedOn(first), qPrintable(QStringLiteral("panel at %1,%2").arg(panel->x()).arg(panel->y())));

        // The pointer moves to the other display: within a few ticks of the loop the widget follows.
        QSignalSpy placed(&manager, &FloatingWidgetManager::placementApplied);
        platform->pointer = QRectF(second->geometry()).center();
        QTRY_VERIFY_WITH_TIMEOUT(placedOn(second), 5000);
        QCOMPARE(placed.first().at(0).toString(), QStringLiteral("cursor screen changed"));

        // That display goes: the widget lands on the one left, although the pointer is nowhere.
        QFile file(kScreens);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray both = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("screens")).toArray();
        QVERIFY2(setScreens(QJsonArray{both.at(0)}), "the offscreen platform takes no new screen list");
        QTRY_COMPARE(QGuiApplication::screens().size(), 1);
        clock.advance(FloatingWidgetManager::settleDelay);
        QTRY_VERIFY_WITH_TIMEOUT(placedOn(QGuiApplication::screens().first()), 5000);
        QVERIFY(!manager.isCursorTracking()); // one display: no loop
    }
};

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + kScreens.toLocal8Bit());
    QApplication app(argc, argv);
    tst_WidgetTwoDisplays test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WidgetTwoDisplays.moc"
