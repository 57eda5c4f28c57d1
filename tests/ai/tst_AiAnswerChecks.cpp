// The rules an answer must meet before it replaces the user's text: a dictation's clean-up keeps
// the dictation's words and terms, a transform may shorten but not come back empty, as a lone
// mark, as a refusal or as a few letters of none of the note's words; a question's answer holds
// a word.
#include "ai/contracts/AiAnswerChecks.h"

#include <QTest>

using namespace qh;

// Test columns travel through Qt's meta-type system, so the types used with addColumn() and QFETCH
// are declared here, at global scope and before their first use.
Q_DECLARE_METATYPE(QList<qh::EnhancementTermHint>)
Q_DECLARE_METATYPE(qh::ScratchpadAIOutcome::Kind)

class TestAiAnswerChecks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slot of the same name without "_data" once for each row. Names and types of
    // the columns must match the QFETCH lines there, and each row must stream its values in column
    // order.
    void aCleanUpKeepsTheDictation_data()
    {
        QTest::addColumn<QString>("dictation");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("vocabulary");
        QTest::addColumn<QList<EnhancementTermHint>>("hints");
        QTest::addColumn<bool>("usable");
        // Twelve words, long enough that the short answers below lose nearly all of it.
        const QString longer = QStringLiteral("please send the budget numbers to ana before the review on friday");
        const QStringList none;
        const QList<EnhancementTermHint> noHints;
        QTest::newRow("punctuation, capitals and fillers")
            << QStringLiteral("um so I think we should uh ship it on friday")
            << QStringLiteral("So I think we should ship it on Friday.") << none << noHints << true;
        QTest::newRow("a lone colon") << longer << QStringLiteral(":") << none << noHints << false;
        QTest::newRow("marks only") << longer << QStringLiteral("…?!") << none << noHints << false;
        QTest::newRow("empty") << longer << QStringLiteral("  ") << none << noHints << false;
        // Proper words, all from the dictation, but only two of the twelve.
        QTest::newRow("a fragment") << longer << QStringLiteral("Please send.") << none << noHints << false;
        // Three of five words remain, which is enough. Together with the row above, it brackets
        // how much a clean-up may drop.
        QTest::newRow("half of it kept") << QStringLiteral("send the numbers to ana")
                                         << QStringLiteral("Send the numbers.") << none << noHints << true;
        QTest::newRow("a refusal") << QStringLiteral("tell him the deploy failed again")
                                   << QStringLiteral("I'm sorry, but I can't help with that.") << none << noHints
                                   << false;
        // The refusal opens differently from the one above, and the dictation has only two words.
        QTest::newRow("a refusal of a short one")
            << QStringLiteral("call mom") << QStringLiteral("As an AI, I cannot make calls.") << none << noHints
            << false;
        // An apology alone does not make a refusal: here the dictation opens with the same words.
        QTest::newRow("the user's own apology")
            << QStringLiteral("sorry I can’t make it tonight") << QStringLiteral("Sorry, I can’t make it tonight.")
            << none << noHints << true;
        // Four of the five words would do by count; the answer fails for the missing vocabulary
        // term. The dictation has it in lower case, so case must not matter when looking for it.
        QTest::newRow("a dictionary word lost")
            << QStringLiteral("ask quillhaven about it") << QStringLiteral("Ask about it.")
            << QStringList{QStringLiteral("Quillhaven")} << noHints << false;
        // A term of two words has to be found across the space.
        QTest::newRow("a dictionary word kept, in its own spelling")
            << QStringLiteral("ask quill haven about it") << QStringLiteral("Ask Quill Haven about it.")
            << QStringList{QStringLiteral("Quill Haven")} << noHints << true;
        // A vocabulary entry need not be a word: this one is an address, and a description in its
        // place does not count as keeping it.
        QTest::newRow("a replacement text lost")
            << QStringLiteral("fill in https://example.com/form today") << QStringLiteral("Fill in the form today.")
            << QStringList{QStringLiteral("https://example.com/form")} << noHints << false;
        // Vocabulary binds the answer only where the dictation contains the term.
        QTest::newRow("a term not said is not asked for")
            << QStringLiteral("see you at the office") << QStringLiteral("See you at the office.")
            << QStringList{QStringLiteral("Quillhaven")} << noHints << true;
        // A hint pairs the words as heard with the term meant. The heard words may disappear
        // because the term stands in their place.
        QTest::newRow("a misheard term corrected")
            << QStringLiteral("I deploy with cooper netties") << QStringLiteral("I deploy with Kubernetes.") << none
            << QList<EnhancementTermHint>{{QStringLiteral("cooper netties"), QStringLiteral("Kubernetes")}} << true;
        // Neither side of the hint is left in the answer, so the term itself is lost.
        QTest::newRow("a misheard term dropped")
            << QStringLiteral("deploy cooper netties now") << QStringLiteral("Deploy now.") << none
            << QList<EnhancementTermHint>{{QStringLiteral("cooper netties"), QStringLiteral("Kubernetes")}} << false;
        // A single word may be replaced by another, since a correction of it leaves no word in
        // common. The two-word rows below show where that leniency ends.
        QTest::newRow("one word reworded")
            << QStringLiteral("their") << QStringLiteral("There.") << none << noHints << true;
        // 180 letters without a space make one word, yet the leniency for single words must not
        // let it shrink to a digit.
        QTest::newRow("a long run of letters to a number")
            << QString(QStringLiteral("samu")).repeated(45) << QStringLiteral(",5") << none << noHints << false;
        // The counterpart of the row above: the word as a whole differs, but only by one letter,
        // so it passes.
        QTest::newRow("a long run of letters respelt")
            << QStringLiteral("antidisestablishmentarianizm") << QStringLiteral("Antidisestablishmentarianism.") << none
            << noHints << true;
        // Thai writes no spaces between words, and the answer adds one. Split at spaces, the
        // dictation's one piece equals neither piece of the answer, so comparing such pieces alone
        // would refuse a good clean-up.
        QTest::newRow("a sentence without spaces cleaned up")
            << QStringLiteral("พรุ่งนี้เราจะปล่อยเวอร์ชันใหม่") << QStringLiteral("พรุ่งนี้ เราจะปล่อยเวอร์ชันใหม่")
            << none << noHints << true;
        QTest::newRow("two words, none kept")
            << QStringLiteral("call mum") << QStringLiteral("e") << none << noHints << false;
        // One of two words kept is enough; with none kept, as in the row above, the answer fails.
        QTest::newRow("two words, one kept")
            << QStringLiteral("call mum") << QStringLiteral("Call Mom.") << none << noHints << true;
        // Only one word in four is left, but the other three are hesitations and must not count as
        // lost.
        QTest::newRow("only hesitations left out")
            << QStringLiteral("um uh hmm yes") << QStringLiteral("Yes.") << none << noHints << true;
        // Nine ideographs without a space, with only the full stop added.
        QTest::newRow("ideographs") << QStringLiteral("我们明天发布新版本") << QStringLiteral("我们明天发布新版本。")
                                    << none << noHints << true;
        QTest::newRow("ideographs to a mark")
            << QStringLiteral("我们明天发布新版本") << QStringLiteral("。") << none << noHints << false;
    }
    // An empty problem means the answer may be used. The check for quoted words passes over those
    // shorter than four UTF-16 units, as a message in plain English can contain "to" or "the" by
    // chance.
    void aCleanUpKeepsTheDictation()
    {
        QFETCH(QString, dictation);
        QFETCH(QString, answer);
        QFETCH(QStringList, vocabulary);
        QFETCH(QList<EnhancementTermHint>, hints);
        QFETCH(bool, usable);
        const QString problem = aianswers::enhancementProblem(dictation, answer, vocabulary, hints);
        // Prints the problem when a row fails, which shows the rule that refused the answer.
        QVERIFY2(problem.isEmpty() == usable, qPrintable(problem));
        // The problem goes to the log: it never quotes the user's words.
        for (const QString &word : dictation.split(u' ', Qt::SkipEmptyParts))
            QVERIFY(word.size() < 4 || !problem.contains(word, Qt::CaseInsensitive));
    }

    void aTransformMayShortenButNotVanish_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("usable");
        QTest::newRow("a summary") << QStringLiteral("- Ship on Friday") << true;
        // The marker appears in the note as well. It holds no prose, but an answer made of it
        // alone stands.
        QTest::newRow("an image kept alone") << QStringLiteral("\u27e6image 1\u27e7") << true;
        QTest::newRow("a lone colon") << QStringLiteral(":") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("a refusal") << QStringLiteral("I'm sorry, I can't rewrite this note.") << false;
        // The asterisks before the opening words must not hide the refusal.
        QTest::newRow("a refusal in markdown")
            << QStringLiteral("**As an AI language model** I won't do that.") << false;
    }
    void aTransformMayShortenButNotVanish()
    {
        QFETCH(QString, answer);
        QFETCH(bool, usable);
        const QString note = QStringLiteral(
            "# Release\n\nWe ship on Friday after the review.\n\n\u27e6image 1\u27e7\n\nAna writes the notes.");
        // Each row runs for both kinds, so only cases on which the two agree belong in this table.
        // Where they differ, the next test names the kind in each row.
        for (const auto kind : {ScratchpadAIOutcome::Kind::Rewrite, ScratchpadAIOutcome::Kind::Answer})
            QCOMPARE(aianswers::transformProblem(note, kind, answer).isEmpty(), usable);
    }

    // A rewrite replaces the note: it may be far shorter (a summary), keep none of its words (a
    // translation), or both, but a few letters of none of its words is no rewrite of a note of
    // more words. An answer only goes beside the note, and may be a number.
    void aRewriteIsMoreThanAFewLettersOfNoneOfTheWords_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<ScratchpadAIOutcome::Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        const auto rewrite = ScratchpadAIOutcome::Kind::Rewrite;
        const auto answer = ScratchpadAIOutcome::Kind::Answer;
        // 23 words.
        const QString note = QStringLiteral("We ship the release on Friday after the review, Ana writes the notes and Ben checks "
                                            "the numbers before the call with the team.");
        // One digit, and it does not occur in the note.
        QTest::newRow("a digit and a mark for a paragraph") << note << rewrite << QStringLiteral(",5") << false;
        QTest::newRow("a letter for a paragraph") << note << rewrite << QStringLiteral("e.") << false;
        QTest::newRow("a summary") << note << rewrite << QStringLiteral("Ship Friday after the review.") << true;
        // Only three letters, but a word of the note, so its shortness is no reason to refuse it.
        QTest::newRow("a summary in one of its words") << note << rewrite << QStringLiteral("Ana") << true;
        // Shares no word with the note; its length is what tells it from a stray letter.
        QTest::newRow("a summary in another language")
            << note << rewrite << QStringLiteral("Lanzamiento el viernes tras la revisión.") << true;
        // Seven ideographs say as much as a sentence, so a limit made for letters must not refuse
        // them.
        QTest::newRow("a summary in ideographs") << note << rewrite << QStringLiteral("周五评审后发布。") << true;
        QTest::newRow("a translation")
            << note << rewrite
            << QStringLiteral("Wir liefern am Freitag nach der Prüfung aus; Ana schreibt die Notizen, Ben prüft die Zahlen.")
            << true;
        QTest::newRow("a list") << note << rewrite << QStringLiteral("- Ship on Friday\n- Ana: notes\n- Ben: numbers") << true;
        // The note is a single word, so a short text with none of its words can still be a real
        // rewrite.
        QTest::newRow("a word to a short word") << QStringLiteral("Hello") << rewrite << QStringLiteral("Hi!") << true;
        QTest::newRow("a word translated") << QStringLiteral("yes") << rewrite << QStringLiteral("Sí.") << true;
        // Two words are still few enough for a rewrite of two characters; the next row, with three
        // words, is refused.
        QTest::newRow("two words to two ideographs") << QStringLiteral("good morning") << rewrite << QStringLiteral("早安") << true;
        QTest::newRow("three words to none of them") << QStringLiteral("call mum now") << rewrite << QStringLiteral("ok") << false;
        // The digit does occur in the note, but only inside the image marker, which must not count
        // as one of its words.
        QTest::newRow("an image's number for the note")
            << QStringLiteral("\u27e6image 1\u27e7\n\nShip it after the call.") << rewrite << QStringLiteral("1") << false;
        // The same kind of text is refused as a rewrite above. An answer replaces nothing, so a
        // bare number stands.
        QTest::newRow("an answer that is a number") << note << answer << QStringLiteral("3") << true;
        // A mark without a letter or digit is refused for an answer too.
        QTest::newRow("an answer that is a mark") << note << answer << QStringLiteral(":") << false;
    }
    void aRewriteIsMoreThanAFewLettersOfNoneOfTheWords()
    {
        QFETCH(QString, note);
        QFETCH(ScratchpadAIOutcome::Kind, kind);
        QFETCH(QString, text);
        QFETCH(bool, usable);
        // The kind is passed on from the row, as the same text can be fit for one kind and not for
        // the other.
        const QString problem = aianswers::transformProblem(note, kind, text);
        QVERIFY2(problem.isEmpty() == usable, qPrintable(problem));
    }

    // A question's answer is shown beside the meetings it cites, replacing nothing: a short answer
    // or one that says the meetings do not tell stands; nothing and a lone mark do not.
    void anAnswerHoldsAWord_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("usable");
        QTest::newRow("yes") << QStringLiteral("Yes.") << true;
        QTest::newRow("a number") << QStringLiteral("3") << true;
        QTest::newRow("an ideograph") << QStringLiteral("是") << true;
        // Opens like the refusals that the clean-up and transform tests turn down, yet it is a
        // valid reply to a question.
        QTest::newRow("the meetings do not tell")
            << QStringLiteral("I'm sorry, I can't find that in these meetings.") << true;
        QTest::newRow("a comma") << QStringLiteral(",") << false;
        QTest::newRow("an ellipsis") << QStringLiteral("\u2026") << false;
        // Formatting marks with nothing between them count as no text.
        QTest::newRow("Markdown marks") << QStringLiteral("**") << false;
        // Not an empty string, but only white space, so a plain isEmpty() check would let it pass.
        QTest::newRow("blank") << QStringLiteral(" \n") << false;
    }
    void anAnswerHoldsAWord()
    {
        QFETCH(QString, answer);
        QFETCH(bool, usable);
        QCOMPARE(aianswers::answerProblem(answer).isEmpty(), usable);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAiAnswerChecks)
#include "tst_AiAnswerChecks.moc"
