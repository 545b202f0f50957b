#pragma once

#include <QLoggingCategory>

// The system log of the application model ("Failed to persist Veltrane state: ...").
Q_DECLARE_LOGGING_CATEGORY(viewModelLog)
