/*
 * Checks the stored form of summary text, in which speaker placeholders sit among literal text and
 * a leading marker switches on backslash escapes. Splitting stored text into parts and joining
 * parts back are tested as inverses, apart from how literals are divided. Further tests turn
 * stored text into runs with speaker names, find the range an edit replaced, and carry an edit of
 * the displayed text back to the stored text without losing untouched placeholders.
 */
#include "meetings/notes/MeetingSpeakerNames.h"
#include "meetings/notes/MeetingSummaryProse.h"

#include <QTest>

using namespace qh;
namespace P = MeetingSummaryProse;
using Part = P::Part;
// Lets QVariant hold a Part, which the QList<Part> test column relies on. The macro belongs
// outside any namespace, hence the full name.
Q_DECLARE_METATYPE(qh::MeetingSummaryProse::Part)

namespace {

// "L:text" for literals, "S:{{S1}}" for placeholders.
QStringList describe(const QList<Part> &parts)
{
    QStringList out;
    for (const Part &p : parts)
        out << (p.isSpeaker() ? QStringLiteral("S:") : QStringLiteral("L:")) + p.text;
    return out;
}

// Stands in for the name lookup that editedRaw calls. Any placeholder other than S1 becomes "Bob
// Lee", a name with a space in it; the oldDisplay rows must agree with these names.
QString names(const QString &placeholder)
{
    return placeholder == QLatin1String("{{S1}}") ? QStringLiteral("Ann") : QStringLiteral("Bob Lee");
}

} // namespace

class tst_MeetingSummaryProse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("parts");
        const QString m = P::marker;
        // Empty text still gives one empty literal, and a placeholder has a literal on both sides
        // even if that literal is empty.
        QTest::newRow("empty") << "" << QStringList{"L:"};
        QTest::newRow("only placeholder") << "{{S3}}" << QStringList{"L:", "S:{{S3}}", "L:"};
        QTest::newRow("adjacent") << "{{S1}}{{S2}}" << QStringList{"L:", "S:{{S1}}", "L:", "S:{{S2}}", "L:"};
        QTest::newRow("not placeholders") << "{{s1}} {{ S1}} {{S}} {S1}" << QStringList{"L:{{s1}} {{ S1}} {{S}} {S1}"};
        QTest::newRow("plain backslash") << "a\\{{S1}}" << QStringList{"L:a\\", "S:{{S1}}", "L:"};
        // Here the last two of three braces open the placeholder, whereas displayText leaves the
        // same unmarked text unchanged.
        QTest::newRow("three braces") << "{{{S12}}" << QStringList{"L:{", "S:{{S12}}", "L:"};
        // Each escape yields a literal of its own. Only a brace or a backslash can be escaped, so
        // "\n" stays as two characters.
        QTest::newRow("escaped") << m + "\\{\\{S1}} \\\\ \\n {{S2}}"
                                 << QStringList{"L:", "L:{", "L:", "L:{", "L:S1}} ", "L:\\", "L: \\n ", "S:{{S2}}", "L:"};
    }
    void parts()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, parts);
        QCOMPARE(describe(P::parts(stored)), parts);
    }

    void text_data()
    {
        QTest::addColumn<QList<Part>>("parts");
        QTest::addColumn<QString>("stored");
        const QString m = P::marker;
        QTest::newRow("plain") << QList<Part>{Part::literal("Hi "), Part::speaker("{{S1}}")} << "Hi {{S1}}";
        // Written plainly, this literal would be read back as a speaker, so the marker is added
        // and both opening braces are escaped. Closing braces need no escape.
        QTest::newRow("looks like placeholder") << QList<Part>{Part::literal("{{S1}}")} << m + "\\{\\{S1}}";
        QTest::newRow("brace before speaker") << QList<Part>{Part::literal("x{"), Part::speaker("{{S1}}")} << m + "x\\{{{S1}}";
        // Without the marker a backslash is ordinary text, so it alone does not call for escaping.
        QTest::newRow("backslash only") << QList<Part>{Part::literal("a\\b")} << "a\\b";
        // Reading strips one marker, so a literal that itself begins with the marker needs a
        // second one in front.
        QTest::newRow("starts with marker") << QList<Part>{Part::literal(m + "x")} << m + m + "x";
    }
    void text()
    {
        QFETCH(QList<Part>, parts);
        QFETCH(QString, stored);
        QCOMPARE(P::text(parts), stored);
        // Reading back gives the same literal text and placeholders.
        QString joined, back;
        // A bar marks each speaker, and neighbouring literals run together, so the comparison
        // ignores how escapes split the literals.
        for (const Part &p : parts)
            joined += (p.isSpeaker() ? QStringLiteral("|") : QString()) + p.text;
        for (const Part &p : P::parts(stored))
            back += (p.isSpeaker() ? QStringLiteral("|") : QString()) + p.text;
        QCOMPARE(back, joined);
    }

    void runs()
    {
        MeetingTranscript transcript;
        MeetingTranscript::Utterance u;
        u.id = QStringLiteral("u1");
        u.speaker = QStringLiteral("S3");
        u.text = QStringLiteral("hi");
        transcript.utterances = {u};
        const MeetingSpeakerNames speakers(transcript, MeetingEdits(), std::nullopt, MeetingSpeakerNames::Labels::standard(), {});
        const auto verbatim = P::runs(QString(), speakers, true);
        // Empty text gives one empty run, not none. A failed QCOMPARE leaves the function, so the
        // size checks also guard the indexing after them.
        QCOMPARE(verbatim.size(), size_t(1));
        QCOMPARE(verbatim[0].text, QString());
        const auto prose = P::runs(QStringLiteral("{{S3}} agreed"), speakers, false);
        QCOMPARE(prose.size(), size_t(2));
        QVERIFY(prose[0].target && prose[0].target->speaker == QLatin1String("S3"));
        QCOMPARE(prose[0].text, speakers.nameUsingFirstName(QStringLiteral("S3")));
        QVERIFY(!prose[1].target);
        QCOMPARE(prose[1].text, QStringLiteral(" agreed"));
    }

    void replacedRange_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("length");
        // The range refers to the text before the edit, so a pure insertion has length 0.
        QTest::newRow("insert") << "abc" << "abXc" << 2 << 0;
        QTest::newRow("delete") << "abc" << "ac" << 1 << 1;
        // The common start is matched first: "aa" matches, so the last "a" counts as the one
        // removed.
        QTest::newRow("repeat") << "aaa" << "aa" << 2 << 1;
        QTest::newRow("same") << "abc" << "abc" << 3 << 0;
        QTest::newRow("cleared") << "abc" << "" << 0 << 3;
        // Positions count UTF-16 units. The thumb and its skin tone take two each, so the length
        // is 4.
        QTest::newRow("emoji") << "a\U0001F44D\U0001F3FDb" << "ab" << 1 << 4;
    }
    void replacedRange()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, location);
        QFETCH(int, length);
        const MeetingTextRange r = P::replacedRange(before, after);
        QCOMPARE(int(r.location), location);
        QCOMPARE(int(r.length), length);
    }

    void editedRaw_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("oldDisplay");
        QTest::addColumn<QString>("newDisplay");
        QTest::addColumn<QString>("expected");
        QTest::newRow("word after name") << "{{S1}} will call" << "Ann will call" << "Ann will phone" << "{{S1}} will phone";
        // An edit inside a shown name turns that placeholder into plain text, while edits
        // elsewhere leave it in place.
        QTest::newRow("typing inside name") << "{{S1}} will call" << "Ann will call" << "Axnn will call" << "Axnn will call";
        QTest::newRow("deleting before name") << "Ask {{S2}} now" << "Ask Bob Lee now" << "A Bob Lee now" << "A {{S2}} now";
        // Typed text that looks like a placeholder is escaped, so typing cannot create a speaker.
        QTest::newRow("no placeholders") << "plain" << "plain" << "{{S1}} typed" << P::marker + "\\{\\{S1}} typed";
        // The stored text would show "Ann", not "Zed", so the edit cannot be mapped onto it and
        // the new display text is stored whole.
        QTest::newRow("display out of step") << "{{S1}} will call" << "Zed will call" << "Zed will phone" << "Zed will phone";
    }
    void editedRaw()
    {
        QFETCH(QString, raw);
        QFETCH(QString, oldDisplay);
        QFETCH(QString, newDisplay);
        QFETCH(QString, expected);
        QCOMPARE(P::editedRaw(raw, oldDisplay, newDisplay, std::nullopt, names), expected);
    }

    void sameBytes()
    {
        QVERIFY(P::sameBytes(QStringLiteral("é"), QStringLiteral("é")));
        // Both strings show the same accented letter, one as a single code point and one as a
        // letter plus a combining accent. They must count as different, so no normalisation may
        // take place.
        QVERIFY(!P::sameBytes(QStringLiteral("\u00E9"), QStringLiteral("e\u0301")));
        QVERIFY(!P::sameBytes(QStringLiteral("ab"), QStringLiteral("abc")));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSummaryProse)
#include "tst_MeetingSummaryProse.moc"
