#pragma once

#include "Support/Json/CodingKey.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace Json {

// Finds the number literals of a JSON text with the coding path of each. Qt's parser keeps
// no literal: it stores a number whose value is integral as an integer (so "1.0", "2.5e1"
// and "-0.0" come back as 1, 25 and 0) and rounds a decimal beyond 2^53 to the nearest
// double. Readers that must know what was written ask this scanner.
//
// The text must be one that Qt's parser accepted; on any other the paths are unspecified
// (but the scan still ends, in time linear in the text). Where an object names a member
// twice, both are visited in document order; Qt keeps the last one, so a visitor that
// records by path lets the later visit win.
class JsonNumberScanner
{
public:
    // `literal` is the number's text ("-12.5e3"); `path` is valid during the call only.
    using Visitor = std::function<void(QByteArrayView literal, const CodingPath& path)>;

    static void scan(QByteArrayView text, const Visitor& visit);

    // A text that names `path` and no other path, for use as a hash key.
    static QString pathKey(const CodingPath& path);
};

} // namespace Json
