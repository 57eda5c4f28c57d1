/*
 * Tests the bar that takes a question about the meetings: when it sends, what it shows closed,
 * open or typed in, where it lets the pointer through, and how its changes move. Before each test
 * init() rebuilds the stores, and a test builds a bar over them, acts on it through setters,
 * clicks or key events, and reads the result from the bar, the navigator or the session's turns.
 * Timed tests drive a ManualClock or set the looks to their end values, so they need not wait for
 * real time. The motion table stands apart from the fixture: each of its rows builds a BarScene of
 * its own.
 */
#include "ui/meetings/questions/AskAnythingBar.h"

#include "QuestionsTestSession.h"
#include "motion/MotionCheck.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHFocusExpansion.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/questions/AskComposer.h"
#include "ui/meetings/questions/MeetingAskSkillsMenu.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;
using namespace std::chrono_literals;

namespace {

// Fills in the command and the name and leaves the other fields at their defaults, which is enough
// for promptSkills, whose results are compared by command.
MeetingAskSkill skill(const QString &command, const QString &name)
{
    MeetingAskSkill s;
    s.command = command;
    s.name = name;
    return s;
}

// A bar over the stores it stands on, on a manual clock, shown in a window; the change is the row's.
struct BarScene {
    // Members are built from the top down and destroyed from the bottom up, so the folder is there
    // before the files named in it and goes after the objects that use them.
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("s.conf")), QStringLiteral("Test")};
    MeetingPreferences preferences{defaults};
    MeetingsNavigator navigator;
    MeetingSkillCatalog skills{dir.filePath(QStringLiteral("MeetingSkills.json")), MeetingAskSkill::builtIns};
    QuestionsSession questions;
    ManualClock clock;
};

// Builds the bar in the state the change starts from and stores the change for later, so nothing
// has moved yet when the scene is returned. AI notes are turned on before the bar is built,
// because with questions off the bar shows neither the card nor the chips.
motion_check::Scene barScene(bool expanded, const std::function<void(AskAnythingBar &)> &change)
{
    auto b = std::make_shared<BarScene>();
    b->preferences.setNotesWithAI(true);
    auto *bar = new AskAnythingBar(b->navigator, b->preferences, *b->questions.session, b->skills, false, nullptr, b->clock);
    motion_check::Scene scene;
    // The bar works on references to these stores and this clock, so the scene shares ownership of
    // them; without this they would end with this function while the window still shows the bar.
    scene.keep = b;
    scene.root = motion_check::window(bar, {700, 240});
    // The page holds the bar to its bottom edge, so the bar grows upward as it opens.
    if (auto *layout = scene.root ? qobject_cast<QBoxLayout *>(scene.root->layout()) : nullptr) {
        // takeAt hands the layout item to the caller, so it has to be deleted here. The item after
        // the bar goes and a stretch comes in before it, which leaves the free height above the
        // bar instead of below.
        delete layout->takeAt(1);
        layout->insertStretch(0, 1);
    }
    // Shown, a bar that nothing holds open folds at once: open it from here (the check settles it).
    bar->setExpanded(expanded);
    // The bar is the widget the check watches, and it belongs to the window, so a plain pointer is
    // enough here and in the change below.
    scene.moves = bar;
    // The change is captured by copy, since the function passed in is often a temporary that is
    // gone by the time the scene runs it.
    scene.change = [bar, change] { change(*bar); };
    return scene;
}

// The chip slot's place in the open bar, where the row leaves at once, told in the closed bar's
// coordinates: the bar, held to its bottom edge, shrinks from its top.
QRect chipSlotArea()
{
    // This scene is built just to be measured, so its change does nothing; the window and its
    // stores go when the function returns.
    const motion_check::Scene scene = barScene(true, [](AskAnythingBar &) {});
    auto *bar = scene.root ? scene.root->findChild<AskAnythingBar *>() : nullptr;
    if (!bar)
        return QRect();
    // Puts the slot at its full height without running its animation. The layout is then activated
    // by hand, because the positions read below would otherwise still be those from before the
    // change.
    bar->chipSlotLook()->setValue(1);
    bar->layout()->activate();
    QWidget *slot = bar->chipRow()->parentWidget();
    // The closed bar is shorter by the slot's height and keeps its bottom edge, so a place at y in
    // the open bar is at y minus that height in the closed one. With a slot 40 high, y = 24
    // becomes y = -16.
    return QRect(slot->mapTo(bar, QPoint()), slot->size()).translated(0, -slot->height());
}

// The field in the open bar, where the typed text replaces the placeholder at once, told in
// both the open and the closed bar's coordinates.
QRect typedFieldArea()
{
    // Measured in the same way as the chip slot: an open bar, the slot at full height, and the
    // layout brought up to date before positions are read.
    const motion_check::Scene scene = barScene(true, [](AskAnythingBar &) {});
    auto *bar = scene.root ? scene.root->findChild<AskAnythingBar *>() : nullptr;
    if (!bar)
        return QRect();
    bar->chipSlotLook()->setValue(1);
    bar->layout()->activate();
    const QRect field(bar->field()->mapTo(bar, QPoint()), bar->field()->size());
    const int slot = bar->chipRow()->parentWidget()->height();
    // Joins the field's place in the open bar with the same place moved up by the slot's height.
    // With a slot 40 high, a field from y = 80 to 130 gives an area from y = 40 to 130, which
    // covers it in both frames.
    return field.united(field.translated(0, -slot));
}

// The table is built at the first call and then shared, so motion_data() and motion() see the same
// rows in the same order, and a row number from the one fits the other.
const QList<motion_check::Row> &barMotion()
{
    using motion_check::Row;
    // These two are captured by copy in the rows, so the static table does not depend on locals of
    // the call that first built it.
    const auto open = [](AskAnythingBar &bar) { bar.setExpanded(true); };
    const auto close = [](AskAnythingBar &bar) { bar.setExpanded(false); };
    const QHAnimation raised = QHAnimation::timingCurve(QHMotion::ease, 0.2);
    const QHAnimation chips = QHAnimation::timingCurve(QHMotion::easeOut, 0.2);
    // The scene of a row is a function, not a ready scene, so a window is made when that row runs.
    // The two opening rows make the same change but name different curves, since the card and the
    // chip row each move on their own. The areas at the end of a row mark places where content
    // changes at once instead of following the curve.
    static const QList<Row> table{
        {"ask anything bar", "it opens", raised, "the raised card over the fade", QHReducedMotion::Fade,
         [open] { return barScene(false, open); }},
        {"ask anything bar", "it opens", chips, "the chip row, fading in from 8 points lower", QHReducedMotion::Fade,
         [open] { return barScene(false, open); }},
        {"ask anything bar", "it closes", raised, "the card giving way to the fade; the chip row leaves at once",
         QHReducedMotion::Fade, [close] { return barScene(true, close); }, std::nullopt, {chipSlotArea()}},
        // The card stays raised; the room the chip row leaves closes on the chip row's own curve.
        {"ask anything bar", "a first character is typed", chips, "the card closing over the chip row's room, which leaves at once",
         QHReducedMotion::Fade, [] { return barScene(true, [](AskAnythingBar &bar) { bar.setText(QStringLiteral("a")); }); },
         std::nullopt, {chipSlotArea(), typedFieldArea()}},
    };
    return table;
}

} // namespace

// The fixture owns the stores and the bars borrow them by reference. A bar made in a test is a
// local or a child of a local page, so it is gone before init() replaces the stores for the next
// test.
class tst_AskAnythingBar : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The order of these members matters at the end of the run too: they are destroyed in reverse,
    // so the preferences go before the settings they stand on, and both go before the folder.
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<MeetingPreferences> m_preferences;
    std::unique_ptr<MeetingsNavigator> m_navigator;
    std::unique_ptr<MeetingSkillCatalog> m_skills;
    std::unique_ptr<QuestionsSession> m_questions;
    // One asker serves all the tests. It ends an answer at once, so a sent question leaves its
    // turn in the session and a test can look at it without waiting for a stream.
    SilentAsker m_asker;

    // Returns a bar without a parent that has not been shown, which is enough for tests of text,
    // sending and colours. Tests that need geometry, focus or a clock of their own build the bar
    // inside a page instead.
    std::unique_ptr<AskAnythingBar> make(bool withSession = true)
    {
        return std::make_unique<AskAnythingBar>(*m_navigator, *m_preferences,
                                                withSession ? AskAnythingBar::Session(*m_questions->session) : std::nullopt,
                                                *m_skills);
    }
    // A question that is sent also moves the navigator to the questions page, so this tells a sent
    // question from a refused one without looking into the session.
    bool onQuestionsPage() const { return m_navigator->current() == MeetingsNavigator::Route::ask(); }
    MeetingAskSession &session() const { return *m_questions->session; }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a row starts
    // with default settings, an empty session and a navigator that is not on the questions page.
    void init()
    {
        // The last test's settings go before their folder: saving on the way out would make it again.
        m_preferences.reset();
        // The preferences were built over these settings by reference, so they had to be released
        // first.
        m_defaults.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("s.conf")), QStringLiteral("Test"));
        m_preferences = std::make_unique<MeetingPreferences>(*m_defaults);
        // Questions are on unless a test says otherwise; the tests of the off state turn this back
        // off themselves.
        m_preferences->setNotesWithAI(true);
        m_navigator = std::make_unique<MeetingsNavigator>();
        m_skills = std::make_unique<MeetingSkillCatalog>(m_dir->filePath(QStringLiteral("MeetingSkills.json")), MeetingAskSkill::builtIns);
        m_questions = std::make_unique<QuestionsSession>();
        // The session asks for its client through a function that reads this pointer at the time
        // of the call. That is why it can be set after the session is built, and why a test can
        // still set it to null later.
        m_questions->asker = &m_asker;
    }

    // Each row gives the three conditions for sending, the draft, and what must be left after the
    // attempt. The last three rows each break one condition and keep the same draft, so that
    // condition alone accounts for the refusal.
    void submitConditions_data()
    {
        QTest::addColumn<bool>("questionsOn");
        QTest::addColumn<bool>("withSession");
        QTest::addColumn<bool>("accepts");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withSkill");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("draftAfter");
        // The draft "  what now?\n" reaches the session as "what now?", and the field is emptied.
        QTest::newRow("a question is trimmed and sent") << true << true << true << QStringLiteral("  what now?\n") << false << true
                                                        << QString();
        QTest::newRow("blanks alone are not sent") << true << true << true << QStringLiteral(" \n ") << false << false
                                                   << QStringLiteral(" \n ");
        // A command typed out in full is still just text until it is picked as a skill, so it is
        // held back and stays in the field.
        QTest::newRow("a bare skill command is not sent") << true << true << true << QStringLiteral("/recap-week") << false << false
                                                          << QStringLiteral("/recap-week");
        // The skill itself says what to ask, so an empty draft is sent here, while blanks without
        // a skill are not.
        QTest::newRow("a skill needs no text") << true << true << true << QString() << true << true << QString();
        QTest::newRow("refused: the draft stays") << true << true << false << QStringLiteral("why?") << false << false
                                                  << QStringLiteral("why?");
        QTest::newRow("questions off") << false << true << true << QStringLiteral("why?") << false << false << QStringLiteral("why?");
        QTest::newRow("no session") << true << false << true << QStringLiteral("why?") << false << false << QStringLiteral("why?");
    }
    // Checks both sides of one attempt: what the bar keeps, and what the session and the navigator
    // received.
    void submitConditions()
    {
        QFETCH(bool, questionsOn);
        QFETCH(bool, withSession);
        QFETCH(bool, accepts);
        QFETCH(QString, text);
        QFETCH(bool, withSkill);
        QFETCH(bool, sent);
        QFETCH(QString, draftAfter);
        // Set before the bar is made, so the bar starts in the row's state instead of changing to
        // it.
        m_preferences->setNotesWithAI(questionsOn);
        // A session without a question client refuses every question.
        if (!accepts)
            m_questions->asker = nullptr;
        auto bar = make(withSession);
        bar->setText(text);
        if (withSkill)
            bar->setSkill(MeetingAskSkill::libraryBuiltIns().front());
        // The bar's own text and skill are handed back to it, so the result also shows whether the
        // draft is cleared after sending or kept after a refusal.
        QCOMPARE(bar->ask(bar->text(), bar->skill()), sent);
        QCOMPARE(bar->text(), draftAfter);
        QCOMPARE(onQuestionsPage(), sent);
        // The skill follows the same rule as the draft: sending uses it up, a refusal leaves it in
        // place.
        QCOMPARE(bar->skill().has_value(), withSkill && !sent);
        // This is the fixture's session, which exists even when the bar was made without one; in
        // that row it must stay without turns.
        QCOMPARE(session().turns().size(), size_t(sent ? 1 : 0));
        if (sent && !withSkill)
            QCOMPARE(session().turns().front().question, text.trimmed());
        if (sent && withSkill)
            QCOMPARE(session().turns().front().skillName, std::optional(MeetingAskSkill::libraryBuiltIns().front().name));
    }

    void chipSendsAtOnceWithItsSkill()
    {
        auto bar = make();
        QCOMPARE(bar->chips().size(), size_t(3));
        // The click goes straight to sending: no text was typed and the bar was never opened or
        // shown, yet the turn is there as soon as the click returns.
        bar->chips().front()->click();
        QCOMPARE(session().turns().size(), size_t(1));
        QCOMPARE(session().turns().front().skillName, std::optional(QStringLiteral("List tasks from the last seven days")));
        QVERIFY(onQuestionsPage());
    }

    // The labels are in the foreground, not the pills' grey; only "Past chats ↗"'s arrow keeps it.
    void pillLabelsAreInTheForeground()
    {
        auto bar = make();
        const QColor foreground = QHColor::foreground.resolve(QHAppearance::light);
        const QColor grey = QHColor::askPill.resolve(QHAppearance::light);
        // Both forms of the past chats pill are checked, the one beside the chips and the one
        // inside the closed bar, since they are separate widgets that could drift apart. The first
        // chip stands for the prompt chips.
        for (QHChip *pill : {bar->chips().front(), bar->pastChatsPill(), bar->pastChatsInside(), bar->skillsPill()})
            QCOMPARE(pill->currentLabelColor(), foreground);
        QCOMPARE(bar->pastChatsPill()->currentIconColor(), grey);
        QCOMPARE(bar->pastChatsInside()->currentIconColor(), grey);
        QCOMPARE(bar->skillsPill()->currentIconColor(), foreground);
    }

    // "Past chats ↗" and "Skills": the 14-point icon stands 4 points from its label, so each
    // pill is its plain label's pill and 18 points more, and "Skills" is drawn 18 points in.
    void pillIconsStandFourPointsFromTheirLabels()
    {
        auto bar = make();
        // Makes a pill with the same text, height, text style and label colour but no icon, so a
        // difference in width between the two can come only from the icon and its gap.
        const auto plainOf = [](QHChip *pill) {
            auto plain = std::make_unique<QHChip>(QHChip::Look::askPill, pill->text());
            plain->setChipHeight(pill->sizeHint().height());
            plain->setTextStyle(QHTextStyle::chip);
            plain->setLabelColor(&QHColor::foreground);
            return plain;
        };
        for (QHChip *pill : {bar->pastChatsPill(), bar->pastChatsInside(), bar->skillsPill()}) {
            const auto plain = plainOf(pill);
            // The icon's 14 points and the gap's 4 make the 18; a plain pill 60 wide must have a
            // partner 78 wide.
            QVERIFY2(pill->sizeHint().width() == plain->sizeHint().width() + 14 + 4,
                     qPrintable(QStringLiteral("%1: %2 against %3").arg(pill->text()).arg(pill->sizeHint().width()).arg(plain->sizeHint().width())));
        }
        // Where the label's first ink falls, right of the icon's box, in the pill's middle band.
        const auto firstInk = [](QHChip &chip, int from) {
            // Looks for the label in a picture of the pill and returns its distance from the
            // pill's left edge in points, or -1 when nothing is found. The pill is first given its
            // own preferred size, because no layout has sized it here.
            chip.resize(chip.sizeHint());
            const QImage image = chip.grab().toImage();
            const double dpr = image.devicePixelRatio();
            // The picture is in device pixels, so places in points are multiplied by the ratio.
            // The ground colour is taken 3 points from the right edge at half height, past the end
            // of the label.
            const QRgb ground = image.pixel(int((chip.width() - 3) * dpr), image.height() / 2);
            // Columns are searched from left to right, so the first hit is the label's left edge.
            // The top and bottom 6 points are left out to keep the pill's edge from counting, and
            // a grey difference of 60 or less is passed over as too faint.
            for (int x = int(from * dpr); x < image.width(); ++x)
                for (int y = int(6 * dpr); y < image.height() - int(6 * dpr); ++y)
                    if (std::abs(qGray(image.pixel(x, y)) - qGray(ground)) > 60)
                        return x / dpr;
            return -1.0;
        };
        QHChip *skills = bar->skillsPill();
        const auto plain = plainOf(skills);
        // The search starts behind the 12 points of padding and the 14 of the icon, at 26, or the
        // icon's own ink would be taken for the label. The plain pill has no icon and is searched
        // from 12.
        const double with = firstInk(*skills, 12 + 14);
        const double without = firstInk(*plain, 12);
        // A label found at 12.5 without the icon must be found at 30.5 with it; half a point
        // either way is allowed for rounding to pixels. The two checks against 0 catch the -1 of a
        // search that found nothing.
        QVERIFY2(with > 0 && without > 0 && std::abs(with - without - 18) <= 0.5,
                 qPrintable(QStringLiteral("label at %1 with the icon, %2 without").arg(with).arg(without)));
    }

    // The bar floats over the page's list: the fade at its top and the card behind the field let
    // the pointer through to the rows beneath; the plain area below takes it.
    void theFadeLetsThePointerThrough_data()
    {
        // Each row names a place by a word, since the points themselves depend on the bar's size
        // and can be worked out only after it is laid out.
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("reachesTheRow");
        QTest::newRow("the fade's clear top") << false << QStringLiteral("top") << true;
        QTest::newRow("the fade's opaque end") << false << QStringLiteral("fade end") << true;
        QTest::newRow("the plain area beside the field") << false << QStringLiteral("plain") << false;
        QTest::newRow("the field") << false << QStringLiteral("field") << false;
        QTest::newRow("the raised card above the chips") << true << QStringLiteral("card") << true;
        QTest::newRow("the chips") << true << QStringLiteral("chips") << false;
    }
    // A plain widget fills the page beneath the bar in place of the list's rows, and each row of
    // data asks which of the two a point belongs to.
    void theFadeLetsThePointerThrough()
    {
        QFETCH(bool, expanded);
        QFETCH(QString, where);
        QFETCH(bool, reachesTheRow);
        QWidget page;
        page.resize(700, 400);
        auto *row = new QWidget(&page);
        // The row is made before the bar, so the bar is stacked above it and the row is found only
        // where the bar lets a point through.
        row->setGeometry(page.rect());
        auto *bar = new AskAnythingBar(*m_navigator, *m_preferences, AskAnythingBar::Session(*m_questions->session), *m_skills,
                                       false, &page);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        if (expanded) {
            bar->setExpanded(true);
            // The three looks are set to their end so the open bar is measured at full size and
            // not partway through its animation.
            bar->raisedLook()->setValue(1);
            bar->chipSlotLook()->setValue(1);
            bar->chipRowLook()->setValue(1);
        }
        // The layout is activated before the size hint is read, because the hint has to include
        // the chip slot's new height; an old hint would place the bar too low and too short.
        bar->layout()->activate();
        bar->setGeometry(0, page.height() - bar->sizeHint().height(), page.width(), bar->sizeHint().height());
        QApplication::processEvents();
        const QRect field(bar->composer()->mapTo(bar, QPoint()), bar->composer()->size());
        const QRect chips(bar->chipRow()->mapTo(bar, QPoint()), bar->chipRow()->size());
        // The points are in the bar's coordinates. Those at x = 4 lie left of the field's shape,
        // which starts 24 in, so they test the fade and the plain area without touching the field.
        const QMap<QString, QPoint> points{{QStringLiteral("top"), {4, 2}},
                                           {QStringLiteral("fade end"), {4, 30}},
                                           {QStringLiteral("plain"), {4, bar->height() - 4}},
                                           {QStringLiteral("field"), field.center()},
                                           {QStringLiteral("card"), {bar->width() / 2, 16}},
                                           {QStringLiteral("chips"), chips.center()}};
        // childAt passes over widgets that are transparent to the mouse and honours masks, so it
        // finds the widget a real click would land on.
        QWidget *hit = page.childAt(bar->mapTo(&page, points.value(where)));
        QVERIFY(hit);
        QCOMPARE(hit == row, reachesTheRow);
        // The bar counts as taking the pointer whether the point hits the bar itself or a widget
        // somewhere inside it.
        if (!reachesTheRow)
            QVERIFY(hit == bar || bar->isAncestorOf(hit));
    }

    // The bar's room is measured from the field's own rounded shape, not from the halo room the
    // field keeps around it: 24 points to the bar's edges, 16 between the chip row and the field,
    // the chips 8 in from the field's sides; the card and the resting shape follow that stack.
    void theStackIsMeasuredFromTheFieldsShape_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::newRow("collapsed") << false;
        QTest::newRow("expanded") << true;
    }
    // Works out the field's visible shape from the composer's geometry, checks the margins around
    // it, and then compares the bar's own stack rectangle with the one built up here.
    void theStackIsMeasuredFromTheFieldsShape()
    {
        QFETCH(bool, expanded);
        QWidget page;
        page.resize(700, 400);
        auto *bar = new AskAnythingBar(*m_navigator, *m_preferences, AskAnythingBar::Session(*m_questions->session), *m_skills,
                                       false, &page);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        if (expanded) {
            bar->setExpanded(true);
            bar->raisedLook()->setValue(1);
            bar->chipSlotLook()->setValue(1);
            bar->chipRowLook()->setValue(1);
        }
        bar->layout()->activate();
        bar->setGeometry(0, page.height() - bar->sizeHint().height(), page.width(), bar->sizeHint().height());
        QApplication::processEvents();
        // The composer's widget is larger than the visible shape by this much on every side, so
        // the shape is the widget's rectangle drawn in by it. With a halo of 10, a composer at x =
        // 14 gives a shape that starts at 24.
        const double halo = AskInputField::haloRoom;
        // The rectangles are turned into QRectF because its right and bottom are the true far
        // edges, while those of QRect lie one less; the distances below would be off by one with
        // QRect.
        const QRectF shape = QRectF(QRect(bar->composer()->mapTo(bar, QPoint()), bar->composer()->size()))
                                 .adjusted(halo, halo, -halo, -halo);
        QCOMPARE(shape.left(), 24.0);
        QCOMPARE(bar->width() - shape.right(), 24.0);
        QCOMPARE(bar->height() - shape.bottom(), 24.0);
        QRectF stack = shape;
        if (expanded) {
            const QRectF chips(QRect(bar->chipRow()->mapTo(bar, QPoint()), bar->chipRow()->size()));
            QCOMPARE(chips.top(), 24.0);
            QCOMPARE(shape.top() - chips.bottom(), 16.0);
            auto *scroll = bar->chipRow()->findChild<QScrollArea *>();
            QVERIFY(scroll);
            // The chips start where the scroll area starts, and "Skills" stands outside it at the
            // far end, so the two ends of the row are measured from different widgets.
            QCOMPARE(double(scroll->mapTo(bar, QPoint()).x()), shape.left() + 8);
            const QPoint pillEnd = bar->skillsPill()->mapTo(bar, QPoint(bar->skillsPill()->width(), 0));
            QCOMPARE(double(pillEnd.x()), shape.right() - 8);
            // Open, the stack reaches from the top of the chips to the bottom of the field;
            // closed, it is the field's shape alone.
            stack.setTop(chips.top());
        } else {
            QCOMPARE(shape.top(), 24.0);
        }
        QCOMPARE(bar->stackRect(), stack);
    }

    // Letting the pointer through keeps the fade drawn over the rows.
    void theFadeIsDrawnWhereThePointerPasses()
    {
        QWidget page;
        page.resize(700, 400);
        auto *row = new QWidget(&page);
        row->setGeometry(page.rect());
        // A plain child widget paints no background by itself, so without this the red below would
        // not show and the fade would have nothing to cover.
        row->setAutoFillBackground(true);
        QPalette red = row->palette();
        red.setColor(QPalette::Window, Qt::red);
        row->setPalette(red);
        auto *bar = new AskAnythingBar(*m_navigator, *m_preferences, AskAnythingBar::Session(*m_questions->session), *m_skills,
                                       false, &page);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        bar->layout()->activate();
        bar->setGeometry(0, page.height() - bar->sizeHint().height(), page.width(), bar->sizeHint().height());
        QApplication::processEvents();
        const QImage picture = page.grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        // Reads the page's picture 4 points from the left at a height given in the bar's
        // coordinates. With the bar at y = 300 and a pixel ratio of 2, at(1) reads the pixel (8,
        // 602).
        const auto at = [&](int y) { return picture.pixelColor(QPointF(QPointF(4, bar->y() + y) * ratio).toPoint()); };
        // The appearance is taken from the bar, so the expected colour is right on a light and on
        // a dark desktop.
        const QColor background = QHColor::background.resolve(QHDrawContext::of(bar).appearance);
        const auto near = [](const QColor &a, const QColor &b) {
            // The fade has already begun one point down and is compared there with pure red, so
            // each channel may differ by up to 23.
            return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
        };
        // The three samples follow the fade down: the row still shows at the top, is covered by y
        // = 31, and stays covered at the bar's bottom.
        QVERIFY2(near(at(1), Qt::red), qPrintable(at(1).name()));
        QVERIFY2(near(at(31), background), qPrintable(at(31).name()));
        QVERIFY2(near(at(bar->height() - 4), background), qPrintable(at(bar->height() - 4).name()));
    }

    void pastChatsOpensTheQuestionsPageWithoutASession()
    {
        // Opening the past chats is plain navigation, so it must work in a bar that has no session
        // and could not send a question.
        auto bar = make(false);
        bar->pastChatsInside()->click();
        QVERIFY(onQuestionsPage());
    }

    void promptSkillsKeepTheirOrder()
    {
        // The list is deliberately out of order and holds "decisions", which is not one of the
        // prompts. From recap-week, decisions, week-tasks the result must be week-tasks,
        // recap-week.
        const std::vector<MeetingAskSkill> builtIns{skill(QStringLiteral("recap-week"), QStringLiteral("Recap")),
                                                    skill(QStringLiteral("decisions"), QStringLiteral("Decisions")),
                                                    skill(QStringLiteral("week-tasks"), QStringLiteral("Tasks"))};
        QStringList commands;
        for (const MeetingAskSkill &s : AskAnythingBar::promptSkills(builtIns))
            commands << s.command;
        // "coach-me" is missing: left out, the others in the fixed order.
        QCOMPARE(commands, (QStringList{QStringLiteral("week-tasks"), QStringLiteral("recap-week")}));
        QStringList names;
        // With the full set of library skills, all three prompts appear, in the order the chips
        // show them.
        for (const MeetingAskSkill &s : AskAnythingBar::promptSkills(MeetingAskSkill::libraryBuiltIns()))
            names << s.name;
        QCOMPARE(names, (QStringList{QStringLiteral("List tasks from the last seven days"), QStringLiteral("Coach me"),
                                     QStringLiteral("Recap my week")}));
    }

    // The bar is the question composer: "Skills" opens its picker and the bar stays open for it;
    // typing "/" opens the menu of the library's skills, the user's own among them, and picking
    // one puts it before the text; Escape in the picker gives the field the keyboard again.
    void skillsComeFromTheComposer()
    {
        MeetingSkillDraft draft = MeetingSkillDraft::forNew(MeetingSkillScope::Library);
        draft.name = QStringLiteral("Board summary");
        draft.command = QStringLiteral("board-summary");
        draft.instructions = QStringLiteral("Summarise for the board.");
        bool saved = false;
        // waitFor runs an event loop until the save has finished. The lambda lives to the end of
        // this statement, so its captures stay valid while the coroutine is suspended.
        QCoro::waitFor([&]() -> QCoro::Task<void> { saved = bool(co_await m_skills->save(draft)); }());
        QVERIFY(saved);
        QWidget page;
        page.resize(800, 600);
        env::set(&page, qhStaticRendering, true);
        new QHOverlayHost(&page);
        auto *bar = new AskAnythingBar(*m_navigator, *m_preferences, *m_questions->session, *m_skills, false, &page);
        bar->setGeometry(0, 400, 800, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The focus a closing picker hands back lands only in an active window, which on a
        // desktop without a window manager nothing makes active by itself.
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        bar->setExpanded(true);
        QVERIFY(bar->chipRow()->isVisible());

        // Opening the picker takes the chip row off screen, including the pill that was just
        // clicked; the bar itself must not fold with it.
        bar->skillsPill()->click();
        QVERIFY(bar->composer()->isPickerOpen());
        QVERIFY(bar->composer()->overlay()->isVisible());
        QVERIFY(bar->isPickerOpen());
        QVERIFY(!bar->chipRow()->isVisible());
        // A pointer that enters and leaves would normally let the bar fold. With the picker open
        // it must stay open, or the picker would lose the bar it belongs to.
        bar->expansion()->setPointerInside(true);
        bar->expansion()->setPointerInside(false);
        QVERIFY(bar->isExpanded());
        // The key goes to the picker's search field, which is where typing lands while the picker
        // is open.
        QTest::keyClick(bar->composer()->searchField(), Qt::Key_Escape);
        QVERIFY(!bar->isPickerOpen());
        // The focus may come back only after further events have run, so this check is repeated
        // for a while instead of made once.
        QTRY_VERIFY(bar->field()->isFocused());

        // The text after the slash narrows the menu, and "/board" leaves just the skill saved
        // above. This also shows that the user's own skills reach the menu through the catalog.
        QTest::keyClicks(bar->field()->editor(), QStringLiteral("/board"));
        QVERIFY(bar->composer()->model().showsSlashMenu());
        QVERIFY(bar->composer()->overlay()->isVisible());
        const std::vector<MeetingAskSkill> offered = bar->composer()->model().menuSkills();
        QCOMPARE(offered.size(), size_t(1));
        QCOMPARE(offered.front().name, QStringLiteral("Board summary"));
        QVERIFY(bar->skillsShown());
        QVERIFY(!bar->look().raised); // the card lowers while the list is on screen
        // Return means two things here. With the menu open it picks the offered skill and removes
        // the typed "/board" from the field; the next Return, with the menu gone, sends the
        // question.
        QTest::keyClick(bar->field()->editor(), Qt::Key_Return);
        QTRY_COMPARE(bar->skill().value_or(MeetingAskSkill{}).name, QStringLiteral("Board summary"));
        QCOMPARE(bar->text(), QString());
        QTest::keyClick(bar->field()->editor(), Qt::Key_Return);
        QCOMPARE(session().turns().size(), size_t(1));
        QCOMPARE(session().turns().front().skillName, std::optional(QStringLiteral("Board summary")));
        QVERIFY(onQuestionsPage());
    }

    // "Browse all Skills" opens the skill gallery in the window's dialog layer.
    void theGalleryOpensInTheWindow()
    {
        QWidget page;
        page.resize(800, 600);
        auto *overlays = new QHOverlayHost(&page);
        auto *bar = new AskAnythingBar(*m_navigator, *m_preferences, *m_questions->session, *m_skills, false, &page);
        page.show();
        // The callback is checked before it is called, so a bar that left it unset fails here with
        // a clear message.
        QVERIFY(bar->composer()->onOpenGallery);
        bar->composer()->onOpenGallery(false);
        QVERIFY(overlays->dialogs()->current());
    }

    // Expanding brings the chip row in from 8 points lower while it fades in, and raises the
    // card; the chips leave at once when the first character is typed.
    void chipRowRisesInAndLeavesAtOnce()
    {
        // Declared before the window, so it outlives the bar, which the window destroys and which
        // holds on to the clock.
        ManualClock clock;
        QWidget window;
        auto *bar = new AskAnythingBar(*m_navigator, *m_preferences, *m_questions->session, *m_skills, false, &window, clock);
        bar->resize(700, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar->chipRowLook()->value(), 0.0);
        // The row's resting place in its slot, below the slot's share of the field's halo room.
        const int rest = int(AskInputField::haloRoom);
        bar->setExpanded(true);
        QVERIFY(bar->chipRow()->isVisible());
        // No time has passed on the clock yet, so the row is visible but still at its starting
        // place, 8 points below where it will rest.
        QCOMPARE(bar->chipRow()->y(), rest + 8);
        QCOMPARE(bar->raisedLook()->target(), 1.0);
        // Half of the 0.2 second curve. The test asks just for a place strictly between start and
        // rest, so it does not depend on the exact shape of the curve.
        clock.advance(100ms);
        bar->chipRowLook()->tick();
        QVERIFY(bar->chipRow()->y() > rest && bar->chipRow()->y() < rest + 8);
        // This completes the 200 milliseconds, so both looks must stand exactly at their end.
        clock.advance(100ms);
        bar->chipRowLook()->tick();
        bar->raisedLook()->tick();
        QCOMPARE(bar->chipRow()->y(), rest);
        QCOMPARE(bar->raisedLook()->value(), 1.0);
        // The clock is not advanced after this, so a row that faded out instead of leaving at once
        // would still be visible and fail the next check.
        bar->setText(QStringLiteral("w"));
        QVERIFY(!bar->chipRow()->isVisible());
        QCOMPARE(bar->chipRowLook()->value(), 0.0);
    }

    // On a narrow home the chips keep their whole names and scroll in their row, with a wheel
    // turn too; the row's trailing end fades out rather than cutting the chip under it.
    void narrowBarScrollsWholeChipsUnderAFade()
    {
        ManualClock clock;
        QWidget window;
        auto *bar =
            new AskAnythingBar(*m_navigator, *m_preferences, *m_questions->session, *m_skills, false, &window, clock);
        bar->resize(380, 200);
        window.resize(380, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar->setExpanded(true);
        // 300 milliseconds is past the end of the 200 millisecond curves, so one tick takes each
        // look to its end.
        clock.advance(300ms);
        bar->chipRowLook()->tick();
        bar->raisedLook()->tick();
        bar->chipSlotLook()->tick();
        QVERIFY(bar->chipRow()->isVisible());
        std::vector<QHChip *> pills = bar->chips();
        pills.push_back(bar->pastChatsPill());
        QVERIFY(pills.size() >= 3);
        // A chip narrower than its preferred width would have its name cut, so no pill in the row
        // may be squeezed to fit.
        for (QHChip *pill : pills)
            QVERIFY2(pill->width() >= pill->sizeHint().width(),
                     qPrintable(QStringLiteral("\"%1\" is %2 wide of %3")
                                    .arg(pill->text())
                                    .arg(pill->width())
                                    .arg(pill->sizeHint().width())));
        auto *scroll = bar->chipRow()->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QScrollBar *sideways = scroll->horizontalScrollBar();
        // Guards the test itself: if all the chips fitted, there would be nothing to scroll and
        // nothing to fade, and the checks below would mean nothing.
        QVERIFY2(sideways->maximum() > 0, "the chips fit: the bar is not narrow enough to scroll");
        QCOMPARE(sideways->value(), 0);
        const QPointF at(scroll->viewport()->rect().center());
        // One notch of an ordinary vertical wheel, 120 units downward. The row has to turn it into
        // sideways movement, since it does not scroll up and down.
        QWheelEvent turn(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &turn);
        QVERIFY(sideways->value() > 0);

        // The last column of the row shows the card through the chip that goes on under it; the
        // columns just outside the fade show the chips.
        sideways->setValue(0);
        const QImage picture = bar->grab().toImage();
        const QRect row(scroll->mapTo(bar, QPoint()), scroll->size());
        // The card's own colour, taken 6 above the row, where no chip is drawn.
        const QColor card = picture.pixelColor(row.right() - 1, row.top() - 6);
        // Returns how far a column strays from the card's colour: the largest difference in a
        // single channel over the row's height. A column that shows nothing but the card gives
        // about 0.
        const auto largestDifference = [&](int x) {
            int largest = 0;
            for (int y = row.top(); y <= row.bottom(); ++y) {
                const QColor c = picture.pixelColor(x, y);
                largest = std::max({largest, std::abs(c.red() - card.red()), std::abs(c.green() - card.green()),
                                    std::abs(c.blue() - card.blue())});
            }
            return largest;
        };
        // Just outside the fade some chip's label shows (the columns there may also fall between
        // two chips, or on a chip's padding).
        int beforeTheFade = 0;
        // Takes the strongest of 25 neighbouring columns that end 33 before the row's right edge.
        // With that edge at 355 these are columns 298 to 322.
        for (int x = row.right() - 33 - 24; x <= row.right() - 33; ++x)
            beforeTheFade = std::max(beforeTheFade, largestDifference(x));
        // This has to hold before the last check means something: a last column that looks like
        // the card proves a fade only if a chip really runs up to it.
        QVERIFY2(beforeTheFade > 40, "no chip under the row's end: nothing to fade");
        QVERIFY2(largestDifference(row.right() - 1) < 16,
                 qPrintable(QString::number(largestDifference(row.right() - 1))));
    }

    // The data rows come from the motion table, and each carries its index, by which motion()
    // finds its entry again.
    void motion_data() { motion_check::addRows(barMotion()); }
    void motion()
    {
        QFETCH(int, row);
        // The check returns a description of what went wrong, and an empty text means the row
        // passed, so the text can serve as the failure message.
        const QString fault = motion_check::check(barMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Under reduce motion the changes fade quickly instead of moving for their full time.
    void reduceMotionShortensTheBarsChanges()
    {
        ManualClock clock;
        QWidget window;
        // Set on the window before the bar is made inside it, so the bar finds the setting when it
        // starts its animations.
        env::set(&window, qhReduceMotion, true);
        auto *bar = new AskAnythingBar(*m_navigator, *m_preferences, *m_questions->session, *m_skills, false, &window, clock);
        bar->setExpanded(true);
        // Read right after the change, while the animations are still running. Both looks must be
        // on the same short curve instead of their own curves of 0.2 seconds.
        QCOMPARE(bar->raisedLook()->runningAnimation(), std::optional(QHMotion::easeOut120()));
        QCOMPARE(bar->chipRowLook()->runningAnimation(), std::optional(QHMotion::easeOut120()));
    }

    // Under reduce motion the chip row fades in where it stands; with motion it rises 8 points.
    void chipRowRisesOnlyWithMotion()
    {
        // Each pass builds a new scene, so the second one does not start from a bar the first has
        // already opened.
        for (const bool reduced : {false, true}) {
            motion_check::Scene scene = barScene(false, [](AskAnythingBar &bar) { bar.setExpanded(true); });
            QVERIFY(scene.root);
            // This has to come before the change, because the row's starting place is settled when
            // the bar opens.
            env::set(scene.root.get(), qhReduceMotion, reduced);
            scene.change();
            auto *bar = scene.root->findChild<AskAnythingBar *>();
            QVERIFY(bar->chipRow()->isVisible());
            // The value is still 0, so the place read below is where the row starts and not a
            // point along the way.
            QCOMPARE(bar->chipRowLook()->value(), 0.0);
            const int rest = int(AskInputField::haloRoom); // the row's resting place in its slot
            QCOMPARE(bar->chipRow()->y(), reduced ? rest : rest + 8);
        }
    }

    // The look is worked out from plain values by a static function, so these rows need no bar,
    // window or clock.
    void look_data()
    {
        QTest::addColumn<bool>("questionsOn");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("skillsShown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pickerOpen");
        QTest::addColumn<bool>("raised");
        QTest::addColumn<bool>("chipRow");
        QTest::addColumn<bool>("pastChatsInside");
        QTest::newRow("collapsed, empty") << true << false << false << QString() << false << false << false << true;
        QTest::newRow("expanded, empty") << true << true << false << QString() << false << true << true << false;
        // The text is not trimmed here, unlike when it is sent: one blank is enough to hide the
        // chips, though it could not be sent as a question.
        QTest::newRow("one space hides the chips") << true << true << false << QStringLiteral(" ") << false << true << false << false;
        QTest::newRow("picker open hides the chips") << true << true << false << QString() << true << true << false << false;
        // Only the card gives way to the list; the chip row's own flag stays on, so the two must
        // not be treated as one state.
        QTest::newRow("skills list lowers the card") << true << true << true << QString() << false << false << true << false;
        // Questions being off wins over an open bar, and even the past chats pill goes.
        QTest::newRow("questions off: nothing") << false << true << false << QString() << false << false << false << false;
    }
    void look()
    {
        QFETCH(bool, questionsOn);
        QFETCH(bool, expanded);
        QFETCH(bool, skillsShown);
        QFETCH(QString, text);
        QFETCH(bool, pickerOpen);
        QFETCH(bool, raised);
        QFETCH(bool, chipRow);
        QFETCH(bool, pastChatsInside);
        const AskAnythingBar::Look look = AskAnythingBar::lookFor(questionsOn, expanded, skillsShown, text, false, pickerOpen);
        QCOMPARE(look.raised, raised);
        QCOMPARE(look.chipRow, chipRow);
        QCOMPARE(look.pastChatsInside, pastChatsInside);
    }

    // The same bar is used for both states, so this also proves that it follows a change of the
    // setting while it is alive.
    void questionsOffDisablesTheField()
    {
        m_preferences->setNotesWithAI(false);
        auto bar = make();
        QCOMPARE(bar->field()->placeholder(), QStringLiteral("Turn on AI notes in Settings to ask about your meetings."));
        QVERIFY(!bar->field()->isInputEnabled());
        // With questions off, a request to open the picker must be ignored, not remembered for
        // later.
        bar->setPickerOpen(true);
        QVERIFY(!bar->isPickerOpen());
        m_preferences->setNotesWithAI(true);
        QCOMPARE(bar->field()->placeholder(), QStringLiteral("Ask anything about your meetings, or type / for skills"));
        QVERIFY(bar->field()->isInputEnabled());
    }

    // All three conditions are needed: each of the last three checks turns off a different one and
    // leaves the other two on.
    void availability()
    {
        QVERIFY(AskAnythingBar::isAvailable(true, true, true));
        QVERIFY(!AskAnythingBar::isAvailable(true, true, false));
        QVERIFY(!AskAnythingBar::isAvailable(true, false, true));
        QVERIFY(!AskAnythingBar::isAvailable(false, true, true));
    }
};

// Supplies main() with a QApplication, which the widgets need. The test class is declared in a
// .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(tst_AskAnythingBar)
#include "tst_AskAnythingBar.moc"
