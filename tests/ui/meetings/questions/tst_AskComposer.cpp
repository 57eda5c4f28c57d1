/*
 * Tests the ask composer on three levels. The model tests drive AskComposerModel directly with
 * texts, keys and flags; the menu tests check MeetingAskSkillsMenu's row geometry, scrolling and
 * pointer handling; the view tests put an AskComposer in a shown window and send it key and mouse
 * events. The fixtures at the top supply one fixed list of three skills, and many expected indices
 * and counts further down rest on its order and names. View tests wait for an active window before
 * they rely on focus, and use the QTRY macros where focus or a fade takes turns of the event loop
 * to arrive.
 */
#include "motion/MotionCheck.h"
#include "sentinel/Sentinel.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/questions/AskComposer.h"
#include "ui/meetings/questions/AskComposerModel.h"
#include "ui/meetings/questions/MeetingAskSkillsMenu.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

// Builds a fresh value on each call, so tests that compare a skill from one call with a skill from
// another, as submit does, rely on comparison by content.
MeetingAskSkill skill(const QString &command, const QString &name)
{
    MeetingAskSkill s;
    s.command = command;
    s.name = name;
    s.summary = name + QStringLiteral(" summary");
    s.icon = QStringLiteral("sparkles");
    return s;
}

// Order and wording both count. Index 0 is what Return picks from a lone "/", "dec" has to match
// just one entry, "zzz" none, and with three skills the two footer rows get indices 3 and 4.
// Changing the list shifts those expectations.
std::vector<MeetingAskSkill> threeSkills()
{
    return {skill(QStringLiteral("recap-week"), QStringLiteral("Recap my week")),
            skill(QStringLiteral("week-tasks"), QStringLiteral("My tasks this week")),
            skill(QStringLiteral("decisions"), QStringLiteral("Decisions"))};
}

// Gives a focused model in which the "/" menu can show at once. The text goes in last, with
// skills, focus and picked skill already set, so the model reads it in its final state: as a
// possible command without a skill, as a note with one.
AskComposerModel composer(const QString &text, std::optional<MeetingAskSkill> picked = std::nullopt)
{
    AskComposerModel model;
    model.setSkills(threeSkills());
    model.setFocused(true);
    model.setSkill(std::move(picked));
    model.setText(text);
    return model;
}

// The Skills picker opening or closing over the field: the composer sits low in a host that
// holds its lists above it.
const QList<motion_check::Row> &listMotion()
{
    using motion_check::Row;
    // Builds one scene per call. The 300 points of spacing push the composer down in the 420 high
    // window, which leaves the lists room above it. If no window can be had, the scene goes back
    // without its moves and change.
    const auto scene = [](bool opens) {
        auto *host = new QWidget;
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addSpacing(300);
        auto *composer = new AskComposer(QStringLiteral("Ask"), AskComposer::Options{});
        composer->setSkills(threeSkills());
        layout->addWidget(composer);
        motion_check::Scene made;
        made.root = motion_check::window(host, {520, 420});
        if (!made.root)
            return made;
        composer->setOverlayHost(host);
        if (!opens)
            composer->setPickerOpen(true); // the check settles it before the change
        // The host is what is watched, not the composer, because the lists lie above the field,
        // within the host.
        made.moves = host;
        // Captures the pointer and the flag by value: the function runs after this lambda has
        // returned, when its locals are gone.
        made.change = [composer, opens] { composer->setPickerOpen(opens); };
        return made;
    };
    // Built once and kept, so the returned reference stays valid and motion_data and motion index
    // the same rows. The rows hold functions, not widgets: a scene's window is made only when its
    // row's function is called.
    static const QList<Row> table{
        {"ask composer", "the Skills picker opens", QHMotion::easeOut80(), "the lists fading in", QHReducedMotion::Fade,
         [scene] { return scene(true); }},
        {"ask composer", "the Skills picker closes", QHMotion::easeOut80(), "the lists fading out", QHReducedMotion::Fade,
         [scene] { return scene(false); }},
    };
    return table;
}

} // namespace

using Ask = std::optional<AskComposerModel::Ask>;
// Makes the optional a meta type, the form in which submit's data table stores its expected column
// and QFETCH reads it back. An empty optional there means that nothing is sent.
Q_DECLARE_METATYPE(Ask)

class TestAskComposer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A skill row's first line shares its room the way two texts on one line do: nothing is cut
    // while the name and the command fit side by side, however much of the row the name takes;
    // when they do not, the shorter stays whole (up to half) and the longer is cut.
    void aSkillRowCutsItsTitleOnlyWhenItMust_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        QTest::addColumn<double>("slack"); // room beyond the two texts and their 6 points
        QTest::addColumn<bool>("nameWhole");
        QTest::addColumn<bool>("commandWhole");
        const QString longName = QStringLiteral("What did we decide in the last seven days?");
        // Slack is relative to the measured need, so the rows don't depend on absolute text
        // widths. With 1.0 to spare nothing may be cut; at -80 the short command stays whole and
        // the long name gives way; the last row turns the roles round.
        QTest::newRow("a long name that fits beside its command") << longName << QStringLiteral("decisions") << 1.0 << true << true;
        QTest::newRow("a long name in too little room") << longName << QStringLiteral("decisions") << -80.0 << false << true;
        QTest::newRow("a long command in too little room") << QStringLiteral("Recap") << QStringLiteral("recap-my-week-meeting-by-meeting-with-owners")
                                                           << -60.0 << true << false;
    }
    void aSkillRowCutsItsTitleOnlyWhenItMust()
    {
        QFETCH(QString, name);
        QFETCH(QString, command);
        QFETCH(double, slack);
        QFETCH(bool, nameWhole);
        QFETCH(bool, commandWhole);
        // Starts from a built-in skill so that the fields this test doesn't set hold real values;
        // the built-in list must not be empty for front() to be valid.
        MeetingAskSkill skill = MeetingAskSkill::libraryBuiltIns().front();
        skill.name = name;
        skill.command = command;
        // Measures with the sizes and weights the title is expected to use: 14 at 550 for the
        // name, 12 at 400 for the command. If the menu's styles change, these have to follow, or a
        // slack of 1.0 no longer means that both texts just fit.
        const auto width = [](const QString &text, double size, double weight, double lineHeight) {
            return QFontMetricsF(QHTextStyle{QHFontSpec{QHFontFamily::figtree, size, weight, false, {}}, lineHeight, 0, false}.font())
                .horizontalAdvance(text);
        };
        // The command is measured with its slash, since rowTitle returns it that way and the slash
        // takes room too.
        const double room = width(name, 14, 550, 20) + 6 + width(QStringLiteral("/") + command, 12, 400, 20) + slack;
        const auto [shownName, shownCommand] = MeetingAskSkillsMenu::rowTitle(skill, room);
        // A text counts as whole only if it comes back unchanged; a cut one must also end in the
        // ellipsis character, checked below.
        QCOMPARE(shownName == name, nameWhole);
        QCOMPARE(shownCommand == QStringLiteral("/") + command, commandWhole);
        if (!nameWhole)
            QVERIFY(shownName.endsWith(QChar(0x2026)));
        if (!commandWhole)
            QVERIFY(shownCommand.endsWith(QChar(0x2026)));
    }

    // The list is one stack with 2 points between its items, the "Suggested" header (4 + 24 + 2)
    // among them, inside 6 points of padding: the first row starts 38 down, each next one 58
    // (56 of row and 2 of gap) further, and the last ends 6 above the list's foot.
    void theRowsStandInTheListsStack_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("top");
        // 6 of padding, 30 of header and 2 of gap make 38; adding 58 gives 96, and 58 more gives
        // 154.
        QTest::newRow("first") << 0 << 38;
        QTest::newRow("second") << 1 << 96;
        QTest::newRow("third") << 2 << 154;
    }
    void theRowsStandInTheListsStack()
    {
        QFETCH(int, row);
        QFETCH(int, top);
        std::vector<MeetingAskSkill> list;
        for (int i = 0; i < 3; ++i)
            list.push_back(skill(QStringLiteral("skill-%1").arg(i), QStringLiteral("Skill %1").arg(i)));
        MeetingAskSkillsMenu menu;
        // The third argument is the highlighted row and the last one says whether the footer is
        // there. Without the footer the list's foot is the menu's own foot, which the last check
        // relies on.
        menu.setContent(list, QString(), 0, true, false);
        // The menu is never shown here, so nothing else gives it a size; the row rectangles are
        // measured against this one.
        menu.resize(menu.sizeHint());
        // The width loses 12, which is 6 of padding on either side.
        QCOMPARE(menu.rowRect(row), QRect(6, top, menu.width() - 12, 56));
        // The gap above a row is no part of it.
        QCOMPARE(menu.rowAt(QPoint(menu.width() / 2, top - 1)), -1);
        // The row's top edge belongs to the row, while the point just above it gave -1. Together
        // the two checks pin the boundary to a single point.
        QCOMPARE(menu.rowAt(QPoint(menu.width() / 2, top)), row);
        // QRect::bottom() is the last row of points inside the rectangle, one less than top plus
        // height, hence the + 1. The third row spans 154 to 210, and 6 of padding bring the menu
        // to 216.
        QCOMPARE(menu.rowRect(2).bottom() + 1 + 6, menu.height());
    }

    // More skills than the list's height shows: a capsule at the list's right edge says the list
    // scrolls, and follows the highlight down; a list that fits has none, with or without the
    // footer (which takes 40 of the height).
    void theMenuShowsThatItsListScrolls_data()
    {
        QTest::addColumn<int>("skills");
        QTest::addColumn<bool>("footer");
        QTest::addColumn<bool>("capsule");
        QTest::newRow("three, with the footer") << 3 << true << false;
        // By the stack's sums, three rows need 216 of height and four need 38 + 4 * 56 + 3 * 2 + 6
        // = 274. The room for the list with the footer present therefore lies between the two, and
        // changing a row's height can move this limit.
        QTest::newRow("four, with the footer") << 4 << true << true;
        QTest::newRow("three, no footer") << 3 << false << false;
        QTest::newRow("twelve, no footer") << 12 << false << true;
    }

    void theMenuShowsThatItsListScrolls()
    {
        QFETCH(int, skills);
        QFETCH(bool, footer);
        QFETCH(bool, capsule);
        std::vector<MeetingAskSkill> list;
        for (int i = 0; i < skills; ++i)
            list.push_back(skill(QStringLiteral("skill-%1").arg(i), QStringLiteral("Skill %1").arg(i)));
        MeetingAskSkillsMenu menu;
        menu.setContent(list, QString(), 0, true, footer);
        menu.resize(menu.sizeHint());
        // The footer sits below the scrolling part and doesn't scroll, so its 40 come off before
        // the capsule's limits are checked: the capsule must not reach into the footer.
        const int listHeight = menu.height() - (footer ? 40 : 0);
        const QRectF first = menu.scrollIndicatorRect();
        // An empty rectangle is how the menu says that it has no capsule; the remaining checks
        // make sense only when there is one.
        QCOMPARE(!first.isEmpty(), capsule);
        if (!capsule)
            return;
        // The capsule has to lie wholly within the last 12 points at the right edge.
        QVERIFY(first.right() <= menu.width() && first.left() > menu.width() - 12);
        QVERIFY(first.top() >= 0 && first.bottom() <= listHeight);
        QVERIFY(first.height() < listHeight);
        // Drawn: the capsule's middle is not the surface under the rest of its strip.
        const QImage drawn = menu.grab().toImage();
        const int x = int(first.center().x());
        // Both samples share a column, and the second lies 8 below the capsule's foot. With row 0
        // highlighted the capsule is near the top, which leaves uncovered strip beneath it to
        // sample.
        QVERIFY(drawn.pixelColor(x, int(first.center().y())) != drawn.pixelColor(x, int(first.bottom()) + 8));
        // Only the highlight changes, from the first row to the last, so a lower capsule can come
        // only from the list having scrolled to follow it.
        menu.setContent(list, QString(), skills - 1, true, footer);
        const QRectF last = menu.scrollIndicatorRect();
        QVERIFY(last.top() > first.top());
        QVERIFY(last.bottom() <= listHeight);
    }

    // The pointer highlights a row as it enters it; stirring inside the row it is in leaves the
    // row the arrow keys moved to since.
    void thePointerHighlightsARowAsItEntersIt()
    {
        std::vector<MeetingAskSkill> list;
        for (int i = 0; i < 3; ++i)
            list.push_back(skill(QStringLiteral("skill-%1").arg(i), QStringLiteral("Skill %1").arg(i)));
        MeetingAskSkillsMenu menu;
        QList<int> entered;
        // The menu reports the row, and the test plays the owner by handing it back through
        // setContent. The captured list, record and menu all live to the end of the test, as the
        // callback needs.
        menu.onHighlight = [&](int row) {
            entered << row;
            menu.setContent(list, QString(), row, true, true);
        };
        menu.setContent(list, QString(), 0, true, true);
        menu.resize(menu.sizeHint());
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTest::mouseMove(&menu, menu.rowRect(1).center());
        // Waits, since the move may reach the menu through the event loop rather than within the
        // call.
        QTRY_COMPARE(entered, QList<int>{1});
        // Stands in for an arrow key: the highlight leaves the row that the pointer is still
        // resting in.
        menu.setContent(list, QString(), 2, true, true); // Down
        // The small offset stays inside row 1 but changes the position, so that there is a real
        // move for the menu to disregard.
        QTest::mouseMove(&menu, menu.rowRect(1).center() + QPoint(3, 1));
        // The next check is that nothing happened. QTRY_COMPARE would succeed at once on the
        // unchanged list, before the move had been delivered, so pending events are run first.
        QCoreApplication::processEvents();
        QCOMPARE(entered, QList<int>{1});
        QCOMPARE(menu.highlighted(), 2);
        // Footer rows go on with the same numbering as the skills, so after rows 0 to 2 this one
        // is 3.
        QTest::mouseMove(&menu, menu.rowRect(3).center()); // "Browse all Skills"
        QTRY_COMPARE(entered, (QList<int>{1, 3}));
    }

    void slashQuery_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("query");
        // A present but empty query differs from none: a lone slash is a command with nothing
        // typed yet and opens the whole list, while an absent query means that the text isn't a
        // command at all.
        QTest::newRow("lone slash") << "/" << std::optional<QString>(QString());
        QTest::newRow("partial") << "/rec" << std::optional<QString>(QStringLiteral("rec"));
        QTest::newRow("with hyphen") << "/week-tasks" << std::optional<QString>(QStringLiteral("week-tasks"));
        QTest::newRow("letters of any script") << "/résumé2" << std::optional<QString>(QStringLiteral("résumé2"));
        // Per character: a letter with its combining marks, and a letter beyond the 16-bit range.
        QTest::newRow("decomposed accent") << QStringLiteral(u"/cafe\u0301") << std::optional<QString>(QStringLiteral(u"cafe\u0301"));
        // The middle character is a combining vowel sign, not a letter, so a test for letters
        // alone would turn this word away.
        QTest::newRow("vowel signs") << QStringLiteral(u"/\u0938\u093E\u0930") << std::optional<QString>(QStringLiteral(u"\u0938\u093E\u0930"));
        // This letter is stored as two UTF-16 units, and neither half is a letter by itself. It
        // passes only if the text is read by whole code points.
        QTest::newRow("supplementary letter") << QStringLiteral(u"/\U00020000x") << std::optional<QString>(QStringLiteral(u"\U00020000x"));
        // Also two units, but a symbol. It keeps the supplementary letter above from being
        // accepted merely because surrogate pairs are let through.
        QTest::newRow("emoji") << QStringLiteral(u"/rec\U0001F600") << std::optional<QString>();
        QTest::newRow("space inside") << "/rec ap" << std::optional<QString>();
        QTest::newRow("space before") << " /rec" << std::optional<QString>();
        QTest::newRow("punctuation") << "/rec." << std::optional<QString>();
        QTest::newRow("plain") << "hello" << std::optional<QString>();
    }
    void slashQuery()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, query);
        QCOMPARE(composer(text).slashQuery(), query);
        // No "/" menu while a skill is picked: the text is its note.
        QCOMPARE(composer(text, threeSkills()[0]).slashQuery(), std::nullopt);
    }

    // Two sets of rules. Without a skill the text is trimmed, and blank text or a bare command
    // sends nothing. With a skill the note goes out exactly as typed, may be empty, and is refused
    // only for its length.
    void submit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withSkill");
        QTest::addColumn<Ask>("expected");
        const MeetingAskSkill picked = threeSkills()[0];
        QTest::newRow("lone slash") << "/" << false << Ask();
        QTest::newRow("bare command") << "/week-tasks" << false << Ask();
        QTest::newRow("bare command with vowel signs") << QStringLiteral(u"/\u0938\u093E\u0930") << false << Ask();
        // The question mark ends the command reading, as in slashQuery's punctuation row, so this
        // is an ordinary question that keeps its slash.
        QTest::newRow("slash question") << "/what changed?" << false << Ask(AskComposerModel::Ask{"/what changed?", {}});
        QTest::newRow("slash and words") << "/recap-week please" << false
                                         << Ask(AskComposerModel::Ask{"/recap-week please", {}});
        QTest::newRow("trimmed") << "  hello \n" << false << Ask(AskComposerModel::Ask{"hello", {}});
        QTest::newRow("blank") << " \n\t " << false << Ask();
        QTest::newRow("skill, empty note") << "" << true << Ask(AskComposerModel::Ask{"", picked});
        QTest::newRow("skill, note as typed") << " more " << true << Ask(AskComposerModel::Ask{" more ", picked});
        // The whole text is 2 + 1000 + 2 = 1004 units and still goes out, blanks included: the
        // blanks at the ends don't count towards the limit, yet they aren't removed from what is
        // sent.
        QTest::newRow("skill, 1000 units and blanks") << QStringLiteral("  ") + QString(1000, QLatin1Char('a')) + "  " << true
                                                      << Ask(AskComposerModel::Ask{"  " + QString(1000, 'a') + "  ", picked});
        // One letter over the limit; with the row above it fixes the limit at exactly 1000.
        QTest::newRow("skill, 1001 units") << QString(1001, QLatin1Char('a')) << true << Ask();
        // An emoji counts two units: 999 letters and one emoji are 1001.
        QTest::newRow("skill, emoji counts two") << QString(999, QLatin1Char('a')) + QStringLiteral("😀") << true << Ask();
    }
    void submit()
    {
        QFETCH(QString, text);
        QFETCH(bool, withSkill);
        QFETCH(Ask, expected);
        const AskComposerModel model = composer(text, withSkill ? std::optional(threeSkills()[0]) : std::nullopt);
        QCOMPARE(model.submit(), expected);
        // Among the rows with a skill, length is the sole ground for refusal, so a missing result
        // there has to mean a note that is too long. Without a skill the flag must stay false,
        // whatever the reason for sending nothing.
        QCOMPARE(model.isNoteTooLong(), withSkill && !expected);
    }

    // Each lock is tried alone on a text that would otherwise be sent. Answering is switched off
    // again before the model is disabled, so the second refusal can come only from that.
    void nothingSentWhileAnsweringOrDisabled()
    {
        AskComposerModel model = composer(QStringLiteral("hello"));
        model.setAnswering(true);
        QCOMPARE(model.submit(), std::nullopt);
        model.setAnswering(false);
        model.setEnabled(false);
        QCOMPARE(model.submit(), std::nullopt);
        // A disabled composer shows no "/" menu.
        model.setText(QStringLiteral("/"));
        QVERIFY(!model.showsSlashMenu());
    }

    void escapeDismissesTheMenuUntilTheTextChanges()
    {
        AskComposerModel model = composer(QStringLiteral("/week-tasks"));
        QVERIFY(model.showsSlashMenu());
        // The result tells the caller who owns the key: handled means the model used it, ignored
        // leaves it to the text field.
        QCOMPARE(model.fieldKey(Qt::Key_Escape, {}), AskComposerModel::KeyResult::handled);
        QVERIFY(!model.showsSlashMenu());
        QCOMPARE(model.text(), QStringLiteral("/week-tasks"));
        // Return now goes to the field, and submitting sends nothing.
        QCOMPARE(model.fieldKey(Qt::Key_Return, {}), AskComposerModel::KeyResult::ignored);
        // The refusal comes from the text being a bare command, not from the menu being open, so
        // dismissing the menu doesn't let the command out as a question.
        QCOMPARE(model.submit(), std::nullopt);
        model.setText(QStringLiteral("/week"));
        QVERIFY(model.showsSlashMenu());
    }

    // The rows are the matching skills followed by the two footer rows. For "/" that makes 3 + 2 =
    // 5, so up from 0 gives 4 and down from 4 gives 0. For "/zzz" only the footer is left, rows 0
    // and 1, where either key moves to the other row.
    void highlightWraps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("up from the first skill") << "/" << int(Qt::Key_Up) << 0 << 4;
        QTest::newRow("down from create") << "/" << int(Qt::Key_Down) << 4 << 0;
        QTest::newRow("no match: down") << "/zzz" << int(Qt::Key_Down) << 0 << 1;
        QTest::newRow("no match: up") << "/zzz" << int(Qt::Key_Up) << 0 << 1;
        QTest::newRow("no match: down wraps") << "/zzz" << int(Qt::Key_Down) << 1 << 0;
    }
    void highlightWraps()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, to);
        AskComposerModel model = composer(text);
        // Set after the text, because the text decides how many rows there are for the index to
        // point into.
        model.setHighlight(from);
        QCOMPARE(model.fieldKey(key, {}), AskComposerModel::KeyResult::handled);
        QCOMPARE(model.highlight(), to);
    }

    void activation()
    {
        AskComposerModel model = composer(QStringLiteral("/dec"));
        // Starts as none, so finding pick afterwards shows that fieldKey wrote it.
        AskComposerModel::Activation activated = AskComposerModel::Activation::none;
        QCOMPARE(model.fieldKey(Qt::Key_Tab, {}, &activated), AskComposerModel::KeyResult::handled);
        QCOMPARE(activated, AskComposerModel::Activation::pick);
        // Tab only reports which action was chosen; the caller carries it out. The highlighted
        // skill is dereferenced unchecked, which holds here because "/dec" leaves one match.
        model.pick(*model.highlightedSkill());
        QCOMPARE(model.text(), QString()); // the typed command disappears
        QCOMPARE(model.skill()->command, QStringLiteral("decisions"));
        QVERIFY(model.takeFocusRequest());

        AskComposerModel picker = composer(QStringLiteral("compare with last week"));
        picker.setPickerOpen(true);
        // The text here isn't a slash command, so the pick keeps it and it becomes the skill's
        // note. In the case above the typed text was only a way to find the skill, and it goes.
        picker.pick(threeSkills()[1]);
        QCOMPARE(picker.text(), QStringLiteral("compare with last week"));
        QVERIFY(!picker.isPickerOpen());

        AskComposerModel footer = composer(QStringLiteral("/"));
        footer.setHighlight(3);
        QCOMPARE(footer.activation(), AskComposerModel::Activation::browse);
        footer.setHighlight(4);
        QCOMPARE(footer.activation(), AskComposerModel::Activation::create);
    }

    // The first Backspace marks the skill and only the second removes it. Neither counts while
    // there is text in the field or Shift is held, so deleting text can't take the skill along.
    void deleteTwiceRemovesTheSkill_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("removes");
        QTest::newRow("empty field") << "" << int(Qt::NoModifier) << true;
        QTest::newRow("with Shift") << "" << int(Qt::ShiftModifier) << false;
        QTest::newRow("text in the field") << "note" << int(Qt::NoModifier) << false;
    }
    void deleteTwiceRemovesTheSkill()
    {
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(bool, removes);
        AskComposerModel model = composer(text, threeSkills()[0]);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        // When the model doesn't want the key it must not report it as handled, or the field would
        // never get to delete its own character.
        QCOMPARE(model.fieldKey(Qt::Key_Backspace, mods) == AskComposerModel::KeyResult::handled, removes);
        QCOMPARE(model.isSkillSelectedForRemoval(), removes);
        // The second press uses the code 0x7F instead of Qt::Key_Backspace: the model takes either
        // as a delete, and the two can be mixed within one pair.
        model.fieldKey(0x7F, mods);
        QCOMPARE(bool(model.skill()), !removes);
        // Holds on both paths: the mark goes together with the removed skill, or was never set.
        QVERIFY(!model.isSkillSelectedForRemoval());
    }

    // Click, lost focus and typing each take the mark away but leave the skill, so each needs a
    // fresh Backspace first. Typing comes last because text in the field would keep a later
    // Backspace from marking.
    void markClearedByClickFocusAndTyping()
    {
        AskComposerModel model = composer(QString(), threeSkills()[0]);
        model.fieldKey(Qt::Key_Backspace, {});
        model.clicked();
        QVERIFY(!model.isSkillSelectedForRemoval());
        model.fieldKey(Qt::Key_Backspace, {});
        model.setFocused(false);
        QVERIFY(!model.isSkillSelectedForRemoval());
        model.setFocused(true);
        model.fieldKey(Qt::Key_Backspace, {});
        model.setText(QStringLiteral("x"));
        QVERIFY(!model.isSkillSelectedForRemoval());
        QVERIFY(model.skill());
    }

    void pickerEscapeReturnsFocus()
    {
        AskComposerModel model = composer(QString());
        model.setPickerOpen(true);
        // While the picker is open its keys go through listKey, not fieldKey. Escape both closes
        // it and asks for the keyboard to return to the field.
        QCOMPARE(model.listKey(Qt::Key_Escape), AskComposerModel::KeyResult::handled);
        QVERIFY(!model.isPickerOpen());
        QVERIFY(model.takeFocusRequest());
    }

    void pickedPersonalSkillFollowsTheCatalogue()
    {
        MeetingPersonalSkill personal;
        personal.id = QUuid::createUuid();
        personal.name = QStringLiteral("Mine");
        personal.command = QStringLiteral("mine");
        AskComposerModel model = composer(QString(), MeetingAskSkill::fromPersonal(personal));
        // The id and the command stay the same and only the name changes, so the picked skill has
        // to be recognised as the same one and take over the new name.
        personal.name = QStringLiteral("Mine, edited");
        model.refreshPickedSkill({personal}, MeetingSkillScope::Library);
        QCOMPARE(model.skill()->name, QStringLiteral("Mine, edited"));
        // A picked personal skill that is no longer in the list is dropped rather than kept as a
        // stale copy.
        model.refreshPickedSkill({}, MeetingSkillScope::Library);
        QVERIFY(!model.skill());
    }

    void viewSendsThroughOnAsk()
    {
        AskComposer view(QStringLiteral("Ask"), AskComposer::Options{});
        view.setSkills(threeSkills());
        std::vector<AskComposerModel::Ask> asked;
        view.onAsk = [&](const QString &text, const std::optional<MeetingAskSkill> &s) { asked.push_back({text, s}); };
        view.show();
        view.activateWindow();
        // Qt gives keyboard focus only within the active window, so this has to come before
        // anything that depends on focus.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setText(QStringLiteral("/"));
        view.field()->setFocused(true);
        QVERIFY(view.model().showsSlashMenu());
        QTest::keyClick(view.field()->editor(), Qt::Key_Return); // picks the first skill
        // The Return that picks from the menu must not also send: picking and asking take two
        // separate key presses. The second sends the skill with an empty note.
        QVERIFY(asked.empty());
        QVERIFY(view.skill());
        QCOMPARE(view.skill()->command, QStringLiteral("recap-week"));
        QCOMPARE(view.text(), QString());
        QTest::keyClick(view.field()->editor(), Qt::Key_Return);
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].skill->command, QStringLiteral("recap-week"));
    }

    // A click anywhere on the composer clears the chip's mark, on the text as on the field's frame.
    void aClickOnTheTextClearsTheMark()
    {
        AskComposer view(QStringLiteral("Ask"), AskComposer::Options{});
        view.setSkills(threeSkills());
        view.resize(480, 120);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setSkill(threeSkills()[0]);
        view.field()->setFocused(true);
        // Waits for real focus first, since a focus change arriving later could clear the mark for
        // a reason other than the click.
        QTRY_VERIFY(view.field()->editor()->hasFocus());
        QTest::keyClick(view.field()->editor(), Qt::Key_Backspace);
        QVERIFY(view.model().isSkillSelectedForRemoval());
        // In a scroll area the mouse events over the content go to the viewport, so the click is
        // sent there rather than to the editor itself.
        QTest::mouseClick(view.field()->editor()->viewport(), Qt::LeftButton, {}, view.field()->editor()->viewport()->rect().center());
        QVERIFY(!view.model().isSkillSelectedForRemoval());
        QVERIFY(view.skill());
    }

    // Opening the gallery from the "/" menu dismisses the menu: back in the field with the same
    // slash command, the menu stays away until the text changes.
    void theGalleryDismissesTheSlashMenu()
    {
        AskComposer view(QStringLiteral("Ask"), AskComposer::Options{});
        view.setSkills(threeSkills());
        int opened = 0;
        view.onOpenGallery = [&](bool) { ++opened; };
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setText(QStringLiteral("/"));
        view.field()->setFocused(true);
        QVERIFY(view.model().showsSlashMenu());
        // Three Downs take the highlight from 0 to 3, the first row after the skills.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(view.field()->editor(), Qt::Key_Down); // past the three skills to the gallery row
        QTest::keyClick(view.field()->editor(), Qt::Key_Return);
        QCOMPARE(opened, 1);
        // The gallery belongs to the host, which has to tell the composer when it closes; that
        // call is what brings the keyboard back to the field.
        view.galleryClosed();
        QTRY_VERIFY(view.field()->editor()->hasFocus());
        QCOMPARE(view.text(), QStringLiteral("/"));
        QVERIFY(!view.model().showsSlashMenu());
        view.setText(QStringLiteral("/r"));
        QVERIFY(view.model().showsSlashMenu());
    }

    // The picker's search starts empty each time it opens, in the field as in the list it
    // filters: after Escape, after a pick, and after the host closed it.
    void thePickerOpensWithAnEmptySearch_data()
    {
        // The number selects the branch below that closes the picker; the names of the rows give
        // the meaning.
        QTest::addColumn<int>("closedBy");
        QTest::newRow("Escape") << 0;
        QTest::newRow("a pick") << 1;
        QTest::newRow("the host") << 2;
    }
    void thePickerOpensWithAnEmptySearch()
    {
        QFETCH(int, closedBy);
        QWidget host;
        host.resize(520, 420);
        auto *layout = new QVBoxLayout(&host);
        layout->addSpacing(300);
        // Adding it to the layout makes it a child of the host, which deletes it, so it needs no
        // delete of its own.
        auto *view = new AskComposer(QStringLiteral("Ask"), AskComposer::Options{});
        view->setSkills(threeSkills());
        layout->addWidget(view);
        view->setOverlayHost(&host);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        view->setPickerOpen(true);
        QTRY_VERIFY(view->searchField()->hasFocus());
        QTest::keyClicks(view->searchField(), QStringLiteral("dec"));
        // The field and the model each hold the search text, which is why both are checked here
        // and again after reopening.
        QCOMPARE(view->model().menuQuery(), QStringLiteral("dec"));
        QCOMPARE(view->model().menuSkills().size(), size_t(1));
        if (closedBy == 0)
            QTest::keyClick(view->searchField(), Qt::Key_Escape);
        else if (closedBy == 1)
            QTest::keyClick(view->searchField(), Qt::Key_Return);
        else
            view->setPickerOpen(false);
        QVERIFY(!view->model().isPickerOpen());
        // Closing by a pick leaves a skill chosen. Removing it lets the three ways of closing go
        // on from the same state.
        view->setSkill(std::nullopt);
        view->setPickerOpen(true);
        // Checked straight after opening, with no wait: the search has to be empty from the start,
        // not cleared some time later.
        QCOMPARE(view->searchField()->text(), QString());
        QCOMPARE(view->model().menuQuery(), QString());
        QCOMPARE(view->model().menuSkills().size(), size_t(3));
        // Typing goes on from the empty field, not from what it held before.
        QTest::keyClicks(view->searchField(), QStringLiteral("w"));
        QCOMPARE(view->model().menuQuery(), QStringLiteral("w"));
    }

    // The Skills button opens the picker and a second click closes it, though the press takes
    // the keyboard from the picker's search before the click lands: a pointer's press and
    // release come in turns of the event loop of their own.
    void theSkillsButtonClosesThePickerItOpened()
    {
        AskComposer::Options options;
        options.showsSkillsButton = true;
        AskComposer view(QStringLiteral("Ask"), options);
        view.setSkills(threeSkills());
        view.resize(480, 120);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QAbstractButton *button = view.skillsButton();
        QVERIFY(button->isVisible());
        // QTest::mouseClick would send press and release without a turn of the event loop between
        // them. Running events after the press lets its effects on focus land before the release.
        const auto click = [button] {
            QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
            QCoreApplication::processEvents();
            QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
            QCoreApplication::processEvents();
        };
        click();
        QVERIFY(view.isPickerOpen());
        QTRY_VERIFY(view.searchField()->hasFocus());
        // Lets the fade finish, so that the second click meets a fully open picker and not one on
        // its way in.
        QTRY_COMPARE(view.overlayFade()->value(), 1.0);
        click();
        QVERIFY(!view.isPickerOpen());
        // A third click shows that the forced close left nothing behind that would swallow the
        // next opening.
        click();
        QVERIFY(view.isPickerOpen());
    }

    // The pointer over the "/" menu keeps it while the field has lost the keyboard; once the
    // pointer leaves too, the menu goes rather than stay over the page.
    void theSlashMenuGoesWhenThePointerLeavesItUnfocused()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addSpacing(300);
        auto *view = new AskComposer(QStringLiteral("Ask"), AskComposer::Options{});
        view->setSkills(threeSkills());
        layout->addWidget(view);
        // Gives the keyboard somewhere else to go within the same window, so the field loses focus
        // while the window stays active.
        auto *elsewhere = new QLineEdit(&window);
        layout->addWidget(elsewhere);
        view->setOverlayHost(&window);
        window.resize(520, 440);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        view->setText(QStringLiteral("/"));
        view->field()->setFocused(true);
        QTRY_VERIFY(view->field()->editor()->hasFocus());
        QVERIFY(view->overlay()->isVisible());
        QTRY_COMPARE(view->overlayFade()->value(), 1.0);
        // Sent directly, not by moving the pointer: sendEvent delivers before it returns, so the
        // test controls exactly when the overlay believes the pointer to be over it.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(view->overlay(), &enter);
        elsewhere->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(elsewhere->hasFocus());
        QVERIFY(view->model().showsSlashMenu());
        // The target is checked because the value would still read 1.0 at the very start of a fade
        // out; a target of 1.0 shows that none has begun.
        QCOMPARE(view->overlayFade()->target(), 1.0);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view->overlay(), &leave);
        QVERIFY(!view->model().showsSlashMenu());
        // The model and the target change at once, but the overlay stays visible until the fade
        // ends, hence the wait on the next line.
        QCOMPARE(view->overlayFade()->target(), 0.0);
        QTRY_VERIFY(!view->overlay()->isVisible());
    }

    // The lists and the note's warning stand 8 points above the field's rounded shape, as wide as
    // it: the field widget's halo room around the shape is not the field.
    void theListsStandEightPointsAboveTheField()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addSpacing(300);
        auto *view = new AskComposer(QStringLiteral("Ask"), AskComposer::Options{});
        view->setSkills(threeSkills());
        layout->addWidget(view);
        view->setOverlayHost(&window);
        window.resize(520, 420);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        view->field()->setFocused(true);
        QTRY_VERIFY(view->field()->editor()->hasFocus());
        const int halo = int(AskInputField::haloRoom);
        // A widget's geometry is relative to its parent. Shifting it by the parent's place in the
        // window gives the coordinates that the overlay's geometry uses here.
        const QRect field = view->field()->geometry().translated(view->field()->parentWidget()->mapTo(&window, QPoint(0, 0)));
        const QRect shape = field.adjusted(halo, halo, -halo, -halo);

        view->setText(QStringLiteral("/"));
        QTRY_VERIFY(view->overlay()->isVisible());
        const QRect list = view->overlay()->geometry();
        // Uses y plus height and not bottom(), which would come out one less.
        QCOMPARE(list.y() + list.height(), shape.y() - 8);
        QCOMPARE(list.x(), shape.x());
        QCOMPARE(list.width(), shape.width());

        // The slash goes before the skill is set; otherwise it would be left in the field as the
        // start of the note.
        view->setText(QString());
        view->setSkill(threeSkills()[0]);
        // One unit over the limit of 1000, which is what brings the warning up.
        view->setText(QString(1001, QLatin1Char('a')));
        QLabel *warning = nullptr;
        // The label is found by its text, so rewording the message means changing it here as well.
        for (QLabel *label : window.findChildren<QLabel *>())
            if (label->text() == QStringLiteral("Keep the skill’s note within 1,000 characters."))
                warning = label;
        QVERIFY(warning);
        QTRY_VERIFY(warning->isVisible());
        QCOMPARE(warning->geometry().y() + warning->geometry().height(), shape.y() - 8);
        QCOMPARE(warning->geometry().center().x(), shape.center().x());
    }

    // A list closed before its fade-in drew a frame leaves at once: at no opacity it would
    // still stand over the page and take the clicks meant for what is under it.
    void aListClosedBeforeItFadedInLeaves()
    {
        AskComposer view(QStringLiteral("Ask"), AskComposer::Options{});
        view.setSkills(threeSkills());
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.field()->setFocused(true);
        QTRY_VERIFY(view.field()->editor()->hasFocus());
        view.setText(QStringLiteral("/"));
        // From setting the text to reading the fade's value no events are run, so the list is
        // already visible while its opacity is still 0. A wait between these lines would let the
        // fade advance and lose the case under test.
        QVERIFY(view.overlay()->isVisible());
        QCOMPARE(view.overlayFade()->value(), 0.0);
        // A named object, so it lasts to the end of the test and covers both the erasing and the
        // wait for the overlay to go; a temporary would be gone after its own line.
        const sentinel::Allowance allow("erasing the \"/\" closes the menu it opened");
        view.setText(QString());
        QTRY_VERIFY(!view.overlay()->isVisible());
    }

    void motion_data() { motion_check::addRows(listMotion()); }
    void motion()
    {
        // The index refers to the same static table from which motion_data made its rows, so the
        // two must keep using listMotion.
        QFETCH(int, row);
        // The check returns its finding as text, and that text becomes the failure message; an
        // empty one is a pass.
        const QString fault = motion_check::check(listMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The lists fade in over 80 ms and fade out before they leave.
    void theListsFadeInAndOut()
    {
        AskComposer view(QStringLiteral("Ask"), AskComposer::Options{});
        view.setSkills(threeSkills());
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setText(QStringLiteral("/"));
        view.field()->setFocused(true);
        QVERIFY(view.model().showsSlashMenu());
        QVERIFY(view.overlay()->isVisible());
        QVERIFY(view.overlayFade()->isRunning());
        // The duration is in seconds, so 0.08 is 80 ms.
        QCOMPARE(view.overlayFade()->runningAnimation()->duration, 0.08);
        // Fetched once and read again after the overlay has gone, so the overlay must keep this
        // same effect object through both fades; replacing it would leave the pointer dangling.
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view.overlay()->graphicsEffect());
        QVERIFY(effect);
        // Waits for full opacity, so that what follows is a complete fade out from 1.0, unlike a
        // list closed before it had drawn.
        QTRY_COMPARE(effect->opacity(), 1.0);
        // The "/" erased closes its menu, which fades out and leaves from under a resting pointer.
        const sentinel::Allowance allow("erasing the \"/\" closes the menu it opened");
        view.setText(QString());
        QVERIFY(view.overlay()->isVisible()); // still fading out
        QVERIFY(view.overlayFade()->isRunning());
        // Hiding comes after the fade has finished, as the opacity of 0.0 checked next confirms; a
        // list cut off midway would leave a value above it.
        QTRY_VERIFY(!view.overlay()->isVisible());
        QCOMPARE(effect->opacity(), 0.0);
    }
};

// Supplies main with the application object that widgets need. The include after it is required
// because the Q_OBJECT class is defined in a source file: it brings in the meta-object code
// through which Qt Test finds the slots and pairs each one with its _data function.
QTEST_MAIN(TestAskComposer)
#include "tst_AskComposer.moc"
