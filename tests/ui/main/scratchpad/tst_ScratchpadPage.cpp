#include "ui/scratchpad/page/ScratchpadNoteCard.h"
#include "ui/scratchpad/page/ScratchpadPage.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "keeping/KeepCheck.h"

#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHMarkdownText.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "design/AccessibilityEvents.h"

#include <QCoroTask>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <algorithm>

using namespace qh;

namespace {

// Whether every animation in `root` has come to rest, after the events a change posted.
bool settled(QWidget *root)
{
    QCoreApplication::sendPostedEvents();
    const auto animators = root->findChildren<QHAnimator *>();
    return std::none_of(animators.begin(), animators.end(), [](const QHAnimator *a) { return a->isRunning(); });
}

// A page over a real library in a folder of its own.
struct Page {
    QTemporaryDir dir;
    ScratchpadNoteStore store{dir.path(), [] { return QDateTime::currentDateTimeUtc(); }};
    ScratchpadLibrary library{store, [] { return scratchpadTime(QDateTime::currentDateTimeUtc()); }};
    QHDialogCenter dialogs;
    QList<QUuid> opened, deleted;
    int toggles = 0;
    // The window the page stands in, beside another control (the sidebar's place).
    QWidget window;
    QLineEdit *beside = new QLineEdit(&window);
    std::unique_ptr<ScratchpadPage> page;

    QUuid add(const QString &text)
    {
        const QUuid id = QUuid::createUuid();
        library.saveDocument(ScratchpadDocument{{ScratchpadBlock::paragraph({{ScratchpadRun(text)}})}}, id, ScratchpadEditSource::typed());
        QCoro::waitFor(library.waitForWrites());
        return id;
    }
    void open()
    {
        ScratchpadPageServices services;
        services.library = &library;
        services.dialogs = &dialogs;
        services.toggleScratchpad = [this] { ++toggles; };
        services.openNote = [this](const QUuid &id) { opened.append(id); };
        services.deleteNote = [this](const QUuid &id) { deleted.append(id); };
        page = std::make_unique<ScratchpadPage>(services);
        page->resize(1200, 720);
        page->show();
    }
    // The page beside the other control in one active window.
    bool openInWindow()
    {
        open();
        auto *row = new QHBoxLayout(&window);
        row->addWidget(beside);
        row->addWidget(page.get(), 1);
        window.resize(1400, 720);
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    QHExpandingSearchField *search() const { return page->findChild<QHExpandingSearchField *>(); }
    bool showsNoResults() const
    {
        for (QLabel *label : page->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("No notes found") && !label->isHidden())
                return true;
        }
        return false;
    }
};

// A page of two notes with the cursor on the older one, its Pin held; `pin` pins that note,
// otherwise its text is saved anew (a new title).
keep_check::Scene heldNoteChanges(bool pin)
{
    auto p = std::make_shared<Page>();
    const QUuid held = p->add(QStringLiteral("Groceries"));
    p->add(QStringLiteral("Ideas"));
    p->open();
    keep_check::Scene scene;
    scene.keep = p;
    ScratchpadPage *notes = p->page.get();
    scene.root = std::shared_ptr<QWidget>(p, notes);
    (void)QTest::qWaitFor([&] { return notes->cards().size() == 2; }, 5000);
    QCoreApplication::sendPostedEvents();
    notes->moveCursor(+1);
    notes->moveCursor(+1);
    for (auto *card : notes->cards())
        if (card->note().id == held)
            scene.pressed = card->pinButton();
    (void)QTest::qWaitFor([&] { return scene.pressed && scene.pressed->isVisible(); }, 5000);
    scene.focused = scene.pressed;
    Page *page = p.get();
    scene.publish = [page, held, pin] {
        if (pin)
            page->library.setPinned(true, held);
        else
            page->library.saveDocument(ScratchpadDocument{{ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("Errands"))}})}},
                                       held, ScratchpadEditSource::typed());
        QCoro::waitFor(page->library.waitForWrites());
    };
    return scene;
}

// The notes page while another note is typed into (the library publishes each save).
const QList<keep_check::Row> &pageKeeping()
{
    static const QList<keep_check::Row> table{
        {"scratchpad notes page", "another note is edited", [] {
             auto p = std::make_shared<Page>();
             const QUuid edited = p->add(QStringLiteral("Groceries"));
             const QUuid held = p->add(QStringLiteral("Ideas"));
             p->open();
             keep_check::Scene scene;
             scene.keep = p;
             ScratchpadPage *notes = p->page.get();
             scene.root = std::shared_ptr<QWidget>(p, notes);
             (void)QTest::qWaitFor([&] { return p->library.isLoaded(); }, 5000);
             QCoreApplication::sendPostedEvents();
             for (auto *card : notes->findChildren<ScratchpadNoteCard *>())
                 if (card->note().id == held && card->isVisible())
                     scene.pressed = card;
             scene.focused = scene.pressed;
             Page *page = p.get();
             scene.publish = [page, edited] {
                 page->library.saveDocument(ScratchpadDocument{{ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("Groceries and milk"))}})}},
                                            edited, ScratchpadEditSource::typed());
                 QCoro::waitFor(page->library.waitForWrites());
             };
             return scene;
         }},
        // The note itself changes: pinned, it moves up past a newer note; its text saved from
        // its window renames it. The card is the same one, so its press and focus stay.
        {"scratchpad notes page", "the note itself is pinned", [] { return heldNoteChanges(true); }},
        {"scratchpad notes page", "the note's own text is saved", [] { return heldNoteChanges(false); }},
        // A note whose deletion failed shows its notice; saving another note leaves the notice,
        // and a Retry held across the save still clicks.
        {"scratchpad notes page", "another note is saved under a failure notice", [] {
             auto p = std::make_shared<Page>();
             QCoro::waitFor(p->library.loadIfNeeded());
             const QUuid failing = p->add(QStringLiteral("Groceries"));
             const QUuid edited = p->add(QStringLiteral("Ideas"));
             // A folder where the note's file is moved to be deleted: the deletion fails.
             const QString marker = QStringLiteral("notes/%1.deleting").arg(failing.toString(QUuid::WithoutBraces).toUpper());
             (void)QDir(p->dir.path()).mkpath(marker + QStringLiteral("/held"));
             p->open();
             p->library.remove(failing);
             (void)QTest::qWaitFor([&] { return !p->page->findChildren<ScratchpadNoteFailureNotice *>().isEmpty(); }, 5000);
             keep_check::Scene scene;
             scene.keep = p;
             scene.root = std::shared_ptr<QWidget>(p, p->page.get());
             for (auto *notice : p->page->findChildren<ScratchpadNoteFailureNotice *>())
                 scene.pressed = notice->retryButton();
             scene.focused = scene.pressed;
             Page *page = p.get();
             scene.publish = [page, edited] {
                 page->library.saveDocument(ScratchpadDocument{{ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("Ideas, more"))}})}},
                                            edited, ScratchpadEditSource::typed());
                 QCoro::waitFor(page->library.waitForWrites());
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_ScratchpadPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keeping_data() { keep_check::addRows(pageKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(pageKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void noResultsOnlyOnceLoaded()
    {
        Page p;
        p.open();
        // A fast load of an empty folder may end within open() itself: only never before it.
        QVERIFY(!p.showsNoResults() || p.library.isLoaded());
        QTRY_VERIFY(p.library.isLoaded());
        QTRY_VERIFY(p.showsNoResults());
    }

    void keyboardCursorAndKeys()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        const QUuid a = p.add(QStringLiteral("alpha")), b = p.add(QStringLiteral("beta"));
        p.open();
        QTRY_COMPARE(p.page->cards().size(), 2);
        const QList<ScratchpadNote> order = p.page->filteredNotes();
        // Return without a cursor goes on; with one it opens that note.
        QTest::keyClick(p.page.get(), Qt::Key_Return);
        QVERIFY(p.opened.isEmpty());
        QTest::keyClick(p.page.get(), Qt::Key_J);
        QCOMPARE(p.page->cursor(), std::optional(order[0].id));
        // The cursor's fill and the corner buttons ease in on the card.
        ScratchpadNoteCard *under = nullptr;
        for (ScratchpadNoteCard *card : p.page->cards())
            under = card->note().id == order[0].id ? card : under;
        QVERIFY(under->cursorFill() < 1);
        QTRY_COMPARE(under->cursorFill(), 1.0);
        QTRY_COMPARE(under->actionsOpacity(), 1.0);
        QTest::keyClick(p.page.get(), Qt::Key_Down);
        QTest::keyClick(p.page.get(), Qt::Key_Down);
        QCOMPARE(p.page->cursor(), std::optional(order[1].id));
        QTest::keyClick(p.page.get(), Qt::Key_K);
        QCOMPARE(p.page->cursor(), std::optional(order[0].id));
        for (ScratchpadNoteCard *card : p.page->cards())
            QCOMPARE(card->isCursor(), card->note().id == order[0].id);
        QTest::keyClick(p.page.get(), Qt::Key_Return);
        QCOMPARE(p.opened, QList<QUuid>{order[0].id});
        QTest::keyClick(p.page.get(), Qt::Key_C);
        QCOMPARE(p.toggles, 1);
        // A search that hides the cursor's note: Down starts from the first listed note.
        p.page->setQuery(QStringLiteral("beta"));
        QTRY_COMPARE(p.page->cards().size(), 1);
        p.page->moveCursor(+1);
        QCOMPARE(p.page->cursor(), std::optional(b));
        Q_UNUSED(a);
    }

    // The page's keys work from wherever the keyboard is inside its list: a card the user tabbed
    // to or clicked takes no arrow, letter or Return from the cursor.
    void theListsKeysReachThePageFromAFocusedCard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("cursorAt");
        QTest::addColumn<bool>("onPinButton"); // the keyboard on the card's pin button
        QTest::newRow("Down") << int(Qt::Key_Down) << 0 << false;
        QTest::newRow("Up") << int(Qt::Key_Up) << 1 << false;
        QTest::newRow("j") << int(Qt::Key_J) << 0 << false;
        QTest::newRow("k") << int(Qt::Key_K) << 1 << false;
        QTest::newRow("Down on the pin button") << int(Qt::Key_Down) << 0 << true;
    }
    void theListsKeysReachThePageFromAFocusedCard()
    {
        QFETCH(int, key);
        QFETCH(int, cursorAt);
        QFETCH(bool, onPinButton);
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        p.add(QStringLiteral("alpha"));
        p.add(QStringLiteral("beta"));
        QVERIFY(p.openInWindow());
        QTRY_COMPARE(p.page->cards().size(), 2);
        const QList<ScratchpadNote> order = p.page->filteredNotes();
        ScratchpadNoteCard *card = p.page->cards().first();
        QWidget *focused = onPinButton ? static_cast<QWidget *>(card->pinButton()) : card;
        focused->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focused->hasFocus());
        QTest::keyClick(focused, Qt::Key(key));
        QCOMPARE(p.page->cursor(), std::optional(order[cursorAt].id));
        // Return then opens the cursor's note, once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(p.opened, QList<QUuid>{order[cursorAt].id});
    }

    // The page's keys move the cursor while the keyboard stays on the page: the cursor's card is
    // a screen reader's focus, told once as the cursor comes to it, and nobody's once the
    // keyboard has left the list. A card the user tabs to is told by its own focus, not twice.
    void theReaderIsOnTheCursorsCard()
    {
        test::AccessibilityEvents told;

        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        p.add(QStringLiteral("alpha"));
        p.add(QStringLiteral("beta"));
        QVERIFY(p.openInWindow());
        QTRY_COMPARE(p.page->cards().size(), 2);
        p.page->setFocus();
        QTRY_VERIFY(p.page->hasFocus());
        const QList<ScratchpadNote> order = p.page->filteredNotes();
        // A card a search hid is made anew: look it up each time.
        const auto card = [&p](const ScratchpadNote &note) -> ScratchpadNoteCard * {
            for (ScratchpadNoteCard *c : p.page->cards())
                if (c->note().id == note.id && !c->isHidden())
                    return c;
            return nullptr;
        };
        const auto readerOn = [](QWidget *c) { return c && QAccessible::queryAccessibleInterface(c)->state().focused; };
        const auto toldOnce = [&told](QObject *c) { return told.objects(QAccessible::Focus).count(c) == 1; };
        QVERIFY(!readerOn(card(order[0])) && !readerOn(card(order[1])));

        told.clear();
        QTest::keyClick(p.page.get(), Qt::Key_J);
        QTRY_VERIFY(readerOn(card(order[0])));
        QVERIFY(!readerOn(card(order[1])));
        QVERIFY(toldOnce(card(order[0])));
        QTest::keyClick(p.page.get(), Qt::Key_Down);
        QTRY_VERIFY(readerOn(card(order[1])));
        QVERIFY(!readerOn(card(order[0])));
        QVERIFY(toldOnce(card(order[1])));
        // A search that hides the cursor's card leaves the reader on no card; cleared, the
        // cursor's card is back and the reader on it.
        QTest::mouseMove(p.beside);
        p.page->setQuery(order[0].document.plainText(false));
        QTRY_VERIFY(!card(order[1]));
        QVERIFY(card(order[0]) && !readerOn(card(order[0])));
        p.page->setQuery(QString());
        QTRY_VERIFY(card(order[1]));
        QTRY_VERIFY(readerOn(card(order[1])));

        // The keyboard moves to the field beside the page: no card is the reader's any more.
        p.beside->setFocus();
        QTRY_VERIFY(p.beside->hasFocus());
        QTRY_VERIFY(!readerOn(card(order[1])));
        // Tabbed onto the cursor's card, the card's own focus is all the reader is told.
        told.clear();
        ScratchpadNoteCard *tabbed = card(order[1]);
        tabbed->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tabbed->hasFocus());
        QCoreApplication::processEvents();
        QVERIFY(readerOn(tabbed));
        QVERIFY(toldOnce(tabbed));
    }

    // Ctrl+F is the search field's alone, from the page and from inside the field: it opens the
    // field, and in the empty field closes it.
    void ctrlFIsTheSearchFieldsAlone()
    {
        Page p;
        QVERIFY(p.openInWindow());
        QHExpandingSearchField *search = p.search();
        QVERIFY(search);
        p.page->setFocus();
        QVERIFY(p.page->hasFocus());
        QTest::keyClick(p.page.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(search->isSearching());
        QTRY_VERIFY(search->editor()->hasFocus());
        QTest::keyClick(search->editor(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!search->isSearching());
    }

    // The page takes the keyboard when it is shown, not when its window comes back from being
    // minimised: the search the user was typing in keeps it.
    void theSearchKeepsTheKeyboardWhenTheWindowComesBack()
    {
        Page p;
        QVERIFY(p.openInWindow());
        QHExpandingSearchField *search = p.search();
        QVERIFY(search);
        QTest::keyClick(p.page.get(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(search->editor()->hasFocus());

        p.window.setWindowState(Qt::WindowMinimized);
        p.window.setWindowState(Qt::WindowNoState);
        QVERIFY(p.page->isVisible());
        QCOMPARE(p.window.focusWidget(), search->editor());

        // Shown again (the sidebar switching back to it), the page takes the keyboard.
        p.page->hide();
        p.page->show();
        QCOMPARE(p.window.focusWidget(), p.page.get());
    }

    // Ctrl+N shows the scratchpad from anywhere in the window, also with the focus beside the page.
    void ctrlNFromAnywhereInTheWindow()
    {
        Page p;
        QVERIFY(p.openInWindow());
        p.beside->setFocus();
        QTest::keyClick(p.beside, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(p.toggles, 1);
        p.page->setFocus();
        QTest::keyClick(p.page.get(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(p.toggles, 2);
    }

    // The "Recents" bar is as tall as its title with 12 above and below it: its bottom line is
    // drawn over the bar's foot, not added under it.
    void theRecentsBarIsAsTallAsItsTitle()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        p.open();
        QWidget *bar = p.page->recentsBar();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->height(), 12 + 20 + 12);
    }

    // Scrolled past its place, the "Recents" bar stays at the top edge with its fade under it;
    // back at the top it sits in the column again, without the fade.
    void recentsBarStaysAtTheTop()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        for (int i = 0; i < 10; ++i)
            p.add(QStringLiteral("note %1").arg(i));
        p.open();
        QTRY_COMPARE(p.page->cards().size(), 10);
        QWidget *bar = p.page->recentsBar();
        QTRY_VERIFY(bar->y() > 100);
        QVERIFY(!p.page->isBarStuck());
        const int resting = bar->y();
        QScrollBar *scroll = p.page->scrollArea()->verticalScrollBar();
        QVERIFY(scroll->maximum() > resting);
        scroll->setValue(resting + 200);
        QTRY_COMPARE(bar->y(), 0);
        QVERIFY(p.page->isBarStuck());
        QVERIFY(bar->isVisible());
        // The rows pass under the bar, not over it.
        QWidget *hit = p.page->childAt(QPoint(bar->x() + bar->width() - 10, bar->height() / 2));
        QVERIFY(hit && (hit == bar || bar->isAncestorOf(hit)));
        scroll->setValue(0);
        QTRY_COMPARE(bar->y(), resting);
        QVERIFY(!p.page->isBarStuck());
        // "Back to top" glides up; under reduce motion it jumps.
        auto *toTop = static_cast<QAbstractButton *>(p.page->scrollToTopButton());
        scroll->setValue(scroll->maximum());
        QTRY_VERIFY(toTop->isVisible());
        // It fades in, and out again once back at the top.
        // Only its circle takes clicks: 6 points beside it (where its shadow falls) the list
        // under it does.
        const QPoint beside = toTop->geometry().center() - QPoint(16 + 6, 0);
        QVERIFY(p.page->childAt(beside) && p.page->childAt(beside) != toTop);
        QVERIFY(p.page->scrollArea()->isAncestorOf(p.page->childAt(beside)));
        const auto *fade = qobject_cast<QGraphicsOpacityEffect *>(toTop->graphicsEffect());
        QVERIFY(fade && fade->opacity() < 1);
        QTRY_COMPARE(fade->opacity(), 1.0);
        toTop->click();
        QVERIFY(scroll->value() > 0);
        QTRY_COMPARE(scroll->value(), 0);
        QTRY_VERIFY(!toTop->isVisible());
        env::set(p.page.get(), qhReduceMotion, true);
        scroll->setValue(scroll->maximum());
        QTRY_VERIFY(toTop->isVisible());
        toTop->click();
        QCOMPARE(scroll->value(), 0);
    }

    // Tab reaches "Back to top" once the list is scrolled down, and it wears the kit's ring there;
    // a click's focus draws none. Space then takes the list back to the top.
    void toTopWearsTheRingOnlyFromTheKeyboard()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        for (int i = 0; i < 10; ++i)
            p.add(QStringLiteral("note %1").arg(i));
        QVERIFY(p.openInWindow());
        QTRY_COMPARE(p.page->cards().size(), 10);
        auto *toTop = static_cast<QAbstractButton *>(p.page->scrollToTopButton());
        QScrollBar *scroll = p.page->scrollArea()->verticalScrollBar();
        scroll->setValue(scroll->maximum());
        QTRY_VERIFY(toTop->isVisible());
        const auto *fade = qobject_cast<QGraphicsOpacityEffect *>(toTop->graphicsEffect());
        QTRY_COMPARE(fade->opacity(), 1.0);
        // The fade hands grab() its last drawing: repaint before each look.
        const auto look = [toTop] {
            toTop->repaint();
            return toTop->grab().toImage();
        };
        const QImage rest = look();
        QCOMPARE(rest.pixelColor(rest.rect().center()).alpha(), 255); // the circle is drawn

        toTop->setFocus(Qt::MouseFocusReason);
        QVERIFY(toTop->hasFocus());
        QVERIFY(!QHFocusRing::shows(toTop));
        QCOMPARE(look(), rest);

        // The keyboard walks there from the control beside the page.
        p.beside->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 400 && QApplication::focusWidget() != toTop; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), toTop);
        QTRY_VERIFY(toTop->isVisible());
        QVERIFY(QHFocusRing::shows(toTop));
        QVERIFY(look() != rest);
        // Space takes the list to its top; the button fades out and the page's list keeps the keyboard.
        QTest::keyClick(toTop, Qt::Key_Space);
        QTRY_COMPARE(scroll->value(), 0);
        QTRY_VERIFY(!toTop->isVisible());
        QCOMPARE(QApplication::focusWidget(), p.page.get());
    }

    // Going up the list with the cursor from its end, each card comes to rest in sight: below the
    // "Recents" bar that stays over the top edge, never under it.
    void theCursorsCardIsNotLeftUnderTheBar()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        for (int i = 0; i < 12; ++i)
            p.add(QStringLiteral("note %1").arg(i));
        QVERIFY(p.openInWindow());
        QTRY_COMPARE(p.page->cards().size(), 12);
        env::set(p.page.get(), qhReduceMotion, true);
        QScrollBar *scroll = p.page->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 0);
        scroll->setValue(scroll->maximum());
        QWidget *bar = p.page->recentsBar();
        QTRY_VERIFY(p.page->isBarStuck());
        const int viewportBottom = p.page->scrollArea()->viewport()->mapTo(p.page.get(), QPoint(0, p.page->scrollArea()->viewport()->height())).y();
        for (int step = 0; step < 12; ++step) {
            QTest::keyClick(p.page.get(), Qt::Key_K);
            ScratchpadNoteCard *under = nullptr;
            for (ScratchpadNoteCard *card : p.page->cards())
                under = card->isCursor() ? card : under;
            QVERIFY(under);
            const int top = under->mapTo(p.page.get(), QPoint(0, 0)).y();
            QVERIFY2(top >= bar->geometry().bottom() + 1, qPrintable(QStringLiteral("step %1: card at %2, bar to %3").arg(step).arg(top).arg(bar->geometry().bottom())));
            QVERIFY(top + under->height() <= viewportBottom);
        }
    }

    // Going down the list with the cursor, the card that first lies past the bottom edge is
    // scrolled just into sight: its bottom comes to rest on the edge, no further.
    void theCursorsCardIsScrolledJustIntoSight()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        for (int i = 0; i < 12; ++i)
            p.add(QStringLiteral("note %1").arg(i));
        QVERIFY(p.openInWindow());
        QTRY_COMPARE(p.page->cards().size(), 12);
        env::set(p.page.get(), qhReduceMotion, true);
        QScrollBar *scroll = p.page->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 0);
        QCOMPARE(scroll->value(), 0);
        QWidget *viewport = p.page->scrollArea()->viewport();
        for (int step = 0; step < 12 && scroll->value() == 0; ++step) {
            QTest::keyClick(p.page.get(), Qt::Key_J);
            QCoreApplication::processEvents();
        }
        QVERIFY(scroll->value() > 0);
        ScratchpadNoteCard *under = nullptr;
        for (ScratchpadNoteCard *card : p.page->cards())
            under = card->isCursor() ? card : under;
        QVERIFY(under);
        QCOMPARE(under->mapTo(viewport, QPoint(0, under->height())).y(), viewport->height());
    }

    // A banner at least 720 wide shows the drawn window's top at its bottom-right corner, on
    // paper that stays light in both looks; a narrower one shows none.
    void bannerMiniatureOnlyWhenWide_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shows");
        QTest::newRow("719") << 719 << false;
        QTest::newRow("720") << 720 << true;
        QTest::newRow("1000") << 1000 << true;
    }
    void bannerMiniatureOnlyWhenWide()
    {
        QFETCH(int, width);
        QFETCH(bool, shows);
        ScratchpadBanner banner({});
        banner.resize(width, 260);
        const QImage image = banner.grab().toImage();
        // Inside the miniature, in the margin right of its note: 45 + 6 in from the right, 12 up.
        const QColor c = image.pixelColor(QPoint(int((width - 51) * image.devicePixelRatio()), int((260 - 12) * image.devicePixelRatio())));
        QCOMPARE(c.red() > 240 && c.green() > 240, shows);
    }

    // Tab onto "Start new note" shows where the keyboard is: the kit's ring round the button.
    // A click that focuses it draws none; Space presses it once.
    void bannerButtonWearsTheRingOnlyFromTheKeyboard()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->addWidget(new QLineEdit);
        int starts = 0;
        auto *banner = new ScratchpadBanner([&starts] { ++starts; });
        column->addWidget(banner);
        window.resize(800, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAbstractButton *start = banner->findChild<QAbstractButton *>();
        QVERIFY(start);
        QCOMPARE(start->text(), QStringLiteral("Start new note"));
        const QImage rest = start->grab().toImage();

        start->setFocus(Qt::MouseFocusReason);
        QVERIFY(!QHFocusRing::shows(start));
        QCOMPARE(start->grab().toImage(), rest);

        start->clearFocus();
        start->setFocus(Qt::TabFocusReason);
        QVERIFY(QHFocusRing::shows(start));
        QVERIFY(start->grab().toImage() != rest);
        QTest::keyClick(start, Qt::Key_Space);
        QCOMPARE(starts, 1);
    }

    // The page's name, the banner's title and "Recents" are headings; other texts are not.
    void headings()
    {
        Page p;
        p.open();
        QMap<QString, QAccessible::Role> roles;
        for (QLabel *label : p.page->findChildren<QLabel *>())
            roles.insert(label->text(), QAccessible::queryAccessibleInterface(label)->role());
        for (QHMarkdownText *text : p.page->findChildren<QHMarkdownText *>())
            roles.insert(text->plainText(), QAccessible::queryAccessibleInterface(text)->role());
        for (const QString &title : {QStringLiteral("Scratchpad"), QStringLiteral("For quick thoughts you want to come back to"), QStringLiteral("Recents")})
            QCOMPARE(roles.value(title, QAccessible::NoRole), QAccessible::Heading);
        QCOMPARE(roles.value(QStringLiteral("No notes found"), QAccessible::StaticText), QAccessible::StaticText);
    }

    // Retry pressed from the keyboard: the keyboard waits on the spinner (a reader hears it
    // loading) and is back on Retry when the load fails again; once the notes are in it is on the
    // page's list, whose keys move the cursor. Left to the window, it went on to the banner's
    // button as Retry hid, where the next Space opened a note window.
    void retryFromTheKeyboardKeepsTheKeyboardOnThePage()
    {
        Page p;
        const QString notes = p.dir.filePath(QStringLiteral("notes"));
        QVERIFY(QDir().mkpath(notes));
        p.add(QStringLiteral("alpha"));
        QVERIFY(QDir().rename(notes, notes + QStringLiteral(".kept")));
        QFile blocker(notes); // a file where the folder belongs: the load fails
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ScratchpadLibrary failing{p.store, [] { return scratchpadTime(QDateTime::currentDateTimeUtc()); }};
        ScratchpadPageServices services;
        services.library = &failing;
        services.dialogs = &p.dialogs;
        services.toggleScratchpad = [&p] { ++p.toggles; };
        QWidget window; // goes before the library it shows
        auto *row = new QHBoxLayout(&window);
        row->addWidget(new QLineEdit);
        auto *page = new ScratchpadPage(services);
        row->addWidget(page, 1);
        window.resize(1400, 720);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(failing.loadFailed());
        auto *status = page->findChild<ScratchpadLibraryLoadStatus *>();
        QVERIFY(status);
        QTRY_VERIFY(status->retryButton()->isVisible());
        status->retryButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(status->retryButton(), Qt::Key_Space);
        QWidget *waiting = QApplication::focusWidget();
        QVERIFY(waiting && status->isAncestorOf(waiting) && waiting->isVisible());
        // On the spinner while the load runs; a load that already failed again (it can, before
        // the key's events are done) has it back on Retry.
        if (waiting != status->retryButton())
            QCOMPARE(QAccessible::queryAccessibleInterface(waiting)->role(), QAccessible::ProgressBar);
        QTRY_VERIFY(failing.loadFailed());
        QCOMPARE(QApplication::focusWidget(), status->retryButton());

        QVERIFY(blocker.remove());
        QVERIFY(QDir().rename(notes + QStringLiteral(".kept"), notes));
        QTest::keyClick(status->retryButton(), Qt::Key_Space);
        QTRY_VERIFY(failing.isLoaded());
        QTRY_COMPARE(page->cards().size(), 1);
        QCOMPARE(QApplication::focusWidget(), page);
        QCOMPARE(p.toggles, 0);
    }

    // A load that failed and a deletion that failed show the window's own views: the load status
    // with Retry in place of the notes, the delete notice with Retry 4 under its card.
    void failuresShowTheWindowsOwnNotices()
    {
        {
            Page p;
            // A file where the notes folder should be: the load fails.
            QFile blocker(p.dir.filePath(QStringLiteral("notes")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            p.open();
            QTRY_VERIFY(p.library.loadFailed());
            auto *status = p.page->findChild<ScratchpadLibraryLoadStatus *>();
            QVERIFY(status);
            QTRY_VERIFY(status->isVisible() && status->retryButton()->isVisible());
            QVERIFY(!p.showsNoResults());
            QVERIFY(blocker.remove());
            status->retryButton()->click();
            QTRY_VERIFY(p.library.isLoaded());
            QTRY_VERIFY(!status->isVisible());
            QTRY_VERIFY(p.showsNoResults());
        }
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        const QUuid id = p.add(QStringLiteral("alpha"));
        p.open();
        QTRY_COMPARE(p.page->cards().size(), 1);
        // A folder where the note's file is moved to be deleted: the deletion fails.
        const QString marker = QStringLiteral("notes/%1.deleting").arg(id.toString(QUuid::WithoutBraces).toUpper());
        QVERIFY(QDir(p.dir.path()).mkpath(marker + QStringLiteral("/held")));
        p.library.remove(id);
        QTRY_VERIFY(p.library.failedDeletions().contains(id));
        QTRY_COMPARE(p.page->findChildren<ScratchpadNoteFailureNotice *>().size(), 1);
        ScratchpadNoteFailureNotice *notice = p.page->findChildren<ScratchpadNoteFailureNotice *>().first();
        QCOMPARE(notice->operation(), ScratchpadNoteFailureNotice::Operation::Delete);
        QTRY_VERIFY(notice->isVisible());
        ScratchpadNoteCard *card = p.page->cards().first();
        QTRY_COMPARE(notice->geometry().top() - (card->geometry().bottom() + 1), 4);
        QCOMPARE(notice->geometry().left(), card->geometry().left());
        notice->retryButton()->click();
        QCOMPARE(p.deleted, QList<QUuid>{id});
    }

    void cardActions()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        const QUuid id = p.add(QStringLiteral("alpha"));
        p.open();
        QTRY_COMPARE(p.page->cards().size(), 1);
        ScratchpadNoteCard *card = p.page->cards().first();
        QCOMPARE(card->pinButton()->accessibleName(), QStringLiteral("Pin note"));
        card->pinButton()->click();
        QTRY_VERIFY(p.library.note(id)->pinned);
        QTRY_COMPARE(p.page->cards().size(), 1);
        card = p.page->cards().first();
        QCOMPARE(card->pinButton()->accessibleName(), QStringLiteral("Unpin note"));
        // The card's shadow stands under it, beside it in the column, and goes with it.
        QTRY_COMPARE(p.page->findChildren<QHShadowBackdrop *>(QStringLiteral("cardShadow")).size(), 1);
        QHShadowBackdrop *shadow = p.page->findChildren<QHShadowBackdrop *>(QStringLiteral("cardShadow")).first();
        QCOMPARE(shadow->parentWidget(), card->parentWidget());
        QVERIFY(shadow->isVisible());
        QVERIFY(shadow->geometry().contains(card->geometry()) && shadow->geometry() != card->geometry());
        // The delete icon is drawn in the destructive colour, the others in the plain one.
        const auto hasColour = [](QWidget *button, const QColor &want) {
            const QImage image = button->grab().toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 24)
                        return true;
                }
            return false;
        };
        const QColor destructive = QHColor::destructive.resolve(AppAppearanceAnchor::appearanceOf(card));
        QVERIFY(hasColour(card->deleteButton(), destructive));
        QVERIFY(!hasColour(card->pinButton(), destructive));
        // For assistive technologies the card is one button that reads its texts, with its
        // corner buttons as named actions.
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(card);
        QCOMPARE(access->role(), QAccessible::Button);
        QCOMPARE(access->childCount(), 0);
        QVERIFY(access->text(QAccessible::Name).contains(QStringLiteral("alpha")));
        QAccessibleActionInterface *actions = access->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(), (QStringList{QStringLiteral("Open"), QStringLiteral("Unpin note"), QStringLiteral("Delete note")}));
        actions->doAction(QStringLiteral("Open"));
        QCOMPARE(p.opened, QList<QUuid>{id});
        actions->doAction(QStringLiteral("Delete note"));
        QVERIFY(p.dialogs.current());
        QCOMPARE(p.dialogs.current()->title, QStringLiteral("Are you sure you want to delete this note?"));
        p.dialogs.dismiss();
        QVERIFY(p.deleted.isEmpty());
        // Delete asks first; only "Yes, delete it" deletes.
        card->deleteButton()->click();
        QVERIFY(p.dialogs.current());
        QCOMPARE(p.dialogs.current()->title, QStringLiteral("Are you sure you want to delete this note?"));
        QVERIFY(p.deleted.isEmpty());
        p.dialogs.current()->actions.last().perform();
        QCOMPARE(p.deleted, QList<QUuid>{id});
    }

    // The card's rounded outline is where it answers: in each corner just outside the 12-point
    // curve a press falls through (the note does not open) and the pointer neither hovers the
    // card (no corner buttons) nor shows the hand; just inside the outline it does.
    void aCardAnswersOnlyInsideItsRoundedOutline()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        const QUuid id = p.add(QStringLiteral("alpha"));
        p.open();
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        QTRY_COMPARE(p.page->cards().size(), 1);
        ScratchpadNoteCard *card = p.page->cards().first();
        QTRY_VERIFY(card->isVisible() && card->width() > 100);
        const auto hand = [card] { return card->testAttribute(Qt::WA_SetCursor) && card->cursor().shape() == Qt::PointingHandCursor; };
        const int r = card->width() - 1, b = card->height() - 1;
        const QList<QPoint> corners{{1, 1}, {r - 1, 1}, {1, b - 1}, {r - 1, b - 1}};
        for (const QPoint &corner : corners) {
            QTest::mouseMove(card, corner);
            QTRY_VERIFY(card->underMouse());
            QVERIFY2(!card->showsActions(), qPrintable(QStringLiteral("hovered at %1,%2").arg(corner.x()).arg(corner.y())));
            QVERIFY(!hand());
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(corner), card->mapToGlobal(QPointF(corner)), Qt::LeftButton,
                              Qt::LeftButton, {});
            QApplication::sendEvent(card, &press);
            QVERIFY2(!press.isAccepted(), "the card took a press outside its outline");
            QTest::mouseClick(card, Qt::LeftButton, {}, corner);
            QVERIFY2(p.opened.isEmpty(), qPrintable(QStringLiteral("opened from %1,%2").arg(corner.x()).arg(corner.y())));
        }
        // Inside the curve, on the diagonal just past where it runs.
        const QPoint inside(5, b - 5);
        QTest::mouseMove(card, inside);
        QTRY_VERIFY(card->showsActions());
        QVERIFY(hand());
        QTest::mouseClick(card, Qt::LeftButton, {}, inside);
        QCOMPARE(p.opened, QList<QUuid>{id});
        QTest::mouseMove(card, QPoint(1, 1));
        QTRY_VERIFY(!card->showsActions());
    }

    // The confirmation stays on the window's dialogs while the page may go (another page shown):
    // "Yes, delete it" still deletes, and reaches nothing of the page that went.
    void aConfirmedDeleteOutlivesThePage()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        const QUuid id = p.add(QStringLiteral("alpha"));
        p.open();
        QTRY_COMPARE(p.page->cards().size(), 1);
        p.page->cards().first()->deleteButton()->click();
        QVERIFY(p.dialogs.current());
        const std::function<void()> confirm = p.dialogs.current()->actions.last().perform;
        p.page.reset();
        // The freed page's memory taken and cleared again, as the next allocation would.
        auto reused = std::make_unique<char[]>(sizeof(ScratchpadPage));
        std::memset(reused.get(), 0, sizeof(ScratchpadPage));
        confirm();
        QCOMPARE(p.deleted, QList<QUuid>{id});
    }

    // A card follows its own note in place: pinned, it moves above a newer note with its pin
    // mark and an Unpin button; renamed, it reads its new title. Still the same card.
    void aCardFollowsItsNoteInPlace()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        const QUuid older = p.add(QStringLiteral("Groceries"));
        p.add(QStringLiteral("Ideas"));
        p.open();
        QTRY_COMPARE(p.page->cards().size(), 2);
        ScratchpadNoteCard *card = nullptr, *newer = nullptr;
        for (ScratchpadNoteCard *c : p.page->cards())
            (c->note().id == older ? card : newer) = c;
        QTRY_VERIFY(card->y() > newer->y());
        p.library.setPinned(true, older);
        QCoro::waitFor(p.library.waitForWrites());
        QTRY_VERIFY(card->note().pinned);
        QCOMPARE(p.page->cards().size(), 2);
        QVERIFY(p.page->cards().contains(card));
        QTRY_VERIFY(card->y() < newer->y());
        // Tab meets the cards in the order they show.
        QList<ScratchpadNoteCard *> tabOrder;
        for (QWidget *w = p.page->nextInFocusChain(); w != p.page.get(); w = w->nextInFocusChain())
            if (auto *c = qobject_cast<ScratchpadNoteCard *>(w))
                tabOrder << c;
        QCOMPARE(tabOrder, (QList<ScratchpadNoteCard *>{card, newer}));
        QCOMPARE(card->pinButton()->accessibleName(), QStringLiteral("Unpin note"));
        QVERIFY(QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name).startsWith(QStringLiteral("Pinned")));
        p.library.saveDocument(ScratchpadDocument{{ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("Errands"))}})}}, older,
                               ScratchpadEditSource::typed());
        QCoro::waitFor(p.library.waitForWrites());
        QTRY_VERIFY(QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name).contains(QStringLiteral("Errands")));
        QVERIFY(p.page->cards().contains(card));
        QVERIFY(card->y() < newer->y());
    }

    // New note and a card's Open, Pin and Delete are the window's square icon buttons, with
    // their eased hover; Delete keeps its destructive ink.
    void theIconButtonsAreTheWindowsOwn()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        p.add(QStringLiteral("alpha"));
        p.open();
        QTRY_COMPARE(p.page->cards().size(), 1);
        ScratchpadNoteCard *card = p.page->cards().first();
        QList<QAbstractButton *> buttons{card->pinButton(), card->deleteButton()};
        for (auto *b : p.page->findChildren<QAbstractButton *>())
            if (b->accessibleName() == QStringLiteral("New note") || b->accessibleName() == QStringLiteral("Open"))
                buttons << b;
        QCOMPARE(buttons.size(), 4);
        for (QAbstractButton *b : buttons) {
            auto *icon = qobject_cast<ScratchpadIconButton *>(b);
            QVERIFY2(icon, qPrintable(b->accessibleName()));
            QCOMPARE(icon->sizeHint(), QSize(28, 28));
            QCOMPARE(icon->findChild<QHHoverTracker *>()->motion(), QHHoverMotion::Ease150);
        }
    }

    // Under the pointer a card's Open and Pin keep their neutral600 ink, as Delete keeps its
    // destructive one; only the button's fill answers the hover. (The window's other icon
    // buttons darken to foreground, which the glyph's darkest pixel shows.)
    void theCardsIconsKeepTheirInkUnderThePointer()
    {
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        p.add(QStringLiteral("alpha"));
        p.open();
        QTRY_COMPARE(p.page->cards().size(), 1);
        ScratchpadNoteCard *card = p.page->cards().first();
        card->findChild<QHHoverTracker *>(QString(), Qt::FindDirectChildrenOnly)->setHovered(true);
        QAbstractButton *open = nullptr;
        for (auto *b : card->findChildren<QAbstractButton *>())
            if (b->accessibleName() == QStringLiteral("Open"))
                open = b;
        QVERIFY(open);
        // The glyph's darkest opaque pixel: a thin stroke's core, which follows the ink.
        const auto darkest = [](QWidget *button) {
            const QImage image = button->grab().toImage();
            int out = 255;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (const QColor c = image.pixelColor(x, y); c.alpha() == 255)
                        out = std::min(out, c.lightness());
            return out;
        };
        for (QAbstractButton *button : {open, card->pinButton()}) {
            const int rest = darkest(button);
            button->findChild<QHHoverTracker *>()->setHovered(true);
            QTRY_VERIFY(settled(card)); // the hover's spring
            const int hovered = darkest(button);
            QVERIFY2(std::abs(hovered - rest) < 8,
                     qPrintable(button->accessibleName() + QStringLiteral(": %1 at rest, %2 hovered").arg(rest).arg(hovered)));
        }
    }

    // The line between a card's Open and its other two buttons is Open's last column, and it
    // stays there whichever button the pointer lights.
    void theActionBarsDividerIsOpensTrailingEdge_data()
    {
        QTest::addColumn<QString>("hovered"); // the bar's button under the pointer, if any
        QTest::newRow("none") << QString();
        QTest::newRow("Open") << QStringLiteral("Open");
        QTest::newRow("Pin") << QStringLiteral("Pin note");
    }
    void theActionBarsDividerIsOpensTrailingEdge()
    {
        QFETCH(QString, hovered);
        Page p;
        QCoro::waitFor(p.library.loadIfNeeded());
        p.add(QStringLiteral("alpha"));
        p.open();
        QTRY_COMPARE(p.page->cards().size(), 1);
        ScratchpadNoteCard *card = p.page->cards().first();
        card->findChild<QHHoverTracker *>(QString(), Qt::FindDirectChildrenOnly)->setHovered(true);
        QAbstractButton *open = nullptr;
        for (auto *b : card->findChildren<QAbstractButton *>())
            if (b->accessibleName() == QStringLiteral("Open"))
                open = b;
        QVERIFY(open);
        for (auto *b : card->findChildren<QAbstractButton *>())
            if (!hovered.isEmpty() && b->accessibleName() == hovered)
                b->findChild<QHHoverTracker *>()->setHovered(true);
        QTRY_VERIFY(settled(card)); // the bar's fade and the hover's spring
        // Open and what stands on it (the bar's own card is the card's painting, under it).
        const QImage image = open->grab().toImage();
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue())
                       + std::abs(a.alpha() - b.alpha())
                < 12;
        };
        const qreal dpr = image.devicePixelRatio();
        const int x = int((open->width() - 1) * dpr); // Open's last column
        const int y = int(open->height() / 2 * dpr);
        // The line stands out from the fill beside it, the bar's own or Open's lit one.
        QVERIFY2(!near(image.pixelColor(x, y), image.pixelColor(x - int(2 * dpr), y)),
                 qPrintable(QStringLiteral("Open's edge %1, beside it %2")
                                .arg(image.pixelColor(x, y).name(QColor::HexArgb), image.pixelColor(x - int(2 * dpr), y).name(QColor::HexArgb))));
    }

    // The card's time follows the user's locale: a 24-hour clock stays 24-hour, a 12-hour one
    // gets its marker compacted.
    // A one-line quote's bar stands beside that line only, not beside the paragraph under it.
    // A card is as tall as its column: the 16-point insets, the 21-point title, the preview's
    // 19.5-point lines, and the date row's 20, with the column's 8-point gap between each of
    // title, preview, the flexible space and the date row (so 16 between preview and date).
    void aCardIsAsTallAsItsColumn_data()
    {
        QTest::addColumn<QString>("text"); // empty: a note of a rule alone
        QTest::addColumn<int>("height");
        QTest::newRow("one line") << QStringLiteral("Buy milk") << 116;
        QTest::newRow("three lines") << QStringLiteral("Saturday: tomatoes, basil and the good olive oil. ").repeated(8) << 155;
        QTest::newRow("no text") << QString() << 97;
    }
    void aCardIsAsTallAsItsColumn()
    {
        QFETCH(QString, text);
        QFETCH(int, height);
        ScratchpadNote note;
        note.id = QUuid::createUuid();
        note.title = QStringLiteral("Groceries");
        note.document.blocks = {text.isEmpty() ? ScratchpadBlock::rule() : ScratchpadBlock::paragraph({{ScratchpadRun(text)}})};
        QHDialogCenter dialogs;
        ScratchpadNoteCard card(note, &dialogs);
        QCOMPARE(card.heightForWidth(400), height);
    }

    // A check item's text starts past its box, a quote's past its bar, and a heading is
    // semibold: a text that wraps once more as drawn than as a plain paragraph makes the card
    // a line taller, or its last line runs into the date row.
    void aCardMeasuresEachRowAsDrawn_data()
    {
        QTest::addColumn<int>("kind"); // 0 check item, 1 quote, 2 heading
        QTest::addColumn<double>("inset");
        QTest::addColumn<double>("weight");
        QTest::newRow("check item") << 0 << 18.0 << 400.0;
        QTest::newRow("quote") << 1 << 8.0 << 400.0;
        QTest::newRow("heading") << 2 << 0.0 << 600.0;
    }
    void aCardMeasuresEachRowAsDrawn()
    {
        QFETCH(int, kind);
        QFETCH(double, inset);
        QFETCH(double, weight);
        // The fixture: words added until the text takes two lines as a paragraph across the
        // 368-point column of a 400-point card, and three as this row is drawn.
        const QHTextStyle plain{QHFontSpec{QHFontFamily::figtree, 13, 400, false, {}}, 19.5};
        const QHTextStyle drawn{QHFontSpec{QHFontFamily::figtree, 13, weight, false, {}}, 19.5};
        const QStringList words = QStringLiteral("we keep the tomatoes basil olive oil and the bread for Saturday").split(u' ');
        QString text;
        bool found = false;
        for (int i = 0; i < 400 && !found; ++i) {
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + words.at(i % words.size());
            found = QHTextLayout(text, plain).size(368).height() == 39 && QHTextLayout(text, drawn).size(368 - inset).height() == 58.5;
        }
        QVERIFY2(found, "no text wraps differently at these widths");
        const ScratchpadInline runs{{ScratchpadRun(text)}};
        const auto height = [](const ScratchpadBlock &block) {
            ScratchpadNote note;
            note.id = QUuid::createUuid();
            note.title = QStringLiteral("Plans");
            note.document.blocks = {block};
            QHDialogCenter dialogs;
            return ScratchpadNoteCard(note, &dialogs).heightForWidth(400);
        };
        const ScratchpadBlock row = kind == 0   ? ScratchpadBlock::listItem(ScratchpadListKind::check(false), runs)
                                    : kind == 1 ? ScratchpadBlock::quote(runs)
                                                : ScratchpadBlock::heading(2, runs);
        QCOMPARE(height(ScratchpadBlock::paragraph(runs)), 136);
        QCOMPARE(height(row), 155);
    }

    // A row longer than its line limit shows that many lines, the last ending in an ellipsis,
    // not a line cut off mid-sentence; a row that fits shows as it is.
    void aLongPreviewRowEndsInAnEllipsis_data()
    {
        QTest::addColumn<int>("extraRows"); // short paragraphs after the long one
        QTest::addColumn<int>("limit");
        QTest::newRow("alone: three lines") << 0 << 3;
        QTest::newRow("with another: two lines") << 1 << 2;
        QTest::newRow("with two others: one line") << 2 << 1;
    }
    void aLongPreviewRowEndsInAnEllipsis()
    {
        QFETCH(int, extraRows);
        QFETCH(int, limit);
        ScratchpadNote note;
        note.id = QUuid::createUuid();
        note.title = QStringLiteral("Groceries");
        note.document.blocks = {ScratchpadBlock::paragraph(
            {{ScratchpadRun(QStringLiteral("Saturday: tomatoes, basil and the good olive oil. ").repeated(8))}})};
        for (int i = 0; i < extraRows; ++i)
            note.document.blocks.push_back(ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("Bread"))}}));
        QHDialogCenter dialogs;
        ScratchpadNoteCard card(note, &dialogs);
        card.resize(400, card.heightForWidth(400));
        const QList<QStringList> rows = card.previewLines();
        QCOMPARE(rows.size(), 1 + extraRows);
        QCOMPARE(rows.first().size(), limit);
        QVERIFY2(rows.first().last().endsWith(QChar(0x2026)), qPrintable(rows.first().last()));
        for (int i = 1; i < rows.size(); ++i)
            QCOMPARE(rows.at(i), QStringList{QStringLiteral("Bread")});
    }

    void aQuotesBarEndsWithTheQuote()
    {
        ScratchpadNote note;
        note.id = QUuid::createUuid();
        note.title = QStringLiteral("Ideas");
        note.document.blocks = {ScratchpadBlock::quote({{ScratchpadRun(QStringLiteral("Ship small, ship often."))}}),
                                ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("Talk it through with Grace."))}})};
        QHDialogCenter dialogs;
        ScratchpadNoteCard card(note, &dialogs);
        card.resize(600, 140);
        const QImage image = card.grab().toImage();
        const QColor bar = QHColor::neutral300.resolve(AppAppearanceAnchor::appearanceOf(&card));
        const auto at = [&](qreal y) { return image.pixelColor(QPoint(int(17 * image.devicePixelRatio()), int(y * image.devicePixelRatio()))); };
        // Rows start under the 16-point inset, the 21-point title and its 8-point gap; 19.5 each.
        QCOMPARE(at(16 + 29 + 10), bar);
        QVERIFY(at(16 + 29 + 19.5 + 10) != bar);
    }

    // A ticked item is struck through whole, and an underlined stretch in it keeps its own line
    // as well: the underline's row of pixels differs from the same item without it.
    void aTickedItemKeepsItsUnderline()
    {
        const auto underlineRow = [](qint64 marks) {
            ScratchpadNote note;
            note.id = QUuid::createUuid();
            note.title = QStringLiteral("Errands");
            note.document.blocks = {ScratchpadBlock::listItem(ScratchpadListKind::check(true),
                                                              {{ScratchpadRun(QStringLiteral("Call Bob"), marks)}})};
            QHDialogCenter dialogs;
            ScratchpadNoteCard card(note, &dialogs);
            card.resize(600, 140);
            const QImage image = card.grab().toImage();
            // The row starts under the 16-point inset, the 21-point title and its 8-point gap; the
            // underline runs 17 below the row's top.
            const qreal ratio = image.devicePixelRatio();
            return image.copy(QRect(0, int((16 + 29 + 17) * ratio), image.width(), int(std::ceil(ratio))));
        };
        QVERIFY(underlineRow(qint64(ScratchpadMarks::Underline)) != underlineRow(0));
    }

    // The date row in the user's language: the month's short name and a two-digit day in the
    // language's own order and marks, and its clock.
    void cardDateAndTimeFollowTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("US English, afternoon") << QStringLiteral("en_US") << QStringLiteral("Mar 05") << QStringLiteral("2:05pm");
        QTest::newRow("German, 24-hour") << QStringLiteral("de_DE") << QStringLiteral("05. März") << QStringLiteral("14:05");
        QTest::newRow("British English, 24-hour") << QStringLiteral("en_GB") << QStringLiteral("05 Mar") << QStringLiteral("14:05");
    }
    void cardDateAndTimeFollowTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, date);
        QFETCH(QString, time);
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        ScratchpadNote note;
        note.id = QUuid::createUuid();
        note.modifiedAt = scratchpadTime(QDateTime(QDate(2026, 3, 5), QTime(14, 5), Qt::LocalTime));
        QHDialogCenter dialogs;
        const ScratchpadNoteCard card(note, &dialogs);
        const QString shownDate = card.dateText();
        const QString shownTime = card.timeText();
        QLocale::setDefault(previous);
        QCOMPARE(shownDate, date);
        QCOMPARE(shownTime, time);
    }
};

QTEST_MAIN(tst_ScratchpadPage)
#include "tst_ScratchpadPage.moc"
