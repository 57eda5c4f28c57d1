/*
 * Holds the introduction of an empty list page to its wording, its clicks, its keyboard ring and
 * the moments it comes and goes. The first test reads examples without any widget, the next two
 * put a banner in a plain window, and the last drives a whole page through its model. There the
 * entries and the search text decide which of the banner, the list and the no-results card shows.
 * The widget tests set static rendering on the root before building its children, and wait for the
 * window to be exposed or active before sending input.
 */
#include "ui/design/tokens/Environment.h"
#include "ui/design/lists/ListPageView.h"
#include "ui/design/controls/QHButton.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

using Example = ListIntroBanner::Example;

class tst_ListIntroBanner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void labels_data()
    {
        QTest::addColumn<Example>("example");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("id");
        // An example with no replacement uses its text unchanged as both label and id.
        QTest::newRow("word") << Example{QStringLiteral("Quillhaven"), std::nullopt} << QStringLiteral("Quillhaven")
                              << QStringLiteral("Quillhaven");
        // A replacement is labelled with the short form in curly quotes, an arrow and the long
        // form. Its id is the two texts joined with nothing between them: "btw" and "by the way"
        // give "btwby the way".
        QTest::newRow("replacement") << Example{QStringLiteral("btw"), QStringLiteral("by the way")}
                                     << QStringLiteral("\u201Cbtw\u201D \u2192 by the way")
                                     << QStringLiteral("btwby the way");
    }
    void labels()
    {
        QFETCH(Example, example);
        QFETCH(QString, label);
        QFETCH(QString, id);
        QCOMPARE(example.label(), label);
        QCOMPARE(example.id(), id);
    }

    // Clicking an example hands it over once and never runs the action; the button runs the
    // action. Lines rest at 65 % and are opaque under the pointer.
    void clicksAndHover()
    {
        QWidget root;
        env::set(&root, qhStaticRendering, true);
        QList<Example> chosen;
        int actions = 0;
        const QList<Example> examples{{QStringLiteral("Quillhaven"), std::nullopt}, {QStringLiteral("Figtree"), std::nullopt}};
        auto *banner = new ListIntroBanner(QStringLiteral("Teach Quillhaven your words"), QStringLiteral("Names and terms."),
                                           examples, QStringLiteral("Add a word"),
                                           [&](const Example &e) { chosen.append(e); }, [&] { ++actions; }, &root);
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(banner);
        root.resize(700, 400);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QCOMPARE(banner->exampleRows().size(), 2);
        ExampleRow *second = banner->exampleRows().at(1);
        // Read before the pointer is moved onto the line, while it is still at rest.
        QCOMPARE(second->opacity(), 0.65);
        QTest::mouseMove(second, second->rect().center());
        // The hover and the opacity follow through the event loop, so both are waited for rather
        // than read at once.
        QTRY_VERIFY(second->isHovered());
        QTRY_COMPARE(second->opacity(), 1.0);
        QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
        // Comparing the whole list proves two things together: the second example was handed over,
        // and it came exactly once.
        QCOMPARE(chosen, QList<Example>{examples.at(1)});
        QCOMPARE(actions, 0);
        QTest::mouseClick(banner->actionButton(), Qt::LeftButton);
        QCOMPARE(actions, 1);
        // Still 1 after the button was clicked, so the button ran the action without also handing
        // over an example.
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(QAccessible::queryAccessibleInterface(banner->titleView())->role(), QAccessible::Heading);
        // The line paints itself as text, yet a screen reader must meet it as a button, named by
        // its word and described by what pressing it does.
        QAccessibleInterface *line = QAccessible::queryAccessibleInterface(second);
        QCOMPARE(line->role(), QAccessible::Button);
        QCOMPARE(line->text(QAccessible::Name), QStringLiteral("Figtree"));
        QCOMPARE(line->text(QAccessible::Description), QStringLiteral("Adds it"));
    }

    // A line the keyboard reaches (Tab, Backtab) wears the kit's ring, drawn round it in the
    // card's room so the text keeps its place; one a click focused wears none.
    void theKeyboardSeesWhereItIs_data()
    {
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<bool>("ring");
        QTest::newRow("tab") << Qt::TabFocusReason << true;
        QTest::newRow("backtab") << Qt::BacktabFocusReason << true;
        QTest::newRow("click") << Qt::MouseFocusReason << false;
    }
    void theKeyboardSeesWhereItIs()
    {
        QFETCH(Qt::FocusReason, reason);
        QFETCH(bool, ring);
        QWidget root;
        env::set(&root, qhStaticRendering, true);
        const QList<Example> examples{{QStringLiteral("Quillhaven"), std::nullopt}, {QStringLiteral("Figtree"), std::nullopt}};
        auto *banner = new ListIntroBanner(QStringLiteral("Teach Quillhaven your words"), QStringLiteral("Names and terms."),
                                           examples, QStringLiteral("Add a word"), [](const Example &) {}, [] {}, &root);
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(banner);
        root.resize(700, 400);
        root.show();
        // A widget has the keyboard focus only while its window is active, so exposure alone would
        // not be enough for the hasFocus check below.
        root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root));
        ExampleRow *second = banner->exampleRows().at(1);
        QVERIFY(!banner->focusRing());
        // The click goes through the mouse so that the line takes focus the way a user would give
        // it. The keyboard cases hand the reason to setFocus instead, since the reason is what
        // decides the ring.
        if (reason == Qt::MouseFocusReason)
            QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
        else
            second->setFocus(reason);
        // Waits for the focus first, so that a missing ring in the click case means no ring and
        // not a line that is still unfocused.
        QTRY_VERIFY(second->hasFocus());
        QCOMPARE(bool(banner->focusRing()), ring);
        if (ring) {
            // The ring, the line's geometry and the banner's rect are compared without any
            // mapping, so this relies on them sharing the banner's coordinates. The ring must
            // enclose the line and still fit inside the banner.
            const QRectF around = *banner->focusRing();
            QVERIFY(around.contains(QRectF(second->geometry())));
            QVERIFY(QRectF(banner->rect()).contains(around));
            // Clear of the line above: the rows stand 6 apart.
            QVERIFY(around.top() > banner->exampleRows().at(0)->geometry().bottom());
        }
        second->clearFocus();
        // Read with no waiting: the ring has to be gone as soon as the focus is.
        QVERIFY(!banner->focusRing());
    }

    // The introduction shows only while the page has no entries at all: entries dismiss it for as
    // long as they exist (a search that finds nothing shows the no-results card instead), and it
    // returns when the last entry goes.
    void introShowsOnlyWithoutEntries()
    {
        QWidget root;
        env::set(&root, qhStaticRendering, true);
        ListPageModel model;
        auto *view = new ListPageView(&model, {QStringLiteral("Dictionary"), {}, QStringLiteral("0 words"), std::nullopt,
                                               QStringLiteral("Search words"), QStringLiteral("No words match."), false},
                                      &root);
        // The page reports the banner's clicks as signals of its own, so the spies listen to the
        // view and not to the banner.
        QSignalSpy examples(view, &ListPageView::exampleChosen);
        QSignalSpy actions(view, &ListPageView::introActionRequested);
        view->setIntro(ListPageView::Intro{QStringLiteral("Teach Quillhaven your words"), QStringLiteral("Names."),
                                           {{QStringLiteral("Figtree"), std::nullopt}}, QStringLiteral("Add a word")});
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        root.resize(1000, 700);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QVERIFY(view->introBanner());
        QTRY_VERIFY(view->introBanner()->isVisible());
        QVERIFY(!view->list()->isVisible());
        QVERIFY(!view->noResults()->isVisible());
        // This line belongs to the banner, so it must not be used once entries have dismissed
        // that.
        ExampleRow *line = view->introBanner()->exampleRows().first();
        QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
        QCOMPARE(examples.count(), 1);
        QTest::mouseClick(view->introBanner()->actionButton(), Qt::LeftButton);
        QCOMPARE(actions.count(), 1);

        const QList<ListPageEntry> one{{QUuid::createUuid(), QStringLiteral("Figtree"), QString(), QDateTime()}};
        // The banner has to be gone, and the list visible, by the time setEntries returns: the
        // checks that follow do not wait.
        model.setEntries(one);
        QVERIFY(!view->introBanner());
        QVERIFY(view->list()->isVisible());
        // "zzz" does not match "Figtree", so nothing is left to show, but the page still has an
        // entry and the introduction must stay away.
        model.setSearchText(QStringLiteral("zzz"));
        QVERIFY(!view->introBanner());
        QVERIFY(view->noResults()->isVisible());
        model.setSearchText(QString());
        // The search is emptied first, so the page goes back to having neither search nor entries,
        // the state it started in. The banner must then exist and be visible without waiting.
        model.setEntries({});
        QVERIFY(view->introBanner());
        QVERIFY(view->introBanner()->isVisible());
    }
};

QTEST_MAIN(tst_ListIntroBanner)
#include "tst_ListIntroBanner.moc"
