/*
 * Brings a top-level window to a fixed title, minimum size and two chrome flags. The comparing and
 * writing go through WindowChromeTarget, which a file-local adapter maps onto a QWidget. The
 * configurator widget sets this off: gaining a parent, at construction or later, queues a
 * zero-delay timer whose callback finds the window and applies the chrome to it.
 */
#include "Shell/Kit/WindowChrome.h"

#include "Shell/Kit/KitStyle.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

// A property that was not set reads as false, so a fresh window counts as title shown and not
// movable: the first apply writes the title flag and leaves the other alone.
constexpr const char* titleHiddenProperty = "veltraneTitleHidden";
constexpr const char* movableProperty = "veltraneMovableByBackground";

class WidgetChromeTarget : public WindowChromeTarget
{
public:
    explicit WidgetChromeTarget(QWidget& window) : m_window(window) {}

    bool isTitleHidden() const override { return m_window.property(titleHiddenProperty).toBool(); }
    void setTitleHidden(bool hidden) override { m_window.setProperty(titleHiddenProperty, hidden); }
    bool isMovableByBackground() const override { return m_window.property(movableProperty).toBool(); }
    void setMovableByBackground(bool movable) override { m_window.setProperty(movableProperty, movable); }
    QString title() const override { return m_window.windowTitle(); }
    void setTitle(const QString& title) override { m_window.setWindowTitle(title); }
    QSize contentMinimumSize() const override { return m_window.minimumSize(); }
    void setContentMinimumSize(const QSize& size) override { m_window.setMinimumSize(size); }

private:
    QWidget& m_window;
};

} // namespace

void applyWindowChrome(WindowChromeTarget& window)
{
    if (!window.isTitleHidden())
        window.setTitleHidden(true);
    if (window.isMovableByBackground())
        window.setMovableByBackground(false);
    const QString title = QStringLiteral("Veltrane");
    if (window.title() != title)
        window.setTitle(title);
    const QSize minimum(KitStyle::windowMinimumWidth, KitStyle::windowMinimumHeight);
    if (window.contentMinimumSize() != minimum)
        window.setContentMinimumSize(minimum);
}

void applyWindowChrome(QWidget* window)
{
    if (!window)
        return;
    WidgetChromeTarget target(*window);
    applyWindowChrome(target);
}

WindowChromeConfigurator::WindowChromeConfigurator(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    if (parent)
        scheduleApply();
}

bool WindowChromeConfigurator::event(QEvent* event)
{
    // By the time ParentChange arrives the new parent is in place, so scheduleApply() sees it; a
    // change to no parent queues nothing.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        scheduleApply();
    return handled;
}

void WindowChromeConfigurator::scheduleApply()
{
    if (!parentWidget())
        return;
    // Later, on the main thread's next turn; a configurator gone by then is skipped.
    QTimer::singleShot(0, this, [self = QPointer<WindowChromeConfigurator>(this)] {
        // The parent can go between queueing and this call. Without one, window() would return the
        // configurator itself and the chrome would land on it.
        if (self && self->parentWidget())
            applyWindowChrome(self->window());
    });
}
