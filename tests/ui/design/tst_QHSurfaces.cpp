/*
 * Checks dividers, cards, callouts and empty states in three ways: by the geometry they compute,
 * by pixels grabbed from them, and by what they report to accessibility. Geometry comes from
 * layoutFor, which works for a given width without showing the widget; pixel tests show a window
 * first and wait for it. Expected colours are literal hex strings, so changing a colour token
 * means changing them here as well. Tests that read colours put an AppAppearanceAnchor on their
 * window, and the divider test uses it to switch to dark.
 */
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

// Renders the widget afresh on each call, so a changed appearance shows without waiting for a
// paint event. The point is used directly as a pixel index, which matches widget coordinates at a
// device pixel ratio of 1. Alpha is not part of the returned "#RRGGBB".
QString colorAt(QWidget &widget, QPoint point)
{
    return widget.grab().toImage().pixelColor(point).name().toUpper();
}

} // namespace

class TestQHSurfaces : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dividersAreHairlinesOutOfTheAccessibilityTree()
    {
        QWidget window;
        AppAppearanceAnchor anchor(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *divider = new QHDivider;
        layout->addWidget(divider);
        window.resize(300, 50);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(divider->height(), 1);
        QCOMPARE(divider->width(), 300);
        QCOMPARE(colorAt(*divider, QPoint(150, 0)), QStringLiteral("#EEEBE3"));
        // The same divider is read again after the switch, so it must look its colour up when
        // painting and not keep the one it started with.
        anchor.setChoice(AppAppearance::dark);
        QCOMPARE(colorAt(*divider, QPoint(150, 0)), QStringLiteral("#30302F"));

        QHVerticalDivider vertical;
        // Equal minimum and maximum pin the width, so no layout can stretch the line. This divider
        // is never shown, hence the limits are checked and not its size.
        QCOMPARE(vertical.minimumWidth(), 1);
        QCOMPARE(vertical.maximumWidth(), 1);
        for (QWidget *widget : {static_cast<QWidget *>(divider), static_cast<QWidget *>(&vertical)}) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            // An interface must exist: the divider is kept from readers by its invisible state and
            // missing role, not by having no interface.
            QVERIFY(accessible);
            QVERIFY(accessible->state().invisible);
            QCOMPARE(accessible->role(), QAccessible::NoRole);
        }
    }

    // A reader's tree holds no divider: the parent lists only its other children, and a point
    // on the hairline finds the parent, not the divider.
    void dividersAreNotChildrenInTheReadersTree()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // With no spacing or margins, the hairline lies directly between the button and the row.
        layout->setSpacing(0);
        auto *label = new QPushButton(QStringLiteral("Above"));
        layout->addWidget(label);
        layout->addWidget(new QHDivider);
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->addWidget(new QHVerticalDivider);
        layout->addWidget(row);
        window.resize(300, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *parent = QAccessible::queryAccessibleInterface(&window);
        QVERIFY(parent);
        QCOMPARE(parent->childCount(), 2); // the button and the row
        QAccessibleInterface *rowAccessible = QAccessible::queryAccessibleInterface(row);
        QVERIFY(rowAccessible);
        // The row's only child widget is the vertical divider, so its list must be empty.
        QCOMPARE(rowAccessible->childCount(), 0);
        for (QHDivider *divider : window.findChildren<QHDivider *>()) {
            // childAt expects screen coordinates, so the centre is mapped to global ones.
            const QPoint onIt = divider->mapToGlobal(divider->rect().center());
            QAccessibleInterface *hit = parent->childAt(onIt.x(), onIt.y());
            // No hit is fine too: it means that no child lies there and the point belongs to the
            // parent.
            QVERIFY(!hit || hit->object() != divider);
        }
    }

    void cards_data()
    {
        QTest::addColumn<QHCard::Style>("style");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QString>("inside");
        // Both colours are read at half height, away from the rounded corners: edge at x 0, inside
        // at x 250. An outlined card differs between the two, a borderless one does not.
        QTest::newRow("outlined: a border inside the edge") << QHCard::Style::outlined << "#EEEBE3" << "#FCFCFB";
        QTest::newRow("tertiary: no border") << QHCard::Style::tertiary << "#F5F4F0" << "#F5F4F0";
    }
    // The corner is read only for the tertiary card, whose fill #F5F4F0 stands out from the
    // window's #FCFCFB.
    void cards()
    {
        QFETCH(QHCard::Style, style);
        QFETCH(QString, edge);
        QFETCH(QString, inside);
        QWidget window;
        AppAppearanceAnchor anchor(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // A plain widget that paints nothing of its own, so the card's fill shows through where
        // the middle pixel is read.
        auto *content = new QWidget;
        content->setMinimumSize(40, 20);
        auto *card = new QHCard(style, 16, 12, content);
        layout->addWidget(card);
        window.resize(500, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A wide container: the card and its padded content take the whole width.
        QCOMPARE(card->width(), 500);
        QCOMPARE(content->geometry().left(), 16);
        // The padding of 16 comes off both sides: 500 - 32 = 468.
        QCOMPARE(content->width(), 500 - 32);
        const int middle = card->height() / 2;
        QCOMPARE(colorAt(*card, QPoint(0, middle)), edge);
        QCOMPARE(colorAt(*card, QPoint(250, middle)), inside);
        // The corner is rounded: the window shows through at the very corner.
        if (style == QHCard::Style::tertiary)
            QCOMPARE(colorAt(window, QPoint(0, 0)), QStringLiteral("#FCFCFB"));
    }

    void calloutIcons_data()
    {
        QTest::addColumn<QHCallout::Tone>("tone");
        QTest::addColumn<std::optional<QHIconName>>("given");
        QTest::addColumn<QHIconName>("shown");
        QTest::addColumn<QString>("colorToken");
        // The empty optional is spelled out with its full type because a row's values must have
        // exactly the type of their column; a bare std::nullopt would not.
        QTest::newRow("warning default") << QHCallout::Tone::warning << std::optional<QHIconName>() << QHIconName::triangleAlert
                                         << "warning";
        QTest::newRow("info default") << QHCallout::Tone::info << std::optional<QHIconName>() << QHIconName::info << "dawn700";
        QTest::newRow("destructive default") << QHCallout::Tone::destructive << std::optional<QHIconName>() << QHIconName::octagonX
                                             << "destructive";
        // A given icon replaces the tone's default but leaves the colour alone: info stays
        // dawn700.
        QTest::newRow("given icon") << QHCallout::Tone::info << std::optional<QHIconName>(QHIconName::lock) << QHIconName::lock
                                    << "dawn700";
    }
    void calloutIcons()
    {
        QFETCH(QHCallout::Tone, tone);
        QFETCH(std::optional<QHIconName>, given);
        QFETCH(QHIconName, shown);
        QFETCH(QString, colorToken);
        QHCallout callout(tone, given, QStringLiteral("Something to know."));
        QCOMPARE(callout.icon(), shown);
        // Compares addresses, not colours, so another token that happens to hold the same colour
        // would not pass.
        QCOMPARE(&QHCallout::toneColor(tone), QHColor::find(colorToken));
    }

    void calloutKeepsIconAndAccessoryOnTheFirstLine()
    {
        auto *button = new QPushButton(QStringLiteral("Fix"));
        QHCallout callout(QHCallout::Tone::warning, std::nullopt,
                          QStringLiteral("A long notice that needs several lines to say everything it has to say to the "
                                         "person reading it, however narrow the callout is."),
                          button);
        // The same text at two widths: 2000 leaves it on one line of 20, while 320 must wrap it to
        // at least three.
        const QHCallout::Layout wide = callout.layoutFor(2000);
        const QHCallout::Layout narrow = callout.layoutFor(320);
        QCOMPARE(wide.text.height(), 20.0); // one line of body
        QVERIFY(narrow.text.height() >= 60.0);
        // 12 above and 12 below the text, rounded up to whole pixels: a text 60 high makes a
        // callout of 84.
        QCOMPARE(narrow.height, std::ceil(narrow.text.height() + 24));
        // Icon and accessory stay at the top of the row, 12 in.
        QCOMPARE(narrow.icon, QRectF(12, 12, 16, 20));
        // The frame is as tall as one text line, 20, so an icon centred in it lines up with the
        // first line however many follow.
        QCOMPARE(narrow.accessory.top(), 12.0);
        QCOMPARE(narrow.accessory.right(), narrow.text.right() + 8 + button->sizeHint().width());
        // Padding, icon width and gap add up to 36.
        QCOMPARE(narrow.text.left(), 12.0 + 16 + 8);
        // Uses the width given to layoutFor above, so the button's real position can be compared
        // with the computed one.
        callout.resize(320, callout.heightForWidth(320));
        callout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&callout));
        QCOMPARE(button->geometry().topLeft(), narrow.accessory.topLeft().toPoint());
        QCOMPARE(callout.accessibleName(), callout.text());
    }

    void calloutDrawsInTheToneColour()
    {
        QWidget window;
        AppAppearanceAnchor anchor(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *callout = new QHCallout(QHCallout::Tone::destructive, std::nullopt, QStringLiteral("Stopped."));
        layout->addWidget(callout);
        window.resize(300, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = callout->grab().toImage();
        // The octagon's outline crosses the icon frame's left edge region in the tone colour.
        bool toneInIcon = false;
        // Searches the icon's frame, x 12 to 27 and y 12 to 31, and stops at the first hit. The
        // text starts at x 36, so its pixels cannot satisfy the check. One exact match is enough,
        // as antialiasing blends many outline pixels with the ground.
        for (int x = 12; x < 28 && !toneInIcon; ++x) {
            for (int y = 12; y < 32 && !toneInIcon; ++y)
                toneInIcon = image.pixelColor(x, y).name().toUpper() == QStringLiteral("#EE6A6A");
        }
        QVERIFY(toneInIcon);
    }

    void emptyState()
    {
        auto *action = new QPushButton(QStringLiteral("Add a word"));
        QHEmptyState withAll(QHIconName::bookA, QStringLiteral("No words yet"), QStringLiteral("Words you add show here."), action);
        QHEmptyState titleOnly(QHIconName::bookA, QStringLiteral("No words yet"));
        const QHEmptyState::Layout all = withAll.layoutFor(400);
        const QHEmptyState::Layout bare = titleOnly.layoutFor(400);
        // Centred in the width: (400 - 40) / 2 = 180, with 16 above.
        QCOMPARE(all.badge, QRectF(180, 16, 40, 40));
        // 12 between the badge and the title, with or without a message.
        QCOMPARE(bare.title.top(), 16.0 + 40 + 12);
        QCOMPARE(all.title.top(), bare.title.top());
        QVERIFY(bare.message.isEmpty());
        // The offsets chain downwards, each part placed from the bottom of the one before, so a
        // title that wraps pushes the message and the action down.
        QCOMPARE(all.message.top(), all.title.bottom() + 4);
        QCOMPARE(all.action.top(), all.message.bottom() + 12);
        QCOMPARE(all.action.center().x(), 200.0);
        QCOMPARE(all.height, std::ceil(all.action.bottom() + 16));
        // Without message and action their gaps of 4 and 12 vanish as well, leaving just the 16
        // below the title.
        QCOMPARE(bare.height, std::ceil(bare.title.bottom() + 16));
        // Title and message are reported separately, as name and description, so a reader can tell
        // them apart.
        QCOMPARE(withAll.accessibleName(), QStringLiteral("No words yet"));
        QCOMPARE(withAll.accessibleDescription(), QStringLiteral("Words you add show here."));
    }
};

QTEST_MAIN(TestQHSurfaces)
#include "tst_QHSurfaces.moc"
