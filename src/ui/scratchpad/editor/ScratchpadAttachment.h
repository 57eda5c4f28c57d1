#pragma once

#include "scratchpad/notes/ScratchpadDocument.h"
#include "ui/design/overlays/QHMenuItem.h"

#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMouseEvent;
class QTextFormat;

namespace qh {

// A rule, image or table in the editor text: one attachment character whose format holds a
// shared pointer to this object. Views edit the object in place (a table's cells, an image's
// size), so such changes keep the character's identity and add no undo step of the text; an
// undone deletion brings the very same object back. Main thread.
class ScratchpadAttachment {
public:
    enum class Kind { Rule, Image, Table };

    static std::shared_ptr<ScratchpadAttachment> rule();
    static std::shared_ptr<ScratchpadAttachment> image(const ScratchpadImageRef &ref);
    static std::shared_ptr<ScratchpadAttachment> table(const ScratchpadTable &table);
    static std::shared_ptr<ScratchpadAttachment> fromBlock(const ScratchpadBlock &block);

    Kind kind() const { return m_kind; }
    // The note block it stands for.
    ScratchpadBlock block() const;

    ScratchpadImageRef ref;  // image: the stored image and its shown size
    ScratchpadTable tableData; // table: row 0 is the header row

    // The height of the attachment's line at a line width: 28 for a rule, an image's shown
    // height plus 4 above and below; tables measure their cells (ScratchpadTableView).
    static double imageHeight(const ScratchpadImageRef &ref, double lineWidth);
    // An image or table spans the whole line, never narrower than 80.
    static double attachmentWidth(double lineWidth) { return std::max(80.0, lineWidth); }

private:
    explicit ScratchpadAttachment(Kind kind) : m_kind(kind) {}
    Kind m_kind;
};

using ScratchpadAttachmentPtr = std::shared_ptr<ScratchpadAttachment>;

// The attachment an attachment character's format carries; null for any other character.
ScratchpadAttachmentPtr scratchpadAttachment(const QTextFormat &format);

class ScratchpadAttachmentView;

// What attachment views use of the text view that shows them. Main thread.
class ScratchpadAttachmentHost {
public:
    using MenuPresenter = std::function<void(const QList<QHMenuItem> &items, const QPoint &globalPosition)>;

    virtual ~ScratchpadAttachmentHost() = default;

    virtual bool isEditable() const = 0;
    virtual void registerAttachmentView(ScratchpadAttachmentView *view) = 0;
    // The attachment's content or size changed: relayout its line and report an edit.
    virtual void attachmentDidChange(const ScratchpadAttachment *attachment) = 0;
    virtual void removeAttachment(const ScratchpadAttachment *attachment) = 0;
    virtual void moveCaretAfterAttachment(const ScratchpadAttachment *attachment) = 0;
    virtual const MenuPresenter &menuPresenter() const = 0;
    // The file of a stored image, none when it is not stored.
    virtual std::optional<QString> imagePath(const QUuid &imageID) const = 0;

    // The nearest host up the widget's parent chain (the widget itself included).
    static ScratchpadAttachmentHost *find(QWidget *widget);
};

// The live view of an image or table: a child of the text view's viewport placed over its
// attachment character. It finds its host up its parents and follows the host's editable state.
class ScratchpadAttachmentView : public QWidget {
    Q_OBJECT
public:
    ScratchpadAttachmentView(ScratchpadAttachmentPtr attachment, QWidget *parent = nullptr);

    const ScratchpadAttachmentPtr &attachment() const { return m_attachment; }
    // The host while it exists.
    ScratchpadAttachmentHost *host() const;
    bool hostIsEditable() const;

    // The height the attachment needs at a line width.
    virtual double heightForWidth(double width);
    virtual void editableDidChange(bool editable) { Q_UNUSED(editable); }
    virtual void hostDidChange() {}
    // The host's light or dark look changed.
    virtual void appearanceDidChange() { update(); }

    // Looks the host up again (after a parent change); registers and notifies when it changed.
    void findHost();

protected:
    bool event(QEvent *event) override;

private:
    ScratchpadAttachmentPtr m_attachment;
    QPointer<QWidget> m_hostWidget;
    ScratchpadAttachmentHost *m_host = nullptr;
};

} // namespace qh

Q_DECLARE_METATYPE(qh::ScratchpadAttachmentPtr)
