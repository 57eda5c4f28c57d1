#pragma once

#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace qh {

class FileManagerReveal;
class ListText;
class QHSwitch;

// The pieces every settings pane is built from: a section card under a heading, a row (title,
// detail, control), a switch row, a button for the control column and a divider. They keep no
// state beyond what their owner sets; their owner updates them when its state changes.

// The minimum width of a row's control column.
enum class SettingsControlWidth { standard, wide, fitting };
double minimumControlWidth(SettingsControlWidth width); // 164, 220, 0

// The rounded backgroundTertiary card that holds a section's rows, 20 inside, rows 20 apart.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget *parent = nullptr);
    QVBoxLayout *rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows;
};

// A section's heading block: one header element for assistive technology, named by its title
// and subtitle, whose texts are not reached on their own.
class SettingsSectionHeading final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSectionHeading(QWidget *parent = nullptr);
};

// A titled block: the heading (title, subtitle; only when there is one) 16 above the card, and
// the footnote 8 under it.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(const QString &title, const std::optional<QString> &subtitle = std::nullopt,
                    const std::optional<QString> &footnote = std::nullopt, QWidget *parent = nullptr);
    SettingsCard *card() const { return m_card; }
    // Adds a row (or any widget) at the end of the card.
    void addRow(QWidget *row);
    // The divider, for a row that comes and goes with it.
    QWidget *addDivider();
    // Whether the heading block is there (a title or a subtitle).
    bool hasHeading() const { return m_heading != nullptr; }
    QWidget *heading() const { return m_heading; }
    ListText *footnote() const { return m_footnote; }

private:
    QWidget *m_heading = nullptr;
    SettingsCard *m_card;
    ListText *m_footnote = nullptr;
};

// Title (wrapping), optional detail under it, optional icon before it, and a control at the
// trailing end in a column of at least the control width; on a narrow row the text wraps and the
// control keeps its width.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRow(const QString &title, const std::optional<QString> &detail = std::nullopt,
                         QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    // Absent: no detail line (then the detail view, when there is one, shows instead); present
    // but empty: an empty line.
    std::optional<QString> detail() const { return m_detail; }
    void setDetail(const std::optional<QString> &detail);
    void setDetailView(QWidget *view);
    void setIcon(std::optional<QHIconName> icon, const QHColorValue &color = QHColor::foregroundTertiary);
    std::optional<QHIconName> icon() const { return m_icon; }
    void setControlWidth(SettingsControlWidth width);
    SettingsControlWidth controlWidth() const { return m_controlWidth; }
    // Replaces the trailing control (the row owns it); none leaves the column empty.
    void setTrailing(QWidget *control);
    QWidget *trailing() const { return m_control; }
    ListText *titleText() const { return m_title; }
    ListText *detailText() const { return m_detailText; }

private:
    void updateDetail();

    QHBoxLayout *m_layout;
    QVBoxLayout *m_texts = nullptr;
    QWidget *m_iconView;
    ListText *m_title;
    ListText *m_detailText;
    QPointer<QWidget> m_detailView;
    QWidget *m_controlColumn;
    QHBoxLayout *m_controlLayout;
    QPointer<QWidget> m_control;
    std::optional<QString> m_detail;
    std::optional<QHIconName> m_icon;
    const QHColorValue *m_iconColor = &QHColor::foregroundTertiary;
    SettingsControlWidth m_controlWidth = SettingsControlWidth::standard;
    friend class SettingsRowIcon;
};

// A row whose control is a switch labelled (for assistive technology only) with the title.
class SettingsToggleRow : public SettingsRow {
    Q_OBJECT
public:
    SettingsToggleRow(const QString &title, const std::optional<QString> &detail, QWidget *parent = nullptr);
    // The row's title and its switch's name.
    void setTitle(const QString &title);
    QHSwitch *toggle() const { return m_switch; }
    bool isOn() const;
    // Shows `on` without reporting it.
    void setOn(bool on);
    // Runs when the user flips the switch.
    std::function<void(bool)> onToggled;

private:
    QHSwitch *m_switch;
    bool m_updating = false;
};

// A medium rounded button at least `width` wide that grows to fit a longer title.
class SettingsButton : public QHButton {
    Q_OBJECT
public:
    SettingsButton(const QString &title, QHButtonStyle::Variant variant, double width, QWidget *parent = nullptr);

    // Measured from the title it has now: a title given later widens the button as well.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_width;
};

// A dialog of the settings: title, message, the close button and the content at `width`; with
// `done`, one primary "Done" that only closes it (a choice inside takes effect at once).
QHDialogCenter::Dialog settingsDialog(const QString &title, const QString &message, std::optional<double> width,
                                      QHDialogCenter::ViewBuilder content, bool done);

// Shows files in the file manager; where nothing on the desktop can, a dialog names where they
// are and offers to copy the path, so the button never does nothing.
void revealOrShowPaths(FileManagerReveal *reveal, QHDialogCenter *dialogs, const QStringList &paths);

} // namespace qh
