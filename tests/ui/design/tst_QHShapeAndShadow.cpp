#include "ui/design/QHShadow.h"
#include "ui/design/QHShapeTokens.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace qh;

class TestQHShapeAndShadow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shadowLayers_data()
    {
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
        QVERIFY(std::abs(drop.color.alphaF() - opacity) < 0.001);
        QCOMPARE(drop.color.name().toUpper(), color);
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
        const QMargins reach = QHShadows::extent(QHShadow::lg, false).toMargins();
        QCOMPARE(backdrop->geometry(), target->geometry().marginsAdded(reach));
        // Under the target, never in front of it; clicks in the shadow reach the window.
        QCOMPARE(window.childAt(target->geometry().center()), target);
        QCOMPARE(window.childAt(QPoint(target->geometry().center().x(), target->geometry().bottom() + 3)), nullptr);
        target->move(20, 20);
        QCOMPARE(backdrop->geometry(), target->geometry().marginsAdded(reach));
        // The shape under the (unpainted) target is filled with the background token.
        const QImage image = window.grab().toImage();
        QCOMPARE(image.pixelColor(target->geometry().center()).name().toUpper(), QStringLiteral("#FCFCFB"));
        const QPoint below(target->geometry().center().x(), target->geometry().bottom() + 6);
        // The shadow darkens the window just below the target, not far from it.
        QVERIFY(image.pixelColor(below).lightness() < image.pixelColor(290, 190).lightness());
    }

    void continuousCornersStayInsideAndEaseOut()
    {
        const QRectF rect(0, 0, 100, 60);
        const QPainterPath continuous = QHShapeTokens::roundedRect(rect, 10);
        const QPainterPath circular = QHShapeTokens::roundedRect(rect, 10, QHCornerStyle::circular);
        QCOMPARE(continuous.boundingRect(), rect);
        QVERIFY(continuous.contains(QPointF(50, 30)));
        // Both round the corner off; the continuous curve leaves the edge 1.53 radii from the
        // corner where the circle leaves it at one radius.
        QVERIFY(!continuous.contains(QPointF(1, 1)));
        QVERIFY(!circular.contains(QPointF(1, 1)));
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
        QVERIFY(std::abs(WidgetPalette::blackTrace.alphaF() - 0.004) < 0.0005);
        QVERIFY(std::abs(WidgetPalette::whiteVeil45.alphaF() - 0.45) < 0.001);
    }
};

QTEST_MAIN(TestQHShapeAndShadow)
#include "tst_QHShapeAndShadow.moc"
