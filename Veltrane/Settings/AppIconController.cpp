/*
 * Switches the application's window icon between its own and the SVG variants. The constructor
 * captures the current icon as the fallback, so the controller has to be made before a variant is
 * set, or that variant would become the fallback. apply() gets the asset name from
 * AppIconVariants, draws the image through loadIcon() on first use and keeps the result.
 */
#include "Settings/AppIconController.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// The sizes a window manager, a task switcher and a dock are likely to ask for; QIcon
// scales from the nearest one for anything else.
constexpr int iconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

} // namespace

AppIconController::AppIconController(QString assetFolder)
    : m_assetFolder(std::move(assetFolder)), m_bundledIcon(QGuiApplication::windowIcon())
{
    if (m_bundledIcon.isNull())
        m_bundledIcon = loadIcon(m_assetFolder, QStringLiteral("AppIcon"));
}

void AppIconController::apply(AppIconVariant variant)
{
    const std::optional<QString> asset = AppIconVariants::assetName(variant);
    if (!asset) {
        QGuiApplication::setWindowIcon(m_bundledIcon);
        return;
    }
    // A null result is kept as well, so an image file added later is not noticed by this
    // controller.
    auto loaded = m_loaded.constFind(variant);
    if (loaded == m_loaded.constEnd())
        loaded = m_loaded.insert(variant, loadIcon(m_assetFolder, *asset));
    QGuiApplication::setWindowIcon(loaded->isNull() ? m_bundledIcon : *loaded);
}

QIcon AppIconController::loadIcon(const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".svg");
    if (!QFileInfo(path).isFile())
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QIcon icon;
    for (const int side : iconSizes) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, which would show through wherever the drawing is
        // transparent.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // The painter is still in scope, so it is ended explicitly before the image is read.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
