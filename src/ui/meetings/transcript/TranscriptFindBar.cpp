/*
 * Draws the find box and turns typing, keys and clicks into signals; no searching happens here.
 * Typing emits queryChanged and stepping emits stepRequested, and the result comes back through
 * setFind, which sets the counter, its spoken words and the step buttons. Clearing by button or by
 * Escape goes through setQuery, so it reports itself by the same textChanged path as typing.
 * Visibility and enabled state are set in updateControls alone, from the field's text and the last
 * counter received.
 */
#include "ui/meetings/transcript/TranscriptFindBar.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

QHIconButtonStyle stepStyle()
{
    return QHIconButtonStyle{QHIconButtonStyle::Variant::muted, QHIconButtonStyle::Size::sm};
}

class SearchGlyph final : public QWidget {
public:
    explicit SearchGlyph(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(16, 16);
        // A click on the picture goes through to the bar behind it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Only a picture of what the field's name says.
        qhLeaveOutOfAccessibleTree(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QHIcon::paint(painter, QRectF(rect()), QHIconName::search, QHColor::foregroundTertiary.resolve(QHDrawContext::of(this).appearance),
                      QHIcon::Options{.size = 16, .stroke = std::nullopt, .filled = false});
    }
};

class CounterText final : public QWidget {
public:
    explicit CounterText(QWidget *parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    void setText(const QString &text)
    {
        m_text = text;
        // The width is rounded up with one pixel to spare, so a fractional advance does not clip
        // the last digit. The field has the row's only stretch, so it gives up or takes back the
        // room as the counter changes from "9/12" to "10/12".
        setFixedSize(int(std::ceil(QFontMetricsF(QHTextStyle::caption.font()).horizontalAdvance(text))) + 1, 20);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(QHTextStyle::caption.font());
        painter.setPen(QHColor::foregroundTertiary.resolve(QHDrawContext::of(this).appearance));
        painter.drawText(QRectF(rect()).translated(0, QHTextStyle::caption.textShift()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

TranscriptFindBar::TranscriptFindBar(QWidget *parent)
    : QWidget(parent), m_field(new QLineEdit(this)), m_counter(new CounterText(this)),
      m_previous(new QHIconButton(QHIconName::chevronUp, tr("Previous match"), stepStyle(), this)),
      m_next(new QHIconButton(QHIconName::chevronDown, tr("Next match"), stepStyle(), this)),
      m_clear(new QHIconButton(QHIconName::x, tr("Clear"), stepStyle(), this))
{
    setFixedSize(340, 32);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    row->addWidget(new SearchGlyph(this), 0, Qt::AlignVCenter);
    m_field->setFrame(false);
    m_field->setPlaceholderText(tr("Find in the transcript"));
    m_field->setAccessibleName(tr("Find in the transcript"));
    m_field->setFont(QHTextStyle::body.font());
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // The filter sees Return, Escape and the arrows before the line edit can act on them.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    row->addWidget(m_counter, 0, Qt::AlignVCenter);
    row->addWidget(m_previous, 0, Qt::AlignVCenter);
    row->addWidget(m_next, 0, Qt::AlignVCenter);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    TooltipModifier::attach(m_previous, {tr("Previous match"), tr("Shift+Enter")}, TooltipDelay::immediate);
    TooltipModifier::attach(m_next, {tr("Next match"), tr("Enter")}, TooltipDelay::immediate);
    // The controls are updated before the signal goes out, so that a slot calling setFind at once
    // has the last word on them. Until setFind comes, the counter still shows the previous find.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        updateControls();
        Q_EMIT queryChanged(text);
    });
    connect(m_previous, &QAbstractButton::clicked, this, [this] { Q_EMIT stepRequested(false); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { Q_EMIT stepRequested(true); });
    connect(m_clear, &QAbstractButton::clicked, this, [this] { setQuery(QString()); });
    // Sets the first state: with an empty field and no counter, the counter and all three buttons
    // are hidden.
    updateControls();
}

QString TranscriptFindBar::query() const
{
    return m_field->text();
}

void TranscriptFindBar::setQuery(const QString &query)
{
    // QLineEdit emits textChanged only when the text differs, so setting the query it already
    // holds reports nothing.
    m_field->setText(query);
}

void TranscriptFindBar::focusField()
{
    m_field->setFocus(Qt::ShortcutFocusReason);
    // With everything selected, the next key typed replaces the old query.
    m_field->selectAll();
}

void TranscriptFindBar::setFind(const TranscriptFind &find)
{
    // The third of twelve matches gives "3/12", a query without a match "0/0", and no query an
    // empty text, which hides the counter.
    m_count = find.counter();
    m_counterText = m_count ? QStringLiteral("%1/%2").arg(m_count->first).arg(m_count->second) : QString();
    updateControls();
    // The counter is no focus of its own: a reader typing or stepping in the field hears where
    // the match stands only if it is said. Said while the keyboard is in the bar, and only when
    // the words change, so lines arriving elsewhere in the meeting stay quiet.
    const QString words = counterAccessibleName();
    // With no focus widget at all this is false, so nothing is said.
    const bool keyboardHere = isAncestorOf(QApplication::focusWidget());
    if (words != m_saidWords && keyboardHere)
        QHAnnouncer::announceFrom(window(), words);
    // Forgotten while the keyboard is elsewhere, so the first setFind after it returns says the
    // position again even if the words are the same as before.
    m_saidWords = keyboardHere ? words : QString();
}

QString TranscriptFindBar::counterAccessibleName() const
{
    if (!m_count)
        return {};
    if (m_count->second == 0)
        return tr("No matches");
    return tr("Match %1 of %2").arg(m_count->first).arg(m_count->second);
}

void TranscriptFindBar::updateControls()
{
    // Both conditions are worked out, and the focus is moved, before anything is hidden: Qt takes
    // the focus from a widget as it hides, and hasFocus could then no longer tell which button had
    // it.
    const bool counts = m_count.has_value();
    const bool clears = !m_field->text().isEmpty();
    // A button that goes while it has the keyboard (Clear pressed with Space) hands it to the
    // field, where the next query is typed, rather than to whatever follows in the window.
    if ((!clears && m_clear->hasFocus()) || (!counts && (m_previous->hasFocus() || m_next->hasFocus())))
        m_field->setFocus(Qt::OtherFocusReason);
    // The member is a plain QWidget because CounterText is local to this source file; the
    // constructor puts nothing else there, so the cast holds.
    static_cast<CounterText *>(m_counter)->setText(m_counterText);
    m_counter->setAccessibleName(counterAccessibleName());
    m_counter->setVisible(counts);
    m_previous->setVisible(counts);
    m_next->setVisible(counts);
    // At "0/0" the step buttons stay visible but disabled. The count is read only after it is
    // known to exist.
    const bool any = counts && m_count->second > 0;
    m_previous->setEnabled(any);
    m_next->setEnabled(any);
    m_clear->setVisible(clears);
}

bool TranscriptFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Shift turns the step backwards. Returning true here and below keeps the key from the
            // field and from any default it would trigger in the window.
            Q_EMIT stepRequested(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        case Qt::Key_Down: Q_EMIT stepRequested(true); return true;
        case Qt::Key_Up: Q_EMIT stepRequested(false); return true;
        // Escape is consumed even when the field is already empty; setQuery then changes nothing
        // and no signal goes out.
        case Qt::Key_Escape: setQuery(QString()); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TranscriptFindBar::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    // The field's own palette follows the look it is drawn in.
    QPalette palette = m_field->palette();
    const QColor ink = QHColor::foreground.resolve(look);
    const QColor hint = QHColor::foregroundTertiary.resolve(look);
    // The palette is set only when a colour differs, since setPalette sends a change event and can
    // ask for another paint, which should not follow from each paint.
    if (palette.color(QPalette::Text) != ink || palette.color(QPalette::PlaceholderText) != hint) {
        palette.setColor(QPalette::Text, ink);
        palette.setColor(QPalette::PlaceholderText, hint);
        setSelectionColors(palette, look);
        m_field->setPalette(palette);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    painter.fillPath(QHShapeTokens::roundedRect(r, 8), QHColor::shadeWhite.resolve(look));
    painter.setPen(QPen(QHColor::border.resolve(look), 1));
    // Half a pixel of inset puts the one-pixel pen on pixel centres: at 340 wide the line runs
    // from 0.5 to 339.5 and covers whole pixels inside the bar. The radius shrinks by the same
    // half, from 8 to 7.5.
    painter.drawPath(QHShapeTokens::roundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
}

} // namespace qh

#include "moc_TranscriptFindBar.cpp"
