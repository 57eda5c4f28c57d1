#pragma once

#include "insertion/accessibility/AXTypes.h"

#include <QList>
#include <QStringList>
#include <QUrl>

namespace qh {

// One attribute of an accessible element, read by name ("AXRole", "AXChildren", "AXTitle" …)
// in the platform-neutral vocabulary of AXTypes.h.
struct AXAttributeValue {
    enum class Kind { String, Element, Elements, Strings, Integer, Boolean, Range, Point, Size, Url, Other };
    Kind kind = Kind::Other;
    QString string;
    AXElement element;
    QList<AXElement> elements;
    QStringList strings;
    qint64 integer = 0;
    bool boolean = false;
    QUrl url;

    static AXAttributeValue ofString(QString s) { AXAttributeValue v; v.kind = Kind::String; v.string = std::move(s); return v; }
    static AXAttributeValue ofElement(AXElement e) { AXAttributeValue v; v.kind = Kind::Element; v.element = std::move(e); return v; }
    static AXAttributeValue ofElements(QList<AXElement> e) { AXAttributeValue v; v.kind = Kind::Elements; v.elements = std::move(e); return v; }
    static AXAttributeValue ofInteger(qint64 i) { AXAttributeValue v; v.kind = Kind::Integer; v.integer = i; return v; }
    static AXAttributeValue ofBoolean(bool b) { AXAttributeValue v; v.kind = Kind::Boolean; v.boolean = b; return v; }
    static AXAttributeValue ofUrl(QUrl u) { AXAttributeValue v; v.kind = Kind::Url; v.url = std::move(u); return v; }
};

// A value, or the accessibility error of the read. A read that succeeds without a value is the
// error NoValue.
class AXAttributeResult {
public:
    AXAttributeResult() : m_error(AXErrorCode::NoValue) {}
    static AXAttributeResult value(AXAttributeValue v) { AXAttributeResult r; r.m_value = std::move(v); r.m_error = AXErrorCode::Success; return r; }
    static AXAttributeResult failure(AXError e) { AXAttributeResult r; r.m_error = e; return r; }

    bool hasValue() const { return m_error == AXErrorCode::Success; }
    AXError error() const { return m_error; }
    const AXAttributeValue *get() const { return hasValue() ? &m_value : nullptr; }
    // True for a true boolean or a non-zero integer; none for errors and other kinds.
    std::optional<bool> boolValue() const
    {
        if (!hasValue())
            return std::nullopt;
        if (m_value.kind == AXAttributeValue::Kind::Boolean)
            return m_value.boolean;
        if (m_value.kind == AXAttributeValue::Kind::Integer)
            return m_value.integer != 0;
        return std::nullopt;
    }
    std::optional<QString> stringValue() const
    {
        if (!hasValue() || m_value.kind != AXAttributeValue::Kind::String)
            return std::nullopt;
        return m_value.string;
    }
    const QList<AXElement> *elements() const
    {
        return hasValue() && m_value.kind == AXAttributeValue::Kind::Elements ? &m_value.elements : nullptr;
    }

private:
    AXAttributeValue m_value;
    AXError m_error;
};

} // namespace qh
