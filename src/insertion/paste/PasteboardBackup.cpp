/*
 * Copies the clipboard's items into memory, type by type and within two size limits, and later
 * writes such a copy back. Both ways of capturing share one reader that adds to a running walk; a
 * walk that hits a limit yields a skip reason and none of its items. The sliced way gives up the
 * thread between reads, so it has to compare change counts to notice a clipboard that changed
 * meanwhile. A result carries the change count its walk began with, so a caller can tell whether
 * the clipboard has moved on since.
 */
#include "insertion/paste/PasteboardBackup.h"

namespace qh::PasteboardBackup {

namespace {
// X11 selection targets that describe the selection rather than hold its contents.
bool isNeverCopied(const QString &type)
{
    return type == QLatin1String("TARGETS") || type == QLatin1String("MULTIPLE")
        || type == QLatin1String("TIMESTAMP") || type == QLatin1String("SAVE_TARGETS")
        || type == QLatin1String("DELETE");
}

struct Walk {
    qint64 changeCount;
    QList<QList<PasteboardRepresentation>> items;
    qint64 total = 0;
    std::optional<SkipReason> skip;
};

// Reads one type; returns false when a limit was exceeded.
bool readType(const Pasteboard &pb, int item, const QString &type, qint64 perRep, qint64 totalLimit, Walk &walk,
              QList<PasteboardRepresentation> &kept)
{
    if (isNeverCopied(type))
        return true;
    const auto data = pb.data(item, type);
    // A type that is listed but yields no data is left out without failing the walk; the item's
    // other types are still kept.
    if (!data)
        return true;
    // Counted before the check, so the type that crosses the total is itself refused. A size equal
    // to a limit still passes: with the defaults, two types of 33,554,432 bytes reach exactly
    // 67,108,864 and are kept, and one more byte ends the walk.
    walk.total += data->size();
    if (data->size() > perRep || walk.total > totalLimit) {
        walk.skip = SkipReason::TooLarge;
        return false;
    }
    kept.append({type, *data});
    return true;
}
} // namespace

QString skipReasonCode(SkipReason reason)
{
    switch (reason) {
    case SkipReason::AccessNotAllowed: return QStringLiteral("access_not_allowed");
    case SkipReason::RemoteItem: return QStringLiteral("remote_item");
    case SkipReason::TooLarge: return QStringLiteral("too_large");
    }
    return QString();
}

qint64 Capture::changeCount() const
{
    if (const auto *s = snapshot())
        return s->changeCount;
    return std::get<Skipped>(value).changeCount;
}

QString Capture::summary() const
{
    if (const auto *s = snapshot())
        return QStringLiteral("captured items=%1 bytes=%2").arg(s->items.size()).arg(s->byteCount);
    return QStringLiteral("skipped reason=") + skipReasonCode(std::get<Skipped>(value).reason);
}

Capture capture(const Pasteboard &pb, int accessBehavior, qint64 perRep, qint64 totalLimit)
{
    const qint64 count = pb.changeCount();
    if (accessBehavior != 0 && accessBehavior != 2)
        return {Skipped{SkipReason::AccessNotAllowed, count}};
    Walk walk{count, {}, 0, std::nullopt};
    for (int item = 0; item < pb.itemCount(); ++item) {
        QList<PasteboardRepresentation> kept;
        for (const QString &type : pb.types(item))
            if (!readType(pb, item, type, perRep, totalLimit, walk, kept))
                return {Skipped{*walk.skip, count}};
        // An item with no readable type is dropped, so a restore has no empty items to write.
        if (!kept.isEmpty())
            walk.items.append(kept);
    }
    return {Snapshot{count, walk.items, walk.total}};
}

QCoro::Task<Capture> captureSliced(const Pasteboard &pb, Clock &clock, int accessBehavior, qint64 perRep,
                                   qint64 totalLimit, Duration slice)
{
    qint64 count = pb.changeCount();
    if (accessBehavior != 0 && accessBehavior != 2)
        co_return Capture{Skipped{SkipReason::AccessNotAllowed, count}};
    for (int attempt = 0; attempt < 2; ++attempt) {
        Walk walk{count, {}, 0, std::nullopt};
        Duration sliceStart = clock.now();
        bool abandoned = false;
        for (int item = 0; item < pb.itemCount() && !abandoned && !walk.skip; ++item) {
            QList<PasteboardRepresentation> kept;
            for (const QString &type : pb.types(item)) {
                // The time is checked between types, so one long read can overrun the slice. Other
                // code may change the clipboard during the sleep, so the count is compared right
                // after it, before types from two states are mixed in one walk.
                if (clock.now() - sliceStart > slice) {
                    co_await clock.sleep(std::chrono::milliseconds(1));
                    sliceStart = clock.now();
                    if (pb.changeCount() != count) {
                        abandoned = true;
                        break;
                    }
                }
                // This break leaves the type loop; the item loop then stops on walk.skip.
                if (!readType(pb, item, type, perRep, totalLimit, walk, kept))
                    break;
            }
            if (!kept.isEmpty() && !walk.skip)
                walk.items.append(kept);
        }
        if (pb.changeCount() == count || attempt == 1) {
            if (walk.skip)
                co_return Capture{Skipped{*walk.skip, count}};
            co_return Capture{Snapshot{count, walk.items, walk.total}};
        }
        count = pb.changeCount();
    }
    co_return Capture{Snapshot{count, {}, 0}};
}

bool restore(const QList<QList<PasteboardRepresentation>> &items, Pasteboard &pb)
{
    // Cleared first, so an empty backup leaves an empty clipboard and counts as success.
    pb.clear();
    if (items.isEmpty())
        return true;
    return pb.writeItems(items);
}

} // namespace qh::PasteboardBackup
