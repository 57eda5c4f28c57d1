#pragma once

#include "ui/design/controls/QHTextField.h"

#include <QPointer>
#include <QWidget>

namespace qh {

class QHButton;
class QHIconButton;
class QHShadowBackdrop;

// The header's close button: the `x` icon in a dark medium icon button, named and tooltipped
// "Close".
QHIconButton *makePopupCloseButton(QWidget *parent = nullptr);

class QHPopupCard;

// The popup card's heading (dialogTitle, foreground), wrapped to its width; a heading for
// assistive technology.
class QHPopupTitle : public QWidget {
    Q_OBJECT
public:
    explicit QHPopupTitle(QHPopupCard *card);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHPopupCard *m_card;
};

// The small modal form for adding or editing one item: a titled card (the title wraps, the
// close button stays at the header's top trailing corner), the caller's form, and Cancel and
// the primary button at the trailing edge. The card never closes itself: the close button,
// Cancel and Escape emit cancelled(); the primary button and Return emit submitted(), both only
// while the form is valid. The outer width is fixed (24 px padding included); the height
// follows the content. The caller places it (usually as a form in the dialog layer).
class QHPopupCard : public QWidget {
    Q_OBJECT
public:
    QHPopupCard(const QString &title, const QString &primaryTitle, bool valid, double width, QWidget *form,
                QWidget *parent = nullptr);
    ~QHPopupCard() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString primaryTitle() const;
    void setPrimaryTitle(const QString &title);
    // The caller recomputes validity from its fields and passes it on every change.
    bool isValid() const { return m_valid; }
    void setValid(bool valid);
    double cardWidth() const { return m_width; }
    void setCardWidth(double width);

    QWidget *form() const { return m_form; }
    QHPopupTitle *titleView() const { return m_titleView; }
    QHIconButton *closeButton() const { return m_close; }
    QHButton *cancelButton() const { return m_cancel; }
    QHButton *primaryButton() const { return m_primary; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void cancelled();
    void submitted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void submitIfValid();
    void attachShadow();

    QString m_title;
    bool m_valid;
    double m_width;
    QWidget *m_form;
    QHPopupTitle *m_titleView;
    QHIconButton *m_close;
    QHButton *m_cancel;
    QHButton *m_primary;
    QPointer<QHShadowBackdrop> m_shadow;
};

// The popup card's text input: a design-system text field with a label (read by assistive
// technology), a placeholder, no icon and no error state. Return submits the field itself when
// someone listens to submitted(); otherwise it reaches the card, whose primary button it presses.
// Never both, so one Return never adds an item twice.
class QHPopupTextField : public QHTextField {
    Q_OBJECT
public:
    QHPopupTextField(const QString &label, const QString &placeholder, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace qh
