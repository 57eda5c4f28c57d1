#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/overlays/QHPopupCard.h"
#include "sentinel/Sentinel.h"

#include <QAccessible>
#include <QCursor>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace qh;

namespace {

struct Form {
    QWidget root;
    QHTextField *field = new QHTextField(QStringLiteral("Folder name"), QStringLiteral("Untitled"));
    QLineEdit *other = new QLineEdit;
    Form()
    {
        env::set(&root, qhStaticRendering, true);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(30, 30, 30, 30);
        layout->addWidget(field);
        layout->addWidget(other);
        root.resize(320, 160);
        root.show();
        other->setFocus();
    }
    ~Form() { QTest::mouseMove(&root, QPoint(1, 1)); }
    // Focus and clicks work only in the active window, and without a window manager nothing
    // activates a shown window by itself. The pointer, wherever the display left it, starts
    // outside the window.
    bool activate()
    {
        QCursor::setPos(root.mapToGlobal(QPoint(-20, -20)));
        root.activateWindow();
        return QTest::qWaitForWindowActive(&root);
    }
};

} // namespace

class tst_QHTextField : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void borderFollowsFocusHoverAndError_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<double>("width");
        const QString rest = QHColor::neutral300.resolve(QHAppearance::light).name();
        const QString active = QHColor::neutral500.resolve(QHAppearance::light).name();
        const QString error = QHColor::destructive.resolve(QHAppearance::light).name();
        QTest::newRow("idle") << false << false << false << rest << 1.0;
        QTest::newRow("focused by a click") << false << true << false << active << 2.0;
        QTest::newRow("hovered") << false << false << true << active << 2.0;
        QTest::newRow("error idle") << true << false << false << error << 2.0;
        QTest::newRow("error focused and hovered") << true << true << true << error << 2.0;
    }
    void borderFollowsFocusHoverAndError()
    {
        QFETCH(bool, error);
        QFETCH(bool, focus);
        QFETCH(bool, hover);
        QFETCH(QString, colour);
        QFETCH(double, width);
        Form form;
        QVERIFY(form.activate());
        form.field->setError(error);
        if (focus) {
            QTest::mouseClick(form.field->editor(), Qt::LeftButton, {}, QPoint(5, 5));
            QTRY_VERIFY(form.field->isFocused());
            // The pointer leaves again, so only focus holds the border.
            QTest::mouseMove(&form.root, QPoint(1, 1));
        }
        if (hover)
            QTest::mouseMove(form.field, QPoint(form.field->width() - 3, 3));
        QTRY_COMPARE(form.field->isHovered(), hover);
        QCOMPARE(form.field->border().color.name(), colour);
        QCOMPARE(form.field->border().width, width);
    }

    void callerFocusAndReturn()
    {
        Form form;
        QVERIFY(form.activate());
        QSignalSpy focus(form.field, &QHTextField::focusChanged);
        QSignalSpy submitted(form.field, &QHTextField::submitted);
        form.field->setFocused(true);
        QVERIFY(form.field->isFocused());
        QCOMPARE(focus.count(), 1);
        QCOMPARE(focus.first().first().toBool(), true);
        QCOMPARE(form.field->border().width, 2.0);
        // Return with no text still submits and leaves the text alone.
        QTest::keyClick(form.field->editor(), Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
        QTest::keyClicks(form.field->editor(), QStringLiteral("Notes"));
        QTest::keyClick(form.field->editor(), Qt::Key_Return);
        QCOMPARE(submitted.count(), 2);
        QCOMPARE(form.field->text(), QStringLiteral("Notes"));
        QTest::keyClick(form.field->editor(), Qt::Key_Tab);
        QTRY_VERIFY(!form.field->isFocused());
        QCOMPARE(focus.last().first().toBool(), false);
        QCOMPARE(form.field->border().width, 1.0);
    }

    // A popup over the field (its own context menu) takes the keys while it is open but leaves
    // the keyboard focus where it was: Qt says FocusOut for it all the same. The caller hears no
    // leaving then (a settings field commits what was typed when it hears one), and the border
    // stays that of a focused field.
    void popupKeepsTheFocusAsTheCallerSeesIt()
    {
        Form form;
        QVERIFY(form.activate());
        form.field->setFocused(true);
        QVERIFY(form.field->isFocused());
        QSignalSpy focus(form.field, &QHTextField::focusChanged);
        QMenu menu(form.field->editor());
        menu.addAction(QStringLiteral("Paste"));
        menu.popup(form.field->mapToGlobal(QPoint(20, 30)));
        QVERIFY(menu.isVisible());
        QVERIFY(form.field->isFocused());
        QCOMPARE(form.field->border().width, 2.0);
        menu.close();
        QVERIFY(form.field->isFocused());
        QCOMPARE(focus.count(), 0);
        // Leaving for real is still heard, once.
        QTest::keyClick(form.field->editor(), Qt::Key_Tab);
        QTRY_VERIFY(!form.field->isFocused());
        QCOMPARE(focus.count(), 1);
        QCOMPARE(focus.first().first().toBool(), false);
    }

    void iconMovesTheTextAndPlaceholderIsTertiary()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowExposed(&form.root));
        // Where the text starts: the caret before its first character.
        const auto textStart = [&form] {
            QLineEdit *editor = form.field->editor();
            editor->setCursorPosition(0);
            const QRectF caret = editor->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
            return editor->mapTo(form.field, caret.center().toPoint()).x();
        };
        form.field->setText(QStringLiteral("Inbox"));
        QCOMPARE(textStart(), 12);
        form.field->setIcon(QHIconName::search);
        QCOMPARE(textStart(), 36);
        form.field->setText({});
        QCOMPARE(form.field->height(), 36);
        QCOMPARE(form.field->editor()->placeholderText(), QStringLiteral("Untitled"));
        QCOMPARE(form.field->editor()->palette().color(QPalette::PlaceholderText),
                 QHColor::foregroundTertiary.resolve(QHAppearance::light));
        QCOMPARE(form.field->editor()->accessibleName(), QStringLiteral("Folder name"));
    }

    // A reader hears a field's name and then its description. The placeholder describes the
    // field only when it says more than the name: one that repeats it would be heard twice
    // ("Search people, Search people, entry").
    void placeholderDescribesOnlyWhatTheNameDoesNotSay_data()
    {
        QTest::addColumn<bool>("popup");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("description");
        QTest::newRow("repeats the name") << false << "Search people" << "Search people" << "";
        QTest::newRow("repeats it in other case") << false << "Name" << "name" << "";
        QTest::newRow("repeats it spaced otherwise") << false << "Email (optional)" << " Email  (optional) " << "";
        QTest::newRow("a popup card's field") << true << "Word or name" << "Word or name" << "";
        QTest::newRow("an example of what to type") << false << "Calendar file or folder" << "~/Calendars/work.ics"
                                                    << "~/Calendars/work.ics";
        QTest::newRow("the name and more") << false << "Search" << "Search transcripts" << "Search transcripts";
        QTest::newRow("no placeholder") << false << "Folder name" << "" << "";
    }
    void placeholderDescribesOnlyWhatTheNameDoesNotSay()
    {
        QFETCH(bool, popup);
        QFETCH(QString, label);
        QFETCH(QString, placeholder);
        QFETCH(QString, description);
        std::unique_ptr<QHTextField> field(popup ? new QHPopupTextField(label, placeholder) : new QHTextField(label, placeholder));
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(field->editor());
        QVERIFY(reader);
        QCOMPARE(reader->role(), QAccessible::EditableText);
        QCOMPARE(reader->text(QAccessible::Name), label);
        QCOMPARE(reader->text(QAccessible::Description), description);
        // The placeholder still shows in the empty field.
        QCOMPARE(field->editor()->placeholderText(), placeholder);
    }

    // What repeats the name is told from the name a reader hears now, and a description the
    // owner gives comes before the placeholder.
    void descriptionFollowsTheNameAndTheOwner()
    {
        QHTextField field(QStringLiteral("Search"), QStringLiteral("Search"));
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(field.editor());
        QCOMPARE(reader->text(QAccessible::Description), QString());
        field.editor()->setAccessibleName(QStringLiteral("Find a meeting"));
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Find a meeting"));
        QCOMPARE(reader->text(QAccessible::Description), QStringLiteral("Search"));
        field.editor()->setAccessibleName(QStringLiteral("Search"));
        QCOMPARE(reader->text(QAccessible::Description), QString());
        field.editor()->setAccessibleDescription(QStringLiteral("Titles and transcripts"));
        QCOMPARE(reader->text(QAccessible::Description), QStringLiteral("Titles and transcripts"));
    }

    // Apart from its description the field's editor is heard as the toolkit's own line edit is:
    // the same role, states, value and text, caret and selection, whatever it hides or forbids.
    void editorIsHeardAsTheToolkitsLineEdit_data()
    {
        QTest::addColumn<int>("echo");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("normal") << int(QLineEdit::Normal) << false;
        QTest::newRow("read-only") << int(QLineEdit::Normal) << true;
        QTest::newRow("password") << int(QLineEdit::Password) << false;
        QTest::newRow("no echo") << int(QLineEdit::NoEcho) << false;
    }
    void editorIsHeardAsTheToolkitsLineEdit()
    {
        QFETCH(int, echo);
        QFETCH(bool, readOnly);
        Form form;
        QVERIFY(QTest::qWaitForWindowExposed(&form.root));
        const QString text = QStringLiteral("Quarterly plan, second draft");
        QList<QLineEdit *> edits{form.field->editor(), form.other};
        for (QLineEdit *edit : edits) {
            edit->setAccessibleName(QStringLiteral("Folder name"));
            edit->setEchoMode(QLineEdit::EchoMode(echo));
            edit->setReadOnly(readOnly);
            edit->setText(text);
            edit->setSelection(10, 6);
        }
        QAccessibleInterface *kit = QAccessible::queryAccessibleInterface(form.field->editor());
        QAccessibleInterface *toolkit = QAccessible::queryAccessibleInterface(form.other);
        QVERIFY(kit && toolkit && kit != toolkit);
        QCOMPARE(kit->role(), toolkit->role());
        QAccessible::State kitState = kit->state();
        QAccessible::State toolkitState = toolkit->state();
        // Only the kit's field holds the focus of the window; leave the focus bits out.
        kitState.focused = toolkitState.focused = false;
        QVERIFY(kitState == toolkitState);
        QCOMPARE(kit->text(QAccessible::Value), toolkit->text(QAccessible::Value));

        QAccessibleTextInterface *kitText = kit->textInterface();
        QAccessibleTextInterface *toolkitText = toolkit->textInterface();
        QVERIFY(kitText && toolkitText && kit->editableTextInterface());
        QCOMPARE(kitText->characterCount(), toolkitText->characterCount());
        QCOMPARE(kitText->text(0, int(text.size())), toolkitText->text(0, int(text.size())));
        QCOMPARE(kitText->cursorPosition(), toolkitText->cursorPosition());
        QCOMPARE(kitText->selectionCount(), toolkitText->selectionCount());
        int kitStart = 0, kitEnd = 0, toolkitStart = 0, toolkitEnd = 0;
        kitText->selection(0, &kitStart, &kitEnd);
        toolkitText->selection(0, &toolkitStart, &toolkitEnd);
        QCOMPARE(std::pair(kitStart, kitEnd), std::pair(toolkitStart, toolkitEnd));
        // Not at the very end: the toolkit's own search for the word there never returns.
        for (int offset : {-2, 0, 12, int(text.size()) - 1}) {
            for (auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary}) {
                QCOMPARE(kitText->textAtOffset(offset, boundary, &kitStart, &kitEnd),
                         toolkitText->textAtOffset(offset, boundary, &toolkitStart, &toolkitEnd));
                QCOMPARE(std::pair(kitStart, kitEnd), std::pair(toolkitStart, toolkitEnd));
                QCOMPARE(kitText->textBeforeOffset(offset, boundary, &kitStart, &kitEnd),
                         toolkitText->textBeforeOffset(offset, boundary, &toolkitStart, &toolkitEnd));
                QCOMPARE(std::pair(kitStart, kitEnd), std::pair(toolkitStart, toolkitEnd));
                QCOMPARE(kitText->textAfterOffset(offset, boundary, &kitStart, &kitEnd),
                         toolkitText->textAfterOffset(offset, boundary, &toolkitStart, &toolkitEnd));
                QCOMPARE(std::pair(kitStart, kitEnd), std::pair(toolkitStart, toolkitEnd));
            }
        }

        // Edits over the bus change both alike; a value its validator refuses changes neither.
        const sentinel::Allowance allow("the reader's own edits take the selection away");
        for (QAccessibleInterface *reader : {kit, toolkit}) {
            reader->textInterface()->removeSelection(0);
            reader->editableTextInterface()->replaceText(0, 9, QStringLiteral("Yearly"));
            reader->editableTextInterface()->insertText(0, QStringLiteral("New "));
            reader->editableTextInterface()->deleteText(int(text.size()) - 1, int(text.size()) + 1);
            reader->textInterface()->setSelection(0, 4, 10);
        }
        QCOMPARE(form.field->text(), form.other->text());
        QCOMPARE(form.field->editor()->selectedText(), form.other->selectedText());
        for (QLineEdit *edit : edits)
            edit->setValidator(new QIntValidator(0, 99, edit));
        kit->setText(QAccessible::Value, QStringLiteral("many"));
        toolkit->setText(QAccessible::Value, QStringLiteral("many"));
        QCOMPARE(form.field->text(), form.other->text());
        kit->setText(QAccessible::Value, QStringLiteral("42"));
        toolkit->setText(QAccessible::Value, QStringLiteral("42"));
        QCOMPARE(form.field->text(), QStringLiteral("42"));
        QCOMPARE(form.other->text(), QStringLiteral("42"));
    }

    // Where a reader is told a character stands is where the editor finds it again, in a line
    // scrolled so that its end shows.
    void characterPlacesMatchTheEditor()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowExposed(&form.root));
        form.field->setIcon(QHIconName::search);
        const QString text = QStringLiteral("A name far too long to fit the field, so the line scrolls to its end");
        form.field->setText(text);
        form.field->editor()->end(false);
        // The line edit scrolls as it paints.
        form.field->editor()->repaint();
        QAccessibleTextInterface *reader = QAccessible::queryAccessibleInterface(form.field->editor())->textInterface();
        QVERIFY(reader);
        const QRect shown(form.field->editor()->mapToGlobal(QPoint(0, 0)), form.field->editor()->size());
        int seen = 0;
        for (int offset = 0; offset < int(text.size()); ++offset) {
            const QRect place = reader->characterRect(offset);
            QVERIFY(!place.isEmpty());
            if (!shown.contains(place))
                continue;
            ++seen;
            const QPoint inside(place.left() + std::max(1, place.width() / 4), place.center().y());
            QCOMPARE(reader->offsetAtPoint(inside), offset);
        }
        // The end is in view and the start scrolled away.
        QVERIFY(seen > 5);
        QVERIFY(!shown.contains(reader->characterRect(0)));
        QVERIFY(shown.contains(reader->characterRect(int(text.size()) - 1)));
    }
};

QTEST_MAIN(tst_QHTextField)
#include "tst_QHTextField.moc"
