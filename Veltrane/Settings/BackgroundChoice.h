#pragma once

#include "Settings/BackdropArtwork.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// What is drawn behind the main window or behind the workspace header banners: nothing,
// the theme's own gradient, one of the artworks tinted by the theme, or the picture the
// user imported. The settings store the identifier under "windowBackground" and
// "bannerBackground".
class BackgroundChoice
{
public:
    enum class Kind { off, theme, artwork, image };

    // The theme's own gradient, the default of both backgrounds.
    constexpr BackgroundChoice() : m_kind(Kind::theme) {}

    static constexpr BackgroundChoice off() { return BackgroundChoice(Kind::off); }
    static constexpr BackgroundChoice theme() { return BackgroundChoice(Kind::theme); }
    static constexpr BackgroundChoice artwork(BackdropArtwork artwork) { return BackgroundChoice(artwork); }
    static constexpr BackgroundChoice image() { return BackgroundChoice(Kind::image); }

    constexpr Kind kind() const { return m_kind; }
    // The artwork of an artwork choice; none for the other kinds.
    constexpr std::optional<BackdropArtwork> artwork() const
    {
        return m_kind == Kind::artwork ? std::optional(m_artwork) : std::nullopt;
    }

    // The stored form: "none", "theme", "image", or "artwork." followed by the artwork's
    // raw value ("artwork.waves").
    QString identifier() const;

    // The stored form read back, compared exactly; any other text gives none, and so does
    // "artwork." followed by a name that is no artwork.
    static std::optional<BackgroundChoice> fromStoredValue(QStringView text);

    // The value of the retired "selectedAmbiance" setting read as a choice: "aurora" and
    // "nebula" are the aurora artwork, "horizon" the waves, "classic" the theme gradient;
    // anything else, or no value, gives none.
    static std::optional<BackgroundChoice> legacyAmbiance(const std::optional<QString>& retired);

    // The seven choices in the order the settings window offers them: off, theme, the four
    // artworks in their declaration order, image.
    static QList<BackgroundChoice> allChoices();

    // "settings.background.none", "settings.background.theme", "settings.background.image",
    // or the artwork's own title key; the title is looked up at every call.
    QString titleKey() const;
    QString title() const;

    // Same kind and, for artworks, the same artwork.
    friend constexpr bool operator==(const BackgroundChoice& a, const BackgroundChoice& b)
    {
        return a.m_kind == b.m_kind && (a.m_kind != Kind::artwork || a.m_artwork == b.m_artwork);
    }

private:
    constexpr explicit BackgroundChoice(Kind kind) : m_kind(kind) {}
    constexpr explicit BackgroundChoice(BackdropArtwork artwork) : m_kind(Kind::artwork), m_artwork(artwork) {}

    Kind m_kind;
    BackdropArtwork m_artwork = BackdropArtwork::aurora; // meaningful for Kind::artwork only
};

inline size_t qHash(const BackgroundChoice& choice, size_t seed = 0) noexcept
{
    const std::optional<BackdropArtwork> artwork = choice.artwork();
    return qHashMulti(seed, int(choice.kind()), artwork ? int(*artwork) + 1 : 0);
}
