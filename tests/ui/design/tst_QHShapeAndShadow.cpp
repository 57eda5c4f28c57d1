/*
 * Holds shadow painting, shape paths and a few palette colours to expected results. For the blur
 * and the painting, the same input goes through QHShadows and through a slow, plain model, and the
 * two images must be equal. The model asks QHShadows itself for layers and drops, so it cannot
 * notice wrong drop values; shadowLayers pins a sample of those with literal numbers. The widget
 * tests check that QHShadowBackdrop keeps to its target's place, stacking and visibility. Each
 * _data slot fills the table from which the slot of the same name fetches its arguments, row by
 * row.
 */
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace qh;

namespace {

// The blur done the plain way: three box passes, each along every row and then down every
// column of a full-size buffer, zeros beyond the edges, an integer average per window.
QImage referenceBlur(QImage image, double sigma)
{
    // Picks odd window widths whose repeated averages come near a Gaussian of this sigma: the
    // first m passes use lower, the rest lower + 2. For sigma 3, ideal is sqrt(37) = 6.08, lower
    // goes from 6 to 5 and m is round(1.5) = 2, so the windows are 5, 5 and 7 pixels.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    // An odd window has a middle pixel and reaches equally far to both sides, so the blur does not
    // shift the shape.
    if (lower % 2 == 0)
        --lower;
    // Exact halves do occur: sigmas 1, 3, 4 and 5 all give 1.5. std::round takes them up to 2;
    // rounding them down would give one pass the wider window and change the pixels.
    const double m = std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4));
    const int w = image.width(), h = image.height();
    std::vector<int> alpha(std::size_t(w * h)), scratch(alpha.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha[std::size_t(y * w + x)] = qAlpha(image.pixel(x, y));
    // One routine serves both directions through its strides: step leads to the next pixel of a
    // line, next to the following line. Rows use step 1 and next w, columns step w and next 1.
    const auto box = [](const std::vector<int> &from, std::vector<int> &to, int count, int length, int step,
                        int next, int radius) {
        for (int line = 0; line < count; ++line)
            for (int i = 0; i < length; ++i) {
                int sum = 0;
                // The window is clipped to the line, yet the sum is still divided by the full
                // width below. That is what makes pixels beyond the edge count as zero, so alpha
                // fades towards an edge the shape touches.
                for (int j = std::max(0, i - radius); j <= std::min(length - 1, i + radius); ++j)
                    sum += from[std::size_t(line * next + j * step)];
                // Integer division drops the remainder on every run, so the order and number of
                // runs affect the result. A lone 255 with radius 1 becomes 85, 85, 85; a lone 100
                // becomes 33, 33, 33.
                to[std::size_t(line * next + i * step)] = sum / (2 * radius + 1);
            }
    };
    for (int pass = 0; pass < 3; ++pass) {
        // A width of 5 gives radius 2. A width of 1 gives radius 0, which copies the line
        // unchanged.
        const int radius = ((pass < m ? lower : lower + 2) - 1) / 2;
        // Rows go into scratch and columns come back into alpha, so alpha holds the finished pass
        // when the next one starts. Blurring in place would feed already averaged pixels into
        // later windows.
        box(alpha, scratch, h, w, 1, w, radius);
        box(scratch, alpha, w, h, w, 1, radius);
    }
    // The image came in by value, so writing here leaves the caller's copy as it was.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, alpha[std::size_t(y * w + x)]));
    return image;
}

// QHShadows::paint done the plain way: per layer the mask blurred as above, tinted by filling
// it with the drop's colour, drawn, and the shape filled with the background.
void referencePaint(QPainter &painter, const QPainterPath &shape, QHShadow level, QHAppearance appearance)
{
    const bool dark = isDark(appearance);
    const qreal ratio = painter.device()->devicePixelRatioF();
    for (const QHShadowLayer &layer : QHShadows::layers(level, dark)) {
        const QHShadowDrop d = QHShadows::drop(layer, dark);
        // Room for the blur to fade out around the shape, plus one unit: a radius of 2.5 gives
        // ceil(7.5) + 1 = 9 on each side.
        const double margin = std::ceil(3 * d.radius) + 1;
        const QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
        // The mask is sized in device pixels, while area stays in the painter's logical units.
        QImage mask((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing, true);
            // A point is translated first and scaled second, so the top left of area lands on
            // pixel (0, 0) at any ratio.
            maskPainter.scale(ratio, ratio);
            maskPainter.translate(-area.topLeft());
            maskPainter.fillPath(shape, Qt::black);
        }
        // The mask is in device pixels, so the radius is scaled too: 2.5 at 2x blurs with a sigma
        // of 5.
        mask = referenceBlur(mask, d.radius * ratio);
        // Set only now: from here on the mask is painted on and drawn in logical units, which the
        // tint rectangle and drawImage below rely on.
        mask.setDevicePixelRatio(ratio);
        {
            QPainter tint(&mask);
            // SourceIn keeps the fill only in proportion to the alpha already there, so the
            // blurred mask becomes the drop's colour with both alphas multiplied.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(QRectF(QPointF(0, 0), area.size()), d.color);
        }
        // Only the shadow moves by offsetY; the shape filled afterwards stays in place.
        painter.drawImage(area.topLeft() + QPointF(0, d.offsetY), mask);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Filled once per layer, not once at the end. Antialiased edge pixels are blended each
        // time, so a single fill would give different edges with two layers.
        painter.fillPath(shape, QHColor::background.resolve(appearance));
        painter.restore();
    }
}

// A shadow mask as QHShadows::paint draws one: `shape` in black, antialiased, at `ratio`.
QImage mask(QSize size, const QPainterPath &shape, qreal ratio = 1)
{
    // The size is in device pixels and the shape in logical units, so a caller asking for ratio 2
    // must double the size itself: 76 x 52 becomes 152 x 104.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(ratio, ratio);
    painter.fillPath(shape, Qt::black);
    return image;
}

QImage noise(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, int(random.bounded(256))));
    return image;
}

} // namespace

class TestQHShapeAndShadow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shadowLayers_data()
    {
        // Column names and types must match the QFETCH lines of shadowLayers. The layer column
        // counts from 0, so the row "md light 1" asks for layer 0.
        QTest::addColumn<QHShadow>("level");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("layer");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("offsetY");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QString>("color");
        QTest::newRow("md light 1") << QHShadow::md << false << 0 << 2.5 << 4.0 << 0.08 << "#1A1A1A";
        QTest::newRow("md light 2") << QHShadow::md << false << 1 << 1.0 << 2.0 << 0.08 << "#1A1A1A";
        QTest::newRow("xs dark") << QHShadow::xs << true << 0 << 1.0 << 1.0 << 0.15 << "#000000";
        QTest::newRow("lg dark 2: no negative spread") << QHShadow::lg << true << 1 << 1.5 << 1.0 << 0.3 << "#000000";
        QTest::newRow("sm light 2: at least 0.5") << QHShadow::sm << false << 1 << 0.5 << 1.0 << 0.08 << "#1A1A1A";
    }
    void shadowLayers()
    {
        QFETCH(QHShadow, level);
        QFETCH(bool, dark);
        QFETCH(int, layer);
        QFETCH(double, radius);
        QFETCH(double, offsetY);
        QFETCH(double, opacity);
        QFETCH(QString, color);
        const QHShadowDrop drop = QHShadows::drop(QHShadows::layers(level, dark)[std::size_t(layer)], dark);
        QCOMPARE(drop.radius, radius);
        QCOMPARE(drop.offsetY, offsetY);
        // Alpha is compared with a tolerance because QColor stores it as an integer. The margin is
        // still tight: 0.08 rounded to 8 bits would be 20/255 = 0.0784 and fail.
        QVERIFY(std::abs(drop.color.alphaF() - opacity) < 0.001);
        // name() leaves the alpha out, which is why the opacity has its own check.
        QCOMPARE(drop.color.name().toUpper(), color);
    }

    void blurMatchesPlainBoxPasses_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<double>("sigma");
        // The fractional position puts partly covered pixels along the sides, so the blur gets
        // intermediate alphas and not just 0 and 255.
        const QPainterPath card = QHShapeTokens::roundedRect(QRectF(12.3, 9.6, 50, 31), 8);
        QTest::newRow("card, md") << mask(QSize(76, 52), card) << 2.5;
        QTest::newRow("card, md at 2x") << mask(QSize(152, 104), card, 2) << 5.0;
        // A sigma of 3 mixes windows of 5 and 7 pixels; 0.5 and 1 are the smallest drop at 1x and 2x.
        QTest::newRow("card, mixed windows") << mask(QSize(76, 52), card) << 3.0;
        // Sigma 0.5 gives lower = 1 and m = 3, so all three radii are 0 and the mask must come
        // back unchanged.
        QTest::newRow("card, 0.5: windows of one pixel") << mask(QSize(76, 52), card) << 0.5;
        QTest::newRow("card, 0.5 at 2x") << mask(QSize(152, 104), card, 2) << 1.0;
        QTest::newRow("card, xxl at 2x") << mask(QSize(152, 104), card, 2) << 38.0;
        // Sigma 19 makes windows of 37, 37 and 39 on a 9 x 5 image: each one is clipped at both
        // ends.
        QTest::newRow("window wider than the image") << mask(QSize(9, 5), QHShapeTokens::capsule(QRectF(1, 1, 6, 3))) << 19.0;
        // The shape runs past the left, right and bottom edges, so the zeros beyond the image
        // matter here.
        QTest::newRow("shape over the edges") << mask(QSize(40, 30), QHShapeTokens::roundedRect(QRectF(-5, 20, 60, 30), 6)) << 4.0;
        QTest::newRow("1 pixel") << noise(QSize(1, 1)) << 3.0;
        QTest::newRow("1-pixel column") << noise(QSize(1, 40)) << 4.0;
        QTest::newRow("1-pixel row") << noise(QSize(40, 1)) << 1.5;
        QTest::newRow("every alpha") << noise(QSize(50, 37)) << 3.3;
        QTest::newRow("empty") << mask(QSize(20, 20), QPainterPath()) << 3.0;
    }
    void blurMatchesPlainBoxPasses()
    {
        QFETCH(QImage, image);
        QFETCH(double, sigma);
        // Must come before blurAlpha, which changes image in place.
        const QImage expected = referenceBlur(image, sigma);
        QHShadows::blurAlpha(image, sigma);
        QCOMPARE(image, expected);
    }

    void paintMatchesPlainComposition_data()
    {
        QTest::addColumn<QHShadow>("level");
        QTest::addColumn<QHAppearance>("appearance");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("xl dark") << QHShadow::xl << QHAppearance::dark << qreal(1);
        QTest::newRow("xxl light at 2x") << QHShadow::xxl << QHAppearance::light << qreal(2);
        QTest::newRow("sm light at 2x: a drop of 0.5") << QHShadow::sm << QHAppearance::light << qreal(2);
    }
    void paintMatchesPlainComposition()
    {
        QFETCH(QHShadow, level);
        QFETCH(QHAppearance, appearance);
        QFETCH(qreal, ratio);
        // The fractional position again gives blended edges, where a different order of fills or a
        // different rounding would show.
        const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(70.3, 60.6, 90, 45), 10);
        // Gives each painter a fresh, identical surface. The opaque, tinted ground lets the
        // comparison cover the blending with what lies below, too.
        const auto draw = [&](auto &&paint) {
            QImage image((QSizeF(240, 200) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(QColor(200, 210, 220));
            QPainter painter(&image);
            paint(painter, shape, level, appearance);
            return image;
        };
        QCOMPARE(draw(QHShadows::paint), draw(referencePaint));
    }

    void shadowStandsBehindABackgroundFilledShape()
    {
        QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QHShadows::paint(painter, QHShapeTokens::roundedRect(QRectF(20, 20, 40, 30), 8), QHShadow::xl, QHAppearance::dark);
        painter.end();
        // Inside: the background token, opaque (a transparent surface shows it, not the window).
        QCOMPARE(image.pixelColor(40, 35).name().toUpper(), QStringLiteral("#1A1A1A"));
        QCOMPARE(image.pixelColor(40, 35).alpha(), 255);
        // Below the shape the shadow falls (offset downward); far away nothing.
        QVERIFY(image.pixelColor(40, 53).alpha() > 0);
        // The shape spans y 20 to 50. Row 53 is slightly farther from its edge than row 17, yet
        // must be darker, which only the downward offset explains.
        QVERIFY(image.pixelColor(40, 53).alpha() > image.pixelColor(40, 17).alpha());
        QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
    }

    void backdropFollowsItsTargetAndTakesNoClicks()
    {
        QWidget window;
        window.resize(300, 200);
        auto *target = new QWidget(&window);
        target->setGeometry(60, 50, 120, 80);
        QHShadowBackdrop *backdrop = new QHShadowBackdrop(target, QHShadow::lg, [](const QRectF &rect) {
            return QHShapeTokens::roundedRect(rect, 12);
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Asked for with dark false, so this test expects the light appearance, as does the colour
        // checked below.
        const QMargins reach = QHShadows::extent(QHShadow::lg, false).toMargins();
        QCOMPARE(backdrop->geometry(), target->geometry().marginsAdded(reach));
        // Under the target, never in front of it; clicks in the shadow reach the window.
        QCOMPARE(window.childAt(target->geometry().center()), target);
        // QRect::bottom() is the last row inside, 129 here, so the point lies at y 132, within the
        // shadow's reach but outside the target.
        QCOMPARE(window.childAt(QPoint(target->geometry().center().x(), target->geometry().bottom() + 3)), nullptr);
        target->move(20, 20);
        // No events are processed since the move, so the backdrop has to follow during the move
        // itself.
        QCOMPARE(backdrop->geometry(), target->geometry().marginsAdded(reach));
        // The shape under the (unpainted) target is filled with the background token.
        const QImage image = window.grab().toImage();
        QCOMPARE(image.pixelColor(target->geometry().center()).name().toUpper(), QStringLiteral("#FCFCFB"));
        const QPoint below(target->geometry().center().x(), target->geometry().bottom() + 6);
        // The shadow darkens the window just below the target, not far from it.
        QVERIFY(image.pixelColor(below).lightness() < image.pixelColor(290, 190).lightness());
    }

    // A shadow made for a target that does not show yet (a list kept hidden until it opens, a
    // card built before its parent, a bar its view hides once built) shows only with its
    // target, and never as a window.
    void backdropShowsOnlyWithItsTarget_data()
    {
        QTest::addColumn<bool>("windowShownFirst");
        QTest::addColumn<bool>("parentedLater");
        QTest::addColumn<bool>("hiddenAfterShadow");
        QTest::newRow("hidden in a shown window") << true << false << false;
        QTest::newRow("hidden in a window not shown yet") << false << false << false;
        QTest::newRow("made before its parent") << false << true << false;
        QTest::newRow("hidden after its shadow, window not shown yet") << false << false << true;
    }

    void backdropShowsOnlyWithItsTarget()
    {
        QFETCH(bool, windowShownFirst);
        QFETCH(bool, parentedLater);
        QFETCH(bool, hiddenAfterShadow);
        QWidget window;
        window.resize(300, 200);
        if (windowShownFirst) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        // Without a parent the target would itself be a window, and so has no place yet where a
        // backdrop could stand behind it.
        auto *target = new QWidget(parentedLater ? nullptr : &window);
        target->setGeometry(60, 50, 120, 80);
        // An explicit hide() is what keeps window.show() from showing the target along with its
        // other children.
        if (!hiddenAfterShadow)
            target->hide();
        QPointer<QHShadowBackdrop> backdrop = new QHShadowBackdrop(target, QHShadow::lg, [](const QRectF &rect) {
            return QHShapeTokens::roundedRect(rect, 12);
        });
        if (hiddenAfterShadow)
            target->hide();
        if (parentedLater) {
            QVERIFY(!backdrop->isVisible());
            target->setParent(&window);
            // Read straight after setParent, so the backdrop must change parents together with its
            // target.
            QCOMPARE(backdrop->parentWidget(), &window);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!backdrop->isVisible());
        target->show();
        QVERIFY(backdrop->isVisible());
        QCOMPARE(backdrop->geometry(), target->geometry().marginsAdded(QHShadows::extent(QHShadow::lg, false).toMargins()));
        target->hide();
        QVERIFY(!backdrop->isVisible());
        const auto windows = QApplication::topLevelWidgets();
        // isVisible() alone would not tell a child from a window, so the application's top-level
        // widgets are searched for a visible backdrop.
        QVERIFY(std::none_of(windows.begin(), windows.end(), [](QWidget *w) { return w->isVisible() && qobject_cast<QHShadowBackdrop *>(w); }));
        delete target;
    }

    void continuousCornersStayInsideAndEaseOut()
    {
        const QRectF rect(0, 0, 100, 60);
        const QPainterPath continuous = QHShapeTokens::roundedRect(rect, 10);
        const QPainterPath circular = QHShapeTokens::roundedRect(rect, 10, QHCornerStyle::circular);
        // The curve may not bulge past the rectangle, whatever its corners do.
        QCOMPARE(continuous.boundingRect(), rect);
        QVERIFY(continuous.contains(QPointF(50, 30)));
        // Both round the corner off; the continuous curve leaves the edge 1.53 radii from the
        // corner where the circle leaves it at one radius.
        QVERIFY(!continuous.contains(QPointF(1, 1)));
        QVERIFY(!circular.contains(QPointF(1, 1)));
        // Element 0 is where the path starts, on the top edge just after the top left corner; a
        // path starting elsewhere would break both checks.
        QCOMPARE(continuous.elementAt(0).x, 15.2866483);
        QCOMPARE(circular.elementAt(0).x, 10.0);
        // A radius too large for the rectangle makes a capsule.
        const QPainterPath pill = QHShapeTokens::roundedRect(QRectF(0, 0, 100, 20), 50);
        QVERIFY(!pill.contains(QPointF(1, 1)));
        QVERIFY(pill.contains(QPointF(10, 10)));
        QCOMPARE(QHShapeTokens::capsule(QRectF(0, 0, 100, 20)).boundingRect(), QRectF(0, 0, 100, 20));
        // Per-corner radii: a square corner stays square.
        const QPainterPath modal = QHShapeTokens::roundedRect(rect, QHCornerRadii{0, 24, 16, 16});
        QVERIFY(modal.contains(QPointF(0.5, 0.5)));
        QVERIFY(!modal.contains(QPointF(99.5, 0.5)));
        QCOMPARE(QHShapeTokens::modalCornerRadii.topLeft, 24.0);
    }

    void widgetPalette()
    {
        QCOMPARE(WidgetPalette::charcoal, WidgetPalette::charcoalAlt);
        QCOMPARE(WidgetPalette::greenAlt, QColor(16, 185, 129));
        QCOMPARE(WidgetPalette::grey, QColor(145, 145, 145));
        // The margins leave room for alphas held in steps of 1/255: 1/255 is 0.0039 and 115/255 is
        // 0.4510.
        QVERIFY(std::abs(WidgetPalette::blackTrace.alphaF() - 0.004) < 0.0005);
        QVERIFY(std::abs(WidgetPalette::whiteVeil45.alphaF() - 0.45) < 0.001);
    }
};

// Creates the QApplication the widget tests need. The .moc include has to stay, since the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(TestQHShapeAndShadow)
#include "tst_QHShapeAndShadow.moc"
