#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/overlays/OverlayTransition.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace qh {

class QHAnimator;

// A part of a composer (the meeting page's, the notepad's) that comes and goes with a fade and a
// short vertical slide (only the fade under reduce motion), its height in the composer following
// the same motion.
// Coming in, the part itself is shown at once and fades in; going, it is hidden at once (out of
// the accessibility tree and of the clicks) and a picture of it fades out in its place. The
// slot hides once the picture is gone. Without a window on screen, or under static rendering,
// the change is at once. Main thread; the content is the slot's child.
class ComposerReveal final : public QWidget {
    Q_OBJECT
public:
    ComposerReveal(QWidget *content, double slide, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    ~ComposerReveal() override;

    // Shows or hides the part with `animation` (after the reduced-motion rules, under the fade
    // policy); none changes at once.
    void setShown(bool shown, const std::optional<QHAnimation> &animation);
    bool isShown() const { return m_shown; }
    // Hidden already, its picture still fading out.
    bool isLeaving() const { return !m_shown && !isHidden(); }
    // How far in the part is: 0 gone, 1 in place (a spring may pass 1 briefly).
    double presence() const;
    // How the part is drawn now: its vertical offset (points, downward) and its opacity.
    QHTransitionState drawnState() const;
    QWidget *content() const { return m_content; }
    // Puts another content in the slot (the old one is the caller's); it takes the slot's state.
    void setContent(QWidget *content);
    // The content's wanted height changed.
    void contentChanged();
    QHAnimator *animator() const { return m_animator; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

Q_SIGNALS:
    // The height the slot wants changed.
    void heightChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int naturalHeight(int width) const;
    void apply();
    void placeContent();
    void settle();
    void dropEffect();

    QPointer<QWidget> m_content;
    double m_slide;
    bool m_shown = true;
    bool m_slides = true;
    QPixmap m_picture;
    QHAnimator *m_animator;
};

} // namespace qh
