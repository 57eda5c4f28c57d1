#include "ui/design/overlays/QHDialogLayer.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/QHTransitionEffect.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

using namespace qh;
using Dialog = QHDialogCenter::Dialog;
using Action = QHDialogCenter::Action;

namespace {

struct Window {
    QWidget content;
    QHOverlayHost *host;
    QPushButton *button;
    QStringList log;

    Window()
    {
        content.resize(900, 700);
        env::set(&content, qhStaticRendering, true);
        host = new QHOverlayHost(&content);
        button = new QPushButton(QStringLiteral("beneath"), &content);
        button->setGeometry(10, 10, 100, 30);
        content.show();
    }
    // A dialog takes the keyboard only in the active window; without a window manager nothing
    // activates a shown window by itself.
    bool activate()
    {
        content.activateWindow();
        return QTest::qWaitForWindowActive(&content);
    }
    QHDialogLayer *layer() const { return qobject_cast<QHDialogLayer *>(host->dialogLayer()); }
    QWidget *card() const { return layer()->card(); }
    Action action(const QString &title, Action::Role role, bool enabled = true)
    {
        Action a;
        a.title = title;
        a.role = role;
        a.isEnabled = enabled;
        a.perform = [this, title] { log << title + (host->dialogs()->current() ? " (still shown)" : ""); };
        return a;
    }
    void click(QPoint at) { QTest::mouseClick(content.windowHandle(), Qt::LeftButton, {}, at); }
    void clickWidget(QWidget *w) { click(w->mapTo(&content, w->rect().center())); }
};

// The card's view of a title or message, found by the text it shows.
QWidget *textShown(QWidget *card, const QString &text)
{
    for (QWidget *child : card->findChildren<QWidget *>()) {
        if (child->accessibleName() == text && child->findChildren<QWidget *>().isEmpty())
            return child;
    }
    return nullptr;
}

} // namespace

class tst_DialogLayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void standardCardParts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("withContent");
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("closeButton");
        QTest::addColumn<int>("height"); // 0: not checked
        QTest::addColumn<int>("buttons");
        QTest::newRow("content only") << "" << true << 0 << true << 24 + 50 + 24 << 0;
        QTest::newRow("title only: no bottom padding") << "Saved" << false << 0 << false << 24 + 28 + 24 << 0;
        QTest::newRow("title and actions") << "Delete?" << false << 2 << true << 0 << 3;
    }
    void standardCardParts()
    {
        QFETCH(QString, title);
        QFETCH(bool, withContent);
        QFETCH(int, actions);
        QFETCH(bool, closeButton);
        QFETCH(int, height);
        QFETCH(int, buttons);
        Window w;
        Dialog d;
        d.title = title;
        d.showsCloseButton = closeButton;
        if (withContent) {
            d.content = [](QWidget *parent) {
                auto *box = new QWidget(parent);
                box->setFixedHeight(50);
                return box;
            };
        }
        for (int i = 0; i < actions; ++i)
            d.actions << w.action(QString::number(i), Action::Role::Secondary);
        w.host->dialogs()->present(d);
        QWidget *card = w.card();
        QVERIFY(card);
        QCOMPARE(card->width(), 460);
        if (height > 0)
            QCOMPARE(card->height(), height);
        // A close button shows only with a header.
        QCOMPARE(card->findChildren<QAbstractButton *>().size(), buttons);
        QCOMPARE(card->geometry().center(), w.content.rect().center());
    }

    // However wide the card, its title and message wrap at most 416 wide against the leading
    // edge, and the card is as tall as text wrapped there.
    void standardTextWrapsAtMost416Wide_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("521") << 521 << true;
        QTest::newRow("538") << 538 << false;
    }
    void standardTextWrapsAtMost416Wide()
    {
        QFETCH(int, width);
        QFETCH(bool, closeButton);
        Window w;
        Dialog d;
        d.title = QStringLiteral("Move every meeting of this folder into the folder you choose next?");
        d.message =
            QStringLiteral("The meetings keep their notes, transcripts and recordings; only the folder they are "
                           "listed under changes, and you can move them back at any time.");
        d.width = width;
        d.showsCloseButton = closeButton;
        w.host->dialogs()->present(d);
        QWidget *card = w.card();
        QCOMPARE(card->width(), width);
        const QList<std::pair<QString, const QHTextStyle *>> texts{{d.title, &QHTextStyle::dialogTitle},
                                                                   {*d.message, &QHTextStyle::body}};
        int textHeights = 0;
        for (const auto &[text, style] : texts) {
            QWidget *shown = textShown(card, text);
            QVERIFY(shown);
            QCOMPARE(shown->x(), 24);
            QVERIFY2(shown->width() <= 416, qPrintable(QString::number(shown->width())));
            const int wrapped = int(std::ceil(QHTextLayout(text, *style).size(416).height()));
            QVERIFY(wrapped > int(style->lineBoxHeight())); // the fixture does wrap
            QCOMPARE(shown->height(), wrapped);
            textHeights += wrapped;
        }
        QCOMPARE(card->height(), 24 + textHeights + 8 + 24);
    }

    // A message longer than four lines shows four, the last ending in an ellipsis.
    void longMessageEndsInAnEllipsisAfterFourLines()
    {
        Window w;
        Dialog d;
        d.title = QStringLiteral("Delete");
        d.message = QStringLiteral("This removes the words from the dictionary on this computer. ").repeated(6);
        w.host->dialogs()->present(d);
        QWidget *message = textShown(w.card(), *d.message);
        QVERIFY(message);
        QCOMPARE(message->height(), 4 * 20);
        const QHTextLayout layout(*d.message, QHTextStyle::body);
        QVERIFY(layout.lines(message->width()).size() > 4); // the fixture is long enough
        QVERIFY(layout.lines(message->width(), 4).last().endsWith(QChar(0x2026)));

        QImage expected(message->size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            layout.draw(painter, QPointF(0, 0), message->width(), 4, QHColor::neutral500.resolve(QHAppearance::light));
        }
        QImage drawn(message->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        message->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(drawn, expected);
    }

    // What a dialog asks the user to decide on is shown whole, however long: a certificate's
    // fingerprint and the warning after it run past four lines at 416 wide.
    void aQuestionsMessageIsNeverCut()
    {
        Window w;
        Dialog d;
        d.title = QStringLiteral("Trust this certificate?");
        d.message = QStringLiteral("Quillhaven will accept this certificate from 10.1.2.3 from now on. Its SHA-256 fingerprint is "
                                   "3A:91:0C:5E:77:D2:08:B4:6F:1E:A9:33:C0:5D:82:E7:14:9B:6A:F0:2C:D8:45:B1:62:77:9A:0E:F3:1C:88:D4. "
                                   "Compare it with the one your team gave you: a different one could be someone else’s, "
                                   "reading what you send.");
        d.actions = {w.action("Cancel", Action::Role::Cancel), w.action("Trust Certificate", Action::Role::Primary)};
        w.host->dialogs()->present(d);
        QWidget *message = textShown(w.card(), *d.message);
        QVERIFY(message);
        const QHTextLayout layout(*d.message, QHTextStyle::body);
        QVERIFY(layout.lines(message->width()).size() > 4); // the fixture is long enough
        QCOMPARE(message->height(), int(std::ceil(layout.size(message->width()).height())));
        QVERIFY(!layout.lines(message->width()).last().endsWith(QChar(0x2026)));
        // The card grows to hold it.
        QVERIFY(message->mapTo(w.card(), QPoint(0, message->height())).y() <= w.card()->height() - 24);
    }

    // A dialog with a text field starts with the keyboard in it, so a key typed at once lands
    // there; Return and Escape still reach the card from the field.
    void theFirstFieldOfTheContentTakesTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("ran");
        QTest::newRow("Return") << int(Qt::Key_Return) << "Save";
        QTest::newRow("Escape") << int(Qt::Key_Escape) << "Cancel";
    }
    void theFirstFieldOfTheContentTakesTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(QString, ran);
        Window w;
        QVERIFY(w.activate());
        QPointer<QLineEdit> field;
        Dialog d;
        d.title = QStringLiteral("API key");
        d.content = [&field](QWidget *parent) {
            auto *box = new QWidget(parent);
            auto *layout = new QVBoxLayout(box);
            layout->addWidget(new QPushButton(QStringLiteral("Paste"), box));
            field = new QLineEdit(box);
            layout->addWidget(field);
            return box;
        };
        d.actions = {w.action("Cancel", Action::Role::Cancel), w.action("Save", Action::Role::Primary)};
        w.host->dialogs()->present(d);
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("sk-1"));
        QCOMPARE(field->text(), QStringLiteral("sk-1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(w.log, QStringList{ran});
    }

    // The dialog's window coming back from minimised leaves the keyboard on the control the user
    // had moved to, not in the first field again.
    void theKeyboardStaysWhenTheWindowComesBack()
    {
        Window w;
        QVERIFY(w.activate());
        QPointer<QLineEdit> field;
        QPointer<QPushButton> paste;
        Dialog d;
        d.title = QStringLiteral("API key");
        d.content = [&](QWidget *parent) {
            auto *box = new QWidget(parent);
            auto *layout = new QVBoxLayout(box);
            field = new QLineEdit(box);
            layout->addWidget(field);
            paste = new QPushButton(QStringLiteral("Paste"), box);
            layout->addWidget(paste);
            return box;
        };
        d.actions = {w.action("Cancel", Action::Role::Cancel), w.action("Save", Action::Role::Primary)};
        w.host->dialogs()->present(d);
        QTRY_VERIFY(field && field->hasFocus());
        paste->setFocus(Qt::TabFocusReason);
        QVERIFY(paste->hasFocus());
        w.content.setWindowState(Qt::WindowMinimized);
        w.content.setWindowState(Qt::WindowNoState);
        QCOMPARE(w.content.focusWidget(), paste.data());
    }

    // A dialog whose content draws its own heading is named by its content, as a titled one
    // is by its title.
    void aDialogIsNamedByItsTitleOrItsContent_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("titled") << "Add a Calendar" << "Add a Calendar";
        QTest::newRow("its content's heading") << "" << "Open behavior";
    }
    void aDialogIsNamedByItsTitleOrItsContent()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        Dialog d;
        d.title = title;
        d.content = [](QWidget *parent) {
            auto *box = new QWidget(parent);
            box->setAccessibleName(QStringLiteral("Open behavior"));
            (new QVBoxLayout(box))->addWidget(new QPushButton(QStringLiteral("Resume"), box));
            return box;
        };
        w.host->dialogs()->present(d);
        QVERIFY(w.card());
        QCOMPARE(QAccessible::queryAccessibleInterface(w.card())->text(QAccessible::Name), name);
    }

    void buttonsKeysAndScrim()
    {
        Window w;
        QVERIFY(w.activate());
        Dialog d;
        d.title = QStringLiteral("Discard the draft?");
        d.message = QStringLiteral("It has not been saved.");
        d.actions = {w.action("Cancel", Action::Role::Cancel), w.action("Discard", Action::Role::Primary)};
        d.width = 538;
        w.host->dialogs()->present(d);
        QCOMPARE(w.card()->width(), 538);
        QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(w.card());
        QCOMPARE(a11y->role(), QAccessible::Dialog);
        QVERIFY(a11y->state().modal);
        QAccessibleInterface *title = QAccessible::queryAccessibleInterface(textShown(w.card(), d.title));
        QCOMPARE(title->role(), QAccessible::Heading);
        QCOMPARE(title->text(QAccessible::Name), d.title);
        QCOMPARE(QAccessible::queryAccessibleInterface(textShown(w.card(), *d.message))->role(),
                 QAccessible::StaticText);

        const QList<QHButton *> buttons = w.card()->findChildren<QHButton *>();
        QCOMPARE(buttons.size(), 2);
        QVERIFY(buttons[0]->geometry().right() < buttons[1]->geometry().left()); // the last action rightmost
        w.clickWidget(buttons[1]);
        QCOMPARE(w.log, QStringList{"Discard"}); // dismissed before it ran

        w.host->dialogs()->present(d);
        QTRY_VERIFY(w.card()->hasFocus());
        QTest::keyClick(w.card(), Qt::Key_Return);
        QCOMPARE(w.log.last(), QString("Discard"));
        w.host->dialogs()->present(d);
        QTRY_VERIFY(w.card()->hasFocus());
        QTest::keyClick(w.card(), Qt::Key_Escape);
        QCOMPARE(w.log.last(), QString("Cancel"));
        // Tabbed to a button, Return presses that one, not the default.
        w.host->dialogs()->present(d);
        QTRY_VERIFY(w.card()->hasFocus());
        QHButton *cancel = w.card()->findChildren<QHButton *>().at(0);
        cancel->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(cancel->hasFocus());
        QTest::keyClick(cancel, Qt::Key_Return);
        QCOMPARE(w.log.last(), QString("Cancel"));
        QCOMPARE(w.log.size(), 4);
        w.host->dialogs()->present(d);
        w.click(QPoint(20, 600)); // the scrim
        QCOMPARE(w.log.size(), 5);
        QCOMPARE(w.log.last(), QString("Cancel"));
        QVERIFY(!w.host->dialogs()->current());
        QVERIFY(!w.layer()->isVisible());
    }

    // Only a fresh press of Return answers a question: the repeats of a key held since before
    // the card showed (Return held on the menu row that asked it, or on the dialog before it)
    // run nothing, on the card or on a button tabbed to.
    void aHeldReturnsRepeatsAnswerNothing_data()
    {
        QTest::addColumn<bool>("onAButton");
        QTest::addColumn<bool>("queued"); // a second question waits behind the first
        QTest::newRow("on the card") << false << false;
        QTest::newRow("on a tabbed-to button") << true << false;
        QTest::newRow("held into the next question") << false << true;
    }
    void aHeldReturnsRepeatsAnswerNothing()
    {
        QFETCH(bool, onAButton);
        QFETCH(bool, queued);
        Window w;
        QVERIFY(w.activate());
        const Dialog d = [&] {
            Dialog q;
            q.title = QStringLiteral("Delete the audio of this meeting?");
            q.actions = {w.action("Cancel", Action::Role::Cancel), w.action("Delete Audio", Action::Role::Destructive)};
            return q;
        }();
        w.host->dialogs()->present(d);
        if (queued)
            w.host->dialogs()->present(d);
        QTRY_VERIFY(w.card()->hasFocus());
        QWidget *target = w.card();
        if (onAButton) {
            target = w.card()->findChildren<QHButton *>().last();
            target->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(target->hasFocus());
        }
        if (queued) {
            QTest::keyPress(target, Qt::Key_Return); // answers the first question
            QCOMPARE(w.log, QStringList{"Delete Audio (still shown)"}); // the next one shows
            QTRY_VERIFY(w.card() && w.card()->hasFocus());
            target = w.card();
        }
        const int before = int(w.log.size());
        for (int i = 0; i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
            QApplication::sendEvent(target, &repeat);
        }
        QCOMPARE(w.log.size(), before);
        QVERIFY(w.host->dialogs()->current());
        QTest::keyClick(target, Qt::Key_Return); // a fresh press still answers
        QCOMPARE(w.log.last(), QString("Delete Audio"));
        QCOMPARE(w.log.size(), before + 1);
    }

    // A right or middle click on the scrim opens nothing and must not throw away what the
    // dialog holds (a form's typed text, a question's answer).
    void onlyAPrimaryClickOnTheScrimCancels_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("cancels");
        QTest::newRow("left") << Qt::LeftButton << true;
        QTest::newRow("right") << Qt::RightButton << false;
        QTest::newRow("middle") << Qt::MiddleButton << false;
    }
    void onlyAPrimaryClickOnTheScrimCancels()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, cancels);
        Window w;
        Dialog d;
        d.title = QStringLiteral("Rename");
        d.actions = {w.action("Cancel", Action::Role::Cancel), w.action("Rename", Action::Role::Primary)};
        w.host->dialogs()->present(d);
        QTest::mouseClick(w.content.windowHandle(), button, {}, QPoint(20, 600));
        QCOMPARE(w.log, cancels ? QStringList{"Cancel"} : QStringList{});
        QCOMPARE(!w.host->dialogs()->current(), cancels);
    }

    // Content that changes its height (a list filtered down to one row) gets a card that fits
    // it again, centred, instead of floating in the old card.
    void cardFollowsItsContentsHeight()
    {
        Window w;
        QPointer<QWidget> content;
        Dialog d;
        d.title = QStringLiteral("Languages");
        d.content = [&content](QWidget *parent) {
            content = new QWidget(parent);
            content->setFixedHeight(300);
            return content.data();
        };
        w.host->dialogs()->present(d);
        QVERIFY(content);
        const int tall = w.card()->height();
        content->setFixedHeight(40);
        QTRY_COMPARE(w.card()->height(), tall - 260);
        QVERIFY(qAbs(w.card()->geometry().center().y() - w.layer()->rect().center().y()) <= 1);
    }

    // The keyboard stays in the dialog: Tab goes round its buttons and never reaches the window
    // beneath, focus put beneath comes back, and when the dialog goes the focus returns to where
    // it was before.
    void keyboardStaysInTheDialog()
    {
        Window w;
        auto *other = new QPushButton(QStringLiteral("also beneath"), &w.content);
        other->setGeometry(10, 50, 100, 30);
        other->show();
        w.content.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.content));
        w.button->setFocus();
        QTRY_VERIFY(w.button->hasFocus());
        Dialog d;
        d.title = QStringLiteral("Languages");
        d.showsCloseButton = true;
        d.actions = {w.action("Done", Action::Role::Primary)};
        w.host->dialogs()->present(d);
        QTRY_VERIFY(w.card()->hasFocus());
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(w.card()->isAncestorOf(QApplication::focusWidget()) || w.card()->hasFocus(),
                     qPrintable(QStringLiteral("Tab %1 left the dialog").arg(i + 1)));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(w.card()->isAncestorOf(QApplication::focusWidget()) || w.card()->hasFocus());
        other->setFocus();
        QTRY_VERIFY(w.card()->isAncestorOf(QApplication::focusWidget()) || w.card()->hasFocus());

        QHButton *done = nullptr;
        for (QHButton *b : w.card()->findChildren<QHButton *>())
            done = b->text() == QStringLiteral("Done") ? b : done;
        QVERIFY(done);
        done->click();
        QVERIFY(!w.host->dialogs()->current());
        QTRY_COMPARE(QApplication::focusWidget(), w.button);
    }

    // With motion the card grows in from 90 % and fades in; a dismissed card shrinks and fades
    // out while clicks already reach the window beneath.
    void cardsScaleAndFade()
    {
        Window w;
        env::set(&w.content, qhStaticRendering, false);
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        Dialog d;
        d.title = QStringLiteral("Rename");
        d.actions = {w.action("OK", Action::Role::Primary)};
        w.host->dialogs()->present(d);
        QPointer<QWidget> card = w.card();
        const auto *effect = qobject_cast<QHTransitionEffect *>(card->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->state().scale, 0.9);
        QCOMPARE(effect->state().opacity, 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(!card->graphicsEffect(), 5000); // at rest: drawn directly

        int clicks = 0;
        connect(w.button, &QPushButton::clicked, [&clicks] { ++clicks; });
        w.host->dialogs()->cancel();
        QVERIFY(card);
        QVERIFY(qobject_cast<QHTransitionEffect *>(card->graphicsEffect()));
        w.clickWidget(w.button);
        QCOMPARE(clicks, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!card, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.layer()->isVisible(), 5000);
    }

    void explicitHeroClosesOnlyByItsButtons()
    {
        Window w;
        QVERIFY(w.activate());
        Dialog d;
        d.title = QStringLiteral("Welcome");
        d.style = QHDialogCenter::HeroStyle{};
        d.dismissal = QHDialogCenter::Dismissal::Explicit;
        d.onCancel = [&w] { w.log << "cancelled"; };
        d.actions = {w.action("Start", Action::Role::Primary)};
        w.host->dialogs()->present(d);
        QCOMPARE(w.card()->width(), 500);
        QTRY_VERIFY(w.card()->hasFocus());
        QTest::keyClick(w.card(), Qt::Key_Escape);
        w.click(QPoint(20, 600));
        QVERIFY(w.host->dialogs()->current());
        auto *close = w.card()->findChild<QHIconButton *>(QStringLiteral("close"));
        QVERIFY(close);
        w.clickWidget(close);
        QVERIFY(!w.host->dialogs()->current());
        QVERIFY(w.log.isEmpty());
    }

    // A hero card is its 244-point band over the body, whose divider lies along the body's top
    // edge and takes none of its 32-point padding: the title starts 32 below the band.
    void heroCardBandBodyAndDivider()
    {
        Window w;
        Dialog d;
        d.title = QStringLiteral("Welcome");
        d.style = QHDialogCenter::HeroStyle{};
        d.actions = {w.action("Start", Action::Role::Primary)};
        w.host->dialogs()->present(d);
        QWidget *card = w.card();
        QVERIFY(card);
        QWidget *title = textShown(card, QStringLiteral("Welcome"));
        QVERIFY(title);
        QCOMPARE(title->mapTo(card, QPoint(0, 0)).y(), 244 + 32);
        QWidget *divider = nullptr;
        for (QWidget *child : card->findChildren<QWidget *>()) {
            if (qstrcmp(child->metaObject()->className(), "qh::QHDivider") == 0)
                divider = child;
        }
        QVERIFY(divider);
        QCOMPARE(divider->geometry(), QRect(0, 244, 500, 1));
        // Band, padding, one title line, spacing, the md button, padding.
        QCOMPARE(card->height(), 244 + 32 + 32 + 24 + 36 + 24);
    }

    // The band's art fills the band under the card's rounded corners at either scale, and its
    // Close button stands 12 in from the band's top-right corner: the art's own corners land on
    // the band's, whatever the band's place in the window.
    void heroArtFillsItsBandAtEveryScale_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("scale 1") << qreal(1);
        QTest::newRow("scale 2") << qreal(2);
    }
    void heroArtFillsItsBandAtEveryScale()
    {
        QFETCH(qreal, ratio);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        // Red, with a green square in its bottom-right corner and a blue one in its top-left.
        // Found by its name: a local class has no meta-object of its own for findChild to tell by.
        class Art final : public QWidget {
        public:
            explicit Art(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("testArt")); }

        protected:
            void paintEvent(QPaintEvent *) override
            {
                QPainter p(this);
                p.fillRect(rect(), Qt::red);
                p.fillRect(QRect(width() - 40, height() - 40, 40, 40), Qt::green);
                p.fillRect(QRect(0, 0, 60, 60), Qt::blue);
            }
        };
        Dialog d;
        d.title = QStringLiteral("Welcome");
        d.style = QHDialogCenter::HeroStyle{[](QWidget *parent) -> QWidget * { return new Art(parent); }};
        d.actions = {w.action("Start", Action::Role::Primary)};
        w.host->dialogs()->present(d);
        QWidget *card = w.card();
        QVERIFY(card);
        QTRY_VERIFY(card->isVisible() && !card->graphicsEffect());
        QWidget *drawn = card->findChild<QWidget *>(QStringLiteral("testArt"));
        QVERIFY(drawn);
        // The art fills its band, where the pixels and the Close button are read.
        QWidget *art = drawn->parentWidget();
        QVERIFY(art);
        QCOMPARE(drawn->geometry(), art->rect());
        QImage picture(w.content.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            w.content.render(&painter);
        }
        const auto at = [&](QPoint inArt) {
            return QColor(picture.pixel((QPointF(art->mapTo(&w.content, inArt)) * ratio).toPoint()));
        };
        const QRect band = art->rect();
        QCOMPARE(at(band.bottomRight() - QPoint(4, 4)), QColor(Qt::green));
        QCOMPARE(at(band.bottomLeft() + QPoint(4, -4)), QColor(Qt::red));
        QCOMPARE(at(QPoint(30, 30)), QColor(Qt::blue));
        // Cut by the card's 24-point corner.
        QVERIFY(at(QPoint(1, 1)) != QColor(Qt::blue));
        auto *close = card->findChild<QHIconButton *>(QStringLiteral("close"));
        QVERIFY(close);
        const QRect closeInArt(close->mapTo(art, QPoint(0, 0)), close->size());
        QCOMPARE(band.right() - closeInArt.right(), 12);
        QCOMPARE(closeInArt.top(), 12);
    }

    // The band's picture is decoration: a screen reader meets the Close button in it, never the
    // art, nor a text the art shows (an illustration's sample meeting).
    void heroArtIsHiddenFromAssistiveTechnologies()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        Dialog d;
        d.title = QStringLiteral("Welcome");
        d.style = QHDialogCenter::HeroStyle{[](QWidget *parent) -> QWidget * {
            auto *art = new QWidget(parent);
            (new QVBoxLayout(art))->addWidget(new QLabel(QStringLiteral("Design review"), art));
            return art;
        }};
        d.actions = {w.action("Start", Action::Role::Primary)};
        w.host->dialogs()->present(d);
        QVERIFY(w.card());
        QStringList names;
        QList<QObject *> reached;
        const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            reached << node->object();
            names << node->text(QAccessible::Name);
            for (int i = 0; i < node->childCount(); ++i) {
                if (QAccessibleInterface *child = node->child(i))
                    walk(child);
            }
        };
        walk(QAccessible::queryAccessibleInterface(w.card()));
        QVERIFY(!names.contains(QStringLiteral("Design review")));
        QVERIFY(reached.contains(w.card()->findChild<QHIconButton *>(QStringLiteral("close"))));
        QVERIFY(names.contains(QStringLiteral("Welcome")));
        QVERIFY(names.contains(QStringLiteral("Start")));
    }

    void formDialogsShowTheirOwnViewAndDisableTheContent()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        int closeRequests = 0;
        Dialog d;
        d.style = QHDialogCenter::FormStyle{[](QWidget *parent) {
                                                auto *form = new QWidget(parent);
                                                form->resize(300, 200);
                                                return form;
                                            },
                                            [&closeRequests] { ++closeRequests; }};
        w.button->setEnabled(true);
        w.host->dialogs()->present(d);
        QVERIFY(!w.button->isEnabled());
        QVERIFY(w.host->popoverLayer()->isEnabled());
        w.click(QPoint(20, 600));
        QCOMPARE(closeRequests, 1);
        QVERIFY(w.host->dialogs()->current()); // the form decides
        w.host->dialogs()->dismiss();
        QVERIFY(w.button->isEnabled());
    }

    // The card's shadow is drawn for the window's look as it is now: a card still open when the
    // window turns dark casts the dark layers, not the faint light ones.
    void theCardsShadowFollowsTheWindowsLook()
    {
        Window w;
        AppAppearanceAnchor anchor(&w.content);
        Dialog d;
        d.title = QStringLiteral("Saved");
        w.host->dialogs()->present(d);
        QVERIFY(w.card());
        auto *shadow = w.layer()->findChild<QHShadowBackdrop *>();
        QVERIFY(shadow);
        QCOMPARE(shadow->appearance(), QHAppearance::light);
        anchor.setChoice(AppAppearance::dark);
        QCOMPARE(shadow->appearance(), QHAppearance::dark);
        // The dark layers reach further: the backdrop grew to hold them.
        const QMarginsF dark = QHShadows::extent(QHShadow::xl, true);
        QCOMPARE(shadow->geometry(), w.card()->geometry().marginsAdded(dark.toMargins()));
    }
};

QTEST_MAIN(tst_DialogLayer)
#include "tst_DialogLayer.moc"
