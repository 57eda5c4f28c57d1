#pragma once

#include <QAbstractButton>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class QHAnimator;
class QHButton;
class QHHoverTracker;
class ListText;

// The card an empty list page shows in place of its list: a serif title, a message, clickable
// example lines and one action button, on a rounded backgroundTertiary panel.
class ListIntroBanner : public QWidget {
    Q_OBJECT
public:
    struct Example {
        QString said;
        std::optional<QString> written;
        // `said` followed directly by `written`.
        QString id() const { return said + written.value_or(QString()); }
        // "“said” → written", or `said` alone.
        QString label() const;
        friend bool operator==(const Example &, const Example &) = default;
    };

    ListIntroBanner(const QString &title, const QString &message, const QList<Example> &examples,
                    const QString &actionTitle, std::function<void(const Example &)> onExample,
                    std::function<void()> onAction, QWidget *parent = nullptr);

    const QList<Example> &examples() const { return m_examples; }
    QList<class ExampleRow *> exampleRows() const { return m_rows; }
    QHButton *actionButton() const { return m_action; }
    ListText *titleView() const { return m_title; }
    // Where the keyboard's ring is drawn round the example line that holds the focus the
    // keyboard gave it; none otherwise.
    std::optional<QRectF> focusRing() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<Example> m_examples;
    QList<ExampleRow *> m_rows;
    ListText *m_title;
    QHButton *m_action;
};

// One example line: a chromeless button whose text is at 65 % opacity, fully opaque while the
// pointer is over it.
class ExampleRow : public QAbstractButton {
    Q_OBJECT
public:
    ExampleRow(const ListIntroBanner::Example &example, QWidget *parent = nullptr);

    const ListIntroBanner::Example &example() const { return m_example; }
    bool isHovered() const;
    // The text's opacity now.
    double opacity() const;
    // A plain setter for screens.
    void setHovered(bool hovered);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ListIntroBanner::Example m_example;
    QHHoverTracker *m_hover;
    QHAnimator *m_opacity;
};

} // namespace qh
