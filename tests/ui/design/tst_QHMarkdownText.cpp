/*
 * Follows inline Markdown from source string to painted widget: the parser splits it into runs,
 * each run gets a font, and the view lays them out, reports links and opens them. Sizes and click
 * positions are taken from QHTextLayout, which measures the same words as plain text. The fonts
 * are registered once before the other tests, since measured widths depend on them. The click test
 * replaces the desktop's URL handlers, which are shared by the whole process, and removes them at
 * its end.
 */
#include "ui/design/tokens/QHFont.h"
#include "ui/design/controls/QHMarkdownText.h"
#include "ui/design/tokens/QHTextLayout.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QFontInfo>
#include <QTest>

using namespace qh;
using Runs = QList<QHMarkdownRun>;

namespace {
// The braces fill text, emphasis, strong, other and link address in that order; an empty address
// means the run is no link.
QHMarkdownRun plain(const QString &t) { return {t, false, false, false, {}}; }
QHMarkdownRun em(const QString &t) { return {t, true, false, false, {}}; }
QHMarkdownRun strong(const QString &t) { return {t, false, true, false, {}}; }
QHMarkdownRun both(const QString &t) { return {t, true, true, false, {}}; }
// One flag serves both code and strikethrough, so a run does not tell which of the two it came
// from.
QHMarkdownRun other(const QString &t) { return {t, false, false, true, {}}; }
QHMarkdownRun link(const QString &t, const QString &address, bool strong = false)
{
    return {t, false, strong, false, address};
}

// Stands in for the desktop's opener: records what the view asked to open.
class Opener : public QObject {
    Q_OBJECT
public:
    // Kept in call order and with duplicates, so comparing the whole list also proves that nothing
    // was opened twice.
    QList<QUrl> opened;
public Q_SLOTS:
    // Has to be a slot, because QDesktopServices finds the handler's method by its name, given as
    // a string.
    void open(const QUrl &url) { opened << url; }
};
} // namespace

class tst_QHMarkdownText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QHFontRegistry::registerBundledFonts(); }

    void parse_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("plain") << QStringLiteral("Add words") << Runs{plain(QStringLiteral("Add words"))};
        QTest::newRow("strong last word") << QStringLiteral("Import your **words**")
                                          << Runs{plain(QStringLiteral("Import your ")), strong(QStringLiteral("words"))};
        QTest::newRow("underscores") << QStringLiteral("_a_ and __b__")
                                     << Runs{em(QStringLiteral("a")), plain(QStringLiteral(" and ")), strong(QStringLiteral("b"))};
        QTest::newRow("both") << QStringLiteral("***c*** d") << Runs{both(QStringLiteral("c")), plain(QStringLiteral(" d"))};
        // Inner marks add to the outer ones: b is both strong and emphasised, and the spaces stay
        // with the strong runs beside it.
        QTest::newRow("nested") << QStringLiteral("**a *b* c**")
                                << Runs{strong(QStringLiteral("a ")), both(QStringLiteral("b")), strong(QStringLiteral(" c"))};
        QTest::newRow("code keeps its text") << QStringLiteral("run `*x*` now")
                                             << Runs{plain(QStringLiteral("run ")), other(QStringLiteral("*x*")),
                                                     plain(QStringLiteral(" now"))};
        QTest::newRow("strikethrough") << QStringLiteral("~~old~~") << Runs{other(QStringLiteral("old"))};
        QTest::newRow("inside a word") << QStringLiteral("snake_case_name") << Runs{plain(QStringLiteral("snake_case_name"))};
        QTest::newRow("spaced stars") << QStringLiteral("2 * 3 * 4") << Runs{plain(QStringLiteral("2 * 3 * 4"))};
        // The C++ literal holds single backslashes, \*not\*. They vanish, and the freed stars join
        // their neighbours in one run.
        QTest::newRow("escaped") << QStringLiteral("\\*not\\*") << Runs{plain(QStringLiteral("*not*"))};
        // A marker without its partner goes back into the text, in the same run as the word after
        // it.
        QTest::newRow("unclosed") << QStringLiteral("**open") << Runs{plain(QStringLiteral("**open"))};
        // Empty input gives an empty list, not one run with empty text.
        QTest::newRow("empty") << QString() << Runs{};
        QTest::newRow("inline link") << QStringLiteral("See [the guide](https://example.org/a_b) now")
                                     << Runs{plain(QStringLiteral("See ")),
                                             link(QStringLiteral("the guide"), QStringLiteral("https://example.org/a_b")),
                                             plain(QStringLiteral(" now"))};
        // The angle brackets and the title are dropped from the address, while the strong mark
        // inside the brackets stays on the link's run.
        QTest::newRow("link with strong text and a title")
            << QStringLiteral("[**Help**](<https://x.org/h> \"Help\")")
            << Runs{link(QStringLiteral("Help"), QStringLiteral("https://x.org/h"), true)};
        QTest::newRow("autolink") << QStringLiteral("<https://x.org/?q=1>")
                                  << Runs{link(QStringLiteral("https://x.org/?q=1"), QStringLiteral("https://x.org/?q=1"))};
        // The mailto: prefix goes into the address only; the shown text stays as typed.
        QTest::newRow("mail autolink") << QStringLiteral("<help@x.org>")
                                       << Runs{link(QStringLiteral("help@x.org"), QStringLiteral("mailto:help@x.org"))};
        // Four near misses stay literal in a single run: no parenthesis, a space before the
        // parenthesis, no address between angle brackets, and nothing between them.
        QTest::newRow("brackets without address") << QStringLiteral("[a] (b) <c d> <>")
                                                  << Runs{plain(QStringLiteral("[a] (b) <c d> <>"))};
        QTest::newRow("unclosed link") << QStringLiteral("[a](b") << Runs{plain(QStringLiteral("[a](b"))};
    }
    void parse()
    {
        QFETCH(QString, markdown);
        QFETCH(Runs, runs);
        const Runs parsed = parseInlineMarkdown(markdown);
        // Logged ahead of QCOMPARE, which leaves the function when it fails.
        if (parsed != runs) {
            for (const auto &r : parsed)
                qWarning() << r.text << r.emphasis << r.strong << r.other << r.link;
        }
        QCOMPARE(parsed, runs);
    }

    void runFonts()
    {
        // A serif heading whose last word is strong: upright Garamond 700, the rest 400, 48 px.
        const QFont rest = markdownRunFont(plain(QStringLiteral("x")), QHTextStyle::serifDisplay, 700);
        // Both calls pass 700, but it applies to strong runs only: the plain run above keeps the
        // style's own 400.
        const QFont bold = markdownRunFont(strong(QStringLiteral("x")), QHTextStyle::serifDisplay, 700);
        QCOMPARE(rest.family(), QHFontSpec::faceFamily(QHFontFamily::garamond, 400, false, false));
        QCOMPARE(bold.family(), QHFontSpec::faceFamily(QHFontFamily::garamond, 700, false, false));
        QCOMPARE(bold.pixelSize(), 48);
        QCOMPARE(bold.letterSpacing(), QHTextStyle::serifDisplay.font().letterSpacing()); // the style's tracking
        // Emphasis takes the real italic face at the style's weight; both: italic at the strong weight.
        const QFont italic = markdownRunFont(em(QStringLiteral("x")), QHTextStyle::bodyMedium, 700);
        // 550 is the weight of bodyMedium, so emphasis alone must not pick up the 700 that was
        // passed in.
        QCOMPARE(italic.family(), QHFontSpec::faceFamily(QHFontFamily::figtree, 550, true, false));
        const QFont boldItalic = markdownRunFont(both(QStringLiteral("x")), QHTextStyle::body, 700);
        QCOMPARE(boldItalic.family(), QHFontSpec::faceFamily(QHFontFamily::figtree, 700, true, false));
        // Code is drawn in the style's own font.
        QCOMPARE(markdownRunFont(other(QStringLiteral("x")), QHTextStyle::body, 700), QHTextStyle::body.font());
    }

    void plainTextLooksLikeAPlainText()
    {
        const QString text = QStringLiteral("Words you add here are spelled the way you want, every time.");
        QHMarkdownText view(text, QHTextStyle::serifDisplay, 700);
        // The text has no markers, so a layout that knows nothing of Markdown must give the same
        // size at every width tried.
        const QHTextLayout reference(text, QHTextStyle::serifDisplay);
        for (double width : {0.0, 300.0, 600.0})
            QCOMPARE(view.textSize(width), reference.size(width));
        // Three lines, for example, give 156 and leave no remainder; a height of 160 would leave
        // 4.
        QCOMPARE(view.heightForWidth(300) % 52, 0); // whole line boxes of the style
        QCOMPARE(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Name), text);
    }

    void openableLinks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://example.org/x" << true;
        // QUrl lower-cases the scheme while parsing, so this one reads as http.
        QTest::newRow("http, upper-case scheme") << "HTTP://example.org" << true;
        QTest::newRow("mailto") << "mailto:help@example.org" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("other program's scheme") << "steam://run/1" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("relative") << "guide.html" << false;
        // An allowed scheme is not enough: three slashes leave the host empty.
        QTest::newRow("https without host") << "https:///x" << false;
        QTest::newRow("empty mailto") << "mailto:" << false;
    }
    void openableLinks()
    {
        QFETCH(QString, address);
        QFETCH(bool, openable);
        QCOMPARE(isOpenableLink(QUrl(address)), openable);
    }

    // A click on a link opens it through the desktop; a click beside it, or on a link of another
    // scheme, opens nothing. The link is drawn in the link colour.
    void clickingLinks()
    {
        Opener opener;
        // file and smb are caught too, so a wrongly opened link would land in the opener's list
        // instead of reaching the desktop. The opener has to live as long as it is registered.
        for (const char *scheme : {"http", "https", "mailto", "file", "smb"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opener, "open");
        QHMarkdownText view(QStringLiteral("Read [the guide](https://example.org/g) or [this](file:///etc/passwd)"),
                            QHTextStyle::body, 700);
        // The 40 extra pixels leave blank space after the text, where the check beyond its end
        // looks.
        view.resize(view.sizeHint() + QSize(40, 0));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Each prefix's width is the x at which the next piece starts. If "Read " were 36 wide and
        // "Read the guide" 92, the link would span 36 to 92 and the click would land at 64.
        const QHTextLayout before(QStringLiteral("Read "), QHTextStyle::body);
        const QHTextLayout guide(QStringLiteral("Read the guide"), QHTextStyle::body);
        const QHTextLayout upToFile(QStringLiteral("Read the guide or "), QHTextStyle::body);
        const int y = int(QHTextStyle::body.lineBoxHeight() / 2);
        const QPoint onGuide(int((before.idealWidth() + guide.idealWidth()) / 2), y);
        const QPoint onFile(int(upToFile.idealWidth()) + 6, y);

        QCOMPARE(view.linkAt(onGuide), QStringLiteral("https://example.org/g"));
        QVERIFY(view.linkAt(QPoint(2, y)).isEmpty());
        QVERIFY(view.linkAt(QPoint(view.width() - 2, y)).isEmpty()); // beyond the text's end

        QSignalSpy opened(&view, &QHMarkdownText::linkOpened);
        // The two clicks that must open nothing come first, so the list can be checked while still
        // empty.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(2, y));
        QTest::mouseClick(&view, Qt::LeftButton, {}, onFile);
        QCOMPARE(opener.opened, QList<QUrl>{});
        QTest::mouseClick(&view, Qt::LeftButton, {}, onGuide);
        QCOMPARE(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/g"))});
        // The signal is counted after all three clicks, so the plain text and the file link must
        // not have emitted it either.
        QCOMPARE(opened.size(), 1);

        // The link colour is a violet; the rest of the text is grey, so only the link has a tint.
        const QImage picture = view.grab().toImage();
        // Scans the columns from one x up to, but not including, the other over the full height; a
        // single tinted pixel is enough. Grey has nearly equal channels, so blue minus green stays
        // near 0, while a violet such as 120, 80, 220 gives 140.
        const auto tinted = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                for (int py = 0; py < view.height(); ++py) {
                    const QColor c = picture.pixelColor(x, py);
                    if (c.blue() - c.green() > 40)
                        return true;
                }
            }
            return false;
        };
        QVERIFY(tinted(int(before.idealWidth()), int(guide.idealWidth())));
        // Stops two pixels short of the link, so that the soft edge of its first letter is not
        // counted as tinted text.
        QVERIFY(!tinted(0, int(before.idealWidth()) - 2));
        for (const char *scheme : {"http", "https", "mailto", "file", "smb"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void strongWordsAreWider()
    {
        QHMarkdownText marked(QStringLiteral("Import your **words**"), QHTextStyle::serifDisplay, 700);
        QHMarkdownText unmarked(QStringLiteral("Import your words"), QHTextStyle::serifDisplay, 700);
        QVERIFY(marked.textSize(0).width() > unmarked.textSize(0).width());
        QCOMPARE(marked.plainText(), unmarked.plainText());
        // One line box: the heavier run does not make the line taller. It also shows that width 0
        // does not wrap, since these three words would otherwise take several lines.
        QCOMPARE(marked.textSize(0).height(), 52.0);
    }
};

QTEST_MAIN(tst_QHMarkdownText)
#include "tst_QHMarkdownText.moc"
