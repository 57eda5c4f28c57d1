#pragma once

#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/tokens/QHColor.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;
class QRect;
class QWidget;

namespace qh {

class QHAnimator;
class ScratchpadTextView;

// A menu action of an editor view that runs only while the view still exists.
template <class View>
QHMenuItem scratchpadMenuAction(View *view, const QString &id, const QString &title, const QString &icon, bool enabled,
                                std::function<void(View *)> run, bool destructive = false)
{
    QHMenuItem::Action action;
    action.id = id;
    action.title = title;
    action.icon = icon;
    action.isEnabled = enabled;
    action.isDestructive = destructive;
    action.perform = [self = QPointer<View>(view), run = std::move(run)] {
        if (self)
            run(self.data());
    };
    return {action};
}

// Names of the text view's undo steps. The document counts its undo steps; a name belongs to the
// count the named edit reached, and names above the count are dropped when a new edit replaces
// the steps that could be redone.
class ScratchpadUndoNames {
public:
    void set(int step, const QString &name);
    void prune(int available);
    void clear() { m_names.clear(); }
    QString name(int step) const { return m_names.value(step); }

private:
    QHash<int, QString> m_names;
};

// The soft fill under the paragraph or list item the pointer rests on: it moves without a fade
// from block to block and fades (0.12 s, linear) in and out.
class ScratchpadHoverFill {
public:
    explicit ScratchpadHoverFill(QWidget *viewport);
    ~ScratchpadHoverFill();

    void show(const std::optional<QRectF> &rect);
    void paint(QPainter &painter, QHAppearance appearance) const;
    QRectF rect() const { return m_rect; }
    double alpha() const;

private:
    QWidget *m_viewport;
    QHAnimator *m_alpha;
    QRectF m_rect;
};

// The decorations of the visible blocks: heading marks, ordinals, bullets, check boxes, toggle
// chevrons, quote bars and rules.
namespace ScratchpadDecorations {
void paint(const ScratchpadTextView &view, QPainter &painter, const QRect &exposed);
} // namespace ScratchpadDecorations

} // namespace qh
