#pragma once

#include "scratchpad/notes/ScratchpadAI.h"
#include "scratchpad/notes/ScratchpadNote.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

// What the scratchpad's notes layer needs of the editor, the editing sessions (tabs) and the
// floating note windows above it. The editor and the windows implement these. All main thread.
namespace qh {

class ScratchpadEditorPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual qint64 revision() const = 0;         // grows with every change of the text
    virtual bool isEmpty() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual bool isTransforming() const = 0;
    // Editable exactly while neither flag is set; attachment views follow.
    virtual void setTransforming(bool transforming) = 0;

    // The editor's text as blocks, with its trailing block style (not normalised).
    virtual ScratchpadBlocks projectedBlocks() const = 0;
    virtual ScratchpadTransformTarget makeTransformTarget() const = 0;
    // New paragraphs after the one holding the selection's end, as an edit of `source`.
    virtual void insertAnswer(const QString &text, const ScratchpadEditSource &source) = 0;

    // Up to `before` and `after` characters around the selection.
    virtual std::pair<QString, QString> surroundingText(int before, int after) const = 0;
    virtual qint64 selectionStart() const = 0;
    // Inserts at the selection as a dictated edit; false while read-only, transforming, not
    // editable, or for empty text.
    virtual bool insertDictatedText(const QString &text) = 0;

    // What an editing session drives. Set by the session: called after every content change
    // with its origin, and asked on Escape (true: handled).
    std::function<void(const ScratchpadEditSource &)> onChange;
    std::function<bool()> onEscape;
    // Set by the window that shows the editor: a short notice for the user (an image refused),
    // and a non-empty selection copied, with the clipboard's change count after the copy.
    std::function<void(const QString &)> onNotice;
    std::function<void(qint64 changeCount)> onCopied;
    virtual void setReadOnly(bool) {}
    // Replaces the whole text without undo (another note shown).
    virtual void load(const ScratchpadBlocks &) {}
    // Replaces the whole text as one undoable edit of `source`.
    virtual void replaceDocument(const ScratchpadBlocks &, const ScratchpadEditSource &) {}
    // Writes a rewrite into its target; false when the target is stale.
    virtual bool applyTransformResult(const QString &, const ScratchpadTransformTarget &, const ScratchpadEditSource &) { return false; }
    // Image imports still running are dropped when they finish.
    virtual void invalidateImageImports() {}
};

class ScratchpadTransformsModel;

// One open note (tab).
class ScratchpadSessionPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QUuid id() const = 0;
    virtual QUuid noteID() const = 0;
    virtual ScratchpadEditorPort *editor() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual bool isDirty() const = 0;
    virtual bool contentSaveFailed() const = 0;
    virtual bool isDiscarded() const = 0;
    virtual ScratchpadTransformsModel *transforms() const { return nullptr; }

    virtual void flush() = 0;
    virtual void discard() = 0;
    // Has the editor apply a rewrite; on success the next save is recorded as a transform.
    virtual bool applyRewrite(const QString &markdown, const ScratchpadTransformTarget &target, bool custom, const QString &prompt) = 0;

Q_SIGNALS:
    // The tab shows another note now; its editor holds that note's text.
    void noteChanged();
    // The note's text was edited, or it became read-only or editable again.
    void contentChanged();
};

// One floating note window.
class ScratchpadWindowPort : public QObject {
    Q_OBJECT
public:
    enum class Role { Note, MessagePreview };
    using QObject::QObject;

    virtual Role role() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isKeyWindow() const = 0;
    // The window took the keyboard from the application that was active before it.
    virtual bool inputFocusClaimed() const = 0;
    virtual QList<ScratchpadSessionPort *> sessions() const = 0;
    virtual ScratchpadSessionPort *activeSession() const = 0;
    virtual void removeSession(const QUuid &sessionID) = 0;
};

// The window layer as the feature and the shortcut controller reach it.
class ScratchpadWindowManagerPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<ScratchpadWindowPort *> controllers() const = 0;
    virtual bool hasSpare() const = 0;
    virtual void makeSpare() = 0;
    // The pending deferred opening (0: none); compared by the controller with one it saw.
    virtual quint64 deferredOpening() const = 0;
    virtual void cancelDeferredOpening() = 0;
    // Runs `action` once the library has loaded, unless cancelled first; returns its id.
    virtual quint64 deferOpening(std::function<void()> action) = 0;
    virtual void showWindows() = 0;
    virtual void open(const QUuid &noteID) = 0;
    virtual ScratchpadSessionPort *session(const QUuid &sessionID) const = 0;
    virtual void flushAll() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
    // A new empty note as a tab of `beside`, or of a new window when it holds five tabs.
    virtual std::optional<std::pair<ScratchpadWindowPort *, ScratchpadSessionPort *>> openSession(ScratchpadWindowPort *beside) = 0;
    // Shows a window where it stands, or near the pointer when it is hidden.
    virtual void present(ScratchpadWindowPort *window) = 0;

    QList<ScratchpadWindowPort *> visibleControllers() const;
    // The visible key window (or one whose input focus is claimed), else the last visible one.
    virtual ScratchpadWindowPort *activeController() const;
};

} // namespace qh
