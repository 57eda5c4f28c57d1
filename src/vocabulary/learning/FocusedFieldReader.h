#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What correction learning needs to know about the field a dictation was pasted into, and the
// small reading interface it needs of the accessibility client. The writing-context layer
// provides the live reader and converts its paste receipt into a WatchedPaste.
namespace qh {

struct FieldTextMetrics {
    qint64 characterCount = 0; // UTF-16 units
    qint64 selectionLocation = 0;
    qint64 selectionLength = 0;
    bool operator==(const FieldTextMetrics &) const = default;
};

struct WatchedField {
    // Identity of the accessible element (equal values: the same element).
    QString element;
    std::optional<QString> role;
    std::optional<QString> subrole; // "AXSecureTextField" marks a password field
    std::optional<QString> identifier;
    std::optional<QString> domIdentifier;
    std::optional<FieldTextMetrics> metrics;
    std::optional<qint64> characterCount;

    bool isSecure() const { return subrole == QLatin1String("AXSecureTextField"); }
};

struct WatchedApplication {
    qint64 processIdentifier = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> program; // its executable, where known
};

// One paste as correction learning watches it.
struct WatchedPaste {
    WatchedApplication application;
    WatchedField field;
    bool isTerminal = false;
    QString pastedText;
    FieldTextMetrics baseline;
    std::optional<FieldTextMetrics> landed;
};

enum class FocusMatch { SameElement, SameIdentifiers, Unverifiable, Changed };
FocusMatch matchFocus(const WatchedField &pasted, const WatchedField &current);

class FocusedFieldReader {
public:
    virtual ~FocusedFieldReader() = default;
    // Full read of the focused field, metrics included; none when unavailable.
    virtual QCoro::Task<std::optional<WatchedField>> readFocus(qint64 pid, float timeoutSeconds) = 0;
    // Lighter read: role, subrole, identifiers and character count only.
    virtual QCoro::Task<std::optional<WatchedField>> focusedField(qint64 pid, float timeoutSeconds) = 0;
    // Text of a range in UTF-16 units; none on any error, or when the range is not 1 to 4000 long.
    virtual QCoro::Task<std::optional<QString>> string(WatchedField field, qint64 location, qint64 length,
                                                       float timeoutSeconds) = 0;
};

} // namespace qh
