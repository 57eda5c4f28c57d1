#include "insertion/paste/ListMarkup.h"

#include <QTest>

using namespace qh;

class tst_ListMarkup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void html_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: none
        const QString meta = QStringLiteral("<meta charset=\"utf-8\">");
        QTest::newRow("no list") << "Para one.\n\nPara two." << QString();
        QTest::newRow("mixed") << "Groceries\n- milk\n- eggs\n\n1. call\n2. write"
                               << meta + "<div>Groceries</div><ul><li>milk</li><li>eggs</li></ul><div><br></div>"
                                         "<ol><li>call</li><li>write</li></ol>";
        QTest::newRow("start 3") << "3. a\n4. b\n5. c" << meta + "<ol start=\"3\"><li>a</li><li>b</li><li>c</li></ol>";
        QTest::newRow("1 1 7") << "1. a\n1. b\n7. c" << meta + "<ol><li>a</li><li>b</li><li>c</li></ol>";
        QTest::newRow("bullet then number") << "• a\n1) b" << meta + "<ul><li>a</li></ul><ol><li>b</li></ol>";
        QTest::newRow("escaping") << "- a & b < c > d &amp;" << meta + "<ul><li>a &amp; b &lt; c &gt; d &amp;amp;</li></ul>";
        QTest::newRow("lone hyphen") << "- \n- x" << meta + "<div>-</div><ul><li>x</li></ul>";
        QTest::newRow("not lists") << "-word\n1.word\n1000. x" << QString();
        QTest::newRow("zero") << "0. zero" << meta + "<ol start=\"0\"><li>zero</li></ol>";
    }
    void html()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ListMarkup::html(text).value_or(QString()), expected);
    }
};

QTEST_GUILESS_MAIN(tst_ListMarkup)
#include "tst_ListMarkup.moc"
