#include "app/ScratchpadWiring.h"


#include "ai/AiAvailability.h"
#include "ai/EnhancementService.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "input/HotkeyManager.h"
#include "insertion/context/ContinuityRules.h"
#include "insertion/paste/UserClipboard.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/x11/X11InputObserver.h"
#include "platform/x11/X11ScratchpadDesktop.h"
#include "platform/x11/X11ScratchpadFocus.h"
#include "platform/x11/X11ScratchpadHotkey.h"
#include "ui/scratchpad/editor/ScratchpadSpelling.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "scratchpad/notes/ScratchpadAI.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadShortcutController.h"
#include "scratchpad/session/ScratchpadCopyWatch.h"
#include "scratchpad/session/ScratchpadSessionLibrary.h"
#include "scratchpad/adapters/ScratchpadDictationAdapters.h"
#include "scratchpad/adapters/ScratchpadQuietDesktop.h"
#include "scratchpad/adapters/ScratchpadShellService.h"
#include "ui/scratchpad/windows/ScratchpadWindowContent.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"
#include "ui/design/tokens/AppAppearance.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace qh {

struct ScratchpadWiring::Private {
    // The window layer (declared first, so it goes last: the feature holds the manager).
    std::unique_ptr<ScratchpadDesktopEvents> desktop;
    std::unique_ptr<X11ScratchpadFocus> focus;
    ScratchpadQtWindowSystem system;
    std::unique_ptr<QtPasteboard> pasteboard;
    std::unique_ptr<ScratchpadCopyWatch> copyWatch;
    std::unique_ptr<ScratchpadLibrarySessions> sessions;
    ScratchpadWindowManager *windows = nullptr; // owned by the feature
    std::unique_ptr<X11ScratchpadHotkey> hotkey;
    std::unique_ptr<X11ScratchpadComponent> component;
    std::unique_ptr<ScratchpadAIClient> client;
    std::unique_ptr<ScratchpadAIService> ai;
    std::unique_ptr<ScratchpadFeature> feature;
    std::unique_ptr<HotkeysForScratchpad> hotkeys;
    std::unique_ptr<DictationForScratchpad> dictation;
    std::unique_ptr<ScratchpadShortcutController> controller;
    std::unique_ptr<ScratchpadReceiverOverFeature> receiver;
    ScratchpadShellService *service = nullptr;
    QPointer<LocalTranscriptionController> transcription;
    QPointer<HotkeyManager> hotkeyManager;
    std::shared_ptr<ScratchpadSpelling> spelling;
    UserClipboard *clipboard = nullptr;
    AppDefaults *defaults = nullptr;
    Clock *clock = nullptr;

    // Text the user copies from a note window, through the clipboard that ends a running
    // dictation's loan first.
    bool copyText(const QString &text) const { return clipboard && qh::copyText(*clipboard, text); }
};

ScratchpadWiring::ScratchpadWiring(Dependencies deps, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->defaults = deps.defaults;
    d->clock = deps.clock;
    d->clipboard = deps.clipboard;
    d->hotkeyManager = deps.hotkeys;
    // The one spelling of every note's text view; set before any view is made, since a view
    // decides at its making whether it underlines.
    if (deps.spellChecker) {
        QPointer<PersonalDictionaryStore> dictionary = deps.dictionary;
        d->spelling = std::make_shared<ScratchpadSpelling>(
            deps.spellChecker,
            [dictionary] {
                QStringList words;
                if (dictionary) {
                    for (const VocabularyWord &word : dictionary->vocabularyWords())
                        words.append(word.word);
                }
                return words;
            },
            [dictionary](const QString &word) {
                if (dictionary)
                    dictionary->addWords(word);
            },
            deps.spellingLanguages);
        ScratchpadSpelling::setCurrent(d->spelling);
    }
    d->hotkey = std::make_unique<X11ScratchpadHotkey>(deps.shortcuts, deps.externalKeys);
    d->component = std::make_unique<X11ScratchpadComponent>(deps.shortcuts, deps.externalKeys);

    ScratchpadFeature::Setup setup;
    setup.root = deps.dataDirectory + QStringLiteral("/Scratchpad");
    setup.defaults = deps.defaults;
    setup.registration = d->hotkey.get();
    setup.component = d->component.get();
    setup.windows = makeWindows(deps);
    setup.clock = deps.clock;
    d->feature = std::make_unique<ScratchpadFeature>(std::move(setup));
    connectWindows();
    setMakeContent({});
    d->feature->continuesSentence = [](const QString &before) {
        return ContinuityRules::continuesSentence(before, DestinationKind::Document);
    };

    // The AI service only where there is one (an address, or the one this application runs);
    // without one no transform or suggestion is sent.
    if (AiServiceTarget *target = deps.enhancement && deps.sendsToAi ? deps.enhancement->serviceTarget() : nullptr;
        target && deps.network)
        d->client = std::make_unique<ScratchpadAIClient>(*deps.network, *target, *deps.clock);
    ScratchpadAIService::Sources sources;
    QPointer<EnhancementService> enhancement = deps.enhancement;
    sources.languages = [enhancement] {
        if (!enhancement)
            return QStringList();
        QStringList languages = enhancement->selectedLanguages().values();
        std::sort(languages.begin(), languages.end());
        return languages;
    };
    AppDefaults *defaults = deps.defaults;
    sources.safetyIdentifier = [defaults] { return EnhancementService::safetyIdentifier(*defaults); };
    // The application's one answer to whether the AI service can be reached.
    QPointer<AiAvailability> availability = enhancement ? enhancement->availability() : nullptr;
    d->ai = std::make_unique<ScratchpadAIService>(d->client.get(), sources);
    d->ai->setUnreachableReason([availability] { return availability ? availability->reason() : QString(); });
    d->ai->setReachabilityWatch([availability](QObject *context, std::function<void()> changed) {
        if (availability)
            QObject::connect(availability, &AiAvailability::changed, context, std::move(changed));
    });
    d->feature->setAI(d->ai.get());

    d->transcription = deps.controller;
    if (deps.controller) {
        d->receiver = std::make_unique<ScratchpadReceiverOverFeature>(d->feature.get());
        deps.controller->setScratchpadReceiver(d->receiver.get());
    }
    d->hotkeys = std::make_unique<HotkeysForScratchpad>(deps.hotkeys);
    d->dictation = std::make_unique<DictationForScratchpad>(deps.controller);
    d->controller = std::make_unique<ScratchpadShortcutController>(d->feature.get(), d->hotkeys.get(), d->dictation.get(), nullptr,
                                                                 deps.keyClock);
    d->controller->install();
    d->feature->setShortcut(d->controller.get());
    d->service = new ScratchpadShellService(d->feature.get(), this);
    d->feature->warmUp();
}

std::unique_ptr<ScratchpadWindowManagerPort> ScratchpadWiring::makeWindows(const Dependencies &deps)
{
    if (deps.inputObserver)
        d->desktop = X11ScratchpadDesktop::create(*deps.inputObserver, deps.x11);
    if (!d->desktop)
        d->desktop = std::make_unique<ScratchpadQuietDesktop>([] { return X11InputObserver::monotonicSeconds(); });
    d->focus = X11ScratchpadFocus::create(deps.x11);
    if (X11ScratchpadFocus *focus = d->focus.get()) {
        d->system.queryFront = [focus]() -> std::optional<ScratchpadWindowSystem::FrontWindow> {
            focus->remember();
            const auto window = focus->rememberedWindow();
            if (!window)
                return std::nullopt;
            return ScratchpadWindowSystem::FrontWindow{*window, focus->rememberedProcess()};
        };
        d->system.frontAlive = [focus](const ScratchpadWindowSystem::FrontWindow &front) { return focus->exists(front.window); };
        d->system.activateFront = [focus](const ScratchpadWindowSystem::FrontWindow &front) { focus->activate(front.window); };
        d->system.configure = [](QWidget *panel) { X11ScratchpadFocus::configurePanel(panel, true); };
        d->system.present = [focus](QWidget *panel) { focus->present(panel); };
        d->system.stacking = [focus] { return focus->stackingFrontToBack(); };
    }
    d->system.reducedMotion = [] { return SystemAppearance::shared().values().reduceMotion; };
    d->pasteboard = std::make_unique<QtPasteboard>(QGuiApplication::clipboard());
    QtPasteboard *pasteboard = d->pasteboard.get();
    // A copy from a note's text and the window's Copy button are counted by the same counter
    // the watch reads. That counter follows the toolkit's clipboard, so the window's Copy writes
    // that clipboard and not the user clipboard: in a Wayland session the user clipboard writes
    // through data-control, whose change the toolkit sees late or not at all, and the watch would
    // then take its own copy for a later one and never see the paste.
    d->copyWatch = std::make_unique<ScratchpadCopyWatch>(*d->desktop, [] { return ScratchpadTextView::clipboardChangeCount(); },
                                                         *deps.clock);

    ScratchpadWindowManager::Dependencies windowDeps;
    windowDeps.system = &d->system;
    windowDeps.desktop = d->desktop.get();
    windowDeps.copyWatch = d->copyWatch.get();
    // The copy is the user's own: a dictation still lending the clipboard must not put the
    // clipboard from before it back over the note's words.
    windowDeps.noteCopied = [p = d.get()] {
        if (p->clipboard)
            p->clipboard->yieldLoan();
    };
    windowDeps.clock = deps.clock;
    windowDeps.makeModel = ScratchpadWindowContent::makeModels({
        .root = deps.dataDirectory + QStringLiteral("/Scratchpad"),
        .library = [p = d.get()] { return static_cast<ScratchpadSessionLibrary *>(p->sessions.get()); },
        .writeClipboard = [pasteboard](const QString &text, const QString &html) { pasteboard->writeText(text, html); },
        .clock = *deps.clock,
    });
    windowDeps.editorView = &ScratchpadWindowContent::editorView;
    auto windows = std::make_unique<ScratchpadWindowManager>(std::move(windowDeps));
    d->windows = windows.get();
    // The spelling dictionary is held only while a note window is on screen.
    if (d->spelling)
        connect(windows.get(), &ScratchpadWindowManager::putAway, d->spelling.get(), &ScratchpadSpelling::release);
    return windows;
}

void ScratchpadWiring::connectWindows()
{
    ScratchpadFeature *feature = d->feature.get();
    d->sessions = std::make_unique<ScratchpadLibrarySessions>(feature->library());
    ScratchpadWindowManager::Notes notes;
    notes.library = d->sessions.get();
    notes.isLoaded = [feature] { return feature->library().isLoaded(); };
    notes.loadIfNeeded = [feature] { return feature->library().loadIfNeeded(); };
    notes.openBehavior = [feature] { return feature->preferences().openBehavior(); };
    notes.pinnedActivated = [feature](const QUuid &id) {
        feature->library().markActive(id);
        feature->preferences().setLastActivePinnedNote(id);
    };
    notes.remember = [feature](const std::optional<ScratchpadResumePoint> &point) { feature->preferences().setResumePoint(point); };
    notes.resume = [feature] { return feature->preferences().resumePoint(); };
    d->windows->setNotes(std::move(notes));
}

void ScratchpadWiring::setMakeContent(ScratchpadWindowController::MakeContent makeContent)
{
    if (!makeContent)
        makeContent = ScratchpadWindowContent::makeViews({
            .feature = *d->feature,
            .windows = *d->windows,
            .defaults = d->defaults,
            .hotkeys = d->hotkeyManager,
            .copyText = [p = d.get()](const QString &text) { return p->copyText(text); },
            .clock = *d->clock,
        });
    d->windows->makeContent = std::move(makeContent);
}

void ScratchpadWiring::toggleFromWidget(const QRectF &pill, WidgetEdge edge)
{
    using Edge = ScratchpadPlacement::WidgetEdge;
    const Edge placement = edge == WidgetEdge::left ? Edge::Left : edge == WidgetEdge::right ? Edge::Right : Edge::Bottom;
    const QRectF flipped = ScratchpadPlacement::flip(pill, d->system.mainBottom());
    d->windows->toggle(ScratchpadPlacement::Origin::widget(flipped, placement));
}

ScratchpadWindowManager *ScratchpadWiring::windows() const
{
    return d->windows;
}

ScratchpadDesktopEvents &ScratchpadWiring::desktop() const
{
    return *d->desktop;
}

ScratchpadCopyWatch *ScratchpadWiring::copyWatch() const
{
    return d->copyWatch.get();
}

void ScratchpadWiring::configureMessagePreview(QWidget *panel) const
{
    if (d->focus)
        X11ScratchpadFocus::configurePanel(panel, false);
}

void ScratchpadWiring::presentMessagePreview(QWidget *panel) const
{
    if (d->focus) {
        d->focus->present(panel);
        return;
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
}

bool ScratchpadWiring::noteHasKeyboard() const
{
    if (!d->windows)
        return false;
    for (ScratchpadWindowController *window : d->windows->windows()) {
        if (window->isVisible() && window->isKeyWindow())
            return true;
    }
    return false;
}

ScratchpadWiring::~ScratchpadWiring()
{
    if (d->transcription)
        d->transcription->setScratchpadReceiver(nullptr);
    d->controller.reset();
    if (d->spelling && ScratchpadSpelling::current() == d->spelling.get())
        ScratchpadSpelling::setCurrent(nullptr);
}

ScratchpadFeature *ScratchpadWiring::feature() const
{
    return d->feature.get();
}

ScratchpadService *ScratchpadWiring::service() const
{
    return d->service;
}

} // namespace qh

#include "moc_ScratchpadWiring.cpp"
