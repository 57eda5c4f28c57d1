/*
 * Checks the page's pure rules by calling static functions with literal inputs and comparing the
 * whole result. The search test is driven by a table of rows, while the other tests hold their
 * cases inline. Two small helpers turn strings into notes and back, so a filtered list can be
 * compared as plain text. The tests share no state and can run in any order or alone.
 */
#include "ui/scratchpad/page/ScratchpadPageLogic.h"

#include <QTest>

using namespace qh;
using L = ScratchpadPageLogic;

namespace {

// The text becomes one paragraph with a single run, so the note's plain text is the string passed
// in. Each call makes a new id, so two notes with equal text still differ.
ScratchpadNote note(const QString &text, const QString &title = {})
{
    ScratchpadNote n;
    n.id = QUuid::createUuid();
    n.title = title;
    n.document = ScratchpadDocument{{ScratchpadBlock::paragraph({{ScratchpadRun(text)}})}};
    return n;
}

// Keeps the order of the notes, so a comparison checks the order of the result as well as its
// members.
QStringList texts(const QList<ScratchpadNote> &notes)
{
    QStringList out;
    for (const ScratchpadNote &n : notes)
        out.append(n.document.plainText(false));
    return out;
}

} // namespace

class tst_ScratchpadPageLogic : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with filteredNotes() by the _data suffix and runs that slot once per row.
    // The column names must match its QFETCH names.
    void filteredNotes_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The rows pick their expected texts from this list by index. It must hold the same texts
        // in the same order as the notes built in filteredNotes().
        const QStringList all{QStringLiteral("Café au lait"), QStringLiteral("two little words"), QStringLiteral("my notebook"),
                              QStringLiteral("ｆｕｌｌ width"), QStringLiteral("plain cafe"),
                              QStringLiteral("Große Straße ßßßß"), QStringLiteral("🎉 𝐀lpha ﬁnd")};
        QTest::newRow("empty") << QString() << all;
        QTest::newRow("spaces only") << QStringLiteral("   ") << all;
        QTest::newRow("accents either way") << QStringLiteral("cafe") << QStringList{all[0], all[4]};
        QTest::newRow("capitals and accents") << QStringLiteral("CAFÉ") << QStringList{all[0], all[4]};
        // The phrase "words two" occurs in no note; the match comes from finding each word on its
        // own.
        QTest::newRow("both words, any order") << QStringLiteral("words two") << QStringList{all[1]};
        QTest::newRow("substring") << QStringLiteral("note") << QStringList{all[2]};
        QTest::newRow("full width") << QStringLiteral("full") << QStringList{all[3]};
        // "Groceries" is the title of the first note and stands in no note's text, so a search
        // that read titles would return that note here.
        QTest::newRow("title is not searched") << QStringLiteral("Groceries") << QStringList{};
        // Folding makes the text longer: "Straße" is matched as "strasse", and the four letters of
        // "ßßßß" give the eight of "ssssssss".
        QTest::newRow("sharp s is two letters") << QStringLiteral("strasse ssssssss") << QStringList{all[5]};
        // The emoji and the bold A each take two UTF-16 units, and the "fi" ligature is one
        // character that must match two letters.
        QTest::newRow("after a surrogate pair") << QStringLiteral("alpha find") << QStringList{all[6]};
    }
    void filteredNotes()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const QList<ScratchpadNote> notes{note(QStringLiteral("Café au lait"), QStringLiteral("Groceries")),
                                          note(QStringLiteral("two little words")), note(QStringLiteral("my notebook")),
                                          note(QStringLiteral("ｆｕｌｌ width")), note(QStringLiteral("plain cafe")),
                                          note(QStringLiteral("Große Straße ßßßß")), note(QStringLiteral("🎉 𝐀lpha ﬁnd"))};
        QCOMPARE(texts(L::filteredNotes(notes, query)), expected);
    }

    void cursor()
    {
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(), gone = QUuid::createUuid();
        const QList<QUuid> ids{a, b, c};
        // Without a cursor, a step forward enters the list at its first id and a step back at its
        // last.
        QCOMPARE(L::movedCursor(ids, std::nullopt, +1), std::optional(a));
        QCOMPARE(L::movedCursor(ids, std::nullopt, -1), std::optional(c));
        QCOMPARE(L::movedCursor(ids, a, +1), std::optional(b));
        QCOMPARE(L::movedCursor(ids, c, +1), std::optional(c)); // no wrap
        QCOMPARE(L::movedCursor(ids, a, -1), std::optional(a));
        QCOMPARE(L::movedCursor(ids, gone, +1), std::optional(a)); // hidden by the search
        QCOMPARE(L::movedCursor(ids, gone, -1), std::optional(c));
        // With nothing to move to, the cursor comes back unchanged, even though its id is not in
        // the list.
        QCOMPARE(L::movedCursor({}, b, +1), std::optional(b));
        QCOMPARE(L::movedCursor({}, std::nullopt, -1), std::optional<QUuid>());
    }

    void columnAndBackToTop()
    {
        // The space left over is 1000, 400 and 80, so neither a fixed margin nor a fixed share of
        // the width fits all three cases.
        QCOMPARE(L::columnWidth(2000), 1000.0);
        QCOMPARE(L::columnWidth(1200), 800.0);
        QCOMPARE(L::columnWidth(600), 520.0);
        // The limit is exclusive: at exactly 320 the button stays hidden, and half a unit more
        // shows it.
        QVERIFY(!L::showsScrollToTop(320));
        QVERIFY(L::showsScrollToTop(320.5));
    }

    void preview()
    {
        using B = ScratchpadBlock;
        // An empty string still makes one run, so the empty paragraph below has to be recognised
        // by its text, not by a missing run.
        const auto words = [](const QString &t) { return ScratchpadInline{{ScratchpadRun(t)}}; };
        const auto textsOf = [](const ScratchpadBlocks &blocks) {
            QStringList out;
            for (const ScratchpadBlock &b : blocks)
                out.append(L::previewText(b));
            return out;
        };
        // Empty paragraphs, images and rules are skipped; only three entries are taken.
        const ScratchpadBlocks doc{B::paragraph(words(QString())), B::rule(), B::imageBlock({QUuid::createUuid(), 10, 10}),
                                   B::paragraph(words(QStringLiteral("one"))), B::heading(1, words(QStringLiteral("two"))),
                                   B::listItem(ScratchpadListKind::ordered(3), words(QStringLiteral("three"))),
                                   B::paragraph(words(QStringLiteral("four")))};
        // The three skipped blocks do not count towards the limit, so "one", "two" and "three"
        // fill it and "four" is dropped. The ordered item keeps its own number, 3.
        QCOMPARE(textsOf(L::previewBlocks(doc)), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("3.  three")}));
        // A closed toggle gives its title, then its children; an empty title only its children.
        QCOMPARE(textsOf(L::previewBlocks({B::toggle(words(QStringLiteral("Plan")), false, {B::paragraph(words(QStringLiteral("Buy milk")))})})),
                 (QStringList{QStringLiteral("Plan"), QStringLiteral("Buy milk")}));
        QCOMPARE(textsOf(L::previewBlocks({B::toggle(words(QString()), false, {B::paragraph(words(QStringLiteral("Buy milk")))})})),
                 QStringList{QStringLiteral("Buy milk")});
        // A table's first row, joined; a table without rows gives nothing.
        ScratchpadTable table;
        table.rows = {{words(QStringLiteral("Name")), words(QStringLiteral("Owner"))}, {words(QStringLiteral("x")), words(QStringLiteral("y"))}};
        QCOMPARE(textsOf(L::previewBlocks({B::tableBlock(table), B::tableBlock({})})), QStringList{QStringLiteral("Name · Owner")});
        // A line separator inside the item becomes a space, which keeps the entry's text on one
        // line.
        QCOMPARE(L::previewText(B::listItem(ScratchpadListKind::bullet(), words(QStringLiteral("a") + kScratchpadLineSeparator + QStringLiteral("b")))),
                 QStringLiteral("•  a b"));
        // Only the marked runs carry their lines; the number before an item carries none.
        using M = ScratchpadPageLogic::PreviewMark;
        ScratchpadRun gone(QStringLiteral("gone")), under(QStringLiteral("see")), bold(QStringLiteral(" bold"));
        gone.marks = ScratchpadMarks::Strikethrough;
        under.marks = ScratchpadMarks::Underline;
        bold.marks = ScratchpadMarks::Bold;
        // Each mark is start, length, struck through, underlined. "keep " takes 0 to 4 and "gone"
        // starts at 5; the bold run gets no mark but its five characters still count, so "see"
        // starts at 5 + 4 + 5 = 14.
        QCOMPARE(L::previewMarks(B::paragraph(ScratchpadInline{{ScratchpadRun(QStringLiteral("keep ")), gone, bold, under}})),
                 (QList<M>{{5, 4, true, false}, {14, 3, false, true}}));
        // Offsets count from the start of the preview text, so the four characters of "3.  " move
        // the start to 4. The two adjacent runs with the same mark join into one of length 8.
        QCOMPARE(L::previewMarks(B::listItem(ScratchpadListKind::ordered(3), ScratchpadInline{{gone, gone}})), (QList<M>{{4, 8, true, false}}));
        QCOMPARE(L::previewMarks(B::paragraph(words(QStringLiteral("plain")))), QList<M>{});
        QCOMPARE(L::previewLineLimits(0), QList<int>{});
        // The limits for one, two or three entries add up to three lines, and with two entries the
        // first gets the extra line.
        QCOMPARE(L::previewLineLimits(1), QList<int>{3});
        QCOMPARE(L::previewLineLimits(2), (QList<int>{2, 1}));
        QCOMPARE(L::previewLineLimits(3), (QList<int>{1, 1, 1}));
        ScratchpadNote n;
        QCOMPARE(L::cardTitle(n), QStringLiteral("Untitled"));
        // Only an empty title is replaced; one made of spaces is kept as it is.
        n.title = QStringLiteral("  ");
        QCOMPARE(L::cardTitle(n), QStringLiteral("  "));
    }

    void keycaps()
    {
        QCOMPARE(L::keycapLabels(std::nullopt), QStringList{});
        QCOMPARE(L::keycapLabels(ScratchpadShortcut::of(0x73, ScratchpadShortcut::Alt)), (QStringList{QStringLiteral("Alt"), QStringLiteral("S")}));
        QCOMPARE(L::keycapLabels(ScratchpadShortcut::of(0x20, ScratchpadShortcut::Alt)), (QStringList{QStringLiteral("Alt"), QStringLiteral("Space")}));
        QCOMPARE(L::keycapLabels(ScratchpadShortcut::of(0x6b, ScratchpadShortcut::Ctrl | ScratchpadShortcut::Shift)),
                 (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("K")}));
        // The caps come in a fixed order, Alt before Super, whatever order the flags are combined
        // in.
        QCOMPARE(L::keycapLabels(ScratchpadShortcut::of(0x73, ScratchpadShortcut::Super | ScratchpadShortcut::Alt)),
                 (QStringList{QStringLiteral("Alt"), QStringLiteral("Super"), QStringLiteral("S")}));
        QCOMPARE(L::pillAccessibleName(true, true), QStringLiteral("Shortcut unavailable"));
        QCOMPARE(L::pillAccessibleName(false, false), QStringLiteral("Click to enable shortcut"));
        QCOMPARE(L::pillAccessibleName(true, false), QStringLiteral("Scratchpad shortcut"));
    }

    void bannerArtReferenceValues()
    {
        const QList<L::BannerNote> notes = L::bannerNotes();
        QCOMPARE(notes.size(), 16);
        QCOMPARE(notes[0], (L::BannerNote{120, 0.225, 0.661, 4, 0.73}));
        QCOMPARE(notes[1], (L::BannerNote{76, 0.035, 0.518, -3, 0.79}));
        const QList<L::Grain> grain = L::bannerGrain(1000, 300);
        // Both sizes fit one grain per 60 units of area, rounded down: 1000 x 300 / 60 = 5000,
        // while 7 x 8 = 56 gives none.
        QCOMPARE(grain.size(), 5000);
        QCOMPARE(grain[0].x, 0.2727);
        QCOMPARE(grain[0].y, 0.2216);
        QVERIFY(grain[0].dark);
        QVERIFY(L::bannerGrain(7, 8).isEmpty());
        // A second call must give the same notes, so the art does not change from one call to the
        // next.
        QCOMPARE(L::bannerNotes(), notes);
    }
};

// This main creates no application object, so tests added here cannot use widgets or rely on an
// event loop.
QTEST_APPLESS_MAIN(tst_ScratchpadPageLogic)
#include "tst_ScratchpadPageLogic.moc"
