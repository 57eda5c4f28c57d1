/*
 * Checks how a transcript and the user's edits become runs, stretches of lines by one speaker, and
 * what is derived from them: lines to search, talk time, filter chips, colours and voice samples.
 * Short codes describe the input and, for runs, the output, so a table row can be read whole. A
 * fixture holds the transcript, the edits and the names resolved from both, and makes the runs
 * from these on request. Moves and merges change who a line counts for; removal has a different
 * effect in each result.
 */
#include "ui/meetings/transcript/TranscriptRuns.h"

#include <QTest>

using namespace qh;

namespace {

// Lines "id:speaker:start:end".
MeetingTranscript transcript(const QStringList &codes, const QStringList &speakers = {"S0", "S1", "S2"})
{
    MeetingTranscript t;
    t.speakersSeparated = true;
    // The order of the speakers matters: filterChips() expects colour indexes to follow it.
    for (const QString &id : speakers) {
        MeetingTranscript::Speaker s;
        s.id = id;
        t.speakers.push_back(s);
    }
    for (const QString &code : codes) {
        // All four fields are read without a check, so each code needs its three colons.
        const QStringList p = code.split(QLatin1Char(':'));
        MeetingTranscript::Utterance u;
        u.id = p[0];
        u.speaker = p[1];
        u.start = p[2].toDouble();
        u.end = p[3].toDouble();
        // The text is made from the id, so linesAndFind() can tell the transcribed words from
        // corrected ones.
        u.text = QStringLiteral("text of ") + p[0];
        t.utterances.push_back(u);
    }
    return t;
}

// "S0:a,b|S1:c": each run's speaker and its line ids.
QString runsCode(const std::vector<TranscriptRuns::Run> &runs)
{
    // Runs hold pointers to utterances, so the owner of those must still be alive when this reads
    // them.
    QStringList out;
    for (const auto &run : runs) {
        QStringList ids;
        for (const auto *u : run.utterances)
            ids << u->id;
        out << run.speaker + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char('|'));
}

// Keeps the inputs together and alive for as long as a test uses runs made from them.
struct Fixture {
    MeetingTranscript t;
    MeetingEdits edits;
    std::optional<MeetingSpeakerNames> names;
    Fixture(MeetingTranscript transcript, MeetingEdits e = {}) : t(std::move(transcript)), edits(std::move(e))
    {
        // Built in the body, once t and edits have their values: the constructor's parameters are
        // moved from by then, and names must be resolved from the members.
        names.emplace(t, edits, std::nullopt, MeetingSpeakerNames::Labels::standard(), QList<MeetingPerson>{});
    }
    TranscriptRuns runs(std::optional<QString> filter = std::nullopt) const { return TranscriptRuns(t, *names, edits, filter); }
};

} // namespace

class tst_TranscriptRuns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runs_data()
    {
        QTest::addColumn<QString>("edits"); // "move a S1", "merge S2 S0", "remove a", "filter S1"
        QTest::addColumn<QString>("runs");
        const QStringList none;
        QTest::newRow("as transcribed, sorted by start") << "" << "S0:a|S1:b|S0:c|S2:d";
        // c now follows b with the same speaker, so the two share a run.
        QTest::newRow("a moved line joins its neighbours") << "move c S1" << "S0:a|S1:b,c|S2:d";
        QTest::newRow("a merge joins runs") << "merge S2 S0" << "S0:a|S1:b|S0:c,d";
        // b still stands between a and c, so the two lines of S0 do not join.
        QTest::newRow("a removed line keeps its place") << "remove b" << "S0:a|S1:b|S0:c|S2:d";
        // b is filtered out before the lines are grouped, so a and c become neighbours.
        QTest::newRow("the filter makes one run") << "filter S0" << "S0:a,c";
        // The filter follows the merge too: S2 ends in S0, so all lines of S0 show, not d alone.
        QTest::newRow("a filter on a merged voice") << "merge S2 S0;filter S2" << "S0:a,c,d";
        QTest::newRow("a filter on a voice with no line") << "move b S0;filter S1" << "";
    }
    void runs()
    {
        QFETCH(QString, edits);
        MeetingEdits e;
        std::optional<QString> filter;
        // Edits are separated by semicolons and their words by spaces; an empty string leaves the
        // edits and the filter unset.
        for (const QString &edit : edits.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList p = edit.split(QLatin1Char(' '));
            if (p[0] == QLatin1String("move"))
                e.utteranceSpeakers.insert(p[1], p[2]);
            else if (p[0] == QLatin1String("merge"))
                e.merges.insert(p[1], p[2]);
            else if (p[0] == QLatin1String("remove"))
                e.removedUtterances.insert(p[1]);
            else if (p[0] == QLatin1String("filter"))
                filter = p[1];
        }
        // Stored out of order: d was said before nothing else, but stored first.
        const Fixture f(transcript({"d:S2:30:31", "a:S0:0:5", "b:S1:10:12", "c:S0:20:29"}), e);
        const TranscriptRuns r = f.runs(filter);
        QTEST(runsCode(r.runs()), "runs");
    }

    void linesAndFind()
    {
        MeetingEdits e;
        e.removedUtterances.insert(QStringLiteral("b"));
        e.utteranceText.insert(QStringLiteral("c"), QStringLiteral("corrected"));
        const Fixture f(transcript({"a:S0:0:1", "b:S0:2:3", "c:S1:4:5"}), e);
        const TranscriptRuns r = f.runs();
        // The runs are a and b for S0, then c for S1, laid out again as one list of three lines.
        const auto lines = TranscriptRuns::lines(r.runs());
        QCOMPARE(lines.size(), size_t(3));
        QCOMPARE(lines[1].index, 1);
        QVERIFY(lines[1].isFirstRun);
        QVERIFY(!lines[2].isFirstRun);
        const auto find = r.findLines();
        QCOMPARE(find.size(), size_t(2)); // the removed line is not searched
        // With b left out, c is second, and the search sees its corrected text.
        QCOMPARE(find[1].text, QStringLiteral("corrected"));
        // The transcribed text is given only for a line whose text was edited; a was not, so it
        // has none.
        QCOMPARE(r.original(*lines[2].utterance), std::optional(QStringLiteral("text of c")));
        QCOMPARE(r.original(*lines[0].utterance), std::nullopt);
    }

    void talkTime_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Anything this short still shows as one second rather than none.
        QTest::newRow("under a second") << "en_US" << 0.4 << "1 sec";
        QTest::newRow("rounded seconds") << "en_US" << 12.5 << "13 sec";
        // 59.6 is below 60, so seconds are chosen first and rounded after, which gives 60 sec and
        // not 1 min.
        QTest::newRow("chosen before rounding") << "en_US" << 59.6 << "60 sec";
        QTest::newRow("a minute") << "en_US" << 60.0 << "1 min";
        // 3900 is 3600 for the hour and 300 for the five minutes.
        QTest::newRow("hours and minutes") << "en_US" << 3900.0 << "1 hr, 5 min";
        QTest::newRow("the user's words") << "de_DE" << 12.0 << QString::fromUtf8("12 Sek.");
    }
    void talkTime()
    {
        QFETCH(QString, locale);
        QFETCH(double, seconds);
        QTEST(TranscriptRuns::talkTimeText(seconds, QLocale(locale)), "text");
    }

    void talkSecondsFollowTheEdits()
    {
        MeetingEdits e;
        e.removedUtterances.insert(QStringLiteral("a"));
        e.utteranceSpeakers.insert(QStringLiteral("b"), QStringLiteral("S2"));
        e.merges.insert(QStringLiteral("S2"), QStringLiteral("S1"));
        // c runs backwards: it counts as nothing.
        const Fixture f(transcript({"a:S0:0:10", "b:S0:10:14", "c:S1:20:18", "d:S1:30:31.5"}), e);
        const TranscriptRuns r = f.runs();
        // S0 has lost both its lines: a is removed, and b was moved away.
        QCOMPARE(r.talkSeconds(QStringLiteral("S0")), 0.0);
        // b counts for S2 and through the merge for S1: 4 from b, 0 from c and 1.5 from d. Were c
        // taken as -2, the sum would be 3.5.
        QCOMPARE(r.talkSeconds(QStringLiteral("S1")), 5.5);
    }

    void filterChips()
    {
        MeetingEdits e;
        e.merges.insert(QStringLiteral("S2"), QStringLiteral("S1"));
        const Fixture f(transcript({"a:S0:0:1", "b:S1:2:3", "c:S2:4:5"}), e);
        QCOMPARE(f.runs().toggledFilter(QStringLiteral("S1")), std::optional(QStringLiteral("S1")));
        // The filter names the merged voice S2, yet the chip of S1 is the selected one, as S2 ends
        // there.
        const TranscriptRuns merged = f.runs(QStringLiteral("S2"));
        QVERIFY(merged.isChipSelected(QStringLiteral("S1")));
        // Toggling the selected chip clears the filter; toggling another replaces it.
        QCOMPARE(merged.toggledFilter(QStringLiteral("S1")), std::nullopt);
        QCOMPARE(merged.toggledFilter(QStringLiteral("S0")), std::optional(QStringLiteral("S0")));
        // Colours: the transcript's speaker order, merges followed.
        QCOMPARE(f.runs().colorIndex(QStringLiteral("S2")), 1);
        // An id the transcript doesn't know gets index 0.
        QCOMPARE(f.runs().colorIndex(QStringLiteral("S9")), 0);
    }

    void sample_data()
    {
        QTest::addColumn<QString>("edits");
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<double>("start");
        QTest::newRow("longest line") << "" << "S1" << 20.0;
        // a, b and e all last 2 seconds; the earliest wins.
        QTest::newRow("first of equals") << "" << "S0" << 0.0;
        // c is removed but, at 5 seconds against 1 for d, still supplies the sample.
        QTest::newRow("removed lines count") << "remove c" << "S1" << 20.0;
        // g lasts 20 seconds and so beats c once it belongs to S1.
        QTest::newRow("moved lines count for the new voice") << "move g S1" << "S1" << 50.0;
        QTest::newRow("merged voices count for the final one") << "merge S2 S1" << "S1" << 50.0;
        QTest::newRow("no line") << "" << "S7" << -1.0;
    }
    void sample()
    {
        QFETCH(QString, edits);
        MeetingEdits e;
        // Splitting an empty string still gives one empty part, so p[0] exists and no branch
        // applies.
        const QStringList p = edits.split(QLatin1Char(' '));
        if (p[0] == QLatin1String("remove"))
            e.removedUtterances.insert(p[1]);
        else if (p[0] == QLatin1String("move"))
            e.utteranceSpeakers.insert(p[1], p[2]);
        else if (p[0] == QLatin1String("merge"))
            e.merges.insert(p[1], p[2]);
        const Fixture f(transcript({"a:S0:0:2", "b:S0:10:12", "c:S1:20:25", "d:S1:30:31", "e:S0:40:42", "g:S2:50:70"}), e);
        QFETCH(QString, speaker);
        QFETCH(double, start);
        // -1 stands for no sample; it can't be mistaken for a start, as the lines here start at 0
        // or later.
        QCOMPARE(f.runs().sampleStart(speaker).value_or(-1), start);
        // The tab takes every voice's sample in one pass: the same line for each.
        const QHash<QString, double> all = f.runs().sampleStarts();
        // A missing key would read as 0.0, which is also the true start for S0, so presence is
        // checked first.
        QCOMPARE(all.contains(speaker) ? all.value(speaker) : -1.0, start);
    }

    void heardNames()
    {
        const QHash<QString, QString> heard{{QStringLiteral("S2"), QStringLiteral("Ana")}};
        QCOMPARE(TranscriptRuns::heardName(QStringLiteral("S2"), QStringLiteral("S1"), heard), std::optional(QStringLiteral("Ana")));
        // Neither S3 nor S1 has an entry, so there is no name to give.
        QCOMPARE(TranscriptRuns::heardName(QStringLiteral("S3"), QStringLiteral("S1"), heard), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_TranscriptRuns)
#include "tst_TranscriptRuns.moc"
