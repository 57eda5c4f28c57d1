// The keeping check held to two small lists over one model: one that remakes its rows at each
// change, which must fail on every thing held, and one that updates them in place, which must pass.

#include "keeping/KeepCheck.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

class Items final : public QObject {
    Q_OBJECT
public:
    QStringList items{QStringLiteral("First"), QStringLiteral("Second")};
    // The list hears this signal through a direct connection in the same thread, so it has already
    // synced by the time rename returns. The index must be within items.
    void rename(int i, const QString &text)
    {
        items[i] = text;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();
};

struct Row {
    QWidget *widget;
    QPushButton *button;
    QMenu *menu;
    QLineEdit *text;
};

// Shows one row for each item. With remakes true each change throws the rows away, and with false
// a rename only rewrites text in rows that stay.
class List final : public QWidget {
public:
    List(Items &items, bool remakes) : m_items(items), m_remakes(remakes), m_layout(new QVBoxLayout(this))
    {
        connect(&items, &Items::changed, this, [this] { sync(); });
        // Builds the first rows in both modes: m_rows is empty while there are two items, so the
        // sizes differ.
        sync();
    }
    Row row(int i) const { return m_rows.at(i); }

private:
    void sync()
    {
        // A rename leaves the count at 2 against 2, so the keeping list skips this block and its
        // widgets survive.
        if (m_remakes || m_rows.size() != m_items.items.size()) {
            // deleteLater leaves the old widgets alive until the event loop next deletes them, so
            // pointers copied out by row() go stale only then.
            for (const Row &row : std::as_const(m_rows))
                row.widget->deleteLater();
            m_rows.clear();
            for (int i = 0; i < m_items.items.size(); ++i) {
                auto *widget = new QWidget(this);
                auto *line = new QHBoxLayout(widget);
                auto *text = new QLineEdit(widget);
                auto *button = new QPushButton(QStringLiteral("More"), widget);
                line->addWidget(text);
                line->addWidget(button);
                m_layout->addWidget(widget);
                // A child added to a parent already on screen starts hidden, so a remade row is
                // shown here at once.
                widget->show();
                // The menu is a child of the row's widget and is deleted with it.
                m_rows << Row{widget, button, new QMenu(widget), text};
                m_rows.back().menu->addAction(QStringLiteral("Rename"));
            }
        }
        // Text is set only where it differs, because setText on a line edit drops its selection
        // and moves its cursor. Renaming item 1 therefore leaves a selection in row 0 alone.
        for (int i = 0; i < m_items.items.size(); ++i)
            if (m_rows[i].text->text() != m_items.items[i])
                m_rows[i].text->setText(m_items.items[i]);
    }

    Items &m_items;
    bool m_remakes;
    QVBoxLayout *m_layout;
    QList<Row> m_rows;
};

keep_check::Row listRow(bool remakes)
{
    return {remakes ? "remaking list" : "keeping list", "another row renamed", [remakes] {
                auto items = std::make_shared<Items>();
                auto *list = new List(*items, remakes);
                keep_check::Scene scene;
                scene.keep = items;
                scene.root = keep_check::window(list, {400, 200});
                const Row first = list->row(0);
                scene.pressed = first.button;
                // Guarded pointers turn null when the row is deleted, so menuIsOpen answers false
                // for a remade list instead of reading a dead menu.
                QPointer<QMenu> menu = first.menu;
                QPointer<QPushButton> anchor = first.button;
                scene.openMenu = [menu, anchor] {
                    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
                    return QTest::qWaitForWindowExposed(menu);
                };
                scene.menuIsOpen = [menu] { return menu && menu->isVisible(); };
                scene.focused = first.text;
                scene.selectable = first.text;
                Items *model = items.get();
                // Renames item 1 while the things held belong to row 0, so a loss comes from the
                // remaking and not from a change to the held row. The bare pointer stays good
                // because scene.keep shares ownership of the model.
                scene.publish = [model] { model->rename(1, QStringLiteral("Renamed")); };
                return scene;
            }};
}

} // namespace

class tst_KeepCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aRemakingListLosesEverything()
    {
        const keep_check::Row row = listRow(true);
        for (auto hold : {keep_check::Hold::Press, keep_check::Hold::Menu, keep_check::Hold::Focus, keep_check::Hold::Selection}) {
            const QString fault = keep_check::check(row, hold);
            QVERIFY2(!fault.isEmpty(), "a list that remakes its rows passed");
            // An empty fault is a pass, so one must be reported for each hold, and a fault worded
            // "does not" or "cannot" is refused as well.
            QVERIFY2(!fault.contains(QStringLiteral("does not")) && !fault.contains(QStringLiteral("cannot")), qPrintable(fault));
        }
    }

    void aListThatUpdatesInPlaceKeepsEverything()
    {
        const QString fault = keep_check::check(listRow(false));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_KeepCheck)
#include "tst_KeepCheck.moc"
