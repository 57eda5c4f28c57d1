#pragma once

#include "core/Clock.h"
#include "vocabulary/learning/FocusedFieldReader.h"

#include <functional>

// A text field of another application that the test "user" edits between polls.
class FakeFocusedField : public qh::FocusedFieldReader {
public:
    QString text;
    qint64 caret = 0;
    bool available = true;
    bool textAvailable = true; // false: text reads answer nothing (an accessibility error)
    bool terminal = false;
    std::optional<QString> subrole;
    std::optional<QString> identifier;
    std::optional<QString> domIdentifier;
    QString element = QStringLiteral("field-1");
    qh::ManualClock *clock = nullptr;
    qh::Duration readCost{0}; // time each text read takes
    int focusReads = 0;
    int textReads = 0;
    std::function<void()> duringFocusRead; // runs inside every focus read

    qh::FieldTextMetrics metrics() const { return {text.size(), caret, 0}; }
    qh::WatchedField field() const
    {
        qh::WatchedField f;
        f.element = element;
        f.role = QStringLiteral("AXTextArea");
        f.subrole = subrole;
        f.identifier = identifier;
        f.domIdentifier = domIdentifier;
        f.metrics = metrics();
        f.characterCount = text.size();
        return f;
    }
    void edit(const QString &from, const QString &to)
    {
        const qsizetype at = text.indexOf(from);
        text.replace(at, from.size(), to);
        caret = at + to.size();
    }

    QCoro::Task<std::optional<qh::WatchedField>> readFocus(qint64, float) override
    {
        ++focusReads;
        if (duringFocusRead)
            duringFocusRead();
        if (!available)
            co_return std::nullopt;
        co_return field();
    }
    QCoro::Task<std::optional<qh::WatchedField>> focusedField(qint64 pid, float timeout) override
    {
        auto f = co_await readFocus(pid, timeout);
        if (f)
            f->metrics.reset();
        co_return f;
    }
    QCoro::Task<std::optional<QString>> string(qh::WatchedField, qint64 location, qint64 length, float) override
    {
        ++textReads;
        if (!textAvailable)
            co_return std::nullopt;
        if (clock && readCost.count() > 0)
            clock->advance(readCost);
        if (location < 0 || length < 1 || length > 4000)
            co_return std::nullopt;
        co_return text.mid(location, length);
    }
};
