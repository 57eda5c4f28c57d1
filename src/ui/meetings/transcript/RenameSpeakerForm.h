#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qh {

class QHButton;
class QHTextField;

// The small form in which the user names one voice: the field, a name heard in the meeting and
// names from the calendar as one-click fills, Cancel and Rename. It changes only its own text
// and never closes itself; the speaker label closes its popover on either answer. Main thread.
class RenameSpeakerForm final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumSuggestions = 6;
    // How far the suggestion rows reach beyond the column on each side; the form pads its
    // other blocks by as much, so its owner's card pads the form that much less.
    static constexpr int rowOverhang = 12;

    RenameSpeakerForm(QString title, QString name, std::optional<QString> heard, QStringList suggestions,
                      QWidget *parent = nullptr);

    QString name() const;
    void setName(const QString &name);
    QHTextField *field() const { return m_field; }
    // Whether the heard-name block shows for the field's present text.
    bool showsHeard() const;
    bool showsSuggestions() const { return !m_suggestions.isEmpty(); }
    QStringList shownSuggestions() const { return m_suggestions.mid(0, maximumSuggestions); }
    QHButton *renameButton() const { return m_rename; }
    QHButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void nameChanged(const QString &name);
    void cancelled();
    void renamed();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *suggestionBlock(const QString &heading, const QStringList &names);
    void updateHeard();

    std::optional<QString> m_heard;
    QStringList m_suggestions;
    QHTextField *m_field;
    QWidget *m_heardBlock = nullptr;
    QHButton *m_cancel;
    QHButton *m_rename;
};

} // namespace qh
