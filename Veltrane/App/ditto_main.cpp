// veltrane-ditto: the copy of an update's bundle on Linux, keeping modes, links and times.
// It sits beside the application's executable, which calls it in place of ditto.
#include "Update/ImageTools/BundleCopier.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const ImageToolResult result = BundleCopier::run(QCoreApplication::arguments().mid(1));
    std::fwrite(result.standardOutput.constData(), 1, size_t(result.standardOutput.size()), stdout);
    std::fwrite(result.standardError.constData(), 1, size_t(result.standardError.size()), stderr);
    return result.status;
}
