#pragma once

#include "speech/SupportedLanguage.h"
#include "ui/design/controls/QHPromptEdit.h"

#include <QAbstractButton>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace qh {

class QHHoverFill;

// The rules of the language list, apart from its views. Names are compared as a person of the
// given locale would (case-insensitive, numbers by value); the search ignores case and accents.
struct QHLanguageSelection {
    // The languages to show: those whose localized, English or native name contains the trimmed
    // search text (all of them for an empty one), sorted by localized name, the selected first.
    static QList<SupportedLanguage> visibleLanguages(const QSet<QString> &selection, const QString &searchText,
                                                     const QString &localeName);
    // The one-line text for a selection: "Choose Languages", up to three sorted names joined
    // with ", ", or the first two and "+ N more". Unknown codes are ignored.
    static QString summary(const QSet<QString> &codes, const QString &localeName);
    // A row's action: removes the code when the row showed it selected, adds it otherwise.
    static QSet<QString> toggled(QSet<QString> selection, const QString &code, bool wasSelected);
    // Whether the row shows the native name beside the localized one (not when they are the
    // same but for letter case).
    static bool showsNativeName(const SupportedLanguage &language, const QString &localeName);
};

// One language: its localized name, the native name in caption style when it differs, and a
// check mark that keeps its place when hidden. Read by the names it shows, as selected when its
// language is.
class QHLanguageRow : public QAbstractButton {
    Q_OBJECT
public:
    QHLanguageRow(const SupportedLanguage &language, const QString &localeName, QWidget *parent = nullptr);
    const SupportedLanguage &language() const { return m_language; }
    QString localizedName() const { return m_localizedName; }
    bool showsNativeName() const { return m_showsNative; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SupportedLanguage m_language;
    QString m_localizedName;
    bool m_showsNative;
    bool m_selected = false;
    QHHoverFill *m_hover;
};

// The searchable multi-select list of dictation languages: a search box over a scrolling list
// (at most `maxHeight` high) of one row per language. Ticking a language moves it to the top;
// every toggle is written through at once. Codes the list does not know stay in the selection.
class QHLanguageSelectionList : public QWidget {
    Q_OBJECT
public:
    QHLanguageSelectionList(const QSet<QString> &selection, double maxHeight, QWidget *parent = nullptr);

    QSet<QString> selection() const { return m_selection; }
    void setSelection(const QSet<QString> &selection);
    QString searchText() const;
    void setSearchText(const QString &text);
    double maxHeight() const { return m_maxHeight; }

    QHPromptEdit *searchField() const { return m_search; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The rows shown, top to bottom.
    QList<QHLanguageRow *> visibleRows() const { return m_visible; }
    QHLanguageRow *rowFor(const QString &code) const;

Q_SIGNALS:
    void selectionChanged(const QSet<QString> &selection);

protected:
    bool event(QEvent *event) override;

private:
    void refresh();
    void applySearchLook();

    QSet<QString> m_selection;
    double m_maxHeight;
    QString m_localeName;
    QHPromptEdit *m_search;
    QScrollArea *m_scroll;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rowsLayout;
    QList<QHLanguageRow *> m_rows;
    QList<QHLanguageRow *> m_visible;
};

} // namespace qh
