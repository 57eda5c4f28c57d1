#pragma once

// Reads of the test editor over AT-SPI, for the tests that deliver text into it: its focused field
// as the controller captures a target, and the field's whole text.

#include "insertion/accessibility/AXProviding.h"
#include "insertion/context/ContextPrivacyGate.h"
#include "insertion/context/InsertionContext.h"

#include <QString>

#include <optional>

namespace qh::test {

// The focused field of `pid`, the application in front, as a dictation target of `kind`; none
// while no field has the focus or no application is in front.
inline std::optional<DictationTarget> focusedEditorTarget(AXProviding &ax, const std::optional<TargetApplication> &front,
                                                          qint32 pid, DestinationKind kind, double timeout)
{
    const FocusRead read = ax.readFocus(pid, timeout);
    if (!read.isFocused() || !front)
        return std::nullopt;
    DictationTarget target;
    target.application = *front;
    target.field = *read.field();
    target.destination = Destination::classify(target.application.applicationId, false, read, std::nullopt);
    target.destination.kind = kind;
    target.contextGate = ContextPrivacyGate::evaluate(WritingContextPolicy{}, target.application.applicationId,
                                                      std::nullopt, read.field(), false);
    return target;
}

// The whole text of the focused field of `pid`; "<unreadable>" when AT-SPI gives none.
inline QString focusedEditorText(AXProviding &ax, qint32 pid, double timeout)
{
    const FocusRead read = ax.readFocus(pid, timeout);
    if (!read.field() || !read.field()->metrics)
        return QStringLiteral("<unreadable>");
    const qint64 count = read.field()->metrics->characterCount;
    if (count == 0)
        return QString();
    return ax.string(*read.field(), TextRange{0, count}, timeout).value_or(QStringLiteral("<unreadable>"));
}

} // namespace qh::test
