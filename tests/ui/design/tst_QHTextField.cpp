#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHTextField.h"

#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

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
};

QTEST_MAIN(tst_QHTextField)
#include "tst_QHTextField.moc"
