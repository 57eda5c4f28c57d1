#pragma once

#include "ScratchpadTestSupport.h"

#include "ui/scratchpad/editor/ScratchpadTextView.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>

// Driving the editor as a person would: keys through QTest, the event loop turned so that
// deferred typing rules run.
namespace qh::test {

inline ScratchpadBlock heading(const QString &t, qint64 level = 1, qint64 indent = 0)
{
    return ScratchpadBlock::heading(level, text(t), indent);
}
inline ScratchpadBlock quote(const QString &t, qint64 indent = 0) { return ScratchpadBlock::quote(text(t), indent); }

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline void setCaret(ScratchpadTextView &view, int position, int anchor = -1)
{
    QTextCursor c = view.textCursor();
    c.setPosition(anchor < 0 ? position : anchor);
    if (anchor >= 0)
        c.setPosition(position, QTextCursor::KeepAnchor);
    view.setTextCursor(c);
}

// Types text where "{Name}" is a key (Return, Tab, Backtab, Backspace, Escape) and the rest is
// typed character by character; each key is its own event-loop turn.
inline void type(ScratchpadTextView &view, const QString &keys)
{
    static const QRegularExpression token(QStringLiteral("\\{(\\w+)\\}|(.)"), QRegularExpression::DotMatchesEverythingOption);
    for (auto it = token.globalMatch(keys); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        if (name == QLatin1String("Return"))
            QTest::keyClick(&view, Qt::Key_Return);
        else if (name == QLatin1String("ShiftReturn"))
            QTest::keyClick(&view, Qt::Key_Return, Qt::ShiftModifier);
        else if (name == QLatin1String("Tab"))
            QTest::keyClick(&view, Qt::Key_Tab);
        else if (name == QLatin1String("Backtab"))
            QTest::keyClick(&view, Qt::Key_Backtab, Qt::ShiftModifier);
        else if (name == QLatin1String("Backspace"))
            QTest::keyClick(&view, Qt::Key_Backspace);
        else if (name == QLatin1String("Escape"))
            QTest::keyClick(&view, Qt::Key_Escape);
        else if (!name.isEmpty())
            qFatal("unknown key %s", qPrintable(name));
        else if (m.captured(2).front().unicode() < 128)
            QTest::keyClicks(&view, m.captured(2));
        else
            QTest::sendKeyEvent(QTest::Click, &view, Qt::Key_unknown, m.captured(2), Qt::NoModifier); // beyond ASCII
        settle();
    }
}

} // namespace qh::test
