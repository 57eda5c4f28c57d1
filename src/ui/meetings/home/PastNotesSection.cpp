#include "ui/meetings/home/PastNotesSection.h"

#include "ui/meetings/folders/FolderView.h"
#include "ui/design/lists/PageMessageView.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/controls/QHTabs.h"

#include <QAbstractButton>
#include <QHBoxLayout>

namespace qh {

static_assert(PastNotesSection::leadingOutset == QHTabs::outset());

PastNotesSection::PastNotesSection(MeetingsNavigator &navigator, Clock &clock, PastNotesFactories factories, QWidget *parent)
    : QWidget(parent), m_navigator(&navigator), m_clock(clock), m_factories(std::move(factories))
{
    // The guided tour points at the list.
    setProperty("qhTourTarget", QStringLiteral("meetingsList"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(leadingOutset, 0, 0, 0);
    m_layout->setSpacing(24);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_tabs = new QHTabs({QHTab{int(MeetingsNavigator::HomeTab::Past), tr("Past notes"), {}, {}, {}},
                         QHTab{int(MeetingsNavigator::HomeTab::Folders), tr("Folders"), {}, {}, {}}},
                        int(navigator.homeTab()), this);
    header->addItem(m_tabs->layoutItem());
    header->setAlignment(m_tabs, Qt::AlignVCenter);
    m_search = new QHExpandingSearchField(tr("Search past notes"), tr("Search past notes (Ctrl+F)"), 200, this);
    m_search->setOnMoveDown([this] { Q_EMIT moveDown(); });
    // The field keeps 4 points of room below it, so it stands a little above the tabs' middle
    // (its own margins would not count: it is as big as it draws). Hidden, it takes no room.
    auto *searchRoom = new QVBoxLayout;
    searchRoom->setContentsMargins(0, 0, 0, 4);
    searchRoom->addWidget(m_search);
    header->addLayout(searchRoom);
    header->setAlignment(searchRoom, Qt::AlignVCenter);
    header->addStretch(1);
    m_layout->addLayout(header);

    connect(m_tabs, &QHChoiceRow::selectionChanged, this, [this](const QVariant &value) {
        if (m_navigator)
            m_navigator->setHomeTab(MeetingsNavigator::HomeTab(value.toInt()));
    });
    connect(&navigator, &MeetingsNavigator::homeTabChanged, this, [this] {
        if (m_navigator)
            m_tabs->setSelection(int(m_navigator->homeTab()));
        // Told of the tab it already lists: its rows stay, with what the user holds on them.
        const bool folders = m_navigator && m_navigator->homeTab() == MeetingsNavigator::HomeTab::Folders;
        if (m_built && folders == (m_content == Content::Folders))
            return;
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
    // Still listing meetings: the day list takes the change in place, so a row held stays.
    if (m_built && m_content == Content::Days && m_dayList && !m_entries.empty()) {
        m_dayList->setEntries(m_entries);
        return;
    }
    rebuild();
}

QWidget *PastNotesSection::rowFor(const QUuid &meeting) const
{
    // Asked for a meeting further down (to scroll to it), the list makes its row now.
    return m_dayList ? m_dayList->makeRow(meeting) : nullptr;
}

void PastNotesSection::rebuild()
{
    m_built = true;
    const bool folders = m_navigator && m_navigator->homeTab() == MeetingsNavigator::HomeTab::Folders;
    m_search->setVisible(!folders);
    delete m_body;
    m_dayList = nullptr;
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
        // The day list hands the navigator its order when a row opens a meeting.
        m_dayList = new MeetingDayList(m_entries, *m_navigator, m_clock, m_factories.meetingRow, m_body,
                                       m_factories.updateMeetingRow);
        column->addWidget(m_dayList);
    }
    m_layout->addWidget(m_body);
}

} // namespace qh

#include "moc_PastNotesSection.cpp"
