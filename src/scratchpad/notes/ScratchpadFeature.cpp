#include "scratchpad/notes/ScratchpadFeature.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/StoredJson.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "scratchpad/notes/ScratchpadPorts.h"

#include <QCoreApplication>
#include <QPointer>

namespace qh {

// ---- open behaviour -----------------------------------------------------------------------------

QString scratchpadOpenBehaviorRawValue(ScratchpadOpenBehavior behavior)
{
    switch (behavior) {
    case ScratchpadOpenBehavior::ResumeLastNote: return QStringLiteral("resumeLastNote");
    case ScratchpadOpenBehavior::OpenInNewTab: return QStringLiteral("openInNewTab");
    case ScratchpadOpenBehavior::OpenLastActivePinnedNote: return QStringLiteral("openLastActivePinnedNote");
    }
    return QStringLiteral("resumeLastNote");
}

QString scratchpadOpenBehaviorTitle(ScratchpadOpenBehavior behavior)
{
    switch (behavior) {
    case ScratchpadOpenBehavior::ResumeLastNote: return QCoreApplication::translate("Scratchpad", "Resume last note");
    case ScratchpadOpenBehavior::OpenInNewTab: return QCoreApplication::translate("Scratchpad", "Open in new tab");
    case ScratchpadOpenBehavior::OpenLastActivePinnedNote: return QCoreApplication::translate("Scratchpad", "Open last active pinned note");
    }
    return {};
}

QString scratchpadOpenBehaviorDetail(ScratchpadOpenBehavior behavior)
{
    switch (behavior) {
    case ScratchpadOpenBehavior::ResumeLastNote: return QCoreApplication::translate("Scratchpad", "Pick up where you left off.");
    case ScratchpadOpenBehavior::OpenInNewTab: return QCoreApplication::translate("Scratchpad", "Start with an empty note every time.");
    case ScratchpadOpenBehavior::OpenLastActivePinnedNote:
        return QCoreApplication::translate("Scratchpad", "Open the pinned note you used last with the shortcut.");
    }
    return {};
}

// ---- preferences --------------------------------------------------------------------------------

namespace {

// Both keys readable, the frame four whole numbers with a size; anything else reads as none.
std::optional<ScratchpadResumePoint> readResumePoint(const AppDefaults &defaults)
{
    const QString domain = defaults.domain();
    const std::optional<QString> note = defaults.storedString(ScratchpadPreferences::lastNoteKey, domain);
    const std::optional<QString> frame = defaults.storedString(ScratchpadPreferences::lastWindowFrameKey, domain);
    if (!note || !frame)
        return std::nullopt;
    const std::optional<QUuid> id = json::toUuid(json::fromString(*note));
    const QStringList parts = frame->split(QLatin1Char(','));
    if (!id || parts.size() != 4)
        return std::nullopt;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return ScratchpadResumePoint{*id, QRectF(numbers[0], numbers[1], numbers[2], numbers[3])};
}

} // namespace

ScratchpadPreferences::ScratchpadPreferences(AppDefaults &defaults, ScratchpadHotkeyRegistering &registration,
                                             ScratchpadShortcutComponent &component, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_binding(std::make_unique<ScratchpadShortcutBinding>(defaults, registration, component))
{
    const QString domain = defaults.domain();
    const QString behavior = defaults.storedString(openBehaviorKey, domain).value_or(QString());
    if (behavior == QLatin1String("openInNewTab"))
        m_openBehavior = ScratchpadOpenBehavior::OpenInNewTab;
    else if (behavior == QLatin1String("openLastActivePinnedNote"))
        m_openBehavior = ScratchpadOpenBehavior::OpenLastActivePinnedNote;
    m_sidebarOpen = defaults.storedBool(sidebarOpenKey, domain).value_or(false);
    m_showsWidgetButton = defaults.storedBool(inWidgetKey, domain).value_or(false);
    std::optional<QUuid> pinned;
    if (const auto text = defaults.storedString(lastActivePinnedNoteKey, domain)) {
        if (const auto id = json::toUuid(json::fromString(*text)))
            pinned = *id;
    }
    // Written back at once: a malformed value goes, a lower-case one becomes upper case.
    if (defaults.contains(lastActivePinnedNoteKey))
        setLastActivePinnedNote(pinned);
    else
        m_lastActivePinnedNote = pinned;
    m_resumePoint = readResumePoint(defaults);
}

ScratchpadPreferences::~ScratchpadPreferences() = default;

void ScratchpadPreferences::setOpenBehavior(ScratchpadOpenBehavior behavior)
{
    m_openBehavior = behavior;
    m_defaults.setValue(openBehaviorKey, scratchpadOpenBehaviorRawValue(behavior));
    Q_EMIT changed();
}

void ScratchpadPreferences::setSidebarOpen(bool open)
{
    m_sidebarOpen = open;
    m_defaults.setValue(sidebarOpenKey, open);
    Q_EMIT changed();
}

void ScratchpadPreferences::setShowsWidgetButton(bool shows)
{
    m_showsWidgetButton = shows;
    m_defaults.setValue(inWidgetKey, shows);
    Q_EMIT changed();
}

void ScratchpadPreferences::setResumePoint(const std::optional<ScratchpadResumePoint> &point)
{
    if (point == m_resumePoint)
        return;
    m_resumePoint = point;
    if (!point) {
        m_defaults.remove(lastNoteKey);
        m_defaults.remove(lastWindowFrameKey);
        return;
    }
    const QRect frame = point->frame.toRect();
    m_defaults.setValue(lastNoteKey, json::uuidText(point->noteID));
    m_defaults.setValue(lastWindowFrameKey,
                        QStringLiteral("%1,%2,%3,%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

void ScratchpadPreferences::setLastActivePinnedNote(const std::optional<QUuid> &note)
{
    m_lastActivePinnedNote = note;
    if (note)
        m_defaults.setValue(lastActivePinnedNoteKey, json::uuidText(*note));
    else
        m_defaults.remove(lastActivePinnedNoteKey);
    Q_EMIT changed();
}

// ---- the feature --------------------------------------------------------------------------------

ScratchpadFeature::ScratchpadFeature(Setup setup, QObject *parent)
    : QObject(parent)
    , m_clock(setup.clock)
    , m_windows(std::move(setup.windows))
{
    m_store = std::make_unique<ScratchpadNoteStore>(setup.root, [] { return QDateTime::currentDateTimeUtc(); });
    m_library = std::make_unique<ScratchpadLibrary>(*m_store, [clock = m_clock] { return scratchpadTime(clock->wallNow()); });
    m_preferences = std::make_unique<ScratchpadPreferences>(*setup.defaults, *setup.registration, *setup.component);
}

ScratchpadFeature::~ScratchpadFeature()
{
    // Windows hold sessions that save into the library: they go first.
    m_windows.reset();
    // Queued file work finishes before the store goes.
    m_library.reset();
    m_store.reset();
}

QCoro::Task<void> ScratchpadFeature::warmUp()
{
    QPointer<ScratchpadFeature> self(this);
    auto load = m_library->loadIfNeeded();
    co_await std::move(load);
    if (!self || (m_library->notes().isEmpty() && !m_preferences->showsWidgetButton()))
        co_return;
    auto wait = m_clock->sleep(std::chrono::seconds(3));
    co_await std::move(wait);
    // A window kept ready makes the first opening instant (also after a cancelled wait).
    if (self && !m_windows->hasSpare())
        m_windows->makeSpare();
}

void ScratchpadFeature::openPreferredNote()
{
    if (m_preferences->openBehavior() == ScratchpadOpenBehavior::OpenLastActivePinnedNote) {
        if (const auto id = pinnedNoteToOpen()) {
            m_windows->open(*id);
            return;
        }
    }
    m_windows->showWindows();
}

std::optional<QUuid> ScratchpadFeature::pinnedNoteToOpen() const
{
    if (const auto last = m_preferences->lastActivePinnedNote()) {
        if (const auto note = m_library->note(*last); note && note->pinned)
            return note->id;
    }
    const QList<ScratchpadNote> pinned = m_library->pinnedNotes();
    if (pinned.isEmpty())
        return std::nullopt;
    const ScratchpadNote *latest = &pinned.first();
    for (const ScratchpadNote &note : pinned) {
        if (note.modifiedAt > latest->modifiedAt)
            latest = &note;
    }
    return latest->id;
}

void ScratchpadFeature::closeEverywhere(const QUuid &noteID)
{
    for (ScratchpadWindowPort *window : m_windows->controllers()) {
        for (ScratchpadSessionPort *session : window->sessions()) {
            if (session->noteID() != noteID)
                continue;
            session->discard();
            window->removeSession(session->id());
        }
    }
}

void ScratchpadFeature::deleteNote(const QUuid &noteID, std::function<void()> then)
{
    QPointer<ScratchpadFeature> self(this);
    m_library->remove(noteID, [self, noteID, then](bool removed) {
        if (!removed)
            return;
        if (self)
            self->closeEverywhere(noteID);
        if (then)
            then();
    });
}

void ScratchpadFeature::deleteAllNotes()
{
    m_windows->cancelDeferredOpening();
    QList<QUuid> open;
    for (ScratchpadWindowPort *window : m_windows->controllers()) {
        for (ScratchpadSessionPort *session : window->sessions())
            open.append(session->noteID());
    }
    for (const QUuid &id : std::as_const(open))
        closeEverywhere(id);
    m_library->removeAll(open);
}

bool ScratchpadFeature::hasUnsavedWork() const
{
    for (ScratchpadWindowPort *window : m_windows->controllers()) {
        for (ScratchpadSessionPort *session : window->sessions()) {
            if (session->isDirty())
                return true;
        }
    }
    return m_library->hasMetadataWrites() || !m_library->failedMetadata().isEmpty();
}

QCoro::Task<void> ScratchpadFeature::flushForQuit()
{
    m_windows->flushAll();
    for (const QUuid &id : m_library->failedMetadata())
        m_library->retryFailedMetadata(id);
    auto writes = m_library->waitForWrites();
    co_await std::move(writes);
}

void ScratchpadFeature::revealUnsavedWork()
{
    const QSet<QUuid> failed = m_library->failedMetadata();
    std::optional<QUuid> found;
    for (ScratchpadWindowPort *window : m_windows->controllers()) {
        for (ScratchpadSessionPort *session : window->sessions()) {
            if (session->isDirty() || session->contentSaveFailed() || failed.contains(session->noteID())) {
                found = session->noteID();
                break;
            }
        }
        if (found)
            break;
    }
    if (!found && !failed.isEmpty())
        found = *failed.cbegin();
    if (found)
        m_windows->open(*found);
}

std::optional<ScratchpadDictationTicket> ScratchpadFeature::dictationTicket()
{
    for (ScratchpadWindowPort *window : m_windows->controllers()) {
        if (!window->isVisible() || !window->isKeyWindow())
            continue;
        if (window->role() != ScratchpadWindowPort::Role::MessagePreview && !window->inputFocusClaimed())
            continue;
        ScratchpadSessionPort *session = window->activeSession();
        if (!session)
            return std::nullopt;
        return dictationTicket(session);
    }
    return std::nullopt;
}

std::optional<ScratchpadDictationTicket> ScratchpadFeature::dictationTicket(ScratchpadSessionPort *session)
{
    if (!session)
        return std::nullopt;
    ScratchpadSessionPort *open = m_windows->session(session->id());
    if (open != session || session->isDiscarded())
        return std::nullopt;
    m_windows->cancelDeferredOpening();
    const auto [before, after] = session->editor()->surroundingText(contextLength, contextLength);
    Q_UNUSED(after);
    return ScratchpadDictationTicket{session->id(), session->noteID(), continuesSentence(before)};
}

ScratchpadFeature::Context ScratchpadFeature::dictationContext(const ScratchpadDictationTicket &ticket) const
{
    ScratchpadSessionPort *session = m_windows->session(ticket.sessionID);
    if (!session || session->noteID() != ticket.noteID)
        return {};
    const auto [before, after] = session->editor()->surroundingText(contextLength, contextLength);
    return Context{before, after, before.size() >= session->editor()->selectionStart()};
}

bool ScratchpadFeature::deliverDictation(const QString &text, const ScratchpadDictationTicket &ticket)
{
    ScratchpadSessionPort *session = m_windows->session(ticket.sessionID);
    if (!session || session->noteID() != ticket.noteID || session->isReadOnly())
        return false;
    return session->editor()->insertDictatedText(text);
}

} // namespace qh

#include "moc_ScratchpadFeature.cpp"
