#pragma once

#include <QWidget>

#include <memory>
#include <vector>

namespace qh {

class QHOverlayHost;
class ToastCenter;
class ToastHost;
class Clock;

// The main window's page card on its own, for a page shown outside the window (screens, a
// person trying a page): the background, corners of 24 above and 16 below, the border, and the
// overlay and toast hosts a page's cards and toasts need. It keeps whatever the page's screen
// hands it alive as long as it lives.
class PageCardFrame : public QWidget {
    Q_OBJECT
public:
    PageCardFrame(Clock &clock, ToastCenter *toasts, QWidget *parent = nullptr);
    ~PageCardFrame() override;

    void setPage(QWidget *page);
    QWidget *page() const { return m_page; }
    QHOverlayHost *overlays() const { return m_overlays; }
    void keep(std::shared_ptr<void> resource) { m_kept.push_back(std::move(resource)); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Border;
    QWidget *m_page = nullptr;
    QHOverlayHost *m_overlays;
    ToastHost *m_toastHost = nullptr;
    Border *m_border;
    std::vector<std::shared_ptr<void>> m_kept;
};

} // namespace qh
