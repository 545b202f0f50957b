/*
 * Turns a background choice into its identifier, its title and the list of selectable choices, and
 * reads identifiers back. The kind decides each result, and the artwork member is consulted only
 * for the artwork kind. Retired ambiance names have their own mapping, which fromStoredValue does
 * not call.
 */
#include "Settings/BackgroundChoice.h"

#include <stdexcept>

namespace {

// Shared by identifier and fromStoredValue, so that what one writes the other can strip.
const QString artworkPrefix = QStringLiteral("artwork.");

} // namespace

QString BackgroundChoice::identifier() const
{
    switch (m_kind) {
    case Kind::off: return QStringLiteral("none");
    case Kind::theme: return QStringLiteral("theme");
    case Kind::artwork: return artworkPrefix + RawValues::text(m_artwork);
    case Kind::image: return QStringLiteral("image");
    }
    throw std::logic_error("BackgroundChoice has no kind");
}

std::optional<BackgroundChoice> BackgroundChoice::fromStoredValue(QStringView text)
{
    if (text == u"none")
        return off();
    if (text == u"theme")
        return theme();
    if (text == u"image")
        return image();
    // For "artwork.waves" the eight-character prefix is cut off and "waves" is looked up. An
    // unknown artwork name falls through to the empty result.
    if (text.startsWith(artworkPrefix)) {
        if (const std::optional<BackdropArtwork> artwork =
                RawValues::parse<BackdropArtwork>(text.mid(artworkPrefix.size())))
            return BackgroundChoice::artwork(*artwork);
    }
    return std::nullopt;
}

// Several old names may share one choice: "aurora" and "nebula" both become the aurora artwork. An
// absent or unrecognised name gives no choice, leaving the fallback to the caller.
std::optional<BackgroundChoice> BackgroundChoice::legacyAmbiance(const std::optional<QString>& retired)
{
    if (!retired)
        return std::nullopt;
    if (*retired == u"aurora" || *retired == u"nebula")
        return artwork(BackdropArtwork::aurora);
    if (*retired == u"horizon")
        return artwork(BackdropArtwork::waves);
    if (*retired == u"classic")
        return theme();
    return std::nullopt;
}

QList<BackgroundChoice> BackgroundChoice::allChoices()
{
    QList<BackgroundChoice> choices{off(), theme()};
    // Artworks come from the raw value table, so a new row there appears here, between the theme
    // and the image.
    for (const BackdropArtwork artwork : RawValues::allCases<BackdropArtwork>())
        choices.append(BackgroundChoice::artwork(artwork));
    choices.append(image());
    return choices;
}

QString BackgroundChoice::titleKey() const
{
    switch (m_kind) {
    case Kind::off: return QStringLiteral("settings.background.none");
    case Kind::theme: return QStringLiteral("settings.background.theme");
    case Kind::artwork: return TitleKeys::key(m_artwork);
    case Kind::image: return QStringLiteral("settings.background.image");
    }
    throw std::logic_error("BackgroundChoice has no kind");
}

QString BackgroundChoice::title() const
{
    return L10n::tr(titleKey());
}
