#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace qh::ListMarkup {

struct Line {
    enum class Kind { Bullet, Numbered, Text, Blank };
    Kind kind = Kind::Blank;
    int number = 0;
    QString text;
    bool operator==(const Line &) const = default;
};

Line parse(const QString &line);
// The transcript as an HTML fragment with real lists, or none without any list line.
std::optional<QString> html(const QString &transcript);
// Native applications that take the HTML form (mail clients with rich composers).
const QSet<QString> &richTextApplications();

} // namespace qh::ListMarkup
