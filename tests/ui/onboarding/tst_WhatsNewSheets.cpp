/*
 * Exercises the what's-new sheet, the welcome back card, the art scenes they show and the main
 * window's announcement check. Fixture entries copied from the catalogue go into a widget with
 * recording callbacks, and the tests read back its state, its geometry or its rendered pixels.
 * Many tests set static rendering before showing the widget, so that no running animation is
 * measured. Keyboard tests wait for the window to be exposed and active before they set the focus
 * and send keys. The scene tests draw onto a plain image and measure the visible shapes, since an
 * icon's frame can be wider than its picture.
 */
#include "shell/MenuBarManager.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "motion/MotionCheck.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/main/style/StyleHighlighter.h"
#include "ui/main/style/StylePage.h"
#include "ui/onboarding/announcements/AnnouncementCenter.h"
#include "ui/onboarding/announcements/FeatureScenes.h"
#include "ui/onboarding/announcements/MainWindowAnnouncements.h"
#include "ui/onboarding/announcements/WhatsNewSheets.h"
#include "ui/onboarding/scenes/ScenePieces.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/PersonAvatars.h"
#include "ui/onboarding/OnboardingScreens.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <algorithm>

using namespace qh;

// Makes the scene type known to Qt's meta-type system, through which addColumn and QFETCH carry it
// in the data table below.
Q_DECLARE_METATYPE(qh::WhatsNewEntry::Scene)

namespace {

// Copies the catalogue's first entry and replaces three fields, so title, message, points and art
// are real but the same for all fixtures. The catalogue must not be empty, as first() needs an
// element.
WhatsNewEntry entryWith(const QString &id, const QString &version, WhatsNewEntry::Action action)
{
    WhatsNewEntry entry = WhatsNewEntry::catalog().first();
    entry.id = id;
    entry.version = version;
    entry.action = action;
    return entry;
}

// Newest first, each with its own kind of action, so a test can tell from the recorded action
// which entry was used. Others rely on the first being 0.31.0, the second opening past chats and
// the last starting the tour.
QList<WhatsNewEntry> threeEntries()
{
    return {entryWith(QStringLiteral("a"), QStringLiteral("0.31.0"), WhatsNewEntry::Action::openPage(SidebarPage::Style)),
            entryWith(QStringLiteral("b"), QStringLiteral("0.30.0"), WhatsNewEntry::Action::of(WhatsNewEntry::Action::Kind::OpenPastChats)),
            entryWith(QStringLiteral("c"), QStringLiteral("0.29.0"), WhatsNewEntry::Action::of(WhatsNewEntry::Action::Kind::StartAppTour))};
}

// The sheet over three entries, or a welcome back row, alone in a window at rest.
const QList<motion_check::Row> &sheetMotion()
{
    using motion_check::Row;
    // Static, so the returned reference stays valid and motion_data() and motion() see the same
    // rows in the same order: motion() picks its row by index.
    static const QList<Row> table{
        {"what's new sheet", "Next turns the page", QHMotion::quickSpring(), "the next entry's page, fading in",
         QHReducedMotion::Fade,
         [] {
             auto *sheet = new WhatsNewView(threeEntries(), {});
             motion_check::Scene scene;
             // The window is 40 wider than the sheet, so the sheet has room at its own width.
             scene.root = motion_check::window(sheet, {WhatsNewView::sheetWidth + 40, 720});
             scene.moves = sheet;
             // The change runs later than this set-up, when the widget may already be gone.
             // QPointer turns null when its object is deleted, which the lambda tests before it
             // calls next().
             QPointer<WhatsNewView> shown = sheet;
             scene.change = [shown] {
                 if (shown)
                     shown->next();
             };
             return scene;
         },
         QHAnimation::timingCurve(QHMotion::easeOut, 0.12)},
        {"welcome back row", "the pointer enters", QHMotion::quickSpring(), "the row's fill", QHReducedMotion::Fade,
         [] {
             auto *row = new WelcomeBackEntryRow(threeEntries().first(), {});
             motion_check::Scene scene;
             scene.root = motion_check::window(row, {WelcomeBackView::sheetWidth, 140});
             scene.moves = row;
             QPointer<WelcomeBackEntryRow> shown = row;
             // The hover is set on the tracker itself, so the check does not depend on where the
             // real pointer is.
             scene.change = [shown] {
                 if (shown)
                     shown->hoverTracker()->setHovered(true);
             };
             return scene;
         }},
    };
    return table;
}

// A translation of one scene text, as a string table would give it.
class SceneTranslation final : public QTranslator {
public:
    SceneTranslation(QString source, QString translation) : m_source(std::move(source)), m_translation(std::move(translation)) {}
    // A QTranslator that has loaded no file counts as empty, and installTranslator() returns false
    // for an empty one. The test verifies that result, so this must say false.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // Both the context and the source must match. The source arrives as UTF-8 and is decoded
        // before comparing, because the sentence it is used for holds a curly apostrophe.
        if (qstrcmp(context, "FeatureScenes") == 0 && QString::fromUtf8(source) == m_source)
            return m_translation;
        // A null string means "no translation here", so Qt goes on to other translators and then
        // to the source text. Other scene texts therefore stay English.
        return {};
    }

private:
    QString m_source;
    QString m_translation;
};

} // namespace

class tst_WhatsNewSheets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One data row for each entry of the motion table, so a failure names the motion it belongs
    // to.
    void motion_data() { motion_check::addRows(sheetMotion()); }
    void motion()
    {
        QFETCH(int, row);
        // The check answers with a description of what went wrong and an empty string when nothing
        // did, so the description doubles as the failure message.
        const QString fault = motion_check::check(sheetMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    void heroPlacesEachScene_data();
    void heroPlacesEachScene();
    void enlargedPillIsDrawnOnlyAndRailHighlightsTheFifthTile();
    void checklistHasTwoDoneRowsAndOneOpen();
    void aChecklistTitleThatWrapsAsDrawnTakesTwoLines();
    void meetingsSceneShowsTheMeetingsOwnFacepile();
    void launcherSceneSeparatesItsQueryWithTheKitsDivider();
    void launcherResultRowHoldsItsTwoLinesWithTheirPadding();
    void mouseStandsFortyFromTheLauncher();
    void boltStandsEighteenFromPillAndCard();
    void queryLineSpacesTheGlassAsDrawn();
    void instantSentenceIsNeverCutOff_data();
    void instantSentenceIsNeverCutOff();
    void newLookScene_data();
    void newLookScene();
    void singleEntryHasNoCounterAndNoNext();
    void aPointsCheckStandsOnItsTextsBaseline();
    void everyLineOfEveryPageFits();
    void threeEntriesPageThroughAndReturnActs();
    void pagingFromTheKeyboardKeepsTheFocusInTheSheet();
    void returnPressesTheButtonTheKeyboardIsOn_data();
    void returnPressesTheButtonTheKeyboardIsOn();
    void pageTurnFollowsReduceMotion();
    void learnMoreOpensTheEntrysReleaseNotes();
    void tooWideButtonsStackWithLearnMoreBelow();
    void closeButtonClosesAndBrightensOnHover();
    void theBorderRunsRoundTheHeroToo();
    void welcomeBackMessageNamesTheKey_data();
    void welcomeBackMessageNamesTheKey();
    void welcomeBackRowsActAndStartDictatingCloses();
    void welcomeBackRowShowsTwoMessageLinesAndHoverFill();
    void aTabbedToWelcomeBackRowShowsTheFocusRing();
    void windowShowsTheAnnouncementOnceAndRecordsItsClose();
    void catalogueSheetsShowEachEntryWithItsOwnArt();
};

// For each scene, its scale and its downward shift in the compact and the full hero. The shift is
// in the hero's own points and is not scaled.
void tst_WhatsNewSheets::heroPlacesEachScene_data()
{
    QTest::addColumn<WhatsNewEntry::Scene>("scene");
    QTest::addColumn<double>("compactScale");
    QTest::addColumn<double>("fullScale");
    QTest::addColumn<double>("compactOffset");
    QTest::addColumn<double>("fullOffset");
    using S = WhatsNewEntry::Scene;
    QTest::newRow("meetingsSetup") << S::MeetingsSetup << 0.32 << 1.0 << 0.0 << 0.0;
    QTest::newRow("instantDictation") << S::InstantDictation << 0.32 << 1.0 << 0.0 << 0.0;
    // In the full hero, 244 high, the shift of 12 puts the scene's centre at 122 + 12 = 134. In
    // the compact one, 64 high, the shift of 4 puts it at 32 + 4 = 36.
    QTest::newRow("newLook") << S::NewLook << 0.17 << 0.52 << 4.0 << 12.0;
    QTest::newRow("meetingsLibrary") << S::MeetingsLibrary << 0.22 << 0.62 << 4.0 << 10.0;
    QTest::newRow("anywhere") << S::Anywhere << 0.24 << 0.7 << 0.0 << 0.0;
    QTest::newRow("everyDetail") << S::EveryDetail << 0.24 << 0.62 << 0.0 << 0.0;
    QTest::newRow("scratchpad") << S::Scratchpad << 0.32 << 0.95 << 0.0 << 0.0;
}

void tst_WhatsNewSheets::heroPlacesEachScene()
{
    QFETCH(WhatsNewEntry::Scene, scene);
    QFETCH(double, compactScale);
    QFETCH(double, fullScale);
    QFETCH(double, compactOffset);
    QFETCH(double, fullOffset);
    for (const bool compact : {true, false}) {
        WhatsNewHero hero(scene, compact);
        // The two sizes are those the heroes have in use: 96 by 64 as the thumbnail of a welcome
        // back row, 500 by 244 at the top of the sheet. Other tests here check both.
        hero.resize(compact ? QSize(96, 64) : QSize(500, 244));
        const double scale = compact ? compactScale : fullScale;
        const double offset = compact ? compactOffset : fullOffset;
        QCOMPARE(WhatsNewHero::placement(scene, compact).scale, scale);
        // The scene keeps its natural size, scaled about the hero's centre and moved down.
        const QRectF drawn = hero.sceneRect();
        const QSizeF natural = hero.featureScene()->sizeHint();
        // With an empty natural size the width check below would compare zero with zero and prove
        // nothing.
        QVERIFY(!natural.isEmpty());
        QVERIFY(qAbs(drawn.width() - natural.width() * scale) < 0.01);
        QVERIFY(qAbs(drawn.center().x() - hero.width() / 2.0) < 0.01);
        QVERIFY(qAbs(drawn.center().y() - (hero.height() / 2.0 + offset)) < 0.01);
        // Drawing is the hero's alone: nothing reacts to the pointer.
        QVERIFY(hero.testAttribute(Qt::WA_TransparentForMouseEvents));
        // Grabbing paints the hero, so each scene's drawing code runs once at both sizes.
        QVERIFY(!hero.grab().isNull());
    }
}

// The pill has two frames: the one the layout reserves and a larger one it is painted in.
// Enlarging must not move its neighbours or change the scene's size.
void tst_WhatsNewSheets::enlargedPillIsDrawnOnlyAndRailHighlightsTheFifthTile()
{
    EveryDetailScene scene(EveryDetailScene::heroPages());
    const QSize before = scene.sizeHint();
    const QRectF layout = scene.pillLayoutFrame();
    const QRectF drawn = scene.pillDrawnFrame();
    QCOMPARE(layout.size(), QSizeF(98, 30));
    // The drawn frame is the layout frame enlarged 1.6 times about its centre: 98 becomes 156.8,
    // which is 29.4 more on each side, and 30 becomes 48, which is 9 more above and below.
    QVERIFY(qAbs(layout.left() - drawn.left() - 29.4) < 1e-9);
    QVERIFY(qAbs(drawn.right() - layout.right() - 29.4) < 1e-9);
    QVERIFY(qAbs(layout.top() - drawn.top() - 9) < 1e-9);
    QCOMPARE(scene.sizeHint(), before);
    // The width follows the layout frame plus a 24 margin. The drawn pill reaches 29.4 past that
    // frame, so about 5.4 beyond the scene's edge, and the scene does not grow for it.
    QCOMPARE(scene.sizeHint().width(), qRound(layout.right() + 24));
    // The highlight is an index into the page icons, so reordering the hero's pages would move it
    // to another icon without this check.
    QCOMPARE(scene.pages().at(EveryDetailScene::highlightedTile), QHIconName::msContentCut);
}

void tst_WhatsNewSheets::checklistHasTwoDoneRowsAndOneOpen()
{
    const auto items = MeetingsSetupScene::checklist();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(0).title, QStringLiteral("Hear the others"));
    QVERIFY(items.at(0).done && items.at(1).done && !items.at(2).done);
    MeetingsSetupScene scene;
    QCOMPARE(scene.noticeCard().width(), 200.0);
    QCOMPARE(scene.checklistCard().width(), 190.0);
    // The notice card, a gap of 22 and the checklist card side by side, 412 in all, with no margin
    // outside them.
    QCOMPARE(scene.sizeHint().width(), 200 + 22 + 190);
    // A done item's mark is a filled green disc, an open one's only a grey ring: inside the
    // ring, below the check, the one is green and the other is not.
    const QImage drawn = scene.grab().toImage();
    // Samples 5 points below a mark's centre: still inside the circle but clear of the check mark,
    // which would otherwise hide the fill.
    const auto insideBelowCheck = [&](qsizetype row) {
        const QPointF at = scene.checklistMark(row).center() + QPointF(0, 5);
        return drawn.pixelColor(at.toPoint());
    };
    // Each channel may be up to 23 off the palette's green, which leaves room for blended edges
    // while a grey ring or the card behind it still counts as not green.
    const auto isGreen = [](const QColor &c) {
        return qAbs(c.red() - WidgetPalette::green.red()) < 24 && qAbs(c.green() - WidgetPalette::green.green()) < 24
            && qAbs(c.blue() - WidgetPalette::green.blue()) < 24;
    };
    QVERIFY2(isGreen(insideBelowCheck(0)), qPrintable(insideBelowCheck(0).name()));
    QVERIFY2(isGreen(insideBelowCheck(1)), qPrintable(insideBelowCheck(1).name()));
    QVERIFY2(!isGreen(insideBelowCheck(2)), qPrintable(insideBelowCheck(2).name()));
    // The check itself is cut out of the disc.
    QVERIFY(!isGreen(drawn.pixelColor(scene.checklistMark(0).center().toPoint() + QPoint(-1, 1))));
    InstantDictationScene dictation;
    QCOMPARE(dictation.transcriptCard().width(), 230.0);
    QCOMPARE(InstantDictationScene::levels().size(), 8);
}

namespace {
// Gives the first checklist title another language's longer text.
class LongerFirstTitle final : public QTranslator {
public:
    explicit LongerFirstTitle(QString title) : m_title(std::move(title)) {}
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // The source text is plain ASCII, so its bytes can be compared directly. For any other
        // text the null string lets Qt fall back to the original.
        return qstrcmp(context, "FeatureScenes") == 0 && qstrcmp(source, "Hear the others") == 0 ? m_title : QString();
    }

private:
    QString m_title;
};
} // namespace

// A title of the 190-point checklist card has 134 points beside its mark: one that wraps there
// gets a row two lines high, not one line's row with its second line running into the next.
void tst_WhatsNewSheets::aChecklistTitleThatWrapsAsDrawnTakesTwoLines()
{
    // The fixture: a two-word title between 134 and 136 points wide, which wraps only where drawn.
    const QFontMetricsF metrics(ScenePaint::systemFont(12, QFont::Medium));
    QString title;
    // Each m widens the candidate by a large step and each i by a small one, so together they
    // reach most widths. Both loops test the title, so the first fit ends the search.
    for (int m = 0; m < 40 && title.isEmpty(); ++m)
        for (int i = 0; i < 40 && title.isEmpty(); ++i) {
            const QString candidate = QStringLiteral("Hear ") + QString(m, u'm') + QString(i, u'i');
            const double width = metrics.horizontalAdvance(candidate);
            // The tenth of a point kept from either limit stops rounding in the text layout from
            // deciding whether the title wraps at 134.
            if (width > 134.1 && width < 135.9)
                title = candidate;
        }
    // The widths depend on the machine's system font, so a font that gives no fitting title is
    // reported here and not as a wrong row height further down.
    QVERIFY2(!title.isEmpty(), "no title falls between the widths");
    LongerFirstTitle translator(title);
    QCoreApplication::installTranslator(&translator);
    // Declared after the translator, so it runs first when the test ends, also when a failed check
    // returns early. Later tests then see the English title again.
    const auto removed = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
    // Shows that the translation reaches the checklist. Without this, a scene still in English
    // could fail the height check for a misleading reason.
    QCOMPARE(MeetingsSetupScene::checklist().first().title, title);
    MeetingsSetupScene scene;
    const double pitch = scene.checklistMark(1).top() - scene.checklistMark(0).top();
    // The height is practically unlimited, so only the width of 134 shapes the result.
    const double twoLines = metrics.boundingRect(QRectF(0, 0, 134, 1e6), Qt::TextWordWrap, title).height();
    // One and a half line heights lie between one line and two, so this holds only if the title
    // really wraps.
    QVERIFY2(twoLines > metrics.height() * 1.5, "the fixture wraps where the title is drawn");
    // The first row's mark stands in the middle of its row: half of each row plus the 10 between.
    QVERIFY2(pitch >= (twoLines + 18) / 2 + 10 - 0.5, qPrintable(QString::number(pitch)));
}

// The attendees in the meetings scene are the facepile the meetings list draws, cell for cell,
// not faces of the scene's own.
void tst_WhatsNewSheets::meetingsSceneShowsTheMeetingsOwnFacepile()
{
    MeetingsLibraryScene scene;
    const QImage drawn = scene.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Only this rectangle is compared. The rest of the scene is not in the expected picture.
    const QRect tile = MeetingsLibraryScene::facepileRect().toRect();
    QImage expected(drawn.size(), QImage::Format_ARGB32);
    // The faces' soft edges blend with what lies behind them, so the expected picture needs the
    // scene's own background colour before the facepile is painted on it.
    expected.fill(QHColor::backgroundSecondary.resolve(QHAppearance::light));
    {
        // The braces end the painter before the picture's pixels are read.
        QPainter p(&expected);
        paintMeetingFacepile(p, MeetingsLibraryScene::facepileRect(), MeetingsLibraryScene::facepileNames(), QHAppearance::light);
    }
    int differing = 0;
    for (int y = tile.top(); y <= tile.bottom(); ++y)
        for (int x = tile.left(); x <= tile.right(); ++x) {
            const QColor a = drawn.pixelColor(x, y);
            const QColor b = expected.pixelColor(x, y);
            // The three channel differences are added up, and a total of 12 is allowed for small
            // differences in blending.
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 12)
                ++differing;
        }
    QCOMPARE(differing, 0);
}

// The launcher window's query line and its result are parted by the design system's divider, in
// its light colours inside the dark hero too.
void tst_WhatsNewSheets::launcherSceneSeparatesItsQueryWithTheKitsDivider()
{
    WhatsNewHero hero(WhatsNewEntry::Scene::Anywhere, false);
    (new AppAppearanceAnchor(&hero))->setChoice(AppAppearance::dark);
    // The cast gives null if the hero holds another kind of scene, so the next check fails cleanly
    // before the pointer is used.
    auto *scene = qobject_cast<AnywhereScene *>(hero.featureScene());
    QVERIFY(scene);
    auto *divider = qobject_cast<QHDivider *>(scene->divider());
    QVERIFY(divider);
    const int launcherTop = (scene->height() - (56 + 1 + 8 + 10 + 40 + 10 + 8)) / 2;
    // The launcher begins 24 from the scene's left and is 380 wide. The divider spans all of that
    // and lies directly under the 56 high query line.
    QCOMPARE(divider->geometry(), QRect(24, launcherTop + 56, 380, 1));
    QImage drawn(scene->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::black);
    // Only the scene and its children are drawn, without the widget's background, so whatever they
    // leave uncovered keeps the black fill.
    scene->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // The divider's row shows the light border colour although the hero is set to dark, and the
    // row just above it is still the window's light background.
    QCOMPARE(drawn.pixelColor(200, launcherTop + 56), QHColor::border.resolve(QHAppearance::light));
    QCOMPARE(drawn.pixelColor(200, launcherTop + 55), QHColor::background.resolve(QHAppearance::light));
}

// Under the query line the result row: a 32 high tile beside two lines of 20, padded 10 all
// round on its grey fill, and 8 from the window's edges.
void tst_WhatsNewSheets::launcherResultRowHoldsItsTwoLinesWithTheirPadding()
{
    AnywhereScene scene;
    // The same sum as in the divider test, 133 in all. A change to any part of the launcher's
    // height has to be made in every test that uses it.
    const int launcherHeight = 56 + 1 + 8 + 10 + 40 + 10 + 8;
    const int launcherTop = (scene.height() - launcherHeight) / 2;
    QImage drawn(scene.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::black);
    scene.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor row = QHColor::backgroundTertiary.resolve(QHAppearance::light);
    const QColor window = QHColor::background.resolve(QHAppearance::light);
    // Past the query line and the divider, 56 + 1, and the 8 between window and row. The row
    // itself is 60 high: 10 + 40 + 10.
    const int rowTop = launcherTop + 57 + 8;
    const int x = 24 + 300; // clear of the tile and the texts
    // The samples stay 2 points away from the row's edges, so blended edge pixels are not read.
    // Together the four show where the grey fill starts and where it ends.
    QCOMPARE(drawn.pixelColor(x, rowTop - 2), window);
    QCOMPARE(drawn.pixelColor(x, rowTop + 2), row);
    QCOMPARE(drawn.pixelColor(x, rowTop + 60 - 2), row);
    QCOMPARE(drawn.pixelColor(x, rowTop + 60 + 2), window);
}

// The mouse one sees stands 40 after the launcher window and the scene ends 24 after it: the
// icon's square is wider than the mouse drawn in it, and must not widen the gap.
void tst_WhatsNewSheets::mouseStandsFortyFromTheLauncher()
{
    AnywhereScene scene;
    QImage drawn(scene.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::black);
    scene.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // The launcher's right edge is at 404. The scan starts one column later, so the light window
    // is not taken for the mouse.
    const int windowRight = 24 + 380;
    int left = -1, right = -1;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = windowRight + 1; x < drawn.width(); ++x) {
            // On the black ground the mouse is the light shape, and pixels brighter than the
            // middle count as part of it. Its faint outer edge is left out, hence the tolerance of
            // 1 below.
            if (qAlpha(drawn.pixel(x, y)) > 0 && QColor(drawn.pixel(x, y)).lightness() > 128) {
                // The value -1 stands for "nothing found yet". The scan runs row by row, so a
                // later row can still move the left edge further out.
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // Fails if no light pixel was found, before the positions are compared.
    QVERIFY(left > 0);
    // The mouse should begin at 404 + 40 = 444, so 443 to 445 pass.
    QVERIFY2(std::abs(left - (windowRight + 40)) <= 1, qPrintable(QString::number(left)));
    // The last light column is inside the mouse, so its edge is one further on, and 24 should
    // remain from there to the end of the scene.
    QVERIFY2(std::abs(drawn.width() - 24 - (right + 1)) <= 1, qPrintable(QStringLiteral("%1 of %2").arg(right).arg(drawn.width())));
}

// Between the pill and the transcript card the bolt one sees, 18 from each: its icon's square is
// wider than the bolt drawn in it.
void tst_WhatsNewSheets::boltStandsEighteenFromPillAndCard()
{
    InstantDictationScene scene;
    QImage drawn(scene.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::black);
    scene.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // The scan covers only the columns between the pill's right edge at 96 and the card's left
    // edge. Both shapes are outside it, so what is light in between is the bolt.
    const int pillRight = 96;
    const int cardLeft = int(std::lround(scene.transcriptCard().left()));
    int left = -1, right = -1;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = pillRight + 1; x < cardLeft; ++x) {
            if (QColor(drawn.pixel(x, y)).lightness() > 128) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    QVERIFY(left > 0);
    // The expected first column is 96 + 18 = 114, give or take one.
    QVERIFY2(std::abs(left - (pillRight + 18)) <= 1, qPrintable(QString::number(left)));
    QVERIFY2(std::abs(cardLeft - (right + 1) - 18) <= 1, qPrintable(QStringLiteral("%1 to %2").arg(right).arg(cardLeft)));
}

// The query line: the magnifying glass one sees 18 from the window's edge and 12 before
// "Dictate" (whose first stroke sits a little after its origin).
void tst_WhatsNewSheets::queryLineSpacesTheGlassAsDrawn()
{
    AnywhereScene scene;
    QImage drawn(scene.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::black);
    scene.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    const int top = (scene.height() - (56 + 1 + 8 + 10 + 40 + 10 + 8)) / 2;
    // The glass is grey, the word near black: only the word's own pixels are this dark. Clear of
    // the window's rounded corners, where the black around it shows.
    int textLeft = -1;
    // The band leaves out 2 rows at the top and 2 at the bottom of the 56 high query line, which
    // keeps the window's edge and the divider out of the search.
    for (int y = top + 2; y < top + 54; ++y)
        for (int x = 24 + 16; x < 24 + 380 - 16; ++x)
            if (QColor(drawn.pixel(x, y)).lightness() < 90)
                textLeft = textLeft < 0 ? x : std::min(textLeft, x);
    QVERIFY(textLeft > 0);
    // The search for the glass stops 4 columns before the word. The grey blended edge of its first
    // letter would otherwise count as glass.
    int glassLeft = -1, glassRight = -1;
    for (int y = top + 2; y < top + 54; ++y)
        for (int x = 24 + 16; x < textLeft - 4; ++x)
            if (QColor(drawn.pixel(x, y)).lightness() < 200) {
                glassLeft = glassLeft < 0 ? x : std::min(glassLeft, x);
                glassRight = std::max(glassRight, x);
            }
    QVERIFY(glassLeft > 0);
    // The glass should start at 24 + 18 = 42. The search begins at column 40, so a glass one or
    // two columns too far left is still measured and reported.
    QVERIFY2(std::abs(glassLeft - (24 + 18)) <= 1, qPrintable(QString::number(glassLeft)));
    // The columns strictly between glass and word. The drawn gap is the 12 of the layout plus the
    // small space before the D's stroke, which is why more is allowed above 12 than below it.
    const int gap = textLeft - (glassRight + 1);
    QVERIFY2(gap >= 11 && gap <= 14, qPrintable(QString::number(gap)));
}

void tst_WhatsNewSheets::instantSentenceIsNeverCutOff_data()
{
    QTest::addColumn<QString>("translation");
    // An empty translation means that no translator is installed and the English sentence is
    // measured.
    QTest::newRow("english") << QString();
    QTest::newRow("longer, in words") << QStringLiteral(
        "Verschieben wir die Besprechung auf Donnerstag, damit Zorur auch dabei sein kann, wenn es ihm passt.");
    // One word wider than the card wraps inside itself: its lines count too.
    QTest::newRow("one long word") << QStringLiteral(
        "Donnerstagsbesprechungsterminverschiebungsvorschlagsbestätigungsnachricht an Zorur.");
}

// However long the sentence is in the user's language, the card grows to all its lines (it stays
// 230 wide) and "Ready as you stop" comes under the last one.
void tst_WhatsNewSheets::instantSentenceIsNeverCutOff()
{
    QFETCH(QString, translation);
    // This has to equal the scene's own source text character for character. If the scene's
    // wording changes, the table no longer matches and the translated rows measure the wrong
    // sentence.
    const QString english = QStringLiteral("Let’s move the review to Thursday, so Zorur can join.");
    SceneTranslation table(english, translation);
    if (!translation.isEmpty())
        QVERIFY(QCoreApplication::installTranslator(&table));
    // Runs before the table is destroyed and also when a check returns early. For the English row
    // nothing was installed, and removing the table then changes nothing.
    const auto uninstall = qScopeGuard([&table] { QCoreApplication::removeTranslator(&table); });
    const QString sentence = translation.isEmpty() ? english : translation;

    // Built only after the translator is in place, so the card is laid out for the sentence under
    // test.
    InstantDictationScene scene;
    const QRectF card = scene.transcriptCard();
    QCOMPARE(card.width(), 230.0);
    // The text column is 198 wide: the card's 230 less 16 on each side.
    const QSizeF lines = ScenePaint::wrappedTextSize(ScenePaint::systemFont(13), sentence, 230 - 32);
    const double ready = QFontMetricsF(ScenePaint::systemFont(11, QFont::DemiBold)).height();
    // From top to bottom: padding 16, the sentence, a gap of 8, the "Ready" line, padding 16. With
    // 48 for the sentence and 13 for the last line, that is at least 101, less half a point for
    // rounding.
    QVERIFY2(card.height() >= 16 + lines.height() + 8 + ready + 16 - 0.5,
             qPrintable(QStringLiteral("card %1 for lines %2").arg(card.height()).arg(lines.height())));
    // A card that grows must take the scene with it, or its top or bottom would be cut off.
    QVERIFY(card.top() >= 0 && card.bottom() <= scene.sizeHint().height() + 0.5);
}

void tst_WhatsNewSheets::newLookScene_data()
{
    QTest::addColumn<bool>("staticAround");
    QTest::newRow("moving surroundings") << false;
    QTest::newRow("still surroundings") << true;
}

// The two tone cards of the Style page as built: formal hovered from the start (the hero draws
// the scene once, so a hover that eased in would be drawn half way), casual selected; the scene
// leaves the surroundings' static rendering as it finds it.
void tst_WhatsNewSheets::newLookScene()
{
    QFETCH(bool, staticAround);
    QWidget around;
    // Set on the parent before the scene exists, so the scene finds the value already there when
    // it is built.
    env::set<bool>(&around, qhStaticRendering, staticAround);
    auto *scene = new NewLookScene(&around);
    const QList<StyleToneCard *> cards = scene->findChildren<StyleToneCard *>();
    QCOMPARE(cards.size(), 2);
    // The cards are told apart by their style, so the test does not depend on the order in which
    // findChildren() returns them.
    StyleToneCard *formal = cards.at(0)->style() == WritingStyle::Formal ? cards.at(0) : cards.at(1);
    StyleToneCard *casual = formal == cards.at(0) ? cards.at(1) : cards.at(0);
    // Rules out two formal cards, which the choice above would not notice.
    QCOMPARE(casual->style(), WritingStyle::Casual);
    QVERIFY(formal->isHovered() && !formal->isSelected());
    QVERIFY(casual->isSelected() && !casual->isHovered());
    // Full progress straight after construction shows that the hover was applied at once, with no
    // animation under way.
    QCOMPARE(formal->message()->progress(), 1.0);
    QCOMPARE(casual->message()->progress(), 0.0);
    // Checked with the surroundings both still and moving, so a scene that left either value fixed
    // on its cards would fail one of the two rows.
    QCOMPARE(env::value(formal, qhStaticRendering), staticAround);
    QCOMPARE(scene->sizeHint().width(), 520);
    QVERIFY(scene->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void tst_WhatsNewSheets::singleEntryHasNoCounterAndNoNext()
{
    // With one entry there is nothing to page through, so the counter and Next do not exist at
    // all, while Learn More and the action button remain.
    WhatsNewView view({threeEntries().first()}, {});
    QVERIFY(!view.counterLabel());
    QVERIFY(view.counterText().isEmpty());
    QVERIFY(!view.nextButton());
    QVERIFY(view.learnMoreButton());
    QVERIFY(view.actionButton());
    QCOMPARE(view.width(), 500);
    QCOMPARE(view.hero()->size(), QSize(500, 244));
}

// A point's row stands on its text's first baseline: the check mark's foot sits on the line the
// letters stand on, not centred in the line box below it.
void tst_WhatsNewSheets::aPointsCheckStandsOnItsTextsBaseline()
{
    WhatsNewEntry entry = threeEntries().first();
    // A capital H has flat feet and nothing below the baseline, so the lowest inked row of this
    // text is the baseline itself.
    entry.points = {QStringLiteral("HHHH HHHH")};
    QWidget window;
    window.resize(600, 900);
    auto *view = new WhatsNewView({entry}, {}, &window);
    window.show();
    // Lets the layout give the row its final size before it is grabbed.
    QCoreApplication::processEvents();
    ListText *text = nullptr;
    for (ListText *candidate : view->findChildren<ListText *>())
        if (candidate->text() == entry.points.first())
            text = candidate;
    QVERIFY(text);
    // The check mark is painted in the row that holds the text, so the row is grabbed and the
    // text's geometry is already in its coordinates.
    QWidget *row = text->parentWidget();
    const QImage drawn = row->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The measurements below take one pixel for one point, which holds only at this ratio.
    QCOMPARE(drawn.devicePixelRatio(), 1.0);
    const QColor green = QHColor::success.resolve(QHAppearance::light);
    const QColor ink = QHColor::foreground.resolve(QHAppearance::light);
    // The lowest pixel row near `colour` inside `area`.
    const auto lowest = [](const QImage &image, const QRect &area, const QColor &colour) {
        // The rows are scanned from top to bottom and each match overwrites the last, so the
        // lowest one remains. If nothing matches the result is -1, which the callers check.
        int bottom = -1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Only nearly opaque pixels close to the colour count. Faint blended ones would
                // push the foot a row too low.
                if (c.alpha() > 200 && std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                                               + std::abs(c.blue() - colour.blue()) < 60)
                    bottom = y;
            }
        return bottom;
    };
    // Limited to the first line's box, because the row stands on its first baseline even if the
    // text were to wrap.
    const QRect textArea = text->geometry().intersected(QRect(0, 0, drawn.width(), QHTextStyle::body.lineBoxHeight()));
    const int letters = lowest(drawn, textArea, ink);
    // The mark has the first 14 columns to itself, so green further right cannot be taken for it.
    const int check = lowest(drawn, QRect(0, 0, 14, drawn.height()), green);
    QVERIFY(letters > 0);
    QVERIFY(check > 0);
    // Where the mark's own foot lies in its 14-point frame.
    QImage alone(14, 14, QImage::Format_ARGB32);
    // The same icon is drawn alone, at the same size and stroke, to learn how far its foot stays
    // above its frame's bottom. If the foot is at row 10 of 0 to 13, the mark in the sheet must
    // end 3 rows above the letters' foot.
    alone.fill(Qt::transparent);
    {
        QPainter p(&alone);
        p.setRenderHint(QPainter::Antialiasing);
        QHIcon::paint(p, QRectF(0, 0, 14, 14), QHIconName::check, green, {14.0, 2.5, false}, 14);
    }
    const int foot = lowest(alone, alone.rect(), green);
    QVERIFY(foot > 0);
    // The frame's bottom on the baseline: the foot stands as far above the letters' foot as it
    // stands above the frame's bottom.
    QVERIFY2(std::abs((check - letters) - (foot - 13)) <= 1,
             qPrintable(QStringLiteral("check foot %1, letters' foot %2, foot in frame %3").arg(check).arg(letters).arg(foot)));
}

// The sheet is as tall as its texts wrapped at 500 need: no title loses its lower half and no
// message or point is cut, on any page of the catalogue. In a window too short for a page, the
// sheet keeps within the window and its texts keep at least one line each (ending in an ellipsis).
void tst_WhatsNewSheets::everyLineOfEveryPageFits()
{
    // The tall window has room for the pages in full; the short one makes the sheet shrink. The
    // two cases have different limits for the texts.
    for (const int windowHeight : {1000, 600}) {
        QWidget window;
        window.resize(1350, windowHeight);
        auto *view = new WhatsNewView(WhatsNewEntry::catalog(), {}, &window);
        window.show();
        for (qsizetype page = 0; page < WhatsNewEntry::catalog().size(); ++page) {
            // The page turned to at the end of the last round has to be laid out before its
            // heights are read.
            QCoreApplication::processEvents();
            QCOMPARE(view->width(), 500);
            // Normally the sheet stays inside the window less its margin above and below. If the
            // layout's smallest height is more than that, the smallest height is the limit.
            QVERIFY(view->height() <= std::max(windowHeight - 2 * AnnouncementSheet::windowMargin,
                                               view->layout()->totalMinimumSize().height()));
            for (ListText *text : view->findChildren<ListText *>()) {
                // Texts hidden within the sheet need no room of their own. The question is asked
                // relative to the sheet, so the state of the window does not matter.
                if (!text->isVisibleTo(view))
                    continue;
                // In the tall window a text must have the height that all its lines need at its
                // present width. In the short one its minimum hint is enough.
                const int needed = windowHeight == 1000 ? text->heightForWidth(text->width())
                                                        : int(text->minimumSizeHint().height());
                QVERIFY2(text->height() >= needed, qPrintable(QStringLiteral("page %1 in %2: “%3” %4 high, needs %5")
                                                                   .arg(page + 1)
                                                                   .arg(windowHeight)
                                                                   .arg(text->text())
                                                                   .arg(text->height())
                                                                   .arg(needed)));
            }
            // On the last page this does nothing, and the loop ends there.
            view->next();
        }
    }
}

void tst_WhatsNewSheets::threeEntriesPageThroughAndReturnActs()
{
    QList<WhatsNewEntry::Action> acted;
    int closed = 0;
    // The callbacks stand in a fixed order: action, close, open a link, then the language. The
    // last two are left empty here.
    WhatsNewView view(threeEntries(), {[&](const WhatsNewEntry::Action &a) { acted << a; }, [&] { ++closed; }, {}, {}});
    env::set<bool>(&view, qhStaticRendering, true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.counterText(), QStringLiteral("1 of 3"));
    // The button is asked for again before every click, since turning the page replaces it and an
    // old pointer could not be used.
    view.nextButton()->click();
    QCOMPARE(view.counterText(), QStringLiteral("2 of 3"));
    QCOMPARE(view.currentEntry().id, QStringLiteral("b"));
    view.nextButton()->click();
    QCOMPARE(view.counterText(), QStringLiteral("3 of 3"));
    QVERIFY(!view.nextButton());
    view.activateWindow();
    view.setFocus();
    // The focus arrives asynchronously and may land on the sheet or on something inside it. Either
    // will do, but there must be a focused widget before the key is sent to it.
    QTRY_VERIFY_WITH_TIMEOUT(view.hasFocus() || view.isAncestorOf(QApplication::focusWidget()), 10000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(acted.size(), 1);
    // The third fixture entry starts the tour, so Return acted for the page on show and not for
    // the first one.
    QCOMPARE(acted.first().kind, WhatsNewEntry::Action::Kind::StartAppTour);
    view.closeButton()->click();
    // One close after the click on the close button means that neither paging nor Return had
    // called the close callback before.
    QCOMPARE(closed, 1);
    QCOMPARE(acted.size(), 1);
}

// Space on the focused "Next" turns the page, which takes that button away: the focus stays in
// the sheet (on the new "Next", then on the action button), so Space pages on and Return acts.
void tst_WhatsNewSheets::pagingFromTheKeyboardKeepsTheFocusInTheSheet()
{
    QList<WhatsNewEntry::Action> acted;
    QWidget window;
    window.resize(WhatsNewView::sheetWidth + 40, 720);
    auto *view = new WhatsNewView(threeEntries(), {[&](const WhatsNewEntry::Action &a) { acted << a; }, {}, {}, {}}, &window);
    env::set<bool>(view, qhStaticRendering, true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window, so setting it earlier would have
    // no visible effect.
    QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), 10000);
    view->nextButton()->setFocus(Qt::TabFocusReason);
    // The cast gives both sides the same pointer type, which QCOMPARE needs.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(view->nextButton()), 10000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(view->counterText(), QStringLiteral("2 of 3"));
    // Carries out deletions that are waiting for the event loop. Losing the old button is what
    // could take the focus out of the sheet, so the focus is checked after that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view->nextButton()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(view->counterText(), QStringLiteral("3 of 3"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The last page has no Next, so the focus must have moved to the action button for Return to
    // reach it.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view->actionButton()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(acted.size(), 1);
    QCOMPARE(acted.first().kind, WhatsNewEntry::Action::Kind::StartAppTour);
}

// Return on a button the user tabbed to presses that button, as on the application's dialog
// cards: only elsewhere in the sheet is it the default action, which closes the sheet.
void tst_WhatsNewSheets::returnPressesTheButtonTheKeyboardIsOn_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("focus");
    // Each row expects exactly one event, written as text, so one comparison covers both what
    // happened and that nothing else did.
    QTest::addColumn<QString>("expected");
    QTest::newRow("what's new, Learn More") << "whatsNew" << "learnMore" << "opened 0.31.0";
    QTest::newRow("what's new, Next") << "whatsNew" << "next" << "page 2 of 3";
    QTest::newRow("what's new, action") << "whatsNew" << "action" << "acted";
    QTest::newRow("what's new, close") << "whatsNew" << "close" << "closed";
    QTest::newRow("welcome back, second row") << "welcomeBack" << "row" << "acted OpenPastChats";
    QTest::newRow("welcome back, Start Dictating") << "welcomeBack" << "start" << "closed";
}

void tst_WhatsNewSheets::returnPressesTheButtonTheKeyboardIsOn()
{
    QFETCH(QString, sheet);
    QFETCH(QString, focus);
    QFETCH(QString, expected);
    QStringList happened;
    // Only the action of the second fixture entry gets a name of its own. That is how the welcome
    // back case proves that the second row was pressed and not the first.
    const auto onAction = [&](const WhatsNewEntry::Action &a) {
        happened << (a.kind == WhatsNewEntry::Action::Kind::OpenPastChats ? QStringLiteral("acted OpenPastChats")
                                                                         : QStringLiteral("acted"));
    };
    const auto onClose = [&] { happened << QStringLiteral("closed"); };
    QWidget window;
    window.resize(WhatsNewView::sheetWidth + 40, 720);
    QAbstractButton *target = nullptr;
    WhatsNewView *whatsNew = nullptr;
    if (sheet == QLatin1String("whatsNew")) {
        whatsNew = new WhatsNewView(threeEntries(), {onAction, onClose, [&](const QUrl &url) {
                                                          // The link's fragment is the entry's version, which
                                                          // gives "opened 0.31.0" for the first page.
                                                          happened << QStringLiteral("opened ") + url.fragment();
                                                      }, QStringLiteral("en")}, &window);
        env::set<bool>(whatsNew, qhStaticRendering, true);
        // The casts bring the different button types to their common base, as all branches of a
        // conditional must agree on one type.
        target = focus == QLatin1String("learnMore") ? static_cast<QAbstractButton *>(whatsNew->learnMoreButton())
            : focus == QLatin1String("next")         ? static_cast<QAbstractButton *>(whatsNew->nextButton())
            : focus == QLatin1String("action")       ? static_cast<QAbstractButton *>(whatsNew->actionButton())
                                                     : whatsNew->closeButton();
    } else {
        auto *welcome = new WelcomeBackView(threeEntries(), QStringLiteral("Right Alt"), {onAction, onClose}, &window);
        env::set<bool>(welcome, qhStaticRendering, true);
        target = focus == QLatin1String("row") ? static_cast<QAbstractButton *>(welcome->rows().at(1))
                                                : static_cast<QAbstractButton *>(welcome->startButton());
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), 10000);
    // The focus is given with the Tab reason, as it would be for someone moving by keyboard.
    target->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(target), 10000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Turning the page calls none of the callbacks, so its result is read from the counter. The
    // sheet exists in this case, since only a what's-new row expects a page.
    if (expected.startsWith(QLatin1String("page ")))
        happened << QStringLiteral("page ") + whatsNew->counterText();
    // The list must hold this one event. A Return that pressed the button and also ran the default
    // action would leave two.
    QCOMPARE(happened, QStringList{expected});
}

void tst_WhatsNewSheets::pageTurnFollowsReduceMotion()
{
    QCOMPARE(WhatsNewView::pageTurnAnimation(false), QHAnimation::spring(0.07905, 1));
    // The same curve and duration that the motion table at the top gives for the sheet under
    // reduced motion. A change to one needs the other.
    QCOMPARE(WhatsNewView::pageTurnAnimation(true), QHAnimation::timingCurve(QHMotion::easeOut, 0.12));
    WhatsNewView view(threeEntries(), {});
    // The setting is changed between two turns of one view, which shows that it is read at each
    // turn and not kept from the construction.
    env::set<bool>(&view, qhReduceMotion, true);
    view.next();
    QCOMPARE(view.lastPageTurn(), WhatsNewView::pageTurnAnimation(true));
    env::set<bool>(&view, qhReduceMotion, false);
    view.next();
    QCOMPARE(view.lastPageTurn(), WhatsNewView::pageTurnAnimation(false));
    // Never past the last page, never back.
    view.next();
    // Three calls on three entries: the index goes 0, 1, 2 and then stays at 2.
    QCOMPARE(view.index(), 2);
}

void tst_WhatsNewSheets::learnMoreOpensTheEntrysReleaseNotes()
{
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("es")}) {
        QList<QUrl> opened;
        // A new view for each language, as the language is handed over with the callbacks.
        WhatsNewView view(threeEntries(), {{}, {}, [&](const QUrl &url) { opened << url; }, language});
        view.learnMoreButton()->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().fragment(), QStringLiteral("0.31.0"));
        // Compares two truth values, so the path must begin with /es/ for Spanish and must not for
        // English.
        QCOMPARE(opened.first().path().startsWith(QStringLiteral("/es/")), language == QLatin1String("es"));
    }
}

void tst_WhatsNewSheets::tooWideButtonsStackWithLearnMoreBelow()
{
    QList<WhatsNewEntry> entries = threeEntries();
    // The unchanged entries fit side by side, so the stacked layout further down comes from the
    // longer title alone.
    QVERIFY(WhatsNewView(entries, {}).hasWideButtonRow());
    // Only the first entry is changed, the one that a new sheet shows.
    entries[0].actionTitle = QStringLiteral("Open the meeting settings and pick the calendar to follow");
    WhatsNewView view(entries, {});
    QVERIFY(!view.hasWideButtonRow());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Learn More spans the width under the action button, which keeps the trailing edge.
    QVERIFY(view.learnMoreButton()->y() > view.actionButton()->y());
    // The style asks for the full width, and the next check shows that the layout grants it: 500
    // less 24 on each side is 452, with one point of tolerance.
    QVERIFY(view.learnMoreButton()->buttonStyle().fillsWidth);
    QVERIFY(view.learnMoreButton()->width() >= 500 - 48 - 1);
    // Its text at the leading edge, not in the middle of the width.
    QCOMPARE(view.learnMoreButton()->labelRect().left(), view.learnMoreButton()->buttonStyle().horizontalPadding());
    // QRect::right() is the last column inside the rectangle, so a button that ends 24 from the
    // edge reports 475. One less is accepted.
    QVERIFY(view.actionButton()->geometry().right() >= 500 - 24 - 2);
}

// The close button over the hero: the kit's frosted close, at the hero's corner; it answers
// within its circle only, and brightens under the pointer.
void tst_WhatsNewSheets::closeButtonClosesAndBrightensOnHover()
{
    int closed = 0;
    WhatsNewView view({threeEntries().first()}, {{}, [&] { ++closed; }, {}, {}});
    env::set<bool>(&view, qhStaticRendering, true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QHIconButton *button = view.closeButton();
    QCOMPARE(button->buttonStyle().role, QHIconButtonStyle::Role::frostedClose);
    QCOMPARE(button->accessibleName(), QStringLiteral("Close"));
    // A circle 28 across, 16 from the top and from the right edge: its left side is at 500 - 16 -
    // 28 = 456.
    QCOMPARE(button->geometry(), QRect(500 - 16 - 28, 16, 28, 28));
    QCOMPARE(button->circleOpacity(), 0.6);
    button->findChild<QHHoverTracker *>()->setHovered(true);
    // The brighter fill may take a moment to arrive, so the test waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(button->circleOpacity(), 0.8, 10000);
    // The point (1, 1) lies in the button's square but about 18 from its centre, outside the
    // circle's radius of 14, so the click must do nothing. The centre at (14, 14) does close.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(closed, 0);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(14, 14));
    QCOMPARE(closed, 1);
}

// The card's 1-point border is drawn over its content: down the hero's sides and along its
// top, the light line frames the dark picture as it does the texts below.
void tst_WhatsNewSheets::theBorderRunsRoundTheHeroToo()
{
    WhatsNewView view({threeEntries().first()}, {});
    env::set<bool>(&view, qhStaticRendering, true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage drawn = view.grab().toImage();
    // The grabbed picture is in device pixels. Positions in points are multiplied by this ratio
    // before a pixel is read.
    const qreal ratio = view.devicePixelRatioF();
    const QColor border = QHColor::border.resolve(AppAppearanceAnchor::appearanceOf(&view));
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 24;
    };
    const int heroMiddle = WhatsNewView::heroHeight / 2;
    const int textMiddle = WhatsNewView::heroHeight + 60;
    // Left and right of the hero's middle, the top edge, and the left edge beside the texts. The
    // last shows the usual border against which the three around the picture are judged.
    for (const QPoint at : {QPoint(0, heroMiddle), QPoint(499, heroMiddle), QPoint(250, 0), QPoint(0, textMiddle)}) {
        const QColor shown = drawn.pixelColor((QPointF(at) * ratio).toPoint());
        QVERIFY2(near(shown, border), qPrintable(QStringLiteral("(%1, %2): %3").arg(at.x()).arg(at.y()).arg(shown.name())));
    }
}

void tst_WhatsNewSheets::welcomeBackMessageNamesTheKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("message");
    QTest::newRow("key") << QStringLiteral("Right Alt") << 0
                         << QStringLiteral("Hold Right Alt in any app, talk, and let go. Your words are typed where the cursor is.");
    QTest::newRow("no key") << QString() << 0
                            << QStringLiteral("Hold your dictation key in any app, talk, and let go. Your words are typed where the cursor is.");
    QTest::newRow("entries") << QStringLiteral("Right Alt") << 2
                             << QStringLiteral("A few things changed while you were away. Pick one to try first.");
}

void tst_WhatsNewSheets::welcomeBackMessageNamesTheKey()
{
    QFETCH(QString, key);
    QFETCH(int, entries);
    QFETCH(QString, message);
    // Taking 0 entries gives an empty list, which brings the text about the dictation key. With
    // entries in the list the message is about the changes, whatever the key is.
    WelcomeBackView view(threeEntries().mid(0, entries), key, {});
    QCOMPARE(view.message(), message);
    QCOMPARE(view.rows().size(), entries);
    QVERIFY(view.startButton());
    QVERIFY(view.closeButton());
}

void tst_WhatsNewSheets::welcomeBackRowsActAndStartDictatingCloses()
{
    QList<WhatsNewEntry::Action> acted;
    int closed = 0;
    WelcomeBackView view(threeEntries(), QStringLiteral("Right Alt"), {[&](const WhatsNewEntry::Action &a) { acted << a; }, [&] { ++closed; }});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.rows().size(), 3);
    // The rows keep the order of the entries, first to last.
    QCOMPARE(view.rows().at(0)->entry().id, QStringLiteral("a"));
    QCOMPARE(view.rows().at(2)->entry().id, QStringLiteral("c"));
    QCOMPARE(view.rows().at(1)->thumbnail()->size(), QSize(96, 64));
    QVERIFY(view.rows().at(1)->thumbnail()->isCompact());
    // Clicks near the row's top, halfway across, so the whole row must answer and not just its
    // text or picture.
    QTest::mouseClick(view.rows().at(1), Qt::LeftButton, {}, QPoint(view.rows().at(1)->width() / 2, 10));
    QCOMPARE(acted.size(), 1);
    QCOMPARE(acted.first().kind, WhatsNewEntry::Action::Kind::OpenPastChats);
    // A row only reports its action. Closing the card is left to whoever receives it.
    QCOMPARE(closed, 0);
    view.activateWindow();
    view.setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(view.hasFocus() || view.isAncestorOf(QApplication::focusWidget()), 10000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Return with the focus on no particular row stands for Start Dictating, which closes the card
    // and runs no entry's action.
    QCOMPARE(closed, 1);
    view.closeButton()->click();
    QCOMPARE(closed, 2);
    QCOMPARE(acted.size(), 1);
}

void tst_WhatsNewSheets::welcomeBackRowShowsTwoMessageLinesAndHoverFill()
{
    WhatsNewEntry entry = threeEntries().first();
    // About 256 characters, far more than two lines of the row can hold.
    entry.message = QStringLiteral("One line of words that goes on. ").repeated(8);
    WelcomeBackEntryRow row(entry, {});
    env::set<bool>(&row, qhStaticRendering, true);
    // The lines depend on the row's width, so it gets its size before they are counted.
    row.resize(row.sizeHint());
    QCOMPARE(row.messageLineCount(), 2);
    // The words left out are shown to be missing: the second line ends in an ellipsis.
    QVERIFY2(row.messageLines().last().endsWith(QChar(0x2026)), qPrintable(row.messageLines().last()));
    WhatsNewEntry brief = entry;
    brief.message = QStringLiteral("Short and whole.");
    WelcomeBackEntryRow whole(brief, {});
    whole.resize(whole.sizeHint());
    // A message that fits stays as written, in one line and without an ellipsis.
    QCOMPARE(whole.messageLines(), QStringList{brief.message});
    const QColor rest = row.fillColor();
    row.hoverTracker()->setHovered(true);
    // Only a change of colour is required, not a particular shade. The wait leaves time for the
    // fill to change.
    QTRY_VERIFY_WITH_TIMEOUT(row.fillColor() != rest, 10000);
    QCOMPARE(row.accessibleName(), entry.title);
}

// Return presses the row the keyboard is on, so that row must show: tabbed to, it draws the
// kit's focus ring along its edge; focused by a click, it does not.
void tst_WhatsNewSheets::aTabbedToWelcomeBackRowShowsTheFocusRing()
{
    QWidget window;
    auto *row = new WelcomeBackEntryRow(threeEntries().first(), {}, &window);
    env::set<bool>(row, qhStaticRendering, true);
    row->resize(row->sizeHint());
    window.resize(row->size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), 10000);
    // Near the top edge, halfway across, where the ring is drawn and the row's contents and
    // corners are not.
    const QPoint edge(row->width() / 2, 1);
    const QColor ring = QHColor::ring.resolve(AppAppearanceAnchor::appearanceOf(row));
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 24;
    };
    for (const Qt::FocusReason reason : {Qt::TabFocusReason, Qt::MouseFocusReason}) {
        // Setting the focus on a widget that already has it sends no new focus event. Without
        // clearing it, the second round would keep the Tab reason and its ring.
        row->clearFocus();
        row->setFocus(reason);
        QTRY_VERIFY_WITH_TIMEOUT(row->hasFocus(), 10000);
        const QColor shown = row->grab().toImage().pixelColor(edge * row->devicePixelRatioF());
        // The ring must be seen exactly when the reason is Tab: the same line demands it in the
        // first round and forbids it in the second.
        QVERIFY2(near(shown, ring) == (reason == Qt::TabFocusReason), qPrintable(shown.name()));
    }
}

void tst_WhatsNewSheets::windowShowsTheAnnouncementOnceAndRecordsItsClose()
{
    // The settings live in a temporary directory, so each run starts without earlier announcement
    // records and leaves the user's own settings alone.
    QTemporaryDir dir;
    AppDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("test"));
    ManualClock clock;
    MenuBarManager menuBar(defaults, QStringLiteral("test"), clock);
    // Taken once and copied into both lambdas, so the centre and the context agree on the time
    // however long the test runs.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AnnouncementCenter center(defaults, [now] { return now; });
    // Marks 0.29.0 as already seen. With 0.31.0 as the current version, the announcement is then
    // about what came in between.
    center.noteVersionSeen(QStringLiteral("0.29.0"));
    MainWindowAnnouncements announcements(center, [now] {
        MainWindowAnnouncements::Context context;
        context.currentVersion = QStringLiteral("0.31.0");
        context.totalWords = 600;
        context.onboardingCompletedAt = now.addDays(-2);
        return context;
    });

    MainWindowServices services;
    services.defaults = &defaults;
    services.menuBar = &menuBar;
    services.clock = &clock;
    int shown = 0;
    // The window asks for an announcement through this function. No value means there is nothing
    // to show; otherwise the picked one travels as the modal's payload, from which the other
    // callbacks read it back.
    services.pickAnnouncement = [&]() -> std::optional<AppModal> {
        const auto picked = announcements.pick();
        if (!picked)
            return std::nullopt;
        return AppModal::of(AppModal::Kind::announcement, QVariant::fromValue(*picked));
    };
    services.announcementShown = [&](const AppModal &modal) {
        ++shown;
        announcements.markShown(modal.payload.value<MainWindowAnnouncement>());
    };
    services.announcementClosed = [&](const AppModal &modal) {
        center.recordDismissed(modal.payload.value<MainWindowAnnouncement>().recordID());
    };
    // Supplies the cards that the window builds for each kind of modal. It is moved into the
    // window, so both cards have to be registered before that.
    MainWindowRegistry registry;
    registry.setCard(AppModal::Kind::announcement, [](const AppModal &modal, const MainWindowContext &) -> QWidget * {
        return new WhatsNewView(modal.payload.value<MainWindowAnnouncement>().entries, {});
    });
    registry.setCard(AppModal::Kind::shortcuts, [](const AppModal &, const MainWindowContext &) { return new QWidget; });
    // Created last and so destroyed first: its callbacks refer to the centre, the announcements
    // and the counter above, which must outlive it.
    MainWindowView view(services, std::move(registry));

    // Another card up: the check waits.
    view.showModal(AppModal::of(AppModal::Kind::shortcuts));
    // The check runs while the shortcuts card is up. It must not count as shown, or the
    // announcement would be used up without having been seen.
    view.runAnnouncementCheck();
    QCOMPARE(shown, 0);
    view.dismissModal();

    view.runAnnouncementCheck();
    QCOMPARE(shown, 1);
    QVERIFY(view.modals().activeModal());
    const auto announcement = view.modals().activeModal()->payload.value<MainWindowAnnouncement>();
    QCOMPARE(announcement.kind, MainWindowAnnouncement::Kind::WhatsNew);
    QCOMPARE(announcement.entries.size(), 2);
    // The card may be the sheet itself or a wrapper around it; both are accepted.
    QVERIFY(qobject_cast<WhatsNewView *>(view.card()) || view.card()->findChild<WhatsNewView *>());
    // Showing alone is enough to mark the announcement as seen, before it is closed.
    QVERIFY(center.hasBeenSeen(QStringLiteral("whatsNew.0.31.0-detection")));

    // Closing records one dismissal; a further check in this launch shows nothing.
    view.closeModal();
    // The dismissal is stored under the same identifier that was marked as seen, so both facts
    // belong to one record.
    QCOMPARE(center.log().records.value(QStringLiteral("whatsNew.0.31.0-detection")).dismissedCount, 1);
    view.runAnnouncementCheck();
    QCOMPARE(shown, 1);
    QVERIFY(!view.modals().activeModal());
}

// The catalogue's what's-new screens show entries as the catalogue has them: the art over an
// entry's text is the entry's own scene.
void tst_WhatsNewSheets::catalogueSheetsShowEachEntryWithItsOwnArt()
{
    ScreenCatalogue catalogue;
    registerOnboardingScreens(catalogue);
    const QList<WhatsNewEntry> known = WhatsNewEntry::catalog();
    int sheets = 0;
    for (const Screen *screen : catalogue.matching({QStringLiteral("onboarding-whatsnew-*")})) {
        // Clock and context are declared before the widget, so they still exist while it is
        // destroyed at the end of each round.
        ManualClock clock(ScreenContext::fixedNow());
        ScreenContext context(AppAppearance::light, false, clock);
        const std::unique_ptr<QWidget> top(screen->build(context));
        auto *view = top->findChild<WhatsNewView *>();
        // The name pattern also matches screens without a what's-new sheet; those are passed over.
        if (!view)
            continue;
        ++sheets;
        const WhatsNewEntry &shown = view->currentEntry();
        // The entry is looked up by its identifier, and its scene is then compared both with the
        // shown entry and with the hero that draws it.
        const auto entry = std::find_if(known.begin(), known.end(), [&](const WhatsNewEntry &e) { return e.id == shown.id; });
        QVERIFY2(entry != known.end(), qPrintable(screen->name));
        QVERIFY2(entry->scene == shown.scene, qPrintable(screen->name));
        QCOMPARE(view->hero()->scene(), entry->scene);
    }
    // Guards against an empty loop: if the pattern matched nothing, or no screen held a sheet,
    // every check above would be skipped.
    QVERIFY(sheets >= 6);
}

QTEST_MAIN(tst_WhatsNewSheets)
#include "tst_WhatsNewSheets.moc"
