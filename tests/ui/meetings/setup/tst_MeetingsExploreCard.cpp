// The explore card's one-time ripple and its button.

#include "core/AppDefaults.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHButton.h"
#include "ui/meetings/setup/MeetingsExploreCard.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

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
};

QTEST_MAIN(tst_MeetingsExploreCard)
#include "tst_MeetingsExploreCard.moc"
