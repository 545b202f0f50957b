#pragma once

#include "Shell/Kit/BackdropRenderer.h"

#include <QPointer>
#include <QWidget>

class AppSettings;
class BackgroundImageStore;

// What sits behind a whole window: the base colour of the theme, and its glows, the
// blurred picture or an artwork, as the window background setting says. It draws the
// cached base and, over it at the intensity as opacity, the cached layer, so a change of
// intensity redraws no artwork; it takes no mouse input.
class WindowBackdrop : public QWidget
{
    Q_OBJECT

public:
    explicit WindowBackdrop(QWidget* parent = nullptr);

    void setInputs(const WindowBackdropInputs& inputs);
    const WindowBackdropInputs& inputs() const { return m_inputs; }

    // Follows the settings (theme, effective window background, intensity, picture name)
    // and the store; `scheme` is the scheme the window is drawn in. A picture that is not
    // loaded yet shows the base colour until the store has it.
    void follow(AppSettings* settings, BackgroundImageStore* images, ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    WindowBackdropInputs m_inputs;
    QPointer<AppSettings> m_settings;
    QPointer<BackgroundImageStore> m_images;
    ColorScheme m_scheme = ColorScheme::light;
};
