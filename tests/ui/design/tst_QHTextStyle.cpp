/*
 * Checks how text styles place letters in a fixed line height and how the layout breaks, draws and
 * shortens text. The shift formula is tested first on plain numbers, then each token is held to
 * that formula with the metrics of its own font. The layout tests build on this: the drawing test
 * predicts where ink starts from the same shift. The slots share only the constant style tokens
 * and can run in any order.
 */
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace qh;

class TestQHTextStyle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shiftFromMetrics_data()
    {
        QTest::addColumn<double>("ascent");
        QTest::addColumn<double>("descent");
        QTest::addColumn<double>("leading");
        QTest::addColumn<double>("lineHeight");
        QTest::addColumn<double>("shift");
        // natural 18.2, extra 1.8, d = 3.6 * 1.8 / 18.2 = 0.356..., shift 0.9 - 0.356 = 0.54
        QTest::newRow("worked example") << 14.0 << 3.6 << 0.6 << 20.0 << 0.54;
        // Natural height is 14 + 3.6 + 0.6 = 18.2, so there is no extra space to share out and the
        // shift is zero.
        QTest::newRow("line height equals natural") << 14.0 << 3.6 << 0.6 << 18.2 << 0.0;
        // Below the natural height nothing is taken off for the descent: extra / 2.
        QTest::newRow("tighter than natural") << 14.0 << 4.0 << 0.0 << 16.0 << -1.0;
        // 0.125 rounds half away from zero to 0.13 (not to the even 0.12).
        QTest::newRow("rounding") << 10.0 << 0.0 << 0.0 << 10.25 << 0.13;
    }
    void shiftFromMetrics()
    {
        QFETCH(double, ascent);
        QFETCH(double, descent);
        QFETCH(double, leading);
        QFETCH(double, lineHeight);
        QFETCH(double, shift);
        // QCOMPARE allows doubles only a tiny relative difference, so shiftFor itself must round
        // to two decimals: the worked example is about 0.544 before rounding.
        QCOMPARE(QHTextStyle::shiftFor(ascent, descent, leading, lineHeight), shift);
    }

    void tokenShiftsComeFromTheirFace()
    {
        for (const QHTextStyle::Token &token : QHTextStyle::allTokens()) {
            const QHTextStyle &style = *token.style;
            // Without a line height there is no box to place the letters in, and the optional
            // dereferenced further down would be empty.
            if (!style.lineHeight) {
                QCOMPARE(style.textShift(), 0.0);
                continue;
            }
            const QFontMetricsF metrics(style.spec.font());
            QCOMPARE(style.textShift(), QHTextStyle::shiftFor(metrics.ascent(), metrics.descent(), metrics.leading(),
                                                              *style.lineHeight));
        }
        // body: Figtree 15 in a 20 line; the letters sit below the top of the box, inside it.
        QVERIFY(QHTextStyle::body.textShift() > 0);
        QVERIFY(QHTextStyle::body.textShift() < 5);
    }

    void tokensAreTheTable()
    {
        QCOMPARE(QHTextStyle::eyebrow.tracking, 0.9);
        QVERIFY(QHTextStyle::eyebrow.uppercase);
        QCOMPARE(QHTextStyle::eyebrow.font().capitalization(), QFont::AllUppercase);
        QCOMPARE(QHTextStyle::body.font().capitalization(), QFont::MixedCase);
        QCOMPARE(QHTextStyle::serifDisplay.tracking, -1.92);
        // Qt keeps letter spacing in 1/64 pixel steps.
        QVERIFY(std::abs(QHTextStyle::serifDisplay.font().letterSpacing() - -1.92) <= 1.0 / 64);
        QCOMPARE(QHTextStyle::scratchpadAnswer.lineHeight, std::optional<double>(19.5));
        QCOMPARE(QHTextStyle::meetingClock.spec.features, QStringList{QStringLiteral("tnum")});
        QCOMPARE(QHTextStyle::countBadgeLabel.lineHeight, std::nullopt);
        // Spec sizes are pixels: never a point size read at the screen's DPI.
        QCOMPARE(QHTextStyle::pageTitle.font().pixelSize(), 24);
    }

    void stylesDifferingOnlyInTrackingOrCaseAreDistinct()
    {
        // Work on copies, each changed in one member, so a failure points to the member that
        // equality ignores.
        QHTextStyle tracked = QHTextStyle::caption;
        tracked.tracking = 0.5;
        QHTextStyle upper = QHTextStyle::caption;
        upper.uppercase = true;
        QVERIFY(tracked != QHTextStyle::caption);
        QVERIFY(upper != QHTextStyle::caption);
        // Unequal values may share a hash, so one differing hash is enough; this fails only when
        // both equal the hash of caption.
        QVERIFY(qHash(tracked) != qHash(QHTextStyle::caption) || qHash(upper) != qHash(QHTextStyle::caption));
    }

    void layoutUsesExactLineBoxes()
    {
        const QHTextLayout layout(QStringLiteral("one\ntwo\nthree"), QHTextStyle::body);
        QCOMPARE(layout.size(400).height(), 60.0);
        const QHTextLayout wrapped(QStringLiteral("a few words that wrap"), QHTextStyle::body);
        const double oneLine = wrapped.idealWidth();
        // Half the unwrapped width forces at least one break, hence two 20 pixel lines; breaking
        // at words may need more, so 40 is a lower bound.
        QCOMPARE(wrapped.size(oneLine / 2).height() >= 40.0, true);

        // The letters are drawn text-shift pixels below the top of their box.
        QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which the alpha scan below would take for ink.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QHTextLayout(QStringLiteral("H"), QHTextStyle::body).draw(painter, QPointF(0, 0), 100, Qt::black);
        painter.end();
        int top = -1;
        // The break leaves only the inner loop; the test on top ends the outer one at the first
        // inked row. If nothing is drawn, top stays -1 and the final check fails.
        for (int y = 0; y < image.height() && top < 0; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 128) {
                    top = y;
                    break;
                }
            }
        }
        const QFontMetricsF metrics(QHTextStyle::body.font());
        // The baseline lies at shift plus ascent, and a flat-topped H rises one cap height above
        // it.
        const double expectedTop = QHTextStyle::body.textShift() + metrics.ascent() - metrics.capHeight();
        QVERIFY2(std::abs(top - expectedTop) <= 1.0, qPrintable(QStringLiteral("top %1, expected %2").arg(top).arg(expectedTop)));
    }

    // Text that has more lines than room keeps the lines that fit, the last ending in an
    // ellipsis; text that fits is left as it is.
    void tooLongTextEndsInAnEllipsis()
    {
        const QString text = QStringLiteral("Muted microphones and uncertain call endings keep your notes recording until the call ends.");
        const QHTextLayout layout(text, QHTextStyle::body);
        const double width = layout.idealWidth() / 3;
        const QStringList all = layout.lines(width);
        QVERIFY(all.size() >= 3);
        // A limit equal to the number of lines must not shorten anything.
        QCOMPARE(layout.lines(width, int(all.size())), all);
        const QStringList two = layout.lines(width, 2);
        QCOMPARE(two.size(), 2);
        QCOMPARE(two.first(), all.first());
        QVERIFY2(two.last().endsWith(QChar(0x2026)), qPrintable(two.last()));
        // The ellipsis has to fit within the width too, not hang over its edge.
        QVERIFY(QFontMetricsF(QHTextStyle::body.font()).horizontalAdvance(two.last()) <= width + 0.5);
    }
};

QTEST_MAIN(TestQHTextStyle)
#include "tst_QHTextStyle.moc"
