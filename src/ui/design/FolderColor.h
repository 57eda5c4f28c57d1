#pragma once

#include <QString>

#include <optional>

// In a namespace of its own: the meetings records declare a FolderColor of their own, and
// views that paint folders include both.
namespace qh::design {

// The colour of a meeting folder, stored with the folder by its case name.
enum class FolderColor { ink, red, orange, yellow, green, blue, purple, pink };

inline constexpr FolderColor allFolderColors[] = {FolderColor::ink,   FolderColor::red,  FolderColor::orange,
                                                  FolderColor::yellow, FolderColor::green, FolderColor::blue,
                                                  FolderColor::purple, FolderColor::pink};

inline QString folderColorName(FolderColor color)
{
    switch (color) {
    case FolderColor::ink: return QStringLiteral("ink");
    case FolderColor::red: return QStringLiteral("red");
    case FolderColor::orange: return QStringLiteral("orange");
    case FolderColor::yellow: return QStringLiteral("yellow");
    case FolderColor::green: return QStringLiteral("green");
    case FolderColor::blue: return QStringLiteral("blue");
    case FolderColor::purple: return QStringLiteral("purple");
    case FolderColor::pink: return QStringLiteral("pink");
    }
    return QStringLiteral("ink");
}

// The case stored under `name`, or none for a name no case has.
inline std::optional<FolderColor> folderColorFromName(const QString &name)
{
    for (const FolderColor color : allFolderColors) {
        if (folderColorName(color) == name)
            return color;
    }
    return std::nullopt;
}

} // namespace qh::design
