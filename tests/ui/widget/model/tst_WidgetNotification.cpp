/*
 * Checks a WidgetNotification on its own: the size it computes for its card, the text it
 * announces, when two are equal, and how a text is shortened to fit. Notifications are built by
 * hand and given a title, body or button step by step, with the size or text read again after each
 * change. Widths depend on the installed fonts, so the expected ones are mostly measured with the
 * same textWidth and widgetFont calls and then limited to the card's range; heights are fixed
 * numbers.
 */
#include "core/Graphemes.h"
#include "ui/widget/model/WidgetNotification.h"

#include <QApplication>
#include <QTest>

using namespace qh;
using Action = WidgetNotification::Action;

namespace {

// The barest standard card, with a title but no body and no buttons. The tests add one part at a
// time to see what it contributes.
WidgetNotification standard(const QString &title)
{
    WidgetNotification n;
    n.id = QStringLiteral("test");
    n.variant = WidgetNotification::Variant::standard;
    n.title = title;
    return n;
}

WidgetNotification condensed(const QString &title)
{
    WidgetNotification n = standard(title);
    n.variant = WidgetNotification::Variant::condensed;
    return n;
}

// Long enough that even the widest card cannot show it on two lines, whether it is used as title
// or as body.
const QString longText = QStringLiteral(
    "This body goes on and on about the microphone, the room, the noise, the distance and every other "
    "thing that could possibly have gone wrong, far beyond what two lines can ever hold.");

} // namespace

class tst_WidgetNotification : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void standardCardSizes()
    {
        WidgetNotification n = standard(QStringLiteral("Saved"));
        // The height adds up from its parts: 36 for the title and 16 around it make 52. A button
        // row adds 44, giving 96, and a one-line body adds 20, giving 116.
        QCOMPARE(n.cardSize(), QSize(340, 52));
        n.action = Action::of(Action::Kind::openHome);
        n.actionTitle = QStringLiteral("Open");
        QCOMPARE(n.cardSize(), QSize(340, 96));
        n.body = QStringLiteral("One short line.");
        QCOMPARE(n.cardSize(), QSize(340, 116));
    }

    void bodyThatNeverFitsStopsAtTheWidestCard()
    {
        WidgetNotification n = standard(QStringLiteral("Saved"));
        // A long body widens the card too, but only up to 440. Past that its height is counted as
        // two lines, however long the text is.
        n.body = longText;
        n.actionTitle = QStringLiteral("Open");
        const QSize size = n.cardSize();
        QCOMPARE(size.width(), 440);
        // title 36 + body counted as two lines 38 + buttons 44 + 16
        QCOMPARE(size.height(), 134);

        n.title = longText; // two title lines as well: capped at 140
        QCOMPARE(n.cardSize(), QSize(440, 140));
    }

    void longTitleWidensUpToTheCap()
    {
        const WidgetNotification n = standard(QStringLiteral("A title somewhat longer than the narrowest card"));
        // The title's width in weight 600 plus 90, kept between 340 and 440.
        const int expected = std::min(440, std::max(340, WidgetNotification::textWidth(n.title, WidgetNotification::widgetFont(15, 600)) + 90));
        // Makes sure the title is really wide enough with the fonts at hand. Otherwise the next
        // check would pass on the minimum width without testing any widening.
        QVERIFY(expected > 340);
        QCOMPARE(n.cardSize().width(), expected);
    }

    void buttonRowWidensOnlyWithASecondLabel()
    {
        WidgetNotification n = standard(QStringLiteral("Saved"));
        n.actionTitle = QStringLiteral("A rather long main button label");
        const QSize alone = n.cardSize();
        // A single button does not widen the card, even with a long label.
        QCOMPARE(alone.width(), 340);

        n.secondaryActionTitle = QStringLiteral("An equally long second label");
        const QFont buttonFont = WidgetNotification::widgetFont(15, 400);
        // Both labels plus 88 in all. Labels 150 and 160 wide would need 398, which lies within
        // 340 to 440 and so becomes the card's width.
        const int row = WidgetNotification::textWidth(*n.actionTitle, buttonFont) + 20
            + WidgetNotification::textWidth(*n.secondaryActionTitle, buttonFont) + 20 + 16 + 32;
        QCOMPARE(n.cardSize().width(), std::min(440, std::max(340, row)));

        // The microphone chooser takes the place of the second label.
        n.offersMicrophoneMenu = true;
        // The second label is still set, but it no longer counts: the row is measured with the
        // chooser's title instead.
        const int micRow = WidgetNotification::textWidth(*n.actionTitle, buttonFont) + 20
            + WidgetNotification::textWidth(WidgetNotification::microphoneMenuTitle(), buttonFont) + 20 + 16 + 32;
        QCOMPARE(n.cardSize().width(), std::min(440, std::max(340, micRow)));
    }

    void microphoneMenuWithoutMainButtonDoesNotWiden()
    {
        WidgetNotification n = standard(QStringLiteral("Saved"));
        // The chooser alone makes no button row: without a main button label the height stays at
        // 52.
        n.offersMicrophoneMenu = true;
        QCOMPARE(n.cardSize(), QSize(340, 52));
        QCOMPARE(WidgetNotification::microphoneMenuTitle(), QStringLiteral("Change Mic"));
    }

    void condensedCardSizes()
    {
        WidgetNotification n = condensed(QStringLiteral("Saved"));
        // Condensed titles are measured in weight 500, standard ones in 600, so the same text has
        // its own width on each kind of card.
        const int title = WidgetNotification::textWidth(n.title, WidgetNotification::widgetFont(15, 500));
        QCOMPARE(n.cardSize(), QSize(title + 2 + 56, 36));

        n.actionTitle = QStringLiteral("Undo");
        const int button = WidgetNotification::textWidth(*n.actionTitle, WidgetNotification::widgetFont(15, 400));
        // The button adds its label and 36 to the width, and raises the height from 36 to 48. A
        // title 40 wide makes a card of 98, and with a label 35 wide one of 169.
        QCOMPARE(n.cardSize(), QSize(title + 2 + 56 + button + 36, 48));

        WidgetNotification wide = condensed(longText);
        QCOMPARE(wide.cardSize(), QSize(440, 36));
        wide.actionTitle = QStringLiteral("Undo");
        QCOMPARE(wide.cardSize(), QSize(440, 48)); // the title's room shrinks, the card stays within 440
        wide.actionTitle = QStringLiteral("A much longer label");
        QVERIFY(wide.cardSize().width() <= 440);
    }

    void announcement()
    {
        // The parts are read in the order title, body, button label. Missing ones are left out
        // along with their separator.
        WidgetNotification n = standard(QStringLiteral("Saved"));
        QCOMPARE(n.announcementText(), QStringLiteral("Saved"));
        n.actionTitle = QStringLiteral("Open");
        QCOMPARE(n.announcementText(), QStringLiteral("Saved. Open"));
        n.body = QStringLiteral("It is in Home");
        QCOMPARE(n.announcementText(), QStringLiteral("Saved. It is in Home. Open"));
        // A part that ends its own sentence is followed by a space alone, never "?." or "..".
        WidgetNotification asks = standard(QStringLiteral("Take notes of this call?"));
        asks.actionTitle = QStringLiteral("Take Notes");
        QCOMPARE(asks.announcementText(), QStringLiteral("Take notes of this call? Take Notes"));
        asks.title = QStringLiteral("Still in the meeting?");
        asks.body = QStringLiteral("Recording continues until you stop it.");
        asks.actionTitle = QStringLiteral("Keep Going");
        QCOMPARE(asks.announcementText(), QStringLiteral("Still in the meeting? Recording continues until you stop it. Keep Going"));
    }

    void equalityAndIdentity()
    {
        WidgetNotification a = standard(QStringLiteral("Saved"));
        // A copy that differs only in its body is no longer equal but keeps its id, so the id can
        // follow one card while its content changes.
        WidgetNotification b = a;
        QCOMPARE(a, b);
        b.body = QStringLiteral("different");
        QVERIFY(a != b);
        QCOMPARE(a.id, b.id);

        // Actions of one kind still differ when their identifiers do, and the same goes for the
        // language code and the wrapped meeting action below.
        QVERIFY(Action::withId(Action::Kind::retryRecording, QUuid::createUuid())
                != Action::withId(Action::Kind::retryRecording, QUuid::createUuid()));
        QCOMPARE(Action::of(Action::Kind::openHome), Action::of(Action::Kind::openHome));
        QVERIFY(Action::addLanguage(QStringLiteral("de")) != Action::addLanguage(QStringLiteral("fr")));
        QVERIFY(Action::forMeeting(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind::Stop))
                != Action::forMeeting(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind::KeepGoing)));
    }

    void hiddenForAnHour()
    {
        // This card comes from no dictation, so its fields are checked one by one here, including
        // those that must stay unset.
        const WidgetNotification n = WidgetNotification::hiddenForAnHour();
        QCOMPARE(n.id, QStringLiteral("hidden-for-an-hour"));
        QCOMPARE(n.variant, WidgetNotification::Variant::condensed);
        QCOMPARE(n.severity, WidgetNotification::Severity::neutral);
        QCOMPARE(n.title, QStringLiteral("The widget will be hidden for an hour"));
        QCOMPARE(n.action, std::optional(Action::of(Action::Kind::undoHide)));
        QCOMPARE(n.actionTitle, std::optional(QStringLiteral("Undo")));
        QCOMPARE(n.announcementPriority, 50);
        QVERIFY(!n.body && !n.secondaryAction && !n.closeAction && !n.actionConfirmation);
        QVERIFY(!n.keepsCardOnAction && !n.offersMicrophoneMenu);
    }

    void fittedText()
    {
        // Puts the shortened term into the full sentence. The fitting measures this whole title,
        // not the term alone, so the fixed words use up part of the room.
        const auto title = [](const QString &t) { return QStringLiteral("Added “%1” to your Dictionary").arg(t); };
        const QFont font = WidgetNotification::widgetFont(15, 500);
        const double room = WidgetNotification::condensedTitleRoom(QStringLiteral("Undo"));

        QCOMPARE(WidgetNotification::fittedText(QStringLiteral("Kubernetes"), room, title), QStringLiteral("Kubernetes"));

        const QString longTerm = QStringLiteral("supercalifragilistic expialidocious and then some more words");
        const QString fitted = WidgetNotification::fittedText(longTerm, room, title);
        QVERIFY(fitted.endsWith(QStringLiteral("…")));
        // Dropping the ellipsis must leave an unchanged beginning of the term.
        QVERIFY(longTerm.startsWith(fitted.chopped(1)));
        QVERIFY(WidgetNotification::textWidth(title(fitted), font) + 2 <= room);
        // One more character would not have fitted.
        const QString longer = longTerm.left(fitted.size()).trimmed() + QStringLiteral("…");
        // The ellipsis counts as one in fitted.size(), so the candidate keeps one character more
        // than the result: "super…" has six, and the first six of the term give "superc…". If that
        // extra character is a blank it is trimmed away again and the candidate equals the result,
        // which is also right.
        QVERIFY(WidgetNotification::textWidth(title(longer), font) + 2 > room || longer == fitted);

        // Blanks before the cut go before the ellipsis is added.
        const QString spaced = QStringLiteral("ab      ") + QString(200, u'x');
        // Just enough for "ab…". Any cut inside the blanks must come down to this text as well,
        // instead of leaving a gap before the ellipsis.
        const double justAb = WidgetNotification::textWidth(title(QStringLiteral("ab…")), font) + 2;
        QCOMPARE(WidgetNotification::fittedText(spaced, justAb, title), QStringLiteral("ab…"));

        QCOMPARE(WidgetNotification::fittedText(longTerm, 10, title), QStringLiteral("…"));
        // Even a single character gives way to the ellipsis, because the words around it are
        // already wider than 10.
        QCOMPARE(WidgetNotification::fittedText(QStringLiteral("x"), 10, title), QStringLiteral("…"));
    }

    // Whatever the room, the cut falls between characters as the user sees them: a family
    // emoji, a flag or a letter with its accent is kept whole or dropped whole.
    void fittedTextKeepsCharactersWhole()
    {
        const auto title = [](const QString &t) { return QStringLiteral("Added “%1” to your Dictionary").arg(t); };
        // Holds the hard cases side by side: a family joined from several emoji, two flags in a
        // row that must be split in the right place, and an e followed by a separate accent.
        const QString text = QStringLiteral("ab👨‍👩‍👧‍👦🇫🇷🇩🇪e\u0301") + QString(40, u'x');
        const QStringList characters = graphemes::split(text);
        const QFont font = WidgetNotification::widgetFont(15, 500);
        const double from = WidgetNotification::textWidth(title(QStringLiteral("a…")), font);
        const double to = WidgetNotification::textWidth(title(text), font);
        // Tries the widths in steps of one. The room stays below the width of the full title, so
        // the text never fits whole and each result must end in an ellipsis.
        for (double room = from; room < to; room += 1) {
            const QString fitted = WidgetNotification::fittedText(text, room, title);
            QVERIFY(fitted.endsWith(u'…'));
            const QString kept = fitted.chopped(1);
            const QStringList keptCharacters = graphemes::split(kept);
            // The kept part is split again and must match the beginning of the full list. Half a
            // family would show up as a character of its own that differs from the whole one at
            // that place.
            QVERIFY2(characters.mid(0, keptCharacters.size()) == keptCharacters, qPrintable(kept));
        }
    }
};

// A GUI application is needed here because card sizes are measured with real fonts.
QTEST_MAIN(tst_WidgetNotification)
#include "tst_WidgetNotification.moc"
