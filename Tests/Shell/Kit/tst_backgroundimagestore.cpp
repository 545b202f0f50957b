/*
 * Checks the store that copies a chosen picture into its own folder and later serves it, plain and
 * blurred, by the name it gave it. storeImage() writes at once and reports failure by throwing,
 * while lookups return a null image first, load in the background and announce the result through
 * changed(). Tests that look up pictures therefore have to let the event loop run. Source pictures
 * live beside the store's folder, so a listing of that folder shows just what the store wrote.
 */
#include "Shell/Kit/BackgroundImageStore.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// One temporary directory serves all slots and is deleted with the test object.
class tst_BackgroundImageStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Nothing here creates this folder, so a store has to make it when it first saves.
    QString folder() const { return m_dir.filePath(QStringLiteral("Backgrounds")); }

    // Writes a plain single-colour picture next to the store's folder and returns its path, ready
    // for storeImage().
    QString writePicture(const QString& name, QSize size, const char* format = "png")
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(20, 120, 220));
        const QString path = m_dir.filePath(name);
        image.save(path, format);
        return path;
    }

    // Hidden files are listed too, so a leftover with a leading dot would be noticed. A folder
    // that does not exist gives an empty list.
    QStringList stored() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }

private Q_SLOTS:
    // QTest calls this before each test and each data row, so files stored earlier cannot affect
    // stored().
    void init() { QDir(folder()).removeRecursively(); }

    void aLargePhotoIsStoredDownsampledUnderAnUpperCaseUuid()
    {
        BackgroundImageStore store(folder());
        const QString name = store.storeImage(writePicture(QStringLiteral("big.png"), QSize(4000, 1000)));
        QVERIFY(
            QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jpg$"))
                .match(name)
                .hasMatch());
        // Exactly one file may remain: neither the original nor a partly written copy is left in
        // the folder.
        QCOMPARE(stored(), QStringList{name});
        QImageReader reader(QDir(folder()).filePath(name));
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        // The longer side is brought to 3200 and the other follows in proportion: 4000 * 0.8 =
        // 3200 and 1000 * 0.8 = 800.
        QCOMPARE(reader.size(), QSize(3200, 800));
        // The caches stay empty until the first lookup.
        QVERIFY(!store.isLoading(name));
    }

    void aSmallPictureIsNeverEnlarged()
    {
        BackgroundImageStore store(folder());
        const QString name = store.storeImage(writePicture(QStringLiteral("small.png"), QSize(300, 200)));
        QCOMPARE(QImageReader(QDir(folder()).filePath(name)).size(), QSize(300, 200));
    }

    void sizeLimit_data()
    {
        // Bytes added on top of the limit, so the two rows sit on either side of it and the limit
        // itself counts as allowed.
        QTest::addColumn<qint64>("extra");
        QTest::addColumn<bool>("refused");
        QTest::newRow("exactly 120 MiB is accepted") << qint64(0) << false;
        QTest::newRow("one byte more is too large") << qint64(1) << true;
    }

    void sizeLimit()
    {
        QFETCH(qint64, extra);
        QFETCH(bool, refused);
        // A real picture padded at its end: decoders stop at the picture's own end.
        const QString path = writePicture(QStringLiteral("padded.png"), QSize(40, 30));
        QFile file(path);
        // ReadWrite keeps the picture already in the file; WriteOnly alone would empty it before
        // the resize.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(BackgroundImageStore::maximumFileSize + extra));
        file.close();
        BackgroundImageStore store(folder());
        try {
            store.storeImage(path);
            // Reached when storeImage() did not throw, which is right for the accepted row alone;
            // the catch block makes the opposite check.
            QVERIFY(!refused);
        } catch (const BackgroundImageImportError& error) {
            QVERIFY(refused);
            QCOMPARE(error.kind(), BackgroundImageImportError::Kind::tooLarge);
            QCOMPARE(error.description().key, QStringLiteral("settings.background.image.error.too_large"));
            QVERIFY(stored().isEmpty());
        }
        // The padded file is over a hundred megabytes, so it is removed now instead of staying
        // until the directory goes.
        QFile::remove(path);
    }

    void notAPictureIsUnreadableAndWritesNothing()
    {
        // The name ends in .png while the content is text, so a check of the suffix alone would
        // let it through.
        const QString path = m_dir.filePath(QStringLiteral("notes.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("these are words, not pixels");
        file.close();
        BackgroundImageStore store(folder());
        try {
            store.storeImage(path);
            QFAIL("accepted text as a picture");
        } catch (const BackgroundImageImportError& error) {
            QCOMPARE(error.kind(), BackgroundImageImportError::Kind::unreadable);
        }
        QVERIFY(stored().isEmpty());
    }

    void anUnwritableFolderIsReported()
    {
        // A regular file stands where a parent directory is needed. Creating a folder below it
        // fails even for a user whom permissions would not stop.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        BackgroundImageStore store(blocker + QStringLiteral("/Backgrounds"));
        try {
            // The picture itself is valid, so the error must come from writing and not from
            // reading.
            store.storeImage(writePicture(QStringLiteral("ok.png"), QSize(20, 20)));
            QFAIL("wrote below a file");
        } catch (const BackgroundImageImportError& error) {
            QCOMPARE(error.kind(), BackgroundImageImportError::Kind::unwritable);
        }
    }

    void filePathRefusesUnsafeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("slash") << QStringLiteral("a/b.jpg") << false;
        QTest::newRow("leading dot") << QStringLiteral(".hidden.jpg") << false;
        QTest::newRow("parent") << QStringLiteral("..") << false;
        QTest::newRow("uuid") << QStringLiteral("0E9D2C1A-8E59-4A8B-9B5B-1F2E3D4C5B6A.jpg") << true;
    }

    void filePathRefusesUnsafeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        BackgroundImageStore store(folder());
        // No such file exists at this point: filePath() judges the name alone, and a path in the
        // result does not promise a file.
        const std::optional<QString> path = store.filePath(name);
        QCOMPARE(path.has_value(), accepted);
        if (path)
            QCOMPARE(*path, QDir(folder()).filePath(name));
    }

    void lookupsLoadOnceAndThenServeBothCopies()
    {
        BackgroundImageStore store(folder());
        const QString name = store.storeImage(writePicture(QStringLiteral("photo.png"), QSize(200, 100)));
        // The spy is attached before the first lookup, which starts the load, so the signal cannot
        // be missed.
        QSignalSpy changed(&store, &BackgroundImageStore::changed);
        QVERIFY(store.image(name).isNull());
        QVERIFY(store.isLoading(name));
        // The blurred lookup joins the load already running. Together with the single signal
        // counted below, this shows that one load fills both copies.
        QVERIFY(store.blurredImage(name).isNull()); // no second load
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.size(), 1);
        QVERIFY(!store.isLoading(name));
        QCOMPARE(store.image(name).size(), QSize(200, 100));
        QCOMPARE(store.blurredImage(name).size(), QSize(200, 100));
        // An empty name means no picture: it returns null and must not start a load.
        QVERIFY(store.image(QString()).isNull());
        QVERIFY(!store.isLoading(QString()));

        // Removing has to drop the cached copies as well as the file, or the next lookup would
        // still return the old picture.
        store.removeImage(name);
        QVERIFY(stored().isEmpty());
        // Deleted: the lookup loads again, ends with nothing, and the next lookup retries.
        QVERIFY(store.image(name).isNull());
        QTRY_VERIFY(!store.isLoading(name));
        QVERIFY(store.blurredImage(name).isNull());
    }

    void aFileDeletedBehindTheStoreLoadsNothing()
    {
        BackgroundImageStore store(folder());
        const QString name = store.storeImage(writePicture(QStringLiteral("gone.png"), QSize(20, 20)));
        // Deleted before the first lookup, so the store has nothing cached to fall back on.
        QVERIFY(QFile::remove(QDir(folder()).filePath(name)));
        QVERIFY(store.image(name).isNull());
        QTRY_VERIFY(!store.isLoading(name));
        QVERIFY(store.image(name).isNull());
        // A failed load is not remembered as an answer; otherwise a file that came back would stay
        // invisible for as long as the store lives.
        QVERIFY(store.isLoading(name)); // tried again
        QTRY_VERIFY(!store.isLoading(name));
    }

    void theBlurKeepsTheSizeAndSoftensAnEdge()
    {
        // Left half black, right half white, with the edge at x = 40.
        QImage image(80, 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        for (int y = 0; y < 20; ++y)
            for (int x = 40; x < 80; ++x)
                image.setPixel(x, y, qRgb(255, 255, 255));
        const QImage blurred = BackgroundImageStore::blurredCopy(image, 6);
        QCOMPARE(blurred.size(), image.size());
        // This pixel was pure white before the blur. A value well between black and white shows
        // that dark neighbours were mixed in; the wide range leaves the exact strength of the blur
        // open.
        const int edge = qRed(blurred.pixel(40, 10));
        QVERIFY(edge > 40 && edge < 215);
        QVERIFY(BackgroundImageStore::blurredCopy(QImage(), 6).isNull());
    }

    void theDefaultFolderIsUnderTheHome()
    {
        // Must be set up before defaultFolder() is called and stay alive meanwhile, so that the
        // home it reads is the temporary one.
        TemporaryHome home;
        QCOMPARE(BackgroundImageStore::defaultFolder(),
                 home.filePath(QStringLiteral("Library/Application Support/Veltrane/Backgrounds")));
    }
};

VELTRANE_TEST_MAIN(tst_BackgroundImageStore)
#include "tst_backgroundimagestore.moc"
