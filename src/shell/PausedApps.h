#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace qh {

class AppDefaults;
class FrontmostApplicationSource;

// The applications in which dictation is paused ("Quillhaven.PausedApps") and whether the
// frontmost application is one of them, followed as other applications become active.
// Matching is exact (case-sensitive) on application ids. Main thread.
class PausedApps : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PausedApps)
public:
    PausedApps(AppDefaults &defaults, FrontmostApplicationSource *frontmost, bool observeActivation,
               QObject *parent = nullptr);

    static const QString storageKey;
    // The application's own id, which can never be paused.
    static QString ownApplicationId();

    QStringList applicationIds() const { return m_ids; }
    // Stored at once; isFrontmostPaused() follows only at the next refresh.
    void setApplicationIds(const QStringList &ids);
    bool isFrontmostPaused() const { return m_frontmostPaused; }

    void add(const QString &applicationId);
    void remove(const QString &applicationId);
    void refresh();

Q_SIGNALS:
    void applicationIdsChanged();
    void frontmostPausedChanged(bool paused);

private:
    bool computeFrontmostPaused() const;

    AppDefaults &m_defaults;
    QPointer<FrontmostApplicationSource> m_frontmost;
    QStringList m_ids;
    bool m_frontmostPaused = false;
};

} // namespace qh
