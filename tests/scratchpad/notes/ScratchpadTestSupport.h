/*
 * Builds runs, inlines and blocks from plain strings, and turns blocks back into JSON text so that
 * a failed comparison can print both sides. The paragraph and list builders share one text helper,
 * so they treat empty strings alike.
 */
#pragma once

#include "scratchpad/notes/ScratchpadDocument.h"
#include "scratchpad/notes/ScratchpadJson.h"
#include "core/StoredJson.h"

#include <QTest>

// Short builders for block fixtures, and a readable form of blocks for failure messages.
namespace qh::test {

inline ScratchpadRun run(const QString &text, qint64 marks = 0, std::optional<QUrl> link = std::nullopt)
{
    return ScratchpadRun(text, marks, std::move(link));
}

// Empty text gives an inline with no runs at all, rather than one run holding nothing.
inline ScratchpadInline text(const QString &t, qint64 marks = 0)
{
    if (t.isEmpty())
        return {};
    return {{run(t, marks)}};
}

inline ScratchpadBlock para(const QString &t, qint64 indent = 0) { return ScratchpadBlock::paragraph(text(t), indent); }
inline ScratchpadBlock bullet(const QString &t, qint64 indent = 0)
{
    return ScratchpadBlock::listItem(ScratchpadListKind::bullet(), text(t), indent);
}
inline ScratchpadBlock numbered(const QString &t, qint64 start, qint64 indent = 0)
{
    return ScratchpadBlock::listItem(ScratchpadListKind::ordered(start), text(t), indent);
}
inline ScratchpadBlock checkItem(const QString &t, bool done, qint64 indent = 0)
{
    return ScratchpadBlock::listItem(ScratchpadListKind::check(done), text(t), indent);
}
// A string that is no UUID parses to the null id without any error, so a mistyped fixture goes
// unnoticed here.
inline ScratchpadBlock image(const QString &uuid, double w = 320, double h = 240)
{
    return ScratchpadBlock::imageBlock({QUuid::fromString(uuid), w, h});
}

inline QString describe(const ScratchpadBlocks &blocks)
{
    return QString::fromUtf8(ScratchpadJson::encodeSorted(ScratchpadJson::fromBlocks(blocks)).valueOr(QByteArray("<unwritable>")));
}

// Wraps the runs in a paragraph to reuse the block form, so the output shows that paragraph too.
inline QString describe(const QList<ScratchpadRun> &runs)
{
    return describe(ScratchpadBlocks{ScratchpadBlock::paragraph({runs})});
}

} // namespace qh::test

// Each argument is evaluated once, into a local. QVERIFY2 returns from the calling function on
// failure, so use this only where a plain return is allowed.
#define QH_COMPARE_BLOCKS(actual, expected)                                                                         \
    do {                                                                                                            \
        const auto a_ = (actual);                                                                                   \
        const auto e_ = (expected);                                                                                 \
        QVERIFY2(a_ == e_, qPrintable(QStringLiteral("\n actual:   %1\n expected: %2").arg(qh::test::describe(a_), qh::test::describe(e_)))); \
    } while (false)

// Lets these types serve as test data columns. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(qh::ScratchpadBlocks)
Q_DECLARE_METATYPE(QList<qh::ScratchpadRun>)
