#pragma once

#include "ui/scratchpad/editor/ScratchpadAttachment.h"

#include <QAbstractButton>
#include <QImage>

#include <optional>

namespace qh {

// The grip at an image's bottom-right corner.
class ScratchpadResizeHandle final : public QWidget {
    Q_OBJECT
public:
    enum class Phase { Began, Changed, Ended };
    explicit ScratchpadResizeHandle(QWidget *parent);
    std::function<void(Phase, const QPointF &globalPoint)> onDrag = [](Phase, const QPointF &) {};

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The live view of an image attachment: the picture with rounded corners at its stored size
// (never wider than the line), and while the pointer is over it in an editable note a remove
// button and a resize grip that keeps the aspect ratio. The picture is read off the main thread.
class ScratchpadImageView final : public ScratchpadAttachmentView {
    Q_OBJECT
public:
    ScratchpadImageView(ScratchpadAttachmentPtr attachment, QWidget *parent = nullptr);

    double heightForWidth(double width) override;
    void editableDidChange(bool editable) override;
    void hostDidChange() override;

    QAbstractButton *removeButton() const { return m_remove; }
    ScratchpadResizeHandle *handle() const { return m_handle; }
    const QImage &picture() const { return m_image; }
    QRectF pictureFrame() const;
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    void drag(ScratchpadResizeHandle::Phase phase, const QPointF &globalPoint);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateControls();
    void place();

    QAbstractButton *m_remove;
    ScratchpadResizeHandle *m_handle;
    QImage m_image;
    bool m_hovered = false;
    struct DragStart {
        QPointF point;
        double width;
    };
    std::optional<DragStart> m_dragStart;
};

} // namespace qh
