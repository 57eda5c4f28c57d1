#include "ui/design/controls/QHTextArea.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

constexpr double lineHeight = QHTextAreaEditor::lineHeight;
// The editor keeps this margin of its own inside its left and right edges (room for its bar).
constexpr double editorMarginX = 4;
constexpr double counterGap = 4;

// Grapheme boundaries of `text`, from 0 to its length.
std::vector<int> boundaries(QStringView text)
{
    std::vector<int> result{0};
    if (text.isEmpty())
        return result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        result.push_back(int(at));
    if (result.back() != int(text.size()))
        result.push_back(int(text.size()));
    return result;
}

} // namespace

int QHCharacterLimit::count(QStringView text)
{
    return int(boundaries(text).size()) - 1;
}

int QHCharacterLimit::endOfCharacters(QStringView text, int count)
{
    const std::vector<int> b = boundaries(text);
    return count < 0 ? 0 : b[std::min<size_t>(size_t(count), b.size() - 1)];
}

std::vector<std::pair<int, int>> QHCharacterLimit::overflow(const QString &text, int insertedAt, int insertedLength,
                                                            int limit)
{
    limit = std::max(limit, 0);
    if (count(text) <= limit)
        return {};
    const int start = std::clamp(insertedAt, 0, int(text.size()));
    const int end = std::clamp(insertedAt + insertedLength, start, int(text.size()));
    const QString after = text.mid(end);
    const QString before = text.left(start);
    // Keep the longest head of the inserted text (cut at one of its own character boundaries)
    // with which the whole stays within the limit.
    std::vector<int> cuts = boundaries(QStringView(text).mid(start, end - start));
    const auto fits = [&](int cut) { return count(QString(before + text.mid(start, cut) + after)) <= limit; };
    if (fits(0)) {
        size_t low = 0;
        size_t high = cuts.size() - 1; // fits(cuts[low]) holds; fits(cuts[high]) does not
        while (high - low > 1) {
            const size_t mid = (low + high) / 2;
            (fits(cuts[mid]) ? low : high) = mid;
        }
        const int keep = start + cuts[low];
        return {{keep, end - keep}};
    }
    // The text was over the limit before this change: drop the insertion, then cut the end.
    const QString remaining = before + after;
    const int cut = endOfCharacters(remaining, limit);
    if (cut >= start) {
        std::vector<std::pair<int, int>> ranges;
        if (end > start)
            ranges.emplace_back(start, end - start);
        ranges.emplace_back(cut + (end - start), int(text.size()) - (cut + (end - start)));
        return ranges;
    }
    return {{cut, int(text.size()) - cut}};
}

namespace {

// Every line of the text `lineHeight` high. A new line takes the format of the one it breaks
// from, so only text put in whole needs this.
void fixLineHeights(QTextDocument *document)
{
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(format);
}

} // namespace

void keepFixedLineHeight(QTextDocument *document, double height)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() == QTextBlockFormat::FixedHeight && format.lineHeight() == height)
            continue;
        QTextCursor cursor(document);
        cursor.joinPreviousEditBlock();
        cursor.select(QTextCursor::Document);
        QTextBlockFormat fixed;
        fixed.setLineHeight(height, QTextBlockFormat::FixedHeight);
        cursor.mergeBlockFormat(fixed);
        cursor.endEditBlock();
        return;
    }
}

QHTextAreaEditor::QHTextAreaEditor(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    // The area places the editor this much before the padding, so the text starts where the
    // placeholder does.
    setViewportMargins(int(editorMarginX), 0, int(editorMarginX), 0);
    setPlainText({});
}

void QHTextAreaEditor::setPlainText(const QString &text)
{
    QTextEdit::setPlainText(text);
    // Not an edit of the text: no second change is told, and the undo history, which setting
    // the text started afresh, stays empty.
    const QSignalBlocker quiet(this);
    document()->setUndoRedoEnabled(false);
    fixLineHeights(document());
    document()->setUndoRedoEnabled(true);
}

namespace {
bool isTextAreaSubmitKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers().testFlag(Qt::ControlModifier);
}
} // namespace

bool QHTextAreaEditor::event(QEvent *event)
{
    // Ctrl+Return is the area's own, before any shortcut of the card or window around it.
    if (event->type() == QEvent::ShortcutOverride && isTextAreaSubmitKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void QHTextAreaEditor::keyPressEvent(QKeyEvent *event)
{
    if (isTextAreaSubmitKey(event)) {
        event->accept();
        Q_EMIT submitRequested();
        return;
    }
    // The rich-text editor's Return on an empty line takes the line's format away instead of
    // breaking it, and with Alt or Meta held it types nothing; here Return without Ctrl always
    // breaks the line, whatever else is held, and the new line keeps the line height.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QTextCursor cursor = textCursor();
        cursor.insertBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

// The rounded box behind the editor; it paints the fill, the border and the placeholder (which
// lets clicks through to the editor above it).
class QHTextAreaBox : public QWidget {
public:
    QHTextAreaBox(QHTextArea *area) : QWidget(area), m_area(area) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_area->paintBox(painter);
    }

private:
    QHTextArea *m_area;
};

QHTextArea::QHTextArea(const QString &label, const QString &placeholder, int lines, std::optional<int> limit,
                       QWidget *parent)
    : QHTextArea(label, placeholder, lines, limit, QHTextAreaStyle{}, parent)
{
}

QHTextArea::QHTextArea(const QString &label, const QString &placeholder, int lines, std::optional<int> limit,
                       const QHTextAreaStyle &style, QWidget *parent)
    : QWidget(parent)
    , m_placeholder(placeholder)
    , m_style(style)
    , m_lines(std::max(lines, 1))
    , m_limit(limit ? std::optional<int>(std::max(*limit, 0)) : std::nullopt)
    , m_box(new QHTextAreaBox(this))
    , m_editor(new QHTextAreaEditor(m_box))
    , m_hover(new QHHoverTracker(m_box, style.easesBorder ? QHHoverMotion::Spring150 : QHHoverMotion::Instant))
    , m_active(new QHAnimator(this))
{
    setAccessibleName(label);
    m_editor->setAccessibleName(label);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(QHTextStyle::body.font());
    m_editor->document()->setDocumentMargin(0);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Longer text scrolls under the kit's thin bar, as every other scrolling view does.
    QHScrollBar::attach(m_editor);
    m_editor->setTabChangesFocus(true);
    m_editor->installEventFilter(this);
    setFocusProxy(m_editor);
    if (m_limit) {
        m_counter = new QLabel(this);
        m_counter->setFont(QHTextStyle::caption.font());
        m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(boxHeight() + (m_limit ? counterGap + lineHeight : 0))));
    connect(m_editor->document(), &QTextDocument::contentsChange, this, &QHTextArea::onContentsChange);
    connect(m_editor, &QTextEdit::textChanged, this, &QHTextArea::onTextChanged);
    connect(m_editor, &QHTextAreaEditor::submitRequested, this, &QHTextArea::submitted);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this] { updateActive(); });
    connect(m_active, &QHAnimator::valueChanged, m_box, qOverload<>(&QWidget::update));
    m_constructed = true;
    applyLook();
    updateCounter();
    layoutChildren();
}

// The editor loses focus while it is destroyed; nothing here should hear of it by then.
QHTextArea::~QHTextArea()
{
    m_editor->removeEventFilter(this);
}

QString QHTextArea::text() const
{
    return m_editor->toPlainText();
}

void QHTextArea::setText(const QString &text)
{
    if (text != m_editor->toPlainText())
        m_editor->setPlainText(text);
}

bool QHTextArea::isFocused() const
{
    return m_editor->hasFocus();
}

bool QHTextArea::isHovered() const
{
    return m_hover->isHovered();
}

bool QHTextArea::showsPlaceholder() const
{
    return m_editor->document()->isEmpty();
}

double QHTextArea::boxHeight() const
{
    return m_style.height.value_or(m_lines * lineHeight + 2 * m_style.paddingY);
}

double QHTextArea::borderWidth() const
{
    return QHInputBorder::of(QHAppearance::light, false, m_active->value()).width;
}

QSize QHTextArea::sizeHint() const
{
    return {320, height()};
}

QSize QHTextArea::minimumSizeHint() const
{
    return {int(2 * m_style.paddingX + 40), height()};
}

void QHTextArea::showEvent(QShowEvent *event)
{
    // Text given before the area first appears is the owner's and stays as it is.
    m_shown = true;
    applyLook();
    QWidget::showEvent(event);
}

bool QHTextArea::event(QEvent *event)
{
    // The editor and the counter carry colours of their own: a look that changes while the area
    // is on screen reaches them only through here.
    if ((event->type() == EnvironmentChangeEvent::eventType() || event->type() == QEvent::PaletteChange) && m_constructed)
        applyLook();
    return QWidget::event(event);
}

void QHTextArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

bool QHTextArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        updateActive();
    return QWidget::eventFilter(watched, event);
}

void QHTextArea::layoutChildren()
{
    const int boxH = int(std::ceil(boxHeight()));
    m_box->setGeometry(0, 0, width(), boxH);
    // A line of fixed height has its baseline four fifths down; the style centres its letters in
    // the line instead, where the placeholder stands. The editor goes up by the difference.
    const QHTextStyle &style = QHTextStyle::body;
    const int lift = int(std::lround(lineHeight * 4 / 5 - (style.textShift() + QFontMetricsF(style.font()).ascent())));
    const double editorX = m_style.paddingX - editorMarginX;
    m_editor->setGeometry(int(editorX), int(m_style.paddingY) - lift, std::max(0, int(width() - 2 * editorX)),
                          int(m_lines * lineHeight));
    if (m_counter)
        m_counter->setGeometry(0, int(boxH + counterGap), width(), int(lineHeight));
}

void QHTextArea::applyLook()
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, m_style.textColor->resolve(look));
    m_editor->setPalette(palette);
    if (m_counter) {
        QPalette counterPalette = m_counter->palette();
        counterPalette.setColor(QPalette::WindowText, QHColor::foregroundTertiary.resolve(look));
        m_counter->setPalette(counterPalette);
    }
}

void QHTextArea::updateActive()
{
    if (m_style.easesBorder)
        m_active->animateTo(isActive() ? 1 : 0, QHMotion::spring150(), QHReducedMotion::Fade);
    else
        m_active->setValue(isActive() ? 1 : 0);
    m_box->update();
}

void QHTextArea::updateCounter()
{
    if (!m_counter)
        return;
    const int n = QHCharacterLimit::count(text());
    m_counter->setText(QStringLiteral("%1/%2").arg(n).arg(*m_limit));
    m_counter->setAccessibleName(tr("%1 of %2 characters").arg(n).arg(*m_limit));
}

void QHTextArea::onContentsChange(int position, int, int added)
{
    m_changeAt = position;
    m_changeAdded = added;
}

void QHTextArea::onTextChanged()
{
    if (m_enforcing)
        return;
    if (m_limit && m_shown) {
        const QString current = text();
        const auto ranges = QHCharacterLimit::overflow(current, m_changeAt, m_changeAdded, *m_limit);
        if (!ranges.empty()) {
            m_enforcing = true;
            QTextCursor cursor(m_editor->document());
            // One undo step with the change that overflowed.
            cursor.joinPreviousEditBlock();
            for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
                cursor.setPosition(it->first);
                cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }
            cursor.endEditBlock();
            m_enforcing = false;
        }
    }
    updateCounter();
    m_box->update();
    Q_EMIT textChanged(text());
}

void QHTextArea::paintBox(QPainter &painter)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    painter.setRenderHint(QPainter::Antialiasing);
    paintInputBox(painter, QRectF(m_box->rect()), look, QHInputBorder::of(look, false, m_active->value()));
    if (showsPlaceholder()) {
        const QHTextLayout placeholder(m_placeholder, QHTextStyle::body);
        placeholder.draw(painter, QPointF(m_style.paddingX, m_style.paddingY), m_box->width() - 2 * m_style.paddingX,
                         QHColor::foregroundTertiary.resolve(look));
    }
}

} // namespace qh

#include "moc_QHTextArea.cpp"
