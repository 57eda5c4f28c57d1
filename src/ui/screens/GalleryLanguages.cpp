// The gallery's language selection list, driven by clicks and typing.

#include "ui/screens/GalleryScreens.h"

#include "ui/design/controls/QHLanguageSelectionList.h"

#include <QLineEdit>
#include <QTest>

namespace qh::gallery {

namespace {

// Tests the control itself first, since findChild() looks only at descendants. The list built by
// languageList() is the control, so the first test already succeeds here.
template <typename T>
T *find(QWidget *control)
{
    return qobject_cast<T *>(control) ? static_cast<T *>(control) : control->findChild<T *>();
}

QWidget *languageList(const QSet<QString> &selection)
{
    auto *list = new QHLanguageSelectionList(selection, 320);
    list->setFixedWidth(360);
    return list;
}

// Passes when the typed text has arrived in the list, whatever it matches, so the state without
// results succeeds too. The text is captured by value because the lambda runs later.
State searched(const QString &name, const QString &text)
{
    return State::input(name, [text](QWidget *c) {
        auto *list = find<QHLanguageSelectionList>(c);
        clickOn(list->searchField());
        QTest::keyClicks(list->searchField(), text);
        return list->searchText() == text;
    });
}

} // namespace

QList<Section> languageListSections()
{
    return {
        {QStringLiteral("Language selection list"),
         {State::rest(), State::hover().on([](QWidget *c) {
              return static_cast<QWidget *>(find<QHLanguageSelectionList>(c)->visibleRows().at(2));
          }),
          State::input(QStringLiteral("Ticked by clicks"),
                       [](QWidget *c) {
                           auto *list = find<QHLanguageSelectionList>(c);
                           // English is already selected by the row, so two clicks lead to three
                           // languages.
                           for (const char *code : {"de", "fr"})
                               clickOn(list->rowFor(QLatin1String(code)));
                           // Read after the clicks, as they may reorder the rows. The three
                           // selected languages must come first and the fourth row must be
                           // unselected; the size check keeps at(3) within the list.
                           const QList<QHLanguageRow *> rows = list->visibleRows();
                           return list->selection() == QSet<QString>{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr")}
                                  && rows.size() > 3 && rows.at(0)->isSelected() && rows.at(1)->isSelected()
                                  && rows.at(2)->isSelected() && !rows.at(3)->isSelected();
                       }),
          searched(QStringLiteral("Searched"), QStringLiteral("an")), searched(QStringLiteral("No results"), QStringLiteral("xyz"))},
         {{QStringLiteral("English selected"), [] { return languageList({QStringLiteral("en")}); }}}},
    };
}

} // namespace qh::gallery
