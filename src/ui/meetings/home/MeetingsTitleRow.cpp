#include "ui/meetings/home/MeetingsTitleRow.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/main/pagekit/PageText.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/kit/MeetingGlyphButton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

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

MeetingsTitleRow::MeetingsTitleRow(QWidget *parent, const Clock &clock) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_title = new PageText(tr("Meetings"), QHTextStyle::pageTitle, QHColor::foreground, Qt::AlignLeft, this);
    m_title->setHeading(true);
    m_title->setAccessibleName(tr("Meetings"));
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    // The flexible gap is an item of the row, 8 from the title and 8 from the gear; Qt puts its
    // spacing once across spacer items, so the fixed part carries the far side's 8.
    row->addSpacing(16 + 8);
    row->addStretch(1);

    QHIconButtonStyle gear;
    gear.variant = QHIconButtonStyle::Variant::toolbar;
    gear.size = QHIconButtonStyle::Size::lg;
    gear.radius = 6;
    m_settings = new MeetingGlyphButton(QHIconName::settings, tr("Meeting settings"), gear, this, clock);
    // The gear turns a sixth of a turn while the pointer is on it, and back when it leaves.
    m_gearTurn = new QHAnimator(m_settings, 0, clock);
    connect(m_gearTurn, &QHAnimator::valueChanged, m_settings, [this](double value) { m_settings->setTurn(60 * value); });
    auto *gearHover = new QHHoverTracker(m_settings, QHHoverMotion::Instant, clock);
    gearHover->setPerform([this](bool hovered) {
        m_gearTurn->animateTo(hovered ? 1 : 0, QHMotion::meetingsTitleRow(), QHReducedMotion::Fade);
    });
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
    // The stop form draws its own label over the button: the breathing dot and the clock.
    m_stopLabel = new QWidget(m_notes);
    m_stopLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only drawn: a reader hears the button as "Stop notes", not the ticking clock inside it.
    qhLeaveOutOfAccessibleTree(m_stopLabel);
    auto *stop = new QHBoxLayout(m_stopLabel);
    stop->setContentsMargins(0, 0, 0, 0);
    stop->setSpacing(6);
    m_liveDot = new LiveDot(8, m_stopLabel, clock);
    m_stopClock = new MeetingClockText(nullptr, m_stopLabel);
    stop->addWidget(m_liveDot, 0, Qt::AlignVCenter);
    stop->addWidget(m_stopClock, 0, Qt::AlignVCenter);
    stop->addWidget(new PageText(QStringLiteral("·"), secondary.textStyle(), QHColor::foregroundTertiary, Qt::AlignLeft, m_stopLabel), 0,
                    Qt::AlignVCenter);
    stop->addWidget(new PageText(tr("Stop"), secondary.textStyle(), QHColor::foreground, Qt::AlignLeft, m_stopLabel), 0,
                    Qt::AlignVCenter);
    m_stopLabel->hide();
    // The guided tour points at it.
    m_notes->setProperty("qhTourTarget", QStringLiteral("meetingsTakeNotes"));
    row->addWidget(m_notes, 0, Qt::AlignVCenter);

    connect(m_settings, &QAbstractButton::clicked, this, &MeetingsTitleRow::settingsRequested);
    connect(m_search, &QAbstractButton::clicked, this, &MeetingsTitleRow::searchRequested);
    connect(m_notes, &QAbstractButton::clicked, this, [this] {
        Q_EMIT m_form.stops ? stopNotesRequested() : takeNotesRequested();
    });
    // Search is asked for at any time, even while notes are taken; the Meetings page's other
    // routes carry the same key (MeetingsRoutes).
    auto *search = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(search, &QShortcut::activated, this, &MeetingsTitleRow::searchRequested);
    auto *notes = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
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
    // Renamed only on a change: each rename is told to a screen reader, and this runs at every
    // refresh of the home.
    if (m_notes->accessibleName() != form.accessibleName)
        m_notes->setAccessibleName(form.accessibleName);
    m_notes->setEnabled(form.enabled);
    if (form.stops) {
        m_notes->setText(QString());
        m_notes->setLeadingIcon(std::nullopt);
        m_stopClock->setSeconds(recordedSeconds);
        const QSize label = m_stopLabel->sizeHint();
        const int padding = int(std::ceil(m_notes->buttonStyle().horizontalPadding()));
        m_notes->setFixedWidth(label.width() + 2 * padding);
        m_stopLabel->setGeometry(padding, (m_notes->sizeHint().height() - label.height()) / 2, label.width(), label.height());
        m_stopLabel->show();
        // A disabled button is drawn at half opacity; its own label follows.
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_stopLabel->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(m_stopLabel);
            m_stopLabel->setGraphicsEffect(fade);
        }
        fade->setOpacity(form.enabled ? 1.0 : 0.5);
    } else {
        m_stopLabel->hide();
        m_notes->setMinimumWidth(0);
        m_notes->setMaximumWidth(QWIDGETSIZE_MAX);
        m_notes->setText(form.title);
        m_notes->setLeadingIcon(QHIconName::disc2);
    }
    if (tooltipChanged) {
        // Changed in place, not replaced: the description a reader hears with the button's name
        // follows the tooltip, so the stop form keeps nothing of what "Take Notes" said.
        if (m_notesTooltip)
            m_notesTooltip->setContent({form.tooltip, std::nullopt});
        else
            m_notesTooltip = TooltipModifier::attach(m_notes, {form.tooltip, std::nullopt});
    }
    m_notes->updateGeometry();
}

} // namespace qh

#include "moc_MeetingsTitleRow.cpp"
