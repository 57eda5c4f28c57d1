#pragma once

#include "ui/design/tokens/QHColor.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace qh {

class ScratchpadEditorController;
class ScratchpadFindBar;

// The hint over an empty note that is not being typed in: the dictation key in a small key cap,
// then "to dictate".
class ScratchpadPlaceholder final : public QWidget {
    Q_OBJECT
public:
    explicit ScratchpadPlaceholder(QWidget *parent = nullptr);
    void setKey(const QString &key);
    QString key() const { return m_key; }
    QSize sizeHint() const override;
    // The key cap's frame: at the row's leading edge, centred in its 28 points.
    QRectF keyCapRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
};

// A note's editor as the window shows it: the controller's text view (which scrolls), with the
// placeholder where the first line starts while the note is empty and unfocused and a key is
// set. Extra space below the text keeps it clear of the window's bars; the text view's menus
// (its own and its table cells') are shown as design-system menus, which give the keyboard back
// to where they were opened from when they close; Ctrl+F shows the find bar
// over the text. Main thread.
class ScratchpadEditorView final : public QWidget {
    Q_OBJECT
public:
    explicit ScratchpadEditorView(ScratchpadEditorController *controller, QWidget *parent = nullptr);
    ~ScratchpadEditorView() override;

    void setDictationKey(const std::optional<QString> &key);
    void setExtraBottomInset(double inset);
    double bottomInset() const { return m_bottomInset; }
    ScratchpadPlaceholder *placeholder() const { return m_placeholder; }
    ScratchpadFindBar *findBar() const { return m_findBar; }
    void setAppearance(QHAppearance appearance);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updatePlaceholder();
    void layoutParts();

    QPointer<ScratchpadEditorController> m_controller;
    ScratchpadPlaceholder *m_placeholder;
    ScratchpadFindBar *m_findBar = nullptr;
    std::optional<QString> m_key;
    std::optional<double> m_extraBottomInset;
    double m_bottomInset = 38;
};

} // namespace qh
