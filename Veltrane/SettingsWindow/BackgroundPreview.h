#pragma once

#include "Settings/AppTheme.h"
#include "Settings/BackgroundChoice.h"
#include "Settings/ColorScheme.h"
#include "Shell/Kit/PaintedTextReporting.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class BackgroundImageStore;
class QPainter;

// The miniature of one background choice in a background tile: as it will look on a
// workspace header banner (drawn by the banner backdrop's own renderer, scaled into the
// preview, with two bars for a title and a subtitle) or behind the window (the window
// miniature, with a card and a title bar). Colours follow the theme and the window's
// scheme. A picture comes from the store: sharp for a banner, blurred for the window; until
// the store has it, and for a file that is gone, the preview shows a placeholder, and it
// draws again on its own when the store reports a finished load. It never waits.
class BackgroundPreview : public QWidget, public PaintedTextReporting
{
    Q_OBJECT

public:
    enum class Kind { banner, window };

    BackgroundPreview(BackgroundChoice choice, Kind kind, BackgroundImageStore& images, QWidget* parent = nullptr);

    void setTheme(AppTheme theme);
    void setImageFile(const QString& imageFile);
    BackgroundChoice choice() const { return m_choice; }
    Kind kind() const { return m_kind; }

    // True while the placeholder is shown in place of a picture.
    bool showsPlaceholder() const;

    // The window miniature behind the card: the base colour and, by choice, the glow (the
    // theme's second colour at 30 % dark, 20 % light, fading out 110 from the top-trailing
    // corner), the artwork at 45 % or the blurred picture at 55 %. The opacities are fixed:
    // the preview does not follow the window's intensity.
    static void paintWindowBackdropPreview(QPainter& painter, const QSizeF& size, const BackgroundChoice& choice,
                                           AppTheme theme, ColorScheme scheme, const QImage& blurred);

    QList<PaintedText> paintedTexts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture() const;
    void paintPlaceholder(QPainter& painter) const;
    QRect placeholderTextRect() const;

    BackgroundChoice m_choice;
    Kind m_kind;
    QPointer<BackgroundImageStore> m_images;
    AppTheme m_theme = AppTheme::cobalt;
    QString m_imageFile;
};
