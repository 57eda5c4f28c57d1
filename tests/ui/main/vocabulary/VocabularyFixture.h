/*
 * Builds the surroundings that vocabulary page tests run in, and offers makers for sample words
 * and rules. A test constructs the fixture, fills its store, and passes context() with the window
 * to a page, so page, toasts, undo stack and dialogs share the same objects. The toasts and the
 * overlay host are given one clock, which the test moves by hand.
 */
#pragma once

#include "ui/design/controls/TooltipRegions.h"
#include "ui/design/lists/QHBorderedList.h"
#include "core/AppDefaults.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/vocabulary/VocabularyPageContext.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QUuid>
#include <QWidget>

#include <memory>

namespace qh::test {

// A window's worth of what the vocabulary pages live in: a real dictionary store in a
// temporary folder (or at a given path), toasts on a manual clock, the undo stack, and a
// window whose dialog centre shows the pages' cards.
struct VocabularyFixture {
    // Declared first because the settings file and the default store path lie inside it; members
    // are destroyed in reverse, so the folder outlives the store and the settings.
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("Test")};
    std::unique_ptr<PersonalDictionaryStore> store;
    ManualClock clock;
    ToastCenter toasts{clock};
    QUndoStack undo;
    QWidget window;
    QHOverlayHost *overlays = nullptr;

    explicit VocabularyFixture(const QString &storePath = {})
    {
        store = std::make_unique<PersonalDictionaryStore>(
            storePath.isEmpty() ? dir.filePath(QStringLiteral("PersonalDictionary.json")) : storePath, defaults,
            [] { return QString(); });
        window.resize(1126, 798);
        env::set(&window, qhStaticRendering, true);
        overlays = new QHOverlayHost(&window, clock);
    }

    // Apart from showCard, what is set here points into this fixture, so the fixture has to be
    // declared before the page and outlive it.
    VocabularyPageContext context()
    {
        VocabularyPageContext c;
        c.store = store.get();
        c.toasts = &toasts;
        c.undoStack = &undo;
        c.clock = &clock;
        c.requests.showCard = showCardsInDialogCenter(overlays->dialogs());
        return c;
    }

    // The identifier is fresh at each call: two words with the same text are still different
    // entries.
    static VocabularyWord word(const QString &text, const QDateTime &added, bool learned = false, bool imported = false)
    {
        VocabularyWord w;
        w.id = QUuid::createUuid();
        w.word = text;
        w.dateAdded = added;
        w.source = learned ? VocabularyWordSource::Learned : VocabularyWordSource::Manual;
        if (imported)
            w.importedAt = added;
        return w;
    }

    static WordReplacement rule(const QString &said, const QString &written, const QDateTime &added, bool enabled = true)
    {
        WordReplacement r;
        r.id = QUuid::createUuid();
        r.originalText = said;
        r.replacementText = written;
        r.isEnabled = enabled;
        r.dateAdded = added;
        return r;
    }
};

// The tooltips met while the pointer crosses a row from edge to edge.
inline QStringList tooltipsAlong(QHBorderedList *list, qsizetype row)
{
    auto *tooltips = list->findChild<TooltipRegions *>();
    QStringList seen;
    if (!tooltips)
        return seen;
    const QRectF rect = list->rowRect(row);
    // Steps of 2 from the left edge at mid-height; a text met over several steps is kept once, in
    // the order first met.
    for (double x = rect.left(); x < rect.right(); x += 2) {
        const QPointF at(x, rect.center().y());
        QMouseEvent move(QEvent::MouseMove, at, list->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &move);
        if (tooltips->current() && !seen.contains(tooltips->current()->content.text))
            seen << tooltips->current()->content.text;
    }
    return seen;
}

} // namespace qh::test
