#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHLanguageSelectionList.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

QSet<QString> codes(const QString &list)
{
    QSet<QString> result;
    for (const QString &code : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        result.insert(code);
    return result;
}

QStringList codesOf(const QList<SupportedLanguage> &languages)
{
    QStringList result;
    for (const SupportedLanguage &language : languages)
        result.append(language.code);
    return result;
}

QStringList codesOf(const QList<QHLanguageRow *> &rows)
{
    QStringList result;
    for (const QHLanguageRow *row : rows)
        result.append(row->language().code);
    return result;
}

} // namespace

class tst_QHLanguageSelectionList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QAccessible::setActive(true);
    }

    void summary_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QString() << QStringLiteral("Choose Languages");
        QTest::newRow("one") << QStringLiteral("de") << QStringLiteral("German");
        QTest::newRow("three, sorted") << QStringLiteral("fr,de,en") << QStringLiteral("English, French, German");
        QTest::newRow("four") << QStringLiteral("sv,de,en,fr") << QStringLiteral("English, French + 2 more");
        QTest::newRow("five") << QStringLiteral("es,it,fr,de,en") << QStringLiteral("English, French + 3 more");
        QTest::newRow("unknown codes ignored") << QStringLiteral("xx,de,yue") << QStringLiteral("German");
        QTest::newRow("only unknown") << QStringLiteral("xx") << QStringLiteral("Choose Languages");
    }
    void summary()
    {
        QFETCH(QString, selection);
        QFETCH(QString, expected);
        QCOMPARE(QHLanguageSelection::summary(codes(selection), QStringLiteral("en_US")), expected);
    }

    void visibleLanguages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<int>("count");
        const QStringList alphabetical{QStringLiteral("ar"), QStringLiteral("bn"), QStringLiteral("ca")};
        QTest::newRow("empty search") << "en_US" << QString() << QString() << alphabetical << 34;
        QTest::newRow("only spaces") << "en_US" << QString() << QStringLiteral("  \n ") << alphabetical << 34;
        QTest::newRow("native name") << "en_US" << QString() << QStringLiteral("deutsch") << QStringList{"de"} << 1;
        QTest::newRow("English name, other case") << "en_US" << QString() << QStringLiteral("GERM") << QStringList{"de"} << 1;
        QTest::newRow("without accents") << "en_US" << QString() << QStringLiteral("francais") << QStringList{"fr"} << 1;
        QTest::newRow("name in the user's language") << "de_DE" << QString() << QStringLiteral("Französisch")
                                                     << QStringList{"fr"} << 1;
        QTest::newRow("nothing") << "en_US" << QString() << QStringLiteral("zzz") << QStringList{} << 0;
        QTest::newRow("selected first, sorted") << "en_US" << QStringLiteral("sv,de,xx") << QString()
                                                << QStringList{"de", "sv", "ar", "bn"} << 34;
        QTest::newRow("sorted by German names") << "de_DE" << QStringLiteral("en") << QStringLiteral("isch")
                                                << QStringList{"en", "ar", "bn", "zh", "da", "fi"} << -1;
    }
    void visibleLanguages()
    {
        QFETCH(QString, locale);
        QFETCH(QString, selection);
        QFETCH(QString, search);
        QFETCH(QStringList, first);
        QFETCH(int, count);
        const QStringList shown = codesOf(QHLanguageSelection::visibleLanguages(codes(selection), search, locale));
        if (count >= 0)
            QCOMPARE(shown.size(), count);
        QCOMPARE(shown.mid(0, first.size()), first);
    }

    void togglingThroughTheRows()
    {
        QWidget root;
        env::set(&root, qhStaticRendering, true);
        auto *list = new QHLanguageSelectionList(codes(QStringLiteral("en,xx")), 320);
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(list);
        root.resize(360, 420);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QSignalSpy changed(list, &QHLanguageSelectionList::selectionChanged);
        QCOMPARE(list->scrollArea()->parentWidget()->height(), 320);
        QCOMPARE(codesOf(list->visibleRows()).first(), QStringLiteral("en"));

        QHLanguageRow *german = list->rowFor(QStringLiteral("de"));
        QVERIFY(!german->isSelected());
        list->scrollArea()->ensureWidgetVisible(german);
        QTest::mouseClick(german, Qt::LeftButton);
        QCOMPARE(list->selection(), codes(QStringLiteral("en,xx,de")));
        QCOMPARE(codesOf(list->visibleRows()).mid(0, 2), (QStringList{"en", "de"}));
        QVERIFY(QAccessible::queryAccessibleInterface(german)->state().selected);

        // Unticking the last known language leaves only the unknown code.
        QTest::mouseClick(german, Qt::LeftButton);
        QTest::mouseClick(list->rowFor(QStringLiteral("en")), Qt::LeftButton);
        QCOMPARE(list->selection(), codes(QStringLiteral("xx")));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(codesOf(list->visibleRows()).mid(0, 3), (QStringList{"ar", "bn", "ca"}));
        QVERIFY(!QAccessible::queryAccessibleInterface(german)->state().selected);

        QTest::keyClicks(list->searchField(), QStringLiteral("deu"));
        QCOMPARE(codesOf(list->visibleRows()), QStringList{"de"});
        QCOMPARE(list->scrollArea()->parentWidget()->height(), 8 + german->sizeHint().height());
        list->setSearchText(QStringLiteral("nothing like it"));
        QVERIFY(list->visibleRows().isEmpty());
        QCOMPARE(list->scrollArea()->parentWidget()->height(), 8);
    }

    // Ticking or unticking a row with the keyboard moves the row, not the keyboard: the focus
    // stays on the row the user acted on, wherever it now stands, and the list shows it. A click
    // on a row takes the keyboard from nowhere.
    // Tab from the search field walks the rows, the one it stands on wearing the kit's ring; a
    // row a click focused draws none.
    void rowsWearTheRingOnlyFromTheKeyboard()
    {
        QWidget root;
        env::set(&root, qhStaticRendering, true);
        auto *list = new QHLanguageSelectionList(codes(QStringLiteral("en")), 220);
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(list);
        root.resize(360, 320);
        root.show();
        root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root));
        const QList<QHLanguageRow *> rows = list->visibleRows();
        QVERIFY(rows.size() >= 2);
        const QImage firstRest = rows.at(0)->grab().toImage(), secondRest = rows.at(1)->grab().toImage();
        rows.at(0)->setFocus(Qt::MouseFocusReason);
        QVERIFY(rows.at(0)->hasFocus() && !QHFocusRing::shows(rows.at(0)));
        QCOMPARE(rows.at(0)->grab().toImage(), firstRest);

        list->searchField()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), rows.at(0));
        QVERIFY(QHFocusRing::shows(rows.at(0)));
        QVERIFY(rows.at(0)->grab().toImage() != firstRest);
        QTest::keyClick(rows.at(0), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), rows.at(1));
        QVERIFY(QHFocusRing::shows(rows.at(1)));
        QVERIFY(rows.at(1)->grab().toImage() != secondRest);
        QCOMPARE(rows.at(0)->grab().toImage(), firstRest);
    }

    void keyboardTickKeepsTheRowFocused()
    {
        QWidget root;
        env::set(&root, qhStaticRendering, true);
        auto *list = new QHLanguageSelectionList(codes(QStringLiteral("en")), 220);
        auto *after = new QLineEdit;
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(list);
        layout->addWidget(after);
        root.resize(360, 320);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root));

        QHLanguageRow *german = list->rowFor(QStringLiteral("de"));
        german->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), german);
        QTest::keyClick(german, Qt::Key_Space);
        QCOMPARE(list->selection(), codes(QStringLiteral("en,de")));
        QCOMPARE(codesOf(list->visibleRows()).mid(0, 2), (QStringList{"en", "de"}));
        QCOMPARE(QApplication::focusWidget(), german);
        QVERIFY(list->scrollArea()->viewport()->rect().contains(
            german->mapTo(list->scrollArea()->viewport(), german->rect().center())));

        // Unticked, it goes back among the others, far down the list, and the keyboard goes with it.
        QTest::keyClick(german, Qt::Key_Space);
        QCOMPARE(list->selection(), codes(QStringLiteral("en")));
        QCOMPARE(QApplication::focusWidget(), german);
        QVERIFY(list->scrollArea()->viewport()->rect().contains(
            german->mapTo(list->scrollArea()->viewport(), german->rect().center())));

        // A row ticked with the mouse leaves the keyboard where it was: typing in the search
        // field goes on filtering.
        list->searchField()->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), list->searchField());
        QWidget *viewport = list->scrollArea()->viewport();
        QHLanguageRow *inView = nullptr;
        for (QHLanguageRow *row : list->visibleRows()) {
            if (row != german && viewport->rect().contains(row->mapTo(viewport, row->rect().center())))
                inView = row;
        }
        QVERIFY(inView);
        QTest::mouseClick(inView, Qt::LeftButton);
        QCOMPARE(list->selection().size(), 2);
        QCOMPARE(QApplication::focusWidget(), list->searchField());
    }

    // The rows move under a pointer that stays where it is (a row ticked or unticked with the
    // mouse, a selection made elsewhere): the hover goes with the pointer, not with the row
    // that moved away from it.
    void rowsMovedUnderAStillPointerPassTheHover()
    {
        QWidget root;
        env::set(&root, qhStaticRendering, true);
        auto *list = new QHLanguageSelectionList(codes(QStringLiteral("en")), 320);
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(list);
        root.resize(360, 420);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QCOMPARE(codesOf(list->visibleRows()).mid(0, 4), (QStringList{"en", "ar", "bn", "ca"}));
        const auto rowUnderPointer = [] {
            for (QWidget *w = QApplication::widgetAt(QCursor::pos()); w; w = w->parentWidget())
                if (auto *row = qobject_cast<QHLanguageRow *>(w))
                    return row;
            return static_cast<QHLanguageRow *>(nullptr);
        };

        // French sorts after English: ticked, it goes up to second place, and every row from
        // there to its old place goes down one, the one just above it coming under the pointer.
        QHLanguageRow *french = list->rowFor(QStringLiteral("fr"));
        const qsizetype at = list->visibleRows().indexOf(french);
        QVERIFY(at > 2);
        QHLanguageRow *above = list->visibleRows().at(at - 1);
        list->scrollArea()->ensureWidgetVisible(french);
        QCursor::setPos(root.mapToGlobal(QPoint(-20, -20)));
        QCoreApplication::processEvents();
        QCursor::setPos(french->mapToGlobal(french->rect().center()));
        QTRY_VERIFY(french->isHovered());

        QTest::mouseClick(french, Qt::LeftButton);
        QCOMPARE(codesOf(list->visibleRows()).mid(0, 2), (QStringList{"en", "fr"}));
        QCOMPARE(rowUnderPointer(), above);
        QTRY_VERIFY(above->isHovered());
        QVERIFY(!french->isHovered());

        // A selection that comes from elsewhere moves the rows too.
        list->setSelection(codes(QStringLiteral("en")));
        QCOMPARE(rowUnderPointer(), french);
        QTRY_VERIFY(french->isHovered());
        QVERIFY(!above->isHovered());
    }

    // The rows lie on the list's own rounded background, in both looks, and an empty list
    // still shows it.
    void rowsLieOnTheListBackground_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("search");
        QTest::newRow("light") << false << QString();
        QTest::newRow("dark") << true << QString();
        QTest::newRow("no results") << false << QStringLiteral("nothing like it");
    }
    void rowsLieOnTheListBackground()
    {
        QFETCH(bool, dark);
        QFETCH(QString, search);
        QWidget root;
        env::set(&root, qhStaticRendering, true);
        (new AppAppearanceAnchor(&root))->setChoice(dark ? AppAppearance::dark : AppAppearance::light);
        auto *list = new QHLanguageSelectionList(codes(QStringLiteral("en")), 320);
        list->setSearchText(search);
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(list);
        layout->addStretch();
        root.resize(360, 420);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QWidget *frame = list->scrollArea()->parentWidget();
        // Inside an unticked row past its names, or in the middle of an empty list.
        const QPoint probe = list->visibleRows().isEmpty()
                                 ? frame->rect().center()
                                 : list->visibleRows().at(1)->geometry().center() + QPoint(100, 0);
        const QImage picture = frame->grab().toImage();
        const QHAppearance look = dark ? QHAppearance::dark : QHAppearance::light;
        QCOMPARE(QColor(picture.pixel(probe * picture.devicePixelRatio())), QHColor::backgroundTertiary.resolve(look));
    }

    // The list is cut to its rounded background: a hovered row scrolled half out at the top
    // does not fill the square corner outside it.
    void aRowUnderTheListsCornerIsCutToIt()
    {
        QWidget root;
        env::set(&root, qhStaticRendering, true);
        root.setAutoFillBackground(true);
        QPalette palette = root.palette();
        palette.setColor(QPalette::Window, Qt::white);
        root.setPalette(palette);
        auto *list = new QHLanguageSelectionList(codes(QStringLiteral("en")), 150);
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(list);
        layout->addStretch();
        root.resize(360, 300);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QWidget *frame = list->scrollArea()->parentWidget();
        const QPoint corner = frame->mapTo(&root, QPoint(1, 1));
        const auto cornerColour = [&] {
            const QImage picture = root.grab().toImage();
            return QColor(picture.pixel(corner * picture.devicePixelRatio()));
        };
        QCOMPARE(cornerColour(), QColor(Qt::white));

        list->scrollArea()->verticalScrollBar()->setValue(10);
        QHLanguageRow *top = list->visibleRows().first();
        QTest::mouseMove(top, QPoint(40, top->height() / 2));
        QTRY_VERIFY(top->isHovered());
        // The hover fill's own short spring.
        QTest::qWait(400);
        QCOMPARE(cornerColour(), QColor(Qt::white));
    }

    // The search field's text and prompt take the look of the window the list lands in, and
    // follow it when it changes while the list shows.
    void searchFieldFollowsTheLook()
    {
        QWidget root;
        env::set(&root, qhStaticRendering, true);
        auto *anchor = new AppAppearanceAnchor(&root);
        anchor->setChoice(AppAppearance::dark);
        auto *list = new QHLanguageSelectionList(codes(QStringLiteral("en")), 320);
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(list);
        root.resize(360, 420);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        const QPalette dark = list->searchField()->palette();
        QCOMPARE(dark.color(QPalette::Text), QHColor::foreground.resolve(QHAppearance::dark));
        QCOMPARE(dark.color(QPalette::PlaceholderText), QHColor::foregroundTertiary.resolve(QHAppearance::dark));
        anchor->setChoice(AppAppearance::light);
        QTRY_COMPARE(list->searchField()->palette().color(QPalette::Text),
                     QHColor::foreground.resolve(QHAppearance::light));
    }

    // The search box is named "Search languages" and shows it as its prompt; a reader hears it
    // once, not again as the box's description.
    void searchBoxIsHeardOnce()
    {
        QHLanguageSelectionList list(codes(QStringLiteral("en")), 320);
        QCOMPARE(list.searchField()->prompt(), QStringLiteral("Search languages"));
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(list.searchField());
        QVERIFY(reader);
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Search languages"));
        QVERIFY(reader->text(QAccessible::Description) != reader->text(QAccessible::Name));
    }

    void nativeNameOnlyWhenItDiffers()
    {
        QHLanguageRow english(SupportedLanguage::all().at(7), QStringLiteral("en_US"));
        QCOMPARE(english.language().code, QStringLiteral("en"));
        QCOMPARE(english.localizedName(), QStringLiteral("English"));
        QVERIFY(!english.showsNativeName());
        QHLanguageRow german(SupportedLanguage::all().at(10), QStringLiteral("en_US"));
        QCOMPARE(german.localizedName(), QStringLiteral("German"));
        QVERIFY(german.showsNativeName());
        QCOMPARE(german.language().nativeName, QStringLiteral("Deutsch"));
        // In German the row shows one name.
        QVERIFY(!QHLanguageSelection::showsNativeName(german.language(), QStringLiteral("de_DE")));
        // A reader hears the names the row shows, each once.
        const auto heard = [](QWidget *row) { return QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name); };
        QCOMPARE(heard(&english), QStringLiteral("English"));
        QCOMPARE(heard(&german), QStringLiteral("German, Deutsch"));
        QHLanguageRow germanInGerman(german.language(), QStringLiteral("de_DE"));
        QCOMPARE(heard(&germanInGerman), germanInGerman.localizedName());
    }

    // A native name shows only where an installed font can draw it; else it would be boxes.
    // scripts/packages.txt installs fonts for every script of the list.
    void nativeNameOnlyWhenAFontDrawsIt()
    {
        for (const SupportedLanguage &language : SupportedLanguage::all()) {
            if (language.code != QLatin1String("en"))
                QVERIFY2(QHLanguageSelection::showsNativeName(language, QStringLiteral("en_US")), qPrintable(language.name));
        }
        const char32_t privateUse[] = {0xF0041, 0xF0042};
        const SupportedLanguage undrawable{QStringLiteral("de"), QStringLiteral("German"), QString::fromUcs4(privateUse, 2)};
        QVERIFY(!QHLanguageSelection::showsNativeName(undrawable, QStringLiteral("en_US")));
        QVERIFY(!QHLanguageRow(undrawable, QStringLiteral("en_US")).showsNativeName());
    }
};

QTEST_MAIN(tst_QHLanguageSelectionList)
#include "tst_QHLanguageSelectionList.moc"
