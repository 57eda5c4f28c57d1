#pragma once

#include "insertion/paste/Pasteboard.h"

namespace qh::test {

// A clipboard of one item, plain text or the forms of a rich copy, whose change count grows with
// every write.
class FakePasteboard final : public Pasteboard {
public:
    std::optional<QString> text;
    // The other forms of the item, by type (HTML, RTF …), when it was written with them.
    QList<PasteboardRepresentation> forms;
    qint64 count = 0;
    // The count less a clipboard manager's takeover, when one took the clipboard over.
    std::optional<qint64> kept;
    // A clipboard that takes nothing (the desktop's went away): text writes fail.
    bool refusesText = false;

    qint64 changeCount() const override { return count; }
    qint64 keptChangeCount() const override { return kept.value_or(count); }
    int itemCount() const override { return text ? 1 : 0; }
    QStringList types(int) const override
    {
        QStringList types;
        if (text)
            types << QStringLiteral("text/plain");
        for (const PasteboardRepresentation &form : forms)
            types << form.type;
        return types;
    }
    std::optional<QByteArray> data(int item, const QString &type) const override
    {
        if (!text || item != 0)
            return std::nullopt;
        if (type == QLatin1String("text/plain"))
            return text->toUtf8();
        for (const PasteboardRepresentation &form : forms)
            if (form.type == type)
                return form.data;
        return std::nullopt;
    }
    void clear() override
    {
        text.reset();
        forms.clear();
        ++count;
    }
    bool writeItems(const QList<QList<PasteboardRepresentation>> &items) override
    {
        text.reset();
        forms.clear();
        for (const PasteboardRepresentation &form : items.value(0)) {
            if (form.type == QLatin1String("text/plain"))
                text = QString::fromUtf8(form.data);
            else
                forms.append(form);
        }
        ++count;
        return true;
    }
    bool writePromise(std::shared_ptr<TranscriptPromise>, const QList<PasteboardRepresentation> &) override { return false; }
    bool writeText(const QString &t, const std::optional<QString> & = std::nullopt) override
    {
        if (refusesText)
            return false;
        text = t;
        forms.clear();
        ++count;
        return true;
    }
};

} // namespace qh::test
