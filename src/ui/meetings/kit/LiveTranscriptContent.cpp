/*
 * Shows live transcript lines as speech bubbles grouped into runs by side, and updates them in
 * place as the lines change. Lines arrive from the followed transcript's signal or straight
 * through setLines(), which drops an unchanged list and otherwise stores it and calls rebuild().
 * There the lines are split into runs and matched by id against the widgets of the previous pass;
 * matches are reused, the rest created or retired, and the column laid out again. Object names
 * carry the line ids, so lookup, highlighting and reuse all depend on them. The highlighted id is
 * kept apart from the bubbles and applied again on each rebuild.
 */
#include "ui/meetings/kit/LiveTranscriptContent.h"

#include "ui/meetings/kit/SelectableText.h"

#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QHash>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

QHTextStyle transcriptStyle(double weight, double lineHeight)
{
    return {QHFontSpec{QHFontFamily::figtree, 15, weight, false, {}}, lineHeight, 0, false};
}

// The placeholder's and the side labels' styles; the texts keep a reference to them.
const QHTextStyle &placeholderStyle()
{
    static const QHTextStyle style = transcriptStyle(400, 20);
    return style;
}

const QHTextStyle &sideStyle()
{
    static const QHTextStyle style = transcriptStyle(550, 20);
    return style;
}

// One line's speech bubble; the words can be selected and copied, and keep their 22-point lines
// when they wrap.
class Bubble final : public QWidget {
public:
    Bubble(const MeetingLiveTranscript::Line &line, QHCornerRadii corners, bool highlighted, Pasteboard *clipboard,
           QWidget *parent)
        : QWidget(parent), m_corners(corners), m_highlighted(highlighted)
    {
        // The line id is the bubble's key: bubble(), setHighlighted() and rebuild() find it by
        // this name, so it must stay as set here.
        setObjectName(line.id);
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(12, 8, 12, 8);
        m_words = new SelectableText(line.text, transcriptStyle(500, 22), QHColor::foreground, clipboard, this);
        box->addWidget(m_words);
    }
    // A line the transcript still refines gets its new words; the same words keep the selection.
    void setWords(const QString &text) { m_words->setPlainText(text); }
    void setCorners(QHCornerRadii corners)
    {
        if (corners.topLeft == m_corners.topLeft && corners.topRight == m_corners.topRight
            && corners.bottomRight == m_corners.bottomRight && corners.bottomLeft == m_corners.bottomLeft)
            return;
        m_corners = corners;
        update();
    }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted)
    {
        if (highlighted == m_highlighted)
            return;
        m_highlighted = highlighted;
        update();
    }
    const QHCornerRadii &corners() const { return m_corners; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Appearance and fill are resolved on each paint rather than stored, so changing the
        // highlight needs only a repaint.
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = (m_highlighted ? QHColor::bubble : QHColor::backgroundTertiary).resolve(look);
        // The bubble hugs its words: as wide as their longest wrapped line, at most the row.
        const double room = std::max(1, m_words->width());
        // Measured with the label's own width and font and practically unlimited height, so that
        // only the width makes the text wrap.
        const double words = QFontMetricsF(m_words->font())
                                 .boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, m_words->plainText())
                                 .width();
        // The 24 is the left and right margin of 12 each. Words 100.3 wide give 101 + 24 = 125;
        // words 390 wide in a 400 row would give 414 and are held to 400.
        const QRectF shape(0, 0, std::min(double(width()), std::ceil(words) + 24), height());
        painter.fillPath(QHShapeTokens::roundedRect(shape, m_corners), fill);
    }

private:
    SelectableText *m_words;
    QHCornerRadii m_corners;
    bool m_highlighted;
};

} // namespace

// Only neighbouring lines are joined and their order is kept: sides You, You, Them, You give three
// runs of 2, 1 and 1 lines. No lines give no runs.
std::vector<LiveTranscriptRun> LiveTranscriptRun::build(const std::vector<MeetingLiveTranscript::Line> &lines)
{
    std::vector<LiveTranscriptRun> runs;
    for (const auto &line : lines) {
        if (!runs.empty() && runs.back().isUser == line.isUser)
            runs.back().lines.push_back(line);
        else
            runs.push_back({line.isUser, {line}});
    }
    return runs;
}

QHCornerRadii LiveTranscriptRun::bubbleCorners(int index, int count)
{
    // With three bubbles the values are 12, 12, 12, 4 for the first, 4, 12, 12, 4 for the middle
    // and 4, 12, 12, 12 for the last. A lone bubble is both first and last, so all four are 12.
    return {index == 0 ? 12.0 : 4.0, 12, 12, index == count - 1 ? 12.0 : 4.0};
}

QString LiveTranscriptContent::placeholderText()
{
    return QCoreApplication::translate("LiveTranscriptContent",
                                       "What is said appears here a few seconds later. The full transcript, with each "
                                       "voice, comes when the meeting ends.");
}

LiveTranscriptContent::LiveTranscriptContent(MeetingLiveTranscript *live, QWidget *parent, Pasteboard *clipboard)
    : QWidget(parent), m_live(live), m_clipboard(clipboard), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    m_column->setAlignment(Qt::AlignTop);
    m_placeholder = new ListText(placeholderText(), placeholderStyle(), QHColor::foregroundTertiary, this);
    // A real widget one unit high, so there is always something at the bottom to scroll to, even
    // without lines.
    m_end = new QWidget(this);
    m_end->setObjectName(QStringLiteral("live-transcript-end"));
    m_end->setFixedHeight(1);
    if (live) {
        // Lines already present are taken directly, not through setLines(), so newLines() is not
        // emitted for them.
        m_lines = live->lines();
        connect(live, &MeetingLiveTranscript::linesChanged, this, [this] {
            if (m_live)
                setLines(m_live->lines());
        });
    }
    rebuild();
}

void LiveTranscriptContent::setLines(std::vector<MeetingLiveTranscript::Line> lines)
{
    if (lines == m_lines)
        return;
    // Compared before the move replaces the old list. Refined words in an existing line rebuild
    // without a signal, and newLines() comes after rebuild(), so its receivers already find the
    // new bubbles.
    const bool countChanged = lines.size() != m_lines.size();
    m_lines = std::move(lines);
    rebuild();
    if (countChanged)
        Q_EMIT newLines();
}

void LiveTranscriptContent::setHighlighted(std::optional<QString> lineID)
{
    if (lineID == m_highlighted)
        return;
    // The id is kept even if no bubble has it yet; rebuild() highlights the line once it appears.
    m_highlighted = std::move(lineID);
    // The cast holds because rebuild() puts nothing but Bubble objects in this list.
    for (QWidget *widget : std::as_const(m_bubbles))
        static_cast<Bubble *>(widget)->setHighlighted(m_highlighted && widget->objectName() == *m_highlighted);
}

QWidget *LiveTranscriptContent::bubble(const QString &lineID) const
{
    for (QWidget *widget : m_bubbles)
        if (widget->objectName() == lineID)
            return widget;
    return nullptr;
}

std::optional<QString> LiveTranscriptContent::highlightedBubble() const
{
    for (QWidget *widget : m_bubbles)
        if (static_cast<Bubble *>(widget)->isHighlighted())
            return widget->objectName();
    return std::nullopt;
}

int LiveTranscriptContent::runCount() const
{
    return int(LiveTranscriptRun::build(m_lines).size());
}

bool LiveTranscriptContent::showsPlaceholder() const
{
    // Asks for the explicit hidden state, so the answer is right even while the parent itself is
    // not on screen.
    return !m_placeholder->isHidden();
}

void LiveTranscriptContent::rebuild()
{
    // Each run and bubble stays while its line does, so a selection and the focus in a bubble
    // outlive the next line: a run is known by its first line, a bubble by its line.
    QHash<QString, Block> oldBlocks;
    // Both tables start with everything from the last pass. Reused entries are erased below, so
    // what remains is what has to go. This relies on line ids being distinct.
    for (const Block &block : std::as_const(m_blocks))
        oldBlocks.insert(block.widget->objectName(), block);
    QHash<QString, QWidget *> oldBubbles;
    for (QWidget *bubble : std::as_const(m_bubbles))
        oldBubbles.insert(bubble->objectName(), bubble);
    std::vector<Block> blocks;
    QList<QWidget *> shownBubbles;
    for (const LiveTranscriptRun &run : LiveTranscriptRun::build(m_lines)) {
        Block block;
        // The side must match too, because the "You" or "Them" label is set only when the block is
        // created.
        if (auto it = oldBlocks.find(run.id()); it != oldBlocks.end() && it->isUser == run.isUser) {
            block = *it;
            oldBlocks.erase(it);
        } else {
            block.isUser = run.isUser;
            block.widget = new QWidget(this);
            block.widget->setObjectName(run.id());
            auto *stack = new QVBoxLayout(block.widget);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(6);
            const QString who = run.isUser ? QCoreApplication::translate("LiveTranscriptContent", "You")
                                           : QCoreApplication::translate("LiveTranscriptContent", "Them");
            stack->addWidget(new ListText(who, sideStyle(), QHColor::foreground, block.widget));
            block.bubbles = new QVBoxLayout;
            block.bubbles->setSpacing(2);
            stack->addLayout(block.bubbles);
        }
        // Deleting a layout item leaves its widget alive as a child of the block, so bubbles can
        // be reused.
        while (QLayoutItem *item = block.bubbles->takeAt(0))
            delete item; // the bubbles go back in the run's order below
        const int count = int(run.lines.size());
        for (int i = 0; i < count; ++i) {
            const auto &line = run.lines[size_t(i)];
            const bool highlighted = m_highlighted && *m_highlighted == line.id;
            Bubble *bubble = nullptr;
            // A bubble is reused only inside its own block. If a run a, b loses a, the run is now
            // known as b and gets a new block, so b's bubble is made anew and the old one retired.
            if (auto it = oldBubbles.find(line.id); it != oldBubbles.end() && (*it)->parentWidget() == block.widget) {
                bubble = static_cast<Bubble *>(*it);
                oldBubbles.erase(it);
                bubble->setWords(line.text);
                bubble->setCorners(LiveTranscriptRun::bubbleCorners(i, count));
                bubble->setHighlighted(highlighted);
            } else {
                bubble = new Bubble(line, LiveTranscriptRun::bubbleCorners(i, count), highlighted, m_clipboard, block.widget);
                bubble->show();
            }
            shownBubbles << bubble;
            block.bubbles->addWidget(bubble);
        }
        blocks.push_back(block);
    }
    for (QWidget *gone : std::as_const(oldBubbles)) {
        // Hidden at once so it leaves the screen now, but deleted from the event loop, so a widget
        // still handling an event is not destroyed under it.
        gone->hide();
        gone->deleteLater();
    }
    for (const Block &gone : std::as_const(oldBlocks)) {
        gone.widget->hide();
        gone.widget->deleteLater();
    }
    // The column is emptied and refilled, which puts new runs in transcript order and keeps the
    // end anchor last.
    while (QLayoutItem *item = m_column->takeAt(0))
        delete item;
    m_placeholder->setVisible(m_lines.empty());
    if (m_lines.empty())
        m_column->addWidget(m_placeholder);
    for (const Block &block : blocks) {
        m_column->addWidget(block.widget);
        block.widget->show();
    }
    m_column->addWidget(m_end);
    // Replaced only now, since the old lists were the source of the reuse tables; from here they
    // name just the widgets on show.
    m_blocks = std::move(blocks);
    m_bubbles = std::move(shownBubbles);
}

} // namespace qh

#include "moc_LiveTranscriptContent.cpp"
