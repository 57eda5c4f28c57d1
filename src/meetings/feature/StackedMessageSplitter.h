#pragma once

#include "dictation/controller/DictationPorts.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qh {

// Cuts a finished dictation into chat messages, one sentence each, when it goes by paste into a
// chat application or chat web page. Pure: reads only its arguments and fixed word sets.
namespace StackedMessageSplitter {

using Context = dictation::StackedMessageFacts;

// 2 to 10 messages, or none when the dictation does not qualify (the text is pasted whole).
std::optional<QStringList> messages(const QString &text, const Context &context);
// A line that starts as a bulleted or numbered list item ("- ", "• ", "* ", "1. ", "12) ").
bool containsList(const QString &text);
// The text cut into cleaned sentences: trimmed, a single closing period dropped, none empty.
QStringList sentences(const QString &text);
// Whether the end-mark run `run` (the tail of `sentence`) closes the sentence, with
// `openInverted` inverted marks (¿ ¡) not yet closed.
bool endsSentence(const QString &run, const QString &sentence, int openInverted);

// Exact application ids (case-sensitive) and lower-case page hosts of chats.
bool isChatApplication(const QString &appId);
bool isChatPageHost(const QString &host);

} // namespace StackedMessageSplitter

} // namespace qh
