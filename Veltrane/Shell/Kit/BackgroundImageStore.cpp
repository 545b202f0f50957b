/*
 * Imports pictures into a folder as JPEG files and hands out decoded copies from two in-memory
 * tables. An import runs on the caller's thread: pick a file, check its size, decode it reduced,
 * write it under a new name. A lookup answers at once; on a miss it returns a null image while
 * load() runs prepareImages() on a worker. The finished handler, back on the store's thread, fills
 * both tables and emits changed(), the cue to ask again. The worker touches neither the tables nor
 * the set of loading names, so they need no lock.
 */
#include "Shell/Kit/BackgroundImageStore.h"

#include "Platform/ModalPanelRunning.h"
#include "Platform/Paths.h"
#include "Support/L10n/L10n.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QSaveFile>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One horizontal box pass of width 2r + 1 over premultiplied ARGB, edges clamped.
void boxBlurRows(const QImage& source, QImage& target, int r)
{
    // Source and target must be different images, because later pixels of a row still read the
    // unblurred earlier ones.
    const int w = source.width();
    const int h = source.height();
    std::vector<int> sums(4);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        // Positions outside the row repeat its edge pixel, so borders are not darkened.
        const auto at = [&](int x) { return in[std::clamp(x, 0, w - 1)]; };
        int a = 0, rr = 0, g = 0, b = 0;
        // Fills the window around x = 0; with r = 2 it takes the first pixel three times and then
        // the next two.
        for (int x = -r; x <= r; ++x) {
            const QRgb p = at(x);
            a += qAlpha(p), rr += qRed(p), g += qGreen(p), b += qBlue(p);
        }
        const int n = 2 * r + 1;
        for (int x = 0; x < w; ++x) {
            // All four sums are divided by the same count, so no colour exceeds its alpha and the
            // pixel stays validly premultiplied.
            out[x] = qRgba(rr / n, g / n, b / n, a / n);
            // Moving the window one pixel on adds one value and drops one, so the cost per pixel
            // does not grow with r.
            const QRgb add = at(x + r + 1);
            const QRgb drop = at(x - r);
            a += qAlpha(add) - qAlpha(drop);
            rr += qRed(add) - qRed(drop);
            g += qGreen(add) - qGreen(drop);
            b += qBlue(add) - qBlue(drop);
        }
    }
}

QImage blurAxis(const QImage& image, int r)
{
    QImage target(image.size(), image.format());
    boxBlurRows(image, target, r);
    return target;
}

// Swaps x and y, which lets the row pass blur columns; a second call restores the layout.
QImage transposed(const QImage& image)
{
    return image.transformed(QTransform(0, 1, 1, 0, 0, 0));
}

} // namespace

BackgroundImageStore::BackgroundImageStore(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder))
{
}

BackgroundImageStore::~BackgroundImageStore() = default;

QString BackgroundImageStore::defaultFolder()
{
    return Paths::applicationSupport() + QStringLiteral("/Backgrounds");
}

std::optional<std::variant<QString, BackgroundImageImportError>>
BackgroundImageStore::importImage(ModalPanelRunning& panels)
{
    OpenPanelRequest request;
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    request.allowsMultipleSelection = false;
    request.message = L10n::tr(QStringLiteral("settings.background.image.panel"));
    request.title = L10n::tr(QStringLiteral("settings.background.image.choose"));
    const std::optional<QUrl> url = panels.runModal(request);
    // Cancelling and picking something that is not a local file both count as no import.
    if (!url || !url->isLocalFile())
        return std::nullopt;
    // Only the import error becomes a return value; other exceptions pass through.
    try {
        return storeImage(url->toLocalFile());
    } catch (const BackgroundImageImportError& error) {
        return error;
    }
}

QString BackgroundImageStore::storeImage(const QString& path)
{
    const QFileInfo source(path);
    // A missing file passes this check and is reported as unreadable when decoding fails.
    if (source.exists() && source.size() > maximumFileSize)
        throw BackgroundImageImportError(BackgroundImageImportError::Kind::tooLarge);
    const QImage picture = downsampledImage(path, storedPixelSize);
    if (picture.isNull())
        throw BackgroundImageImportError(BackgroundImageImportError::Kind::unreadable);
    // A fresh name for each import means a cached copy never stands for a different picture.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".jpg");
    const std::optional<QString> destination = filePath(name);
    if (!destination || !QDir().mkpath(m_folder))
        throw BackgroundImageImportError(BackgroundImageImportError::Kind::unwritable);
    // Written beside the final name and renamed when complete: a failed write leaves
    // nothing behind.
    QSaveFile file(*destination);
    if (!file.open(QIODevice::WriteOnly))
        throw BackgroundImageImportError(BackgroundImageImportError::Kind::unwritable);
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(jpegQuality);
    // JPEG stores no alpha, hence the conversion. commit() runs only after a complete write;
    // otherwise the file object discards its temporary file when it is destroyed.
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32)) || !file.commit())
        throw BackgroundImageImportError(BackgroundImageImportError::Kind::unwritable);
    return name;
}

void BackgroundImageStore::removeImage(const QString& name)
{
    m_images.remove(name);
    m_blurred.remove(name);
    // A refused name deletes nothing on disk, but changed() is still emitted.
    if (const std::optional<QString> path = filePath(name))
        QFile::remove(*path);
    Q_EMIT changed();
}

QImage BackgroundImageStore::image(const QString& name)
{
    if (name.isEmpty())
        return {};
    if (const auto found = m_images.constFind(name); found != m_images.cend())
        return *found;
    // One load fills both tables, so a miss here also prepares the blurred copy.
    load(name);
    return {};
}

QImage BackgroundImageStore::blurredImage(const QString& name)
{
    if (name.isEmpty())
        return {};
    if (const auto found = m_blurred.constFind(name); found != m_blurred.cend())
        return *found;
    load(name);
    return {};
}

void BackgroundImageStore::load(const QString& name)
{
    // Repeated lookups during a load, for instance from several repaints, start no second one.
    if (m_loading.contains(name))
        return;
    const std::optional<QString> path = filePath(name);
    if (!path)
        return;
    m_loading.insert(name);
    auto* watcher = new QFutureWatcher<std::optional<Prepared>>(this);
    // Connected before the future is set, so a quick finish is not missed. The watcher is a child
    // of the store and the store is the connection's context, so the handler does not run once the
    // store is gone.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, name] {
        watcher->deleteLater();
        // Cleared before the result is checked, so a later lookup can retry a failed load. A
        // failure emits no changed(), which keeps redraws from retrying in a loop.
        m_loading.remove(name);
        const std::optional<Prepared> prepared = watcher->result();
        if (!prepared)
            return;
        m_images.insert(name, prepared->sharp);
        m_blurred.insert(name, prepared->blurred);
        Q_EMIT changed();
    });
    // The worker owns its copy of the path and calls a static function, so it does not depend on
    // the store staying alive.
    watcher->setFuture(QtConcurrent::run([path = *path] { return prepareImages(path); }));
}

std::optional<QString> BackgroundImageStore::filePath(const QString& name) const
{
    // Keeps the result directly inside the folder: "a/b.jpg" and "..", for example, are refused.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))
        || name.contains(QChar(0)) || QFileInfo(name).fileName() != name)
        return std::nullopt;
    return QDir(m_folder).filePath(name);
}

std::optional<BackgroundImageStore::Prepared> BackgroundImageStore::prepareImages(const QString& path)
{
    const QImage sharp = downsampledImage(path, displayPixelSize);
    if (sharp.isNull())
        return std::nullopt;
    QImage blurred = blurredCopy(sharp, blurRadius);
    // Falls back to the sharp copy, so both images of a result are non-null.
    if (blurred.isNull())
        blurred = sharp;
    return Prepared{sharp, blurred};
}

QImage BackgroundImageStore::downsampledImage(const QString& path, int maxPixelSize)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    // The reader reports the size before orientation, so a quarter turn swaps the sides: 4000 x
    // 3000 becomes 3000 x 4000.
    QSize size = reader.size();
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    // If the format does not tell its size up front, this is skipped and the check after reading
    // does the reduction.
    if (size.isValid() && maxPixelSize > 0 && std::max(size.width(), size.height()) > maxPixelSize) {
        const double scale = double(maxPixelSize) / std::max(size.width(), size.height());
        // 4000 x 3000 with a limit of 2400 becomes 2400 x 1800. The lower bound of 1 matters for
        // extreme shapes: 10000 x 2 would otherwise round to a height of 0.
        QSize scaled(std::max(1, int(std::lround(size.width() * scale))),
                     std::max(1, int(std::lround(size.height() * scale))));
        // The reader scales before it applies the orientation.
        if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
            scaled.transpose();
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // A reader that cannot scale while decoding returns the full picture.
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// For radius 22 the half width is round(sqrt(1937) / 2) = 22, so each box is 45 pixels wide.
QImage BackgroundImageStore::blurredCopy(const QImage& image, double radius)
{
    if (image.isNull() || !(radius > 0))
        return {};
    // Three box passes of this half width have about the spread of a Gaussian of sigma
    // `radius`.
    const int half = std::max(1, int(std::lround(std::sqrt(12.0 * radius * radius / 3 + 1) / 2)));
    // The row pass reads 32-bit pixels, and premultiplying keeps transparent ones from adding
    // colour to their neighbours.
    QImage work = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int pass = 0; pass < 3; ++pass)
        work = blurAxis(work, half);
    // The second set of passes then runs down the original columns, and the last transposition
    // restores the original size.
    work = transposed(work);
    for (int pass = 0; pass < 3; ++pass)
        work = blurAxis(work, half);
    return transposed(work);
}
