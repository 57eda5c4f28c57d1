#pragma once

#include "meetings/library/MeetingsNavigator.h"

#include <QWidget>

#include <optional>

namespace qh {

class MeetingPreviewServices;
class MeetingSidePanel;

// The right-hand column of the meetings home: the side panel for what the page treats as
// selected, 280 points wide on a page at least 920 points wide, else no room at all. Once the
// lists it previews have loaded it writes what it previews back as the stored selection, so the
// arrow keys start from there.
class MeetingsPreviewColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 280;
    static constexpr int dockedPageWidth = 920;

    MeetingsPreviewColumn(MeetingPreviewServices &services, QWidget *parent = nullptr);

    static bool isDockedAt(int pageWidth) { return pageWidth >= dockedPageWidth; }
    bool isDocked() const { return m_docked; }
    void setDocked(bool docked);
    // The library, the upcoming list and, on the Folders tab, the folders have loaded.
    bool isSettled() const { return m_settled; }
    void setSettled(bool settled);

    std::optional<MeetingsNavigator::Selection> resolved() const;
    MeetingSidePanel *panel() const { return m_panel; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void update_();

    MeetingPreviewServices &m_services;
    MeetingSidePanel *m_panel = nullptr;
    QWidget *m_divider = nullptr;
    bool m_docked = false;
    bool m_settled = false;
};

} // namespace qh
