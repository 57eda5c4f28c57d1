#include "ui/scratchpad/editor/ScratchpadImageView.h"

#include "core/BackgroundPool.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"

#include <QFile>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace qh {

namespace {

QHAppearance lookOf(const ScratchpadAttachmentView *view)
{
    if (auto *text = dynamic_cast<ScratchpadTextView *>(view->host()))
        return text->appearance();
    return QHAppearance::light;
}

// The round remove button: an X on a dark circle.
// Not a kit control: an X on a dark circle over a picture, which no kit button draws.
class RemoveButton final : public QAbstractButton {
public:
    explicit RemoveButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(22, 22);
        QHPointerModifier::attach(this);
        setAccessibleName(ScratchpadImageView::tr("Remove image"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHAppearance look = lookOf(static_cast<ScratchpadAttachmentView *>(parentWidget()));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor circle = QHColor::primary.resolve(look);
        circle.setAlphaF(0.8f);
        p.setPen(Qt::NoPen);
        p.setBrush(circle);
        p.drawEllipse(QRectF(0, 0, 22, 22));
        p.setPen(QPen(QHColor::primaryForeground.resolve(look), 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(14, 14));
        p.drawLine(QPointF(14, 8), QPointF(8, 14));
    }
};

} // namespace

ScratchpadResizeHandle::ScratchpadResizeHandle(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::SizeFDiagCursor);
    setAccessibleName(tr("Resize image"));
}

void ScratchpadResizeHandle::paintEvent(QPaintEvent *)
{
    const QHAppearance look = lookOf(static_cast<ScratchpadAttachmentView *>(parentWidget()));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = QHColor::primary.resolve(look);
    fill.setAlphaF(0.8f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 2, 2);
    p.fillPath(path, fill);
}

void ScratchpadResizeHandle::mousePressEvent(QMouseEvent *event)
{
    onDrag(Phase::Began, event->globalPosition());
}

void ScratchpadResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    onDrag(Phase::Changed, event->globalPosition());
}

void ScratchpadResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    onDrag(Phase::Ended, event->globalPosition());
}

ScratchpadImageView::ScratchpadImageView(ScratchpadAttachmentPtr attachment, QWidget *parent)
    : ScratchpadAttachmentView(std::move(attachment), parent)
    , m_remove(new RemoveButton(this))
    , m_handle(new ScratchpadResizeHandle(this))
{
    resize(int(this->attachment()->ref.width), int(this->attachment()->ref.height));
    setAccessibleName(tr("Image"));
    setMouseTracking(true);
    const QPointer<ScratchpadImageView> self(this);
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        if (ScratchpadAttachmentHost *h = host())
            h->removeAttachment(this->attachment().get());
    });
    m_handle->onDrag = [self](ScratchpadResizeHandle::Phase phase, const QPointF &point) {
        if (self)
            self->drag(phase, point);
    };
    if (!host())
        m_dragStart.reset();
    updateControls();
    hostDidChange();
}

double ScratchpadImageView::heightForWidth(double width)
{
    return ScratchpadAttachment::imageHeight(attachment()->ref, width);
}

QRectF ScratchpadImageView::pictureFrame() const
{
    const ScratchpadImageRef &ref = attachment()->ref;
    const double shown = std::min(double(width()), ref.width);
    const double height = std::round(ref.height * shown / std::max(1.0, ref.width));
    return QRectF(0, 4, shown, height);
}

void ScratchpadImageView::place()
{
    const QRectF frame = pictureFrame();
    m_remove->setGeometry(QRectF(frame.width() - 28, 10, 22, 22).toRect());
    m_handle->setGeometry(QRectF(frame.width() - 14, frame.height() - 10, 14, 14).toRect());
}

void ScratchpadImageView::resizeEvent(QResizeEvent *event)
{
    ScratchpadAttachmentView::resizeEvent(event);
    place();
}

void ScratchpadImageView::paintEvent(QPaintEvent *)
{
    // Until the picture is read (and when it cannot be) its place stays empty.
    if (m_image.isNull())
        return;
    const QRectF frame = pictureFrame();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(frame, 6, 6);
    p.setClipPath(clip);
    // Scaled proportionally into the frame.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    p.drawImage(target, m_image);
}

void ScratchpadImageView::enterEvent(QEnterEvent *event)
{
    ScratchpadAttachmentView::enterEvent(event);
    setHovered(true);
}

void ScratchpadImageView::leaveEvent(QEvent *event)
{
    ScratchpadAttachmentView::leaveEvent(event);
    setHovered(false);
}

void ScratchpadImageView::setHovered(bool hovered)
{
    m_hovered = hovered;
    updateControls();
}

void ScratchpadImageView::updateControls()
{
    const bool shown = hostIsEditable() && m_hovered;
    m_remove->setVisible(shown);
    m_handle->setVisible(shown);
}

void ScratchpadImageView::editableDidChange(bool editable)
{
    if (!editable)
        m_dragStart.reset();
    updateControls();
}

void ScratchpadImageView::hostDidChange()
{
    ScratchpadAttachmentHost *h = host();
    if (!h)
        return;
    const std::optional<QString> path = h->imagePath(attachment()->ref.id);
    if (!path)
        return;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        if (!image.isNull()) {
            m_image = image;
            update();
        }
    });
    const QString file = *path;
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [file] {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return QImage();
        return QImage::fromData(in.readAll());
    }));
}

void ScratchpadImageView::drag(ScratchpadResizeHandle::Phase phase, const QPointF &globalPoint)
{
    if (!hostIsEditable()) {
        m_dragStart.reset();
        return;
    }
    ScratchpadImageRef &ref = attachment()->ref;
    if (phase == ScratchpadResizeHandle::Phase::Began) {
        m_dragStart = DragStart{globalPoint, ref.width};
        return;
    }
    if (!m_dragStart)
        return;
    double w = std::max(100.0, globalPoint.x() - m_dragStart->point.x() + m_dragStart->width);
    const double bounds = width();
    w = bounds < 600 ? std::min(bounds, w) : std::min(600.0, w);
    const double oldWidth = ref.width;
    const double oldHeight = ref.height;
    ref.width = std::round(w);
    ref.height = std::round(oldHeight / std::max(1.0, oldWidth) * w);
    place();
    update();
    if (ScratchpadAttachmentHost *h = host())
        h->attachmentDidChange(attachment().get());
    if (phase == ScratchpadResizeHandle::Phase::Ended)
        m_dragStart.reset();
}

} // namespace qh

#include "moc_ScratchpadImageView.cpp"
