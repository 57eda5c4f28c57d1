/*
 * Compares two labels with the same text, one with contents margins and one without, so the
 * expected values come from the bare label and not from fixed font metrics. Each data row supplies
 * one set of margins. Size hints and wrapped height are compared first, then both labels are
 * resized, painted to images and compared by where their ink lies.
 */
#include "ui/main/pagekit/PageText.h"

#include <QImage>
#include <QTest>

using namespace qh;

// The leftmost and rightmost columns and the top and bottom rows that carry any ink.
static QRect inkBounds(const QImage &image)
{
    // Starts as a null rectangle, which a union ignores, so an image without ink returns an empty
    // one.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

class PageTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A caller's padding on the text (the meeting page's save failure keeps 8 at each side) is
    // kept: measured into its height and width, and drawn inside it.
    void theTextStandsInsideItsMargins_data()
    {
        QTest::addColumn<QMargins>("margins");
        QTest::newRow("none") << QMargins();
        QTest::newRow("sides") << QMargins(8, 0, 8, 0);
        QTest::newRow("above and below") << QMargins(0, 16, 0, 24);
    }
    void theTextStandsInsideItsMargins()
    {
        QFETCH(QMargins, margins);
        PageText bare(QStringLiteral("Couldn’t save changes to this meeting"), QHTextStyle::body, QHColor::foreground);
        PageText padded(bare.text(), QHTextStyle::body, QHColor::foreground);
        padded.setContentsMargins(margins);
        const int width = 120;
        // The bare label gets only the width left between the margins, so both wrap alike: 120 - 8
        // - 8 = 104 for "sides".
        const int inner = width - margins.left() - margins.right();
        QCOMPARE(padded.heightForWidth(width), bare.heightForWidth(inner) + margins.top() + margins.bottom());
        QCOMPARE(padded.sizeHint(), bare.sizeHint().grownBy(margins));
        QCOMPARE(padded.minimumSizeHint().height(), bare.minimumSizeHint().height() + margins.top() + margins.bottom());

        padded.resize(width, padded.heightForWidth(width));
        bare.resize(inner, bare.heightForWidth(inner));
        QCOMPARE(padded.visibleLines(), bare.visibleLines());
        QImage drawn(padded.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // Leaving out DrawWindowBackground keeps the untouched pixels transparent; a painted
        // background would count as ink.
        padded.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage alone(bare.size(), QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::transparent);
        bare.render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect ink = inkBounds(drawn);
        // Without this, two blank images would match in the "none" row.
        QVERIFY(!ink.isEmpty());
        QCOMPARE(ink, inkBounds(alone).translated(margins.left(), margins.top()));
    }
};

QTEST_MAIN(PageTextTest)
#include "tst_PageText.moc"
