/*
 * Checks how corrections a user makes to pasted text are learned, from the paste receipt to the
 * word in the dictionary. A test puts text into the fake field, starts a watch with a receipt,
 * edits the text or changes a setting, and then moves the manual clock until the watch ends. The
 * coordinator reports the end by a signal with a stop reason and a verdict, which the tests
 * compare. The field is read on a worker thread while the test edits it on the main thread, so its
 * state is behind a mutex. The last tests look at the reader's element keys and the rule for which
 * applications may be read.
 */
#include "FakeSpellChecker.h"

#include "core/AppDefaults.h"
#include "dictation/adapters/LearningAdapters.h"
#include "insertion/context/Destination.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>

using namespace qh;
using dictation::CorrectionLearningAdapter;

namespace {

// Identity is the number alone. The fake field makes a new handle on each read, so comparing
// addresses would make every read look like another element.
class FakeElement final : public AXElementHandle {
public:
    explicit FakeElement(int id) : m_id(id) {}
    bool equals(const AXElementHandle &other) const override
    {
        // The cast gives null for a handle of another type, which then counts as unequal.
        const auto *o = dynamic_cast<const FakeElement *>(&other);
        return o && o->m_id == m_id;
    }
    // Agrees with equals(): the same number gives the same hash, so handles can serve as keys.
    std::size_t hash() const override { return std::size_t(m_id); }

private:
    int m_id;
};

// One text field of another application, read from the reader's worker thread and edited by the
// test "user" on the main thread.
class FakeAX final : public AXProviding {
public:
    // The old text must occur in the field; its first occurrence is replaced and the caret lands
    // behind the new text. Changing "kevin lou" to "Kevin Liu" in "we met kevin lou at" starts at
    // 7 and leaves the caret at 7 + 9 = 16.
    void edit(const QString &from, const QString &to)
    {
        std::lock_guard lock(m_mutex);
        const qsizetype at = m_text.indexOf(from);
        m_text.replace(at, from.size(), to);
        m_caret = at + to.size();
    }
    // Leaves the caret at the end, where it stands after a paste into an empty field.
    void setText(const QString &text)
    {
        std::lock_guard lock(m_mutex);
        m_text = text;
        m_caret = text.size();
    }
    // Moves the focus to another element but keeps the text, so a watch that stops does so because
    // of the element and not because of changed content.
    void focusElement(int id)
    {
        std::lock_guard lock(m_mutex);
        m_element = id;
    }
    void setSubrole(std::optional<QString> subrole)
    {
        std::lock_guard lock(m_mutex);
        m_subrole = std::move(subrole);
    }
    FocusedField field() const
    {
        std::lock_guard lock(m_mutex);
        return fieldLocked(true);
    }
    // Needs no lock because the counter is atomic; the worker thread may be raising it meanwhile.
    int textReads() const { return m_textReads; }

    FocusRead readFocus(qint32, double) override
    {
        std::lock_guard lock(m_mutex);
        return FocusRead::focused(fieldLocked(true));
    }
    // The light read: the same field as readFocus() gives, without its text metrics.
    FocusRead focusedField(qint32, double) override
    {
        std::lock_guard lock(m_mutex);
        return FocusRead::focused(fieldLocked(false));
    }
    std::optional<QString> string(const FocusedField &field, TextRange range, double) override
    {
        std::lock_guard lock(m_mutex);
        // Counted before the element is checked, so refused reads count too. An unchanged counter
        // therefore proves that no text was even asked for.
        ++m_textReads;
        // Text is given for the focused element alone. A handle kept from before the focus moved
        // gets nothing.
        if (!(field.element == AXElement(std::make_shared<FakeElement>(m_element))))
            return std::nullopt;
        return m_text.mid(range.location, range.length);
    }
    // From here on the answers are fixed and empty; they are there because the interface demands
    // them.
    MenuPasteResult pressMenuPaste(qint32, double) override { return {}; }
    CaretTexts string(const FocusedField &, TextRange, std::optional<TextRange>, TextRange, double) override { return {}; }
    std::optional<TextMetrics> readMetrics(const AXElement &, double) override { return std::nullopt; }
    std::optional<QUrl> webPageURL(const AXElement &, double) override { return std::nullopt; }
    bool enableManualAccessibility(qint32, AppEngine, double) override { return false; }
    std::optional<MovableWindow> movableWindows(qint32, double) override { return std::nullopt; }

private:
    // The caller must hold the mutex. It is not recursive, so locking it again here would hang the
    // test.
    FocusedField fieldLocked(bool metrics) const
    {
        FocusedField f;
        f.element = AXElement(std::make_shared<FakeElement>(m_element));
        f.role = AXRole::TextArea;
        f.subrole = m_subrole;
        f.identifier = QStringLiteral("field-%1").arg(m_element);
        if (metrics)
            f.metrics = TextMetrics{m_text.size(), m_caret, 0};
        // Filled in for the light read as well, unlike the metrics.
        f.characterCount = m_text.size();
        return f;
    }

    mutable std::mutex m_mutex;
    QString m_text;
    qint64 m_caret = 0;
    int m_element = 1;
    std::optional<QString> m_subrole;
    std::atomic<int> m_textReads{0};
};

// The process id 42 is also the one the reader test passes in.
const qh::TargetApplication kEditor{42, QStringLiteral("org.example.Editor")};

} // namespace

// Correction learning over the real coordinator and Dictionary, reading a fake accessible field
// through the reader's worker thread; time moves with a manual clock.
class tst_LearningAdapters : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<PersonalDictionaryStore> m_store;
    std::unique_ptr<ManualClock> m_clock;
    FakeSpellChecker m_checker;
    FakeAX m_ax;
    dictation::DictationRunNotes m_notes;
    qh::TargetApplication m_frontmost = kEditor;
    WritingContextPolicy m_policy;
    bool m_passwordFocused = false;
    // Refers to the store, checker, clock, notes and fake field above, and calls back into this
    // object, so it has to be gone before any of them.
    std::unique_ptr<CorrectionLearningAdapter> m_learning;
    QList<dictation::LearningEvent> m_learned;

    // Describes a paste into an empty field. Call setText() with the same text first, since the
    // field is taken from the fake as it is now. For the 36 characters of "we met kevin lou at the
    // office today" it landed at length 36 with the caret at 36.
    PasteReceipt receipt(const QString &pasted) const
    {
        PasteReceipt r;
        r.application = kEditor;
        r.field = m_ax.field();
        r.pastedText = pasted;
        r.baseline = TextMetrics{0, 0, 0};
        r.landed = TextMetrics{pasted.size(), pasted.size(), 0};
        return r;
    }

    // Lets the watch run until it sleeps on the clock again (its reads finish on the worker
    // thread meanwhile), then moves the clock on; false once the watch is over.
    bool step()
    {
        if (!m_learning->coordinator().isWatching())
            return false;
        // The 5 seconds are real time and guard against a hang. Moving the clock before the watch
        // sleeps on it would waste the step, as the sleep would then start from the later time.
        if (!QTest::qWaitFor([&] { return m_clock->pendingCount() > 0 || !m_learning->coordinator().isWatching(); }, 5000))
            return false;
        m_clock->advance(std::chrono::milliseconds(250));
        return true;
    }
    // Moves the manual clock by up to the given time in steps of 250 ms: one second is 4 steps.
    // The loop ends early when the watch is over, so a generous total costs nothing.
    void run(Duration total)
    {
        for (Duration t{0}; t < total && step(); t += std::chrono::milliseconds(250)) {
        }
    }

private Q_SLOTS:
    void init()
    {
        // A new name for each test and data row gives each its own settings and dictionary files,
        // so no word learned earlier is found again.
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_defaults = std::make_unique<AppDefaults>(m_dir.filePath(name + QStringLiteral(".conf")), QStringLiteral("T"));
        m_store = std::make_unique<PersonalDictionaryStore>(m_dir.filePath(name + QStringLiteral(".json")), *m_defaults,
                                                            [] { return QString(); });
        m_clock = std::make_unique<ManualClock>();
        // The ordinary words of the sample sentences. The names and "cooper", "netties" and
        // "Kubernetes" are left out, so the checker does not know them.
        m_checker.known = {"we", "met", "at", "the", "office", "today", "and", "talked", "deploy", "to"};
        // The fake field and the settings outlive a test, and data rows run one after another on
        // the same object, so everything a row may change is put back here.
        m_ax.focusElement(1);
        m_ax.setSubrole(std::nullopt);
        m_frontmost = kEditor;
        m_policy = WritingContextPolicy{};
        m_passwordFocused = false;
        m_learned.clear();

        CorrectionLearningAdapter::Environment environment;
        environment.ax = &m_ax;
        // These lambdas read the members when they are called, so a test can change the policy or
        // the front application after the adapter has been built.
        environment.frontmost = [this] { return std::optional(m_frontmost); };
        environment.policy = [this] { return m_policy; };
        environment.passwordFocused = [this] { return m_passwordFocused; };
        environment.clock = m_clock.get();
        environment.notes = &m_notes;
        m_learning = std::make_unique<CorrectionLearningAdapter>(*m_store, m_checker, environment);
        // Takes the coordinator's wall time from the manual clock as well, so no result depends on
        // the day or speed of the run.
        m_learning->coordinator().now = [this] { return m_clock->wallNow(); };
        m_learning->canShowNotice = [] { return true; };
        m_learning->onLearned = [this](const dictation::LearningEvent &event) { m_learned << event; };
    }

    // Ends the adapter, and any watch still running, before the next init() replaces the store and
    // clock it uses.
    void cleanup() { m_learning.reset(); }

    // The user's edit of the pasted text, once it settles: a new word is learned and announced
    // (and can be undone once); a term correction the user reverts is refused, not learned,
    // which needs the corrections the run applied; nothing is learned when no notice can show.
    // The watch's window runs on the boot clock it is given: a sleep of the machine inside it
    // (the boot clock moves, the monotonic one stands) ends the watch at wake.
    void aSleepInsideTheWindowEndsTheWatch()
    {
        ManualClock boot;
        CorrectionLearningAdapter::Environment environment;
        environment.ax = &m_ax;
        environment.frontmost = [this] { return std::optional(m_frontmost); };
        environment.policy = [this] { return m_policy; };
        environment.clock = m_clock.get();
        environment.bootClock = &boot;
        environment.notes = &m_notes;
        // Replaces the adapter from init(), because the boot clock is part of the environment it
        // is built with. The signal spy has to be made after this, on the new coordinator.
        m_learning = std::make_unique<CorrectionLearningAdapter>(*m_store, m_checker, environment);
        m_learning->canShowNotice = [] { return true; };
        const QString pasted = QStringLiteral("we met kevin lou at the office today and talked");
        m_ax.setText(pasted);
        QSignalSpy ended(&m_learning->coordinator(), &CorrectionLearningCoordinator::watchEnded);
        m_learning->watch(receipt(pasted), {pasted, 0, QStringLiteral("en"), {QStringLiteral("en")}}, QUuid::createUuid());
        QVERIFY(m_learning->coordinator().isWatching());
        run(std::chrono::seconds(1));
        // Two hours pass on the boot clock while the watch's own clock stands still. The run that
        // follows moves the latter, which wakes the watch so that it can notice the gap.
        boot.advance(std::chrono::hours(2));
        run(std::chrono::seconds(2));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.front().at(0).toString(), QStringLiteral("timeout"));
    }

    void learnsFromTheUsersEdit_data()
    {
        // The edit replaces "from" with "to"; "notedCorrection" says whether the run had itself
        // corrected a term; "verdict" is the second argument of the end signal.
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("notedCorrection");
        QTest::addColumn<bool>("canShow");
        QTest::addColumn<QString>("verdict");
        const QString met = QStringLiteral("we met kevin lou at the office today and talked");
        const QString deployed = QStringLiteral("we deploy to Kubernetes today and talked");
        QTest::newRow("new word") << met << "kevin lou" << "Kevin Liu" << false << true << "word";
        // The same edit as in the row above, so the missing notice is the one thing that can
        // change the verdict.
        QTest::newRow("no notice can show") << met << "kevin lou" << "Kevin Liu" << false << false << "rejected:not_shown";
        // The run turned "cooper netties" into "Kubernetes" and the user turns it back.
        QTest::newRow("reverted correction") << deployed << "Kubernetes" << "cooper netties" << true << true << "correction_reverted";
    }
    void learnsFromTheUsersEdit()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, notedCorrection);
        QFETCH(bool, canShow);
        QFETCH(QString, verdict);
        m_ax.setText(pasted);
        m_learning->canShowNotice = [canShow] { return canShow; };
        // The key that joins the noted corrections to the watch: both calls must be given the same
        // one.
        const QUuid op = QUuid::createUuid();
        // Noted before the watch starts, as in a real run where terms are corrected before the
        // paste.
        if (notedCorrection)
            m_notes.noteCorrections(op, {TermCorrector::Correction{QStringLiteral("cooper netties"), QStringLiteral("Kubernetes"),
                                                                   TermCorrector::Tier::Phonetic, TermLexicon::Source::Dictionary}});
        QSignalSpy ended(&m_learning->coordinator(), &CorrectionLearningCoordinator::watchEnded);
        // Carries the text as it was before term correction, and how many corrections were
        // applied: for the reverted row "cooper netties" and 1, otherwise the pasted text itself
        // and 0.
        const dictation::CorrectionContext context{notedCorrection ? QStringLiteral("we deploy to cooper netties today and talked") : pasted,
                                                   notedCorrection ? 1 : 0, QStringLiteral("en"), {QStringLiteral("en")}};
        m_learning->watch(receipt(pasted), context, op);
        QVERIFY(m_learning->coordinator().isWatching());
        // One second of watching the untouched text comes first, so the edit is seen as a change.
        // The 8 seconds afterwards give it time to settle.
        run(std::chrono::seconds(1));
        m_ax.edit(from, to);
        run(std::chrono::seconds(8));

        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.front().at(0).toString(), QStringLiteral("settled"));
        QCOMPARE(ended.front().at(1).toString(), verdict);
        // Both other verdicts must leave no trace: no announcement and no word in the dictionary.
        if (verdict != QLatin1String("word")) {
            QVERIFY(m_learned.isEmpty());
            QVERIFY(m_store->vocabularyWords().empty());
            return;
        }
        QCOMPARE(m_learned.size(), 1);
        QCOMPARE(m_learned.front().term, to);
        QCOMPARE(m_store->vocabularyWords().size(), size_t(1));
        QCOMPARE(m_store->vocabularyWords().front().word, to);

        // Undo goes by the id of the announced event and takes the word out of the store. The
        // event is then forgotten, so a second undo returns false.
        QVERIFY(m_learning->undo(m_learned.front().id));
        QVERIFY(m_store->vocabularyWords().empty());
        QVERIFY(!m_learning->undo(m_learned.front().id)); // no longer kept
    }

    // Nothing is read from a field the user's settings keep private, a password field, or once
    // another application is in front; a focus that moves to another element ends the watch.
    void stopsWhereItMayNotRead_data()
    {
        // "change" picks what the test body alters, "stop" is the reason expected in the end
        // signal, and "readsText" says whether any text may have been read by then.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<bool>("readsText");
        QTest::newRow("reading turned off") << "reading_off" << "reading_off" << false;
        QTest::newRow("excluded application") << "excluded" << "reading_off" << false;
        QTest::newRow("password field") << "password" << "secure_input" << false;
        QTest::newRow("a password entry has the keyboard") << "password_focus" << "secure_input" << false;
        QTest::newRow("another application in front") << "frontmost" << "app_changed" << false;
        // The one row whose change comes while the watch is running, so text has already been read
        // when it stops.
        QTest::newRow("focus moved") << "focus" << "focus_changed" << true;
    }
    void stopsWhereItMayNotRead()
    {
        QFETCH(QString, change);
        QFETCH(QString, stop);
        QFETCH(bool, readsText);
        const QString pasted = QStringLiteral("we met kevin lou at the office today");
        m_ax.setText(pasted);
        // These changes are made before the watch starts, so the very first look must already
        // refuse. Settings checked only after a read would show up in the read count.
        if (change == QLatin1String("reading_off"))
            m_policy.readsNearbyText = false;
        if (change == QLatin1String("excluded"))
            m_policy.excludedApplicationIds.insert(kEditor.applicationId.value());
        if (change == QLatin1String("password"))
            m_ax.setSubrole(AXRole::SecureTextField);
        if (change == QLatin1String("frontmost"))
            m_frontmost = qh::TargetApplication{77, QStringLiteral("org.example.Other")};
        if (change == QLatin1String("password_focus"))
            m_passwordFocused = true;
        // Connected before watch() is called, so an end reported during that call is caught too.
        QSignalSpy ended(&m_learning->coordinator(), &CorrectionLearningCoordinator::watchEnded);
        // The counter keeps rising over all tests and rows, so only the difference means anything.
        const int readsBefore = m_ax.textReads();
        m_learning->watch(receipt(pasted), {pasted, 0, QStringLiteral("en"), {}}, QUuid::createUuid());
        // One second lets the watch read from element 1 before the focus goes to element 2.
        if (change == QLatin1String("focus")) {
            run(std::chrono::seconds(1));
            m_ax.focusElement(2);
        }
        run(std::chrono::seconds(5));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.front().at(0).toString(), stop);
        QCOMPARE(m_ax.textReads() > readsBefore, readsText);
    }

    // The same element keeps its key across reads, another element gets another; only elements
    // the reader handed out can be read again.
    void readerKeysElements()
    {
        m_ax.setText(QStringLiteral("hello there"));
        dictation::AXFocusedFieldReader reader(m_ax);
        // Gives the pasted field its key. The later reads build new handles for the same element
        // and must arrive at this key again.
        const WatchedField pasted = reader.watched(m_ax.field());
        QVERIFY(!pasted.element.isEmpty());

        const auto again = QCoro::waitFor(reader.readFocus(42, 0.1f));
        QVERIFY(again);
        QCOMPARE(again->element, pasted.element);
        // "hello there" has 11 characters and setText() left the caret behind the last one.
        QCOMPARE(again->metrics, std::optional(FieldTextMetrics{11, 11, 0}));
        // Position 6, length 5: "hello " takes up 0 to 5, so this is "there".
        QCOMPARE(QCoro::waitFor(reader.string(*again, 6, 5, 0.1f)), std::optional(QStringLiteral("there")));

        m_ax.focusElement(2);
        const auto other = QCoro::waitFor(reader.focusedField(42, 0.1f));
        QVERIFY(other);
        QVERIFY(other->element != pasted.element);
        QVERIFY(!other->metrics); // the light read

        // Everything but the key is copied from a good field, so the refusal can come from the key
        // alone.
        WatchedField unknown = pasted;
        unknown.element = QStringLiteral("element-999");
        QCOMPARE(QCoro::waitFor(reader.string(unknown, 0, 5, 0.1f)), std::nullopt);
    }

    void readingAllowed_data()
    {
        QTest::addColumn<bool>("readsNearbyText");
        QTest::addColumn<QString>("excluded");
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("editor") << true << "" << "org.example.Editor" << "" << true;
        // Without an id or a program there is nothing an exclusion could match, so reading is
        // allowed even though the list is not empty.
        QTest::newRow("no application id") << true << "org.example.Editor" << "" << "" << true;
        QTest::newRow("nearby text off") << false << "" << "org.example.Editor" << "" << false;
        QTest::newRow("excluded by the user") << true << "org.example.Editor" << "org.example.Editor" << "" << false;
        // Refused with an empty exclusion list: password managers are kept out whatever the user
        // has set.
        QTest::newRow("password manager") << true << "" << "org.keepassxc.KeePassXC" << "" << false;
        QTest::newRow("password manager in another case") << true << "" << "seahorse" << "" << false;
        // Differs from the excluded id in one letter's case and is still refused, so the
        // comparison ignores case.
        QTest::newRow("excluded in another case") << true << "org.example.Editor" << "org.example.editor" << "" << false;
        // As the writing-context gate reads them: the program names the application too (Debian's
        // Firefox is the window class "firefox" of the program "firefox-esr").
        QTest::newRow("excluded by its program") << true << "firefox-esr" << "firefox" << "firefox-esr" << false;
        QTest::newRow("password manager by its program") << true << "" << "KeePass" << "keepass2" << false;
        // The list is not empty, but neither the id nor the program is on it, so reading stays
        // allowed.
        QTest::newRow("another program") << true << "firefox-esr" << "org.example.Editor" << "editor" << true;
    }
    void readingAllowed()
    {
        QFETCH(bool, readsNearbyText);
        QFETCH(QString, excluded);
        QFETCH(QString, application);
        QFETCH(QString, program);
        QFETCH(bool, allowed);
        WritingContextPolicy policy;
        policy.readsNearbyText = readsNearbyText;
        // An empty column means no exclusion. Inserting it would put an empty id on the list
        // instead.
        if (!excluded.isEmpty())
            policy.excludedApplicationIds.insert(excluded);
        // The table writes a missing id or program as an empty string, and the rule under test
        // expects no value at all in that case.
        const std::optional<QString> id = application.isEmpty() ? std::nullopt : std::optional(application);
        const std::optional<QString> exe = program.isEmpty() ? std::nullopt : std::optional(program);
        QCOMPARE(CorrectionLearningAdapter::readingAllowed(policy, id, exe), allowed);
    }
};

// The reader's results come back from its worker thread through the event loop, which the
// QCoreApplication made here provides. No display is needed.
QTEST_GUILESS_MAIN(tst_LearningAdapters)
#include "tst_LearningAdapters.moc"
