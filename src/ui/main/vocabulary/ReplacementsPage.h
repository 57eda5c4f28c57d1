#pragma once

#include "ui/design/controls/TooltipRegions.h"
#include "ui/main/vocabulary/VocabularyList.h"
#include "vocabulary/dictionary/PersonalDictionaryData.h"

namespace qh {

// The Replacements page: rules searched by what is said and what is written, switched on and off
// (Space on the selection, the row's menu), deleted with one undo step and a toast whose Undo
// puts exactly those rules back. Rules that are off are dimmed with an "Off" badge.
class ReplacementsPage : public VocabularyListPage {
    Q_OBJECT
public:
    explicit ReplacementsPage(const VocabularyPageContext &context, QWidget *parent = nullptr);

    // The intro's examples, in order.
    static QList<ListIntroBanner::Example> examples();

    QList<QHMenuItem> rowMenu(const QUuid &id) override;
    const WordReplacement *rule(const QUuid &id) const;
    QString summary() const override;
    void deleteRows(const QList<QUuid> &ids) override;
    void editRow(const QUuid &id) override;
    void toggleRows(const QList<QUuid> &ids);

protected:
    QList<ListPageEntry> entries() const override;
    ListRowAccess rowAccess(const QUuid &id) const override;
    void performRowAction(const QUuid &id, const QString &action) override;
    void paintRow(QPainter &painter, const QRectF &rect, const QUuid &id, QHAppearance look) const override;
    bool rowHasBadge(const QUuid &id) const override;
    void spaceOnRows(const QList<QUuid> &ids) override { toggleRows(ids); }
    bool handlesSpace() const override { return true; }
    void requestAdd(const ListIntroBanner::Example &draft) override;
    void requestImport() override;
    bool storeIsEmpty() const override;

private:
    // The tooltip of the row part under a point of the list.
    std::optional<TooltipRegions::Region> tooltipAt(const QPoint &point) const;

    // Store positions by identifier, made with the entries.
    mutable VocabularyIndex<WordReplacement> m_index;
};

} // namespace qh
