/*
 * Checks the floating scratchpad panel from outside: window size and flags, the path of a key
 * press, input focus claims, the self-drawn shadow and resizing by the outline. Many tests build a
 * Panel, a fixture that puts one line edit inside a real panel and records what the panel hands to
 * its owner's callbacks. Keys go to the field first and travel up from there. Sizes come in two
 * kinds, the outline alone and the window with the shadow's room added, and the geometry checks
 * convert between them.
 */
#include "ui/scratchpad/windows/ScratchpadPanel.h"

#include "ScratchpadQuietDesktop.h"

#include "ui/design/controls/QHApplicationCommands.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;
using qh::test::QuietDesktop;
using Action = ScratchpadPanelKeys::EditAction;
using Role = ScratchpadPanel::Role;

Q_DECLARE_METATYPE(qh::ScratchpadPanel::Role)

namespace {

// A panel with a 500 by 420 outline whose owner is a set of recording callbacks. Tests drive the
// field and then read the counters, which start at zero in a new fixture.
struct Panel {
    // Declared before the panel because members are built in order and destroyed in reverse: the
    // panel's constructor is handed the desktop, and the desktop outlives the panel.
    QuietDesktop desktop;
    ScratchpadPanel panel;
    QLineEdit *field = nullptr;
    QList<Action> actions;
    int ownerKeys = 0, cancels = 0, hides = 0;

    explicit Panel(Role role) : panel(role, {500, 420}, desktop)
    {
        auto *layout = new QVBoxLayout(&panel);
        field = new QLineEdit(QStringLiteral("note"), &panel);
        layout->addWidget(field);
        panel.windowKeys = [this](QKeyEvent *e) {
            // The owner's own shortcut: Ctrl+T, a new tab.
            if (e->key() == Qt::Key_T && e->modifiers() == Qt::ControlModifier) {
                ++ownerKeys;
                return true;
            }
            return false;
        };
        // Returning true tells the panel the action was taken, so a test sees which action was
        // chosen without a real edit taking place.
        panel.performEditAction = [this](Action a) {
            actions.append(a);
            return true;
        };
        panel.onCancel = [this] { ++cancels; };
        panel.onHideRequest = [this] { ++hides; };
    }

    // Whether some part of the panel took the key.
    bool send(int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        // A QKeyEvent starts out accepted. With the flag cleared first, a true result comes from a
        // receiver that accepted the key and not from the event's initial state.
        event.setAccepted(false);
        // Sent straight to the field, so no active window is needed. A key the field ignores goes
        // on to its parent, the panel.
        QApplication::sendEvent(field, &event);
        return event.isAccepted();
    }
};

} // namespace

class tst_ScratchpadPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void window()
    {
        Panel p(Role::Note);
        // grownBy() adds left plus right to the width and top plus bottom to the height. The 500
        // by 420 passed in is the outline, and the widget itself is larger by the room; the 300 by
        // 200 minimum is an outline size too.
        const QMargins room = ScratchpadPanel::shadowRoom();
        QCOMPARE(p.panel.frame().size(), QSize(500, 420));
        QCOMPARE(p.panel.size(), QSize(500, 420).grownBy(room));
        QCOMPARE(p.panel.minimumSize(), QSize(300, 200).grownBy(room));
        QVERIFY(p.panel.windowFlags() & Qt::Tool);
        QVERIFY(p.panel.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(p.panel.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(p.panel.accessibleName(), QStringLiteral("Scratchpad"));
        Panel preview(Role::MessagePreview);
        QVERIFY(!(preview.panel.windowFlags() & Qt::WindowStaysOnTopHint));
    }

    // A taken key with action -1 was used by another stage or swallowed. Ctrl+K shows the
    // difference between the roles: a note takes it and sends no action, while a preview lets it
    // through untaken.
    void keyChain_data()
    {
        QTest::addColumn<Role>("role");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("action"); // -1: no edit action sent
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
        QTest::newRow("owner's shortcut") << Role::Note << int(Qt::Key_T) << ctrl << true << -1;
        QTest::newRow("ctrl q reaches the application") << Role::Note << int(Qt::Key_Q) << ctrl << false << -1;
        QTest::newRow("ctrl comma reaches the application") << Role::Note << int(Qt::Key_Comma) << ctrl << false << -1;
        QTest::newRow("ctrl k goes nowhere") << Role::Note << int(Qt::Key_K) << ctrl << true << -1;
        QTest::newRow("ctrl shift v goes nowhere") << Role::Note << int(Qt::Key_V) << (ctrl | shift) << true << -1;
        QTest::newRow("ctrl alt shift v pastes as plain text") << Role::Note << int(Qt::Key_V) << (ctrl | alt | shift) << true
                                                               << int(Action::PasteAsPlainText);
        QTest::newRow("ctrl f finds") << Role::Note << int(Qt::Key_F) << ctrl << true << int(Action::Find);
        // The line edit handles Ctrl+A itself, before the panel can turn it into a SelectAll
        // action. That is why the action is -1 although the edit table maps this chord.
        QTest::newRow("the view's own ctrl a") << Role::Note << int(Qt::Key_A) << ctrl << true << -1;
        QTest::newRow("ctrl k in a message preview") << Role::MessagePreview << int(Qt::Key_K) << ctrl << false << -1;
    }
    void keyChain()
    {
        QFETCH(Role, role);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, taken);
        QFETCH(int, action);
        Panel p(role);
        p.panel.show();
        p.field->setFocus();
        QCOMPARE(p.send(key, Qt::KeyboardModifiers(modifiers)), taken);
        QCOMPARE(p.actions.size(), action < 0 ? 0 : 1);
        if (action >= 0)
            QCOMPARE(int(p.actions[0]), action);
        QCOMPARE(p.ownerKeys, key == Qt::Key_T ? 1 : 0);
        // The recorded edit actions end in the callback, so no row may change the field's text as
        // a side effect.
        QCOMPARE(p.field->text(), QStringLiteral("note"));
    }

    // The edit table's commands reach the note's own editor by name when no stand-in takes them:
    // Ctrl+Alt+Shift+V pastes the clipboard's words without their formatting.
    void pasteAsPlainTextReachesTheNotesEditor()
    {
        QuietDesktop desktop;
        ScratchpadPanel panel(Role::Note, {500, 420}, desktop);
        auto *layout = new QVBoxLayout(&panel);
        auto *editor = new ScratchpadTextView(&panel);
        layout->addWidget(editor);
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        editor->setFocus();
        auto *mime = new QMimeData;
        mime->setHtml(QStringLiteral("<b>bold</b> words"));
        mime->setText(QStringLiteral("bold words"));
        // The clipboard takes ownership of the mime data, so it is not deleted here. It offers
        // HTML and plain text with the same words, so a formatted paste would give equal text.
        QGuiApplication::clipboard()->setMimeData(mime);
        // With Control held the desktop's key text is the control character, as X11 gives it.
        QKeyEvent chord(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, QString(QChar(0x16)));
        QApplication::sendEvent(editor, &chord);
        QCOMPARE(editor->toPlainText(), QStringLiteral("bold words"));
        // The words alone can't tell the two kinds of paste apart. A cursor at position 2 reports
        // the format of the character before it, the o of bold, where a formatted paste would
        // leave a mark.
        QTextCursor at(editor->document());
        at.setPosition(2);
        QVERIFY(!at.charFormat().hasProperty(ScratchpadFormat::Marks));
    }

    // A stock text field, as a message preview's bubble is, takes the same chord as a plain paste.
    void pasteAsPlainTextReachesAStockTextField()
    {
        QuietDesktop desktop;
        ScratchpadPanel panel(Role::MessagePreview, {500, 420}, desktop);
        auto *layout = new QVBoxLayout(&panel);
        auto *bubble = new QTextEdit(&panel);
        layout->addWidget(bubble);
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        bubble->setFocus();
        auto *mime = new QMimeData;
        mime->setHtml(QStringLiteral("<b>bold</b> words"));
        mime->setText(QStringLiteral("bold words"));
        QGuiApplication::clipboard()->setMimeData(mime);
        QKeyEvent chord(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, QString(QChar(0x16)));
        QApplication::sendEvent(bubble, &chord);
        QCOMPARE(bubble->toPlainText(), QStringLiteral("bold words"));
        // A stock field keeps bold as a font weight and not as the scratchpad's own property, so
        // the weight shows whether the HTML was used.
        QTextCursor at(bubble->document());
        at.setPosition(2);
        QVERIFY(at.charFormat().fontWeight() != QFont::Bold);
    }

    // Ctrl+Q and Ctrl+, that the panel lets through run the application's own commands, as from
    // the main window, in either kind of panel, with the main window hidden or gone.
    void theApplicationsCommandsRunFromThePanel_data()
    {
        QTest::addColumn<Role>("role");
        QTest::addColumn<int>("key");
        QTest::newRow("quit from a note") << Role::Note << int(Qt::Key_Q);
        QTest::newRow("settings from a note") << Role::Note << int(Qt::Key_Comma);
        QTest::newRow("quit from a message preview") << Role::MessagePreview << int(Qt::Key_Q);
    }
    void theApplicationsCommandsRunFromThePanel()
    {
        QFETCH(Role, role);
        QFETCH(int, key);
        // Static because the registry they join is shared by the whole process while this function
        // runs once per row. One pair is registered on the first row and reused, so the test adds
        // no second command with the same shortcut.
        static QAction *quit = nullptr;
        static QAction *settings = nullptr;
        static QObject owner;
        if (!quit) {
            quit = new QAction(QStringLiteral("Quit"), &owner);
            quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
            settings = new QAction(QStringLiteral("Settings"), &owner);
            settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
            QHApplicationCommands::shared().add(quit);
            QHApplicationCommands::shared().add(settings);
        }
        QSignalSpy quits(quit, &QAction::triggered);
        QSignalSpy opened(settings, &QAction::triggered);
        Panel p(role);
        p.panel.show();
        p.panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.panel));
        p.field->setFocus();
        // keyClick() offers the key to Qt's shortcut handling before the widget, as a real key
        // press is; the fixture's send() skips that step and could not trigger the actions this
        // way.
        QTest::keyClick(p.field, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(quits.count(), key == Qt::Key_Q ? 1 : 0);
        QCOMPARE(opened.count(), key == Qt::Key_Comma ? 1 : 0);
        QCOMPARE(p.field->text(), QStringLiteral("note"));
    }

    // Escape reaches the owner as a cancel. close() becomes a hide request and the panel stays on
    // screen, so hiding is left to the owner's callback, which here only counts.
    void escapeCancelsAndCloseOnlyAsksToHide()
    {
        Panel p(Role::Note);
        p.panel.show();
        p.field->setFocus();
        QVERIFY(p.send(Qt::Key_Escape, Qt::NoModifier));
        QCOMPARE(p.cancels, 1);
        p.panel.close();
        QCOMPARE(p.hides, 1);
        QVERIFY(p.panel.isVisible());
    }

    // A claim needs both a note and an active window. The same click is tried three times: in a
    // hidden note and in an active preview it claims nothing, in an active note it does.
    void clickClaimsOnlyInTheActivePanel()
    {
        Panel p(Role::Note);
        QTest::mouseClick(p.field, Qt::LeftButton); // hidden: no claim
        QVERIFY(!p.panel.inputFocus().claimed());
        p.panel.show();
        p.panel.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(p.panel.isActiveWindow(), 10000);
        QTest::mouseClick(p.field, Qt::LeftButton);
        QVERIFY(p.panel.inputFocus().claimed());

        Panel preview(Role::MessagePreview);
        preview.panel.show();
        preview.panel.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(preview.panel.isActiveWindow(), 10000);
        QTest::mouseClick(preview.field, Qt::LeftButton);
        QVERIFY(!preview.panel.inputFocus().claimed());
    }

    // Window managers give a see-through frameless window no shadow: the panel draws its own in
    // a room around its outline, which the content leaves clear and placement does not count.
    void theShadowIsDrawnAroundTheOutline()
    {
        const QMargins room = ScratchpadPanel::shadowRoom();
        // The light shadow falls lower than it rises; the dark one must fit the same room.
        QVERIFY(room.left() > 0 && room.right() > 0 && room.top() > 0);
        QVERIFY(room.bottom() > room.top());
        for (const Role role : {Role::Note, Role::MessagePreview}) {
            Panel p(role);
            // A layout has margins by default, which would set the field in from contentsRect().
            // Activating it by hand places the field now, as the panel is not shown here.
            p.panel.layout()->setContentsMargins(0, 0, 0, 0);
            p.panel.layout()->activate();
            QCOMPARE(p.field->x(), p.panel.contentsRect().x());
            QCOMPARE(p.field->width(), p.panel.contentsRect().width());
            QCOMPARE(p.panel.contentsRect(), QRect(QPoint(room.left(), room.top()), QSize(500, 420)));
            p.panel.setFrame(QRect(100, 80, 600, 450));
            QCOMPARE(p.panel.geometry(), QRect(100, 80, 600, 450).marginsAdded(room));
            QCOMPARE(p.panel.frame(), QRect(100, 80, 600, 450));
            p.panel.setMinimumFrameSize({420, 380});
            QCOMPARE(p.panel.minimumSize(), QSize(420, 380).grownBy(room));

            // Only the panel's own painting, without the content over it.
            p.field->hide();
            QImage image(p.panel.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            p.panel.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            const QRect outline = p.panel.contentsRect();
            const QPoint below(outline.center().x(), outline.bottom() + room.bottom() / 3);
            QVERIFY2(qAlpha(image.pixel(below)) > 0, "a shadow under the outline");
            QVERIFY2(qAlpha(image.pixel(outline.left() - 2, outline.center().y())) > 0, "a shadow beside it");
            // Two opposite corners of the window must be fully clear: the shadow has to fade out
            // within its room, since the window's edge would cut off the rest.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
        }
    }

    // The frameless panel has no frame of the window manager's to drag: its outline does it,
    // over the content the owner adds after the panel is made.
    void theOutlineResizes_data()
    {
        // Points are in outline coordinates, 0 to 499 across and 0 to 419 down. The grips are
        // thin: x = 2 is on the left one and x = 5 is already content. A corner carries two edges,
        // and opposite corners share a diagonal cursor.
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("edges"); // 0: the content
        QTest::addColumn<int>("cursor");
        const int l = Qt::LeftEdge, r = Qt::RightEdge, t = Qt::TopEdge, b = Qt::BottomEdge;
        QTest::newRow("left") << QPoint(2, 200) << l << int(Qt::SizeHorCursor);
        QTest::newRow("right") << QPoint(497, 200) << r << int(Qt::SizeHorCursor);
        QTest::newRow("top") << QPoint(250, 1) << t << int(Qt::SizeVerCursor);
        QTest::newRow("bottom") << QPoint(250, 418) << b << int(Qt::SizeVerCursor);
        QTest::newRow("top left") << QPoint(1, 1) << (l | t) << int(Qt::SizeFDiagCursor);
        QTest::newRow("top right") << QPoint(498, 2) << (r | t) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom left") << QPoint(2, 417) << (l | b) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom right") << QPoint(499, 419) << (r | b) << int(Qt::SizeFDiagCursor);
        QTest::newRow("just inside") << QPoint(5, 200) << 0 << 0;
        QTest::newRow("middle") << QPoint(250, 210) << 0 << 0;
    }

    void theOutlineResizes()
    {
        QFETCH(QPoint, at);
        QFETCH(int, edges);
        QFETCH(int, cursor);
        Panel p(Role::Note);
        // The points are the outline's, which stands inside the shadow's room.
        at += QPoint(ScratchpadPanel::shadowRoom().left(), ScratchpadPanel::shadowRoom().top());
        p.panel.layout()->setContentsMargins(0, 0, 0, 0);
        p.panel.layout()->activate();
        // Delivers events still posted from adding the field, so that childAt() sees the settled
        // stacking of grips and content.
        QCoreApplication::processEvents();
        QWidget *under = p.panel.childAt(at);
        QVERIFY(under);
        if (!edges) {
            QCOMPARE(under, p.field);
            return;
        }
        QCOMPARE(under->objectName(), QStringLiteral("resizeGrip"));
        QCOMPARE(int(under->cursor().shape()), cursor);
        // Decoration to a screen reader.
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(under);
        QVERIFY(reader);
        QVERIFY(reader->state().invisible);

        // Without the window manager's resize (the panel is not shown), the panel follows the
        // pointer itself.
        const QRect before = p.panel.geometry();
        const QPoint from = under->mapToGlobal(QPoint(1, 1));
        const QPoint by(30, 40);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(under, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1) + by, QPointF(from + by), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(under, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1) + by, QPointF(from + by), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(under, &release);
        // The window's geometry goes in with the window's own minimum, so both include the
        // shadow's room. Dragging the left edge by 30 takes the outline from 500 to 470 wide,
        // still above 300, so the minimum does not hide the move. The last check makes sure that
        // something changed.
        QCOMPARE(p.panel.geometry(), ScratchpadPanel::resizedFrame(before, Qt::Edges(edges), by, p.panel.minimumSize()));
        QVERIFY(p.panel.geometry() != before);
    }

    // The start has its right edge at 600 and its bottom at 520. Pushing the left edge in by 400
    // would leave a width of 100; it is held at 300, and x becomes 600 - 300 = 300 so the right
    // edge stays. The top does the same: a height of 20 becomes 200, and y is 520 - 200 = 320.
    void aResizeKeepsTheOppositeEdgesAndTheMinimum_data()
    {
        QTest::addColumn<int>("edges");
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<QRect>("frame");
        QTest::newRow("right wider") << int(Qt::RightEdge) << QPoint(50, 9) << QRect(100, 100, 550, 420);
        QTest::newRow("left wider") << int(Qt::LeftEdge) << QPoint(-50, 0) << QRect(50, 100, 550, 420);
        QTest::newRow("top shorter") << int(Qt::TopEdge) << QPoint(0, 20) << QRect(100, 120, 500, 400);
        QTest::newRow("bottom left corner") << int(Qt::BottomEdge | Qt::LeftEdge) << QPoint(10, 10) << QRect(110, 100, 490, 430);
        QTest::newRow("right below the minimum") << int(Qt::RightEdge) << QPoint(-400, 0) << QRect(100, 100, 300, 420);
        QTest::newRow("left past the minimum") << int(Qt::LeftEdge) << QPoint(400, 0) << QRect(300, 100, 300, 420);
        QTest::newRow("top past the minimum") << int(Qt::TopEdge) << QPoint(0, 400) << QRect(100, 320, 500, 200);
    }

    void aResizeKeepsTheOppositeEdgesAndTheMinimum()
    {
        QFETCH(int, edges);
        QFETCH(QPoint, by);
        QFETCH(QRect, frame);
        QCOMPARE(ScratchpadPanel::resizedFrame(QRect(100, 100, 500, 420), Qt::Edges(edges), by, ScratchpadPanel::minimumPanelSize), frame);
    }
};

QTEST_MAIN(tst_ScratchpadPanel)
#include "tst_ScratchpadPanel.moc"
