/*
 * Exercises a multi-line question field at three levels: its static rules through tables of inputs
 * and results, the live widget through key and mouse events sent to it or its editor, and its look
 * through grabbed images and animations on a manual clock. The helpers at the top build a shown
 * field in a starting state and hand back the change to run; motion() checks one such scene per
 * row. Tests that need focus, hover or a settled layout show a window first, wait for it, and then
 * poll, because Qt delivers those changes through events. No state is shared between the tests,
 * apart from the motion table, which is built once.
 */
#include "ui/meetings/ask/AskInputField.h"

#include "core/Clock.h"
#include "motion/MotionCheck.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHIconButton.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTextLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtTest>

using namespace qh;
using Field = AskInputField;
using Outcome = AskInputField::KeyOutcome;

// These types travel through addColumn and QFETCH, which keep values by meta-type. The macro has
// to stand at global scope, hence the full names and the place before the anonymous namespace.
Q_DECLARE_METATYPE(qh::AskInputField::KeyOutcome)
Q_DECLARE_METATYPE(std::optional<qh::AskInputField::Ranges>)
Q_DECLARE_METATYPE(qh::AskInputField::Controls)
Q_DECLARE_METATYPE(qh::AskInputField::Style)

namespace {

// A field at rest on a manual clock, shown; `before` puts it where the change starts from.
motion_check::Scene fieldScene(Field::Style style, const std::function<void(AskInputField &)> &before,
                               const std::function<void(AskInputField &)> &change)
{
    // Shared, because the scene must keep the clock alive after this function returns: the field
    // goes on reading it.
    auto clock = std::make_shared<ManualClock>();
    auto *field = new AskInputField(QStringLiteral("Ask"), style, nullptr, *clock);
    field->setMinimumWidth(400);
    motion_check::Scene scene;
    scene.keep = clock;
    // From here the field belongs to the window. If there is no window, the scene goes back with
    // an empty root, which callers must check.
    scene.root = motion_check::window(field, {460, 120});
    if (!scene.root)
        return scene;
    // Qt gives keyboard focus only within the active window, so without this a change that sets
    // the focus would show nothing.
    scene.root->activateWindow();
    // An empty scene reports the failure; the window and field built so far go with the local one.
    if (!QTest::qWaitForWindowActive(scene.root.get()))
        return {};
    // The starting state is applied now, while the change is only stored for the checker to run
    // later. The stored closure holds a plain pointer to the field, so it may run only while the
    // scene's window lives.
    before(*field);
    scene.moves = field;
    scene.change = [field, change] { change(*field); };
    return scene;
}

// Where the editor's insertion point stands in an empty field: it shows and goes with the focus
// at once, as a caret does.
QRect caretArea(Field::Style style)
{
    // A whole scene is built just to measure it, and it is gone on return; only the plain
    // rectangle, in the field's coordinates, leaves.
    const motion_check::Scene scene = fieldScene(style, [](AskInputField &) {}, [](AskInputField &) {});
    auto *field = scene.root ? scene.root->findChild<AskInputField *>() : nullptr;
    // Covers a scene without a window; the empty rectangle then marks no area.
    if (!field)
        return {};
    QTextEdit *editor = field->editor();
    // cursorRect() counts from the editor's viewport, so it is moved by the viewport's place
    // within the field.
    const QRect caret = editor->cursorRect().translated(editor->viewport()->mapTo(field, QPoint()));
    // Two pixels more on each side: a caret of 1 by 22 gives an area of 5 by 26.
    return caret.adjusted(-2, -2, 2, 2);
}

// The table is a static inside a function because building it creates widgets, which need the
// application object; at namespace scope it would be built before main(). Later calls return the
// same list, so a row number from motion_data() means the same row in motion().
const QList<motion_check::Row> &fieldMotion()
{
    using motion_check::Row;
    const auto rest = [](AskInputField &) {};
    // Captures by value, because the returned closure is run long after this call has ended.
    const auto focus = [](bool on) { return [on](AskInputField &field) { field.setFocused(on); }; };
    const auto hover = [](bool on) { return [on](AskInputField &field) { motion_check::hoverTracker(&field)->setHovered(on); }; };
    // Gives back a factory, not a scene: the window is made when a row is run, so rows do not
    // share a field or keep windows open. The caret areas, in contrast, are measured while the
    // table is built.
    const auto scene = [](Field::Style style, std::function<void(AskInputField &)> before, std::function<void(AskInputField &)> change) {
        return [=] { return fieldScene(style, before, change); };
    };
    // Taken from the field's own rule, so the table checks that the drawing follows it; the
    // durations themselves are pinned in focusCrossFades_data().
    const QHAnimation standard = Field::focusAnimation(Field::Style::standard);
    const QHAnimation page = Field::focusAnimation(Field::Style::page);
    // Rows that change the focus also name the caret's area, since the caret appears and goes in
    // one step while the border and halo fade. Hovering leaves the caret alone, so those rows name
    // none.
    static const QList<Row> table{
        {"ask field", "it takes the focus", standard, "the halo and the border's colour", QHReducedMotion::Keep,
         scene(Field::Style::standard, rest, focus(true)), std::nullopt, {caretArea(Field::Style::standard)}},
        {"ask field", "it loses the focus", standard, "the halo and the border's colour", QHReducedMotion::Keep,
         scene(Field::Style::standard, focus(true), focus(false)), std::nullopt, {caretArea(Field::Style::standard)}},
        {"ask field, page look", "it takes the focus", page, "the halo and the border's colour", QHReducedMotion::Keep,
         scene(Field::Style::page, rest, focus(true)), std::nullopt, {caretArea(Field::Style::page)}},
        {"ask field", "the pointer enters", standard, "the border's colour", QHReducedMotion::Keep,
         scene(Field::Style::standard, rest, hover(true))},
        {"ask field", "the pointer leaves", standard, "the border's colour", QHReducedMotion::Keep,
         scene(Field::Style::standard, hover(true), hover(false))},
        {"ask field, page look", "the pointer enters", page, "the border's colour", QHReducedMotion::Keep,
         scene(Field::Style::page, rest, hover(true))},
    };
    return table;
}

} // namespace

// Has no members and no init(): each test builds the fields it needs, so tests can be run alone or
// in another order.
class tst_AskInputField : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix an order of precedence: the owner first for the keys it is offered, then the
    // field's own meaning for Return and Escape, and the platform for the rest.
    void keyRouting_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("ownerHandles");
        QTest::addColumn<bool>("hasExit");
        QTest::addColumn<Outcome>("outcome");
        // Spelled with the column's exact type, as is each wrapped modifier below: a data column
        // accepts no other type, not even the plain enum.
        const auto none = Qt::KeyboardModifiers();
        QTest::newRow("return submits") << int(Qt::Key_Return) << none << false << false << Outcome::submit;
        QTest::newRow("keypad enter submits") << int(Qt::Key_Enter) << none << false << false << Outcome::submit;
        QTest::newRow("shift-return breaks the line") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false
                                                      << false << Outcome::lineBreak;
        // Shift only has to be among the modifiers; a comparison for equality would turn
        // Shift+Control+Return into something else.
        QTest::newRow("shift with other modifiers still breaks")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier) << false << false
            << Outcome::lineBreak;
        QTest::newRow("owner takes return: nothing else") << int(Qt::Key_Return) << none << true << false << Outcome::handledByOwner;
        QTest::newRow("owner takes shift-return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true << false
                                                  << Outcome::handledByOwner;
        QTest::newRow("escape without exit gives up focus") << int(Qt::Key_Escape) << none << false << false << Outcome::loseFocus;
        // With an exit to run, the focus is left alone; escapeRunsExitOnly() checks the same
        // choice on the live field.
        QTest::newRow("escape with exit runs only exit") << int(Qt::Key_Escape) << none << false << true << Outcome::exit;
        QTest::newRow("arrows go to the text field") << int(Qt::Key_Up) << none << false << false << Outcome::platform;
        QTest::newRow("owner sees arrows first") << int(Qt::Key_Down) << none << true << false << Outcome::handledByOwner;
        QTest::newRow("owner sees tab first") << int(Qt::Key_Tab) << none << true << false << Outcome::handledByOwner;
        QTest::newRow("owner sees backspace first") << int(Qt::Key_Backspace) << none << true << false << Outcome::handledByOwner;
        // The owner would take the key if asked, yet the result is platform: ordinary typing
        // passes it by.
        QTest::newRow("letters never reach the owner") << int(Qt::Key_A) << none << true << false << Outcome::platform;
    }
    void keyRouting()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, ownerHandles);
        QFETCH(bool, hasExit);
        QFETCH(Outcome, outcome);
        QCOMPARE(Field::routeKey(key, modifiers, ownerHandles, hasExit), outcome);
    }

    // A range is a start and a length, counted in UTF-16 units. The chosen range is replaced by
    // one line break and the caret lands just behind it, at start + 1.
    void lineBreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Field::Ranges>>("selection");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        const QString emoji = QStringLiteral("hi 😀 there"); // the emoji is two UTF-16 units
        // "ask about " is 10 units long, so {10, 4} covers "week"; the break goes to index 10 and
        // the caret to 11.
        QTest::newRow("selected word replaced") << QStringLiteral("ask about week")
                                                << std::optional<Field::Ranges>(Field::Ranges{{10, 4}})
                                                << QStringLiteral("ask about \n") << 11;
        QTest::newRow("insertion point") << QStringLiteral("ab") << std::optional<Field::Ranges>(Field::Ranges{{1, 0}})
                                         << QStringLiteral("a\nb") << 2;
        // Not knowing the selection and knowing an empty set come to the same: the break goes at
        // the end, here index 2, with the caret at 3.
        QTest::newRow("no selection known: appended") << QStringLiteral("ab") << std::optional<Field::Ranges>()
                                                      << QStringLiteral("ab\n") << 3;
        QTest::newRow("empty set: appended") << QStringLiteral("ab") << std::optional<Field::Ranges>(Field::Ranges{})
                                             << QStringLiteral("ab\n") << 3;
        // First means first in the list, not first in the text: {4, 1} replaces the "e", and "ab"
        // under {0, 2} stays.
        QTest::newRow("several ranges: the first") << QStringLiteral("abcdef")
                                                   << std::optional<Field::Ranges>(Field::Ranges{{4, 1}, {0, 2}})
                                                   << QStringLiteral("abcd\nf") << 5;
        // "hi " takes 3 units and the emoji 2, so position 5 is right behind it. Counting visible
        // characters would give 4 and split the pair.
        QTest::newRow("emoji before the caret") << emoji << std::optional<Field::Ranges>(Field::Ranges{{5, 0}})
                                                << QStringLiteral("hi 😀\n there") << 6;
    }
    void lineBreak()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<Field::Ranges>, selection);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        const Field::Edit edit = Field::insertLineBreak(text, selection);
        QCOMPARE(edit.text, expected);
        QCOMPARE(edit.caret, caret);
        // Holds for any row, since a break has just been inserted before the caret; it also means
        // the caret is at least 1 here.
        QCOMPARE(edit.text.at(edit.caret - 1), QChar(u'\n'));
    }

    // Being disabled outranks answering, and answering outranks sending. The looks differ only for
    // text that may not be sent: standard keeps a disabled send button, page shows no button.
    void controls_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("answering");
        QTest::addColumn<Field::Style>("style");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("canSubmitEmpty");
        QTest::addColumn<Field::Controls>("controls");
        QTest::addColumn<bool>("sendEnabled");
        const QString blank = QStringLiteral("  \n ");
        QTest::newRow("blank, standard: send shown but disabled")
            << true << false << Field::Style::standard << blank << false << Field::Controls::send << false;
        QTest::newRow("blank, page: nothing at all") << true << false << Field::Style::page << blank << false << Field::Controls::none << false;
        QTest::newRow("blank allowed, standard") << true << false << Field::Style::standard << blank << true << Field::Controls::send << true;
        QTest::newRow("blank allowed, page") << true << false << Field::Style::page << blank << true << Field::Controls::send << true;
        // sendEnabled is read only in rows that expect the send button, so its value here and in
        // the next row has no effect.
        QTest::newRow("answering: stop") << true << true << Field::Style::page << QStringLiteral("q") << false << Field::Controls::stop << true;
        QTest::newRow("disabled wins over answering")
            << false << true << Field::Style::standard << QStringLiteral("q") << false << Field::Controls::none << true;
    }
    void controls()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, answering);
        QFETCH(Field::Style, style);
        QFETCH(QString, text);
        QFETCH(bool, canSubmitEmpty);
        QFETCH(Field::Controls, controls);
        QFETCH(bool, sendEnabled);
        // The field is not shown, so the checks below use isVisibleTo(): it tells whether a button
        // would show if the field did, where isVisible() would be false throughout.
        AskInputField field(QStringLiteral("Ask"), style);
        field.setText(text);
        field.setInputEnabled(enabled);
        field.setAnswering(answering);
        field.setCanSubmitEmpty(canSubmitEmpty);
        QCOMPARE(field.controls(), controls);
        QCOMPARE(field.sendButton()->isVisibleTo(&field), controls == Field::Controls::send);
        QCOMPARE(field.stopButton()->isVisibleTo(&field), controls == Field::Controls::stop);
        if (controls == Field::Controls::send)
            QCOMPARE(field.sendButton()->isEnabled(), sendEnabled);
    }

    // The send arrow is drawn at its look's size with a 2.5 stroke, heavier than the 2 the
    // icons around it take; a reference button drawn so must match it pixel for pixel.
    void sendArrowHasItsOwnStroke_data()
    {
        QTest::addColumn<Field::Style>("style");
        QTest::addColumn<double>("size");
        QTest::newRow("standard") << Field::Style::standard << 14.0;
        QTest::newRow("page") << Field::Style::page << 16.0;
    }
    void sendArrowHasItsOwnStroke()
    {
        QFETCH(Field::Style, style);
        QFETCH(double, size);
        QWidget window;
        auto *field = new AskInputField(QStringLiteral("Ask"), style, &window);
        field->setGeometry(0, 0, 400, 60);
        // Needed for both looks: with blank text the page look hides the button and the standard
        // one disables it, and neither could match the reference.
        field->setText(QStringLiteral("When is the launch?"));
        QHIconButton reference(QHIconName::arrowUp, QStringLiteral("Ask"),
                               QHIconButtonStyle{QHIconButtonStyle::Variant::primary, QHIconButtonStyle::Size::sm}, &window);
        // Size and stroke are set on the reference alone; the field has to arrive at the same two
        // values by itself.
        reference.setIconSizeOverride(size);
        env::set(&reference, qhIconStroke, 2.5);
        QHIconButton *send = field->sendButton();
        // Checked before the images, so that a hidden or disabled button fails here with a clear
        // cause and not as a pixel difference.
        QVERIFY(send->isVisibleTo(field) && send->isEnabled());
        // Placed below the 60 high field and given the send button's size, because images of
        // different sizes cannot be equal.
        reference.setGeometry(QRect(QPoint(0, 80), send->size()));
        QCOMPARE(send->grab().toImage(), reference.grab().toImage());
    }

    // The compact looks' stop button is the kit's primary icon button: pressed, it lights as the
    // send button beside it does, its stop square drawn over the lit fill.
    void standardStopLightsAsTheKitsButtonsDo()
    {
        QWidget window;
        env::set(&window, qhStaticRendering, true); // the lit look at once
        auto *field = new AskInputField(QStringLiteral("Ask"), Field::Style::standard, &window);
        field->setGeometry(0, 0, 400, 60);
        field->setText(QStringLiteral("When is the launch?"));
        QHIconButton reference(QHIconName::arrowUp, QStringLiteral("Ask"),
                               QHIconButtonStyle{QHIconButtonStyle::Variant::primary, QHIconButtonStyle::Size::sm}, &window);
        QAbstractButton *send = field->sendButton();
        // The send button is measured before answering begins, while it is still the one laid out;
        // the stop button then has to match that size.
        reference.setGeometry(QRect(QPoint(0, 80), send->size()));
        field->setAnswering(true);
        QAbstractButton *stop = field->stopButton();
        QVERIFY(stop->isVisibleTo(field));
        QCOMPARE(stop->size(), send->size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage rest = stop->grab().toImage();
        // Pressed without a release, so both buttons are still held down when they are grabbed.
        QTest::mousePress(stop, Qt::LeftButton, {}, stop->rect().center());
        QTest::mousePress(&reference, Qt::LeftButton, {}, reference.rect().center());
        const QImage lit = stop->grab().toImage();
        // Off the square, between it and the edge: the fill alone.
        const QPoint fill(stop->width() / 2, stop->height() / 2 - 6);
        // Guards the comparison below, which would also pass if neither button had changed when
        // pressed.
        QVERIFY(lit.pixelColor(fill) != rest.pixelColor(fill));
        // One pixel is compared and not the whole image, since one button carries a square and the
        // other an arrow.
        QCOMPARE(lit.pixelColor(fill), reference.grab().toImage().pixelColor(fill));
    }

    // The keys through the real editor: Shift+Return edits, Return only submits, and an owner
    // that takes Return stops both.
    void keysThroughTheEditor()
    {
        // No window is shown: QTest hands key events straight to the editor, so neither focus nor
        // an active window is needed.
        AskInputField field(QStringLiteral("Ask"), Field::Style::standard);
        field.resize(400, 60);
        QSignalSpy submitted(&field, &AskInputField::submitted);
        field.setText(QStringLiteral("one"));
        // setText() leaves the caret at the end, so the break follows "one" and the typing goes on
        // behind it.
        QTest::keyClick(field.editor(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(field.editor(), QStringLiteral("two"));
        QCOMPARE(field.text(), QStringLiteral("one\ntwo"));
        QCOMPARE(submitted.count(), 0);
        QTest::keyClick(field.editor(), Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
        // Submitting only emits the signal. The text stays, and clearing it is up to whoever
        // listens.
        QCOMPARE(field.text(), QStringLiteral("one\ntwo"));

        // Looks at the key and not at the modifiers, so it takes Shift+Return as well: the count
        // stays at 1 and no break is added.
        field.onKey = [](QKeyEvent *e) { return e->key() == Qt::Key_Return; };
        QTest::keyClick(field.editor(), Qt::Key_Return);
        QTest::keyClick(field.editor(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(field.text(), QStringLiteral("one\ntwo"));
    }

    // Every routed key reaches the owner first through the real editor, Tab included, which the
    // widget machinery would otherwise spend on moving the focus before any key handler sees it.
    void ownerSeesRoutedKeysThroughTheEditor_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers();
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, so a check for Key_Tab with Shift
        // would miss it.
        QTest::newRow("shift+tab") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("down") << int(Qt::Key_Down) << Qt::KeyboardModifiers();
        QTest::newRow("escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << Qt::KeyboardModifiers();
    }
    void ownerSeesRoutedKeysThroughTheEditor()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QWidget window;
        auto *field = new AskInputField(QStringLiteral("Ask"), Field::Style::standard, &window);
        // Gives Tab somewhere to go. With the field as the only stop, the focus would stay put
        // even if the owner had not been asked.
        auto *next = new QLineEdit(&window);
        next->move(0, 80);
        field->resize(400, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocused(true);
        QTRY_VERIFY(field->isFocused());
        field->setText(QStringLiteral("ab"));
        QList<int> seen;
        field->onKey = [&](QKeyEvent *e) {
            seen.append(e->key());
            return true;
        };
        QTest::keyClick(field->editor(), Qt::Key(key), modifiers);
        // The whole list is compared, so a key offered twice, once on the way to the editor and
        // once in it, fails too.
        QCOMPARE(seen, QList<int>{key});
        QVERIFY(field->isFocused());
        // Backspace would have left "a"; the unchanged text shows that a key the owner took does
        // nothing more.
        QCOMPARE(field->text(), QStringLiteral("ab"));

        // Left to the field, Tab still moves the focus on.
        if (key == Qt::Key_Tab) {
            seen.clear();
            // Returning false hands the key back. It must still be seen exactly once, and only
            // then move the focus to the next widget.
            field->onKey = [&](QKeyEvent *e) {
                seen.append(e->key());
                return false;
            };
            QTest::keyClick(field->editor(), Qt::Key_Tab);
            QCOMPARE(seen, QList<int>{key});
            QTRY_VERIFY(next->hasFocus());
        }
    }

    void escapeRunsExitOnly()
    {
        QWidget window;
        auto *field = new AskInputField(QStringLiteral("Ask"), Field::Style::page, &window);
        field->resize(400, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocused(true);
        QTRY_VERIFY(field->isFocused());
        int exits = 0;
        field->onExit = [&] { ++exits; };
        QTest::keyClick(field->editor(), Qt::Key_Escape);
        QCOMPARE(exits, 1);
        QVERIFY(field->isFocused());
        // An empty function counts as having no exit, so the same key now falls through to giving
        // up the focus.
        field->onExit = nullptr;
        QTest::keyClick(field->editor(), Qt::Key_Escape);
        QVERIFY(!field->isFocused());
    }

    // A popup over the field (its own context menu) takes the keys while it is open but leaves
    // the keyboard focus in the text: Qt says FocusOut for it all the same. The owner hears no
    // leaving then (the composer would fold away under the menu), and the halo stays.
    void popupKeepsTheFocusAsTheOwnerSeesIt_data()
    {
        QTest::addColumn<Field::Style>("style");
        QTest::newRow("standard") << Field::Style::standard;
        QTest::newRow("page") << Field::Style::page;
    }
    void popupKeepsTheFocusAsTheOwnerSeesIt()
    {
        QFETCH(Field::Style, style);
        QWidget window;
        auto *field = new AskInputField(QStringLiteral("Ask"), style, &window);
        auto *next = new QLineEdit(&window);
        next->move(0, 80);
        field->resize(400, 60);
        window.show();
        window.activateWindow();
        // The whole test is about focus events, and Qt sends none to a window that is not active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocused(true);
        QTRY_VERIFY(field->isFocused());
        // Connected after the field has gained the focus, so that first change is not counted.
        QSignalSpy focus(field, &AskInputField::focusChanged);
        // Both a local and a child of the editor: declared after the window, it is destroyed first
        // and detaches itself, so the window does not delete it again.
        QMenu menu(field->editor());
        menu.addAction(QStringLiteral("Paste"));
        // popup() returns at once, where exec() would block until the menu closes and leave no
        // chance to look at the field.
        menu.popup(field->mapToGlobal(QPoint(20, 30)));
        QVERIFY(menu.isVisible());
        QVERIFY(field->isFocused());
        // The target is checked and not the value, because the fade in may still be running on the
        // real clock.
        QCOMPARE(field->focusLook()->target(), 1.0);
        menu.close();
        QVERIFY(field->isFocused());
        // Covers the opening and the closing: a pair of signals, off and on again, would be a
        // fault as well.
        QCOMPARE(focus.count(), 0);
        // Leaving for real is still heard, once.
        next->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!field->isFocused());
        // Exactly one signal, carrying false; the earlier popup must not add a late one.
        QCOMPARE(focus.count(), 1);
        QCOMPARE(focus.first().first().toBool(), false);
        QCOMPARE(field->focusLook()->target(), 0.0);
    }

    // Five lines in the standard look, six in the page look, then the text scrolls.
    void growsToItsLineLimit_data()
    {
        QTest::addColumn<Field::Style>("style");
        QTest::newRow("standard") << Field::Style::standard;
        QTest::newRow("page") << Field::Style::page;
    }
    void growsToItsLineLimit()
    {
        QFETCH(Field::Style, style);
        AskInputField field(QStringLiteral("Ask"), style);
        field.resize(400, 60);
        const int oneLine = field.sizeHint().height();
        // The shape is 48 high, with 3 for the halo above and 3 below, which makes 54.
        QCOMPARE(oneLine, 54); // 48 and the halo's room
        QStringList lines;
        // The limit is asked of the field, so the text has exactly as many lines as may show: 5 or
        // 6 by look.
        for (int i = 0; i < Field::maxLines(style); ++i)
            lines << QStringLiteral("line");
        field.setText(lines.join(u'\n'));
        const int full = field.sizeHint().height();
        // Without this, a field that did not grow at all would pass the last comparison.
        QVERIFY(full > oneLine);
        field.setText(lines.join(u'\n') + QStringLiteral("\none more"));
        // The extra line may only scroll, so the wanted height has to stay what it was.
        QCOMPARE(field.sizeHint().height(), full);
    }

    // Lines stand 22 apart in both looks (their text styles' line height), whether the text was
    // put in whole, typed on after a line break or wrapped; the text grows by 22 a line.
    void linesStandTheirLineHeightApart_data()
    {
        QTest::addColumn<Field::Style>("style");
        QTest::newRow("standard") << Field::Style::standard;
        QTest::newRow("page") << Field::Style::page;
    }
    void linesStandTheirLineHeightApart()
    {
        QFETCH(Field::Style, style);
        QCOMPARE(Field::textStyle(style).lineBoxHeight(), 22.0);
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *field = new AskInputField(QStringLiteral("Ask"), style, &host);
        column->addWidget(field);
        // The stretch takes the spare height of the 400 high host, so the field gets the height it
        // asks for and not the whole column.
        column->addStretch(1);
        host.resize(420, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTextEdit *editor = field->editor();
        // Gives the top of the line holding a text position. It counts from the viewport and moves
        // with scrolling, so only differences between two calls mean anything.
        const auto lineTop = [editor](int position) {
            QTextCursor at(editor->document());
            at.setPosition(position);
            return editor->cursorRect(at).top();
        };
        field->setText(QStringLiteral("Summarise the week"));
        // The layout follows a new size hint through a posted event, so the height is polled
        // before the editor is measured.
        QTRY_COMPARE(field->height(), field->sizeHint().height());
        QCOMPARE(editor->height(), 22);
        field->setText(QStringLiteral("Summarise the week\nand list open questions"));
        QTRY_COMPARE(field->height(), field->sizeHint().height());
        QCOMPARE(editor->height(), 44);
        // "Summarise the week" has 18 characters and the break is number 18 counted from 0, so 19
        // is the start of the second line.
        QCOMPARE(lineTop(19) - lineTop(0), 22);
        // A third line typed after Shift+Return.
        field->setFocused(true);
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(editor, QStringLiteral("and who"));
        QTRY_COMPARE(field->height(), field->sizeHint().height());
        QCOMPARE(editor->height(), 66);
        // The end of the text lies on the third line and 19 on the second, so the tops differ by
        // one line: 66 high in all, 22 a line.
        QCOMPARE(lineTop(int(field->text().size())) - lineTop(19), 22);
        // A line wrapped inside one paragraph.
        field->setText(QString(200, QLatin1Char('w')));
        // 200 letters without a space form one paragraph, so the second line comes from wrapping
        // and not from a break.
        QTRY_COMPARE(field->height(), field->sizeHint().height());
        const QTextLayout *layout = editor->document()->firstBlock().layout();
        QVERIFY(layout->lineCount() >= 2);
        // textStart() counts from its block, and the first block starts at 0, so it can serve as a
        // document position here.
        QCOMPARE(lineTop(layout->lineAt(1).textStart()) - lineTop(0), 22);
    }

    // A word wider than the field (a pasted link, a long unbroken note) breaks inside it and
    // grows the field to its line limit like any other text.
    void unbrokenTextWrapsToTheLimit_data()
    {
        // The text is given in lines and not letters, because fonts differ between machines. The
        // half lines keep the expected count clear of a line boundary, where one letter more or
        // less would change it.
        QTest::addColumn<Field::Style>("style");
        QTest::addColumn<double>("lineWorths"); // the text's width, in lines of the field
        QTest::addColumn<int>("lines");
        QTest::newRow("standard, long") << Field::Style::standard << 40.0 << 5;
        QTest::newRow("page, long") << Field::Style::page << 40.0 << 6;
        QTest::newRow("page, a line and a half") << Field::Style::page << 1.5 << 2;
        QTest::newRow("standard, three and a half") << Field::Style::standard << 3.5 << 4;
    }
    void unbrokenTextWrapsToTheLimit()
    {
        QFETCH(Field::Style, style);
        QFETCH(double, lineWorths);
        QFETCH(int, lines);
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *field = new AskInputField(QStringLiteral("Ask"), style, &host);
        column->addWidget(field);
        column->addStretch(1);
        host.resize(360, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The width of a line as it is with text in the field (its send button shown).
        field->setText(QStringLiteral("w"));
        QTRY_COMPARE(field->height(), field->sizeHint().height());
        // Letters to a line: with a viewport 300 wide and a "w" 10 wide this is 30, so 1.5 lines
        // are 45 letters and take two lines, and 40 lines are 1200 letters and run into the limit.
        const double perLine = field->editor()->viewport()->width() / QFontMetricsF(field->editor()->font()).horizontalAdvance(u'w');
        field->setText(QString(int(perLine * lineWorths), QLatin1Char('w')));
        QTRY_COMPARE(field->height(), field->sizeHint().height());
        // Counts the lines that show, so the long rows stop at 5 and 6 however much text there is.
        QCOMPARE(field->visibleLines(), lines);
        // The editor breaks the word too: nothing runs past its right edge.
        const QTextBlock block = field->editor()->document()->firstBlock();
        // At least, not exactly: the layout holds the scrolled lines too, about 40 in the long
        // rows.
        QVERIFY(block.layout()->lineCount() >= lines);
        QVERIFY(block.layout()->lineAt(0).naturalTextWidth() <= field->editor()->viewport()->width());
    }

    // A question of two lines shows from its first line, also when it was put in before the
    // field had its width (a draft kept while the field was away): the second line does not push
    // the first out of sight. Typed on, it grows and still shows both.
    void aQuestionThatFitsShowsAllItsLines()
    {
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        auto *field = new AskInputField(QStringLiteral("Ask"), Field::Style::page, &host);
        column->addWidget(field);
        column->addStretch(1);
        // Set before the host has its size or is shown, so the field first lays the text out at
        // some other width and must put its scroll position right afterwards.
        field->setText(QStringLiteral("What did we promise the customer?\nAnd who"));
        host.resize(500, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_COMPARE(field->height(), field->sizeHint().height());
        QCOMPARE(field->editor()->verticalScrollBar()->value(), 0);
        field->setFocused(true);
        // The typing goes on at the end, behind "And who", and still fits the second line, so the
        // count stays at 2.
        QTest::keyClicks(field->editor(), QStringLiteral(" follows it up?"));
        QTRY_COMPARE(field->height(), field->sizeHint().height());
        QCOMPARE(field->visibleLines(), 2);
        QCOMPARE(field->editor()->verticalScrollBar()->value(), 0);
        // Asks which paragraph lies at the viewport's top left corner; 0 means the first line
        // really is in sight, whatever the scroll bar says.
        QCOMPARE(field->editor()->cursorForPosition(QPoint(1, 1)).blockNumber(), 0);
    }

    // Adds a data row for each entry of the shared table; motion() gets only its index and looks
    // the entry up again.
    void motion_data() { motion_check::addRows(fieldMotion()); }
    void motion()
    {
        QFETCH(int, row);
        // The checker returns a description of what went wrong, empty if nothing did, and it
        // becomes the failure message.
        const QString fault = motion_check::check(fieldMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The border and the halo cross-fade on the injected clock: 0.2 s in the standard look,
    // 0.15 s in the page look; reduce motion keeps the cross-fade.
    void focusCrossFades_data()
    {
        QTest::addColumn<Field::Style>("style");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<int>("ms");
        QTest::newRow("standard") << Field::Style::standard << false << 200;
        QTest::newRow("page") << Field::Style::page << false << 150;
        // The same 200 ms as without reduce motion: nothing moves in this change, so there is
        // nothing to shorten.
        QTest::newRow("standard, reduce motion") << Field::Style::standard << true << 200;
    }
    void focusCrossFades()
    {
        QFETCH(Field::Style, style);
        QFETCH(bool, reduceMotion);
        QFETCH(int, ms);
        // Outlives the window and the field in it, which hold on to this clock, because locals are
        // destroyed in reverse order.
        ManualClock clock;
        QWidget window;
        env::set(&window, qhReduceMotion, reduceMotion);
        auto *field = new AskInputField(QStringLiteral("Ask"), style, &window, clock);
        field->resize(400, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocused(true);
        QTRY_VERIFY(field->isFocused());
        QHAnimator *focus = field->focusLook();
        // Still running however long the wait above took: real time passes there, but the manual
        // clock has not moved.
        QVERIFY(focus->isRunning());
        clock.advance(std::chrono::milliseconds(ms / 2));
        focus->tick();
        // Half the time is 100 of 200 ms or 75 of 150. The bounds are wide because an eased curve
        // need not be at 0.5 there, yet a jump to either end fails.
        QVERIFY(focus->value() > 0.2 && focus->value() < 0.9);
        clock.advance(std::chrono::milliseconds(ms / 2));
        focus->tick();
        // The two halves add up to the full duration, so the fade must be exactly at its end and
        // stopped, not merely close to it.
        QCOMPARE(focus->value(), 1.0);
        QVERIFY(!focus->isRunning());
        field->setFocused(false);
        QTRY_VERIFY(!field->isFocused());
        QCOMPARE(focus->target(), 0.0);
    }

    void clickInPaddingFocuses()
    {
        QWidget window;
        auto *field = new AskInputField(QStringLiteral("Ask"), Field::Style::standard, &window);
        field->resize(400, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Sent to the field itself at a point left of the text, so the editor does not see the
        // click and the field has to pass the focus on.
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(8, 30));
        QTRY_VERIFY(field->isFocused());
    }

    // The rounded shape is the field: the pointer over the halo's room around it, or over a
    // corner the rounding leaves out, neither lights the border, shows the text cursor nor
    // focuses the text, and a press there goes on to what holds the field (a notepad's
    // background moves its window); a press on the shape is the field's alone. A field of
    // 400 by 60 has its shape at (3, 3) to (397, 57), rounded by 25.
    void onlyTheShapeTakesThePointer_data()
    {
        // The corner points follow from the rounding: the leading top arc has its centre at (28,
        // 28), so (6, 6) lies 22 off both ways, about 31 away and beyond the radius of 25. (394,
        // 54) is its mirror image. (200, 6) is on a straight edge, 3 inside.
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("inShape");
        QTest::newRow("padding at the leading end") << QPoint(8, 30) << true;
        QTest::newRow("padding above the text") << QPoint(200, 6) << true;
        QTest::newRow("halo room beside the shape") << QPoint(1, 30) << false;
        QTest::newRow("halo room below the shape") << QPoint(200, 58) << false;
        QTest::newRow("corner left out by the rounding") << QPoint(6, 6) << false;
        QTest::newRow("trailing corner left out") << QPoint(394, 54) << false;
    }
    void onlyTheShapeTakesThePointer()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, inShape);
        // Stands for whatever holds the field and counts the presses that reach it, which happens
        // only when the field ignores them.
        struct Holder : QWidget {
            int presses = 0;
            void mousePressEvent(QMouseEvent *event) override
            {
                ++presses;
                event->accept();
            }
        } window;
        auto *field = new AskInputField(QStringLiteral("Ask"), Field::Style::standard, &window);
        field->resize(400, 60);
        // Takes the focus before the click, so the field can only have it afterwards because of
        // the click.
        auto *other = new QLineEdit(&window);
        other->setGeometry(0, 80, 100, 24);
        window.resize(420, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No child covers the point, so the field itself must decide there and the editor cannot
        // do it for it.
        QCOMPARE(field->childAt(at), nullptr);
        // Enter the field where the shape is certain, then move to the point.
        QTest::mouseMove(field, QPoint(200, 30));
        QTRY_VERIFY(field->isHovered());
        QTest::mouseMove(field, at);
        // Leaving the shape must end the hover even though the pointer is still inside the
        // widget's rectangle and Qt sends no leave event for that.
        QTRY_COMPARE(field->isHovered(), inShape);
        QCOMPARE(field->cursor().shape() == Qt::IBeamCursor, inShape);
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QTest::mouseClick(field, Qt::LeftButton, {}, at);
        QTRY_COMPARE(field->isFocused(), inShape);
        // A press on the shape is kept by the field, so the holder counts 0. Outside it, Qt passes
        // the ignored press to the parent, which counts 1.
        QCOMPARE(window.presses, inShape ? 0 : 1);
    }
};

QTEST_MAIN(tst_AskInputField)
#include "tst_AskInputField.moc"
