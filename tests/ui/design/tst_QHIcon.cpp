#include "ui/design/tokens/QHIcon.h"

#include "ui/design/controls/QHLabel.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace qh;

namespace {

// Renders with four device pixels per pixel, so samples fall well inside a 1.5-pixel line.
QImage render(const std::function<void(QPainter &)> &draw, QSize size = QSize(24, 24))
{
    QImage image(size * 4, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(4);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    return image;
}

int alphaAt(const QImage &image, QPointF point)
{
    return qAlpha(image.pixel(int(point.x() * 4), int(point.y() * 4)));
}

QList<QPainterPath::ElementType> types(const QPainterPath &path)
{
    QList<QPainterPath::ElementType> list;
    for (int i = 0; i < path.elementCount(); ++i)
        list.append(path.elementAt(i).type);
    return list;
}

} // namespace

class TestQHIcon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parserEdgeCases_data()
    {
        using E = QPainterPath::ElementType;
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QPainterPath::ElementType>>("elements");
        QTest::addColumn<QPointF>("end");
        QTest::newRow("check") << "M 20 6 L 9 17 L 4 12" << QList<E>{E::MoveToElement, E::LineToElement, E::LineToElement}
                               << QPointF(4, 12);
        // A line with four numbers adds nothing; the commands around it still draw.
        QTest::newRow("wrong count") << "M 1 1 L 2 2 3 3 L 5 5" << QList<E>{E::MoveToElement, E::LineToElement} << QPointF(5, 5);
        QTest::newRow("extra spaces") << "  M  1 2   L 3 4 " << QList<E>{E::MoveToElement, E::LineToElement} << QPointF(3, 4);
        QTest::newRow("only the first character counts") << "Move 1 2 Line 3 4"
                                                         << QList<E>{E::MoveToElement, E::LineToElement} << QPointF(3, 4);
        QTest::newRow("unknown command drops its numbers") << "M 1 2 X 7 7 L 3 4"
                                                           << QList<E>{E::MoveToElement, E::LineToElement} << QPointF(3, 4);
        QTest::newRow("quadratic") << "M 0 0 Q 1 1 2 0"
                                   << QList<E>{E::MoveToElement, E::CurveToElement, E::CurveToDataElement, E::CurveToDataElement}
                                   << QPointF(2, 0);
        QTest::newRow("cubic and close") << "M 0 0 C 1 1 2 1 3 0 Z"
                                         << QList<E>{E::MoveToElement, E::CurveToElement, E::CurveToDataElement,
                                                     E::CurveToDataElement, E::LineToElement}
                                         << QPointF(0, 0);
        QTest::newRow("numbers after Z are dropped") << "M 0 0 L 1 0 L 1 1 Z 5 5"
                                                     << QList<E>{E::MoveToElement, E::LineToElement, E::LineToElement,
                                                                 E::LineToElement}
                                                     << QPointF(0, 0);
        QTest::newRow("decimals") << "M .5 1.25 L 23.999 0.001" << QList<E>{E::MoveToElement, E::LineToElement}
                                  << QPointF(23.999, 0.001);
        QTest::newRow("empty") << "" << QList<E>{} << QPointF();
        QTest::newRow("signed and exponent numbers still read") << "M -1 +2 L 1e1 3"
                                                                << QList<E>{E::MoveToElement, E::LineToElement} << QPointF(10, 3);
        QTest::newRow("a lone point is a command") << "M 1 1 . 5 L 2 2"
                                                   << QList<E>{E::MoveToElement, E::LineToElement} << QPointF(2, 2);
        QTest::newRow("trailing command without numbers") << "M 1 1 L 2 2 L"
                                                          << QList<E>{E::MoveToElement, E::LineToElement} << QPointF(2, 2);
    }
    void parserEdgeCases()
    {
        QFETCH(QString, text);
        QFETCH(QList<QPainterPath::ElementType>, elements);
        QFETCH(QPointF, end);
        const QPainterPath path = QHIconGlyph::parsePath(text);
        QCOMPARE(types(path), elements);
        if (!elements.isEmpty())
            QCOMPARE(path.currentPosition(), end);
    }

    void everyGlyphLiesInsideTheBox()
    {
        QCOMPARE(QHIcon::allNames().size(), std::size_t(197));
        QCOMPARE(QHIconGlyph::table().size(), std::size_t(197));
        const QRectF box(0, 0, 24, 24);
        for (const QHIconName name : QHIcon::allNames()) {
            const QHIconGlyph &glyph = QHIconGlyph::of(name);
            const QString label = QHIcon::codeName(name);
            QVERIFY2(!glyph.stroke.isEmpty() || !glyph.fill.isEmpty(), qPrintable(label));
            for (const QPainterPath *path : {&glyph.stroke, &glyph.fill}) {
                for (int i = 0; i < path->elementCount(); ++i) {
                    const QPointF point = path->elementAt(i);
                    QVERIFY2(box.contains(point), qPrintable(label));
                }
            }
            const bool material = label.startsWith(QStringLiteral("ms"));
            QCOMPARE(glyph.stroke.isEmpty(), material);
            const bool hasFill = material || name == QHIconName::disc2 || name == QHIconName::palette;
            QVERIFY2(glyph.fill.isEmpty() != hasFill, qPrintable(label));
        }
    }

    void identifiers()
    {
        QCOMPARE(QHIcon::fromIdentifier(u"lucide:x"), std::optional<QHIconName>(QHIconName::x));
        QCOMPARE(QHIcon::fromIdentifier(u"lucide:nothing-like-this"), std::nullopt);
        QCOMPARE(QHIcon::identifier(QHIconName::aLargeSmall), QStringLiteral("lucide:a-large-small"));
        QCOMPARE(QHIcon::identifier(QHIconName::building2), QStringLiteral("lucide:building-2"));
        QCOMPARE(QHIcon::identifier(QHIconName::circleQuestionMark), QStringLiteral("lucide:circle-question-mark"));
        QCOMPARE(QHIcon::identifier(QHIconName::msMic), QStringLiteral("material:mic/materialsymbolsoutlined/fill1"));
        for (const QHIconName name : QHIcon::allNames())
            QCOMPARE(QHIcon::fromIdentifier(QHIcon::identifier(name)), std::optional<QHIconName>(name));
    }

    void circleIsFourQuarterCurves()
    {
        const QPainterPath &circle = QHIconGlyph::of(QHIconName::circle).stroke;
        // A move and four curves of three elements each; Z adds nothing, the last curve ends at the start.
        QCOMPARE(circle.elementCount(), 1 + 4 * 3);
        QCOMPARE(circle.currentPosition(), QPointF(22, 12));
        // The first control point lies 5.523 from the quadrant point (22, 12).
        QCOMPARE(circle.elementAt(1).x, 22.0);
        QVERIFY(circle.elementAt(1).y == 17.523); // read exactly as the decimal it is written as
        QCOMPARE(QHIconGlyph::of(QHIconName::x).stroke, QHIconGlyph::parsePath(u"M 18 6 L 6 18 M 6 6 L 18 18"));
    }

    void checkPaintsThroughItsPoints()
    {
        const QImage image = render([](QPainter &painter) {
            QHIcon::paint(painter, QRectF(0, 0, 24, 24), QHIconName::check, Qt::black, {.size = 24, .stroke = 1.5});
        });
        for (const QPointF point : {QPointF(20, 6), QPointF(9, 17), QPointF(4, 12), QPointF(14.5, 11.5)})
            QVERIFY2(alphaAt(image, point) > 200, qPrintable(QStringLiteral("%1,%2").arg(point.x()).arg(point.y())));
        // A 1.5 line: 1 pixel off the line is clear, while round caps reach 0.7 past the ends.
        QCOMPARE(alphaAt(image, QPointF(9, 18)), 0);
        QVERIFY(alphaAt(image, QPointF(20.5, 5.5)) > 0);
        QCOMPARE(alphaAt(image, QPointF(21, 5)), 0);
    }

    void sizeStrokeAndShiftComeFromAround()
    {
        // No size of its own: the surrounding 16 and stroke 2 (16 * 2 / 24 wide), centred in the frame.
        const QImage plain = render([](QPainter &painter) {
            QHIcon::paint(painter, QRectF(0, 0, 24, 24), QHIconName::minus, Qt::black);
        });
        // minus is M 5 12 L 19 12: scaled 16/24 into the square at (4, 4).
        QVERIFY(alphaAt(plain, QPointF(4 + 5 * 16.0 / 24, 12)) > 0);
        QVERIFY(alphaAt(plain, QPointF(12, 12 + 0.6)) > 128);
        QCOMPARE(alphaAt(plain, QPointF(12, 12 + 0.75)), 0);
        QCOMPARE(alphaAt(plain, QPointF(3.5, 12)), 0);

        // Inside text shifted by 2 the icon is drawn 2 higher.
        const QImage shifted = render([](QPainter &painter) {
            QHIcon::paint(painter, QRectF(0, 0, 24, 24), QHIconName::minus, Qt::black, {}, 16, 2, 2);
        });
        QVERIFY(alphaAt(shifted, QPointF(12, 10)) > 128);
        QCOMPARE(alphaAt(shifted, QPointF(12, 12 + 0.25)), 0);

        // A Material glyph has no outline: filled or not it looks the same.
        const auto material = [](bool filled) {
            return render([filled](QPainter &painter) {
                QHIcon::paint(painter, QRectF(0, 0, 24, 24), QHIconName::msTune, Qt::black, {.size = 24, .stroke = std::nullopt, .filled = filled});
            });
        };
        QCOMPARE(material(true), material(false));
    }

    // A label's icon stands centred in the title's line box: its frame is not moved with the
    // title's letters, so it has no text shift to undo.
    void labelIconStaysCentredBesideShiftedText()
    {
        const QHTextStyle &style = QHTextStyle::caption;
        QVERIFY(style.textShift() > 0.5); // enough to see
        QHLabel label(QStringLiteral("Allowed"), QHIconName::square, style, QHColor::foreground);
        label.resize(label.sizeHint());
        QImage image(label.size() * 4, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(4);
        image.fill(Qt::transparent);
        label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The square's painted rows, in the icon's column only.
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < int(QHIcon::defaultSize * 4); ++x) {
                if (qAlpha(image.pixel(x, y)) > 0) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
            }
        }
        QVERIFY(top >= 0);
        const double centre = (top + bottom + 1) / 2.0 / 4;
        const double lineCentre = std::max(style.lineBoxHeight(), QHIcon::defaultSize) / 2;
        QVERIFY2(std::abs(centre - lineCentre) < 0.3, qPrintable(QStringLiteral("%1 against %2").arg(centre).arg(lineCentre)));
    }

    // A label's icon has no size or stroke of its own: it takes the icon size and stroke that the
    // views around it set.
    void labelIconTakesTheSizeAndStrokeAround()
    {
        QWidget around;
        env::set(&around, qhIconSize, 24.0);
        env::set(&around, qhIconStroke, 3.0);
        auto *label = new QHLabel(QStringLiteral("Allowed"), QHIconName::minus, QHTextStyle::caption, QHColor::foreground, &around);
        QCOMPARE(label->iconRect().size(), QSizeF(24, 24));
        QCOMPARE(label->titleRect().left(), 24.0 + 6);
        label->resize(label->sizeHint());
        QCOMPARE(label->height(), 24);
        QImage image(label->size() * 4, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(4);
        image.fill(Qt::transparent);
        label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The minus's line, 24 * 3 / 24 = 3 thick, in the icon's middle column.
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            painted += qAlpha(image.pixel(int(label->iconRect().center().x() * 4), y)) > 128 ? 1 : 0;
        QVERIFY2(std::abs(painted / 4.0 - 3.0) <= 0.5, qPrintable(QString::number(painted / 4.0)));
    }

    // A label that wraps takes the width it is given: a title too long for it goes on onto
    // further lines, each centred in the title's width, with the icon by the first; one that
    // fits keeps its one line; a label that does not wrap never grows a line.
    void labelWrapsItsTitleOntoCentredLines_data()
    {
        QTest::addColumn<bool>("wraps");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::newRow("wraps, room for all") << true << 2000 << 1;
        QTest::newRow("wraps, narrow") << true << 200 << 3;
        QTest::newRow("one line, narrow") << false << 200 << 1;
    }
    void labelWrapsItsTitleOntoCentredLines()
    {
        QFETCH(bool, wraps);
        QFETCH(int, width);
        QFETCH(int, lines);
        const QHTextStyle &style = QHTextStyle::body;
        const QString title = QStringLiteral("The model could not be downloaded. Check your internet connection.");
        QHLabel label(title, QHIconName::triangleAlert, style, QHColor::warning);
        if (wraps)
            label.setWrapping(Qt::AlignHCenter);
        QCOMPARE(label.hasHeightForWidth(), wraps);
        // Asked for, it wants the whole title on one line.
        QCOMPARE(label.sizeHint().height(), int(std::ceil(style.lineBoxHeight())));
        const int high = wraps ? label.heightForWidth(width) : label.sizeHint().height();
        QCOMPARE(high, int(std::ceil(lines * style.lineBoxHeight())));
        label.resize(width, high);
        const QRectF text = label.titleRect();
        QCOMPARE(text.height(), lines * style.lineBoxHeight());
        QCOMPARE(label.iconRect().top(), (style.lineBoxHeight() - QHIcon::defaultSize) / 2);
        if (!wraps || lines == 1)
            return;
        QVERIFY(text.right() <= width);
        // The last line starts in by half of what it falls short of the title's width.
        const QStringList shown = QHTextLayout(title, style, Qt::AlignHCenter).lines(text.width());
        QCOMPARE(shown.size(), lines);
        const double lastWidth = QHTextLayout(shown.last().trimmed(), style).idealWidth();
        const double expectedLeft = text.left() + (text.width() - lastWidth) / 2;
        QImage image(label.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int bandTop = int((text.top() + (lines - 1) * style.lineBoxHeight()) * 2);
        const int bandBottom = int((text.top() + lines * style.lineBoxHeight()) * 2);
        int left = image.width();
        for (int y = bandTop; y < std::min(bandBottom, image.height()); ++y)
            for (int x = int(text.left() * 2); x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 64) {
                    left = std::min(left, x);
                    break;
                }
        QVERIFY(left < image.width());
        QVERIFY2(std::abs(left / 2.0 - expectedLeft) <= 2.5,
                 qPrintable(QStringLiteral("%1 against %2").arg(left / 2.0).arg(expectedLeft)));
    }

    void strokeReveal()
    {
        const QRectF rect(0, 0, 24, 24);
        QVERIFY(QHIcon::strokeReveal(QHIconName::check, rect, 0).isEmpty());
        QVERIFY(QHIcon::strokeReveal(QHIconName::check, rect, -1).isEmpty());
        const QPainterPath whole = QHIcon::strokeReveal(QHIconName::check, rect, 1.5);
        QCOMPARE(whole.length(), QHIcon::scaledOutline(QHIconName::check, rect).length());
        // A quarter: the last quarter of the length, ending at the outline's end (4, 12).
        const QPainterPath quarter = QHIcon::strokeReveal(QHIconName::check, rect, 0.25);
        QVERIFY(std::abs(quarter.length() - whole.length() / 4) < 0.01);
        QCOMPARE(quarter.currentPosition(), QPointF(4, 12));
    }
};

QTEST_MAIN(TestQHIcon)
#include "tst_QHIcon.moc"
