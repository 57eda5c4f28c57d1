/*
 * Stands in for the accessibility, workspace, permission and keystroke services with scripted
 * answers, so insertion code can run without touching a real application. A test fills the public
 * fields first, passes the fakes to the code under test, then reads the counters and recorded
 * arguments. The fakes share no state with each other; a test links them through hooks, for
 * instance by having a posted paste change what another fake will answer. The accessibility fake
 * guards its scripted reads with a mutex because they may be consumed on a worker thread.
 */
#pragma once

#include "insertion/accessibility/AXProviding.h"
#include "insertion/context/Destination.h"
#include "insertion/paste/InsertionTypes.h"

#include <QMutex>

#include <atomic>
#include <functional>

namespace qh::test {

// Identity rests on the id alone: two handles built separately with id 7 are equal and hash alike,
// which keeps equality and hash consistent in hashed containers.
class FakeElement final : public AXElementHandle {
public:
    explicit FakeElement(int id) : id(id) {}
    bool equals(const AXElementHandle &o) const override
    {
        // The pointer form of the cast yields null for another handle type, so a mixed comparison
        // is false instead of throwing.
        auto *f = dynamic_cast<const FakeElement *>(&o);
        return f && f->id == id;
    }
    std::size_t hash() const override { return std::size_t(id); }
    int id;
};

inline AXElement fakeElement(int id)
{
    return AXElement(std::make_shared<FakeElement>(id));
}

// Accessibility answers set by the test; calls may come from the capture's or engine's worker.
class FakeAX final : public AXProviding {
public:
    QMutex mutex;
    // Must keep at least one entry, since readFocus clamps its index to the last one.
    QList<FocusRead> focusReads{FocusRead::unavailable(AXErrorCode::CannotComplete)}; // last repeats
    CaretTexts texts;
    QList<std::optional<TextMetrics>> metricsReads; // last repeats
    MenuPasteResult menu;
    std::optional<TextMetrics> metricsAfterMenu; // the menu's paste lands
    std::optional<QUrl> pageURL;
    std::atomic<int> focusCount{0}, textCount{0}, wakeCount{0}, menuCount{0};
    // Written only by the string overload that takes three ranges; the single-range overload
    // raises textCount but leaves these alone.
    TextRange beforeAsked, afterAsked; // the windows of the last text read
    // Called as a focus or text read begins, with its name: a test holds the read there.
    std::function<void(const char *read)> entering;

    FocusRead readFocus(qint32, double) override
    {
        // Runs before the lock is taken, so while the hook blocks here the test can still lock the
        // mutex and change the answers this read will return.
        if (entering)
            entering("readFocus");
        QMutexLocker lock(&mutex);
        const int i = focusCount++;
        // With two entries, calls one and two get indexes 0 and 1; the third has i = 2, clamped to
        // 1, and repeats the last.
        return focusReads.at(std::min<int>(i, int(focusReads.size()) - 1));
    }
    FocusRead focusedField(qint32 pid, double t) override { return readFocus(pid, t); }
    MenuPasteResult pressMenuPaste(qint32, double) override
    {
        ++menuCount;
        QMutexLocker lock(&mutex);
        // Replaces the whole queue, so metrics still waiting from before the paste are dropped and
        // every later read repeats this one.
        if (metricsAfterMenu)
            metricsReads = {metricsAfterMenu};
        return menu;
    }
    CaretTexts string(const FocusedField &, TextRange before, std::optional<TextRange>, TextRange after, double) override
    {
        if (entering)
            entering("string");
        ++textCount;
        QMutexLocker lock(&mutex);
        beforeAsked = before;
        afterAsked = after;
        return texts;
    }
    std::optional<QString> string(const FocusedField &, TextRange, double) override
    {
        ++textCount;
        return std::nullopt;
    }
    std::optional<TextMetrics> readMetrics(const AXElement &, double) override
    {
        QMutexLocker lock(&mutex);
        if (metricsReads.isEmpty())
            return std::nullopt;
        // Entries are consumed until one is left: A, B gives A, then B from then on. An entry may
        // itself be nullopt, which scripts a failed read.
        return metricsReads.size() > 1 ? metricsReads.takeFirst() : metricsReads.first();
    }
    std::optional<QUrl> webPageURL(const AXElement &, double) override { return pageURL; }
    // True for the first call only, whatever the pid; later calls still count.
    bool enableManualAccessibility(qint32, AppEngine, double) override { return ++wakeCount == 1; }
    std::optional<MovableWindow> movableWindows(qint32, double) override { return std::nullopt; }
};

inline FocusedField textField(int id, qint64 count = 5, const char *role = "AXTextArea")
{
    FocusedField f;
    f.element = fakeElement(id);
    f.role = QString::fromLatin1(role);
    // The default count gives {5, 5, 0}.
    f.metrics = TextMetrics{count, count, 0};
    return f;
}

class FakeWorkspace final : public InsertionWorkspace {
public:
    std::optional<TargetApplication> front;
    std::optional<TargetApplication> frontmostApplication() override { return front; }
    // Never changes front: it succeeds only if the pid is already frontmost, and fails when front
    // is empty.
    QCoro::Task<bool> activate(qint32 pid, Duration) override { co_return front && front->processIdentifier == pid; }
};

class FakePermissions final : public InputPermissionProviding {
public:
    bool ax = true;
    bool post = true;
    bool accessibilityTrusted() override { return ax; }
    bool postEventTrusted() override { return post; }
    // Leaves post as it is, so a test that wants access granted after the request must set it
    // itself.
    void requestPostEventAccess() override {}
};

// Posts nothing; a paste makes the fake clipboard item read, as a target would.
class FakeKeys final : public KeystrokePosting {
public:
    std::optional<PasteKeyResolution> key = PasteKeyResolution{55, QStringLiteral("group:0"), false};
    std::function<void()> onPaste;
    bool pasteWorks = true;
    bool returnWorks = true;
    int pastes = 0, returns = 0; // returns: the Returns posted
    QList<PasteChord> chords;
    std::function<void()> whileModifiersHeld; // runs during the wait for the modifiers' release
    QCoro::Task<ModifierWait> waitForModifierRelease() override
    {
        if (whileModifiersHeld)
            whileModifiersHeld();
        co_return ModifierWait{};
    }
    QCoro::Task<bool> postPaste(quint16, PasteChord chord) override
    {
        ++pastes;
        // Recorded before the outcome is decided, so a failed paste still shows up in pastes and
        // chords, while onPaste runs only for one that works.
        chords << chord;
        if (pasteWorks && onPaste)
            onPaste();
        co_return pasteWorks;
    }
    QCoro::Task<bool> postReturn() override
    {
        // Unlike a paste, a failed Return is not counted.
        if (!returnWorks)
            co_return false;
        ++returns;
        co_return true;
    }
    std::optional<PasteKeyResolution> resolvePasteKey() override { return key; }
};

} // namespace qh::test
