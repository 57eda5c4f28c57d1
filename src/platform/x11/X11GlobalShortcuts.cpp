/*
 * Keeps named key combinations as text in the app defaults and turns them into grabs made by a
 * shared X11InputObserver. The stored definition, the handlers and the two enable switches meet in
 * apply(), which rereads the text and sets or removes the observer's shortcut. Exclusive grabs
 * take a separate path: they bring their own keysym, are not stored and ignore both switches. On
 * both paths the observer gets callbacks holding weak pointers, and an event is queued to the
 * application's thread before its handler is looked up.
 */
#include "platform/x11/X11GlobalShortcuts.h"

#include "core/AppDefaults.h"
#include "platform/x11/X11InputObserver.h"

#include <QCoreApplication>

#include <X11/Xlib.h>

namespace qh {

namespace {
// The order here fixes the order of words in stored and shown text. fromStoredText() matches the
// words exactly, so renaming one makes text already stored with it unreadable.
const std::pair<quint32, const char *> kModifierWords[] = {
    {ModifierFlag::Control, "Ctrl"},
    {ModifierFlag::Option, "Alt"},
    {ModifierFlag::Shift, "Shift"},
    {ModifierFlag::Command, "Super"},
};
} // namespace

X11GlobalShortcuts::X11GlobalShortcuts(X11InputObserver &observer, AppDefaults &defaults)
    : m_observer(observer)
    , m_defaults(defaults)
{
}

X11GlobalShortcuts::~X11GlobalShortcuts()
{
    for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it)
        m_observer.removeShortcut(it.key());
    for (auto it = m_exclusive.cbegin(); it != m_exclusive.cend(); ++it)
        m_observer.removeShortcut(it.key());
}

QString X11GlobalShortcuts::defaultsKey(const QString &name)
{
    return QStringLiteral("Quillhaven.KeyboardShortcut.") + name;
}

// Control and Shift with "d" give "Ctrl+Shift+d", whatever order the flags were set in. Modifier
// bits outside the table are dropped.
QString X11GlobalShortcuts::storedText(const Definition &definition)
{
    QStringList parts;
    for (const auto &[flag, word] : kModifierWords) {
        if (definition.modifiers & flag)
            parts << QLatin1String(word);
    }
    parts << definition.keysymName;
    return parts.join(QLatin1Char('+'));
}

std::optional<X11GlobalShortcuts::Definition> X11GlobalShortcuts::fromStoredText(const QString &text)
{
    // "+" itself is the keysym "plus", so the last part is always the key.
    const QStringList parts = text.split(QLatin1Char('+'));
    // "Ctrl+" splits into "Ctrl" and an empty part, so it is refused: modifiers alone are no
    // shortcut.
    if (parts.isEmpty() || parts.last().isEmpty())
        return std::nullopt;
    Definition definition;
    definition.keysymName = parts.last();
    // Stops before the last part: "Ctrl+Alt+d" reads "Ctrl" and "Alt" as modifiers and leaves "d"
    // as the key. One unknown word refuses the whole text, since dropping it would register a
    // different combination.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        bool known = false;
        for (const auto &[flag, word] : kModifierWords) {
            if (parts[i] == QLatin1String(word)) {
                definition.modifiers |= flag;
                known = true;
            }
        }
        if (!known)
            return std::nullopt;
    }
    return definition;
}

QString X11GlobalShortcuts::description(const Definition &definition)
{
    Definition shown = definition;
    // Only the copy is changed. Keysym names are case-sensitive, so the "D" shown for "d" must not
    // find its way back into the stored text.
    if (shown.keysymName.size() == 1)
        shown.keysymName = shown.keysymName.toUpper();
    else if (shown.keysymName == QLatin1String("space"))
        shown.keysymName = QStringLiteral("Space");
    return storedText(shown);
}

std::optional<X11GlobalShortcuts::Definition> X11GlobalShortcuts::definition(const QString &name) const
{
    const auto stored = m_defaults.storedString(defaultsKey(name), m_defaults.domain());
    if (!stored)
        return std::nullopt;
    return fromStoredText(*stored);
}

void X11GlobalShortcuts::setShortcut(const QString &name, const std::optional<Definition> &definition)
{
    if (definition)
        m_defaults.setValue(defaultsKey(name), storedText(*definition));
    else
        m_defaults.remove(defaultsKey(name));
    // After the store, because apply() reads the definition back from the defaults. Without
    // handlers the shortcut is stored but not grabbed.
    apply(name);
}

void X11GlobalShortcuts::setHandlers(const QString &name, std::function<void(double)> onKeyDown,
                                     std::function<void(double)> onKeyUp)
{
    // In place when there are handlers already: a key event on its way to the main thread reaches
    // the new ones, and the grab stays as it is.
    if (const std::shared_ptr<Handlers> existing = m_handlers.value(name)) {
        *existing = Handlers{std::move(onKeyDown), std::move(onKeyUp)};
        return;
    }
    // Inserted before apply(), which drops the shortcut of a name it finds no handlers for.
    m_handlers.insert(name, std::make_shared<Handlers>(Handlers{std::move(onKeyDown), std::move(onKeyUp)}));
    apply(name);
}

void X11GlobalShortcuts::removeHandlers(const QString &name)
{
    // The map holds the lasting reference to the handlers, so an event still queued finds its weak
    // pointer expired and does nothing.
    if (m_handlers.remove(name))
        apply(name);
}

void X11GlobalShortcuts::setEnabled(const QStringList &names, bool enabled)
{
    // A name without handlers is remembered too: switched off now, it stays ungrabbed when its
    // handlers come later.
    for (const QString &name : names) {
        if (enabled)
            m_disabled.remove(name);
        else
            m_disabled.insert(name);
        apply(name);
    }
}

void X11GlobalShortcuts::setAllEnabled(bool enabled)
{
    if (enabled == m_allEnabled)
        return;
    m_allEnabled = enabled;
    for (const QString &name : m_handlers.keys())
        apply(name);
}

bool X11GlobalShortcuts::grabExclusive(const QString &name, quint32 keysym, quint32 modifiers,
                                       std::function<void(bool, double)> receive)
{
    const char *keysymName = XKeysymToString(KeySym(keysym));
    if (!keysymName)
        return false;
    // Until the grab succeeds only this function owns the handler. On failure it ends here, and
    // the earlier handler of the same name stays in the map.
    auto handler = std::make_shared<std::function<void(bool, double)>>(std::move(receive));
    std::weak_ptr<std::function<void(bool, double)>> weak = handler;
    // Works in two steps: hop(true) makes the press callback and hop(false) the release callback.
    // Each, when called with a time, queues the delivery.
    auto hop = [weak](bool down) {
        return [weak, down](double time) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [weak, down, time] {
                if (auto h = weak.lock(); h && *h)
                    (*h)(down, time);
            }, Qt::QueuedConnection);
        };
    };
    if (!m_observer.grabShortcut(name, QString::fromLatin1(keysymName), modifiers, hop(true), hop(false)))
        return false;
    m_exclusive.insert(name, handler); // the earlier handler goes: its events are dropped
    return true;
}

quint32 X11GlobalShortcuts::keysymOf(const QString &keysymName)
{
    const KeySym sym = XStringToKeysym(keysymName.toLatin1().constData());
    // Xlib answers NoSymbol for a name it does not know, which callers see as 0.
    return sym == NoSymbol ? 0 : quint32(sym);
}

QString X11GlobalShortcuts::keysymName(quint32 keysym)
{
    const char *name = XKeysymToString(KeySym(keysym));
    return name ? QString::fromLatin1(name) : QString();
}

void X11GlobalShortcuts::releaseExclusive(const QString &name)
{
    // The observer removes by name alone, so it is asked only when an exclusive grab of that name
    // is on record.
    if (m_exclusive.remove(name))
        m_observer.removeShortcut(name);
}

std::optional<GlobalShortcutRegistry::Shortcut> X11GlobalShortcuts::shortcut(const QString &name) const
{
    const auto d = definition(name);
    if (!d)
        return std::nullopt;
    return Shortcut{d->modifiers, description(*d)};
}

// Brings the observer in line with the present state and can be called at any time. A grab needs
// handlers, a readable stored definition, a name not switched off and the common switch on; if one
// is lacking, the shortcut is removed.
void X11GlobalShortcuts::apply(const QString &name)
{
    const auto handlers = m_handlers.value(name);
    const auto d = definition(name);
    if (!handlers || !d || m_disabled.contains(name) || !m_allEnabled) {
        m_observer.removeShortcut(name);
        return;
    }
    std::weak_ptr<Handlers> weak = handlers;
    auto hop = [weak](bool down) {
        return [weak, down](double time) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [weak, down, time] {
                // Looked up on delivery, not when the key was pressed, so handlers replaced in
                // place by setHandlers() get the event. Either function may be empty.
                if (auto h = weak.lock()) {
                    auto &f = down ? h->onDown : h->onUp;
                    if (f)
                        f(time);
                }
            }, Qt::QueuedConnection);
        };
    };
    m_observer.setShortcut(name, d->keysymName, d->modifiers, hop(true), hop(false));
}

} // namespace qh
