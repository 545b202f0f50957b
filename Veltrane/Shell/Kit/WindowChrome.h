#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

// The window properties the chrome fixes, read and written through this seam so that a
// write happens only where a value differs. The live form wraps a top-level widget; the
// title visibility and background dragging are kept as its properties (the desktop's
// window manager draws the title bar).
class WindowChromeTarget
{
public:
    virtual ~WindowChromeTarget() = default;
    virtual bool isTitleHidden() const = 0;
    virtual void setTitleHidden(bool hidden) = 0;
    virtual bool isMovableByBackground() const = 0;
    virtual void setMovableByBackground(bool movable) = 0;
    virtual QString title() const = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual QSize contentMinimumSize() const = 0;
    virtual void setContentMinimumSize(const QSize& size) = 0;
};

// Hidden title, not movable by its background, "Veltrane" as title, content at least
// 1040 by 680: each written only when it differs.
void applyWindowChrome(WindowChromeTarget& window);
void applyWindowChrome(QWidget* window);

// A widget that draws nothing and applies the window chrome to the window it joins, on the
// next turn of the event loop (and again whenever it moves to another window).
class WindowChromeConfigurator : public QWidget
{
    Q_OBJECT

public:
    explicit WindowChromeConfigurator(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void scheduleApply();
};
