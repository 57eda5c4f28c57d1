#pragma once

#include "ui/design/tokens/QHColor.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace qh {

// The letter a person is drawn with: the first grapheme of the trimmed name, upper-cased without
// regard to the locale (it may grow to more than one character); "?" for no name.
QString avatarInitial(const std::optional<QString> &name);

// The ink and fill of a name; the pair comes from the untrimmed name, so a name of spaces keeps
// a palette colour while it shows "?".
struct AvatarColors {
    QColor ink;
    QColor fill;
    bool operator==(const AvatarColors &) const = default;
};
AvatarColors avatarColors(const std::optional<QString> &name);

// The corner radius shared by the facepile and the application tile.
inline double meetingTileRadius(double size) { return size > 24 ? 8 : 6; }

// One person as an initial on a filled disc, `rect`'s largest centred square.
void paintLetterAvatar(QPainter &painter, const QRectF &rect, const std::optional<QString> &name);

// The cells of a facepile of `size`: where each cell sits and what it shows.
struct FacepileCell {
    QRectF rect;
    QString text;          // an initial, or "+N"
    bool isCount = false;  // the "+N" cell
    std::optional<QString> name; // the name behind an initial
    double textSize = 0;
};
std::vector<FacepileCell> facepileCells(const QStringList &names, double size);
// Draws a facepile into `rect`'s largest centred square (what MeetingFacepile shows), for views
// that paint their rows themselves.
void paintMeetingFacepile(QPainter &painter, const QRectF &rect, const QStringList &names, QHAppearance look);

// A person's letter on a coloured disc. Decoration: hidden from assistive technology.
class LetterAvatar : public QWidget {
    Q_OBJECT
public:
    explicit LetterAvatar(std::optional<QString> name, double size, QWidget *parent = nullptr);
    void setName(std::optional<QString> name);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_name;
    double m_size;
};

// Up to three avatars of `size` overlapping by 30 % of it, each ringed 1.5 wide outside it in the
// `ring` token (the surface they lie on, resolved for the window's look as they draw); later faces
// lie over earlier ones.
class OverlappingFaces : public QWidget {
    Q_OBJECT
public:
    OverlappingFaces(QStringList names, double size, const QHColorValue &ring, QWidget *parent = nullptr);
    // The names drawn (at most three).
    QStringList shownNames() const { return m_names.mid(0, 3); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_names;
    double m_size;
    const QHColorValue *m_ring;
};

// A square tile of a meeting's attendees: up to four cells of initials, or a calendar glyph.
class MeetingFacepile : public QWidget {
    Q_OBJECT
public:
    MeetingFacepile(QStringList names, double size, QWidget *parent = nullptr);
    void setNames(QStringList names);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_names;
    double m_size;
};

} // namespace qh
