/*
 * Checks the rules that decide whether a text is usable as a meeting title, how a long one is
 * clipped, and which source a record's title comes from. The first tables work on plain strings,
 * with an empty result standing for no title. The last two tests combine these rules: one picks a
 * title from a text and a list of headings, the other applies titles to records and follows the
 * source that is stored with them.
 */
#include "meetings/records/MeetingTitleRules.h"

#include <QTest>

using namespace qh;
namespace R = MeetingTitleRules;

class tst_MeetingTitleRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void meaningful_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("result"); // empty: generic
        QTest::newRow("phrase any case") << "UNTITLED Meeting" << "";
        // Accents and the closing colon do not hide a generic phrase, just as capitals, quotes and
        // extra spaces do not in the rows around this one.
        QTest::newRow("accents and colon") << "Título de la reunión:" << "";
        QTest::newRow("summary in quotes") << "\u201CSummary\u201D" << "";
        QTest::newRow("inner spacing") << "  untitled \t  meeting " << "";
        // A title that is kept comes back cleaned: the heading marks, the angle quotes and the
        // repeated spaces are gone.
        QTest::newRow("kept, cleaned") << "## \u00AB Budget   review \u00BB" << "Budget review";
        QTest::newRow("backticks and quotes") << "`\"Roadmap Q3\"`" << "Roadmap Q3";
        QTest::newRow("topic number") << "Topic 3" << "";
        // The number may follow the word directly, but it must be in digits: the spelled-out
        // number in the next row makes a real title.
        QTest::newRow("seccion no space") << "Sección4" << "";
        QTest::newRow("topic in words") << "Topic three" << "Topic three";
        // One letter followed by digits is refused for certain letters only: m here and n further
        // down, but not x.
        QTest::newRow("letter digits") << "m123" << "";
        QTest::newRow("other letter digits") << "x123" << "x123";
        QTest::newRow("meeting code") << "abc-defg-hij" << "";
        QTest::newRow("uuid upper") << "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << "";
        QTest::newRow("uuid lower") << "e621e1f8-c36c-495a-93fc-0c247a3e6e5f" << "";
        QTest::newRow("date") << "2026-03-14" << "";
        // A template mark spoils the whole title, even with ordinary words before it.
        QTest::newRow("template") << "Call with {{S1}}" << "";
        QTest::newRow("link") << "https://meet.example/abc" << "";
        QTest::newRow("real") << "Quarterly planning" << "Quarterly planning";
        // Folding drops case and accents only: compatibility forms stay what they are.
        QTest::newRow("full-width phrase") << "\uFF33\uFF55\uFF4D\uFF4D\uFF41\uFF52\uFF59" << "\uFF33\uFF55\uFF4D\uFF4D\uFF41\uFF52\uFF59";
        // The circled one is a number sign but not a decimal digit, so this does not count as a
        // numbered section.
        QTest::newRow("circled number") << "Section \u2460" << "Section \u2460";
        // A digit is any decimal digit, as a heading typed with a full-width or Arabic-Indic
        // number still numbers a topic.
        QTest::newRow("full-width digit") << "Tema \uFF13" << "";
        QTest::newRow("arabic-indic digits") << "Topic \u0663\u0664" << "";
        QTest::newRow("letter, other digits") << "n\u0661\u0662" << "";
    }
    void meaningful()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, result);
        QCOMPARE(R::meaningfulTitle(candidate).value_or(QString()), result);
        QVERIFY(!R::meaningfulTitle(std::nullopt));
    }

    void clipped_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("result");
        QTest::newRow("seven words") << "one two three four five six seven" << "one two three four five six";
        const QString w = QString(15, u'w');
        // Length limits this one, not the word count: four words of 15 letters and three spaces
        // make 63, and a fifth word would make 79, over the limit of 72.
        QTest::newRow("long words") << QStringList(6, w).join(u' ') << QStringList(4, w).join(u' ');
        QTest::newRow("one long word") << QString(100, u'a') << QString(72, u'a');
        // The space sits exactly at index 72, so the 72 letters before it fit without losing any.
        QTest::newRow("cut at space") << QString(72, u'b') + QStringLiteral(" c") << QString(72, u'b');
        // The emoji takes two UTF-16 units, which makes 73. Cutting at 72 would leave half a
        // surrogate pair, so the whole character goes and 71 remain.
        QTest::newRow("emoji not split") << QString(71, u'd') + QStringLiteral("\U0001F600") << QString(71, u'd');
        QTest::newRow("blank") << "   " << "";
    }
    void clipped()
    {
        QFETCH(QString, title);
        QFETCH(QString, result);
        QCOMPARE(R::clippedTitle(title).value_or(QString()), result);
    }

    void fromNotes()
    {
        // The first text is generic and so is Topic 1, so the search moves on to the second
        // heading.
        QCOMPARE(*R::titleFromNotes(QStringLiteral("Summary"), {QStringLiteral("Topic 1"), QStringLiteral("Hiring plan")}),
                 QStringLiteral("Hiring plan"));
        // When no heading is usable, the nine-word text is clipped to six words instead of being
        // given up.
        QCOMPARE(*R::titleFromNotes(QStringLiteral("One two three four five six seven eight nine"), {QStringLiteral("Topic 2")}),
                 QStringLiteral("One two three four five six"));
        // A long heading waits behind a later short one.
        QCOMPARE(*R::titleFromNotes(QString(), {QStringLiteral("a b c d e f g"), QStringLiteral("Short")}), QStringLiteral("Short"));
        QVERIFY(!R::titleFromNotes(QStringLiteral("Untitled"), {}));
    }

    void records()
    {
        MeetingRecord r;
        r.title = QStringLiteral("Untitled");
        r.titleSource = MeetingTitleSource::User;
        // A title the user typed is respected even when it is generic; the same text counts as
        // missing once its source is Detected.
        QVERIFY(!R::needsTitle(r));
        r.titleSource = MeetingTitleSource::Detected;
        QVERIFY(R::needsTitle(r));

        r.title = QStringLiteral("Zoom call with Ann");
        // A detected title is not a known one, however meaningful its words are.
        QVERIFY(!R::knownTitle(r));
        R::adoptTitle(r, QStringLiteral("Roadmap"), false);
        QCOMPARE(*r.title, QStringLiteral("Zoom call with Ann"));
        R::adoptTitle(r, QStringLiteral("Roadmap"), true);
        QCOMPARE(*r.title, QStringLiteral("Roadmap"));
        QCOMPARE(r.titleSource, MeetingTitleSource::Notes);

        // The step before left the source at Notes, so it is set back to make the title a detected
        // one again. This time the calendar title, trimmed, beats the offered one.
        r.titleSource = MeetingTitleSource::Detected;
        r.calendarTitle = QStringLiteral("  Weekly sync ");
        R::adoptTitle(r, QStringLiteral("Roadmap"), true);
        QCOMPARE(*r.title, QStringLiteral("Weekly sync"));
        QCOMPARE(r.titleSource, MeetingTitleSource::Calendar);

        r.title = QStringLiteral("Mine");
        r.titleSource = MeetingTitleSource::User;
        // The calendar title from the earlier step is still on the record and comes before the
        // user's own title here.
        QCOMPARE(*R::knownTitle(r), QStringLiteral("Weekly sync"));

        MeetingRecord generic;
        generic.title = QStringLiteral("Meeting");
        generic.titleSource = MeetingTitleSource::Detected;
        // With nothing to adopt, a generic detected title is removed and its source reset, even
        // without the replace flag.
        R::adoptTitle(generic, std::nullopt, false);
        QVERIFY(!generic.title);
        QCOMPARE(generic.titleSource, MeetingTitleSource::None);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingTitleRules)
#include "tst_MeetingTitleRules.moc"
