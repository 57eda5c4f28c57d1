#pragma once

#include "core/Result.h"
#include "core/StoredJsonFwd.h"
#include "scratchpad/notes/ScratchpadNote.h"

#include <QByteArray>
#include <QString>

// The stored JSON of scratchpad content, notes and version logs. An enumeration is an object
// with exactly one key, its case name; unlabelled associated values sit under "_0", "_1", ….
// Reading never repairs or clamps anything, and one bad value fails the whole record.
namespace qh::ScratchpadJson {

struct DecodeError {
    enum class Kind { KeyNotFound, ValueNotFound, TypeMismatch, DataCorrupted };
    Kind kind = Kind::TypeMismatch;
    QString message;
    QString path; // keys and array positions leading to the value, "blocks[2].paragraph._0"
};

template<typename T>
using Read = Result<T, DecodeError>;

inline const QString kWrongCaseCount = QStringLiteral("Invalid number of keys found, expected one.");

json::Json fromDocument(const ScratchpadDocument &document);
json::Json fromBlocks(const ScratchpadBlocks &blocks);
Read<ScratchpadDocument> toDocument(const json::Json &value);
Read<ScratchpadBlocks> toBlocks(const json::Json &value);

json::Json fromNote(const ScratchpadNote &note);
Read<ScratchpadNote> toNote(const json::Json &value);
json::Json fromVersionLog(const ScratchpadVersionLog &log);
Read<ScratchpadVersionLog> toVersionLog(const json::Json &value);

// The bytes of a note or log file: keys sorted, no whitespace. Fails for a non-finite number.
Result<QByteArray> encodeSorted(const json::Json &value);

} // namespace qh::ScratchpadJson
