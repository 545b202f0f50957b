// veltrane-hdiutil: the attach and detach of an update image on Linux, where the image is a
// tar archive extracted into a private folder. It sits beside the application's executable,
// which calls it in place of hdiutil.
#include "Update/ImageTools/UpdateImageAttacher.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const ImageToolResult result = UpdateImageAttacher::run(QCoreApplication::arguments().mid(1));
    std::fwrite(result.standardOutput.constData(), 1, size_t(result.standardOutput.size()), stdout);
    std::fwrite(result.standardError.constData(), 1, size_t(result.standardError.size()), stderr);
    return result.status;
}
