#pragma once

#include "insertion/accessibility/AXAttributes.h"

#include <QUrl>

namespace qh {

enum class AppEngine;

// The accessibility operations the insertion code needs of another application. Calls block for
// at most their time-out (seconds); an implementation serialises its own calls and may be used
// from any thread. Failures are values, never exceptions.
class AXProviding {
public:
    virtual ~AXProviding() = default;

    // Full focus read: role, subrole, identifiers, placeholder, description, metrics, frame.
    virtual FocusRead readFocus(qint32 pid, double timeout) = 0;
    // Light focus read: role, subrole, identifiers and character count only.
    virtual FocusRead focusedField(qint32 pid, double timeout) = 0;
    // Presses the application's Paste menu item through its action.
    virtual MenuPasteResult pressMenuPaste(qint32 pid, double timeout) = 0;
    // Text of the before, selection and after ranges (UTF-16 units).
    virtual CaretTexts string(const FocusedField &field, TextRange before, std::optional<TextRange> selection,
                              TextRange after, double timeout) = 0;
    // One range (1 to 4000 units) of a text field.
    virtual std::optional<QString> string(const FocusedField &field, TextRange range, double timeout) = 0;
    // The field's character count and selection now, in UTF-16 units (delivery verification).
    virtual std::optional<TextMetrics> readMetrics(const AXElement &element, double timeout) = 0;
    // Address of the web page containing the element.
    virtual std::optional<QUrl> webPageURL(const AXElement &element, double timeout) = 0;
    // Wakes the accessibility tree of a Chromium or Electron application once per process.
    virtual bool enableManualAccessibility(qint32 pid, AppEngine engine, double timeout) = 0;
    // The application's focused (else main) window when it can be moved and resized.
    virtual std::optional<MovableWindow> movableWindows(qint32 pid, double timeout) = 0;

    // Generic reads for bounded walks of another application's tree (the meeting features).
    // The application element of a process; reading its "AXWindows" fails when the process has
    // no accessible application.
    virtual AXElement applicationElement(qint32 pid) { Q_UNUSED(pid) return {}; }
    virtual AXAttributeResult copyAttributeValue(const AXElement &element, const QString &attribute, double timeout)
    {
        Q_UNUSED(element) Q_UNUSED(attribute) Q_UNUSED(timeout)
        return AXAttributeResult::failure(AXErrorCode::NotImplemented);
    }
    // Several attributes of one element, results in request order.
    virtual QList<AXAttributeResult> copyAttributeValues(const AXElement &element, const QStringList &attributes, double timeout)
    {
        QList<AXAttributeResult> out;
        for (const QString &attribute : attributes)
            out << copyAttributeValue(element, attribute, timeout);
        return out;
    }
};

} // namespace qh
