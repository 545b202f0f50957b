#pragma once

#include "Shell/Kit/BackgroundImageImportError.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

class ModalPanelRunning;

// The user's own background pictures: imports a chosen file as a bounded JPEG under a
// fresh upper-case UUID name ("<UUID>.jpg") in its folder, and serves two decoded copies of
// each stored picture, a sharp one for banners and a blurred one for the window. The copies
// are decoded and blurred on a worker thread; `changed` tells the backdrops to draw again.
// Main thread, except the three static image functions.
class BackgroundImageStore : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maximumFileSize = 125'829'120; // 120 MiB
    static constexpr int storedPixelSize = 3200;
    static constexpr int displayPixelSize = 2400;
    static constexpr double blurRadius = 22;
    static constexpr int jpegQuality = 88;

    struct Prepared
    {
        QImage sharp;
        QImage blurred;
    };

    // `folder`: where the pictures are kept; the live one is "Backgrounds" in the
    // application's support folder (defaultFolder()).
    explicit BackgroundImageStore(QString folder, QObject* parent = nullptr);
    ~BackgroundImageStore() override;

    static QString defaultFolder();

    // Asks for one picture file through `panels` and stores it: the new name, the import
    // error, or nothing when the user cancelled.
    std::optional<std::variant<QString, BackgroundImageImportError>> importImage(ModalPanelRunning& panels);

    // Copies a picture into the store and returns its new name. Throws
    // BackgroundImageImportError: tooLarge above 120 MiB (checked before decoding),
    // unreadable when it does not decode, unwritable when it cannot be written. The file is
    // written whole or not at all. The caches are not filled; the first lookup loads.
    QString storeImage(const QString& path);

    // Forgets both copies and deletes the stored file; a deletion error is dropped.
    void removeImage(const QString& name);

    // The cached copy, or a null image; a name that is not cached starts its load (an
    // empty name starts nothing).
    QImage image(const QString& name);
    QImage blurredImage(const QString& name);

    // Starts loading both copies unless that name is already loading.
    void load(const QString& name);
    bool isLoading(const QString& name) const { return m_loading.contains(name); }

    // The path of a stored picture, or none for an empty name, one with "/", one beginning
    // with ".", or one that is not a plain file name.
    std::optional<QString> filePath(const QString& name) const;

    // Worker-thread safe.
    static std::optional<Prepared> prepareImages(const QString& path);
    // The first picture of a file, oriented, with its longer side at most `maxPixelSize`
    // (never enlarged); null when it does not decode.
    static QImage downsampledImage(const QString& path, int maxPixelSize);
    // A blurred copy of the same size (three box passes, close to a Gaussian of that radius).
    static QImage blurredCopy(const QImage& image, double radius);

Q_SIGNALS:
    // A load finished and the caches changed.
    void changed();

private:
    QString m_folder;
    QHash<QString, QImage> m_images;
    QHash<QString, QImage> m_blurred;
    QSet<QString> m_loading;
};
