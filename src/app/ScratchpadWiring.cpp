#include "app/ScratchpadWiring.h"

#include "input/ExternalKeyTriggers.h"

#include "ai/AiAvailability.h"
#include "ai/EnhancementClient.h"
#include "ai/EnhancementProxyUrl.h"
#include "ai/EnhancementService.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "input/HotkeyManager.h"
#include "insertion/context/ContinuityRules.h"
#include "insertion/paste/UserClipboard.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/x11/X11GlobalShortcuts.h"
#include "platform/x11/X11InputObserver.h"
#include "platform/x11/X11ScratchpadDesktop.h"
#include "platform/x11/X11ScratchpadFocus.h"
#include "platform/x11/X11ScratchpadHotkey.h"
#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/editor/ScratchpadSpelling.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "scratchpad/notes/ScratchpadAI.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "scratchpad/notes/ScratchpadPorts.h"
#include "scratchpad/notes/ScratchpadShortcutController.h"
#include "scratchpad/session/ScratchpadCopyWatch.h"
#include "scratchpad/session/ScratchpadSession.h"
#include "scratchpad/session/ScratchpadSessionLibrary.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/scratchpad/transforms/ScratchpadTransformsBar.h"
#include "ui/scratchpad/transforms/ScratchpadVersionHistory.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "ui/scratchpad/views/ScratchpadViewServices.h"
#include "ui/scratchpad/views/ScratchpadWindowView.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"
#include "ui/design/AppAppearance.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace qh {

namespace {

class DictationForScratchpad final : public ScratchpadDictationPort {
public:
    explicit DictationForScratchpad(LocalTranscriptionController *controller) : m_controller(controller) {}
    Phase phase() const override
    {
        if (!m_controller)
            return Phase::Idle;
        switch (m_controller->phase()) {
        case dictation::Phase::Idle: return Phase::Idle;
        case dictation::Phase::Recording: return Phase::Recording;
        case dictation::Phase::Transcribing: return Phase::Transcribing;
        case dictation::Phase::Enhancing: return Phase::Enhancing;
        }
        return Phase::Idle;
    }
    bool insertionWorkInProgress() const override { return m_controller && m_controller->insertionWorkInProgress(); }
    std::optional<ScratchpadDictationTicket> scratchpadRoute() const override
    {
        if (!m_controller)
            return std::nullopt;
        const auto route = m_controller->deliveryRoute();
        if (route.kind != dictation::DeliveryRoute::Kind::Scratchpad || !route.ticket)
            return std::nullopt;
        return ScratchpadDictationTicket{route.ticket->sessionId, route.ticket->noteId, route.ticket->continuesSentence};
    }
    QCoro::Task<void> startRecording(ScratchpadDictationTicket ticket) override
    {
        if (!m_controller)
            co_return;
        auto start = m_controller->startRecording(dictation::ScratchpadTicket{ticket.sessionID, ticket.noteID, ticket.continuesSentence});
        co_await std::move(start);
    }
    QCoro::Task<void> stopRecording() override
    {
        if (!m_controller)
            co_return;
        auto stop = m_controller->stopRecording();
        co_await std::move(stop);
    }
    void showRecordingError(const QString &message) override
    {
        if (m_controller)
            m_controller->showFeedback(dictation::InsertionFeedback::recordingError(message), message);
    }

private:
    QPointer<LocalTranscriptionController> m_controller;
};

class HotkeysForScratchpad final : public ScratchpadHotkeysPort {
public:
    explicit HotkeysForScratchpad(HotkeyManager *manager) : m_manager(manager)
    {
        if (manager)
            connect(manager, &HotkeyManager::selectedHotkeyChanged, this, &ScratchpadHotkeysPort::selectedHotkeyChanged);
    }
    HotkeyOption selectedHotkey() const override { return m_manager ? m_manager->selectedHotkey() : HotkeyOption::None; }
    void setCapturingShortcut(bool capturing) override
    {
        if (m_manager)
            m_manager->setCapturingShortcut(capturing);
    }
    std::optional<HotkeySource> arbiterOwner() const override
    {
        return m_manager ? m_manager->sourceArbiter().owner : std::nullopt;
    }
    void setArbiterOwner(std::optional<HotkeySource> owner) override
    {
        if (m_manager)
            m_manager->sourceArbiter().owner = owner;
    }

private:
    QPointer<HotkeyManager> m_manager;
};

// The feature as the dictation controller's receiver: the transcript is fitted to the text
// around the caret (spacing, capitals) as for any document, then inserted as a dictated edit.
class ScratchpadReceiverOverFeature final : public dictation::ScratchpadReceiver {
public:
    explicit ScratchpadReceiverOverFeature(ScratchpadFeature *feature) : m_feature(feature) {}
    std::optional<dictation::ScratchpadTicket> ticketForFocusedNote() const override
    {
        if (!m_feature)
            return std::nullopt;
        const auto ticket = m_feature->dictationTicket();
        if (!ticket)
            return std::nullopt;
        return dictation::ScratchpadTicket{ticket->sessionID, ticket->noteID, ticket->continuesSentence};
    }
    bool insertDictation(const QString &text, const dictation::ScratchpadTicket &ticket, const dictation::ContinuityHints &hints) override
    {
        if (!m_feature)
            return false;
        const ScratchpadDictationTicket own{ticket.sessionId, ticket.noteId, ticket.continuesSentence};
        const ScratchpadFeature::Context context = m_feature->dictationContext(own);
        ContinuityHints fitted;
        fitted.languageCode = hints.languageCode;
        fitted.aiUsedNearbyText = hints.aiUsedNearbyText;
        fitted.protectedWords = hints.protectedWords;
        const Seam seam{context.before, context.after, context.startsNote};
        const QString formatted = ContinuityRules::apply(text, DestinationKind::Document, FieldTraits{FieldTraits::MultiLine}, seam, fitted).text;
        return m_feature->deliverDictation(formatted, own);
    }

private:
    QPointer<ScratchpadFeature> m_feature;
};

// Without an X server nothing outside is observed: no claim ends by itself, no copy is watched.
class QuietDesktop final : public ScratchpadDesktopEvents {
public:
    double now() const override { return X11InputObserver::monotonicSeconds(); }
    std::optional<qint32> frontmostProcess() const override { return std::nullopt; }
    qint32 ownProcess() const override { return qint32(QCoreApplication::applicationPid()); }
    std::optional<quint32> pasteKeycode() const override { return std::nullopt; }
    Watch watchMouseDowns(std::function<void(double)>) override { return std::make_shared<int>(); }
    Watch watchActivations(std::function<void(std::optional<qint32>)>) override { return std::make_shared<int>(); }
    Watch watchKeyPresses(std::function<void(const KeyStroke &)>) override { return std::make_shared<int>(); }
};

class ScratchpadShellService final : public ScratchpadService {
public:
    ScratchpadShellService(ScratchpadFeature *feature, QObject *parent) : ScratchpadService(parent), m_feature(feature)
    {
        connect(&feature->library(), &ScratchpadLibrary::deleteAllFailedChanged, this,
                &ScratchpadService::deleteAllFailedChanged);
    }
    void deleteAllNotes() override
    {
        if (m_feature)
            m_feature->deleteAllNotes();
    }
    bool deleteAllFailed() const override { return m_feature && m_feature->library().deleteAllFailed(); }
    bool hasUnsavedWork() const override { return m_feature && m_feature->hasUnsavedWork(); }
    void saveForTermination(Done done) override
    {
        if (!m_feature) {
            done();
            return;
        }
        [](QPointer<ScratchpadFeature> feature, Done done) -> QCoro::Task<void> {
            auto flush = feature->flushForQuit();
            co_await std::move(flush);
            done();
        }(m_feature, std::move(done));
    }
    void revealUnsavedWork() override
    {
        if (m_feature)
            m_feature->revealUnsavedWork();
    }

private:
    QPointer<ScratchpadFeature> m_feature;
};

// One dropped or pasted image stored with the session's note; the store's refusals become the
// editor's notices (too large, cancelled without a notice, anything else "can't be added").
QCoro::Task<std::variant<ScratchpadImageRef, ScratchpadImageRefusal>> importImage(QPointer<ScratchpadSession> session,
                                                                                 QByteArray bytes, int imageCount)
{
    if (!session)
        co_return ScratchpadImageRefusal::Cancelled;
    auto saving = session->importImage(std::move(bytes), imageCount);
    const Result<ScratchpadImageRef> stored = co_await std::move(saving);
    if (stored)
        co_return *stored;
    if (stored.error().code == ScratchpadNoteFiles::tooLargeCode)
        co_return ScratchpadImageRefusal::TooLarge;
    if (stored.error().code == QLatin1String("cancelled"))
        co_return ScratchpadImageRefusal::Cancelled;
    co_return ScratchpadImageRefusal::Other;
}

} // namespace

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
            });
        ScratchpadSpelling::setCurrent(d->spelling);
    }
    d->hotkey = std::make_unique<X11ScratchpadHotkey>(deps.shortcuts, deps.externalKeys);
    d->component = std::make_unique<X11ScratchpadComponent>(deps.shortcuts);

    ScratchpadFeature::Setup setup;
    setup.root = deps.dataDirectory + QStringLiteral("/Scratchpad");
    setup.defaults = deps.defaults;
    setup.registration = d->hotkey.get();
    setup.component = d->component.get();
    setup.windows = makeWindows(deps);
    setup.clock = deps.clock;
    d->feature = std::make_unique<ScratchpadFeature>(std::move(setup));
    connectWindows();
    d->feature->continuesSentence = [](const QString &before) {
        return ContinuityRules::continuesSentence(before, DestinationKind::Document);
    };

    // The AI service only with an AI service URL; without one no transform or suggestion is sent.
    const std::optional<QUrl> proxy = deps.enhancement ? deps.enhancement->resolvedProxyUrl() : EnhancementProxyUrl::defaultUrl();
    if (proxy)
        d->client = std::make_unique<ScratchpadAIClient>(EnhancementClient::defaultSession(), *proxy, deps.authorization, *deps.clock);
    else if (AiServiceTarget *local = deps.enhancement ? deps.enhancement->target() : nullptr)
        d->client = std::make_unique<ScratchpadAIClient>(EnhancementClient::defaultSession(), *local, *deps.clock);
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
    d->feature->setAI(d->ai.get());

    d->transcription = deps.controller;
    if (deps.controller) {
        d->receiver = std::make_unique<ScratchpadReceiverOverFeature>(d->feature.get());
        deps.controller->setScratchpadReceiver(d->receiver.get());
    }
    d->hotkeys = std::make_unique<HotkeysForScratchpad>(deps.hotkeys);
    d->dictation = std::make_unique<DictationForScratchpad>(deps.controller);
    d->controller = std::make_unique<ScratchpadShortcutController>(d->feature.get(), d->hotkeys.get(), d->dictation.get());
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
        d->desktop = std::make_unique<QuietDesktop>();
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
        d->system.present = [focus](QWidget *panel) {
            if (!panel->property("qhScratchpadConfigured").toBool()) {
                X11ScratchpadFocus::configurePanel(panel, true);
                panel->setProperty("qhScratchpadConfigured", true);
            }
            focus->present(panel);
        };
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

    Private *p = d.get();
    Clock *clock = deps.clock;
    ScratchpadWindowManager::Dependencies windowDeps;
    windowDeps.system = &d->system;
    windowDeps.desktop = d->desktop.get();
    windowDeps.copyWatch = d->copyWatch.get();
    windowDeps.clock = clock;
    // The stored images' files, looked up where an image view asks for one (a directory listing
    // of the images folder; nothing is written through this).
    auto imageFiles = std::make_shared<const ScratchpadNoteFiles>(deps.dataDirectory + QStringLiteral("/Scratchpad"),
                                                                  [] { return QDateTime::currentDateTimeUtc(); });
    windowDeps.makeModel = [p, clock, pasteboard, imageFiles] {
        ScratchpadSessionLibrary *library = p->sessions.get();
        return std::make_unique<ScratchpadWindowModel>(
            library,
            [library, clock, imageFiles](std::optional<QUuid> noteID) {
                auto session = std::make_unique<ScratchpadSession>(
                    noteID, library, [](const ScratchpadBlocks &blocks) { return std::make_unique<ScratchpadEditorController>(blocks); },
                    *clock);
                // Dropped and pasted images are stored with the note; stored ones are shown.
                if (auto *editor = qobject_cast<ScratchpadEditorController *>(session->editor())) {
                    QPointer<ScratchpadSession> guarded(session.get());
                    editor->configureImages([imageFiles](const QUuid &id) { return imageFiles->imagePath(id); },
                                            [guarded](QByteArray bytes, int imageCount) {
                                                return importImage(guarded, std::move(bytes), imageCount);
                                            });
                }
                return session;
            },
            [pasteboard](const QString &text, const QString &html) {
                pasteboard->writeText(text, html);
                return ScratchpadTextView::clipboardChangeCount();
            },
            *clock);
    };
    windowDeps.editorView = [](ScratchpadSession *session) -> QWidget * {
        auto *editor = session ? qobject_cast<ScratchpadEditorController *>(session->editor()) : nullptr;
        return editor ? editor->textView() : nullptr;
    };
    auto windows = std::make_unique<ScratchpadWindowManager>(std::move(windowDeps));
    d->windows = windows.get();
    // The spelling dictionary is held only while a note window is on screen.
    if (d->spelling)
        connect(windows.get(), &ScratchpadWindowManager::putAway, d->spelling.get(), &ScratchpadSpelling::release);
    setMakeContent({});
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
        makeContent = [p = d.get()](ScratchpadWindowController &controller) -> QWidget * {
            ScratchpadFeature *feature = p->feature.get();
            ScratchpadAIService *ai = feature ? feature->ai() : nullptr;
            ScratchpadWindowModel *model = &controller.model();
            ScratchpadWindowController *window = &controller;
            ScratchpadViewServices services;
            if (feature) {
                services.library = &feature->library();
                services.preferences = &feature->preferences();
                services.deleteNote = [feature](const QUuid &noteID, std::function<void()> then) {
                    feature->deleteNote(noteID, std::move(then));
                };
                services.makeHistoryButton = [library = &feature->library()](ScratchpadSession *session, QWidget *parent) -> QWidget * {
                    QPointer<ScratchpadSession> guarded(session);
                    return new ScratchpadVersionHistoryButton(
                        session, [library](QUuid noteID) { return library->versions(noteID); },
                        [guarded](const ScratchpadBlocks &blocks) {
                            if (guarded)
                                guarded->replaceDocument(blocks, ScratchpadEditSource::restored());
                        },
                        parent);
                };
            }
            if (feature) {
                // The rail's notes list stands this in for the notes until the library has loaded.
                services.makeLoadStatus = [library = &feature->library()](QWidget *parent) -> QWidget * {
                    return new ScratchpadLibraryLoadStatus(*library, parent);
                };
            }
            services.windows = p->windows;
            services.defaults = p->defaults;
            QPointer<HotkeyManager> hotkeys = p->hotkeyManager;
            services.dictationKey = [hotkeys]() -> std::optional<QString> {
                return hotkeys ? hotkeys->selectedHotkeyShortLabel() : std::nullopt;
            };
            services.watchDictationKey = [hotkeys](QObject *context, std::function<void()> changed) {
                if (hotkeys)
                    QObject::connect(hotkeys, &HotkeyManager::selectedHotkeyChanged, context, std::move(changed));
            };
            services.makeTransformsBar = [ai, window, p](ScratchpadSession *session, ScratchpadWindowModel *tabs, bool compact,
                                                         QWidget *parent) -> QWidget * {
                auto *bar = new ScratchpadTransformsBar(
                    session, ai, compact, [p](const QString &text) { return p->copyText(text); }, parent);
                bar->showNotice = [tabs](const QString &text, bool isError) { tabs->showNotice(text, isError); };
                bar->focusNote = [window] { window->focusActiveEditor(); };
                return bar;
            };
            services.setTransformsBarCompact = [](QWidget *bar, bool compact) {
                if (auto *transforms = qobject_cast<ScratchpadTransformsBar *>(bar))
                    transforms->setCompact(compact);
            };
            auto *view = new ScratchpadWindowView(model, &controller.panel(), services, *p->clock,
                                                  [window] { window->toggleSize(); }, [window] { window->hide(); });
            // Ctrl+E in the window opens or closes its notes rail.
            QObject::connect(&controller, &ScratchpadWindowController::toggleSidebarRequested, view,
                             [](QWidget *panel) { ScratchpadSidebarToggle::post(panel); });
            return view;
        };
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
