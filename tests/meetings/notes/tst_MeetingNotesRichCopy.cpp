/*
 * Checks how the Markdown of meeting notes is turned into HTML and RTF and put on the clipboard.
 * The tests go from a single line to whole blocks, then to RTF, and end with the clipboard
 * offering the plain Markdown and both converted forms together. The HTML is compared in full, the
 * RTF only by the pieces that matter and by its braces.
 */
#include "meetings/notes/MeetingNotesRichCopy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

using namespace qh;
using namespace qh::meetingrichcopy;

class TestMeetingNotesRichCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inlineHtml_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("html");
        QTest::newRow("open box") << QStringLiteral("[ ] send it") << QStringLiteral("\u2610 send it");
        QTest::newRow("checked box") << QStringLiteral("[x] sent") << QStringLiteral("\u2611 sent");
        QTest::newRow("capital X kept") << QStringLiteral("[X] sent") << QStringLiteral("[X] sent");
        // Markup in the notes is escaped while the bold markers still work, so "<b>" appears as
        // text inside the strong element. Quotes need no escaping outside attributes.
        QTest::newRow("escaped, bold around it") << QStringLiteral("a & **<b>** \"q\"")
                                                 << QStringLiteral("a &amp; <strong>&lt;b&gt;</strong> \"q\"");
        // Only a closed pair makes bold text; a marker without a partner stays as typed.
        QTest::newRow("odd markers") << QStringLiteral("**one** and **two") << QStringLiteral("<strong>one</strong> and **two");
    }

    void inlineHtml()
    {
        QFETCH(QString, line);
        QFETCH(QString, html);
        QCOMPARE(inlineMarkdownToHtml(line), html);
    }

    void blocks_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("html");
        // The inner list has to sit inside the item it belongs to, so the item "a" is closed only
        // after the inner list ends.
        QTest::newRow("nested list inside the first item")
            << QStringLiteral("- a\n  - b\n  - c\n- d")
            << QStringLiteral("<meta charset=\"utf-8\">\n<ul>\n<li>a\n<ul>\n<li>b</li>\n<li>c</li>\n</ul></li>\n<li>d</li>\n</ul>");
        QTest::newRow("nested list to the end")
            << QStringLiteral("- a\n  - b")
            << QStringLiteral("<meta charset=\"utf-8\">\n<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul></li>\n</ul>");
        // Only "# " and "## " make headings, and a list item needs a space after the dash and an
        // indent of zero or two spaces. The other lines become paragraphs with their text
        // unchanged, including the leading space.
        QTest::newRow("heading closes the list, empty lines give nothing")
            << QStringLiteral("- a\n## Next\n\n# Top\n### deep\n-x\n - y")
            << QStringLiteral("<meta charset=\"utf-8\">\n<ul>\n<li>a</li>\n</ul>\n<h2>Next</h2>\n<h1>Top</h1>\n<p>### deep</p>\n"
                              "<p>-x</p>\n<p> - y</p>");
        // Without an item above it there is nothing to nest in, so the indented line becomes an
        // ordinary item.
        QTest::newRow("nested item first")
            << QStringLiteral("## S\n  - detail\n- item")
            << QStringLiteral("<meta charset=\"utf-8\">\n<h2>S</h2>\n<ul>\n<li>detail</li>\n<li>item</li>\n</ul>");
    }

    void blocks()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, html);
        QCOMPARE(markdownToHtml(markdown), html);
    }

    void rtf()
    {
        const QByteArray rtf = markdownToRtf(QStringLiteral("# Notes {x}\n- [ ] **Ship** \\ it\n  - caf\u00e9 \U0001F600\nplain"));
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi"));
        QVERIFY(rtf.endsWith('}'));
        QVERIFY(rtf.contains("\\b\\fs36 Notes \\{x\\}\\par}"));
        QVERIFY(rtf.contains("\\bullet\\tab \\u9744? {\\b Ship} \\\\ it\\par}"));
        QVERIFY(rtf.contains("\\li720"));
        // RTF writes each UTF-16 unit as a signed 16-bit number, with "?" for readers that lack
        // Unicode. The emoji is the pair D83D DE00, so 55357 - 65536 gives -10179 and 56832 -
        // 65536 gives -8704.
        QVERIFY(rtf.contains("caf\\u233? \\u-10179?\\u-8704?"));
        QVERIFY(rtf.contains("{\\pard\\sa120 plain\\par}"));
        // Braces balance once escaped ones are set aside.
        int depth = 0;
        for (qsizetype i = 0; i < rtf.size(); ++i) {
            if (rtf[i] == '\\') {
                // Skips the character after the backslash, so "\{" and "\\" do not disturb the
                // count.
                ++i;
                continue;
            }
            depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
            // Checked at each step, since a brace closed too early could still add up to 0 at the
            // end.
            QVERIFY(depth >= 0);
        }
        QCOMPARE(depth, 0);
    }

    void clipboardOffersTextHtmlAndRtf()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Without notes nothing is copied, and the caller learns it from the false result.
        QVERIFY(!copyMarkdownAsRichText(std::nullopt, clipboard));
        const QString markdown = QStringLiteral("## Decisions\n- **Ship** on Friday");
        QVERIFY(copyMarkdownAsRichText(markdown, clipboard));
        const QMimeData *data = clipboard->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), markdown);
        QVERIFY(data->html().contains(QLatin1String("<strong>Ship</strong>")));
        QVERIFY(data->data(QStringLiteral("text/rtf")).startsWith("{\\rtf1"));
    }
};

// The clipboard belongs to QGuiApplication, so this test cannot use the guiless main.
QTEST_MAIN(TestMeetingNotesRichCopy)
#include "tst_MeetingNotesRichCopy.moc"
