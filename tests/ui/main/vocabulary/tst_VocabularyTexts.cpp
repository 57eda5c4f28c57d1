/*
 * Compares the wording built for the vocabulary pages, character for character, with the expected
 * English text, and checks that a row's line of text is painted in full. The wording checks call
 * plain functions with values and need no window, store or page. The painting check lays out a
 * row, draws it into an image in memory and compares the width used with the width the layout
 * gave. No state is shared between the tests, so each can run alone and in any order.
 */
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/vocabulary/VocabularyList.h"
#include "ui/main/vocabulary/VocabularyTexts.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace qh;
namespace vt = qh::vocabularytexts;

class tst_VocabularyTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replacementsAreShownOnOneLine_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("shown");
        // Each run of white space becomes one space, whatever its mix: the two line feeds and the
        // tab fold together, as do the carriage return, line feed and two spaces. The spaces at
        // the end go altogether.
        QTest::newRow("sign-off") << "Best regards,\n\n\tMary Major\r\n  Example Ltd  " << "Best regards, Mary Major Example Ltd";
        QTest::newRow("only white space") << " \n\t " << "";
        QTest::newRow("other breaks") << "a\u2028b\u2029c\vd" << "a b c d";
    }
    void replacementsAreShownOnOneLine()
    {
        QFETCH(QString, written);
        QFETCH(QString, shown);
        QCOMPARE(vt::flattenedReplacement(written), shown);
        WordReplacement rule;
        rule.originalText = QStringLiteral("sig");
        rule.replacementText = written;
        QCOMPARE(vt::replacementDisplayText(rule), QStringLiteral("sig \u2192 ") + shown);
    }

    // A row's text that has the room is drawn whole: the line is measured as it is shaped, with
    // the arrow and the emoji another font draws, and never breaks onto a second line nobody
    // sees (a rule read "brb → be right" for "be right back").
    void aRowsTextThatFitsIsDrawnWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a rule") << QStringLiteral("brb \u2192 be right back");
        QTest::newRow("a long rule") << QStringLiteral("omw \u2192 on my way, see you in a few minutes at the usual place");
        QTest::newRow("a word") << QStringLiteral("Quill Haven");
        QTest::newRow("accents") << QStringLiteral("na\u00EFve caf\u00E9 \u2192 naive cafe");
        QTest::newRow("an emoji") << QStringLiteral("tada \u2192 \U0001F389 well done");
    }
    void aRowsTextThatFitsIsDrawnWhole()
    {
        QFETCH(QString, text);
        const QRectF row(0, 0, 1000, 52);
        const vocabularypaint::RowLayout layout =
            vocabularypaint::layoutRow(text, row, std::nullopt, false, vocabularypaint::MarksOrder::badgeFirst);
        QVERIFY(layout.text.width() < row.width()); // it has the room
        QImage image(row.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it is filled before anything is painted on
        // it.
        image.fill(Qt::white);
        QPainter painter(&image);
        const double used = vocabularypaint::drawLine(painter, text, QHTextStyle::body, layout.text, Qt::black, QString(),
                                                      QHAppearance::light);
        // Half a pixel is allowed for rounding: a layout width of 120 needs at least 119.5 used. A
        // last word pushed onto a second line would leave the first line short by far more.
        QVERIFY2(used >= layout.text.width() - 0.5, qPrintable(QStringLiteral("%1 of %2").arg(used).arg(layout.text.width())));
    }

    // The arguments are the total and how many are on, so 3 and 2 give 3 - 2 = 1 off. With none
    // off, that part is left out.
    void summariesCountWhatIsOff()
    {
        QCOMPARE(vt::replacementSummary(3, 2), QStringLiteral("3 replacements \u00B7 1 off"));
        QCOMPARE(vt::replacementSummary(3, 3), QStringLiteral("3 replacements"));
        QCOMPARE(vt::replacementSummary(0, 0), QStringLiteral("0 replacements"));
        // One takes the singular; none and many the plural.
        QCOMPARE(vt::replacementSummary(1, 0), QStringLiteral("1 replacement \u00B7 1 off"));
        QCOMPARE(vt::wordCountSummary(1), QStringLiteral("1 word"));
        QCOMPARE(vt::wordCountSummary(0), QStringLiteral("0 words"));
        QCOMPARE(vt::wordCountSummary(2), QStringLiteral("2 words"));
    }

    void theLearnedTooltipNamesTheLatestHeardForm()
    {
        VocabularyWord word;
        QCOMPARE(vt::learnedTooltip(word), QStringLiteral("Added from a correction you made after dictating."));
        const QDateTime today = QDateTime(QDate(2026, 5, 2), QTime(10, 0), Qt::UTC);
        // The first form was heard most often, 3 times, but its last date is a day older, so
        // recency wins over the count. The other two tie on date, and the one earlier in the list
        // is named.
        word.heardAs = std::vector<HeardAs>{{QStringLiteral("Kuber Netties"), 3, today.addDays(-3), today.addDays(-1)},
                                            {QStringLiteral("cube entities"), 1, today, today},
                                            {QStringLiteral("tie"), 1, today, today}};
        QCOMPARE(vt::learnedTooltip(word),
                 QStringLiteral("Added from a correction you made after dictating. Heard as \u201Ccube entities\u201D."));
    }

    void importTexts()
    {
        // Words come first, replacements second. A kind with a count of zero is left out of the
        // sentence, and only words on their own mention the Dictionary.
        QCOMPARE(vt::importPreviewSummary(3, 2), QStringLiteral("3 new words and 2 new replacements."));
        QCOMPARE(vt::importPreviewSummary(0, 1), QStringLiteral("1 new replacement."));
        QCOMPARE(vt::importPreviewSummary(1, 0), QStringLiteral("1 new word for your Dictionary."));
        // With both kinds present the button gives their sum, 3 + 2 = 5, as items; with one kind
        // it names that kind.
        QCOMPARE(vt::importAddButton(3, 2), QStringLiteral("Add 5 Items"));
        QCOMPARE(vt::importAddButton(0, 1), QStringLiteral("Add 1 Replacement"));
        QCOMPARE(vt::importAddButton(2, 0), QStringLiteral("Add 2 Words"));
        QCOMPARE(vt::importAlreadyThere(3), QStringLiteral("3 already exist"));
        QCOMPARE(vt::importSkipped(1), QStringLiteral("1 row skipped"));
        QCOMPARE(vt::importAddingText(1), QStringLiteral("Adding 1 item\u2026"));
        QCOMPARE(vt::importAddingText(0), QStringLiteral("Adding 0 items\u2026"));
        // One line for each kind that was added; a zero count gives no line, as the next check
        // shows.
        QCOMPARE(vt::importReceiptLines(2, 1), (QStringList{"2 words added", "1 replacement added"}));
        QCOMPARE(vt::importReceiptLines(1, 0), QStringList{"1 word added"});
        QCOMPARE(vt::announcedTitle(vt::importStepTitle(ListImportKind::Replacements, 2)), QStringLiteral("Review before adding"));
    }
};

// Provides main(). The .moc included below holds the meta-object through which QtTest finds the
// private slots, needed here because the class is declared in a .cpp.
QTEST_MAIN(tst_VocabularyTexts)
#include "tst_VocabularyTexts.moc"
