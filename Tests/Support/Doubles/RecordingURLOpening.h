#pragma once

#include "Platform/URLOpening.h"

#include <QList>

// An opener for tests: keeps every address it is asked to open, in order, and answers as
// told.
class RecordingURLOpening : public URLOpening
{
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return answer;
    }

    QList<QUrl> opened;
    bool answer = true;
};
