#pragma once

#include "ui/design/tokens/Environment.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>

class QWidget;

namespace qh {

// Set on the views that a card or dialog of their window lies over (`keycover::setCovering`):
// the scrim hides them, so their keys must not act.
inline const EnvironmentKey<bool> qhCoveredByCard{"qhCoveredByCard", false};

// A view's key shortcut that is off while its view lies under a card or dialog of its window,
// so keys reach only what the user can reach, and a card's own key is never shared with the
// page behind it (Qt runs neither of two shortcuts that match one key). The owner says when it
// wants the key (setWanted); QShortcut::setEnabled would undo the rule, so it is not used on one.
class QHShortcut final : public QShortcut {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHShortcut)
public:
    QHShortcut(const QKeySequence &key, QWidget *parent, Qt::ShortcutContext context = Qt::WindowShortcut);
    ~QHShortcut() override;

    bool isWanted() const { return m_wanted; }
    void setWanted(bool wanted);
    bool isCovered() const;

private:
    void apply();

    QWidget *m_view;
    QPointer<QObject> m_watcher;
    bool m_wanted = true;
};

namespace keycover {

// A layer that shows a card over its siblings (the main window's modal layer, a dialog layer)
// covers, while `covering`, every sibling stacked below it; each covered view and everything in
// it sees `qhCoveredByCard`. Two layers may cover one view: it stays covered until both end.
void setCovering(QWidget *layer, bool covering);
bool isCovered(const QWidget *view);

} // namespace keycover

} // namespace qh
