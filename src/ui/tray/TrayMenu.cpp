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
#include <QTimer>

#include <algorithm>
#include <utility>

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
    if (watched == m_menu && event->type() == QEvent::PaletteChange) {
        m_restyled = true;
        scheduleRebuild();
    }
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
    // The items are built afresh into a menu of their own and take the place of the shown ones
    // only when something other than a status line's text changed: a panel that read the menu
    // can still click an item it read, since an unchanged item keeps its identity (and with it
    // its id over D-Bus). A running meeting's clock changes every second.
    QMenu fresh;
    m_target = &fresh;
    build();
    m_target = m_menu;
    const bool restyled = std::exchange(m_restyled, false);
    if (!restyled && !m_menu->actions().isEmpty() && signature(&fresh) == signature(m_menu)) {
        updateStatusLines(fresh, *m_menu);
        return;
    }
    // A submenu that reads the same stays as it is, its status lines brought up to date: each
    // submenu put into the tray's menu gets items of the desktop's menu of its own, which Qt keeps
    // after the submenu goes (some 12 KB a dictation, whose start and end change the items).
    QList<QAction *> items = fresh.actions();
    QList<QAction *> kept;
    if (!restyled) {
        for (QAction *&item : items) {
            QMenu *submenu = item->menu();
            if (!submenu || submenu->objectName().isEmpty())
                continue;
            const QList<QAction *> showing = m_menu->actions();
            const auto same = std::find_if(showing.begin(), showing.end(), [&](QAction *a) {
                return a->menu() && a->menu()->objectName() == submenu->objectName();
            });
            if (same == showing.end() || kept.contains(*same) || signature(submenu) != signature((*same)->menu())
                || (!kept.isEmpty() && showing.indexOf(*same) < showing.indexOf(kept.constLast())))
                continue;
            QAction *shown = *same;
            updateStatusLines(*submenu, *shown->menu());
            kept << shown;
            item = shown;
        }
    }
    // The kept ones keep their order; the rest go, and the new items go in between.
    for (QAction *action : m_menu->actions()) {
        if (kept.contains(action))
            continue;
        m_menu->removeAction(action);
        if (QMenu *submenu = action->menu(); submenu && submenu->parent() == m_menu)
            delete submenu;
        else if (action->parent() == m_menu)
            delete action;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        QAction *action = items.at(i);
        if (kept.contains(action))
            continue;
        if (QMenu *submenu = action->menu())
            submenu->setParent(m_menu, submenu->windowFlags());
        else
            action->setParent(m_menu);
        const auto next = std::find_if(items.begin() + i + 1, items.end(), [&](QAction *a) { return kept.contains(a); });
        m_menu->insertAction(next == items.end() ? nullptr : *next, action);
    }
}

void TrayMenu::updateStatusLines(const QMenu &from, QMenu &into)
{
    // Both menus have the same shape: their items pair up one by one.
    const QList<QAction *> fresh = from.actions();
    const QList<QAction *> shown = into.actions();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (isStatusLine(shown.at(i)) && shown.at(i)->text() != fresh.at(i)->text())
            shown.at(i)->setText(fresh.at(i)->text());
        if (shown.at(i)->menu())
            updateStatusLines(*fresh.at(i)->menu(), *shown.at(i)->menu());
    }
}

QString TrayMenu::signature(const QMenu *menu)
{
    QString out;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            out += QStringLiteral("—\n");
            continue;
        }
        // An item's data names what it acts on (a model, a device, a language, a meeting): two items
        // that read the same but act on different things differ.
        out += action->objectName() + QLatin1Char('|') + (isStatusLine(action) ? QStringLiteral("~") : action->text())
            + QLatin1Char('|') + action->data().toString() + QLatin1Char('|')
            + QString::number(int(action->isEnabled()) + 2 * int(action->isCheckable()) + 4 * int(action->isChecked()));
        if (const QMenu *submenu = action->menu())
            out += QStringLiteral("[") + signature(submenu) + QStringLiteral("]");
        out += QLatin1Char('\n');
    }
    return out;
}

void TrayMenu::build()
{
    const auto named = [](QAction *action, const char *name) {
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    const TrayDictationState dictation = dictationState();
    markAsStatusLine(named(m_target->addAction(dictation.status), "status"));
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
            QAction *item = submenu->addAction(model.displayName);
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
    QAction *followDefault = submenu->addAction(
        AudioInputManager::systemDefaultTitle(defaultDevice ? std::optional<QString>(defaultDevice->name) : std::nullopt));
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
        QAction *item = into->addAction(title);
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
            QAction *item = submenu->addAction(language.localizedName());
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
