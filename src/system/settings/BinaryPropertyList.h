#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace qh {

// A small reader and writer of binary property lists ("bplist00"), enough for the preferences
// backup an earlier version kept in that form (read once at launch): dictionaries with string keys, arrays, strings, booleans, integers, reals, dates and
// data, mapped to QVariantMap, QVariantList, QString, bool, qint64, double, QDateTime and
// QByteArray. The reader checks every offset and reference, so a damaged file reads as nothing.
namespace BinaryPropertyList {

std::optional<QByteArray> encode(const QVariant &value);
std::optional<QVariant> decode(const QByteArray &data);

} // namespace BinaryPropertyList

} // namespace qh
