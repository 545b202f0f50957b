/*
 * Renders widget views in several looks and reports, as sentences, text that is cut, overlaps or
 * has no translation; it also works bound controls from the keyboard and compares what reaches the
 * defaults with what they show. render() fixes style, language, look and size, shows the view,
 * lets events settle, then grabs the image and runs probeTexts(). The probes for each kind of
 * widget add problems and also collect the visible text rectangles that are later compared in
 * pairs. checkBoundControls() and tabChain() need a window that can become active, since they rely
 * on real keyboard focus. An empty problem list means that nothing was found.
 */
#include "WindowHarness.h"

#include "RecordingUserDefaults.h"

#include "Settings/ThemePalette.h"
#include "Shell/Kit/ButtonChoiceBinding.h"
#include "Shell/Kit/KitPalette.h"
#include "Shell/Kit/PaintedTextReporting.h"
#include "Shell/Kit/SettingBinding.h"
#include "Support/L10n/L10n.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <memory>

namespace WindowHarness {

namespace {

QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// Gives the class name and, when there is one, the object name, as in QLabel#title.
QString describe(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char('#') + widget->objectName();
    return name;
}

QString quoted(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The limit includes the dots: 60 characters stay whole, while 61 become the first 57 plus
    // three dots. Line breaks were replaced above so that a problem stays on one line.
    if (shown.size() > 60)
        shown = shown.left(57) + QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

bool isScrollViewport(const QWidget* widget)
{
    // Qt gives the viewport of its scroll areas this object name.
    return widget->objectName() == QLatin1String("qt_scrollarea_viewport");
}

// One text on screen: whose it is and where, in the view's coordinates, as much of it as
// the containers leave visible.
struct TextItem
{
    const QWidget* owner;
    QString text;
    QRect visible;
};

// The part of `rect` (in `widget`'s coordinates) that its own rectangle and every
// container up to the view leave visible, in the view's coordinates.
QRect visibleInView(const QWidget* widget, QRect rect, const QWidget* view)
{
    // Each turn moves the rectangle into the parent's coordinates and then clips it there. In a
    // 100x20 widget at (10,10) of the view, a rectangle at (90,0) sized 30x20 is first cut to 10
    // wide and ends up at (100,10). One that is clipped away stays empty to the end, and
    // probeTexts() skips it.
    rect &= widget->rect();
    for (const QWidget* w = widget; w && w != view; w = w->parentWidget()) {
        rect.translate(w->pos());
        if (const QWidget* parent = w->parentWidget())
            rect &= parent->rect();
    }
    return rect;
}

// Problems of a widget that lies (partly) outside one of its containers: it is cut there.
// A scroll area's content may extend past its viewport: that is what scrolling is for.
void checkInsideContainers(const QWidget* widget, const QWidget* view, const QString& text, QStringList& problems)
{
    // Climbs through the ancestors too, so a label that fits its panel is still reported when the
    // panel sticks out of its own container. The message names the label but gives the geometry of
    // the ancestor that sticks out. The walk ends at the first such place, so a text yields one
    // problem at most.
    for (const QWidget* w = widget; w && w != view; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (!parent || isScrollViewport(parent))
            return;
        const QRect inParent = w->geometry();
        // One pixel of slack on each side: a child starting at x = -1 passes, one at x = -2 is
        // reported.
        if (!parent->rect().adjusted(-1, -1, 1, 1).contains(inParent)) {
            problems << QStringLiteral("%1 %2 lies outside its container %3 (%4,%5 %6x%7 in %8x%9)")
                            .arg(describe(widget), quoted(text), describe(parent))
                            .arg(inParent.x())
                            .arg(inParent.y())
                            .arg(inParent.width())
                            .arg(inParent.height())
                            .arg(parent->width())
                            .arg(parent->height());
            return;
        }
    }
}

// Wrapping at spaces cannot make a line narrower than its widest word, so that word sets the least
// width the text needs. Blank text gives 0.
int longestWordWidth(const QString& text, const QFontMetrics& metrics)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    int widest = 0;
    for (const QString& word : text.split(space, Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

void probeLabel(const QLabel* label, const QWidget* view, QStringList& problems, QList<TextItem>& items)
{
    const QString text = label->text();
    // The text of a rich text label is markup, so measuring it as plain text would not match what
    // is shown.
    if (text.isEmpty() || label->textFormat() == Qt::RichText)
        return;
    const QRect contents = label->contentsRect().marginsRemoved(
        QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
    const QFontMetrics metrics(label->font());
    // A wrapped label has no single needed width: its height is checked for the width it has now.
    // The words are checked separately, because the height can suffice while one long word still
    // runs past the side.
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (label->height() < needed)
            problems << QStringLiteral("%1 %2 is cut: wrapped it needs %3 high, has %4")
                            .arg(describe(label), quoted(text))
                            .arg(needed)
                            .arg(label->height());
        const int word = longestWordWidth(text, metrics);
        if (word > contents.width())
            problems << QStringLiteral("%1 %2 is cut: a word needs %3 wide, has %4")
                            .arg(describe(label), quoted(text))
                            .arg(word)
                            .arg(contents.width());
    } else {
        const QSize needed = label->sizeHint();
        // The width has to meet the size hint, but the height only one line of the font. With a
        // line height of 16 and a hint of 20, a label 18 high passes.
        if (label->width() < needed.width() || label->height() < metrics.height())
            problems << QStringLiteral("%1 %2 is cut: it needs %3x%4, has %5x%6")
                            .arg(describe(label), quoted(text))
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(label->width())
                            .arg(label->height());
    }
    // Works out where the text really falls inside the label, so that a short text in a wide label
    // does not claim the empty rest when overlaps are looked for. visualAlignment() swaps left and
    // right for a right-to-left layout.
    const int flags = int(QStyle::visualAlignment(label->layoutDirection(), label->alignment()))
        | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect drawn = metrics.boundingRect(contents, flags, text);
    checkInsideContainers(label, view, text, problems);
    items.append({label, text, visibleInView(label, drawn, view)});
}

void probeButton(const QAbstractButton* button, const QWidget* view, QStringList& problems, QList<TextItem>& items)
{
    const QString text = button->text();
    if (text.isEmpty())
        return;
    if (button->width() < button->sizeHint().width())
        problems << QStringLiteral("%1 %2 is cut: it needs %3 wide, has %4")
                        .arg(describe(button), quoted(text))
                        .arg(button->sizeHint().width())
                        .arg(button->width());
    checkInsideContainers(button, view, text, problems);
    // The whole button counts as the area of its text, so another text lying anywhere over the
    // button is an overlap.
    items.append({button, text, visibleInView(button, button->rect(), view)});
}

void probeComboBox(const QComboBox* comboBox, const QWidget* view, QStringList& problems, QList<TextItem>& items)
{
    const QString text = comboBox->currentText();
    if (text.isEmpty())
        return;
    // The option is filled by hand because QComboBox::initStyleOption() is protected. The style
    // needs it to say how much room is left for the text beside the arrow and the frame.
    QStyleOptionComboBox option;
    option.initFrom(comboBox);
    option.editable = comboBox->isEditable();
    option.currentText = text;
    option.currentIcon = comboBox->itemIcon(comboBox->currentIndex());
    option.iconSize = comboBox->iconSize();
    const QRect field =
        comboBox->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, comboBox);
    int needed = QFontMetrics(comboBox->font()).horizontalAdvance(text);
    // The icon shares the field with the text: a text 70 wide beside an icon 16 wide needs 70 + 16
    // + 4 = 90.
    if (!option.currentIcon.isNull())
        needed += option.iconSize.width() + 4;
    if (field.width() < needed)
        problems << QStringLiteral("%1 %2 is cut: it needs %3 wide, has %4")
                        .arg(describe(comboBox), quoted(text))
                        .arg(needed)
                        .arg(field.width());
    checkInsideContainers(comboBox, view, text, problems);
    items.append({comboBox, text, visibleInView(comboBox, field, view)});
}

void probePainted(const QWidget* widget, const PaintedTextReporting& reporting, const QWidget* view,
                  QStringList& problems, QList<TextItem>& items)
{
    // Widgets that draw their own text state for each piece the rectangle it got and the size it
    // needs, so nothing is measured here. The rectangles are taken to be in the widget's own
    // coordinates.
    for (const PaintedText& painted : reporting.paintedTexts()) {
        if (painted.text.isEmpty())
            continue;
        if (painted.rect.width() < painted.needed.width() || painted.rect.height() < painted.needed.height())
            problems << QStringLiteral("%1 draws %2 cut: it needs %3x%4, has %5x%6")
                            .arg(describe(widget), quoted(painted.text))
                            .arg(painted.needed.width())
                            .arg(painted.needed.height())
                            .arg(painted.rect.width())
                            .arg(painted.rect.height());
        items.append({widget, painted.text, visibleInView(widget, painted.rect, view)});
    }
}

bool related(const QWidget* a, const QWidget* b)
{
    // A text widget inside another one shares its area by design, so such a pair is not an
    // overlap.
    return a->isAncestorOf(b) || b->isAncestorOf(a);
}

} // namespace

QString Look::name() const
{
    // Gives for example dark-it, which ends up in the image file names and in front of the
    // problems from renderEveryLook().
    return schemeName(scheme) + QLatin1Char('-') + language;
}

QList<Look> everyLook()
{
    return {{ColorScheme::light, QStringLiteral("en")},
            {ColorScheme::dark, QStringLiteral("en")},
            {ColorScheme::light, QStringLiteral("it")},
            {ColorScheme::dark, QStringLiteral("it")}};
}

ScopedLanguage::ScopedLanguage(const QString& language)
    : m_wasEcho(L10n::keyEchoMode()), m_previousLanguage(L10n::currentLanguage())
{
    // The previous mode and language were read in the initialiser list, so they are already saved
    // when the first change happens here.
    L10n::setKeyEchoMode(false);
    L10n::setPreferredLanguages({language});
    L10n::Localizer::shared().setRecordingMissingKeys(true);
    // The dropped result holds keys recorded earlier, which must not be blamed on this language.
    L10n::Localizer::shared().takeMissingKeys();
}

ScopedLanguage::~ScopedLanguage()
{
    L10n::Localizer::shared().setRecordingMissingKeys(false);
    L10n::setPreferredLanguages({m_previousLanguage});
    L10n::setKeyEchoMode(m_wasEcho);
}

QStringList ScopedLanguage::takeMissingKeys()
{
    return L10n::Localizer::shared().takeMissingKeys();
}

void applyLook(QWidget* view, ColorScheme scheme, ThemePaletteValue palette)
{
    // The Qt palette and the kit's environment get the same scheme and theme, so that both ways of
    // colouring a widget agree.
    view->setPalette(KitPalette::forScheme(scheme, ThemePalette::accentRGB(palette.theme).toColor()));
    view->setAutoFillBackground(true);
    KitEnvironment::set(view, {palette, scheme});
}

Rendering render(const QString& viewName, const QSize& size, const Look& look, const ViewFactory& factory,
                 ThemePaletteValue palette)
{
    // The check avoids setting the style again for each look. It applies to the whole application
    // and stays in place after the rendering, so sizes measured in later calls come from the same
    // style.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStringLiteral("Fusion"));
    Rendering rendering;
    // Must be in place before the factory runs, because widgets usually take their texts while
    // they are built. Being declared before the view, it also outlives it on each early return.
    ScopedLanguage language(look.language);
    std::unique_ptr<QWidget> view(factory(look));
    if (!view) {
        rendering.problems << QStringLiteral("the factory made no view");
        return rendering;
    }
    applyLook(view.get(), look.scheme, palette);
    view->resize(size);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) {
        rendering.problems << QStringLiteral("the view was never shown");
        return rendering;
    }
    // Let posted layout requests and zero-delay timers run.
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    // A wrong size is only noted: the image and the text checks still follow, for the size the
    // view really has.
    if (view->size() != size)
        rendering.problems << QStringLiteral("the view is %1x%2, not %3x%4 (its minimum size is larger?)")
                                  .arg(view->width())
                                  .arg(view->height())
                                  .arg(size.width())
                                  .arg(size.height());
    rendering.image = view->grab().toImage();

    // Images are written only when this variable names a folder. A view called Main in the dark
    // Italian look becomes Main-dark-it.png there.
    const QString folder = qEnvironmentVariable("VELTRANE_GALLERY_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(viewName + QLatin1Char('-') + look.name() + QStringLiteral(".png"));
        if (!rendering.image.save(path))
            rendering.problems << QStringLiteral("could not write %1").arg(path);
    }

    rendering.problems << probeTexts(view.get());
    // The view goes before the keys are collected, so that a text looked up as late as its
    // destruction is still counted.
    view.reset();
    for (const QString& key : language.takeMissingKeys())
        rendering.problems << QStringLiteral("no text for key \"%1\" in language %2").arg(key, look.language);
    return rendering;
}

QStringList renderEveryLook(const QString& viewName, const QSize& size, const ViewFactory& factory,
                            ThemePaletteValue palette)
{
    QStringList problems;
    for (const Look& look : everyLook()) {
        // The loop binds to a member of the returned Rendering, which keeps the whole temporary
        // alive until the loop ends.
        for (const QString& problem : render(viewName, size, look, factory, palette).problems)
            problems << look.name() + QStringLiteral(": ") + problem;
    }
    return problems;
}

namespace {

// Content a view marks as hidden from assistive technology (accessible description
// "hidden": the settings view's page under its loading cover) is not read: the cover lies
// over it.
bool isMarkedHidden(const QWidget* widget, const QWidget* view)
{
    // A mark on any container hides everything below it. The walk stops before the view, so a mark
    // on the view itself has no effect.
    for (const QWidget* w = widget; w && w != view; w = w->parentWidget())
        if (w->accessibleDescription() == QLatin1String("hidden"))
            return true;
    return false;
}

} // namespace

QStringList probeTexts(QWidget* view)
{
    QStringList problems;
    QList<TextItem> items;
    QList<QWidget*> widgets = view->findChildren<QWidget*>();
    // findChildren() leaves out the view itself, which may be a label or a button of its own.
    widgets.prepend(view);
    for (const QWidget* widget : std::as_const(widgets)) {
        // isVisibleTo() asks whether the widget would show if the view did, so the probe does not
        // depend on the view being on screen.
        if ((!widget->isVisibleTo(view) && widget != view) || isMarkedHidden(widget, view))
            continue;
        // Not part of the chain below: a label or button that also draws text of its own goes
        // through both probes.
        if (const auto* reporting = dynamic_cast<const PaintedTextReporting*>(widget))
            probePainted(widget, *reporting, view, problems, items);
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            probeLabel(label, view, problems, items);
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            probeButton(button, view, problems, items);
        else if (const auto* comboBox = qobject_cast<const QComboBox*>(widget))
            probeComboBox(comboBox, view, problems, items);
    }
    // Starting j after i compares each pair once. Texts that are entirely clipped away cannot
    // collide with anything and are left out.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const TextItem& a = items[i];
        if (a.visible.isEmpty())
            continue;
        for (qsizetype j = i + 1; j < items.size(); ++j) {
            const TextItem& b = items[j];
            // The owner test keeps two texts painted by the same widget in the comparison; only
            // different widgets, one inside the other, are skipped.
            if (b.visible.isEmpty() || (a.owner != b.owner && related(a.owner, b.owner)))
                continue;
            // A shared edge is not an overlap.
            const QRect common = a.visible.adjusted(0, 0, -1, -1) & b.visible.adjusted(0, 0, -1, -1);
            // Together with the trimming above, this tolerates an overlap of two pixels. If one
            // text covers columns 0 to 99 and the next starts at 98, the trimmed rectangles share
            // only column 98 and pass; starting at 97 they share 97 and 98 and are reported.
            if (common.width() > 1 && common.height() > 1)
                problems << QStringLiteral("%1 %2 overlaps %3 %4")
                                .arg(describe(a.owner), quoted(a.text), describe(b.owner), quoted(b.text));
        }
    }
    return problems;
}

namespace {

// The stored form a control's shown value should have reached the defaults in.
std::optional<QVariant> expectedStoredValue(QWidget* control)
{
    // The raw value tag has to be asked first: a button that stands for one choice of several
    // stores that choice, not its checked state.
    if (const QVariant raw = control->property(ButtonChoiceBinding::rawValueTag); raw.isValid())
        return raw;
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return QVariant(button->isChecked());
    if (auto* comboBox = qobject_cast<QComboBox*>(control)) {
        // An entry's raw value takes precedence; entries without one are stored by their plain
        // value.
        const QVariant raw = comboBox->currentData(ChoiceBinding::rawValueRole);
        return raw.isValid() ? raw : comboBox->currentData(ChoiceBinding::valueRole);
    }
    if (auto* spinBox = qobject_cast<QSpinBox*>(control))
        return QVariant(qint64(spinBox->value()));
    if (auto* lineEdit = qobject_cast<QLineEdit*>(control))
        return QVariant(lineEdit->text());
    // For an unknown kind of control, checkBoundControls() reports that the shown value is not
    // known.
    return std::nullopt;
}

// Tab stops at the control itself, or, for a button of an exclusive group, at one button
// of the group, from which the arrow keys move to the others.
bool reachableWithTab(const QWidget* control)
{
    if (control->focusPolicy() & Qt::TabFocus)
        return true;
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    const QButtonGroup* group = button ? button->group() : nullptr;
    if (!group || !group->exclusive())
        return false;
    const QList<QAbstractButton*> buttons = group->buttons();
    return std::any_of(buttons.begin(), buttons.end(),
                       [](const QAbstractButton* other) { return other->focusPolicy() & Qt::TabFocus; });
}

// Works the control once from the keyboard; false when the harness knows no key for it.
bool workFromKeyboard(QWidget* control)
{
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        Q_UNUSED(button)
        QTest::keyClick(control, Qt::Key_Space);
        return true;
    }
    if (auto* comboBox = qobject_cast<QComboBox*>(control)) {
        // Moves towards a neighbour that exists, so that the value really changes. With three
        // entries, index 2 is the last, so Up goes to index 1; from index 0 or 1 it is Down.
        QTest::keyClick(control, comboBox->currentIndex() + 1 < comboBox->count() ? Qt::Key_Down : Qt::Key_Up);
        return true;
    }
    if (auto* spinBox = qobject_cast<QSpinBox*>(control)) {
        // At the maximum, Up would change nothing, so the key is Down there.
        QTest::keyClick(control, spinBox->value() < spinBox->maximum() ? Qt::Key_Up : Qt::Key_Down);
        return true;
    }
    if (qobject_cast<QLineEdit*>(control)) {
        // End drops any selection and puts the cursor last, so the letter is added to the text
        // instead of replacing it.
        QTest::keyClick(control, Qt::Key_End);
        QTest::keyClick(control, Qt::Key_X);
        return true;
    }
    return false;
}

bool sameStoredValue(const QVariant& stored, const QVariant& expected, const QString& field)
{
    // RecordingUserDefaults logs values in normalized form, so the expected value takes the same
    // form before the two are compared.
    const QVariant normalized = UserDefaults::normalized(expected).value_or(expected);
    if (field.isEmpty())
        return stored == normalized;
    // With a field, the key holds a JSON object and only that member is compared: for
    // {"a":1,"b":2} and field b, the expected value is 2. Anything stored that is not a JSON
    // object counts as different.
    const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray());
    if (!document.isObject())
        return false;
    return document.object().value(field) == QJsonValue::fromVariant(normalized);
}

} // namespace

QStringList checkBoundControls(QWidget* view, RecordingUserDefaults& defaults)
{
    QStringList problems;
    // Without an active window no control can hold the keyboard focus, and each one would be
    // reported for the wrong reason.
    view->activateWindow();
    if (!QTest::qWaitForWindowActive(view))
        return {QStringLiteral("the view never became the active window")};
    QList<QWidget*> widgets = view->findChildren<QWidget*>();
    widgets.prepend(view);
    for (QWidget* control : std::as_const(widgets)) {
        const QVariant property = control->property(SettingBinding::propertyTag);
        // Visibility and enabled state are asked when the control's turn comes, because working an
        // earlier control may have changed them.
        if (!property.isValid() || !control->isVisibleTo(view) || !control->isEnabled())
            continue;
        const QString key = control->property(SettingBinding::keyTag).toString();
        const QString field = control->property(SettingBinding::fieldTag).toString();
        const QString name = QStringLiteral("%1 bound to %2 (%3)")
                                 .arg(describe(control), property.toString(),
                                      quoted(control->property(SettingBinding::titleTag).toString()));
        // From here on each failed step ends the check of this control, so it adds one problem at
        // most and the others are still tried.
        if (!reachableWithTab(control)) {
            problems << name + QStringLiteral(" cannot be reached with Tab");
            continue;
        }
        control->setFocus(Qt::TabFocusReason);
        if (!control->hasFocus()) {
            problems << name + QStringLiteral(" does not take keyboard focus");
            continue;
        }
        // Cleared after the focus has moved and just before the key, so that writes caused by
        // leaving the previous control are not credited to this one.
        defaults.clearWrites();
        if (!workFromKeyboard(control)) {
            problems << name + QStringLiteral(": the harness knows no key for this control");
            continue;
        }
        // Lets writes that the control queued reach the defaults before the log is read.
        QApplication::processEvents();
        // Read after the key press, since it is the new value that should have been stored.
        const std::optional<QVariant> expected = expectedStoredValue(control);
        const QList<QVariant> written = defaults.writesOf(key);
        if (written.isEmpty()) {
            // Lists the keys that were written instead, which tells a control bound to the wrong
            // key from one that writes nothing.
            QStringList keys;
            for (const RecordingUserDefaults::Write& write : defaults.writes())
                keys << write.first;
            problems << name
                    + QStringLiteral(" wrote nothing under \"%1\" (it wrote: %2)")
                          .arg(key, keys.isEmpty() ? QStringLiteral("nothing") : keys.join(QStringLiteral(", ")));
            continue;
        }
        // Only the last write has to match, as one key press may write more than once on the way
        // to the final value.
        if (!expected || !sameStoredValue(written.last(), *expected, field))
            problems << name
                    + QStringLiteral(" stored %1 under \"%2\"%3, but shows %4")
                          .arg(written.last().toString(), key,
                               field.isEmpty() ? QString() : QStringLiteral(" (member %1)").arg(field),
                               expected ? expected->toString() : QStringLiteral("nothing known"));
    }
    return problems;
}

// Records the order in which real Tab presses visit the widgets, starting from the first one in
// the focus chain that can take Tab. The list is empty when the window does not become active or
// no widget qualifies.
QList<QWidget*> tabChain(QWidget* view)
{
    QList<QWidget*> chain;
    view->activateWindow();
    if (!QTest::qWaitForWindowActive(view))
        return chain;
    QWidget* first = nullptr;
    // The focus chain is a ring that also holds widgets without Tab focus, so coming back to the
    // view means that all were looked at.
    for (QWidget* w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(view) && w->isEnabled()) {
            first = w;
            break;
        }
    }
    if (!first)
        return chain;
    first->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 1000; ++step) {
        QWidget* focused = QApplication::focusWidget();
        // A widget seen before closes the circle: with A, B and C, the third Tab returns to A and
        // the result is A, B, C. The 1000 steps only bound the loop.
        if (!focused || chain.contains(focused))
            break;
        chain.append(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return chain;
}

} // namespace WindowHarness
