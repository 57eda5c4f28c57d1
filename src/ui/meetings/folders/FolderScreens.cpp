/*
 * Registers still screens of the folder views, each built from fixed data so that it comes out the
 * same each time. A factory makes a ScreenData, fills its store, loads the folder library from it
 * and puts the real views into a ScreenFrame, which shares ownership of the data. The order
 * matters: store writes come first, then load, then the views. Skipping the load is itself used,
 * to show the grid before its folders have arrived.
 */
#include "ui/meetings/folders/FolderScreens.h"

#include "doubles/FixedFolderMeetings.h"

#include "core/StoredJson.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/folders/FolderAppearancePicker.h"
#include "ui/meetings/folders/FolderEditor.h"
#include "ui/meetings/folders/FolderMeetings.h"
#include "ui/meetings/folders/FolderPicker.h"
#include "ui/meetings/folders/FolderView.h"
#include "ui/meetings/folders/FolderViewKit.h"
#include "ui/meetings/folders/FoldersGrid.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <memory>

namespace qh {

namespace {

// Folders and meetings from fixed data, kept alive by the screen's widget.
struct ScreenData {
    // The members are declared in order of need: the store's file lies in dir, and folders refers
    // to store. They are destroyed in reverse, so the directory goes last.
    QTemporaryDir dir;
    MeetingFolderStore store;
    MeetingFolderLibrary folders{store};
    FixedFolderMeetings meetings;
    QHDialogCenter dialogs;
    ToastCenter toasts;
    MeetingsNavigator navigator;
    // A name-based UUID is the same on each run, unlike a random one. This meeting is filed into
    // folders but is not among the listed entries; the chip and the picker use it.
    QUuid meeting = QUuid::createUuidV5(QUuid(), QStringLiteral("standup"));
    // In the order of the add calls, so made.front() is the first folder added.
    std::vector<MeetingFolder> made;

    explicit ScreenData(Clock &clock) : store(dir.filePath(QStringLiteral("folders.json")), clock), toasts(clock) {}
    // The result refers to the members of this object and must not be used after it.
    FolderActionsEnvironment env() { return {folders, meetings, dialogs, toasts}; }
    MeetingFolder add(const QString &name, FolderAppearance appearance = {}, const QString &details = {})
    {
        auto folder = store.sync([&](MeetingFolderStore &s) { return s.createFolder(name, details, appearance); });
        made.push_back(*folder);
        return *folder;
    }
    // Writes to the store directly, without the folder actions that a click in the picker goes
    // through, so no dialog or toast comes into it.
    void file(const QUuid &meeting, const QUuid &folder)
    {
        (void)store.sync([&](MeetingFolderStore &s) { return s.setMeeting(meeting, folder, true); });
    }
    // Blocks in a local event loop until the library has loaded, so the views built afterwards
    // start with their folders.
    void load() { QCoro::waitFor(folders.load()); }
};

class ScreenFrame final : public QWidget {
public:
    // The views get references into the data, while the factory's own pointer to it ends when the
    // factory returns; the frame's share keeps it alive from then on.
    ScreenFrame(std::shared_ptr<ScreenData> data, int margin) : m_data(std::move(data))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(margin, margin, margin, margin);
    }
    // The cast holds because the constructor installs a QVBoxLayout and nothing here replaces it.
    void put(QWidget *content, Qt::Alignment alignment = {}) { static_cast<QVBoxLayout *>(layout())->addWidget(content, 0, alignment); }
    // The folder page, lined up with the margin as the meetings home lines it up.
    void putHanging(FolderView *page) { layout()->addItem(leadingOutsetItem(page, FolderView::leadingOutset)); }
    void stretch() { static_cast<QVBoxLayout *>(layout())->addStretch(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The views leave parts of their area unpainted, so the frame lays the app's background
        // under them.
        painter.fillRect(rect(), QHColor::background.resolve(folders::lookOf(this)));
    }

private:
    std::shared_ptr<ScreenData> m_data;
};

MeetingStore::IndexEntry entry(const QString &title, const QDateTime &at, double minutes)
{
    MeetingStore::IndexEntry e;
    // The start time is part of the name, so two meetings with the same title at different times
    // still get different ids.
    e.id = QUuid::createUuidV5(QUuid(), title + at.toString(Qt::ISODate));
    e.title = title;
    e.startedAt = at;
    // The record keeps seconds: 45 minutes are stored as 2700.
    e.durationSeconds = minutes * 60;
    // Both states are set to ready, so the entry stands for a finished meeting with its notes.
    e.phase = MeetingPhase::Ready;
    e.notes = MeetingNotesState::Ready;
    return e;
}

// Six folders of every kind: colours, icons, a synced series, a long name.
std::shared_ptr<ScreenData> sampleFolders(ScreenContext &context)
{
    auto data = std::make_shared<ScreenData>(context.clock());
    // Start times are offsets from a fixed moment, not from the real clock, so day headings and
    // times do not change between runs.
    const QDateTime now = ScreenContext::fixedNow();
    // Listed newest first, from one hour to six days ago, as FolderMeetings promises its readers.
    std::vector<MeetingStore::IndexEntry> entries{
        entry(QStringLiteral("Weekly design review"), now.addSecs(-3600), 45),
        entry(QStringLiteral("Roadmap planning"), now.addSecs(-7200), 60),
        entry(QStringLiteral("Customer call: Northwind"), now.addDays(-1).addSecs(-1800), 30),
        entry(QStringLiteral("Design critique"), now.addDays(-1).addSecs(-9000), 50),
        entry(QStringLiteral("Quarterly budget"), now.addDays(-6), 40),
    };
    // Added first on purpose: the screens that need one particular folder take made.front(), which
    // is this one.
    const MeetingFolder design = data->add(QStringLiteral("Design"), {FolderIcon::Palette, FolderColor::Purple},
                                           QStringLiteral("Reviews, critiques and the weekly sync with the design team."));
    const MeetingFolder customers = data->add(QStringLiteral("Customers"), {FolderIcon::Handshake, FolderColor::Green});
    const MeetingFolder standups = data->add(QStringLiteral("Standups"), {std::nullopt, FolderColor::Blue});
    (void)data->add(QStringLiteral("Finance"), {FolderIcon::Money, FolderColor::Yellow});
    (void)data->add(QStringLiteral("A folder with a rather long name that goes on"), {});
    (void)data->add(QStringLiteral("Research"), {FolderIcon::Science, FolderColor::Red});
    // One rule is enough to make Standups a synced folder. It has a colour but no icon of its own,
    // so it also shows the look that synced folders fall back to.
    MeetingSeriesKey key;
    key.externalID = QStringLiteral("standup");
    (void)data->store.sync([&](MeetingFolderStore &s) { return s.addSeriesRule(standups.id, key); });
    // Entry 2, the customer call, is left out here and filed under Customers below. Design thus
    // holds four of the five listed meetings.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i != 2)
            data->file(entries[i].id, design.id);
    }
    data->file(entries[2].id, customers.id);
    // Three folders for one meeting, so that the chip shows "+2" beside the first name and the
    // picker has several ticks.
    data->file(data->meeting, design.id);
    data->file(data->meeting, customers.id);
    data->file(data->meeting, standups.id);
    data->meetings.setEntries(entries);
    // Comes after all the store writes, so that the library reads the finished set.
    data->load();
    return data;
}

// The two empty arguments leave out the grid's callbacks, as nothing is clicked in a still screen.
// The stretch keeps the grid at the top of the frame.
QWidget *gridScreen(ScreenContext &context, std::shared_ptr<ScreenData> data)
{
    auto *frame = new ScreenFrame(data, 24);
    frame->put(new FoldersGrid(data->env(), data->navigator, context.clock(), {}, {}, frame));
    frame->stretch();
    return frame;
}

} // namespace

void registerFolderScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("meetings-folders-grid"), {560, 320}, [](ScreenContext &context) {
        auto data = sampleFolders(context);
        // Selects a folder before the grid is built, so the picture includes a selected cell.
        data->navigator.select(MeetingsNavigator::Selection::folder(data->made.front().id));
        return gridScreen(context, data);
    });
    catalogue.add(QStringLiteral("meetings-folders-empty"), {560, 320}, [](ScreenContext &context) {
        auto data = std::make_shared<ScreenData>(context.clock());
        // Loaded although there is nothing to read: this is what separates a library without
        // folders from one that is still loading.
        data->load();
        return gridScreen(context, data);
    });
    catalogue.add(QStringLiteral("meetings-folders-loading"), {560, 200}, [](ScreenContext &context) {
        // load is left out on purpose, so the grid is shown with a library that has not read its
        // store.
        return gridScreen(context, std::make_shared<ScreenData>(context.clock()));
    });
    catalogue.add(QStringLiteral("meetings-folder-page"), {560, 520}, [](ScreenContext &context) {
        auto data = sampleFolders(context);
        auto *frame = new ScreenFrame(data, 24);
        frame->putHanging(new FolderView(data->made.front().id, data->env(), data->navigator, context.clock(), {}, {}, {}, frame));
        return frame;
    });
    catalogue.add(QStringLiteral("meetings-folder-editor-create"), {540, 460}, [](ScreenContext &context) {
        auto data = sampleFolders(context);
        auto *frame = new ScreenFrame(data, 40);
        frame->put(new FolderEditor(FolderEditorMode::create(QStringLiteral("Weekly sync")), data->env(), {}, frame), Qt::AlignCenter);
        return frame;
    });
    catalogue.add(QStringLiteral("meetings-folder-editor-edit"), {540, 460}, [](ScreenContext &context) {
        auto data = sampleFolders(context);
        auto *frame = new ScreenFrame(data, 40);
        frame->put(new FolderEditor(FolderEditorMode::edit(data->made.front().id), data->env(), {}, frame), Qt::AlignCenter);
        return frame;
    });
    catalogue.add(QStringLiteral("meetings-folder-editor-error"), {540, 500}, [](ScreenContext &context) {
        auto data = sampleFolders(context);
        auto *frame = new ScreenFrame(data, 40);
        // The name differs from the sample folder "Design" only in case.
        auto *editor = new FolderEditor(FolderEditorMode::create(QStringLiteral("design")), data->env(), {}, frame);
        frame->put(editor, Qt::AlignCenter);
        editor->save();
        // save works asynchronously, so this polls every 5 ms and returns when the editor is no
        // longer saving; the screen then shows the outcome and not the wait. The QPointer ends the
        // loop if the editor is deleted meanwhile.
        QCoro::waitFor([](QPointer<FolderEditor> e) -> QCoro::Task<void> {
            while (e && e->isSaving())
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }(editor));
        return frame;
    });
    catalogue.add(QStringLiteral("meetings-folder-appearance-picker"), {420, 380}, [](ScreenContext &context) {
        // Neither filled nor loaded, since the appearance picker is given its icon and colour
        // directly and asks no library.
        auto data = std::make_shared<ScreenData>(context.clock());
        auto *frame = new ScreenFrame(data, 40);
        auto *picker = new FolderAppearancePicker({FolderIcon::Rocket, FolderColor::Blue}, {}, frame);
        picker->moveHighlight(8);
        frame->put(picker, Qt::AlignTop | Qt::AlignLeft);
        frame->stretch();
        return frame;
    });
    catalogue.add(QStringLiteral("meetings-folder-chip-picker"), {400, 440}, [](ScreenContext &context) {
        auto data = sampleFolders(context);
        auto *frame = new ScreenFrame(data, 40);
        auto *chip = makeFolderChip(data->meeting, data->env(), {}, frame);
        chip->setActive(true);
        frame->put(chip, Qt::AlignLeft);
        // The picker is placed in the frame itself, not opened from the chip, so both are visible
        // in one picture. Its two callbacks can be empty because createFolder tests each before
        // calling it.
        frame->put(new FolderPicker(data->meeting, data->env(), {}, {}, frame), Qt::AlignLeft);
        frame->stretch();
        return frame;
    });
}

} // namespace qh
