// The meetings setup card in the main window's sidebar, composed as the application composes
// it: it sits over the bottom of the free slot, opens the Meetings page, and gives way while
// the column is collapsed, a meeting is recorded, or the window is too short for it.

#include "core/AppDefaults.h"
#include "meetings/feature/MeetingsSetupChecklist.h"
#include "shell/MenuBarManager.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/main/settings/SettingsTabs.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/main/shell/SidebarView.h"
#include "ui/meetings/setup/MeetingsExploreCard.h"
#include "ui/meetings/setup/MeetingsSetupCard.h"
#include "ui/meetings/setup/MeetingsSetupStage.h"

#include "ui/meetings/setup/MeetingsSetupChecklistCard.h"

#include <QApplication>
#include <QTest>

using namespace qh;

namespace {

struct Window {
    MeetingsSetupStage stage;
    ManualClock clock;
    MenuBarManager menuBar{stage.defaults(), QStringLiteral("test"), clock};
    SettingsAttentionModel attention;
    std::unique_ptr<MainWindowView> view;
    MeetingsSetupCard *card = nullptr;

    explicit Window(QSize size = {1350, 850})
    {
        MainWindowServices services;
        services.defaults = &stage.defaults();
        services.menuBar = &menuBar;
        services.attention = &attention;
        services.clock = &clock;
        view = std::make_unique<MainWindowView>(services);
        MainWindowView *content = view.get();
        card = new MeetingsSetupCard({stage.setup(), stage.defaults(), clock, *content->overlays()->dialogs(),
                                      content->overlays()->effects(), [] { return false; }});
        QObject::connect(card, &MeetingsSetupCard::openMeetings, content, [content] { content->setSelectedPage(SidebarPage::Meetings); });
        content->sidebar()->setSetupCard(card, MeetingsSetupCard::kBleed);
        view->resize(size);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    SidebarView *sidebar() const { return view->sidebar(); }
    QRect slot() const { return sidebar()->findChild<QWidget *>(QStringLiteral("setupSlot"))->geometry(); }
};

} // namespace

class tst_SidebarSetupCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theCardSitsOverTheSlotsBottomAndOpensMeetings()
    {
        Window w;
        QTRY_VERIFY(w.sidebar()->showsSetupCard());
        QVERIFY(w.card->exploreCard());
        const QRect card = w.card->geometry().marginsRemoved(QMargins(8, 8, 8, 8));
        QCOMPARE(card.bottom(), w.slot().bottom());
        QCOMPARE(card.left(), w.slot().left());
        QCOMPARE(card.width(), w.slot().width());
        QVERIFY(card.height() > 100);
        QTest::mouseClick(w.card->exploreCard()->lookButton(), Qt::LeftButton);
        QCOMPARE(w.view->selectedPage(), SidebarPage::Meetings);
        QTRY_VERIFY(w.card->checklistCard());
        QVERIFY(w.stage.setup().sidebarCardShowing());
        // The checklist is another height: the card still stands on the slot's bottom.
        QTRY_COMPARE(w.card->geometry().marginsRemoved(QMargins(8, 8, 8, 8)).bottom(), w.slot().bottom());
        QCOMPARE(w.card->height(), w.card->cardHeight(w.card->width()));
    }

    void collapsedOrRecordingLeavesNoCard()
    {
        Window w;
        QTRY_VERIFY(w.sidebar()->showsSetupCard());
        w.sidebar()->setCollapsed(true);
        QVERIFY(!w.sidebar()->showsSetupCard());
        w.sidebar()->setCollapsed(false);
        QTRY_VERIFY(w.sidebar()->showsSetupCard());
        w.sidebar()->setMeetingIdle(false);
        QVERIFY(!w.sidebar()->showsSetupCard());
        w.sidebar()->setMeetingIdle(true);
        QVERIFY(w.sidebar()->showsSetupCard());
    }

    void aShortWindowHidesTheCardUntilItFitsAgain()
    {
        Window w;
        QTRY_VERIFY(w.sidebar()->showsSetupCard());
        const int cardHeight = w.card->height() - 2 * MeetingsSetupCard::kBleed;
        const int spare = w.slot().height() - cardHeight;
        // One point too short: gone, its height remembered.
        w.view->resize(w.view->width(), w.view->height() - spare - 1);
        QTRY_VERIFY(!w.sidebar()->showsSetupCard());
        w.view->resize(w.view->width(), w.view->height() + 1);
        QTRY_VERIFY(w.sidebar()->showsSetupCard());
    }

    // The card gives way while the keyboard is on one of its steps (a step's text grows past the
    // slot, the column folds, a recording starts): the keyboard goes on to the next control Tab
    // reaches in the window instead of to a hidden button.
    void aCardThatGoesUnderTheKeyboardHandsItOn_data()
    {
        QTest::addColumn<int>("cause");
        QTest::newRow("the window too short") << 0;
        QTest::newRow("the column collapsed") << 1;
        QTest::newRow("a meeting recorded") << 2;
    }
    void aCardThatGoesUnderTheKeyboardHandsItOn()
    {
        QFETCH(int, cause);
        Window w;
        w.stage.defaults().setValue(MeetingsSetupChecklist::engagedKey, true);
        QTRY_VERIFY(w.sidebar()->showsSetupCard());
        QTRY_VERIFY(w.card->checklistCard());
        w.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.view.get()));
        QWidget *held = nullptr;
        for (auto *control : w.card->checklistCard()->findChildren<QWidget *>()) {
            if (control->isVisible() && (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                held = control;
                break;
            }
        }
        QVERIFY(held);
        // The checklist settles at its own height before the window shrinks to one point short of it.
        QTRY_COMPARE(w.card->height(), w.card->cardHeight(w.card->width()));
        held->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), held);
        if (cause == 0) {
            const int spare = w.slot().height() - (w.card->height() - 2 * MeetingsSetupCard::kBleed);
            w.view->resize(w.view->width(), w.view->height() - spare - 1);
        } else if (cause == 1) {
            w.sidebar()->setCollapsed(true);
        } else {
            w.sidebar()->setMeetingIdle(false);
        }
        QTRY_VERIFY(!w.sidebar()->showsSetupCard());
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY(focus->isVisible());
        QVERIFY(!w.card->isAncestorOf(focus));
        QCOMPARE(focus->window(), w.view->window());
    }

    void theChecklistLeavesTheSetupAsItGoes()
    {
        Window w;
        w.stage.defaults().setValue(MeetingsSetupChecklist::engagedKey, true);
        QTRY_VERIFY(w.sidebar()->showsSetupCard());
        QTRY_VERIFY(w.card->checklistCard());
        QVERIFY(w.stage.setup().sidebarCardShowing());
        w.sidebar()->setCollapsed(true);
        QVERIFY(!w.stage.setup().sidebarCardShowing());
    }
};

QTEST_MAIN(tst_SidebarSetupCard)
#include "tst_SidebarSetupCard.moc"
