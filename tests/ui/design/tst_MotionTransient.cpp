// The motion check's transient form, against ripples that keep or break their promise.

#include "motion/MotionCheck.h"

#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHAnimator.h"

#include <QPainter>
#include <QTest>

using namespace qh;
using namespace qh::motion_check;

namespace {

// The honest ripple runs unless motion is reduced, none never starts, underReduceMotion starts
// regardless, and endless starts again whenever it finishes.
enum class Ripple { honest, none, underReduceMotion, endless };

// A ring that comes up as the view appears and is gone again at both ends of its run, the way
// a first-appearance ripple is.
class RippleView : public QWidget {
public:
    RippleView(Ripple kind, ManualClock &clock) : m_kind(kind), m_pulse(new QHAnimator(this, 0, clock))
    {
        setFixedSize(60, 30);
        connect(m_pulse, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
        if (kind == Ripple::endless)
            connect(m_pulse, &QHAnimator::finished, this, [this] { start(); });
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // The setting is read when the view is shown, so it must be in place before the change
        // shows the view.
        if (m_kind == Ripple::none || (m_kind != Ripple::underReduceMotion && env::value(this, qhReduceMotion)))
            return;
        start();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const double pulse = m_pulse->value();
        // Both bounds are strict: at 0 and at 1 the view is plain white, so its resting pictures
        // before and after are equal and the ring exists only in between. At 0.25 its alpha is
        // int(255 * 0.75) = 191.
        if (pulse > 0 && pulse < 1)
            p.fillRect(rect().adjusted(4, 4, -4, -4), QColor(30, 90, 200, int(255 * (1 - pulse))));
    }

private:
    void start()
    {
        // A finished run leaves the value at 1. Without this rewind the endless ripple would
        // animate from 1 to 1 and draw no further ring.
        m_pulse->setValue(0);
        m_pulse->animate(1, QHMotion::exploreCard(), QHReducedMotion::Fade);
    }
    Ripple m_kind;
    QHAnimator *m_pulse;
};

Scene scene(Ripple kind)
{
    auto clock = std::make_shared<ManualClock>();
    auto *view = new RippleView(kind, *clock);
    // A child hidden explicitly stays hidden when its window is shown, so the ripple starts with
    // the change and not while the scene is built.
    view->hide();
    Scene s;
    // The animator was given the clock by reference and s.clock is a raw pointer, so the scene
    // itself has to keep the clock alive.
    s.keep = clock;
    s.clock = clock.get();
    s.root = window(view, {120, 80});
    s.moves = view;
    s.change = [view] { view->show(); };
    return s;
}

} // namespace

Q_DECLARE_METATYPE(Ripple)

class tst_MotionTransient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transients_data()
    {
        QTest::addColumn<Ripple>("kind");
        QTest::addColumn<QString>("fault");
        QTest::newRow("one ripple, none under reduce motion") << Ripple::honest << QString();
        QTest::newRow("no ripple") << Ripple::none << "no curve";
        QTest::newRow("a ripple under reduce motion") << Ripple::underReduceMotion << "under reduce motion where nothing should";
        QTest::newRow("a ripple that never ends") << Ripple::endless << "still draws";
    }
    void transients()
    {
        QFETCH(Ripple, kind);
        QFETCH(QString, fault);
        Row row{"ripple", "appears", QHMotion::exploreCard(), "the ring", QHReducedMotion::Instant, [kind] { return scene(kind); }};
        row.transient = true;
        const QString verdict = check(row);
        QCOMPARE(verdict.isEmpty(), fault.isEmpty());
        // Every string contains the empty one, so for the honest ripple the comparison above
        // decides. For the others this makes sure that they fail for the expected reason.
        QVERIFY2(verdict.contains(fault), qPrintable(verdict));
    }
};

QTEST_MAIN(tst_MotionTransient)
#include "tst_MotionTransient.moc"
