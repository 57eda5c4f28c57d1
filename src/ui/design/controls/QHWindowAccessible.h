#pragma once

class QWidget;

namespace qh {

// Makes every top-level window whose class is `className` (as its meta-object names it,
// "qh::MainWindow") a window to assistive technology (AT-SPI "frame"), named by its accessible
// name, else by the title the desktop shows. A plain QWidget window is the toolkit's "client"
// (AT-SPI "filler"), which a screen reader's window-title and window-list commands pass over.
// Windows register themselves on construction.
void registerWindowAccessible(const char *className);

// Makes every top-level window whose class is `className` a picture only: a reader's window list
// finds no window, name or part of it (an outline that shows where something will go).
void registerPictureWindowAccessible(const char *className);

} // namespace qh
