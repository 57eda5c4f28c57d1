/*
 * Drives the MeetingAnswerText widget by rendering small answers into it and reading back its
 * text, object ids, chip buttons, selection and relayout counts. Chip buttons appear after the
 * view has been laid out and drawn, so tests that need them call grab() and then wait. Update
 * tests render twice into one view and compare it with a fresh view, or check that selection,
 * buttons and layout were kept. Animation and keeping tests hand scene-building functions to
 * shared checkers, and time-dependent ones run on a manual clock.
 */
#include "ui/meetings/questions/MeetingAnswerCitation.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/meetings/questions/MeetingAnswerMarkdown.h"
#include "ui/meetings/questions/MeetingAnswerText.h"

#include "core/EventWait.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"
#include "ui/design/tokens/Environment.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QAbstractButton>
#include <QAccessible>
#include <QPointer>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

using namespace qh;

// Lets QTest columns carry these types. The macro has to stand at global scope, so the names are
// written out with their namespace.
Q_DECLARE_METATYPE(std::vector<qh::MeetingAskTurn::Segment>)
Q_DECLARE_METATYPE(qh::QHTextStyle)

namespace {

using LineRef = MeetingAskRequestBody::LineRef;
using Segment = MeetingAskTurn::Segment;

const QUuid kMeeting("{6f1c2a9e-0000-4000-8000-00000000000a}");

const QHTextStyle &pageStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 16, 400, false, {}}, 24, 0, false};
    return style;
}

// Builds a document whose text is left as written and whose lines all resolve. The title also
// decides grouping: passing one groups chips by meeting and names them, leaving it out gives one
// chip per line.
MeetingAnswerDocument answer(const std::vector<Segment> &segments, bool answering = false,
                             std::optional<QString> title = std::nullopt)
{
    return MeetingAnswerDocument(
        segments, bool(title), answering, [](const QString &t) { return t; },
        [title](const LineRef &line) {
            // The line's id completes the clock, so id "4" reads "03:14" in the expectations
            // further down.
            return std::optional<MeetingAskCitedLine>(MeetingAskCitedLine{QStringLiteral("03:1") + line.utteranceID,
                                                                          QStringLiteral("Someone: “hi”"), title});
        });
}

// An answer with one citation chip, the pointer away from it; the change is the scene's.
motion_check::Scene citedAnswer(bool hoveredAtFirst)
{
    // The view is given a reference to this clock, so the scene holds a share of it in `keep` and
    // the clock lives as long as the scene does.
    auto clock = std::make_shared<ManualClock>();
    auto *view = new MeetingAnswerText(nullptr, *clock);
    view->render(answer({{QStringLiteral("Said."), {{kMeeting, QStringLiteral("4")}}}}, false, QStringLiteral("Standup")),
                 pageStyle(), false);
    motion_check::Scene scene;
    scene.keep = clock;
    scene.root = motion_check::window(view, {540, 220});
    (void)view->grab();
    // The button arrives through the event loop some time after drawing, so this waits up to five
    // seconds. On failure an empty scene is returned, which callers can recognise by its missing
    // root.
    processEventsUntil([view] { return view->chipButtons().size() == 1; }, 5000);
    if (view->chipButtons().size() != 1)
        return {};
    QAbstractButton *chip = view->chipButtons().first();
    // Sends the hover event straight to the button, so the result does not depend on where the
    // real pointer is. The point (4, 4) has to lie inside the round end: for a chip 24 high the
    // radius is 12, and the point is about 11.3 from the centre of the curve.
    const auto hover = [chip](QEvent::Type type) {
        QHoverEvent event(type, QPointF(4, 4), QPointF(4, 4), QPointF(-1, -1));
        QCoreApplication::sendEvent(chip, &event);
    };
    // The leaving case needs a chip that is already hovered before the change is made; otherwise
    // there would be nothing to animate back.
    if (hoveredAtFirst)
        hover(QEvent::HoverEnter);
    scene.moves = view->viewport();
    // The change is stored and not run, so the caller can set up its surroundings or start
    // watching before the hover begins.
    scene.change = [hover, hoveredAtFirst] { hover(hoveredAtFirst ? QEvent::HoverLeave : QEvent::HoverEnter); };
    return scene;
}

const QList<motion_check::Row> &chipMotion()
{
    using motion_check::Row;
    // Each row names the part, the trigger, the expected animation, what it affects and how it
    // behaves under reduced motion, followed by a function that builds the scene. As it is a
    // function, a row gets its own view when it is checked and shares no hover state with the
    // others.
    static const QList<Row> table{
        {"citation chip", "the pointer enters", MeetingAnswerCitation::colorAnimation(), "its fill, border and ink",
         QHReducedMotion::Fade, [] { return citedAnswer(false); }},
        {"citation chip", "the pointer enters", MeetingAnswerCitation::arrowAnimation(), "its arrow fading in, sliding 3 points",
         QHReducedMotion::Fade, [] { return citedAnswer(false); }},
        {"citation chip", "the pointer leaves", MeetingAnswerCitation::colorAnimation(), "its fill, border and ink",
         QHReducedMotion::Fade, [] { return citedAnswer(true); }},
    };
    return table;
}

// A cited answer streaming on: a paragraph with another chip is added after the first.
const QList<keep_check::Row> &answerKeeping()
{
    static const QList<keep_check::Row> table{
        {"answer text", "the answer streams on", [] {
             auto *view = new MeetingAnswerText;
             // This segment is used unchanged in both renders. Its chip keeps its paragraph index
             // and its line, and with them its id, so the view can recognise it as the same chip.
             const Segment said{QStringLiteral("Said."), {{kMeeting, QStringLiteral("4")}}};
             view->render(answer({said}, true), pageStyle(), false);
             keep_check::Scene scene;
             scene.root = keep_check::window(view, {540, 220});
             // Without a window there is nothing to draw or press, so the scene goes back with its
             // root unset.
             if (!scene.root)
                 return scene;
             (void)view->grab();
             processEventsUntil([view] { return view->chipButtons().size() == 1; }, 5000);
             if (view->chipButtons().size() != 1)
                 return keep_check::Scene{};
             // The chip is the part held down, while the view itself takes the focus and holds the
             // selection. All three have to outlast the publish step.
             scene.pressed = view->chipButtons().first();
             scene.focused = scene.selectable = view;
             // The step runs later, when the view may already be gone; the QPointer then reads
             // null and the step does nothing.
             scene.publish = [view = QPointer<MeetingAnswerText>(view), said] {
                 if (!view)
                     return;
                 // The new segment starts with a line break, so its text and chip form a second
                 // paragraph and leave the first as it was.
                 view->render(answer({said, {QStringLiteral("\nThen more."), {{kMeeting, QStringLiteral("5")}}}}, true),
                              pageStyle(), false);
                 (void)view->grab();
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class TestMeetingAnswerText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A chip held down, the focus and a selection stay while the answer streams on.
    void keeping_data() { keep_check::addRows(answerKeeping()); }
    // The column holds an index into the table, because the rows contain functions. The checker
    // returns an empty string on success and a description of the fault otherwise, which becomes
    // the failure message.
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(answerKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void motion_data() { motion_check::addRows(chipMotion()); }
    // Works like keeping() above, with the animation table and its own checker.
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(chipMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Under reduce motion the arrow comes in where it stands; otherwise from 3 points to its left.
    void arrowSlidesInUnlessMotionIsReduced()
    {
        for (const bool reduced : {false, true}) {
            const motion_check::Scene scene = citedAnswer(false);
            // An empty scene comes back when the chip never appeared; stopping here avoids using a
            // null root.
            QVERIFY(scene.root);
            // The setting goes in before the hover, since the hover decides how the arrow will
            // come in.
            env::set(scene.root.get(), qhReduceMotion, reduced);
            auto *view = scene.root->findChild<MeetingAnswerText *>();
            scene.change();
            const QString chip = view->hoveredChip();
            QVERIFY(!chip.isEmpty());
            // Sliding is the part that reduced motion removes. The clock has not been advanced
            // since the hover, so the arrow is still fully hidden in both cases.
            QCOMPARE(view->chipHover(chip).slides, !reduced);
            QCOMPARE(view->chipHover(chip).arrow, 0.0);
        }
    }

    void emptyDocumentShowsNoCaret()
    {
        MeetingAnswerText view;
        // The caret is asked for, yet with no paragraph to stand in it adds neither text nor an
        // object.
        view.render(answer({}), pageStyle(), true);
        QVERIFY(view.shownText().isEmpty());
        QVERIFY(view.objectIDs().isEmpty());
    }

    void chipsAndCaretStandInTheText()
    {
        MeetingAnswerText view;
        view.render(answer({{QStringLiteral("Decided."), {{kMeeting, QStringLiteral("1")}, {kMeeting, QStringLiteral("2")}}}}, true),
                    pageStyle(), true);
        const QString object(QChar::ObjectReplacementCharacter);
        // Two chips and the caret are each one object replacement character with a space before
        // it, so "Decided." is followed by three such pairs.
        QCOMPARE(view.shownText(), QStringLiteral("Decided. ") + object + QLatin1Char(' ') + object + QLatin1Char(' ') + object);
        QCOMPARE(view.objectIDs().size(), 3);
        // The ids come in text order, so the caret, standing after the last chip, is the last of
        // them.
        QCOMPARE(view.objectIDs().last(), QStringLiteral("caret"));
    }

    void selectionKeptAcrossUpdates()
    {
        MeetingAnswerText view;
        view.resize(400, 200);
        view.render(answer({{QStringLiteral("First paragraph.\nSecond"), {{kMeeting, QStringLiteral("1")}}}}, true),
                    pageStyle(), true);
        QTextCursor cursor = view.textCursor();
        // The anchor goes to 2 and the position to 7, which selects the characters 2 to 6 of
        // "First paragraph.", that is "rst p".
        cursor.setPosition(2);
        cursor.setPosition(7, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);

        view.render(answer({{QStringLiteral("First paragraph.\nSecond one grows"), {{kMeeting, QStringLiteral("1")}}}}, true),
                    pageStyle(), true);
        QCOMPARE(view.textCursor().selectionStart(), 2);
        QCOMPARE(view.textCursor().selectionEnd(), 7);
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("rst p"));
        // Only the tail after "Second" changed.
        QCOMPARE(view.lastReplacement().first, int(QStringLiteral("First paragraph.\nSecond").size()));
        // The chip moved along with the text but kept its width, so a local change was enough.
        QCOMPARE(view.fullRelayouts(), 0);
    }

    // Whatever came before, an update shows what a fresh view shows for the same answer.
    void updatesMatchAFreshView_data()
    {
        // The last column sets both whether the answer is still being written and whether the
        // caret is shown in the second render. The first render always has the caret, so the rows
        // with false also cover its removal.
        QTest::addColumn<std::vector<Segment>>("before");
        QTest::addColumn<std::vector<Segment>>("after");
        QTest::addColumn<bool>("caret");
        const LineRef a{kMeeting, QStringLiteral("1")}, b{kMeeting, QStringLiteral("2")};
        QTest::newRow("tail grows") << std::vector<Segment>{{"One.\nTwo", {a}}} << std::vector<Segment>{{"One.\nTwo and more", {a}}} << true;
        // The text differs in the middle and agrees on both sides, so an update that handled only
        // a growing tail would fail here.
        QTest::newRow("middle paragraph changes") << std::vector<Segment>{{"One.\nTwo.\nThree.", {}}}
                                                  << std::vector<Segment>{{"One.\nTwo, edited.\nThree.", {}}} << false;
        QTest::newRow("a chip goes") << std::vector<Segment>{{"One.", {a, b}}, {"\nTwo.", {}}}
                                     << std::vector<Segment>{{"One.", {a}}, {"\nTwo.", {}}} << false;
        QTest::newRow("paragraphs removed") << std::vector<Segment>{{"One.\nTwo.\nThree.", {b}}}
                                            << std::vector<Segment>{{"One.", {}}} << true;
        // The words and the chip are identical; the caret's going is the whole change.
        QTest::newRow("caret ends") << std::vector<Segment>{{"Done", {a}}} << std::vector<Segment>{{"Done", {a}}} << false;
        // An unclosed "*" is shown as text. Once the closing one arrives the first disappears too,
        // so the change starts before the end of what was shown.
        QTest::newRow("emphasis closes") << std::vector<Segment>{{"It is *done", {}}} << std::vector<Segment>{{"It is *done*", {}}} << true;
    }
    void updatesMatchAFreshView()
    {
        QFETCH(std::vector<Segment>, before);
        QFETCH(std::vector<Segment>, after);
        QFETCH(bool, caret);
        MeetingAnswerText updated;
        updated.render(answer(before, true), pageStyle(), true);
        updated.render(answer(after, caret), pageStyle(), caret);
        MeetingAnswerText fresh;
        fresh.render(answer(after, caret), pageStyle(), caret);
        QCOMPARE(updated.shownText(), fresh.shownText());
        QCOMPARE(updated.objectIDs(), fresh.objectIDs());
        // The plain text and the block count look at the underlying document, where a paragraph
        // break left over from a removed paragraph would show.
        QCOMPARE(updated.document()->toPlainText(), fresh.document()->toPlainText());
        QCOMPARE(updated.document()->blockCount(), fresh.document()->blockCount());
    }

    // The chips that can be pressed are those a fresh view of the same answer shows, whether
    // their paragraphs stayed, changed or went, and after the look changed too.
    void pressableChipsMatchAFreshView_data()
    {
        // The last column tells whether the second render also uses a different style.
        QTest::addColumn<std::vector<Segment>>("before");
        QTest::addColumn<std::vector<Segment>>("after");
        QTest::addColumn<bool>("restyled");
        const LineRef a{kMeeting, QStringLiteral("1")}, b{kMeeting, QStringLiteral("2")};
        QTest::newRow("a paragraph with chips goes") << std::vector<Segment>{{"One.", {a}}, {"\nTwo.", {a, b}}}
                                                     << std::vector<Segment>{{"One.", {a}}} << false;
        QTest::newRow("a kept paragraph keeps its chip") << std::vector<Segment>{{"One.", {a}}, {"\nTwo", {}}}
                                                         << std::vector<Segment>{{"One.", {a}}, {"\nTwo more", {b}}} << false;
        // The second line is cited in both paragraphs, under the ids of index 0 and index 1.
        // Removing the first must leave the second pressable, so the chips cannot be told apart by
        // line alone.
        QTest::newRow("an earlier paragraph loses a chip") << std::vector<Segment>{{"One.", {a, b}}, {"\nTwo.", {b}}}
                                                           << std::vector<Segment>{{"One.", {a}}, {"\nTwo.", {b}}} << false;
        QTest::newRow("the look changes as chips go") << std::vector<Segment>{{"One.", {a}}, {"\nTwo.", {b}}}
                                                      << std::vector<Segment>{{"One.", {}}, {"\nTwo.", {b}}} << true;
    }
    void pressableChipsMatchAFreshView()
    {
        QFETCH(std::vector<Segment>, before);
        QFETCH(std::vector<Segment>, after);
        QFETCH(bool, restyled);
        QHTextStyle other = pageStyle();
        // A font two sizes larger makes the style differ, so the chips have to come through a
        // change of look and of content in one render.
        other.spec.size += 2;
        const QHTextStyle &afterStyle = restyled ? other : pageStyle();
        MeetingAnswerText updated;
        updated.render(answer(before, true), pageStyle(), true);
        // Taken before the second render, so that ids which have since gone, and that of the
        // caret, are tried as well.
        const QStringList shownBefore = updated.objectIDs();
        updated.render(answer(after), afterStyle, false);
        MeetingAnswerText fresh;
        fresh.render(answer(after), afterStyle, false);
        QCOMPARE(updated.objectIDs(), fresh.objectIDs());
        // An id is pressed on both views and the answers must agree. For a chip that went, the
        // fresh view has never known the id, so the updated view must treat it as unknown too.
        for (const QString &id : shownBefore + fresh.objectIDs())
            QVERIFY2(updated.activateChip(id) == fresh.activateChip(id), qPrintable(id));
    }

    void selectionClampedWhenTheTextShrinks()
    {
        MeetingAnswerText view;
        view.render(answer({{QStringLiteral("A longer answer"), {}}}), pageStyle(), false);
        // Selects all 15 characters. The next text is the first 6 of them, so the start stays at 0
        // and the end has to come down to 6.
        view.selectAll();
        view.render(answer({{QStringLiteral("A long"), {}}}), pageStyle(), false);
        QCOMPARE(view.textCursor().selectionStart(), 0);
        QCOMPARE(view.textCursor().selectionEnd(), 6);
    }

    void copiesWithoutChips()
    {
        MeetingAnswerText view;
        view.render(answer({{QStringLiteral("Before"), {{kMeeting, QStringLiteral("1")}}}, {QStringLiteral(" **after**"), {}}}, true),
                    pageStyle(), true);
        view.selectAll();
        // On screen a chip stands between the words and the caret after them. Each goes together
        // with the space put before it, which leaves the one space the answer itself has. The
        // asterisks were already used up as formatting.
        QCOMPARE(view.selectedPlainText(), QStringLiteral("Before after"));
        view.copy();
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        // The list is compared whole, so offering a rich-text format next to the plain one would
        // fail.
        QCOMPARE(copied->formats(), QStringList{QStringLiteral("text/plain")});
        QCOMPARE(copied->text(), QStringLiteral("Before after"));
    }

    void chipClickCites()
    {
        MeetingAnswerText view;
        view.resize(500, 200);
        std::optional<LineRef> cited;
        view.onCite = [&](const LineRef &line) { cited = line; };
        view.render(answer({{QStringLiteral("Said."), {{kMeeting, QStringLiteral("4")}}}}), pageStyle(), false);
        view.show();
        (void)view.grab(); // lays out and draws, so the chip has its place
        const QString id = view.objectIDs().first();
        QPoint chipCentre;
        // Searches column by column from the left, and stops at the first point that belongs to
        // the chip. The inner break leaves one column only; the outer loop ends because the point
        // is no longer null.
        for (int x = 0; x < 500 && chipCentre.isNull(); ++x)
            for (int y = 0; y < 40; ++y)
                if (view.chipAt({x, y}) == id) {
                    // The point found lies on the chip's left edge, so the click is moved 10 right
                    // and 5 down to land well inside.
                    chipCentre = {x + 10, y + 5};
                    break;
                }
        QVERIFY(!chipCentre.isNull());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, chipCentre);
        QVERIFY(cited);
        QCOMPARE(cited->utteranceID, QStringLiteral("4"));
        // The press must count as a click on the chip and not also as the start of a text
        // selection.
        QVERIFY(!view.textCursor().hasSelection());
    }

    // The chip is the capsule drawn: a corner of its box, outside the round end, takes neither
    // the hover nor a click, wherever the press lands first (the chip's button or the text).
    void onlyTheCapsuleAnswersThePointer()
    {
        MeetingAnswerText view;
        view.resize(500, 200);
        std::vector<QString> cited;
        view.onCite = [&](const LineRef &line) { cited.push_back(line.utteranceID); };
        view.render(answer({{QStringLiteral("Said."), {{kMeeting, QStringLiteral("4")}}}}), pageStyle(), false);
        view.show();
        // The pointer moves below are delivered through a window, which has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        (void)view.grab();
        QTRY_COMPARE(view.chipButtons().size(), 1);
        QAbstractButton *chip = view.chipButtons().first();
        // The corner test relies on this height. With a radius of at least 10, the point (1, 1) is
        // about 12.7 or more from the centre of the round end, so it lies outside the capsule.
        QVERIFY(chip->height() >= 20);
        const QPoint corner(1, 1);
        QTest::mouseMove(chip, corner);
        // Confirms that the pointer has reached the button. Without this wait the next check could
        // pass simply because the move had not arrived yet.
        QTRY_VERIFY(chip->underMouse());
        QCOMPARE(view.hoveredChip(), QString());
        // Either no cursor was set on the button, or the one set is not the pointing hand.
        QVERIFY(!chip->testAttribute(Qt::WA_SetCursor) || chip->cursor().shape() != Qt::PointingHandCursor);
        QTest::mouseClick(chip, Qt::LeftButton, {}, corner);
        QVERIFY(cited.empty());
        // chipAt() is asked about the same corner, moved from the button's own coordinates to
        // those of the widget it lies in, so both ways of finding a chip must agree.
        QCOMPARE(view.chipAt(chip->geometry().topLeft() + corner), QString());
        QTest::mouseMove(chip, chip->rect().center());
        QTRY_COMPARE(view.hoveredChip(), view.objectIDs().first());
        QCOMPARE(chip->cursor().shape(), Qt::PointingHandCursor);
        // The opposite corner is still within the button's box, so the button sees no leave. The
        // hover has to end because of the position alone.
        QTest::mouseMove(chip, QPoint(chip->width() - 2, chip->height() - 2));
        QTRY_COMPARE(view.hoveredChip(), QString());
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        // Exactly one entry: the click in the middle counted, and the one in the corner added
        // nothing.
        QCOMPARE(cited, std::vector<QString>{QStringLiteral("4")});
        // Leaves the button altogether, into the empty corner of the view, and the hover must end
        // that way too.
        QTest::mouseMove(&view, QPoint(view.width() - 4, view.height() - 4));
        QTRY_COMPARE(view.hoveredChip(), QString());
    }

    // The bus carries a button's name and description, not a text value: the cited line rides
    // on the name the bus reads, after the chip's own words, so a reader still hears it.
    void theBusHearsTheCitedLine()
    {
        MeetingAnswerText view;
        view.resize(500, 200);
        view.render(answer({{QStringLiteral("Said."), {{kMeeting, QStringLiteral("4")}}}}, false, QStringLiteral("Standup")),
                    pageStyle(), false);
        view.show();
        (void)view.grab();
        QTRY_COMPARE(view.chipButtons().size(), 1);
        // Asks for the interface that assistive technology reads, which can say more than the
        // widget's own properties.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view.chipButtons().first());
        QVERIFY(face);
        // The name is the title, the clock and the cited line, joined by commas. The widget's
        // accessibleName property, checked in the next test, stops after the clock.
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Standup, 03:14, Someone: “hi”"));
        QCOMPARE(face->text(QAccessible::Description), QStringLiteral("Shows it in the transcript"));
    }

    void chipsAreButtonsForAssistiveTechnology()
    {
        MeetingAnswerText view;
        view.resize(500, 200);
        std::vector<QString> cited;
        view.onCite = [&](const LineRef &line) { cited.push_back(line.utteranceID); };
        view.render(answer({{QStringLiteral("Said."), {{kMeeting, QStringLiteral("4")}}}}, false, QStringLiteral("Standup")),
                    pageStyle(), false);
        view.show();
        (void)view.grab();
        QTRY_COMPARE(view.chipButtons().size(), 1);
        QAbstractButton *chip = view.chipButtons().first();
        QCOMPARE(chip->accessibleName(), QStringLiteral("Standup, 03:14"));
        QCOMPARE(chip->accessibleDescription(), QStringLiteral("Shows it in the transcript"));
        // The cited line itself is the chip's value: a reader hears what it points at.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(chip);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("Someone: “hi”"));
        // Presses the button without a pointer position, as assistive technology would. It must
        // cite just like a click on the capsule.
        chip->click();
        QCOMPARE(cited, std::vector<QString>{QStringLiteral("4")});
        // The chip goes with its citation.
        view.render(answer({{QStringLiteral("Said."), {}}}), pageStyle(), false);
        (void)view.grab();
        // The button may go a little after the render, so its removal is waited for.
        QTRY_VERIFY(view.chipButtons().isEmpty());
    }

    // The cited line changes under a chip that stays (the same line, its text edited or its
    // speaker renamed): the chip, its button kept, says the new line.
    void aChipSaysItsLineAsItIsNow()
    {
        MeetingAnswerText view;
        view.resize(500, 200);
        const std::vector<Segment> said{{QStringLiteral("Said."), {{kMeeting, QStringLiteral("4")}}}};
        // Builds the same answer each time with a different preview. Text, clock and cited line
        // stay equal, so the chip keeps its id and its width.
        const auto citing = [&said](const QString &preview) {
            return MeetingAnswerDocument(
                said, false, false, [](const QString &t) { return t; },
                [preview](const LineRef &) { return std::optional<MeetingAskCitedLine>({QStringLiteral("03:14"), preview, std::nullopt}); });
        };
        view.render(citing(QStringLiteral("Someone: “hi”")), pageStyle(), false);
        view.show();
        (void)view.grab();
        QTRY_COMPARE(view.chipButtons().size(), 1);
        // If the view replaced the button, this pointer would read null and the checks below would
        // fail.
        const QPointer<QAbstractButton> chip = view.chipButtons().first();
        QCOMPARE(TooltipModifier::of(chip)->content().text, QStringLiteral("Someone: “hi”"));
        // The first render may have counted a relayout of its own, so the later check compares
        // with this number and not with zero.
        const int relayouts = view.fullRelayouts();

        view.render(citing(QStringLiteral("Ana: “hi there”")), pageStyle(), false);
        QTRY_COMPARE(TooltipModifier::of(chip)->content().text, QStringLiteral("Ana: “hi there”"));
        // Compares the whole list with the old button: it must still be there, with no second one
        // beside it.
        QCOMPARE(view.chipButtons(), QList<QAbstractButton *>{chip.data()});
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(chip);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("Ana: “hi there”"));
        // The preview is shown in the tooltip and read out, but is not part of the label. The
        // chip's size is unchanged and nothing has to be laid out again.
        QCOMPARE(view.fullRelayouts(), relayouts);
    }

    void onlyWebAndMailLinksOpen_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        // Three schemes are let through; the rows after them must not open anything.
        QTest::newRow("https") << "https://example.com/a" << true;
        QTest::newRow("http") << "http://example.com" << true;
        QTest::newRow("mailto") << "mailto:ana@example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // Schemes are case-insensitive, so writing one in capitals must not change the outcome.
        QTest::newRow("upper-case file") << "FILE:///home/u/.ssh/id_rsa" << false;
        QTest::newRow("desktop entry") << "file:///usr/share/applications/xterm.desktop" << false;
        QTest::newRow("program scheme") << "steam://run/1" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // There is no scheme here at all, and a link like that is not opened either.
        QTest::newRow("relative") << "notes.txt" << false;
    }
    void onlyWebAndMailLinksOpen()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        MeetingAnswerText view;
        view.resize(500, 100);
        QList<QUrl> opened;
        // Takes the place of opening a link, so the test records the call and starts no program.
        view.openLink = [&](const QUrl &url) { opened.push_back(url); };
        // A real click on the link as the answer wrote it.
        view.render(answer({{QStringLiteral("[here](") + link + QStringLiteral(") now"), {}}}), pageStyle(), false);
        view.show();
        (void)view.grab();
        QTextCursor at(view.document());
        // The link is shown as "here now", so position 2 lies in the middle of "here", on the link
        // itself.
        at.setPosition(2);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect(at).center());
        // A refused link must not reach the callback at all, so the count is 0 and not one call
        // with an empty address.
        QCOMPARE(opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(opened.first(), QUrl(link));
    }

    void rawHtmlStaysText()
    {
        MeetingAnswerText view;
        view.render(answer({{QStringLiteral("Use <b>bold</b> and <img src=x onerror=y>"), {}}}), pageStyle(), false);
        // The result equals the input character for character: tags are neither applied nor
        // removed.
        QCOMPARE(view.shownText(), QStringLiteral("Use <b>bold</b> and <img src=x onerror=y>"));
    }

    void markdownRuns_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plain");
        // A leading "- " is the one block mark that is converted, to a bullet and two spaces. The
        // rows marked "stays text" hold other block marks, which must come out exactly as typed.
        QTest::newRow("bullet") << "- item" << "•  item";
        QTest::newRow("heading stays text") << "# not a heading" << "# not a heading";
        QTest::newRow("ordered stays text") << "1. first" << "1. first";
        QTest::newRow("quote stays text") << "> quoted" << "> quoted";
        // One or two asterisks on each side are taken away as formatting, so only the letters
        // remain.
        QTest::newRow("emphasis") << "a *b* **c**" << "a b c";
        QTest::newRow("strong at the start") << "**Yes**, done" << "Yes, done";
        QTest::newRow("star item stays text") << "* item" << "* item";
        // Three asterisks enclose nothing, so they are neither emphasis nor a rule.
        QTest::newRow("rule stays text") << "***" << "***";
        QTest::newRow("fence stays text") << "```code" << "```code";
    }
    void markdownRuns()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, plain);
        QString joined;
        // Joining the runs leaves out their formatting. The table therefore checks the characters
        // shown, not which of them are bold or italic.
        for (const MeetingAnswerRun &run : answerRuns(markdown))
            joined += run.text;
        QCOMPARE(joined, plain);
    }

    void menuCopyNeedsASelection()
    {
        MeetingAnswerText view;
        view.render(answer({{QStringLiteral("Words"), {}}}), pageStyle(), false);
        QList<QHMenuItem> items = view.menuItems();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].id(), QStringLiteral("copy"));
        // Nothing is selected yet, so copying is off while the second entry can be used.
        QVERIFY(!std::get<QHMenuItem::Action>(items[0].row).isEnabled);
        QVERIFY(std::get<QHMenuItem::Action>(items[1].row).isEnabled);
        // Runs the second entry, which makes a selection. The list has to be fetched again
        // afterwards, because an entry's enabled state is a value stored when the list was made.
        std::get<QHMenuItem::Action>(items[1].row).perform();
        QVERIFY(std::get<QHMenuItem::Action>(view.menuItems()[0].row).isEnabled);
    }

    // In lines 24 high a 24-point chip fits its line: the lines keep one pitch (each line's box
    // is 24 high), whether they hold a chip or not, and each chip is centred on the middle of
    // the capitals.
    void linesKeepTheirPitchAroundChips_data()
    {
        QTest::addColumn<QHTextStyle>("style");
        QTest::newRow("page, 24") << pageStyle();
    }
    void linesKeepTheirPitchAroundChips()
    {
        QFETCH(QHTextStyle, style);
        MeetingAnswerText view;
        view.resize(300, 400);
        // Three copies without a line break make one paragraph, which wraps into at least five
        // lines at this width. Lines with and without chips then lie next to each other.
        const QString words = QStringLiteral("The team agreed to ship the first build in May and to ask for more time ");
        view.render(answer({{words, {{kMeeting, QStringLiteral("1")}}},
                            {words, {{kMeeting, QStringLiteral("2")}, {kMeeting, QStringLiteral("3")}}},
                            {words, {}}}),
                    style, false);
        view.show();
        (void)view.grab();
        const QTextBlock block = view.document()->firstBlock();
        QTextLayout *layout = block.layout();
        QVERIFY(layout->lineCount() >= 5);
        QList<double> baselines;
        QList<double> bottoms; // where each line's box ends
        for (int i = 0; i < layout->lineCount(); ++i) {
            // A line's position is relative to its paragraph's layout, so the layout's own
            // position is added. The ascent leads from the line's top to its baseline.
            baselines << layout->position().y() + layout->lineAt(i).y() + layout->lineAt(i).ascent();
            bottoms << layout->position().y() + layout->lineAt(i).y() + layout->lineAt(i).height();
        }
        // The distance between two successive bottoms is the height of the lower line's box. It
        // starts at 1 because the first line has none above it to measure from.
        for (int i = 1; i < bottoms.size(); ++i)
            QVERIFY2(qFuzzyCompare(bottoms[i] - bottoms[i - 1], *style.lineHeight),
                     qPrintable(QStringLiteral("line %1 is %2 high").arg(i).arg(bottoms[i] - bottoms[i - 1])));

        QTRY_COMPARE(view.chipButtons().size(), 3);
        const double capHeight = QFontMetricsF(style.spec.font()).capHeight();
        for (QAbstractButton *chip : view.chipButtons()) {
            // The button covers the chip's pixels: a point more where the chip's edges fall between.
            QVERIFY(chip->height() >= MeetingAnswerCitation::kHeight && chip->height() <= MeetingAnswerCitation::kHeight + 1);
            const double middle = QRectF(chip->geometry()).center().y();
            double nearest = 1e9;
            for (double baseline : baselines)
                nearest = std::min(nearest, std::abs(baseline - capHeight / 2 - middle));
            QVERIFY2(nearest <= 1, qPrintable(QStringLiteral("chip middle %1 off the capitals by %2").arg(middle).arg(nearest)));
        }
    }

    // A chip takes its height in its line: a line holding one is at least as high as the chip,
    // and the chip lies inside its own line, clear of the lines beside it, centred on the middle
    // of the capitals (a chip wrapped alone fills its line); lines without a chip keep the
    // style's height. (A line's box ends where its
    // text ends, the extra height of a short line going above its text.)
    void aLineHoldsItsChip_data()
    {
        QTest::addColumn<QHTextStyle>("style");
        QTest::newRow("page, 24") << pageStyle();
        // Here the lines are lower than the chip, so a line that holds one has to grow, while its
        // neighbours must stay at 22.
        QTest::newRow("compact, 22") << QHTextStyle{QHFontSpec{QHFontFamily::figtree, 15, 400, false, {}}, 22, 0, false};
    }
    void aLineHoldsItsChip()
    {
        QFETCH(QHTextStyle, style);
        MeetingAnswerText view;
        view.resize(300, 600);
        const QString words = QStringLiteral("The team agreed to ship the first build in May and to ask for more time ");
        // Makes four paragraphs: plain words, a short line with one chip, a wrapping paragraph
        // with two, and plain words again. Lines that hold chips thus have plain ones before and
        // after them.
        view.render(answer({{QStringLiteral("Plain words.\nSaid."), {{kMeeting, QStringLiteral("1")}}},
                            {QStringLiteral("\n") + words, {{kMeeting, QStringLiteral("2")}, {kMeeting, QStringLiteral("3")}}},
                            {QStringLiteral("\nThe end."), {}}}),
                    style, false);
        view.show();
        (void)view.grab();
        QTRY_COMPARE(view.chipButtons().size(), 3);
        const double capHeight = QFontMetricsF(style.spec.font()).capHeight();
        int lines = 0;
        int chipLines = 0;
        int chips = 0;
        for (QTextBlock b = view.document()->firstBlock(); b.isValid(); b = b.next()) {
            const QTextLayout *layout = b.layout();
            // The first line's box starts at the top of its paragraph; each later one starts where
            // the line before it ended.
            double top = layout->position().y();
            for (int i = 0; i < layout->lineCount(); ++i, ++lines) {
                const QTextLine line = layout->lineAt(i);
                const double bottom = layout->position().y() + line.y() + line.height();
                const double baseline = layout->position().y() + line.y() + line.ascent();
                QList<QRectF> held;
                // A chip belongs to the line that contains its middle. The edges would not do,
                // since rounding to whole pixels can push them slightly past the line's box.
                for (QAbstractButton *chip : view.chipButtons())
                    if (QRectF(chip->geometry()).center().y() > top && QRectF(chip->geometry()).center().y() < bottom)
                        held << QRectF(chip->geometry());
                const QString where = QStringLiteral("line %1 (%2..%3)").arg(lines).arg(top).arg(bottom);
                // A chip wrapped onto a line of its own has no capitals to stand on.
                const bool holdsText = !b.text().mid(line.textStart(), line.textLength()).remove(QChar::ObjectReplacementCharacter).trimmed().isEmpty();
                // Without a chip the height must be exactly the style's. With one, only a lower
                // limit applies, because the line grows as far as it needs to.
                if (held.isEmpty()) {
                    QVERIFY2(qFuzzyCompare(bottom - top, *style.lineHeight), qPrintable(where));
                } else {
                    ++chipLines;
                    QVERIFY2(bottom - top >= MeetingAnswerCitation::kHeight, qPrintable(where + QStringLiteral(" holds a chip")));
                }
                for (const QRectF &chip : std::as_const(held)) {
                    ++chips;
                    // The button covers the chip's pixels: half a point more each side where its
                    // edges fall between.
                    const QRectF drawn = chip.adjusted(0, 0.5, 0, -0.5);
                    QVERIFY2(drawn.top() >= top - 0.5 && drawn.bottom() <= bottom + 0.5,
                             qPrintable(where + QStringLiteral(": chip %1..%2").arg(drawn.top()).arg(drawn.bottom())));
                    // The tolerance is one point, measured from the middle of the capitals, half a
                    // cap height above the baseline.
                    if (holdsText)
                        QVERIFY2(std::abs(baseline - capHeight / 2 - chip.center().y()) <= 1,
                                 qPrintable(where + QStringLiteral(": chip middle %1 off the capitals").arg(chip.center().y())));
                }
                // The next line is measured from here and not from its own y, since extra height
                // lies above a line's text and would otherwise be missed.
                top = bottom;
            }
        }
        // These counts keep the loop from passing without having checked anything. Three chips in
        // total also means that each was found in one line, not in two and not in none.
        QVERIFY(lines >= 5);
        QVERIFY(chipLines >= 2);
        QCOMPARE(chips, 3);
    }

    void chipWidthChangeRelaysOut()
    {
        MeetingAnswerText view;
        view.render(answer({{QStringLiteral("Said."), {{kMeeting, QStringLiteral("1")}}}}, true, QStringLiteral("Sync")),
                    pageStyle(), true);
        // The words grow but the title, and so the chip's width, stays the same. No full relayout
        // may be counted.
        view.render(answer({{QStringLiteral("Said. More"), {{kMeeting, QStringLiteral("1")}}}}, true, QStringLiteral("Sync")),
                    pageStyle(), true);
        QCOMPARE(view.fullRelayouts(), 0);
        // The text is the same as in the render before and only the title is longer. That widens
        // the chip, which moves what follows it, so exactly one full relayout is expected.
        view.render(answer({{QStringLiteral("Said. More"), {{kMeeting, QStringLiteral("1")}}}}, true,
                           QStringLiteral("Weekly planning sync")),
                    pageStyle(), true);
        QCOMPARE(view.fullRelayouts(), 1);
    }

    void chipWidthRule_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<double>("maximum");
        // Two hundred wide letters go far beyond any limit, so the width returned is the limit
        // itself: 266 with a title and 250 without one.
        QTest::newRow("long title") << std::optional<QString>(QString(200, QLatin1Char('W'))) << 266.0;
        QTest::newRow("long clock") << std::optional<QString>() << 250.0;
    }
    void chipWidthRule()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(double, maximum);
        // The clock is overlong in both rows, so the presence of a title is what decides between
        // the two limits.
        MeetingAnswerDocument::Citation citation{QStringLiteral("0/x"), {}, title, QString(200, QLatin1Char('9')), {}};
        QCOMPARE(MeetingAnswerCitation::width(citation), maximum);
    }

    void chipTexts()
    {
        // Without a title the clock alone serves as label and as spoken name, and an empty preview
        // means there is no tooltip.
        const MeetingAnswerDocument::Citation bare{QStringLiteral("0/x"), {}, std::nullopt, QStringLiteral("03:12"), QString()};
        QCOMPARE(MeetingAnswerCitation::label(bare), QStringLiteral("03:12"));
        QVERIFY(MeetingAnswerCitation::tooltip(bare).isEmpty());
        QCOMPARE(MeetingAnswerCitation::accessibleName(bare), QStringLiteral("03:12"));
        const MeetingAnswerDocument::Citation titled{QStringLiteral("0/x"), {}, QStringLiteral("Standup"),
                                                     QStringLiteral("Mar 3 · 03:12"), QStringLiteral("Ana: “go”")};
        // The tooltip joins the clock and the preview and leaves out the title. The spoken name
        // does the reverse: title and clock, without the preview.
        QCOMPARE(MeetingAnswerCitation::tooltip(titled), QStringLiteral("Mar 3 · 03:12 · Ana: “go”"));
        QCOMPARE(MeetingAnswerCitation::accessibleName(titled), QStringLiteral("Standup, Mar 3 · 03:12"));
    }

    void caretBlinksOnTheClock()
    {
        // 2001-01-01 plus a whole number of 0.9 s periods: the start of an "on" half.
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
        // 900 × 1000 ms is 900 seconds, which is exactly 1000 periods of 900 ms, so the clock
        // starts at the very beginning of a period.
        ManualClock clock(reference.addMSecs(900LL * 1000));
        MeetingAnswerText view(nullptr, clock);
        view.render(answer({{QStringLiteral("Writing"), {}}}, true), pageStyle(), true);
        QVERIFY(view.isCaretOn());
        // The caret is on for the first 450 ms of a period. At 449 ms it is still on, and 2 ms
        // later, at 451, it is off.
        clock.advance(std::chrono::milliseconds(449));
        QVERIFY(view.isCaretOn());
        clock.advance(std::chrono::milliseconds(2));
        QVERIFY(!view.isCaretOn());
        // Brings the total to 901 ms, 1 ms into the next period, so the caret is on again.
        clock.advance(std::chrono::milliseconds(450));
        QVERIFY(view.isCaretOn());
        // At 500 ms the clock alone would have the caret off, as the last of these three checks
        // shows. Either flag by itself keeps it on.
        QVERIFY(MeetingAnswerCaret::isOn(reference.addMSecs(500), true, false));
        QVERIFY(MeetingAnswerCaret::isOn(reference.addMSecs(500), false, true));
        QVERIFY(!MeetingAnswerCaret::isOn(reference.addMSecs(500), false, false));
    }
};

QTEST_MAIN(TestMeetingAnswerText)
#include "tst_MeetingAnswerText.moc"
