#include "ui/main/vocabulary/ReplacementsPage.h"

#include "ui/design/Toast.h"
#include "ui/main/pagekit/PageUndo.h"
#include "ui/main/vocabulary/ListImportModal.h"
#include "ui/main/vocabulary/VocabularyPopups.h"
#include "ui/main/vocabulary/VocabularyTexts.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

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

struct RuleRowLayout {
    QRectF text;
    std::optional<QRectF> mark;
    std::optional<QRectF> badge;
};

RuleRowLayout layoutRuleRow(const WordReplacement &rule, const QRectF &rect)
{
    const QString off = QObject::tr("Off");
    double marks = 0;
    if (rule.importedAt)
        marks += 8 + 14;
    if (!rule.isEnabled)
        marks += 8 + vocabularypaint::badgeWidth(off);
    const QFontMetricsF metrics(QHTextStyle::body.font());
    const QString text = vocabularytexts::replacementDisplayText(rule);
    const double textWidth = std::min(metrics.horizontalAdvance(text), std::max(0.0, rect.width() - marks));
    RuleRowLayout out;
    out.text = QRectF(rect.left(), rect.top(), textWidth, rect.height());
    double x = rect.left() + textWidth;
    if (rule.importedAt) {
        out.mark = QRectF(x + 8, rect.center().y() - 7, 14, 14);
        x += 8 + 14;
    }
    if (!rule.isEnabled)
        out.badge = QRectF(x + 8, rect.center().y() - 11, vocabularypaint::badgeWidth(off), 22);
    return out;
}

} // namespace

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
    m_index.clear();
    m_index.reserve(out.capacity());
    for (const WordReplacement &r : context().store->wordReplacements())
        m_index.insert(r.id, size_t(m_index.size()));
    for (const WordReplacement &r : context().store->wordReplacements())
        out.append({r.id, r.originalText, r.replacementText, r.dateAdded});
    return out;
}

const WordReplacement *ReplacementsPage::rule(const QUuid &id) const
{
    if (!context().store)
        return nullptr;
    const auto &all = context().store->wordReplacements();
    const auto it = m_index.constFind(id);
    if (it != m_index.constEnd() && *it < all.size() && all[*it].id == id)
        return &all[*it];
    return nullptr;
}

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

VocabularyRowAccess ReplacementsPage::rowAccess(const QUuid &id) const
{
    const WordReplacement *r = rule(id);
    if (!r)
        return {};
    return {vocabularytexts::replacementAccessibleLabel(*r), r->isEnabled ? tr("On") : tr("Off"),
            {r->isEnabled ? tr("Turn Off") : tr("Turn On"), tr("Edit"), tr("Delete")}};
}

void ReplacementsPage::performRowAction(const QUuid &id, const QString &action)
{
    if (action == tr("Turn Off") || action == tr("Turn On"))
        toggleRows({id});
    else if (action == tr("Edit"))
        editRow(id);
    else if (action == tr("Delete"))
        deleteRows({id});
}

void ReplacementsPage::paintRow(QPainter &painter, const QRectF &rect, const QUuid &id, QHAppearance look) const
{
    const WordReplacement *r = rule(id);
    if (!r)
        return;
    const RuleRowLayout layout = layoutRuleRow(*r, rect);
    const QColor ink = (r->isEnabled ? QHColor::foreground : QHColor::foregroundTertiary).resolve(look);
    vocabularypaint::drawLine(painter, vocabularytexts::replacementDisplayText(*r), QHTextStyle::body, layout.text, ink,
                              model()->searchText(), look);
    if (layout.mark)
        vocabularypaint::drawImportedMark(painter, layout.mark->left(), layout.mark->center().y(), look);
    if (layout.badge)
        vocabularypaint::drawBadge(painter, tr("Off"), QHBadge::Variant::light, layout.badge->left(),
                                   layout.badge->center().y(), look);
}

QList<QHMenuItem> ReplacementsPage::rowMenu(const QUuid &id)
{
    QPointer<ReplacementsPage> self = this;
    const WordReplacement *r = rule(id);
    const bool on = r && r->isEnabled;
    return {QHMenuItem{QHMenuItem::Action{QStringLiteral("toggle"), on ? tr("Turn Off") : tr("Turn On"),
                                          on ? QStringLiteral("toggleLeft") : QStringLiteral("toggleRight"), {}, {}, false,
                                          true, [self, id] {
                                              if (self)
                                                  self->toggleRows({id});
                                          }}},
            QHMenuItem{QHMenuItem::Action{QStringLiteral("edit"), tr("Edit\u2026"), QStringLiteral("pencil"), {}, {}, false,
                                          true, [self, id] {
                                              if (self)
                                                  self->editRow(id);
                                          }}},
            QHMenuItem{QHMenuItem::Divider{QStringLiteral("delete")}},
            QHMenuItem{QHMenuItem::Action{QStringLiteral("delete"), tr("Delete"), QStringLiteral("trash"), {}, {}, true, true,
                                          [self, id] {
                                              if (self)
                                                  self->deleteRows({id});
                                          }}}};
}

void ReplacementsPage::toggleRows(const QList<QUuid> &ids)
{
    if (!context().store)
        return;
    // Each rule flips on its own, so a mixed selection stays mixed.
    for (const QUuid &id : visibleOrder())
        if (ids.contains(id))
            context().store->toggleReplacement(id);
}

void ReplacementsPage::editRow(const QUuid &id)
{
    if (!visibleOrder().contains(id))
        return;
    const WordReplacement *r = rule(id);
    if (r && context().requests.showCard)
        context().requests.showCard(replacementEditCard(context().store, *r));
}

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

void ReplacementsPage::deleteRows(const QList<QUuid> &ids)
{
    removeWithUndo(
        {}, QSet<QUuid>(ids.begin(), ids.end()),
        [](const auto &removed) { return vocabularytexts::deleteReplacementsActionName(removed.replacements.size()); },
        [](const auto &removed) { return vocabularytexts::replacementsDeletedToast(removed.replacements); });
}

bool ReplacementsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const auto row = list()->rowAt(help->pos())) {
            if (const WordReplacement *r = rule(visibleOrder().at(*row))) {
                const RuleRowLayout layout = layoutRuleRow(*r, rowContentRect(*row));
                if (layout.mark && layout.mark->adjusted(-4, -4, 4, 4).contains(help->pos()))
                    QToolTip::showText(help->globalPos(), vocabularytexts::importedMarkText(), list());
                else
                    QToolTip::showText(help->globalPos(), vocabularytexts::replacementDisplayText(*r), list());
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return VocabularyListPage::eventFilter(watched, event);
}

} // namespace qh
