#include "ui/meetings/upcoming/UpcomingSection.h"

#include "core/Clock.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHTransitionFrame.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/pagekit/PageText.h"
#include "ui/meetings/folders/FolderView.h"
#include "ui/meetings/kit/MeetingGlyphButton.h"
#include "ui/meetings/kit/MeetingSkeletons.h"
#include "ui/meetings/kit/MeetingTexts.h"
#include "ui/meetings/upcoming/UpcomingToggle.h"
#include "ui/meetings/upcoming/UpcomingWrapUp.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QLinearGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace qh {

namespace {

using namespace std::chrono_literals;

// A text of the card: wrapped, centred across the width it is given, each line on its style's
// line (a plain label would stand its lines on the font's own height).
PageText *cardText(const QString &text, const QHTextStyle &style, const QHColorValue &color)
{
    return new PageText(text, style, color, Qt::AlignHCenter);
}

// The fade over the top of the expanded list, shown once the list is scrolled away from its
// top; clicks pass through it.
class ScrollTopFade final : public QWidget {
public:
    explicit ScrollTopFade(QScrollArea *area) : QWidget(area)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QString());
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor solid = QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance);
        QColor clear = solid;
        clear.setAlphaF(0);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, solid);
        fade.setColorAt(1, clear);
        p.fillRect(rect(), fade);
    }
};

// The list's scroll area over the day groups; it paints nothing of its own.
QScrollArea *listScroll(QWidget *groups)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows are the keyboard's stops; the list itself is none (it scrolls to the row Tab reaches).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(groups);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    groups->setAutoFillBackground(false); // setWidget() turned it on
    return scroll;
}

// The fade over the expanded list's top, following its scroll.
QWidget *addScrollFade(QScrollArea *scroll)
{
    auto *fade = new ScrollTopFade(scroll);
    fade->setGeometry(0, 0, scroll->width(), 24);
    QScrollBar *bar = scroll->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, fade, [fade, scroll](int offset) {
        fade->setGeometry(0, 0, scroll->width(), 24);
        fade->setVisible(offset > 1);
        fade->raise();
    });
    return fade;
}

} // namespace

QList<UpcomingDay> UpcomingSection::visibleDays(const QList<UpcomingDay> &days, bool showsAll)
{
    if (showsAll)
        return days;
    QList<UpcomingDay> out;
    int remaining = collapsedCount;
    for (const UpcomingDay &day : days) {
        if (remaining <= 0)
            break;
        UpcomingDay cut{day.date, day.events.mid(0, std::min<qsizetype>(remaining, day.events.size()))};
        remaining -= int(cut.events.size());
        out << cut;
    }
    return out;
}

QString UpcomingSection::dayTitle(const QDateTime &date, const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (day == today)
        //: Upcoming meetings: today
        return tr("Today");
    if (day == today.addDays(1))
        //: Upcoming meetings: tomorrow
        return tr("Tomorrow");
    // The wide weekday alone, through the same formatter as every other meeting date.
    return meetingDateFormatStyle(locale, zone).format(date, QStringLiteral("EEEE"));
}

UpcomingSection::Status UpcomingSection::statusFor(bool hasLoaded, const QList<UpcomingDay> &days, int finishedToday,
                                                   const QDateTime &now, const QTimeZone &zone)
{
    if (!hasLoaded)
        return Status::loading;
    if (!days.isEmpty() && days.front().date.toTimeZone(zone).date() == now.toTimeZone(zone).date())
        return Status::none;
    if (finishedToday >= 1)
        return Status::wrapUp;
    int total = 0;
    for (const UpcomingDay &day : days)
        total += int(day.events.size());
    return total > 0 ? Status::noMoreToday : Status::noneThisWeek;
}

QString UpcomingSection::toggleText(int total, bool showsAll)
{
    // No toggle shows until a meeting is held back: then it has no words, rather than a count
    // of none or fewer.
    if (total <= collapsedCount)
        return QString();
    if (showsAll)
        return tr("Show less");
    return tr("Show %1 more").arg(total - collapsedCount);
}

QString UpcomingSection::syncTooltip(const std::optional<QDateTime> &lastSyncedAt, const QDateTime &now)
{
    if (!lastSyncedAt)
        return tr("Sync calendar");
    return calendarSyncText(*lastSyncedAt, now, QLocale());
}

QPainterPath UpcomingSection::cardShape(const QRectF &rect)
{
    return QHShapeTokens::roundedRect(rect, 16);
}

UpcomingSection::UpcomingSection(UpcomingMeetings &upcoming, UpcomingRow::Services rows, double maxListHeight, QWidget *parent)
    : QWidget(parent), m_upcoming(upcoming), m_rowServices(std::move(rows)), m_maxListHeight(maxListHeight), m_column(new QVBoxLayout(this))
{
    setAccessibleName(tr("Upcoming meetings"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_frame = new QHTransitionFrame(this, m_rowServices.clock ? *m_rowServices.clock : SystemClock::monotonic());
    m_column->addWidget(m_frame);
    for (auto signal : {&UpcomingMeetings::daysChanged, &UpcomingMeetings::hasLoadedChanged, &UpcomingMeetings::finishedTodayChanged})
        connect(&m_upcoming, signal, this, &UpcomingSection::rebuild);
    connect(&m_upcoming, &UpcomingMeetings::lastSyncedAtChanged, this, &UpcomingSection::refreshSyncButton);
    rebuild();
    scheduleMinute();
}

UpcomingSection::~UpcomingSection() = default;

QHAnimator *UpcomingSection::chevronTurn()
{
    if (!m_chevronTurn) {
        Clock &clock = m_rowServices.clock ? *m_rowServices.clock : SystemClock::monotonic();
        m_chevronTurn = new QHAnimator(this, m_showsAll ? 1 : 0, clock);
        connect(m_chevronTurn, &QHAnimator::valueChanged, this, [this](double turn) {
            if (m_toggle)
                m_toggle->setTurn(turn);
        });
    }
    return m_chevronTurn;
}

QDateTime UpcomingSection::now() const
{
    return m_rowServices.clock ? m_rowServices.clock->wallNow() : QDateTime::currentDateTimeUtc();
}

QDate UpcomingSection::today() const
{
    return now().toTimeZone(m_rowServices.zone).date();
}

void UpcomingSection::scheduleMinute()
{
    Clock *clock = m_rowServices.clock;
    if (!clock)
        return;
    // Re-armed at every boundary, so a late wake (after a suspend) still looks at the day then.
    const QDateTime exact = now();
    const qint64 wait = std::max<qint64>(1, exact.msecsTo(UpcomingRow::minuteStart(exact).addSecs(60)));
    m_minute = clock->callAfter(std::chrono::milliseconds(wait), this, [this] {
        if (today() != m_shownDay)
            rebuild();
        scheduleMinute();
    });
}

void UpcomingSection::followSetup(MeetingsSetup &setup)
{
    setCalendarState(setup.calendar());
    connect(&setup, &MeetingsSetup::calendarChanged, this, [this, s = &setup] { setCalendarState(s->calendar()); });
    connect(this, &UpcomingSection::connectCalendarRequested, &setup, &MeetingsSetup::connectCalendar);
}

void UpcomingSection::setCalendarState(MeetingsSetup::Calendar state)
{
    if (m_calendar == state)
        return;
    m_calendar = state;
    rebuild();
}

void UpcomingSection::setShowsAll(bool showsAll)
{
    if (m_showsAll == showsAll)
        return;
    m_showsAll = showsAll;
    if (!isVisible()) {
        // Not on screen yet (the home making the card again with the list the user left open):
        // it shows as it stands, with nothing to open or turn.
        m_replaceMotion.reset();
        rebuild();
        chevronTurn()->setValue(showsAll ? 1 : 0);
        Q_EMIT showsAllChanged(showsAll);
        return;
    }
    // The list opens and shuts, the chevron turning with it: a critically damped spring, the
    // short ease-out when motion is reduced.
    const QHAnimation spring = QHAnimation::spring(0.18445, 1);
    m_replaceMotion = spring;
    rebuild();
    chevronTurn()->animateTo(showsAll ? 1 : 0, spring, QHReducedMotion::Fade);
    Q_EMIT showsAllChanged(showsAll);
}

void UpcomingSection::setMaxListHeight(double height, bool force)
{
    if (height == m_maxListHeight && !force)
        return;
    m_maxListHeight = height;
    // Only the expanded list is bounded: its scroll view follows in place, the rows stay.
    if (m_stack)
        m_stack->setMaxListHeight(m_maxListHeight);
    else if (auto *scroll = m_scrollFade ? qobject_cast<QScrollArea *>(m_scrollFade->parentWidget()) : nullptr)
        if (QWidget *groups = scroll->widget())
            scroll->setFixedHeight(int(std::min(m_maxListHeight, double(groups->sizeHint().height()))));
}

UpcomingSection::Status UpcomingSection::status() const
{
    return statusFor(m_upcoming.hasLoaded(), m_upcoming.days(), m_upcoming.finishedToday(), now(), m_rowServices.zone);
}

QList<UpcomingRow *> UpcomingSection::rows() const { return m_rows; }

QCoro::Task<void> UpcomingSection::runSync()
{
    if (m_syncing)
        co_return;
    Clock *clock = m_rowServices.clock;
    if (!clock)
        co_return;
    QPointer<UpcomingSection> self = this;
    const quint64 run = ++m_syncRun;
    m_syncing = true;
    refreshSyncButton();
    // The spinner shows for at least 0.8 s, however fast the calendar answers.
    auto spinner = clock->sleep(800ms);
    auto reading = m_upcoming.synchronize();
    co_await std::move(reading);
    const bool slept = co_await std::move(spinner);
    if (!self || run != m_syncRun || !slept)
        co_return;
    m_didSync = true;
    refreshSyncButton();
    const bool shown = co_await clock->sleep(400ms);
    if (!self || run != m_syncRun || !shown)
        co_return;
    m_didSync = false;
    m_syncing = false;
    refreshSyncButton();
}

void UpcomingSection::refreshSyncButton()
{
    if (!m_sync)
        return;
    // The refresh glyph spins while the calendar is read (still when motion is reduced), then
    // gives way to the check mark.
    const bool spins = m_syncing && !env::value(m_sync, qhReduceMotion);
    m_sync->setSpinPeriod(spins ? std::optional<double>(0.8) : std::nullopt);
    m_syncSwap->animateTo(m_didSync ? 1 : 0, QHAnimation::spring(0.07905, 1), QHReducedMotion::Keep);
    m_sync->setEnabled(!m_syncing);
    refreshSyncTooltip();
    m_sync->setAccessibleValue(m_didSync ? tr("Done") : m_syncing ? tr("Loading") : QString());
}

void UpcomingSection::refreshSyncTooltip()
{
    if (!m_sync)
        return;
    // The design's own bubble, drawn for the window's look; the desktop's tooltip is not.
    const TooltipContent tooltip{syncTooltip(m_upcoming.lastSyncedAt(), now()), std::nullopt};
    if (auto *modifier = m_sync->findChild<TooltipModifier *>(QString(), Qt::FindDirectChildrenOnly))
        modifier->setContent(tooltip);
    else
        TooltipModifier::attach(m_sync, tooltip, TooltipDelay::immediate);
}

bool UpcomingSection::eventFilter(QObject *watched, QEvent *event)
{
    // "Synced …" is told as of when the pointer or the keyboard comes to the button, not as of
    // the last read: seen an hour later it no longer says "just now".
    if (watched == m_sync && (event->type() == QEvent::Enter || event->type() == QEvent::FocusIn))
        refreshSyncTooltip();
    return QWidget::eventFilter(watched, event);
}

QString UpcomingSection::contentShape(bool showsAll) const
{
    // What the content's frame is made of; within one shape the day groups and their rows
    // follow the calendar in place.
    // The invitation is one shape through not connected, requesting and denied: its button
    // stays, with the keyboard or the pointer on it, while the calendar is asked.
    if (showsInvitation())
        return QStringLiteral("invitation");
    // The status line is not part of it: it changes in its own slot (refreshStatus), so the
    // header's sync button and the toggle stay with the keyboard or a press on them. Nor is the
    // toggle: it comes and goes with the fourth meeting inside the list's stack.
    // Nor is the day: past midnight the headings and the status follow in place (refreshDays).
    return QStringLiteral("list %1").arg(showsAll ? 1 : 0);
}

void UpcomingSection::refreshStatus()
{
    if (!m_statusSlot)
        return;
    const Status shown = status();
    const QDate today = now().toTimeZone(m_rowServices.zone).date();
    const QString key = shown == Status::wrapUp
                            ? QStringLiteral("%1 %2 %3").arg(int(shown)).arg(m_upcoming.finishedToday()).arg(today.toString(Qt::ISODate))
                            : QString::number(int(shown));
    if (key == m_statusKey)
        return;
    m_statusKey = key;
    // The end-of-day line stays while the day is over: a new count or a new day changes its
    // words, and its check, once drawn, is not drawn again.
    if (shown == Status::wrapUp && m_statusSlot->layout()->count() == 1) {
        if (auto *line = qobject_cast<UpcomingWrapUp *>(m_statusSlot->layout()->itemAt(0)->widget())) {
            line->setCount(m_upcoming.finishedToday(), today);
            return;
        }
    }
    while (QLayoutItem *item = m_statusSlot->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *line = nullptr;
    switch (shown) {
    case Status::loading: {
        auto *skeleton = m_rowServices.clock ? new UpcomingSkeleton(nullptr, *m_rowServices.clock) : new UpcomingSkeleton;
        skeleton->setContentsMargins(8, 0, 8, 0);
        line = skeleton;
        break;
    }
    case Status::none:
        break;
    case Status::wrapUp:
        line = new UpcomingWrapUp(m_upcoming.finishedToday(), today, nullptr,
                                  m_rowServices.clock ? *m_rowServices.clock : SystemClock::monotonic());
        break;
    case Status::noMoreToday:
    case Status::noneThisWeek: {
        line = new QWidget;
        auto *padded = new QVBoxLayout(line);
        padded->setContentsMargins(0, 24, 0, 24);
        padded->addWidget(cardText(shown == Status::noMoreToday ? tr("No more meetings today") : tr("No meetings this week"),
                                   QHTextStyle::body, QHColor::neutral500));
        break;
    }
    }
    if (line) {
        m_statusSlot->layout()->addWidget(line);
        line->show();
    }
}

void UpcomingSection::refreshDays()
{
    // The groups' layouts are laid anew around the same widgets: a row keeps its widget while its
    // event is shown, an event shown anew gets its row at its place, a row whose event went goes.
    const QDateTime current = now();
    const QTimeZone &zone = m_rowServices.zone;
    while (QLayoutItem *item = m_groupColumn->takeAt(0)) {
        if (QLayout *inner = item->layout()) {
            while (QLayoutItem *child = inner->takeAt(0))
                delete child;
        }
        delete item;
    }
    QHash<QString, UpcomingRow *> rows;
    for (UpcomingRow *row : std::as_const(m_rows))
        rows.insert(row->key(), row);
    QHash<QDate, MeetingDayHeading *> headings = std::exchange(m_headings, {});
    m_rows.clear();
    const bool countdowns = width() >= countdownWidth;
    for (const UpcomingDay &day : visibleDays(m_upcoming.days(), m_showsAll)) {
        const QDate date = day.date.toTimeZone(zone).date();
        if (date != current.toTimeZone(zone).date()) {
            // The heading brings its own space below it.
            MeetingDayHeading *heading = headings.take(date);
            if (!heading)
                heading = new MeetingDayHeading(dayTitle(day.date, current, zone), m_groups);
            else
                heading->setTitle(dayTitle(day.date, current, zone)); // "Tomorrow" once the day turned
            m_headings.insert(date, heading);
            auto *line = new QHBoxLayout;
            line->setContentsMargins(8, 12, 0, 0);
            line->addWidget(heading);
            m_groupColumn->addLayout(line);
        }
        auto *column = new QVBoxLayout;
        column->setContentsMargins(8, 0, 8, 0);
        column->setSpacing(4);
        for (const UpcomingMeetingEvent &event : day.events) {
            UpcomingRow *row = rows.take(event.id());
            if (row) {
                row->setEvent(event);
            } else {
                row = new UpcomingRow(event, countdowns, m_rowServices, m_groups);
                // A row's action changes on its own minute, between two calendar reads.
                connect(row, &UpcomingRow::actionViewChanged, this,
                        [this] { followTabOrder(QList<QWidget *>(m_rows.cbegin(), m_rows.cend())); });
            }
            column->addWidget(row);
            row->show();
            m_rows << row;
        }
        m_groupColumn->addLayout(column);
    }
    // A row made now among kept ones is Tabbed to in its place, not after the window's last control.
    followTabOrder(QList<QWidget *>(m_rows.cbegin(), m_rows.cend()));
    for (UpcomingRow *gone : std::as_const(rows)) {
        gone->hide();
        gone->deleteLater();
    }
    for (MeetingDayHeading *gone : std::as_const(headings)) {
        gone->hide();
        gone->deleteLater();
    }
}

void UpcomingSection::rebuild()
{
    m_shownDay = today();
    const QString shape = contentShape(m_showsAll);
    const auto followDays = [this] {
        refreshStatus();
        refreshDays();
        if (m_toggle) {
            int total = 0;
            for (const UpcomingDay &day : m_upcoming.days())
                total += int(day.events.size());
            const QString text = toggleText(total, m_showsAll);
            // Renamed only on a change: this runs at every refresh, and each rename is told to a
            // screen reader. The name before the text, so that the text's own notice of a change
            // carries the new name too.
            if (m_toggle->accessibleName() != text)
                m_toggle->setAccessibleName(text);
            m_toggle->setText(text);
            m_toggle->updateGeometry();
            if (m_stack)
                m_stack->setToggleShown(total > collapsedCount);
        }
        setMaxListHeight(m_maxListHeight, true);
    };
    if (m_content && m_groups && m_stack && m_replaceMotion && m_shape == contentShape(!m_showsAll)) {
        // The list opens or shuts in place: a picture of the card as it was fades out over the
        // card as it is now, and the toggle stays, with the keyboard or a press on it.
        m_shape = shape;
        m_frame->crossFade(std::exchange(m_replaceMotion, std::nullopt), QHReducedMotion::Fade);
        m_stack->list()->verticalScrollBar()->setValue(0);
        if (m_showsAll && !m_scrollFade)
            m_scrollFade = addScrollFade(m_stack->list());
        else if (!m_showsAll)
            delete m_scrollFade.data();
        followDays();
        m_stack->setExpanded(m_showsAll);
        // Placed at once, as a new content would be.
        QCoreApplication::sendPostedEvents(m_content, QEvent::LayoutRequest);
        return;
    }
    if (m_content && shape == m_shape && !m_replaceMotion) {
        // The invitation stays as it is, its button with the keyboard, a press or the pointer
        // on it; only the button's state and the denied hint follow the calendar.
        if (m_groups)
            followDays();
        else
            followInvitation();
        return;
    }
    m_shape = shape;
    // A new frame: the rows and headings go with the old content.
    m_rows.clear();
    m_headings.clear();
    m_groups = nullptr;
    m_groupColumn = nullptr;
    m_scrollFade = nullptr;
    m_stack = nullptr;
    m_sync = nullptr;
    m_syncSwap = nullptr;
    m_toggle = nullptr;
    m_connect = nullptr;
    m_deniedHint = nullptr;
    m_statusSlot = nullptr;
    m_content = new QWidget(m_frame);
    auto *column = new QVBoxLayout(m_content);
    column->setSpacing(0);

    if (showsInvitation()) {
        // The sync button goes with the list, and its sync with it: a read still under way ends
        // unheard, and the button comes back idle.
        ++m_syncRun;
        m_syncing = false;
        m_didSync = false;
        column->setContentsMargins(24, 40, 24, 40);
        column->setSpacing(12);
        auto *title = cardText(tr("See your upcoming meetings"), QHTextStyle{QHFontSpec{QHFontFamily::figtree, 18, 550, false, {}}, 24},
                               QHColor::foreground);
        auto *body = cardText(tr("Connect your calendar to see what’s next, join with one click and keep each series in its folder."),
                              QHTextStyle::body, QHColor::neutral500);
        body->setMaximumWidth(420);
        m_connect = new QHButton(tr("Connect Calendar"), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm});
        connect(m_connect, &QAbstractButton::clicked, this, &UpcomingSection::connectCalendarRequested);
        column->addWidget(title);
        // Centred between stretches rather than by alignment, so the wrapped text gets the
        // height of all its lines.
        auto *bodyRow = new QHBoxLayout;
        bodyRow->setContentsMargins(0, 0, 0, 0);
        bodyRow->addStretch(1);
        bodyRow->addWidget(body, 100);
        bodyRow->addStretch(1);
        column->addLayout(bodyRow);
        column->addWidget(m_connect, 0, Qt::AlignHCenter);
        // Wrapped like the body, so a narrow card takes it on two lines instead of widening.
        auto *hint = cardText(tr("Choose the calendars Quillhaven reads in Settings › Meetings."), QHTextStyle::caption,
                              QHColor::neutral500);
        m_deniedHint = hint;
        column->addWidget(hint);
        followInvitation();
        present();
        return;
    }

    column->setContentsMargins(0, 16, 0, 8);
    const QDateTime current = now();
    const QTimeZone &zone = m_rowServices.zone;

    // Header: "Today" and the sync button.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 12, 4);
    // The heading's line is its top 20 points (the 4 below belong to a day list): set on the
    // row's foot, that line is centred on the 28-point sync button.
    header->addWidget(new MeetingDayHeading(dayTitle(current, current, zone)), 1, Qt::AlignBottom);
    Clock &clock = m_rowServices.clock ? *m_rowServices.clock : SystemClock::monotonic();
    m_sync = new MeetingGlyphButton(QHIconName::refreshCw, tr("Sync calendar"),
                                    {QHIconButtonStyle::Variant::utility, QHIconButtonStyle::Size::md}, nullptr, clock);
    m_sync->setSecondGlyph(QHIconName::check);
    m_syncSwap = new QHAnimator(m_sync, m_didSync ? 1 : 0, clock);
    connect(m_syncSwap, &QHAnimator::valueChanged, m_sync, [sync = m_sync](double value) { sync->setSecondAmount(value); });
    m_sync->setSecondAmount(m_syncSwap->value());
    connect(m_sync, &QAbstractButton::clicked, this, [this] { (void)runSync(); });
    // Reduce Motion turned on or off during a sync stills or turns the glyph at once.
    env::watch(m_sync, [this](const QByteArray &key) {
        if (key == qhReduceMotion.name)
            refreshSyncButton();
    });
    header->addWidget(m_sync);
    column->addLayout(header);
    refreshSyncButton();
    // After the tooltip's own filter, so the text is current before it shows.
    m_sync->installEventFilter(this);

    // Status, in its slot.
    int total = 0;
    for (const UpcomingDay &day : m_upcoming.days())
        total += int(day.events.size());
    m_statusSlot = new QWidget;
    auto *statusColumn = new QVBoxLayout(m_statusSlot);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(0);
    m_statusKey.clear();
    refreshStatus();
    column->addWidget(m_statusSlot);

    // Day groups.
    auto *groups = new QWidget;
    m_groups = groups;
    m_groupColumn = new QVBoxLayout(groups);
    m_groupColumn->setContentsMargins(0, 0, 0, 0);
    m_groupColumn->setSpacing(0);
    refreshDays();
    // The list and its toggle, collapsed or expanded in place; the toggle only from the fourth
    // meeting on.
    m_toggle = new UpcomingToggle(toggleText(total, m_showsAll), nullptr,
                                  m_rowServices.clock ? *m_rowServices.clock : SystemClock::monotonic());
    m_toggle->setTurn(chevronTurn()->value());
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { setShowsAll(!m_showsAll); });
    QScrollArea *scroll = listScroll(groups);
    m_stack = new UpcomingListStack(scroll, m_toggle);
    m_stack->setToggleShown(total > collapsedCount);
    m_stack->setMaxListHeight(m_maxListHeight);
    m_stack->setExpanded(m_showsAll);
    if (m_showsAll)
        m_scrollFade = addScrollFade(scroll);
    column->addWidget(m_stack);
    present();
}

void UpcomingSection::followInvitation()
{
    if (m_connect)
        m_connect->setEnabled(m_calendar != MeetingsSetup::Calendar::Requesting);
    if (m_deniedHint)
        m_deniedHint->setVisible(m_calendar == MeetingsSetup::Calendar::Denied);
}

void UpcomingSection::present()
{
    m_frame->replace(m_content, std::exchange(m_replaceMotion, std::nullopt), QHReducedMotion::Fade);
}

void UpcomingSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool countdowns = width() >= countdownWidth;
    for (UpcomingRow *row : m_rows)
        row->setShowsCountdown(countdowns);
    if (m_scrollFade && m_scrollFade->parentWidget())
        m_scrollFade->setGeometry(0, 0, m_scrollFade->parentWidget()->width(), 24);
}

void UpcomingSection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath card = cardShape(QRectF(rect()));
    p.fillPath(card, QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

} // namespace qh

#include "moc_UpcomingSection.cpp"
