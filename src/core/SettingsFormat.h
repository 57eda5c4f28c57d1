#pragma once

#include <QSettings>

namespace qh::detail {

// A QSettings format that keeps value types: the file is one JSON object whose members are
// booleans, integers, doubles, strings, string lists, lists, maps, and data as
// {"$data":"<base64>"}. Registered once; thread-safe.
QSettings::Format typedJsonSettingsFormat();

// Decodes the content of such a file; false for bytes that are not a JSON object.
bool readTypedJsonSettings(const QByteArray &bytes, QSettings::SettingsMap &map);
QByteArray writeTypedJsonSettings(const QSettings::SettingsMap &map);

} // namespace qh::detail
