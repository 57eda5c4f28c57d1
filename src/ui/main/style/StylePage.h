#pragma once

#include "ai/contracts/EnhancementTypes.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace qh {

class AiAvailability;
class AppDefaults;
class ListText;
class QHButton;
class QHHoverTracker;
class QHTipStore;
class StyleHighlightText;

// The writing styles AI enhancement applies (stored under "Quillhaven.Style.global" by their raw
// values; anything but the exact names reads as casual), in the order the page shows them.
QList<WritingStyle> allWritingStyles();

struct StylePresentation {
    QString title;
    QString cardTraits;
    QString previewText;
};
StylePresentation stylePresentation(WritingStyle style);

// The user's initial for the example avatars: the first character of the account's full name,
// trimmed of spaces and tabs, in upper case; "J" when there is none.
QString styleInitial(const QString &fullName);

// One style's card: the title and traits, and the example message whose capitals and marks light
// up while the pointer is over the card. A 2-point border while hovered or selected.
// Not a kit control: a whole card whose example lights up under the pointer.
class StyleToneCard : public QAbstractButton {
    Q_OBJECT
public:
    StyleToneCard(WritingStyle style, const QString &initial, QWidget *parent = nullptr);
    WritingStyle style() const { return m_style; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setEnhancementOn(bool on);
    bool isHovered() const;
    // Shows the hovered look whatever the pointer does (a drawing of the card).
    void setHeldHovered(bool held);
    StyleHighlightText *message() const { return m_message; }
    // The border as drawn now: its width and colour token name.
    double borderWidth() const;
    QString borderColorName() const;

protected:
    bool hitButton(const QPoint &position) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAccessibility();

    WritingStyle m_style;
    bool m_selected = false;
    bool m_enhancementOn = true;
    bool m_heldHovered = false;
    QHHoverTracker *m_hover;
    StyleHighlightText *m_message;
};

// The Style page: the title, the banner (with "Turn On in Settings…" while AI enhancement is
// off), the style tip, and the three cards. Picking a card stores its style and retires the tip.
class StylePage : public QWidget {
    Q_OBJECT
public:
    static inline const QString styleKey = QStringLiteral("Quillhaven.Style.global");
    static inline const QString tipId = QStringLiteral("ProductFeatureTips.StyleSelectionTip");

    struct Inputs {
        AppDefaults *defaults = nullptr;
        QHTipStore *tips = nullptr;
        // Whether AI enhancement is on (the owner reports changes through setEnhancementEnabled).
        bool enhancementEnabled = true;
        // Whether the AI service can be reached at all; while it cannot, the banner says why and
        // the cards read as off. None: as `enhancementEnabled` says.
        AiAvailability *availability = nullptr;
        // Opens the settings on the AI Enhancement tab.
        std::function<void()> onTurnOn;
        // The applications whose icons the banner shows (the first four installed), each as its
        // desktop ids in order of preference.
        QList<QStringList> bannerApplications;
        QString fullName;
    };

    explicit StylePage(Inputs inputs, QWidget *parent = nullptr);

    WritingStyle selectedStyle() const;
    void setEnhancementEnabled(bool enabled);
    StyleToneCard *card(WritingStyle style) const;
    QHButton *turnOnButton() const { return m_turnOn; }
    // Why styles cannot apply here (hidden while the AI service can be reached).
    ListText *unavailableNotice() const { return m_unavailable; }
    void refresh();

    // The Linux applications the banner names.
    static QList<QStringList> defaultBannerApplications();
    // One icon for each of the first four installed applications.
    static QList<QIcon> bannerIcons(const QList<QStringList> &applications);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Inputs m_inputs;
    QList<StyleToneCard *> m_cards;
    QWidget *m_banner = nullptr;
    QWidget *m_column = nullptr;
    QHButton *m_turnOn = nullptr;
    ListText *m_unavailable = nullptr;
};

} // namespace qh
