#pragma once

#include <QUrl>

// Hands an address to the application the user chose for it: a web page to the browser,
// a mailto: link to the mail program. The live form asks the desktop (QDesktopServices);
// tests hand in a RecordingURLOpening and read what would have been opened.
class URLOpening
{
public:
    virtual ~URLOpening();

    // True when the desktop took the address; false when no application would.
    virtual bool open(const QUrl& url) = 0;
};
