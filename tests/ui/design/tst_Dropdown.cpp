#include "ui/design/overlays/QHMenuSelect.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QSignalSpy>
#include <QTest>

using namespace qh;

namespace {

const QList<QHMenuSelect::Option> keys{{QStringLiteral("rctrl"), QStringLiteral("Right Ctrl"), std::nullopt},
                                       {QStringLiteral("ralt"), QStringLiteral("Right Alt"), QHIconName::check},
                                       {QStringLiteral("f13"), QStringLiteral("F13"), std::nullopt}};

struct Window {
    QWidget content;
    QHOverlayHost *host;
    QHMenuSelect *select;

    explicit Window(std::optional<double> width = 220.0, std::optional<double> menuWidth = std::nullopt)
    {
        content.resize(800, 600);
        env::set(&content, qhStaticRendering, true);
        host = new QHOverlayHost(&content);
        select = new QHMenuSelect(QStringLiteral("Dictation key"), keys, width, menuWidth,
                                  QHPopoverAlignment::Trailing, &content);
        select->setGeometry(QRect(QPoint(300, 100), select->sizeHint()));
        content.show();
    }
    void click(QPoint at) { QTest::mouseClick(content.windowHandle(), Qt::LeftButton, {}, at); }
    void clickSelect() { click(select->geometry().center()); }
    QHMenuPanel *menu() const
    {
        const auto &current = host->popovers()->current();
        QHPopoverPanelFrame *frame = current ? host->popoverLayer()->panel(current->id) : nullptr;
        return frame ? qobject_cast<QHMenuPanel *>(frame->content()) : nullptr;
    }
};

} // namespace

class tst_Dropdown : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuRowsFollowTheSelection()
    {
        Window w;
        w.select->setSelection(QStringLiteral("nothing like it"));
        QVERIFY(!w.select->currentOption());
        QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(w.select);
        QCOMPARE(a11y->role(), QAccessible::ComboBox);
        QCOMPARE(a11y->text(QAccessible::Name), QString("Dictation key"));
        QCOMPARE(a11y->text(QAccessible::Value), QString());
        for (const QHMenuItem &row : w.select->menuItems())
            QVERIFY(!std::get<QHMenuItem::Choice>(row.row).isSelected);

        w.select->setSelection(QStringLiteral("ralt"));
        QCOMPARE(a11y->text(QAccessible::Value), QString("Right Alt"));
        const QList<QHMenuItem> rows = w.select->menuItems();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(1).id(), QString("option.ralt"));
        QVERIFY(std::get<QHMenuItem::Choice>(rows.at(1).row).isSelected);
        QCOMPARE(std::get<QHMenuItem::Choice>(rows.at(1).row).icon, QHIcon::identifier(QHIconName::check));
    }

    void clickOpensChoosingWritesAndCloses()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        w.select->setSelection(QStringLiteral("rctrl"));
        QSignalSpy chosen(w.select, &QHMenuSelect::selectionChosen);
        w.clickSelect();
        QVERIFY(w.select->isOpen());
        QHMenuPanel *menu = w.menu();
        QVERIFY(menu);
        // Trailing-aligned under the control, as wide as it.
        QCOMPARE(w.host->popovers()->frames().value(w.host->popovers()->current()->id).topLeft(),
                 QPointF(300, 100 + 36 + 4));
        QCOMPARE(menu->width(), 220);

        // Choosing the selected row again closes the menu and writes the same value.
        w.click(menu->mapTo(&w.content, menu->rowRect(0).center().toPoint()));
        QVERIFY(!w.select->isOpen());
        QCOMPARE(chosen.count(), 1);

        w.clickSelect();
        menu = w.menu();
        w.click(menu->mapTo(&w.content, menu->rowRect(2).center().toPoint()));
        QVERIFY(!w.select->isOpen());
        QCOMPARE(w.select->selection().toString(), QString("f13"));
        QVERIFY(!w.host->popovers()->current());
    }

    // New options and a new selection reach the open menu in place (a microphone plugged in, a
    // server's model list arriving): the panel stays, the pointer's row stays highlighted, the
    // check follows the selection, and a click answers the new rows.
    void openMenuFollowsItsOptions_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("selection");
        QTest::newRow("an option added") << QStringList{"rctrl", "ralt", "f13", "f14"} << "ralt";
        QTest::newRow("the selection moves") << QStringList{"rctrl", "ralt", "f13"} << "f13";
        QTest::newRow("the selected option gone") << QStringList{"rctrl", "f13"} << "ralt";
    }
    void openMenuFollowsItsOptions()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, selection);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        w.select->setSelection(QStringLiteral("ralt"));
        w.clickSelect();
        QHMenuPanel *menu = w.menu();
        QVERIFY(menu);
        QTest::mouseMove(w.content.windowHandle(), menu->mapTo(&w.content, menu->rowRect(0).center().toPoint()));
        QCOMPARE(menu->highlighted(), std::optional<QString>("option.rctrl"));

        QList<QHMenuSelect::Option> options;
        for (const QString &value : std::as_const(values))
            options.append({value, value.toUpper(), std::nullopt});
        w.select->setOptions(options);
        w.select->setSelection(selection);
        QCOMPARE(w.menu(), menu);
        QCOMPARE(menu->items().size(), values.size());
        for (int i = 0; i < values.size(); ++i) {
            const auto &row = std::get<QHMenuItem::Choice>(menu->items().at(i).row);
            QCOMPARE(row.title, values.at(i).toUpper());
            QCOMPARE(row.isSelected, values.at(i) == selection);
        }
        QCOMPARE(menu->highlighted(), std::optional<QString>("option.rctrl"));

        w.click(menu->mapTo(&w.content, menu->rowRect(int(values.size()) - 1).center().toPoint()));
        QVERIFY(!w.select->isOpen());
        QCOMPARE(w.select->selection().toString(), values.last());
    }

    // An option that comes before the one the keyboard is on (a microphone plugged in while the
    // menu is open) leaves the highlight on its option: Return chooses what the user went to.
    void anOptionAddedBeforeTheHighlightLeavesItOnItsOption()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        w.select->setSelection(QStringLiteral("rctrl"));
        w.clickSelect();
        QHMenuPanel *menu = w.menu();
        QVERIFY(menu);
        menu->setFocus();
        const auto idOf = [menu](const QString &title) {
            for (const QHMenuItem &row : menu->items())
                if (std::get<QHMenuItem::Choice>(row.row).title == title)
                    return std::optional<QString>(row.id());
            return std::optional<QString>();
        };
        QTest::keyClick(menu, Qt::Key_Down);
        if (menu->highlighted() != idOf(QStringLiteral("Right Alt")))
            QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(menu->highlighted(), idOf(QStringLiteral("Right Alt")));
        QList<QHMenuSelect::Option> options{{42, QStringLiteral("A number"), std::nullopt}};
        options += keys;
        options.append({QStringLiteral("ralt"), QStringLiteral("Again"), std::nullopt});
        options.append({QVariant::fromValue(QPointF(1, 2)), QStringLiteral("A point"), std::nullopt});
        w.select->setOptions(options);
        QCOMPARE(w.menu(), menu);
        QStringList ids;
        for (const QHMenuItem &row : menu->items())
            ids << row.id();
        // Shared and non-text values still give rows of their own.
        QCOMPARE(ids.size(), 6);
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 6);
        QCOMPARE(menu->highlighted(), idOf(QStringLiteral("Right Alt")));
        QTest::keyClick(menu, Qt::Key_Return);
        QVERIFY(!w.select->isOpen());
        QCOMPARE(w.select->selection().toString(), QString("ralt"));
    }

    void clickingTheOpenControlClosesWithoutChoosing()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        w.select->setSelection(QStringLiteral("ralt"));
        w.clickSelect();
        QVERIFY(w.select->isOpen());
        w.clickSelect(); // the click catcher takes it
        QVERIFY(!w.select->isOpen());
        QCOMPARE(w.select->selection().toString(), QString("ralt"));
        QTest::keyClick(w.select, Qt::Key_Space);
        QVERIFY(w.select->isOpen());
        QTest::keyClick(w.menu(), Qt::Key_Escape);
        QTRY_VERIFY(!w.select->isOpen());
    }

    // Opening turns the chevron over 0.2 s rather than flipping it; a still picture shows it
    // settled at once.
    void chevronTurnsAsTheMenuOpens()
    {
        Window w;
        w.select->setOpen(true);
        QCOMPARE(w.select->chevronRotation(), -180.0);
        w.select->setOpen(false);
        env::set(&w.content, qhStaticRendering, false);
        w.select->setOpen(true);
        QCOMPARE(w.select->chevronRotation(), 0.0);
        QTRY_VERIFY(w.select->chevronRotation() < 0);
        QTRY_COMPARE(w.select->chevronRotation(), -180.0);
        w.select->setOpen(false);
        QTRY_COMPARE(w.select->chevronRotation(), 0.0);
    }

    void disabledIgnoresClicks()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        QCOMPARE(w.select->cursor().shape(), Qt::PointingHandCursor);
        w.select->setEnabled(false);
        QVERIFY(!w.select->testAttribute(Qt::WA_SetCursor));
        w.clickSelect();
        QVERIFY(!w.select->isOpen());
        QVERIFY(QAccessible::queryAccessibleInterface(w.select)->actionInterface()->actionNames().isEmpty());
    }

    void menuWidth_data()
    {
        QTest::addColumn<double>("width");     // 0: none
        QTest::addColumn<double>("menuWidth"); // 0: none
        QTest::addColumn<int>("panelWidth");
        QTest::newRow("menu width wins") << 220.0 << 300.0 << 300;
        QTest::newRow("control width") << 220.0 << 0.0 << 220;
        QTest::newRow("neither: the placement's choice") << 0.0 << 0.0 << 160;
    }
    void menuWidth()
    {
        QFETCH(double, width);
        QFETCH(double, menuWidth);
        QFETCH(int, panelWidth);
        auto opt = [](double v) { return v > 0 ? std::optional<double>(v) : std::nullopt; };
        Window w(opt(width), opt(menuWidth));
        w.select->setOpen(true);
        QCOMPARE(w.menu()->width(), qMax(panelWidth, w.select->width()));
    }

    // In a layout with room to spare the control keeps its frame: 36 high, and as wide as its
    // width when it has one. Stretched, its fill and border grew with the row (a tall onboarding
    // column) while its text stayed a 36-point line.
    void keepsItsFrameInALayout_data()
    {
        QTest::addColumn<double>("width"); // 0: none
        QTest::addColumn<bool>("row");     // laid out in a row, else in a column
        QTest::newRow("fixed width, in a row") << 220.0 << true;
        QTest::newRow("fixed width, in a column") << 220.0 << false;
        QTest::newRow("natural width, in a column") << 0.0 << false;
    }
    void keepsItsFrameInALayout()
    {
        QFETCH(double, width);
        QFETCH(bool, row);
        QWidget content;
        env::set(&content, qhStaticRendering, true);
        QBoxLayout *layout = row ? static_cast<QBoxLayout *>(new QHBoxLayout(&content)) : new QVBoxLayout(&content);
        auto *select = new QHMenuSelect(QStringLiteral("Dictation key"), keys, width > 0 ? std::optional(width) : std::nullopt,
                                        std::nullopt, QHPopoverAlignment::Trailing);
        layout->addWidget(select);
        content.resize(600, 240);
        content.show();
        QVERIFY(QTest::qWaitForWindowExposed(&content));
        QCOMPARE(select->height(), int(QHMenuSelect::controlHeight));
        if (width > 0)
            QCOMPARE(select->width(), int(width));
    }

    // A title wider than the field stays on one line, elided: wrapped, its second line was cut
    // by the field's bottom edge.
    void longTitleStaysOnOneLine()
    {
        QWidget content;
        content.resize(400, 200);
        env::set(&content, qhStaticRendering, true);
        const QString title = QStringLiteral("System Default (Built-in Audio Analog Stereo Microphone Input)");
        auto *select = new QHMenuSelect(QStringLiteral("Microphone"), {{QStringLiteral("d"), title, std::nullopt}}, 200.0,
                                        std::nullopt, QHPopoverAlignment::Trailing, &content);
        select->setSelection(QStringLiteral("d"));
        select->setGeometry(QRect(QPoint(20, 20), select->sizeHint()));
        const QImage image = select->grab().toImage();
        // The rows that hold the title's ink, left of the chevron and inside the border.
        int top = image.height();
        int bottom = -1;
        for (int y = 2; y < image.height() - 2; ++y) {
            for (int x = 8; x < image.width() - 40; ++x) {
                if (qGray(image.pixel(x, y)) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        QVERIFY(bottom >= top);
        QVERIFY2(bottom - top + 1 <= int(QHTextStyle::body.lineBoxHeight()),
                 qPrintable(QStringLiteral("the title's ink spans %1 rows").arg(bottom - top + 1)));
    }

    // The bus drops a select's text value: the chosen item is its description, and a reader
    // on the select hears each new choice as the description changing.
    void aReaderHearsTheChosenItem()
    {
        test::AccessibilityEvents heard;
        Window w;
        QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(w.select);
        w.select->setSelection(QStringLiteral("nothing like it"));
        QCOMPARE(a11y->text(QAccessible::Description), QString()); // no item chosen: nothing to say
        heard.clear();
        w.select->setSelection(QStringLiteral("ralt"));
        QCOMPARE(a11y->text(QAccessible::Description), QStringLiteral("Right Alt"));
        w.select->setSelection(QStringLiteral("ralt")); // the same item: nothing new
        QCOMPARE(heard.objects(QAccessible::DescriptionChanged).count(w.select), 1);
    }

    // A title is cut only where the control has too little room, and then said whole in its
    // tooltip; a whole title has none, as the accessible value always names it.
    void aCutTitleIsSaidWholeInTheTooltip()
    {
        QWidget content;
        content.resize(600, 200);
        env::set(&content, qhStaticRendering, true);
        const QString title = QStringLiteral("qwen2.5:7b-instruct-q4_K_M");
        auto *select = new QHMenuSelect(QStringLiteral("Model"), {{QStringLiteral("m"), title, std::nullopt}}, std::nullopt,
                                        std::nullopt, QHPopoverAlignment::Trailing, &content);
        select->setSelection(QStringLiteral("m"));
        select->setGeometry(QRect(QPoint(20, 20), select->sizeHint()));
        content.show();
        QVERIFY(QTest::qWaitForWindowExposed(&content));
        QVERIFY(!select->isTitleElided());
        QVERIFY(!TooltipModifier::of(select) || TooltipModifier::of(select)->content().text.isEmpty());
        select->resize(164, int(QHMenuSelect::controlHeight));
        QVERIFY(select->isTitleElided());
        QVERIFY(TooltipModifier::of(select));
        QCOMPARE(TooltipModifier::of(select)->content().text, title);
        QCOMPARE(QAccessible::queryAccessibleInterface(select)->text(QAccessible::Value), title);
        select->resize(select->sizeHint());
        QCOMPARE(TooltipModifier::of(select)->content().text, QString());

        // The owner's reason is the tooltip through every resize and new selection, cut title or
        // not; cleared, the cut title has it again.
        const QString reason = QStringLiteral("Turn this on first.");
        select->setOwnerTooltip(reason);
        QCOMPARE(TooltipModifier::of(select)->content().text, reason);
        select->resize(select->sizeHint().width() + 40, int(QHMenuSelect::controlHeight));
        QCOMPARE(TooltipModifier::of(select)->content().text, reason);
        select->resize(164, int(QHMenuSelect::controlHeight));
        select->setOptions({{QStringLiteral("m"), title, std::nullopt}});
        QCOMPARE(TooltipModifier::of(select)->content().text, reason);
        QCOMPARE(select->accessibleDescription(), reason);
        select->setOwnerTooltip(QString());
        QCOMPARE(TooltipModifier::of(select)->content().text, title);
    }
};

QTEST_MAIN(tst_Dropdown)
#include "tst_Dropdown.moc"
