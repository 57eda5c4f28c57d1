#include "ui/meetings/questions/MeetingAnswerText.h"

#include "ui/design/overlays/QHContextMenuRegistry.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHMarkdownText.h"
#include "ui/meetings/questions/MeetingAnswerCitation.h"
#include "ui/meetings/questions/MeetingAnswerMarkdown.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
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

    void drawObject(QPainter *painter, const QRectF &laidOut, QTextDocument *document, int position, const QTextFormat &format) override
    {
        const QString id = format.stringProperty(kObjectID);
        const QRectF rect = id == kCaret ? laidOut : chipRect(laidOut, baselineOf(document, position, laidOut), format);
        if (m_view->m_objectRects.value(id) != rect) {
            m_view->m_objectRects.insert(id, rect);
            m_view->scheduleChipButtons();
        }
        const QHAppearance look = QHDrawContext::of(m_view).appearance;
        if (id == kCaret) {
            // Two points below the baseline, as the text's own descenders sit.
            MeetingAnswerCaret::paint(*painter, rect.translated(0, 2), m_view->isCaretOn(), look);
            return;
        }
        const auto chip = m_view->m_chips.constFind(id);
        if (chip == m_view->m_chips.cend())
            return;
        MeetingAnswerCitation::paint(*painter, rect, chip->citation, m_view->chipHover(id), look);
    }

    // The height a chip asks of its line. For a top-aligned object the layout grows the line
    // evenly round the middle of its text's ascent and descent, while the chip is centred on the
    // middle of the capitals: twice the distance between the two middles more than the chip
    // keeps all of the chip inside its line (in Figtree they meet, and the line is 24 high).
    static double chipLineHeight(const QFont &font)
    {
        const QFontMetricsF metrics(font);
        return MeetingAnswerCitation::kHeight + std::abs(metrics.capHeight() - (metrics.ascent() - metrics.descent()));
    }

    // A top-aligned object stands at the top of its line, its baseline the line's ascent below.
    static double baselineOf(QTextDocument *document, int position, const QRectF &laidOut)
    {
        const QTextBlock block = document ? document->findBlock(position) : QTextBlock();
        const QTextLine line = block.isValid() && block.layout() ? block.layout()->lineForTextPosition(position - block.position())
                                                                 : QTextLine();
        return laidOut.top() + (line.isValid() ? line.ascent() : laidOut.height());
    }

    // Centred on the middle of the capitals: its bottom (capHeight - 24) / 2 from the baseline.
    // A chip wrapped onto a line of its own has no text to centre on: it fills that line.
    static QRectF chipRect(const QRectF &laidOut, double baseline, const QTextFormat &format)
    {
        const double capHeight = QFontMetricsF(format.toCharFormat().font()).capHeight();
        const double bottom = baseline - (capHeight - MeetingAnswerCitation::kHeight) * 0.5;
        const double top = std::clamp(bottom - MeetingAnswerCitation::kHeight, laidOut.top(),
                                      std::max(laidOut.top(), laidOut.bottom() - MeetingAnswerCitation::kHeight));
        return {laidOut.left(), top, laidOut.width(), MeetingAnswerCitation::kHeight};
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

void MeetingAnswerText::render(MeetingAnswerDocument answer, const QHTextStyle &style, bool showsCaret)
{
    const QHAppearance appearance = QHDrawContext::of(this).appearance;
    const bool sweepAll = m_style != style || appearance != m_appearance;
    if (sweepAll) {
        // Another style or look changes every format: start over.
        m_applied.clear();
        m_appliedText.clear();
        m_formats.clear();
        m_paragraphs.clear();
        m_shown.clear();
        m_caretRunStart = 0;
        m_caretTextStart = 0;
        document()->clear();
        m_style = style;
        m_appearance = appearance;
        QPalette palette = this->palette();
        setSelectionColors(palette, appearance);
        setPalette(palette);
        m_blockFormat = QTextBlockFormat();
        m_blockFormat.setLineHeight(style.lineHeight.value_or(0), QTextBlockFormat::MinimumHeight);
        m_blockFormat.setBottomMargin(8);
        QTextCursor(document()).setBlockFormat(m_blockFormat);
    }
    m_showsCaret = showsCaret;

    // Formats are made once per look and reused, so that comparing them later is cheap.
    const auto format = [&](int marks, const QString &link) -> QTextCharFormat {
        const QString key = QString::number(marks) + QLatin1Char(' ') + link;
        auto found = m_formats.find(key);
        if (found != m_formats.end())
            return *found;
        QTextCharFormat made;
        QHFontSpec spec = style.spec;
        if (marks & 1)
            spec.weight = 700;
        if (marks & 2)
            spec.italic = true;
        made.setFont(spec.font());
        made.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        made.setFontLetterSpacing(style.tracking);
        made.setForeground(QHColor::foreground.resolve(m_appearance));
        if (marks & 4)
            made.setProperty(kDecoration, true);
        if (!link.isEmpty()) {
            made.setAnchor(true);
            made.setAnchorHref(link);
            made.setFontUnderline(true);
        }
        return *m_formats.insert(key, made);
    };
    // Copies (they share their data): the table may grow under a reference.
    const QTextCharFormat base = format(0, {});
    const QTextCharFormat decoration = format(4, {});
    const double chipHeight = MeetingAnswerObjectHandler::chipLineHeight(base.font());
    static const QString space = QStringLiteral(" ");
    static const QString replacement(QChar::ObjectReplacementCharacter);
    const auto objectRuns = [&](std::vector<Run> &into, const QString &id, double width, double height) {
        into.push_back({space, decoration});
        const QString key = QStringLiteral("object ") + id + QLatin1Char(' ') + QString::number(qint64(width * 64));
        auto object = m_formats.find(key);
        if (object == m_formats.end()) {
            QTextCharFormat made = decoration;
            made.setObjectType(kObjectType);
            made.setProperty(kObjectID, id);
            made.setProperty(kObjectWidth, width);
            made.setProperty(kObjectHeight, height);
            // The caret stands on the baseline; a chip takes its height in its line, which grows
            // to hold it (a 22-point line with a chip is 24 high), and is drawn on the capitals.
            made.setVerticalAlignment(id == kCaret ? QTextCharFormat::AlignBaseline : QTextCharFormat::AlignTop);
            object = m_formats.insert(key, made);
        }
        const QTextCharFormat made = *object;
        into.push_back({replacement, made});
    };

    // A streaming answer changes only at its end: the paragraphs before the first changed one
    // stay as they are shown, and only the rest is looked at and built again. Equal citations
    // mean equal chips (a chip's width follows from its citation), so the kept paragraphs' chips
    // need no visit either.
    size_t firstChanged = 0;
    while (firstChanged < answer.paragraphs.size() && firstChanged < m_shown.size()) {
        const Shown &shown = m_shown[firstChanged];
        const MeetingAnswerDocument::Paragraph &paragraph = answer.paragraphs[firstChanged];
        if (!sameAnswerText(shown.markdown, paragraph.markdown)
            || !(shown.citations.isSharedWith(paragraph.citations) || shown.citations == paragraph.citations))
            break;
        ++firstChanged;
    }
    const size_t keptRuns = firstChanged < m_shown.size() ? m_shown[firstChanged].runStart : m_caretRunStart;
    const qsizetype keptText = firstChanged < m_shown.size() ? m_shown[firstChanged].textStart : m_caretTextStart;
    // The chips of the paragraphs that go: those the new ones do not show again are dropped.
    QStringList leaving;
    for (size_t index = firstChanged; index < m_shown.size(); ++index)
        for (const MeetingAnswerDocument::Citation &citation : m_shown[index].citations)
            leaving.push_back(citation.id);
    m_shown.resize(firstChanged);

    // Chips are marked with this render's number; those left unmarked are no longer shown.
    const quint64 generation = ++m_renders;
    bool relayout = false;
    // A chip whose citation changed keeps its place in the text (its id and width), so nothing
    // repaints it or refreshes its button: what it says (its label, its line) is put there.
    bool chipsChanged = false;
    const auto chipsOf = [&](const MeetingAnswerDocument::Paragraph &paragraph) {
        std::vector<std::pair<QString, qint64>> chips;
        for (const MeetingAnswerDocument::Citation &citation : paragraph.citations) {
            auto chip = m_chips.find(citation.id);
            // Most chips are those of the last update, unchanged.
            if (chip != m_chips.end() && chip->citation == citation) {
                chip->seen = generation;
                chips.emplace_back(citation.id, qint64(chip->width * 64));
                continue;
            }
            const bool sameLabel = chip != m_chips.end()
                                   && MeetingAnswerCitation::label(chip->citation) == MeetingAnswerCitation::label(citation)
                                   && bool(chip->citation.title) == bool(citation.title);
            const double width = sameLabel ? chip->width : MeetingAnswerCitation::width(citation);
            if (chip == m_chips.end())
                chip = m_chips.insert(citation.id, Chip{citation, width});
            else if (chip->width != width)
                relayout = true;
            chip->citation = citation;
            chip->width = width;
            chip->seen = generation;
            chipsChanged = true;
            chips.emplace_back(citation.id, qint64(width * 64));
        }
        return chips;
    };

    std::vector<Run> tail;
    qsizetype tailText = 0;
    const auto push = [&](const Run &run) {
        tail.push_back(run);
        tailText += run.text.size();
    };
    static const QString lineBreak = QStringLiteral("\n");
    for (size_t index = firstChanged; index < answer.paragraphs.size(); ++index) {
        const MeetingAnswerDocument::Paragraph &paragraph = answer.paragraphs[index];
        const std::vector<std::pair<QString, qint64>> chips = chipsOf(paragraph);
        m_shown.push_back({paragraph.markdown, paragraph.citations, keptRuns + tail.size(), keptText + tailText});
        if (index > 0)
            push({lineBreak, base});
        QString cacheKey = paragraph.markdown;
        for (const auto &[id, width] : chips)
            cacheKey += QChar(0) + id + QLatin1Char(' ') + QString::number(width);
        auto cached = m_paragraphs.constFind(cacheKey);
        if (cached == m_paragraphs.cend()) {
            std::vector<Run> built;
            size_t next = 0;
            for (const MeetingAnswerRun &run : answerRuns(paragraph.markdown)) {
                const QTextCharFormat runFormat = format((run.strong ? 1 : 0) | (run.emphasis ? 2 : 0), run.link);
                const QStringList pieces = run.text.split(answer.marker);
                for (qsizetype i = 0; i < pieces.size(); ++i) {
                    if (i > 0 && next < size_t(paragraph.citations.size())) {
                        const MeetingAnswerDocument::Citation &citation = paragraph.citations[next++];
                        objectRuns(built, citation.id, m_chips.value(citation.id).width, chipHeight);
                    }
                    if (!pieces[i].isEmpty())
                        built.push_back({pieces[i], runFormat});
                }
            }
            cached = m_paragraphs.insert(cacheKey, std::make_shared<const std::vector<Run>>(std::move(built)));
        }
        for (const Run &run : **cached)
            push(run);
    }
    // Only the paragraphs of the last build stay cached.
    if (size_t(m_paragraphs.size()) > 2 * (answer.paragraphs.size() + 8))
        m_paragraphs.clear();

    m_caretRunStart = keptRuns + tail.size();
    m_caretTextStart = keptText + tailText;
    if (showsCaret && (keptText + tailText) > 0)
        objectRuns(tail, kCaret, MeetingAnswerCaret::kWidth, MeetingAnswerCaret::kHeight);
    // A chip that went takes its button along at once.
    const auto drop = [this](const QString &id) {
        m_chips.remove(id);
        if (const auto button = m_chipButtons.constFind(id); button != m_chipButtons.cend()) {
            dropChipButton(button->data());
            m_chipButtons.erase(button);
        }
    };
    if (sweepAll) {
        // After starting over the chips shown before are not known by paragraph: look at all.
        QStringList gone;
        for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
            if (it->seen != generation)
                gone.push_back(it.key());
        for (const QString &id : std::as_const(gone))
            drop(id);
        for (auto it = m_chipButtons.begin(); it != m_chipButtons.end();) {
            if (it.value() && m_chips.contains(it.key())) {
                ++it;
                continue;
            }
            dropChipButton(it.value().data());
            it = m_chipButtons.erase(it);
        }
    } else {
        for (const QString &id : std::as_const(leaving))
            if (const auto chip = m_chips.constFind(id); chip != m_chips.cend() && chip->seen != generation)
                drop(id);
    }
    if (m_formats.size() > 4 * (m_chips.size() + 17)) {
        // Chips come and go over a long chat: drop the formats of chips no longer shown.
        for (auto it = m_formats.begin(); it != m_formats.end();)
            it = it.key().startsWith(QLatin1String("object ")) ? m_formats.erase(it) : std::next(it);
    }

    m_document = std::move(answer);
    apply(keptRuns, keptText, std::move(tail));
    if (relayout) {
        document()->markContentsDirty(0, document()->characterCount());
        ++m_fullRelayouts;
    }
    if (chipsChanged) {
        viewport()->update();
        scheduleChipButtons();
    }
    updateGeometry();
    scheduleBlink();
    viewport()->update();
}

void MeetingAnswerText::apply(size_t keptRuns, qsizetype keptText, std::vector<Run> tail)
{
    // Only the part after what was kept can differ: compare the old and the new tail.
    const QStringView oldTail = QStringView(m_appliedText).mid(keptText);
    QString newTail;
    for (const Run &run : tail)
        newTail += run.text;
    const qsizetype shorter = std::min(oldTail.size(), newTail.size());
    qsizetype common = std::mismatch(oldTail.data(), oldTail.data() + shorter, newTail.constData()).first - oldTail.data();

    // The formats must agree over the common part too.
    size_t oi = keptRuns, ni = 0;
    qsizetype oldEnd = oi < m_applied.size() ? m_applied[oi].text.size() : 0;
    qsizetype newEnd = tail.empty() ? 0 : tail[0].text.size();
    qsizetype index = 0;
    while (index < common && oi < m_applied.size() && ni < tail.size()) {
        if (!(m_applied[oi].format == tail[ni].format)) {
            common = index;
            break;
        }
        index = std::min(oldEnd, newEnd);
        if (index == oldEnd && ++oi < m_applied.size())
            oldEnd += m_applied[oi].text.size();
        if (index == newEnd && ++ni < tail.size())
            newEnd += tail[ni].text.size();
    }
    m_applied.resize(keptRuns);
    m_applied.insert(m_applied.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    if (common == oldTail.size() && common == newTail.size())
        return;

    const QTextCursor selection = textCursor();
    const int anchor = selection.anchor();
    const int position = selection.position();

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(int(keptText + common));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    qsizetype at = keptText;
    common += keptText;
    for (size_t i = keptRuns; i < m_applied.size(); ++i) {
        const Run &run = m_applied[i];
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
    m_appliedText.truncate(keptText);
    m_appliedText += newTail;
    m_objectRects.clear();
    m_lastReplacement = {int(common), int(m_appliedText.size() - common)};

    const int length = int(m_appliedText.size());
    QTextCursor restored(document());
    restored.setPosition(std::min(anchor, length));
    restored.setPosition(std::min(position, length), QTextCursor::KeepAnchor);
    setTextCursor(restored);
}

QString MeetingAnswerText::shownText() const
{
    return m_appliedText;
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
    // The capsule, not its box: a press on a corner it leaves out, passed on by the chip's
    // button, cites nothing.
    for (auto it = m_objectRects.cbegin(); it != m_objectRects.cend(); ++it)
        if (it.key() != kCaret && m_chips.contains(it.key()) && QHShapeTokens::capsule(it.value()).contains(point))
            return it.key();
    return {};
}

void MeetingAnswerText::setHovered(const QString &id)
{
    if (m_hovered == id)
        return;
    // The chip left eases back while the one entered eases in.
    if (!m_hovered.isEmpty())
        easeChip(m_hovered, false);
    m_hovered = id;
    if (!id.isEmpty())
        easeChip(id, true);
    viewport()->update();
}

void MeetingAnswerText::easeChip(const QString &id, bool hovered)
{
    ChipEase &ease = m_chipEases[id];
    if (!ease.colors) {
        ease.colors = new QHAnimator(this, 0, m_clock);
        ease.arrow = new QHAnimator(this, 0, m_clock);
        for (QHAnimator *animator : {ease.colors, ease.arrow})
            connect(animator, &QHAnimator::valueChanged, viewport(), qOverload<>(&QWidget::update));
    }
    ease.colors->animateTo(hovered ? 1 : 0, MeetingAnswerCitation::colorAnimation(), QHReducedMotion::Fade);
    ease.arrow->animateTo(hovered ? 1 : 0, MeetingAnswerCitation::arrowAnimation(), QHReducedMotion::Fade);
}

MeetingAnswerCitation::Hover MeetingAnswerText::chipHover(const QString &id) const
{
    const auto ease = m_chipEases.constFind(id);
    if (ease == m_chipEases.cend())
        return MeetingAnswerCitation::Hover::at(false);
    // Under reduce motion the arrow only fades in.
    return {ease->colors->value(), ease->arrow->value(), !env::value(this, qhReduceMotion)};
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
    if (event->type() == QEvent::Leave)
        setHovered({});
    return QTextBrowser::viewportEvent(event);
}

void MeetingAnswerText::paintEvent(QPaintEvent *event)
{
    // The colours are resolved into the formats; a changed look renders them again.
    if (m_document && m_style && QHDrawContext::of(this).appearance != m_appearance) {
        const QHTextStyle style = *m_style;
        render(*m_document, style, m_showsCaret);
    }
    QTextBrowser::paintEvent(event);
}

void MeetingAnswerText::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    updateGeometry();
}

void MeetingAnswerText::dropChipButton(QAbstractButton *button)
{
    // A chip whose citation went may hold the keyboard (the one just pressed): the answer keeps
    // it, so the reader stays in the text the chip sat in.
    if (button && holdsFocus(button))
        setFocus(Qt::OtherFocusReason);
    delete button;
}

void MeetingAnswerText::scheduleChipButtons()
{
    if (m_chipButtonsPending)
        return;
    m_chipButtonsPending = true;
    // Not while painting: moving widgets then would ask for another paint.
    QTimer::singleShot(0, this, [this] {
        m_chipButtonsPending = false;
        syncChipButtons();
    });
}

void MeetingAnswerText::syncChipButtons()
{
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (auto it = m_chipButtons.begin(); it != m_chipButtons.end();) {
        if (!it.value() || !m_chips.contains(it.key()) || !m_objectRects.contains(it.key())) {
            dropChipButton(it.value().data());
            it = m_chipButtons.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_objectRects.cbegin(); it != m_objectRects.cend(); ++it) {
        const auto chip = m_chips.constFind(it.key());
        if (chip == m_chips.cend())
            continue;
        QPointer<QAbstractButton> &button = m_chipButtons[it.key()];
        if (!button) {
            // What assistive technologies (and AT-SPI tests) find and press for a chip; it also
            // takes the chip's pointer.
            auto *made = new QHChip(QHChip::Role::citation, QString(), viewport());
            const QString id = it.key();
            connect(made, &QHChip::pointerHoverChanged, this, [this, id](bool hovered) {
                if (hovered)
                    setHovered(id);
                else if (m_hovered == id)
                    setHovered({});
            });
            connect(made, &QAbstractButton::clicked, this, [this, id] { activateChip(id); });
            button = made;
        }
        // An empty text shows no tooltip. The description comes after: the tooltip's text
        // would take its place.
        TooltipModifier::set(button, {MeetingAnswerCitation::tooltip(chip->citation), std::nullopt});
        button->setAccessibleName(MeetingAnswerCitation::accessibleName(chip->citation));
        button->setAccessibleDescription(MeetingAnswerCitation::accessibleHint());
        if (auto *chipButton = qobject_cast<QHChip *>(button.data()))
            chipButton->setAccessibleValue(chip->citation.preview);
        button->setGeometry(it.value().toAlignedRect().translated(-scroll));
        button->show();
    }
}

QList<QAbstractButton *> MeetingAnswerText::chipButtons() const
{
    QList<QAbstractButton *> buttons;
    for (const auto &button : m_chipButtons)
        if (button)
            buttons.push_back(button);
    return buttons;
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
    // Setting the width lays the whole text out again, even when it is the same: ask only for
    // another width, and leave the document at the width the view lays it out at.
    QTextDocument *doc = document();
    const qreal wanted = std::max(width, 1);
    if (doc->textWidth() == wanted)
        return int(std::ceil(doc->documentLayout()->documentSize().height()));
    const qreal previous = doc->textWidth();
    doc->setTextWidth(wanted);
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

#include "moc_MeetingAnswerText.cpp"
