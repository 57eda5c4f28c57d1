#pragma once

#include <QStringList>

namespace qh {

// Shows files, selected, in the user's file manager.
class FileManagerReveal {
public:
    virtual ~FileManagerReveal() = default;
    // False when nothing on this desktop could show them; the caller then shows the paths.
    virtual bool reveal(const QStringList &filePaths) = 0;
};

// org.freedesktop.FileManager1.ShowItems on the session bus, fire and forget; without a file
// manager on the bus, the folder of the first item opens with its default handler; false when
// neither is there.
class DBusFileManagerReveal final : public FileManagerReveal {
public:
    bool reveal(const QStringList &filePaths) override;
};

} // namespace qh
