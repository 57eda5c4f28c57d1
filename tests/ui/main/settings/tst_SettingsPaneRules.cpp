// The settings panes' rules that hold apart from their views.
#include "meetings/settings/MeetingSettingValues.h"
#include "core/AppDefaults.h"
#include "input/FnHotkeyTypes.h"
#include "ui/design/controls/QHActivityViews.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/main/settings/AppUpdatesSettingsPane.h"
#include "ui/main/settings/DataPrivacySettingsPane.h"
#include "ui/main/settings/FnHotkeyStatusView.h"
#include "ui/main/settings/MeetingsSettingsPane.h"
#include "ui/main/settings/ModelRows.h"
#include "ui/main/settings/MouseButtonRow.h"
#include "ui/main/settings/SettingsAppRows.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/ShortcutRecorder.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/Environment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace qh;

// Checks the settings panes' rules by calling their free functions or building a single view and
// reading its state, geometry, pixels or accessibility tree. A slot ending in _data fills a table,
// Qt Test then runs the slot of the same name once for each row, and QFETCH reads the row's
// columns by name. The enums and structs carried in those columns need the metatype declarations
// that start here. Tests that measure a laid-out view show it and wait for its window first,
// because layouts settle then. Every slot builds its own objects, so the tests share no state and
// can run singly or in another order.
Q_DECLARE_METATYPE(FnHotkeyMonitoringStatus)
Q_DECLARE_METATYPE(ModelRow::Control)
Q_DECLARE_METATYPE(HotkeyOption)
Q_DECLARE_METATYPE(MeetingSettingValues::Key)
Q_DECLARE_METATYPE(WhisperModelRecommendationTier)

namespace {
using K = FnHotkeyMonitoringStatus::Kind;
using R = FnHotkeyFailureReason;
// Short forms for the tables below. A status built from a kind alone carries no failure reason, so
// failures go through the other helper.
FnHotkeyMonitoringStatus of(K kind)
{
    return FnHotkeyMonitoringStatus::of(kind);
}
// Wraps a reason in a failed status, which is how the tables tell one failure from another.
FnHotkeyMonitoringStatus failed(R reason)
{
    return FnHotkeyMonitoringStatus::failed(reason);
}
} // namespace

// Qt Test finds the tests through the meta-object, so a new one must be a private slot, and a
// table must be named exactly as its test with _data added. A table whose name does not match is
// not used.
class SettingsPaneRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fnStatusButtons_data();
    void fnStatusButtons();
    void fnPanel_data();
    void fnPanel();
    void modelRowControl_data();
    void modelRowControl();
    void modelRowMenu();
    void modelRowProgressFillsItsColumn();
    void downloadPercentSitsAtTheTrailingEdge_data();
    void downloadPercentSitsAtTheTrailingEdge();
    void downloadPercentCountsUpWithTheBar_data();
    void downloadPercentCountsUpWithTheBar();
    void downloadPercentFollowsTheLocale();
    void downloadLineParts_data();
    void downloadLineParts();
    void recommendationBadgeTiers_data();
    void recommendationBadgeTiers();
    void updatesDetail();
    void enhancementDetail();
    void meetingPreferencesClamp_data();
    void meetingPreferencesClamp();
    void instructionsKeepThreeHundredCharacters();
    void notesLanguages();
    void tripleTapTitle();
    void mouseButtonsFromQt();
    void recordableShortcuts();
    void sectionHeadingIsOneHeader();
    void sectionCardHasTheKitsCorners();
    void settingsButtonFitsItsTitle();
    void rowIconIsNotRead();
    void runningApplications();
};

// The warns column stands for the triangle icon and is separate from the buttons: a missing
// permission warns although it offers nothing to press.
void SettingsPaneRulesTest::fnStatusButtons_data()
{
    QTest::addColumn<FnHotkeyMonitoringStatus>("status");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("warns");
    // An empty list means that the status must offer no button at all, which the test checks as
    // strictly as a wrong title.
    const QStringList none;
    QTest::newRow("inactive") << of(K::Inactive) << QStringList{"Try Again"} << true;
    // Nothing this session offers grants key access, and Fn's setting is Quillhaven's own: no
    // button opens a desktop panel that cannot mend it.
    QTest::newRow("permission") << of(K::PermissionRequired) << none << true;
    // These two send the user to setting up Fn, while an inactive status or a failure offers a
    // retry.
    QTest::newRow("system action") << of(K::SystemActionRequired) << QStringList{"Set Up Fn"} << true;
    QTest::newRow("conflict") << of(K::Conflict) << QStringList{"Set Up Fn"} << true;
    // From here to recovering the status neither warns nor offers a button: the key works or is on
    // its way to working.
    QTest::newRow("preparing") << of(K::Preparing) << none << false;
    QTest::newRow("installing") << of(K::Installing) << none << false;
    QTest::newRow("active") << of(K::Active) << none << false;
    QTest::newRow("recovering") << of(K::Recovering) << none << false;
    // Each failure row expects a single retry, whatever the reason. The failed write has no row of
    // its own; the test compares its explanation with that of the failed read.
    QTest::newRow("tap") << failed(R::EventTapUnavailable) << QStringList{"Try Again"} << true;
    // Quillhaven's own Fn setting failed: nothing in the desktop's Keyboard Settings mends it.
    QTest::newRow("read") << failed(R::SystemActionReadFailed) << QStringList{"Try Again"} << true;
    QTest::newRow("invalid") << failed(R::InvalidSystemPreference) << QStringList{"Try Again"} << true;
    QTest::newRow("journal") << failed(R::JournalUnavailable) << QStringList{"Try Again"} << true;
    QTest::newRow("restore") << failed(R::SystemActionRestoreFailed) << QStringList{"Try Again"} << true;
    QTest::newRow("lease") << failed(R::LeaseOwnedByAnotherProcess) << QStringList{"Try Again"} << true;
    QTest::newRow("settings unreadable") << failed(R::SystemSettingsUnavailable) << QStringList{"Try Again"} << true;
}

void SettingsPaneRulesTest::fnStatusButtons()
{
    QFETCH(FnHotkeyMonitoringStatus, status);
    QFETCH(QStringList, buttons);
    QFETCH(bool, warns);
    const FnStatusPresentation p = fnStatusPresentation(status);
    QStringList titles;
    // Titles are compared instead of enum values, so both the choice and order of the buttons and
    // the words on them are covered.
    for (auto b : p.buttons)
        titles << fnStatusButtonTitle(b);
    QCOMPARE(titles, buttons);
    // Compared both ways: a status that should warn must have the triangle, and one that should
    // not must have another icon.
    QCOMPARE(p.icon == QHIconName::triangleAlert, warns);
    QVERIFY(!p.title.isEmpty());
    // A read and a write that fail say the same.
    QCOMPARE(fnStatusPresentation(failed(R::SystemActionReadFailed)).explanation,
             fnStatusPresentation(failed(R::SystemActionWriteFailed)).explanation);
    // Said in words a Linux user has: no settings Linux lacks, no names of X extensions.
    const FnStatusPresentation p2 = fnStatusPresentation(status);
    // The match is case-sensitive, unlike the one for "restart" below, so "Emoji" is caught but
    // "emoji" would pass. The title and the explanation are searched, the button titles are not.
    for (const char *foreign : {"what Fn does", "Keyboard Settings", "XInput", "XTest", "X server", "macOS", "System Settings",
                                "Emoji", "Input Monitoring", "Do Nothing"})
        QVERIFY2(!p2.title.contains(QLatin1String(foreign)) && !p2.explanation.contains(QLatin1String(foreign)),
                 qPrintable(p2.title + QLatin1Char(' ') + p2.explanation));
    // Every failure is Quillhaven's own files or keyboard access: no restart mends any of them.
    QVERIFY2(!p2.explanation.contains(QLatin1String("restart"), Qt::CaseInsensitive), qPrintable(p2.explanation));
}

// With Fn chosen, the panel is open in the rows where the key is not yet active. With another
// choice it stays closed unless the failure still concerns the user.
void SettingsPaneRulesTest::fnPanel_data()
{
    QTest::addColumn<HotkeyOption>("key");
    QTest::addColumn<FnHotkeyMonitoringStatus>("status");
    QTest::addColumn<bool>("expanded");
    QTest::newRow("fn active") << HotkeyOption::Fn << of(K::Active) << false;
    QTest::newRow("fn preparing") << HotkeyOption::Fn << of(K::Preparing) << true;
    QTest::newRow("fn inactive") << HotkeyOption::Fn << of(K::Inactive) << true;
    QTest::newRow("other inactive") << HotkeyOption::RightControl << of(K::Inactive) << false;
    // A failed restore opens the panel even though Right Control is chosen. Compare the next row,
    // where a failed tap without any dictation key leaves it closed.
    QTest::newRow("other restore failed") << HotkeyOption::RightControl << failed(R::SystemActionRestoreFailed) << true;
    QTest::newRow("other tap failed") << HotkeyOption::None << failed(R::EventTapUnavailable) << false;
}

void SettingsPaneRulesTest::fnPanel()
{
    QFETCH(HotkeyOption, key);
    QFETCH(FnHotkeyMonitoringStatus, status);
    QFETCH(bool, expanded);
    QCOMPARE(fnStatusPanelExpanded(key, status), expanded);
}

// The rows fix an order of precedence: a running download wins over being selected, being selected
// wins over a missing file, and only then does the file decide between download and use.
void SettingsPaneRulesTest::modelRowControl_data()
{
    QTest::addColumn<bool>("builtIn");
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<ModelRow::Control>("control");
    QTest::newRow("downloading and selected") << true << false << true << true << ModelRow::Control::progress;
    // Selected but without a file still reads as in use, so the missing file alone must not bring
    // back the download button.
    QTest::newRow("selected without file") << true << false << true << false << ModelRow::Control::inUse;
    QTest::newRow("missing") << true << false << false << false << ModelRow::Control::download;
    QTest::newRow("downloaded") << true << true << false << false << ModelRow::Control::use;
    QTest::newRow("imported in use") << false << true << true << false << ModelRow::Control::inUse;
    // An imported model without its file gets the download control too, but the end of the test
    // expects that button to be disabled.
    QTest::newRow("imported without file") << false << false << false << false << ModelRow::Control::download;
}

// Asks the static rule for the control first, then builds a busy row from the same model and
// checks which of its parts are disabled.
void SettingsPaneRulesTest::modelRowControl()
{
    QFETCH(bool, builtIn);
    QFETCH(bool, downloaded);
    QFETCH(bool, selected);
    QFETCH(bool, downloading);
    QFETCH(ModelRow::Control, control);
    LocalModelItem model;
    // The name must be one that builtInDefinition knows, since its result is dereferenced at once.
    model.source = builtIn ? LocalModelItem::Source::builtIn(*WhisperModelDefinition::builtInDefinition(QStringLiteral("ggml-base")))
                           : LocalModelItem::Source::imported();
    model.name = builtIn ? QStringLiteral("ggml-base") : QStringLiteral("mine");
    model.displayName = QStringLiteral("Model");
    model.sizeDescription = QStringLiteral("142 MB");
    // The file URL is what marks a model as downloaded here. The test does not create the file.
    if (downloaded)
        model.fileURL = QStringLiteral("/tmp/model.bin");
    // The progress of 0.5 is the same in every row, so the expected control follows from the flags
    // and the model alone.
    ModelRowState state{selected, downloading, 0.5, false};
    QCOMPARE(ModelRow::control(model, state), control);

    // Busy disables download, use and trash; the menu keeps its items.
    state.isBusy = true;
    // The actions are all left empty, so what the row shows and disables below depends on the
    // model and the state, not on the callbacks.
    ModelRow row(model, state, {});
    // The buttons are found by object name. A row without this control has no such button, and the
    // check is then skipped instead of failing.
    if (auto *download = row.findChild<QAbstractButton *>(QStringLiteral("download")))
        QVERIFY(!download->isEnabled());
    if (auto *use = row.findChild<QAbstractButton *>(QStringLiteral("select")))
        QVERIFY(!use->isEnabled());
    // The pointer is put over the row before its delete button is asked for. A row that has none
    // passes.
    row.setHovered(true);
    if (row.deleteButton())
        QVERIFY(!row.deleteButton()->isEnabled());
    // The menu has items exactly when the model is downloaded, busy or not: "downloaded" has them,
    // "selected without file" has none.
    QCOMPARE(row.contextMenuItems().isEmpty(), !downloaded);
    // An imported model never downloads.
    if (!builtIn && control == ModelRow::Control::download)
        QVERIFY(!row.findChild<QAbstractButton *>(QStringLiteral("download"))->isEnabled());
}

// Covers the menu's ids and order, the subtitle's fallbacks and the badge's null result. The ids
// are compared because they do not change with the wording.
void SettingsPaneRulesTest::modelRowMenu()
{
    QStringList ids;
    // The callbacks are empty and the items are listed all the same, so an item's presence does
    // not depend on its action being set.
    for (const QHMenuItem &item : modelRowMenuItems(false, {}, {}, {}))
        ids << item.id();
    QCOMPARE(ids, (QStringList{"use", "reveal", "divider.delete", "delete"}));
    // Passing true drops "use", and the list then starts at "reveal".
    QCOMPARE(modelRowMenuItems(true, {}, {}, {}).constFirst().id(), QStringLiteral("reveal"));

    // The source is left at its default, which the subtitle below reads as imported.
    LocalModelItem imported;
    imported.name = QStringLiteral("x");
    imported.sizeDescription = QStringLiteral("3 MB");
    // The size's number and unit are held together by a no-break space.
    QCOMPARE(ModelRow::subtitle(imported), QStringLiteral(u"Imported\u00A0·\u00A03\u00A0MB"));
    // A copy whose kind says built-in while its name, "x", matches no built-in model. The subtitle
    // then falls back to a general sentence instead of a model's own description.
    LocalModelItem unknown = imported;
    unknown.source.kind = LocalModelItem::SourceKind::BuiltIn;
    QCOMPARE(ModelRow::subtitle(unknown), QStringLiteral(u"A Whisper model you imported.\u00A0·\u00A03\u00A0MB"));
    QVERIFY(!modelRecommendationBadge(WhisperModelRecommendationTier::MostAccurate));
    // The badge is made without a parent, so the caller owns it and the unique_ptr frees it.
    std::unique_ptr<QWidget> badge(modelRecommendationBadge(WhisperModelRecommendationTier::Recommended));
    QVERIFY(badge);
}

// A running download's bar takes the control column's room (164 px less the percentage and the
// x button), not a sliver beside an empty space.
void SettingsPaneRulesTest::modelRowProgressFillsItsColumn()
{
    // A built-in model without a file URL, marked as downloading in the state below, so that the
    // row shows its progress line.
    LocalModelItem model;
    model.source = LocalModelItem::Source::builtIn(WhisperModelDefinition::recommended());
    model.name = QStringLiteral("ggml-large-v3-turbo-q5_0");
    model.displayName = QStringLiteral("Balanced");
    model.sizeDescription = QStringLiteral("547 MB");
    ModelRow row(model, ModelRowState{false, true, 0.42, false}, ModelRowActions{{}, {}, [] {}, {}, {}});
    row.resize(640, row.sizeHint().height());
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QVERIFY(row.progressView());
    // The line has the column's full width, so the bar's share can be worked out from 164 below.
    QCOMPARE(row.progressView()->width(), 164);
    auto *bar = row.progressView()->findChild<QHProgressBar *>();
    QVERIFY(bar);
    // Taken from 164 are the percentage's least width of 34, 28 for the x button and two gaps of
    // 8, which leaves 86. The check is a lower bound, so a bar that is wider still passes.
    QVERIFY2(bar->width() >= 164 - 8 - 34 - 8 - 28, qPrintable(QString::number(bar->width())));
}

// The percentage keeps to the trailing edge of its at-least-34 frame, next to the x button,
// whatever the number's width.
void SettingsPaneRulesTest::downloadPercentSitsAtTheTrailingEdge_data()
{
    // One, two and three digits: "5%" leaves the most empty room in the frame, so it shows best
    // whether the number is really pushed to the edge.
    QTest::addColumn<double>("progress");
    QTest::newRow("one digit") << 0.05;
    QTest::newRow("two digits") << 0.42;
    QTest::newRow("done") << 1.0;
}

// Finds the drawn text by its pixels, since the label's geometry tells where its frame is and not
// where the ink falls inside it.
void SettingsPaneRulesTest::downloadPercentSitsAtTheTrailingEdge()
{
    QFETCH(double, progress);
    ModelDownloadProgressView view(progress, [] {}, QStringLiteral("Balanced"));
    view.resize(164, view.sizeHint().height());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget *percent = view.percentView();
    QVERIFY(percent);
    QVERIFY(percent->width() >= 34);
    // Starting from full transparency, a pixel with any alpha must come from the text.
    QImage image(percent->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which the default flags would paint and
    // which would then count as ink in every column.
    percent->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The bounds start reversed, so the first inked pixel sets both. Without any ink inkRight
    // stays at -1 and the next check fails before the position is judged.
    int inkLeft = image.width(), inkRight = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
    QVERIFY(inkRight >= 0);
    // At most two columns may stay empty after the text: in a frame 34 wide the last ink must lie
    // in column 31, 32 or 33. inkLeft serves the failure message only.
    QVERIFY2(inkRight >= image.width() - 3,
             qPrintable(QStringLiteral("ink %1..%2 of %3").arg(inkLeft).arg(inkRight).arg(image.width())));
}

// A new number rolls in on the bar's own glide, reduce motion or not: the old one leaves as the
// new one arrives, never swapped ahead of the bar.
void SettingsPaneRulesTest::downloadPercentCountsUpWithTheBar_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("motion") << false;
    QTest::newRow("reduce motion") << true;
}

void SettingsPaneRulesTest::downloadPercentCountsUpWithTheBar()
{
    QFETCH(bool, reduceMotion);
    QWidget window;
    // Set on the window before its child view is made, so the view has the setting from its first
    // update on.
    env::set(&window, qhReduceMotion, reduceMotion);
    auto *view = new ModelDownloadProgressView(0.2, [] {}, QStringLiteral("Balanced"), &window);
    view->resize(164, view->sizeHint().height());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QHRollingText *percent = view->percentView();
    QCOMPARE(percent->text(), QStringLiteral("20%"));
    // The checks that follow must come straight after this call, without running the event loop:
    // the roll lasts 0.12 seconds, and a wait here could let it finish first.
    view->setProgress(0.6);
    QCOMPARE(percent->text(), QStringLiteral("60%"));
    QVERIFY(percent->isRolling());
    // Text and outgoing text are both checked because during the roll the label holds two numbers:
    // it already reports the new one while the old one is still leaving.
    QCOMPARE(percent->outgoingText(), QStringLiteral("20%"));
    // There is an animation to dereference only while the label rolls, which is why isRolling is
    // checked first.
    QCOMPARE(*percent->runningAnimation(), QHAnimation::linear(0.12));
    // Counting up: the new number comes from below.
    QVERIFY(percent->incomingLine().offset > 0);
    // Waits for the first roll to end. Otherwise the check after the repeated value could not tell
    // a new roll from the old one.
    QTRY_VERIFY(!percent->isRolling());
    // The same number again is no change.
    view->setProgress(0.6);
    // Checked at once and not awaited: a roll started by mistake would show now and be over a
    // moment later.
    QVERIFY(!percent->isRolling());
}

void SettingsPaneRulesTest::downloadPercentFollowsTheLocale()
{
    // Neither a cancel action nor a model name is needed for the percentage. The view is not shown
    // either, so the text must not depend on painting.
    ModelDownloadProgressView view(0.5, {}, QString());
    QCOMPARE(view.percentText(), QStringLiteral("50%"));
    // A locale set on the window reaches the line as a locale change.
    view.setLocale(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(view.percentText(), QHProgressMath::percentText(0.5, QLocale(QLocale::German, QLocale::Germany)));
    // German writes a space before the percent sign. Without this check the comparison above would
    // also hold if the locale changed nothing.
    QVERIFY(view.percentText() != QStringLiteral("50%"));
    // The label must follow too, not only the text that the view computes.
    QCOMPARE(view.percentView()->text(), view.percentText());
}

// From left to right: the bar, the percentage and, when the caller can cancel, the x that names
// the model to a screen reader; nothing more at either end of the download.
void SettingsPaneRulesTest::downloadLineParts_data()
{
    // The two ends of the range are the cancellable rows, so both 0% and 100% must keep the same
    // three parts.
    QTest::addColumn<double>("progress");
    QTest::addColumn<bool>("cancellable");
    QTest::addColumn<QString>("percent");
    QTest::newRow("nothing yet, cancellable") << 0.0 << true << QStringLiteral("0%");
    QTest::newRow("done, cancellable") << 1.0 << true << QStringLiteral("100%");
    QTest::newRow("half, no cancel") << 0.5 << false << QStringLiteral("50%");
}

void SettingsPaneRulesTest::downloadLineParts()
{
    QFETCH(double, progress);
    QFETCH(bool, cancellable);
    QFETCH(QString, percent);
    int cancelled = 0;
    // A lambda and nullptr have no common type, so the lambda is wrapped in std::function. The
    // other branch then becomes an empty function, which is how a caller says that there is no
    // cancelling.
    ModelDownloadProgressView view(progress, cancellable ? std::function<void()>([&cancelled] { ++cancelled; }) : nullptr,
                                   cancellable ? QStringLiteral("Balanced") : QString());
    view.resize(240, view.sizeHint().height());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *bar = view.findChild<QHProgressBar *>();
    QVERIFY(bar);
    QCOMPARE(bar->value(), progress);
    QCOMPARE(view.percentView()->text(), percent);
    // Direct children only, because the parts may have children of their own. Hidden ones are left
    // out, so the count is of what the user sees.
    QList<QWidget *> parts;
    for (QWidget *w : view.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(&view))
            parts << w;
    // findChildren does not list the children by their place on screen, so they are sorted by
    // their left edge before the order is checked.
    std::sort(parts.begin(), parts.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    QCOMPARE(parts.size(), cancellable ? 3 : 2);
    QCOMPARE(parts.at(0), static_cast<QWidget *>(bar));
    QCOMPARE(parts.at(1), static_cast<QWidget *>(view.percentView()));
    if (!cancellable) {
        // Without a cancel action the button must not exist at all, and the checks below would
        // have nothing to work on.
        QVERIFY(!view.cancelButton());
        return;
    }
    QHIconButton *x = view.cancelButton();
    QCOMPARE(parts.at(2), static_cast<QWidget *>(x));
    QCOMPARE(x->iconName(), QHIconName::x);
    QCOMPARE(x->buttonStyle(), (QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::sm}));
    QCOMPARE(x->accessibleName(), QStringLiteral("Cancel download of Balanced"));
    // The modifier is checked first because the next line reads its content through the pointer.
    QVERIFY(TooltipModifier::of(x));
    QCOMPARE(TooltipModifier::of(x)->content().text, QStringLiteral("Cancel Download"));
    // A real click goes through the button's own handling, and the counter then shows that the
    // action ran exactly once.
    QTest::mouseClick(x, Qt::LeftButton);
    QCOMPARE(cancelled, 1);
}

// Only the recommended model wears a badge; the others get nothing, not an empty one.
void SettingsPaneRulesTest::recommendationBadgeTiers_data()
{
    QTest::addColumn<WhisperModelRecommendationTier>("tier");
    QTest::addColumn<bool>("badged");
    QTest::newRow("recommended") << WhisperModelRecommendationTier::Recommended << true;
    QTest::newRow("most accurate") << WhisperModelRecommendationTier::MostAccurate << false;
    QTest::newRow("lightweight") << WhisperModelRecommendationTier::Lightweight << false;
    QTest::newRow("lightweight English") << WhisperModelRecommendationTier::LightweightEnglish << false;
}

void SettingsPaneRulesTest::recommendationBadgeTiers()
{
    QFETCH(WhisperModelRecommendationTier, tier);
    QFETCH(bool, badged);
    // An unbadged tier gives a null pointer, which the unique_ptr holds without harm; a badge has
    // no parent and is freed here.
    std::unique_ptr<QWidget> made(modelRecommendationBadge(tier));
    QCOMPARE(bool(made), badged);
    if (!badged)
        return;
    auto *badge = qobject_cast<QHBadge *>(made.get());
    QVERIFY(badge);
    QCOMPARE(badge->text(), QStringLiteral("Recommended"));
    QCOMPARE(badge->variant(), QHBadge::Variant::brandLight);
    QVERIFY(!badge->icon());
}

void SettingsPaneRulesTest::updatesDetail()
{
    // The first flag settles it: when true there is nothing to explain, even with the second one
    // false. When it is false, the second chooses between a copy that can still check for updates
    // and one that can do neither.
    QCOMPARE(automaticUpdatesDetail(true, false), std::nullopt);
    QCOMPARE(*automaticUpdatesDetail(false, true),
             QStringLiteral("Quillhaven checks for updates, but this copy can’t install them in the background."));
    QCOMPARE(*automaticUpdatesDetail(false, false), QStringLiteral("This copy of Quillhaven can’t check for or install updates on its own."));
}

// Walks all four combinations. The first flag adds the text around the cursor, the second changes
// the opening to Instant dictation, and with both set the two must appear together. Only openings
// and fragments are compared, so the rest of each sentence can be reworded.
void SettingsPaneRulesTest::enhancementDetail()
{
    QVERIFY(enhancementPrivacyDetail(false, false).startsWith(QStringLiteral("The text of each dictation goes")));
    QVERIFY(enhancementPrivacyDetail(true, false).contains(QStringLiteral("the text around the cursor")));
    QVERIFY(enhancementPrivacyDetail(false, true).startsWith(QStringLiteral("With Instant dictation")));
    QVERIFY(enhancementPrivacyDetail(true, true).contains(QStringLiteral("with the text around the cursor")));
    QCOMPARE(dataPrivacyTexts(DataPrivacyConfirmation::stopKeeping).confirm, QStringLiteral("Delete Transcripts"));
}

// A stored value is kept only if it is one of those offered. Anything else, a missing value
// included, reads as the default of its key.
void SettingsPaneRulesTest::meetingPreferencesClamp_data()
{
    QTest::addColumn<MeetingSettingValues::Key>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("read");
    using P = MeetingSettingValues::Key;
    QTest::newRow("missing duration") << P::maximumDuration << QVariant() << QVariant(10800.0);
    QTest::newRow("offered duration") << P::maximumDuration << QVariant(7200.0) << QVariant(7200.0);
    // An odd value goes to the default and not to its nearest neighbour: 5400 lies closer to the
    // offered 7200, yet it reads as 10800.
    QTest::newRow("odd duration") << P::maximumDuration << QVariant(5400.0) << QVariant(10800.0);
    QTest::newRow("odd lead") << P::reminderLead << QVariant(90.0) << QVariant(60.0);
    // Zero is a choice of its own. It must not be taken for a missing value and turned into 60.
    QTest::newRow("never") << P::reminderLead << QVariant(0.0) << QVariant(0.0);
    QTest::newRow("odd when") << P::whenDetected << QVariant(QStringLiteral("later")) << QVariant(QStringLiteral("ask"));
    QTest::newRow("start") << P::whenDetected << QVariant(QStringLiteral("start")) << QVariant(QStringLiteral("start"));
    // The last three rows give no stored value, and the defaults differ by key: true, false and
    // "auto".
    QTest::newRow("notes with AI") << P::notesWithAI << QVariant() << QVariant(true);
    QTest::newRow("hide") << P::hidesFromScreenSharing << QVariant() << QVariant(false);
    QTest::newRow("language") << P::notesLanguage << QVariant() << QVariant(QStringLiteral("auto"));
}

void SettingsPaneRulesTest::meetingPreferencesClamp()
{
    QFETCH(MeetingSettingValues::Key, key);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, read);
    // The stored value is passed in directly, so the rule is tested without a settings file.
    QCOMPARE(MeetingSettingValues::clamped(key, stored), read);
}

void SettingsPaneRulesTest::instructionsKeepThreeHundredCharacters()
{
    // For plain letters the UTF-16 length equals the number of characters, so size() can be
    // compared with the limit.
    const QString letters(500, QLatin1Char('a'));
    QCOMPARE(MeetingSettingValues::firstCharacters(letters, 300).size(), 300);
    // An emoji with its modifier is one character to the user.
    const QString thumb = QStringLiteral("👍🏽");
    QString emoji;
    // Each thumb takes four UTF-16 units, so this string is 1200 units long but 300 characters. A
    // limit on units would cut it to 75 thumbs.
    for (int i = 0; i < 300; ++i)
        emoji += thumb;
    QCOMPARE(MeetingSettingValues::firstCharacters(emoji, 300), emoji);
    // The character past the limit goes as a whole, hand and skin tone together. Cutting inside it
    // would leave a changed emoji or half a surrogate pair.
    QCOMPARE(MeetingSettingValues::firstCharacters(emoji + thumb, 300), emoji);
    // Short text comes back untouched, outer spaces included: the function limits and does not
    // trim.
    QCOMPARE(MeetingSettingValues::firstCharacters(QStringLiteral("  a "), 300), QStringLiteral("  a "));
}

void SettingsPaneRulesTest::notesLanguages()
{
    // Three codes give four options because "auto" is put first. "de" then comes before "fr"
    // although it was passed after it, and "xx", which names no known language, stays last with
    // its code as the title.
    const QList<NotesLanguageOption> options = notesLanguageOptions({QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("xx")});
    QCOMPARE(options.size(), 4);
    QCOMPARE(options[0].value, QStringLiteral("auto"));
    QCOMPARE(options[1].value, QStringLiteral("de"));
    QCOMPARE(options[2].value, QStringLiteral("fr"));
    QCOMPARE(options[3].title, QStringLiteral("xx"));
}

void SettingsPaneRulesTest::tripleTapTitle()
{
    // The qh:: prefix is needed: inside this class the plain name means the test slot, which hides
    // the free function. Without a key's name the title speaks of the dictation key in general.
    QCOMPARE(qh::tripleTapTitle(std::nullopt), QStringLiteral("Triple-tap the dictation key for notes"));
    QCOMPARE(qh::tripleTapTitle(QStringLiteral("Right Ctrl")), QStringLiteral("Triple-tap Right Ctrl for notes"));
}

void SettingsPaneRulesTest::mouseButtonsFromQt()
{
    QCOMPARE(x11ButtonOf(Qt::MiddleButton), 2);
    // X11 uses buttons 4 to 7 for scrolling, so the side buttons start at 8. The number is
    // therefore not the one in the user's name for it: button 8 is "Mouse 4" below.
    QCOMPARE(x11ButtonOf(Qt::BackButton), 8);
    QCOMPARE(x11ButtonOf(Qt::ForwardButton), 9);
    QCOMPARE(x11ButtonOf(Qt::ExtraButton3), 10);
    // The left button has no result, because a press of it is an ordinary click and cannot serve
    // as a shortcut.
    QCOMPARE(x11ButtonOf(Qt::LeftButton), std::nullopt);
    QCOMPARE(MouseButton::fromX11Button(*x11ButtonOf(Qt::BackButton))->name(), QStringLiteral("Mouse 4"));
}

void SettingsPaneRulesTest::recordableShortcuts()
{
    // A letter needs a modifier other than Shift, since Shift and a letter is plain typing. A
    // function key may stand alone, and a modifier by itself is no shortcut.
    QVERIFY(isRecordableShortcut(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier));
    QVERIFY(isRecordableShortcut(Qt::Key_F5, Qt::NoModifier));
    QVERIFY(!isRecordableShortcut(Qt::Key_A, Qt::ShiftModifier));
    QVERIFY(!isRecordableShortcut(Qt::Key_A, Qt::NoModifier));
    QVERIFY(!isRecordableShortcut(Qt::Key_Control, Qt::ControlModifier));
    // Qt's Meta modifier becomes Command in the app's own flags, and the flags combine.
    QCOMPARE(shortcutModifierFlags(Qt::ControlModifier | Qt::MetaModifier), ModifierFlag::Control | ModifierFlag::Command);
}

// Three lists of windows go through the same function: X11 windows with a process, Wayland windows
// matched by program, and toplevels without a process. Desktop entries written to a temporary
// directory stand in for the installed applications.
void SettingsPaneRulesTest::runningApplications()
{
    QTemporaryDir dir;
    // The file's base name is the desktop id, the key by which the cache looks entries up.
    const auto entry = [&](const QString &id, const QString &body) {
        QFile file(QDir(dir.path()).filePath(id + QStringLiteral(".desktop")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body.toUtf8());
    };
    // No StartupWMClass here, so this window is matched by its desktop id. The next entry has one
    // that differs from its id.
    entry(QStringLiteral("org.example.Zed"), QStringLiteral("[Desktop Entry]\nType=Application\nName=zed\n"));
    entry(QStringLiteral("org.example.Editor"),
          QStringLiteral("[Desktop Entry]\nType=Application\nName=Editor\nStartupWMClass=EditorWin\n"));
    // This entry shares its id with the one passed as the app's own below, so its window must be
    // dropped although it is installed.
    entry(QStringLiteral("org.example.Self"), QStringLiteral("[Desktop Entry]\nType=Application\nName=Quillhaven\n"));
    // The cache is given this directory alone, which keeps the result independent of what the
    // computer has installed.
    ApplicationInfoCache cache({dir.path()});
    const QList<RunningWindow> windows{
        {QStringLiteral("org.example.Zed"), 10},     {QStringLiteral("EditorWin"), 11},
        {QStringLiteral("EditorWin"), 11},           {QStringLiteral("EditorWin"), 12},
        {QStringLiteral("xfce4-panel"), 13},         {QStringLiteral("org.example.Self"), 14},
    };
    // Six windows become three rows: the two of process 11 merge, process 12 adds a second Editor,
    // and the panel and the app itself are left out. The qh:: prefix again reaches past the test
    // slot of the same name.
    const QList<RunningAppRow> apps = qh::runningApplications(windows, cache, QStringLiteral("org.example.Self"));
    QStringList shown;
    for (const RunningAppRow &app : apps)
        shown << app.id + QLatin1Char('=') + app.name;
    // By name, case-insensitively; one entry per process; no helper windows; never this app.
    QCOMPARE(shown, (QStringList{"EditorWin=Editor", "EditorWin=Editor", "org.example.Zed=zed"}));
    // A listed id that is not installed shows as itself; the look-up is kept.
    QCOMPARE(cache.info(QStringLiteral("gone.app")).name, QStringLiteral("gone.app"));
    QVERIFY(cache.info(QStringLiteral("gone.app")).icon.isNull());
    // Chosen from the entries, an application is stored as its windows report it.
    QCOMPARE(DesktopApplications::windowApplicationId(*DesktopApplications::readFile(
                 QDir(dir.path()).filePath(QStringLiteral("org.example.Editor.desktop")))),
             QStringLiteral("EditorWin"));
    // An id in the form of a path names no entry, so the look-up gives nothing.
    QCOMPARE(cache.entry(QStringLiteral("../etc/passwd")), std::nullopt);

    // Wayland-native windows go by their app id or their name on the accessibility bus, which
    // may be neither the desktop id nor the window class: matched to the entry by its program or
    // in another letter case, and listed under the entry's desktop id.
    entry(QStringLiteral("org.xfce.mousepad"), QStringLiteral("[Desktop Entry]\nType=Application\nName=Mousepad\nExec=mousepad %F\n"));
    // The window calls itself "Firefox", which is neither this id nor its window class. The
    // program's name, the last part of the Exec path, is what links them.
    entry(QStringLiteral("firefox-esr"), QStringLiteral("[Desktop Entry]\nType=Application\nName=Firefox ESR\n"
                                                        "StartupWMClass=Firefox-esr\nExec=/usr/lib/firefox-esr/firefox-esr %u\n"));
    // Exec starts with sh, so a window of the program sh could seem to belong to this entry. The
    // list below has such a window, and it must not be listed as Term.
    entry(QStringLiteral("org.example.Term"), QStringLiteral("[Desktop Entry]\nType=Application\nName=Term\nExec=sh -c term\n"));
    // A new cache is made after the entries are written, so no earlier look-up can hide them.
    ApplicationInfoCache waylandCache({dir.path()});
    const QList<RunningWindow> native{
        {QStringLiteral("mousepad"), 20, QStringLiteral("mousepad")},
        {QStringLiteral("Firefox"), 21, QStringLiteral("firefox-esr")},
        {QStringLiteral("org.example.editor"), 22, {}},
        {QStringLiteral("sh"), 23, QStringLiteral("sh")}, // a launcher names no application
    };
    // The list is reused for each round and has to be emptied, or the rows of the round before
    // would be compared again.
    shown.clear();
    for (const RunningAppRow &app : qh::runningApplications(native, waylandCache, QStringLiteral("org.example.Self")))
        shown << app.id + QLatin1Char('=') + app.name;
    // The editor appears under its desktop id here, while the first list showed it as "EditorWin",
    // the class its X11 windows report.
    QCOMPARE(shown, (QStringList{"org.example.Editor=Editor", "firefox-esr=Firefox ESR", "org.xfce.mousepad=Mousepad"}));

    // A compositor's toplevel list names windows without their process: an application shows once
    // however many windows it has, and found again with its process on the accessibility bus it
    // is that same instance; a second process is a second instance.
    const QList<RunningWindow> toplevels{
        {QStringLiteral("org.xfce.mousepad"), std::nullopt, {}}, {QStringLiteral("org.xfce.mousepad"), std::nullopt, {}},
        {QStringLiteral("firefox-esr"), std::nullopt, {}},       {QStringLiteral("Firefox"), 21, QStringLiteral("firefox-esr")},
        {QStringLiteral("Firefox"), 22, QStringLiteral("firefox-esr")},
    };
    shown.clear();
    for (const RunningAppRow &app : qh::runningApplications(toplevels, waylandCache, QStringLiteral("org.example.Self")))
        shown << app.id + QLatin1Char('=') + app.name;
    // Five windows make three rows. The two mousepad toplevels merge, the Firefox toplevel joins
    // process 21, and process 22 remains as the second instance.
    QCOMPARE(shown, (QStringList{"firefox-esr=Firefox ESR", "firefox-esr=Firefox ESR", "org.xfce.mousepad=Mousepad"}));
}

// A section's title and subtitle are one header element; without either there is none.
void SettingsPaneRulesTest::sectionHeadingIsOneHeader()
{
    // The section is not shown: the heading's accessible role and name must be right from
    // construction.
    SettingsSection section(QStringLiteral("Scratchpad"), QStringLiteral("Notes beside your work."));
    QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(section.heading());
    QVERIFY(heading);
    QCOMPARE(heading->role(), QAccessible::Heading);
    QCOMPARE(heading->text(QAccessible::Name), QStringLiteral("Scratchpad, Notes beside your work."));
    // No children, so a reader meets the title and subtitle once, as the joined name, and not
    // again as separate labels.
    QCOMPARE(heading->childCount(), 0);

    SettingsSection subtitleOnly(QString(), QStringLiteral("Only a line."));
    QCOMPARE(QAccessible::queryAccessibleInterface(subtitleOnly.heading())->role(), QAccessible::Heading);
    // An empty title without a subtitle must leave no heading, which would otherwise be an empty
    // stop for a screen reader.
    QVERIFY(!SettingsSection(QString()).hasHeading());
}

// The card under a section's rows is the kit's rounded rectangle (radius 12, its continuous
// corners), pixel for pixel, not a circular-cornered look-alike.
void SettingsPaneRulesTest::sectionCardHasTheKitsCorners()
{
    SettingsCard card;
    card.setFixedSize(200, 120);
    const QImage drawn = card.grab().toImage();

    // A plain widget of the same size paints the window background, so the pixels outside the
    // card's corners match as well.
    QWidget reference;
    reference.setFixedSize(200, 120);
    // The size is in device pixels, taken from the grabbed image. The ratio set next lets the
    // painting below use the card's logical 200 by 120 on a scaled screen too.
    QPixmap expected(drawn.size());
    expected.setDevicePixelRatio(card.grab().devicePixelRatio());
    reference.render(&expected);
    {
        // The painter lives in its own block so that it has finished before the pixmap is turned
        // into an image for the comparison.
        QPainter painter(&expected);
        // Without antialiasing the curved edges would differ in their partly covered pixels, and
        // the comparison is exact.
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved for the card's own appearance, so the test holds in light and
        // dark alike.
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(0, 0, 200, 120), 12),
                         QHColor::backgroundTertiary.resolve(QHDrawContext::of(&card).appearance));
    }
    QCOMPARE(drawn, expected.toImage());
}

// A settings button is at least its width and grows with its title, also with a title given
// after it was made (a catalogue row's button changes its word with the download).
void SettingsPaneRulesTest::settingsButtonFitsItsTitle()
{
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    auto *button = new SettingsButton(QStringLiteral("Go"), QHButtonStyle::Variant::secondary, 164);
    layout->addWidget(button);
    // The stretch takes the spare room of the 900 px host, so the button's width comes from its
    // own size and not from being stretched by the layout.
    layout->addStretch(1);
    host.resize(900, 60);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(button->width(), 164);

    const QString longer = QStringLiteral("Download the larger model for this computer now");
    // A plain button with the same style and title gives the natural width to compare with, free
    // of the least width of 164.
    QHButton measure(longer, button->buttonStyle());
    // Makes sure that the title really needs more than 164. If it did not, the growth check below
    // would prove nothing.
    QVERIFY(measure.sizeHint().width() > 164);
    button->setText(longer);
    // The layout answers a changed size in the event loop, so the width is awaited, not read at
    // once.
    QTRY_COMPARE(button->width(), measure.sizeHint().width());

    button->setText(QStringLiteral("Use"));
    // The button also shrinks again, but stops at its least width: "Use" alone would need less
    // than 164.
    QTRY_COMPARE(button->width(), 164);
}

// The icon before a row's title is drawn for the eye only: a reader hears the row by its title
// and meets no empty element beside it.
void SettingsPaneRulesTest::rowIconIsNotRead()
{
    SettingsRow row(QStringLiteral("Stored on this computer"));
    row.setIcon(QHIconName::shieldCheck, QHColor::success);
    // A real control at the end of the row gives the tree something that should be read, next to
    // the icon that should not.
    row.setTrailing(new SettingsButton(QStringLiteral("Open"), QHButtonStyle::Variant::secondary, 164));
    row.resize(600, 60);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QAccessibleInterface *reading = QAccessible::queryAccessibleInterface(&row);
    QVERIFY(reading);
    // Counts the leaves that are visible but have no name, at any depth. It is a std::function
    // because a lambda held in a plain auto variable could not call itself here.
    std::function<int(QAccessibleInterface *)> silent = [&](QAccessibleInterface *node) {
        int count = 0;
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            // An interface may return null for a child, which is skipped so that the walk goes on
            // with the rest.
            if (!child)
                continue;
            // Only leaves count: a nameless container is acceptable, since its children carry the
            // names. Elements marked invisible are passed over because a reader does not stop at
            // them.
            if (child->childCount() == 0 && child->text(QAccessible::Name).isEmpty()
                && !child->state().invisible)
                ++count;
            count += silent(child);
        }
        return count;
    };
    // The row itself is not counted, only what lies below it, so one unnamed icon would already
    // give 1.
    QCOMPARE(silent(reading), 0);
}

// Creates the application object that the widgets need before any slot runs. The moc output is
// included after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(SettingsPaneRulesTest)
#include "tst_SettingsPaneRules.moc"
