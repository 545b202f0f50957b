#pragma once

#include "Settings/AppTheme.h"
#include "Settings/BackdropArtwork.h"

#include <QWidget>

// One drawn artwork filling the widget; it takes no mouse input and is not announced.
class ThemeArtworkView : public QWidget
{
    Q_OBJECT

public:
    ThemeArtworkView(BackdropArtwork artwork, AppTheme theme, bool onBanner, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BackdropArtwork m_artwork;
    AppTheme m_theme;
    bool m_onBanner;
};
