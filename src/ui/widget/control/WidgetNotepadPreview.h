#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

namespace qh::widget {

class FloatingWidgetPlatform;

// The outline that shows where the meeting notepad will appear: a rounded rectangle of faint
// white with a brighter border and a soft shadow, inset by the panel's margin. Not accessible.
class NotepadPreviewOutline : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 24;
    explicit NotepadPreviewOutline(bool translucent, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_translucent;
};

// The window the outline shows in: a picture only, which a reader's window list leaves out.
class NotepadPreviewPanel final : public QWidget {
    Q_OBJECT
public:
    NotepadPreviewPanel();
};

// Owns the notepad preview's window: built on first use, then only moved and shown or hidden.
// The window never takes the focus or the mouse: clicks on it reach the windows below.
class WidgetNotepadPreview {
public:
    explicit WidgetNotepadPreview(std::shared_ptr<FloatingWidgetPlatform> platform);
    ~WidgetNotepadPreview();
    // Shows the outline over `notepadFrame` (global, Qt's coordinates).
    void show(const QRect &notepadFrame);
    void hide();
    QWidget *panel() const { return m_panel; }

private:
    std::shared_ptr<FloatingWidgetPlatform> m_platform;
    QPointer<QWidget> m_panel;
};

} // namespace qh::widget
