/*
 * Checks how answer segments become paragraphs of text in which one marker character stands for
 * each citation chip, and how a builder reaches the same result update by update. Each document is
 * made from segments, two flags, a render callback and a resolve callback, so the tests control
 * both the text and what a cited line turns into. Small helpers flatten a document into string
 * lists, which the data tables compare with literals. Builder results are measured against a
 * document constructed afresh from the same arguments, and a counting render callback shows how
 * much work was reused.
 */
#include "ui/meetings/questions/MeetingAnswerDocument.h"

#include <QTest>

using namespace qh;

namespace {

using LineRef = MeetingAskRequestBody::LineRef;

// The two ids differ in the last digit only. The resolver below tells them apart by title: the
// first is "Standup", the other "Review".
const QUuid kMeetingA("{6f1c2a9e-0000-4000-8000-00000000000a}");
const QUuid kMeetingB("{6f1c2a9e-0000-4000-8000-00000000000b}");

LineRef ref(const QUuid &meeting, const QString &line)
{
    return {meeting, line};
}

// Every line resolves except "unknown"; the clock is the utterance id, the title the meeting's.
std::optional<MeetingAskCitedLine> resolve(const LineRef &line)
{
    // This id is how a case asks for a citation that cannot be resolved.
    if (line.utteranceID == QLatin1String("unknown"))
        return std::nullopt;
    // Each string can be traced back to its line: id "7" gives the clock "7" and the preview "said
    // 7".
    return MeetingAskCitedLine{line.utteranceID, QStringLiteral("said ") + line.utteranceID,
                               line.meetingID == kMeetingA ? QStringLiteral("Standup") : QStringLiteral("Review")};
}

// A render step that changes nothing, so expected paragraphs can be written as the source text.
QString identity(const QString &text)
{
    return text;
}

// A paragraph written with "#" where the chips' markers stand.
QStringList shape(const MeetingAnswerDocument &document)
{
    QStringList out;
    for (const MeetingAnswerDocument::Paragraph &paragraph : document.paragraphs) {
        QString text = paragraph.markdown;
        // The marker is picked per document and differs when the text already holds the usual one,
        // so it is read from the document, not assumed.
        text.replace(document.marker, QLatin1Char('#'));
        out.push_back(text);
    }
    return out;
}

// Everything a document shows, for comparing two of them.
QStringList everything(const MeetingAnswerDocument &document)
{
    // The marker goes in as a number because private-use characters would be unreadable in a
    // failure message. A missing title is written as "-".
    QStringList out{QString::number(document.marker.unicode())};
    for (const MeetingAnswerDocument::Paragraph &paragraph : document.paragraphs) {
        out << paragraph.markdown;
        for (const MeetingAnswerDocument::Citation &c : paragraph.citations)
            out << c.id + QLatin1Char('|') + c.clock + QLatin1Char('|') + c.preview + QLatin1Char('|') + c.title.value_or(QStringLiteral("-"));
    }
    return out;
}

// Feeds ten successive states of one answer to a single builder. The builder lives outside the
// loop, so whatever it keeps from one update is carried into the next, and a wrongly kept
// paragraph shows up as a difference from the fresh document.
void checkStreamedBuilds()
{
    using S = MeetingAskTurn::Segment;
    const LineRef a = ref(kMeetingA, QStringLiteral("1")), b = ref(kMeetingB, QStringLiteral("2"));
    // Upper-casing makes rendering visible: a paragraph that skipped it would still hold
    // lower-case letters.
    const auto upper = [](const QString &text) { return text.toUpper(); };
    // The defaults describe an ungrouped answer still being written; the last two updates switch
    // one flag each.
    struct Update {
        std::vector<S> segments;
        bool grouped = false;
        bool answering = true;
    };
    // The second text ends in an open "{{", so the segments that follow ("S", then "S1}}")
    // continue and close a speaker token begun in an earlier segment.
    const S first{QStringLiteral("First part."), {a}}, second{QStringLiteral("\n\nSecond {{"), {b}};
    // These replace the first two segments from the eighth update on, so text the builder has
    // already passed is different.
    const S changed{QStringLiteral("First, changed."), {a}}, plainSecond{QStringLiteral("\n\nSecond"), {b}};
    // The text holds U+E000, the marker used until then. The document has to take another one,
    // which affects paragraphs already built with the old marker.
    const S marked{QStringLiteral("S1}} and \ue000"), {a}};
    const std::vector<Update> stream{
        Update{{S{QStringLiteral("First "), {a}}}},
        Update{{first}},
        Update{{first, second}},
        Update{{first, second, S{QStringLiteral("S"), {}}}},
        Update{{first, second, S{QStringLiteral("S1}}"), {a}}}},
        Update{{first, second, marked}},
        Update{{first, second, marked, S{QStringLiteral(" more\n"), {b, a}}}},
        Update{{changed, plainSecond, S{QStringLiteral(" more"), {}}}},
        Update{{changed, plainSecond, S{QStringLiteral(" more"), {}}}, true},
        Update{{changed, plainSecond, S{QStringLiteral(" more."), {}}}, true, false},
    };
    MeetingAnswerDocumentBuilder builder;
    for (size_t i = 0; i < stream.size(); ++i) {
        const Update &u = stream[i];
        const MeetingAnswerDocument fresh(u.segments, u.grouped, u.answering, upper, resolve);
        const MeetingAnswerDocument built = builder.build(u.segments, u.grouped, u.answering, upper, resolve);
        // The message carries the update's index and the built strings, since a bare comparison
        // would not say which step of the stream went wrong.
        QVERIFY2(everything(built) == everything(fresh), qPrintable(QStringLiteral("update %1: ").arg(i) + everything(built).join(QLatin1Char('/'))));
    }
}

} // namespace

// Lets QTest columns and QFETCH carry a segment vector. The macro has to stand at global scope,
// hence the position after the namespace and the full type name.
Q_DECLARE_METATYPE(std::vector<MeetingAskTurn::Segment>)

class TestMeetingAnswerDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Expected values are in the form shape() gives: "Said.###" is a paragraph with three chips.
    void paragraphs_data()
    {
        QTest::addColumn<std::vector<MeetingAskTurn::Segment>>("segments");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<bool>("answering");
        QTest::addColumn<QStringList>("expected");

        using S = MeetingAskTurn::Segment;
        const LineRef a1 = ref(kMeetingA, QStringLiteral("1")), a2 = ref(kMeetingA, QStringLiteral("2")),
                      a3 = ref(kMeetingA, QStringLiteral("3"));
        // With no text there is no paragraph for the citation to stand in, so the result is empty.
        QTest::newRow("no text") << std::vector<S>{{QString(), {a1}}, {QString(), {}}} << false << false << QStringList();
        QTest::newRow("blank line between sentences")
            << std::vector<S>{{QStringLiteral("One.\n\nTwo."), {}}} << false << false << QStringList{"One.", "Two."};
        // Grouping works per meeting: three lines of one meeting fold into one chip here, and give
        // three in the next row.
        QTest::newRow("three lines, one meeting, grouped")
            << std::vector<S>{{QStringLiteral("Said."), {a1, a2, a3}}} << true << false << QStringList{"Said.#"};
        QTest::newRow("three lines, not grouped")
            << std::vector<S>{{QStringLiteral("Said."), {a1, a2, a3}}} << false << false << QStringList{"Said.###"};
        // A segment's citations come after its text, and here that text ends in a break. The chip
        // goes back to "First." and does not wait for the next paragraph.
        QTest::newRow("line break at the end cites the paragraph before")
            << std::vector<S>{{QStringLiteral("First.\n"), {a1}}, {QStringLiteral("Second."), {}}} << false << false
            << QStringList{"First.#", "Second."};
        QTest::newRow("line break at the start cites the new paragraph")
            << std::vector<S>{{QStringLiteral("First."), {}}, {QStringLiteral("\nSecond."), {a1}}} << false << false
            << QStringList{"First.", "Second.#"};
        // The two spaces trim away to nothing. The citation is not carried forward to "Later.".
        QTest::newRow("citations before any text are dropped")
            << std::vector<S>{{QStringLiteral("  "), {a1}}, {QStringLiteral("Later."), {}}} << false << false
            << QStringList{"Later."};
        // "{{S1" may still grow into a speaker token, so it is withheld, and the space before it
        // is trimmed. With answering off, two rows down, the same text stays whole.
        QTest::newRow("unfinished speaker token held back while answering")
            << std::vector<S>{{QStringLiteral("Asked by {{S1"), {}}} << false << true << QStringList{"Asked by"};
        QTest::newRow("closing brace still arriving")
            << std::vector<S>{{QStringLiteral("Asked by {{S12}"), {}}} << false << true << QStringList{"Asked by"};
        QTest::newRow("same text shown whole once done")
            << std::vector<S>{{QStringLiteral("Asked by {{S1"), {}}} << false << false << QStringList{"Asked by {{S1"};
        QTest::newRow("a finished token is not held back")
            << std::vector<S>{{QStringLiteral("Asked by {{S1}}"), {}}} << false << true << QStringList{"Asked by {{S1}}"};
        // The withheld "{" and "{S" lie in different segments, so the search for an open token has
        // to cross the boundary. The chip still appears, and the space stays because the marker
        // now follows it.
        QTest::newRow("held-back token split over segments")
            << std::vector<S>{{QStringLiteral("Asked by {"), {}}, {QStringLiteral("{S"), {a1}}} << false << true
            << QStringList{"Asked by #"};
        // Of the two lines, the one that does not resolve places nothing, so a single marker
        // remains.
        QTest::newRow("unknown line leaves no marker, the same key later still cites")
            << std::vector<S>{{QStringLiteral("A"), {ref(kMeetingA, QStringLiteral("unknown")), a1}}} << false << false
            << QStringList{"A#"};
        QTest::newRow("tabs and no-break spaces trimmed")
            << std::vector<S>{{QStringLiteral("\t\u00a0Text \t"), {}}} << false << false << QStringList{"Text"};
    }
    void paragraphs()
    {
        QFETCH(std::vector<MeetingAskTurn::Segment>, segments);
        QFETCH(bool, grouped);
        QFETCH(bool, answering);
        QFETCH(QStringList, expected);
        const MeetingAnswerDocument document(segments, grouped, answering, identity, resolve);
        QCOMPARE(shape(document), expected);
        // Markers and citations must match one to one in each paragraph. The count uses the
        // document's own marker, since shape() has replaced it in its copy.
        for (const MeetingAnswerDocument::Paragraph &paragraph : document.paragraphs)
            QCOMPARE(paragraph.markdown.count(document.marker), paragraph.citations.size());
    }

    void atMostFiveChipsAParagraph()
    {
        std::vector<LineRef> lines;
        // Seven different lines from alternating meetings, starting with kMeetingB for 0.
        // Ungrouped, none of them merge, so only the limit can reduce their number.
        for (int i = 0; i < 7; ++i)
            lines.push_back(ref(i % 2 ? kMeetingA : kMeetingB, QString::number(i)));
        const MeetingAnswerDocument document({{QStringLiteral("Many."), lines}}, false, false, identity, resolve);
        QCOMPARE(document.paragraphs.size(), size_t(1));
        const auto &citations = document.paragraphs[0].citations;
        QCOMPARE(citations.size(), qsizetype(5));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(citations[i].ref, lines[i]);

        // A second segment on the same paragraph finds it full.
        const MeetingAnswerDocument more({{QStringLiteral("Many."), lines}, {QStringLiteral(" More."), {lines[6]}}}, false,
                                         false, identity, resolve);
        QCOMPARE(more.paragraphs[0].citations.size(), qsizetype(5));
        QCOMPARE(more.paragraphs[0].markdown.count(more.marker), 5);
    }

    void groupedChipsCarryTheMeetingTitle()
    {
        // The meetings come as A, B, A. The third line joins the chip of the first, leaving two
        // chips in order of first appearance.
        const MeetingAnswerDocument document(
            {{QStringLiteral("Both."), {ref(kMeetingA, "1"), ref(kMeetingB, "2"), ref(kMeetingA, "3")}}}, true, false,
            identity, resolve);
        const auto &citations = document.paragraphs[0].citations;
        QCOMPARE(citations.size(), qsizetype(2));
        QCOMPARE(citations[0].title, std::optional<QString>(QStringLiteral("Standup")));
        QCOMPARE(citations[1].title, std::optional<QString>(QStringLiteral("Review")));
        // A chip's id is its paragraph's index, a slash and a key. For a grouped chip the key is
        // the meeting's id in upper case without braces.
        QCOMPARE(citations[0].id, QStringLiteral("0/") + kMeetingA.toString(QUuid::WithoutBraces).toUpper());
        const MeetingAnswerDocument lines({{QStringLiteral("Both."), {ref(kMeetingA, "1")}}}, false, false, identity, resolve);
        // The resolver supplies a title here too; an ungrouped document leaves it out.
        QCOMPARE(lines.paragraphs[0].citations[0].title, std::nullopt);
        QCOMPARE(lines.paragraphs[0].citations[0].clock, QStringLiteral("1"));
    }

    void sameLineInTwoParagraphsHasTwoIDs()
    {
        const LineRef line = ref(kMeetingA, QStringLiteral("7"));
        const MeetingAnswerDocument document({{QStringLiteral("One."), {line}}, {QStringLiteral("\n\nTwo."), {line}}}, false,
                                             false, identity, resolve);
        QCOMPARE(document.paragraphs.size(), size_t(2));
        // The key is the same for both chips, so the paragraph index in front is what keeps their
        // ids apart.
        const QString key = MeetingAnswerDocument::citationKey(line, false);
        QCOMPARE(document.paragraphs[0].citations[0].id, QStringLiteral("0/") + key);
        // The blank line left an empty paragraph in the working list: index 2.
        QCOMPARE(document.paragraphs[1].citations[0].id, QStringLiteral("2/") + key);
    }

    void idsStayWhileTheAnswerGrows()
    {
        const LineRef line = ref(kMeetingA, QStringLiteral("1"));
        // "Sec" grows to "Second part. More" while the paragraph's place and its cited line stay
        // the same. The id is built from those two, so it must not follow the text.
        const MeetingAnswerDocument early({{QStringLiteral("First.\n\nSec"), {line}}}, false, true, identity, resolve);
        const MeetingAnswerDocument later({{QStringLiteral("First.\n\nSecond part."), {line}}, {QStringLiteral(" More"), {}}},
                                          false, true, identity, resolve);
        QCOMPARE(early.paragraphs.back().citations[0].id, later.paragraphs.back().citations[0].id);
    }

    void marker_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("marker");
        // The marker is the first character from U+E000 upwards that the text does not contain, so
        // one found in a paragraph always stands for a chip.
        QTest::newRow("plain") << QStringLiteral("hello") << 0xE000;
        QTest::newRow("holds U+E000") << QStringLiteral("a\ue000b") << 0xE001;
        // Uses up the whole range U+E000 to U+F8FF, 6400 characters, which leaves the fallback
        // U+FFFC.
        QString all;
        for (char16_t c = 0xE000; c <= 0xF8FF; ++c)
            all += QChar(c);
        QTest::newRow("holds them all") << all << 0xFFFC;
    }
    void marker()
    {
        QFETCH(QString, text);
        QFETCH(int, marker);
        QCOMPARE(MeetingAnswerDocument::markerFor(text).unicode(), marker);
        // The constructor must choose the same marker from its segments, even with no citation to
        // mark.
        const MeetingAnswerDocument document({{text, {}}}, false, false, identity, resolve);
        QCOMPARE(document.marker.unicode(), marker);
    }

    // A streamed answer built update by update, keeping what it can, shows what a fresh build of
    // each update shows: growth inside the last segment and by new ones, a speaker token held back
    // across segments, text that takes the marker, an earlier segment changed, the flags changed.
    void builderMatchesFreshBuilds() { checkStreamedBuilds(); }

    // While an answer streams, only the paragraphs whose text changed at their place are rendered
    // again; the documents stay those of a fresh build.
    void rendersOnlyChangedParagraphs_data()
    {
        using S = MeetingAskTurn::Segment;
        // The last column counts the render calls expected in the second build, on a builder that
        // has already built the "before" state.
        QTest::addColumn<std::vector<S>>("before");
        QTest::addColumn<std::vector<S>>("after");
        QTest::addColumn<int>("renders");
        const LineRef a = ref(kMeetingA, QStringLiteral("1"));
        QTest::newRow("nothing changed") << std::vector<S>{{"One.\nTwo.", {a}}} << std::vector<S>{{"One.\nTwo.", {a}}} << 0;
        // "One." and "Two." are reused; only the paragraph that went from "Thr" to "Three" is
        // rendered.
        QTest::newRow("the last paragraph grows") << std::vector<S>{{"One.\nTwo.\nThr", {}}}
                                                  << std::vector<S>{{"One.\nTwo.\nThree", {}}} << 1;
        QTest::newRow("a new segment") << std::vector<S>{{"One.", {a}}, {"\nTwo", {}}}
                                       << std::vector<S>{{"One.", {a}}, {"\nTwo", {}}, {" more", {a}}} << 1;
        // Both texts were rendered before, but at the other index. Reuse goes by place, so both
        // are rendered again.
        QTest::newRow("paragraphs swap places") << std::vector<S>{{"One.\nTwo.", {}}} << std::vector<S>{{"Two.\nOne.", {}}} << 2;
        // The marker is part of the text handed to the renderer, so a new chip changes "One."
        // although its words stay. "Two" is reused.
        QTest::newRow("a chip joins an earlier paragraph") << std::vector<S>{{"One.\n", {}}, {"Two", {}}}
                                                           << std::vector<S>{{"One.\n", {a}}, {"Two", {}}} << 1;
    }
    void rendersOnlyChangedParagraphs()
    {
        QFETCH(std::vector<MeetingAskTurn::Segment>, before);
        QFETCH(std::vector<MeetingAskTurn::Segment>, after);
        QFETCH(int, renders);
        int calls = 0;
        const auto upper = [&calls](const QString &text) {
            ++calls;
            return text.toUpper();
        };
        MeetingAnswerDocumentBuilder builder;
        (void)builder.build(before, false, true, upper, resolve);
        // Drops the calls made by the first build, so that only the second is counted.
        calls = 0;
        const MeetingAnswerDocument built = builder.build(after, false, true, upper, resolve);
        // The count has to be read before the next comparison, because the fresh document built
        // there calls the same callback.
        QCOMPARE(calls, renders);
        QCOMPARE(everything(built), everything(MeetingAnswerDocument(after, false, true, upper, resolve)));
        // Forgotten after a reset: every paragraph is rendered again.
        builder.reset();
        calls = 0;
        (void)builder.build(after, false, true, upper, resolve);
        QCOMPARE(calls, int(built.paragraphs.size()));
    }

    void renderRunsLastAndCanEmptyAParagraph()
    {
        // Trimming comes before rendering and empty paragraphs are dropped after it: "gone"
        // renders to nothing and vanishes, and " keep " plus its marker becomes "KEEP #". The
        // marker survives upper-casing because it has no case.
        const MeetingAnswerDocument document(
            {{QStringLiteral("gone\n keep "), {ref(kMeetingA, "1")}}}, false, false,
            [](const QString &text) { return text == QLatin1String("gone") ? QString() : text.toUpper(); }, resolve);
        QCOMPARE(shape(document), QStringList{QStringLiteral("KEEP #")});
    }
};

// A core application is enough, since no widget or window is created. The .moc include below is
// needed because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestMeetingAnswerDocument)
#include "tst_MeetingAnswerDocument.moc"
