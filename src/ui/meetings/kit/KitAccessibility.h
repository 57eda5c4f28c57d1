#pragma once

#include <QAccessible>

class QWidget;

namespace qh {

// Accessible faces of the kit's views: decorations are hidden, captions read as static text,
// a placeholder reads as one element with its own label and no children.
enum class KitAccessibleKind { Decoration, Caption, Placeholder };

// Registers the kit's classes with the design system's accessibility factory (once).
void registerKitAccessibility();

// Registers one more class of decoration (hidden from assistive technologies), once per name.
void registerKitDecoration(const char *className);

} // namespace qh
