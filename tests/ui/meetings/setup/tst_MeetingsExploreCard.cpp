// The explore card's one-time ripple and its button.

#include "core/AppDefaults.h"
#include "motion/MotionCheck.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHButton.h"
#include "ui/meetings/setup/MeetingsExploreCard.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// What a card stands on: its settings, on a clock that moves only when told.
struct CardBase {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("s.conf")), QStringLiteral("Tests")};
    ManualClock clock;
};

// The card's first appearance: the ring comes and goes, invisible as it starts and once over.
const QList<motion_check::Row> &exploreMotion()
{
    using motion_check::Row;
    static const QList<Row> table = [] {
        Row ripple{"explore card", "it first appears", QHMotion::exploreCard(), "the ripple ring around its edge",
                   QHReducedMotion::Instant, [] {
                       auto base = std::make_shared<CardBase>();
                       auto *card = new MeetingsExploreCard(base->defaults, base->clock);
                       card->hide();
                       motion_check::Scene scene;
                       scene.keep = base;
                       scene.clock = &base->clock;
                       scene.root = motion_check::window(card, {320, 360});
                       scene.moves = card;
                       QPointer<MeetingsExploreCard> shown = card;
                       scene.change = [shown] {
                           if (shown)
                               shown->show();
                       };
                       return scene;
                   }};
        ripple.transient = true;
        return QList<Row>{ripple};
    }();
    return table;
}

} // namespace

class tst_MeetingsExploreCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstAppearanceRipplesOnce()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("s.conf")), QStringLiteral("Tests"));
        ManualClock clock;
        {
            MeetingsExploreCard card(defaults, clock);
            card.show();
            // Stored before the ring moves.
            QVERIFY(defaults.value(MeetingsExploreCard::pulsedKey).toBool());
            QVERIFY(card.isRippling());
            clock.advance(2s);
            QTRY_VERIFY(card.pulse() < 0.05); // the second pass starts over
            clock.advance(2s);
            QTRY_VERIFY(!card.isRippling());
        }
        // Every later appearance, after a relaunch too, is still.
        MeetingsExploreCard again(defaults, clock);
        again.show();
        QVERIFY(!again.isRippling());
        QCOMPARE(again.pulse(), 0.0);
    }

    void stillAppearancesLeaveTheRippleForLater_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("reduced motion") << true;
        QTest::newRow("static rendering") << false;
    }
    void stillAppearancesLeaveTheRippleForLater()
    {
        QFETCH(bool, reduceMotion);
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("s.conf")), QStringLiteral("Tests"));
        ManualClock clock;
        QWidget host;
        env::set(&host, reduceMotion ? qhReduceMotion : qhStaticRendering, true);
        auto *card = new MeetingsExploreCard(defaults, clock, &host);
        host.show();
        QVERIFY(!card->isRippling());
        QVERIFY(!defaults.value(MeetingsExploreCard::pulsedKey).toBool());
    }

    void takeALookOncePerPress()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("s.conf")), QStringLiteral("Tests"));
        MeetingsExploreCard card(defaults);
        QSignalSpy looked(&card, &MeetingsExploreCard::lookAround);
        card.show();
        QTest::mouseClick(card.lookButton(), Qt::LeftButton);
        QCOMPARE(looked.count(), 1);
        QTest::mouseClick(card.lookButton(), Qt::LeftButton);
        QCOMPARE(looked.count(), 2);
    }

    void motion_data() { motion_check::addRows(exploreMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(exploreMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_MeetingsExploreCard)
#include "tst_MeetingsExploreCard.moc"
