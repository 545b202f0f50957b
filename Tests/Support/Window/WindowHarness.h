#pragma once

#include "Settings/ColorScheme.h"
#include "Shell/Kit/KitEnvironment.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class RecordingUserDefaults;

// The window test harness: renders a view in every look (light and dark, English and
// Italian, with the real string tables), writes the pictures for a person to look at, and
// probes what a picture alone would hide: cut or overlapping text, keys without a
// translation, bound controls the keyboard cannot work or that write the wrong setting.
//
// Every check returns its problems as readable lines instead of failing the test itself,
// so a test can also show that a fault is found; VERIFY_NO_PROBLEMS fails on any.
namespace WindowHarness {

struct Look
{
    ColorScheme scheme = ColorScheme::light;
    QString language = QStringLiteral("en"); // "en" or "it"

    // "light-en", "dark-it", ...
    QString name() const;
};

// Light and dark, each in English and Italian.
QList<Look> everyLook();

// For as long as it lives: the language's real tables (key-echo mode off), and every key
// the language's table lacks noted. Restores key-echo mode and the language it found.
class ScopedLanguage
{
public:
    explicit ScopedLanguage(const QString& language);
    ~ScopedLanguage();
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

    // The keys looked up so far that the table lacks, each once; clears them.
    QStringList takeMissingKeys();

private:
    bool m_wasEcho;
    QString m_previousLanguage;
};

// Colours a top-level view for the look: the palette of the scheme and the kit's
// environment (theme, themed or not).
void applyLook(QWidget* view, ColorScheme scheme, ThemePaletteValue palette = {});

// Builds the view in the language in use (a harness call has set it); the harness owns it.
using ViewFactory = std::function<QWidget*(const Look& look)>;

struct Rendering
{
    QImage image;
    QStringList problems;
};

// Builds the view for one look at `size`, shows it offscreen, grabs it, writes
// "<view>-<scheme>-<language>.png" into VELTRANE_GALLERY_DIR when that is set, and
// probes it: labels (probeTexts) and missing keys.
Rendering render(const QString& viewName, const QSize& size, const Look& look, const ViewFactory& factory,
                 ThemePaletteValue palette = {});
// render() in every look; the problems of each, prefixed with the look.
QStringList renderEveryLook(const QString& viewName, const QSize& size, const ViewFactory& factory,
                            ThemePaletteValue palette = {});

// The label probe over a shown view: every visible text (labels, buttons, the current
// text of pop-ups, texts that widgets report through PaintedTextReporting) must have the
// room it needs (one-line text its width, wrapped text the height of heightForWidth), lie
// inside its containers, and not overlap another text.
QStringList probeTexts(QWidget* view);

// Works every visible, enabled control bound to a setting (SettingBinding) from the
// keyboard, one at a time: Space on a switch or check box, Down (Up at the end) on a
// pop-up or number field, a typed letter in a text field. Each must take keyboard focus
// and write exactly its named defaults key with the value it then shows (a pop-up item's
// raw value; a record member's value inside the record's JSON). An option of an exclusive
// choice (ButtonChoiceBinding) is pressed with Space and must store its own raw value; Tab
// need only reach one button of its exclusive group (the arrow keys move among them). The
// view must be shown.
QStringList checkBoundControls(QWidget* view, RecordingUserDefaults& defaults);

// The widgets Tab visits from the view's first focusable widget, in order, each once.
QList<QWidget*> tabChain(QWidget* view);

} // namespace WindowHarness

#define VERIFY_NO_PROBLEMS(problems)                                                                                   \
    do {                                                                                                               \
        const QStringList found_ = (problems);                                                                         \
        QVERIFY2(found_.isEmpty(), qPrintable(found_.join(QLatin1Char('\n'))));                                        \
    } while (false)
