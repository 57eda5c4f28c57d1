#pragma once

#include <QList>
#include <QObject>

#include <optional>

namespace qh {

// Times three quick taps of the dictation key. Value type owned by HotkeyManager.
struct TripleTapDetector {
    struct Tap {
        double down = 0;
        double up = 0;
        bool operator==(const Tap &) const = default;
    };
    enum class Decision { Pass, SecondTap, TripleTap, Swallow };

    static constexpr double shortTap = 0.25;
    static constexpr double maxGap = 0.3;
    static constexpr double maxSpan = 0.9;

    QList<Tap> taps;
    std::optional<double> pendingDown;
    bool swallowsNextUp = false;

    bool operator==(const TripleTapDetector &) const = default;

    Decision keyDown(double time);
    Decision keyUp(double time);
};

// What the key test shows: whether the key is down and how often it was pressed.
class DictationKeyTestModel : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DictationKeyTestModel)
    Q_PROPERTY(bool isPressed READ isPressed NOTIFY isPressedChanged)
    Q_PROPERTY(qint64 pressCount READ pressCount NOTIFY pressCountChanged)
public:
    explicit DictationKeyTestModel(QObject *parent = nullptr) : QObject(parent) {}

    bool isPressed() const { return m_isPressed; }
    qint64 pressCount() const { return m_pressCount; }
    void setPressed(bool pressed);
    void setPressCount(qint64 count);

Q_SIGNALS:
    void isPressedChanged();
    void pressCountChanged();

private:
    bool m_isPressed = false;
    qint64 m_pressCount = 0;
};

} // namespace qh
