/*
 * Converts notes, version logs and their blocks to and from JSON values. The writing functions
 * build objects from the innermost part outwards. The reading functions run a strict reader that
 * throws at the first bad value, and a common wrapper turns the exception into an error with the
 * path to that value. An enumeration is stored as an object whose one case key holds an inner
 * object, with positional members named "_0" and "_1". Both directions spell out the keys
 * separately, so a changed key has to be changed in both.
 */
#include "scratchpad/notes/ScratchpadJson.h"
#include "core/StoredJson.h"

#include <cmath>
#include <limits>

namespace qh::ScratchpadJson {

using json::Json;

namespace {

// Thrown only inside this file; every public reader catches it.
struct Failure {
    DecodeError error;
};

// Checks each value's type before using it and throws instead of returning an error, which lets
// nested readers be written as plain expressions. Its state is the path to the value being read,
// so each decode starts with a new instance.
class Reader {
public:
    // Joins the path without separators because the components bring their own dots. With
    // "blocks", "[2]" and ".paragraph" entered and "indent" as the last key, the error names
    // "blocks[2].paragraph.indent".
    [[noreturn]] void fail(DecodeError::Kind kind, const QString &message, const QString &at = {}) const
    {
        QString path = m_path.join(QString());
        if (!at.isEmpty())
            path += (path.isEmpty() ? QString() : QStringLiteral(".")) + at;
        throw Failure{{kind, message, path}};
    }

    // Adds a path component for as long as it lives. Stack unwinding removes it too, but by then
    // the error already holds its copy of the path. Scopes must end in reverse order, since each
    // removes the last component.
    struct Scope {
        Reader &reader;
        Scope(Reader &r, const QString &component) : reader(r)
        {
            // An array index attaches directly to the name before it, and the first component has
            // nothing to be separated from.
            const bool index = component.startsWith(QLatin1Char('['));
            reader.m_path.append(reader.m_path.isEmpty() || index ? component : QStringLiteral(".") + component);
        }
        ~Scope() { reader.m_path.removeLast(); }
    };

    // Passes the value through after the check, so it can be called for the check alone. The error
    // names the current path itself, without a further key.
    const Json &object(const Json &value) const
    {
        if (!value.is_object())
            fail(value.is_null() ? DecodeError::Kind::ValueNotFound : DecodeError::Kind::TypeMismatch,
                 QStringLiteral("Expected an object."));
        return value;
    }

    // A required member: missing is key-not-found, null is value-not-found.
    const Json &member(const Json &object, const char *key) const
    {
        const auto it = object.find(key);
        if (it == object.end())
            fail(DecodeError::Kind::KeyNotFound, QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)), QLatin1String(key));
        if (it->is_null())
            fail(DecodeError::Kind::ValueNotFound, QStringLiteral("Expected a value but found null."), QLatin1String(key));
        return *it;
    }

    // An optional member: missing and null are both absent.
    const Json *optionalMember(const Json &object, const char *key) const
    {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null())
            return nullptr;
        return &*it;
    }

    // Accepts an integer in whatever number form the JSON library stored it, including a float
    // without a fraction: 3.0 gives 3, while 3.5 is refused.
    qint64 integer(const Json &value, const char *key) const
    {
        if (value.is_number_unsigned()) {
            // Checked before the conversion, because a larger unsigned value would not fit the
            // signed type.
            if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
                fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Number does not fit."), QLatin1String(key));
            return qint64(value.get<std::uint64_t>());
        }
        if (value.is_number_integer())
            return value.get<std::int64_t>();
        if (value.is_number_float()) {
            const double d = value.get<double>();
            // The bound lies just below 2^63, about 9.223e18, so the cast stays in range. Infinity
            // fails the bound and NaN fails the comparison with itself.
            if (std::trunc(d) == d && std::fabs(d) < 9.2e18)
                return qint64(d);
            fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Number is not an integer."), QLatin1String(key));
        }
        fail(DecodeError::Kind::TypeMismatch, QStringLiteral("Expected an integer."), QLatin1String(key));
    }

    // Whole numbers are accepted as well; very large ones are rounded to the nearest double.
    double number(const Json &value, const char *key) const
    {
        if (!value.is_number())
            fail(DecodeError::Kind::TypeMismatch, QStringLiteral("Expected a number."), QLatin1String(key));
        return value.get<double>();
    }

    // There is no conversion from 0, 1 or text.
    bool boolean(const Json &value, const char *key) const
    {
        if (!value.is_boolean())
            fail(DecodeError::Kind::TypeMismatch, QStringLiteral("Expected a Boolean."), QLatin1String(key));
        return value.get<bool>();
    }

    QString string(const Json &value, const char *key) const
    {
        if (!value.is_string())
            fail(DecodeError::Kind::TypeMismatch, QStringLiteral("Expected a string."), QLatin1String(key));
        return QString::fromStdString(value.get<std::string>());
    }

    QUuid uuid(const Json &value, const char *key) const
    {
        // Reading it as a string first makes a non-string a type mismatch, while a string that is
        // no UUID counts as corrupted data.
        const QString text = string(value, key);
        const auto parsed = json::toUuid(value);
        // 36 characters is the hyphenated form, 32 digits and four hyphens, so a form in braces is
        // refused.
        if (!parsed || text.size() != 36)
            fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Attempted to decode UUID from invalid UUID string."), QLatin1String(key));
        return *parsed;
    }

    // An empty string is an error, not a missing link; a run without a link leaves the member out
    // or sets it to null.
    QUrl url(const Json &value, const char *key) const
    {
        const QString text = string(value, key);
        const QUrl parsed(text, QUrl::StrictMode);
        if (text.isEmpty() || !parsed.isValid())
            fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Invalid URL string."), QLatin1String(key));
        return parsed;
    }

    const Json &array(const Json &value, const char *key) const
    {
        if (!value.is_array())
            fail(DecodeError::Kind::TypeMismatch, QStringLiteral("Expected an array."), QLatin1String(key));
        return value;
    }

    // The single case key of an enumeration object and its inner object.
    std::pair<int, const Json *> enumCase(const Json &value, std::initializer_list<const char *> cases) const
    {
        // Exactly one of the listed names must be present; other keys are ignored. The number
        // returned is the position in the list, so callers depend on the order in which they pass
        // the names. The pointer refers into the given value and is valid only as long as that is.
        object(value);
        int found = -1;
        int matches = 0;
        int index = 0;
        for (const char *name : cases) {
            if (value.contains(name)) {
                found = index;
                ++matches;
            }
            ++index;
        }
        if (matches != 1)
            fail(DecodeError::Kind::TypeMismatch, kWrongCaseCount);
        // Exactly one match was counted, so the index is set.
        const char *name = *(cases.begin() + found);
        const Json &inner = value.at(name);
        if (!inner.is_object())
            fail(inner.is_null() ? DecodeError::Kind::ValueNotFound : DecodeError::Kind::TypeMismatch,
                 QStringLiteral("Expected an object."), QLatin1String(name));
        return {found, &inner};
    }

    // Marks and text are required. Members are checked in this order, so with several bad ones the
    // first here is the one reported.
    ScratchpadRun run(const Json &value)
    {
        object(value);
        ScratchpadRun r;
        r.marks = integer(member(value, "marks"), "marks");
        r.text = string(member(value, "text"), "text");
        if (const Json *link = optionalMember(value, "link"))
            r.link = url(*link, "link");
        return r;
    }

    ScratchpadInline inlineContent(const Json &value)
    {
        object(value);
        ScratchpadInline content;
        const Json &runs = array(member(value, "runs"), "runs");
        // Entered only after the member was fetched, because the lookup adds the key to its own
        // errors; entering earlier would report "runs.runs".
        Scope s(*this, QStringLiteral("runs"));
        int i = 0;
        for (const Json &r : runs) {
            Scope item(*this, QStringLiteral("[%1]").arg(i++));
            content.runs.append(run(r));
        }
        return content;
    }

    // Reads a required member as inline content, with its key on the path while the content is
    // read.
    ScratchpadInline inlineAt(const Json &object, const char *key)
    {
        const Json &value = member(object, key);
        Scope s(*this, QLatin1String(key));
        return inlineContent(value);
    }

    ScratchpadListKind listKind(const Json &value)
    {
        const auto [index, inner] = enumCase(value, {"bullet", "ordered", "check"});
        // The numbers follow the order of the names in the call above.
        switch (index) {
        // A bullet has no data; its inner object only has to exist.
        case 0:
            return ScratchpadListKind::bullet();
        case 1: {
            Scope s(*this, QStringLiteral("ordered"));
            return ScratchpadListKind::ordered(integer(member(*inner, "start"), "start"));
        }
        default: {
            Scope s(*this, QStringLiteral("check"));
            return ScratchpadListKind::check(boolean(member(*inner, "_0"), "_0"));
        }
        }
    }

    ScratchpadImageRef image(const Json &value)
    {
        object(value);
        ScratchpadImageRef ref;
        ref.height = number(member(value, "height"), "height");
        ref.id = uuid(member(value, "id"), "id");
        ref.width = number(member(value, "width"), "width");
        return ref;
    }

    // Rows may differ in length, as each is read by itself.
    ScratchpadTable table(const Json &value)
    {
        object(value);
        ScratchpadTable t;
        const Json &rows = array(member(value, "rows"), "rows");
        Scope s(*this, QStringLiteral("rows"));
        int r = 0;
        for (const Json &row : rows) {
            Scope rs(*this, QStringLiteral("[%1]").arg(r++));
            // With an empty key the error path ends at the row's index, such as "rows[1]".
            const Json &cells = array(row, "");
            QList<ScratchpadInline> out;
            int c = 0;
            for (const Json &cell : cells) {
                Scope cs(*this, QStringLiteral("[%1]").arg(c++));
                out.append(inlineContent(cell));
            }
            t.rows.append(out);
        }
        return t;
    }

    ScratchpadBlock block(const Json &value)
    {
        // The order here, in the call below and in the Kind enumeration must agree, because the
        // index found is used as an array position and cast to a Kind.
        static const char *const names[] = {"paragraph", "heading", "listItem", "quote", "rule", "image", "table", "toggle"};
        const auto [index, inner] = enumCase(value, {"paragraph", "heading", "listItem", "quote", "rule", "image", "table", "toggle"});
        Scope s(*this, QLatin1String(names[index]));
        const Json &o = *inner;
        switch (ScratchpadBlock::Kind(index)) {
        case ScratchpadBlock::Kind::Paragraph:
            return ScratchpadBlock::paragraph(inlineAt(o, "_0"), integer(member(o, "indent"), "indent"));
        case ScratchpadBlock::Kind::Heading: {
            ScratchpadInline content = inlineAt(o, "_1");
            const qint64 indent = integer(member(o, "indent"), "indent");
            return ScratchpadBlock::heading(integer(member(o, "level"), "level"), content, indent);
        }
        case ScratchpadBlock::Kind::ListItem: {
            ScratchpadListKind kind;
            {
                // The braces end the "_0" scope before "_1" is read; otherwise an error in the
                // item's text would be reported under its list kind.
                const Json &k = member(o, "_0");
                Scope ks(*this, QStringLiteral("_0"));
                kind = listKind(k);
            }
            ScratchpadInline content = inlineAt(o, "_1");
            return ScratchpadBlock::listItem(kind, content, integer(member(o, "indent"), "indent"));
        }
        case ScratchpadBlock::Kind::Quote:
            return ScratchpadBlock::quote(inlineAt(o, "_0"), integer(member(o, "indent"), "indent"));
        case ScratchpadBlock::Kind::Rule:
            return ScratchpadBlock::rule();
        case ScratchpadBlock::Kind::Image: {
            const Json &ref = member(o, "_0");
            Scope rs(*this, QStringLiteral("_0"));
            return ScratchpadBlock::imageBlock(image(ref));
        }
        case ScratchpadBlock::Kind::Table: {
            const Json &t = member(o, "_0");
            Scope ts(*this, QStringLiteral("_0"));
            return ScratchpadBlock::tableBlock(table(t));
        }
        case ScratchpadBlock::Kind::Toggle: {
            const Json &children = array(member(o, "children"), "children");
            ScratchpadBlocks kids;
            {
                // The scope covers only the children, so errors in the other two members are not
                // placed under them. Reading goes back through the block list, so toggles can hold
                // toggles.
                Scope cs(*this, QStringLiteral("children"));
                kids = blockList(children);
            }
            const bool open = boolean(member(o, "isOpen"), "isOpen");
            return ScratchpadBlock::toggle(inlineAt(o, "title"), open, kids);
        }
        }
        return ScratchpadBlock::rule();
    }

    // Does not check that the value is an array; callers do so first, since they know the key to
    // report.
    ScratchpadBlocks blockList(const Json &value)
    {
        ScratchpadBlocks blocks;
        int i = 0;
        for (const Json &b : value) {
            Scope s(*this, QStringLiteral("[%1]").arg(i++));
            blocks.push_back(block(b));
        }
        return blocks;
    }

    ScratchpadDocument document(const Json &value)
    {
        object(value);
        const Json &blocks = array(member(value, "blocks"), "blocks");
        Scope s(*this, QStringLiteral("blocks"));
        return {blockList(blocks)};
    }

    // The counterpart of the inline version for a nested document, used by notes and by versions.
    ScratchpadDocument documentAt(const Json &object, const char *key)
    {
        const Json &value = member(object, key);
        Scope s(*this, QLatin1String(key));
        return document(value);
    }

private:
    // Components from the root to the current value, with any dots already included.
    QStringList m_path;
};

// Runs a decoder and turns whatever it throws into an error result, so exceptions do not reach the
// callers. Failure is not a standard exception and needs its own handler. Other exceptions, such
// as those of the JSON library, become corrupted data with an empty path.
template<typename T, typename Fn>
Read<T> guarded(Fn fn)
{
    try {
        return fn();
    } catch (const Failure &failure) {
        return failure.error;
    } catch (const std::exception &e) {
        return DecodeError{DecodeError::Kind::DataCorrupted, QString::fromUtf8(e.what()), {}};
    }
}

Json fromInline(const ScratchpadInline &content)
{
    Json runs = Json::array();
    for (const ScratchpadRun &run : content.runs) {
        Json r = Json::object();
        // Written only when present; the reader treats a missing link and a null one alike.
        if (run.link)
            r["link"] = run.link->toString(QUrl::FullyEncoded).toStdString();
        r["marks"] = run.marks;
        r["text"] = run.text.toStdString();
        runs.push_back(std::move(r));
    }
    Json o = Json::object();
    o["runs"] = std::move(runs);
    return o;
}

Json fromListKind(const ScratchpadListKind &kind)
{
    Json o = Json::object();
    switch (kind.kind) {
    case ScratchpadListKind::Kind::Bullet:
        // The empty object is needed, because the reader refuses a case whose inner value is not
        // an object.
        o["bullet"] = Json::object();
        break;
    case ScratchpadListKind::Kind::Ordered:
        // The JSON library reads a braced pair that starts with a string as an object member, so
        // this is an object with one key and not an array.
        o["ordered"] = Json{{"start", kind.start}};
        break;
    case ScratchpadListKind::Kind::Check:
        o["check"] = Json{{"_0", kind.done}};
        break;
    }
    return o;
}

// Fills the inner object for the block's kind, then wraps it under the case name.
Json fromBlock(const ScratchpadBlock &block)
{
    Json inner = Json::object();
    // A rule has no members, so its case leaves this name and the empty object as they are.
    const char *name = "rule";
    switch (block.kind) {
    case ScratchpadBlock::Kind::Paragraph:
        name = "paragraph";
        inner["_0"] = fromInline(block.content);
        inner["indent"] = block.indent;
        break;
    case ScratchpadBlock::Kind::Heading:
        name = "heading";
        // The text of a heading is "_1", not "_0"; the reader asks for that key.
        inner["_1"] = fromInline(block.content);
        inner["indent"] = block.indent;
        inner["level"] = block.level;
        break;
    case ScratchpadBlock::Kind::ListItem:
        name = "listItem";
        inner["_0"] = fromListKind(block.list);
        inner["_1"] = fromInline(block.content);
        inner["indent"] = block.indent;
        break;
    case ScratchpadBlock::Kind::Quote:
        name = "quote";
        inner["_0"] = fromInline(block.content);
        inner["indent"] = block.indent;
        break;
    case ScratchpadBlock::Kind::Rule:
        break;
    case ScratchpadBlock::Kind::Image: {
        name = "image";
        Json ref = Json::object();
        ref["height"] = block.image.height;
        ref["id"] = json::uuidText(block.image.id).toStdString();
        ref["width"] = block.image.width;
        inner["_0"] = std::move(ref);
        break;
    }
    case ScratchpadBlock::Kind::Table: {
        name = "table";
        Json rows = Json::array();
        for (const auto &row : block.table.rows) {
            Json cells = Json::array();
            for (const ScratchpadInline &cell : row)
                cells.push_back(fromInline(cell));
            rows.push_back(std::move(cells));
        }
        inner["_0"] = Json{{"rows", std::move(rows)}};
        break;
    }
    case ScratchpadBlock::Kind::Toggle:
        name = "toggle";
        // Children go back through the list function, which calls this one for each of them.
        inner["children"] = fromBlocks(block.children);
        inner["isOpen"] = block.isOpen;
        inner["title"] = fromInline(block.content);
        break;
    }
    Json o = Json::object();
    o[name] = std::move(inner);
    return o;
}

Json fromVersion(const ScratchpadVersion &version)
{
    Json o = Json::object();
    o["createdAt"] = version.createdAt;
    o["document"] = fromDocument(version.document);
    o["id"] = json::uuidText(version.id).toStdString();
    o["source"] = ScratchpadVersion::sourceName(version.source).toStdString();
    // An absent prompt leaves the key out instead of storing null.
    if (version.transformPrompt)
        o["transformPrompt"] = version.transformPrompt->toStdString();
    o["updatedAt"] = version.updatedAt;
    return o;
}

} // namespace

Json fromBlocks(const ScratchpadBlocks &blocks)
{
    // Starting from an explicit array makes an empty list come out as [] and not null, which the
    // reader would refuse.
    Json list = Json::array();
    for (const ScratchpadBlock &block : blocks)
        list.push_back(fromBlock(block));
    return list;
}

Json fromDocument(const ScratchpadDocument &document)
{
    Json o = Json::object();
    o["blocks"] = fromBlocks(document.blocks);
    return o;
}

Read<ScratchpadDocument> toDocument(const Json &value)
{
    return guarded<ScratchpadDocument>([&] { return Reader().document(value); });
}

Read<ScratchpadBlocks> toBlocks(const Json &value)
{
    return guarded<ScratchpadBlocks>([&] {
        Reader r;
        // The block list reader relies on this check. There is no enclosing key, so an error here
        // has an empty path.
        r.array(value, "");
        return r.blockList(value);
    });
}

Json fromNote(const ScratchpadNote &note)
{
    Json o = Json::object();
    o["createdAt"] = note.createdAt;
    o["document"] = fromDocument(note.document);
    o["id"] = json::uuidText(note.id).toStdString();
    o["isDeleted"] = note.isDeleted;
    // The only member left out when unset; the others are written even when they hold their
    // defaults.
    if (note.lastActiveAt)
        o["lastActiveAt"] = *note.lastActiveAt;
    o["modifiedAt"] = note.modifiedAt;
    o["pinned"] = note.pinned;
    o["title"] = note.title.toStdString();
    o["version"] = note.version;
    return o;
}

// Only the creation time and the id are required. Any other member may be missing or null, but one
// that is present must have the right type, or the whole note is refused.
Read<ScratchpadNote> toNote(const Json &value)
{
    return guarded<ScratchpadNote>([&] {
        Reader r;
        r.object(value);
        ScratchpadNote note;
        note.createdAt = r.number(r.member(value, "createdAt"), "createdAt");
        // Without a document the note keeps the one it was constructed with.
        if (r.optionalMember(value, "document"))
            note.document = r.documentAt(value, "document");
        note.id = r.uuid(r.member(value, "id"), "id");
        if (const Json *v = r.optionalMember(value, "isDeleted"))
            note.isDeleted = r.boolean(*v, "isDeleted");
        if (const Json *v = r.optionalMember(value, "lastActiveAt"))
            note.lastActiveAt = r.number(*v, "lastActiveAt");
        // A note without a modification time counts as last modified when it was created. This
        // needs the creation time read above and must come before the stored value replaces it.
        note.modifiedAt = note.createdAt;
        if (const Json *v = r.optionalMember(value, "modifiedAt"))
            note.modifiedAt = r.number(*v, "modifiedAt");
        if (const Json *v = r.optionalMember(value, "pinned"))
            note.pinned = r.boolean(*v, "pinned");
        if (const Json *v = r.optionalMember(value, "title"))
            note.title = r.string(*v, "title");
        if (const Json *v = r.optionalMember(value, "version"))
            note.version = r.integer(*v, "version");
        return note;
    });
}

Json fromVersionLog(const ScratchpadVersionLog &log)
{
    Json versions = Json::array();
    for (const ScratchpadVersion &v : log.versions)
        versions.push_back(fromVersion(v));
    Json o = Json::object();
    o["noteID"] = json::uuidText(log.noteID).toStdString();
    o["version"] = log.version;
    o["versions"] = std::move(versions);
    return o;
}

// One bad version makes the whole log fail; entries are not skipped.
Read<ScratchpadVersionLog> toVersionLog(const Json &value)
{
    return guarded<ScratchpadVersionLog>([&] {
        Reader r;
        r.object(value);
        ScratchpadVersionLog log;
        log.noteID = r.uuid(r.member(value, "noteID"), "noteID");
        log.version = r.integer(r.member(value, "version"), "version");
        const Json &versions = r.array(r.member(value, "versions"), "versions");
        // Entered after the log's own members are read, so their errors do not carry the
        // "versions" prefix.
        Reader::Scope s(r, QStringLiteral("versions"));
        int i = 0;
        for (const Json &v : versions) {
            Reader::Scope item(r, QStringLiteral("[%1]").arg(i++));
            r.object(v);
            ScratchpadVersion version;
            version.createdAt = r.number(r.member(v, "createdAt"), "createdAt");
            // Required here, unlike in a note.
            version.document = r.documentAt(v, "document");
            version.id = r.uuid(r.member(v, "id"), "id");
            const auto source = ScratchpadVersion::sourceFromName(r.string(r.member(v, "source"), "source"));
            // An unknown source name is an error and does not fall back to a default, so a version
            // is not read under a wrong source.
            if (!source)
                r.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Unknown version source."), QStringLiteral("source"));
            version.source = *source;
            if (const Json *p = r.optionalMember(v, "transformPrompt"))
                version.transformPrompt = r.string(*p, "transformPrompt");
            version.updatedAt = r.number(r.member(v, "updatedAt"), "updatedAt");
            log.versions.append(version);
        }
        return log;
    });
}

// Sorted keys make the bytes independent of the order in which members were added, so equal values
// encode alike.
Result<QByteArray> encodeSorted(const Json &value)
{
    json::EncodeOptions options;
    options.sortedKeys = true;
    return json::encode(value, options);
}

} // namespace qh::ScratchpadJson
