/*
 * Runs a small made-up meeting through the Markdown exporter and compares the text, block lines
 * and file names that come out with fixed expectations. Helpers build a transcript, a notes
 * document, user notes and edits that refer to each other by utterance id, speaker id, note id and
 * the document's generation, so an id changed in one helper has to change in the others. The full
 * export is compared with a stored golden file, while the remaining tests alter fresh copies of
 * the same data to pin single rules.
 */
#include "meetings/notes/MeetingMarkdownExport.h"

#include <QFile>
#include <QTest>

#include <cmath>

using namespace qh;
using namespace qh::MeetingMarkdownExporter;

namespace {

// The function numbers unnamed speakers. With transcript() below, S1 comes out as "Person 1", and
// the self speaker S0 reads "You" unless a name such as "Kim" is passed.
MeetingSpeakerNames::Labels labels()
{
    return {QStringLiteral("You"), [](qint64 n) { return QStringLiteral("Person %1").arg(n); }, QStringLiteral("Everyone else")};
}

MeetingTranscript transcript()
{
    MeetingTranscript t;
    t.speakersSeparated = true;
    MeetingTranscript::Speaker self;
    self.id = QStringLiteral("S0");
    self.isSelf = true;
    MeetingTranscript::Speaker other;
    other.id = QStringLiteral("S1");
    t.speakers = {self, other};
    // Builds a two-second utterance. Text goes through fromLatin1, so characters outside Latin-1
    // can't be written in these literals.
    auto u = [](const char *id, const char *speaker, double start, const char *text) {
        MeetingTranscript::Utterance x;
        x.id = QString::fromLatin1(id);
        x.speaker = QString::fromLatin1(speaker);
        x.start = start;
        x.end = start + 2;
        x.text = QString::fromLatin1(text);
        return x;
    };
    // Listed out of time order on purpose: withoutNotes() expects the line at 3 s first although
    // it stands second here. The utterance at 3700 s lies past the hour, which needs the longer
    // time form (1:01:40), and "gone" exists only to be removed by edits().
    t.utterances = {u("s65000", "S1", 65, "Friday works."), u("m3000", "S0", 3, "Shall we ship on Friday?"),
                    u("m3700000", "S0", 3700, "Late thought."), u("gone", "S1", 70, "Removed words.")};
    return t;
}

MeetingNotesDocument document()
{
    MeetingNotesDocument d;
    // First half of the keys that edits() uses for action items, as in "G/a1". With another value
    // here those edits would no longer match.
    d.generation = QStringLiteral("G");
    MeetingNotesPayload &n = d.notes;
    n.language = QStringLiteral("en");
    n.gist = QStringLiteral("{{S0}} and {{S1}} agreed to ship.");
    n.overview = QStringLiteral("A short release check.");
    // Only the first item carries an id. The others are reached by their position counted from
    // one, so "G/a2" in an edit means "Dropped" and "G/a3" means "Tell {{S1}}". Reordering the
    // items therefore changes which ones the edits hit. The source "unknown" matches no utterance.
    n.actionItems = {{QStringLiteral("a1"), QStringLiteral("Send the build"), QStringLiteral("S1"), QStringLiteral("Friday"), {}, {QStringLiteral("s65000")}},
                     {{}, QStringLiteral("Dropped"), {}, {}, {}, {}},
                     {{}, QStringLiteral("Tell {{S1}}"), QStringLiteral("S0"), {}, {}, {QStringLiteral("unknown")}}};
    // The second decision is blank, as are one section and one key fact below, so the golden file
    // also pins what the exporter makes of empty entries.
    n.decisions = {{QStringLiteral("Ship on Friday"), {QStringLiteral("m3000")}, {QStringLiteral("not shown")}}, {QString(), {}, {}}};
    n.sections = {{QStringLiteral("Release"), {{QStringLiteral("Build is green"), {QStringLiteral("m3000")}, {QStringLiteral("all tests")}}},
                   QStringLiteral("m3000"), QStringLiteral("s65000")},
                  {QString(), {}, {}, {}},
                  {QStringLiteral("Later"), {}, QStringLiteral("m3700000"), QStringLiteral("m3700000")}};
    n.keyFacts = {{QStringLiteral("Date"), QStringLiteral("Friday"), {QStringLiteral("s65000")}}, {QString(), QStringLiteral("Only value"), {}},
                  {QString(), QString(), {}}};
    // The source s65000 starts at 65 s, which is where the [01:05] in
    // summaryCorrectionsReadOutAndExport() comes from.
    n.quotes = {{QStringLiteral("S1"), QStringLiteral("Friday works."), QStringLiteral("s65000")}};
    n.participants = {{QStringLiteral("S1"), QStringLiteral("Agreed to the date."), {}}};
    n.openQuestions = {{QStringLiteral("Who tells support?"), {}, {}}};
    // Has to be the id of the "ask Sam" note in userNotes(), since that is what ties this text to
    // the user's own line. QUuid reads the form with braces used there as the same id.
    n.userNotes = {{QStringLiteral("00000000-0000-4000-8000-000000000002"), QStringLiteral("Confirmed."), {}}};
    return d;
}

std::vector<MeetingUserNote> userNotes()
{
    MeetingUserNote late;
    late.id = QUuid(QStringLiteral("{00000000-0000-4000-8000-000000000002}"));
    late.at = 60;
    late.text = QStringLiteral("ask Sam");
    // Position 4 is where "Sam" begins, after the four characters of "ask ". Changing the note's
    // text means moving this number.
    late.mentions = {{4, QStringLiteral("Sam"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), false}};
    MeetingUserNote early;
    early.at = 5;
    MeetingUserNote::Kind kind = MeetingUserNote::Kind::Todo;
    early.kind = kind;
    // Later note first, so the input is not in time order. The early one is a to-do with no text.
    return {late, early};
}

MeetingEdits edits()
{
    MeetingEdits e;
    e.deletedActions.insert(QStringLiteral("G/a2"));
    e.actionOwner.insert(QStringLiteral("G/a3"), QString()); // hides the owner
    // Action edits are keyed by generation and item, while the two transcript edits below use the
    // bare utterance id.
    e.completedActions.insert(QStringLiteral("G/a1"), true);
    e.removedUtterances.insert(QStringLiteral("gone"));
    e.utteranceText.insert(QStringLiteral("m3700000"), QStringLiteral("Late thought, edited."));
    return e;
}

// Gives a null string when the file can't be opened, so a missing golden file shows up as a failed
// comparison. The file is read without text mode, so its line endings count too. The directory
// macro must expand to a string literal to join with the path.
QString golden(const QString &name)
{
    QFile file(QStringLiteral(QUILLHAVEN_SOURCE_DIR "/tests/meetings/notes/golden/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Qt Test calls each private slot as a test, except that a slot ending in _data fills the table
// for the slot of the same name and that one then runs once per row.
class TestMeetingMarkdownExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void goldenExport()
    {
        const MeetingTranscript t = transcript();
        const MeetingEdits e = edits();
        const MeetingSpeakerNames names(t, e, QStringLiteral("Kim"), labels(), {});
        // Half an hour before midnight UTC, chosen so that the time zone given to fileName()
        // decides the date.
        const Meeting meeting{QStringLiteral("Release: check / go?"), QStringLiteral("Thursday, 2 minutes"),
                              QDateTime(QDate(2026, 3, 5), QTime(23, 30), QTimeZone::utc())};
        const QString markdown = MeetingMarkdownExporter::markdown(document(), t, meeting, names, userNotes(), e,
                                                                   MeetingNotesHeadings::forLanguage(QStringLiteral("en-US")));
        // QCOMPARE leaves the function on failure, so the whole output is printed before it.
        if (markdown != golden(QStringLiteral("export.md")))
            qWarning("%s", qPrintable(markdown));
        QCOMPARE(markdown, golden(QStringLiteral("export.md")));
        // An offset of 3600 s turns 23:30 on 5 March into 00:30 on 6 March. The colon, slash and
        // question mark vanish from the title without leaving double spaces.
        QCOMPARE(fileName(meeting, QTimeZone(3600)), QStringLiteral("2026-03-06 Release check go.md"));
    }

    void withoutNotes()
    {
        MeetingTranscript t = transcript();
        const MeetingSpeakerNames names(t, {}, std::nullopt, labels(), {});
        const Meeting meeting{QStringLiteral("T"), QStringLiteral("S"), {}};
        const auto headings = MeetingNotesHeadings::forLanguage(std::nullopt);
        QVERIFY(MeetingMarkdownExporter::markdown(std::nullopt, t, meeting, names, {}, {}, headings)
                    .startsWith(QStringLiteral("# T\n\nS\n\n## Transcript\n\n**[00:03] You:** Shall we ship on Friday?\n\n")));
        // Even with nothing said, the transcript heading stays.
        t.utterances.clear();
        QCOMPARE(MeetingMarkdownExporter::markdown(std::nullopt, t, meeting, names, {}, {}, headings),
                 QStringLiteral("# T\n\nS\n\n## Transcript\n\n"));
    }

    void timestamps_data()
    {
        // Column names and types must match the QFETCH calls exactly, which is why whole seconds
        // are written as 3599.0 and not 3599.
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Fractions are cut, not rounded: 59.9 must not become 01:00.
        QTest::newRow("59.9") << 59.9 << QStringLiteral("00:59");
        QTest::newRow("3599") << 3599.0 << QStringLiteral("59:59");
        QTest::newRow("3600") << 3600.0 << QStringLiteral("1:00:00");
        QTest::newRow("36000") << 36000.0 << QStringLiteral("10:00:00");
        QTest::newRow("negative") << -4.0 << QStringLiteral("00:00");
        // NaN is neither below nor above zero, so a plain check for negative values would let it
        // through.
        QTest::newRow("not a number") << std::nan("") << QStringLiteral("00:00");
        QTest::newRow("a minute and a second") << 61.0 << QStringLiteral("01:01");
        // 3725 s is one hour, two minutes and five seconds. The hour is not padded, but the
        // minutes are.
        QTest::newRow("hours keep two-digit minutes") << 3725.0 << QStringLiteral("1:02:05");
        QTest::newRow("a hundred hours") << 360000.0 << QStringLiteral("100:00:00");
    }

    void timestamps()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(timestamp(seconds), text);
    }

    void quotations_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("english") << QStringLiteral("en") << QStringLiteral("\u201Cyes\u201D");
        QTest::newRow("german") << QStringLiteral("de") << QStringLiteral("\u201Eyes\u201C");
        QTest::newRow("french") << QStringLiteral("fr") << QStringLiteral("\u00AByes\u00BB");
        // A language without known marks falls back to the English ones.
        QTest::newRow("unknown code") << QStringLiteral("zz") << QStringLiteral("\u201Cyes\u201D");
    }

    void quotations()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(quoted(QStringLiteral("yes"), locale), text);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // Nothing of the title survives, so the date stands alone with no space before the
        // extension.
        QTest::newRow("only forbidden") << QStringLiteral(" /.:*?. ") << QStringLiteral("2026-03-05.md");
        // The 78 letters, the space and the dot make 80 characters. The cut drops "bbb", and only
        // then do the space and dot stand at the end where trimming can remove them. Trimming
        // first would leave them in the name.
        QTest::newRow("cut before trimming") << QString(78, u'a') + QStringLiteral(" .bbb")
                                             << QStringLiteral("2026-03-05 ") + QString(78, u'a') + QStringLiteral(".md");
        QTest::newRow("control and newline") << QStringLiteral("a\tb\nc") << QStringLiteral("2026-03-05 a b c.md");
        // Invisible format characters are control characters too: a zero-width space, a byte-order
        // mark or a right-to-left override never hides in the file name.
        QTest::newRow("format characters") << QStringLiteral("Plan\u200Bning\uFEFF review\u202Efdp")
                                           << QStringLiteral("2026-03-05 Plan ning review fdp.md");
        // The joiners are part of the words they stand in: a Persian word, a family emoji.
        QTest::newRow("joiners kept") << QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0645 \U0001F468\u200D\U0001F469")
                                      << QStringLiteral("2026-03-05 \u0645\u06CC\u200C\u062E\u0648\u0627\u0645 \U0001F468\u200D\U0001F469.md");
        QTest::newRow("next line and separators") << QStringLiteral("a\u0085b\u2028c\u2029d") << QStringLiteral("2026-03-05 a b c d.md");
    }

    void fileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        // Zone and time are fixed, so the rows differ by title alone.
        const Meeting meeting{title, {}, QDateTime(QDate(2026, 3, 5), QTime(10, 0), QTimeZone::utc())};
        QCOMPARE(fileName(meeting, QTimeZone::utc()), name);
    }

    void readBackWithoutNames()
    {
        MeetingNotesDocument d = document();
        // In marked prose a backslash keeps a brace literal: "\{x" reads back as "{x", and the
        // marker itself disappears.
        d.notes.gist = MeetingSummaryProse::marker + QStringLiteral("\\{x {{S0}} said");
        d.notes.quotes.front().text = QStringLiteral("{{S1}} verbatim");
        MeetingEdits e;
        e.actionText.insert(QStringLiteral("G/a1"), QStringLiteral("Mine"));
        // Without names the {{S0}} token stays as it is, but escapes are still resolved and the
        // user's edit of an action still replaces its text.
        const MeetingNotesReadText read(d, e, nullptr);
        QCOMPARE(*read.notes.gist, QStringLiteral("{x {{S0}} said"));
        QCOMPARE(read.notes.quotes.front().text, QStringLiteral("{{S1}} verbatim"));
        QCOMPARE(read.notes.actionItems.front().text, QStringLiteral("Mine"));
        QCOMPARE(read.notes.overview, d.notes.overview);
        QVERIFY(read.corrections.empty());

        const MeetingSpeakerNames names(transcript(), {}, QStringLiteral("Kim"), labels(), {});
        const MeetingNotesReadText named(d, e, &names);
        QCOMPARE(*named.notes.gist, QStringLiteral("{x Kim said"));
    }

    // An item the user cleared (its edited text empty) is left out like a deleted one; with every
    // item gone the next steps have no block at all.
    void clearedActionItemsGiveNoLine()
    {
        const MeetingNotesDocument d = document();
        const MeetingSpeakerNames names(transcript(), {}, QStringLiteral("Kim"), labels(), {});
        const auto headings = MeetingNotesHeadings::forLanguage(QStringLiteral("en"));
        // Returns nullopt when the block is missing, which keeps that case apart from a block that
        // has no lines.
        auto nextSteps = [&](const MeetingEdits &e) -> std::optional<QStringList> {
            const MeetingNotesReadText read(d, e, &names);
            for (const Block &block : blocks(d, read, names, {}, e, headings, {}))
                if (block.id == QLatin1String("next-steps"))
                    return block.lines;
            return std::nullopt;
        };
        // Item two is deleted and item one cleared, leaving only the third. Its text names S1 as
        // "Person 1" and its owner S0 appears as "Kim" in parentheses.
        MeetingEdits e;
        e.deletedActions.insert(QStringLiteral("G/a2"));
        e.actionText.insert(QStringLiteral("G/a1"), QString());
        QCOMPARE(nextSteps(e), std::optional(QStringList({QStringLiteral("## Next Steps"), QString(),
                                                          QStringLiteral("- [ ] Tell Person 1 (Kim)")})));
        e.actionText.insert(QStringLiteral("G/a3"), QString());
        QCOMPARE(nextSteps(e), std::nullopt);
    }

    // A quote is the speaker's words as written: read back with or without the names, marked
    // as prose or not, nothing in it is resolved. The gist beside it is.
    void quotesReadBackAsWritten_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<QString>("quote");
        // Holds a marker, a speaker token and an escaped brace, all of which would change if the
        // quote were treated as prose.
        const QString marked = MeetingSummaryProse::marker + QStringLiteral("{{S1}} said \\{so}");
        QTest::newRow("plain, without names") << false << QStringLiteral("{{S1}} said so");
        QTest::newRow("marked, without names") << false << marked;
        QTest::newRow("plain, with names") << true << QStringLiteral("{{S1}} said so");
        QTest::newRow("marked, with names") << true << marked;
    }
    void quotesReadBackAsWritten()
    {
        QFETCH(bool, named);
        QFETCH(QString, quote);
        MeetingNotesDocument d = document();
        d.notes.quotes.front().text = quote;
        d.notes.gist = MeetingSummaryProse::marker + QStringLiteral("{{S1}} agreed");
        const MeetingSpeakerNames names(transcript(), {}, QStringLiteral("Kim"), labels(), {});
        const MeetingNotesReadText read(d, {}, named ? &names : nullptr);
        QCOMPARE(read.notes.quotes.front().text, quote);
        // The control case: the same kind of token does resolve in the gist, but only when names
        // are given. The marker goes either way.
        QCOMPARE(*read.notes.gist, named ? QStringLiteral("Person 1 agreed") : QStringLiteral("{{S1}} agreed"));
    }

    void summaryCorrectionsReadOutAndExport()
    {
        using Field = MeetingSummaryField;
        using Kind = MeetingSummaryField::Kind;
        // As applying the corrections leaves it: a corrected quote, an overview whose mention
        // still carries the speaker's old name, and a correction that no longer sits anywhere.
        MeetingNotesDocument d = document();
        MeetingSummaryPresentation &p = d.summaryPresentation;
        d.notes.quotes.front().text = QStringLiteral("Friday is fine.");
        // An entry here is what makes the export put "User correction:" before the first quote.
        p.applied.insert(Field::indexed(Kind::Quote, 0), QUuid::createUuid());
        d.notes.overview = QStringLiteral("Check with Sammy.");
        p.applied.insert(Field::overview(), QUuid::createUuid());
        // "Check with " is 11 characters long, so the mention covers "Sammy". Reading back swaps
        // that stretch for S1's current name, giving "Check with Sam."
        p.mentions.insert(
            Field::overview(),
            {{11, QStringLiteral("Sammy"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true}});
        MeetingSummaryCorrection detached;
        detached.id = QUuid::createUuid();
        // The document has just two decisions, so index 5 points at none of them.
        detached.field = Field::indexed(Kind::Decision, 5);
        detached.text = MeetingSummaryProse::marker + QStringLiteral("Ask {{S1}} first");
        detached.sources = {QStringLiteral("m3000")};
        p.detached = {detached};
        MeetingEdits e;
        e.speakerNames.insert(QStringLiteral("S1"), QStringLiteral("Sam"));
        // Built after the rename is in the edits, so that S1 resolves to "Sam" instead of "Person
        // 1".
        const MeetingSpeakerNames names(transcript(), e, QStringLiteral("Kim"), labels(), {});

        const MeetingNotesReadText read(d, e, &names);
        QCOMPARE(read.notes.overview, QStringLiteral("Check with Sam."));
        QCOMPARE(read.corrections.size(), size_t(1));
        QCOMPARE(read.corrections.front().text, QStringLiteral("Ask Sam first"));

        // Stands in for the transcript's times. An id it doesn't know gives nullopt.
        const SourceTime sourceTime = [](const QString &id) -> std::optional<QString> {
            if (id == QLatin1String("m3000"))
                return QStringLiteral("00:03");
            if (id == QLatin1String("s65000"))
                return QStringLiteral("01:05");
            return std::nullopt;
        };
        const auto built =
            blocks(d, read, names, {}, e, MeetingNotesHeadings::forLanguage(QStringLiteral("en")), sourceTime);
        // A missing block yields an empty list, which fails against the non-empty expectations
        // below.
        auto linesOf = [&](const QString &id) {
            for (const Block &b : built)
                if (b.id == id)
                    return b.lines;
            return QStringList();
        };
        QCOMPARE(linesOf(QStringLiteral("quotes")),
                 QStringList({QStringLiteral("## In Their Words"), QString(),
                              QStringLiteral("- User correction: Friday is fine. [01:05]")}));
        // The correction without a place gets a block of its own, with the time of its source
        // m3000.
        QCOMPARE(
            linesOf(QStringLiteral("user-corrections")),
            QStringList({QStringLiteral("## Your corrections"), QString(), QStringLiteral("- Ask Sam first [00:03]")}));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMeetingMarkdownExport)
#include "tst_MeetingMarkdownExport.moc"
