#pragma once

class QUndoStack;
class QWidget;

namespace qh {

class ScreenCatalogue;
class ScreenContext;
class ToastCenter;

// The Home page's screens: the history with pinned, kept and hidden rows, the empty history,
// the alert tones and the download banner, search, the cards and a toast, in the page cards of
// the designed and the smallest main window.
void registerHomeScreens(ScreenCatalogue &catalogue);
// The Home page over the screens' sample history, alert-free and with its next meeting, for the
// main window's screens; it keeps its data alive.
QWidget *homeScreenPage(ScreenContext &context, ToastCenter *toasts, QUndoStack *undo);

} // namespace qh
