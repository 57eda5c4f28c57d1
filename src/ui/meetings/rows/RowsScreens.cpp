#include "ui/meetings/rows/RowsScreens.h"

#include "ui/design/QHDrawContext.h"
#include "ui/meetings/rows/MeetingRow.h"
#include "ui/meetings/rows/MeetingRowServices.h"
#include "ui/meetings/rows/RowLabel.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <QVBoxLayout>

namespace qh {

namespace {

class Backdrop : public QWidget {
public:
    Backdrop() { setAttribute(Qt::WA_OpaquePaintEvent); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QHColor::background.resolve(QHDrawContext::of(this).appearance));
    }
};

// Stand-ins for the pieces other areas draw: a folder chip and the live indicator.
class ChipStandIn : public QWidget {
public:
    ChipStandIn(QString name, QWidget *parent)
        : QWidget(parent)
        , m_label(new RowLabel(std::move(name), QHTextStyle::caption, QHColor::chipText, this))
    {
        setFixedSize(m_label->sizeHint().width() + 16, 24);
        m_label->setGeometry(8, 2, m_label->sizeHint().width(), 20);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto look = QHDrawContext::of(this).appearance;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, QHColor::chipSurface.resolve(look));
        p.setPen(QPen(QHColor::chipBorder.resolve(look), 1));
        p.drawPath(path);
    }
    RowLabel *m_label;
};

class LiveStandIn : public QWidget {
public:
    explicit LiveStandIn(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QHColor::live.resolve(QHDrawContext::of(this).appearance));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(4, 4, 8, 8));
    }
};

struct Sample {
    QString title;
    MeetingPhase phase;
    MeetingNotesState notes;
    double seconds = 1800;
    std::optional<QString> app = QStringLiteral("Zoom");
    std::optional<MeetingProcessingStep> step;
    std::optional<QString> folder;
    int tasksDone = 0;
    int tasks = 0;
    std::optional<bool> live;
    std::optional<MeetingNotesService::Activity::Kind> activity;
    bool canWrite = false;
};

QWidget *rowsScreen(ScreenContext &context, const QList<Sample> &samples, int hovered, int selected)
{
    auto *page = new Backdrop;
    auto *services = new MeetingRowServices(page);
    auto *navigator = new MeetingsNavigator(page);
    services->navigator = navigator;
    services->clock = &context.clock();
    const QTimeZone zone("Europe/Madrid");
    services->timeText = [zone](const QDateTime &d) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(d.toTimeZone(zone).time(), QLocale::ShortFormat); };
    services->notesWithAI = [] { return true; };

    auto byID = std::make_shared<QHash<QUuid, Sample>>();
    services->liveState = [byID](const QUuid &id) { return byID->value(id).live; };
    services->activity = [byID](const QUuid &id) { return byID->value(id).activity; };
    services->canWriteNotes = [byID](const QUuid &id) { return std::optional(byID->value(id).canWrite); };
    services->appName = [byID](const MeetingStore::IndexEntry &e) { return byID->value(e.id).app; };
    services->tasks = [byID](const QUuid &id) {
        std::vector<library::TaskItem> items(size_t(byID->value(id).tasks));
        for (int i = 0; i < byID->value(id).tasksDone; ++i)
            items[size_t(i)].isDone = true;
        return items;
    };
    services->makeFolderChip = [byID](const QUuid &id, QWidget *parent) -> QWidget * {
        const auto folder = byID->value(id).folder;
        auto *chip = new ChipStandIn(folder.value_or(QString()), parent);
        chip->setVisible(folder.has_value());
        return chip;
    };
    services->makeRecordingCluster = [](QWidget *parent) { return new LiveStandIn(parent); };

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(4);
    QDateTime start = ScreenContext::fixedNow().addSecs(-3600 * 2);
    QList<MeetingRow *> rows;
    for (const Sample &sample : samples) {
        MeetingStore::IndexEntry entry;
        entry.id = QUuid::createUuid();
        entry.title = sample.title.isEmpty() ? std::nullopt : std::optional(sample.title);
        entry.startedAt = start;
        entry.durationSeconds = sample.seconds;
        entry.phase = sample.phase;
        entry.notes = sample.notes;
        entry.processingStep = sample.step;
        byID->insert(entry.id, sample);
        start = start.addSecs(-5400);
        auto *row = new MeetingRow(entry, *services, {}, page);
        rows << row;
        layout->addWidget(row);
    }
    layout->addStretch(1);
    if (selected >= 0)
        navigator->select(rows[selected]->model().selection());
    if (hovered >= 0)
        rows[hovered]->setHoveredForDisplay(true);
    return page;
}

using Phase = MeetingPhase;
using Notes = MeetingNotesState;
using Activity = MeetingNotesService::Activity::Kind;

QList<Sample> everyStatus()
{
    QList<Sample> s;
    s << Sample{"Design review", Phase::Recording, Notes::Pending, 2400, QStringLiteral("Google Meet"), {}, {}, 0, 0, false};
    s << Sample{"Standup (paused)", Phase::Paused, Notes::Pending, 600, QStringLiteral("Zoom"), {}, {}, 0, 0, true};
    s << Sample{"Customer call", Phase::Processing, Notes::Pending, 3300, QStringLiteral("Microsoft Teams")};
    s << Sample{"Hiring sync", Phase::Processing, Notes::Pending, 1500, {}, MeetingProcessingStep::SeparatingVoices};
    s << Sample{"Roadmap planning", Phase::Ready, Notes::Generating, 3600, QStringLiteral("Zoom"), {}, QStringLiteral("Product"), 0, 0, {}, Activity::Generating};
    s << Sample{"Budget", Phase::ProcessingFailed, Notes::NotRequested, 1200};
    s << Sample{"Offsite prep", Phase::Ready, Notes::WaitingForConnection, 900};
    s << Sample{"Vendor intro", Phase::Ready, Notes::Failed, 2000};
    s << Sample{"Quick chat", Phase::Ready, Notes::NotRequested, 700, {}, {}, {}, 0, 0, {}, {}, true};
    s << Sample{QString(), Phase::Ready, Notes::Ready, 45, {}, {}, {}, 0, 0};
    s << Sample{"Weekly sync", Phase::Ready, Notes::Ready, 2700, QStringLiteral("Zoom"), {}, QStringLiteral("Team"), 2, 3};
    s << Sample{"Board update", Phase::Ready, Notes::Ready, 5400, QStringLiteral("Webex"), {}, QStringLiteral("Leadership, Finance"), 3, 3};
    return s;
}

} // namespace

void registerMeetingRowsScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("meetings-rows-status"), QSize(760, 48 + 12 * 64), [](ScreenContext &context) {
        return rowsScreen(context, everyStatus(), -1, -1);
    });
    catalogue.add(QStringLiteral("meetings-rows-hover"), QSize(760, 48 + 3 * 64), [](ScreenContext &context) {
        QList<Sample> s;
        s << Sample{"Weekly sync", Phase::Ready, Notes::Ready, 2700, QStringLiteral("Zoom"), {}, QStringLiteral("Team"), 2, 3};
        s << Sample{"Board update", Phase::Ready, Notes::Ready, 5400, QStringLiteral("Webex"), {}, {}, 3, 3};
        s << Sample{"Hiring sync", Phase::Ready, Notes::Ready, 1500, {}, {}, {}, 0, 0};
        // The first row rests under the pointer; the third is the selection.
        return rowsScreen(context, s, 0, 2);
    });
}

} // namespace qh
