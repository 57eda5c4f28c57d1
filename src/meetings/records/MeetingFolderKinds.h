#pragma once

// The icons and colours a meeting folder may carry, stored with the folder by case name. Kept
// apart from the folders file so that the design system can draw them without the records.
namespace qh {

enum class FolderIcon {
    Folder, Briefcase, Users, User, Building, Calendar, Rocket, Target, Lightbulb, Chart, Money, Handshake,
    Megaphone, Presentation, Code, Terminal, Palette, Pen, Book, School, Science, Health, Law, Globe, Travel,
    Heart, Star, Flag, Music, Camera, Coffee, Home,
};
enum class FolderColor { Ink, Red, Orange, Yellow, Green, Blue, Purple, Pink };

} // namespace qh
