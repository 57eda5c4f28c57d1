#pragma once

#include <QStringList>

namespace qh {

// Shows files, selected, in the user's file manager.
class FileManagerReveal {
public:
    virtual ~FileManagerReveal() = default;
    virtual void reveal(const QStringList &filePaths) = 0;
};

// org.freedesktop.FileManager1.ShowItems on the session bus, fire and forget; without a file
// manager on the bus, the folder of the first item opens with its default handler.
class DBusFileManagerReveal final : public FileManagerReveal {
public:
    void reveal(const QStringList &filePaths) override;
};

} // namespace qh
