#pragma once

#include "shell/MainWindowRequests.h"
#include "shell/TourModel.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace qh {

class QHDialogCenter;

// The text an add popup starts with: what is said and, for a replacement, what is written.
struct ListEntryDraft {
    QString said;
    QString written;
    bool operator==(const ListEntryDraft &) const = default;
};

// A card a page asks the window to show over its content (an add popup, the list import), one
// at a time, above a backdrop. `build` makes the card inside the layer's `parent` and gets the
// function that closes it; `onClosed` runs once when it leaves the screen, however it closed
// (its own buttons, Escape, a click on the backdrop). Escape and the backdrop call
// `requestClose`, which closes unless the card has its own idea (none: close).
// `modal` names the window's card this stands for ("dictionaryAdd", "dictionaryEdit",
// "replacementAdd", "replacementEdit", "listImport") and `payload` carries its data (the draft,
// the word, the rule, the import's kind), so the window keeps it as its one card.
struct PageCard {
    std::function<QWidget *(QWidget *parent, std::function<void()> close)> build;
    std::function<void()> onClosed;
    QString modal;
    QVariant payload;
};

// What a page asks of the main window. Every member may be empty (a page shown on its own).
struct PageRequests {
    // Open the settings modal on a tab, glowing the anchor's row (none: no glow).
    std::function<void(SettingsTab, std::optional<SettingsAnchor>)> openSettings;
    std::function<void(SidebarPage)> openPage;
    std::function<void(PageCard)> showCard;
};

// Shows page cards as forms of a window's dialog centre (its scrim, centring and queue). The
// card's own keys decide Escape; a click on the scrim closes it.
std::function<void(PageCard)> showCardsInDialogCenter(QHDialogCenter *center);

} // namespace qh

Q_DECLARE_METATYPE(qh::ListEntryDraft)
