#pragma once

#include "insertion/paste/ClipboardLease.h"
#include "insertion/paste/Pasteboard.h"

namespace qh::test {

// An in-memory clipboard: one item of fixed bytes, or one provided item whose reads go through
// its promise, as another application's paste would.
class FakePasteboard final : public Pasteboard {
public:
    qint64 count = 0;
    QList<QList<PasteboardRepresentation>> items;
    std::shared_ptr<TranscriptPromise> promise;
    QList<PasteboardRepresentation> markers;
    bool failPromiseWrites = false;
    bool failTextWrites = false; // a plain copy finds the clipboard taken and cannot write
    // The plain text of each entry written, in order: what a clipboard manager's history takes.
    QList<QByteArray> written;

    qint64 changeCount() const override { return count; }
    int itemCount() const override { return promise ? 1 : int(items.size()); }
    QStringList types(int item) const override
    {
        QStringList t;
        if (promise)
            return {QStringLiteral("text/plain")};
        for (const auto &r : items.value(item))
            t << r.type;
        return t;
    }
    std::optional<QByteArray> data(int item, const QString &type) const override
    {
        if (promise)
            return promise->provide(type);
        for (const auto &r : items.value(item))
            if (r.type == type)
                return r.data;
        return std::nullopt;
    }
    void clear() override
    {
        items.clear();
        promise.reset();
        markers.clear();
        ++count;
    }
    bool writeItems(const QList<QList<PasteboardRepresentation>> &newItems) override
    {
        promise.reset();
        items = newItems;
        ++count;
        written.append(plainText());
        return true;
    }
    bool writePromise(std::shared_ptr<TranscriptPromise> p, const QList<PasteboardRepresentation> &m) override
    {
        items.clear();
        promise.reset();
        ++count; // the clipboard was taken from its owner before the write could fail
        if (failPromiseWrites)
            return false;
        promise = std::move(p);
        markers = m;
        return true;
    }
    bool writeText(const QString &text, const std::optional<QString> &html = std::nullopt) override
    {
        if (failTextWrites)
            return false;
        promise.reset();
        items = {{{QStringLiteral("text/plain"), text.toUtf8()}}};
        if (html)
            items[0].append({QStringLiteral("text/html"), html->toUtf8()});
        ++count;
        written.append(text.toUtf8());
        return true;
    }

    // The PRIMARY selection: fixed text, or the transcript's promise.
    qint64 selectionCount = 0;
    std::optional<QString> selection;
    std::shared_ptr<TranscriptPromise> selectionPromise;
    bool hasSelection = true; // false: a clipboard without PRIMARY (data-control version 1)
    bool supportsSelection() const override { return hasSelection; }
    qint64 selectionChangeCount() const override { return selectionCount; }
    std::optional<QString> selectionText() const override
    {
        return selectionPromise ? std::optional(QString::fromUtf8(selectionPromise->provide(QStringLiteral("text/plain"))))
                                : selection;
    }
    bool writeSelectionPromise(std::shared_ptr<TranscriptPromise> p, const QList<PasteboardRepresentation> &) override
    {
        selection.reset();
        selectionPromise = std::move(p);
        ++selectionCount;
        return true;
    }
    void writeSelectionText(const std::optional<QString> &text) override
    {
        selectionPromise.reset();
        selection = text;
        ++selectionCount;
    }
    // The user selects text somewhere.
    void userSelects(const QString &text) { writeSelectionText(text); }

    // The user copies something.
    void userCopies(const QByteArray &text, const QByteArray &other = {})
    {
        promise.reset();
        items = {{{QStringLiteral("text/plain"), text}}};
        if (!other.isEmpty())
            items[0].append({QStringLiteral("application/x-other"), other});
        ++count;
    }
    QByteArray plainText() const { return data(0, QStringLiteral("text/plain")).value_or(QByteArray()); }
};

} // namespace qh::test
