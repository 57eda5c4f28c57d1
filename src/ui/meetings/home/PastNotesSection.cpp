#include "ui/meetings/home/PastNotesSection.h"

#include "meetings/library/MeetingsLibrary.h"
#include "ui/design/PageMessageView.h"
#include "ui/design/QHColor.h"
#include "ui/design/QHDrawContext.h"
#include "ui/design/QHExpandingSearchField.h"
#include "ui/design/QHFont.h"
#include "ui/design/QHTabs.h"
#include "ui/design/QHTextStyle.h"
#include "ui/main/pagekit/PageText.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace qh {

namespace {

QString entryTitle(const MeetingStore::IndexEntry &entry)
{
    return entry.title && !entry.title->trimmed().isEmpty() ? *entry.title
                                                            : QCoreApplication::translate("PastNotesSection", "Untitled meeting");
}

// A plain row of one past meeting (title and start time) until the meetings rows are given.
class PlainMeetingRow final : public QAbstractButton {
public:
    PlainMeetingRow(const MeetingStore::IndexEntry &entry, MeetingsNavigator *navigator, QWidget *parent)
        : QAbstractButton(parent), m_id(entry.id), m_title(entryTitle(entry)),
          m_time(QLocale().toString(entry.startedAt.toLocalTime().time(), QLocale::ShortFormat)), m_navigator(navigator)
    {
        setAccessibleName(m_title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        if (navigator)
            connect(navigator, &MeetingsNavigator::selectionChanged, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override { return {320, 44}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = QHDrawContext::of(this).appearance;
        const bool selected = m_navigator && m_navigator->selection() == MeetingsNavigator::Selection::meeting(m_id);
        if (selected || underMouse()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(shape, QHColor::backgroundTertiary.resolve(look));
        }
        const QRect inner = rect().adjusted(12, 0, -12, 0);
        p.setFont(QHTextStyle::bodyMedium.font());
        p.setPen(QHColor::foreground.resolve(look));
        const QFontMetrics metrics(p.font());
        p.setFont(QHTextStyle::captionNumeric.font());
        const int timeWidth = QFontMetrics(p.font()).horizontalAdvance(m_time);
        p.setPen(QHColor::foregroundTertiary.resolve(look));
        p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, m_time);
        p.setFont(QHTextStyle::bodyMedium.font());
        p.setPen(QHColor::foreground.resolve(look));
        const QRect titleRect = inner.adjusted(0, 0, -(timeWidth + 16), 0);
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(m_title, Qt::ElideRight, titleRect.width()));
    }

private:
    QUuid m_id;
    QString m_title;
    QString m_time;
    QPointer<MeetingsNavigator> m_navigator;
};

} // namespace

PastNotesSection::PastNotesSection(MeetingsNavigator &navigator, PastNotesFactories factories, QWidget *parent)
    : QWidget(parent), m_navigator(&navigator), m_factories(std::move(factories))
{
    // The guided tour points at the list.
    setProperty("qhTourTarget", QStringLiteral("meetingsList"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(24);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_tabs = new QHTabs({QHTab{int(MeetingsNavigator::HomeTab::Past), tr("Past notes"), {}, {}, {}},
                         QHTab{int(MeetingsNavigator::HomeTab::Folders), tr("Folders"), {}, {}, {}}},
                        int(navigator.homeTab()), this);
    header->addWidget(m_tabs, 0, Qt::AlignVCenter);
    m_search = new QHExpandingSearchField(tr("Search past notes"), tr("Search past notes (Ctrl+F)"), 200, this);
    m_search->setContentsMargins(0, 0, 0, 4);
    m_search->setOnMoveDown([this] { Q_EMIT moveDown(); });
    header->addWidget(m_search, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_layout->addLayout(header);

    connect(m_tabs, &QHChoiceRow::selectionChanged, this, [this](const QVariant &value) {
        if (m_navigator)
            m_navigator->setHomeTab(MeetingsNavigator::HomeTab(value.toInt()));
    });
    connect(&navigator, &MeetingsNavigator::homeTabChanged, this, [this] {
        if (m_navigator)
            m_tabs->setSelection(int(m_navigator->homeTab()));
        rebuild();
    });
    connect(m_search, &QHExpandingSearchField::textChanged, this, &PastNotesSection::filterTextChanged);
    connect(m_search, &QHExpandingSearchField::searchingChanged, this, &PastNotesSection::searchingChanged);
    rebuild();
}

void PastNotesSection::setEntries(const std::vector<MeetingStore::IndexEntry> &entries)
{
    if (m_built && entries == m_entries)
        return;
    m_entries = entries;
    rebuild();
}

QWidget *PastNotesSection::rowFor(const QUuid &meeting) const
{
    for (const auto &[id, row] : m_rows)
        if (id == meeting)
            return row;
    return nullptr;
}

void PastNotesSection::rebuild()
{
    m_built = true;
    const bool folders = m_navigator && m_navigator->homeTab() == MeetingsNavigator::HomeTab::Folders;
    m_search->setVisible(!folders);
    delete m_body;
    m_rows.clear();
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (folders) {
        m_content = Content::Folders;
        if (QWidget *grid = m_factories.foldersGrid ? m_factories.foldersGrid(m_body) : nullptr)
            column->addWidget(grid);
    } else if (m_entries.empty()) {
        m_content = Content::NoResults;
        column->setContentsMargins(0, 24, 0, 24);
        column->addWidget(new PageMessageView(QHIconName::search, tr("No results"), tr("No meeting matches your search."),
                                              std::nullopt, nullptr, m_body));
    } else {
        m_content = Content::Days;
        const auto dayTitle = m_factories.dayTitle ? m_factories.dayTitle : [](const QDate &date) {
            return QLocale().toString(date, QStringLiteral("dddd, d MMMM"));
        };
        bool first = true;
        for (const auto &[day, entries] : MeetingsLibrary::days(m_entries)) {
            if (!first)
                column->addSpacing(16);
            first = false;
            auto *heading = new PageText(dayTitle(day), QHTextStyle::captionSemibold, QHColor::foregroundTertiary,
                                         Qt::AlignLeft, m_body);
            heading->setHeading(true);
            column->addWidget(heading);
            for (const MeetingStore::IndexEntry &entry : entries) {
                const QUuid id = entry.id;
                auto onOpen = [this, id](std::optional<MeetingPageTab> tab) { Q_EMIT openMeeting(id, tab); };
                QWidget *row = m_factories.meetingRow ? m_factories.meetingRow(entry, onOpen, m_body) : nullptr;
                if (!row) {
                    auto *plain = new PlainMeetingRow(entry, m_navigator, m_body);
                    connect(plain, &QAbstractButton::clicked, this, [onOpen] { onOpen(std::nullopt); });
                    row = plain;
                }
                column->addWidget(row);
                m_rows.emplace_back(id, row);
            }
        }
    }
    m_layout->addWidget(m_body);
}

} // namespace qh
