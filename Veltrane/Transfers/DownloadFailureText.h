#pragma once

#include <QString>

#include <exception>

// What the user reads when a download attempt fails: the error's own description for the
// application's typed errors, and a sentence for the transport's failures, which otherwise
// only carry a code and the network library's words (a stalled transfer reads as stalled,
// not as "-1001 (Operation canceled)"). Pure; main thread or any other.
struct DownloadFailureText
{
    // The text of `error`; one that has none reads as the generic download failure.
    static QString describe(const std::exception_ptr& error);
    // The final text of a file whose digest did not match the catalogue's after it was
    // downloaded again from its first byte; `error` is the second mismatch. Other errors
    // read as describe() reads them.
    static QString describeRepeatedMismatch(const std::exception_ptr& error);
};
