/*
 * Checks the size, colours, drawing and accessible names of three small labels: the text badge,
 * the count badge and the keycap. Expected widths are worked out from the same text styles the
 * controls use, so they hold for whichever font is present. Colours are read back from grabbed
 * images at points clear of the text. The text badge can also be painted without a widget, and one
 * test holds that path to the widget's own picture.
 */
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace qh;
using V = QHBadge::Variant;

class tst_QHBadge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The count badge's expected texts group digits with commas, so the locale is fixed before the
    // tests run rather than taken from the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void badgeSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withIcon");
        QTest::newRow("text alone") << QStringLiteral("New") << false;
        QTest::newRow("with icon") << QStringLiteral("Imported") << true;
        QTest::newRow("long text stays on one line")
            << QStringLiteral("A rather long badge text that must neither wrap nor shrink") << false;
    }
    void badgeSize()
    {
        QFETCH(QString, text);
        QFETCH(bool, withIcon);
        QHBadge badge(text, V::success, withIcon ? std::optional(QHIconName::check) : std::nullopt);
        badge.resize(badge.sizeHint());
        const double textWidth = QHTextLayout(text, QHTextStyle::captionMedium).idealWidth();
        QCOMPARE(badge.height(), 22);
        // The 16 is 8 px of padding on both sides, and an icon adds another 16. The sum is rounded
        // up so the text is not cut: a text 25.3 wide gives 42, or 58 with an icon.
        QCOMPARE(badge.sizeHint().width(), int(std::ceil(16 + textWidth + (withIcon ? 16 : 0))));
        QCOMPARE(badge.textRect().left(), withIcon ? 24.0 : 8.0); // no leading gap without an icon
        if (withIcon)
            QCOMPARE(badge.textRect().left() - badge.iconRect().right(), 4.0);
        else
            QVERIFY(badge.iconRect().isEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(&badge)->text(QAccessible::Name), text);
    }

    void variantColours_data()
    {
        QTest::addColumn<V>("variant");
        QTest::addColumn<bool>("sameInDark");
        QTest::newRow("dark") << V::dark << false;
        QTest::newRow("brand") << V::brand << true;
        QTest::newRow("brandLight") << V::brandLight << true;
        QTest::newRow("light") << V::light << false;
        QTest::newRow("success") << V::success << true;
        QTest::newRow("warning") << V::warning << true;
        QTest::newRow("destructive") << V::destructive << true;
    }
    void variantColours()
    {
        QFETCH(V, variant);
        QFETCH(bool, sameInDark);
        // Ink and fill must both match; a variant that changes just one of them between
        // appearances counts as different.
        const auto same = [&](QHAppearance a, QHAppearance b) {
            return QHBadge::ink(variant, a) == QHBadge::ink(variant, b) && QHBadge::fill(variant, a) == QHBadge::fill(variant, b);
        };
        QCOMPARE(same(QHAppearance::light, QHAppearance::dark), sameInDark);
        QVERIFY(QHBadge::ink(variant, QHAppearance::light) != QHBadge::fill(variant, QHAppearance::light));
        // Drawn: the fill behind the text.
        QWidget root;
        auto *badge = new QHBadge(QStringLiteral("Tag"), variant, std::nullopt, &root);
        badge->resize(badge->sizeHint());
        root.resize(100, 40);
        (new AppAppearanceAnchor(&root))->setChoice(AppAppearance::dark);
        // The anchor on root switches the badge below it to dark. The point (3, 11) is at
        // mid-height and inside the 8-px left padding, so it shows fill and no glyph.
        QCOMPARE(badge->grab().toImage().pixelColor(3, 11), QHBadge::fill(variant, QHAppearance::dark));
    }

    // A list that paints its rows itself draws the badge the widget draws, pixel for pixel.
    void aPaintedBadgeIsTheWidgetsBadge()
    {
        for (const auto icon : {std::optional<QHIconName>(), std::optional(QHIconName::upload)}) {
            QHBadge badge(QStringLiteral("Learned"), V::brandLight, icon);
            badge.resize(badge.sizeHint());
            // The widget's size is whole pixels, so sizeFor has to round up in the same way; a
            // list that lays out rows with it then reserves the right space.
            QCOMPARE(QHBadge::sizeFor(badge.text(), icon), QSizeF(badge.size()));
            QImage widget(badge.size(), QImage::Format_ARGB32_Premultiplied);
            widget.fill(Qt::white);
            badge.render(&widget, QPoint(), QRegion(), QWidget::DrawChildren);
            // The extra 10 by 6 px make room for a badge painted off the origin, which shows that
            // paint honours the position it is given.
            QImage painted(badge.size() + QSize(10, 6), QImage::Format_ARGB32_Premultiplied);
            painted.fill(Qt::white);
            {
                // The inner scope ends the painter before the image is read.
                QPainter painter(&painted);
                QHBadge::paint(painter, QPointF(10, 6), badge.text(), V::brandLight, icon, QHAppearance::light);
            }
            // The cut-out starts where the badge was painted. Both images began white, so the
            // pixels around the rounded corners are compared as well.
            QCOMPARE(painted.copy(QRect(QPoint(10, 6), badge.size())), widget);
        }
    }

    void darkBadgeInverts()
    {
        // Light fill equals dark ink and light ink equals dark fill, so changing one of these
        // colours means changing its counterpart.
        QCOMPARE(QHBadge::fill(V::dark, QHAppearance::light), QHBadge::ink(V::dark, QHAppearance::dark));
        QCOMPARE(QHBadge::ink(V::dark, QHAppearance::light), QHBadge::fill(V::dark, QHAppearance::dark));
    }

    void countBadge_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("round");
        QTest::newRow("one digit") << qint64(7) << QStringLiteral("7") << true;
        QTest::newRow("grouped") << qint64(1234) << QStringLiteral("1,234") << false;
        // The minus sign makes the text two characters long, so a single digit is not enough for
        // the round form.
        QTest::newRow("negative: a pill") << qint64(-3) << QStringLiteral("-3") << false;
        QTest::newRow("two digits: nearly round") << qint64(42) << QStringLiteral("42") << false;
        QTest::newRow("no cap") << qint64(123456789012) << QStringLiteral("123,456,789,012") << false;
    }
    void countBadge()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QFETCH(bool, round);
        QHCountBadge badge(count);
        QCOMPARE(badge.text(), text);
        const QSize size = badge.sizeHint();
        QCOMPARE(size.height(), 18);
        // A single digit gets an 18 by 18 circle. Longer texts get their advance plus 8, rounded
        // up: an advance of 20.4 gives 29.
        if (round)
            QCOMPARE(size.width(), 18);
        else
            QCOMPARE(size.width(), int(std::ceil(QFontMetricsF(QHTextStyle::countBadgeLabel.font()).horizontalAdvance(text) + 8)));
        // The accessible name says what the badge means, not the number it shows.
        QCOMPARE(QAccessible::queryAccessibleInterface(&badge)->text(QAccessible::Name), QStringLiteral("Needs attention"));
    }

    void keycap_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("symbol") << QStringLiteral("⌃");
        QTest::newRow("word") << QStringLiteral("Space");
    }
    void keycap()
    {
        QFETCH(QString, label);
        QWidget root;
        auto *key = new QHKeycap(label, &root);
        key->resize(key->sizeHint());
        root.resize(200, 60);
        const double text = QFontMetricsF(QHTextStyle::keycapLabel.font()).horizontalAdvance(label);
        // The face is at least as wide as it is high: a label 5 px wide gives 22, one 30 px wide
        // gives 46.
        QCOMPARE(key->width(), int(std::ceil(std::max(22.0, text + 16))));
        QCOMPARE(key->height(), 24); // a 22-point face and the 2-point band below it
        QCOMPARE(key->faceRect(), QRectF(0, 0, key->width(), 22));
        const QImage image = key->grab().toImage();
        // Row 23 is the last of the band below the face, row 0 is the face's top edge, and (3, 11)
        // is face background in the padding left of the label.
        QCOMPARE(image.pixelColor(key->width() / 2, 23), QHColor::keycapDrop.resolve(QHAppearance::light));
        QCOMPARE(image.pixelColor(key->width() / 2, 0), QHColor::keycapEdge.resolve(QHAppearance::light));
        QCOMPARE(image.pixelColor(3, 11), QHColor::keycapBackground.resolve(QHAppearance::light));
        QCOMPARE(QAccessible::queryAccessibleInterface(key)->text(QAccessible::Name), label);
    }
};

QTEST_MAIN(tst_QHBadge)
#include "tst_QHBadge.moc"
