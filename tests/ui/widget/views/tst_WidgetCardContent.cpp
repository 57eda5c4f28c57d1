/*
 * Exercises the widget's card view and its action button as a user meets them: which buttons a
 * notice gets, what a click does, how text is cut, how fills fade, what is painted and what a
 * screen reader hears. Most tests start from the one notice built by standardCard(), alter a field
 * or two, hand it to a card with setNotification() and then look at the card's buttons, geometry
 * or rendered pixels. Button animations are described as rows of a table, each able to build its
 * own scene, and a data-driven test runs them by index. Two smaller groups check the arithmetic of
 * the timeline and the mapping from symbol names to icons.
 */
#include "motion/MotionCheck.h"
#include "ui/widget/views/WidgetCardContent.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTest>

using namespace qh;
using Action = WidgetNotification::Action;

namespace {

// The base notice has both actions with their titles, so a test that expects a button to be absent
// must remove or override something first. Its id is "a"; tests change the id when they need the
// card to see a different notice, and leave it alone when they need an update of the same one.
WidgetNotification standardCard()
{
    WidgetNotification n;
    n.id = QStringLiteral("a");
    n.variant = WidgetNotification::Variant::standard;
    n.title = QStringLiteral("Still in the meeting?");
    n.body = QStringLiteral("Recording continues.");
    n.action = Action::of(Action::Kind::openHome);
    n.actionTitle = QStringLiteral("Keep Going");
    n.secondaryAction = Action::of(Action::Kind::openMeetings);
    n.secondaryActionTitle = QStringLiteral("Stop Notes");
    return n;
}

// A card's action button alone in a window, at rest; the change is the row's.
motion_check::Scene actionButton(const std::function<void(WidgetCardActionButton &)> &change, bool pressed = false)
{
    auto *button = new WidgetCardActionButton(QStringLiteral("Keep Going"));
    button->setFixedSize(button->sizeHint());
    motion_check::Scene scene;
    scene.root = motion_check::window(button, {200, 80});
    scene.moves = button;
    // A press asked for here lands while the scene is being built, before the change runs. The
    // release row depends on that: without an earlier press, its release would have nothing to
    // end.
    if (pressed)
        QTest::mousePress(button, Qt::LeftButton);
    // The change is stored and called later, so it holds a guarded pointer. If the button has been
    // deleted by then, the pointer reads null and the change does nothing.
    QPointer<WidgetCardActionButton> shown = button;
    scene.change = [shown, change] {
        if (shown)
            change(*shown);
    };
    return scene;
}

// The event carries a type and no pointer position. It is delivered synchronously, so the widget
// has handled it by the time this returns.
void sendTo(QWidget &widget, QEvent::Type type)
{
    QEvent event(type);
    QCoreApplication::sendEvent(&widget, &event);
}

// Fills that change colour and the title that fades into a check: they keep their ease-out under
// reduce motion.
const QList<motion_check::Row> &actionButtonMotion()
{
    using motion_check::Row;
    // Built once, on first use, and never altered afterwards, so an index into it keeps its
    // meaning for the whole run. Each row stores a function that makes a scene, not a scene, so no
    // button exists until its row is run and rows can't disturb one another.
    static const QList<Row> table{
        {"card action button", "the pointer enters", QHMotion::easeOut120(), "the fill, brighter", QHReducedMotion::Keep,
         [] { return actionButton([](WidgetCardActionButton &b) { sendTo(b, QEvent::HoverEnter); }); }},
        {"card action button", "the pointer leaves", QHMotion::easeOut120(), "the fill, back to rest", QHReducedMotion::Keep,
         [] {
             motion_check::Scene scene = actionButton([](WidgetCardActionButton &b) { sendTo(b, QEvent::HoverLeave); });
             // The cast holds because actionButton() stores the button itself in moves.
             auto *button = static_cast<WidgetCardActionButton *>(scene.moves.data());
             // Enters the pointer while the scene is set up, so the later leave starts from a
             // hovered fill. A leave sent to a button at rest would have no colour change to
             // measure.
             sendTo(*button, QEvent::HoverEnter);
             return scene;
         }},
        {"card action button", "it is pressed", QHMotion::easeOut80(), "the fill, pressed", QHReducedMotion::Keep,
         [] { return actionButton([](WidgetCardActionButton &b) { QTest::mousePress(&b, Qt::LeftButton); }); }},
        {"card action button", "the press ends", QHMotion::easeOut80(), "the fill, back to rest", QHReducedMotion::Keep,
         [] { return actionButton([](WidgetCardActionButton &b) { QTest::mouseRelease(&b, Qt::LeftButton); }, true); }},
        // The title cross-fades into the check on the platform's ease-out: a fade, kept under
        // reduce motion.
        {"card action button", "it is confirmed", QHAnimation::timingCurve(QHMotion::easeOut, 0.15), "the title, into a check",
         QHReducedMotion::Keep, [] { return actionButton([](WidgetCardActionButton &b) { b.setConfirmed(true); }); }},
    };
    return table;
}

} // namespace

// The class has no fields: each test makes its own clock, card or button, so tests can run alone
// or in any order.
class tst_WidgetCardContent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motion_data() { motion_check::addRows(actionButtonMotion()); }
    void motion()
    {
        QFETCH(int, row);
        // The row number indexes the same table that motion_data() registers, so both must go on
        // using actionButtonMotion(). An empty string means the row passed; otherwise the string
        // becomes the failure message.
        const QString fault = motion_check::check(actionButtonMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void secondPlaceHoldsMenuOrButton()
    {
        // Declared before the card here and in the other tests, because locals are destroyed in
        // reverse order and the clock must not go before the card built on it.
        ManualClock clock;
        WidgetCardContent card(clock);
        WidgetNotification n = standardCard();
        n.offersMicrophoneMenu = true;
        // Offering the menu is not enough by itself: with no handler set, the ordinary second
        // button keeps the place. Only once setMicrophoneMenu() supplies one, even one that does
        // nothing, does the microphone button replace it.
        card.setNotification(n);
        QVERIFY(card.secondaryButton());
        QVERIFY(!card.microphoneButton());
        card.setMicrophoneMenu([](const QPoint &) {});
        QVERIFY(!card.secondaryButton());
        QVERIFY(card.microphoneButton());
        QCOMPARE(card.microphoneButton()->text(), QStringLiteral("Change Mic"));
        QCOMPARE(card.closeButton()->accessibleName(), QStringLiteral("Dismiss"));
        // In the header row's top-trailing corner, inside the padding.
        QCOMPARE(card.closeButton()->geometry(), QRect(n.cardSize().width() - 40, 16, 24, 24));

        // Only the first action is cleared. The second action and the microphone offer are still
        // set, so this shows that neither is drawn without a first one.
        n.actionTitle.reset();
        n.action.reset();
        card.setNotification(n);
        QVERIFY(!card.primaryButton() && !card.secondaryButton() && !card.microphoneButton());

        n = standardCard();
        n.variant = WidgetNotification::Variant::condensed;
        card.setNotification(n);
        QVERIFY(card.primaryButton());
        QVERIFY(!card.secondaryButton() && !card.closeButton());
    }

    void confirmation()
    {
        ManualClock clock;
        WidgetCardContent card(clock);
        card.setNotification(standardCard());
        // Buttons of a card that was never shown report themselves invisible, so without this the
        // later check that the second button is hidden would pass whatever the card did.
        card.show();
        int actions = 0, secondaries = 0;
        card.onAction = [&] { ++actions; };
        card.onSecondaryAction = [&] { ++secondaries; };
        QTest::mouseClick(card.primaryButton(), Qt::LeftButton);
        QCOMPARE(actions, 1);
        QCOMPARE(card.confirmed(), std::optional(WidgetCardContent::ConfirmedAction::primary));
        QVERIFY(card.primaryButton()->isConfirmed());
        QVERIFY(!card.secondaryButton()->isVisible());
        // Once confirmed, the card swallows further clicks, so a double click can't run the action
        // twice: the count stays at 1.
        QTest::mouseClick(card.primaryButton(), Qt::LeftButton);
        QCOMPARE(actions, 1);
        QCOMPARE(secondaries, 0);

        // Another notice starts unconfirmed; the same id keeps the confirmation.
        WidgetNotification same = standardCard();
        same.body = QStringLiteral("changed");
        card.setNotification(same);
        QVERIFY(card.confirmed());
        WidgetNotification other = standardCard();
        other.id = QStringLiteral("b");
        card.setNotification(other);
        QVERIFY(!card.confirmed());

        // A card kept on action takes every press and never shows the check; its second button
        // still confirms.
        other.keepsCardOnAction = true;
        // The id is still "b", which has not been confirmed, so both of the following clicks
        // count: 1 from before plus 2 makes 3.
        card.setNotification(other);
        QTest::mouseClick(card.primaryButton(), Qt::LeftButton);
        QTest::mouseClick(card.primaryButton(), Qt::LeftButton);
        QCOMPARE(actions, 3);
        QVERIFY(!card.confirmed());
        QTest::mouseClick(card.secondaryButton(), Qt::LeftButton);
        QCOMPARE(secondaries, 1);
        QCOMPARE(card.confirmed(), std::optional(WidgetCardContent::ConfirmedAction::secondary));
    }

    // A card updated in place (the same notice with a new text) keeps its buttons: a press
    // begun before the update ends in a click, and the hovered button stays hovered.
    void anUpdateInPlaceKeepsTheButtonsUnderThePointer_data()
    {
        QTest::addColumn<bool>("condensed");
        QTest::newRow("standard") << false;
        QTest::newRow("condensed") << true;
    }
    void anUpdateInPlaceKeepsTheButtonsUnderThePointer()
    {
        QFETCH(bool, condensed);
        ManualClock clock;
        WidgetCardContent card(clock);
        WidgetNotification n = standardCard();
        if (condensed)
            n.variant = WidgetNotification::Variant::condensed;
        n.title = QStringLiteral("Notes stop in 2 minutes");
        card.setNotification(n);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        int actions = 0;
        card.onAction = [&] { ++actions; };
        // A guarded pointer turns null if setNotification() deletes the button, so a replacement
        // shows up as a failed check and not as a read through a dangling pointer.
        QPointer<WidgetCardActionButton> primary = card.primaryButton();
        QTest::mousePress(primary, Qt::LeftButton);
        n.title = QStringLiteral("Notes stop in 1 minute");
        n.actionTitle = QStringLiteral("Add 30 Minutes");
        card.setNotification(n);
        QVERIFY2(primary, "the pressed button was replaced");
        QCOMPARE(primary->text(), QStringLiteral("Add 30 Minutes"));
        QCOMPARE(primary->accessibleName(), QStringLiteral("Add 30 Minutes"));
        // The new title needs a different width, so the button must be resized as well as
        // relabelled, and moved so that its right edge stays on the padding. QRect::right() is the
        // last column inside the rectangle, hence the extra 1: on a card 300 wide it is 283.
        QCOMPARE(primary->size(), primary->sizeHint());
        QCOMPARE(primary->geometry().right(), n.cardSize().width() - 16 - 1);
        QTest::mouseRelease(primary, Qt::LeftButton);
        QCOMPARE(actions, 1);
        // Another notice in the same card starts afresh.
        n.id = QStringLiteral("b");
        card.setNotification(n);
        QVERIFY(card.primaryButton());
        QVERIFY(!card.primaryButton()->isConfirmed());
    }

    void progress()
    {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        NoticeTimeline t;
        t.startDate = start;
        t.duration = 0;
        // A zero duration counts as finished, which also avoids dividing by zero.
        QCOMPARE(t.progress(start), 1.0);
        t.duration = 4;
        QCOMPARE(t.progress(start.addSecs(1)), 0.25);
        // Results are held between 0 and 1: 5 seconds early would be -1.25 and 50 seconds in would
        // be 12.5.
        QCOMPARE(t.progress(start.addSecs(-5)), 0.0);
        QCOMPARE(t.progress(start.addSecs(50)), 1.0);
        t.pausedProgress = 0.25;
        // A paused value wins over the clock: 3 of 4 seconds would otherwise give 0.75.
        QCOMPARE(t.progress(start.addSecs(3)), 0.25);
    }

    // The countdown line is redrawn only while it moves on a card that is on screen: a card that
    // went, or a widget that hid, must not keep waking the application.
    void theCountdownLineRunsOnlyOnACardOnScreen()
    {
        ManualClock clock;
        QWidget window;
        window.resize(500, 100);
        // The window is the card's parent and deletes it. Being a child also lets the test hide
        // the card indirectly, through its window.
        auto *card = new WidgetCardContent(clock, &window);
        WidgetNotification n = standardCard();
        n.variant = WidgetNotification::Variant::condensed;
        card->setNotification(n);
        NoticeTimeline running;
        running.startDate = clock.wallNow();
        running.duration = 6;
        card->setTimeline(running);
        QVERIFY(!card->isCountingDown()); // not on screen yet
        window.show();
        QVERIFY(card->isCountingDown());

        card->hide(); // the widget back to its pill
        QVERIFY(!card->isCountingDown());
        card->show();
        QVERIFY(card->isCountingDown());
        // Hiding the window hides the card without marking it as hidden by itself, so showing the
        // window again brings the card back and the countdown must resume with no call on the
        // card.
        window.hide(); // the whole widget hidden
        QVERIFY(!card->isCountingDown());
        window.show();
        QVERIFY(card->isCountingDown());

        NoticeTimeline paused = running;
        paused.pausedProgress = 0.5;
        card->setTimeline(paused);
        QVERIFY(!card->isCountingDown());
        card->setTimeline(running);
        QVERIFY(card->isCountingDown());
        // The running timeline is still set at this point; the change of variant alone has to stop
        // the countdown.
        card->setNotification(standardCard()); // a standard card draws no line
        QVERIFY(!card->isCountingDown());
    }

    void textIsCutWithAnEllipsisAfterTwoLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("one line") << QStringLiteral("Pasted.") << 1 << false;
        QTest::newRow("two lines") << QStringLiteral("Quillhaven could not reach the microphone you chose") << 2 << false;
        QTest::newRow("runs on") << QStringLiteral("Quillhaven could not reach the microphone you chose, so it used the "
                                                   "built-in one instead and kept every word you said")
                                 << 2 << true;
    }
    void textIsCutWithAnEllipsisAfterTwoLines()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        const QFont font = WidgetNotification::widgetFont(15, 600);
        const double column = 200;
        const QStringList drawn = widgetCardLines(text, font, column, 2);
        QCOMPARE(drawn.size(), lines);
        QCOMPARE(drawn.last().endsWith(QStringLiteral("…")), cut);
        // The half pixel allows for rounding in fractional text widths.
        for (const QString &line : drawn)
            QVERIFY2(QFontMetricsF(font).horizontalAdvance(line) <= column + 0.5, qPrintable(line));
        // Text that fits must survive intact: lines break at spaces, and joining them with one
        // space gives back the original.
        if (!cut)
            QCOMPARE(drawn.join(QLatin1Char(' ')), text);
    }

    // The fill brightens and dims over a short fade, never in one step.
    void actionButtonFadesOnHoverAndPress()
    {
        QWidget window;
        window.resize(200, 80);
        auto *button = new WidgetCardActionButton(QStringLiteral("Undo"), &window);
        button->move(20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(button->fillOpacity(), 0.08);

        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(button, &enter);
        // The event has been handled but the fade has had no time to finish, so a fill that jumped
        // straight to 0.12 would fail here. The retrying comparison below then waits for the end
        // value.
        QVERIFY(button->fillOpacity() < 0.12);
        QTRY_COMPARE(button->fillOpacity(), 0.12);

        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(button->fillOpacity() < 0.16);
        QTRY_COMPARE(button->fillOpacity(), 0.16);
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
        // The pointer is still over the button after the release, so the fill returns to the hover
        // value of 0.12, not to 0.08; only the leave event brings it to rest.
        QTRY_COMPARE(button->fillOpacity(), 0.12);

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        QTRY_COMPARE(button->fillOpacity(), 0.08);
    }

    // The button's rounded rectangle has the kit's continuous corners: drawn on its own, the
    // kit's shape in the button's rest fill covers the corners exactly as the button does.
    void actionButtonHasTheKitsCorners()
    {
        WidgetCardActionButton button(QStringLiteral("Undo"));
        button.setFixedSize(button.sizeHint());
        button.setAttribute(Qt::WA_TranslucentBackground);
        QImage drawn(button.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out the window background that render() paints by
        // default, so the image's alpha comes from the button's own painting.
        button.render(&drawn, {}, {}, QWidget::DrawChildren);
        QImage expected(button.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(QHShapeTokens::roundedRect(QRectF(button.rect()), 8), QColor::fromRgbF(1, 1, 1, 0.08f));
        }
        int worst = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Each offset is compared in two opposite corners, top left and bottom right: (0,
                // 0) is paired with (width - 1, height - 1). The 8 by 8 area matches the corner
                // radius of 8.
                for (const QPoint p : {QPoint(x, y), QPoint(button.width() - 1 - x, button.height() - 1 - y)})
                    worst = std::max(worst, std::abs(qAlpha(drawn.pixel(p)) - qAlpha(expected.pixel(p))));
            }
        }
        // One level of alpha out of 255 is allowed for rounding; the rest fill itself is only
        // about 20 levels (0.08 × 255).
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("corner alpha off by %1").arg(worst)));
    }

    // A reader finds the card by its announcement; the announcement's urgency is no words of
    // the card's, so nothing reads it out as a description.
    void aReaderHearsTheCardsWordsAlone()
    {
        ManualClock clock;
        WidgetCardContent card(clock);
        WidgetNotification n = standardCard();
        // Set to a distinct value so that a priority leaking into the description would make the
        // last check fail.
        n.announcementPriority = 90;
        card.setNotification(n);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&card);
        QVERIFY(reader);
        QCOMPARE(reader->text(QAccessible::Name), n.announcementText());
        QCOMPARE(reader->text(QAccessible::Description), QString());
    }

    // The body and the close glyph are the widget's opaque secondary grey (#B3B2AD): a
    // see-through white would show the card's dark fill through it and read darker. Drawn over
    // the card's fill, the fullest pixel of each is that grey.
    void secondaryTextIsTheOpaqueGrey()
    {
        ManualClock clock;
        WidgetCardContent card(clock);
        WidgetNotification n = standardCard();
        // Letters with straight stems give the search below pixels that the glyph covers fully,
        // where antialiasing has not mixed in the background.
        n.body = QStringLiteral("HHHH IIII MMMM");
        card.setNotification(n);
        card.setAttribute(Qt::WA_TranslucentBackground);
        QImage drawn(card.size(), QImage::Format_RGB32);
        drawn.fill(WidgetPalette::ink);
        card.render(&drawn, {}, {}, QWidget::DrawChildren);

        // Finds the pixel with the most red, which is the one most covered by text because the
        // text is light and the fill dark. QRect's bottom() and right() lie inside the rectangle,
        // so the loops include them.
        const auto fullest = [&drawn](const QRect &area) {
            QRgb best = qRgb(0, 0, 0);
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (qRed(drawn.pixel(x, y)) > qRed(best))
                        best = drawn.pixel(x, y);
            return QColor(best);
        };
        const QColor grey = WidgetPalette::stone;
        const auto near = [&grey](const QColor &c) {
            return std::abs(c.red() - grey.red()) <= 3 && std::abs(c.green() - grey.green()) <= 3
                && std::abs(c.blue() - grey.blue()) <= 3;
        };
        const double titleLine = std::ceil(QFontMetricsF(WidgetNotification::widgetFont(15, 600)).lineSpacing());
        const double bodyLine = std::ceil(QFontMetricsF(WidgetNotification::widgetFont(13, 400)).lineSpacing());
        // The body starts below the top padding of 16, the title line rounded up and a gap of 2: a
        // title line of 18.4 would give 16 + 19 + 2 = 37.
        const int bodyTop = int(16 + titleLine + 2);
        // The area ends 48 short of the card's right edge, clear of the close button that starts
        // at 40, so the glyph can't be mistaken for body text.
        const QColor body = fullest(QRect(42, bodyTop, card.width() - 90, int(bodyLine)));
        QVERIFY2(near(body), qPrintable(body.name()));
        const QColor close = fullest(card.closeButton()->geometry());
        QVERIFY2(near(close), qPrintable(close.name()));
    }

    void everySymbolHasAnIcon()
    {
        const char *symbols[] = {"exclamationmark.triangle.fill", "mic.slash.fill", "sparkles", "xmark.circle", "globe",
                                 "ear.trianglebadge.exclamationmark", "trophy.fill", "doc.on.clipboard", "waveform.slash",
                                 "person.2.wave.2", "bolt.fill", "eye.slash", "video.circle", "record.circle", "phone.down",
                                 "clock", "questionmark.circle", "note.text", "calendar", "arrow.down.circle",
                                 "speaker.slash.fill", "speaker.wave.2.fill", "bell.slash"};
        // The info icon counts as "no match" here, so a symbol that maps to it fails and is named
        // in the message. The list is kept by hand: a new symbol is covered only once it is added.
        for (const char *symbol : symbols)
            QVERIFY2(widgetNoticeIcon(QString::fromLatin1(symbol)) != QHIconName::info, symbol);
    }
};

// Supplies main() with an application object, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(tst_WidgetCardContent)
#include "tst_WidgetCardContent.moc"
