/*
 * Lets tests drive the scratchpad with no real editor, window system, hot-key service or
 * microphone. Queries are answered from public fields that a test sets, and commands change those
 * fields or add to lists and counters that the test reads afterwards. FakeWindows owns the windows
 * and sessions it makes, windows point at their sessions, and each session holds its editor by
 * value. Nothing moves on by itself: a deferred opening stays stored, and a held recording start
 * waits until finishStart is called.
 */
#pragma once

#include "scratchpad/notes/ScratchpadMarkdown.h"
#include "scratchpad/notes/ScratchpadPorts.h"
#include "scratchpad/notes/ScratchpadShortcut.h"
#include "scratchpad/notes/ScratchpadShortcutController.h"
#include "scratchpad/notes/ScratchpadWake.h"

#include <QHash>

// Small stand-ins for the editor, tabs, windows, hot-key registrar, shortcut component, AI
// client, dictation controller and hotkeys, recording what the scratchpad asks of them.
namespace qh::test {

class FakeEditor final : public ScratchpadEditorPort {
public:
    ScratchpadBlocks blocks;
    qint64 rev = 0;
    bool readOnly = false;
    bool transforming = false;
    QString before, after;
    qint64 selection = 0;
    QStringList dictated;
    QList<std::pair<QString, ScratchpadEditSource>> answers;

    qint64 revision() const override { return rev; }
    bool isEmpty() const override { return ScratchpadDocument::isEmpty(blocks); }
    bool isReadOnly() const override { return readOnly; }
    bool isTransforming() const override { return transforming; }
    void setTransforming(bool t) override { transforming = t; }
    ScratchpadBlocks projectedBlocks() const override { return blocks; }
    // Pairs the current revision with the encoding of the normalized blocks, so the target is a
    // snapshot: later changes to rev or blocks do not reach one already handed out. Other fields
    // of the target keep their defaults.
    ScratchpadTransformTarget makeTransformTarget() const override
    {
        ScratchpadTransformTarget t;
        t.revision = rev;
        t.encoded = ScratchpadAIDialect::encode(ScratchpadDocument::normalize(blocks));
        return t;
    }
    void insertAnswer(const QString &text, const ScratchpadEditSource &source) override { answers.append({text, source}); }
    // Both numbers are ignored, so the strings come back whole, exactly as the test set them.
    std::pair<QString, QString> surroundingText(int, int) const override { return {before, after}; }
    qint64 selectionStart() const override { return selection; }
    // Refused text leaves no trace in dictated. Accepted text is only recorded: blocks, before and
    // after stay as they were, so a test that needs the new text in the note must set it.
    bool insertDictatedText(const QString &text) override
    {
        if (readOnly || transforming || text.isEmpty())
            return false;
        dictated.append(text);
        return true;
    }
};

class FakeSession final : public ScratchpadSessionPort {
public:
    // The default argument is evaluated at each call, so two sessions made without a note get
    // different note ids as well as different session ids.
    explicit FakeSession(QUuid note = QUuid::createUuid()) : sessionId(QUuid::createUuid()), note(note) {}
    QUuid sessionId;
    QUuid note;
    FakeEditor edit;
    // This readOnly is separate from edit.readOnly; a test that wants both the session and its
    // editor locked sets both.
    bool readOnly = false, dirty = false, saveFailed = false, discarded = false;
    int flushes = 0;
    bool acceptRewrite = true;
    QList<std::tuple<QString, bool, QString>> rewrites;

    QUuid id() const override { return sessionId; }
    QUuid noteID() const override { return note; }
    // The port hands out a mutable editor from a const method, hence the cast. The pointer leads
    // into this object, so it is valid only as long as the session lives.
    ScratchpadEditorPort *editor() const override { return const_cast<FakeEditor *>(&edit); }
    bool isReadOnly() const override { return readOnly; }
    bool isDirty() const override { return dirty; }
    bool contentSaveFailed() const override { return saveFailed; }
    bool isDiscarded() const override { return discarded; }
    void flush() override { ++flushes; }
    void discard() override { discarded = true; }
    // The target is ignored, so no revision is compared here; acceptRewrite alone decides. Refused
    // rewrites are not recorded, and accepted ones do not alter the editor's blocks.
    bool applyRewrite(const QString &markdown, const ScratchpadTransformTarget &, bool custom, const QString &prompt) override
    {
        if (!acceptRewrite)
            return false;
        rewrites.append({markdown, custom, prompt});
        return true;
    }
};

class FakeWindow final : public ScratchpadWindowPort {
public:
    Role windowRole = Role::Note;
    bool visible = false, key = false, claimed = false;
    QList<FakeSession *> tabs;
    FakeSession *active = nullptr;

    Role role() const override { return windowRole; }
    bool isVisible() const override { return visible; }
    bool isKeyWindow() const override { return key; }
    bool inputFocusClaimed() const override { return claimed; }
    QList<ScratchpadSessionPort *> sessions() const override { return {tabs.begin(), tabs.end()}; }
    ScratchpadSessionPort *activeSession() const override { return active; }
    // The tab leaves the list before a new active one is picked, so first() cannot return the
    // removed tab. With tabs A and B and A active, removing A activates B, removing B keeps A, and
    // removing the last tab leaves active null. Only the pointer goes; the session object belongs
    // to FakeWindows.
    void removeSession(const QUuid &id) override
    {
        tabs.removeIf([&](FakeSession *s) { return s->id() == id; });
        if (active && active->id() == id)
            active = tabs.isEmpty() ? nullptr : tabs.first();
    }
};

class FakeWindows final : public ScratchpadWindowManagerPort {
public:
    QList<FakeWindow *> windows;
    bool spare = false;
    // Zero means that no opening is pending.
    quint64 deferred = 0;
    std::function<void()> deferredAction;
    QStringList calls;
    // Held through unique_ptr so that growing the vector moves only the pointers; the raw pointers
    // in windows, tabs and active stay valid until this object is destroyed.
    std::vector<std::unique_ptr<FakeWindow>> owned;
    std::vector<std::unique_ptr<FakeSession>> ownedSessions;

    FakeWindow *addWindow(bool visible, bool key, bool claimed, int tabs = 1)
    {
        owned.push_back(std::make_unique<FakeWindow>());
        FakeWindow *w = owned.back().get();
        w->visible = visible;
        w->key = key;
        w->claimed = claimed;
        for (int i = 0; i < tabs; ++i)
            w->tabs.append(addSession());
        // value(0) yields null when the window is made with no tabs, where first() would fail.
        // openSession depends on this when it asks for an empty window.
        w->active = w->tabs.value(0);
        windows.append(w);
        return w;
    }
    // The new session belongs to no window until the caller appends it to a tab list, and
    // session() does not find it before then.
    FakeSession *addSession()
    {
        ownedSessions.push_back(std::make_unique<FakeSession>());
        return ownedSessions.back().get();
    }

    QList<ScratchpadWindowPort *> controllers() const override { return {windows.begin(), windows.end()}; }
    bool hasSpare() const override { return spare; }
    void makeSpare() override { spare = true; }
    quint64 deferredOpening() const override { return deferred; }
    void cancelDeferredOpening() override
    {
        deferred = 0;
        deferredAction = nullptr;
    }
    // Stores the action without running it; the test calls deferredAction itself. The number grows
    // by 7 while one is pending, so replacing 7 gives 14 and the two can be told apart. After a
    // cancel the count starts over at 7.
    quint64 deferOpening(std::function<void()> action) override
    {
        deferredAction = std::move(action);
        return deferred = deferred + 7;
    }
    // Showing the windows drops a pending opening first, then gives every window all three flags,
    // however many there are.
    void showWindows() override
    {
        calls << QStringLiteral("show");
        cancelDeferredOpening();
        for (FakeWindow *w : windows)
            w->visible = w->key = w->claimed = true;
    }
    void open(const QUuid &id) override { calls << QStringLiteral("open ") + id.toString(QUuid::WithoutBraces); }
    // Looks through the tabs of the listed windows rather than ownedSessions, so a session removed
    // from its window is no longer found although its object still exists.
    ScratchpadSessionPort *session(const QUuid &id) const override
    {
        for (FakeWindow *w : windows) {
            for (FakeSession *s : w->tabs) {
                if (s->id() == id)
                    return s;
            }
        }
        return nullptr;
    }
    void flushAll() override { calls << QStringLiteral("flushAll"); }
    void focus() override { calls << QStringLiteral("focus"); }
    // Tabs, active sessions and a pending opening all survive hiding.
    void hide() override
    {
        calls << QStringLiteral("hide");
        for (FakeWindow *w : windows)
            w->visible = w->key = w->claimed = false;
    }
    // The window passed in must be a FakeWindow and not null, since it is cast unchecked and read
    // at once. A window takes five tabs: beside one with four the session becomes its fifth,
    // beside one with five it goes into a new, hidden window, which stays hidden until present is
    // called.
    std::optional<std::pair<ScratchpadWindowPort *, ScratchpadSessionPort *>> openSession(ScratchpadWindowPort *beside) override
    {
        auto *window = static_cast<FakeWindow *>(beside);
        if (window->tabs.size() >= 5)
            window = addWindow(false, false, false, 0);
        FakeSession *s = addSession();
        window->tabs.append(s);
        window->active = s;
        calls << QStringLiteral("newTab");
        return std::make_pair(window, s);
    }
    void present(ScratchpadWindowPort *window) override
    {
        // Only visibility changes; key and claimed keep their values, unlike in showWindows.
        static_cast<FakeWindow *>(window)->visible = true;
        calls << QStringLiteral("present");
    }
};

class FakeRegistrar final : public ScratchpadHotkeyRegistering {
public:
    QList<ScratchpadShortcut> held; // combinations another client holds
    std::optional<ScratchpadShortcut> registered;
    Receive receive;
    int registrations = 0;
    // A refusal leaves an earlier registration and its callback in place and does not count. A
    // success replaces both without needing unregister first. Tests call receive to act as the key
    // press.
    bool registerHotkey(const ScratchpadShortcut &shortcut, Receive r) override
    {
        if (held.contains(shortcut))
            return false;
        ++registrations;
        registered = shortcut;
        receive = std::move(r);
        return true;
    }
    void unregister() override
    {
        registered.reset();
        receive = nullptr;
    }
};

class FakeComponent final : public ScratchpadShortcutComponent {
public:
    QHash<QString, ScratchpadShortcut> named;
    bool enabled = true;
    QList<std::pair<QString, quint32>> menu;
    std::optional<ScratchpadShortcut> namedShortcut(const QString &name) const override
    {
        const auto it = named.constFind(name);
        return it == named.constEnd() ? std::nullopt : std::optional<ScratchpadShortcut>(*it);
    }
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool e) override { enabled = e; }
    // Matches only when the key and the flags are both equal to an entry.
    bool menuUses(const QString &c, quint32 flags) const override { return menu.contains(std::make_pair(c, flags)); }
};

class FakeHotkeys final : public ScratchpadHotkeysPort {
public:
    HotkeyOption key = HotkeyOption::RightControl;
    bool capturing = false;
    std::optional<HotkeySource> owner;
    HotkeyOption selectedHotkey() const override { return key; }
    void setCapturingShortcut(bool c) override { capturing = c; }
    std::optional<HotkeySource> arbiterOwner() const override { return owner; }
    void setArbiterOwner(std::optional<HotkeySource> o) override { owner = o; }
    // The field is set before the signal, so a listener that asks for selectedHotkey gets the new
    // value. Choosing the same option again still emits.
    void choose(HotkeyOption option)
    {
        key = option;
        Q_EMIT selectedHotkeyChanged();
    }
};

class FakeDictation final : public ScratchpadDictationPort {
public:
    Phase current = Phase::Idle;
    bool insertion = false;
    std::optional<ScratchpadDictationTicket> route;
    // Makes routeIsScratchpad true while scratchpadRoute has no ticket; a ticket in route is
    // enough without it.
    bool routeToScratchpad = false;
    QList<ScratchpadDictationTicket> starts;
    int stops = 0;
    QStringList errors;
    bool startHangs = false;
    ScratchpadWake startDone{this};

    Phase phase() const override { return current; }
    bool insertionWorkInProgress() const override { return insertion; }
    std::optional<ScratchpadDictationTicket> scratchpadRoute() const override { return route; }
    bool routeIsScratchpad() const override { return route.has_value() || routeToScratchpad; }
    // The ticket is recorded before any waiting, so a test can see the start while it hangs, with
    // phase and route still unchanged. The loop checks startHangs after each wake, so a wake alone
    // does not complete the start.
    QCoro::Task<void> startRecording(ScratchpadDictationTicket ticket) override
    {
        starts.append(ticket);
        while (startHangs)
            co_await startDone.next();
        current = Phase::Recording;
        route = ticket;
    }
    // The phase stays at Transcribing and the route is kept; the test moves both on.
    QCoro::Task<void> stopRecording() override
    {
        ++stops;
        current = Phase::Transcribing;
        co_return;
    }
    void showRecordingError(const QString &message) override { errors.append(message); }
    // The flag must be cleared before the wake, or the loop in startRecording would find it set
    // and wait again.
    void finishStart()
    {
        startHangs = false;
        startDone.notify();
    }
};

} // namespace qh::test
