// The search dialog's filter pills, driven through a pill as the pointer moves onto it.
#include "motion/MotionCheck.h"

#include "ui/meetings/search/MeetingSearchViews.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

using namespace qh;
using namespace qh::motion_check;

namespace {

const QList<Row> &rows()
{
    static const QList<Row> table{
        {"search filter pill", "the pointer enters", QHMotion::ease150(), "the pill's fill", QHReducedMotion::Keep, [] {
             auto *pill = new FilterPill(QStringLiteral("Date"), QHIconName::calendar);
             pill->resize(pill->sizeHint());
             Scene scene;
             scene.root = window(pill, {300, 80});
             scene.moves = pill;
             scene.change = [pill] {
                 QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                 QApplication::sendEvent(pill, &enter);
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_MeetingSearchMotion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motion_data() { addRows(rows()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = check(rows().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_MeetingSearchMotion)
#include "tst_MeetingSearchMotion.moc"
