/*
 * Lays out a centred column with a drawn mark, a title, a line of text and a row of three buttons.
 * Clicks leave as the widget's own signals, so the host does the work and then reports new states
 * through the two setters. The constructor passes its arguments through those same setters, so the
 * first state and later ones take one path. Take Notes changes its enabled state and its tooltip
 * together.
 */
#include "ui/meetings/setup/MeetingsWelcome.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/main/pagekit/PageText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qh {

namespace {

// The disc in its round tile; decoration.
class WelcomeMark final : public QWidget {
public:
    explicit WelcomeMark(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(56, 56);
        // Clicks on the mark fall through to whatever lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Only drawing: a reader meets the title under it, not an unnamed element.
        qhLeaveOutOfAccessibleTree(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Looked up at each paint, so the colours follow the current appearance without being
        // stored.
        const QHAppearance look = QHDrawContext::of(this).appearance;
        p.setPen(Qt::NoPen);
        p.setBrush(QHColor::backgroundTertiary.resolve(look));
        p.drawEllipse(QRectF(rect()));
        QHIcon::paint(p, QRectF(rect()), QHIconName::disc2, QHColor::foreground.resolve(look), QHIcon::Options{28, std::nullopt, false});
    }
};

// Gives the three buttons one size and shape, so that they differ only in title and variant. The
// parent owns the result.
QHButton *button(const QString &title, QHButtonStyle::Variant variant, QWidget *parent)
{
    QHButtonStyle style;
    style.variant = variant;
    style.size = QHButtonStyle::Size::md;
    style.shape = QHButtonStyle::Shape::rounded;
    return new QHButton(title, style, parent);
}

// The welcome's body line: Figtree 15 / 400 / 20.
const QHTextStyle &lineStyle() { return QHTextStyle::body; }

} // namespace

MeetingsWelcome::MeetingsWelcome(bool showsConnectCalendar, bool canTakeNotes, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("meetingsWelcome"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 48, 0, 48);
    auto *column = new QWidget(this);
    column->setMaximumWidth(520);
    // The column's stretch of 100 against 1 on each side gives it nearly all the width until it
    // reaches its maximum of 520; the sides then share the rest. In a width of 800 that leaves 140
    // on each side.
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);

    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    stack->addWidget(new WelcomeMark(column), 0, Qt::AlignHCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto *title = new PageText(tr("Your next call, written up for you."), QHTextStyle::serifHeading, QHColor::foreground,
                               Qt::AlignHCenter, column);
    title->setHeading(true);
    texts->addWidget(title);
    texts->addWidget(new PageText(tr("Quillhaven notices your calls and writes down what everyone said, with notes and tasks after."),
                                  lineStyle(), QHColor::neutral600, Qt::AlignHCenter, column));
    stack->addLayout(texts);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // With its twin after the buttons, this keeps the row centred, also when Connect Calendar is
    // hidden and takes no space.
    buttons->addStretch(1);
    m_takeNotes = button(tr("Take Notes"), QHButtonStyle::Variant::primary, column);
    m_takeNotes->setObjectName(QStringLiteral("takeNotes"));
    m_connect = button(tr("Connect Calendar"), QHButtonStyle::Variant::secondary, column);
    m_connect->setObjectName(QStringLiteral("connectCalendar"));
    m_tour = button(tr("Take the Tour"), QHButtonStyle::Variant::ghost, column);
    m_tour->setObjectName(QStringLiteral("takeTheTour"));
    for (QHButton *b : {m_takeNotes, m_connect, m_tour})
        buttons->addWidget(b);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    connect(m_takeNotes, &QAbstractButton::clicked, this, &MeetingsWelcome::takeNotes);
    connect(m_connect, &QAbstractButton::clicked, this, &MeetingsWelcome::connectCalendar);
    connect(m_tour, &QAbstractButton::clicked, this, &MeetingsWelcome::tour);
    // The button already has a parent here, so making it visible does not open a window of its
    // own; it appears with the welcome.
    setShowsConnectCalendar(showsConnectCalendar);
    // Differs from the starting state, so the help is attached.
    m_takeNotes->setEnabled(!canTakeNotes);
    setCanTakeNotes(canTakeNotes);
}

// Static, so the text can be had without a widget. Ctrl+N is only named here; this class sets up
// no shortcut for it.
QString MeetingsWelcome::takeNotesHelp(bool canTakeNotes)
{
    return canTakeNotes ? tr("Take notes now (Ctrl+N)") : tr("Download what meeting notes need first.");
}

void MeetingsWelcome::setShowsConnectCalendar(bool shows) { m_connect->setVisible(shows); }

void MeetingsWelcome::setCanTakeNotes(bool can)
{
    // Returns early only if a help is attached as well. The first call finds none and so attaches
    // one, and a help destroyed elsewhere clears the QPointer, so the next call makes a new one.
    if (m_takeNotes->isEnabled() == can && m_help)
        return;
    m_takeNotes->setEnabled(can);
    // The old help goes before the new one is attached, so the button does not carry both texts.
    // On the first call the pointer is null and the delete does nothing.
    delete m_help;
    m_help = TooltipModifier::attach(m_takeNotes, TooltipContent{takeNotesHelp(can), std::nullopt});
}

} // namespace qh

#include "moc_MeetingsWelcome.cpp"
