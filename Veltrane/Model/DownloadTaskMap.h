#pragma once

#include "Model/DeviceDownloadTask.h"

#include <QMap>
#include <QString>

// The download tasks by task id (the device identifier).
using DownloadTaskMap = QMap<QString, DeviceDownloadTask>;
