/*
 * Lists the personal dictionary's word replacements on a page built on VocabularyListPage. The
 * store holds the rules: its change signal refreshes the page, entries() turns the rules into list
 * rows, and toggles write straight back to the store. Rows are known by id, and rule() looks the
 * id up again for each paint, tooltip, menu or action, so no pointer to a rule is kept between
 * events. Adding, editing and importing ask the window for a card through the context's requests.
 * Without a store the page counts as empty and lookups give null.
 */
#include "ui/main/vocabulary/ReplacementsPage.h"

#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/pagekit/PageUndo.h"
#include "ui/main/vocabulary/ListImportModal.h"
#include "ui/main/vocabulary/VocabularyPopups.h"
#include "ui/main/vocabulary/VocabularyTexts.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QPainter>
#include <QPointer>

namespace qh {

using namespace std::chrono_literals;

namespace {

VocabularyListPage::Texts replacementTexts()
{
    return {QObject::tr("Replacements"), QObject::tr("Add a replacement (Ctrl+N)"), QObject::tr("Search replacements"),
            QObject::tr("No replacements match your search.")};
}

VocabularyListPage::Intro replacementIntro()
{
    return {QObject::tr("Say it your way, get it written exactly."),
            QObject::tr("Choose something to say and the text it becomes: an address, a name spelled right, a sign-off. "
                        "Replacements apply to every dictation, with or without AI Enhancement."),
            ReplacementsPage::examples(), QObject::tr("Add Replacement")};
}

// Painting and tooltips both take their geometry from here, so the area that answers the pointer
// matches the mark that was drawn. The badge text is passed just for a rule that is off; an
// enabled rule gets no badge.
vocabularypaint::RowLayout layoutRuleRow(const WordReplacement &rule, const QRectF &rect)
{
    return vocabularypaint::layoutRow(vocabularytexts::replacementDisplayText(rule), rect,
                                      rule.isEnabled ? std::nullopt : std::optional<QString>(QObject::tr("Off")),
                                      rule.importedAt.has_value(), vocabularypaint::MarksOrder::markFirst);
}

} // namespace

// The second argument of tr() is a note for translators and is not shown. The last pair is a plain
// literal, so it reads the same in every language.
QList<ListIntroBanner::Example> ReplacementsPage::examples()
{
    return {{tr("my email", "A replacement example: what is said"), vocabularytexts::exampleEmailAddress()},
            {tr("my address", "A replacement example: what is said"),
             tr("12 Example Street, Springfield", "A replacement example: what is written")},
            {QStringLiteral("cloud code"), QStringLiteral("Claude Code")}};
}

ReplacementsPage::ReplacementsPage(const VocabularyPageContext &context, QWidget *parent)
    : VocabularyListPage(context, replacementTexts(), replacementIntro(), parent)
{
    setObjectName(QStringLiteral("ReplacementsPage"));
    if (context.store)
        connect(context.store, &PersonalDictionaryStore::wordReplacementsChanged, this, &ReplacementsPage::refresh);
    finishSetup();
    // The point goes unchanged to the list's rowAt(), so it must be in the list's coordinates, not
    // the page's.
    TooltipRegions::attach(list(), [this](const QPoint &point) { return tooltipAt(point); });
}

bool ReplacementsPage::storeIsEmpty() const
{
    return !context().store || context().store->wordReplacements().empty();
}

QList<ListPageEntry> ReplacementsPage::entries() const
{
    QList<ListPageEntry> out;
    if (!context().store)
        return out;
    out.reserve(qsizetype(context().store->wordReplacements().size()));
    // rule() searches through this index, so it is rebuilt from the same sequence the rows are
    // made from. The early return above may leave it as it was, because rule() tests the store
    // before using it.
    m_index.rebuild(context().store->wordReplacements());
    for (const WordReplacement &r : context().store->wordReplacements())
        out.append({r.id, r.originalText, r.replacementText, r.dateAdded});
    return out;
}

// The result is borrowed and may be null, so callers test it. Use it at once and keep the id
// instead: a change to the store can make the pointer stale.
const WordReplacement *ReplacementsPage::rule(const QUuid &id) const
{
    return context().store ? m_index.find(context().store->wordReplacements(), id) : nullptr;
}

// Counts the store's rules, not the rows a search leaves: three rules with one off give count 3
// and enabled 2. Without a store both stay 0.
QString ReplacementsPage::summary() const
{
    qint64 count = 0;
    qint64 enabled = 0;
    if (context().store) {
        for (const WordReplacement &r : context().store->wordReplacements()) {
            ++count;
            enabled += r.isEnabled ? 1 : 0;
        }
    }
    return vocabularytexts::replacementSummary(count, enabled);
}

ListRowAccess ReplacementsPage::rowAccess(const QUuid &id) const
{
    const WordReplacement *r = rule(id);
    if (!r)
        return {};
    // The rule is named by what it does; whether it is on is its value, which also stands for the
    // painted "Off" badge. The imported mark is not said.
    return {vocabularytexts::replacementAccessibleLabel(*r), r->isEnabled ? tr("On") : tr("Off"),
            {r->isEnabled ? tr("Turn Off") : tr("Turn On"), tr("Edit"), tr("Delete")}};
}

// Actions arrive as the translated labels that rowAccess() hands out, so the tr() texts in both
// methods must stay identical or the action does nothing. Both toggle labels lead to the same
// flip.
void ReplacementsPage::performRowAction(const QUuid &id, const QString &action)
{
    if (action == tr("Turn Off") || action == tr("Turn On"))
        toggleRows({id});
    else if (action == tr("Edit"))
        editRow(id);
    else if (action == tr("Delete"))
        deleteRows({id});
}

bool ReplacementsPage::rowHasBadge(const QUuid &id) const
{
    // A rule that is off carries its "Off" badge.
    const WordReplacement *r = rule(id);
    return r && !r->isEnabled;
}

void ReplacementsPage::paintRow(QPainter &painter, const QRectF &rect, const QUuid &id, QHAppearance look) const
{
    const WordReplacement *r = rule(id);
    if (!r)
        return;
    const vocabularypaint::RowLayout layout = layoutRuleRow(*r, rect);
    // A rule that is off stays readable but is drawn in the tertiary ink, alongside its badge.
    const QColor ink = (r->isEnabled ? QHColor::foreground : QHColor::foregroundTertiary).resolve(look);
    vocabularypaint::drawLine(painter, vocabularytexts::replacementDisplayText(*r), QHTextStyle::body, layout.text, ink,
                              model()->searchText(), look);
    vocabularypaint::drawMarks(painter, layout, tr("Off"), QHBadge::Variant::light, look);
}

QList<QHMenuItem> ReplacementsPage::rowMenu(const QUuid &id)
{
    // The menu action can outlive the page, so it holds a guarded pointer, which turns null when
    // the page is destroyed, and the id rather than the rule.
    QPointer<ReplacementsPage> self = this;
    const WordReplacement *r = rule(id);
    const bool on = r && r->isEnabled;
    QList<QHMenuItem> items{QHMenuItem{QHMenuItem::Action{QStringLiteral("toggle"), on ? tr("Turn Off") : tr("Turn On"),
                                          on ? QStringLiteral("toggleLeft") : QStringLiteral("toggleRight"), {}, {}, false,
                                          true, [self, id] {
                                              if (self)
                                                  self->toggleRows({id});
                                          }}}};
    items += editAndDeleteItems(id);
    return items;
}

void ReplacementsPage::toggleRows(const QList<QUuid> &ids)
{
    if (!context().store)
        return;
    // Each rule flips on its own, so a mixed selection stays mixed. Every flip rebuilds the
    // list's order, so walk a copy of it.
    const QList<QUuid> order = visibleOrder();
    // Walking the visible order skips ids that are not shown, and flips a rule once even if its id
    // is repeated in `ids`; a second flip would undo the first. With A on and B off, toggling both
    // leaves A off and B on.
    for (const QUuid &id : order)
        if (ids.contains(id))
            context().store->toggleReplacement(id);
}

void ReplacementsPage::editRow(const QUuid &id)
{
    // An id that is no longer among the visible rows opens no card.
    if (!visibleOrder().contains(id))
        return;
    const WordReplacement *r = rule(id);
    if (r && context().requests.showCard)
        context().requests.showCard(replacementEditCard(context().store, *r));
}

// The draft fills the card's two fields; an example with no written text leaves the second one
// empty.
void ReplacementsPage::requestAdd(const ListIntroBanner::Example &draft)
{
    if (context().requests.showCard)
        context().requests.showCard(replacementAddCard(context().store, {draft.said, draft.written.value_or(QString())}));
}

void ReplacementsPage::requestImport()
{
    if (context().requests.showCard)
        context().requests.showCard(listImportCard(ListImportKind::Replacements, context()));
}

// The set drops repeated ids. The undo name and the toast are worded from what was actually
// removed, not from the ids asked for.
void ReplacementsPage::deleteRows(const QList<QUuid> &ids)
{
    removeWithUndo(
        {}, QSet<QUuid>(ids.begin(), ids.end()),
        [](const auto &removed) { return vocabularytexts::deleteReplacementsActionName(removed.replacements.size()); },
        [](const auto &removed) { return vocabularytexts::replacementsDeletedToast(removed.replacements); });
}

std::optional<TooltipRegions::Region> ReplacementsPage::tooltipAt(const QPoint &point) const
{
    const auto row = list()->rowAt(point);
    // The list's row number is used as an index into visibleOrder(), so the two must be in step.
    const WordReplacement *r = row ? rule(visibleOrder().at(*row)) : nullptr;
    if (!r)
        return std::nullopt;
    const QRectF frame = rowContentRect(*row);
    const vocabularypaint::RowLayout layout = layoutRuleRow(*r, frame);
    // Four pixels of slack on each side make the small mark easier to hit: a 12 × 12 mark answers
    // over 20 × 20. A rule with no mark gets an empty rectangle, which contains no point, so the
    // row's own tooltip is used.
    const QRectF mark = layout.mark ? layout.mark->adjusted(-4, -4, 4, 4) : QRectF();
    if (mark.contains(point))
        return TooltipRegions::Region{mark.toAlignedRect(), {vocabularytexts::importedMarkText(), std::nullopt}};
    // The whole row explains a rule its width cuts short.
    return TooltipRegions::Region{frame.toAlignedRect(), {vocabularytexts::replacementDisplayText(*r), std::nullopt}};
}

} // namespace qh

#include "moc_ReplacementsPage.cpp"
