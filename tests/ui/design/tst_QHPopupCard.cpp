#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHSwitch.h"
#include "ui/design/overlays/QHPopupCard.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

// A page with an "Add word" card over it: one field whose Return nobody handles, one whose
// Return the page handles itself.
struct Page {
    QWidget root;
    QWidget *form = new QWidget;
    QHPopupTextField *word = new QHPopupTextField(QStringLiteral("Word"), QStringLiteral("Type a word"), form);
    QHPopupTextField *note = new QHPopupTextField(QStringLiteral("Note"), QStringLiteral("Optional"), form);
    QHSwitch *toggle = new QHSwitch(QStringLiteral("Use it"), form);
    QHPopupCard *card;
    explicit Page(const QString &title = QStringLiteral("Add word"), double width = 460)
    {
        env::set(&root, qhStaticRendering, true);
        auto *fields = new QVBoxLayout(form);
        fields->setContentsMargins(0, 0, 0, 0);
        fields->addWidget(word);
        fields->addWidget(note);
        fields->addWidget(toggle);
        card = new QHPopupCard(title, QStringLiteral("Add"), false, width, form, &root);
        root.resize(800, 600);
        const QSize size(card->sizeHint().width(), card->heightForWidth(card->sizeHint().width()));
        card->setGeometry(QRect(QPoint(100, 80), size));
        root.show();
    }
    // A click focuses a field only in the active window; without a window manager nothing
    // activates a shown window by itself.
    bool activate()
    {
        root.activateWindow();
        return QTest::qWaitForWindowActive(&root);
    }
};

} // namespace

class tst_QHPopupCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QAccessible::setActive(true); }

    void invalidFormOnlyCancels()
    {
        Page page;
        QVERIFY(page.activate());
        QSignalSpy cancelled(page.card, &QHPopupCard::cancelled);
        QSignalSpy submitted(page.card, &QHPopupCard::submitted);
        QVERIFY(!page.card->primaryButton()->isEnabled());

        QTest::mouseClick(page.card->primaryButton(), Qt::LeftButton);
        QTest::mouseClick(page.word->editor(), Qt::LeftButton);
        QTRY_VERIFY(page.word->isFocused());
        QTest::keyClick(page.word->editor(), Qt::Key_Return);
        QCOMPARE(submitted.count(), 0);

        QTest::keyClick(page.word->editor(), Qt::Key_Escape);
        QCOMPARE(cancelled.count(), 1);
        QTest::mouseClick(page.card->cancelButton(), Qt::LeftButton);
        QCOMPARE(cancelled.count(), 2);
        QTest::mouseClick(page.card->closeButton(), Qt::LeftButton);
        QCOMPARE(cancelled.count(), 3);
        QCOMPARE(submitted.count(), 0);
    }

    void validFormSubmitsByButtonAndReturn()
    {
        Page page;
        QVERIFY(page.activate());
        QSignalSpy submitted(page.card, &QHPopupCard::submitted);
        // The page revalidates as the user types.
        QObject::connect(page.word, &QHTextField::textChanged, page.card,
                         [&page](const QString &text) { page.card->setValid(!text.trimmed().isEmpty()); });
        QTest::mouseClick(page.word->editor(), Qt::LeftButton);
        QTRY_VERIFY(page.word->isFocused());
        QTest::keyClicks(page.word->editor(), QStringLiteral("Quillhaven"));
        QVERIFY(page.card->primaryButton()->isEnabled());
        QTest::keyClick(page.word->editor(), Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
        QTest::mouseClick(page.card->primaryButton(), Qt::LeftButton);
        QCOMPARE(submitted.count(), 2);

        // A field with its own submit action takes its Return; the card does not add again.
        QSignalSpy noteSubmitted(page.note, &QHTextField::submitted);
        QTest::mouseClick(page.note->editor(), Qt::LeftButton);
        QTRY_VERIFY(page.note->isFocused());
        QTest::keyClick(page.note->editor(), Qt::Key_Return);
        QCOMPARE(noteSubmitted.count(), 1);
        QCOMPARE(submitted.count(), 2);
    }

    // A user who tabbed to a button and presses Return means that button, as everywhere on this
    // desktop: on Cancel or the close button the valid form is not added behind their back. A
    // switch of the form is not flipped by Return: the form is submitted as it stands.
    void returnPressesTheButtonTabbedTo_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("cancels");
        QTest::addColumn<int>("submits");
        QTest::newRow("cancel") << QStringLiteral("cancel") << 1 << 0;
        QTest::newRow("close") << QStringLiteral("close") << 1 << 0;
        QTest::newRow("primary") << QStringLiteral("primary") << 0 << 1;
        QTest::newRow("switch") << QStringLiteral("switch") << 0 << 1;
    }
    void returnPressesTheButtonTabbedTo()
    {
        QFETCH(QString, button);
        QFETCH(int, cancels);
        QFETCH(int, submits);
        Page page;
        QVERIFY(page.activate());
        page.card->setValid(true);
        QSignalSpy cancelled(page.card, &QHPopupCard::cancelled);
        QSignalSpy submitted(page.card, &QHPopupCard::submitted);
        const QHash<QString, QAbstractButton *> buttons{{QStringLiteral("cancel"), page.card->cancelButton()},
                                                        {QStringLiteral("close"), page.card->closeButton()},
                                                        {QStringLiteral("primary"), page.card->primaryButton()},
                                                        {QStringLiteral("switch"), page.toggle}};
        QAbstractButton *target = buttons.value(button);
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(cancelled.count(), cancels);
        QCOMPARE(submitted.count(), submits);
        QVERIFY(!page.toggle->isChecked());
    }

    // Under a window manager a minimised window has lost the keyboard to another, and comes back
    // shown before it is active again: the card does not take the keyboard from the field the
    // user was in.
    void theFieldKeepsTheKeyboardWhenTheWindowComesBack()
    {
        Page page;
        QVERIFY(page.activate());
        page.note->editor()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(page.note->isFocused());
        QLineEdit elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        page.root.setWindowState(Qt::WindowMinimized);
        page.root.setWindowState(Qt::WindowNoState);
        QVERIFY(page.activate());
        QTRY_VERIFY(page.note->isFocused());
    }

    void layout_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("width");
        QTest::newRow("dictionary") << QStringLiteral("Add word") << 460.0;
        QTest::newRow("replacements, long title")
            << QStringLiteral("Edit the replacement that turns a spoken phrase into the text you want written instead")
            << 640.0;
        QTest::newRow("narrow, long title") << QStringLiteral("Edit word and every spelling that goes with it") << 300.0;
    }
    void layout()
    {
        QFETCH(QString, title);
        QFETCH(double, width);
        Page page(title, width);
        QVERIFY(QTest::qWaitForWindowExposed(&page.root));
        QHPopupCard *card = page.card;
        QCOMPARE(card->width(), int(width));
        QCOMPARE(page.form->width(), int(width) - 48);
        QCOMPARE(page.form->x(), 24);
        // The close button sits at the header's top trailing corner, beside a wrapping title.
        QCOMPARE(card->closeButton()->geometry().right(), int(width) - 24 - 1);
        QCOMPARE(card->closeButton()->y(), 24);
        QCOMPARE(card->titleView()->y(), 24);
        QVERIFY(card->titleView()->geometry().right() + 24 <= card->closeButton()->x());
        const bool wraps = card->titleView()->height() > 28;
        QCOMPARE(wraps, title.size() > 40);
        QVERIFY(page.form->y() >= card->titleView()->geometry().bottom() + 24);
        // Cancel precedes the primary button, which ends at the trailing padding.
        QCOMPARE(card->primaryButton()->geometry().right(), int(width) - 24 - 1);
        QCOMPARE(card->primaryButton()->x() - card->cancelButton()->geometry().right() - 1, 12);
        QCOMPARE(card->height() - card->primaryButton()->geometry().bottom() - 1, 24);
    }

    void accessibility()
    {
        Page page;
        QVERIFY(QTest::qWaitForWindowExposed(&page.root));
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(page.card);
        QCOMPARE(card->role(), QAccessible::Dialog);
        QVERIFY(card->state().modal);
        QAccessibleInterface *title = QAccessible::queryAccessibleInterface(page.card->titleView());
        QCOMPARE(title->role(), QAccessible::Heading);
        QCOMPARE(title->text(QAccessible::Name), QStringLiteral("Add word"));
        QAccessibleInterface *close = QAccessible::queryAccessibleInterface(page.card->closeButton());
        QCOMPARE(close->text(QAccessible::Name), QStringLiteral("Close"));
        QCOMPARE(close->role(), QAccessible::Button);
        QAccessibleInterface *word = QAccessible::queryAccessibleInterface(page.word);
        QCOMPARE(word->text(QAccessible::Name), QStringLiteral("Word"));
        QVERIFY(!page.word->icon());
        QVERIFY(!page.word->isError());
    }
};

QTEST_MAIN(tst_QHPopupCard)
#include "tst_QHPopupCard.moc"
