/*
 * Registers example screens for the meetings setup UI, each a fixed-size picture of one setup
 * state. A builder creates a backdrop that carries its own setup stage, puts that stage into the
 * wanted state, and only then makes the card or banners that read it. States that have to arise on
 * a live view are applied in a callback passed to afterShown. Each builder call makes a new
 * backdrop and stage, and returns the backdrop without a parent, so the caller has to take it
 * over.
 */
#include "ui/meetings/setup/MeetingsSetupScreens.h"

#include "core/AppDefaults.h"
#include "meetings/feature/MeetingsSetupChecklist.h"
#include "speech/models/MeetingModelManifest.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/meetings/setup/MeetingsHomeSetupBanner.h"
#include "ui/meetings/setup/MeetingsSetupCard.h"
#include "ui/meetings/setup/MeetingsSetupChecklistCard.h"
#include "ui/meetings/setup/MeetingsSetupStage.h"
#include "ui/meetings/setup/MeetingsWelcome.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qh {

namespace {

using Step = MeetingsSetupChecklist::Step;

// A window-coloured backdrop that owns the setup stage its views read. Its views go before
// the stage does.
class Backdrop final : public QWidget {
public:
    explicit Backdrop(const QHColorValue &fill) : m_fill(fill) {}
    // Members are destroyed before the QWidget base deletes its children, so without this the
    // views would outlive the stage they refer to. Direct children are enough, as each one deletes
    // its own descendants.
    ~Backdrop() override { qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly)); }
    MeetingsSetupStage stage;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The colour is resolved on every paint, so a repaint picks up the current appearance.
        p.fillRect(rect(), m_fill.resolve(QHDrawContext::of(this).appearance));
    }

private:
    // Held by reference: the colour passed in must outlive the widget, which rules out a
    // temporary. The builders here pass named QHColor values.
    const QHColorValue &m_fill;
};

// The card as the sidebar holds it: at the bottom of the column, 12 in from its sides.
QWidget *sidebarCard(ScreenContext &context, const std::function<void(MeetingsSetupStage &)> &prepare,
                     const std::function<void(MeetingsSetupCard &, MeetingsSetupStage &)> &after = {})
{
    // The card and the overlay host are both children of the backdrop, so its destructor removes
    // them while the stage still exists.
    auto *backdrop = new Backdrop(QHColor::backgroundTertiary);
    // Runs before the card is constructed, so the card starts out from the prepared state.
    prepare(backdrop->stage);
    auto *host = new QHOverlayHost(backdrop, context.clock());
    MeetingsSetupStage &stage = backdrop->stage;
    auto *card = new MeetingsSetupCard({stage.setup(), stage.defaults(), context.clock(), *host->dialogs(), host->effects(), [] { return false; }},
                                       backdrop);
    // Widens the card by kBleed on every side, so that its inner area keeps the 12 margin. On a
    // 216 by 420 backdrop the inner area is 192 wide, from x 12 to 204, and ends at y 408,
    // whatever kBleed is. The height depends on the width, so the width is worked out first.
    const auto place = [backdrop, card] {
        const int width = backdrop->width() - 24 + 2 * MeetingsSetupCard::kBleed;
        const int height = card->cardHeight(width);
        card->setGeometry(12 - MeetingsSetupCard::kBleed, backdrop->height() - 12 - height + MeetingsSetupCard::kBleed, width, height);
    };
    // The card is anchored at its bottom edge, so a new height also moves its top and the whole
    // geometry is set again.
    QObject::connect(card, &MeetingsSetupCard::heightChanged, backdrop, place);
    // `place` and `after` are copied because the callback can run once this function has returned.
    // `stage` refers to the backdrop's member, not to a local object, so it stays valid as long as
    // the backdrop does.
    context.afterShown([place, card, after, &stage] {
        // At rest: no control holds the keyboard focus.
        if (QWidget *focused = card->window()->focusWidget())
            focused->clearFocus();
        place();
        if (after)
            after(*card, stage);
        // `after` may have changed the card's content and with it the height, so the card is
        // placed a second time.
        place();
    });
    return backdrop;
}

// Called from the prepare step of the checklist and celebration screens, so the setting is there
// before the card is made. The explore screen leaves it unset.
void engaged(MeetingsSetupStage &stage) { stage.defaults().setValue(MeetingsSetupChecklist::engagedKey, true); }

QWidget *bannerScreen(ScreenContext &context, const std::function<void(MeetingsSetupStage &)> &prepare)
{
    auto *backdrop = new Backdrop(QHColor::card);
    prepare(backdrop->stage);
    auto *column = new QVBoxLayout(backdrop);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // The home's compact banner over the full one.
    column->addWidget(new MeetingsHomeSetupBanner(backdrop->stage.setup(), true, false, context.clock()));
    column->addWidget(new MeetingsHomeSetupBanner(backdrop->stage.setup(), false, false, context.clock()));
    // Takes up the spare height, so the banners stay at the top instead of being stretched.
    column->addStretch(1);
    return backdrop;
}

} // namespace

void registerMeetingsSetupScreens(ScreenCatalogue &catalogue)
{
    const QSize sidebar(216, 420);
    catalogue.add(QStringLiteral("meetings-explore-card"), sidebar, [](ScreenContext &c) {
        return sidebarCard(c, [](MeetingsSetupStage &stage) { stage.modelsMissing(MeetingModelManifest::bundledDownloadSize()); });
    });
    catalogue.add(QStringLiteral("meetings-setup-checklist"), sidebar, [](ScreenContext &c) {
        return sidebarCard(
            c,
            [](MeetingsSetupStage &stage) {
                engaged(stage);
                stage.systemAudioConfirmed();
                // The second figure is read from the manifest while the first is fixed, so the
                // proportion shown shifts when the manifest's size changes.
                stage.modelsDownloading(520'000'000, MeetingModelManifest::bundledDownloadSize());
                stage.defaults().setValue(MeetingsSetupChecklist::tourSkippedKey, true);
            },
            [](MeetingsSetupCard &card, MeetingsSetupStage &) {
                // The pointer over the calendar row shows its skip button.
                if (auto *checklist = card.checklistCard())
                    checklist->row(Step::Calendar)->hover()->setHovered(true);
            });
    });
    // The download stopped (offline): the step says what failed and what to do.
    catalogue.add(QStringLiteral("meetings-setup-checklist-problem"), sidebar, [](ScreenContext &c) {
        return sidebarCard(
            c,
            [](MeetingsSetupStage &stage) {
                engaged(stage);
                stage.calendarConnected();
                stage.defaults().setValue(MeetingsSetupChecklist::tourSkippedKey, true);
            },
            // The states a stopped download and an unheard check leave, as the card derives them
            // (a real download's failure would also log its warning here).
            [](MeetingsSetupCard &card, MeetingsSetupStage &stage) {
                // Hands the row states straight to the checklist card, leaving the stage's own
                // model state alone. The calendar and the skipped tour still come from the stage,
                // so the prepare step above decides those two. Without a checklist card nothing
                // happens.
                if (auto *checklist = card.checklistCard())
                    checklist->setChecklist(MeetingsSetupChecklist::derive(
                        MeetingsSetup::SystemAudio::NotConfirmed, MeetingsSetup::Models::failedDownload(), stage.setup().calendar(),
                        MeetingsSetupChecklist::readChoices(stage.defaults(), false)));
            });
    });
    catalogue.add(QStringLiteral("meetings-setup-celebration"), sidebar, [](ScreenContext &c) {
        return sidebarCard(
            c,
            [](MeetingsSetupStage &stage) {
                // Unlike the other checklist screens, this one does not store the tour as skipped.
                // The tour therefore stays open until the step below skips it on the card already
                // shown.
                engaged(stage);
                stage.systemAudioConfirmed();
                stage.modelsReady();
                stage.calendarConnected();
            },
            // The last open step is taken: the card celebrates.
            [](MeetingsSetupCard &card, MeetingsSetupStage &) { card.model().skip(Step::Tour); });
    });
    catalogue.add(QStringLiteral("meetings-setup-skip-calendar"), QSize(640, 520), [](ScreenContext &c) {
        auto *backdrop = new Backdrop(QHColor::backgroundTertiary);
        auto *host = new QHOverlayHost(backdrop, c.clock());
        // Both callbacks are empty, so choosing either answer in this screen changes no setup
        // state.
        host->dialogs()->present(MeetingsSetupChecklistCard::calendarSkipDialog([] {}, [] {}));
        return backdrop;
    });
    catalogue.add(QStringLiteral("meetings-welcome"), QSize(760, 420), [](ScreenContext &) {
        auto *backdrop = new Backdrop(QHColor::card);
        auto *column = new QVBoxLayout(backdrop);
        // No margins, so the welcome reaches the backdrop's edges on the left, top and right.
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new MeetingsWelcome(true, false));
        column->addStretch(1);
        return backdrop;
    });
    // With margins of 24 and a gap of 16, this leaves the two banners 672 in width and 156 in
    // height between them.
    const QSize banner(720, 220);
    catalogue.add(QStringLiteral("meetings-setup-banner-downloading"), banner, [](ScreenContext &c) {
        return bannerScreen(c, [](MeetingsSetupStage &stage) { stage.modelsDownloading(520'000'000, MeetingModelManifest::bundledDownloadSize()); });
    });
    catalogue.add(QStringLiteral("meetings-setup-banner-failed"), banner, [](ScreenContext &c) {
        // The cast below relies on bannerScreen returning a Backdrop; returning another widget
        // type there would break it.
        QWidget *screen = bannerScreen(c, [](MeetingsSetupStage &stage) { stage.modelsMissing(MeetingModelManifest::bundledDownloadSize()); });
        // Failed after the banners appeared: appearing reads the models afresh.
        c.afterShown([screen] { static_cast<Backdrop *>(screen)->stage.modelsFailed(true); });
        return screen;
    });
    // English only and offline, with a dictation model on disk: what meetings can do without the
    // download, and with which model.
    catalogue.add(QStringLiteral("meetings-setup-banner-missing-fallback"), banner, [](ScreenContext &c) {
        return bannerScreen(c, [](MeetingsSetupStage &stage) {
            stage.fallback = QStringLiteral("Balanced");
            stage.modelsMissing(MeetingModelManifest::bundledDownloadSize());
        });
    });
    catalogue.add(QStringLiteral("meetings-setup-banner-system-audio"), banner, [](ScreenContext &c) {
        // The models are ready but system audio is not confirmed, which leaves that step for the
        // banners to show.
        return bannerScreen(c, [](MeetingsSetupStage &stage) { stage.modelsReady(); });
    });
}

} // namespace qh
