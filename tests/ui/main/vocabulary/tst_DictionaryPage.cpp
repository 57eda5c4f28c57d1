#include "VocabularyFixture.h"

#include "sentinel/Sentinel.h"

#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/main/vocabulary/DictionaryPage.h"
#include "ui/main/vocabulary/ReplacementsPage.h"
#include "ui/main/vocabulary/VocabularyPopups.h"
#include "ui/main/vocabulary/VocabularyTexts.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace qh;
using namespace qh::test;
using namespace std::chrono_literals;

namespace {

// One fixed UTC instant from which the sample dates are counted, so the order by date does not
// depend on when the tests run.
const QDateTime base = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

// Gives the words in the store's own order, which the expectations below take as alphabetical
// without regard to case: gRPC comes before Kubernetes.
QStringList storeWords(const PersonalDictionaryStore &store)
{
    QStringList out;
    for (const VocabularyWord &w : store.vocabularyWords())
        out << w.word;
    return out;
}

// Gives the words in the order the page lists them, after its search and sort. Each visible
// identifier must still resolve to a word, as the result is dereferenced unchecked.
QStringList shownWords(DictionaryPage &page)
{
    QStringList out;
    for (const QUuid &id : page.visibleOrder())
        out << page.word(id)->word;
    return out;
}

// Matches the text exactly, capitals included, and returns a null identifier when there is no such
// word. Call it before a deletion, or after an undo, not in between.
QUuid idOf(const PersonalDictionaryStore &store, const QString &text)
{
    for (const VocabularyWord &w : store.vocabularyWords())
        if (w.word == text)
            return w.id;
    return {};
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The count is held by reference, so the caller's variable has to outlive the counter; the
    // caller may set it back to zero midway.
    PaintCounter(QWidget *widget, int &count)
        : m_count(count)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        // False lets the event go on to the widget, which therefore still paints as usual.
        return false;
    }

private:
    int &m_count;
};

} // namespace

// Each private slot is one test. A slot ending in _data fills a table, and the slot of the same
// name without it then runs once for each row, reading its columns with QFETCH.
class tst_DictionaryPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A row is as tall as what it holds: a word or a rule alone is a 20-point line inside the
    // 16-point insets (52), one with its "Learned" or "Off" badge is the badge's 22 (54). The
    // rows below follow each row's own height, and a rule switched off grows with its badge.
    void rowsAreAsTallAsWhatTheyHold_data()
    {
        QTest::addColumn<bool>("dictionary");
        QTest::addColumn<bool>("badged");
        QTest::addColumn<bool>("switchOff");
        QTest::addColumn<int>("height");
        QTest::newRow("word") << true << false << false << 52;
        QTest::newRow("learned word") << true << true << false << 54;
        QTest::newRow("rule on") << false << false << false << 52;
        QTest::newRow("rule off") << false << true << false << 54;
        QTest::newRow("rule switched off") << false << false << true << 54;
    }
    void rowsAreAsTallAsWhatTheyHold()
    {
        QFETCH(bool, dictionary);
        QFETCH(bool, badged);
        QFETCH(bool, switchOff);
        QFETCH(int, height);
        VocabularyFixture f;
        // Newest first: the row under test, then a plain one.
        std::unique_ptr<VocabularyListPage> page;
        // The row under test is dated 60 seconds after the plain one, so newest first puts it at
        // index 0. For a word the badge means learned; for a rule it means off, hence the negated
        // flag passed as enabled.
        if (dictionary) {
            f.store->setVocabularyWords({VocabularyFixture::word(QStringLiteral("Kubernetes"), base.addSecs(60), badged),
                                         VocabularyFixture::word(QStringLiteral("Quillhaven"), base)});
            page = std::make_unique<DictionaryPage>(f.context(), &f.window);
        } else {
            f.store->setWordReplacements({VocabularyFixture::rule(QStringLiteral("brb"), QStringLiteral("be right back"),
                                                                  base.addSecs(60), !badged),
                                          VocabularyFixture::rule(QStringLiteral("omw"), QStringLiteral("on my way"), base)});
            page = std::make_unique<ReplacementsPage>(f.context(), &f.window);
        }
        page->resize(f.window.size());
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // The cast holds because the table sets switchOff only in a row where dictionary is false.
        // The toggle comes after the window is shown, so the list has to lay itself out again: the
        // first row goes from 52 to 54 and pushes the second from 53 to 55.
        if (switchOff)
            static_cast<ReplacementsPage *>(page.get())->toggleRows({page->visibleOrder().first()});
        QHBorderedList *list = page->list();
        // A divider of 1 lies between the rows. With a badge the second row starts at 54 + 1 = 55
        // and the list is 54 + 1 + 52 = 107 tall; without one the figures are 53 and 105.
        QCOMPARE(list->rowRect(0).height(), double(height));
        QCOMPARE(list->rowRect(1).top(), double(height + 1));
        QCOMPARE(list->rowRect(1).height(), 52.0);
        QCOMPARE(list->height(), height + 1 + 52);
        // The pointer finds the second row just under the first one's divider.
        QCOMPARE(list->rowAt(QPointF(40, height + 1)), std::optional<qsizetype>(1));
        // The divider itself belongs to the row above it, so no height between the two rows is
        // left without a row.
        QCOMPARE(list->rowAt(QPointF(40, height)), std::optional<qsizetype>(0));
    }

    // Each list popup comes up with the cursor in its first field, so the user types at once.
    void everyPopupTakesTheKeyboardInItsField_data()
    {
        QTest::addColumn<QString>("card");
        // The card's name serves both as the row's label and as the value that picks the popup.
        for (const char *card : {"dictionaryAdd", "dictionaryEdit", "replacementAdd", "replacementEdit"})
            QTest::newRow(card) << QString::fromLatin1(card);
    }
    void everyPopupTakesTheKeyboardInItsField()
    {
        QFETCH(QString, card);
        VocabularyFixture f;
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        const VocabularyWord word = VocabularyFixture::word(QStringLiteral("Kubernetes"), base);
        const WordReplacement rule = VocabularyFixture::rule(QStringLiteral("my email"), QStringLiteral("a@example.com"), base);
        // Copied out by value, because the context it comes from is a temporary that is gone at
        // the end of this line.
        const auto show = f.context().requests.showCard;
        if (card == u"dictionaryAdd")
            show(dictionaryAddCard(f.store.get(), {}));
        else if (card == u"dictionaryEdit")
            show(dictionaryEditCard(f.store.get(), word));
        else if (card == u"replacementAdd")
            show(replacementAddCard(f.store.get(), {}));
        else
            show(replacementEditCard(f.store.get(), rule));
        // Only one card is open in each run, so the first popup type found is the one just shown.
        // The two replacement cards keep their field inside a form, and its phrase field is the
        // one meant to take the cursor.
        QHTextField *field = nullptr;
        if (auto *p = f.window.findChild<AddVocabularyPopup *>())
            field = p->field();
        else if (auto *p = f.window.findChild<EditVocabularyPopup *>())
            field = p->field();
        else if (auto *p = f.window.findChild<AddReplacementPopup *>())
            field = p->form()->phraseField();
        else if (auto *p = f.window.findChild<EditReplacementPopup *>())
            field = p->form()->phraseField();
        QVERIFY(field);
        // The focus belongs to a widget inside the field, so the test asks for an ancestor, not
        // for equality. It is polled because the focus may arrive only once events have run.
        QTRY_VERIFY(field->isAncestorOf(QApplication::focusWidget()));
    }

    void addsSeveralWordsAndWarnsOfDuplicates()
    {
        VocabularyFixture f;
        DictionaryPage page(f.context(), &f.window);
        f.window.show();
        // An empty dictionary shows the introduction and has no toolbar at all: the pointer is
        // null, not merely a hidden widget.
        QVERIFY(page.introBanner()->isVisibleTo(&page));
        QVERIFY(!page.toolbar());

        page.header()->addButton()->click();
        auto *popup = f.window.findChild<AddVocabularyPopup *>();
        QVERIFY(popup);
        QVERIFY(!popup->isValid());
        // Finds the hint by how its text begins. The guarded pointer matters: had the line been
        // deleted and remade, the pointer kept from before would read null, where a raw one might
        // match a new object at the same address.
        const auto hintLine = [](AddVocabularyPopup *card) {
            for (auto *text : card->findChildren<ListText *>())
                if (text->text().startsWith(QStringLiteral("To add several")))
                    return QPointer<ListText>(text);
            return QPointer<ListText>();
        };
        const QPointer<ListText> hint = hintLine(popup);
        QVERIFY(hint);
        // Five pieces between commas come to two words: the second spelling differs from the first
        // only in case and outer spaces, and the two empty pieces at the end are dropped.
        popup->field()->setText(QStringLiteral("Kubernetes, kubernetes , gRPC,,"));
        // Typing leaves the hint line the same line, not one made anew at each key.
        QCOMPARE(hintLine(popup), hint);
        popup->submit();
        QCOMPARE(storeWords(*f.store), (QStringList{"gRPC", "Kubernetes"}));
        QVERIFY(!f.overlays->dialogs()->current());

        // Every piece already there: the card stays open with the warning, until the text changes.
        page.header()->addButton()->click();
        // The popup is looked up again at each try, since the pointer from the first card must not
        // be used once that card has closed.
        QTRY_VERIFY((popup = f.window.findChild<AddVocabularyPopup *>()) && popup->isVisibleTo(&f.window));
        // The blank pieces do not count, which leaves one word, and it matches a stored one in
        // spite of its small k. Nothing is added and the card stays.
        popup->field()->setText(QStringLiteral("kubernetes, ,"));
        popup->submit();
        QVERIFY(popup->showsDuplicateWarning());
        QVERIFY(f.overlays->dialogs()->current());
        popup->field()->setText(QStringLiteral("Café"));
        QVERIFY(!popup->showsDuplicateWarning());
        popup->submit();
        // Two words from the first card and one from this. With words in the store the toolbar now
        // exists.
        QCOMPARE(storeWords(*f.store).size(), 3);
        QCOMPARE(page.summary(), QStringLiteral("3 words"));
        QVERIFY(page.toolbar());
    }

    void editingKeepsEverythingButTheText()
    {
        VocabularyFixture f;
        // Learned, imported and with a heard form, so that an edit which rebuilt the entry from
        // its text alone would show as a difference.
        VocabularyWord learned = VocabularyFixture::word(QStringLiteral("Kubernetes"), base, true, true);
        learned.heardAs = std::vector<HeardAs>{{QStringLiteral("cube entities"), 2, base, base}};
        f.store->setVocabularyWords({learned});
        DictionaryPage page(f.context(), &f.window);
        page.editRow(learned.id);
        auto *popup = f.window.findChild<EditVocabularyPopup *>();
        QVERIFY(popup);
        // Text made only of spaces does not count as a word, so the card cannot be saved with it.
        popup->field()->setText(QStringLiteral("   "));
        QVERIFY(!popup->isValid());
        popup->field()->setText(QStringLiteral("  Kubernetes 2 "));
        popup->submit();
        QCOMPARE(f.store->vocabularyWords().size(), size_t(1));
        // The whole entry is compared, not just its text: the edit has to trim the new text to
        // \"Kubernetes 2\" and carry the other fields over.
        VocabularyWord expected = learned;
        expected.word = QStringLiteral("Kubernetes 2");
        QCOMPARE(f.store->vocabularyWords().front(), expected);
        // An edit keeps the identifier: nothing arrives, nothing pulses.
        QVERIFY(page.arrivals().arrived.isEmpty());
    }

    // The popup was opened with the word as it stood then. Saving must put the new text on the
    // entry the store holds now; writing back the copy from opening would lose the form learned in
    // between.
    void anEditSavedAfterTheWordLearnedMoreKeepsWhatItLearned()
    {
        VocabularyFixture f;
        VocabularyWord learned = VocabularyFixture::word(QStringLiteral("Kubernetes"), base, true, false);
        learned.heardAs = std::vector<HeardAs>{{QStringLiteral("cube entities"), 2, base, base}};
        f.store->setVocabularyWords({learned});
        DictionaryPage page(f.context(), &f.window);
        page.editRow(learned.id);
        auto *popup = f.window.findChild<EditVocabularyPopup *>();
        QVERIFY(popup);
        // A correction made elsewhere while the card is open teaches the word a new form.
        const QDateTime later = base.addSecs(60);
        // The correction names the word with a small k and still lands on the existing entry, so
        // the store goes on holding one word.
        QVERIFY(f.store->learn(QStringLiteral("kubernetes"), QStringLiteral("Kuber Netties"), later));
        popup->field()->setText(QStringLiteral("Kubernetes 2"));
        popup->submit();
        QCOMPARE(f.store->vocabularyWords().size(), size_t(1));
        const VocabularyWord &saved = f.store->vocabularyWords().front();
        QCOMPARE(saved.word, QStringLiteral("Kubernetes 2"));
        QVERIFY(saved.heardAs);
        // One form from before the card opened and one learned while it was open. The new one is
        // at the back, and the tooltip names that latest form alone.
        QCOMPARE(saved.heardAs->size(), size_t(2));
        QCOMPARE(saved.heardAs->back().text, QStringLiteral("Kuber Netties"));
        QCOMPARE(vocabularytexts::learnedTooltip(saved),
                 QStringLiteral("Added from a correction you made after dictating. Heard as \u201CKuber Netties\u201D."));
    }

    void searchAndSortFollowTheWordsOnly_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("shown");
        // The order travels through the table as an int and is cast back to ListSortOrder before
        // the page gets it.
        const int newest = int(ListSortOrder::newestFirst);
        QTest::newRow("spaces show everything, newest first") << "   " << newest
                                                             << QStringList{"Item 2", "Item 10", "Café", "Kubernetes"};
        QTest::newRow("accents and case folded") << "cafe" << newest << QStringList{"Café"};
        QTest::newRow("capitals") << "KUBE" << newest << QStringList{"Kubernetes"};
        QTest::newRow("heard-as forms are not searched") << "entities" << newest << QStringList{};
        // Both items carry the same date, and oldest first does not turn the tie round. Digits
        // compare as numbers here: by plain characters Item 10 would come before Item 2.
        QTest::newRow("equal dates stay alphabetical")
            << "item" << int(ListSortOrder::oldestFirst) << QStringList{"Item 2", "Item 10"};
        QTest::newRow("alphabetical is the store's order")
            << "" << int(ListSortOrder::alphabetical) << QStringList{"Café", "Item 2", "Item 10", "Kubernetes"};
    }
    void searchAndSortFollowTheWordsOnly()
    {
        QFETCH(QString, query);
        QFETCH(int, order);
        QFETCH(QStringList, shown);
        VocabularyFixture f;
        VocabularyWord kube = VocabularyFixture::word(QStringLiteral("Kubernetes"), base);
        kube.heardAs = std::vector<HeardAs>{{QStringLiteral("cube entities"), 1, base, base}};
        // By date the items come first (day 2), then Café (day 1), then Kubernetes (day 0), which
        // is the newest-first order the table expects.
        f.store->setVocabularyWords({VocabularyFixture::word(QStringLiteral("Café"), base.addDays(1)),
                                     VocabularyFixture::word(QStringLiteral("Item 2"), base.addDays(2)),
                                     VocabularyFixture::word(QStringLiteral("Item 10"), base.addDays(2)), kube});
        DictionaryPage page(f.context(), &f.window);
        page.setSortOrder(ListSortOrder(order));
        page.setSearchText(query);
        QCOMPARE(shownWords(page), shown);
        // The summary counts every word, whatever the search hides.
        QCOMPARE(page.summary(), QStringLiteral("4 words"));
        // The store is not empty here, so an empty result is the no-results state and not the
        // introduction.
        QCOMPARE(page.contentState(), shown.isEmpty() ? ListContentState::noResults : ListContentState::rows);
    }

    void deletingShowsAToastWhoseUndoBringsTheWordsBack()
    {
        VocabularyFixture f;
        f.store->setVocabularyWords({VocabularyFixture::word(QStringLiteral("Alpha"), base),
                                     VocabularyFixture::word(QStringLiteral("Beta"), base),
                                     VocabularyFixture::word(QStringLiteral("Gamma"), base),
                                     VocabularyFixture::word(QStringLiteral("Kubernetes"), base, true)});
        DictionaryPage page(f.context(), &f.window);
        // One word is quoted by name in the toast and gives a singular undo text; the three
        // deleted together further down are counted instead.
        page.deleteRows({idOf(*f.store, "Kubernetes")});
        QCOMPARE(f.toasts.current()->message, QStringLiteral("\u201CKubernetes\u201D deleted."));
        QCOMPARE(f.undo.undoText(), QStringLiteral("Delete Word"));
        // A learned word that was removed is not learned again, until it is restored.
        QVERIFY(!f.store->learningRejections().isEmpty());
        // Undoing from the toast also takes the step off the window's undo stack, or the same
        // deletion could be undone twice. The restored word counts as an arrival, like a new one.
        f.toasts.undo();
        QCOMPARE(storeWords(*f.store).size(), 4);
        QVERIFY(f.store->learningRejections().isEmpty());
        QVERIFY(page.arrivals().contains(idOf(*f.store, "Kubernetes")));
        QVERIFY(!f.undo.canUndo());

        // Three rows deleted in one call make one undo step, so a single undo brings all of them
        // back.
        page.deleteRows({idOf(*f.store, "Alpha"), idOf(*f.store, "Beta"), idOf(*f.store, "Gamma")});
        QCOMPARE(f.toasts.current()->message, QStringLiteral("3 words deleted."));
        QCOMPARE(f.undo.undoText(), QStringLiteral("Delete Words"));
        QCOMPARE(f.undo.count(), 1);
        f.undo.undo(); // the window's Undo
        QCOMPARE(storeWords(*f.store).size(), 4);
        // Deleting what is gone does nothing: no toast, no step.
        f.toasts.show({}, 1s);
        page.deleteRows({QUuid::createUuid()});
        QVERIFY(!f.toasts.current()->undo);
        QVERIFY(!f.undo.canUndo());
    }

    // The fault this page used to have: the first toast's Undo undid the later deletion.
    void aToastsUndoRestoresOnlyItsOwnEntries()
    {
        // The two pages share one toast centre and one undo stack, which is how a deletion on one
        // could get mixed up with a deletion on the other.
        VocabularyFixture f;
        f.store->setVocabularyWords({VocabularyFixture::word(QStringLiteral("Alpha"), base),
                                     VocabularyFixture::word(QStringLiteral("Beta"), base)});
        f.store->setWordReplacements({VocabularyFixture::rule(QStringLiteral("my email"), QStringLiteral("m@example.com"), base)});
        DictionaryPage words(f.context(), &f.window);
        ReplacementsPage rules(f.context(), &f.window);
        words.deleteRows({idOf(*f.store, "Alpha"), idOf(*f.store, "Beta")});
        // Copied before the second deletion, whose toast takes the place of this one as the
        // current toast.
        const ToastCenter::UndoAction firstUndo = *f.toasts.current()->undo;
        rules.deleteRows({f.store->wordReplacements().front().id});
        // Run out of order, after the newer deletion. The words come back while the rule stays
        // deleted, so the action is tied to its own entries and not to the top of the stack.
        firstUndo.perform();
        QCOMPARE(storeWords(*f.store), (QStringList{"Alpha", "Beta"}));
        QVERIFY(f.store->wordReplacements().empty());
        // The replacement's own step is still there for the window's Undo, and nothing else.
        QCOMPARE(f.undo.undoText(), QStringLiteral("Delete Replacement"));
        f.undo.undo();
        QCOMPARE(f.store->wordReplacements().size(), size_t(1));
        // The step of the first deletion has been spent by its toast and must not stay behind to
        // be undone again. It is polled, so the stack may take a moment to let it go.
        QTRY_VERIFY(!f.undo.canUndo());
        QCOMPARE(storeWords(*f.store), (QStringList{"Alpha", "Beta"}));
    }

    // Clicks go straight to the page's handler, whose last argument tells whether the list had the
    // keyboard before the click. That changes what a Ctrl-click means, as the first two calls
    // show.
    void selectionFollowsClicksKeysAndTheSearch()
    {
        VocabularyFixture f;
        f.store->setVocabularyWords({VocabularyFixture::word(QStringLiteral("Alpha"), base.addDays(3)),
                                     VocabularyFixture::word(QStringLiteral("Beta"), base.addDays(2)),
                                     VocabularyFixture::word(QStringLiteral("Gamma"), base.addDays(1))});
        DictionaryPage page(f.context(), &f.window);
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        const QUuid alpha = idOf(*f.store, "Alpha");
        const QUuid gamma = idOf(*f.store, "Gamma");
        // A Ctrl-click into an unfocused list selects only that row; a second one deselects it.
        page.handleClick(alpha, Qt::ControlModifier, false);
        QCOMPARE(page.selection().ids, QSet<QUuid>{alpha});
        page.handleClick(alpha, Qt::ControlModifier, true);
        QVERIFY(page.selection().ids.isEmpty());
        // A plain click on Alpha sets the anchor and a Shift-click on Gamma extends from it.
        // Newest first the rows are Alpha, Beta, Gamma, so Beta between them is taken too and
        // three are selected.
        page.handleClick(alpha, Qt::NoModifier, true);
        page.handleClick(gamma, Qt::ShiftModifier, true);
        QCOMPARE(page.selection().ids.size(), 3);
        // Return with several selected does nothing; Space is not this page's key.
        QTest::keyClick(page.list(), Qt::Key_Return);
        QVERIFY(!f.overlays->dialogs()->current());
        // A search that hides rows drops them from the selection; Delete N deletes only the shown.
        page.setSearchText(QStringLiteral("alp"));
        QCOMPARE(page.selection().ids, QSet<QUuid>{alpha});
        QCOMPARE(page.toolbar()->selectionCount(), 1);
        // Beta and Gamma were selected before the search hid them. That they are still in the
        // store shows that a deletion reaches only the rows the toolbar counts.
        page.deleteSelection();
        QCOMPARE(storeWords(*f.store), (QStringList{"Beta", "Gamma"}));
        // Down in the search field with nothing shown selects nothing.
        page.setSearchText(QStringLiteral("zzz"));
        page.moveIntoList();
        QVERIFY(page.selection().ids.isEmpty());
    }

    // The toolbar's Delete button is clicked as the window system delivers it: the press moves
    // the keyboard as a click does, and the release goes to the widget still under the pointer.
    void theToolbarDeleteButtonDeletesTheSelectedRows()
    {
        VocabularyFixture f;
        // Undoes the fixture's static rendering before the page is built. The button may then take
        // a moment to appear, so its visibility is polled.
        env::set(&f.window, qhStaticRendering, false);
        f.store->setVocabularyWords({VocabularyFixture::word(QStringLiteral("Alpha"), base.addDays(2)),
                                     VocabularyFixture::word(QStringLiteral("Beta"), base.addDays(1))});
        DictionaryPage page(f.context(), &f.window);
        page.resize(f.window.size());
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        page.handleClick(idOf(*f.store, "Alpha"), Qt::NoModifier, false);
        // Guarded because the button goes away with the selection it deletes, and a plain pointer
        // would be left dangling after the release.
        QPointer<QHButton> button = page.toolbar()->deleteButton();
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        // The point is mapped to the window because the press and release are sent to the window's
        // handle, not to the button. Qt then chooses the receiving widget itself, as it does for
        // real input.
        const QPoint at = button->mapTo(&f.window, button->rect().center());
        QTest::mousePress(f.window.windowHandle(), Qt::LeftButton, {}, at);
        // The row stays selected while the button is held: the keyboard is still the list's.
        QCOMPARE(page.toolbar()->deleteButton(), button.data());
        {
            // Scoped to the release alone, the moment when the button goes with the row.
            const sentinel::Allowance allow("the user deletes the row they are on, and its button goes with it");
            QTest::mouseRelease(f.window.windowHandle(), Qt::LeftButton, {}, at);
        }
        QTRY_COMPARE(storeWords(*f.store), (QStringList{"Beta"}));
        // Beta is still shown, so the list remains and keeps the keyboard after its selected row
        // is gone.
        QVERIFY(page.list()->hasFocus());
    }

    void deletingTheLastShownWordHandsTheKeyboardOn_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("byKey");
        // The search still holds words it hides: the keyboard goes back to the search.
        QTest::newRow("search hides the rest, toolbar") << "alp" << false;
        QTest::newRow("search hides the rest, Delete key") << "alp" << true;
        // Nothing left at all: the introduction's Add Word takes it.
        QTest::newRow("the only word, Delete key") << "" << true;
    }
    void deletingTheLastShownWordHandsTheKeyboardOn()
    {
        QFETCH(QString, query);
        QFETCH(bool, byKey);
        VocabularyFixture f;
        // Beta is added only when there is a search. \"alp\" then hides it, which separates a list
        // emptied by the search from a dictionary that is truly empty.
        std::vector<VocabularyWord> words{VocabularyFixture::word(QStringLiteral("Alpha"), base)};
        if (!query.isEmpty())
            words.push_back(VocabularyFixture::word(QStringLiteral("Beta"), base));
        f.store->setVocabularyWords(words);
        DictionaryPage page(f.context(), &f.window);
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        page.setSearchText(query);
        // The list did not have the keyboard before this click; the click gives it, which the next
        // line makes sure of, since the test is about where the keyboard goes from there.
        page.handleClick(idOf(*f.store, "Alpha"), Qt::NoModifier, false);
        QVERIFY(page.list()->hasFocus());
        if (byKey)
            QTest::keyClick(page.list(), Qt::Key_Delete);
        else
            page.deleteSelection();
        // The list is hidden once it has no rows. The widget that held the keyboard is gone from
        // view, so the page has to name a successor or typing would go nowhere.
        QVERIFY(!page.list()->isVisibleTo(&page));
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        if (query.isEmpty()) {
            QCOMPARE(focused, page.introBanner()->actionButton());
        } else {
            // The focus goes to the editor inside the search field, which stays open with its text
            // unchanged, so the user can alter the search that hides the remaining words.
            QCOMPARE(focused, page.toolbar()->searchField()->editor());
            QVERIFY(page.toolbar()->searchField()->isSearching());
            QCOMPARE(page.toolbar()->searchField()->text(), query);
        }
    }

    void rowsOfferTheirActionsToAssistiveTechnology()
    {
        VocabularyFixture f;
        f.store->setVocabularyWords({VocabularyFixture::word(QStringLiteral("Kubernetes"), base)});
        DictionaryPage page(f.context(), &f.window);
        f.window.show();
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(page.list());
        QVERIFY(list);
        // The list's accessible children are its rows, so child 0 is the only word.
        QAccessibleInterface *row = list->child(0);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Kubernetes"));
        QAccessibleActionInterface *actions = row->actionInterface();
        QVERIFY(actions->actionNames().contains(QStringLiteral("Edit")));
        // The action works on the row it is called on: nothing has been selected or clicked
        // before. Deleting the only word brings the introduction back.
        actions->doAction(QStringLiteral("Delete"));
        QVERIFY(f.store->vocabularyWords().empty());
        QVERIFY(page.introBanner()->isVisibleTo(&page));
    }

    // The Learned badge and the imported mark are only drawn: the row's name carries them.
    void aRowSaysItsBadgeAndItsMark_data()
    {
        QTest::addColumn<bool>("learned");
        QTest::addColumn<bool>("imported");
        QTest::addColumn<QString>("name");
        QTest::newRow("typed in") << false << false << "Kubernetes";
        QTest::newRow("learned") << true << false << "Kubernetes, Learned";
        QTest::newRow("imported") << false << true << "Kubernetes, Added from an imported file";
        // The parts are joined by a comma and a space after the word, badge first and mark second.
        QTest::newRow("both, in the order drawn") << true << true << "Kubernetes, Learned, Added from an imported file";
    }
    void aRowSaysItsBadgeAndItsMark()
    {
        QFETCH(bool, learned);
        QFETCH(bool, imported);
        QFETCH(QString, name);
        VocabularyFixture f;
        f.store->setVocabularyWords({VocabularyFixture::word(QStringLiteral("Kubernetes"), base, learned, imported)});
        DictionaryPage page(f.context(), &f.window);
        f.window.show();
        // The rows are read from the list's accessible interface rather than from widgets of their
        // own.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(page.list());
        QVERIFY(list && list->child(0));
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Dictionary"));
        QCOMPARE(list->child(0)->text(QAccessible::Name), name);
    }

    // The Learned badge's tooltip, which a reader cannot hover, is the row's description (said
    // after its name); a row without the badge has none, and no row has a value.
    void aLearnedRowIsDescribedByItsBadgesTooltip_data()
    {
        QTest::addColumn<bool>("learned");
        QTest::addColumn<bool>("heard");
        QTest::addColumn<bool>("imported");
        QTest::addColumn<QString>("description");
        const QString shortText = QStringLiteral("Added from a correction you made after dictating.");
        QTest::newRow("typed in") << false << false << false << QString();
        // Being imported gives no description, since that mark is already spoken in the row's
        // name; only the Learned badge adds one.
        QTest::newRow("imported") << false << false << true << QString();
        QTest::newRow("learned, never heard") << true << false << false << shortText;
        QTest::newRow("learned, heard twice") << true << true << false
                                              << shortText + QStringLiteral(" Heard as \u201Ccube entities\u201D.");
        QTest::newRow("learned and imported") << true << false << true << shortText;
    }
    void aLearnedRowIsDescribedByItsBadgesTooltip()
    {
        QFETCH(bool, learned);
        QFETCH(bool, heard);
        QFETCH(bool, imported);
        QFETCH(QString, description);
        VocabularyFixture f;
        VocabularyWord word = VocabularyFixture::word(QStringLiteral("Kubernetes"), base, learned, imported);
        if (heard) {
            // Both forms were heard once and differ in their last date, day 1 against day 2. The
            // description names the one of day 2, \"cube entities\", and leaves the other out.
            HeardAs older{QStringLiteral("Kuber Netties"), 1, base, base.addDays(1)};
            HeardAs latest{QStringLiteral("cube entities"), 1, base, base.addDays(2)};
            word.heardAs = std::vector<HeardAs>{older, latest};
        }
        f.store->setVocabularyWords({word});
        DictionaryPage page(f.context(), &f.window);
        f.window.show();
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(page.list())->child(0);
        QVERIFY(row);
        QCOMPARE(row->text(QAccessible::Description), description);
        QCOMPARE(row->text(QAccessible::Value), QString());
    }

    // The Learned badge and the imported mark explain themselves in the kit's tooltips, each
    // over its own mark; the rest of the row has none.
    void theRowsMarksHaveTheKitsTooltips()
    {
        VocabularyFixture f;
        // Dated a day later than the imported word, so it is row 0. The check of the shown order
        // below guards the row numbers used after it.
        const VocabularyWord learned = VocabularyFixture::word(QStringLiteral("Kubernetes"), base.addDays(1), true);
        const VocabularyWord imported = VocabularyFixture::word(QStringLiteral("gRPC"), base, false, true);
        f.store->setVocabularyWords({learned, imported});
        DictionaryPage page(f.context(), &f.window);
        page.resize(f.window.size());
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(shownWords(page), (QStringList{"Kubernetes", "gRPC"}));
        // The whole list of texts is compared: a second tooltip anywhere along the row would fail,
        // as would none.
        QCOMPARE(tooltipsAlong(page.list(), 0), QStringList{vocabularytexts::learnedTooltip(learned)});
        QCOMPARE(tooltipsAlong(page.list(), 1), QStringList{vocabularytexts::importedMarkText()});
    }

    // A word added below the fold glows only once it is scrolled into view, then fades over 1.5 s
    // on the list's own repaints; scrolled away and back while still new, it glows again.
    void anArrivedRowPulsesWhenItComesIntoView()
    {
        VocabularyFixture f;
        env::set(&f.window, qhStaticRendering, false);
        std::vector<VocabularyWord> words;
        // The numbers are padded to two digits, Word 00 to Word 39. At 52 a row and 1 a divider
        // the list is 40 × 52 + 39 = 2119 tall in a window of 798, so its end lies out of view.
        for (int i = 0; i < 40; ++i)
            words.push_back(VocabularyFixture::word(QStringLiteral("Word %1").arg(i, 2, 10, QChar(u'0')), base));
        f.store->setVocabularyWords(words);
        DictionaryPage page(f.context(), &f.window);
        page.resize(f.window.size());
        page.setSortOrder(ListSortOrder::alphabetical);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QScrollBar *scroll = page.pageLayout()->scrollArea()->verticalScrollBar();
        QVERIFY(scroll->maximum() > 0);

        // Z sorts after the W of the others, so the new word lands last and below the fold.
        QCOMPARE(f.store->addWords(QStringLiteral("Zeta")), 1);
        const QUuid zeta = idOf(*f.store, "Zeta");
        QCOMPARE(page.visibleOrder().last(), zeta);
        QVERIFY(page.arrivals().contains(zeta));
        QCOMPARE(page.arrivalGlow(zeta), 0.0); // not in view yet: nothing spent on it

        // Declared before the counter, which keeps a reference to it and must therefore be
        // destroyed first.
        int paints = 0;
        PaintCounter counter(page.list(), paints);
        scroll->setValue(scroll->maximum());
        // Scrolling into view starts the glow at full strength. The clock moves only by hand, so
        // no time has passed and the value is exactly 1.
        QCOMPARE(page.arrivalGlow(zeta), 1.0);
        // Half of the 1.5 seconds. The paint count is cleared after the advance, so that paints
        // caused by the scrolling are not taken for the fade's own.
        f.clock.advance(750ms);
        paints = 0;
        QTRY_VERIFY(page.arrivalGlow(zeta) < 1.0 && paints > 0);
        QVERIFY(page.arrivalGlow(zeta) > 0.0);
        // 750 + 800 is 1550 ms, just past the end of the fade, where the glow is expected to be
        // exactly 0.
        f.clock.advance(800ms);
        QTRY_COMPARE(page.arrivalGlow(zeta), 0.0);

        // Leaving the view and coming back restarts the pulse, because the word is still among the
        // arrivals even though its first glow has run out.
        scroll->setValue(0);
        scroll->setValue(scroll->maximum());
        QCOMPARE(page.arrivalGlow(zeta), 1.0);
        // The next change of the store's words ends its arrival.
        QCOMPARE(f.store->addWords(QStringLiteral("Alpha")), 1);
        QCOMPARE(page.arrivalGlow(zeta), 0.0);
        // An arrival lasts until the store's words change again: Alpha now takes the place that
        // Zeta held.
        QVERIFY(page.arrivals().contains(idOf(*f.store, "Alpha")));
    }

    void aStoreThatCannotSaveShowsTheBanner()
    {
        // /proc/self/status is not JSON and cannot be moved aside: saves are refused.
        VocabularyFixture f(QStringLiteral("/proc/self/status"));
        QVERIFY(f.store->savesBlocked());
        DictionaryPage page(f.context(), &f.window);
        // The banner is looked for on a page built after the store had already failed to read its
        // file.
        QVERIFY(page.saveBlockedBanner());
        QCOMPARE(page.saveBlockedBanner()->message(),
                 QStringLiteral("Your Dictionary couldn\u2019t be read, so changes here aren\u2019t saved. Restart "
                                "Quillhaven to try again."));
        // Changes still show.
        QCOMPARE(f.store->addWords(QStringLiteral("Zentool")), 1);
        QCOMPARE(shownWords(page), QStringList{"Zentool"});

        // The counterpart on a normal store, where the banner does not exist at all and the
        // pointer is null.
        VocabularyFixture healthy;
        DictionaryPage fine(healthy.context(), &healthy.window);
        QVERIFY(!fine.saveBlockedBanner());
    }
};

// Generates the main function with a QApplication and runs the test class. Because the class is
// defined in this .cpp, its moc output has to be included here too, or the program would not link.
QTEST_MAIN(tst_DictionaryPage)
#include "tst_DictionaryPage.moc"
