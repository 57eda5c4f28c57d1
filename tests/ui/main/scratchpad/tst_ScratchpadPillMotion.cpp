// The scratchpad shortcut pill's hover, driven through the pill.
#include "ScratchpadFakes.h"
#include "motion/MotionCheck.h"

#include "core/AppDefaults.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/scratchpad/page/ScratchpadShortcutDialog.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::motion_check;
using namespace qh::test;

namespace {

// Member order matters: the path of defaults comes from dir, and binding is built from the three
// members above it, so they must be constructed before it and destroyed after it.
struct Parts {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("d.conf")), QStringLiteral("Tests")};
    FakeRegistrar registrar;
    FakeComponent component;
    ScratchpadShortcutBinding binding{defaults, registrar, component};
    QHDialogCenter dialogs;
};

const QList<Row> &rows()
{
    // Built once, so the index that motion() fetches picks its row from the same list
    // motion_data() registered.
    static const QList<Row> table{
        {"scratchpad shortcut pill", "the pointer enters", QHMotion::ease100(), "the pill's border", QHReducedMotion::Fade, [] {
             auto parts = std::make_shared<Parts>();
             parts->binding.refresh();
             auto *pill = new ScratchpadShortcutPill(parts->binding, &parts->dialogs);
             pill->resize(pill->sizeHint());
             Scene scene;
             // The pill was built on the binding and dialogs inside parts; without this share they
             // would be destroyed when the lambda returns.
             scene.keep = parts;
             scene.root = window(pill, {300, 80});
             scene.moves = pill;
             scene.change = [pill] {
                 // The centre, since the pill counts as hovered only inside its capsule, not at
                 // its cut-off corners; the old position (-1, -1) lies outside.
                 const QPointF inside = QRectF(pill->rect()).center();
                 QHoverEvent enter(QEvent::HoverEnter, inside, inside, QPointF(-1, -1));
                 QApplication::sendEvent(pill, &enter);
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_ScratchpadPillMotion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motion_data() { addRows(rows()); }
    void motion()
    {
        QFETCH(int, row);
        // An empty string means the row passed; otherwise the text becomes the failure message.
        const QString fault = check(rows().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_ScratchpadPillMotion)
#include "tst_ScratchpadPillMotion.moc"
