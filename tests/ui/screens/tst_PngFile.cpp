// The renderer's PNG writer: what it writes reads back, in Qt's reader, as exactly the pixels it
// was given, in the PNG form QImage::save would have chosen.

#include "PngFile.h"

#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

// Every pixel differs from its neighbours, and alpha (where the format has it) runs through
// every value, so a swapped channel, a lost row or a wrong premultiplication shows.
QImage pattern(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba((x * 7 + y) & 0xff, (y * 13 + x * 3) & 0xff, (x * y + 91) & 0xff, (x + y * 5) & 0xff));
    }
    return image.convertToFormat(format);
}

} // namespace

class tst_PngFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsBackAsWritten_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QImage::Format>("readAs");
        QTest::addColumn<bool>("alpha");
        // The renderer's own pictures are opaque RGB32; odd sizes catch a row stride taken for
        // the row's length.
        QTest::newRow("opaque") << pattern({37, 23}, QImage::Format_RGB32) << QImage::Format_RGB32 << false;
        QTest::newRow("alpha") << pattern({16, 9}, QImage::Format_ARGB32) << QImage::Format_ARGB32 << true;
        QTest::newRow("premultiplied") << pattern({5, 41}, QImage::Format_ARGB32_Premultiplied) << QImage::Format_ARGB32 << true;
        QTest::newRow("one pixel") << pattern({1, 1}, QImage::Format_RGB32) << QImage::Format_RGB32 << false;
        QImage described = pattern({8, 8}, QImage::Format_RGB32);
        described.setText(QStringLiteral("Title"), QStringLiteral("kept"));
        QTest::newRow("text, through Qt's writer") << described << QImage::Format_RGB32 << false;
        QTest::newRow("grey, through Qt's writer") << pattern({9, 4}, QImage::Format_Grayscale8) << QImage::Format_Grayscale8 << false;
    }
    void readsBackAsWritten()
    {
        QFETCH(QImage, image);
        QFETCH(QImage::Format, readAs);
        QFETCH(bool, alpha);
        QImage expected = image;
        expected.setDotsPerMeterX(5669);
        expected.setDotsPerMeterY(3780);
        const QString file = m_dir.filePath(QStringLiteral("picture.png"));
        QVERIFY(writePng(expected, file));

        QImageReader reader(file);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage back = reader.read();
        QVERIFY2(!back.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(back.hasAlphaChannel(), alpha);
        QCOMPARE(back.size(), expected.size());
        QCOMPARE(back.convertToFormat(readAs), expected.convertToFormat(readAs));
        QCOMPARE(back.dotsPerMeterX(), 5669);
        QCOMPARE(back.dotsPerMeterY(), 3780);
        QCOMPARE(back.text(), expected.text());
    }

    void failsWhereItCannotWrite()
    {
        QVERIFY(!writePng(pattern({4, 4}, QImage::Format_RGB32), m_dir.filePath(QStringLiteral("missing/picture.png"))));
        QVERIFY(!writePng(QImage(), m_dir.filePath(QStringLiteral("empty.png"))));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_PngFile)
#include "tst_PngFile.moc"
