#include "shell/InteractiveTourController.h"
#include "core/AppDefaults.h"
#include "motion/MotionCheck.h"
#include "design/AccessibilityEvents.h"
#include "ui/onboarding/container/OnboardingComponents.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/onboarding/tour/CoachMarkHost.h"
#include "ui/onboarding/tour/CoachMark.h"
#include "ui/onboarding/tour/TourSteps.h"

#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QHash>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace qh;

Q_DECLARE_METATYPE(qh::TourPlacement)

class tst_CoachMarks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachNewNameIsToldOnce_data();
    void eachNewNameIsToldOnce();
    void motion_data();
    void motion();
    void catalogues();
    void cardOrigin_data();
    void cardOrigin();
    void scrimHole();
    void cardButtonsAndKeys();
    void cardIsAModalDialogToAssistiveTools();
    void overlayPlacesTheCardAndClosesOnTheScrim();
    void overlayFadesInAndSlidesTheHoleToTheNextTarget();
    void overlayFadesOutWhenDismissed();
    void cardShadowFollowsTheWindowsLook();
    void cardCrossFadesItsTextsAndFadesBack_data();
    void cardCrossFadesItsTextsAndFadesBack();
    void cardHeightFollowsTheStep_data();
    void cardHeightFollowsTheStep();
    void hostRunsTheAppTour();
    void aRunningTourKeepsTheWindowsMenusClosed();
    void hostEndsWhereTheUserLeftIt();
    void aReplacingTourReturnsWhereItWasRequested();
    void aClosedWindowKeepsItsTour();
    void onlyTheMeetingsTourPreparesTheMeetingsArea();
};

namespace {

// A window with a sidebar of one button per app-tour target, a page and a card that can be open.
struct TourWindow {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("d.conf")), QStringLiteral("Test")};
    InteractiveTourController tours{defaults, QStringLiteral("Test"), InteractiveTourController::LaunchMode::Standard,
                                    &TourSteps::standardSteps};
    QWidget window;
    QHash<TourTargetID, QPushButton *> rows;
    SidebarPage page = SidebarPage::Tasks;
    int modalsClosed = 0;
    int meetingsPrepared = 0;
    std::unique_ptr<CoachMarkHost> host;

    TourWindow()
    {
        window.resize(1000, 700);
        const QList<TourTargetID> ids{TourTargetID::SidebarHome, TourTargetID::SidebarMeetings, TourTargetID::SidebarTasks,
                                      TourTargetID::SidebarDictionary, TourTargetID::SidebarReplacements,
                                      TourTargetID::SidebarStyle, TourTargetID::SidebarScratchpad, TourTargetID::SidebarSettings};
        for (int i = 0; i < ids.size(); ++i) {
            auto *row = new QPushButton(toRawValue(ids.at(i)), &window);
            row->setGeometry(8, 60 + i * 40, 200, 32);
            rows.insert(ids.at(i), row);
        }
        CoachMarkHost::Window hooks;
        hooks.page = [this] { return page; };
        hooks.showPage = [this](SidebarPage p) { page = p; };
        hooks.closeModal = [this] { ++modalsClosed; };
        hooks.prepareMeetingsTour = [this] { ++meetingsPrepared; };
        hooks.target = [this](TourTargetID id) -> QWidget * { return rows.value(id); };
        host = std::make_unique<CoachMarkHost>(tours, &window, hooks);
        window.show();
    }
    CoachMarkCard *card() const { return host->overlay()->card(); }
};

// The overlay over a window of 1000 × 700 with the tour's first or second step beside a sidebar
// row, at rest; the change is the row's.
motion_check::Scene overlayScene(int step, const std::function<void(CoachMarkOverlay &)> &change, bool hidden = false)
{
    auto *overlay = new CoachMarkOverlay;
    overlay->setMinimumSize(960, 660);
    const QList<TourStep> steps = TourSteps::appTourSteps();
    overlay->setStep(steps.at(step), QRectF(8, 100, 200, 32), step + 1, 8);
    if (hidden)
        overlay->hide();
    motion_check::Scene scene;
    scene.root = motion_check::window(overlay, {1000, 700});
    // The window's picture: the overlay's own is drawn even while it is hidden.
    scene.moves = scene.root.get();
    QPointer<CoachMarkOverlay> shown = overlay;
    scene.change = [shown, change] {
        if (shown)
            change(*shown);
    };
    return scene;
}

const QList<motion_check::Row> &coachMarkMotion()
{
    using motion_check::Row;
    static const QList<Row> table{
        {"coach-mark overlay", "the tour starts", QHMotion::coachMarks(), "the scrim and the card, fading in",
         QHReducedMotion::Instant, [] { return overlayScene(0, [](CoachMarkOverlay &o) { o.show(); }, true); }},
        {"coach-mark overlay", "the tour ends", QHMotion::coachMarks(), "the scrim and the card, fading out",
         QHReducedMotion::Instant, [] { return overlayScene(0, [](CoachMarkOverlay &o) { o.dismiss(); }); }},
        {"coach-mark overlay", "the next step's target is further down", QHMotion::coachMarks(), "the hole and the card, sliding there",
         QHReducedMotion::Fade,
         [] {
             return overlayScene(0, [](CoachMarkOverlay &o) { o.setStep(TourSteps::appTourSteps().at(1), QRectF(8, 300, 200, 32), 2, 8); });
         }},
        {"coach-mark card", "the next step at the same place", QHMotion::coachMarks(), "the new texts over the old, the card's height",
         QHReducedMotion::Instant,
         [] {
             return overlayScene(1, [](CoachMarkOverlay &o) { o.setStep(TourSteps::appTourSteps().at(2), QRectF(8, 100, 200, 32), 3, 8); });
         }},
        {"coach-mark card", "the second step", QHMotion::coachMarksOut(), "Back, fading in", QHReducedMotion::Instant,
         [] {
             return overlayScene(0, [](CoachMarkOverlay &o) { o.setStep(TourSteps::appTourSteps().at(1), QRectF(8, 100, 200, 32), 2, 8); });
         }},
    };
    return table;
}

} // namespace

void tst_CoachMarks::motion_data()
{
    motion_check::addRows(coachMarkMotion());
}

void tst_CoachMarks::motion()
{
    QFETCH(int, row);
    const QString fault = motion_check::check(coachMarkMotion().at(row));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The overlay fades in; a new target moves the hole and the card there over 0.2 s, from where
// they stood, instead of jumping.
void tst_CoachMarks::overlayFadesInAndSlidesTheHoleToTheNextTarget()
{
    CoachMarkOverlay overlay;
    overlay.resize(1000, 700);
    const QList<TourStep> steps = TourSteps::appTourSteps();
    overlay.setStep(steps.at(0), QRectF(8, 100, 200, 32), 1, 8);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QTRY_COMPARE_WITH_TIMEOUT(overlay.appearance(), 1.0, 10000);
    QCOMPARE(overlay.drawnHole(), overlay.hole());
    // Its window coming back from minimised shows it as it was: no fade-in again, and the
    // keyboard stays on the card.
    overlay.card()->setFocus(Qt::OtherFocusReason);
    overlay.setWindowState(Qt::WindowMinimized);
    overlay.setWindowState(Qt::WindowNoState);
    QCOMPARE(overlay.appearance(), 1.0);
    QCOMPARE(overlay.focusWidget(), overlay.card());
    const QRectF first = overlay.hole();
    const QPoint firstCard = overlay.card()->pos();

    overlay.setStep(steps.at(1), QRectF(8, 300, 200, 32), 2, 8);
    const QRectF second = overlay.hole();
    QCOMPARE(second, QRectF(6, 298, 204, 36));
    // It starts where the first hole stood and ends on the new one, the card with it.
    QVERIFY(overlay.drawnHole().top() < second.top());
    QVERIFY(overlay.drawnHole().top() >= first.top());
    QCOMPARE(overlay.card()->pos(), firstCard);
    QTRY_COMPARE_WITH_TIMEOUT(overlay.drawnHole(), second, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(overlay.card()->pos(), overlay.cardTarget().toPoint(), 10000);
    QVERIFY(overlay.card()->pos().y() > firstCard.y());

    // Under static rendering (screenshots) the hole jumps.
    env::set<bool>(&overlay, qhStaticRendering, true);
    overlay.setStep(steps.at(2), QRectF(8, 500, 200, 32), 3, 8);
    QCOMPARE(overlay.drawnHole(), overlay.hole());
}

// The card's shadow is drawn with the dark layers in a dark window, and changes with the window.
void tst_CoachMarks::cardShadowFollowsTheWindowsLook()
{
    QWidget window;
    window.resize(1000, 700);
    AppAppearanceAnchor anchor(&window);
    anchor.setChoice(AppAppearance::dark);
    auto *overlay = new CoachMarkOverlay(&window);
    overlay->resize(1000, 700);
    overlay->setStep(TourSteps::appTourSteps().first(), QRectF(8, 100, 200, 32), 1, 8);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *shadow = overlay->findChild<QHShadowBackdrop *>();
    QVERIFY(shadow);
    QCOMPARE(shadow->appearance(), QHAppearance::dark);
    const auto reach = [&](bool dark) {
        return overlay->card()->geometry().marginsAdded(QHShadows::extent(QHShadow::coachMark, dark).toMargins());
    };
    QTRY_COMPARE(shadow->geometry(), reach(true));

    anchor.setChoice(AppAppearance::light);
    QCOMPARE(shadow->appearance(), QHAppearance::light);
    QTRY_COMPARE(shadow->geometry(), reach(false));
}

// Dismissed, the overlay fades out and lets clicks through to the window; shown again on its
// way out, it fades back in from where it stood. Reduce motion hides it at once.
void tst_CoachMarks::overlayFadesOutWhenDismissed()
{
    CoachMarkOverlay overlay;
    overlay.resize(1000, 700);
    overlay.setStep(TourSteps::appTourSteps().first(), QRectF(8, 100, 200, 32), 1, 8);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QTRY_COMPARE_WITH_TIMEOUT(overlay.appearance(), 1.0, 10000);

    overlay.dismiss();
    QVERIFY(overlay.isVisible());
    QVERIFY(overlay.isDismissing());
    QVERIFY(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    QTRY_VERIFY(overlay.appearance() < 1.0);
    overlay.present();
    QVERIFY(!overlay.isDismissing());
    QVERIFY(!overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    QTRY_COMPARE_WITH_TIMEOUT(overlay.appearance(), 1.0, 10000);
    QVERIFY(overlay.isVisible());

    overlay.dismiss();
    QTRY_VERIFY_WITH_TIMEOUT(overlay.isHidden(), 10000);
    QVERIFY(!overlay.isDismissing());
    QVERIFY(!overlay.testAttribute(Qt::WA_TransparentForMouseEvents));

    env::set<bool>(&overlay, qhReduceMotion, true);
    overlay.show();
    QCOMPARE(overlay.appearance(), 1.0);
    overlay.dismiss();
    QVERIFY(overlay.isHidden());
}

void tst_CoachMarks::cardCrossFadesItsTextsAndFadesBack_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("motion") << false;
    QTest::newRow("reduce motion") << true;
}

namespace {

// Each widget's name as a reader hears it.
QHash<QWidget *, QString> namesUnder(QWidget *root)
{
    QHash<QWidget *, QString> out;
    QList<QWidget *> all = root->findChildren<QWidget *>();
    all.prepend(root);
    for (QWidget *w : all) {
        // The announcer speaks by changing its name: that is its notice, not a rename.
        const bool speaks = w->inherits("qh::QHAnnouncer") || w->inherits("qh::QHAnnouncerEcho");
        if (QAccessibleInterface *face = speaks ? nullptr : QAccessible::queryAccessibleInterface(w))
            out.insert(w, face->text(QAccessible::Name));
    }
    return out;
}

} // namespace

// The tour's card and a step's heading are set again as they refresh: a name that did not
// change is not told, and each new one is told once (not again by the text that shows it).
void tst_CoachMarks::eachNewNameIsToldOnce_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("tour card, the same step again") << QStringLiteral("card") << 1 << 1;
    QTest::newRow("tour card, the next step") << QStringLiteral("card") << 1 << 2;
    QTest::newRow("tour card, the last step") << QStringLiteral("card") << 6 << 7;
    QTest::newRow("heading, the same again") << QStringLiteral("heading") << 0 << 0;
    QTest::newRow("heading, a new one") << QStringLiteral("heading") << 0 << 1;
}

void tst_CoachMarks::eachNewNameIsToldOnce()
{
    QFETCH(QString, site);
    QFETCH(int, from);
    QFETCH(int, to);
    const QList<TourStep> steps = TourSteps::appTourSteps();
    const int total = int(steps.size());
    const QStringList titles{QStringLiteral("Almost ready"), QStringLiteral("You're all set")};
    const QStringList subtitles{QStringLiteral("A few things are left."), QString()};
    test::AccessibilityEvents events;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *card = new CoachMarkCard(&window);
    column->addWidget(card);
    auto *heading = new OnboardingStepLayout(titles.at(0), subtitles.at(0), OnboardingStepLayout::Style::standard, &window);
    column->addWidget(heading);
    card->setStep(steps.at(from), from + 1, total);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget *root = site == u"card" ? static_cast<QWidget *>(card) : heading;
    if (site == u"heading")
        heading->setHeading(titles.at(from), subtitles.at(from));
    const QHash<QWidget *, QString> before = namesUnder(root);
    events.clear();
    if (site == u"card")
        card->setStep(steps.at(to), to + 1, total);
    else
        heading->setHeading(titles.at(to), subtitles.at(to));
    const QHash<QWidget *, QString> after = namesUnder(root);
    const QList<QObject *> told = events.objects(QAccessible::NameChanged);
    int renamed = 0;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const bool changed = before.value(it.key()) != it.value();
        renamed += changed ? 1 : 0;
        QVERIFY2(told.count(it.key()) == (changed ? 1 : 0),
                 qPrintable(QStringLiteral("%1 \"%2\" → \"%3\" told %4 times")
                                .arg(QString::fromLatin1(it.key()->metaObject()->className()), before.value(it.key()), it.value())
                                .arg(told.count(it.key()))));
    }
    QCOMPARE(renamed > 0, from != to);
}

// A new step's texts come in over the old ones, and Back fades in on step 2 and out on step 1,
// staying until it has faded; the same step again changes nothing. Under reduce motion they
// change at once.
void tst_CoachMarks::cardCrossFadesItsTextsAndFadesBack()
{
    QFETCH(bool, reduceMotion);
    const QList<TourStep> steps = TourSteps::appTourSteps();
    CoachMarkCard card;
    env::set<bool>(&card, qhReduceMotion, reduceMotion);
    card.setStep(steps.at(0), 1, 8);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QCOMPARE(card.textAppearance(), 1.0);
    QCOMPARE(card.backAppearance(), 0.0);

    card.setStep(steps.at(1), 2, 8);
    QCOMPARE(card.counterText(), QStringLiteral("2/8"));
    QCOMPARE(card.accessibleName(), steps.at(1).title);
    QVERIFY(!card.backButton()->isHidden());
    if (reduceMotion) {
        QCOMPARE(card.textAppearance(), 1.0);
        QCOMPARE(card.backAppearance(), 1.0);
        card.setStep(steps.at(0), 1, 8);
        QVERIFY(card.backButton()->isHidden());
        return;
    }
    QVERIFY(card.textAppearance() < 1.0);
    QVERIFY(card.backAppearance() < 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(card.textAppearance(), 1.0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(card.backAppearance(), 1.0, 10000);
    card.setStep(steps.at(1), 2, 8);
    QCOMPARE(card.textAppearance(), 1.0);

    card.setStep(steps.at(0), 1, 8);
    QVERIFY(card.textAppearance() < 1.0);
    QVERIFY(!card.backButton()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(card.backButton()->isHidden(), 10000);
    QCOMPARE(card.backAppearance(), 0.0);
    // Left on step 1 is still not the card's while Back fades.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &left);
    QVERIFY(!left.isAccepted());
}

void tst_CoachMarks::cardHeightFollowsTheStep_data()
{
    cardCrossFadesItsTextsAndFadesBack_data();
}

// A step with a longer message makes the card taller, over 0.2 s from the old height (at once
// under reduce motion), and the shorter step after it brings the old height back.
void tst_CoachMarks::cardHeightFollowsTheStep()
{
    QFETCH(bool, reduceMotion);
    const QList<TourStep> steps = TourSteps::appTourSteps();
    TourStep longer = steps.at(1);
    longer.message = QStringList(4, longer.message).join(QLatin1Char(' '));
    CoachMarkCard card;
    env::set<bool>(&card, qhReduceMotion, reduceMotion);
    card.setStep(steps.at(0), 1, 8);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    const int shortHeight = card.height();
    QCOMPARE(card.settledSize().height(), shortHeight);

    card.setStep(longer, 2, 8);
    const int tallHeight = card.settledSize().height();
    QVERIFY2(tallHeight > shortHeight + 40, qPrintable(QStringLiteral("%1 → %2").arg(shortHeight).arg(tallHeight)));
    QCOMPARE(card.height(), reduceMotion ? tallHeight : shortHeight);
    QTRY_COMPARE_WITH_TIMEOUT(card.height(), tallHeight, 10000);

    card.setStep(steps.at(0), 1, 8);
    QCOMPARE(card.settledSize().height(), shortHeight);
    QTRY_COMPARE_WITH_TIMEOUT(card.height(), shortHeight, 10000);
}

// Requested while a card is open on the tasks page: the card closes, Home shows with the first
// coach mark beside its row; Next and the arrow keys walk the steps and switch the pages; a
// missing target is passed over; Done ends as finished and brings back the tasks page.
void tst_CoachMarks::hostRunsTheAppTour()
{
    TourWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.tours.setPendingStart(TourKind::App);
    QTRY_VERIFY(w.tours.session().has_value());
    QVERIFY(!w.tours.pendingStart());
    QCOMPARE(w.modalsClosed, 1);
    QCOMPARE(w.page, SidebarPage::Home);
    QTRY_VERIFY(w.card()->isVisible());
    QCOMPARE(w.card()->counterText(), QStringLiteral("1/8"));
    QCOMPARE(w.card()->pos(), QPoint(208 + 16, 60 - 2));
    QCOMPARE(w.host->overlay()->hole(), QRectF(6, 58, 204, 36));

    // The kit's announcer says each step as it comes (heard over the bus in its own test).
    auto *announcer = w.card()->findChild<QHAnnouncer *>();
    const auto announced = [&] { return announcer && w.card()->isVisible() ? announcer->shownWords() : QString(); };
    const auto said = [&]() -> QString { return w.card()->step().title + QStringLiteral(". ") + w.card()->step().message; };
    QCOMPARE(announced(), said());

    QTest::mouseClick(w.card()->nextButton(), Qt::LeftButton);
    QCOMPARE(w.page, SidebarPage::Meetings);
    QTRY_COMPARE(w.card()->counterText(), QStringLiteral("2/8"));
    QCOMPARE(announced(), said());
    QTest::keyClick(w.card(), Qt::Key_Return);
    QTRY_COMPARE(w.card()->counterText(), QStringLiteral("3/8"));
    QCOMPARE(announced(), said());
    QTest::keyClick(w.card(), Qt::Key_Left);
    QTest::keyClick(w.card(), Qt::Key_Left);
    QCOMPARE(w.page, SidebarPage::Home);
    QTest::keyClick(w.card(), Qt::Key_Right);
    QTest::keyClick(w.card(), Qt::Key_Right);
    QCOMPARE(w.page, SidebarPage::Tasks);

    // The dictionary row is not on screen: its step goes after half a second.
    w.rows.value(TourTargetID::SidebarDictionary)->hide();
    QTest::keyClick(w.card(), Qt::Key_Right);
    QCOMPARE(w.tours.currentStep()->id, QStringLiteral("app-dictionary"));
    QTRY_COMPARE_WITH_TIMEOUT(w.tours.currentStep()->id, QStringLiteral("app-replacements"), 5000);
    QTRY_COMPARE(w.card()->counterText(), QStringLiteral("4/7"));
    // A target that shows up in time keeps its step.
    w.rows.value(TourTargetID::SidebarStyle)->hide();
    QTest::keyClick(w.card(), Qt::Key_Right);
    QTimer::singleShot(150, w.rows.value(TourTargetID::SidebarStyle), &QWidget::show);
    QTest::qWait(800);
    QCOMPARE(w.tours.currentStep()->id, QStringLiteral("app-style"));

    QTest::keyClick(w.card(), Qt::Key_Right);
    QTest::keyClick(w.card(), Qt::Key_Right);
    QCOMPARE(w.tours.currentStep()->id, QStringLiteral("app-settings"));
    // Settings has no page: the scratchpad stays.
    QCOMPARE(w.page, SidebarPage::Scratchpad);
    QCOMPARE(w.card()->nextButton()->text(), QStringLiteral("Done"));
    QTest::mouseClick(w.card()->nextButton(), Qt::LeftButton);
    QVERIFY(!w.tours.session());
    QCOMPARE(w.tours.lastEndReason(), InteractiveTourController::EndReason::Finished);
    QCOMPARE(w.page, SidebarPage::Tasks);
    // The scrim and the card fade out before the overlay goes.
    QVERIFY(w.host->overlay()->isDismissing());
    QTRY_VERIFY(w.host->overlay()->isHidden());
}

// While the tour runs, nothing of the window opens a context menu; once it ends, they open again.
void tst_CoachMarks::aRunningTourKeepsTheWindowsMenusClosed()
{
    TourWindow w;
    auto *overlays = new QHOverlayHost(&w.window);
    QPushButton *row = w.rows.value(TourTargetID::SidebarStyle);
    QHContextMenuRegion::attach(row, [] {
        return QList<QHMenuItem>{QHMenuItem{QHMenuItem::Action{QStringLiteral("row"), QStringLiteral("Row"), {}, {}, {}, false, true, [] {}}}};
    });
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const QPointF onRow = QRectF(row->geometry()).center();
    QVERIFY(overlays->contextMenus()->showMenuAt(onRow));
    overlays->popovers()->dismiss();

    w.tours.setPendingStart(TourKind::App);
    QTRY_VERIFY(w.card()->isVisible());
    QVERIFY(!overlays->contextMenus()->showMenuAt(onRow));

    w.host->closeTour();
    QTRY_VERIFY(!w.host->overlay()->isVisible());
    QVERIFY(overlays->contextMenus()->showMenuAt(onRow));
}

void tst_CoachMarks::hostEndsWhereTheUserLeftIt()
{
    TourWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.tours.setPendingStart(TourKind::App);
    QTRY_VERIFY(w.card()->isVisible());
    QTest::keyClick(w.card(), Qt::Key_Right);
    QTest::keyClick(w.card(), Qt::Key_Right);
    QCOMPARE(w.page, SidebarPage::Tasks);
    w.page = SidebarPage::Style;
    QTRY_COMPARE(w.host->overlay()->appearance(), 1.0);
    // A click on the scrim closes: skipped on step 3, and the page stays as it is.
    QTest::mouseClick(w.host->overlay(), Qt::LeftButton, {}, QPoint(700, 600));
    QVERIFY(!w.tours.session());
    QCOMPARE(w.tours.lastEndReason(), InteractiveTourController::EndReason::Skipped);
    QCOMPARE(w.page, SidebarPage::Style);
    QVERIFY(w.host->overlay()->isDismissing());
    // A tour requested while the last one fades out brings the overlay back.
    w.tours.setPendingStart(TourKind::App);
    QTRY_VERIFY(w.tours.session().has_value());
    QTRY_VERIFY(w.card()->isVisible());
    QVERIFY(!w.host->overlay()->isDismissing());
    QTRY_COMPARE(w.host->overlay()->appearance(), 1.0);
    QVERIFY(w.host->overlay()->isVisible());
}

// A tour requested while one runs replaces it; finished, it returns to the page that showed
// when it was requested.
void tst_CoachMarks::aReplacingTourReturnsWhereItWasRequested()
{
    TourWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.tours.setPendingStart(TourKind::App);
    QTRY_VERIFY(w.card()->isVisible());
    const int first = w.tours.session()->generation;
    w.page = SidebarPage::Style;
    w.tours.setPendingStart(TourKind::App);
    QTRY_VERIFY(w.tours.session() && w.tours.session()->generation != first);
    QCOMPARE(w.tours.lastEndReason(), InteractiveTourController::EndReason::Replaced);
    QCOMPARE(w.page, SidebarPage::Home);
    w.tours.setSessionIndex(int(w.tours.session()->steps.size()) - 1);
    w.host->goNext();
    QVERIFY(!w.tours.session());
    QCOMPARE(w.tours.lastEndReason(), InteractiveTourController::EndReason::Finished);
    QCOMPARE(w.page, SidebarPage::Style);
}

// The window closed while a tour runs (closing does not quit): none of its targets is on screen,
// yet no step is passed over; the tour goes on where it stood once the window is back.
void tst_CoachMarks::aClosedWindowKeepsItsTour()
{
    TourWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.tours.setPendingStart(TourKind::App);
    QTRY_VERIFY(w.card()->isVisible());
    QTest::keyClick(w.card(), Qt::Key_Right);
    QCOMPARE(w.tours.currentStep()->id, QStringLiteral("app-meetings"));
    w.window.hide();
    QTest::qWait(3 * CoachMarkHost::missingTargetMs);
    QVERIFY(w.tours.session().has_value());
    QCOMPARE(w.tours.currentStep()->id, QStringLiteral("app-meetings"));
    QCOMPARE(int(w.tours.session()->steps.size()), 8);
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QTRY_VERIFY(w.card()->isVisible());
    QCOMPARE(w.card()->counterText(), QStringLiteral("2/8"));
}

void tst_CoachMarks::catalogues()
{
    const QList<TourStep> app = TourSteps::appTourSteps();
    QStringList ids;
    for (const TourStep &s : app)
        ids << s.id;
    QCOMPARE(ids, (QStringList{"app-home", "app-meetings", "app-tasks", "app-dictionary", "app-replacements", "app-style",
                               "app-scratchpad", "app-settings"}));
    for (const TourStep &s : app) {
        QCOMPARE(s.placement, TourPlacement::right());
        QCOMPARE(s.padding, 2.0);
        QVERIFY(!s.title.isEmpty() && !s.message.isEmpty());
    }
    // Settings keeps the page of the step before it.
    QVERIFY(!app.last().page);
    QCOMPARE(app.last().targets, QList{TourTargetID::SidebarSettings});
    QCOMPARE(app.at(2).page, std::optional(SidebarPage::Tasks));
    QCOMPARE(app.at(6).message, QStringLiteral("Quick notes in a floating window, typed or dictated, kept on this computer."));
    // Home's rows copy and pin; no row plays a dictation back.
    QCOMPARE(app.at(0).message, QStringLiteral("Home keeps what you’ve said, with your words per minute and your streak. "
                                               "Search it, copy it or pin what you need."));

    const QList<TourStep> meetings = TourSteps::meetingsTourSteps();
    QCOMPARE(meetings.size(), 5);
    QCOMPARE(meetings.at(0).placement, TourPlacement::bottom(TourAlignment::End));
    QCOMPARE(meetings.at(0).padding, 6.0);
    QCOMPARE(meetings.at(2).targets, (QList{TourTargetID::MeetingsList, TourTargetID::MeetingsWelcome}));
    // Both tours' tasks steps share their words, not their identifiers.
    QCOMPARE(meetings.last().title, app.at(2).title);
    QCOMPARE(meetings.last().message, app.at(2).message);
    QCOMPARE(meetings.last().id, QStringLiteral("meetings-tasks"));
    QCOMPARE(TourSteps::standardSteps(TourKind::Meetings), meetings);
}

void tst_CoachMarks::cardOrigin_data()
{
    QTest::addColumn<QRectF>("target");
    QTest::addColumn<TourPlacement>("placement");
    QTest::addColumn<double>("padding");
    QTest::addColumn<QPointF>("origin");
    const QSizeF card(250, 280);
    Q_UNUSED(card);
    using A = TourAlignment;
    // A sidebar row: the card to its right, its top on the hole's top.
    QTest::newRow("right") << QRectF(8, 100, 200, 32) << TourPlacement::right() << 2.0 << QPointF(224, 98);
    // No room on the right: the left side.
    QTest::newRow("right falls back to left") << QRectF(800, 100, 180, 32) << TourPlacement::right() << 2.0 << QPointF(534, 98);
    QTest::newRow("bottom, end") << QRectF(700, 40, 120, 36) << TourPlacement::bottom(A::End) << 6.0 << QPointF(576, 92);
    QTest::newRow("bottom, start") << QRectF(300, 40, 120, 36) << TourPlacement::bottom(A::Start) << 4.0 << QPointF(296, 92);
    // No room below: above.
    QTest::newRow("bottom falls back to top") << QRectF(300, 600, 200, 50) << TourPlacement::bottom(A::Center) << 4.0
                                              << QPointF(275, 304);
    QTest::newRow("top, centre") << QRectF(300, 500, 200, 50) << TourPlacement::top(A::Center) << 4.0 << QPointF(275, 204);
    // A card that just fits (its size equals the room, gap and margin counted) takes the side asked for.
    QTest::newRow("top, exactly the room above") << QRectF(300, 304, 200, 50) << TourPlacement::top(A::Center) << 4.0
                                                 << QPointF(275, 8);
    QTest::newRow("bottom, exactly the room below") << QRectF(300, 346, 200, 50) << TourPlacement::bottom(A::Center) << 4.0
                                                    << QPointF(275, 412);
    QTest::newRow("right, exactly the room right") << QRectF(526, 100, 200, 32) << TourPlacement::right() << 2.0
                                                   << QPointF(742, 98);
    // Kept 8 px inside the window.
    QTest::newRow("clamped left") << QRectF(0, 500, 60, 50) << TourPlacement::top(A::Center) << 4.0 << QPointF(8, 204);
    QTest::newRow("clamped bottom") << QRectF(8, 600, 200, 60) << TourPlacement::right() << 2.0 << QPointF(224, 412);
}

void tst_CoachMarks::cardOrigin()
{
    QFETCH(QRectF, target);
    QFETCH(TourPlacement, placement);
    QFETCH(double, padding);
    QFETCH(QPointF, origin);
    QCOMPARE(CoachMarkGeometry::cardOrigin(target, placement, padding, QSizeF(250, 280), QSizeF(1000, 700)), origin);
}

void tst_CoachMarks::scrimHole()
{
    const QRectF bounds(0, 0, 400, 300);
    const QPainterPath holed = CoachMarkGeometry::scrimPath(bounds, QRectF(100, 100, 80, 40), 8);
    QVERIFY(!holed.contains(QPointF(140, 120)));
    QVERIFY(holed.contains(QPointF(20, 20)));
    QVERIFY(holed.contains(QPointF(190, 120)));
    // A hole without a width or a height dims everything.
    for (const QRectF &empty : {QRectF(100, 100, 0, 40), QRectF(100, 100, 80, 0)})
        QVERIFY(CoachMarkGeometry::scrimPath(bounds, empty, 8).contains(QPointF(100, 100)));
}

void tst_CoachMarks::cardButtonsAndKeys()
{
    const QList<TourStep> steps = TourSteps::appTourSteps();
    CoachMarkCard card;
    QSignalSpy next(&card, &CoachMarkCard::nextRequested);
    QSignalSpy back(&card, &CoachMarkCard::backRequested);
    QSignalSpy close(&card, &CoachMarkCard::closeRequested);
    card.setStep(steps.at(0), 1, 8);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QCOMPARE(card.counterText(), QStringLiteral("1/8"));
    QVERIFY(card.backButton()->isHidden());
    QCOMPARE(card.nextButton()->text(), QStringLiteral("Next"));
    QCOMPARE(card.accessibleName(), steps.at(0).title);
    // What a reader hears on the card says the title once: its name, then the message.
    QCOMPARE(card.accessibleDescription(), steps.at(0).message);
    QVERIFY(!card.accessibleDescription().contains(steps.at(0).title));

    // Step 1: Left is not the card's; Right and Return go on.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &left);
    QVERIFY(!left.isAccepted());
    QCOMPARE(back.count(), 0);
    QTest::keyClick(&card, Qt::Key_Right);
    QTest::keyClick(&card, Qt::Key_Return);
    QCOMPARE(next.count(), 2);

    // The counter after a step was passed over; the last step reads Done.
    card.setStep(steps.at(3), 3, 7);
    QCOMPARE(card.counterText(), QStringLiteral("3/7"));
    QVERIFY(!card.backButton()->isHidden());
    QTest::keyClick(&card, Qt::Key_Left);
    QCOMPARE(back.count(), 1);
    card.setStep(steps.last(), 7, 7);
    QCOMPARE(card.nextButton()->text(), QStringLiteral("Done"));
    QTest::keyClick(&card, Qt::Key_Escape);
    QCOMPARE(close.count(), 1);
    QTest::mouseClick(card.closeButton(), Qt::LeftButton);
    QCOMPARE(close.count(), 2);
}

// A screen reader meets the card as a modal dialog named by the step's title, so it keeps the
// reader inside the card rather than reading the dimmed window behind it.
void tst_CoachMarks::cardIsAModalDialogToAssistiveTools()
{
    const QList<TourStep> steps = TourSteps::appTourSteps();
    CoachMarkCard card;
    card.setStep(steps.at(1), 2, 8);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&card);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Dialog);
    QVERIFY(accessible->state().modal);
    QCOMPARE(accessible->text(QAccessible::Name), steps.at(1).title);
    // Its controls are still inside it.
    const std::function<bool(QAccessibleInterface *)> holdsClose = [&](QAccessibleInterface *node) {
        if (node->text(QAccessible::Name) == QStringLiteral("Close Tour"))
            return true;
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface *child = node->child(i); child && holdsClose(child))
                return true;
        return false;
    };
    QVERIFY(holdsClose(accessible));
}

void tst_CoachMarks::overlayPlacesTheCardAndClosesOnTheScrim()
{
    CoachMarkOverlay overlay;
    overlay.resize(1000, 700);
    QSignalSpy close(&overlay, &CoachMarkOverlay::closeRequested);
    const TourStep step = TourSteps::appTourSteps().first();
    overlay.setStep(step, QRectF(8, 100, 200, 32), 1, 8);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QCOMPARE(overlay.hole(), QRectF(6, 98, 204, 36));
    QVERIFY(overlay.card()->isVisible());
    QCOMPARE(overlay.card()->pos(), QPoint(224, 98));
    // A missing target: no hole, no card.
    overlay.setStep(step, std::nullopt, 1, 8);
    QVERIFY(overlay.card()->isHidden());
    QVERIFY(overlay.hole().isEmpty());
    // Only a click closes: a right press (the window's menus, held shut under the scrim) or a
    // middle one leaves the tour running.
    for (const Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton})
        QTest::mouseClick(&overlay, other, {}, QPoint(500, 400));
    QCOMPARE(close.count(), 0);
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(500, 400));
    QCOMPARE(close.count(), 1);
    // A click on the card itself (its picture, its texts) is no click on the scrim.
    overlay.setStep(step, QRectF(8, 100, 200, 32), 1, 8);
    QVERIFY(overlay.card()->isVisible());
    for (const QPoint at : {QPoint(overlay.card()->width() / 2, 40), QPoint(overlay.card()->width() / 2, overlay.card()->height() / 2)}) {
        QWidget *under = overlay.card()->childAt(at);
        QTest::mouseClick(under ? under : overlay.card(), Qt::LeftButton, {}, under ? under->mapFrom(overlay.card(), at) : at);
    }
    QCOMPARE(close.count(), 1);
}

// The app tour passing the Meetings page leaves the meetings area as it is (the page switch
// routes it home); the meetings tour prepares it once at its start, also from the Meetings page.
void tst_CoachMarks::onlyTheMeetingsTourPreparesTheMeetingsArea()
{
    TourWindow w;
    w.tours.setPendingStart(TourKind::App);
    QTRY_VERIFY(w.tours.session().has_value());
    w.tours.setSessionIndex(1);
    QTRY_COMPARE(w.page, SidebarPage::Meetings);
    QCOMPARE(w.meetingsPrepared, 0);
    w.tours.end(InteractiveTourController::EndReason::Skipped);

    w.page = SidebarPage::Meetings;
    w.tours.setPendingStart(TourKind::Meetings);
    QTRY_VERIFY(w.tours.session().has_value());
    QCOMPARE(w.meetingsPrepared, 1);
}

QTEST_MAIN(tst_CoachMarks)
#include "tst_CoachMarks.moc"
