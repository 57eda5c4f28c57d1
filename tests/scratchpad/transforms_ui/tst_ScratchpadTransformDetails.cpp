/*
 * Renders `ScratchpadTransformDetails` from hand-built `State` values and checks the chips,
 * placeholders, refresh button and answer card that result. Each test makes its own details with
 * three null pointers and a compact flag, so `render` is what puts content in them. Tests that
 * measure a place or walk the accessibility tree first resize to `heightForWidth`, show the widget
 * and wait for exposure. Others render a second state into the same details to see what is kept or
 * replaced.
 */
#include "ui/scratchpad/transforms/ScratchpadTransformDetails.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/scratchpad/transforms/ScratchpadChips.h"
#include "ui/scratchpad/views/ScratchpadControls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QVBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

using namespace qh;
using Chips = ScratchpadTransformsModel::Chips;
using State = ScratchpadTransformDetails::State;
// `addColumn` and `QFETCH` carry these types through Qt's metatype system, so the declarations
// must come before the first test table that uses them.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(qh::AppAppearance)
Q_DECLARE_METATYPE(qh::QHAppearance)

namespace {

// Two suggestions that differ in id, label and instruction. The table in `whatShows_data` counts
// on exactly two: its loaded rows expect 2 chips, so adding one here means changing those rows.
QList<ScratchpadSuggestion> suggestions()
{
    return {ScratchpadSuggestion{QStringLiteral("a"), QStringLiteral("Summarize"), QStringLiteral("Summarize it")},
            ScratchpadSuggestion{QStringLiteral("b"), QStringLiteral("More concise"), QStringLiteral("Shorter")}};
}

} // namespace

class tst_ScratchpadTransformDetails : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected columns depend on both the state and the layout. Loaded chips show in either
    // layout, but an answer in the compact one takes the place of the chips and the refresh
    // button, as the last two rows show with the same state.
    void whatShows_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("skeletons");
        QTest::addColumn<int>("chips");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<bool>("refreshEnabled");
        QTest::addColumn<bool>("card");
        const ScratchpadTransformsModel::Answer answer{QStringLiteral("Milk, eggs."), QStringLiteral("list")};
        QTest::newRow("hidden") << State{} << false << 0 << 0 << false << false << false;
        QTest::newRow("hidden with answer") << State{Chips::hidden(), answer} << true << 0 << 0 << false << false << true;
        QTest::newRow("loading") << State{Chips::loading(), std::nullopt} << false << 3 << 0 << true << false << false;
        QTest::newRow("loaded") << State{Chips::loaded(suggestions()), std::nullopt} << true << 0 << 2 << true << true << false;
        QTest::newRow("failed") << State{Chips::failed(), std::nullopt} << false << 0 << 0 << true << true << false;
        // The third field of `State` is `working`: both chips stay on show, but they and the
        // refresh button are disabled.
        QTest::newRow("working") << State{Chips::loaded(suggestions()), std::nullopt, true} << false << 0 << 2 << true << false << false;
        QTest::newRow("answer, full") << State{Chips::loaded(suggestions()), answer} << false << 0 << 2 << true << true << true;
        QTest::newRow("answer, popover") << State{Chips::loaded(suggestions()), answer} << true << 0 << 0 << false << false << true;
    }
    void whatShows()
    {
        QFETCH(State, state);
        QFETCH(bool, compact);
        QFETCH(int, skeletons);
        QFETCH(int, chips);
        QFETCH(bool, refresh);
        QFETCH(bool, refreshEnabled);
        QFETCH(bool, card);
        ScratchpadTransformDetails details(nullptr, nullptr, nullptr, compact);
        details.render(state);
        QCOMPARE(details.skeletonCount(), skeletons);
        QCOMPARE(details.chips().size(), chips);
        // With no chips this loop checks nothing; the count compared just above is what covers
        // those rows.
        for (QAbstractButton *chip : details.chips())
            QCOMPARE(chip->isEnabled(), !state.working);
        // `refreshButton()` is null when the state shows none, so its enabled state may be read
        // only in rows that expect it.
        QCOMPARE(details.refreshButton() != nullptr, refresh);
        if (refresh)
            QCOMPARE(details.refreshButton()->isEnabled(), refreshEnabled);
        QCOMPARE(details.answerCard() != nullptr, card);
        if (refresh) {
            // Laid out at a bar's width, every item has a place inside the details.
            details.resize(476, details.heightForWidth(476));
            details.show();
            QVERIFY(QTest::qWaitForWindowExposed(&details));
            QVERIFY(details.refreshButton()->isVisible());
            const QRect where(details.refreshButton()->mapTo(&details, QPoint(0, 0)), details.refreshButton()->size());
            // On failure the message gives the button's x, y, width and height, then the size of
            // the details it should lie in.
            QVERIFY2(details.rect().contains(where), qPrintable(QStringLiteral("%1 %2 %3 %4 in %5x%6").arg(where.x()).arg(where.y()).arg(where.width()).arg(where.height()).arg(details.width()).arg(details.height())));
        }
    }

    // Chips that stay across new suggestions are kept, but every suggestion has a chip of its
    // own: two with the same words (the AI may repeat itself) are two chips, not one shown once.
    void eachSuggestionHasItsOwnChip()
    {
        ScratchpadTransformDetails details(nullptr, nullptr, nullptr, false);
        const ScratchpadSuggestion first{QStringLiteral("a"), QStringLiteral("Summarize"), QStringLiteral("Summarize it")};
        const ScratchpadSuggestion again{QStringLiteral("b"), QStringLiteral("Summarize"), QStringLiteral("Summarize it")};
        details.render(State{Chips::loaded({first}), std::nullopt});
        // `value(0)` yields null on an empty list, where indexing would assert, so a missing chip
        // is reported by the check on the next line.
        QAbstractButton *kept = details.chips().value(0);
        QVERIFY(kept);
        details.render(State{Chips::loaded({first, again}), std::nullopt});
        const QList<QAbstractButton *> chips = details.chips();
        QCOMPARE(chips.size(), 2);
        // The comparison is by pointer: the widget made for the first suggestion must still be in
        // use, at whichever position, after the second render.
        QVERIFY(chips.contains(kept));
        QVERIFY(chips[0] != chips[1]);
    }

    // While suggestions load, a screen reader finds the refresh button and nothing for the
    // pulsing placeholders.
    void skeletonsAreLeftToTheEye()
    {
        ScratchpadTransformDetails details(nullptr, nullptr, nullptr, false);
        details.render(State{Chips::loading(), std::nullopt});
        details.resize(476, details.heightForWidth(476));
        details.show();
        QVERIFY(QTest::qWaitForWindowExposed(&details));
        // Placeholders have to exist for their absence from the reader's tree to mean anything.
        QCOMPARE(details.skeletonCount(), 3);
        QList<QObject *> reached;
        // The lambda calls itself, so it needs a named `std::function` captured by reference;
        // `auto` could not refer to itself here. A null node ends the loop at once, and a null
        // child is skipped.
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            for (int i = 0; node && i < node->childCount(); ++i) {
                QAccessibleInterface *child = node->child(i);
                if (!child)
                    continue;
                reached.append(child->object());
                walk(child);
            }
        };
        walk(QAccessible::queryAccessibleInterface(&details));
        // Shows that the walk really reached the details' children. With an empty tree the loop
        // below would pass without checking anything.
        QVERIFY(reached.contains(details.refreshButton()));
        for (QObject *o : std::as_const(reached))
            QVERIFY2(!qobject_cast<ScratchpadChipSkeleton *>(o), "a placeholder in the reader's tree");
    }

    void answerCardActions()
    {
        const ScratchpadTransformsModel::Answer answer{QStringLiteral("Milk, eggs."), QStringLiteral("list")};
        ScratchpadTransformDetails details(nullptr, nullptr, nullptr, true);
        QStringList copied;
        int chosen = 0;
        details.onCopy = [&](const QString &text) { copied.append(text); };
        details.onChoose = [&] { ++chosen; };
        // The last two fields are `working` (false) and the read-only flag (true). The later
        // render leaves the read-only flag at its default, and Insert appears.
        details.render(State{Chips::hidden(), answer, false, true});
        // A read-only note: Copy but no Insert.
        QVERIFY(!details.answerCard()->insertButton());
        // The label holds rich text, so it is read back through a document before being compared
        // with the plain answer.
        QTextDocument shown;
        shown.setHtml(details.answerCard()->textLabel()->text());
        QCOMPARE(shown.toPlainText(), answer.text);
        QVERIFY(details.answerCard()->textLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        // The card's callbacks are called directly, without a click. This tests the wiring from
        // the card to `onCopy` and `onChoose`, and that the copy carries the plain answer, not the
        // label's markup.
        details.answerCard()->onCopy();
        QCOMPARE(copied, QStringList{answer.text});
        details.answerCard()->onClose();
        QCOMPARE(chosen, 1); // the popover closes
        details.render(State{Chips::hidden(), answer});
        QVERIFY(details.answerCard()->insertButton());
    }

    // The answer's lines are 19.5 apart, its own breaks and marks kept as typed.
    void answerTextLines()
    {
        // Tags and an ampersand would vanish or change if the text were taken as markup. The blank
        // line counts as a line: 4 × 19.5 = 78.
        const QString text = QStringLiteral("<b>Milk</b>\neggs &\n\nbread");
        ScratchpadTransformDetails details(nullptr, nullptr, nullptr, false);
        details.render(State{Chips::hidden(), ScratchpadTransformsModel::Answer{text, QStringLiteral("list")}});
        QLabel *label = details.answerCard()->textLabel();
        QCOMPARE(label->heightForWidth(300), 78); // four lines
        // 11 is the length of the first line as typed, tags included: 3 + 4 + 4.
        label->setSelection(0, 11);
        QCOMPARE(label->selectedText(), QStringLiteral("<b>Milk</b>"));
        // The system's copy command takes the text as written, its breaks as new lines.
        label->setSelection(0, int(text.size()));
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    // A long answer shows as much as its limit (160, 56 in the popover) and scrolls under the
    // window's thin bar, its text keeping the card's width; a short one makes the card as tall as
    // its text.
    void answerScrollsPastItsLimit_data()
    {
        // At 19.5 a line, 20 lines need 390 and are cut to 160 or 56, while 2 lines need 39 and
        // fit under both limits.
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("height");
        QTest::newRow("long, full") << false << 20 << 160;
        QTest::newRow("long, popover") << true << 20 << 56;
        QTest::newRow("short, full") << false << 2 << 39;
        QTest::newRow("short, popover") << true << 2 << 39;
    }
    void answerScrollsPastItsLimit()
    {
        QFETCH(bool, compact);
        QFETCH(int, lines);
        QFETCH(int, height);
        QStringList text;
        for (int i = 1; i <= lines; ++i)
            text << QStringLiteral("Line %1").arg(i);
        ScratchpadTransformDetails details(nullptr, nullptr, nullptr, compact);
        details.render(State{Chips::hidden(), ScratchpadTransformsModel::Answer{text.join(QLatin1Char('\n')), QStringLiteral("list")}});
        details.resize(476, details.heightForWidth(476));
        details.show();
        QVERIFY(QTest::qWaitForWindowExposed(&details));
        auto *scroll = details.answerCard()->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QCOMPARE(scroll->height(), height);
        // `lines > 2` only tells the 20-line rows from the 2-line ones. A row of 3 lines (58.5)
        // would scroll in the popover but not in the full layout, so rows between those sizes need
        // a column of their own.
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, lines > 2);
        // Equal widths mean the scroll bar takes no room from the text, even when there is
        // something to scroll.
        QCOMPARE(scroll->viewport()->width(), scroll->width());
    }

    // Close and "Get new suggestions" are the window's square icon buttons, with their eased
    // hover and the bars' sizes.
    void theIconButtonsAreTheWindowsOwn()
    {
        const ScratchpadTransformsModel::Answer answer{QStringLiteral("Milk, eggs."), QStringLiteral("list")};
        ScratchpadTransformDetails details(nullptr, nullptr, nullptr, false);
        // The full layout is needed here: the compact one drops the refresh button while an answer
        // shows.
        details.render(State{Chips::loaded(suggestions()), answer});
        // Finds a button by its accessible name. The cast gives null for a button of another
        // class, so the check below fails both for a missing button and for one of the wrong kind.
        const auto button = [&](const QString &name) -> ScratchpadIconButton * {
            for (auto *b : details.findChildren<QAbstractButton *>())
                if (b->accessibleName() == name)
                    return qobject_cast<ScratchpadIconButton *>(b);
            return nullptr;
        };
        ScratchpadIconButton *close = button(QStringLiteral("Close"));
        ScratchpadIconButton *refresh = button(QStringLiteral("Get new suggestions"));
        QVERIFY(close && refresh);
        QCOMPARE(close->sizeHint(), QSize(24, 24));
        QCOMPARE(refresh->sizeHint(), QSize(26, 26));
        QCOMPARE(close->findChild<QHHoverTracker *>()->motion(), QHHoverMotion::Ease150);
    }

    // The window changes look while an answer shows: its text is drawn in the new look's
    // foreground, not left in the old one (dark on dark, light on light).
    void theAnswerFollowsALookChangedUnderIt_data()
    {
        // `from` and `to` are choices given to the anchor; `look` is the same target in the type
        // that colour tokens resolve against.
        QTest::addColumn<AppAppearance>("from");
        QTest::addColumn<AppAppearance>("to");
        QTest::addColumn<QHAppearance>("look");
        QTest::newRow("light to dark") << AppAppearance::light << AppAppearance::dark << QHAppearance::dark;
        QTest::newRow("dark to light") << AppAppearance::dark << AppAppearance::light << QHAppearance::light;
    }
    void theAnswerFollowsALookChangedUnderIt()
    {
        QFETCH(AppAppearance, from);
        QFETCH(AppAppearance, to);
        QFETCH(QHAppearance, look);
        QWidget window;
        AppAppearanceAnchor anchor(&window);
        // The starting look is set before the answer is rendered, so the text is first made in the
        // old look and has something to change from.
        anchor.setChoice(from);
        auto *layout = new QVBoxLayout(&window);
        auto *details = new ScratchpadTransformDetails(nullptr, nullptr, nullptr, true);
        layout->addWidget(details);
        details->render(State{Chips::hidden(), ScratchpadTransformsModel::Answer{QStringLiteral("MMMMMMMM WWWWWWWW"), QStringLiteral("list")}});
        window.resize(476, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel *text = details->answerCard()->textLabel();
        QVERIFY(text);
        anchor.setChoice(to);
        // Waits until the anchor has no fade view left, so the pixels are not counted in the
        // middle of the change.
        QTRY_VERIFY(!anchor.fadeView());
        // How many of the text's pixels are drawn in (near) the new look's foreground.
        const QColor ink = QHColor::foreground.resolve(look);
        const auto inked = [&] {
            const QImage shot = window.grab(QRect(text->mapTo(&window, QPoint(0, 0)), text->size())).toImage();
            int n = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    // The three channel differences are added up: 9 off in each makes 27 and
                    // counts as ink, 10 in each makes 30 and does not.
                    if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 30)
                        ++n;
                }
            return n;
        };
        // The window is grabbed afresh on each try, so a repaint that comes late still passes.
        // More than 20 matching pixels are required, so a few stray ones are not enough.
        QTRY_VERIFY2(inked() > 20, qPrintable(QString::number(inked())));
    }
};

// Widgets are built and shown here, so the main function has to create a full `QApplication`.
QTEST_MAIN(tst_ScratchpadTransformDetails)
#include "tst_ScratchpadTransformDetails.moc"
