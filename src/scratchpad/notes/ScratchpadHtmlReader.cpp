#include "scratchpad/notes/ScratchpadHtmlReader.h"
#include "scratchpad/notes/ScratchpadText.h"

#include <QRegularExpression>
#include <QSet>

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <memory>

namespace qh::ScratchpadHtmlReader {

namespace {

// Nothing in this process loads DTDs or entities from outside: a pasted fragment must never make
// the application read a local file or reach the network. The HTML parser is run with NONET as
// well; this loader is the second lock.
xmlParserInputPtr refuseExternalEntity(const char *, const char *, xmlParserCtxtPtr)
{
    return nullptr;
}

void installRefusingLoader()
{
    static const bool installed = [] {
        xmlSetExternalEntityLoader(refuseExternalEntity);
        return true;
    }();
    Q_UNUSED(installed);
}

struct Style {
    qint64 marks = 0;
    std::optional<QUrl> link;
    bool preformatted = false;
};

QString nameOf(const xmlNode *node)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(node->name)).toLower();
}

std::optional<QString> attribute(const xmlNode *node, const char *name)
{
    // Attribute names are matched without regard to case, as HTML does.
    for (const xmlAttr *a = node->properties; a; a = a->next) {
        if (!a->name || QString::fromUtf8(reinterpret_cast<const char *>(a->name)).toLower() != QLatin1String(name))
            continue;
        xmlChar *value = xmlNodeListGetString(node->doc, a->children, 1);
        QString text = value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
        xmlFree(value);
        return text;
    }
    return std::nullopt;
}

const QSet<QString> &skippedElements()
{
    static const QSet<QString> names = {
        QStringLiteral("head"), QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("title"),
        QStringLiteral("meta"), QStringLiteral("link"), QStringLiteral("noscript"), QStringLiteral("template"),
        QStringLiteral("svg"), QStringLiteral("img"), QStringLiteral("picture"), QStringLiteral("video"),
        QStringLiteral("audio"), QStringLiteral("iframe"), QStringLiteral("object"), QStringLiteral("button"),
        QStringLiteral("select"), QStringLiteral("textarea"), QStringLiteral("canvas"),
    };
    return names;
}

const QSet<QString> &blockElements()
{
    static const QSet<QString> names = {
        QStringLiteral("div"), QStringLiteral("p"), QStringLiteral("section"), QStringLiteral("article"),
        QStringLiteral("main"), QStringLiteral("header"), QStringLiteral("footer"), QStringLiteral("aside"),
        QStringLiteral("nav"), QStringLiteral("figure"), QStringLiteral("figcaption"), QStringLiteral("dl"),
        QStringLiteral("dt"), QStringLiteral("dd"), QStringLiteral("address"), QStringLiteral("details"),
        QStringLiteral("summary"), QStringLiteral("center"), QStringLiteral("form"), QStringLiteral("fieldset"),
    };
    return names;
}

qint64 tagMark(const QString &name)
{
    static const QHash<QString, qint64> marks = {
        {QStringLiteral("b"), ScratchpadMarks::Bold},      {QStringLiteral("strong"), ScratchpadMarks::Bold},
        {QStringLiteral("i"), ScratchpadMarks::Italic},    {QStringLiteral("em"), ScratchpadMarks::Italic},
        {QStringLiteral("cite"), ScratchpadMarks::Italic}, {QStringLiteral("var"), ScratchpadMarks::Italic},
        {QStringLiteral("u"), ScratchpadMarks::Underline}, {QStringLiteral("ins"), ScratchpadMarks::Underline},
        {QStringLiteral("s"), ScratchpadMarks::Strikethrough}, {QStringLiteral("strike"), ScratchpadMarks::Strikethrough},
        {QStringLiteral("del"), ScratchpadMarks::Strikethrough}, {QStringLiteral("code"), ScratchpadMarks::Code},
        {QStringLiteral("kbd"), ScratchpadMarks::Code},    {QStringLiteral("samp"), ScratchpadMarks::Code},
        {QStringLiteral("tt"), ScratchpadMarks::Code},
    };
    return marks.value(name, 0);
}

Style elementStyle(const xmlNode *node, const QString &name, Style style)
{
    style.marks |= tagMark(name);
    if (name == QLatin1String("a")) {
        if (const auto href = attribute(node, "href")) {
            const QUrl url(scratchpadTrimmedHorizontally(*href), QUrl::StrictMode);
            static const QSet<QString> schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
            if (url.isValid() && !url.scheme().isEmpty() && schemes.contains(url.scheme().toLower()))
                style.link = url;
        }
    }
    if (const auto css = attribute(node, "style")) {
        static const QSet<QString> bold = {QStringLiteral("bold"), QStringLiteral("bolder"), QStringLiteral("600"),
                                           QStringLiteral("700"), QStringLiteral("800"), QStringLiteral("900")};
        static const QSet<QString> normal = {QStringLiteral("normal"), QStringLiteral("lighter"), QStringLiteral("100"),
                                             QStringLiteral("200"), QStringLiteral("300"), QStringLiteral("400"),
                                             QStringLiteral("500")};
        for (const QString &piece : css->toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype colon = piece.indexOf(QLatin1Char(':'));
            QStringList parts;
            if (colon < 0)
                parts = QStringList{piece};
            else
                parts = QStringList{piece.left(colon), piece.mid(colon + 1)};
            parts.removeIf([](const QString &p) { return p.isEmpty(); });
            if (parts.size() != 2)
                continue;
            const QString property = scratchpadTrimmedHorizontally(parts[0]);
            const QString value = scratchpadTrimmedHorizontally(parts[1]);
            if (property == QLatin1String("font-weight")) {
                if (bold.contains(value))
                    style.marks |= ScratchpadMarks::Bold;
                else if (normal.contains(value))
                    style.marks &= ~ScratchpadMarks::Bold;
            } else if (property == QLatin1String("font-style")) {
                if (value == QLatin1String("italic") || value == QLatin1String("oblique"))
                    style.marks |= ScratchpadMarks::Italic;
                else if (value == QLatin1String("normal"))
                    style.marks &= ~ScratchpadMarks::Italic;
            } else if (property == QLatin1String("text-decoration") || property == QLatin1String("text-decoration-line")) {
                if (value.contains(QLatin1String("underline")))
                    style.marks |= ScratchpadMarks::Underline;
                if (value.contains(QLatin1String("line-through")))
                    style.marks |= ScratchpadMarks::Strikethrough;
            }
        }
    }
    return style;
}

std::optional<ScratchpadTable> readTable(const xmlNode *table, const Style &style);

class Builder {
public:
    struct Pending {
        enum class Kind { Paragraph, Heading, ListItem };
        Kind kind = Kind::Paragraph;
        qint64 level = 1;
        ScratchpadListKind list;
        qint64 indent = 0;
    };

    ScratchpadBlocks blocks;

    void walkChildren(const xmlNode *node, const Style &style)
    {
        for (const xmlNode *child = node->children; child; child = child->next)
            visit(child, style);
    }

    void visit(const xmlNode *node, const Style &style)
    {
        if (node->type == XML_TEXT_NODE) {
            if (node->content)
                appendText(QString::fromUtf8(reinterpret_cast<const char *>(node->content)), style);
            return;
        }
        if (node->type != XML_ELEMENT_NODE || !node->name)
            return;
        const QString name = nameOf(node);
        if (skippedElements().contains(name))
            return;
        Style e = elementStyle(node, name, style);
        if (name == QLatin1String("br")) {
            m_runs.append(ScratchpadRun(QString(kScratchpadLineSeparator), e.marks));
        } else if (name.size() == 2 && name.at(0) == QLatin1Char('h') && name.at(1) >= QLatin1Char('1') && name.at(1) <= QLatin1Char('6')) {
            flush();
            m_pending = Pending{Pending::Kind::Heading, name.at(1).digitValue(), {}, 0};
            walkChildren(node, e);
            flush();
        } else if (name == QLatin1String("ul") || name == QLatin1String("ol")) {
            flush();
            qint64 start = 1;
            if (const auto value = attribute(node, "start")) {
                // Anchored whole: a bare "$" also matches before a final line break.
                static const QRegularExpression integer(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
                bool ok = false;
                const qint64 parsed = value->toLongLong(&ok);
                if (ok && integer.match(*value).hasMatch())
                    start = parsed;
            }
            if (start < 1)
                start = 0;
            m_lists.append({name == QLatin1String("ol"), start});
            walkChildren(node, e);
            flush();
            m_lists.removeLast();
        } else if (name == QLatin1String("li")) {
            flush();
            Pending pending;
            pending.kind = Pending::Kind::ListItem;
            if (!m_lists.isEmpty()) {
                const auto &[ordered, start] = m_lists.last();
                pending.list = ordered ? ScratchpadListKind::ordered(start) : ScratchpadListKind::bullet();
                pending.indent = std::min<qint64>(m_lists.size() - 1, 3);
            }
            m_pending = pending;
            walkChildren(node, e);
            flush();
        } else if (name == QLatin1String("input")) {
            const auto type = attribute(node, "type");
            if (type && type->toLower() == QLatin1String("checkbox") && m_pending.kind == Pending::Kind::ListItem)
                m_pending.list = ScratchpadListKind::check(attribute(node, "checked").has_value());
        } else if (name == QLatin1String("blockquote")) {
            flush();
            ++m_quoteDepth;
            walkChildren(node, e);
            flush();
            --m_quoteDepth;
        } else if (name == QLatin1String("pre")) {
            flush();
            e.preformatted = true;
            e.marks |= ScratchpadMarks::Code;
            walkChildren(node, e);
            flush();
        } else if (name == QLatin1String("hr")) {
            flush();
            blocks.push_back(ScratchpadBlock::rule());
        } else if (name == QLatin1String("table")) {
            flush();
            if (const auto table = readTable(node, e))
                blocks.push_back(ScratchpadBlock::tableBlock(*table));
        } else if (blockElements().contains(name)) {
            flush();
            walkChildren(node, e);
            flush();
        } else {
            walkChildren(node, e);
        }
    }

    void appendText(QString text, const Style &style)
    {
        text.replace(QChar(0x00A0), QLatin1Char(' '));
        if (style.preformatted) {
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            text.replace(QLatin1Char('\n'), kScratchpadLineSeparator);
        } else {
            static const QRegularExpression spaces(QStringLiteral("[ \\t\\r\\n\\f]+"));
            text.replace(spaces, QStringLiteral(" "));
            if (text.startsWith(QLatin1Char(' '))) {
                const bool atStart = m_runs.isEmpty() || m_runs.last().text.endsWith(QLatin1Char(' '))
                    || m_runs.last().text.endsWith(kScratchpadLineSeparator);
                if (atStart)
                    text.remove(0, 1);
            }
        }
        if (!text.isEmpty())
            m_runs.append(ScratchpadRun(text, style.marks, style.link));
    }

    void flush()
    {
        QList<ScratchpadRun> runs = ScratchpadRun::coalesced(m_runs);
        while (!runs.isEmpty()) {
            QString &text = runs.last().text;
            qsizetype e = text.size();
            while (e > 0 && (text.at(e - 1) == QLatin1Char(' ') || text.at(e - 1) == kScratchpadLineSeparator))
                --e;
            text.truncate(e);
            if (!text.isEmpty())
                break;
            runs.removeLast();
        }
        QString joined;
        for (const ScratchpadRun &run : runs)
            joined += run.text;
        if (!scratchpadTrimmedHorizontally(joined).isEmpty()) {
            switch (m_pending.kind) {
            case Pending::Kind::Heading:
                for (ScratchpadRun &run : runs)
                    run.marks &= ~ScratchpadMarks::Bold;
                blocks.push_back(ScratchpadBlock::heading(std::min<qint64>(m_pending.level, 6), {ScratchpadRun::coalesced(runs)}, 0));
                break;
            case Pending::Kind::ListItem:
                blocks.push_back(ScratchpadBlock::listItem(m_pending.list, {runs}, m_pending.indent));
                break;
            case Pending::Kind::Paragraph:
                if (m_quoteDepth > 0)
                    blocks.push_back(ScratchpadBlock::quote({runs}, 0));
                else
                    blocks.push_back(ScratchpadBlock::paragraph({runs}, 0));
                break;
            }
        }
        m_runs.clear();
        m_pending = Pending{};
    }

private:
    QList<ScratchpadRun> m_runs;
    Pending m_pending;
    QList<std::pair<bool, qint64>> m_lists;
    int m_quoteDepth = 0;
};

void collectRows(const xmlNode *node, QList<const xmlNode *> &rows)
{
    for (const xmlNode *child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const QString name = nameOf(child);
        if (name == QLatin1String("tr"))
            rows.append(child);
        else if (name == QLatin1String("thead") || name == QLatin1String("tbody") || name == QLatin1String("tfoot"))
            collectRows(child, rows);
    }
}

ScratchpadInline cellContent(const xmlNode *cell, const Style &style)
{
    Builder builder;
    builder.walkChildren(cell, style);
    builder.flush();
    QList<ScratchpadRun> runs;
    bool first = true;
    for (const ScratchpadBlock &block : builder.blocks) {
        if (!block.hasInline())
            continue;
        if (!first)
            runs.append(ScratchpadRun(QStringLiteral(" ")));
        first = false;
        for (ScratchpadRun run : block.content.runs) {
            run.text.replace(kScratchpadLineSeparator, QLatin1Char(' '));
            runs.append(run);
        }
    }
    return {ScratchpadRun::coalesced(runs)};
}

std::optional<ScratchpadTable> readTable(const xmlNode *table, const Style &style)
{
    QList<const xmlNode *> rowNodes;
    collectRows(table, rowNodes);
    QList<QList<ScratchpadInline>> rows;
    for (const xmlNode *row : rowNodes) {
        QList<ScratchpadInline> cells;
        for (const xmlNode *child = row->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            const QString name = nameOf(child);
            if (name == QLatin1String("td") || name == QLatin1String("th"))
                cells.append(cellContent(child, style));
        }
        if (!cells.isEmpty())
            rows.append(cells);
    }
    qsizetype columns = 0;
    for (const auto &row : rows)
        columns = std::max(columns, row.size());
    if (columns == 0)
        return std::nullopt;
    for (auto &row : rows) {
        while (row.size() < columns)
            row.append(ScratchpadInline{});
    }
    if (rows.size() == 1)
        rows.append(QList<ScratchpadInline>(columns));
    return ScratchpadTable{rows};
}

struct DocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};

} // namespace

std::optional<ScratchpadBlocks> blocks(const QString &html)
{
    if (html.isEmpty())
        return std::nullopt;
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() > maximumBytes)
        return std::nullopt;
    installRefusingLoader();
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8", options));
    if (!doc)
        return std::nullopt;
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root)
        return std::nullopt;
    const xmlNode *start = root;
    for (const xmlNode *child = root->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && nameOf(child) == QLatin1String("body")) {
            start = child;
            break;
        }
    }
    Builder builder;
    builder.walkChildren(start, Style{});
    builder.flush();
    return ScratchpadDocument::normalize(builder.blocks);
}

} // namespace qh::ScratchpadHtmlReader
