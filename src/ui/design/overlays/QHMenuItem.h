#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace qh {

// One row of a design-system menu. Icons are named as the icon catalogue names them. The id of
// a row is unique among the rows of one menu: headers and dividers are keyed "header.<title>" and
// "divider.<id>".
struct QHMenuItem {
    struct Action {
        QString id;
        QString title;
        std::optional<QString> icon;
        QImage image;
        std::optional<QString> trailingIcon;
        bool isDestructive = false;
        bool isEnabled = true;
        std::function<void()> perform;
    };
    struct Choice {
        QString id;
        QString title;
        std::optional<QString> icon;
        bool isSelected = false;
        std::function<void()> perform;
    };
    struct Submenu {
        QString id;
        QString title;
        std::optional<QString> icon;
        bool isEnabled = true;
        QList<QHMenuItem> items;
    };
    struct Header {
        QString title;
    };
    struct Divider {
        QString id;
    };

    std::variant<Action, Choice, Submenu, Header, Divider> row;

    QString id() const;
    // Rows the keyboard lands on: enabled actions and submenus, and every choice.
    bool isNavigable() const;
};

} // namespace qh
