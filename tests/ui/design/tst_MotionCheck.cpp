#include "motion/MotionCheck.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHColor.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTest>

using namespace qh;
using namespace qh::motion_check;

namespace {

// A fill that follows a flag the way a faulty view does: set and repainted, never animated.
class FlagFill : public QWidget {
public:
    FlagFill() { setFixedSize(60, 30); }
    void setOn(bool on)
    {
        m_on = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), m_on ? QColor(20, 20, 20) : QColor(240, 240, 240));
    }
    bool m_on = false;
};

// The same fault behind a hover tracker: its progress animates, but the fill reads the flag.
class TrackedFill : public FlagFill {
public:
    TrackedFill() : m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150))
    {
        m_hover->setPerform([this](bool hovered) { setOn(hovered); });
    }
    QHHoverTracker *m_hover;
};

// A fill that eases between the two colours.
class EasedFill : public QWidget {
public:
    EasedFill(QHAnimation animation, QHReducedMotion policy, ManualClock &clock)
        : m_animation(animation), m_policy(policy), m_strength(new QHAnimator(this, 0, clock))
    {
        setFixedSize(60, 30);
        connect(m_strength, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    }
    void setOn(bool on) { m_strength->animate(on ? 1 : 0, m_animation, m_policy); }
    QHAnimator *strength() const { return m_strength; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), mixColors(QColor(240, 240, 240), QColor(20, 20, 20), m_strength->value()));
    }
    QHAnimation m_animation;
    QHReducedMotion m_policy;
    QHAnimator *m_strength;
};

// A row whose fill eases while its button, in the right half, is set at once: one part of the
// change snaps while the other animates (a chat row's highlight set on hover beside its fading
// "Chat actions" button).
class HalfEased : public EasedFill {
public:
    using EasedFill::EasedFill;
    void setOn(bool on)
    {
        m_buttonShown = on;
        EasedFill::setOn(on);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        EasedFill::paintEvent(event);
        if (m_buttonShown)
            QPainter(this).fillRect(QRect(40, 5, 15, 20), QColor(200, 30, 30));
    }
    bool m_buttonShown = false;
};

// A panel that opens: the change grows it at once by a band that fades in, and its old part
// eases with it, or snaps (`snaps`), or the band is shown at once (`bandSnaps`).
class GrowingFill : public QWidget {
public:
    enum class Part { none, old, band };
    GrowingFill(Part snaps, ManualClock &clock)
        : m_snaps(snaps), m_old(new QHAnimator(this, 0, clock)), m_band(new QHAnimator(this, 0, clock))
    {
        setFixedSize(60, 30);
        connect(m_old, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
        connect(m_band, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    }
    void open()
    {
        m_open = true;
        setFixedSize(60, 60);
        if (m_snaps != Part::old)
            m_old->animate(1, QHMotion::ease150(), QHReducedMotion::Keep);
        if (m_snaps != Part::band)
            m_band->animate(1, QHMotion::ease150(), QHReducedMotion::Keep);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const double old = m_snaps == Part::old ? (m_open ? 1 : 0) : m_old->value();
        const double band = m_snaps == Part::band ? (m_open ? 1 : 0) : m_band->value();
        painter.fillRect(QRect(0, 0, 60, 30), mixColors(QColor(240, 240, 240), QColor(20, 20, 20), old));
        painter.fillRect(QRect(0, 30, 60, 30), mixColors(QColor(240, 240, 240), QColor(30, 60, 200), band));
    }
    Part m_snaps;
    QHAnimator *m_old;
    QHAnimator *m_band;
    bool m_open = false;
};

enum class Fixture {
    flag,
    trackedFlag,
    eased,
    easedFading,
    easedJumping,
    easedOtherCurve,
    unchanged,
    halfEased,
    halfEasedLeaving,
    besideAFade,
    jumpingBesideAFade,
    broughtBesideAFade,
    growing,
    growingOldSnaps,
    growingBandSnaps
};

Scene scene(Fixture fixture)
{
    auto clock = std::make_shared<ManualClock>();
    Scene s;
    s.keep = clock;
    switch (fixture) {
    case Fixture::flag: {
        auto *view = new FlagFill;
        s.root = window(view, {120, 80});
        s.change = [view] { view->setOn(true); };
        break;
    }
    case Fixture::trackedFlag: {
        auto *view = new TrackedFill;
        s.root = window(view, {120, 80});
        s.change = [view] { view->m_hover->setHovered(true); };
        break;
    }
    case Fixture::eased:
    case Fixture::easedFading:
    case Fixture::easedJumping:
    case Fixture::easedOtherCurve: {
        const QHReducedMotion policy = fixture == Fixture::easedFading    ? QHReducedMotion::Fade
                                       : fixture == Fixture::easedJumping ? QHReducedMotion::Instant
                                                                          : QHReducedMotion::Keep;
        const QHAnimation animation = fixture == Fixture::easedOtherCurve ? QHMotion::ease200() : QHMotion::ease150();
        auto *view = new EasedFill(animation, policy, *clock);
        s.root = window(view, {120, 80});
        s.change = [view] { view->setOn(true); };
        break;
    }
    case Fixture::halfEased: {
        auto *view = new HalfEased(QHMotion::ease150(), QHReducedMotion::Keep, *clock);
        s.root = window(view, {120, 80});
        s.change = [view] { view->setOn(true); };
        break;
    }
    case Fixture::halfEasedLeaving: {
        // At rest on, then off: the button goes at once from over the fill that fades out, so
        // just after the change its pixels are the dark fill, neither the button before nor the
        // light fill after.
        auto *view = new HalfEased(QHMotion::ease150(), QHReducedMotion::Keep, *clock);
        view->setOn(true);
        s.root = window(view, {120, 80});
        s.change = [view] { view->setOn(false); };
        break;
    }
    case Fixture::besideAFade:
    case Fixture::jumpingBesideAFade: {
        // A fill beside one that fades under reduce motion, both turned on together: the second's
        // fade is what a row of the first would see if it watched the whole view.
        const bool jumping = fixture == Fixture::jumpingBesideAFade;
        auto *view = new QWidget;
        auto *own = new EasedFill(QHMotion::ease150(), jumping ? QHReducedMotion::Instant : QHReducedMotion::Keep, *clock);
        auto *other = new EasedFill(QHMotion::ease150(), QHReducedMotion::Fade, *clock);
        auto *layout = new QHBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(own);
        layout->addWidget(other);
        layout->addStretch(1);
        s.root = window(view, {200, 80});
        s.change = [own, other] {
            own->setOn(true);
            other->setOn(true);
        };
        s.runs = {own->strength()};
        s.moves = jumping ? view : static_cast<QWidget *>(own);
        return s;
    }
    case Fixture::broughtBesideAFade: {
        // The same, but the change itself brings the first fill: the row asks for it after.
        auto *view = new QWidget;
        auto *other = new EasedFill(QHMotion::ease150(), QHReducedMotion::Fade, *clock);
        auto *layout = new QHBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(other);
        layout->addStretch(1);
        s.root = window(view, {200, 80});
        auto brought = std::make_shared<QPointer<EasedFill>>();
        s.change = [layout, other, clock, brought] {
            auto *fill = new EasedFill(QHMotion::ease150(), QHReducedMotion::Keep, *clock);
            layout->insertWidget(0, fill);
            fill->show();
            *brought = fill;
            fill->setOn(true);
            other->setOn(true);
        };
        s.brought = [brought]() -> QList<const QHAnimator *> {
            return *brought ? QList<const QHAnimator *>{(*brought)->strength()} : QList<const QHAnimator *>{};
        };
        s.moves = view;
        return s;
    }
    case Fixture::growing:
    case Fixture::growingOldSnaps:
    case Fixture::growingBandSnaps: {
        const auto snaps = fixture == Fixture::growingOldSnaps    ? GrowingFill::Part::old
                           : fixture == Fixture::growingBandSnaps ? GrowingFill::Part::band
                                                                  : GrowingFill::Part::none;
        auto *view = new GrowingFill(snaps, *clock);
        s.root = window(view, {120, 120});
        s.change = [view] { view->open(); };
        break;
    }
    case Fixture::unchanged: {
        auto *view = new FlagFill;
        s.root = window(view, {120, 80});
        s.change = [view] { view->setOn(false); };
        break;
    }
    }
    s.moves = s.root->findChild<QWidget *>();
    return s;
}

} // namespace

Q_DECLARE_METATYPE(Fixture)
Q_DECLARE_METATYPE(QHReducedMotion)

// The check itself: it must fail every view that draws a change at once, whatever else animates
// in it, and every view whose curve or reduce-motion form is not the promised one.
class tst_MotionCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void faultsAreCaught_data()
    {
        QTest::addColumn<Fixture>("fixture");
        QTest::addColumn<QHReducedMotion>("promised");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("fault");
        QTest::newRow("flag set without animating") << Fixture::flag << QHReducedMotion::Keep << false << "no curve";
        QTest::newRow("hover tracker whose progress nobody reads")
            << Fixture::trackedFlag << QHReducedMotion::Keep << false << "draws its new state at once";
        QTest::newRow("eased, kept under reduce motion") << Fixture::eased << QHReducedMotion::Keep << true << QString();
        QTest::newRow("eased, promised to fade under reduce motion")
            << Fixture::eased << QHReducedMotion::Fade << false << "under reduce motion";
        QTest::newRow("fades where it should keep")
            << Fixture::easedFading << QHReducedMotion::Keep << false << "under reduce motion";
        QTest::newRow("fades where it should be put in place at once")
            << Fixture::easedFading << QHReducedMotion::Instant << false << "put in place at once";
        QTest::newRow("put in place at once as promised") << Fixture::easedJumping << QHReducedMotion::Instant << true << QString();
        QTest::newRow("another part's fade does not stand for the row's")
            << Fixture::besideAFade << QHReducedMotion::Fade << false << "under reduce motion";
        QTest::newRow("another part's fade does not stand for a part the change brings")
            << Fixture::broughtBesideAFade << QHReducedMotion::Fade << false << "under reduce motion";
        QTest::newRow("a part the change brings kept as promised beside another's fade")
            << Fixture::broughtBesideAFade << QHReducedMotion::Keep << true << QString();
        QTest::newRow("the row's part kept as promised beside another's fade")
            << Fixture::besideAFade << QHReducedMotion::Keep << true << QString();
        QTest::newRow("fades as promised") << Fixture::easedFading << QHReducedMotion::Fade << true << QString();
        QTest::newRow("another curve") << Fixture::easedOtherCurve << QHReducedMotion::Keep << false << "no curve";
        QTest::newRow("a change that shows nothing") << Fixture::unchanged << QHReducedMotion::Keep << false << "draws nothing";
        QTest::newRow("one part snaps while the other animates")
            << Fixture::halfEased << QHReducedMotion::Keep << false << "part of the change is drawn at once";
        QTest::newRow("one part leaves at once from over another that fades")
            << Fixture::halfEasedLeaving << QHReducedMotion::Keep << false << "part of the change is drawn at once";
        QTest::newRow("a view that grows, its old part and its new band easing")
            << Fixture::growing << QHReducedMotion::Keep << true << QString();
        QTest::newRow("a view that grows, its old part snapping while the new band fades")
            << Fixture::growingOldSnaps << QHReducedMotion::Keep << false << "part of the change is drawn at once";
        QTest::newRow("a view that grows, its new band shown at once while the old part eases")
            << Fixture::growingBandSnaps << QHReducedMotion::Keep << false << "part of the change is drawn at once";
    }
    void faultsAreCaught()
    {
        QFETCH(Fixture, fixture);
        QFETCH(QHReducedMotion, promised);
        QFETCH(bool, passes);
        QFETCH(QString, fault);
        const Row row{"fixture", "on", QHMotion::ease150(), "the fill", promised, [fixture] { return scene(fixture); }};
        const QString verdict = check(row);
        QCOMPARE(verdict.isEmpty(), passes);
        QVERIFY2(verdict.contains(fault), qPrintable(verdict));
    }

    // A change promised at once passes a view that draws it at once and fails one that eases it.
    void aChangeMadeAtOnce_data()
    {
        QTest::addColumn<Fixture>("fixture");
        QTest::addColumn<QString>("fault");
        QTest::newRow("set at once") << Fixture::flag << QString();
        QTest::newRow("eased") << Fixture::eased << "animates";
        QTest::newRow("a change that shows nothing") << Fixture::unchanged << "draws nothing";
    }
    void aChangeMadeAtOnce()
    {
        QFETCH(Fixture, fixture);
        QFETCH(QString, fault);
        Row row{"fixture", "on", {}, "the fill", QHReducedMotion::Instant, [fixture] { return scene(fixture); }};
        row.atOnce = true;
        const QString verdict = check(row);
        QCOMPARE(verdict.isEmpty(), fault.isEmpty());
        QVERIFY2(verdict.contains(fault), qPrintable(verdict));
    }

    // A part that the row says may snap is left out, and only that part; so is a part that may
    // still move under reduce motion where the rest is put in place at once.
    void aPartThatMaySnapIsNamed()
    {
        Row jumping{"fixture", "on", QHMotion::ease150(), "the left fill", QHReducedMotion::Instant,
                    [] { return scene(Fixture::jumpingBesideAFade); }};
        QVERIFY(check(jumping).contains(QStringLiteral("not drawn at once under reduce motion")));
        jumping.snaps = {QRect(60, 0, 60, 30)};
        QCOMPARE(check(jumping), QString());
        jumping.snaps = {QRect(60, 0, 60, 20)};
        QVERIFY(check(jumping).contains(QStringLiteral("60x10")));

        Row row{"fixture", "on", QHMotion::ease150(), "the fill", QHReducedMotion::Keep,
                [] { return scene(Fixture::halfEased); }};
        row.snaps = {QRect(40, 5, 15, 20)};
        QCOMPARE(check(row), QString());
        row.snaps = {QRect(40, 5, 15, 10)};
        QVERIFY(check(row).contains(QStringLiteral("15x10")));
    }

    // Without a clock of its own a view settles through static rendering, which ends every
    // animation at its target.
    void settlesAViewOnTheSystemClock()
    {
        auto *view = new QWidget;
        view->setFixedSize(60, 30);
        auto *fill = new QHAnimator(view, 0);
        view->installEventFilter(this);
        m_fill = fill;
        Scene s;
        s.root = window(view, {120, 80});
        s.moves = view;
        s.change = [fill] { fill->animate(1, QHMotion::spring350(), QHReducedMotion::Fade); };
        connect(fill, &QHAnimator::valueChanged, view, qOverload<>(&QWidget::update));
        const Observation seen = observe(s, false);
        QVERIFY(seen.running.contains(QHMotion::spring350()));
        QVERIFY(seen.changed);
        QVERIFY(!seen.drawnAtOnce);
        QCOMPARE(fill->value(), 1.0);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_fill) {
            auto *w = static_cast<QWidget *>(watched);
            QPainter(w).fillRect(w->rect(), mixColors(Qt::white, Qt::black, m_fill->value()));
            return true;
        }
        return false;
    }

private:
    QPointer<QHAnimator> m_fill;
};

QTEST_MAIN(tst_MotionCheck)
#include "tst_MotionCheck.moc"
