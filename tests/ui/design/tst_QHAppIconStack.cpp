/*
 * Checks a row of overlapping app icons that ends in a plus circle, and the lookup that turns
 * application ids into icons. The drawing tests build a stack from plain-coloured icons, paint it
 * into an image through render and probe pixels whose positions follow from 56-px circles
 * overlapping by 13. The lookup test writes desktop entries into two temporary folders, asks the
 * static resolver directly, then wraps that resolver in a lookup object and counts how often it is
 * called.
 */
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHAppIconStack.h"
#include "ui/design/tokens/QHAppIconLookup.h"

#include <QAccessible>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

// The 64-px source exceeds the 40.4 px an icon takes up in a 56-px circle. QIcon does not scale
// pixmaps up, so a smaller source could leave probed pixels uncovered.
QIcon solid(const QColor &colour)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// A failing QVERIFY returns from this helper alone: the test is marked as failed, but the calling
// test function runs on.
void writeEntry(const QString &dir, const QString &name, const QByteArray &body)
{
    QFile file(dir + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(body);
}

// The stack is not in a layout, so it is given its hinted size by hand. DrawChildren without
// DrawWindowBackground keeps the black fill wherever the stack itself paints nothing.
QImage render(QHAppIconStack &stack)
{
    QImage image(stack.sizeHint(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    stack.resize(stack.sizeHint());
    stack.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class tst_QHAppIconStack : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void geometry_data()
    {
        QTest::addColumn<int>("icons");
        QTest::addColumn<int>("width");
        // Four circles, the plus circle included, share three overlaps: 224 - 39 = 185.
        QTest::newRow("three icons") << 3 << 4 * 56 - 3 * 13;
        QTest::newRow("no icons: the plus circle alone") << 0 << 56;
    }
    void geometry()
    {
        QFETCH(int, icons);
        QFETCH(int, width);
        QList<QIcon> list;
        for (int i = 0; i < icons; ++i)
            list.append(solid(Qt::red));
        QHAppIconStack stack(list, 56, 13);
        QCOMPARE(stack.sizeHint(), QSize(width, 56));
        const QList<QRectF> circles = QHAppIconStack::circleRects(icons, 56, 13);
        QCOMPARE(circles.size(), icons + 1);
        // Neighbouring circles start 56 - 13 = 43 px apart, so with three icons the plus circle
        // starts at 129 and ends at 185, exactly the hinted width.
        QCOMPARE(circles.last().right(), double(width));
    }

    void firstIconLiesOnTopAndThePlusCircleBeneath()
    {
        QHAppIconStack stack({solid(Qt::red), solid(Qt::green), solid(Qt::blue)}, 56, 13);
        const QImage image = render(stack);
        // Circle 2 starts at 43 and its icon at 50.8; circle 1's icon reaches 48.2. At 46 the
        // red icon shows unveiled only when circle 2 lies beneath circle 1.
        QCOMPARE(image.pixelColor(46, 28), QColor(Qt::red));
        // Past circle 2's icon its disc shows, over circle 1's... nothing of the icon: not red.
        QVERIFY(image.pixelColor(52, 28) != QColor(Qt::red));
        // The blue icon ends at 134.2 and the plus circle starts at 129: blue lies on top.
        QCOMPARE(image.pixelColor(132, 28), QColor(Qt::blue));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&stack);
        QVERIFY(accessible->state().invisible);
    }

    void lookupFindsInstalledApplicationsOnce()
    {
        QTemporaryDir home;
        QTemporaryDir system;
        QImage png(32, 32, QImage::Format_ARGB32);
        png.fill(Qt::magenta);
        const QString iconPath = system.filePath(QStringLiteral("writer.png"));
        QVERIFY(png.save(iconPath));
        writeEntry(system.path(), QStringLiteral("org.example.Writer.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Writer\nIcon=" + iconPath.toUtf8() + "\n");
        writeEntry(system.path(), QStringLiteral("org.example.Notes.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Notes\nIcon=no-such-icon-anywhere-xyz\n");
        writeEntry(system.path(), QStringLiteral("org.example.Gone.desktop"), "[Desktop Entry]\nName=Gone\nIcon=x\n");
        // The user's own entry hides the system one.
        writeEntry(home.path(), QStringLiteral("org.example.Gone.desktop"), "[Desktop Entry]\nName=Gone\nHidden=true\n");
        // An id that itself ends in ".desktop" (Telegram's "org.telegram.desktop").
        writeEntry(system.path(), QStringLiteral("org.example.desktop.desktop"), "[Desktop Entry]\nType=Application\nName=Chat\n");
        // The order is the precedence: the home folder comes first, so its entry for an id wins
        // over the system one.
        const QStringList dirs{home.path(), system.path()};

        const std::optional<QIcon> writer = QHAppIconLookup::desktopEntryIcon(QStringLiteral("org.example.Writer"), dirs);
        QVERIFY(writer && !writer->isNull());
        QCOMPARE(writer->pixmap(QSize(32, 32)).toImage().pixelColor(5, 5), QColor(Qt::magenta));
        // An installed application whose icon name leads nowhere still yields a value, which keeps
        // it apart from an application that is not there. The id is accepted with its ".desktop"
        // suffix too.
        QVERIFY(QHAppIconLookup::desktopEntryIcon(QStringLiteral("org.example.Notes.desktop"), dirs).has_value());
        // The file is "org.example.desktop.desktop", so cutting the suffix off the id without
        // trying the full id would look for "org.example" and miss it.
        QVERIFY(QHAppIconLookup::desktopEntryIcon(QStringLiteral("org.example.desktop"), dirs).has_value());
        QVERIFY(!QHAppIconLookup::desktopEntryIcon(QStringLiteral("org.example.Gone"), dirs));
        QVERIFY(!QHAppIconLookup::desktopEntryIcon(QStringLiteral("org.example.Missing"), dirs));
        QVERIFY(!QHAppIconLookup::desktopEntryIcon(QStringLiteral("../system/org.example.Writer"), dirs));

        // The lambda holds dirs by reference, so dirs must outlive the lookup objects; being
        // declared before them ensures that.
        QHAppIconLookup lookup([&dirs](const QString &id) { return QHAppIconLookup::desktopEntryIcon(id, dirs); });
        const QStringList nine{QStringLiteral("a.One"),          QStringLiteral("org.example.Notes"), QStringLiteral("b.Two"),
                               QStringLiteral("c.Three"),        QStringLiteral("org.example.Gone"),  QStringLiteral("d.Four"),
                               QStringLiteral("org.example.Writer"), QStringLiteral("e.Five"),        QStringLiteral("f.Six")};
        // Notes and Writer are found; the other seven ids, the hidden Gone among them, give
        // nothing. Two stays below the limit of 4, so the walk covers the whole list and makes
        // nine calls.
        QCOMPARE(lookup.icons(nine, 4).size(), 2);
        QCOMPARE(lookup.resolverCalls(), 9);
        const QList<QIcon> again = lookup.icons(nine, 4);
        QCOMPARE(again.size(), 2);
        // Still nine: misses are remembered as well as hits, or the seven fruitless ids would be
        // resolved again.
        QCOMPARE(lookup.resolverCalls(), 9);
        // Equal cache keys show that the same icon is handed out again, since a newly built QIcon
        // would carry a new key. Index 1 is Writer, the entry with a real image.
        QCOMPARE(again.at(1).cacheKey(), lookup.icons(nine, 4).at(1).cacheKey());
        // The limit stops the walk: only the ids it needed were looked up.
        QHAppIconLookup limited([&dirs](const QString &id) { return QHAppIconLookup::desktopEntryIcon(id, dirs); });
        QCOMPARE(limited.icons(nine, 1).size(), 1);
        // "a.One" misses and "org.example.Notes" hits, which fills the limit of 1 after two calls.
        QCOMPARE(limited.resolverCalls(), 2);
    }

    void iconWithoutImageDrawsTheGenericGlyph()
    {
        QHAppIconStack stack({QIcon()}, 56, 13);
        const QImage image = render(stack);
        QCOMPARE(stack.sizeHint(), QSize(99, 56));
        // Something is drawn in the icon's circle beyond the faint disc: the glyph's strokes.
        int inked = 0;
        // Columns 14 to 41 in the middle row lie well inside the first icon's area, 7.8 to 48.2,
        // and away from the circle's rim. The threshold of 150 leaves out the disc, which stays
        // dark over black.
        for (int x = 14; x < 42; ++x)
            inked += image.pixelColor(x, 28).red() > 150 ? 1 : 0;
        QVERIFY(inked > 0);
    }
};

QTEST_MAIN(tst_QHAppIconStack)
#include "tst_QHAppIconStack.moc"
