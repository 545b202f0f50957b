#pragma once

#include "Update/FileRevealing.h"

// Reveals through the freedesktop file-manager interface (org.freedesktop.FileManager1,
// ShowItems) on the session bus; when no file manager answers, opens the file's folder
// with the desktop's default application. Main thread; needs a QGuiApplication for the
// fallback.
class LiveFileRevealer : public FileRevealing
{
public:
    void reveal(const QString& path) override;
};
