#include "ui/scratchpad/windows/ScratchpadWindowSystem.h"

#include <QTest>
#include <QWidget>

using namespace qh;

// The window system over Qt with the desktop's hooks: each panel gets its desktop hints once,
// before it is first brought up, however often it is presented.
class tst_ScratchpadQtWindowSystem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachPanelConfiguredOnceBeforeItsFirstPresentation();
};

void tst_ScratchpadQtWindowSystem::eachPanelConfiguredOnceBeforeItsFirstPresentation()
{
    QStringList calls;
    ScratchpadQtWindowSystem system;
    system.configure = [&calls](QWidget *panel) { calls << QStringLiteral("configure ") + panel->objectName(); };
    system.present = [&calls](QWidget *panel) { calls << QStringLiteral("present ") + panel->objectName(); };
    QWidget first;
    first.setObjectName(QStringLiteral("first"));
    QWidget second;
    second.setObjectName(QStringLiteral("second"));
    system.orderFront(&first);
    system.orderFront(&first);
    system.orderFront(&second);
    system.orderOut(&first);
    system.orderFront(&first);
    QCOMPARE(calls, (QStringList{"configure first", "present first", "present first", "configure second", "present second",
                                 "present first"}));
}

QTEST_MAIN(tst_ScratchpadQtWindowSystem)
#include "tst_ScratchpadQtWindowSystem.moc"
