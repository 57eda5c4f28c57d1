/*
 * Supplies the word-specific parts of a list page: its entries, row drawing, accessible names,
 * tooltips, and the edit, add, import and delete actions. The words stay in the store; entries()
 * copies out what the list needs and rebuilds an id index, and the other methods look a word up
 * again by id when they need it. A change in the store triggers a refresh. Without a store the
 * page behaves as an empty dictionary.
 */
#include "ui/main/vocabulary/DictionaryPage.h"

#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/pagekit/PageUndo.h"
#include "ui/main/vocabulary/ListImportModal.h"
#include "ui/main/vocabulary/VocabularyPopups.h"
#include "ui/main/vocabulary/VocabularyTexts.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QPainter>

namespace qh {

using namespace std::chrono_literals;

namespace {

VocabularyListPage::Texts dictionaryTexts()
{
    return {QObject::tr("Dictionary"), QObject::tr("Add a word (Ctrl+N)"), QObject::tr("Search words"),
            QObject::tr("No words match your search.")};
}

VocabularyListPage::Intro dictionaryIntro()
{
    return {QObject::tr("Names and terms, spelled your way."),
            QObject::tr("Add names, brands and jargon so Quillhaven writes them right, even when they come out sounding "
                        "similar. AI Enhancement uses them too, and words you correct right after dictating are added on "
                        "their own."),
            {},
            QObject::tr("Add Word")};
}

// Painting and tooltips both take their geometry from here, so the areas that answer to the
// pointer are the ones that were drawn.
vocabularypaint::RowLayout layoutWordRow(const VocabularyWord &word, const QRectF &rect)
{
    return vocabularypaint::layoutRow(word.word, rect,
                                      word.isLearned() ? std::optional<QString>(QObject::tr("Learned")) : std::nullopt,
                                      word.importedAt.has_value(), vocabularypaint::MarksOrder::badgeFirst);
}

} // namespace

DictionaryPage::DictionaryPage(const VocabularyPageContext &context, QWidget *parent)
    : VocabularyListPage(context, dictionaryTexts(), dictionaryIntro(), parent)
{
    setObjectName(QStringLiteral("DictionaryPage"));
    if (context.store)
        connect(context.store, &PersonalDictionaryStore::vocabularyWordsChanged, this, &DictionaryPage::refresh);
    // Called from this constructor because virtual calls made while the base class is being
    // constructed wouldn't reach the overrides below.
    finishSetup();
    TooltipRegions::attach(list(), [this](const QPoint &point) { return tooltipAt(point); });
}

bool DictionaryPage::storeIsEmpty() const
{
    return !context().store || context().store->vocabularyWords().empty();
}

QList<ListPageEntry> DictionaryPage::entries() const
{
    QList<ListPageEntry> out;
    if (!context().store)
        return out;
    out.reserve(qsizetype(context().store->vocabularyWords().size()));
    // word() finds its rows through this index, so it is rebuilt from the same words as the
    // entries returned here.
    m_index.rebuild(context().store->vocabularyWords());
    for (const VocabularyWord &w : context().store->vocabularyWords())
        out.append({w.id, w.word, QString(), w.dateAdded});
    return out;
}

const VocabularyWord *DictionaryPage::word(const QUuid &id) const
{
    // Null when there is no store or the id isn't found. Callers use the pointer at once and look
    // the id up again next time, since a change to the store can replace the words.
    return context().store ? m_index.find(context().store->vocabularyWords(), id) : nullptr;
}

QString DictionaryPage::summary() const
{
    return vocabularytexts::wordCountSummary(context().store ? qint64(context().store->vocabularyWords().size()) : 0);
}

ListRowAccess DictionaryPage::rowAccess(const QUuid &id) const
{
    const VocabularyWord *w = word(id);
    // A row whose word is gone still offers its two actions, but with an empty name.
    if (!w)
        return {QString(), QString(), {tr("Edit"), tr("Delete")}};
    // The badge and the mark are drawn into the row, so the row says them after its word, in the
    // order they are drawn; the badge's tooltip, which no reader can hover, is the description.
    QStringList name{w->word};
    if (w->isLearned())
        name << tr("Learned");
    if (w->importedAt)
        name << vocabularytexts::importedMarkText();
    // A word that is both learned and imported reads as the word, then "Learned", then the mark's
    // text, parted by commas. Only learned words get a description.
    return {name.join(QStringLiteral(", ")), QString(), {tr("Edit"), tr("Delete")},
            w->isLearned() ? vocabularytexts::learnedTooltip(*w) : QString()};
}

void DictionaryPage::performRowAction(const QUuid &id, const QString &action)
{
    // The action comes back as the translated text that rowAccess() gave out, so both places must
    // use the same strings. Any other text does nothing.
    if (action == tr("Edit"))
        editRow(id);
    else if (action == tr("Delete"))
        deleteRows({id});
}

bool DictionaryPage::rowHasBadge(const QUuid &id) const
{
    const VocabularyWord *w = word(id);
    return w && w->isLearned();
}

void DictionaryPage::paintRow(QPainter &painter, const QRectF &rect, const QUuid &id, QHAppearance look) const
{
    // The word can be missing by the time the row is painted; the row is then left blank.
    const VocabularyWord *w = word(id);
    if (!w)
        return;
    const vocabularypaint::RowLayout layout = layoutWordRow(*w, rect);
    vocabularypaint::drawLine(painter, w->word, QHTextStyle::body, layout.text, QHColor::foreground.resolve(look),
                              model()->searchText(), look);
    vocabularypaint::drawMarks(painter, layout, tr("Learned"), QHBadge::Variant::brandLight, look);
}

QList<QHMenuItem> DictionaryPage::rowMenu(const QUuid &id)
{
    return editAndDeleteItems(id);
}

void DictionaryPage::editRow(const QUuid &id)
{
    // Only a row that is in the list's current order can be edited; for any other id the call does
    // nothing.
    if (!visibleOrder().contains(id))
        return;
    const VocabularyWord *w = word(id);
    if (w && context().requests.showCard)
        context().requests.showCard(dictionaryEditCard(context().store, *w));
}

// The parameter is unnamed because it isn't used: whatever example is passed, the card opens with
// an empty draft.
void DictionaryPage::requestAdd(const ListIntroBanner::Example &)
{
    // The search text is not carried into the draft.
    if (context().requests.showCard)
        context().requests.showCard(dictionaryAddCard(context().store, {}));
}

void DictionaryPage::requestImport()
{
    if (context().requests.showCard)
        context().requests.showCard(listImportCard(ListImportKind::Dictionary, context()));
}

void DictionaryPage::deleteRows(const QList<QUuid> &ids)
{
    // The set drops repeated ids. Both texts are built from what was removed, not from the ids
    // asked for, so the undo name and the toast speak of the actual words.
    removeWithUndo(
        QSet<QUuid>(ids.begin(), ids.end()), {},
        [](const auto &removed) { return vocabularytexts::deleteWordsActionName(removed.words.size()); },
        [](const auto &removed) { return vocabularytexts::wordsDeletedToast(removed.words); });
}

std::optional<TooltipRegions::Region> DictionaryPage::tooltipAt(const QPoint &point) const
{
    const auto row = list()->rowAt(point);
    // The row number is a position in visibleOrder(), not in the store, so it has to be turned
    // into an id first. A point outside the rows gives null, which also means that *row below is
    // read only when there is a row.
    const VocabularyWord *w = row ? word(visibleOrder().at(*row)) : nullptr;
    if (!w)
        return std::nullopt;
    const vocabularypaint::RowLayout layout = layoutWordRow(*w, rowContentRect(*row));
    // The badge is tested before the mark, so it wins where the mark's widened area reaches over
    // it.
    if (layout.badge && layout.badge->contains(point))
        return TooltipRegions::Region{layout.badge->toAlignedRect(), {vocabularytexts::learnedTooltip(*w), std::nullopt}};
    // The mark is small, so its area grows by 4 on each side: one 12 wide answers over 20. Without
    // a mark the rectangle is null and contains no point, so the method ends with no tooltip.
    const QRectF mark = layout.mark ? layout.mark->adjusted(-4, -4, 4, 4) : QRectF();
    if (mark.contains(point))
        return TooltipRegions::Region{mark.toAlignedRect(), {vocabularytexts::importedMarkText(), std::nullopt}};
    return std::nullopt;
}

} // namespace qh

#include "moc_DictionaryPage.cpp"
