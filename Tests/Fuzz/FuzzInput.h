#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The function every fuzz target defines: one run over one input (libFuzzer's interface).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Small helpers shared by the fuzz targets.
namespace FuzzInput {

// The input's bytes, copied (Qt may keep a reference to what it is given).
inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input as text (invalid UTF-8 becomes replacement characters).
inline QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Stops the run with a message: the fuzzer keeps the input that led here.
[[noreturn]] inline void fail(const char* what, const QByteArray& detail = {})
{
    std::fprintf(stderr, "fuzz finding: %s\n%s\n", what, detail.constData());
    std::abort();
}

inline void require(bool condition, const char* what, const QByteArray& detail = {})
{
    if (!condition)
        fail(what, detail);
}

} // namespace FuzzInput
