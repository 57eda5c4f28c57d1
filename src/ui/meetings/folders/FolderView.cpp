#include "ui/meetings/folders/FolderView.h"

#include "core/Clock.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingsLibrary.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHOutsetItem.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/folders/FolderAppearancePicker.h"
#include "ui/meetings/folders/FolderGlyph.h"
#include "ui/meetings/folders/FolderMeetings.h"
#include "ui/meetings/folders/FolderViewKit.h"
#include "ui/meetings/folders/FoldersGrid.h"
#include "ui/meetings/kit/MeetingTexts.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {

namespace {

QString tx(const char *text) { return QCoreApplication::translate("FolderView", text); }

const QHTextStyle &nameStyle()
{
    static const QHTextStyle style = folders::textStyle(15, 550);
    return style;
}

const QHTextStyle &lineStyle()
{
    static const QHTextStyle style = folders::textStyle(12, 400);
    return style;
}

const QHTextStyle &emptyStyle()
{
    static const QHTextStyle style = folders::textStyle(15, 400);
    return style;
}

// Not a kit control: a left chevron and "Back" on a 6-point ghost fill, 28 high; QHButton has no
// icon before its label.
class BackButton final : public QAbstractButton {
public:
    explicit BackButton(QWidget *parent) : QAbstractButton(parent), m_fill(new QHHoverFill(this, QHHoverMotion::Spring150))
    {
        setText(tx("Back"));
        setAccessibleName(tx("Back"));
        setFixedSize(int(std::ceil(4 + 14 + 4 + folders::lineWidth(text(), folders::textStyle(12, 600)) + 8)), 28);
        QHPointerModifier::attach(this);
        QHFocusRing::attach(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = folders::lookOf(this);
        m_fill->paint(painter, QHShapeTokens::roundedRect(QRectF(rect()), 6), QHColor::ghostHover.resolve(look));
        const QColor ink = QHColor::foreground.resolve(look);
        QHIcon::Options options;
        options.size = 14;
        options.stroke = 2.25;
        QHIcon::paint(painter, QRectF(4, 7, 14, 14), QHIconName::chevronLeft, ink, options);
        folders::paintLine(painter, QRectF(22, 0, width() - 22, height()), text(), folders::textStyle(12, 600), ink);
        // The kit's ring while the keyboard brought the focus here; a click leaves none.
        QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
    }

private:
    QHHoverFill *m_fill;
};

// A plain row for hosts that bring no meeting row of their own.
// Not a kit control: a whole meeting row pressed as one.
class PlainMeetingRow final : public QAbstractButton {
public:
    PlainMeetingRow(const MeetingStore::IndexEntry &entry, QWidget *parent) : QAbstractButton(parent)
    {
        setEntry(entry);
        setFixedHeight(36);
        QHPointerModifier::attach(this);
        QHFocusRing::attach(this);
    }

    void setEntry(const MeetingStore::IndexEntry &entry)
    {
        setText(entry.title.value_or(tx("Untitled meeting")));
        setAccessibleName(text());
        m_time = meetingTimeText(entry.startedAt, QLocale(), QTimeZone::systemTimeZone());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QHAppearance look = folders::lookOf(this);
        folders::paintLine(painter, QRectF(6, 0, width() - 90, height()), text(), folders::textStyle(15, 400),
                           QHColor::foreground.resolve(look));
        folders::paintLine(painter, QRectF(width() - 80, 0, 74, height()), m_time, folders::textStyle(12, 400),
                           QHColor::foregroundTertiary.resolve(look), Qt::AlignRight);
        // Inside the row's own 6-point margins, clear of the title and the time.
        painter.setRenderHint(QPainter::Antialiasing);
        QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
    }

private:
    QString m_time;
};

QHMenuItem menuAction(const QString &id, const QString &title, const char *icon, bool destructive, bool enabled,
                      std::function<void()> perform)
{
    QHMenuItem::Action a;
    a.id = id;
    a.title = title;
    a.icon = QString::fromLatin1(icon);
    a.isDestructive = destructive;
    a.isEnabled = enabled;
    a.perform = std::move(perform);
    return QHMenuItem{a};
}

} // namespace

QLayoutItem *leadingOutsetItem(QWidget *widget, int outset)
{
    return new QHOutsetItem(widget, outset);
}

// ---- MeetingDayHeading -------------------------------------------------------------------------

MeetingDayHeading::MeetingDayHeading(QString title, QWidget *parent) : QWidget(parent), m_title(std::move(title))
{
    registerFolderAccessibility();
    setAccessibleName(m_title);
    setFixedHeight(20 + 4);
}

void MeetingDayHeading::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(m_title);
    update();
}

QSize MeetingDayHeading::sizeHint() const { return {200, 24}; }

void MeetingDayHeading::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    folders::paintLine(painter, QRectF(6, 0, width() - 6, 20), m_title.toUpper(), folders::textStyle(12, 600, 20, 0.9),
                       QHColor::neutral500.resolve(folders::lookOf(this)));
}

// ---- MeetingDayList ----------------------------------------------------------------------------

namespace {

int rowHeightOf(const QWidget *row)
{
    return std::max({row->sizeHint().height(), row->minimumSizeHint().height(), row->minimumHeight(), 1});
}

} // namespace

MeetingDayList::MeetingDayList(std::vector<MeetingStore::IndexEntry> entries, MeetingsNavigator &navigator, Clock &clock,
                               MeetingRowFactory rowFactory, QWidget *parent, MeetingRowUpdate rowUpdate)
    : QWidget(parent), m_entries(std::move(entries)), m_navigator(navigator), m_clock(clock), m_rowFactory(std::move(rowFactory)),
      m_rowUpdate(std::move(rowUpdate))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    // Days go in pages of a few days each, so a paint walks a few pages and the rows of the
    // pages it meets rather than every row of a long history.
    constexpr int kDaysPerPage = 8;
    QWidget *page = nullptr;
    int daysOnPage = 0;
    for (const auto &[day, dayEntries] : MeetingsLibrary::days(m_entries)) {
        if (!page || daysOnPage == kDaysPerPage) {
            page = newPage(layout->count());
            daysOnPage = 0;
        }
        m_days.push_back(newDay(day, page, daysOnPage++));
        place(m_days.back(), dayEntries);
    }
    m_titledOn = today();
    followTheDay();
}

QDate MeetingDayList::today() const { return m_clock.wallNow().toTimeZone(QTimeZone::systemTimeZone()).date(); }

void MeetingDayList::retitle()
{
    for (const Day &day : m_days)
        day.heading->setTitle(headingText(day.date));
    m_titledOn = today();
}

void MeetingDayList::followTheDay()
{
    // Nothing republishes the meetings when only the day changes: left open past midnight (or
    // across a suspend) the list would go on calling yesterday's meetings today's.
    if (today() != m_titledOn)
        retitle();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime now = m_clock.wallNow().toTimeZone(zone);
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0), zone);
    const qint64 untilMidnight = std::clamp<qint64>(now.msecsTo(midnight), 1000, 60'000);
    m_dayCheck = m_clock.callAfter(std::chrono::milliseconds(untilMidnight), this, [this] { followTheDay(); });
}

QWidget *MeetingDayList::newPage(int at)
{
    auto *page = new QWidget(this);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(20);
    static_cast<QVBoxLayout *>(layout())->insertWidget(at, page);
    return page;
}

QString MeetingDayList::headingText(const QDate &date) const
{
    // The days are the local zone's, as the library groups them.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return meetingDayHeading(QDateTime(date, QTime(12, 0), zone), m_clock.wallNow(), QLocale(), zone);
}

MeetingDayList::Day MeetingDayList::newDay(const QDate &date, QWidget *page, int at)
{
    auto *section = new QVBoxLayout;
    section->setSpacing(4);
    auto *heading = new MeetingDayHeading(headingText(date), page);
    section->addWidget(heading);
    static_cast<QVBoxLayout *>(page->layout())->insertLayout(at, section);
    return {date, heading, section, page};
}

std::function<void(std::optional<MeetingPageTab>)> MeetingDayList::opener(const QUuid &id)
{
    QPointer<MeetingDayList> self(this);
    return [self, id](std::optional<MeetingPageTab> tab) {
        if (self)
            self->open(id, tab);
    };
}

void MeetingDayList::place(const Day &day, const std::vector<MeetingStore::IndexEntry> &entries)
{
    // What the section holds under its heading comes out: made rows stay made (their layout
    // items go), rooms stay their waiting meetings'.
    while (day.section->count() > 1) {
        QLayoutItem *item = day.section->takeAt(1);
        if (item->widget())
            delete item;
    }
    for (const auto &entry : entries) {
        const QUuid id = entry.id;
        if (QWidget *row = rowFor(id)) {
            // A meeting moved to another day of another page follows it.
            if (row->parentWidget() != day.page) {
                row->setParent(day.page);
                row->show();
            }
            day.section->addWidget(row);
            if (m_rowUpdate)
                m_rowUpdate(row, entry);
            else if (!m_rowFactory)
                static_cast<PlainMeetingRow *>(row)->setEntry(entry);
            continue;
        }
        if (auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting &w) { return w.entry.id == id; });
            waiting != m_waiting.end()) {
            waiting->entry = entry;
            waiting->section = day.section;
            waiting->page = day.page;
            day.section->addItem(waiting->room);
            continue;
        }
        if (!m_rowFactory) {
            auto *plain = new PlainMeetingRow(entry, day.page);
            connect(plain, &QAbstractButton::clicked, this, [onOpen = opener(id)] { onOpen(std::nullopt); });
            m_made.emplace_back(id, plain);
            day.section->addWidget(plain);
            plain->show();
        } else if (m_rowHeight == 0) {
            // The first row is made at once: its height holds every other row's place until
            // that row is made.
            QWidget *row = m_rowFactory(entry, opener(id), day.page);
            m_rowHeight = rowHeightOf(row);
            day.section->addWidget(row);
            row->show();
            m_made.emplace_back(id, row);
        } else {
            auto *room = new QSpacerItem(0, m_rowHeight, QSizePolicy::Minimum, QSizePolicy::Fixed);
            day.section->addItem(room);
            m_waiting.push_back({entry, opener(id), day.section, room, day.page});
        }
    }
}

void MeetingDayList::setEntries(std::vector<MeetingStore::IndexEntry> entries)
{
    if (entries == m_entries) {
        // The same meetings on another day: "Today" becomes "Yesterday".
        retitle();
        return;
    }
    // A factory's row that nothing brings to its entry shows a changed meeting only when made
    // again: it goes, and the meeting waits for a new one.
    QSet<QUuid> stale;
    if (m_rowFactory && !m_rowUpdate) {
        QHash<QUuid, const MeetingStore::IndexEntry *> before;
        for (const auto &entry : m_entries)
            before.insert(entry.id, &entry);
        for (const auto &entry : entries)
            if (const auto *was = before.value(entry.id); was && !(*was == entry))
                stale.insert(entry.id);
    }
    m_entries = std::move(entries);
    const auto days = MeetingsLibrary::days(m_entries);
    QSet<QUuid> listed;
    QSet<QDate> dates;
    for (const auto &[date, dayEntries] : days) {
        dates.insert(date);
        for (const auto &entry : dayEntries)
            listed.insert(entry.id);
    }
    // Meetings no longer listed lose their rows and rooms. The rows go at the end, once the
    // rows made again for their changed meetings stand.
    std::vector<std::pair<QUuid, QPointer<QWidget>>> leaving;
    for (auto it = m_made.begin(); it != m_made.end();) {
        if (listed.contains(it->first) && !stale.contains(it->first)) {
            ++it;
            continue;
        }
        if (it->second)
            leaving.emplace_back(it->first, it->second);
        it = m_made.erase(it);
    }
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (listed.contains(it->entry.id)) {
            ++it;
            continue;
        }
        it->section->removeItem(it->room);
        delete it->room;
        it = m_waiting.erase(it);
    }
    // Days without meetings go, and a page left without days with them.
    for (auto it = m_days.begin(); it != m_days.end();) {
        if (dates.contains(it->date)) {
            ++it;
            continue;
        }
        while (it->section->count() > 1) {
            QLayoutItem *item = it->section->takeAt(1);
            if (item->widget())
                delete item;
        }
        it->page->layout()->removeItem(it->section);
        delete it->section;
        delete it->heading;
        if (it->page->layout()->count() == 0) {
            layout()->removeWidget(it->page);
            it->page->hide();
            it->page->deleteLater();
        }
        it = m_days.erase(it);
    }
    // New days take their places among the listed ones: after the day before them, in its page.
    std::vector<Day> placed;
    for (const auto &listedDay : days) {
        const QDate date = listedDay.first;
        auto kept = std::find_if(m_days.begin(), m_days.end(), [&](const Day &d) { return d.date == date; });
        if (kept != m_days.end()) {
            kept->heading->setTitle(headingText(date));
            placed.push_back(*kept);
            continue;
        }
        if (!placed.empty()) {
            const Day &before = placed.back();
            placed.push_back(newDay(date, before.page, before.page->layout()->indexOf(before.section) + 1));
        } else if (!m_days.empty()) {
            placed.push_back(newDay(date, m_days.front().page, 0));
        } else {
            QWidget *page = newPage(0);
            page->show();
            placed.push_back(newDay(date, page, 0));
        }
        placed.back().heading->show();
    }
    m_days = std::move(placed);
    m_titledOn = today();
    for (size_t i = 0; i < days.size(); ++i)
        place(m_days[i], days[i].second);
    followRowsInTabOrder();
    for (const auto &[id, row] : leaving) {
        if (!row)
            continue;
        // A changed meeting's row that holds the keyboard is made again at once, and the
        // keyboard goes to it before the old one goes.
        if (listed.contains(id) && holdsFocus(row))
            handFocusOver(row, makeRow(id));
        row->hide();
        row->deleteLater();
    }
    scheduleRows();
}

void MeetingDayList::followRowsInTabOrder()
{
    // Rows are made as they come near the view and as meetings arrive, not in the order they
    // stand: Tab takes them as they are listed.
    QList<QWidget *> rows;
    for (const Day &day : m_days)
        for (int i = 1; i < day.section->count(); ++i)
            if (QWidget *row = day.section->itemAt(i)->widget())
                rows << row;
    followTabOrder(rows);
}

QWidget *MeetingDayList::rowFor(const QUuid &meeting) const
{
    for (const auto &[id, row] : m_made)
        if (id == meeting)
            return row;
    return nullptr;
}

bool MeetingDayList::lists(const QUuid &meeting) const
{
    return rowFor(meeting) || std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Waiting &w) { return w.entry.id == meeting; });
}

QWidget *MeetingDayList::makeRow(const QUuid &meeting)
{
    if (QWidget *row = rowFor(meeting))
        return row;
    const auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting &w) { return w.entry.id == meeting; });
    if (it == m_waiting.end())
        return nullptr;
    Waiting waiting = *it;
    m_waiting.erase(it);
    QWidget *row = make(waiting);
    followRowsInTabOrder();
    return row;
}

QWidget *MeetingDayList::make(const Waiting &waiting)
{
    // The row takes the place its room held in the day's section.
    const int index = waiting.section->indexOf(waiting.room);
    delete waiting.section->takeAt(index);
    QWidget *row = m_rowFactory(waiting.entry, waiting.onOpen, waiting.page);
    waiting.section->insertWidget(index, row);
    row->show();
    m_made.emplace_back(waiting.entry.id, row);
    return row;
}

int MeetingDayList::madeRowCount() const
{
    return int(m_made.size());
}

void MeetingDayList::makeVisibleRows()
{
    m_scheduled = false;
    if (m_waiting.empty() || !isVisible())
        return;
    // Until the list has the height its slots need, the layout squeezes them together and they
    // would all look visible; the resize that follows asks again.
    if (layout()) {
        layout()->activate();
        if (height() < layout()->minimumSize().height()) {
            // The ancestors' layouts have yet to grow the list: let them now, so the first paint
            // has its rows.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (height() < layout()->minimumSize().height())
                return;
        }
    }
    const QRect visible = visibleRegion().boundingRect();
    if (visible.isEmpty())
        return;
    // A screen's worth above and below, so a scroll shows made rows.
    const QRect near = visible.adjusted(0, -visible.height(), 0, visible.height());
    std::vector<Waiting> still;
    std::vector<Waiting> due;
    still.reserve(m_waiting.size());
    for (const Waiting &waiting : m_waiting) {
        // A room stands in its page, the page in the list.
        if (waiting.room->geometry().translated(waiting.page->pos()).intersects(near))
            due.push_back(waiting);
        else
            still.push_back(waiting);
    }
    m_waiting = std::move(still);
    for (const Waiting &waiting : due)
        make(waiting);
    if (!due.empty())
        followRowsInTabOrder();
}

void MeetingDayList::scheduleRows()
{
    if (m_waiting.empty() || m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &MeetingDayList::makeVisibleRows, Qt::QueuedConnection);
}

void MeetingDayList::watchAncestors()
{
    for (const auto &watched : std::as_const(m_watched))
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    // Scrolling moves the scroll area's content, an ancestor; resizing the window resizes them all.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched << QPointer<QObject>(w);
    }
}

bool MeetingDayList::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        watchAncestors();
        scheduleRows();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        scheduleRows();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool MeetingDayList::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_waiting.empty() && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
        scheduleRows();
    return QWidget::eventFilter(watched, event);
}

std::vector<QUuid> MeetingDayList::days(const std::vector<MeetingStore::IndexEntry> &entries)
{
    std::vector<QUuid> out;
    for (const auto &group : MeetingsLibrary::days(entries)) {
        for (const auto &entry : group.second)
            out.push_back(entry.id);
    }
    return out;
}

QList<MeetingDayHeading *> MeetingDayList::headings() const { return findChildren<MeetingDayHeading *>(); }

void MeetingDayList::open(const QUuid &meeting, std::optional<MeetingPageTab> tab)
{
    m_navigator.open(MeetingsNavigator::Route::meeting(meeting, tab), days(m_entries));
}

// ---- FolderView --------------------------------------------------------------------------------

FolderView::FolderView(QUuid folderID, FolderActionsEnvironment env, MeetingsNavigator &navigator, Clock &clock,
                       FolderEditorRequest requestEditor, std::function<void()> goBack, MeetingRowFactory rowFactory,
                       QWidget *parent, MeetingRowUpdate rowUpdate)
    : QWidget(parent)
    , m_folderID(folderID)
    , m_env(env)
    , m_navigator(navigator)
    , m_clock(clock)
    , m_requestEditor(std::move(requestEditor))
    , m_goBack(std::move(goBack))
    , m_rowFactory(std::move(rowFactory))
    , m_rowUpdate(std::move(rowUpdate))
    , m_page(new QWidget(this))
    , m_back(new BackButton(m_page))
    , m_appearance(new FolderAppearanceButton({}, false, 28, 18, m_page))
    , m_name(new ListText(QString(), nameStyle(), QHColor::foreground, m_page))
    , m_actions(new QHIconButton(QHIconName::ellipsis, tx("Folder actions"),
                                 QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::md},
                                 m_page))
    , m_menu(new QHPopoverAnchor(m_actions, QHPopoverAlignment::Leading, 200, {}))
    , m_count(new ListText(QString(), lineStyle(), QHColor::foregroundTertiary, m_page))
    , m_details(new ListText(QString(), lineStyle(), QHColor::foregroundTertiary, m_page))
    , m_empty(new QWidget(m_page))
    , m_contentLayout(new QVBoxLayout)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_page);
    auto *layout = new QVBoxLayout(m_page);
    // Room for Back and the glyph to hang into (leadingOutset).
    layout->setContentsMargins(leadingOutset, 0, 0, 0);
    layout->setSpacing(16);
    auto *backRow = new QHBoxLayout;
    backRow->setContentsMargins(0, 0, 0, 0);
    backRow->addItem(leadingOutsetItem(m_back, leadingOutset));
    backRow->addStretch(1);
    layout->addLayout(backRow);
    auto *header = new QVBoxLayout;
    header->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addItem(leadingOutsetItem(m_appearance, leadingOutset));
    // One line: a name too long for the row ends in an ellipsis.
    m_name->setFixedHeight(20);
    m_name->setHeading(true);
    titleRow->addWidget(m_name);
    titleRow->addWidget(m_actions);
    titleRow->addStretch(1);
    header->addLayout(titleRow);
    header->addWidget(m_count);
    // Lines of 20; a longer description stops after two, the second ending in an ellipsis.
    m_count->setFixedHeight(20);
    m_details->setMaximumHeight(40);
    header->addWidget(m_details);
    layout->addLayout(header);
    {
        // A line of 20, as the header's lines: a plain label would stand only as high as the font.
        auto *around = new QVBoxLayout(m_empty);
        around->setContentsMargins(0, 8, 0, 8);
        around->addWidget(new ListText(tx("No notes in this folder yet."), emptyStyle(), QHColor::foregroundTertiary, m_empty));
    }
    m_contentLayout->addWidget(m_empty);
    layout->addLayout(m_contentLayout);
    layout->addStretch(1);

    m_menu->setMenu([this] {
        QHPopoverPresentation::Menu menu;
        menu.items = menuItems();
        return menu;
    });
    connect(m_actions, &QAbstractButton::clicked, this, [this] { m_menu->setPresented(!m_menu->isPresented()); });
    connect(m_menu, &QHPopoverAnchor::presentedChanged, this, [this](bool shown) {
        m_actions->setButtonStyle(QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::md, shown});
    });
    connect(m_back, &QAbstractButton::clicked, this, [this] { if (m_goBack) m_goBack(); });
    connect(m_appearance, &FolderAppearanceButton::appearanceChanged, this, [this](const FolderAppearance &a) { changeAppearance(a); });
    connect(&env.folders, &MeetingFolderLibrary::changed, this, [this] { rebuild(); });
    connect(&env.meetings, &FolderMeetings::entriesChanged, this, [this] { rebuild(); });
    rebuild();
}

std::vector<MeetingStore::IndexEntry> FolderView::meetings() const
{
    return m_env.folders.meetings(m_folderID, m_env.meetings.entries());
}

QWidget *FolderView::countLine() const
{
    return m_count;
}
QWidget *FolderView::detailsLine() const
{
    return m_details;
}
QWidget *FolderView::emptyText() const
{
    return m_empty;
}

QString FolderView::countText() const { return folderMeetingCount(int(meetings().size())); }

QList<QHMenuItem> FolderView::menuItems()
{
    const bool writable = !m_env.folders.isReadOnly();
    const auto folder = m_env.folders.folder(m_folderID);
    return {menuAction(QStringLiteral("edit"), tx("Edit"), "pencil", false, writable,
                       [this] {
                           if (m_requestEditor)
                               m_requestEditor(FolderEditorMode::edit(m_folderID));
                       }),
            menuAction(QStringLiteral("delete"), tx("Delete"), "trash", true, writable, [this, folder] {
                if (folder)
                    MeetingFolderActions(m_env).confirmDelete(*folder, m_goBack);
            })};
}

void FolderView::changeAppearance(const FolderAppearance &appearance)
{
    // The write is not awaited by the page and finishes even after it has gone. A failed one
    // is not reported: the glyph never left the stored look, and an open picker goes back to it.
    [](MeetingFolderLibrary &folders, QUuid folder, FolderAppearance appearance,
       QPointer<FolderView> page) -> QCoro::Task<void> {
        auto writing = folders.store().run([=](MeetingFolderStore &s) { return s.setAppearance(appearance, folder); });
        const auto written = co_await std::move(writing);
        if (!written) {
            if (page)
                page->rebuild();
            co_return;
        }
        co_await folders.load();
    }(m_env.folders, m_folderID, appearance, QPointer<FolderView>(this));
}

void FolderView::rebuild()
{
    const auto folder = m_env.folders.folder(m_folderID);
    if (!folder) {
        m_state = m_env.folders.hasLoaded() ? State::Gone : State::Waiting;
        m_page->setVisible(false);
        goHomeWhenGone();
        return;
    }
    m_state = State::Shown;
    m_page->setVisible(true);
    const bool writable = !m_env.folders.isReadOnly();
    m_appearance->setAppearance(folder->appearance());
    m_appearance->setHasRules(!m_env.folders.rules(m_folderID).empty());
    m_appearance->setEnabled(writable);
    m_name->setText(folder->name);
    m_count->setText(countText());
    m_details->setText(folder->details);
    m_details->setVisible(!folder->details.isEmpty());
    // The day list takes each change in place: a meeting still listed keeps its row, with an
    // open menu or picker, the press and the focus, whether the change was elsewhere (a meeting
    // in another folder, a second folder ticked in a row's picker) or the meeting's own. A new
    // day renames the headings.
    const auto list = meetings();
    m_empty->setVisible(list.empty());
    if (list.empty()) {
        if (m_dayList) {
            m_dayList->hide();
            m_dayList->deleteLater();
        }
        m_dayList = nullptr;
        return;
    }
    if (m_dayList) {
        m_dayList->setEntries(list);
        return;
    }
    m_dayList = new MeetingDayList(list, m_navigator, m_clock, m_rowFactory, m_page, m_rowUpdate);
    m_contentLayout->addWidget(m_dayList);
}

void FolderView::goHomeWhenGone()
{
    if (m_state != State::Gone || !isVisible())
        return;
    QTimer::singleShot(0, this, [this] {
        if (m_state == State::Gone && isVisible())
            m_navigator.goHome();
    });
}

void FolderView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    rebuild(); // read again as it comes on screen; a folder gone by then sends the page home
}

void FolderView::paintEvent(QPaintEvent *) {}

} // namespace qh

#include "moc_FolderView.cpp"
