#pragma once

#include "ui/screens/ScreenCatalogue.h"

#include <span>

namespace qh {

// Every area's screen registration, in the order the catalogue lists them.
std::span<const ScreenRegistration> screenLibraries();

} // namespace qh
