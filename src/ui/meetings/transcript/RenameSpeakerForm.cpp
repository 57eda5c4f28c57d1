/*
 * Lays out a small form for renaming a speaker: a title, a name field, clickable suggested names,
 * then Cancel and Rename. The field's text is the one copy of the name being edited; typing and
 * picking a suggestion both change it, and name() reads it back. Picking a name only fills the
 * field, and nothing is submitted until the Rename button or Return emits renamed(). The form does
 * not close itself or apply the name: it reports through nameChanged(), renamed() and cancelled(),
 * and whoever listens acts on them.
 */
#include "ui/meetings/transcript/RenameSpeakerForm.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <QTimer>
#include <QVBoxLayout>

namespace qh {

namespace {

// The form's two buttons and its suggestion rows share this small size, so a row takes its height,
// shape, font and colours from the same style as a button.
QHButtonStyle formButtonStyle(QHButtonStyle::Variant variant, bool fills = false)
{
    QHButtonStyle s;
    s.variant = variant;
    s.size = QHButtonStyle::Size::sm;
    s.fillsWidth = fills;
    return s;
}

// A full-width ghost row whose name sits at the leading edge.
// Not a kit control: a full-width row of a suggestion list, not a button of the kit's sizes.
class SuggestionRow final : public QAbstractButton {
public:
    SuggestionRow(const QString &name, QWidget *parent)
        : QAbstractButton(parent), m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150)), m_active(new QHAnimator(this))
    {
        setText(name);
        setAccessibleName(name);
        // Tab focus only: clicking a row does not pull keyboard focus away from the field.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QHPointerModifier::attach(this);
        // Tab walks the names: the kit's ring shows which one Space would take.
        QHFocusRing::attach(this);
        // The ghost fill eases in and out on the kit buttons' hover spring.
        const auto follow = [this] {
            // isDown() lights the row for a press from the keyboard while the pointer is
            // elsewhere. Qt clears the down state before it emits released(), so the fill then
            // fades unless the row is still hovered.
            m_active->animateTo(m_hover->isHovered() || isDown() ? 1 : 0, QHMotion::spring400(), QHReducedMotion::Keep);
        };
        connect(m_hover, &QHHoverTracker::hoveredChanged, this, follow);
        connect(this, &QAbstractButton::pressed, this, follow);
        connect(this, &QAbstractButton::released, this, follow);
        // update() is overloaded; this picks the one without arguments, so each animation step
        // repaints the whole row.
        connect(m_active, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override
    {
        const QHButtonStyle style = formButtonStyle(QHButtonStyle::Variant::ghost);
        // The width is nominal, since the Expanding policy lets the layout stretch the row; the
        // height is binding because the vertical policy is Fixed.
        return {100, int(style.height().value_or(32))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHButtonStyle style = formButtonStyle(QHButtonStyle::Variant::ghost);
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        // The clamp keeps a value beyond the ends from reaching the colour mix: 1.05 paints as 1.
        // At 0 no fill is drawn at all.
        if (const double active = std::clamp(m_active->value(), 0.0, 1.0); active > 0)
            painter.fillPath(style.shapePath(r), mixColors(style.fillColor(look, false), style.fillColor(look, true), active));
        painter.setFont(style.textStyle().font());
        painter.setPen(style.labelColor(look));
        // The fill spans the whole row but the text is inset by rowOverhang, which lines the name
        // up with the title and field that the form insets by the same amount.
        painter.drawText(r.adjusted(RenameSpeakerForm::rowOverhang, 0, -RenameSpeakerForm::rowOverhang, 0).translated(0, style.textStyle().textShift()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
        QHFocusRing::paint(painter, this, style.shapePath(r.adjusted(1, 1, -1, -1)));
    }

private:
    QHHoverTracker *m_hover;
    QHAnimator *m_active;
};

} // namespace

// The body reads m_heard and m_suggestions, as the parameters they came from have already been
// moved from.
RenameSpeakerForm::RenameSpeakerForm(QString title, QString name, std::optional<QString> heard, QStringList suggestions,
                                     QWidget *parent)
    : QWidget(parent), m_heard(std::move(heard)), m_suggestions(std::move(suggestions)),
      m_field(new QHTextField(tr("Name"), tr("Name"), this)), m_cancel(new QHButton(tr("Cancel"), formButtonStyle(QHButtonStyle::Variant::secondary), this)),
      m_rename(new QHButton(tr("Rename"), formButtonStyle(QHButtonStyle::Variant::primary), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Insets a widget by rowOverhang on both sides. Suggestion blocks skip this and go in at full
    // width, so a row's hover fill reaches past the text column.
    auto inset = [column](QWidget *w) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(rowOverhang, 0, rowOverhang, 0);
        row->addWidget(w);
        column->addLayout(row);
    };
    inset(new ListText(title, QHTextStyle::bodySemibold, QHColor::foreground, this));
    // Set before textChanged is connected below, so the starting name is not announced through
    // nameChanged().
    m_field->setText(name);
    inset(m_field);
    if (m_heard) {
        m_heardBlock = suggestionBlock(tr("Heard in the meeting"), {*m_heard});
        column->addWidget(m_heardBlock);
    }
    // No member keeps this block, so updateHeard() leaves it showing even when the field already
    // holds one of its names.
    if (!m_suggestions.isEmpty())
        column->addWidget(suggestionBlock(tr("From the calendar"), shownSuggestions()));
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(rowOverhang, 0, rowOverhang, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_rename);
    column->addLayout(buttons);

    // The heard block is brought up to date first, so a listener to nameChanged() finds the form
    // already matching the new text.
    connect(m_field, &QHTextField::textChanged, this, [this](const QString &text) {
        updateHeard();
        Q_EMIT nameChanged(text);
    });
    // Return and Escape in the field answer once, here, and go no further.
    m_field->editor()->installEventFilter(this);
    connect(m_cancel, &QAbstractButton::clicked, this, &RenameSpeakerForm::cancelled);
    connect(m_rename, &QAbstractButton::clicked, this, &RenameSpeakerForm::renamed);
    updateHeard();
}

QWidget *RenameSpeakerForm::suggestionBlock(const QString &heading, const QStringList &names)
{
    auto *block = new QWidget(this);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *title = new ListText(heading, QHTextStyle::caption, QHColor::foregroundTertiary, block);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(rowOverhang, 0, rowOverhang, 0);
    titleRow->addWidget(title);
    column->addLayout(titleRow);
    for (const QString &name : names) {
        auto *row = new SuggestionRow(name, block);
        // The name is captured by value because the click comes long after the loop's reference is
        // gone.
        connect(row, &QAbstractButton::clicked, this, [this, name] { setName(name); });
        column->addWidget(row);
    }
    return block;
}

QString RenameSpeakerForm::name() const
{
    return m_field->text();
}

void RenameSpeakerForm::setName(const QString &name)
{
    // updateHeard() is called directly so the block is right whether or not setText() reports the
    // change; a second call with the same text changes nothing.
    m_field->setText(name);
    updateHeard();
}

bool RenameSpeakerForm::showsHeard() const
{
    // The comparison is exact, case included. With "Anna" heard, the suggestion shows for "Ann" or
    // "anna" and hides once the field reads "Anna".
    return m_heard && *m_heard != m_field->text();
}

void RenameSpeakerForm::updateHeard()
{
    if (m_heardBlock)
        m_heardBlock->setVisible(showsHeard());
}

void RenameSpeakerForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus waits for the next turn of the event loop, after the show has been handled. The timer
    // is tied to the form, so it does not fire if the form is destroyed first.
    if (!event->spontaneous()) // not its window coming back from minimised
        QTimer::singleShot(0, this, [this] { m_field->setFocused(true); });
}

bool RenameSpeakerForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the key from the editor and from keyPressEvent() below, which would
    // otherwise emit the same signal a second time.
    if (watched == m_field->editor() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Q_EMIT renamed();
            return true;
        }
        if (key == Qt::Key_Escape) {
            Q_EMIT cancelled();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Takes the keys that a focused child other than the field's editor leaves unhandled. Return here
// submits what the field holds, not the name on a focused row. The early returns leave the event
// accepted, so it does not travel on to the parent.
void RenameSpeakerForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT cancelled();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT renamed();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qh

#include "moc_RenameSpeakerForm.cpp"
