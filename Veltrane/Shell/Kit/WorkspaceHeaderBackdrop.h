#pragma once

#include "Shell/Kit/BackdropRenderer.h"

#include <QRectF>
#include <QWidget>

#include <optional>

// The banner behind the header of the visible workspace page. It starts at the top of the
// detail area and reaches down to the header's bottom edge, fading out over the last 26
// points; it is gone when no header reported its bounds, when the banner background is
// off, or once the header has scrolled above the top.
class WorkspaceHeaderBackdrop : public QWidget
{
    Q_OBJECT

public:
    explicit WorkspaceHeaderBackdrop(QWidget* parent = nullptr);

    // The banner's height for a header at `header` (in the backdrop's coordinates), or none
    // when nothing is shown. `topInset` counts only where the banner reaches under the bars.
    static std::optional<double> bannerHeight(const std::optional<QRectF>& header,
                                              const BackgroundChoice& effectiveBanner, double topInset,
                                              bool extendsUnderBars);

    void setBanner(const BannerBackdropInputs& inputs);
    void setHeader(const std::optional<QRectF>& header);
    std::optional<double> currentHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BannerBackdropInputs m_inputs;
    std::optional<QRectF> m_header;
};
