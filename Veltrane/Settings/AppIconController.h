#pragma once

#include "Settings/AppIconVariant.h"

#include <QHash>
#include <QIcon>
#include <QString>

// Puts the chosen icon variant on the application (QGuiApplication::windowIcon, which
// every window without an icon of its own, the task switcher and the tray menu's
// entries show). The choice does not outlive the process, so the shell applies it at
// every start and whenever the setting changes.
//
// Images are SVG files named "<asset name>.svg" in one folder, normally the bundled
// ":/appicons". A variant whose image is missing or unreadable shows the application's
// own icon instead, never an empty one.
//
// Main thread only; needs a QGuiApplication, and must not outlive it (it holds icons).
class AppIconController
{
public:
    // Takes the application's icon of the moment as its own icon. Should the application
    // have none yet, as on a first start before anything set one, its own icon is the
    // folder's "AppIcon.svg" (when that exists too).
    explicit AppIconController(QString assetFolder = bundledAssetFolder());

    static QString bundledAssetFolder() { return QStringLiteral(":/appicons"); }

    // The application's own icon as it was when the controller was made.
    const QIcon& bundledIcon() const { return m_bundledIcon; }

    // Sets the application icon: the application's own for the default variant, else the
    // variant's image, or the application's own when that image cannot be loaded. Each
    // image is loaded once, so applying the same variant again sets the very same icon.
    void apply(AppIconVariant variant);

    // The SVG "<name>.svg" in the folder drawn at the usual icon sizes; a null icon when
    // the file is missing or is not a valid SVG.
    static QIcon loadIcon(const QString& folder, const QString& name);

private:
    QString m_assetFolder;
    QIcon m_bundledIcon;
    QHash<AppIconVariant, QIcon> m_loaded; // null entries remember a missing image
};
