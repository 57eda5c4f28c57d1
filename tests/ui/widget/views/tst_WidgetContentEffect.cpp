/*
 * Checks the widget's content effect in two ways: over time, as a fade run drives its opacity, and
 * as still pictures with chosen scale, grey and opacity. The motion rows each build a fresh scene,
 * and the motion checker starts the fade through the scene's change callback. The greyscale rows
 * call the pixel function directly on a small image, while the last test grabs a host widget and
 * reads single pixels from the result.
 */
#include "core/Clock.h"
#include "motion/MotionCheck.h"
#include "ui/widget/views/WidgetContentEffect.h"
#include "ui/widget/views/WidgetShapes.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

using namespace qh;

namespace {

// A square painted one colour all over.
class Swatch : public QWidget {
public:
    explicit Swatch(QColor colour, QWidget *parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// A swatch drawn through the widget's content effect, whose opacity a fade run drives from
// `from`; the change runs the fade to the other end. The run keeps its clock: the widget's
// fades change no place, so reduce motion keeps them.
motion_check::Scene fadingSwatch(double from, const WidgetMotionValue &motion)
{
    auto *swatch = new Swatch(QColor(255, 212, 103), nullptr);
    swatch->setFixedSize(60, 60);
    auto *effect = new WidgetContentEffect(swatch);
    effect->setOpacity(from);
    swatch->setGraphicsEffect(effect);
    auto *fade = new WidgetFadeRun(swatch, SystemClock::monotonic());
    // The factor 1 - 2 * from is 1 for a start of 0 and -1 for a start of 1, so one formula serves
    // both directions: from 1, an eased value of 0.25 gives 0.75. The swatch is the connection's
    // context, so the slot goes with the widget that owns the effect.
    QObject::connect(fade, &WidgetFadeRun::progressed, swatch,
                     [effect, from](double eased) { effect->setOpacity(from + (1 - 2 * from) * eased); });
    motion_check::Scene scene;
    scene.root = motion_check::window(swatch, {120, 120});
    // Read only after window() has run, since the swatch is created without a parent.
    scene.moves = swatch->parentWidget();
    QPointer<WidgetFadeRun> run = fade;
    // The motion is captured by value because the argument may be a temporary that is gone when
    // the change runs. The QPointer turns a late call into a no-op once the run is destroyed.
    scene.change = [run, motion] {
        if (run)
            run->start(motion);
    };
    return scene;
}

const QList<motion_check::Row> &fadeRunMotion()
{
    using motion_check::Row;
    // Static, so the returned reference stays valid and a row index means the same row in
    // motion_data() and motion().
    static const QList<Row> table{
        {"widget fade run", "a notice enters", QHAnimation::linear(0.15), "the content, fading in", QHReducedMotion::Keep,
         [] { return fadingSwatch(0, WidgetMotion::shortFadeOut()); }},
        {"widget fade run", "a card leaves", QHAnimation::linear(0.22), "the content, fading out", QHReducedMotion::Keep,
         [] { return fadingSwatch(1, WidgetMotion::fadeOut()); }},
    };
    return table;
}

} // namespace

class tst_WidgetContentEffect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motion_data() { motion_check::addRows(fadeRunMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(fadeRunMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Each pixel moves toward its luminance by the amount; alpha stays, and the premultiplied
    // channels never exceed it.
    void greyscale_data()
    {
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("none") << qRgba(255, 0, 0, 255) << 0.0 << qRgba(255, 0, 0, 255);
        QTest::newRow("red, full") << qRgba(255, 0, 0, 255) << 1.0 << qRgba(53, 53, 53, 255);
        QTest::newRow("green, full") << qRgba(0, 255, 0, 255) << 1.0 << qRgba(182, 182, 182, 255);
        // Halfway from 255 to 53 is 154, and halfway from 0 to 53 is about 26.
        QTest::newRow("red, half") << qRgba(255, 0, 0, 255) << 0.5 << qRgba(154, 26, 26, 255);
        QTest::newRow("white stays") << qRgba(255, 255, 255, 255) << 1.0 << qRgba(255, 255, 255, 255);
        // The pixel is already premultiplied: 128 of red at alpha 128 is full red at half cover,
        // so its grey is about half of 53.
        QTest::newRow("half alpha") << qRgba(128, 0, 0, 128) << 1.0 << qRgba(26, 26, 26, 128);
        QTest::newRow("clear stays") << qRgba(0, 0, 0, 0) << 1.0 << qRgba(0, 0, 0, 0);
        // Unclamped, an amount of 3 would push red to 255 - 3 × 202, far below zero.
        QTest::newRow("beyond 1 clamps") << qRgba(255, 0, 0, 255) << 3.0 << qRgba(53, 53, 53, 255);
    }
    void greyscale()
    {
        QFETCH(QRgb, pixel);
        QFETCH(double, amount);
        QFETCH(QRgb, expected);
        QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
        image.setPixel(0, 0, pixel);
        image.setPixel(1, 0, pixel);
        widgetGreyscale(image, amount);
        // The second pixel is read, so a loop that stops after the first one fails. Reading the
        // scan line gives the stored premultiplied values.
        const QRgb got = reinterpret_cast<const QRgb *>(image.constScanLine(0))[1];
        QCOMPARE(qAlpha(got), qAlpha(expected));
        for (int c : {qRed(got) - qRed(expected), qGreen(got) - qGreen(expected), qBlue(got) - qBlue(expected)})
            QVERIFY2(std::abs(c) <= 1, qPrintable(QStringLiteral("%1,%2,%3").arg(qRed(got)).arg(qGreen(got)).arg(qBlue(got))));
        // The tolerance of 1 above could let a channel round past its alpha, so that bound is
        // checked on its own.
        QVERIFY(qRed(got) <= qAlpha(got) && qGreen(got) <= qAlpha(got) && qBlue(got) <= qAlpha(got));
    }

    // Drawn through the effect, a view shrinks about its centre, turns grey and fades; at scale 1
    // without grey it is a plain opacity effect.
    void drawsScaledGreyAndFaded()
    {
        QWidget host;
        host.setAttribute(Qt::WA_TranslucentBackground);
        host.resize(60, 60);
        auto *swatch = new Swatch(QColor(255, 0, 0), &host);
        swatch->setGeometry(10, 10, 40, 40);
        auto *effect = new WidgetContentEffect(swatch);
        swatch->setGraphicsEffect(effect);

        // Each call grabs the host afresh, so it sees the latest effect settings. The conversion
        // to ARGB32 undoes the premultiplication, so colour channels read at full strength even
        // when the view is half faded.
        const auto pixel = [&host](int x, int y) { return host.grab().toImage().convertToFormat(QImage::Format_ARGB32).pixel(x, y); };
        QCOMPARE(pixel(12, 12), qRgb(255, 0, 0));

        effect->setScale(0.5);
        QCOMPARE(qAlpha(pixel(12, 12)), 0);     // the corner pulled in
        QCOMPARE(pixel(30, 30), qRgb(255, 0, 0)); // the centre stays
        QCOMPARE(qAlpha(pixel(22, 30)), 255);     // 0.5 × 40 wide about x = 30

        effect->setGreyscale(1);
        effect->setOpacity(0.5);
        const QRgb grey = pixel(30, 30);
        QVERIFY(std::abs(qAlpha(grey) - 128) <= 1);
        // Dividing by an alpha near 128 roughly doubles any rounding error, hence a tolerance of
        // 2.
        QVERIFY(std::abs(qRed(grey) - qGreen(grey)) <= 2);
        QVERIFY(qRed(grey) < 128);

        effect->setScale(1);
        effect->setGreyscale(0);
        // Opacity is still 0.5 here: red returns to 255 because colour is read unpremultiplied,
        // and only alpha shows the fade.
        QCOMPARE(qRed(pixel(12, 12)), 255);
        QVERIFY(std::abs(qAlpha(pixel(12, 12)) - 128) <= 1);
    }
};

QTEST_MAIN(tst_WidgetContentEffect)
#include "tst_WidgetContentEffect.moc"
