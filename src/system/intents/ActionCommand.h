#pragma once

#include <QString>

#include <functional>
#include <optional>

class QTextStream;

namespace qh::intents {

// "quillhaven --action NAME [TEXT]": hands the action to the application that holds `dataDir`,
// starting `program` first when none runs, prints its answer to `out` and why it failed to
// `err`, and hands either sentence to `tell` too when given (a run from the desktop entry, which
// has no terminal: the desktop's notifications). Returns the command's exit status: 0 done,
// 1 refused ("blocked"), not started, not answered or its question declined, 2 an unknown action.
// An action that takes a text ("ask", "search") and was given none asks `askForText` with its
// prompt first, when given (a terminal or the launcher's window); no answer (Cancel, the input
// ended) runs nothing. An empty answer sends the action without a text.
int runActionCommand(const QString &dataDir, const QString &program, const QString &name, const QString &text,
                     QTextStream &out, QTextStream &err, const std::function<void(const QString &)> &tell = {},
                     const std::function<std::optional<QString>(const QString &prompt)> &askForText = {});

// What an action that takes a text asks when it was given none; none for the other actions.
std::optional<QString> missingTextPrompt(const QString &name);

// Asks for the text a launcher's action left out in a small window of its own, as a launcher has
// no terminal to ask on: titled with what the text is ("Question", "Words"), `prompt` over the
// field. The text typed on OK; none when cancelled. Needs a QApplication.
std::optional<QString> askInWindow(const QString &name, const QString &prompt);

} // namespace qh::intents
