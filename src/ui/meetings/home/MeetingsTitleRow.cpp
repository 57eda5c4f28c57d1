#include "ui/meetings/home/MeetingsTitleRow.h"

#include "ui/design/QHButton.h"
#include "ui/design/QHIconButton.h"
#include "ui/design/Tooltip.h"
#include "ui/main/pagekit/PageText.h"

#include <QHBoxLayout>
#include <QShortcut>

#include <cmath>

namespace qh {

MeetingsTitleRow::NotesButton MeetingsTitleRow::notesButton(MeetingsHomeState::Notes notes, bool modelsReady, double recordedSeconds)
{
    NotesButton form;
    if (notes != MeetingsHomeState::Notes::Idle) {
        form.stops = true;
        form.enabled = notes != MeetingsHomeState::Notes::Finishing;
        form.title = clockText(recordedSeconds) + QStringLiteral(" · ") + tr("Stop");
        form.accessibleName = tr("Stop notes");
        return form;
    }
    form.enabled = modelsReady;
    form.title = tr("Take Notes");
    form.accessibleName = form.title;
    form.tooltip = modelsReady ? tr("Take notes now (Ctrl+N)") : tr("Download what meeting notes need first.");
    return form;
}

QString MeetingsTitleRow::clockText(double seconds)
{
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(std::floor(seconds)) : 0;
    const qint64 h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

MeetingsTitleRow::MeetingsTitleRow(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_title = new PageText(tr("Meetings"), QHTextStyle::pageTitle, QHColor::foreground, Qt::AlignLeft, this);
    m_title->setHeading(true);
    m_title->setAccessibleName(tr("Meetings"));
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    row->addStretch(1);

    QHIconButtonStyle gear;
    gear.variant = QHIconButtonStyle::Variant::toolbar;
    gear.size = QHIconButtonStyle::Size::lg;
    gear.radius = 6;
    m_settings = new QHIconButton(QHIconName::settings, tr("Meeting settings"), gear, this);
    TooltipModifier::attach(m_settings, {tr("Meeting settings"), std::nullopt}, TooltipDelay::immediate);
    row->addWidget(m_settings, 0, Qt::AlignVCenter);

    QHButtonStyle secondary;
    secondary.variant = QHButtonStyle::Variant::secondary;
    secondary.size = QHButtonStyle::Size::sm;
    m_search = new QHButton(tr("Search"), secondary, this);
    m_search->setLeadingIcon(QHIconName::search);
    m_search->setAccessibleName(tr("Search"));
    TooltipModifier::attach(m_search, {tr("Search your notes (Ctrl+K)"), std::nullopt});
    row->addWidget(m_search, 0, Qt::AlignVCenter);

    m_notes = new QHButton(QString(), secondary, this);
    // The guided tour points at it.
    m_notes->setProperty("qhTourTarget", QStringLiteral("meetingsTakeNotes"));
    row->addWidget(m_notes, 0, Qt::AlignVCenter);

    connect(m_settings, &QAbstractButton::clicked, this, &MeetingsTitleRow::settingsRequested);
    connect(m_search, &QAbstractButton::clicked, this, &MeetingsTitleRow::searchRequested);
    connect(m_notes, &QAbstractButton::clicked, this, [this] {
        Q_EMIT m_form.stops ? stopNotesRequested() : takeNotesRequested();
    });
    // Search is asked for at any time, even while notes are taken.
    auto *search = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(search, &QShortcut::activated, this, &MeetingsTitleRow::searchRequested);
    auto *notes = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    connect(notes, &QShortcut::activated, this, &MeetingsTitleRow::triggerNotes);
    setNotes(MeetingsHomeState::Notes::Idle, false, 0);
}

void MeetingsTitleRow::triggerNotes()
{
    if (m_form.enabled)
        Q_EMIT m_form.stops ? stopNotesRequested() : takeNotesRequested();
}

void MeetingsTitleRow::setNotes(MeetingsHomeState::Notes notes, bool modelsReady, double recordedSeconds)
{
    NotesButton form = notesButton(notes, modelsReady, recordedSeconds);
    const bool tooltipChanged = form.tooltip != m_form.tooltip || !m_notesTooltip;
    m_form = form;
    m_notes->setText(form.title);
    m_notes->setLeadingIcon(form.stops ? std::optional<QHIconName>(QHIconName::circle) : std::optional<QHIconName>(QHIconName::disc2));
    m_notes->setAccessibleName(form.accessibleName);
    m_notes->setEnabled(form.enabled);
    if (tooltipChanged) {
        delete m_notesTooltip;
        m_notesTooltip = form.tooltip.isEmpty() ? nullptr : TooltipModifier::attach(m_notes, {form.tooltip, std::nullopt});
    }
    m_notes->updateGeometry();
}

} // namespace qh
