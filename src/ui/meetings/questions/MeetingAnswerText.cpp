#include "ui/meetings/questions/MeetingAnswerText.h"

#include "ui/design/ContextMenuRegistry.h"
#include "ui/design/Environment.h"
#include "ui/design/QHDrawContext.h"
#include "ui/design/QHMarkdownText.h"
#include "ui/meetings/questions/MeetingAnswerCitation.h"
#include "ui/meetings/questions/MeetingAnswerMarkdown.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>

#include <cmath>

namespace qh {

namespace {

constexpr int kObjectType = QTextFormat::UserObject + 48;
// The characters of a chip or the caret (the space before each, and the object itself): left
// out of copies.
constexpr int kDecoration = QTextFormat::UserProperty + 1;
constexpr int kObjectID = QTextFormat::UserProperty + 2;
constexpr int kObjectWidth = QTextFormat::UserProperty + 3;
constexpr int kObjectHeight = QTextFormat::UserProperty + 4;
const QString kCaret = QStringLiteral("caret");

} // namespace

// Draws the chips and the caret where the text layout placed them.
class MeetingAnswerObjectHandler final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit MeetingAnswerObjectHandler(MeetingAnswerText *view) : m_view(view) {}

    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        return {format.doubleProperty(kObjectWidth), format.doubleProperty(kObjectHeight)};
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override
    {
        const QString id = format.stringProperty(kObjectID);
        m_view->m_objectRects.insert(id, rect);
        const QHAppearance look = QHDrawContext::of(m_view).appearance;
        if (id == kCaret) {
            // Two points below the baseline, as the text's own descenders sit.
            MeetingAnswerCaret::paint(*painter, rect.translated(0, 2), m_view->isCaretOn(), look);
            return;
        }
        const auto chip = m_view->m_chips.constFind(id);
        if (chip == m_view->m_chips.cend())
            return;
        MeetingAnswerCitation::paint(*painter, rect, chip->citation, m_view->m_hovered == id, look);
    }

private:
    MeetingAnswerText *m_view;
};

MeetingAnswerText::MeetingAnswerText(QWidget *parent, Clock &clock)
    : QTextBrowser(parent), m_clock(clock), m_handler(std::make_unique<MeetingAnswerObjectHandler>(this))
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, 0, 0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; border: none; }"));
    setContextMenuPolicy(Qt::DefaultContextMenu);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    document()->setDocumentMargin(0);
    document()->setUndoRedoEnabled(false);
    document()->documentLayout()->registerHandler(kObjectType, m_handler.get());
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) { activateLink(url); });
}

MeetingAnswerText::~MeetingAnswerText()
{
    document()->documentLayout()->unregisterHandler(kObjectType, m_handler.get());
}

void MeetingAnswerText::render(const MeetingAnswerDocument &answer, const QHTextStyle &style, bool showsCaret)
{
    m_appearance = QHDrawContext::of(this).appearance;
    if (m_style != style) {
        // Another style changes every format and the paragraph style: start over.
        m_applied.clear();
        document()->clear();
        m_style = style;
        m_blockFormat = QTextBlockFormat();
        m_blockFormat.setLineHeight(style.lineHeight.value_or(0), QTextBlockFormat::MinimumHeight);
        m_blockFormat.setBottomMargin(8);
        QTextCursor(document()).setBlockFormat(m_blockFormat);
    }
    m_document = answer;
    m_showsCaret = showsCaret;

    QTextCharFormat base;
    base.setFont(style.spec.font());
    base.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    base.setFontLetterSpacing(style.tracking);
    base.setForeground(QHColor::foreground.resolve(m_appearance));

    std::vector<Run> runs;
    QSet<QString> used;
    bool relayout = false;
    auto appendObject = [&](const QString &id, double width, double height) {
        QTextCharFormat space = base;
        space.setProperty(kDecoration, true);
        runs.push_back({QStringLiteral(" "), space});
        QTextCharFormat object = space;
        object.setObjectType(kObjectType);
        object.setProperty(kObjectID, id);
        object.setProperty(kObjectWidth, width);
        object.setProperty(kObjectHeight, height);
        if (id == kCaret) {
            object.setVerticalAlignment(QTextCharFormat::AlignBaseline);
        } else {
            // Centred on the middle of the capitals.
            object.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        }
        runs.push_back({QString(QChar::ObjectReplacementCharacter), object});
    };

    bool first = true;
    for (const MeetingAnswerDocument::Paragraph &paragraph : answer.paragraphs) {
        if (!first)
            runs.push_back({QStringLiteral("\n"), base});
        first = false;
        size_t next = 0;
        for (const MeetingAnswerRun &run : answerRuns(paragraph.markdown)) {
            QTextCharFormat format = base;
            QHFontSpec spec = style.spec;
            if (run.strong)
                spec.weight = 700;
            if (run.emphasis)
                spec.italic = true;
            format.setFont(spec.font());
            format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            format.setFontLetterSpacing(style.tracking);
            if (!run.link.isEmpty()) {
                format.setAnchor(true);
                format.setAnchorHref(run.link);
                format.setFontUnderline(true);
            }
            const QStringList pieces = run.text.split(answer.marker);
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                if (i > 0 && next < paragraph.citations.size()) {
                    const MeetingAnswerDocument::Citation &citation = paragraph.citations[next++];
                    used.insert(citation.id);
                    const double width = MeetingAnswerCitation::width(citation);
                    auto existing = m_chips.find(citation.id);
                    if (existing == m_chips.end())
                        existing = m_chips.insert(citation.id, Chip{citation, 0});
                    if (existing->width != width && existing->width != 0)
                        relayout = true;
                    existing->citation = citation;
                    existing->width = width;
                    appendObject(citation.id, width, MeetingAnswerCitation::kHeight);
                }
                if (!pieces[i].isEmpty())
                    runs.push_back({pieces[i], format});
            }
        }
    }
    if (showsCaret && !runs.empty()) {
        used.insert(kCaret);
        appendObject(kCaret, MeetingAnswerCaret::kWidth, MeetingAnswerCaret::kHeight);
    }
    for (auto it = m_chips.begin(); it != m_chips.end();)
        it = used.contains(it.key()) ? std::next(it) : m_chips.erase(it);

    apply(runs);
    if (relayout) {
        document()->markContentsDirty(0, document()->characterCount());
        ++m_fullRelayouts;
    }
    updateGeometry();
    scheduleBlink();
    viewport()->update();
}

void MeetingAnswerText::apply(const std::vector<Run> &runs)
{
    QString oldText, newText;
    for (const Run &run : m_applied)
        oldText += run.text;
    for (const Run &run : runs)
        newText += run.text;
    qsizetype common = 0;
    const qsizetype shorter = std::min(oldText.size(), newText.size());
    while (common < shorter && oldText.at(common) == newText.at(common))
        ++common;

    // The formats must agree over the common part too.
    size_t oi = 0, ni = 0;
    qsizetype oldEnd = m_applied.empty() ? 0 : m_applied[0].text.size();
    qsizetype newEnd = runs.empty() ? 0 : runs[0].text.size();
    qsizetype index = 0;
    while (index < common && oi < m_applied.size() && ni < runs.size()) {
        if (!(m_applied[oi].format == runs[ni].format)) {
            common = index;
            break;
        }
        index = std::min(oldEnd, newEnd);
        if (index == oldEnd && ++oi < m_applied.size())
            oldEnd += m_applied[oi].text.size();
        if (index == newEnd && ++ni < runs.size())
            newEnd += runs[ni].text.size();
    }
    if (common == oldText.size() && common == newText.size())
        return;

    const QTextCursor selection = textCursor();
    const int anchor = selection.anchor();
    const int position = selection.position();

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(int(common));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    qsizetype at = 0;
    for (const Run &run : runs) {
        const qsizetype end = at + run.text.size();
        if (end > common) {
            const QString tail = run.text.mid(std::max<qsizetype>(0, common - at));
            const QStringList lines = tail.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    cursor.insertBlock(m_blockFormat, run.format);
                if (!lines[i].isEmpty())
                    cursor.insertText(lines[i], run.format);
            }
        }
        at = end;
    }
    cursor.endEditBlock();
    m_applied = runs;
    m_objectRects.clear();
    m_lastReplacement = {int(common), int(newText.size() - common)};

    const int length = int(newText.size());
    QTextCursor restored(document());
    restored.setPosition(std::min(anchor, length));
    restored.setPosition(std::min(position, length), QTextCursor::KeepAnchor);
    setTextCursor(restored);
}

QString MeetingAnswerText::shownText() const
{
    QString text;
    for (const Run &run : m_applied)
        text += run.text;
    return text;
}

QStringList MeetingAnswerText::objectIDs() const
{
    QStringList ids;
    for (const Run &run : m_applied)
        if (run.format.objectType() == kObjectType)
            ids.push_back(run.format.stringProperty(kObjectID));
    return ids;
}

QString MeetingAnswerText::selectedPlainText() const
{
    const QTextCursor cursor = textCursor();
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    QString text;
    qsizetype at = 0;
    for (const Run &run : m_applied) {
        const qsizetype runEnd = at + run.text.size();
        if (runEnd > start && at < end && !run.format.boolProperty(kDecoration)) {
            const qsizetype from = std::max(start, at);
            text += run.text.mid(from - at, std::min(end, runEnd) - from);
        }
        at = runEnd;
    }
    return text;
}

QMimeData *MeetingAnswerText::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(selectedPlainText());
    return data;
}

bool MeetingAnswerText::activateLink(const QUrl &url)
{
    if (!isOpenableLink(url))
        return false;
    if (openLink)
        openLink(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

bool MeetingAnswerText::activateChip(const QString &id)
{
    const auto chip = m_chips.constFind(id);
    if (chip == m_chips.cend())
        return false;
    if (onCite)
        onCite(chip->citation.ref);
    return true;
}

QList<QHMenuItem> MeetingAnswerText::menuItems()
{
    const QPointer<MeetingAnswerText> self(this);
    QHMenuItem copyItem{QHMenuItem::Action{QStringLiteral("copy"), QCoreApplication::translate("MeetingAnswerText", "Copy"),
                                           QStringLiteral("lucide:copy"), {}, std::nullopt, false,
                                           textCursor().hasSelection(), [self] {
                                               if (self)
                                                   self->copy();
                                           }}};
    QHMenuItem selectAllItem{QHMenuItem::Action{QStringLiteral("select-all"),
                                                QCoreApplication::translate("MeetingAnswerText", "Select All"), std::nullopt,
                                                {}, std::nullopt, false, true, [self] {
                                                    if (self)
                                                        self->selectAll();
                                                }}};
    return {copyItem, selectAllItem};
}

void MeetingAnswerText::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    const QList<QHMenuItem> items = menuItems();
    if (menuPresenter) {
        menuPresenter(items, event->globalPos());
        return;
    }
    QHContextMenuRegistry *registry = env::value(this, qhContextMenus);
    if (!registry || !window())
        return;
    registry->showItemsAt(items, env::snapshot(this), window()->mapFromGlobal(event->globalPos()));
}

QString MeetingAnswerText::chipAt(const QPoint &viewportPoint) const
{
    const QPointF point = QPointF(viewportPoint) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (auto it = m_objectRects.cbegin(); it != m_objectRects.cend(); ++it)
        if (it.key() != kCaret && it.value().contains(point) && m_chips.contains(it.key()))
            return it.key();
    return {};
}

void MeetingAnswerText::setHovered(const QString &id)
{
    if (m_hovered == id)
        return;
    m_hovered = id;
    viewport()->update();
}

void MeetingAnswerText::mouseMoveEvent(QMouseEvent *event)
{
    const QString chip = chipAt(event->position().toPoint());
    setHovered(chip);
    QTextBrowser::mouseMoveEvent(event);
    if (!chip.isEmpty() && env::value(this, qhPointerCursor))
        viewport()->setCursor(Qt::PointingHandCursor);
}

void MeetingAnswerText::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? chipAt(event->position().toPoint()) : QString();
    if (!m_pressed.isEmpty()) {
        event->accept(); // a chip is a button: no selection starts on it
        return;
    }
    QTextBrowser::mousePressEvent(event);
}

void MeetingAnswerText::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed.isEmpty()) {
        const QString pressed = std::exchange(m_pressed, QString());
        if (chipAt(event->position().toPoint()) == pressed)
            activateChip(pressed);
        event->accept();
        return;
    }
    QTextBrowser::mouseReleaseEvent(event);
}

void MeetingAnswerText::leaveEvent(QEvent *event)
{
    setHovered({});
    QTextBrowser::leaveEvent(event);
}

bool MeetingAnswerText::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString chip = chipAt(help->pos());
        const QString text = chip.isEmpty() ? QString() : MeetingAnswerCitation::tooltip(m_chips.value(chip).citation);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    if (event->type() == QEvent::Leave)
        setHovered({});
    return QTextBrowser::viewportEvent(event);
}

void MeetingAnswerText::paintEvent(QPaintEvent *event)
{
    // The colours are resolved into the formats; a changed look renders them again.
    if (m_document && m_style && QHDrawContext::of(this).appearance != m_appearance) {
        const MeetingAnswerDocument answer = *m_document;
        const QHTextStyle style = *m_style;
        m_style.reset();
        render(answer, style, m_showsCaret);
    }
    QTextBrowser::paintEvent(event);
}

void MeetingAnswerText::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    updateGeometry();
}

bool MeetingAnswerText::isCaretOn() const
{
    return MeetingAnswerCaret::isOn(m_clock.wallNow(), env::value(this, qhReduceMotion),
                                    env::value(this, qhStaticRendering));
}

void MeetingAnswerText::scheduleBlink()
{
    m_blink.reset();
    if (!m_showsCaret || m_applied.empty())
        return;
    m_blink = m_clock.callAfter(MeetingAnswerCaret::untilNextTick(m_clock.wallNow()), this, [this] {
        viewport()->update();
        scheduleBlink();
    });
}

int MeetingAnswerText::heightForWidth(int width) const
{
    QTextDocument *doc = document();
    const qreal previous = doc->textWidth();
    doc->setTextWidth(std::max(width, 1));
    const int height = int(std::ceil(doc->documentLayout()->documentSize().height()));
    doc->setTextWidth(previous);
    return height;
}

QSize MeetingAnswerText::sizeHint() const
{
    const int width = std::max(viewport()->width(), 1);
    return {width, heightForWidth(width)};
}

QSize MeetingAnswerText::minimumSizeHint() const
{
    return {0, 0};
}

} // namespace qh

#include "MeetingAnswerText.moc"
