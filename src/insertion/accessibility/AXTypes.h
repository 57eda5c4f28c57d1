#pragma once

#include <QRect>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <variant>

namespace qh {

// Accessibility error codes. The accessibility back end maps its failures onto these codes so
// that every reader of the focused field speaks one vocabulary; logs name them by axErrorName().
using AXError = int;
namespace AXErrorCode {
inline constexpr AXError Success = 0;
inline constexpr AXError Failure = -25200;
inline constexpr AXError IllegalArgument = -25201;
inline constexpr AXError InvalidUIElement = -25202;
inline constexpr AXError CannotComplete = -25204; // the application did not answer in time
inline constexpr AXError AttributeUnsupported = -25205;
inline constexpr AXError ActionUnsupported = -25206;
inline constexpr AXError NotImplemented = -25208;
inline constexpr AXError APIDisabled = -25211;
inline constexpr AXError NoValue = -25212;
inline constexpr AXError ParameterizedAttributeUnsupported = -25213;
} // namespace AXErrorCode

QString axErrorName(AXError error);

// Roles and subroles are named in one platform-neutral vocabulary ("AXTextField", "AXTextArea",
// "AXSecureTextField" …); the accessibility back end translates its own roles into it.
namespace AXRole {
inline const QString TextField = QStringLiteral("AXTextField");
inline const QString TextArea = QStringLiteral("AXTextArea");
inline const QString ComboBox = QStringLiteral("AXComboBox");
inline const QString SearchField = QStringLiteral("AXSearchField");
inline const QString SecureTextField = QStringLiteral("AXSecureTextField");
inline const QString WebArea = QStringLiteral("AXWebArea");
} // namespace AXRole

bool isTextRole(const std::optional<QString> &role);
bool isSingleLineTextRole(const std::optional<QString> &role);

// The back end's element handle. Platform code subclasses it; the insertion logic only compares.
class AXElementHandle {
public:
    virtual ~AXElementHandle() = default;
    virtual bool equals(const AXElementHandle &other) const = 0;
    virtual std::size_t hash() const = 0;
};

// One accessible element. Copies share the handle.
class AXElement {
public:
    AXElement() = default;
    explicit AXElement(std::shared_ptr<const AXElementHandle> handle) : m_handle(std::move(handle)) {}
    const AXElementHandle *handle() const { return m_handle.get(); }
    bool isNull() const { return !m_handle; }
    bool operator==(const AXElement &other) const;
    std::size_t hash() const { return m_handle ? m_handle->hash() : 0; }

private:
    std::shared_ptr<const AXElementHandle> m_handle;
};

// A range of text in UTF-16 code units.
struct TextRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const TextRange &) const = default;
};

struct TextMetrics {
    qint64 characterCount = 0;    // UTF-16 units
    qint64 selectionLocation = 0; // UTF-16 units
    qint64 selectionLength = 0;   // UTF-16 units
    bool operator==(const TextMetrics &) const = default;
};

// A snapshot of the focused element of an application.
struct FocusedField {
    AXElement element;
    std::optional<QString> role;
    std::optional<QString> subrole;
    std::optional<QString> identifier;
    std::optional<QString> domIdentifier;
    std::optional<QString> placeholder;
    std::optional<QString> fieldDescription;
    // The toolkit's class of the field, where it names one (Chromium's views: "OmniboxViewViews").
    std::optional<QString> toolkitClass;
    // The field sits in a tool bar of the application's own window, not in a web page's.
    bool inToolbar = false;
    std::optional<TextMetrics> metrics;
    std::optional<QRect> frame;
    std::optional<qint64> characterCount;

    bool operator==(const FocusedField &) const = default;
    QString logDescription() const;
};

// The outcome of reading the focus: a field, or the accessibility error.
class FocusRead {
public:
    static FocusRead focused(FocusedField field) { return FocusRead(std::move(field)); }
    static FocusRead unavailable(AXError error) { return FocusRead(error); }
    bool isFocused() const { return std::holds_alternative<FocusedField>(m_v); }
    const FocusedField *field() const { return std::get_if<FocusedField>(&m_v); }
    AXError error() const { return isFocused() ? AXErrorCode::Success : std::get<AXError>(m_v); }
    bool operator==(const FocusRead &) const = default;

private:
    explicit FocusRead(FocusedField f) : m_v(std::move(f)) {}
    explicit FocusRead(AXError e) : m_v(e) {}
    std::variant<FocusedField, AXError> m_v;
};

struct MenuPasteResult {
    enum class Kind { Failed, Pressed, Uncertain, NotFound };
    Kind kind = Kind::NotFound;
    AXError error = AXErrorCode::Success; // for Failed
    bool operator==(const MenuPasteResult &) const = default;
};

// The three pieces of text around the caret.
struct CaretTexts {
    std::optional<QString> before;
    std::optional<QString> selection;
    std::optional<QString> after;
    bool operator==(const CaretTexts &) const = default;
};

struct MovableWindow {
    AXElement element;
    QRect frame;
};

} // namespace qh
