#pragma once

class QUrl;

namespace qh {

// Whether a link that came from outside (a calendar invitation, an AI answer, a transcript) may
// be opened: only a web page over https. A file:, a .desktop entry or another program's scheme
// would run or show something on this computer on a stranger's word.
bool mayOpenOutsideLink(const QUrl &link);

} // namespace qh
