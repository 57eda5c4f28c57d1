#include "ui/meetings/search/MeetingSearchScreens.h"

#include "ui/design/OverlayHost.h"
#include "ui/design/QHDrawContext.h"
#include "ui/meetings/search/MeetingSearchDialog.h"
#include "ui/meetings/search/MeetingSearchScreenData.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QDir>
#include <QEventLoop>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

namespace qh {

namespace {

const QSize kScreen(760, 540);

// The modal layer's backdrop with the card centred on it.
class Backdrop final : public QWidget {
public:
    using QWidget::QWidget;
    std::unique_ptr<MeetingSearchScreenData> data;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
    }
    void resizeEvent(QResizeEvent *) override
    {
        for (auto *child : findChildren<MeetingSearchDialog *>(Qt::FindDirectChildrenOnly))
            child->move((width() - child->width()) / 2, (height() - child->height()) / 2);
    }
};

QWidget *searchScreen(ScreenContext &context, bool withMeetings, const QString &query, bool openDates)
{
    auto *backdrop = new Backdrop;
    backdrop->data = std::make_unique<MeetingSearchScreenData>(context.clock(), ScreenContext::fixedNow(), withMeetings);
    new QHOverlayHost(backdrop, context.clock());
    const auto services = backdrop->data->services(context.clock());
    auto *dialog = new MeetingSearchDialog(services, {query, std::nullopt}, [] {}, backdrop);
    // Titles match without the lookup, so the picture needs no waiting.
    dialog->model().setSelected(1);
    if (openDates)
        context.afterShown([dialog] { dialog->openDateMenu(); });
    return backdrop;
}

} // namespace

void registerMeetingSearchScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("meeting-search-results"), kScreen,
                  [](ScreenContext &c) { return searchScreen(c, true, QStringLiteral("budget"), false); });
    catalogue.add(QStringLiteral("meeting-search-recent-date-menu"), kScreen,
                  [](ScreenContext &c) { return searchScreen(c, true, QString(), true); });
    catalogue.add(QStringLiteral("meeting-search-empty"), kScreen, [](ScreenContext &c) { return searchScreen(c, false, QString(), false); });
}

} // namespace qh
