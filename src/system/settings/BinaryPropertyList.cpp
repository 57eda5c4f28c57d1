/*
 * Converts between QVariant trees and the binary property list format. Encoding takes two passes:
 * Writer::flatten() numbers the values in one flat list and records children by index, then
 * write() emits the objects, the table of their offsets and a trailer. Decoding starts from the
 * end: Reader::read() checks the trailer's sizes and counts, then object() follows references
 * through the offset table recursively. A failure anywhere makes the whole result empty, never a
 * partial tree.
 */
#include "system/settings/BinaryPropertyList.h"

#include <QDateTime>
#include <QStringList>


#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qh::BinaryPropertyList {

namespace {

// Milliseconds from the Unix epoch to the format's own epoch, the start of 2001 in UTC. Dates are
// stored as seconds from there, so both directions shift by this amount.
constexpr qint64 referenceDateMs = 978'307'200'000LL;

// Highest byte first: 0x0102 in 2 bytes gives 01 02. Bytes above `size` are dropped, so the caller
// must pass a width that holds the value.
void appendBigEndian(QByteArray &out, quint64 value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// Gives only widths that are powers of two, because integer markers store the exponent: 255 needs
// 1 byte, 256 needs 2 and 65536 needs 4.
int bytesFor(quint64 value)
{
    if (value <= 0xff)
        return 1;
    if (value <= 0xffff)
        return 2;
    if (value <= 0xffffffffULL)
        return 4;
    return 8;
}

class Writer {
public:
    // Gives each value the next index, with the root at 0. Equal values aren't shared; each gets
    // an object of its own. It fails only on nesting that is too deep, while unsupported types
    // come to light in write().
    bool flatten(const QVariant &value, int depth = 0)
    {
        if (depth > 64)
            return false;
        // The parent is kept by index, not by reference, because the recursive calls grow the
        // vector and may move its elements.
        const int index = int(m_objects.size());
        m_objects.push_back({value, {}});
        const int type = value.typeId();
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            std::vector<int> refs;
            // The keys go first and then the values, in the same map order. For {a: 1, b: 2} the
            // map is object 0, the keys are 1 and 2, the values 3 and 4, and refs is 1, 2, 3, 4.
            for (auto it = map.begin(); it != map.end(); ++it) {
                // The current size is the index the child is about to get, so it has to be read
                // before the recursive call.
                refs.push_back(int(m_objects.size()));
                if (!flatten(it.key(), depth + 1))
                    return false;
            }
            for (auto it = map.begin(); it != map.end(); ++it) {
                refs.push_back(int(m_objects.size()));
                if (!flatten(it.value(), depth + 1))
                    return false;
            }
            m_objects[index].refs = std::move(refs);
        } else if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
            const QVariantList list = value.toList();
            std::vector<int> refs;
            for (const QVariant &item : list) {
                refs.push_back(int(m_objects.size()));
                if (!flatten(item, depth + 1))
                    return false;
            }
            m_objects[index].refs = std::move(refs);
        }
        return true;
    }

    // Needs a flatten() that succeeded. An object's position in the list is the number that
    // references use, so the order must not change here.
    std::optional<QByteArray> write()
    {
        // Sized for the count, which is one more than the largest index, so every reference fits.
        const int refSize = bytesFor(m_objects.size());
        QByteArray out("bplist00");
        std::vector<quint64> offsets;
        for (const auto &object : m_objects) {
            offsets.push_back(quint64(out.size()));
            if (!writeObject(out, object, refSize))
                return std::nullopt;
        }
        const quint64 tableOffset = quint64(out.size());
        // The table lies behind all objects, so a width that holds its offset holds each object's
        // offset as well.
        const int offsetSize = bytesFor(tableOffset);
        for (quint64 o : offsets)
            appendBigEndian(out, o, offsetSize);
        // The trailer has a fixed length of 32 bytes: 6 zeros, 2 width bytes and three 8-byte
        // numbers. The reader finds the fields by their distance from the end.
        out.append(QByteArray(6, '\0'));
        out.append(char(offsetSize));
        out.append(char(refSize));
        appendBigEndian(out, m_objects.size(), 8);
        // The index of the root, which flatten() always puts first.
        appendBigEndian(out, 0, 8);
        appendBigEndian(out, tableOffset, 8);
        return out;
    }

private:
    // refs stays empty for values without children; for a map it holds all keys, then all values.
    struct Object {
        QVariant value;
        std::vector<int> refs;
    };

    // Counts up to 14 fit into the marker's low half. The value 15 there announces an integer
    // object with the real count, so a 20-character ASCII string starts with 5f 10 14.
    static void writeCount(QByteArray &out, quint8 marker, quint64 count)
    {
        if (count < 15) {
            out.append(char(marker | count));
        } else {
            out.append(char(marker | 0x0f));
            writeInt(out, qint64(count));
        }
    }

    static void writeInt(QByteArray &out, qint64 value)
    {
        // Negative numbers always take 8 bytes, because shorter integers are read back as
        // nonnegative. So -1 becomes 13 followed by eight ff bytes, while 300 becomes 11 01 2c.
        if (value < 0) {
            out.append(char(0x13));
            appendBigEndian(out, quint64(value), 8);
            return;
        }
        const int size = bytesFor(quint64(value));
        const int power = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
        out.append(char(0x10 | power));
        appendBigEndian(out, quint64(value), size);
    }

    static void writeDouble(QByteArray &out, quint8 marker, double d)
    {
        // Copies the bit pattern through memcpy, so that the bytes can be put in order as an
        // integer.
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        out.append(char(marker));
        appendBigEndian(out, bits, 8);
    }

    // False, for a type or value the format can't take here, makes the whole encoding fail.
    static bool writeObject(QByteArray &out, const Object &object, int refSize)
    {
        const QVariant &v = object.value;
        switch (v.typeId()) {
        case QMetaType::Bool:
            out.append(char(v.toBool() ? 0x09 : 0x08));
            return true;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
            writeInt(out, v.toLongLong());
            return true;
        case QMetaType::ULongLong:
            // The reader takes 8-byte integers as signed, so a larger number would come back
            // negative; it is refused instead.
            if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return false;
            writeInt(out, v.toLongLong());
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            writeDouble(out, 0x23, v.toDouble());
            return true;
        case QMetaType::QDateTime: {
            const QDateTime date = v.toDateTime();
            if (!date.isValid())
                return false;
            // Keeps milliseconds as a fraction: 1500 ms after the reference date is stored as 1.5.
            writeDouble(out, 0x33, double(date.toMSecsSinceEpoch() - referenceDateMs) / 1000.0);
            return true;
        }
        case QMetaType::QByteArray: {
            const QByteArray data = v.toByteArray();
            writeCount(out, 0x40, quint64(data.size()));
            out.append(data);
            return true;
        }
        case QMetaType::QString: {
            const QString s = v.toString();
            bool ascii = true;
            // One code unit above 0x7f is enough to store the whole string as UTF-16.
            for (QChar c : s) {
                if (c.unicode() > 0x7f) {
                    ascii = false;
                    break;
                }
            }
            if (ascii) {
                writeCount(out, 0x50, quint64(s.size()));
                out.append(s.toLatin1());
            } else {
                // The count is in UTF-16 units, not bytes or characters, so a character made of a
                // surrogate pair counts as two.
                writeCount(out, 0x60, quint64(s.size()));
                for (QChar c : s)
                    appendBigEndian(out, c.unicode(), 2);
            }
            return true;
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            writeCount(out, 0xa0, quint64(object.refs.size()));
            for (int r : object.refs)
                appendBigEndian(out, quint64(r), refSize);
            return true;
        case QMetaType::QVariantMap:
            // The count is of pairs, half the references: two entries write a count of 2 and four
            // references.
            writeCount(out, 0xd0, quint64(object.refs.size() / 2));
            for (int r : object.refs)
                appendBigEndian(out, quint64(r), refSize);
            return true;
        // An empty QVariant ends up here as well, so a null anywhere in the tree fails the
        // encoding.
        default:
            return false;
        }
    }

    std::vector<Object> m_objects;
};

// Holds the input by reference, so the bytes must outlive the reader. object() relies on the
// members that read() sets after checking them.
class Reader {
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    std::optional<QVariant> read()
    {
        // The shortest input is the 8-byte header and the 32-byte trailer.
        if (m_data.size() < 8 + 32 || !m_data.startsWith("bplist00"))
            return std::nullopt;
        const qsizetype t = m_data.size() - 32;
        m_offsetSize = quint8(m_data[t + 6]);
        m_refSize = quint8(m_data[t + 7]);
        quint64 count = 0, top = 0, table = 0;
        if (!be(t + 8, 8, count) || !be(t + 16, 8, top) || !be(t + 24, 8, table))
            return std::nullopt;
        // The widths have to be checked before the next condition divides by one of them.
        if (!validSize(m_offsetSize) || !validSize(m_refSize) || count == 0 || top >= count)
            return std::nullopt;
        // Dividing the space avoids multiplying a count from the data, which could overflow.
        // `table > t` is tested first so that the subtraction can't wrap.
        if (table < 8 || table > quint64(t) || count > (quint64(t) - table) / m_offsetSize)
            return std::nullopt;
        m_count = count;
        m_table = table;
        // Holds the start of the offset table, which is the end of the object area. The bounds
        // checks below use it as their upper limit.
        m_tableEnd = qsizetype(table);
        return object(top, 0);
    }

private:
    static bool validSize(int s) { return s == 1 || s == 2 || s == 4 || s == 8; }

    // Reads a big-endian number, and leaves `out` untouched when the range lies outside the data.
    bool be(qsizetype at, int size, quint64 &out) const
    {
        if (at < 0 || size <= 0 || at + size > m_data.size())
            return false;
        out = 0;
        for (int i = 0; i < size; ++i)
            out = (out << 8) | quint8(m_data[at + i]);
        return true;
    }

    std::optional<quint64> offsetOf(quint64 ref) const
    {
        if (ref >= m_count)
            return std::nullopt;
        quint64 off = 0;
        // An offset must point behind the 8-byte header and before the table, so at least the
        // marker byte can be read.
        if (!be(qsizetype(m_table + ref * m_offsetSize), m_offsetSize, off) || off < 8 || off >= quint64(m_tableEnd))
            return std::nullopt;
        return off;
    }

    // Reads the length of a counted object: the low nibble, or a following integer object.
    bool count(qsizetype &at, quint8 marker, quint64 &out) const
    {
        const quint8 low = marker & 0x0f;
        if (low != 0x0f) {
            out = low;
            return true;
        }
        if (at >= m_tableEnd)
            return false;
        const quint8 intMarker = quint8(m_data[at]);
        if ((intMarker & 0xf0) != 0x10 || (intMarker & 0x0f) > 3)
            return false;
        const int size = 1 << (intMarker & 0x0f);
        if (!be(at + 1, size, out))
            return false;
        // Moves `at` past the integer object, so on return it stands on the first byte of the
        // content in both forms.
        at += 1 + size;
        return true;
    }

    std::optional<QVariant> object(quint64 ref, int depth)
    {
        // References come from the data and may form a loop; this limit ends such a recursion with
        // an empty result.
        if (depth > 64)
            return std::nullopt;
        const auto off = offsetOf(ref);
        if (!off)
            return std::nullopt;
        qsizetype at = qsizetype(*off);
        // From here on `at` stands just behind the marker, where each case expects its content.
        const quint8 marker = quint8(m_data[at++]);
        const quint8 high = marker & 0xf0;
        switch (high) {
        case 0x00:
            if (marker == 0x08)
                return QVariant(false);
            if (marker == 0x09)
                return QVariant(true);
            return std::nullopt;
        case 0x10: {
            const int power = marker & 0x0f;
            if (power > 3)
                return std::nullopt;
            const int size = 1 << power;
            // Shorter integers fill only the low bytes, so a single ff reads as 255; only the
            // 8-byte form can turn out negative.
            quint64 v = 0;
            if (!be(at, size, v))
                return std::nullopt;
            return QVariant(size == 8 ? qint64(v) : qint64(v));
        }
        case 0x20:
        case 0x30: {
            const int power = marker & 0x0f;
            quint64 bits = 0;
            double d = 0;
            if (power == 3 && be(at, 8, bits)) {
                std::memcpy(&d, &bits, sizeof d);
            } else if (power == 2 && be(at, 4, bits)) {
                const quint32 b32 = quint32(bits);
                float f;
                std::memcpy(&f, &b32, sizeof f);
                d = f;
            } else {
                return std::nullopt;
            }
            if (high == 0x20)
                return QVariant(d);
            // Dates come only in the 8-byte form. NaN and infinity are refused because llround()
            // has no defined result for them.
            if (marker != 0x33 || !std::isfinite(d))
                return std::nullopt;
            return QVariant(QDateTime::fromMSecsSinceEpoch(referenceDateMs + qint64(std::llround(d * 1000.0)), Qt::UTC));
        }
        case 0x40:
        case 0x50:
        case 0x60: {
            quint64 n = 0;
            if (!count(at, marker, n))
                return std::nullopt;
            const quint64 bytes = high == 0x60 ? n * 2 : n;
            // n can be a full 64-bit number, so it is bounded by itself first; only then are the
            // doubled length and the sum meaningful.
            if (n > quint64(m_tableEnd) || at + qsizetype(bytes) > m_tableEnd)
                return std::nullopt;
            if (high == 0x40)
                return QVariant(m_data.mid(at, qsizetype(bytes)));
            if (high == 0x50)
                return QVariant(QString::fromLatin1(m_data.constData() + at, qsizetype(n)));
            QString s;
            s.reserve(qsizetype(n));
            // Joins two bytes into one unit, the high byte first: 20 ac becomes U+20AC.
            for (quint64 i = 0; i < n; ++i)
                s.append(QChar(char16_t((quint8(m_data[at + 2 * i]) << 8) | quint8(m_data[at + 2 * i + 1]))));
            return QVariant(s);
        }
        case 0xa0:
        case 0xd0: {
            quint64 n = 0;
            if (!count(at, marker, n))
                return std::nullopt;
            const quint64 refs = high == 0xd0 ? n * 2 : n;
            // Bounding n by the object count first keeps the product of references and width from
            // overflowing.
            if (n > m_count || at + qsizetype(refs * m_refSize) > m_tableEnd)
                return std::nullopt;
            auto refAt = [&](quint64 i) -> std::optional<quint64> {
                quint64 r = 0;
                if (!be(at + qsizetype(i * m_refSize), m_refSize, r))
                    return std::nullopt;
                return r;
            };
            if (high == 0xa0) {
                QVariantList list;
                for (quint64 i = 0; i < n; ++i) {
                    auto r = refAt(i);
                    if (!r)
                        return std::nullopt;
                    auto item = object(*r, depth + 1);
                    if (!item)
                        return std::nullopt;
                    list.append(*item);
                }
                return QVariant(list);
            }
            QVariantMap map;
            for (quint64 i = 0; i < n; ++i) {
                auto kr = refAt(i);
                // The values' references follow all the keys' references: with n = 2, entry 0 uses
                // references 0 and 2, and entry 1 uses 1 and 3.
                auto vr = refAt(n + i);
                if (!kr || !vr)
                    return std::nullopt;
                auto key = object(*kr, depth + 1);
                // QVariantMap takes string keys only, so any other key type fails the decoding.
                if (!key || key->typeId() != QMetaType::QString)
                    return std::nullopt;
                auto value = object(*vr, depth + 1);
                if (!value)
                    return std::nullopt;
                // When a key occurs twice, the later value replaces the earlier one.
                map.insert(key->toString(), *value);
            }
            return QVariant(map);
        }
        default:
            return std::nullopt;
        }
    }

    const QByteArray &m_data;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_table = 0;
    qsizetype m_tableEnd = 0;
};

} // namespace

// Both passes must succeed; a failure in either gives none and drops the bytes written so far.
std::optional<QByteArray> encode(const QVariant &value)
{
    Writer writer;
    if (!writer.flatten(value))
        return std::nullopt;
    return writer.write();
}

std::optional<QVariant> decode(const QByteArray &data)
{
    return Reader(data).read();
}

} // namespace qh::BinaryPropertyList
