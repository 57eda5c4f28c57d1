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
// Registers one more painted line of text, read as static text by its accessible name.
void registerKitCaption(const char *className);

// A list whose keys move its selection while the keyboard stays on the list's container (the
// meetings home) makes the row or card the keys are on a screen reader's focus: that item's
// accessible state says focused (its face reads `hasListReaderFocus`), and it gets the focus
// event as it becomes it, so the reader says it.
void setListReaderFocus(QWidget *item, bool focused);
bool hasListReaderFocus(const QWidget *item);

} // namespace qh
