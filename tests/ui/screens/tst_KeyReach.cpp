// The keys views take in their own keyPressEvent, which no shortcut map lists: with a card over
// a page, a key the card's controls leave goes up to the page, and a page that takes it acts
// under the card. The check reads which views a card covers from what lies where, so a page
// that the kit was never told is covered (the flag a mend sets) is still found.
#include "KeyReach.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace qh;

namespace {

// A page that moves its selection with Down in its own keyPressEvent.
class Page : public QWidget {
public:
    int moved = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Down) {
            ++moved;
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// A control that takes the keyboard and leaves every key to its parents.
QWidget *control(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setFocusPolicy(Qt::StrongFocus);
    w->setMinimumSize(40, 20);
    return w;
}

struct Fixture {
    Page page;
    QWidget *content = new QWidget(&page);
    QWidget *row = control(content);
    QWidget *card = new QWidget(&page); // stacked above the content, over all of it
    QWidget *done = control(card);

    Fixture(bool cardShown, bool cardTakesPointer = true)
    {
        page.setObjectName(QStringLiteral("page"));
        page.resize(300, 200);
        content->setGeometry(page.rect());
        row->setGeometry(10, 10, 100, 30);
        card->setGeometry(page.rect());
        done->setGeometry(100, 80, 80, 30);
        card->setAttribute(Qt::WA_TransparentForMouseEvents, !cardTakesPointer);
        card->setVisible(cardShown);
        page.show();
    }
};

} // namespace

class tst_KeyReach : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The planted fault: Down from the card's control reaches the page under the card, named
    // once, and the page never moved for it.
    void aKeyThatReachesAPageUnderACardIsFound()
    {
        Fixture f(true);
        QVERIFY(key_reach::underCard(&f.page, &f.page) == false); // the window itself is no view under a card
        QVERIFY(key_reach::underCard(f.row, &f.page));
        QVERIFY(!key_reach::underCard(f.done, &f.page));
        const QStringList problems = key_reach::walk(&f.page);
        QCOMPARE(problems.size(), 0); // the page is the window here: nothing above it holds it
        // Inside a window of its own, the page is a view like any other.
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        Fixture g(true);
        column->addWidget(&g.page);
        window.show();
        QVERIFY(key_reach::underCard(&g.page, &window));
        const QStringList found = key_reach::walk(&window);
        QVERIFY2(found.size() == 1 && found.first().contains(QStringLiteral("reaches QWidget \"page\" under a card")),
                 qPrintable(found.join('\n')));
        QVERIFY2(found.first().contains(QStringLiteral("Down")), qPrintable(found.first()));
    }

    // No card, a card that lets the pointer through (a tint), or a page that leaves the key:
    // nothing is under a card or nothing takes the key there.
    void nothingIsFoundWithoutACardThatTakesTheKey()
    {
        for (const bool shown : {false, true}) {
            QWidget window;
            auto *column = new QVBoxLayout(&window);
            Fixture f(shown, /*cardTakesPointer*/ !shown);
            column->addWidget(&f.page);
            window.show();
            QVERIFY(!key_reach::underCard(f.row, &window));
            const QStringList found = key_reach::walk(&window);
            QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
            // Down from the row reaches the page, which takes it: no card, no fault.
            f.row->setFocus();
            QTest::keyClick(f.row, Qt::Key_Down);
            QVERIFY(f.page.moved > 0);
        }
    }

    // A shortcut of the page under the card acts there: found from what lies where, though the
    // kit was never told the page is covered.
    void aShortcutOfAViewUnderACardIsFound()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        Fixture f(true);
        column->addWidget(&f.page);
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_J), f.content);
        window.show();
        QStringList found = key_reach::walk(&window);
        QVERIFY2(std::any_of(found.begin(), found.end(),
                             [](const QString &p) { return p.contains(QStringLiteral("acts under a card")); }),
                 qPrintable(found.join('\n')));
        delete shortcut;
        found = key_reach::walk(&window);
        QVERIFY2(std::none_of(found.begin(), found.end(),
                              [](const QString &p) { return p.contains(QStringLiteral("acts under a card")); }),
                 qPrintable(found.join('\n')));
    }
};

QTEST_MAIN(tst_KeyReach)
#include "tst_KeyReach.moc"
