/*
 * Checks that the symbol table and the icon files agree: each known name must lead to an existing
 * file that draws something, and each symbol literal in the sources must be in the table. The
 * source scan needs VELTRANE_SOURCE_DIR to name the folder above Veltrane. Tinting is judged by
 * single pixels of the drawn icon.
 */
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/TestProgram/TestMain.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

class tst_SymbolCatalog : public QObject
{
    Q_OBJECT

    static int opaquePixels(const QImage& image)
    {
        // Faint pixels count too, so 0 means a wholly transparent picture, or a null image, whose
        // loops do not run.
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void everyTableRowHasItsIcon()
    {
        for (const QString& name : SymbolCatalog::knownNames()) {
            const std::optional<QString> path = SymbolCatalog::resourcePath(name);
            QVERIFY2(path && QFile::exists(*path), qPrintable(name));
            QVERIFY2(opaquePixels(SymbolCatalog::pixmap(name, Qt::black, 24).toImage()) > 0, qPrintable(name));
        }
        QVERIFY(!SymbolCatalog::resourcePath(u"no.such.symbol"));
        QCOMPARE(opaquePixels(SymbolCatalog::pixmap(u"no.such.symbol", Qt::black, 24).toImage()), 0);
    }

    // Every symbol literal written anywhere in the application resolves.
    void everySymbolNameInTheSourcesResolves()
    {
        const QString root = qEnvironmentVariable("VELTRANE_SOURCE_DIR");
        // An unset variable would turn the scan to "/Veltrane" at the file system's root.
        QVERIFY(!root.isEmpty());
        // A quoted name directly followed by _sym.
        const QRegularExpression literal(QString::fromLatin1("\"([^\"\\\\]+)\"_sym"));
        QStringList found;
        QDirIterator files(root + QStringLiteral("/Veltrane"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (const QRegularExpressionMatch& match : literal.globalMatch(text)) {
                found.append(match.captured(1));
                QVERIFY2(SymbolCatalog::resourcePath(match.captured(1)),
                         qPrintable(match.captured(1) + QStringLiteral(" in ") + file.fileName()));
            }
        }
        // A wrong folder yields no files and the loop passes without a check; the minimum of 10
        // finds catches that.
        QVERIFY(found.size() >= 10);
    }

    void tintingReplacesTheCurrentColour()
    {
        const QImage red = SymbolCatalog::pixmap(u"checkmark.circle.fill", QColor(255, 0, 0), 32).toImage();
        const QColor centreish = red.pixelColor(16, 4);
        QCOMPARE(centreish.red(), 255);
        QCOMPARE(centreish.green(), 0);
        const QImage half = SymbolCatalog::pixmap(u"checkmark.circle.fill", QColor(0, 0, 255, 128), 32).toImage();
        // The tint's own alpha of 128 must come through on a covered pixel; 126 to 130 pass,
        // leaving room for rounding.
        QVERIFY(qAbs(half.pixelColor(16, 4).alpha() - 128) <= 2);
    }
};

VELTRANE_TEST_MAIN(tst_SymbolCatalog)
#include "tst_symbolcatalog.moc"
