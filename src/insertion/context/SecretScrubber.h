#pragma once

#include <QList>
#include <QString>

namespace qh {

// Removes secrets from text read out of other applications before it is kept, logged or sent.
// Every secret becomes "[redacted]". Pure; any thread; the expressions are compiled once.
namespace SecretScrubber {
inline const QString Marker = QStringLiteral("[redacted]");

QString scrub(const QString &text);
QString redactCardNumbers(const QString &text);
bool passesLuhnCheck(const QList<int> &digits);
// Drops control and invisible format characters; tab and line feed stay.
QString stripInvisibleCharacters(const QString &text);
} // namespace SecretScrubber

} // namespace qh
