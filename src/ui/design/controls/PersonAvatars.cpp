#include "ui/design/controls/PersonAvatars.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

namespace qh {

namespace {

QFont initialFont(double size)
{
    QHTextStyle style;
    style.spec = QHFontSpec{QHFontFamily::garamond, size, 550, false, {}};
    return style.font();
}

void drawInitial(QPainter &painter, const QRectF &rect, const QString &text, const QColor &ink, double textSize)
{
    painter.setFont(initialFont(textSize));
    painter.setPen(ink);
    painter.drawText(rect, Qt::AlignCenter, text);
}

QRectF centredSquare(const QRectF &rect)
{
    const double side = std::min(rect.width(), rect.height());
    return QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
}

// Decorative views are no element of a reader's tree: the row beside them says the name.
void hideFromAccessibility(QWidget *widget)
{
    qhLeaveOutOfAccessibleTree(widget);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
}

} // namespace

QString avatarInitial(const std::optional<QString> &name)
{
    if (!name)
        return QStringLiteral("?");
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

AvatarColors avatarColors(const std::optional<QString> &name)
{
    const quint64 pair = avatarColorValue(name);
    return {colorFromRgb(quint32((pair >> 32) & 0xFFFFFF)), colorFromRgb(quint32(pair & 0xFFFFFF))};
}

void paintLetterAvatar(QPainter &painter, const QRectF &rect, const std::optional<QString> &name)
{
    const QRectF disc = centredSquare(rect);
    const AvatarColors colors = avatarColors(name);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.fill);
    painter.drawEllipse(disc);
    drawInitial(painter, disc, avatarInitial(name), colors.ink, 0.6 * disc.width());
    painter.restore();
}

std::vector<FacepileCell> facepileCells(const QStringList &names, double size)
{
    std::vector<FacepileCell> cells;
    const qsizetype n = names.size();
    if (n == 0)
        return cells;
    auto person = [&](qsizetype i, const QRectF &rect, double textSize) {
        cells.push_back({rect, avatarInitial(names.at(i)), false, names.at(i), textSize});
    };
    const double half = (size - 1) / 2;
    const double far = half + 1;
    if (n == 1) {
        person(0, QRectF(0, 0, size, size), 0.5 * size);
    } else if (n == 2) {
        person(0, QRectF(0, 0, half, size), 10);
        person(1, QRectF(far, 0, half, size), 10);
    } else if (n == 3) {
        person(0, QRectF(0, 0, half, size), 10);
        person(1, QRectF(far, 0, half, half), 10);
        person(2, QRectF(far, far, half, half), 10);
    } else {
        person(0, QRectF(0, 0, half, half), 10);
        person(1, QRectF(far, 0, half, half), 10);
        person(2, QRectF(0, far, half, half), 10);
        if (n == 4)
            person(3, QRectF(far, far, half, half), 10);
        else
            cells.push_back({QRectF(far, far, half, half), u'+' + QString::number(n - 3), true, std::nullopt, 10});
    }
    return cells;
}

LetterAvatar::LetterAvatar(std::optional<QString> name, double size, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_size(size)
{
    hideFromAccessibility(this);
    setFixedSize(sizeHint());
}

void LetterAvatar::setName(std::optional<QString> name)
{
    m_name = std::move(name);
    update();
}

QSize LetterAvatar::sizeHint() const
{
    return QSize(qRound(m_size), qRound(m_size));
}

void LetterAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintLetterAvatar(painter, QRectF(rect()), m_name);
}

OverlappingFaces::OverlappingFaces(QStringList names, double size, const QHColorValue &ring, QWidget *parent)
    : QWidget(parent), m_names(std::move(names)), m_size(size), m_ring(&ring)
{
    hideFromAccessibility(this);
    setFixedSize(sizeHint());
}

namespace {
// The ring lies outside the avatar: each face is the avatar's size plus the ring on both sides,
// and faces overlap by 30 % of the avatar's size.
constexpr double kFaceRing = 1.5;
double faceSide(double size) { return size + 2 * kFaceRing; }
double faceStep(double size) { return faceSide(size) - 0.3 * size; }
} // namespace

QSize OverlappingFaces::sizeHint() const
{
    const qsizetype count = std::min<qsizetype>(m_names.size(), 3);
    const int side = qRound(faceSide(m_size));
    if (count == 0)
        return QSize(0, side);
    return QSize(qRound(faceSide(m_size) + (count - 1) * faceStep(m_size)), side);
}

void OverlappingFaces::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QStringList shown = shownNames();
    const double side = faceSide(m_size);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRectF face(i * faceStep(m_size), (height() - side) / 2, side, side);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_ring->resolve(QHDrawContext::of(this).appearance));
        painter.drawEllipse(face);
        paintLetterAvatar(painter, face.adjusted(kFaceRing, kFaceRing, -kFaceRing, -kFaceRing), shown.at(i));
    }
}

MeetingFacepile::MeetingFacepile(QStringList names, double size, QWidget *parent)
    : QWidget(parent), m_names(std::move(names)), m_size(size)
{
    hideFromAccessibility(this);
    setFixedSize(sizeHint());
}

void MeetingFacepile::setNames(QStringList names)
{
    m_names = std::move(names);
    update();
}

QSize MeetingFacepile::sizeHint() const
{
    return QSize(qRound(m_size), qRound(m_size));
}

void MeetingFacepile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintMeetingFacepile(painter, QRectF(0, 0, m_size, m_size), m_names, QHDrawContext::of(this).appearance);
}

void paintMeetingFacepile(QPainter &painter, const QRectF &rect, const QStringList &names, QHAppearance look)
{
    const QRectF tile = centredSquare(rect);
    const double size = tile.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath clip = QHShapeTokens::roundedRect(tile, meetingTileRadius(size));
    if (names.isEmpty()) {
        painter.fillPath(clip, QHColor::backgroundSecondary.resolve(look));
        QHIcon::paint(painter, tile, QHIconName::calendar, QHColor::foregroundTertiary.resolve(look), {0.5 * size, {}, false});
        painter.restore();
        return;
    }
    painter.setClipPath(clip);
    for (FacepileCell cell : facepileCells(names, size)) {
        cell.rect.translate(tile.topLeft());
        if (cell.isCount) {
            painter.fillRect(cell.rect, QHColor::shadeWhite.resolve(look));
            QHTextStyle count;
            count.spec = QHFontSpec{QHFontFamily::figtree, 10, 550, false, {}};
            count.lineHeight = 12;
            painter.setFont(count.font());
            painter.setPen(QHColor::foreground.resolve(look));
            painter.drawText(cell.rect, Qt::AlignCenter, cell.text);
            continue;
        }
        const AvatarColors colors = avatarColors(cell.name);
        painter.fillRect(cell.rect, colors.fill);
        drawInitial(painter, cell.rect, cell.text, colors.ink, cell.textSize);
    }
    painter.restore();
}

} // namespace qh

#include "moc_PersonAvatars.cpp"
