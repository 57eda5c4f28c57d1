#include "ui/scratchpad/views/StackedMessagePreviewWindow.h"

#include "ScratchpadQuietDesktop.h"
#include "motion/MotionCheck.h"

#include "core/AppDefaults.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

using namespace qh;
using qh::test::QuietDesktop;

namespace {

struct PreviewFixture {
    QuietDesktop desktop;
    QList<QStringList> sent, cancelled;
    StackedMessagePreviewWindow window{desktop, nullptr, [this](QStringList m, dictation::StackedMessagePreview) { sent.append(m); },
                                       [this](QStringList m) { cancelled.append(m); }};

    dictation::StackedMessagePreview preview(QStringList messages, std::optional<QString> app = std::nullopt)
    {
        dictation::StackedMessagePreview p;
        p.id = QUuid::createUuid();
        p.messages = std::move(messages);
        p.appName = std::move(app);
        return p;
    }
};

// The preview's content over two messages; the change brings the pointer onto Send, whose fill
// eases to its hovered shade on the hover's motion.
const QList<motion_check::Row> &sendMotion()
{
    static const QList<motion_check::Row> table{
        {"message preview's Send button", "the pointer enters", QHMotion::ease150(), "the button's fill", QHReducedMotion::Keep, [] {
             auto model = std::make_shared<StackedMessagePreviewModel>(QStringList{QStringLiteral("One"), QStringLiteral("Two")},
                                                                       QStringLiteral("Chat"));
             auto *view = new StackedMessagePreviewView(model.get(), [] {}, [] {});
             motion_check::Scene scene;
             scene.keep = model;
             scene.root = motion_check::window(view, {460, 420});
             QAbstractButton *send = view->sendButton();
             scene.moves = send;
             scene.change = [send] { motion_check::hoverTracker(send)->setHovered(true); };
             return scene;
         }},
    };
    return table;
}

// The preview's content laid out at the window's size, as the window shows it.
void layOutAtContentSize(QWidget &view)
{
    view.resize(StackedMessagePreviewWindow::contentSize);
    view.ensurePolished();
    if (QLayout *layout = view.layout())
        layout->activate();
}

} // namespace

class tst_StackedMessagePreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void motion_data() { motion_check::addRows(sendMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(sendMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void opensAtThePointerInsideTheScreen()
    {
        PreviewFixture f;
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        f.window.pointer = [screen] { return screen.topLeft() + QPoint(20, 30); };
        QVERIFY(f.window.show(f.preview({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QStringLiteral("Chat"))));
        QCOMPARE(f.window.panel()->frame().topLeft(), screen.topLeft() + QPoint(20, 30));
        QCOMPARE(f.window.view()->bubbles().size(), 3);
        QCOMPARE(f.window.view()->sendButton()->text(), QStringLiteral("Send in Chat"));
        // Assistive tools hear the title as the window's heading.
        const auto titles = f.window.view()->findChildren<ScratchpadTextLine *>();
        const auto title = std::find_if(titles.cbegin(), titles.cend(), [](ScratchpadTextLine *t) { return t->text() == QStringLiteral("Message Preview"); });
        QVERIFY(title != titles.cend());
        QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(*title);
        QVERIFY(heading);
        QCOMPARE(heading->role(), QAccessible::Heading);
        QCOMPARE(heading->text(QAccessible::Name), QStringLiteral("Message Preview"));
        // The shortcut hint under Send is no element of its own for a screen reader.
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(f.window.view());
        const int sendBottom = f.window.view()->sendButton()->mapToGlobal(QPoint(0, f.window.view()->sendButton()->height())).y();
        for (int i = 0; i < view->childCount(); ++i) {
            QAccessibleInterface *child = view->child(i);
            if (child->rect().top() >= sendBottom)
                QVERIFY2(child->state().invisible, qPrintable(QString::number(int(child->role()))));
        }
        // Near the bottom-right corner it moves in, keeping its whole size.
        f.window.pointer = [screen] { return screen.bottomRight() - QPoint(10, 10); };
        f.window.show(f.preview({QStringLiteral("a")}));
        QVERIFY(screen.contains(f.window.panel()->frame()));
        QCOMPARE(f.window.panel()->frame().size(), QSize(420, 380));
        QCOMPARE(f.window.view()->sendButton()->text(), QStringLiteral("Send"));
        // The replaced preview was neither sent nor copied.
        QVERIFY(f.sent.isEmpty());
        QVERIFY(f.cancelled.isEmpty());
    }

    // Each new panel goes through the application's desktop hooks: readied before it shows, then
    // brought up, already placed, by them alone; a second preview's panel goes through them again.
    void theDesktopHooksReadyAndBringUpEachPanel()
    {
        PreviewFixture f;
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        f.window.pointer = [screen] { return screen.topLeft() + QPoint(20, 30); };
        QStringList calls;
        QList<QWidget *> panels;
        f.window.configure = [&](QWidget *panel) {
            calls << (panel->isVisible() ? QStringLiteral("configure shown") : QStringLiteral("configure"));
            panels << panel;
        };
        f.window.present = [&](QWidget *panel) {
            calls << (panel->isVisible() ? QStringLiteral("present shown") : QStringLiteral("present"));
            QCOMPARE(panel->geometry().marginsRemoved(ScratchpadPanel::shadowRoom()).topLeft(), screen.topLeft() + QPoint(20, 30));
            panels << panel;
        };
        QVERIFY(f.window.show(f.preview({QStringLiteral("a")})));
        QCOMPARE(calls, (QStringList{QStringLiteral("configure"), QStringLiteral("present")}));
        QCOMPARE(panels, (QList<QWidget *>{f.window.panel(), f.window.panel()}));
        QVERIFY(!f.window.panel()->isVisible()); // shown by the hook, not behind its back

        QVERIFY(f.window.show(f.preview({QStringLiteral("b")})));
        QCOMPARE(calls.size(), 4);
        QCOMPARE(panels.last(), f.window.panel());
    }

    // The panel takes the look chosen when it is made and keeps it: a later change of the choice
    // does not reach it.
    void theLookIsTheChoiceWhenItIsMade()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("test"));
        defaults.setValue(QString::fromLatin1(AppAppearances::settingKey), QStringLiteral("dark"));
        QuietDesktop desktop;
        StackedMessagePreviewWindow window{desktop, &defaults, [](QStringList, dictation::StackedMessagePreview) {}, [](QStringList) {}};
        dictation::StackedMessagePreview p;
        p.id = QUuid::createUuid();
        p.messages = {QStringLiteral("a")};
        QVERIFY(window.show(p));
        auto *anchor = window.panel()->findChild<AppAppearanceAnchor *>();
        QVERIFY(anchor);
        QCOMPARE(anchor->choice(), AppAppearance::dark);
        defaults.setValue(QString::fromLatin1(AppAppearances::settingKey), QStringLiteral("light"));
        QCoreApplication::processEvents();
        QCOMPARE(anchor->choice(), AppAppearance::dark);
    }

    // The panel opens with the keyboard at the end of the first message, so a correction can be
    // typed at once; a Space then is a space in it, not a press of × that copies and closes.
    void opensWithTheKeyboardInTheFirstMessage()
    {
        PreviewFixture f;
        f.window.show(f.preview({QStringLiteral("one"), QStringLiteral("two")}));
        QVERIFY(QTest::qWaitForWindowActive(f.window.panel()));
        QTextEdit *first = f.window.view()->bubbles().first();
        QTRY_COMPARE(QApplication::focusWidget(), first);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" more"));
        QVERIFY(f.window.panel());
        QVERIFY(f.cancelled.isEmpty());
        QCOMPARE(first->toPlainText(), QStringLiteral("one more"));
    }

    // Tab on from the last message rings Send; a click that focuses it does not, and the ring
    // goes with the focus.
    void tabRingsSend()
    {
        PreviewFixture f;
        f.window.show(f.preview({QStringLiteral("one"), QStringLiteral("two")}));
        QVERIFY(QTest::qWaitForWindowActive(f.window.panel()));
        QAbstractButton *send = f.window.view()->sendButton();
        QTextEdit *last = f.window.view()->bubbles().last();
        const QPoint edge(send->width() / 2, 1);
        const auto drawn = [&] { return send->grab().toImage().pixel(edge); };
        send->setFocus(Qt::MouseFocusReason);
        QVERIFY(send->hasFocus());
        const QRgb plain = drawn();
        last->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(last, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), send);
        QVERIFY(drawn() != plain);
        last->setFocus(Qt::OtherFocusReason);
        QCOMPARE(drawn(), plain);
    }

    void sendsTheEditedMessagesTrimmed()
    {
        PreviewFixture f;
        f.window.show(f.preview({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
        QList<QTextEdit *> bubbles = f.window.view()->bubbles();
        bubbles.at(0)->setPlainText(QStringLiteral("  first  \n"));
        bubbles.at(1)->setPlainText(QStringLiteral("   "));
        QTest::keyClick(bubbles.at(2), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!f.window.panel());
        QTRY_COMPARE(f.sent.size(), 1);
        QCOMPARE(f.sent.first(), (QStringList{QStringLiteral("first"), QStringLiteral("three")}));
        QVERIFY(f.cancelled.isEmpty());
    }

    // Each way out of the preview (Escape, ×, the panel's close) leaves the messages on the
    // clipboard as the dictation split them: an edited bubble and an emptied one are not what
    // goes there.
    void closingCopiesTheMessagesAsSplit_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("close button") << QStringLiteral("button");
        QTest::newRow("panel's close") << QStringLiteral("panel");
    }
    void closingCopiesTheMessagesAsSplit()
    {
        QFETCH(QString, way);
        PreviewFixture f;
        const QStringList split{QStringLiteral("one"), QStringLiteral(" two "), QStringLiteral("three")};
        f.window.show(f.preview(split));
        const QList<QTextEdit *> bubbles = f.window.view()->bubbles();
        bubbles.at(0)->setPlainText(QStringLiteral("edited"));
        bubbles.at(2)->clear();
        if (way == u"escape")
            QTest::keyClick(bubbles.at(1), Qt::Key_Escape);
        else if (way == u"button")
            f.window.view()->closeButton()->click();
        else
            f.window.panel()->close();
        QCOMPARE(f.cancelled, QList<QStringList>{split});
        QVERIFY(!f.window.panel());
        QVERIFY(f.sent.isEmpty());
        // Nothing shown: cancel and send do nothing more.
        f.window.cancel();
        f.window.send({QStringLiteral("x")});
        QCOMPARE(f.cancelled.size(), 1);
        QVERIFY(f.sent.isEmpty());
    }

    // Bubble lines are 21 high, a line broken off with Return too, and many messages scroll
    // under the design kit's bar.
    void bubblesKeepTheirLineHeightAndScrollUnderTheKitsBar()
    {
        PreviewFixture f;
        QStringList messages(12, QStringLiteral("a message"));
        messages.first() = QStringLiteral("first line\nsecond line");
        f.window.show(f.preview(messages));
        QVERIFY(QTest::qWaitForWindowExposed(f.window.panel()));
        QTextEdit *bubble = f.window.view()->bubbles().first();
        QTRY_COMPARE(bubble->height(), 42);
        QTextCursor end(bubble->document());
        end.movePosition(QTextCursor::End);
        bubble->setTextCursor(end);
        QTest::keyClick(bubble, Qt::Key_Return);
        QTest::keyClick(bubble, Qt::Key_Return);
        QTest::keyClicks(bubble, QStringLiteral("fourth"));
        QCOMPARE(bubble->document()->blockCount(), 4);
        const auto top = [bubble](int line) {
            return bubble->document()->documentLayout()->blockBoundingRect(bubble->document()->findBlockByNumber(line)).top();
        };
        for (int line = 1; line < 4; ++line)
            QCOMPARE(top(line) - top(line - 1), 21.0);
        QTRY_COMPARE(bubble->height(), 84);
        QVERIFY(f.window.view()->bubbles().at(1)->height() == 21);

        auto *scroll = f.window.view()->findChild<QScrollArea *>();
        QVERIFY(scroll);
        auto *bar = scroll->findChild<QHScrollBar *>();
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
    }

    // The panel is see-through past its rounded card: the header's band follows the card's top
    // corners instead of squaring them off.
    void theHeaderKeepsTheCardsRoundedCorners()
    {
        StackedMessagePreviewModel model({QStringLiteral("One")}, std::nullopt);
        StackedMessagePreviewView view(&model, [] {}, [] {});
        layOutAtContentSize(view);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int right = view.width() - 1;
        const int bottom = view.height() - 1;
        for (const QPoint corner : {QPoint(1, 1), QPoint(right - 1, 1), QPoint(1, bottom - 1), QPoint(right - 1, bottom - 1)})
            QVERIFY2(qAlpha(image.pixel(corner)) == 0, qPrintable(QStringLiteral("painted at (%1, %2)").arg(corner.x()).arg(corner.y())));
        // Past the curve the header's band is there, edge to edge.
        for (const QPoint inside : {QPoint(20, 1), QPoint(1, 20), QPoint(right - 1, 20)})
            QCOMPARE(qAlpha(image.pixel(inside)), 255);
    }

    // The footer: Send full width between 16-point margins, 36 high, then 6 points, then the
    // 14-point shortcut hint, then 12 points to the card's edge.
    void theFooterKeepsSixPointsBetweenSendAndItsHint()
    {
        StackedMessagePreviewModel model({QStringLiteral("One")}, std::nullopt);
        StackedMessagePreviewView view(&model, [] {}, [] {});
        layOutAtContentSize(view);
        const QRect send = view.sendButton()->geometry();
        QCOMPARE(send.height(), 36);
        QCOMPARE(send.left(), 16);
        QCOMPARE(view.width() - (send.right() + 1), 16);
        QCOMPARE(view.height() - (send.bottom() + 1), 6 + 14 + 12);
    }

    void trimmedDropsBlanks()
    {
        QCOMPARE(StackedMessagePreviewWindow::trimmed({QStringLiteral(" a "), QStringLiteral("\n"), QString(), QStringLiteral("b")}),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }
};

QTEST_MAIN(tst_StackedMessagePreview)
#include "tst_StackedMessagePreview.moc"
