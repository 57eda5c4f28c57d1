#pragma once

#include "ui/design/controls/QHPopoverToggle.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/tokens/QHShadow.h"

#include <QHash>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class QHAnimator;
class QHContextMenuRegistry;
class QHDialogCenter;
class QHEffectsCenter;
class QHEffectsLayer;

// One shown panel of the popover layer: the presentation's content, kept invisible until the
// panel's side is known and then faded in while it slides 4 points away from its anchor. A menu,
// and content that draws a card of its own, cast their shadow from inside the frame, beyond the
// content's bounds, so the shadow fades and slides with it.
class QHPopoverPanelFrame final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHPopoverPanelFrame)
public:
    // Content that is a rounded card names its corner radius (a double) in this property.
    static constexpr const char *cardRadiusProperty = "qhPopoverCardRadius";

    explicit QHPopoverPanelFrame(QWidget *parent);

    QWidget *content() const { return m_content; }
    void setContent(QWidget *content);
    // Places the panel at its frame (overlay space); the reveal's offset is applied on top.
    void setFrame(const QRectF &frame);
    QRectF frame() const { return m_frame; }
    // How far the frame's widget reaches beyond `frame()` for the shadow it paints.
    QMarginsF shadowMargins() const;
    // The area the frame paints when revealed: its frame plus the shadow.
    QRectF paintedFrame() const { return m_frame.marginsAdded(shadowMargins()); }
    bool castsShadow() const { return m_shadow; }
    void setSide(std::optional<QHPopoverSide> side);
    bool isRevealed() const { return m_revealed; }
    // 0 while hidden, 1 once revealed.
    double revealProgress() const;
    // Closes the panel: it slides back toward its anchor and fades, takes no clicks meanwhile,
    // then deletes itself; `done` runs as it goes.
    void leave(std::function<void()> done);
    bool isLeaving() const { return m_leaving; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyReveal();

    QPointer<QWidget> m_content;
    QPointer<QHShadowBackdrop> m_shadow;
    QRectF m_frame;
    std::optional<QHPopoverSide> m_side;
    bool m_revealed = false;
    bool m_leaving = false;
    QHAnimator *m_reveal;
};

// Draws a popover centre's root panel and submenus over the host. While a root is shown without
// outside interaction, the whole layer catches clicks: one outside the panels dismisses
// everything. With outside interaction only the panels take the mouse. Escape anywhere in the
// layer dismisses the root that was shown, one turn of the event loop later.
class QHPopoverLayer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHPopoverLayer)
public:
    QHPopoverLayer(QHPopoverCenter *center, QWidget *parent);
    ~QHPopoverLayer() override;

    QHPopoverCenter *center() const { return m_center; }
    QHPopoverPanelFrame *panel(const QUuid &id) const { return m_panels.value(id); }
    // Lays the panels out again (after content changed its size).
    void relayout();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    // Hides the layer once nothing is shown and no panel is still closing.
    void hideWhenEmpty();
    void layoutPanels();
    QList<QHPopoverPresentation> shownPresentations() const;
    QHPopoverPanelFrame *ensurePanel(const QHPopoverPresentation &p);
    void place(QHPopoverPanelFrame *panel, const QHPopoverPresentation &p);
    // Escape: the root shown now goes, one turn of the event loop later.
    void dismissRootLater();

    class PageEscape;
    QPointer<QHPopoverCenter> m_center;
    QHash<QUuid, QHPopoverPanelFrame *> m_panels;
    QUuid m_rootId;
    bool m_syncing = false;
    PageEscape *m_pageEscape = nullptr;
};

// The overlays of one window's content: it owns the window's popover, dialog and effects centres
// and context-menu registry, and stacks the effects, dialog and popover layers (child widgets
// covering the content, bottom to top) over everything else in it. The host is a child of the
// content; views find it with of().
class QHOverlayHost final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHOverlayHost)
public:
    explicit QHOverlayHost(QWidget *content, Clock &clock = SystemClock::monotonic());
    ~QHOverlayHost() override;

    // The host of the nearest ancestor (or the widget itself) that carries one.
    static QHOverlayHost *of(const QWidget *widget);
    static QHPopoverCenter *popoversOf(const QWidget *widget);

    QWidget *content() const { return m_content; }
    QHPopoverCenter *popovers() const { return m_popovers; }
    QHDialogCenter *dialogs() const { return m_dialogs; }
    QHEffectsCenter *effects() const { return m_effects; }
    QHContextMenuRegistry *contextMenus() const { return m_contextMenus; }
    QHEffectsLayer *effectsLayer() const { return m_effectsLayer; }
    QHPopoverLayer *popoverLayer() const { return m_popoverLayer; }
    QWidget *dialogLayer() const { return m_dialogLayer; }
    // Puts the dialog layer between the effects and the popover layer.
    void setDialogLayer(QWidget *layer);
    // Effects under dialogs under popovers, all above the content's own children; a layer that
    // comes to the front asks for this rather than raising itself over the popovers.
    void stackLayers();

    // A widget's frame in overlay space.
    QRectF overlayRect(const QWidget *widget) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followContent();
    void followFormDialog();

    QPointer<QWidget> m_content;
    QHPopoverCenter *m_popovers;
    QHDialogCenter *m_dialogs;
    QHEffectsCenter *m_effects;
    QHContextMenuRegistry *m_contextMenus;
    QHEffectsLayer *m_effectsLayer;
    QPointer<QWidget> m_dialogLayer;
    QHPopoverLayer *m_popoverLayer;
    QList<QPointer<QWidget>> m_disabledForForm;
};

// Gives a view a popover of its own, presented through the host's centre under one id for the
// life of the anchor. The anchor's frame follows the view while the popover shows, also when the
// view moves with one of its parents; the popover
// closes when the view hides or goes, and the centre closing it (a click outside, Escape,
// another popover) sets presented back to false.
class QHPopoverAnchor final : public QHPopoverToggle {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHPopoverAnchor)
public:
    QHPopoverAnchor(QWidget *view, QHPopoverAlignment alignment, std::optional<double> width,
                    QHPopoverPresentation::ContentBuilder content);
    ~QHPopoverAnchor() override;

    const QUuid &id() const { return m_id; }
    bool isPresented() const override { return m_presented; }
    void setPresented(bool presented) override;
    void setAllowsOutsideInteraction(bool allows);
    void setWidth(std::optional<double> width) { m_width = width; }
    void setAlignment(QHPopoverAlignment alignment) { m_alignment = alignment; }
    // Menu rows instead of a content builder.
    void setMenu(std::function<QHPopoverPresentation::Menu()> menu) { m_menu = std::move(menu); }
    // While presented, the open menu shows the rows `menu` gives now.
    void updateMenu();
    // The frame the popover stands against, from the view's own frame (both in the host's
    // coordinates); unset, the view's frame itself.
    void setFrameAdjustment(std::function<QRectF(const QRectF &viewFrame)> adjust) { m_adjust = std::move(adjust); }
    QRectF frame() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // While presented, the anchor listens to the view's parents up to the host's content too:
    // a parent that moves (a centred column as the window widens, a list scrolled) moves the
    // view without the view itself moving in its parent.
    void followAncestors(bool follow);

    QPointer<QWidget> m_view;
    QList<QPointer<QWidget>> m_ancestors;
    QUuid m_id = QUuid::createUuid();
    QHPopoverAlignment m_alignment;
    std::optional<double> m_width;
    QHPopoverPresentation::ContentBuilder m_content;
    std::function<QHPopoverPresentation::Menu()> m_menu;
    std::function<QRectF(const QRectF &)> m_adjust;
    bool m_presented = false;
    bool m_allowsOutsideInteraction = false;
    QPointer<QHPopoverCenter> m_center;
};

} // namespace qh
