#pragma once

#include "meetings/records/MeetingFolders.h"
#include "ui/design/tokens/QHIcon.h"

#include <QWidget>

namespace qh {

// The square that shows a folder as an item (folder cells, the appearance button). A folder that
// syncs a calendar series and has no icon of its own shows a folder with a cog in its tint.
// No fill, border or animation of its own; hidden from assistive technologies.
class FolderIconBox : public QWidget {
    Q_OBJECT
public:
    FolderIconBox(FolderAppearance appearance, bool hasRules, double side, double glyphSize, QWidget *parent = nullptr);

    // What the box draws for these inputs.
    static QHIconName symbol(const FolderAppearance &appearance, bool hasRules);

    const FolderAppearance &appearance() const { return m_appearance; }
    bool hasRules() const { return m_hasRules; }
    void setAppearance(const FolderAppearance &appearance);
    void setHasRules(bool hasRules);
    double side() const { return m_side; }
    double glyphSize() const { return m_glyphSize; }
    // For hosts that dim the whole item.
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FolderAppearance m_appearance;
    bool m_hasRules;
    double m_side;
    double m_glyphSize;
    double m_opacity = 1;
};

} // namespace qh
