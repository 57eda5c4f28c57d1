/*
 * Resolves which item the page previews and sizes the column to match. The constructor, the
 * setters, the services' `changed` and the navigator's `selectionChanged` lead to `update_`, which
 * resolves the item again from the current lists, sets the width, passes the selection to the
 * panel and may store it in the navigator. Because the constructor already runs `update_`, the
 * services' `entries`, `folders`, `homeTab`, `days` and `now` must be set before a column is made;
 * calling an empty std::function throws.
 */
#include "ui/meetings/preview/MeetingsPreviewColumn.h"

#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/meetings/preview/MeetingPreviewServices.h"
#include "ui/meetings/preview/MeetingSidePanel.h"
#include "ui/meetings/preview/MeetingsPreviewResolver.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace qh {

MeetingsPreviewColumn::MeetingsPreviewColumn(MeetingPreviewServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_panel(new MeetingSidePanel(services, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_panel, 1);
    // The divider lies over the panel's leading edge rather than beside it, so the panel keeps
    // the column's whole width.
    m_divider = new QHVerticalDivider(this);
    m_divider->raise();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The panel connected itself to the same signal in its own constructor, so on `changed` it
    // refreshes first with its old selection, and this slot then gives it the newly resolved one.
    connect(&services, &MeetingPreviewServices::changed, this, &MeetingsPreviewColumn::update_);
    if (services.navigator)
        connect(services.navigator, &MeetingsNavigator::selectionChanged, this, &MeetingsPreviewColumn::update_);
    update_();
}

void MeetingsPreviewColumn::setDocked(bool docked)
{
    if (docked == m_docked)
        return;
    m_docked = docked;
    update_();
}

void MeetingsPreviewColumn::setSettled(bool settled)
{
    if (settled == m_settled)
        return;
    m_settled = settled;
    update_();
}

std::optional<MeetingsNavigator::Selection> MeetingsPreviewColumn::resolved() const
{
    // The lists keep the order the services return, which matters: the resolver falls back to the
    // front of each.
    std::vector<QUuid> meetings;
    for (const auto &entry : m_services.entries())
        meetings.push_back(entry.id);
    std::vector<QUuid> folders;
    for (const auto &folder : m_services.folders())
        folders.push_back(folder.id);
    const std::optional<MeetingsNavigator::Selection> stored =
        m_services.navigator ? m_services.navigator->selection() : std::nullopt;
    return MeetingsPreviewResolver::resolve(stored, m_services.homeTab(), meetings, MeetingsPreviewResolver::events(m_services.days()),
                                            folders, m_services.now(), m_services.zone);
}

void MeetingsPreviewColumn::update_()
{
    const auto shown = resolved();
    const bool visible = m_docked && shown.has_value();
    // `width` is the class constant here, not QWidget::width(). A fixed width of 0 also sets
    // maximumWidth() to 0, which `sizeHint` and `paintEvent` read as "no column".
    setFixedWidth(visible ? width : 0);
    m_panel->setVisible(visible);
    m_panel->setSelection(visible ? shown : std::nullopt);
    // The stored selection follows only once everything has loaded, so an early fallback never
    // replaces a selection that exists only after loading. Writing it calls back here, where the
    // same item resolves again and nothing more is written.
    if (m_services.navigator) {
        // This tests `shown`, not `visible`, so the selection is stored even while the column is
        // undocked.
        if (const auto settle = meetingsSelectionToSettle(m_services.navigator->selection(), shown, m_settled))
            m_services.navigator->select(settle);
    }
}

void MeetingsPreviewColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The divider is in no layout, so each resize has to stretch it to the new height.
    m_divider->setGeometry(0, 0, 1, height());
    m_divider->raise();
}

QSize MeetingsPreviewColumn::sizeHint() const { return QSize(maximumWidth() == 0 ? 0 : width, 600); }

void MeetingsPreviewColumn::paintEvent(QPaintEvent *)
{
    if (maximumWidth() == 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), QHColor::sidePanel.resolve(QHDrawContext::of(this).appearance));
}

} // namespace qh

#include "moc_MeetingsPreviewColumn.cpp"
