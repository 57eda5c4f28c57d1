/*
 * Draws the rounded card that contact panels sit on, and a row showing one person's avatar, name
 * and optional address. The card's shadow has two possible sources: a popover frame directly
 * around the card casts it, guided by the radius property the constructor sets, or the card makes
 * its own backdrop. That choice waits for parent-change and show events, because it depends on the
 * parent at that moment. Fill, border and backdrop all derive from the same corner radius, so they
 * must change together.
 */
#include "ui/meetings/people/MeetingPersonPanel.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/people/PeopleText.h"
#include "ui/design/controls/PersonAvatars.h"

#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace qh {

MeetingPersonIdentity::MeetingPersonIdentity(const MeetingPerson &person, QWidget *parent)
    : QWidget(parent), m_person(person)
{
    // One element of text for a reader, its name and address together: the two lines are left
    // out, so neither is heard a second time after it.
    static const bool registered = [] {
        // The static initialiser runs this once, when the first row is built. The factory casts
        // without checking, so the name given here must belong to a QWidget class.
        registerControlAccessible("qh::MeetingPersonIdentity", [](QObject *o) -> QAccessibleInterface * {
            return new QAccessibleWidget(static_cast<QWidget *>(o), QAccessible::StaticText);
        });
        return true;
    }();
    (void)registered;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new LetterAvatar(person.name, 32, this), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    auto *name = new PeopleText(person.name, PeopleStyles::figtree(15, 550), nullptr, false, this);
    qhLeaveOutOfAccessibleTree(name);
    column->addWidget(name);
    if (person.email) {
        auto *email = new PeopleText(*person.email, PeopleStyles::figtree(12, 400), &QHColor::foregroundTertiary, false, this);
        qhLeaveOutOfAccessibleTree(email);
        column->addWidget(email);
    }
    row->addLayout(column, 1);
    row->setAlignment(column, Qt::AlignVCenter);
    setAccessibleName(person.email ? person.name + QStringLiteral(", ") + *person.email : person.name);
}

MeetingPersonPanel::MeetingPersonPanel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    // As a popover's content, the popover's frame casts the shadow with room for all of it.
    setProperty(QHPopoverPanelFrame::cardRadiusProperty, double(cornerRadius));
}

// False without a parent, for a top-level window, and directly inside a popover frame, where a
// second shadow would double the frame's.
bool MeetingPersonPanel::castsOwnShadow(const QWidget *widget)
{
    return widget->parentWidget() && !widget->isWindow() && !qobject_cast<QHPopoverPanelFrame *>(widget->parentWidget());
}

bool MeetingPersonPanel::hasOwnShadow() const { return !m_shadow.isNull(); }

bool MeetingPersonPanel::event(QEvent *event)
{
    // The null test keeps repeated shows and reparentings from stacking further backdrops while
    // one exists.
    if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Show) && m_castsShadow && !m_shadow && castsOwnShadow(this))
        m_shadow = castShadow(this);
    return QWidget::event(event);
}

QHShadowBackdrop *MeetingPersonPanel::castShadow(QWidget *target)
{
    return new QHShadowBackdrop(target, QHShadow::lg, [](const QRectF &rect) {
        const QPainterPath path = QHShapeTokens::roundedRect(rect, cornerRadius);
        return path;
    });
}

void MeetingPersonPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QRectF outer = QRectF(rect());
    const QPainterPath shape = QHShapeTokens::roundedRect(outer, cornerRadius);
    painter.fillPath(shape, QHColor::background.resolve(look));
    QPen pen(QHColor::border.resolve(look), 1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A 1-wide pen straddles its path, so the path moves in by half: on a 100-wide card it runs
    // from 0.5 to 99.5 and the stroke fills 0–1 and 99–100, unclipped. The radius shrinks equally
    // to keep the corners concentric.
    painter.drawPath(QHShapeTokens::roundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
}

} // namespace qh

#include "moc_MeetingPersonPanel.cpp"
