#include "ui/meetings/page/MeetingTitleField.h"

#include "ui/design/controls/QHChip.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/page/MeetingPageText.h"
#include "meetings/document/MeetingDocument.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/kit/MeetingTexts.h"
#include "ui/meetings/people/ApplicationIcons.h"
#include "meetings/detection/MeetingCatalog.h"
#include "meetings/records/MeetingService.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>

namespace qh {

namespace {

const QHTextStyle &titleStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::garamond, 36, 400, false, {}}, 44, -1.44, false};
    return style;
}

const QHTextStyle &pillStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 12, 400, false, {}}, 20, 0, false};
    return style;
}

bool isNewline(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Draws one icon, for the date pill.
class PillIcon final : public QWidget {
public:
    PillIcon(QHIconName name, QWidget *parent) : QWidget(parent), m_name(name) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto context = QHDrawContext::of(this);
        QHIcon::paint(painter, rect(), m_name, QHColor::neutral600.resolve(context.appearance), {14.0, std::nullopt, false});
    }

private:
    QHIconName m_name;
};

} // namespace

MeetingTitleField::MeetingTitleField(QWidget *parent) : QTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFont(titleStyle().font());
    setPlaceholderText(pageTr("Untitled meeting"));
    setAccessibleName(pageTr("Meeting title"));
    setTabChangesFocus(true);
    setAcceptRichText(false);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The padding is the document's own, inside the scrolled area: a glyph reaching past its
    // 44-point line (a descender of the last line) is drawn into it, not cut off.
    setViewportMargins(8, 0, 8, 0);
    document()->setDocumentMargin(0);
    QTextFrameFormat padding = document()->rootFrame()->frameFormat();
    padding.setTopMargin(4);
    padding.setBottomMargin(4);
    document()->rootFrame()->setFrameFormat(padding);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    applyColors();
    connect(this, &QTextEdit::textChanged, this, &MeetingTitleField::textDidChange);
    applyLineHeight();
    updateHeight();
}

QString MeetingTitleField::singleLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(isNewline(c) ? QChar(u' ') : c);
    return out;
}

void MeetingTitleField::setTitle(const QString &title)
{
    if (title == toPlainText())
        return;
    m_settingTitle = true;
    setPlainText(title);
    applyLineHeight();
    m_settingTitle = false;
    updateHeight();
}

void MeetingTitleField::applyLineHeight()
{
    // The font's natural spacing is taller than the style's line: left to it, the third line
    // would be cut off at the field's foot.
    QTextBlockFormat format;
    format.setLineHeight(titleStyle().lineBoxHeight(), QTextBlockFormat::FixedHeight);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    const bool wasSetting = std::exchange(m_settingTitle, true);
    all.mergeBlockFormat(format);
    m_settingTitle = wasSetting;
}

void MeetingTitleField::textDidChange()
{
    updateHeight();
    if (m_settingTitle)
        return;
    const QString text = toPlainText();
    // A block separator typed or pasted past the filters still becomes a space.
    const QString line = singleLine(text);
    if (line != text) {
        QTextCursor cursor = textCursor();
        const int at = cursor.position();
        m_settingTitle = true;
        setPlainText(line);
        applyLineHeight();
        m_settingTitle = false;
        cursor = textCursor();
        cursor.setPosition(std::min(at, int(line.size())));
        setTextCursor(cursor);
    }
    if (m_discarded)
        return;
    Q_EMIT titleEdited(line);
}

void MeetingTitleField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT commitRequested();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_discarded = true;
        Q_EMIT cancelRequested();
        clearFocus();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void MeetingTitleField::focusInEvent(QFocusEvent *event)
{
    m_discarded = false;
    QTextEdit::focusInEvent(event);
    Q_EMIT editingChanged(true);
}

void MeetingTitleField::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    if (!m_discarded)
        Q_EMIT commitRequested();
    Q_EMIT editingChanged(false);
}

void MeetingTitleField::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText())
        insertPlainText(singleLine(source->text()));
}

int MeetingTitleField::linesHeight(int lines) const
{
    return lines * 44 + 8;
}

void MeetingTitleField::updateHeight()
{
    int lines = 1;
    // Until a layout gives the field its width, its made-up width would wrap the title and hand
    // the page a height it takes back a moment later.
    if (testAttribute(Qt::WA_Resized)) {
        document()->setTextWidth(std::max(1, viewport()->width()));
        (void)document()->documentLayout()->documentSize();
        lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    const int shown = std::clamp(lines, 1, 3);
    setVerticalScrollBarPolicy(lines > 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFixedHeight(linesHeight(shown));
}

void MeetingTitleField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    updateHeight();
}

void MeetingTitleField::paintEvent(QPaintEvent *event)
{
    // The look can change after construction (the window's appearance); follow it here.
    applyColors();
    QTextEdit::paintEvent(event);
}

void MeetingTitleField::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
}

void MeetingTitleField::applyColors()
{
    const auto context = QHDrawContext::of(this);
    QPalette p = palette();
    const QColor text = QHColor::foreground.resolve(context.appearance);
    const QColor placeholder = QHColor::foregroundTertiary.resolve(context.appearance);
    if (p.color(QPalette::Text) == text && p.color(QPalette::PlaceholderText) == placeholder && p.color(QPalette::Base) == Qt::transparent)
        return;
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::PlaceholderText, placeholder);
    setPalette(p);
}

QSize MeetingTitleField::sizeHint() const
{
    return {400, height()};
}

QSize MeetingTitleField::minimumSizeHint() const
{
    return {100, linesHeight(1)};
}

MeetingInfoPill::MeetingInfoPill(QWidget *leading, const QString &text, QWidget *parent)
    : QWidget(parent), m_leading(leading), m_text(text)
{
    setFixedHeight(26);
    setAccessibleName(text);
    if (m_leading) {
        m_leading->setParent(this);
        const QSize size = m_leading->sizeHint().isValid() ? m_leading->sizeHint() : m_leading->size();
        m_leading->setGeometry(8, (26 - size.height()) / 2, size.width(), size.height());
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedWidth(sizeHint().width());
}

QSize MeetingInfoPill::sizeHint() const
{
    const QFontMetricsF metrics(pillStyle().font());
    const double leading = m_leading ? m_leading->width() + 6 : 0;
    return {int(std::ceil(8 + leading + metrics.horizontalAdvance(m_text) + 8)), 26};
}

void MeetingInfoPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto context = QHDrawContext::of(this);
    painter.setPen(QPen(QHColor::border.resolve(context.appearance), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6));
    const double leading = m_leading ? m_leading->width() + 6 : 0;
    painter.setFont(pillStyle().font());
    painter.setPen(QHColor::neutral600.resolve(context.appearance));
    painter.drawText(QRectF(8 + leading, 3, width() - 16 - leading, 20), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

MeetingPillsRow::MeetingPillsRow(MeetingDocument &document, FolderChipFactory folderChip, QWidget *parent, const Clock &clock,
                                 QLocale locale, QTimeZone zone)
    : QWidget(parent), m_document(&document), m_folderChip(std::move(folderChip)), m_clock(clock),
      m_locale(std::move(locale)), m_zone(std::move(zone)), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(8, 0, 8, 12);
    m_layout->setSpacing(8);
    connect(&document, &MeetingDocument::recordChanged, this, &MeetingPillsRow::rebuild);
    rebuild();
}

QString MeetingPillsRow::dateText(const QDateTime &start, double durationSeconds, const QDateTime &now, const QLocale &locale,
                                  const QTimeZone &zone)
{
    QStringList parts{meetingDayHeading(start, now, locale, zone), meetingTimeText(start, locale, zone)};
    if (durationSeconds >= 60)
        parts << meetingDurationText(durationSeconds, locale);
    return bulletJoined(parts, false);
}

QString MeetingPillsRow::appName(const MeetingDocument &document)
{
    const auto &record = document.record();
    if (!record || !record->app)
        return {};
    // The conferencing service's name when the app resolves to one; else the app's own name, a
    // browser's for a call it held.
    if (const auto service = record->app->service(MeetingCatalog::appLookup()))
        return meetingServiceDisplayName(*service);
    return record->app->displayName;
}

void MeetingPillsRow::rebuild()
{
    // The record publishes for much the pills do not show (the notes written, a new title): the
    // pills, and the folder chip with its open picker, stay until what they say changes.
    const auto &record = m_document ? m_document->record() : std::nullopt;
    QStringList shown;
    if (record)
        shown << record->id.toString() << dateText(record->startedAt, record->durationSeconds, m_clock.wallNow(), m_locale, m_zone)
              << appName(*m_document) << (record->app ? record->app->displayName : QString());
    if (m_shown && *m_shown == shown)
        return;
    m_shown = shown;
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Possibly the chip whose picker's pick led here: it goes once that is done.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    setVisible(record.has_value());
    if (!record)
        return;
    m_layout->addWidget(new MeetingInfoPill(new PillIcon(QHIconName::calendar, nullptr), shown.at(1), this));
    if (m_folderChip)
        if (QWidget *chip = m_folderChip(record->id, this)) {
            // On the meeting's own page the chip is always active: the folder's name, "+N" and
            // the outline, or "Add to Folder" for a meeting in none.
            if (auto *folderChip = qobject_cast<QHChip *>(chip))
                folderChip->setActive(true);
            m_layout->addWidget(chip);
        }
    const QString app = appName(*m_document);
    if (!app.isEmpty()) {
        auto *icon = new MeetingProviderIcon(meetingAppService(*record->app), std::nullopt, 14);
        // The pill's glyphs are in its text's colour, the video glyph of a service without an
        // image too.
        icon->setForeground(QHColor::neutral600);
        m_layout->addWidget(new MeetingInfoPill(icon, app, this));
    }
    m_layout->addStretch(1);
}

} // namespace qh

#include "moc_MeetingTitleField.cpp"
