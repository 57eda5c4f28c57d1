/*
 * Drives a ReplacementsPage on top of a fixture's store and window, then checks what each user
 * action leaves behind in the store, the popups, the toasts and the accessibility tree. Every test
 * builds its own VocabularyFixture, so no rules carry over from one to the next. Where a test
 * needs rules, it puts them in the store before it constructs the page. The page is a child of the
 * fixture's window, and popups are looked up as descendants of that same window. The page is
 * declared after the fixture, so it is destroyed first and detaches from the window while that
 * still exists.
 */
#include "VocabularyFixture.h"

#include "ui/design/lists/ListIntroBanner.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHSwitch.h"
#include "ui/design/controls/QHTextArea.h"
#include "ui/main/vocabulary/ReplacementsPage.h"
#include "ui/main/vocabulary/VocabularyPopups.h"
#include "ui/main/vocabulary/VocabularyTexts.h"

#include <QAccessible>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

// One fixed UTC instant serves as rule date and import date, so comparisons of whole rules do not
// depend on the clock or time zone.
const QDateTime base = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

// The match is exact, including case and accents: "café" does not find "cafe". Returns null when
// nothing matches. Tests call it again after each change instead of holding the pointer, because a
// store update may replace the rules it points into.
const WordReplacement *find(const PersonalDictionaryStore &store, const QString &said)
{
    for (const WordReplacement &r : store.wordReplacements())
        if (r.originalText == said)
            return &r;
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for its namesake.
class tst_ReplacementsPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addingWarnsOfAPhraseThatIsThere()
    {
        VocabularyFixture f;
        f.store->setWordReplacements({VocabularyFixture::rule(QStringLiteral("cafe"), QStringLiteral("Café"), base),
                                      VocabularyFixture::rule(QStringLiteral("my email"), QStringLiteral("a@example.com"), base)});
        ReplacementsPage page(f.context(), &f.window);
        page.header()->addButton()->click();
        auto *popup = f.window.findChild<AddReplacementPopup *>();
        QVERIFY(popup);
        QVERIFY(popup->form()->enabledSwitch()->isChecked());
        // Return in the phrase field does nothing while the text is blank.
        popup->form()->phraseField()->setText(QStringLiteral("  My Email "));
        // The phrase already duplicates "my email" here, so a submission that got past the blank
        // text would show the warning checked next.
        Q_EMIT popup->form()->phraseField()->submitted();
        QVERIFY(!popup->showsDuplicateWarning());
        popup->form()->textArea()->setText(QStringLiteral("b@example.com"));
        popup->submit();
        // "  My Email " counts as the stored "my email": the duplicate check ignores case and
        // outer spaces.
        QVERIFY(popup->showsDuplicateWarning());
        QCOMPARE(f.store->wordReplacements().size(), size_t(2));
        // Changing the phrase takes the warning away; 70 characters become 60.
        popup->form()->phraseField()->setText(QString(70, u'x'));
        QVERIFY(!popup->showsDuplicateWarning());
        QCOMPARE(popup->form()->original().size(), 60);
        // Accents do count in the duplicate check: "café" is accepted beside the stored "cafe",
        // and the popup closes.
        popup->form()->phraseField()->setText(QStringLiteral("café"));
        popup->form()->enabledSwitch()->setChecked(false);
        popup->submit();
        QVERIFY(!f.overlays->dialogs()->current());
        QVERIFY(find(*f.store, QStringLiteral("café")));
        QVERIFY(!find(*f.store, QStringLiteral("café"))->isEnabled);
        QVERIFY(!find(*f.store, QStringLiteral("café"))->importedAt);
    }

    void theIntroductionsExampleFillsTheAddPopup()
    {
        VocabularyFixture f;
        ReplacementsPage page(f.context(), &f.window);
        // The window is not shown in this test, so isVisible() would be false; isVisibleTo() asks
        // whether the banner would appear if the page did.
        QVERIFY(page.introBanner()->isVisibleTo(&page));
        QVERIFY(!page.toolbar());
        const ListIntroBanner::Example address = ReplacementsPage::examples().at(1);
        QCOMPARE(address.said, QStringLiteral("my address"));
        // Index 1 is used for both the example and its row, so this relies on examples() and
        // exampleRows() having the same order.
        page.introBanner()->exampleRows().at(1)->click();
        auto *popup = f.window.findChild<AddReplacementPopup *>();
        QVERIFY(popup);
        QCOMPARE(popup->form()->original(), QStringLiteral("my address"));
        QCOMPARE(popup->form()->replacement(), QStringLiteral("12 Example Street, Springfield"));
        QVERIFY(popup->form()->enabledSwitch()->isChecked());
    }

    void editingKeepsIdentityDatesAndImport()
    {
        VocabularyFixture f;
        WordReplacement imported = VocabularyFixture::rule(QStringLiteral("sig"), QStringLiteral("Best,\nMary"), base);
        imported.importedAt = base;
        f.store->setWordReplacements({imported});
        ReplacementsPage page(f.context(), &f.window);
        page.editRow(imported.id);
        auto *popup = f.window.findChild<EditReplacementPopup *>();
        QVERIFY(popup);
        popup->form()->textArea()->setText(QStringLiteral("\n  \n"));
        // The phrase is still the valid "sig", so it is the text of nothing but spaces and line
        // breaks that makes the form invalid.
        QVERIFY(!popup->isValid());
        popup->form()->phraseField()->setText(QStringLiteral(" signature "));
        popup->form()->textArea()->setText(QStringLiteral("Kind regards,\nMary"));
        popup->form()->enabledSwitch()->setChecked(false);
        popup->submit();
        // Starts from a copy of the seeded rule and changes just the three edited fields, so the
        // comparison also fails if the id, a date or the import mark is lost. The phrase is
        // expected trimmed, the line break inside the text kept.
        WordReplacement expected = imported;
        expected.originalText = QStringLiteral("signature");
        expected.replacementText = QStringLiteral("Kind regards,\nMary");
        expected.isEnabled = false;
        QCOMPARE(f.store->wordReplacements().front(), expected);
    }

    // A rule's row shows its whole text in the kit's tooltip, and its imported mark says where it
    // came from.
    void theRowAndItsMarkHaveTheKitsTooltips()
    {
        VocabularyFixture f;
        WordReplacement imported = VocabularyFixture::rule(QStringLiteral("brb"), QStringLiteral("be right back"), base);
        imported.importedAt = base;
        f.store->setWordReplacements({imported});
        ReplacementsPage page(f.context(), &f.window);
        page.resize(f.window.size());
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // Comparing the whole list fixes order and count: the rule's text first, then the mark,
        // and no further tooltip.
        QCOMPARE(tooltipsAlong(page.list(), 0),
                 (QStringList{vocabularytexts::replacementDisplayText(imported), vocabularytexts::importedMarkText()}));
    }

    void switchingRulesOnAndOff()
    {
        VocabularyFixture f;
        f.store->setWordReplacements({VocabularyFixture::rule(QStringLiteral("a"), QStringLiteral("one"), base),
                                      VocabularyFixture::rule(QStringLiteral("b"), QStringLiteral("two"), base, false),
                                      VocabularyFixture::rule(QStringLiteral("c"), QStringLiteral("three"), base)});
        ReplacementsPage page(f.context(), &f.window);
        f.window.show();
        QCOMPARE(page.summary(), QStringLiteral("3 replacements \u00B7 1 off"));
        const QUuid a = find(*f.store, "a")->id;
        const QUuid b = find(*f.store, "b")->id;
        // Space over a mixed selection flips each rule on its own.
        page.toggleRows({a, b});
        QVERIFY(!find(*f.store, "a")->isEnabled);
        QVERIFY(find(*f.store, "b")->isEnabled);
        QCOMPARE(page.summary(), QStringLiteral("3 replacements \u00B7 1 off"));
        page.toggleRows({a});
        QCOMPARE(page.summary(), QStringLiteral("3 replacements"));
        // Turns a off again, so that the menu and the accessible action below both have "Turn On"
        // to offer.
        page.toggleRows({a});
        // The menu and assistive technology follow the state.
        QCOMPARE(std::get<QHMenuItem::Action>(page.rowMenu(a).first().row).title, QStringLiteral("Turn On"));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(page.list());
        // Accessible children follow the visible order, so the id is turned into a position there
        // and not in the store.
        QAccessibleInterface *row = list->child(int(page.visibleOrder().indexOf(a)));
        QCOMPARE(row->text(QAccessible::Value), QStringLiteral("Off"));
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("\u201Ca\u201D becomes \u201Cone\u201D"));
        row->actionInterface()->doAction(QStringLiteral("Turn On"));
        QVERIFY(find(*f.store, "a")->isEnabled);
        // Switching changes no identifier: nothing arrives.
        QVERIFY(page.arrivals().arrived.isEmpty());
    }

    // A row is heard once: named by its rule (the stored text, line breaks kept), whether it is on
    // as its value (the description on the bus), and neither the "Off" badge nor the imported
    // mark said again in the name.
    void aRowIsHeardAsItsRuleAndItsState_data()
    {
        // Column names and types must match the QFETCH calls in the test. Imported rows expect the
        // same name and value as typed ones, which shows that the mark adds nothing.
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("imported");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("on, typed") << true << false << "Caf\u00E9" << "\u201Ccafe\u201D becomes \u201CCaf\u00E9\u201D" << "On";
        QTest::newRow("off, typed") << false << false << "Caf\u00E9" << "\u201Ccafe\u201D becomes \u201CCaf\u00E9\u201D" << "Off";
        QTest::newRow("on, imported") << true << true << "Caf\u00E9" << "\u201Ccafe\u201D becomes \u201CCaf\u00E9\u201D" << "On";
        QTest::newRow("off, imported") << false << true << "Caf\u00E9" << "\u201Ccafe\u201D becomes \u201CCaf\u00E9\u201D" << "Off";
        QTest::newRow("a sign-off keeps its lines") << true << false << "Best,\n\n  Mary"
                                                    << "\u201Ccafe\u201D becomes \u201CBest,\n\n  Mary\u201D" << "On";
    }
    void aRowIsHeardAsItsRuleAndItsState()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, imported);
        QFETCH(QString, written);
        QFETCH(QString, name);
        QFETCH(QString, value);
        VocabularyFixture f;
        WordReplacement rule = VocabularyFixture::rule(QStringLiteral("cafe"), written, base, enabled);
        if (imported)
            rule.importedAt = base;
        f.store->setWordReplacements({rule});
        ReplacementsPage page(f.context(), &f.window);
        f.window.show();
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(page.list())->child(0);
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->text(QAccessible::Name), name);
        QCOMPARE(row->text(QAccessible::Value), value);
        QCOMPARE(row->text(QAccessible::Description), value);
        // mid(1) leaves out the first action; the rest must come in this order, with the switch
        // action naming the opposite of the current state.
        QCOMPARE(row->actionInterface()->actionNames().mid(1),
                 (QStringList{enabled ? QStringLiteral("Turn Off") : QStringLiteral("Turn On"), QStringLiteral("Edit"),
                              QStringLiteral("Delete")}));
    }

    void deletingWithUndoAndTheLastRuleBringsBackTheIntro()
    {
        VocabularyFixture f;
        // The rule is seeded switched off, so undo has to bring back that state too.
        f.store->setWordReplacements({VocabularyFixture::rule(QStringLiteral("my email"), QStringLiteral("m@example.com"), base, false)});
        ReplacementsPage page(f.context(), &f.window);
        // A copy, not a reference, because the stored rule is about to be deleted and is compared
        // after the undo.
        const WordReplacement before = f.store->wordReplacements().front();
        page.deleteRows({before.id});
        QCOMPARE(f.toasts.current()->message, QStringLiteral("\u201Cmy email\u201D deleted."));
        QCOMPARE(f.undo.undoText(), QStringLiteral("Delete Replacement"));
        QVERIFY(page.introBanner()->isVisibleTo(&page));
        QVERIFY(!page.toolbar());
        f.toasts.undo();
        QCOMPARE(f.store->wordReplacements().front(), before);
        // The id went away and came back, so it counts as an arrival, unlike in a toggle, where
        // the id stays throughout.
        QVERIFY(page.arrivals().contains(before.id));
        QVERIFY(page.toolbar());
    }
};

// Supplies main() with the application object that widgets need. The .moc include follows because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_ReplacementsPage)
#include "tst_ReplacementsPage.moc"
