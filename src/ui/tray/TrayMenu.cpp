#include "ui/tray/TrayMenu.h"

#include "ai/EnhancementService.h"
#include "core/AppDefaults.h"
#include "shell/DictationActivity.h"
#include "audio/AudioInputManager.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "speech/models/LocalModelStore.h"
#include "ui/tray/MeetingsMenuSection.h"
#include "shell/AppUpdates.h"
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/QHSystemSymbols.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QAction>
#include <QActionGroup>
#include <QCollator>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace qh::menubar {

namespace {
// Parameters by value: the menu item that started the command may be gone before it ends.
QCoro::Task<void> toggleRecording(QPointer<LocalTranscriptionController> controller)
{
    if (controller)
        co_await controller->toggleRecording();
}
QCoro::Task<void> cancelKeepingRecording(QPointer<LocalTranscriptionController> controller)
{
    if (controller)
        co_await controller->cancelDictation(true);
}
} // namespace

TrayMenu::TrayMenu(TrayMenuServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_menu(new QMenu)
    , m_target(m_menu)
{
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    connect(m_menu, &QMenu::aboutToShow, this, &TrayMenu::rebuild);
    m_menu->installEventFilter(this);
    const auto watch = [this](auto *sender, auto signal) {
        if (sender)
            connect(sender, signal, this, &TrayMenu::scheduleRebuild);
    };
    watch(m_services.controller, &LocalTranscriptionController::statusMessageChanged);
    watch(m_services.controller, &LocalTranscriptionController::phaseChanged);
    watch(m_services.activity, &DictationActivity::phaseChanged);
    watch(m_services.history, &TranscriptHistoryStore::transcriptsChanged);
    watch(m_services.models, &LocalModelStore::availableModelsChanged);
    watch(m_services.models, &LocalModelStore::selectedModelChanged);
    watch(m_services.audio, &AudioInputManager::availableDevicesChanged);
    watch(m_services.audio, &AudioInputManager::selectedDeviceIDChanged);
    watch(m_services.audio, &AudioInputManager::selectionModeChanged);
    watch(m_services.audio, &AudioInputManager::systemDefaultDeviceChanged);
    watch(m_services.enhancement, &EnhancementService::selectedLanguagesChanged);
    watch(m_services.updater, &AppUpdates::canCheckForUpdatesChanged);
    watch(m_services.meetings, &MeetingsMenuSource::changed);
    if (m_services.defaults) {
        connect(m_services.defaults, &AppDefaults::changed, this, [this](const QString &key) {
            if (key == m_services.onboardingKey)
                scheduleRebuild();
        });
    }
    rebuild();
}

TrayMenu::~TrayMenu()
{
    delete m_menu;
}

bool TrayMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The icons take the menu's text colour: a new palette draws them again.
    if (watched == m_menu && event->type() == QEvent::PaletteChange)
        scheduleRebuild();
    return QObject::eventFilter(watched, event);
}

void TrayMenu::chosen()
{
    // A check item flips its own mark when clicked, also the marked one chosen again or one whose
    // choice failed, and the store or device list may report no change: the marks are read again.
    scheduleRebuild();
}

void TrayMenu::scheduleRebuild()
{
    // Several services change together (a dictation's end): one rebuild for all of them.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        rebuild();
    });
}

QIcon TrayMenu::icon(const QString &symbol) const
{
    const QColor colour = m_menu->palette().color(QPalette::WindowText);
    const QString key = symbol + QLatin1Char('|') + colour.name(QColor::HexArgb);
    auto found = m_icons.constFind(key);
    if (found == m_icons.constEnd())
        found = m_icons.insert(key, QHSystemSymbols::menuIcon(symbol, colour));
    return *found;
}

void TrayMenu::rebuild()
{
    // The items are built afresh into a menu of their own, then the shown menu is brought to read
    // as that one: an item that stays what it was (its name, what it acts on) keeps its identity
    // and only its text, mark or enabled state changes. So a panel that read the menu can still
    // click an item it read (over D-Bus its id is its action's), an open menu keeps the item under
    // the pointer, and the desktop's menu gets new items only where the items changed: Qt makes one
    // for every action put into the menu, with an id of its own from a 16-bit counter.
    QMenu fresh;
    m_target = &fresh;
    build();
    m_target = m_menu;
    update(*m_menu, fresh);
}

namespace {

// What an item is: what it acts on and how, but not what it shows of its state. Items of the same
// identity do the same when chosen. An item that names neither itself nor what it acts on ("Manage
// Models…") is told by its text.
QString identity(const QAction *action)
{
    if (action->isSeparator())
        return QStringLiteral("—");
    QString out = action->objectName() + QLatin1Char('|') + action->data().toString() + QLatin1Char('|')
        + QString::number(int(action->isCheckable()) + 2 * int(action->menu() != nullptr));
    if (action->objectName().isEmpty() && action->data().isNull())
        out += QLatin1Char('|') + action->text();
    return out;
}

// Removes an item for good. A submenu's own items are removed one by one first: Qt frees what it
// made for the desktop's menu for each item removed, but not for the items of a submenu that goes.
void discard(QMenu &from, QAction *action)
{
    from.removeAction(action);
    if (QMenu *submenu = action->menu(); submenu && submenu->parent() == &from) {
        for (QAction *item : submenu->actions())
            discard(*submenu, item);
        delete submenu;
    } else if (action->parent() == &from) {
        delete action;
    }
}

} // namespace

void TrayMenu::update(QMenu &shown, QMenu &fresh)
{
    const QList<QAction *> old = shown.actions();
    const QList<QAction *> wanted = fresh.actions();
    QStringList oldIds, wantedIds;
    for (const QAction *a : old)
        oldIds << identity(a);
    for (const QAction *a : wanted)
        wantedIds << identity(a);
    // The longest run of items both menus have in the same order stays; a menu has a few dozen
    // items at most.
    const qsizetype n = old.size(), m = wanted.size();
    std::vector<std::vector<int>> common(size_t(n + 1), std::vector<int>(size_t(m + 1), 0));
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            common[size_t(i)][size_t(j)] = oldIds.at(i) == wantedIds.at(j)
                ? common[size_t(i + 1)][size_t(j + 1)] + 1
                : std::max(common[size_t(i + 1)][size_t(j)], common[size_t(i)][size_t(j + 1)]);
    }
    QList<QAction *> result; // the shown item for each wanted one, or the wanted one itself
    QList<QAction *> gone;
    qsizetype i = 0, j = 0;
    while (j < m) {
        if (i < n && oldIds.at(i) == wantedIds.at(j)) {
            result << old.at(i++);
            ++j;
        } else if (i < n && common[size_t(i + 1)][size_t(j)] >= common[size_t(i)][size_t(j + 1)]) {
            gone << old.at(i++);
        } else {
            result << wanted.at(j++);
        }
    }
    while (i < n)
        gone << old.at(i++);
    for (QAction *action : gone)
        discard(shown, action);
    // The new ones move into the shown menu, each before the item that follows it there.
    for (qsizetype k = m - 1; k >= 0; --k) {
        QAction *item = result.at(k);
        if (item != wanted.at(k))
            continue;
        if (QMenu *submenu = item->menu())
            submenu->setParent(&shown, submenu->windowFlags());
        else
            item->setParent(&shown);
        shown.insertAction(k + 1 < m ? result.at(k + 1) : nullptr, item);
    }
    for (qsizetype k = 0; k < m; ++k) {
        QAction *item = result.at(k);
        const QAction *from = wanted.at(k);
        if (item == from)
            continue;
        if (item->text() != from->text())
            item->setText(from->text());
        if (item->icon().cacheKey() != from->icon().cacheKey())
            item->setIcon(from->icon());
        if (item->isEnabled() != from->isEnabled())
            item->setEnabled(from->isEnabled());
        if (item->isChecked() != from->isChecked()) {
            // Not a choice of the user's: a language item would act on its toggle.
            const QSignalBlocker quiet(item);
            item->setChecked(from->isChecked());
        }
        if (QMenu *submenu = item->menu())
            update(*submenu, *from->menu());
    }
}

void TrayMenu::build()
{
    const auto named = [](QAction *action, const char *name) {
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    const TrayDictationState dictation = dictationState();
    markAsStatusLine(named(m_target->addAction(menuText(dictation.status)), "status"));
    m_target->addSeparator();
    addDictation(dictation);
    m_target->addSeparator();
    if (m_services.meetings) {
        addMeetingsSection(m_target, m_services.meetings, [this](const QString &s) { return icon(s); });
        m_target->addSeparator();
    }
    addModels();
    addMicrophones();
    addLanguages();
    m_target->addSeparator();
    const auto open = [this](MainWindowRequest request) {
        return [this, request] {
            if (m_services.openMainWindow)
                m_services.openMainWindow(request);
        };
    };
    connect(named(m_target->addAction(icon(QStringLiteral("macwindow")), tr("Open Quillhaven")), "openApp"),
            &QAction::triggered, this, open(MainWindowRequest::open));
    QAction *settings = named(m_target->addAction(icon(QStringLiteral("gearshape")), tr("Settings…")), "settings");
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setEnabled(!m_services.hasCompletedOnboarding || m_services.hasCompletedOnboarding());
    connect(settings, &QAction::triggered, this, open(MainWindowRequest::settings));
    QAction *updates = named(m_target->addAction(icon(QStringLiteral("arrow.down.circle")), tr("Check for Updates…")),
                             "checkForUpdates");
    updates->setEnabled(m_services.updater && m_services.updater->canCheckForUpdates());
    QPointer<AppUpdates> updater = m_services.updater;
    connect(updates, &QAction::triggered, this, [updater] {
        if (updater)
            updater->checkForUpdates();
    });
    m_target->addSeparator();
    QAction *quit = named(m_target->addAction(tr("Quit Quillhaven")), "quit");
    // Ctrl+Q whatever the desktop theme says: some themes bind nothing to the standard Quit key.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, [this] {
        if (m_services.quit)
            m_services.quit();
    });
}

TrayDictationState TrayMenu::dictationState() const
{
    if (m_services.dictationState)
        return m_services.dictationState();
    TrayDictationState state;
    LocalTranscriptionController *controller = m_services.controller;
    if (!controller)
        return state;
    state.status = controller->statusMessage();
    state.recording = m_services.activity ? m_services.activity->phase() == DictationPhase::Recording
                                          : controller->phase() == DictationPhase::Recording;
    const bool processing = m_services.activity && m_services.activity->isProcessing();
    state.canStart = !processing && controller->recordingStartReadiness().isReady();
    if (m_services.history) {
        const auto &transcripts = m_services.history->transcripts();
        state.hasTranscript =
            std::any_of(transcripts.begin(), transcripts.end(), [](const auto &t) { return !t.dismissed; });
    }
    return state;
}

void TrayMenu::addDictation(const TrayDictationState &state)
{
    QPointer<LocalTranscriptionController> target(m_services.controller);
    if (!state.recording) {
        QAction *start = m_target->addAction(icon(QStringLiteral("record.circle")), tr("Start Dictation"));
        start->setObjectName(QStringLiteral("startDictation"));
        start->setEnabled(state.canStart);
        connect(start, &QAction::triggered, this, [target] { toggleRecording(target); });
    } else {
        QAction *stop = m_target->addAction(icon(QStringLiteral("stop.circle")), tr("Stop Dictation"));
        stop->setObjectName(QStringLiteral("stopDictation"));
        connect(stop, &QAction::triggered, this, [target] { toggleRecording(target); });
        QAction *cancel = m_target->addAction(icon(QStringLiteral("xmark.circle")), tr("Cancel Dictation"));
        cancel->setObjectName(QStringLiteral("cancelDictation"));
        // The cancelled recording is kept, so that the user can undo.
        connect(cancel, &QAction::triggered, this, [target] { cancelKeepingRecording(target); });
    }
    QAction *copy = m_target->addAction(icon(QStringLiteral("doc.on.clipboard")), tr("Copy Last Transcript"));
    copy->setObjectName(QStringLiteral("copyLastTranscript"));
    copy->setEnabled(state.hasTranscript);
    connect(copy, &QAction::triggered, this, [target] {
        // The desktop's menu closes and nothing of ours shows the copy: a reader hears it.
        if (target && target->copyLastTranscript())
            QHAnnouncer::announceInApplication(tr("Copied to the clipboard"));
    });
}

void TrayMenu::addModels()
{
    QMenu *submenu = m_target->addMenu(icon(QStringLiteral("waveform")), tr("Speech Model"));
    submenu->setObjectName(QStringLiteral("speechModel"));
    bool any = false;
    if (m_services.models) {
        const auto selected = m_services.models->selectedModel();
        for (const auto &model : m_services.models->availableModels()) {
            if (!model.isDownloaded())
                continue;
            any = true;
            QAction *item = submenu->addAction(menuText(model.displayName));
            item->setCheckable(true);
            item->setChecked(selected && selected->name == model.name);
            const QString name = model.name;
            item->setData(name);
            connect(item, &QAction::triggered, this, [this, name] { selectModel(name); });
        }
    }
    if (any)
        submenu->addSeparator();
    connect(submenu->addAction(tr("Manage Models…")), &QAction::triggered, this, [this] {
        if (m_services.openMainWindow)
            m_services.openMainWindow(MainWindowRequest::manageModels);
    });
}

void TrayMenu::selectModel(const QString &name)
{
    if (!m_services.models || !m_services.controller)
        return;
    const auto &models = m_services.models->availableModels();
    const auto found = std::find_if(models.begin(), models.end(), [&](const auto &m) { return m.name == name; });
    if (found == models.end())
        return;
    // Choosing the selected model again still refreshes the status and warms the model.
    const auto result = m_services.models->select(*found);
    chosen();
    if (!result) {
        m_services.controller->showError(
            dictation::ModelStoreError{dictation::ModelStoreError::Kind::Other, result.error().userMessage()}.userFacing(),
            false);
        return;
    }
    m_services.controller->refreshReadyStatus();
    m_services.controller->prewarmSelectedModel();
}

void TrayMenu::addMicrophones()
{
    QMenu *submenu = m_target->addMenu(icon(QStringLiteral("mic")), tr("Microphone"));
    submenu->setObjectName(QStringLiteral("microphone"));
    AudioInputManager *audio = m_services.audio;
    const QList<AudioInputDevice> devices = audio ? audio->availableDevices() : QList<AudioInputDevice>();
    if (devices.isEmpty()) {
        submenu->addAction(tr("No microphone available"))->setEnabled(false);
        return;
    }
    QPointer<AudioInputManager> manager(audio);
    const MicrophoneChoice choice = audio->currentChoice();
    const auto defaultDevice = audio->systemDefaultDevice();
    QAction *followDefault = submenu->addAction(menuText(
        AudioInputManager::systemDefaultTitle(defaultDevice ? std::optional<QString>(defaultDevice->name) : std::nullopt)));
    followDefault->setCheckable(true);
    followDefault->setChecked(!choice.deviceID);
    connect(followDefault, &QAction::triggered, this, [this, manager] {
        if (manager)
            manager->useSystemDefault();
        chosen();
    });
    submenu->addSeparator();
    const auto [main, others] = AudioInputManager::menuSections(devices, choice.deviceID);
    const auto addDevice = [&](QMenu *into, const AudioInputDevice &device, const QString &title) {
        QAction *item = into->addAction(menuText(title));
        item->setCheckable(true);
        item->setChecked(choice.deviceID == device.id);
        const uint32_t id = device.id;
        item->setData(id);
        connect(item, &QAction::triggered, this, [this, manager, id] {
            if (manager)
                manager->selectDevice(id);
            chosen();
        });
    };
    for (const AudioInputDevice &device : main)
        addDevice(submenu, device, device.menuTitle());
    if (!others.isEmpty()) {
        QMenu *more = submenu->addMenu(AudioInputManager::otherDevicesTitle(others));
        for (const AudioInputDevice &device : others)
            addDevice(more, device, device.name);
    }
}

QList<SupportedLanguage> TrayMenu::orderedLanguages(const QSet<QString> &selected, const QSet<QString> &preferred)
{
    QList<SupportedLanguage> first;
    QList<SupportedLanguage> second;
    for (const SupportedLanguage &language : SupportedLanguage::all()) {
        if (selected.contains(language.code))
            first << language;
        else if (preferred.contains(language.code))
            second << language;
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto byName = [&collator](const SupportedLanguage &a, const SupportedLanguage &b) {
        return collator.compare(a.localizedName(), b.localizedName()) < 0;
    };
    std::stable_sort(first.begin(), first.end(), byName);
    std::stable_sort(second.begin(), second.end(), byName);
    return first + second;
}

void TrayMenu::addLanguages()
{
    QMenu *submenu = m_target->addMenu(icon(QStringLiteral("globe")), tr("Languages"));
    submenu->setObjectName(QStringLiteral("languages"));
    if (m_services.enhancement) {
        const QSet<QString> selected = m_services.enhancement->selectedLanguages();
        const QSet<QString> preferred = SupportedLanguage::supportedCodes(
            m_services.preferredLanguages ? m_services.preferredLanguages() : QStringList());
        for (const SupportedLanguage &language : orderedLanguages(selected, preferred)) {
            QAction *item = submenu->addAction(menuText(language.localizedName()));
            item->setCheckable(true);
            item->setChecked(selected.contains(language.code));
            // At least one language stays selected.
            item->setEnabled(!(selected.size() == 1 && selected.contains(language.code)));
            const QString code = language.code;
            item->setData(code);
            connect(item, &QAction::toggled, this, [this, code](bool on) { setLanguage(code, on); });
        }
        submenu->addSeparator();
    }
    connect(submenu->addAction(tr("Edit Languages…")), &QAction::triggered, this, [this] {
        if (m_services.openMainWindow)
            m_services.openMainWindow(MainWindowRequest::editLanguages);
    });
}

void TrayMenu::setLanguage(const QString &code, bool on)
{
    if (!m_services.enhancement)
        return;
    QSet<QString> languages = m_services.enhancement->selectedLanguages();
    if (on)
        languages.insert(code);
    else if (languages.size() < 2)
        return;
    else
        languages.remove(code);
    m_services.enhancement->setSelectedLanguages(languages);
}

void showMainWindow(MenuBarManager &menuBar, MainWindowRequest request)
{
    switch (request) {
    case MainWindowRequest::open:
        break;
    case MainWindowRequest::settings:
        menuBar.setSettingsFocus(std::nullopt);
        menuBar.setPendingSettingsRequest(SettingsTab::General);
        break;
    case MainWindowRequest::manageModels:
        menuBar.setSettingsFocus(std::nullopt);
        menuBar.setPendingSettingsRequest(SettingsTab::SpeechModel);
        break;
    case MainWindowRequest::editLanguages:
        menuBar.setSettingsFocus(SettingsAnchor::Languages);
        menuBar.setPendingSettingsRequest(SettingsTab::General);
        break;
    }
    menuBar.presenter().show();
}

} // namespace qh::menubar

#include "moc_TrayMenu.cpp"
