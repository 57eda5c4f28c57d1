#pragma once

#include "insertion/accessibility/AXTypes.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiDocument AtspiDocument;
typedef struct _GError GError;

namespace qh::atspi {

// The reads every AT-SPI client of the process shares. Each is called on the AtspiThread.

struct Unref {
    void operator()(void *object) const;
};
// A GObject reference this code holds; released when it goes.
template<typename T>
using Ref = std::unique_ptr<T, Unref>;
using Accessible = Ref<AtspiAccessible>;

// Connects to the accessibility bus once in the process; false where it cannot be reached (and
// off the AtspiThread, where nothing of libatspi may run).
bool ensureInitialised();
// Every following call waits at most this long for an answer (libatspi's time-out is process-wide).
void applyTimeout(double seconds);
// Maps a GError onto the accessibility error vocabulary (a time-out is CannotComplete); frees it.
AXError takeError(GError *&error);

// `state` is an AtspiStateType.
bool hasState(AtspiAccessible *accessible, int state);
// An object attribute of the accessible. Without the value, `error` (where given) says why.
std::optional<QString> attribute(AtspiAccessible *accessible, const char *name, AXError *error = nullptr);

// The address of the page a web document shows. Engines publish it under different names:
// Gecko as "DocURL", Chromium (and the Electron applications on it) and WebKit as "URI".
// Nothing where neither is set; a read that failed leaves its error in `error` (where given), for
// the caller to map.
std::optional<QString> documentAddress(AtspiDocument *document, GError **error = nullptr);

// The application on the bus of a process, its cache cleared so it is read afresh; null with
// `error` set where there is none.
Accessible applicationOfProcess(qint32 pid, AXError *error);

// The accessibility role name of the AT-SPI roles every client names alike (`role` is an
// AtspiRole); nothing for the others, which each client names in its own way.
std::optional<QString> commonRoleName(int role);

// Whether a field sits in a tool bar of its application's own window (a browser's address bar),
// from the AT-SPI role names of its ancestors ("tool bar", "document web"), nearest first: the
// nearest tool bar or document decides, so a page's own tool bar does not count.
bool inApplicationToolbar(const QStringList &ancestorRoles);
// The AT-SPI role names of an accessible's ancestors below its application, nearest first, at
// most `levels` of them.
QStringList ancestorRoles(AtspiAccessible *accessible, int levels);

} // namespace qh::atspi
