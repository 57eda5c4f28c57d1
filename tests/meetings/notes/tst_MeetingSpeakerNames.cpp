/*
 * Checks how speaker identifiers such as S1 turn into shown names, colours and rendered text. The
 * two builders below supply fixed labels and a small transcript, and a test combines them with
 * edits, an optional first name for the self speaker and a list of people to construct a
 * MeetingSpeakerNames, which it then queries. Edits are filled in before construction, and a
 * changed edit is tested through a newly built object. Slots ending in _data supply rows, and Qt
 * Test runs the slot of the same name once for each row.
 */
#include "meetings/notes/MeetingSpeakerNames.h"

#include <QTest>

using namespace qh;

namespace {

// The labels are, in order, the one for self, the numbered one for another speaker, and the shared
// one used when voices were not told apart. The texts differ, so an expected string shows which
// rule produced it.
MeetingSpeakerNames::Labels labels()
{
    return {QStringLiteral("You"), [](qint64 n) { return QStringLiteral("Person %1").arg(n); }, QStringLiteral("Everyone else")};
}

// S0 is self and S3 has no utterance. By start time the speech runs S2 at 10, S0 at 20, S1 at 30
// and 40, so with no edits S2 is Person 1 and S1 is Person 2; self uses up no number. Many
// expected strings below depend on these times.
MeetingTranscript transcript(bool separated)
{
    MeetingTranscript t;
    t.speakersSeparated = separated;
    for (const char *id : {"S0", "S1", "S2", "S3"}) {
        MeetingTranscript::Speaker s;
        s.id = QString::fromLatin1(id);
        s.isSelf = s.id == QLatin1String("S0");
        t.speakers.push_back(s);
    }
    auto utterance = [](const char *id, const char *speaker, double start) {
        MeetingTranscript::Utterance u;
        u.id = QString::fromLatin1(id);
        u.speaker = QString::fromLatin1(speaker);
        u.start = start;
        return u;
    };
    // Stored out of time order: first speech decides the numbers.
    t.utterances = {utterance("c", "S1", 30), utterance("a", "S2", 10), utterance("b", "S0", 20), utterance("d", "S1", 40)};
    return t;
}

} // namespace

class TestMeetingSpeakerNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The order for another speaker is linked contact, then typed name, then number. For self, a
    // typed name beats both the first name and the self label. Merges are resolved before any of
    // this.
    void precedence()
    {
        const MeetingPerson ada{QUuid::createUuid(), QStringLiteral("Ada"), {}};
        MeetingEdits edits;
        edits.speakerContacts.insert(QStringLiteral("S1"), ada.id);
        // The surrounding white space matters: the typed name must come out as "Typed" once the
        // contact is no longer available, and the blank name given to S2 must count as no name at
        // all.
        edits.speakerNames.insert(QStringLiteral("S1"), QStringLiteral("  Typed\t"));
        edits.speakerNames.insert(QStringLiteral("S2"), QStringLiteral("   "));
        edits.merges.insert(QStringLiteral("S3"), QStringLiteral("S1"));
        const MeetingSpeakerNames withPerson(transcript(true), edits, QStringLiteral(" Kim "), labels(), {ada});
        QCOMPARE(withPerson.name(QStringLiteral("S1")), QStringLiteral("Ada"));
        QCOMPARE(withPerson.name(QStringLiteral("S3")), QStringLiteral("Ada")); // merged into S1
        QCOMPARE(withPerson.contactID(QStringLiteral("S3")), std::optional<QUuid>(ada.id));
        QCOMPARE(withPerson.name(QStringLiteral("S2")), QStringLiteral("Person 1")); // blank typed name
        // name() keeps the self label even when a first name is known; nameUsingFirstName() swaps
        // it for the trimmed first name, here " Kim " to "Kim".
        QCOMPARE(withPerson.name(QStringLiteral("S0")), QStringLiteral("You"));
        QCOMPARE(withPerson.nameUsingFirstName(QStringLiteral("S0")), QStringLiteral("Kim"));

        // The edits still link S1 to the contact's id, but the people list is empty, so the link
        // finds nobody and the typed name shows. Without a first name, self falls back to its
        // label.
        const MeetingSpeakerNames contactGone(transcript(true), edits, std::nullopt, labels(), {});
        QCOMPARE(contactGone.name(QStringLiteral("S1")), QStringLiteral("Typed"));
        QCOMPARE(contactGone.nameUsingFirstName(QStringLiteral("S0")), QStringLiteral("You"));

        edits.speakerNames.insert(QStringLiteral("S0"), QStringLiteral("Me"));
        const MeetingSpeakerNames typedSelf(transcript(true), edits, QStringLiteral("Kim"), labels(), {});
        QCOMPARE(typedSelf.name(QStringLiteral("S0")), QStringLiteral("Me"));
        QCOMPARE(typedSelf.nameUsingFirstName(QStringLiteral("S0")), QStringLiteral("Me"));

        // S1 merges into S2 and S2 into S1. Which name wins is left open; following the merges
        // must end and still give some name.
        MeetingEdits cycle;
        cycle.merges = {{QStringLiteral("S1"), QStringLiteral("S2")}, {QStringLiteral("S2"), QStringLiteral("S1")}};
        const MeetingSpeakerNames cyclic(transcript(true), cycle, std::nullopt, labels(), {});
        QVERIFY(!cyclic.name(QStringLiteral("S1")).isEmpty());
    }

    void numbering()
    {
        MeetingEdits edits;
        // Moving utterance d, at 40, leaves S1 with c at 30, so S1 stays ahead of S3.
        edits.utteranceSpeakers.insert(QStringLiteral("d"), QStringLiteral("S3")); // S3 speaks only here
        const MeetingSpeakerNames names(transcript(true), edits, std::nullopt, labels(), {});
        // Self leads the list although S2 speaks first; the rest follow by first speech.
        QCOMPARE(names.ordered(), (QStringList{QStringLiteral("S0"), QStringLiteral("S2"), QStringLiteral("S1"), QStringLiteral("S3")}));
        QCOMPARE(names.name(QStringLiteral("S2")), QStringLiteral("Person 1"));
        QCOMPARE(names.name(QStringLiteral("S1")), QStringLiteral("Person 2"));
        QCOMPARE(names.name(QStringLiteral("S3")), QStringLiteral("Person 3"));
        // Three others hold numbers 1 to 3, so an unknown identifier gets the next one.
        QCOMPARE(names.name(QStringLiteral("S9")), QStringLiteral("Person 4")); // never speaks

        // With speakers not separated, others share one label and are not numbered, while self
        // keeps its own.
        const MeetingSpeakerNames together(transcript(false), {}, std::nullopt, labels(), {});
        QCOMPARE(together.name(QStringLiteral("S2")), QStringLiteral("Everyone else"));
        QCOMPARE(together.name(QStringLiteral("S0")), QStringLiteral("You"));
    }

    // With no transcript there is no speech order, so the number is read from the identifier: S007
    // gives 7. Where no positive number can be read, the result is Person 1.
    void withoutTranscript_data()
    {
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QString>("name");
        QTest::newRow("S0") << QStringLiteral("S0") << QStringLiteral("Kim");
        QTest::newRow("S3") << QStringLiteral("S3") << QStringLiteral("Person 3");
        QTest::newRow("S007") << QStringLiteral("S007") << QStringLiteral("Person 7");
        QTest::newRow("S") << QStringLiteral("S") << QStringLiteral("Person 1");
        QTest::newRow("Sx") << QStringLiteral("Sx") << QStringLiteral("Person 1");
        // A sign is part of the number; white space is not.
        QTest::newRow("S+4") << QStringLiteral("S+4") << QStringLiteral("Person 4");
        QTest::newRow("S-4") << QStringLiteral("S-4") << QStringLiteral("Person 1");
        QTest::newRow("S 4") << QStringLiteral("S 4") << QStringLiteral("Person 1");
        QTest::newRow("S4 with a trailing space") << QStringLiteral("S4 ") << QStringLiteral("Person 1");
        QTest::newRow("S4 with a trailing line break") << QStringLiteral("S4\n") << QStringLiteral("Person 1");
    }

    void withoutTranscript()
    {
        QFETCH(QString, speaker);
        QFETCH(QString, name);
        const MeetingSpeakerNames names(std::nullopt, {}, QStringLiteral("Kim"), labels(), {});
        QCOMPARE(names.nameUsingFirstName(speaker), name);

        // Once S2 is self, S0 is an ordinary speaker. Its number would be 0, and Person 1 is
        // expected instead. This part does not depend on the row.
        MeetingEdits otherSelf;
        otherSelf.selfSpeaker = QStringLiteral("S2");
        const MeetingSpeakerNames moved(std::nullopt, otherSelf, std::nullopt, labels(), {});
        QCOMPARE(moved.name(QStringLiteral("S0")), QStringLiteral("Person 1"));
    }

    void mentionRuns()
    {
        const MeetingPerson bo{QUuid::createUuid(), QStringLiteral("Bo"), {}};
        const MeetingPerson cy{QUuid::createUuid(), QStringLiteral("Cy"), {}};
        MeetingEdits edits;
        edits.speakerContacts.insert(QStringLiteral("S2"), bo.id);
        const MeetingSpeakerNames names(transcript(true), edits, std::nullopt, labels(), {bo, cy});

        // An unknown speaker still gets a colour, index 0, and the last argument comes back as
        // isExplicit.
        const auto absent = names.mentionRun(MeetingMentionTarget::forSpeaker(QStringLiteral("S9")), QStringLiteral("x"), true);
        QCOMPARE(absent.colorIndex, std::optional<qint64>(0));
        QVERIFY(absent.isExplicit);
        const auto linked = names.mentionRun(MeetingMentionTarget::forSpeaker(QStringLiteral("S2")), QStringLiteral("x"), false);
        // The contact's name wins over the passed text "x", which serves as a fallback.
        QCOMPARE(linked.text, QStringLiteral("Bo"));
        QCOMPARE(linked.colorIndex, std::optional<qint64>(2));
        QVERIFY(linked.isLinked);

        // A contact linked to a speaker shares that speaker's colour, so both kinds of mention
        // match. Cy is linked to no one, so the colour comes from the id text, without braces and
        // in upper case; another spelling of the id could give another index.
        QCOMPARE(names.mentionRun(MeetingMentionTarget::forContact(bo.id), QString(), false).colorIndex, std::optional<qint64>(2));
        const auto free1 = names.mentionRun(MeetingMentionTarget::forContact(cy.id), QString(), false);
        QCOMPARE(free1.colorIndex, std::optional<qint64>(speakerColorIndex(cy.id.toString(QUuid::WithoutBraces).toUpper())));
        // An id that is not in the people list keeps the passed text and is not reported as
        // linked.
        const auto missing = names.mentionRun(MeetingMentionTarget::forContact(QUuid::createUuid()), QStringLiteral("Dee"), false);
        QCOMPARE(missing.text, QStringLiteral("Dee"));
        QVERIFY(!missing.isLinked);

        QCOMPARE(speakerColorIndex(QStringLiteral("abc")), 6);
        QCOMPARE(speakerColorIndex(QString()), 0);
    }

    void displayText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString m = MeetingSummaryProse::marker;
        QTest::newRow("two placeholders") << QStringLiteral("{{S0}} asked {{S1}}.") << QStringLiteral("Kim asked Person 2.");
        QTest::newRow("not identifiers") << QStringLiteral("{{S1a}} {{ S1}} {{Ada}}") << QStringLiteral("{{S1a}} {{ S1}} {{Ada}}");
        QTest::newRow("unclosed") << QStringLiteral("a {{S1} b {{S2") << QStringLiteral("a {{S1} b {{S2");
        QTest::newRow("close first") << QStringLiteral("}} {{S2}}") << QStringLiteral("}} Person 1");
        // Plain text pairs each "{{" with the first "}}" after it, as the reply's speaker labels
        // were rewritten: a label inside a stray pair was never mapped, so it names no one.
        QTest::newRow("inside a stray pair") << QStringLiteral("{{ see {{S1}} and {{S2}}") << QStringLiteral("{{ see {{S1}} and Person 1");
        // The first "{{" pairs with the closing braces, leaving "{S1" between them, which is no
        // identifier, so the text stays as it is.
        QTest::newRow("a third brace") << QStringLiteral("{{{S1}}") << QStringLiteral("{{{S1}}");
        // After the marker, a backslash makes the next brace literal, so the label is shown as
        // text. In the next row the first backslash escapes the second, which leaves the
        // placeholder live. The marker itself is not shown.
        QTest::newRow("marked, escaped brace") << m + QStringLiteral("\\{{S1}} and {{S2}}") << QStringLiteral("{{S1}} and Person 1");
        QTest::newRow("marked, doubled backslash") << m + QStringLiteral("\\\\{{S1}}") << QStringLiteral("\\Person 2");
    }

    void displayText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const MeetingSpeakerNames names(transcript(true), {}, QStringLiteral("Kim"), labels(), {});
        QCOMPARE(names.displayText(text), shown);
    }
};

QTEST_GUILESS_MAIN(TestMeetingSpeakerNames)
#include "tst_MeetingSpeakerNames.moc"
