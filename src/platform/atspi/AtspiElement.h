#pragma once

#include "insertion/accessibility/AXTypes.h"

typedef struct _AtspiAccessible AtspiAccessible;

namespace qh {

// The accessible element of every AT-SPI client in the process, so that elements read by one
// compare and hash (bus name and object path) the same in another. Wrapped and unwrapped on the
// AtspiThread; copies may go anywhere, and the last one's release goes back there.
AXElement wrapAtspiAccessible(AtspiAccessible *accessible);
// The element's accessible, or null for an element of another back end.
AtspiAccessible *atspiAccessibleOf(const AXElement &element);

} // namespace qh
