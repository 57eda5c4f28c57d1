// The explore card's one-time ripple and its button.

#include "core/AppDefaults.h"
#include "motion/MotionCheck.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/setup/MeetingsExploreCard.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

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

    // The ring keeps the card's own corner (radius 12) as it grows out: drawn on a corner that
    // grew with it, the ring left the band just outside the card's corner bare.
    void theRingKeepsTheCardsCorner()
    {
        CardBase base;
        MeetingsExploreCard card(base.defaults, base.clock);
        card.resize(260, 300);
        card.show();
        base.clock.advance(1200ms);
        QTRY_VERIFY(card.pulse() > 0.3 && card.pulse() < 0.8);
        const double pulse = card.pulse();
        const double grow = 4 * pulse;
        const QRectF edge = QRectF(card.rect()).adjusted(8.5, 8.5, -8.5, -8.5);
        const QRectF grown = edge.adjusted(-grow, -grow, grow, grow);
        QPainterPathStroker pen;
        pen.setWidth(8 * pulse);
        const QPainterPath ring = pen.createStroke(QHShapeTokens::roundedRect(grown, 12));
        const QPainterPath widened = pen.createStroke(QHShapeTokens::roundedRect(grown, 12 + grow));
        const QPainterPath inside = QHShapeTokens::roundedRect(edge, 12);
        // Drawn four times over, so the sliver between the two corners spans whole pixels.
        constexpr int scale = 4;
        QImage drawn(card.size() * scale, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            painter.scale(scale, scale);
            card.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        // A pixel on the corner's diagonal that the card's ring covers and a widened corner
        // misses (the ring runs just outside the card there).
        std::optional<QPoint> probe;
        for (double t = 0; t < 8 && !probe; t += 0.02) {
            const QPoint pixel(int(std::floor((grown.left() + t) * scale)), int(std::floor((grown.top() + t) * scale)));
            const auto clear = [&](double dx, double dy) {
                const QPointF at((pixel.x() + dx) / scale, (pixel.y() + dy) / scale);
                return ring.contains(at) && !widened.contains(at) && !inside.contains(at);
            };
            if (clear(0, 0) && clear(1, 0) && clear(0, 1) && clear(1, 1))
                probe = pixel;
        }
        QVERIFY(probe);
        QVERIFY2(qAlpha(drawn.pixel(*probe)) > 40, qPrintable(QString::number(qAlpha(drawn.pixel(*probe)))));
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
