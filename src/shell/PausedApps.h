#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace qh {

class AppDefaults;
class FrontmostApplicationSource;

// The applications in which dictation is paused ("Quillhaven.PausedApps") and whether the
// frontmost application is one of them, followed as other applications become active. The list
// keeps ids exactly as added; one application's names differ by source and letter case (the
// desktop id, the X11 window class, the program, the accessibility bus's name), so the
// frontmost application is paused when any of its names is one of a listed id's aliases, in any
// letter case. Main thread.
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
    // Asks the frontmost application afresh, without waiting for the next activation notice.
    // (A dictation key press: the source may look again for it.)
    bool isFrontmostPausedNow() const { return computeFrontmostPaused(true); }
    // The names each listed id stands for (its desktop entry's id, StartupWMClass and program);
    // without it an id stands for itself. Read again when the list changes.
    using Aliases = std::function<QSet<QString>(const QStringList &ids)>;
    void setAliases(Aliases aliases);

    void add(const QString &applicationId);
    void remove(const QString &applicationId);
    void refresh();

Q_SIGNALS:
    void applicationIdsChanged();
    void frontmostPausedChanged(bool paused);

private:
    bool computeFrontmostPaused(bool now = false) const;

    AppDefaults &m_defaults;
    QPointer<FrontmostApplicationSource> m_frontmost;
    QStringList m_ids;
    bool m_frontmostPaused = false;
    Aliases m_aliases;
    mutable std::optional<QSet<QString>> m_lowerCaseNames; // of the listed ids, until the list changes
};

} // namespace qh
