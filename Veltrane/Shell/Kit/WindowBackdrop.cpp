/*
 * Paints a window's background from one set of inputs, given directly or gathered from the
 * settings and the image store. Signals from those two lead to refresh(), which builds the inputs
 * anew and passes them to setInputs() for a repaint.
 */
#include "Shell/Kit/WindowBackdrop.h"

#include "Settings/AppSettings.h"
#include "Shell/Kit/BackgroundImageStore.h"

#include <QPainter>

WindowBackdrop::WindowBackdrop(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void WindowBackdrop::setInputs(const WindowBackdropInputs& inputs)
{
    m_inputs = inputs;
    update();
}

void WindowBackdrop::follow(AppSettings* settings, BackgroundImageStore* images, ColorScheme scheme)
{
    m_settings = settings;
    m_images = images;
    m_scheme = scheme;
    if (settings) {
        for (auto signal : {&AppSettings::selectedThemeChanged, &AppSettings::windowBackgroundChanged,
                            &AppSettings::windowImageFileChanged, &AppSettings::windowBackgroundIntensityChanged})
            connect(settings, signal, this, &WindowBackdrop::refresh);
    }
    if (images)
        connect(images, &BackgroundImageStore::changed, this, &WindowBackdrop::refresh);
    refresh();
}

void WindowBackdrop::refresh()
{
    // The QPointer turns null once the settings are destroyed; the last inputs then stay in use.
    if (!m_settings)
        return;
    WindowBackdropInputs inputs;
    inputs.theme = m_settings->selectedTheme();
    inputs.choice = m_settings->effectiveWindowBackground();
    inputs.intensity = m_settings->windowBackgroundIntensity();
    inputs.scheme = m_scheme;
    // The store is asked only when the picture is the effective choice; otherwise the picture
    // keeps its default value.
    if (inputs.choice == BackgroundChoice::image() && m_images)
        inputs.picture = m_images->blurredImage(m_settings->windowImageFile());
    setInputs(inputs);
}

void WindowBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    BackdropPixmapCache& cache = BackdropPixmapCache::shared();
    painter.drawPixmap(0, 0, cache.windowBase(size(), devicePixelRatioF(), m_inputs));
    const QPixmap layer = cache.windowLayer(size(), devicePixelRatioF(), m_inputs);
    if (layer.isNull())
        return;
    // Set after the base is drawn, so only the layer fades: at 0.3 an opaque layer lets 70 % of
    // the base through.
    painter.setOpacity(m_inputs.intensity);
    painter.drawPixmap(0, 0, layer);
}
