/*
 * Provides the text view's smaller parts: names kept per undo step, a rounded highlight that fades
 * in and out, and the marks painted beside or across blocks, such as numbers, checkboxes,
 * chevrons, bullets, quote bars and rules. The highlight keeps its own rectangle and animated
 * opacity and asks the viewport to repaint as they change. The decorations keep no state and read
 * positions and styles from the document on each paint.
 */
#include "ui/scratchpad/editor/ScratchpadEditorParts.h"

#include "ui/scratchpad/editor/ScratchpadRestyler.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHFont.h"
#include "ui/design/tokens/QHIcon.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <cmath>

namespace qh {

void ScratchpadUndoNames::set(int step, const QString &name)
{
    m_names.insert(step, name);
}

// Steps count from 0, so with three available the names of 0, 1 and 2 stay and the rest go.
void ScratchpadUndoNames::prune(int available)
{
    for (auto it = m_names.begin(); it != m_names.end();) {
        if (it.key() >= available)
            it = m_names.erase(it);
        else
            ++it;
    }
}

// --- hover fill ----------------------------------------------------------------------------------------

ScratchpadHoverFill::ScratchpadHoverFill(QWidget *viewport)
    : m_viewport(viewport)
    , m_alpha(new QHAnimator(viewport, 0))
{
    // The viewport is the connection's context, so the lambda is disconnected when the viewport is
    // destroyed.
    QObject::connect(m_alpha, &QHAnimator::valueChanged, viewport, [viewport] { viewport->update(); });
}

ScratchpadHoverFill::~ScratchpadHoverFill() = default;

double ScratchpadHoverFill::alpha() const
{
    return m_alpha->value();
}

// An empty optional fades the fill out but leaves `m_rect` alone, so it fades where it stood. A
// new rectangle while the fill is visible moves it at once, without a fade.
void ScratchpadHoverFill::show(const std::optional<QRectF> &rect)
{
    if (!rect) {
        if (m_alpha->target() > 0)
            m_alpha->animateTo(0, QHAnimation::linear(0.12), QHReducedMotion::Instant);
        return;
    }
    if (m_rect != *rect) {
        m_rect = *rect;
        m_viewport->update();
    }
    // Tests the target, not the current value: repeated calls during a fade in don't restart it,
    // while a call during a fade out turns it round.
    if (m_alpha->target() == 0)
        m_alpha->animateTo(1, QHAnimation::linear(0.12), QHReducedMotion::Instant);
}

void ScratchpadHoverFill::paint(QPainter &painter, QHAppearance appearance) const
{
    const double a = m_alpha->value();
    if (a <= 0 || m_rect.isEmpty())
        return;
    QColor fill = QHColor::backgroundTertiary.resolve(appearance);
    // Scales the colour's own opacity, so a token at 0.8 halfway through the fade is painted at
    // 0.4.
    fill.setAlphaF(float(fill.alphaF() * a));
    QPainterPath path;
    path.addRoundedRect(m_rect, 6, 6);
    painter.fillPath(path, fill);
}

// --- decorations -------------------------------------------------------------------------------------

namespace ScratchpadDecorations {

namespace {

using Case = ScratchpadBlockStyle::Kind::Case;

void strokeIcon(QPainter &painter, QHIconName name, const QRectF &square, const QColor &colour, double width, double rotation = 0)
{
    painter.save();
    QPainterPath path = QHIcon::scaledOutline(name, square);
    if (rotation != 0) {
        QTransform turn;
        // QTransform applies the last call to a point first: the square's centre moves to the
        // origin, the path turns, then it moves back. The icon thus turns in place.
        turn.translate(square.center().x(), square.center().y());
        turn.rotateRadians(rotation);
        turn.translate(-square.center().x(), -square.center().y());
        path = turn.map(path);
    }
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

const QFont &bodyFont()
{
    static const QFont font = QHFontSpec{QHFontFamily::figtree, 14, 550, false, {}}.font();
    return font;
}

// Differs from the body font in asking for tabular figures, which give digits one width, so "1."
// and "2." line up on both sides.
const QFont &numberFont()
{
    static const QFont font = QHFontSpec{QHFontFamily::figtree, 14, 550, false, {QStringLiteral("tnum")}}.font();
    return font;
}

} // namespace

// Starts at the block at the top of the exposed area and stops at the first one below it, so the
// cost follows what is visible and not the note's length.
void paint(const ScratchpadTextView &view, QPainter &painter, const QRect &exposed)
{
    const QTextDocument *document = view.document();
    // Block geometry is in document coordinates; subtracting the scroll position gives the
    // viewport coordinates the painter uses.
    const QPointF offset(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    const QHAppearance look = view.appearance();
    for (QTextBlock block = view.blockAtDocumentY(exposed.top() + offset.y());  block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        const QRectF bounds = view.blockRect(block).translated(-offset);
        if (bounds.top() > exposed.bottom())
            break;
        const ScratchpadBlockStyle style = scratchpadBlockStyle(block.blockFormat());
        const QRectF box = view.firstLineBox(block).translated(-offset);
        const double minX = box.left();
        const double midY = box.center().y();
        const QTextLayout *layout = block.layout();
        const bool hasLine = layout && layout->lineCount() > 0;
        // Numbers and bullets sit on the first line's baseline. A block without a laid out line
        // falls back to 14 below the top of its box.
        const double baseline = hasLine ? layout->position().y() + layout->lineAt(0).y() + layout->lineAt(0).ascent() - offset.y()
                                        : box.top() + 14;
        // A 16 pixel square ending 2 pixels before the text: with the text at 40 it spans 22 to
        // 38.
        const QRectF disclosure(minX - 18, midY - 8, 16, 16);
        switch (style.kind().kind) {
        case Case::Heading:
            // In the toggle's chevron place, left of the text.
            strokeIcon(painter, QHIconName::hash, disclosure, QHColor::foregroundTertiary.resolve(look), 1.5);
            break;
        case Case::Ordered: {
            const QString number = QString::number(scratchpadOrdinal(block).value_or(1)) + QLatin1Char('.');
            const QFontMetricsF metrics(numberFont());
            painter.setFont(numberFont());
            painter.setPen(QHColor::foreground.resolve(look));
            // Subtracting the number's width makes its right edge end 6 pixels before the text, so
            // "9." and "10." align at the full stop.
            painter.drawText(QPointF(minX - 6 - metrics.horizontalAdvance(number), baseline), number);
            break;
        }
        case Case::Check: {
            const QRectF frame(minX - 20, midY - 8, 16, 16);
            if (style.kind().checked) {
                QPainterPath path;
                path.addRoundedRect(frame, 4, 4);
                painter.fillPath(path, QHColor::noteCheck.resolve(look));
                strokeIcon(painter, QHIconName::check, frame.adjusted(2.5, 2.5, -2.5, -2.5), Qt::white, 2);
            } else {
                QColor edge = QHColor::neutral500.resolve(look);
                edge.setAlphaF(0.55f);
                painter.setPen(QPen(edge, 1.5));
                painter.setBrush(Qt::NoBrush);
                // Half of the 1.5 pen falls outside the path, so insetting by 0.75 keeps the
                // stroke within the frame. The radius 3.25 plus 0.75 matches the filled box's 4.
                painter.drawRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), 3.25, 3.25);
            }
            break;
        }
        case Case::Toggle:
            strokeIcon(painter, QHIconName::chevronRight, disclosure, QHColor::foreground.resolve(look), 1.5,
                       style.kind().isOpen ? M_PI / 2 : 0);
            break;
        case Case::Bullet: {
            const double xHeight = QFontMetricsF(bodyFont()).xHeight();
            // Centres the dot half an x-height above the baseline, level with the middle of
            // lowercase letters.
            const QRectF square(minX - 14.5, baseline - xHeight / 2 - 2.5, 5, 5);
            const QColor colour = QHColor::foreground.resolve(look);
            // The shape repeats every three levels: disc at indent 0, ring at 1, square at 2, disc
            // again at 3.
            switch (style.indent() % 3) {
            case 0:
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour);
                painter.drawEllipse(square);
                break;
            case 1:
                painter.setPen(QPen(colour, 1.2));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(square.adjusted(0.6, 0.6, -0.6, -0.6));
                break;
            default:
                painter.fillRect(square.adjusted(0.5, 0.5, -0.5, -0.5), colour);
                break;
            }
            break;
        }
        case Case::Quote:
            // Uses the block's full bounds, not the first line's box, so the bar runs beside
            // wrapped lines too.
            painter.fillRect(QRectF(minX - 14, bounds.top(), 2, bounds.height()), QHColor::neutral300.resolve(look));
            break;
        case Case::Attachment:
            if (document->characterAt(block.position()) == QChar::ObjectReplacementCharacter) {
                const QRectF object = view.firstLineBox(block).translated(-offset);
                QTextCursor c(block);
                // A cursor's charFormat() describes the character before it, so it has to stand
                // just after the object to read the object's format.
                c.setPosition(block.position() + 1);
                if (c.charFormat().objectType() == ScratchpadFormat::RuleObject) {
                    // The rule spans the text's whole width whatever the paragraph's indent.
                    const double inset = document->rootFrame()->frameFormat().leftMargin();
                    const double x0 = inset - offset.x();
                    // Keeps the width from going negative when the viewport is narrower than the
                    // two margins.
                    const double x1 = std::max(x0, view.viewport()->width() - inset - offset.x());
                    // Rounding down to a whole coordinate keeps the line from being smeared over
                    // two rows: a centre at 30.2 gives a top of 29.
                    painter.fillRect(QRectF(x0, std::floor(object.center().y() - 0.5), x1 - x0, 1), QHColor::neutral200.resolve(look));
                }
            }
            break;
        case Case::Paragraph:
            break;
        }
    }
}

} // namespace ScratchpadDecorations

} // namespace qh
