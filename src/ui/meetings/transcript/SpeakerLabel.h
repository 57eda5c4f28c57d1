#pragma once

#include "core/Clock.h"
#include "meetings/notes/MeetingSpeakerNames.h"
#include "meetings/records/MeetingEdits.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/tokens/QHColor.h"

#include <QAbstractButton>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qh {

class MeetingDocument;
class QHHoverTracker;
class QHPopoverAnchor;

// The clickable name of one voice at the head of a run: its coloured dot and name, and a menu
// to rename it, show only its lines, link it to a contact, play a sample, mark it as the user's
// own voice or merge it with another. Only contact links are stored by the label itself
// (through the document); the rest is reported to the tab by signals. Main thread.
// Not a kit control: a voice's dot and name that open its own menu, inline with the transcript's
// text.
class SpeakerLabel final : public QAbstractButton {
    Q_OBJECT
public:
    struct Inputs {
        QString speaker;
        std::optional<MeetingSpeakerNames> names;
        MeetingEdits edits;
        QHDynamicColor color = QHDynamicColor(QHColor::foreground);
        std::optional<double> sample;
        QStringList nameSuggestions;
        std::optional<QString> heard;
    };
    struct MenuEntry {
        enum class Kind { action, divider, header };
        Kind kind = Kind::action;
        QString id;
        QString title;
        std::optional<QString> icon;
        bool operator==(const MenuEntry &) const = default;
    };
    // Re-reads the meeting into the library after a contact link changed (digest, then tasks).
    using LibraryRefresh = std::function<QCoro::Task<void>()>;

    SpeakerLabel(Inputs inputs, MeetingDocument *document, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    ~SpeakerLabel() override;

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    // Without one, a link is saved but the library is not asked to follow.
    void setLibraryRefresh(LibraryRefresh refresh) { m_refresh = std::move(refresh); }

    // The menu as its inputs make it: `hasContactItem` when a writable document is present.
    static std::vector<MenuEntry> menuEntries(const Inputs &inputs, bool hasContactItem, bool hasLinkedContact);
    // Calendar names less every name already given to a voice (exact comparison), in order.
    static QStringList renameSuggestions(const QStringList &suggestions, const MeetingEdits &edits);
    // The name the user gave this voice (never the shown label), or nothing.
    static QString initialRenameText(const MeetingEdits &edits, const QString &speaker);
    QString resolvedVoice() const;
    QString displayName() const;

    QList<QHMenuItem> menuItems();
    bool showsMenu() const;
    // The chevron fades in and out with the pointer and stays while the menu is open.
    double chevronOpacity() const;
    void setShowsMenu(bool shows);
    bool isRenaming() const;
    void setRenaming(bool renaming);
    bool isAssigning() const;
    void setAssigning(bool assigning);
    const QString &newName() const { return m_newName; }
    void chooseRename();
    void chooseContact();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void renameRequested(const QString &speaker, const QString &name);
    void mergeRequested(const QString &speaker, const QString &into);
    void showOnlyRequested();
    void playRequested(double seconds);
    void markAsUserRequested(const QString &speaker);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *renameContent(QWidget *parent);
    QWidget *contactContent(QWidget *parent);
    bool hasContactItem() const;
    bool hasLinkedContact() const;

    Inputs m_inputs;
    QPointer<MeetingDocument> m_document;
    LibraryRefresh m_refresh;
    QHHoverTracker *m_hover;
    QHPopoverAnchor *m_menu;
    QHPopoverAnchor *m_rename;
    QHPopoverAnchor *m_contact;
    QString m_newName;
};

} // namespace qh
