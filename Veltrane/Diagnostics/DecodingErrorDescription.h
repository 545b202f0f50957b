#pragma once

#include <QString>

#include <exception>

namespace Json {
class DecodingError;
}

// One line about a JSON decoding failure, built from fixed pieces only:
//   "typeMismatch: expected String at devices.[2].identifier"
//   "valueNotFound: Int64 at firmwares.[0].filesize"
//   "keyNotFound: identifier at devices.[2]"
//   "dataCorrupted at (root): <first 200 characters of the debug text>"
// Pure; never fails; safe on any thread.
QString describeDecodingError(const Json::DecodingError& error);

// The same for any error: a decoding error is described as above, anything else is
// "unknown decoding error".
QString describeDecodingError(const std::exception& error);
