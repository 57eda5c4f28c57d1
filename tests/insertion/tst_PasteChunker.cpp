#include "insertion/paste/PasteChunker.h"

#include <QTest>

using namespace qh;

class tst_PasteChunker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chunks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("five lines") << "a\nb\nc\nd\ne" << QStringList{"a\nb\nc", "\nd\ne"};
        QTest::newRow("two breaks 600 units") << QString(299, u'x') + "\n" + QString(299, u'y') + "\n"
                                             << QStringList{QString(299, u'x') + "\n" + QString(299, u'y') + "\n"};
        QTest::newRow("leading break") << "\na\nb\nc" << QStringList{"\na\nb", "\nc"};
        QTest::newRow("crlf is one break") << "a\r\nb\r\nc" << QStringList{"a\r\nb\r\nc"};
        QTest::newRow("trailing break after a full piece") << "a\nb\nc\n" << QStringList{"a\nb\nc", "\n"};
        QTest::newRow("trailing break ends the last piece") << "a\nb\nc\nd\n" << QStringList{"a\nb\nc", "\nd\n"};
        QTest::newRow("a group closes on length") << QString(400, u'x') + "\n" + QString(300, u'y')
                                                 << QStringList{QString(400, u'x'), "\n" + QString(300, u'y')};
        QTest::newRow("an over-long line after a short one")
            << "a\n" + QString(700, u'z') << QStringList{"a", "\n" + QString(599, u'z'), QString(101, u'z')};
    }
    void chunks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(PasteChunker::chunks(text), expected);
    }

    void longLinesAreCutInsideWords()
    {
        QString line;
        while (line.size() < 700)
            line += QStringLiteral("word ");
        const QStringList pieces = PasteChunker::chunks(line);
        QVERIFY(pieces.size() >= 2);
        QCOMPARE(pieces.join(QString()), line);
        for (const QString &p : pieces) {
            QVERIFY(p.size() <= PasteChunker::PieceLimit);
        }
        QVERIFY(!pieces.first().back().isSpace());
        QVERIFY(!pieces.at(1).front().isSpace());

        QString oneLetterWords;
        while (oneLetterWords.size() < 700)
            oneLetterWords += QStringLiteral("a ");
        QCOMPARE(PasteChunker::cutIndex(oneLetterWords), 600);
        QCOMPARE(PasteChunker::chunks(QString(601, u'z')).size(), 2);
    }

    void manyLinesRejoin()
    {
        QString text;
        for (int i = 0; i < 50; ++i)
            text += QStringLiteral("line %1 👋\n").arg(i);
        const QStringList pieces = PasteChunker::chunks(text);
        QCOMPARE(pieces.join(QString()), text);
        for (const QString &p : pieces)
            QVERIFY(PasteChunker::lineBreakCount(p) <= 2);
    }
};

QTEST_GUILESS_MAIN(tst_PasteChunker)
#include "tst_PasteChunker.moc"
