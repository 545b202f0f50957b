/*
 * Defines the logging category under the name that filter rules match.
 */
#include "ViewModel/ViewModelLog.h"

Q_LOGGING_CATEGORY(viewModelLog, "com.brenhold.veltrane.viewmodel")
