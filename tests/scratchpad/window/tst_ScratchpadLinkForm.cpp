/*
 * Tests the link form's address handling and how it applies or removes a link in a QTextDocument.
 * The form gets the document, a range with its text and optional link, and linkRule to judge
 * addresses. Changes go through the inserter made by into(), which logs each call and then edits
 * the document, so a test can check both the offsets it was given and the resulting text.
 */
#include "scratchpad/session/ScratchpadLinkForm.h"

#include <QTest>
#include <algorithm>
#include <QTextCursor>
#include <QTextDocument>

using namespace qh;

namespace {

// The text view's link rule: trimmed, no whitespace inside, http, https or mailto.
std::optional<QUrl> linkRule(const QString &typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty() || std::any_of(t.begin(), t.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    const QUrl url(t, QUrl::StrictMode);
    // Lower-cased so that an address typed as MailTo: passes like mailto:.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto"))
        return std::nullopt;
    return url;
}

struct Inserted {
    QString text;
    std::optional<QUrl> url;
    int start = -1, end = -1;
};

// Replaces the range in the document, as the text view's link operation does.
ScratchpadLinkForm::Inserter into(QTextDocument &doc, QList<Inserted> &log)
{
    // Holds references to the document and the log, so both must outlive the inserter.
    return [&doc, &log](const QString &text, const std::optional<QUrl> &url, int start, int end) {
        log.append({text, url, start, end});
        QTextCursor c(&doc);
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        // Inserting replaces the selection. Empty text with an address shows the address itself;
        // empty text without one just deletes the range.
        c.insertText(text.isEmpty() && url ? url->toString() : text);
    };
}

} // namespace

class tst_ScratchpadLinkForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void normalisedAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<int>("valid"); // -1: for the text view's rule to decide
        QTest::newRow("bare host") << "example.com" << "https://example.com" << 1;
        QTest::newRow("mail address") << "ana@example.com" << "mailto:ana@example.com" << 1;
        QTest::newRow("scheme kept") << "http://example.com/a" << "http://example.com/a" << 1;
        QTest::newRow("ftp refused") << "ftp://files.example.com" << "ftp://files.example.com" << 0;
        QTest::newRow("at sign and slash") << "example.com/@ana" << "https://example.com/@ana" << 1;
        QTest::newRow("mailto in capitals") << "MailTo:ana@example.com" << "MailTo:ana@example.com" << 1;
        QTest::newRow("spaces around") << "  example.com \n" << "https://example.com" << 1;
        QTest::newRow("space inside") << "exa mple.com" << "https://exa mple.com" << 0;
        QTest::newRow("blank") << "   " << "https://" << -1;
    }
    void normalisedAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, normalised);
        QFETCH(int, valid);
        QTextDocument doc;
        ScratchpadLinkForm form(&doc, {}, linkRule);
        form.urlText = typed;
        QCOMPARE(form.normalizedURLText(), normalised);
        // The blank row carries -1 and checks only the normalised text.
        if (valid >= 0)
            QCOMPARE(form.isValid(), valid == 1);
    }

    void prefillAndFocus()
    {
        QTextDocument doc(QStringLiteral("see the docs here"));
        // Positions 8 to 12 are the word "docs". An existing link fills the address field and puts
        // the focus there, while a bare caret starts in the text field.
        ScratchpadLinkForm link(&doc, {8, 12, QStringLiteral("docs"), QUrl(QStringLiteral("https://example.com/docs"))}, linkRule);
        QCOMPARE(link.urlText, QStringLiteral("https://example.com/docs"));
        QVERIFY(link.hadLink());
        QCOMPARE(link.initialFocus(), ScratchpadLinkForm::Field::Url);
        ScratchpadLinkForm caret(&doc, {3, 3, QString(), std::nullopt}, linkRule);
        QVERIFY(!caret.hadLink());
        QCOMPARE(caret.initialFocus(), ScratchpadLinkForm::Field::Text);
    }

    // A dictation lands before the link's range while the form is open: the range follows, and
    // Apply replaces the words that were selected, not the ones now at the old offsets.
    void rangeFollowsAnEditBeforeIt()
    {
        QTextDocument doc(QStringLiteral("see the docs here"));
        ScratchpadLinkForm form(&doc, {8, 12, QStringLiteral("docs"), std::nullopt}, linkRule);
        QTextCursor dictation(&doc);
        dictation.setPosition(0);
        // Seven characters go in before the range, so 8 to 12 becomes 15 to 19. At the old offsets
        // Apply would overwrite other words.
        dictation.insertText(QStringLiteral("Please "));
        form.urlText = QStringLiteral("example.com");
        QList<Inserted> log;
        QVERIFY(form.apply(into(doc, log)));
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].start, 15);
        QCOMPARE(log[0].end, 19);
        QCOMPARE(doc.toPlainText(), QStringLiteral("Please see the docs here"));
    }

    void changedRangeAppliesNothing()
    {
        QTextDocument doc(QStringLiteral("see the docs here"));
        ScratchpadLinkForm form(&doc, {8, 12, QStringLiteral("docs"), QUrl(QStringLiteral("https://example.com"))}, linkRule);
        QTextCursor dictation(&doc);
        // Position 10 lies inside the range 8 to 12, so the selected word turns into "doXXcs" and
        // no longer matches the "docs" the form was opened with.
        dictation.setPosition(10);
        dictation.insertText(QStringLiteral("XX"));
        QList<Inserted> log;
        // The address is valid, so the changed text alone makes both calls return false, and
        // neither reaches the inserter.
        QVERIFY(!form.apply(into(doc, log)));
        QVERIFY(!form.removeLink(into(doc, log)));
        QVERIFY(log.isEmpty());
        QCOMPARE(doc.toPlainText(), QStringLiteral("see the doXXcs here"));
    }

    void applyAndRemove()
    {
        QTextDocument doc(QStringLiteral("see the docs here"));
        ScratchpadLinkForm form(&doc, {8, 12, QStringLiteral("docs"), QUrl(QStringLiteral("https://example.com"))}, linkRule);
        QList<Inserted> log;
        form.urlText = QStringLiteral("ftp://nope");
        QVERIFY(!form.apply(into(doc, log))); // invalid: nothing, the form stays open
        form.text = QStringLiteral("the manual");
        form.urlText = QStringLiteral("example.com/manual");
        QVERIFY(form.apply(into(doc, log)));
        QCOMPARE(log.last().url, QUrl(QStringLiteral("https://example.com/manual")));
        // Only "docs" was replaced; the first "the" belongs to the original sentence.
        QCOMPARE(doc.toPlainText(), QStringLiteral("see the the manual here"));

        QTextDocument other(QStringLiteral("a link b"));
        ScratchpadLinkForm removing(&other, {2, 6, QStringLiteral("link"), QUrl(QStringLiteral("https://example.com"))}, linkRule);
        // With the text cleared, removal passes empty text and no address, so the word goes too
        // and the spaces on both sides of it remain.
        removing.text.clear();
        QVERIFY(removing.removeLink(into(other, log)));
        // The log is shared with the first document, so the removal is its last entry.
        QCOMPARE(log.last().url, std::nullopt);
        QCOMPARE(other.toPlainText(), QStringLiteral("a  b"));
    }
};

// QTextDocument is a Qt GUI class that works with fonts, so this test runs with a GUI application
// object.
QTEST_MAIN(tst_ScratchpadLinkForm)
#include "tst_ScratchpadLinkForm.moc"
