#pragma once

#include "ui/design/controls/TooltipRegions.h"
#include "ui/main/vocabulary/VocabularyList.h"
#include "vocabulary/dictionary/PersonalDictionaryData.h"

namespace qh {

// The Dictionary page: the store's words, searched by their text, sorted by date or A–Z, with
// the Learned badge and the imported mark; deleting registers one undo step and shows a toast
// whose Undo puts exactly those words back. Add, edit and import open cards over the window.
class DictionaryPage : public VocabularyListPage {
    Q_OBJECT
public:
    explicit DictionaryPage(const VocabularyPageContext &context, QWidget *parent = nullptr);

    QList<QHMenuItem> rowMenu(const QUuid &id) override;
    const VocabularyWord *word(const QUuid &id) const;
    // The toolbar summary now.
    QString summary() const override;
    void deleteRows(const QList<QUuid> &ids) override;
    void editRow(const QUuid &id) override;

protected:
    QList<ListPageEntry> entries() const override;
    ListRowAccess rowAccess(const QUuid &id) const override;
    void performRowAction(const QUuid &id, const QString &action) override;
    void paintRow(QPainter &painter, const QRectF &rect, const QUuid &id, QHAppearance look) const override;
    bool rowHasBadge(const QUuid &id) const override;
    void requestAdd(const ListIntroBanner::Example &draft) override;
    void requestImport() override;
    bool storeIsEmpty() const override;

private:
    // The tooltip of the row part under a point of the list.
    std::optional<TooltipRegions::Region> tooltipAt(const QPoint &point) const;

    // Store positions by identifier, made with the entries.
    mutable VocabularyIndex<VocabularyWord> m_index;
};

} // namespace qh
