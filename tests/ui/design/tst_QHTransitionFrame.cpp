// The transition frame keeps a content its owner changes in place: a cross-fade over it leaves
// its controls where the user holds them.
#include "ui/design/controls/QHTransitionFrame.h"

#include "ui/design/tokens/QHMotion.h"

#include "keeping/KeepCheck.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

// A frame holding a button and a field; `change` cross-fades it, once or twice over.
keep_check::Scene frameScene(int fades)
{
    auto *frame = new QHTransitionFrame;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *button = new QPushButton(QStringLiteral("Continue"), content);
    auto *field = new QLineEdit(QStringLiteral("a name"), content);
    column->addWidget(button);
    column->addWidget(field);
    frame->replace(content);
    keep_check::Scene scene;
    scene.root = keep_check::window(frame, {420, 200});
    scene.pressed = button;
    scene.focused = scene.selectable = field;
    scene.publish = [frame, fades] {
        for (int i = 0; i < fades; ++i)
            frame->crossFade(QHMotion::spring150());
    };
    return scene;
}

const QList<keep_check::Row> &frameKeeping()
{
    static const QList<keep_check::Row> table{
        {"transition frame", "its content changes in place", [] { return frameScene(1); }},
        {"transition frame", "it changes again while the first fade runs", [] { return frameScene(2); }},
    };
    return table;
}

} // namespace

class tst_QHTransitionFrame : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keeping_data() { keep_check::addRows(frameKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(frameKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_QHTransitionFrame)
#include "tst_QHTransitionFrame.moc"
