#include "ui/design/QHFont.h"
#include "ui/design/QHMarkdownText.h"
#include "ui/design/QHTextLayout.h"

#include <QAccessible>
#include <QFontInfo>
#include <QTest>

using namespace qh;
using Runs = QList<QHMarkdownRun>;

namespace {
QHMarkdownRun plain(const QString &t) { return {t, false, false, false}; }
QHMarkdownRun em(const QString &t) { return {t, true, false, false}; }
QHMarkdownRun strong(const QString &t) { return {t, false, true, false}; }
QHMarkdownRun both(const QString &t) { return {t, true, true, false}; }
QHMarkdownRun other(const QString &t) { return {t, false, false, true}; }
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
        QTest::newRow("nested") << QStringLiteral("**a *b* c**")
                                << Runs{strong(QStringLiteral("a ")), both(QStringLiteral("b")), strong(QStringLiteral(" c"))};
        QTest::newRow("code keeps its text") << QStringLiteral("run `*x*` now")
                                             << Runs{plain(QStringLiteral("run ")), other(QStringLiteral("*x*")),
                                                     plain(QStringLiteral(" now"))};
        QTest::newRow("strikethrough") << QStringLiteral("~~old~~") << Runs{other(QStringLiteral("old"))};
        QTest::newRow("inside a word") << QStringLiteral("snake_case_name") << Runs{plain(QStringLiteral("snake_case_name"))};
        QTest::newRow("spaced stars") << QStringLiteral("2 * 3 * 4") << Runs{plain(QStringLiteral("2 * 3 * 4"))};
        QTest::newRow("escaped") << QStringLiteral("\\*not\\*") << Runs{plain(QStringLiteral("*not*"))};
        QTest::newRow("unclosed") << QStringLiteral("**open") << Runs{plain(QStringLiteral("**open"))};
        QTest::newRow("empty") << QString() << Runs{};
    }
    void parse()
    {
        QFETCH(QString, markdown);
        QFETCH(Runs, runs);
        const Runs parsed = parseInlineMarkdown(markdown);
        if (parsed != runs) {
            for (const auto &r : parsed)
                qWarning() << r.text << r.emphasis << r.strong << r.other;
        }
        QCOMPARE(parsed, runs);
    }

    void runFonts()
    {
        // A serif heading whose last word is strong: upright Garamond 700, the rest 400, 48 px.
        const QFont rest = markdownRunFont(plain(QStringLiteral("x")), QHTextStyle::serifDisplay, 700);
        const QFont bold = markdownRunFont(strong(QStringLiteral("x")), QHTextStyle::serifDisplay, 700);
        QCOMPARE(rest.family(), QHFontSpec::faceFamily(QHFontFamily::garamond, 400, false, false));
        QCOMPARE(bold.family(), QHFontSpec::faceFamily(QHFontFamily::garamond, 700, false, false));
        QCOMPARE(bold.pixelSize(), 48);
        QCOMPARE(bold.letterSpacing(), QHTextStyle::serifDisplay.font().letterSpacing()); // the style's tracking
        // Emphasis takes the real italic face at the style's weight; both: italic at the strong weight.
        const QFont italic = markdownRunFont(em(QStringLiteral("x")), QHTextStyle::bodyMedium, 700);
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
        const QHTextLayout reference(text, QHTextStyle::serifDisplay);
        for (double width : {0.0, 300.0, 600.0})
            QCOMPARE(view.textSize(width), reference.size(width));
        QCOMPARE(view.heightForWidth(300) % 52, 0); // whole line boxes of the style
        QCOMPARE(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Name), text);
    }

    void strongWordsAreWider()
    {
        QHMarkdownText marked(QStringLiteral("Import your **words**"), QHTextStyle::serifDisplay, 700);
        QHMarkdownText unmarked(QStringLiteral("Import your words"), QHTextStyle::serifDisplay, 700);
        QVERIFY(marked.textSize(0).width() > unmarked.textSize(0).width());
        QCOMPARE(marked.plainText(), unmarked.plainText());
        QCOMPARE(marked.textSize(0).height(), 52.0);
    }
};

QTEST_MAIN(tst_QHMarkdownText)
#include "tst_QHMarkdownText.moc"
