#pragma once

#include "meetings/speakers/MeetingSpeakerDirectory.h"

namespace qh {

// The active-speaker walk's reads over AT-SPI2. Roles are reported in the walk's vocabulary
// ("AXGroup", "AXStaticText", "AXWebArea" …); "AXIdentifier" is the accessible id, the DOM id
// and classes come from the "id" and "class" object attributes, a page's address from the
// document attribute "DocURL". Any thread: every call runs on the AtspiThread, the caller waiting.
class AtspiSpeakerTree final : public SpeakerAXTree {
public:
    std::optional<AXElement> application(qint32 pid, double timeout) override;
    Value windows(const AXElement &application, double timeout) override;
    quint64 hash(const AXElement &element) const override;
    std::array<Value, 5> basics(const AXElement &element, double timeout) override;
    std::array<Value, 2> texts(const AXElement &element, double timeout) override;
    Value url(const AXElement &element, double timeout) override;
    Value children(const AXElement &element, double timeout) override;
};

} // namespace qh
