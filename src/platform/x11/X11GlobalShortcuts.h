#pragma once

#include "input/HotkeyInterfaces.h"

#include <QHash>
#include <QSet>

#include <memory>

namespace qh {

class AppDefaults;
class X11InputObserver;

// Named global shortcuts on X11 (the dictation's "toggleRecording", the scratchpad's own): an
// X11 keysym plus modifiers, stored as text ("Ctrl+Alt+d") under "Quillhaven.KeyboardShortcut.<name>",
// taken from the focused application with a passive grab while handlers are registered and the
// shortcut is enabled. Main thread; handlers run there.
class X11GlobalShortcuts final : public GlobalShortcutRegistry {
public:
    struct Definition {
        QString keysymName;   // "d", "space", "F5"
        quint32 modifiers = 0; // ModifierFlag
        bool operator==(const Definition &) const = default;
    };

    X11GlobalShortcuts(X11InputObserver &observer, AppDefaults &defaults);
    ~X11GlobalShortcuts() override;

    // Recording a shortcut (settings): stores it and re-registers it.
    void setShortcut(const QString &name, const std::optional<Definition> &definition);
    std::optional<Definition> definition(const QString &name) const;

    void setHandlers(const QString &name, std::function<void(double)> onKeyDown, std::function<void(double)> onKeyUp) override;
    void removeHandlers(const QString &name) override;
    void setEnabled(const QStringList &names, bool enabled) override;
    std::optional<Shortcut> shortcut(const QString &name) const override;
    // The one switch over every named shortcut (not the exclusive grabs), apart from each name's
    // own: while a new shortcut is recorded none may fire, whatever their owners switch meanwhile,
    // and turning it back on leaves a name its owner switched off still off.
    void setAllEnabled(bool enabled);
    bool allEnabled() const { return m_allEnabled; }

    // A shortcut of our own that must not be shared (the scratchpad's): grabbed at once, false
    // when another client holds the combination, the earlier grab of `name` staying in service.
    // Presses and releases arrive on the main thread with their monotonic times.
    bool grabExclusive(const QString &name, quint32 keysym, quint32 modifiers, std::function<void(bool pressed, double time)> receive);
    void releaseExclusive(const QString &name);

    // The keysym a keysym name stands for ("s" → 0x73); 0 for an unknown name.
    static quint32 keysymOf(const QString &keysymName);
    // The name of a keysym ("d", "F5"); empty for one without a name.
    static QString keysymName(quint32 keysym);
    static QString storedText(const Definition &definition);
    static std::optional<Definition> fromStoredText(const QString &text);
    static QString description(const Definition &definition);
    static QString defaultsKey(const QString &name);

private:
    struct Handlers {
        std::function<void(double)> onDown;
        std::function<void(double)> onUp;
    };
    void apply(const QString &name);

    X11InputObserver &m_observer;
    AppDefaults &m_defaults;
    QHash<QString, std::shared_ptr<Handlers>> m_handlers;
    QSet<QString> m_disabled;
    bool m_allEnabled = true;
    QHash<QString, std::shared_ptr<std::function<void(bool, double)>>> m_exclusive;
};

} // namespace qh
