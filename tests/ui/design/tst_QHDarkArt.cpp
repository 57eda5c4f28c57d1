/*
 * Checks that the dark artwork's grain is repeatable, scales with the canvas and gives a stable
 * picture. The grain tests inspect the dots as data, without painting, while the last test renders
 * the widget off screen and samples its pixels. Dot count depends on area, but dot positions are
 * fractions of the size.
 */
#include "ui/design/controls/QHDarkArt.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace qh;

class tst_QHDarkArt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void grainCount_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("dots");
        QTest::newRow("empty") << QSizeF(0, 0) << 0;
        QTest::newRow("no height") << QSizeF(320, 0) << 0;
        // One dot per 60 square units, rounded down: 102400 / 60 = 1706.67 gives 1706, and 119 /
        // 60 in the next row gives 1.
        QTest::newRow("320 square") << QSizeF(320, 320) << 1706;
        QTest::newRow("rounded down") << QSizeF(10, 11.9) << 1;
        QTest::newRow("too small for one") << QSizeF(7, 8) << 0;
    }
    void grainCount()
    {
        QFETCH(QSizeF, size);
        QFETCH(int, dots);
        QCOMPARE(QHDarkArt::grain(size).size(), dots);
    }

    void grainRepeatsAndScales()
    {
        const auto a = QHDarkArt::grain(QSizeF(300, 200));
        const auto again = QHDarkArt::grain(QSizeF(300, 200));
        const auto other = QHDarkArt::grain(QSizeF(150, 100));
        QCOMPARE(other.size(), 250);
        bool sameDots = true;
        for (qsizetype i = 0; i < a.size(); ++i)
            sameDots &= a[i].position == again[i].position && a[i].dark == again[i].dark;
        QVERIFY(sameDots);
        // The same sequence of positions as fractions of the size.
        int mixed = 0;
        // The smaller canvas has 250 dots and the larger 1000, so indexing the larger by the same
        // i stays in range.
        for (qsizetype i = 0; i < other.size(); ++i) {
            // Adding 1 to both sides keeps the relative comparison of qFuzzyCompare usable for
            // fractions near zero.
            QVERIFY(qFuzzyCompare(other[i].position.x() / 150 + 1, a[i].position.x() / 300 + 1));
            QVERIFY(qFuzzyCompare(other[i].position.y() / 100 + 1, a[i].position.y() / 200 + 1));
            QCOMPARE(other[i].dark, a[i].dark);
            mixed += other[i].dark;
        }
        QVERIFY(mixed > 50 && mixed < 200); // both kinds of dot
        for (const auto &dot : a)
            QVERIFY(dot.position.x() >= 0 && dot.position.x() < 300 && dot.position.y() >= 0 && dot.position.y() < 200);
    }

    void paints()
    {
        QImage untouched(40, 40, QImage::Format_ARGB32_Premultiplied);
        untouched.fill(Qt::transparent);
        QImage image = untouched;
        {
            // The inner scope ends the painter before the image is compared. Painting detaches the
            // image from the copy it shares with untouched, which stays blank.
            QPainter painter(&image);
            QHDarkArt::paint(painter, QSizeF(0, 0));
        }
        QCOMPARE(image, untouched); // a zero-sized canvas draws nothing
        QHDarkArt art;
        art.resize(320, 200);
        const QImage first = art.grab().toImage();
        QCOMPARE(art.grab().toImage(), first); // the grain is the same on every draw
        // Dark and warm everywhere; the top-left glow is bluer than the bottom right.
        const QColor topLeft = first.pixelColor(38, 10);
        // The last pixel of the 320 by 200 canvas when grabbed at a device pixel ratio of 1.
        const QColor bottomRight = first.pixelColor(319, 199);
        QVERIFY(topLeft.lightness() < 90 && bottomRight.lightness() < 60);
        QVERIFY(topLeft.blue() > topLeft.red());
        QVERIFY(bottomRight.red() >= bottomRight.blue());
        QVERIFY(QAccessible::queryAccessibleInterface(&art)->state().invisible);
    }
};

// Grabbing a widget needs a QApplication, which this macro creates before the tests run.
QTEST_MAIN(tst_QHDarkArt)
#include "tst_QHDarkArt.moc"
