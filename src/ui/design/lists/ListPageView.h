#pragma once

#include "ui/design/lists/QHBorderedList.h"
#include "ui/design/lists/ListIntroBanner.h"
#include "ui/design/lists/ListKeyboardNavigation.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/lists/ListPageModel.h"
#include "ui/design/lists/ListSelection.h"
#include "ui/design/lists/PageMessageView.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace qh {

// Draws a list page's rows: the entry's text in bodyMedium with its search matches marked, and
// what a replacement writes after an arrow, in foregroundTertiary.
class ListPageRowDelegate final : public ListRowDelegate {
public:
    explicit ListPageRowDelegate(const ListPageModel *model)
        : m_model(model)
    {
    }
    qsizetype rowCount() const override { return m_model->rowCount(); }
    QUuid rowId(qsizetype row) const override { return m_model->order().at(row); }
    std::optional<qsizetype> rowOf(const QUuid &id) const override { return m_model->rowOf(id); }
    double contentHeight() const override;
    void paintContent(QPainter &painter, const QRectF &rect, qsizetype row, QHAppearance appearance) const override;
    QString accessibleText(qsizetype row) const override;

private:
    const ListPageModel *m_model;
};

// A whole list page as the Dictionary and Replacements pages use it: the header, the toolbar and,
// in the scrolling column, the save-blocked banner (while saving is blocked) over the rows, the
// no-results card or the introduction. The model holds entries, search and sort; the view keeps
// the selection (ids only) with the page's click and keyboard rules: a click into the list
// without focus is a plain click, selection shows only while the list has focus, Up/Down/J/K
// move, Escape clears, Return opens, Delete asks to delete the selected rows. Every visible
// state has a plain setter, so screens can show it without events.
class ListPageView : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString addHelp;
        QString summary;
        std::optional<QString> summaryHelp;
        QString searchPlaceholder;
        QString noResultsMessage;
        bool offersImport = false;
    };

    ListPageView(ListPageModel *model, const Texts &texts, QWidget *parent = nullptr);
    ~ListPageView() override;

    ListPageModel *model() const { return m_model; }

    void setSummary(const QString &summary, const std::optional<QString> &summaryHelp);
    void setSavesBlocked(bool blocked);
    bool savesBlocked() const { return m_savesBlocked; }
    void setNoResultsMessage(const QString &message);
    void setSelection(const ListSelection<QUuid> &selection);
    const ListSelection<QUuid> &selection() const { return m_selection; }
    void setHoveredRow(std::optional<qsizetype> row);
    void setSearching(bool searching);

    // The introduction an empty page shows in place of its list (none: nothing).
    struct Intro {
        QString title;
        QString message;
        QList<ListIntroBanner::Example> examples;
        QString actionTitle;
    };
    void setIntro(const std::optional<Intro> &intro);
    // A message in place of the column's content (a page that failed, say); none shows the list.
    struct PageMessage {
        QHIconName icon;
        QString title;
        QString description;
        std::optional<QString> actionTitle;
        std::function<void()> action;
    };
    void setPageMessage(const std::optional<PageMessage> &message);
    PageMessageView *pageMessage() const { return m_message; }

    // None unless the page has no entries and an introduction was given.
    ListIntroBanner *introBanner() const;

    // What the column shows now.
    ListContentState contentState() const { return m_model->contentState(); }

    ListPageLayout *pageLayout() const { return m_layout; }
    ListPageHeader *header() const { return m_header; }
    ListToolbar *toolbar() const { return m_toolbar; }
    QHBorderedList *list() const { return m_list; }
    ListNoResults *noResults() const { return m_noResults; }
    // None while saving works.
    ListSaveBlockedBanner *saveBlockedBanner() const { return m_banner; }
    QWidget *column() const { return m_column; }

Q_SIGNALS:
    void addRequested();
    void importRequested();
    void editRequested(const QUuid &id);
    // Return on one selected row.
    void openRequested(const QUuid &id);
    // The rows to delete, in list order (from the row's button, the toolbar or the Delete key).
    void deleteRequested(const QList<QUuid> &ids);
    // An example line of the introduction, and its button.
    void exampleChosen(const qh::ListIntroBanner::Example &example);
    void introActionRequested();

protected:
    // The content state changed; the subclass-free page shows the matching widget.
    // Shows the part the state calls for; `leaving`, a part about to be deleted, hands its focus on too.
    void updateContent(QWidget *leaving = nullptr);

private:
    void selectionChanged();

    ListPageModel *m_model;
    std::unique_ptr<ListPageRowDelegate> m_delegate;
    ListSelection<QUuid> m_selection;
    ListSelectionKeyboard<QUuid> m_keyboard;
    ListPageLayout *m_layout;
    ListPageHeader *m_header;
    ListToolbar *m_toolbar;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    QHBorderedList *m_list;
    ListNoResults *m_noResults;
    QPointer<ListSaveBlockedBanner> m_banner;
    QPointer<ListIntroBanner> m_intro;
    QPointer<PageMessageView> m_message;
    bool m_savesBlocked = false;
};

} // namespace qh
