/*
 * Builds the strings shown for words, replacements and the list import from the values passed in,
 * and looks each translated one up again at every call. Translated text goes through the local tr,
 * so it shares one context, and names or rule texts set inside a sentence are wrapped by quoted.
 * Sentences with a number hand a singular and a plural form to countText. The functions keep no
 * state between calls apart from one compiled pattern, so they need no call order.
 */
#include "ui/main/vocabulary/VocabularyTexts.h"

#include "ui/design/controls/QHCountText.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace qh::vocabularytexts {

namespace {

QString tr(const char *text, const char *comment = nullptr, int n = -1)
{
    // The source text is part of the lookup key along with the context, so rewording a string here
    // loses its translation until the catalogue follows. No caller passes n, so it stays at -1 and
    // Qt's own plural handling is unused.
    return QCoreApplication::translate("Vocabulary", text, comment, n);
}

QString quoted(const QString &text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

} // namespace

QString wordsDeletedToast(const std::vector<VocabularyWord> &removed)
{
    // The size test also guards front(): an empty list goes on to the counted form with 0.
    if (removed.size() == 1)
        return tr("%1 deleted.").arg(quoted(removed.front().word));
    return countText(qint64(removed.size()), tr("%1 word deleted."), tr("%1 words deleted."));
}

QString replacementsDeletedToast(const std::vector<WordReplacement> &removed)
{
    if (removed.size() == 1)
        return tr("%1 deleted.").arg(quoted(removed.front().originalText));
    return countText(qint64(removed.size()), tr("%1 replacement deleted."), tr("%1 replacements deleted."));
}

QString deleteWordsActionName(size_t count)
{
    // Zero takes the plural, as does any count but 1.
    return count == 1 ? tr("Delete Word") : tr("Delete Words");
}

QString deleteReplacementsActionName(size_t count)
{
    return count == 1 ? tr("Delete Replacement") : tr("Delete Replacements");
}

QString wordCountSummary(qint64 count)
{
    return countText(count, tr("%1 word", "Number of words in the Dictionary when it is one"),
                     tr("%1 words", "Number of words in the Dictionary"));
}

QString replacementSummary(qint64 count, qint64 enabledCount)
{
    const QString counted = countText(count, tr("%1 replacement", "Number of replacements when it is one"),
                                      tr("%1 replacements", "Number of replacements"));
    // With 12 rules and 9 enabled this gives the count text, then "3 off"; with all enabled, or no
    // rules, the count stands alone.
    if (count >= 1 && enabledCount < count)
        return tr("%1 \u00B7 %2 off", "Replacement count, then how many are turned off")
            .arg(counted, groupedNumber(count - enabledCount));
    return counted;
}

QString flattenedReplacement(const QString &text)
{
    // Compiled once, on first use. The pair \r\n comes first so that it matches as one break.
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    QStringList pieces;
    for (QString piece : text.split(breaks)) {
        qsizetype start = 0;
        qsizetype end = piece.size();
        // Only spaces and tabs at the ends go; those inside a piece stay. The text "  a b\t\n\n c"
        // becomes "a b c".
        while (start < end && (piece[start] == u' ' || piece[start] == u'\t'))
            ++start;
        // In a blank piece start has already reached end, so this loop does not run and the piece
        // is dropped below.
        while (end > start && (piece[end - 1] == u' ' || piece[end - 1] == u'\t'))
            --end;
        if (end > start)
            pieces << piece.mid(start, end - start);
    }
    return pieces.join(u' ');
}

QString replacementDisplayText(const WordReplacement &rule)
{
    return rule.originalText + QStringLiteral(" \u2192 ") + flattenedReplacement(rule.replacementText);
}

QString replacementAccessibleLabel(const WordReplacement &rule)
{
    // Both values go into one arg call: chained calls would also replace a "%2" the user typed in
    // the original text.
    return tr("%1 becomes %2").arg(quoted(rule.originalText), quoted(rule.replacementText));
}

QString learnedTooltip(const VocabularyWord &word)
{
    const QString base = tr("Added from a correction you made after dictating.");
    // Both tests must come before front() below, which needs at least one form.
    if (!word.heardAs || word.heardAs->empty())
        return base;
    const HeardAs *latest = &word.heardAs->front();
    for (const HeardAs &form : *word.heardAs) {
        // The list need not be sorted. The strict comparison keeps the earlier entry on a tie:
        // times 5, 9, 9 pick the second.
        if (form.lastSeen > latest->lastSeen)
            latest = &form;
    }
    return tr("Added from a correction you made after dictating. Heard as %1.").arg(quoted(latest->text));
}

QString importedMarkText()
{
    return tr("Added from an imported file");
}

QString exampleEmailAddress()
{
    return QStringLiteral("mary.major@example.com");
}

QString importStepTitle(ListImportKind kind, int step)
{
    const bool words = kind == ListImportKind::Dictionary;
    switch (step) {
    case 1:
        return words ? tr("*Import* to your Dictionary") : tr("*Import* replacements");
    case 2:
        return tr("*Review* before adding");
    case 3:
        return words ? tr("*Adding* to your Dictionary") : tr("*Adding* your replacements");
    // Step 4 lands here, and so does any number outside 1 to 3.
    default:
        return words ? tr("Your Dictionary is *updated*") : tr("Your replacements are *ready*");
    }
}

QString importFormatLine(ListImportKind kind)
{
    return kind == ListImportKind::Dictionary
               ? tr("One word or name per line. A second column makes it a replacement: what you say, then what it writes.")
               : tr("One replacement per line: what you say, then what it writes. A .json list of snippets works too.");
}

QString importPreviewSummary(qint64 words, qint64 replacements)
{
    const QString wordPart = countText(words, tr("%1 new word"), tr("%1 new words"));
    const QString rulePart = countText(replacements, tr("%1 new replacement"), tr("%1 new replacements"));
    // Tested first, so an import with nothing new reads as zero words. With 3 words and 1
    // replacement neither test holds and the two parts are joined.
    if (replacements == 0)
        return countText(words, tr("%1 new word for your Dictionary."), tr("%1 new words for your Dictionary."));
    if (words == 0)
        return countText(replacements, tr("%1 new replacement."), tr("%1 new replacements."));
    return tr("%1 and %2.", "An import's review: how many new words, and how many new replacements, it adds")
        .arg(wordPart, rulePart);
}

QString importAlreadyThere(qint64 count)
{
    return countText(count, tr("%1 already exists"), tr("%1 already exist"));
}

QString importSkipped(qint64 count)
{
    return countText(count, tr("%1 row skipped"), tr("%1 rows skipped"));
}

QString importAddButton(qint64 words, qint64 replacements)
{
    // Mixed imports show the sum: 2 words and 3 replacements count as 5 items.
    if (words > 0 && replacements > 0)
        return countText(words + replacements, tr("Add %1 Item"), tr("Add %1 Items"));
    if (replacements > 0)
        return countText(replacements, tr("Add %1 Replacement"), tr("Add %1 Replacements"));
    return countText(words, tr("Add %1 Word"), tr("Add %1 Words"));
}

QString importNothingNew(ListImportKind kind)
{
    return kind == ListImportKind::Dictionary ? tr("Everything in this file is already in your Dictionary.")
                                              : tr("Everything in this file is already in Replacements.");
}

QString importAddingText(qint64 count)
{
    return countText(count, tr("Adding %1 item\u2026"), tr("Adding %1 items\u2026"));
}

QStringList importReceiptLines(qint64 words, qint64 replacements)
{
    // Stays empty when both counts are zero; words come before replacements.
    QStringList lines;
    if (words > 0)
        lines << countText(words, tr("%1 word added"), tr("%1 words added"));
    if (replacements > 0)
        lines << countText(replacements, tr("%1 replacement added"), tr("%1 replacements added"));
    return lines;
}

QString importChooseText(ListImportKind kind)
{
    return kind == ListImportKind::Dictionary ? tr("Choose a **.csv** file") : tr("Choose a **.json** or **.csv** file");
}

QString importReadingText(const QString &fileName)
{
    return tr("Reading %1\u2026").arg(quoted(fileName));
}

QString importPanelMessage(ListImportKind kind)
{
    return kind == ListImportKind::Dictionary ? tr("Choose a .csv file with your words.")
                                              : tr("Choose a .json or .csv file with your replacements.");
}

QStringList importExtensions(ListImportKind kind)
{
    // Bare suffixes without a dot. The file types named in importChooseText and importPanelMessage
    // must change along with this list.
    return kind == ListImportKind::Dictionary ? QStringList{QStringLiteral("csv")}
                                              : QStringList{QStringLiteral("json"), QStringLiteral("csv")};
}

QString announcedTitle(const QString &markdownTitle)
{
    // Works on a copy because remove edits in place. Every asterisk goes, not just paired ones:
    // "*Review* before adding" becomes "Review before adding".
    QString text = markdownTitle;
    return text.remove(u'*');
}

} // namespace qh::vocabularytexts
