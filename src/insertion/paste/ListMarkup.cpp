#include "insertion/paste/ListMarkup.h"

#include <QStringList>

namespace qh::ListMarkup {

namespace {
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmed(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isHorizontalSpace(s.at(b)))
        ++b;
    while (e > b && isHorizontalSpace(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

QString escaped(QString s)
{
    s.replace(u'&', QLatin1String("&amp;"));
    s.replace(u'<', QLatin1String("&lt;"));
    s.replace(u'>', QLatin1String("&gt;"));
    return s;
}
} // namespace

Line parse(const QString &raw)
{
    const QString line = trimmed(raw);
    if (line.isEmpty())
        return {};
    for (const QString &prefix : {QStringLiteral("- "), QStringLiteral("\u2022 "), QStringLiteral("* ")}) {
        if (line.startsWith(prefix)) {
            const QString rest = trimmed(line.mid(2));
            if (rest.isEmpty())
                return {Line::Kind::Text, 0, line};
            return {Line::Kind::Bullet, 0, rest};
        }
    }
    qsizetype digits = 0;
    while (digits < line.size() && line.at(digits) >= u'0' && line.at(digits) <= u'9')
        ++digits;
    if (digits == 0 || digits > 3)
        return {Line::Kind::Text, 0, line};
    const QString delimiter = line.mid(digits, 2);
    if (delimiter != QLatin1String(". ") && delimiter != QLatin1String(") "))
        return {Line::Kind::Text, 0, line};
    const QString rest = trimmed(line.mid(digits + 2));
    if (rest.isEmpty())
        return {Line::Kind::Text, 0, line};
    return {Line::Kind::Numbered, line.left(digits).toInt(), rest};
}

std::optional<QString> html(const QString &transcript)
{
    QList<Line> lines;
    bool hasList = false;
    for (const QString &piece : transcript.split(u'\n')) {
        lines.append(parse(piece));
        hasList = hasList || lines.last().kind == Line::Kind::Bullet || lines.last().kind == Line::Kind::Numbered;
    }
    if (!hasList)
        return std::nullopt;
    QString out = QStringLiteral("<meta charset=\"utf-8\">");
    for (qsizetype i = 0; i < lines.size();) {
        const Line &l = lines.at(i);
        if (l.kind == Line::Kind::Bullet || l.kind == Line::Kind::Numbered) {
            const bool bullet = l.kind == Line::Kind::Bullet;
            if (bullet)
                out += QStringLiteral("<ul>");
            else if (l.number == 1)
                out += QStringLiteral("<ol>");
            else
                out += QStringLiteral("<ol start=\"%1\">").arg(l.number);
            while (i < lines.size() && lines.at(i).kind == l.kind)
                out += QStringLiteral("<li>") + escaped(lines.at(i++).text) + QStringLiteral("</li>");
            out += bullet ? QStringLiteral("</ul>") : QStringLiteral("</ol>");
            continue;
        }
        out += l.kind == Line::Kind::Blank ? QStringLiteral("<div><br></div>")
                                           : QStringLiteral("<div>") + escaped(l.text) + QStringLiteral("</div>");
        ++i;
    }
    return out;
}

const QSet<QString> &richTextApplications()
{
    // Every id the destination table knows these mail clients by, their window classes included,
    // so that each window it counts as their email gets its lists as lists.
    static const QSet<QString> ids{QStringLiteral("org.gnome.Evolution"), QStringLiteral("evolution"),
                                   QStringLiteral("Evolution"), QStringLiteral("thunderbird"),
                                   QStringLiteral("Thunderbird"), QStringLiteral("org.mozilla.Thunderbird"),
                                   QStringLiteral("net.thunderbird.Thunderbird")};
    return ids;
}

} // namespace qh::ListMarkup
