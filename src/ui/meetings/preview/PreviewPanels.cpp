#include "ui/meetings/preview/PreviewPanels.h"

#include "core/Clock.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/main/pagekit/PageText.h"
#include "ui/meetings/folders/FolderIconBox.h"
#include "ui/meetings/folders/FoldersGrid.h"
#include "ui/meetings/kit/SelectableText.h"
#include "ui/meetings/people/PersonAvatars.h"
#include "ui/meetings/preview/MeetingPreviewMentions.h"
#include "ui/meetings/preview/MeetingPreviewServices.h"
#include "ui/meetings/preview/PreviewContent.h"
#include "ui/meetings/preview/PreviewSection.h"
#include "ui/meetings/rows/RowLabel.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace qh {

namespace {

PageText *addText(QVBoxLayout *layout, const QString &text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent)
{
    auto *label = new PageText(text, style, color, Qt::AlignLeft, parent);
    layout->addWidget(label);
    return label;
}

// Outside text that the reader may select and copy.
SelectableText *addSelectable(QVBoxLayout *layout, const QString &text, Pasteboard &clipboard, QWidget *parent)
{
    auto *label = new SelectableText(text, QHTextStyle::prose, QHColor::foreground, clipboard, parent);
    layout->addWidget(label);
    return label;
}

QStringList textsOf(const QWidget *root)
{
    QStringList out;
    for (const auto *child : root->findChildren<QWidget *>()) {
        if (const auto *page = qobject_cast<const PageText *>(child))
            out << page->text();
        else if (const auto *row = qobject_cast<const RowLabel *>(child))
            out << row->text();
        else if (!child->accessibleName().isEmpty())
            out << child->accessibleName();
    }
    return out;
}

class Glyph : public QWidget {
public:
    Glyph(QHIconName name, const QHColorValue &color, double size, int boxHeight, QWidget *parent)
        : QWidget(parent)
        , m_name(name)
        , m_color(&color)
        , m_size(size)
    {
        setFixedSize(int(size), boxHeight);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QHIcon::paint(p, QRectF(0, 0, m_size, height()), m_name, m_color->resolve(QHDrawContext::of(this).appearance),
                      {m_size, std::nullopt, false});
    }

private:
    QHIconName m_name;
    const QHColorValue *m_color;
    double m_size;
};

QWidget *avatar(MeetingPreviewServices &services, const std::optional<QString> &name, double side, QWidget *parent)
{
    return services.makeAvatar ? services.makeAvatar(name, side, parent) : new LetterAvatar(name, side, parent);
}

class UpNextBadge : public QWidget {
public:
    explicit UpNextBadge(QWidget *parent)
        : QWidget(parent)
    {
        m_style = QHTextStyle::captionSemibold;
        m_style.uppercase = true;
        m_style.tracking = 0.5;
        const QFontMetricsF metrics(m_style.font());
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(text()) + 16)), int(m_style.lineBoxHeight() + 6));
        setAccessibleName(MeetingPreviewPanel::tr("Up next"));
    }
    QString text() const { return MeetingPreviewPanel::tr("Up next").toUpper(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto look = QHDrawContext::of(this).appearance;
        const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()), 6);
        p.fillPath(shape, QHColor::primary.resolve(look));
        p.setPen(QHColor::primaryForeground.resolve(look));
        p.setFont(m_style.font());
        const QFontMetricsF metrics(m_style.font());
        p.drawText(QPointF(8, 3 + m_style.textShift() + metrics.ascent()), text());
    }

private:
    QHTextStyle m_style;
};

// "+2 more" with the hidden people's faces, or "Show less".
// Not a kit control: it shows the hidden people's faces beside its words.
class PeopleToggle : public QAbstractButton {
public:
    PeopleToggle(const preview::UpcomingPeople &people, bool expanded, QWidget *parent)
        : QAbstractButton(parent)
    {
        QHPointerModifier::attach(this);
        setAttribute(Qt::WA_Hover);
        auto *row = new QHBoxLayout(this);
        // The hover fill reaches this far past the content; the section takes it back (see
        // addOutdented), so the content still lines up with the names above.
        row->setContentsMargins(hoverOutset, 0, hoverOutset, 0);
        row->setSpacing(8);
        if (!expanded) {
            // Ringed in the panel's own colour, so each face stands clear of the one below.
            auto *faces = new OverlappingFaces(people.hiddenFaces, 20, QHColor::sidePanel, this);
            faces->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(faces, 0, Qt::AlignVCenter);
        }
        const QString text = expanded ? UpcomingPreviewPanel::tr("Show less") : UpcomingPreviewPanel::tr("+%1 more").arg(people.hiddenCount);
        auto *label = new RowLabel(text, QHTextStyle::bodyMedium, QHColor::foreground, this);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label);
        auto *chevron = new Glyph(expanded ? QHIconName::chevronUp : QHIconName::chevronDown, QHColor::foreground, 14, 28, this);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chevron);
        setFixedHeight(28);
        setAccessibleName(text);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()), 6);
        p.fillPath(shape, QHColor::ghostHover.resolve(QHDrawContext::of(this).appearance));
    }

    static constexpr int hoverOutset = 6;
};

// Lays a toggle out as wide as its content, then widens it by its hover outset on both sides, so
// the fill takes no room and the content lines up with the column.
class OutdentedItem : public QWidgetItem {
public:
    using QWidgetItem::QWidgetItem;
    QSize sizeHint() const override { return narrowed(QWidgetItem::sizeHint()); }
    QSize minimumSize() const override { return narrowed(QWidgetItem::minimumSize()); }
    QSize maximumSize() const override { return narrowed(QWidgetItem::maximumSize()); }
    void setGeometry(const QRect &r) override
    {
        const int outset = PeopleToggle::hoverOutset;
        const int width = std::min(widget()->sizeHint().width(), r.width() + 2 * outset);
        widget()->setGeometry(QRect(r.x() - outset, r.y(), width, r.height()));
    }

private:
    static QSize narrowed(QSize s) { return s.width() >= QWIDGETSIZE_MAX ? s : QSize(std::max(0, s.width() - 2 * PeopleToggle::hoverOutset), s.height()); }
};

void addOutdented(QVBoxLayout *column, QWidget *toggle)
{
    column->addItem(new OutdentedItem(toggle));
}

} // namespace

// ---- Meeting ----

MeetingPreviewPanel::MeetingPreviewPanel(MeetingStore::IndexEntry entry, std::optional<library::Digest> digest,
                                         MeetingPreviewServices &services, QWidget *parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_digest(std::move(digest))
    , m_services(services)
{
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    rebuild();
}

void MeetingPreviewPanel::setData(MeetingStore::IndexEntry entry, std::optional<library::Digest> digest)
{
    if (entry == m_entry && digest == m_digest && overview() == m_overview)
        return;
    m_entry = std::move(entry);
    m_digest = std::move(digest);
    rebuild();
}

preview::MeetingOverview MeetingPreviewPanel::overview() const
{
    const MeetingPreviewServices &services = m_services;
    return preview::meetingOverview(m_entry, m_digest, services.liveState(m_entry.id), services.notesWithAI(),
                                    services.aiUnavailable ? services.aiUnavailable() : QString(),
                                    services.notesActivity ? services.notesActivity(m_entry.id) : std::nullopt);
}

void MeetingPreviewPanel::rebuild()
{
    while (QLayoutItem *item = m_stack->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    MeetingPreviewServices &services = m_services;
    auto *header = new PreviewSection(std::nullopt, true, this);
    header->setContentSpacing(4);
    addText(header->content(), preview::meetingTitle(m_entry), QHTextStyle::cardTitle, QHColor::foreground, header);
    addText(header->content(), preview::meetingFacts(m_entry, services.appName(m_entry), services.now(), services.locale, services.zone),
            QHTextStyle::body, QHColor::neutral500, header);
    m_stack->addWidget(header);
    m_stack->addWidget(new QHDivider(this));

    auto *overview = new PreviewSection(tr("Overview"), false, this);
    m_overview = this->overview();
    const preview::MeetingOverview &shown = m_overview;
    using Kind = preview::MeetingOverview::Kind;
    switch (shown.kind) {
    case Kind::Mentions: {
        if (!m_mentions) {
            const QUuid id = m_entry.id;
            m_mentions = new MeetingPreviewMentions(m_digest->overviewRuns, [&services, id] {
                return services.mentionDocument ? services.mentionDocument(id) : nullptr;
            }, this);
            if (!services.makeMentions)
                connect(m_mentions, &MeetingPreviewMentions::changed, this, &MeetingPreviewPanel::rebuild, Qt::QueuedConnection);
        } else {
            m_mentions->setRuns(m_digest->overviewRuns);
        }
        if (services.makeMentions) {
            overview->content()->addWidget(services.makeMentions(*m_mentions, overview));
        } else {
            QString text;
            for (const auto &run : m_mentions->shownRuns())
                text += run.text;
            addSelectable(overview->content(), text, services.clipboard, overview);
        }
        break;
    }
    case Kind::Text:
        addSelectable(overview->content(), shown.text, services.clipboard, overview);
        break;
    case Kind::Status:
        addText(overview->content(), shown.text, QHTextStyle::body, shown.isWarning ? QHColor::warning : QHColor::neutral500,
                overview);
        break;
    case Kind::NoNotes:
        addText(overview->content(), shown.text, QHTextStyle::body, QHColor::neutral500, overview);
        break;
    case Kind::Message:
        overview->setContentSpacing(4);
        addText(overview->content(), shown.message.heading, QHTextStyle::bodyMedium, QHColor::foreground, overview);
        addText(overview->content(), shown.message.sentence, QHTextStyle::body, QHColor::neutral500, overview);
        break;
    }
    m_stack->addWidget(overview);
    m_stack->addStretch(1);
}

QStringList MeetingPreviewPanel::shownTexts() const { return textsOf(this); }

// ---- Folder ----

FolderPreviewPanel::FolderPreviewPanel(MeetingFolder folder, MeetingPreviewServices &services, QWidget *parent)
    : QWidget(parent)
{
    const auto rules = services.rules(folder.id);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = new PreviewSection(std::nullopt, true, this);
    header->setContentSpacing(4);
    auto *box = new FolderIconBox(folder.appearance(), !rules.empty(), 20, 20, header);
    header->content()->addWidget(box);
    header->content()->addSpacing(4);
    addText(header->content(), folder.name, QHTextStyle::cardTitle, QHColor::foreground, header);
    addText(header->content(), qh::folderMeetingCount(services.meetingCount(folder.id)), QHTextStyle::body,
            QHColor::neutral500, header);
    stack->addWidget(header);

    if (!folder.details.isEmpty()) {
        stack->addWidget(new QHDivider(this));
        auto *description = new PreviewSection(tr("Description"), false, this);
        addSelectable(description->content(), folder.details, services.clipboard, description);
        stack->addWidget(description);
    }
    if (!rules.empty()) {
        stack->addWidget(new QHDivider(this));
        auto *series = new PreviewSection(tr("Adds by itself"), false, this);
        series->setContentSpacing(8);
        const bool readOnly = services.foldersReadOnly();
        for (const auto &rule : rules) {
            auto *row = new QWidget(series);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            line->addWidget(new Glyph(QHIconName::refreshCw, QHColor::foregroundTertiary, 14, 20, row), 0, Qt::AlignVCenter);
            auto *title = new RowLabel(preview::seriesTitle(rule), QHTextStyle::body, QHColor::foreground, row);
            title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            line->addWidget(title, 1, Qt::AlignVCenter);
            line->addSpacing(4);
            auto *stop = new QHButton(tr("Stop"), QHButtonStyle{QHButtonStyle::Variant::linkSecondary, QHButtonStyle::Size::xs}, row);
            stop->setEnabled(!readOnly);
            stop->setAccessibleName(tr("Stop"));
            connect(stop, &QAbstractButton::clicked, this, [&services, rule] {
                if (services.stopSyncing)
                    [](std::function<QCoro::Task<void>(MeetingSeriesRule)> stopSyncing, MeetingSeriesRule r) -> QCoro::Task<void> {
                        co_await stopSyncing(std::move(r));
                    }(services.stopSyncing, rule);
            });
            m_stops << stop;
            line->addWidget(stop, 0, Qt::AlignVCenter);
            series->content()->addWidget(row);
        }
        stack->addWidget(series);
    }
    stack->addStretch(1);
}

QStringList FolderPreviewPanel::shownTexts() const { return textsOf(this); }

// ---- Upcoming ----

UpcomingPreviewPanel::UpcomingPreviewPanel(UpcomingMeetingEvent event, bool isNext, MeetingPreviewServices &services,
                                           QWidget *parent)
    : QWidget(parent)
    , m_event(std::move(event))
    , m_isNext(isNext)
    , m_services(services)
{
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    rebuild();
    scheduleMinute();
    loadLastTime();
}

UpcomingPreviewPanel::~UpcomingPreviewPanel() { *m_alive = false; }

double UpcomingPreviewPanel::peopleRevealOpacity() const
{
    return m_peopleReveal ? m_peopleReveal->value() : 1.0;
}

void UpcomingPreviewPanel::setShowsAllPeople(bool shown)
{
    if (shown == m_showsAll)
        return;
    m_showsAll = shown;
    rebuild();
    // The people the list opens to come in together: a critically damped spring, the short
    // ease-out when motion is reduced. Closing drops them at once.
    if (!m_peopleReveal) {
        m_peopleReveal = new QHAnimator(this, 1, m_services.clock ? *m_services.clock : SystemClock::monotonic());
        connect(m_peopleReveal, &QHAnimator::valueChanged, this, [this](double opacity) {
            for (const auto &effect : std::as_const(m_revealed))
                if (effect)
                    effect->setOpacity(opacity);
        });
    }
    if (shown && !m_revealed.isEmpty()) {
        m_peopleReveal->setValue(0);
        m_peopleReveal->animateTo(1, QHAnimation::spring(0.18445, 1), QHReducedMotion::Fade);
    } else {
        m_peopleReveal->setValue(1);
    }
}

void UpcomingPreviewPanel::scheduleMinute()
{
    if (!m_services.clock)
        return;
    const QDateTime now = m_services.now();
    const qint64 intoMinute = now.toMSecsSinceEpoch() % 60000;
    m_minuteTick = m_services.clock->callAfter(std::chrono::milliseconds(60000 - intoMinute), this, [this] {
        rebuild();
        scheduleMinute();
    });
}

void UpcomingPreviewPanel::loadLastTime()
{
    if (!m_services.lastTime)
        return;
    [](QPointer<UpcomingPreviewPanel> self, std::shared_ptr<bool> alive,
       std::function<QCoro::Task<std::optional<MeetingsLibrary::LastTime>>(MeetingSeriesKey, QDateTime)> lastTime,
       MeetingSeriesKey key, QDateTime start) -> QCoro::Task<void> {
        auto found = co_await lastTime(std::move(key), std::move(start));
        if (!*alive || !self)
            co_return;
        self->m_lastTime = std::move(found);
        self->rebuild();
        Q_EMIT self->lastTimeLoaded();
    }(this, m_alive, m_services.lastTime, preview::upcomingSeriesKey(m_event), m_event.event.start);
}

void UpcomingPreviewPanel::rebuild()
{
    while (QLayoutItem *item = m_stack->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    const QDateTime now = m_services.now();

    auto *header = new PreviewSection(std::nullopt, true, this);
    header->setContentSpacing(4);
    if (m_isNext) {
        header->content()->addWidget(new UpNextBadge(header), 0, Qt::AlignLeft);
        header->content()->addSpacing(8);
    }
    addText(header->content(), preview::upcomingTitle(m_event), QHTextStyle::cardTitle, QHColor::foreground, header);
    addText(header->content(), preview::upcomingTimeLine(m_event, now, m_services.locale, m_services.zone), QHTextStyle::body,
            QHColor::foreground, header);
    m_stack->addWidget(header);

    const auto people = preview::upcomingPeople(m_event, m_showsAll);
    if (people.hasSection) {
        m_stack->addWidget(new QHDivider(this));
        auto *section = new PreviewSection(tr("Attendees"), false, this);
        section->setContentSpacing(8);
        m_revealed.clear();
        for (qsizetype index = 0; index < people.shown.size(); ++index) {
            const auto &person = people.shown[index];
            auto *row = new QWidget(section);
            // Past the first five: the people the open list reveals.
            if (m_showsAll && people.hasToggle && index >= kCollapsedPeople) {
                auto *fade = new QGraphicsOpacityEffect(row);
                fade->setOpacity(m_peopleReveal ? m_peopleReveal->value() : 1.0);
                row->setGraphicsEffect(fade);
                m_revealed << QPointer<QGraphicsOpacityEffect>(fade);
            }
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            line->addWidget(avatar(m_services, person.avatarName, 20, row), 0, Qt::AlignVCenter);
            auto *label = new RowLabel(person.label, QHTextStyle::body, person.isDeclined ? QHColor::neutral500 : QHColor::foreground, row);
            label->setStrikeOut(person.isDeclined);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            line->addWidget(label, 1, Qt::AlignVCenter);
            section->content()->addWidget(row);
        }
        if (people.hasToggle) {
            auto *toggle = new PeopleToggle(people, m_showsAll, section);
            connect(toggle, &QAbstractButton::clicked, this, [this] {
                // Rebuilt on the next turn: the button pressed is among what is rebuilt.
                QMetaObject::invokeMethod(this, [this] { setShowsAllPeople(!m_showsAll); }, Qt::QueuedConnection);
            });
            addOutdented(section->content(), toggle);
        }
        m_stack->addWidget(section);
    }

    if (m_lastTime) {
        m_stack->addWidget(new QHDivider(this));
        auto *section = new PreviewSection(tr("Last time"), false, this);
        section->setContentSpacing(12);
        const auto recap = preview::recap(*m_lastTime, now, m_services.locale, m_services.zone);
        addText(section->content(), recap.heading, QHTextStyle::caption, QHColor::neutral500, section);
        const auto addLine = [&](QHIconName icon, const QString &text) {
            auto *row = new QWidget(section);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            line->addWidget(new Glyph(icon, QHColor::neutral500, 14, 20, row), 0, Qt::AlignTop);
            line->addWidget(new PageText(text, QHTextStyle::body, QHColor::foreground, Qt::AlignLeft, row), 1);
            section->content()->addWidget(row);
        };
        for (const QString &task : recap.tasks)
            addLine(QHIconName::square, task);
        for (const QString &question : recap.questions)
            addLine(QHIconName::circleQuestionMark, question);
        m_stack->addWidget(section);
    }
    m_stack->addStretch(1);
}

QStringList UpcomingPreviewPanel::shownTexts() const { return textsOf(this); }

} // namespace qh

#include "moc_PreviewPanels.cpp"
