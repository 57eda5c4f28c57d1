#include "core/AppDefaults.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHCheckbox.h"
#include "ui/design/controls/QHChip.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace qh;
using namespace std::chrono_literals;

namespace {

void enter(QWidget *w)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(w, &event);
}

void leave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

// A control that answers hover through a handler of its own, as the design's controls do. The
// handler counts the reports that arrive once the control is no longer a HoverProbe (inside
// ~QWidget), without touching the half-destroyed object.
class HoverProbe : public QWidget {
    Q_OBJECT
public:
    HoverProbe(QWidget *parent, int *lateReports)
        : QWidget(parent)
        , m_tracker(new QHHoverTracker(this, QHHoverMotion::Instant))
    {
        QObject *self = this;
        connect(m_tracker, &QHHoverTracker::hoveredChanged, this, [self, lateReports] {
            if (self->metaObject() != &HoverProbe::staticMetaObject)
                ++*lateReports;
        });
    }
    QHHoverTracker *tracker() const { return m_tracker; }

private:
    QHHoverTracker *m_tracker;
};

bool showsHand(const QWidget &w)
{
    return w.testAttribute(Qt::WA_SetCursor) && w.cursor().shape() == Qt::PointingHandCursor;
}

} // namespace

class tst_Hover : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { env::resetApplicationValue(qhPointerCursor); }

    void fillFollowsHoverActiveAndEnabled_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("fills");
        QTest::newRow("rest") << true << false << false << false;
        QTest::newRow("hovered") << true << false << true << true;
        QTest::newRow("active without hover") << true << true << false << true;
        QTest::newRow("disabled while active") << false << true << false << false;
        QTest::newRow("disabled while hovered") << false << false << true << false;
    }
    void fillFollowsHoverActiveAndEnabled()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, active);
        QFETCH(bool, hovered);
        QFETCH(bool, fills);
        QWidget row;
        QHHoverFill fill(&row, QHHoverMotion::Instant);
        fill.setActive(active);
        if (hovered)
            enter(&row);
        row.setEnabled(enabled);
        const QColor colour(10, 20, 30, 128);
        QCOMPARE(fill.fillColor(colour), fills ? colour : QColor(Qt::transparent));
        // Enabling again brings the fill back at once.
        row.setEnabled(true);
        QCOMPARE(fill.strength(), (active || hovered) ? 1.0 : 0.0);
    }

    void hoverAnimatesEvenUnderReduceMotion()
    {
        ManualClock clock;
        QWidget window;
        QWidget button(&window);
        env::set(&window, qhReduceMotion, true);
        QHHoverTracker tracker(&button, QHHoverMotion::Spring150, clock);
        QList<bool> performed;
        tracker.setPerform([&performed](bool h) { performed.append(h); });
        auto *animator = tracker.findChild<QHAnimator *>();
        QVERIFY(animator);

        enter(&button);
        QVERIFY(tracker.isHovered());
        QCOMPARE(performed, QList<bool>{true});
        QVERIFY(animator->isRunning());
        QCOMPARE(tracker.progress(), 0.0);
        clock.advance(30ms);
        animator->tick();
        QVERIFY(tracker.progress() > 0 && tracker.progress() < 1);

        // Leaving while it runs ends not hovered.
        leave(&button);
        QCOMPARE(performed, (QList<bool>{true, false}));
        clock.advance(1s);
        animator->tick();
        QVERIFY(!tracker.isHovered());
        QCOMPARE(tracker.progress(), 0.0);
    }

    // Destroying a control under the pointer makes Qt send it a last Leave from ~QWidget, after
    // the control's own destructor: that Leave must not reach the control's handlers.
    void destroyedControlHearsNoLastLeave()
    {
        QWidget window;
        window.resize(200, 200);
        int lateReports = 0;
        auto *probe = new HoverProbe(&window, &lateReports);
        probe->setGeometry(0, 0, 100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The pointer itself goes over the probe: without a window manager the display sends
        // the window no Enter of its own, and a synthetic move alone reaches no one.
        QTest::mouseMove(probe, QPoint(50, 50));
        QTRY_VERIFY(probe->tracker()->isHovered());
        delete probe;
        QCOMPARE(lateReports, 0);
    }

    void instantHoverChangesAtOnce()
    {
        QWidget button;
        QHHoverTracker tracker(&button, QHHoverMotion::Instant);
        enter(&button);
        QCOMPARE(tracker.progress(), 1.0);
        button.hide();
        button.show();
        button.hide(); // a hidden widget counts as left
        QVERIFY(!tracker.isHovered());
        QCOMPARE(tracker.progress(), 0.0);
    }

    void pointerFollowsEnabledAndPreference()
    {
        QWidget window;
        QWidget button(&window);
        QWidget other;
        QWidget otherButton(&other);
        button.setEnabled(false);
        QHPointerModifier::attach(&button);
        QHPointerModifier::attach(&otherButton);
        QVERIFY(!showsHand(button));
        button.setEnabled(true);
        QVERIFY(showsHand(button));
        QVERIFY(showsHand(otherButton));

        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("test"));
        QHPointerPreference preference(defaults, nullptr);
        QVERIFY(showsHand(button)); // key absent: the hand shows
        defaults.setValue(QHPointerPreference::settingsKey, false);
        QVERIFY(!showsHand(button));
        QVERIFY(!showsHand(otherButton));
        defaults.setValue(QHPointerPreference::settingsKey, true);
        QVERIFY(showsHand(button));

        // A window root may carry its own preference.
        QHPointerPreference windowPreference(defaults, &window);
        defaults.setValue(QHPointerPreference::settingsKey, false);
        QVERIFY(!showsHand(button));
    }

    // The stored setting reads as the General pane's switch reads it: a number 0 or 1 (as an
    // imported or hand-edited settings file may hold) is off or on, not "absent".
    void preferenceReadsTheStoredValueAsTheSettingsSwitchDoes_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("hand");
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("number 0") << QVariant(qint64(0)) << false;
        QTest::newRow("number 1") << QVariant(qint64(1)) << true;
    }
    void preferenceReadsTheStoredValueAsTheSettingsSwitchDoes()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, hand);
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("test"));
        defaults.setValue(QHPointerPreference::settingsKey, stored);
        const bool switchOn = defaults.contains(QHPointerPreference::settingsKey)
                                  ? defaults.boolValue(QHPointerPreference::settingsKey)
                                  : true;
        QCOMPARE(switchOn, hand);
        QCOMPARE(QHPointerPreference::showsHand(defaults), hand);
        QWidget window;
        QWidget button(&window);
        QHPointerModifier::attach(&button);
        QHPointerPreference preference(defaults, &window);
        QCOMPARE(showsHand(button), hand);
    }

    // The kit's controls that draw their own look take the hand from the preference and their
    // enabled state too: a removable chip's ×, the small checkbox.
    void ownLookControlsFollowThePreference()
    {
        QWidget window;
        auto *chip = new QHChip(QHChip::Role::removable, QStringLiteral("Priya"), &window);
        auto *task = new QHCheckbox(QHCheckbox::Size::Small, QString(), &window);
        const QList<QAbstractButton *> remove = chip->findChildren<QAbstractButton *>();
        QCOMPARE(remove.size(), 1);
        const QList<QWidget *> controls{remove.first(), task};
        for (QWidget *control : controls)
            QVERIFY(showsHand(*control));
        env::setApplicationValue(qhPointerCursor, false);
        for (QWidget *control : controls)
            QVERIFY(!showsHand(*control));
        env::resetApplicationValue(qhPointerCursor);
        task->setEnabled(false);
        QVERIFY(!showsHand(*task));
        QVERIFY(showsHand(*remove.first()));
    }
};

QTEST_MAIN(tst_Hover)
#include "tst_Hover.moc"
