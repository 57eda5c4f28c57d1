#include "ui/meetings/kit/LiveTranscriptContent.h"

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

QHTextStyle transcriptStyle(double weight, double lineHeight)
{
    return {QHFontSpec{QHFontFamily::figtree, 15, weight, false, {}}, lineHeight, 0, false};
}

// A label of one text style and colour token, re-coloured with the appearance it is drawn in.
class TokenLabel final : public QLabel {
public:
    TokenLabel(const QString &text, const QHTextStyle &textStyle, const QHColorValue &color, QWidget *parent)
        : QLabel(parent), m_color(color)
    {
        setTextFormat(Qt::PlainText); // transcript words are outside text
        setText(text);
        setWordWrap(true);
        setFont(textStyle.font());
        setMinimumHeight(int(textStyle.lineBoxHeight()));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPalette p = palette();
        const QColor ink = m_color.resolve(QHDrawContext::of(this).appearance);
        if (p.color(QPalette::WindowText) != ink) {
            p.setColor(QPalette::WindowText, ink);
            p.setColor(QPalette::Text, ink);
            setPalette(p);
        }
        QLabel::paintEvent(event);
    }

private:
    const QHColorValue &m_color;
};

// One line's speech bubble; the words can be selected and copied.
class Bubble final : public QWidget {
public:
    Bubble(const MeetingLiveTranscript::Line &line, QHCornerRadii corners, bool highlighted, QWidget *parent)
        : QWidget(parent), m_corners(corners), m_highlighted(highlighted)
    {
        setObjectName(line.id);
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(12, 8, 12, 8);
        m_words = new TokenLabel(line.text, transcriptStyle(500, 22), QHColor::foreground, this);
        m_words->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box->addWidget(m_words);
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
        const QHAppearance look = QHDrawContext::of(this).appearance;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = (m_highlighted ? QHColor::bubble : QHColor::backgroundTertiary).resolve(look);
        // The bubble hugs its words: as wide as their longest wrapped line, at most the row.
        const double room = std::max(1, m_words->width());
        const double words = QFontMetricsF(m_words->font())
                                 .boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, m_words->text())
                                 .width();
        const QRectF shape(0, 0, std::min(double(width()), std::ceil(words) + 24), height());
        painter.fillPath(QHShapeTokens::roundedRect(shape, m_corners), fill);
    }

private:
    QLabel *m_words;
    QHCornerRadii m_corners;
    bool m_highlighted;
};

} // namespace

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
    return {index == 0 ? 12.0 : 4.0, 12, 12, index == count - 1 ? 12.0 : 4.0};
}

QString LiveTranscriptContent::placeholderText()
{
    return QCoreApplication::translate("LiveTranscriptContent",
                                       "What is said appears here a few seconds later. The full transcript, with each "
                                       "voice, comes when the meeting ends.");
}

LiveTranscriptContent::LiveTranscriptContent(MeetingLiveTranscript *live, QWidget *parent)
    : QWidget(parent), m_live(live), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    m_column->setAlignment(Qt::AlignTop);
    m_placeholder = new TokenLabel(placeholderText(), transcriptStyle(400, 20), QHColor::foregroundTertiary, this);
    m_end = new QWidget(this);
    m_end->setObjectName(QStringLiteral("live-transcript-end"));
    m_end->setFixedHeight(1);
    if (live) {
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
    m_highlighted = std::move(lineID);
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
    return !m_placeholder->isHidden();
}

void LiveTranscriptContent::rebuild()
{
    // Runs are rebuilt whole: a transcript publishes a few lines every couple of seconds.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *widget = item->widget(); widget && widget != m_placeholder && widget != m_end)
            widget->deleteLater();
        delete item;
    }
    m_bubbles.clear();
    m_placeholder->setVisible(m_lines.empty());
    if (m_lines.empty())
        m_column->addWidget(m_placeholder);
    for (const LiveTranscriptRun &run : LiveTranscriptRun::build(m_lines)) {
        auto *block = new QWidget(this);
        block->setObjectName(run.id());
        auto *stack = new QVBoxLayout(block);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        const QString who = run.isUser ? QCoreApplication::translate("LiveTranscriptContent", "You")
                                       : QCoreApplication::translate("LiveTranscriptContent", "Them");
        stack->addWidget(new TokenLabel(who, transcriptStyle(550, 20), QHColor::foreground, block));
        auto *bubbles = new QVBoxLayout;
        bubbles->setSpacing(2);
        const int count = int(run.lines.size());
        for (int i = 0; i < count; ++i) {
            const auto &line = run.lines[size_t(i)];
            auto *bubble = new Bubble(line, LiveTranscriptRun::bubbleCorners(i, count),
                                      m_highlighted && *m_highlighted == line.id, block);
            m_bubbles << bubble;
            bubbles->addWidget(bubble);
        }
        stack->addLayout(bubbles);
        m_column->addWidget(block);
    }
    m_column->addWidget(m_end);
}

} // namespace qh

#include "moc_LiveTranscriptContent.cpp"
