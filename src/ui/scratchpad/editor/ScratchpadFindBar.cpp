/*
 * Finds text in the note and steps through the matches from a bar above it. Typing runs search,
 * which collects the matches and selects one; select moves the note's selection, and present
 * brings the marks, the count and the buttons in line with it. A change of the note goes through
 * refresh, which collects again but leaves the selection alone. The matches are kept as start and
 * end positions in the document, with the index of the current one or -1, so they hold only until
 * the text changes.
 */
#include "ui/scratchpad/editor/ScratchpadFindBar.h"

#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qh {

namespace {

QHIconButtonStyle stepStyle()
{
    QHIconButtonStyle style;
    style.variant = QHIconButtonStyle::Variant::toolbar;
    style.size = QHIconButtonStyle::Size::sm;
    return style;
}

QHButtonStyle doneStyle()
{
    QHButtonStyle style;
    style.variant = QHButtonStyle::Variant::ghost;
    style.size = QHButtonStyle::Size::xs;
    return style;
}

} // namespace

ScratchpadFindBar::ScratchpadFindBar(ScratchpadTextView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_field(new QLineEdit(this))
    , m_count(new QLabel(this))
    , m_previous(new QHIconButton(QHIconName::chevronUp, tr("Previous match"), stepStyle(), this))
    , m_next(new QHIconButton(QHIconName::chevronDown, tr("Next match"), stepStyle(), this))
    , m_done(new QHButton(tr("Done"), doneStyle(), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(6);
    m_field->setFrame(false);
    m_field->setPlaceholderText(tr("Find in note"));
    m_field->setAccessibleName(tr("Find in note"));
    m_field->setFont(QHTextStyle::captionMedium.font());
    // The field draws no background of its own, so the colour painted by the bar shows through.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // The filter sees Escape, Return and Ctrl+F before the field handles them.
    m_field->installEventFilter(this);
    m_count->setFont(QHTextStyle::scratchpadListLabel.font());
    row->addWidget(m_field, 1);
    row->addWidget(m_count);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_done);
    setFixedHeight(barHeight);
    // Hidden explicitly, so showing the parent does not bring the bar up; only open does.
    hide();
    connect(m_field, &QLineEdit::textChanged, this, &ScratchpadFindBar::search);
    connect(m_previous, &QAbstractButton::clicked, this, [this] { step(true); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { step(false); });
    connect(m_done, &QAbstractButton::clicked, this, &ScratchpadFindBar::close);
    if (view)
        connect(view->document(), &QTextDocument::contentsChanged, this, &ScratchpadFindBar::refresh);
    // The field is still empty, so this leaves the count blank and both step buttons disabled.
    search();
}

void ScratchpadFindBar::open()
{
    if (!m_view)
        return;
    // The start of the selection is used, not the caret, which stands at the end of a match.
    // Opening again on a selected match at 10 to 14 therefore searches from 10 and finds the same
    // match, not the one after it.
    m_origin = m_view->textCursor().selectionStart();
    const bool wasShown = isVisible();
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    // Runs after show(), because mark() does nothing while the bar is hidden. The text kept from
    // the last use is searched again.
    search();
    if (!wasShown)
        Q_EMIT shownChanged(true);
}

void ScratchpadFindBar::close()
{
    if (isHidden())
        return;
    // The keyboard goes back to the note before the bar goes, so it never falls to the window.
    if (m_view) {
        // Removes the marks only; the match last selected stays selected in the note.
        m_view->setExtraSelections({});
        m_view->setFocus(Qt::OtherFocusReason);
    }
    // Hidden before the signal goes out, because the editor view's layoutParts asks isHidden() to
    // decide whether the text gets the top strip back.
    hide();
    Q_EMIT shownChanged(false);
}

// An empty field gives no text, not "No matches". With five matches and index 2 the result is "3
// of 5"; with no current match it is just the total.
QString ScratchpadFindBar::countText() const
{
    if (m_field->text().isEmpty())
        return {};
    if (m_matches.isEmpty())
        return tr("No matches");
    if (m_current < 0)
        return m_matches.size() == 1 ? tr("1 match") : tr("%1 matches").arg(m_matches.size());
    return tr("%1 of %2").arg(m_current + 1).arg(m_matches.size());
}

// Offsets in the view's text are used directly as document positions, so the two have to agree
// character for character. Matches do not overlap: "aa" in "aaaa" gives 0 to 2 and 2 to 4. An
// empty needle is kept out, as the loop would never move on.
void ScratchpadFindBar::collect()
{
    m_matches.clear();
    m_current = -1;
    const QString needle = m_field->text();
    if (m_view && !needle.isEmpty()) {
        const QString text = m_view->text();
        for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
            // A closed toggle's lines are not on screen: nothing to show there.
            if (m_view->document()->findBlock(int(at)).isVisible())
                m_matches.append({int(at), int(at + needle.size())});
        }
    }
}

// Picks the first match at or after the origin, or the first of all when none follows. With
// matches at 5, 20 and 40, origin 18 gives 20 and origin 50 wraps to 5. The origin stays put while
// the user types, so a longer word is still sought from where the bar was opened.
void ScratchpadFindBar::search()
{
    collect();
    int first = -1;
    for (int i = 0; i < m_matches.size() && first < 0; ++i) {
        if (m_matches.at(i).first >= m_origin)
            first = i;
    }
    select(m_matches.isEmpty() ? -1 : std::max(first, 0));
}

void ScratchpadFindBar::refresh()
{
    // The note changed under the bar (typing, another note loaded): the matches follow, and the
    // selection stays where the user put it.
    if (isHidden() || !m_view)
        return;
    collect();
    const QTextCursor caret = m_view->textCursor();
    // A match is current only if the selection covers it exactly. Otherwise the index stays at the
    // -1 that collect set, and the count shows the total.
    for (int i = 0; i < m_matches.size(); ++i) {
        if (m_matches.at(i) == std::pair{caret.selectionStart(), caret.selectionEnd()})
            m_current = i;
    }
    present(m_current);
}

void ScratchpadFindBar::step(bool backwards)
{
    if (m_matches.isEmpty() || !m_view)
        return;
    const int n = int(m_matches.size());
    if (m_current >= 0) {
        // Going back adds n - 1 so the value never turns negative: with three matches, index 0
        // goes back to 2, and index 2 goes on to 0.
        select((m_current + (backwards ? n - 1 : 1)) % n);
        return;
    }
    // No match selected: the next one after the caret, or the one before it.
    const int caret = m_view->textCursor().selectionStart();
    // The starting value is the wrapped result, kept if the loop finds nothing. With matches at 5,
    // 20 and 40 and the caret at 30, forwards gives 40 and backwards 20; the backward search runs
    // on so that the last earlier match wins.
    int index = backwards ? n - 1 : 0;
    for (int i = 0; i < n; ++i) {
        if (!backwards && m_matches.at(i).first >= caret) {
            index = i;
            break;
        }
        if (backwards && m_matches.at(i).first < caret)
            index = i;
    }
    select(index);
}

// The one place where the bar moves the note's selection. An index of -1 leaves it as it is and
// only updates the display.
void ScratchpadFindBar::select(int index)
{
    if (m_view && index >= 0) {
        QTextCursor cursor(m_view->document());
        cursor.setPosition(m_matches.at(index).first);
        cursor.setPosition(m_matches.at(index).second, QTextCursor::KeepAnchor);
        m_view->setTextCursor(cursor);
        m_view->ensureCursorVisible();
    }
    present(index);
}

void ScratchpadFindBar::present(int current)
{
    // Set first, because countText reads it.
    m_current = current;
    mark();
    m_count->setText(countText());
    m_previous->setEnabled(m_matches.size() > 1);
    m_next->setEnabled(m_matches.size() > 1);
}

void ScratchpadFindBar::mark()
{
    if (!m_view || isHidden())
        return;
    QList<QTextEdit::ExtraSelection> marks;
    QTextCharFormat format;
    format.setBackground(QHColor::noteMatch.resolve(m_view->appearance()));
    for (const auto &[from, to] : std::as_const(m_matches)) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_view->document());
        mark.cursor.setPosition(from);
        mark.cursor.setPosition(to, QTextCursor::KeepAnchor);
        mark.format = format;
        marks.append(mark);
    }
    // Replaces the whole list, so an empty one clears the marks of the previous search.
    m_view->setExtraSelections(marks);
}

bool ScratchpadFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Other modifiers are dropped, above all the keypad one, so Enter on the number pad counts
        // as a plain Enter.
        const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            close();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            step(mods == Qt::ShiftModifier);
            return true;
        }
        if (key->key() == Qt::Key_F && mods == Qt::ControlModifier) {
            m_field->selectAll();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The palettes of the field and the count are set here too, so a repaint is enough for them to
// follow a new appearance.
void ScratchpadFindBar::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.fillRect(rect(), QHColor::backgroundTertiary.resolve(look));
    painter.fillRect(QRect(0, height() - 1, width(), 1), QHColor::border.resolve(look));
    QPalette field = m_field->palette();
    field.setColor(QPalette::Text, QHColor::foreground.resolve(look));
    field.setColor(QPalette::PlaceholderText, QHColor::neutral500.resolve(look));
    setSelectionColors(field, look);
    m_field->setPalette(field);
    QPalette count = m_count->palette();
    count.setColor(QPalette::WindowText, QHColor::neutral500.resolve(look));
    m_count->setPalette(count);
}

} // namespace qh

#include "moc_ScratchpadFindBar.cpp"
