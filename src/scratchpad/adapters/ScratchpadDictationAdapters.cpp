/*
 * Translates between the dictation controller, the hotkey manager and the scratchpad feature, so
 * each side works with its own port and ticket types. Shortcut calls pass through the first two
 * adapters to the controller and the manager; a transcript comes back through the receiver, which
 * fits it to the note before delivering it. The wrapped objects are held by QPointer and not
 * owned: once one is gone, calls answer idle, empty or do nothing.
 */
#include "scratchpad/adapters/ScratchpadDictationAdapters.h"

#include "dictation/controller/LocalTranscriptionController.h"
#include "input/HotkeyManager.h"
#include "insertion/context/ContinuityRules.h"
#include "scratchpad/notes/ScratchpadFeature.h"

namespace qh {

DictationForScratchpad::DictationForScratchpad(LocalTranscriptionController *controller)
    : m_controller(controller)
{
}

ScratchpadDictationPort::Phase DictationForScratchpad::phase() const
{
    if (!m_controller)
        return Phase::Idle;
    // Without a default label, compilers that warn about unhandled enumerators point here when a
    // DictationPhase is added; until it is mapped, the return below reports it as Idle.
    switch (m_controller->phase()) {
    case DictationPhase::Idle: return Phase::Idle;
    case DictationPhase::Recording: return Phase::Recording;
    case DictationPhase::Transcribing: return Phase::Transcribing;
    case DictationPhase::Enhancing: return Phase::Enhancing;
    }
    return Phase::Idle;
}

bool DictationForScratchpad::insertionWorkInProgress() const
{
    return m_controller && m_controller->insertionWorkInProgress();
}

std::optional<ScratchpadDictationTicket> DictationForScratchpad::scratchpadRoute() const
{
    if (!m_controller)
        return std::nullopt;
    const auto route = m_controller->deliveryRoute();
    // The ticket is dereferenced below, so a scratchpad route that carries none counts as no
    // route.
    if (route.kind != dictation::DeliveryRoute::Kind::Scratchpad || !route.ticket)
        return std::nullopt;
    // Both ticket types are filled by position and spell their fields differently (sessionID,
    // sessionId): the order session, note, continuation must stay the same in every conversion
    // here.
    return ScratchpadDictationTicket{route.ticket->sessionId, route.ticket->noteId, route.ticket->continuesSentence};
}

QCoro::Task<void> DictationForScratchpad::startRecording(ScratchpadDictationTicket ticket)
{
    if (!m_controller)
        co_return;
    auto start = m_controller->startRecording(dictation::ScratchpadTicket{ticket.sessionID, ticket.noteID, ticket.continuesSentence});
    // The controller may be destroyed while this waits, so m_controller is not read again after
    // the await.
    co_await std::move(start);
}

QCoro::Task<void> DictationForScratchpad::stopRecording()
{
    if (!m_controller)
        co_return;
    auto stop = m_controller->stopRecording();
    co_await std::move(stop);
}

void DictationForScratchpad::showRecordingError(const QString &message)
{
    if (m_controller)
        m_controller->showFeedback(InsertionFeedback::recordingError(message), message);
}

HotkeysForScratchpad::HotkeysForScratchpad(HotkeyManager *manager)
    : m_manager(manager)
{
    // Signal to signal, so listeners need only the port; Qt drops the connection when either
    // object dies.
    if (manager)
        connect(manager, &HotkeyManager::selectedHotkeyChanged, this, &ScratchpadHotkeysPort::selectedHotkeyChanged);
}

HotkeyOption HotkeysForScratchpad::selectedHotkey() const
{
    return m_manager ? m_manager->selectedHotkey() : HotkeyOption::None;
}

void HotkeysForScratchpad::setCapturingShortcut(bool capturing)
{
    if (m_manager)
        m_manager->setCapturingShortcut(capturing);
}

std::optional<HotkeySource> HotkeysForScratchpad::arbiterOwner() const
{
    return m_manager ? m_manager->sourceArbiter().owner : std::nullopt;
}

void HotkeysForScratchpad::setArbiterOwner(std::optional<HotkeySource> owner)
{
    // nullopt clears the owner; without a manager the value is dropped and arbiterOwner() keeps
    // answering nullopt.
    if (m_manager)
        m_manager->sourceArbiter().owner = owner;
}

ScratchpadReceiverOverFeature::ScratchpadReceiverOverFeature(ScratchpadFeature *feature)
    : m_feature(feature)
{
}

std::optional<dictation::ScratchpadTicket> ScratchpadReceiverOverFeature::ticketForFocusedNote() const
{
    if (!m_feature)
        return std::nullopt;
    const auto ticket = m_feature->dictationTicket();
    if (!ticket)
        return std::nullopt;
    return dictation::ScratchpadTicket{ticket->sessionID, ticket->noteID, ticket->continuesSentence};
}

ScratchpadReceiverOverFeature::Delivery ScratchpadReceiverOverFeature::insertDictation(const QString &text,
                                                                                      const dictation::ScratchpadTicket &ticket,
                                                                                      const ContinuityHints &hints)
{
    const ScratchpadDictationTicket own{ticket.sessionId, ticket.noteId, ticket.continuesSentence};
    // Without the feature (shutdown) the seam is empty, as for a closed note.
    const ScratchpadFeature::Context context = m_feature ? m_feature->dictationContext(own) : ScratchpadFeature::Context{};
    // Taken before delivery, because the insertion itself changes the text around the caret.
    const Seam seam{context.before, context.after, context.startsNote};
    const ContinuityRules::Outcome joined =
        ContinuityRules::apply(text, DestinationKind::Document, FieldTraits{FieldTraits::MultiLine}, seam, hints);
    Delivery delivery;
    delivery.rules = joined.codes;
    // The fitted text is delivered, not the raw transcript. With the feature gone, && skips the
    // call: inserted is false, while rules still lists the codes applied against the empty seam.
    delivery.inserted = m_feature && m_feature->deliverDictation(joined.text, own);
    return delivery;
}

} // namespace qh
