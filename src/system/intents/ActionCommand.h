#pragma once

#include <QString>

class QTextStream;

namespace qh::intents {

// "quillhaven --action NAME [TEXT]": hands the action to the application that holds `dataDir`,
// starting `program` first when none runs, prints its answer to `out` and why it failed to
// `err`. Returns the command's exit status: 0 done, 1 refused ("blocked"), not started or not
// answered, 2 an unknown action.
int runActionCommand(const QString &dataDir, const QString &program, const QString &name, const QString &text,
                     QTextStream &out, QTextStream &err);

} // namespace qh::intents
