/*
 * Maps each backdrop artwork to a raw value and to a title key. BackgroundChoice puts the raw
 * value after "artwork." in its identifiers, so renaming one here leaves identifiers already
 * stored unmatched.
 */
#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

// The drawn artworks a window or banner backdrop can show, tinted by the theme.
enum class BackdropArtwork { aurora, waves, contours, grid };

template<>
struct RawValueTable<BackdropArtwork>
{
    static constexpr const char* name = "BackdropArtwork";
    static constexpr RawValueRow<BackdropArtwork> rows[] = {
        {BackdropArtwork::aurora, "aurora"},
        {BackdropArtwork::waves, "waves"},
        {BackdropArtwork::contours, "contours"},
        {BackdropArtwork::grid, "grid"},
    };
};

// These keys are full literals, independent of the raw values, so a new artwork needs a row in
// both tables.
template<>
struct TitleKeyTable<BackdropArtwork>
{
    static constexpr TitleKeyRow<BackdropArtwork> rows[] = {
        {BackdropArtwork::aurora, "settings.background.artwork.aurora"},
        {BackdropArtwork::waves, "settings.background.artwork.waves"},
        {BackdropArtwork::contours, "settings.background.artwork.contours"},
        {BackdropArtwork::grid, "settings.background.artwork.grid"},
    };
};
