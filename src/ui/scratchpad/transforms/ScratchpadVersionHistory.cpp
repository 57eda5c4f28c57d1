#include "ui/scratchpad/transforms/ScratchpadVersionHistory.h"

#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHColorFade.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/SpokenText.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/scratchpad/views/ScratchpadFormattingBar.h"
#include "ui/scratchpad/views/ScratchpadNotesList.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

QHTextStyle figtree(double size, double weight, double lineHeight)
{
    return QHTextStyle{QHFontSpec{QHFontFamily::figtree, size, weight, false, {}}, lineHeight};
}

} // namespace

// ---- row ----------------------------------------------------------------------------------------

ScratchpadVersionRow::ScratchpadVersionRow(const ScratchpadVersion &version, const QDateTime &now, QWidget *parent)
    : QAbstractButton(parent), m_version(version), m_when(relativeText(scratchpadDateTime(version.updatedAt), now)),
      m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150))
{
    setText(label(version.source));
    // Heard as it reads, the kind and how long ago: rows of one kind tell apart only by their time.
    setAccessibleName(qhSpokenPhrases({text(), m_when}));
    setAccessibleDescription(version.transformPrompt.value_or(QString()));
    QHPointerModifier::attach(this);
    setFocusPolicy(Qt::TabFocus); // the restored text keeps the keyboard in the note
    // Tab walks the versions: the kit's ring shows which one Space would put back.
    QHFocusRing::attach(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row's fill eases in and out with the hover motion.
    connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
}

QString ScratchpadVersionRow::label(ScratchpadVersion::Source source)
{
    switch (source) {
    case ScratchpadVersion::Source::Initial: return tr("Created");
    case ScratchpadVersion::Source::Typed: return tr("Typed edits");
    case ScratchpadVersion::Source::Dictated: return tr("Dictated");
    case ScratchpadVersion::Source::TransformSuggested: return tr("Transform");
    case ScratchpadVersion::Source::TransformCustom: return tr("Custom transform");
    }
    return {};
}

QHIconName ScratchpadVersionRow::icon(ScratchpadVersion::Source source)
{
    switch (source) {
    case ScratchpadVersion::Source::Initial: return QHIconName::clock;
    case ScratchpadVersion::Source::Typed: return QHIconName::keyboard;
    case ScratchpadVersion::Source::Dictated: return QHIconName::mic;
    case ScratchpadVersion::Source::TransformSuggested:
    case ScratchpadVersion::Source::TransformCustom: return QHIconName::wandSparkles;
    }
    return QHIconName::clock;
}

QString ScratchpadVersionRow::relativeText(const QDateTime &updated, const QDateTime &now, const QLocale &locale)
{
    // The notes list's wording, so a version and its note read their age alike.
    return scratchpadRelativeDate(updated, now, locale);
}

void ScratchpadVersionRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    if (const double hover = std::clamp(m_hover->progress(), 0.0, 1.0); hover > 0) {
        QColor fill = QHColor::backgroundTertiary.resolve(look);
        fill.setAlphaF(fill.alphaF() * hover);
        p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 6), fill);
    }
    const qreal mid = height() / 2.0;
    QHIcon::paint(p, QRectF(8, mid - 7, 14, 14), icon(m_version.source), QHColor::neutral600.resolve(look), QHIcon::Options{14.0, 1.5, false});
    // Each text keeps to one line: a kind's name too long for its room ends in an ellipsis
    // rather than wrapping under itself.
    const QHTextLayout when(m_when, figtree(11, 400, 14));
    const qreal whenWidth = when.idealWidth();
    when.draw(p, QPointF(width() - 8 - whenWidth, mid - 7), whenWidth + 1, 1, QHColor::neutral500.resolve(look));
    QHTextLayout(text(), figtree(13, 500, 18)).draw(p, QPointF(8 + 14 + 8, mid - 9), width() - 30 - whenWidth - 16, 1,
                                                    QHColor::foreground.resolve(look));
    QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
}

// ---- list ---------------------------------------------------------------------------------------

ScratchpadVersionList::ScratchpadVersionList(const QList<ScratchpadVersion> &versions, const QDateTime &now, QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(tr("Version history"));
    setFixedWidth(260);
    // The card it paints casts the popover's shadow.
    setProperty(QHPopoverPanelFrame::cardRadiusProperty, 10.0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    auto *title = new QWidget;
    title->setFixedHeight(24);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(2);
    for (const ScratchpadVersion &version : versions) {
        auto *row = new ScratchpadVersionRow(version, now);
        connect(row, &QAbstractButton::clicked, this, [this, version] {
            if (onRestore)
                onRestore(version);
        });
        rowsLayout->addWidget(row);
    }
    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    rows->setAutoFillBackground(false);
    scroll->setFixedHeight(std::min(320, rows->sizeHint().height()));
    if (versions.isEmpty())
        scroll->hide();
    column->addWidget(scroll);
}

QList<ScratchpadVersionRow *> ScratchpadVersionList::rows() const
{
    return findChildren<ScratchpadVersionRow *>();
}

void ScratchpadVersionList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    // The scratchpad's popover card; its shadow is the popover layer's.
    paintScratchpadPopoverCard(p, QRectF(rect()), look);
    QHTextLayout(tr("Version history"), figtree(12, 550, 20)).draw(p, QPointF(14, 10), width() - 28, QHColor::neutral500.resolve(look));
}

// ---- button -------------------------------------------------------------------------------------

ScratchpadVersionHistoryButton::ScratchpadVersionHistoryButton(ScratchpadSessionPort *session, Load load, Restore restore, QWidget *parent)
    : ScratchpadCircleButton(QHIconName::clock, tr("Version history"), parent), m_session(session), m_load(std::move(load)),
      m_restore(std::move(restore))
{
    connect(this, &QAbstractButton::clicked, this, &ScratchpadVersionHistoryButton::open);
    m_popover = new QHPopoverAnchor(this, QHPopoverAlignment::Trailing, 260, [this](QWidget *parent) -> QWidget * {
        auto *list = new ScratchpadVersionList(m_versions, now ? now() : QDateTime::currentDateTime(), parent);
        list->onRestore = [this](const ScratchpadVersion &version) { this->restore(version); };
        m_list = list;
        return list;
    });
    // Another note in the tab: the list of the one before closes and is forgotten.
    if (m_session)
        connect(m_session, &ScratchpadSessionPort::noteChanged, this, [this] {
            close();
            m_sourceNoteID.reset();
            m_versions.clear();
        });
}

ScratchpadVersionHistoryButton::~ScratchpadVersionHistoryButton()
{
    close();
}

bool ScratchpadVersionHistoryButton::isOpen() const
{
    return m_popover->isPresented();
}

void ScratchpadVersionHistoryButton::open()
{
    if (!m_session)
        return;
    const QUuid noteID = m_session->noteID();
    m_sourceNoteID = noteID;
    // The current text goes into the log before it is read.
    m_session->flush();
    load(noteID);
}

QCoro::Task<void> ScratchpadVersionHistoryButton::load(QUuid noteID)
{
    QPointer<ScratchpadVersionHistoryButton> self(this);
    if (!m_load)
        co_return;
    auto task = m_load(noteID);
    QList<ScratchpadVersion> versions = co_await std::move(task);
    // Dropped when the tab went to another note, another load was asked for, or the tab closed.
    if (!self || !m_session || m_session->noteID() != noteID || m_sourceNoteID != noteID || m_session->isDiscarded())
        co_return;
    std::reverse(versions.begin(), versions.end());
    m_versions = versions;
    // A list already shown is built again with the new versions.
    close();
    m_popover->setPresented(true);
}

void ScratchpadVersionHistoryButton::close()
{
    m_popover->setPresented(false);
}

void ScratchpadVersionHistoryButton::restore(const ScratchpadVersion &version)
{
    close();
    if (!m_session || m_sourceNoteID != m_session->noteID() || m_session->isDiscarded())
        return;
    if (m_restore)
        m_restore(version.document.blocks);
}

} // namespace qh

#include "moc_ScratchpadVersionHistory.cpp"
