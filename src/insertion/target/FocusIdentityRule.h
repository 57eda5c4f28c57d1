#pragma once

// Whether a focused field is still the one a dictation was aimed at, by what two snapshots of it
// carry: the one rule for the paste and for the correction watch that follows it, over either
// side's field type (each compares its elements its own way).
namespace qh::FocusIdentity {

template <class MatchT, class Field>
MatchT compareFields(bool sameElement, const Field &captured, const Field &current)
{
    if (sameElement)
        return MatchT::SameElement;
    // An identifier a page gives many fields is told apart by the DOM identifier that comes with it.
    if (captured.identifier) {
        if (current.identifier != captured.identifier)
            return MatchT::Changed;
        return current.domIdentifier == captured.domIdentifier ? MatchT::SameIdentifiers : MatchT::Changed;
    }
    if (!captured.domIdentifier)
        return MatchT::Unverifiable;
    if (current.identifier)
        return MatchT::Changed;
    return current.domIdentifier == captured.domIdentifier ? MatchT::SameIdentifiers : MatchT::Changed;
}

} // namespace qh::FocusIdentity
