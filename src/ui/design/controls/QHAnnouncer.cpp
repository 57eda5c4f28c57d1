#include "QHAnnouncer.h"

#include "QHButton.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <QWindow>

#include <utility>

namespace qh {

namespace {

// The words a notification was shown with, kept apart from its accessibleName(): the reader
// asks for the name when it handles the "showing" event, which may be after the next words.
const char *const kSpoken = "qhSpokenWords";

class SpokenNotification final : public QAccessibleWidget {
public:
    explicit SpokenNotification(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->property(kSpoken).toString();
        return QAccessibleWidget::text(t);
    }
};

void present(QWidget *notification, const QString &text)
{
    notification->hide();
    notification->setProperty(kSpoken, text);
    notification->setAccessibleName(text);
    notification->show();
}

} // namespace

namespace {

void textChanged(QWidget *widget, QAccessible::Event change)
{
    if (!QAccessible::isActive())
        return;
    // A widget left out, or inside a part left out (by name, or by a parent that reads as one
    // element and lists no children), is in no reader's tree.
    if (widget->objectName() == QLatin1String("qt_rubberband"))
        return;
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    for (int depth = 0; face && depth < 64; ++depth) {
        const QWidget *w = qobject_cast<const QWidget *>(face->object());
        if (w && w->isWindow())
            break;
        QAccessibleInterface *parent = face->parent();
        if (parent && parent->indexOfChild(face) < 0)
            return;
        face = parent;
    }
    QAccessibleEvent event(widget, change);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void qhAccessibleNameChanged(QWidget *widget) { textChanged(widget, QAccessible::NameChanged); }

void qhAccessibleDescriptionChanged(QWidget *widget) { textChanged(widget, QAccessible::DescriptionChanged); }

// The announcer's second notification: one point, unpainted, hidden with its window as the
// announcer is.
class QHAnnouncerEcho final : public QWidget {
    Q_OBJECT

public:
    explicit QHAnnouncerEcho(QWidget *parent) : QWidget(parent)
    {
        registerControlAccessible("qh::QHAnnouncerEcho", [](QObject *o) -> QAccessibleInterface * {
            return new SpokenNotification(static_cast<QWidget *>(o));
        });
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        hide();
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Hide && !isHidden())
            hide();
        return QWidget::event(event);
    }
};

QHAnnouncer::QHAnnouncer(QWidget *parent)
    : QWidget(parent)
{
    registerControlAccessible("qh::QHAnnouncer", [](QObject *o) -> QAccessibleInterface * {
        return new SpokenNotification(static_cast<QWidget *>(o));
    });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    // Hidden until the first announcement, so that showing the owner says nothing.
    hide();
}

void QHAnnouncer::announce(const QString &text)
{
    if (text.isEmpty())
        return;
    QWidget *last = m_echoNext ? static_cast<QWidget *>(this) : m_echo.data();
    // Shown again in one turn, the notification would turn "showing" twice, both read after the
    // turn in the last words: the one shown this turn takes the new words instead.
    if (std::exchange(m_shownThisTurn, true) && last && !last->isHidden()) {
        last->setProperty(kSpoken, text);
        last->setAccessibleName(text);
        // The announcer may be `last`: its words are told once.
        if (accessibleName() != text)
            setAccessibleName(text);
        Q_EMIT announced(text);
        return;
    }
    QMetaObject::invokeMethod(this, [this] { m_shownThisTurn = false; }, Qt::QueuedConnection);
    // Each announcement goes to the notification that did not say the last one, shown or not (a
    // withdrawn notice hides it): a reader slower than the turns, reading the last one's
    // "showing" only now, still finds that one's own words as its name. Only the new words stay
    // shown; either keeps its last words as its name until it speaks next.
    QWidget *next = m_echoNext ? echo() : static_cast<QWidget *>(this);
    QWidget *other = m_echoNext ? static_cast<QWidget *>(this) : m_echo.data();
    present(next, text);
    if (other)
        other->hide();
    m_echoNext = !m_echoNext;
    // Presented, the announcer was told its words already; a second telling is heard again.
    if (accessibleName() != text)
        setAccessibleName(text);
    Q_EMIT announced(text);
}

QWidget *QHAnnouncer::echo()
{
    if (!m_echo)
        m_echo = new QHAnnouncerEcho(parentWidget());
    return m_echo;
}

void QHAnnouncer::withdraw(const QString &text)
{
    if (m_echo && !m_echo->isHidden() && m_echo->property(kSpoken).toString() == text)
        m_echo->hide();
    if (!isHidden() && property(kSpoken).toString() == text)
        hide();
}

QString QHAnnouncer::shownWords() const
{
    if (!isHidden())
        return property(kSpoken).toString();
    if (m_echo && !m_echo->isHidden())
        return m_echo->property(kSpoken).toString();
    return {};
}

bool QHAnnouncer::event(QEvent *event)
{
    // Hidden with its window, it stays hidden: a window shown again (from the tray, a card that
    // comes back) must not say its last announcement again.
    if (event->type() == QEvent::Hide && !isHidden())
        hide();
    return QWidget::event(event);
}

QHAnnouncer *QHAnnouncer::of(QWidget *owner)
{
    if (auto *existing = owner->findChild<QHAnnouncer *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new QHAnnouncer(owner);
}

void QHAnnouncer::announceInApplication(const QString &text)
{
    QWidget *window = QApplication::activeWindow();
    if (!window || !window->isVisible()) {
        window = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = top->windowType();
            if (top->isVisible() && type != Qt::ToolTip && type != Qt::Popup && !top->isMinimized()) {
                window = top;
                break;
            }
        }
    }
    if (window)
        announceFrom(window, text);
}

QHNoticeAnnouncement::QHNoticeAnnouncement(QWidget *notice, std::function<QString()> words)
    : QObject(notice)
    , m_notice(notice)
    , m_words(std::move(words))
{
    notice->installEventFilter(this);
    // A notice made after its window came on screen appears as it is shown; one that is shown
    // already (made visible before this was attached) appears now.
    if (isOnScreen())
        sayLater();
}

QHNoticeAnnouncement *QHNoticeAnnouncement::attach(QWidget *notice, std::function<QString()> words)
{
    return new QHNoticeAnnouncement(notice, std::move(words));
}

void QHNoticeAnnouncement::wordsChanged()
{
    if (isOnScreen())
        sayLater();
}

bool QHNoticeAnnouncement::isOnScreen() const
{
    // The window's own show sends its children their show before it reaches the screen: a notice
    // shown with its window finds the window not yet on screen.
    const QWindow *handle = m_notice->window()->windowHandle();
    return m_notice->isVisible() && handle && handle->isVisible();
}

bool QHNoticeAnnouncement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_notice) {
        if (event->type() == QEvent::Show && !event->spontaneous() && isOnScreen())
            sayLater();
        else if (event->type() == QEvent::Hide && !event->spontaneous())
            forget();
    }
    return QObject::eventFilter(watched, event);
}

void QHNoticeAnnouncement::withdrawn()
{
    forget();
}

void QHNoticeAnnouncement::forget()
{
    if (m_said.isEmpty())
        return;
    if (auto *announcer = m_notice->window()->findChild<QHAnnouncer *>(QString(), Qt::FindDirectChildrenOnly))
        announcer->withdraw(m_said);
    m_said.clear();
}

void QHNoticeAnnouncement::sayLater()
{
    // After the change that showed it has set its words, and once for a notice shown and hidden
    // again within one turn.
    if (std::exchange(m_pending, true))
        return;
    QMetaObject::invokeMethod(this, &QHNoticeAnnouncement::say, Qt::QueuedConnection);
}

void QHNoticeAnnouncement::say()
{
    m_pending = false;
    if (!isOnScreen())
        return;
    const QString words = m_words();
    if (words.isEmpty() || words == m_said)
        return;
    m_said = words;
    QHAnnouncer::announceFrom(m_notice->window(), words);
}

} // namespace qh

#include "moc_QHAnnouncer.cpp"
#include "QHAnnouncer.moc"
