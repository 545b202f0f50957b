#pragma once

#include "Shell/Kit/BackdropRenderer.h"

#include <QWidget>

// The backdrop of a workspace header banner: the theme's gradient, then its glow, the sharp
// picture or the artwork in white, then a scrim that darkens the leading side.
class BannerBackdrop : public QWidget
{
    Q_OBJECT

public:
    explicit BannerBackdrop(QWidget* parent = nullptr);

    void setInputs(const BannerBackdropInputs& inputs);
    const BannerBackdropInputs& inputs() const { return m_inputs; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BannerBackdropInputs m_inputs;
};
