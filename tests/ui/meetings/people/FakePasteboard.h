#pragma once

#include "insertion/paste/Pasteboard.h"

namespace qh::test {

// A clipboard of one plain-text item whose change count grows with every write.
class FakePasteboard final : public Pasteboard {
public:
    std::optional<QString> text;
    qint64 count = 0;

    qint64 changeCount() const override { return count; }
    int itemCount() const override { return text ? 1 : 0; }
    QStringList types(int) const override { return text ? QStringList{QStringLiteral("text/plain")} : QStringList{}; }
    std::optional<QByteArray> data(int item, const QString &type) const override
    {
        if (!text || item != 0 || type != QLatin1String("text/plain"))
            return std::nullopt;
        return text->toUtf8();
    }
    void clear() override
    {
        text.reset();
        ++count;
    }
    bool writeItems(const QList<QList<PasteboardRepresentation>> &) override { return false; }
    bool writePromise(std::shared_ptr<TranscriptPromise>, const QList<PasteboardRepresentation> &) override { return false; }
    bool writeText(const QString &t, const std::optional<QString> & = std::nullopt) override
    {
        text = t;
        ++count;
        return true;
    }
};

} // namespace qh::test
