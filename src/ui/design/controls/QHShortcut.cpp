#include "ui/design/controls/QHShortcut.h"

#include <QChildEvent>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace qh {

QHShortcut::QHShortcut(const QKeySequence &key, QWidget *parent, Qt::ShortcutContext context)
    : QShortcut(key, parent, nullptr, nullptr, context), m_view(parent)
{
    // The watcher also reports the view moving under another parent (a page put into its card).
    m_watcher = env::watch(parent, [this](const QByteArray &key) {
        if (key.isEmpty() || key == qhCoveredByCard.name)
            apply();
    });
    apply();
}

QHShortcut::~QHShortcut()
{
    delete m_watcher.data();
}

void QHShortcut::setWanted(bool wanted)
{
    m_wanted = wanted;
    apply();
}

bool QHShortcut::isCovered() const
{
    return env::value(m_view, qhCoveredByCard);
}

void QHShortcut::apply()
{
    setEnabled(m_wanted && !isCovered());
}

namespace keycover {

namespace {

constexpr const char *coverCountProperty = "qhCoverCount";

void addCover(QWidget *view, int delta)
{
    const int count = std::max(0, view->property(coverCountProperty).toInt() + delta);
    view->setProperty(coverCountProperty, count > 0 ? QVariant(count) : QVariant());
    if (count > 0)
        env::set(view, qhCoveredByCard, true);
    else
        env::reset(view, qhCoveredByCard);
}

// What one layer covers, kept by the layer: while it covers, the siblings stacked below it, again
// whenever the stacking changes (a toast raised above the card is not under it). A layer that
// goes uncovers what it covered.
class Covered final : public QObject {
public:
    explicit Covered(QWidget *layer) : QObject(layer), m_layer(layer) { setObjectName(QStringLiteral("qhKeyCover")); }
    ~Covered() override { cover({}); }

    void setCovering(bool covering)
    {
        m_covering = covering;
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_covering)
            return false;
        if (event->type() == QEvent::ZOrderChange)
            follow();
        else if (watched == m_parent && event->type() == QEvent::ChildAdded) {
            // A new child stands on top; it is watched for a later move under the layer.
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                child->installEventFilter(this);
        }
        return false;
    }

private:
    void follow()
    {
        QWidget *parent = m_layer->parentWidget();
        if (parent != m_parent) {
            if (m_parent)
                m_parent->removeEventFilter(this);
            m_parent = parent;
            if (m_parent)
                m_parent->installEventFilter(this);
        }
        QList<QPointer<QWidget>> below;
        if (m_parent && m_covering) {
            // The children's order is their stacking order: the ones before the layer lie under it.
            bool under = true;
            for (QObject *child : m_parent->children()) {
                auto *view = qobject_cast<QWidget *>(child);
                if (!view || view->isWindow())
                    continue;
                view->installEventFilter(this);
                if (view == m_layer)
                    under = false;
                else if (under)
                    below.append(view);
            }
        }
        cover(below);
    }

    // Only the views that change are told, so a card replacing a card leaves the page alone.
    void cover(const QList<QPointer<QWidget>> &views)
    {
        for (const QPointer<QWidget> &view : std::as_const(m_views)) {
            if (view && !views.contains(view))
                addCover(view, -1);
        }
        for (const QPointer<QWidget> &view : views) {
            if (view && !m_views.contains(view))
                addCover(view, +1);
        }
        m_views = views;
    }

    QWidget *m_layer;
    QPointer<QWidget> m_parent;
    QList<QPointer<QWidget>> m_views;
    bool m_covering = false;
};

} // namespace

void setCovering(QWidget *layer, bool covering)
{
    auto *covered = layer->findChild<Covered *>(QStringLiteral("qhKeyCover"), Qt::FindDirectChildrenOnly);
    if (!covered && !covering)
        return;
    if (!covered)
        covered = new Covered(layer);
    covered->setCovering(covering);
}

bool isCovered(const QWidget *view)
{
    return env::value(view, qhCoveredByCard);
}

} // namespace keycover

} // namespace qh

#include "moc_QHShortcut.cpp"
