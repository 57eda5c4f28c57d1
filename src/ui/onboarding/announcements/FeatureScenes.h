#pragma once

#include "ui/design/tokens/QHIcon.h"
#include "ui/onboarding/announcements/WhatsNewEntry.h"

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace qh {

// The drawings of what's-new entries. Each scene is a still picture at its own natural size
// (sizeHint): no timer, no input, no state; only its texts follow the language. The hero
// (WhatsNewHero) scales and places it over the dark backdrop. Light scenes pin the light look
// on themselves and keep the design system's pieces inside them still.
class FeatureScene : public QWidget {
    Q_OBJECT
public:
    explicit FeatureScene(QWidget *parent = nullptr);
    QSize sizeHint() const override { return m_natural; }

protected:
    void setNaturalSize(const QSizeF &size);
    // Light look, static rendering, no pointer input: for scenes drawn with design tokens.
    void makeLightDrawing();

private:
    QSize m_natural;
};

// A dark notice card for a detected meeting beside a dark setup checklist.
class MeetingsSetupScene final : public FeatureScene {
    Q_OBJECT
public:
    struct ChecklistItem {
        QString title;
        bool done = false;
    };
    static constexpr double noticeWidth = 200;
    static constexpr double checklistWidth = 190;
    static constexpr double spacing = 22;

    explicit MeetingsSetupScene(QWidget *parent = nullptr);
    static QList<ChecklistItem> checklist();
    QRectF noticeCard() const { return m_notice; }
    QRectF checklistCard() const { return m_checklist; }
    // Where the done or open mark of checklist row `index` stands.
    QRectF checklistMark(qsizetype index) const { return m_marks.value(index); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF m_notice;
    QRectF m_checklist;
    QList<QRectF> m_marks;
};

// A light miniature of the meetings page: title, today's meeting, a recorded one, the ask field.
class MeetingsLibraryScene final : public FeatureScene {
    Q_OBJECT
public:
    static constexpr double sceneWidth = 560;
    explicit MeetingsLibraryScene(QWidget *parent = nullptr);

    // The attendees' tile of the meeting row: the meetings' own facepile, where it is drawn.
    static QStringList facepileNames();
    static QRectF facepileRect();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The dark dictation pill with still sound bars, a bolt, and the finished sentence.
class InstantDictationScene final : public FeatureScene {
    Q_OBJECT
public:
    static constexpr double cardWidth = 230;
    explicit InstantDictationScene(QWidget *parent = nullptr);
    static QList<double> levels();
    QRectF transcriptCard() const { return m_card; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF m_card;
};

// A light launcher window offering "Dictate with Quillhaven" beside a large mouse.
class AnywhereScene final : public FeatureScene {
    Q_OBJECT
public:
    explicit AnywhereScene(QWidget *parent = nullptr);
    // The design system's divider under the launcher's query line.
    QWidget *divider() const { return m_divider; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeDivider();

    QWidget *m_divider;
};

// Two tone cards of the Style page: formal hovered, casual selected.
class NewLookScene final : public FeatureScene {
    Q_OBJECT
public:
    static constexpr double sceneWidth = 520;
    explicit NewLookScene(QWidget *parent = nullptr);
};

// A light miniature window with a rail of page icons, beside the enlarged processing widget.
class EveryDetailScene final : public FeatureScene {
    Q_OBJECT
public:
    static constexpr double pillScale = 1.6;
    static constexpr QSizeF pillFrame{98, 30};
    // The rail's highlighted tile (from 0).
    static constexpr int highlightedTile = 4;

    explicit EveryDetailScene(QList<QHIconName> pages, QWidget *parent = nullptr);
    static QList<QHIconName> heroPages();
    const QList<QHIconName> &pages() const { return m_pages; }
    // The pill's place in the layout and the rectangle it is drawn in.
    QRectF pillLayoutFrame() const { return m_pill; }
    QRectF pillDrawnFrame() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QHIconName> m_pages;
    QRectF m_window;
    QRectF m_pill;
    QWidget *m_processing;
};

// A small scratchpad window: a note with its text and the copy button.
class ScratchpadMiniWindowArt final : public FeatureScene {
    Q_OBJECT
public:
    explicit ScratchpadMiniWindowArt(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The scene drawn for an entry's illustration.
std::unique_ptr<FeatureScene> makeFeatureScene(WhatsNewEntry::Scene scene);

} // namespace qh
