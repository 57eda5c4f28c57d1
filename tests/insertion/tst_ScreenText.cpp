#include "insertion/context/ScreenText.h"

#include <QTest>

using namespace qh;
using namespace qh::ScreenText;

class tst_ScreenText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captureRect_data()
    {
        QTest::addColumn<QRectF>("field"); // null: none
        QTest::addColumn<bool>("bottomBand");
        QTest::addColumn<QRectF>("expected");
        const QRectF none;
        QTest::newRow("bottom band") << QRectF(10, 10, 50, 50) << true << QRectF(0, 520, 1000, 280);
        QTest::newRow("no field") << none << false << QRectF(0, 0, 1000, 800);
        QTest::newRow("thin field") << QRectF(100, 670, 300, 30) << false << QRectF(0, 100, 1000, 624);
        QTest::newRow("grown field") << QRectF(100, 100, 200, 100) << false << QRectF(76, 76, 248, 148);
        QTest::newRow("large field") << QRectF(0, 0, 1000, 560) << false << QRectF(0, 0, 1000, 584);
        QTest::newRow("outside") << QRectF(5000, 5000, 100, 100) << false << QRectF(0, 0, 1000, 800);
    }
    void captureRect()
    {
        QFETCH(QRectF, field);
        QFETCH(bool, bottomBand);
        QFETCH(QRectF, expected);
        const auto frame = field.isNull() ? std::nullopt : std::optional(field);
        QCOMPARE(ScreenText::captureRect(frame, bottomBand, QRectF(0, 0, 1000, 800)), expected);
        // The same field in a window placed elsewhere on screen gives the same window-relative rect.
        const auto moved = frame ? std::optional(frame->translated(300, 200)) : std::nullopt;
        QCOMPARE(ScreenText::captureRect(moved, bottomBand, QRectF(300, 200, 1000, 800)), expected);
    }

    void scale()
    {
        QCOMPARE(captureScale(QSizeF(500, 300)), 2.0);
        QVERIFY(qFuzzyCompare(captureScale(QSizeF(3000, 1500)) * 3000, 4096.0));
    }

    void joinOrdersAndBounds()
    {
        const QList<RecognizedLine> lines{{QStringLiteral("lower"), 0.5, 0.0},
                                          {QStringLiteral("right"), 0.990, 0.6},
                                          {QStringLiteral("left"), 0.995, 0.1}};
        QCOMPARE(joinedText(lines), std::optional(QStringLiteral("left\nright\nlower")));
        QCOMPARE(joinedText({{QStringLiteral("  "), 0.5, 0}}), std::nullopt);
        const QString longText = QString(1499, u'a') + QStringLiteral("b");
        QCOMPARE(joinedText({{longText, 0.5, 0}})->size(), 1000);
        QVERIFY(joinedText({{longText, 0.5, 0}})->endsWith(u'b'));
    }

    void pick()
    {
        const QList<WindowCandidate> windows{{1, QRectF(0, 0, 100, 100)}, {2, QRectF(200, 0, 100, 100)}};
        QCOMPARE(pickWindow(windows, QRectF(210, 10, 20, 20))->id, quint64(2));
        QCOMPARE(pickWindow(windows, std::nullopt)->id, quint64(1));
        QCOMPARE(pickWindow(windows, QRectF(900, 900, 5, 5))->id, quint64(1));
        QVERIFY(!pickWindow({}, std::nullopt));
    }
};

QTEST_GUILESS_MAIN(tst_ScreenText)
#include "tst_ScreenText.moc"
