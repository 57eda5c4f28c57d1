#include "core/Clock.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/overlays/TooltipPresenter.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// Counts the Down Arrow presses that reach the toolbar around the field.
struct KeySpy : QObject {
    int downs = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down)
            ++downs;
        return false;
    }
};

// A toolbar with the search field and another input to move the focus to.
struct Toolbar {
    ManualClock clock;
    QWidget root;
    QHExpandingSearchField *search;
    QLineEdit *other = new QLineEdit;
    explicit Toolbar(bool staticRendering = true, bool reduceMotion = false)
    {
        env::set(&root, qhStaticRendering, staticRendering);
        env::set(&root, qhReduceMotion, reduceMotion);
        search = new QHExpandingSearchField(QStringLiteral("Search transcripts"), QStringLiteral("Search transcripts (Ctrl+F)"),
                                            200, nullptr, clock);
        auto *row = new QHBoxLayout(&root);
        row->addWidget(search);
        row->addWidget(other);
        row->addStretch();
        root.resize(500, 60);
        root.show();
        root.activateWindow();
        other->setFocus();
    }
    ~Toolbar() { QTest::mouseMove(&root, QPoint(1, 1)); }
    void openWith(const QString &text)
    {
        search->setSearching(true);
        QTest::keyClicks(search->editor(), text);
    }
};

enum class Action { magnifier, ctrlF, escape, focusElsewhere, clear };

} // namespace

Q_DECLARE_METATYPE(Action)

class tst_QHExpandingSearchField : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void closedAndOpenGeometry()
    {
        Toolbar bar;
        QVERIFY(QTest::qWaitForWindowExposed(&bar.root));
        QCOMPARE(bar.search->size(), QSize(28, 28));
        QCOMPARE(bar.search->textAreaRect().width(), 0);
        QVERIFY(!bar.search->editor()->isEnabled());
        bar.search->setSearching(true);
        QTRY_COMPARE(bar.search->width(), 28 + 2 + 200);
        QCOMPARE(bar.search->textAreaRect(), QRect(30, 0, 200, 28));
        // The clear button ends the area and the text stops 8 px before it.
        const QRect clear = bar.search->clearButton()->geometry();
        QCOMPARE(clear.right(), 199);
        QCOMPARE(clear.size(), QSize(24, 24));
        QCOMPARE(bar.search->editor()->geometry().right() + 1 + 8, clear.left());
        QVERIFY(bar.search->isFieldFocused());
        QCOMPARE(bar.search->editor()->prompt(), QStringLiteral("Search transcripts"));
    }

    void transitions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("startFocused");
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("after");
        const QString none;
        const QString kept = QStringLiteral("standup");
        // "closed" rows start with the field shut (text empty, not focused).
        QTest::newRow("closed: magnifier opens") << QStringLiteral("<closed>") << false << Action::magnifier << true << true << none;
        QTest::newRow("closed: Ctrl+F opens") << QStringLiteral("<closed>") << false << Action::ctrlF << true << true << none;
        QTest::newRow("empty: magnifier closes") << none << true << Action::magnifier << false << false << none;
        QTest::newRow("empty: Ctrl+F closes") << none << true << Action::ctrlF << false << false << none;
        QTest::newRow("text, unfocused: Ctrl+F focuses") << kept << false << Action::ctrlF << true << true << kept;
        QTest::newRow("text, focused: magnifier keeps it") << kept << true << Action::magnifier << true << true << kept;
        QTest::newRow("text: Escape closes and clears") << kept << true << Action::escape << false << false << none;
        QTest::newRow("empty: focus elsewhere closes") << none << true << Action::focusElsewhere << false << false << none;
        QTest::newRow("text: focus elsewhere stays open") << kept << true << Action::focusElsewhere << true << false << kept;
        QTest::newRow("text, unfocused: clear") << kept << false << Action::clear << true << true << none;
    }
    void transitions()
    {
        QFETCH(QString, text);
        QFETCH(bool, startFocused);
        QFETCH(Action, action);
        QFETCH(bool, searching);
        QFETCH(bool, focused);
        QFETCH(QString, after);
        Toolbar bar;
        // Clicks focus and Ctrl+F reaches the window only when it is active; without a window
        // manager nothing activates a shown window by itself.
        bar.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&bar.root));
        if (text != QStringLiteral("<closed>")) {
            bar.openWith(text);
            if (!startFocused) {
                QTest::mouseClick(bar.other, Qt::LeftButton);
                QTRY_VERIFY(bar.other->hasFocus());
            }
            QVERIFY(bar.search->isSearching());
            QCOMPARE(bar.search->isFieldFocused(), startFocused);
        }
        switch (action) {
        case Action::magnifier:
            QTest::mouseClick(bar.search->magnifierButton(), Qt::LeftButton);
            break;
        case Action::ctrlF:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
            break;
        case Action::escape:
            QTest::keyClick(bar.search->editor(), Qt::Key_Escape);
            break;
        case Action::focusElsewhere:
            QTest::mouseClick(bar.other, Qt::LeftButton);
            QTRY_VERIFY(bar.other->hasFocus());
            break;
        case Action::clear:
            QTest::mouseClick(bar.search->clearButton(), Qt::LeftButton);
            break;
        }
        QTRY_COMPARE(bar.search->isFieldFocused(), focused);
        QCOMPARE(bar.search->isSearching(), searching);
        QCOMPARE(bar.search->text(), after);
        QCOMPARE(bar.search->width(), searching ? 230 : 28);
    }

    void downArrowGoesToTheCallerOrOnItsWay()
    {
        Toolbar bar;
        QVERIFY(QTest::qWaitForWindowExposed(&bar.root));
        KeySpy spy;
        bar.root.installEventFilter(&spy);
        bar.openWith(QStringLiteral("a"));
        QTest::keyClick(bar.search->editor(), Qt::Key_Down);
        QCOMPARE(spy.downs, 1);
        int moved = 0;
        bar.search->setOnMoveDown([&moved] { ++moved; });
        QTest::keyClick(bar.search->editor(), Qt::Key_Down);
        QCOMPARE(moved, 1);
        QCOMPARE(spy.downs, 1);
    }

    void clearButtonAndMagnifierLook()
    {
        Toolbar bar;
        QVERIFY(QTest::qWaitForWindowExposed(&bar.root));
        QAccessible::setActive(true);
        auto *magnifier = bar.search->magnifierButton();
        QCOMPARE(magnifier->accessibleName(), QStringLiteral("Search transcripts"));
        QCOMPARE(bar.search->magnifierHelp(), QStringLiteral("Search transcripts (Ctrl+F)"));
        QTest::mouseMove(magnifier, QPoint(14, 14));
        QTRY_VERIFY(magnifier->isHovered());
        QVERIFY(magnifier->showsHover());

        QTest::mouseClick(magnifier, Qt::LeftButton, {}, QPoint(14, 14));
        QVERIFY(bar.search->isSearching());
        // Open, the button stays muted under the pointer and now closes the search.
        QVERIFY(magnifier->isHovered());
        QVERIFY(!magnifier->showsHover());
        QCOMPARE(magnifier->accessibleName(), QStringLiteral("Close search"));
        // Its tooltip says the name again: a reader hears it once.
        QCOMPARE(magnifier->accessibleDescription(), QString());

        // Nothing to clear: the button keeps its place and takes no click.
        auto *clear = bar.search->clearButton();
        QSignalSpy clicked(clear, &QAbstractButton::clicked);
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(clear->opacity(), 0.0);
        QTest::keyClicks(bar.search->editor(), QStringLiteral("x"));
        QTRY_COMPARE(clear->opacity(), 1.0);
        QCOMPARE(clear->accessibleName(), QStringLiteral("Clear search"));
        QCOMPARE(clear->accessibleDescription(), QStringLiteral("Clear"));
    }

    // Tab reaches the magnifier and, with text to clear, the clear button: each wears the kit's
    // ring there; a click's focus draws none.
    void buttonsWearTheRingOnlyFromTheKeyboard()
    {
        Toolbar bar;
        QVERIFY(QTest::qWaitForWindowActive(&bar.root));
        bar.openWith(QStringLiteral("x"));
        QTRY_COMPARE(bar.search->clearButton()->opacity(), 1.0);
        for (QAbstractButton *button : {static_cast<QAbstractButton *>(bar.search->magnifierButton()),
                                        static_cast<QAbstractButton *>(bar.search->clearButton())}) {
            const QString name = button->accessibleName();
            bar.search->editor()->setFocus(Qt::MouseFocusReason);
            const QImage rest = button->grab().toImage();
            button->setFocus(Qt::MouseFocusReason);
            QVERIFY2(button->hasFocus() && !QHFocusRing::shows(button), qPrintable(name));
            QVERIFY2(button->grab().toImage() == rest, qPrintable(name));

            bar.search->editor()->setFocus(Qt::MouseFocusReason);
            for (int i = 0; i < 10 && QApplication::focusWidget() != button; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == button, qPrintable(name));
            QVERIFY2(QHFocusRing::shows(button), qPrintable(name));
            QVERIFY2(button->grab().toImage() != rest, qPrintable(name));
        }
        QVERIFY(bar.search->isSearching());
    }

    // While there is nothing to clear, the undrawn clear button is not there for the pointer
    // either: no hover and no "Clear" tooltip over an empty spot, also right after a click on it
    // emptied the field under the resting pointer.
    void emptyClearButtonIsNotThereForThePointer()
    {
        Toolbar bar;
        QVERIFY(QTest::qWaitForWindowExposed(&bar.root));
        bar.search->setSearching(true);
        auto *clear = bar.search->clearButton();
        const QPoint middle(12, 12);
        QTest::mouseMove(clear, middle);
        QVERIFY(!clear->isHovered());
        QVERIFY(bar.root.childAt(clear->mapTo(&bar.root, middle)) != clear);

        QTest::keyClicks(bar.search->editor(), QStringLiteral("x"));
        QTest::mouseMove(clear, middle + QPoint(1, 0));
        QTRY_VERIFY(clear->isHovered());
        QTest::mouseClick(clear, Qt::LeftButton, {}, middle + QPoint(1, 0));
        QCOMPARE(bar.search->text(), QString());
        QVERIFY(!clear->isHovered());
        TooltipPresenter &tooltips = TooltipPresenter::shared();
        QVERIFY(!(tooltips.isShowing() && tooltips.currentAnchor() == clear));
    }

    // The field is named by its prompt: a reader hears the name once, not the name and then the
    // prompt as its description, while the prompt still shows in the empty field.
    void promptIsShownAndHeardOnce()
    {
        Toolbar bar;
        QVERIFY(QTest::qWaitForWindowExposed(&bar.root));
        bar.search->setSearching(true);
        QTRY_COMPARE(bar.search->width(), 28 + 2 + 200);
        QHPromptEdit *editor = bar.search->editor();
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(editor);
        QVERIFY(reader);
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Search transcripts"));
        QVERIFY(reader->text(QAccessible::Description) != reader->text(QAccessible::Name));

        const QImage withPrompt = editor->grab().toImage();
        editor->setPrompt(QString());
        const QImage bare = editor->grab().toImage();
        QVERIFY2(withPrompt != bare, "the empty field shows its prompt");
        editor->setPrompt(QStringLiteral("Search transcripts"));
        QTest::keyClicks(editor, QStringLiteral("x"));
        QVERIFY(!editor->showsPrompt());
        editor->clear();
        QCOMPARE(editor->grab().toImage(), withPrompt);

        // A word being composed by an input method stands where the prompt was.
        QInputMethodEvent composing(QStringLiteral("ka"), {});
        QCoreApplication::sendEvent(editor, &composing);
        QVERIFY(!editor->showsPrompt());
        QInputMethodEvent done;
        QCoreApplication::sendEvent(editor, &done);
        QVERIFY(editor->showsPrompt());

        // The clear button is there for a reader only while there is something to clear.
        QAccessibleInterface *clear = QAccessible::queryAccessibleInterface(bar.search->clearButton());
        QVERIFY(clear->state().invisible);
        QTest::keyClicks(editor, QStringLiteral("x"));
        QVERIFY(!clear->state().invisible);
        QCOMPARE(clear->text(QAccessible::Name), QStringLiteral("Clear search"));
        editor->clear();
        QVERIFY(clear->state().invisible);
    }

    // The clear button fades in when the text stops being empty; the letters typed after it
    // neither restart nor slow that fade.
    void clearButtonFadesInOnceWhileTyping()
    {
        Toolbar bar(false);
        QVERIFY(QTest::qWaitForWindowExposed(&bar.root));
        bar.search->setSearching(true);
        bar.clock.advance(1s);
        QTRY_COMPARE(bar.search->width(), 230);
        auto *clear = bar.search->clearButton();
        QCOMPARE(clear->opacity(), 0.0);

        QTest::keyClick(bar.search->editor(), Qt::Key_A);
        bar.clock.advance(100ms);
        QTRY_VERIFY(clear->opacity() > 0.0);
        QVERIFY(clear->opacity() < 1.0);
        QTest::keyClick(bar.search->editor(), Qt::Key_B);
        bar.clock.advance(60ms);
        QTRY_COMPARE(clear->opacity(), 1.0);
    }

    void motion_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("slides") << false;
        QTest::newRow("reduce motion fades") << true;
    }
    void motion()
    {
        QFETCH(bool, reduceMotion);
        Toolbar bar(false, reduceMotion);
        QVERIFY(QTest::qWaitForWindowExposed(&bar.root));
        bar.search->setSearching(true);
        QCOMPARE(bar.search->width(), 28);
        bar.clock.advance(1s);
        QTRY_COMPARE(bar.search->width(), 230);
        QCOMPARE(bar.search->textAreaOpacity(), 1.0);

        QTest::keyClick(bar.search->editor(), Qt::Key_Escape);
        bar.clock.advance(60ms);
        QTRY_VERIFY(bar.search->width() < 230);
        QVERIFY(bar.search->width() > 28);
        // The closing area slides out in full view, or fades while it shrinks.
        QCOMPARE(bar.search->textAreaOpacity() < 1.0, reduceMotion);
        bar.clock.advance(reduceMotion ? 70ms : 150ms);
        QTRY_COMPARE(bar.search->width(), 28);
        QCOMPARE(bar.search->textAreaOpacity(), reduceMotion ? 0.0 : 1.0);
    }
};

QTEST_MAIN(tst_QHExpandingSearchField)
#include "tst_QHExpandingSearchField.moc"
