/*
 * Checks the block style as a plain value and then its round trip through a QTextBlockFormat
 * property; each test builds its own styles, so the order they run in does not matter.
 */
#include "ui/scratchpad/editor/ScratchpadBlockStyle.h"

#include <QTest>
#include <QTextBlockFormat>

using namespace qh;
using Kind = ScratchpadBlockStyle::Kind;

class tst_ScratchpadBlockStyle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clampsIndents()
    {
        // Indents stay within 0 to 3: 7 comes back as 3, -2 as 0, and the 9 passed to with() below
        // as 3.
        QCOMPARE(ScratchpadBlockStyle(Kind::bullet(), 7).indent(), 3);
        QCOMPARE(ScratchpadBlockStyle(Kind::bullet(), -2).indent(), 0);
        // The one owner makes the last comparison meaningful: with an empty list, a kind change
        // that dropped owners would still pass.
        const ScratchpadBlockStyle style(Kind::quote(), 1, {QUuid::createUuid()});
        QCOMPARE(style.with(std::nullopt, 9).indent(), 3);
        QVERIFY(style.with() == style);
        QVERIFY(style.with(Kind::bullet()).kind() == Kind::bullet());
        QCOMPARE(style.with(Kind::bullet()).owners(), style.owners());
    }

    void equalityAndHash()
    {
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        const ScratchpadBlockStyle one(Kind::ordered(3), 1, {a, b}), two(Kind::ordered(3), 1, {a, b});
        QVERIFY(one == two);
        QCOMPARE(qHash(one), qHash(two));
        // Owner order counts: the same two ids swapped make another style.
        QVERIFY(!(one == ScratchpadBlockStyle(Kind::ordered(3), 1, {b, a})));
        QVERIFY(!(Kind::check(true) == Kind::check(false)));
        QVERIFY(!(Kind::toggle(a, true) == Kind::toggle(a, false)));
        QVERIFY(!(Kind::heading(1) == Kind::heading(2)));
        QVERIFY(Kind::quote() == Kind::quote());
    }

    void livesOnBlockFormats()
    {
        QTextBlockFormat format;
        QVERIFY(scratchpadBlockStyle(format) == ScratchpadBlockStyle::defaultStyle());
        // A value of another type under the same property reads as the default style.
        format.setProperty(ScratchpadFormat::BlockStyle, QStringLiteral("foreign"));
        QVERIFY(scratchpadBlockStyle(format) == ScratchpadBlockStyle::defaultStyle());
        const ScratchpadBlockStyle style(Kind::toggle(QUuid::createUuid(), true), 0);
        // This must replace the string completely, since the comparison with a fresh format below
        // would notice anything left over.
        setScratchpadBlockStyle(format, style);
        QVERIFY(scratchpadBlockStyle(format) == style);
        QTextBlockFormat same;
        setScratchpadBlockStyle(same, ScratchpadBlockStyle(style.kind(), 0));
        QVERIFY(format == same); // equal styles make equal formats, so neighbouring paragraphs share one
    }
};

QTEST_GUILESS_MAIN(tst_ScratchpadBlockStyle)
#include "tst_ScratchpadBlockStyle.moc"
