// A view's shortcut under a card: while a layer shows its card over the page, the page's keys are
// off (the card's own key of the same sequence runs alone), and they come back when the card
// goes; the owner's own wish survives the cover. The application's commands reach their action
// from every window that joined.
#include "ui/design/controls/QHApplicationCommands.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace qh;

namespace {

const QKeySequence find(Qt::CTRL | Qt::Key_F);

// A window's content: a page with a field, and a layer stacked above it that shows a card.
struct Window {
    QWidget content;
    QWidget *page = new QWidget(&content);
    QLineEdit *pageField = new QLineEdit(page);
    QWidget *layer = new QWidget(&content);
    QLineEdit *cardField = new QLineEdit(layer);

    Window()
    {
        content.resize(400, 300);
        page->setGeometry(content.rect());
        layer->setGeometry(content.rect());
        layer->hide();
        content.show();
        content.activateWindow();
    }
    bool showCard()
    {
        layer->show();
        layer->raise();
        keycover::setCovering(layer, true);
        cardField->setFocus();
        return QTest::qWaitForWindowActive(&content) && cardField->hasFocus();
    }
    void hideCard()
    {
        keycover::setCovering(layer, false);
        layer->hide();
        pageField->setFocus();
    }
    void press(const QKeySequence &key)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &content;
        QTest::keyClick(target, key[0].key(), key[0].keyboardModifiers());
    }
};

} // namespace

class tst_QHShortcut : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The card's Ctrl+F and the page's: with the card up only the card's runs (two would be
    // ambiguous, and Qt runs neither); without it, the page's.
    void theCardsKeyRunsAloneOverThePage()
    {
        Window w;
        auto *pageFind = new QHShortcut(find, w.page);
        auto *cardFind = new QHShortcut(find, w.cardField, Qt::WidgetWithChildrenShortcut);
        QSignalSpy page(pageFind, &QShortcut::activated);
        QSignalSpy card(cardFind, &QShortcut::activated);
        QVERIFY(w.showCard());
        QVERIFY(!pageFind->isEnabled());
        w.press(find);
        QCOMPARE(card.count(), 1);
        QCOMPARE(page.count(), 0);

        w.hideCard();
        QVERIFY(pageFind->isEnabled());
        w.press(find);
        QCOMPARE(page.count(), 1);
        QCOMPARE(card.count(), 1);
    }

    // An owner turning its key off while covered keeps it off after the card; one turning it on
    // while covered gets it only when the card goes.
    void theOwnersWishOutlastsTheCover()
    {
        Window w;
        auto *off = new QHShortcut(find, w.page);
        auto *on = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), w.page);
        on->setWanted(false);
        QVERIFY(w.showCard());
        off->setWanted(false);
        on->setWanted(true);
        QVERIFY(!on->isEnabled());
        w.hideCard();
        QVERIFY(!off->isEnabled());
        QVERIFY(on->isEnabled());
    }

    // Made while covered, moved under a covered view, or covered twice: off until nothing
    // covers it; a layer that goes takes its cover with it.
    void theCoverFollowsTheViews()
    {
        Window w;
        QVERIFY(w.showCard());
        auto *late = new QHShortcut(find, w.pageField);
        QVERIFY(late->isCovered());
        QVERIFY(!late->isEnabled());

        auto *elsewhere = new QWidget;
        auto *moved = new QHShortcut(find, elsewhere);
        QVERIFY(moved->isEnabled());
        elsewhere->setParent(w.page);
        QVERIFY(!moved->isEnabled());

        auto *dialog = new QWidget(&w.content);
        keycover::setCovering(dialog, true);
        w.hideCard();
        QVERIFY(!late->isEnabled());
        delete dialog;
        QVERIFY(late->isEnabled());
        QVERIFY(moved->isEnabled());
    }

    // Only what lies below the layer is covered: the layer's own card and what stands above it keep their keys.
    void aboveTheLayerStaysReachable()
    {
        Window w;
        auto *toast = new QWidget(&w.content);
        auto *cardKey = new QHShortcut(find, w.cardField);
        QVERIFY(w.showCard());
        toast->raise();
        auto *toastKey = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), toast);
        QVERIFY(cardKey->isEnabled());
        QVERIFY(toastKey->isEnabled());
        QVERIFY(keycover::isCovered(w.page));
        QVERIFY(!keycover::isCovered(w.layer));
    }

    // A menu of the window's overlays that catches every click outside it covers the page as a
    // card does: the page's Ctrl+F does not act under it; a popover that lets the page be used
    // (outside interaction) leaves the key on, and so does the menu once it has gone.
    void aMenuThatCatchesClicksCoversThePage()
    {
        Window w;
        QHOverlayHost host(&w.content);
        auto *pageFind = new QHShortcut(find, w.page);
        QSignalSpy page(pageFind, &QShortcut::activated);
        QVERIFY(QTest::qWaitForWindowActive(&w.content));
        w.pageField->setFocus();
        QHPopoverPresentation menu;
        menu.anchor = QRectF(10, 10, 40, 20);
        menu.content = [](QWidget *parent) { return new QLineEdit(parent); };
        host.popovers()->present(menu);
        const QUuid id = host.popovers()->current()->id;
        QVERIFY(!pageFind->isEnabled());
        w.press(find);
        QCOMPARE(page.count(), 0);

        host.popovers()->setAllowsOutsideInteraction(true, id);
        QVERIFY(pageFind->isEnabled());
        host.popovers()->setAllowsOutsideInteraction(false, id);
        QVERIFY(!pageFind->isEnabled());
        host.popovers()->dismiss();
        QVERIFY(pageFind->isEnabled());
        w.pageField->setFocus();
        w.press(find);
        QCOMPARE(page.count(), 1);
    }

    // One action per command for every joined window, whichever joined first: its key runs it from
    // each of them.
    void commandsReachFromEveryJoinedWindow()
    {
        QHApplicationCommands commands;
        QWidget first;
        commands.join(&first);
        auto *quit = new QAction(QStringLiteral("Quit"), &first);
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        commands.add(quit);
        QWidget second;
        commands.join(&second);
        QCOMPARE(quit->shortcutContext(), Qt::ApplicationShortcut);
        QVERIFY(first.actions().contains(quit));
        QVERIFY(second.actions().contains(quit));

        QSignalSpy triggered(quit, &QAction::triggered);
        second.show();
        second.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&second));
        QTest::keyClick(&second, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(triggered.count(), 1);
        // From a window of its own while the first is hidden, too.
        first.hide();
        QTest::keyClick(&second, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(triggered.count(), 2);
    }
};

QTEST_MAIN(tst_QHShortcut)
#include "tst_QHShortcut.moc"
