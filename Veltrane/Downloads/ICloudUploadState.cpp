/*
 * Builds upload states in which only the field belonging to the kind is filled, and compares them
 * by that field alone. ICloudDestinationService relies on this equality to leave out signals for
 * an unchanged state.
 */
#include "Downloads/ICloudUploadState.h"

#include <cmath>

ICloudUploadState ICloudUploadState::uploading(double fractionCompleted)
{
    ICloudUploadState state(Kind::uploading);
    state.m_fraction = fractionCompleted;
    return state;
}

ICloudUploadState ICloudUploadState::completed(const QUrl& fileURL)
{
    ICloudUploadState state(Kind::completed);
    state.m_fileURL = fileURL;
    return state;
}

ICloudUploadState ICloudUploadState::failed(const QString& description)
{
    ICloudUploadState state(Kind::failed);
    state.m_description = description;
    return state;
}

bool operator==(const ICloudUploadState& a, const ICloudUploadState& b)
{
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    // A tolerance absorbs tiny progress steps: 0.5000 and 0.5004 are equal, 0.500 and 0.502 are
    // not.
    case ICloudUploadState::Kind::uploading: return std::abs(a.m_fraction - b.m_fraction) < 0.001;
    case ICloudUploadState::Kind::completed: return a.m_fileURL == b.m_fileURL;
    case ICloudUploadState::Kind::failed: return a.m_description == b.m_description;
    // These kinds carry no data, so the same kind is enough.
    case ICloudUploadState::Kind::idle:
    case ICloudUploadState::Kind::copying:
    case ICloudUploadState::Kind::waitingForUpload: break;
    }
    return true;
}
