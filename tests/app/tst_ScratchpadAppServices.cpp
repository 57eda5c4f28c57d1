// The scratchpad as the application builds it: the whole service root, offscreen, over a
// temporary data folder and settings. What a user sees in a note window: misspelt words
// underlined (their Dictionary's words not), the empty note naming their dictation key, after
// a relaunch the look they chose and the pinned note they used last, and what opening the
// scratchpad brings as they choose it in the settings.
#include "app/AppServices.h"
#include "app/HotkeyWiring.h"
#include "app/MainWindow.h"
#include "app/ScratchpadWiring.h"
#include "app/SettingsWiring.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/StoredJsonFwd.h"
#include "input/HotkeyManager.h"
#include "vocabulary/correction/HunspellSpellChecker.h"
#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/editor/ScratchpadEditorView.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "sentinel/Sentinel.h"
#include "scratchpad/notes/ScratchpadAI.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadShortcutController.h"
#include "ui/scratchpad/transforms/ScratchpadTransformsBar.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadTopBar.h"
#include "scratchpad/session/ScratchpadCopyWatch.h"
#include "ui/scratchpad/views/StackedMessagePreviewWindow.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "scratchpad/session/ScratchpadSession.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/scratchpad/windows/ScratchpadWindowController.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/FloatingWidgetState.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/scratchpad/page/ScratchpadShortcutDialog.h"
#include "ui/main/settings/ScratchpadSettingsSection.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/SettingsPaneFactory.h"
#include "ui/main/shell/MainWindowContext.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/onboarding/popups/ShortcutsPopup.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/FloatingWidgetState.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QBackingStore>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <qcoro/qcorotask.h>

using namespace qh;

class tst_ScratchpadAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    ManualClock m_clock;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;

    ScratchpadFeature *feature() const { return m_services->scratchpadWiring()->feature(); }
    ScratchpadWindowManager *windows() const { return m_services->scratchpadWiring()->windows(); }

    // `waitForNotes` false: the caller acts before the notes are read, as a user may.
    void launch(bool waitForNotes = true)
    {
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.clock = &m_clock;
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        if (waitForNotes)
            QCoro::waitFor(feature()->library().loadIfNeeded());
    }

    // The application quits (its notes saved) and starts again over the same data and settings.
    void relaunch(bool waitForNotes = true)
    {
        QCoro::waitFor(feature()->flushForQuit());
        m_services.reset();
        m_defaults.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        launch(waitForNotes);
    }

    std::optional<QString> rememberedNote() const
    {
        return m_defaults->storedString(ScratchpadPreferences::lastNoteKey, m_defaults->domain());
    }

    // The window in front and the editor of its active note, once the window is laid out.
    ScratchpadWindowController *front() const { return windows()->windows().isEmpty() ? nullptr : windows()->windows().last(); }
    ScratchpadEditorController *activeEditor() const
    {
        ScratchpadWindowController *window = front();
        ScratchpadSession *session = window ? window->model().activeSession() : nullptr;
        return session ? qobject_cast<ScratchpadEditorController *>(session->editor()) : nullptr;
    }

    static QString underlined(ScratchpadTextView *view)
    {
        QStringList words;
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
            for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
                if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                    words.append(block.text().mid(range.start, range.length));
            }
        }
        return words.join(u' ');
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        launch();
        QVERIFY(m_services->scratchpadWiring());
    }

    void cleanup()
    {
        if (m_services && windows())
            windows()->hideWindows();
    }

    void cleanupTestCase()
    {
        m_services.reset();
        m_defaults.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A note checks its spelling against the system dictionary, with the user's Dictionary
    // taken as correct; "Add to Dictionary" writes the Dictionary the rest of the app uses.
    void notesUnderlineMisspeltWords()
    {
        if (!HunspellSpellChecker().hasDictionary(QStringLiteral("en")))
            QSKIP("the en_US dictionary is not installed");
        PersonalDictionaryStore *dictionary = m_services->dictionaryStore();
        QVERIFY(dictionary);
        dictionary->addWords(QStringLiteral("Zorblat"));

        windows()->showWindows(std::nullopt);
        ScratchpadEditorController *editor = activeEditor();
        QVERIFY(editor);
        ScratchpadTextView *text = editor->textView();
        // The note takes the keyboard (offscreen, no window is ever active: the event is sent).
        QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(text, &focusIn);
        QTest::keyClicks(text, QStringLiteral("we shoud ask Zorblat to recieve it "));
        QTRY_COMPARE(underlined(text), QStringLiteral("shoud recieve"));

        text->learnWord(QStringLiteral("recieve"));
        QTRY_COMPARE(underlined(text), QStringLiteral("shoud"));
        const auto &words = dictionary->vocabularyWords();
        QVERIFY(std::any_of(words.begin(), words.end(), [](const VocabularyWord &w) { return w.word == QLatin1String("recieve"); }));
    }

    // The spelling dictionary is held only while a note window is on screen: with the scratchpad
    // put away (hidden, or its last window closed) the shared checker holds none; shown again, a
    // word typed is marked once the dictionary is open again, and a correct one is not.
    void puttingTheScratchpadAwayClosesTheDictionary()
    {
        if (!HunspellSpellChecker().hasDictionary(QStringLiteral("en")))
            QSKIP("the en_US dictionary is not installed");
        HunspellSpellChecker *checker = m_services->spellChecker();
        QVERIFY(checker);
        const auto type = [this](const QString &words) {
            ScratchpadTextView *text = activeEditor()->textView();
            QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
            QCoreApplication::sendEvent(text, &focusIn);
            QTest::keyClicks(text, words);
            return text;
        };

        windows()->showWindows(std::nullopt);
        ScratchpadTextView *text = type(QStringLiteral("tomorow "));
        QTRY_VERIFY(underlined(text).split(u' ').contains(QStringLiteral("tomorow")));
        QVERIFY(checker->hasOpenDictionary());
        windows()->hideWindows();
        QVERIFY(!checker->hasOpenDictionary());

        windows()->showWindows(std::nullopt);
        text = type(QStringLiteral("wendsday fine "));
        QTRY_VERIFY(underlined(text).split(u' ').contains(QStringLiteral("wendsday")));
        QVERIFY(!underlined(text).split(u' ').contains(QStringLiteral("fine")));
        QVERIFY(checker->hasOpenDictionary());

        // Every window closed by its last tab (a tab goes once its note is saved).
        windows()->showWindows(std::nullopt);
        QVERIFY(checker->hasOpenDictionary());
        for (ScratchpadWindowController *window : windows()->windows())
            window->model().closeAllSessions();
        QTRY_VERIFY(!front());
        QVERIFY(!checker->hasOpenDictionary());
    }

    // The window's × closes its notes: every tab goes once its note is saved and the window
    // ends, rather than hiding with its tabs for the next opening to bring back.
    void theCloseButtonClosesEveryTab()
    {
        windows()->showWindows(std::nullopt);
        ScratchpadWindowController *window = front();
        QVERIFY(window);
        QVERIFY(window->model().openSession(std::nullopt));
        QCOMPARE(window->model().sessions().size(), 2);
        auto *bar = window->panel().findChild<ScratchpadTopBar *>();
        QVERIFY(bar);
        bar->closeButton()->click();
        QTRY_VERIFY(!windows()->windows().contains(window));
    }

    // Put away, the panel gives back the pixels it was drawn into (the toolkit kept them for the
    // whole run); shown again, it is drawn whole at its size.
    void puttingTheScratchpadAwayGivesBackItsPixels()
    {
        const auto drawnSize = [](QWidget &panel) {
            QBackingStore *store = panel.backingStore();
            QPaintDevice *device = store ? store->paintDevice() : nullptr;
            return device && device->devType() == QInternal::Image ? static_cast<QImage *>(device)->size() : QSize();
        };
        windows()->showWindows(std::nullopt);
        QVERIFY(front());
        ScratchpadPanel &panel = front()->panel();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QSize full = panel.size() * panel.devicePixelRatio();
        QTRY_COMPARE(drawnSize(panel), full);

        windows()->hideWindows();
        QTRY_VERIFY(drawnSize(panel).isEmpty());

        windows()->showWindows(std::nullopt);
        QCOMPARE(&front()->panel(), &panel);
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTRY_COMPARE(drawnSize(panel), full);
    }

    // The empty, unfocused note names the key the user dictates with, and follows its changes.
    void emptyNoteNamesTheDictationKey()
    {
        HotkeyManager *hotkeys = m_services->hotkeys()->manager();
        QVERIFY(hotkeys);
        hotkeys->setSelectedHotkey(HotkeyOption::RightControl);

        windows()->showWindows(std::nullopt);
        ScratchpadWindowController *window = front();
        QVERIFY(window);
        // A fresh note in front: the window opened an empty tab or keeps one.
        if (!activeEditor() || !activeEditor()->isEmpty())
            window->model().openSession(std::nullopt);
        ScratchpadEditorController *editor = activeEditor();
        QVERIFY(editor && editor->isEmpty());
        editor->textView()->clearFocus();
        QTRY_VERIFY(!editor->hasFocus());
        // The active tab's editor view (the window keeps other tabs' views aside).
        ScratchpadEditorView *view = nullptr;
        for (ScratchpadEditorView *candidate : window->panel().findChildren<ScratchpadEditorView *>()) {
            if (candidate->isAncestorOf(editor->textView()))
                view = candidate;
        }
        QVERIFY(view);
        QTRY_VERIFY(!view->placeholder()->isHidden());
        QCOMPARE(view->placeholder()->key(), QStringLiteral("Right Ctrl"));

        hotkeys->setSelectedHotkey(HotkeyOption::LeftOption);
        QCOMPARE(view->placeholder()->key(), QStringLiteral("Left Alt"));
        QVERIFY(!view->placeholder()->isHidden());

        hotkeys->setSelectedHotkey(HotkeyOption::None);
        QVERIFY(view->placeholder()->isHidden());
        hotkeys->setSelectedHotkey(HotkeyOption::RightControl);
    }

    // An image pasted into a note is stored with it and shown from its file; a refused one and a
    // copy of the note's text reach the window: the refusal as its error notice, the copy as the
    // tab the copy watch follows.
    void pastedImagesAndCopiesReachTheWindow()
    {
        windows()->showWindows(std::nullopt);
        ScratchpadWindowController *window = front();
        QVERIFY(window);
        ScratchpadSession *session = window->model().openSession(std::nullopt);
        QVERIFY(session);
        auto *editor = qobject_cast<ScratchpadEditorController *>(session->editor());
        QVERIFY(editor);
        ScratchpadTextView *text = editor->textView();
        QCOMPARE(text->countImages(), 0);

        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        QMimeData image;
        image.setData(QStringLiteral("image/png"), png);
        text->pasteFrom(image);
        QTRY_COMPARE(text->countImages(), 1);
        const QDir images(QDir(AppDirectories::applicationSupport()).filePath(QStringLiteral("Scratchpad/images")));
        const QFileInfoList stored = images.entryInfoList(QDir::Files);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(text->imagePath(QUuid::fromString(stored.first().completeBaseName())), std::optional<QString>(stored.first().filePath()));
        QVERIFY(!window->model().notice());

        QMimeData huge;
        huge.setData(QStringLiteral("image/png"), png + QByteArray(5'300'000, '\0'));
        text->pasteFrom(huge);
        QTRY_VERIFY(window->model().notice());
        QCOMPARE(window->model().notice()->text, QStringLiteral("Images must be under 5 MB"));
        QVERIFY(window->model().notice()->isError);
        QCOMPARE(text->countImages(), 1);

        ScratchpadCopyWatch *watch = m_services->scratchpadWiring()->copyWatch();
        QVERIFY(watch);
        watch->disarm();
        QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(text, &focusIn);
        QTest::keyClicks(text, QStringLiteral("a caption"));
        window->model().copyActiveNote(); // the Copy button
        QVERIFY(watch->armed());
        const qint64 button = watch->armed()->changeCount;
        text->selectAll();
        text->copySelection();
        QVERIFY(watch->armed());
        QCOMPARE(watch->armed()->sessionID, session->id());
        // One clipboard change later, on the one counter the watch reads at a paste.
        QCOMPARE(watch->armed()->changeCount, button + 1);
        // A cut puts the words on the clipboard too, but they have left the note: nothing waits
        // for their paste elsewhere to close the tab.
        text->selectAll();
        text->cutSelection();
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("a caption")));
        QVERIFY(!text->toPlainText().contains(QStringLiteral("a caption")));
        QVERIFY(!watch->armed());
        watch->disarm();
    }

    // The Message Preview comes up through the scratchpad's desktop hooks, as a note window does.
    void theMessagePreviewComesUpThroughTheDesktopHooks()
    {
        StackedMessagePreviewWindow *preview = m_services->messagePreview();
        QVERIFY(preview);
        QVERIFY(preview->configure);
        QVERIFY(preview->present);
        dictation::StackedMessagePreview shown;
        shown.id = QUuid::createUuid();
        shown.messages = {QStringLiteral("one"), QStringLiteral("two")};
        QVERIFY(preview->show(shown));
        QVERIFY(preview->panel() && preview->panel()->isVisible());
        preview->close();
    }

    // Without field insertion no dictation lends the clipboard: an AI answer's Copy puts it on
    // the clipboard directly, and the window says so.
    void anAnswerIsCopiedWithoutAClipboardLoan()
    {
        QVERIFY(!m_services->clipboardLeases());
        windows()->showWindows(std::nullopt);
        ScratchpadWindowController *window = front();
        QVERIFY(window);
        ScratchpadSession *session = window->model().activeSession();
        QVERIFY(session);
        session->setBottomBar(ScratchpadSession::BottomBar::Transforms);
        ScratchpadTransformsBar *bar = nullptr;
        QTRY_VERIFY((bar = window->panel().findChild<ScratchpadTransformsBar *>()));
        bar->copy(QStringLiteral("The answer"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("The answer"));
        QVERIFY(window->model().notice());
        QCOMPARE(window->model().notice()->text, QStringLiteral("Copied to clipboard"));
        session->setBottomBar(ScratchpadSession::BottomBar::None);
    }

    // An AI rewrite of a note, as the transforms bar applies it through the note's session,
    // replaces the note's text.
    void aRewriteLandsInTheNote()
    {
        windows()->showWindows(std::nullopt);
        ScratchpadWindowController *window = front();
        QVERIFY(window);
        // The rewrite goes to a new note, opened while the one shown has its text selected: that
        // note's view waits, hidden, with its selection, for the note's tab to come back.
        ScratchpadSession *left = nullptr;
        {
            // The last test left its note's text selected.
            const sentinel::Allowance allow("the user opens another note; the one left keeps its selection in its waiting view");
            left = window->model().openSession(std::nullopt);
        }
        QVERIFY(left);
        auto *leftEditor = qobject_cast<ScratchpadEditorController *>(left->editor());
        QVERIFY(leftEditor && leftEditor->insertDictatedText(QStringLiteral("kept words")));
        leftEditor->textView()->selectAll();
        ScratchpadSession *session = nullptr;
        {
            const sentinel::Allowance allow("the user opens another note; the one left keeps its selection in its waiting view");
            session = window->model().openSession(std::nullopt);
        }
        QVERIFY(session && session != left);
        auto *editor = qobject_cast<ScratchpadEditorController *>(session->editor());
        QVERIFY(editor);
        QVERIFY(editor->insertDictatedText(QStringLiteral("draft words")));
        const ScratchpadTransformTarget target = editor->makeTransformTarget();
        QVERIFY(session->applyRewrite(QStringLiteral("Final words."), target, false, QString()));
        QCOMPARE(editor->textView()->text(), QStringLiteral("Final words."));
        window->model().activate(left->id());
        QTRY_VERIFY(leftEditor->textView()->isVisible());
        QCOMPARE(leftEditor->textView()->textCursor().selectedText(), QStringLiteral("kept words"));
    }

    // A bar opened and closed under the note leaves what Ctrl+Z undoes: the typing before it,
    // and an AI rewrite of the whole note, which comes back with one Ctrl+Z.
    void bottomBarsKeepTheUndoHistory()
    {
        windows()->showWindows(std::nullopt);
        ScratchpadWindowController *window = front();
        QVERIFY(window);
        ScratchpadSession *session = window->model().openSession(std::nullopt);
        QVERIFY(session);
        auto *editor = qobject_cast<ScratchpadEditorController *>(session->editor());
        ScratchpadTextView *text = editor->textView();
        ScratchpadEditorView *view = nullptr;
        QTRY_VERIFY(
            (view = text->parentWidget() ? qobject_cast<ScratchpadEditorView *>(text->parentWidget()) : nullptr));
        const double rest = 18 + 38; // the inset under a card with no bar
        QTRY_COMPARE(view->bottomInset(), rest);
        const auto showBar = [&](ScratchpadSession::BottomBar bar) {
            session->setBottomBar(bar);
            if (bar == ScratchpadSession::BottomBar::None)
                QTRY_COMPARE(view->bottomInset(), rest);
            else
                QTRY_VERIFY(view->bottomInset() > rest);
        };
        QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(text, &focusIn);
        QTest::keyClicks(text, QStringLiteral("first draft"));

        showBar(ScratchpadSession::BottomBar::Formatting);
        showBar(ScratchpadSession::BottomBar::None);
        QVERIFY(text->document()->isUndoAvailable());

        showBar(ScratchpadSession::BottomBar::Transforms);
        QVERIFY(session->applyRewrite(QStringLiteral("Final words."), editor->makeTransformTarget(), false, QString()));
        QCOMPARE(text->text(), QStringLiteral("Final words."));
        showBar(ScratchpadSession::BottomBar::None);
        QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text->text(), QStringLiteral("first draft"));
        QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(text->text().size() < QStringLiteral("first draft").size());
    }

    // After a relaunch the note window has the application's dark look, and with "Open last
    // active pinned note" the shortcut brings back the pinned note last used, not the newest.
    void relaunchKeepsTheLookAndTheLastPinnedNote()
    {
        m_defaults->setValue(QString::fromLatin1(AppAppearances::settingKey), QStringLiteral("dark"));
        feature()->preferences().setOpenBehavior(ScratchpadOpenBehavior::OpenLastActivePinnedNote);
        ScratchpadLibrary &library = feature()->library();
        const QUuid used = QUuid::createUuid();
        const QUuid newer = QUuid::createUuid();
        const auto note = [](const QString &text) {
            return ScratchpadDocument{{ScratchpadBlock::paragraph(ScratchpadInline{{ScratchpadRun(text)}})}};
        };
        library.saveDocument(note(QStringLiteral("shopping list")), used, ScratchpadEditSource::typed());
        m_clock.advance(std::chrono::minutes(1));
        library.saveDocument(note(QStringLiteral("meeting agenda")), newer, ScratchpadEditSource::typed());
        library.setPinned(true, used);
        library.setPinned(true, newer);
        QCoro::waitFor(library.waitForWrites());
        m_clock.advance(std::chrono::minutes(1));
        windows()->open(used, std::nullopt);
        QCOMPARE(feature()->preferences().lastActivePinnedNote(), std::optional<QUuid>(used));
        windows()->hideWindows();

        relaunch();
        QCOMPARE(feature()->pinnedNoteToOpen(), std::optional<QUuid>(used));
        feature()->openPreferredNote();
        ScratchpadWindowController *window = front();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->model().activeSession()->noteID(), used);
        ScratchpadEditorController *editor = activeEditor();
        QVERIFY(editor);
        QCOMPARE(editor->textView()->text(), QStringLiteral("shopping list"));
        QTRY_VERIFY(isDark(AppAppearanceAnchor::appearanceOf(editor->textView())));
        // The window opens in its look: no cross-fade from the light one.
        const auto *anchor = editor->textView()->window()->findChild<AppAppearanceAnchor *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(anchor);
        QVERIFY(!anchor->fadeView());
    }

    // The widget offers its Scratchpad button as the scratchpad's setting says, from the
    // moment it changes and again after a relaunch.
    void widgetOffersTheButtonAsTheSettingSays()
    {
        widget::FloatingWidgetState *state = &m_services->floatingWidget()->state();
        QVERIFY(!feature()->preferences().showsWidgetButton());
        QVERIFY(!state->showsScratchpadButton());
        feature()->preferences().setShowsWidgetButton(true);
        QVERIFY(state->showsScratchpadButton());
        // Without an X server no shortcut could be grabbed: the button's tooltip names none.
        QVERIFY(!feature()->preferences().shortcutBinding().active());
        QCOMPARE(state->scratchpadShortcutLabel(), std::nullopt);

        relaunch();
        state = &m_services->floatingWidget()->state();
        QVERIFY(state->showsScratchpadButton());
        feature()->preferences().setShowsWidgetButton(false);
        QVERIFY(!state->showsScratchpadButton());
    }

    // Notes that cannot be read at launch: the open rail says so in place of the list and offers
    // Retry, which loads the notes once their folder can be read again.
    void railOffersToRetryAFailedLoad()
    {
        feature()->preferences().setSidebarOpen(true);
        QCoro::waitFor(feature()->flushForQuit());
        m_services.reset();
        m_defaults.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QString notes = QDir(AppDirectories::applicationSupport()).filePath(QStringLiteral("Scratchpad/notes"));
        QVERIFY(QDir().rename(notes, notes + QStringLiteral(".kept")));
        {
            QFile blocker(notes); // a file where the folder belongs
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        launch();
        ScratchpadLibrary &library = feature()->library();
        QVERIFY(library.loadFailed());

        windows()->showWindows(std::nullopt);
        ScratchpadWindowController *window = front();
        QVERIFY(window);
        ScratchpadLibraryLoadStatus *status = nullptr;
        QTRY_VERIFY((status = window->panel().findChild<ScratchpadLibraryLoadStatus *>()));
        QVERIFY(status->isVisibleTo(&window->panel()));
        // The list tries once more as it comes up (a spinner meanwhile), which fails again.
        QTRY_VERIFY(status->retryButton()->isVisibleTo(status));

        QVERIFY(QFile::remove(notes));
        QVERIFY(QDir().rename(notes + QStringLiteral(".kept"), notes));
        status->retryButton()->click();
        QTRY_VERIFY(library.isLoaded());
        QVERIFY(!library.loadFailed());
        QTRY_VERIFY(!status->isVisibleTo(&window->panel()));
        QVERIFY(!library.notes().isEmpty()); // the notes the earlier cases wrote
    }

    // The General settings tab as the settings wiring builds it: "Customize" opens the
    // open-behaviour dialog, and the card chosen there decides what showing the scratchpad
    // brings back, at once and after a relaunch.
    void settingsChooseWhatOpeningBrings()
    {
        const QUuid id = QUuid::createUuid();
        ScratchpadLibrary &library = feature()->library();
        library.saveDocument(ScratchpadDocument{{ScratchpadBlock::paragraph(ScratchpadInline{{ScratchpadRun(QStringLiteral("draft"))}})}},
                             id, ScratchpadEditSource::typed());
        QCoro::waitFor(library.waitForWrites());
        {
            QHDialogCenter dialogs;
            SettingsWiring wiring(*m_services, nullptr, {});
            std::unique_ptr<QWidget> pane(buildSettingsPane(SettingsTab::General, wiring.services(), &dialogs, {}));
            auto *section = pane ? pane->findChild<ScratchpadSettingsSection *>() : nullptr;
            QVERIFY(section);
            section->customizeButton()->click();
            QVERIFY(dialogs.current());
            QWidget host;
            auto *dialog = qobject_cast<ScratchpadOpenBehaviorDialog *>(dialogs.current()->content(&host));
            QVERIFY(dialog);
            const auto choose = [dialog](ScratchpadOpenBehavior behavior) {
                for (ScratchpadBehaviorCard *card : dialog->cards())
                    if (card->behavior() == behavior)
                        card->click();
            };

            // "Resume last note": the note the window showed comes back.
            choose(ScratchpadOpenBehavior::ResumeLastNote);
            QCOMPARE(section->openBehaviorRow()->detail(), std::optional<QString>(QStringLiteral("Resume last note")));
            windows()->open(id, std::nullopt);
            windows()->hideWindows();
            windows()->showWindows(std::nullopt);
            QVERIFY(front() && front()->model().activeSession());
            QCOMPARE(front()->model().activeSession()->noteID(), id);

            // "Open in new tab": an empty note in front of it.
            choose(ScratchpadOpenBehavior::OpenInNewTab);
            QCOMPARE(section->openBehaviorRow()->detail(), std::optional<QString>(QStringLiteral("Open in new tab")));
            windows()->hideWindows();
            windows()->showWindows(std::nullopt);
            QVERIFY(front()->model().activeSession()->noteID() != id);
            QVERIFY(activeEditor() && activeEditor()->isEmpty());

            dialog->closeButton()->click();
            QVERIFY(!dialogs.current());
            windows()->hideWindows();
        }
        relaunch();
        QCOMPARE(feature()->preferences().openBehavior(), ScratchpadOpenBehavior::OpenInNewTab);
    }

    // "Resume last note" across a relaunch: the shortcut brings back the note that was in front,
    // where its window stood, not a blank note somewhere else.
    void relaunchResumesTheLastNote()
    {
        feature()->preferences().setOpenBehavior(ScratchpadOpenBehavior::ResumeLastNote);
        ScratchpadLibrary &library = feature()->library();
        const QUuid id = QUuid::createUuid();
        library.saveDocument(ScratchpadDocument{{ScratchpadBlock::paragraph(ScratchpadInline{{ScratchpadRun(QStringLiteral("packing list"))}})}},
                             id, ScratchpadEditSource::typed());
        QCoro::waitFor(library.waitForWrites());
        windows()->open(id, std::nullopt);
        ScratchpadWindowController *window = front();
        QVERIFY(window && window->model().activeSession());
        QCOMPARE(window->model().activeSession()->noteID(), id);
        const QRectF stood(30, 40, 500, 420);
        window->setFrame(stood);
        windows()->hideWindows();

        relaunch();
        QVERIFY(windows()->windows().isEmpty());
        feature()->openPreferredNote();
        window = front();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->model().sessions().size(), 1);
        QCOMPARE(window->model().activeSession()->noteID(), id);
        QCOMPARE(window->frame(), stood);
        QVERIFY(activeEditor());
        QCOMPARE(activeEditor()->textView()->text(), QStringLiteral("packing list"));
    }

    // The shortcut pressed the moment the application is back, before its notes are read, and a
    // blank tab left in front of the note before the quit: "Resume last note" still brings back
    // that note where its window stood, and no blank note takes its place among the settings.
    void aPressRightAfterARelaunchResumesTheLastNote()
    {
        feature()->preferences().setOpenBehavior(ScratchpadOpenBehavior::ResumeLastNote);
        ScratchpadLibrary &library = feature()->library();
        const QUuid id = QUuid::createUuid();
        library.saveDocument(ScratchpadDocument{{ScratchpadBlock::paragraph(
                                 ScratchpadInline{{ScratchpadRun(QStringLiteral("boarding passes"))}})}},
                             id, ScratchpadEditSource::typed());
        QCoro::waitFor(library.waitForWrites());
        windows()->open(id, std::nullopt);
        ScratchpadWindowController *window = front();
        QVERIFY(window);
        const QRectF stood(60, 80, 500, 420);
        window->setFrame(stood);
        window->model().openSession(std::nullopt); // Ctrl+T, nothing typed
        windows()->hideWindows();
        QCOMPARE(rememberedNote(), std::optional(json::uuidText(id)));

        relaunch(false);
        QVERIFY(!feature()->library().isLoaded());
        const double at = std::chrono::duration<double>(m_clock.now()).count();
        feature()->shortcut()->handle(true, at);
        feature()->shortcut()->handle(false, at + 0.05);
        QTRY_VERIFY(front() && front()->isVisible());
        window = front();
        QCOMPARE(windows()->windows().size(), 1);
        QCOMPARE(window->model().sessions().size(), 1);
        QCOMPARE(window->model().activeSession()->noteID(), id);
        QCOMPARE(window->frame(), stood);
        QCOMPARE(activeEditor()->textView()->text(), QStringLiteral("boarding passes"));
        QCOMPARE(rememberedNote(), std::optional(json::uuidText(id)));
    }

    // Help › Keyboard Shortcuts shows the scratchpad's shortcut in the pill of the application's
    // binding, which opens the shortcut dialog.
    void keyboardShortcutsShowTheScratchpadShortcut()
    {
        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        MainWindow window(*m_defaults);
        window.setServices(m_services.get());
        QVERIFY(window.content());
        QVERIFY(window.content()->context().presentCard(AppModal::of(AppModal::Kind::shortcuts)));
        ShortcutsPopup *popup = nullptr;
        QTRY_VERIFY((popup = window.findChild<ShortcutsPopup *>()));
        ScratchpadShortcutPill *pill = popup->scratchpadShortcutPill();
        QVERIFY(pill);
        ScratchpadShortcutBinding &binding = feature()->preferences().shortcutBinding();
        QVERIFY(!binding.active());
        QCOMPARE(pill->message(), QStringLiteral("Click to enable shortcut"));
        // Without an X server the desktop's own bindings press it (the external key).
        QVERIFY(binding.setShortcut(ScratchpadPreferences::suggestedShortcut()));
        QCOMPARE(pill->keycaps(), (QStringList{QStringLiteral("Alt"), QStringLiteral("Super"), QStringLiteral("N")}));
        QCOMPARE(pill->message(), QStringLiteral("to Open"));
        pill->click();
        QHDialogCenter *dialogs = window.content()->context().dialogs;
        QVERIFY(dialogs && dialogs->current());
        QCOMPARE(dialogs->current()->title, QStringLiteral("Open Scratchpad"));
        dialogs->cancel();
        binding.disable();
    }

    // A process that only hosts the test runner sends no note to the AI: its scratchpad has no
    // client, as the application's own has (the AI service this computer runs).
    void aTestRunnerHostSendsNoNoteToTheAi()
    {
        QVERIFY(feature()->ai() && feature()->ai()->hasClient());
        qputenv("QUILLHAVEN_TEST_HOST", "1");
        const auto restore = qScopeGuard([this] {
            qunsetenv("QUILLHAVEN_TEST_HOST");
            relaunch();
        });
        relaunch();
        QVERIFY(feature()->ai());
        QVERIFY(!feature()->ai()->hasClient());
        QVERIFY(!feature()->ai()->canSend());
    }
};

QTEST_MAIN(tst_ScratchpadAppServices)
#include "tst_ScratchpadAppServices.moc"
