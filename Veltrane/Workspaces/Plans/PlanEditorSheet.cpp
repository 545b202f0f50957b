/*
 * Edits a plan through one state object: handlers write the user's input into m_state, and
 * refresh() then reads the state back into the chips, detail texts, preview and Save button. The
 * constructor loads the state, builds the widgets from it, and then calls refresh() and
 * environmentChanged(), which both need those widgets to exist. Colours take a separate path:
 * labels registered in m_toned and the segment style sheets are redone by environmentChanged(),
 * not by refresh(). On saving, a plan is made from the state and handed to the operations before
 * the dialog closes, and done() then runs the dismiss callback.
 */
#include "Workspaces/Plans/PlanEditorSheet.h"

#include "Model/PlanResolution.h"
#include "Shell/Kit/BrowserFilterChip.h"
#include "Shell/Kit/FlowLayout.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/PlanSymbolTile.h"
#include "Workspaces/Plans/PlanOperations.h"
#include "Workspaces/Plans/PlanWidgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace PlanPresentation;

namespace {

// The chips stand in this order, and refresh() pairs the chip at index i with the family at index
// i. buildForm() therefore has to add exactly one chip per entry, in the same sequence: index 2,
// for example, is the mac chip in both places.
constexpr PlanFamily editorFamilies[] = {PlanFamily::iPhone,  PlanFamily::iPad,    PlanFamily::mac,
                                         PlanFamily::appleTV, PlanFamily::homePod, PlanFamily::visionPro,
                                         PlanFamily::iPod};

SymbolName chipSymbol(PlanFamily family)
{
    // There is no default branch, so a compiler that checks enum switches can point out a family
    // added without a symbol.
    switch (family) {
    case PlanFamily::iPhone: return "iphone"_sym;
    case PlanFamily::iPad: return "ipad"_sym;
    case PlanFamily::mac: return "macbook"_sym;
    case PlanFamily::appleTV: return "appletv"_sym;
    case PlanFamily::homePod: return "homepod"_sym;
    case PlanFamily::visionPro: return "visionpro"_sym;
    case PlanFamily::iPod: return "ipodtouch"_sym;
    }
    // Reached only by a value outside the listed families; it gives the function a result on every
    // path.
    return "iphone"_sym;
}

// A section header: the key's text upper-cased, caption, semibold, secondary, tracked.
QLabel* editorSectionHeader(const QString& key, QWidget* parent)
{
    QFont font = KitText::font(KitStyle::captionPointSize, QFont::DemiBold);
    // AbsoluteSpacing adds a fixed 0.6 pixels between letters, whatever the font size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return KitText::label(L10n::tr(key).toUpper(), font, parent);
}

// Builds the style of one half of a two-part control. The first segment rounds its left corners
// and any other its right ones, so a third segment would need a case with square corners.
QString segmentStyle(bool first, const QColor& text, const QColor& border, const QColor& tint)
{
    // The numbers refer to the arguments below, not to their place in the text: %1 is the border,
    // %2 the corner rules, %3 the tint and %4 the text colour. Border and text are written as
    // HexArgb to keep their alpha; the tint's plain name() drops it, so a checked segment is
    // filled opaque.
    return QStringLiteral(
               "QPushButton { color: %4; background: transparent; border: 1px solid %1; padding: 4px 14px; %2 }"
               "QPushButton:checked { background: %3; color: white; border-color: %3; }")
        .arg(border.name(QColor::HexArgb),
             first ? QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px;")
                   : QStringLiteral("border-top-right-radius: 6px; border-bottom-right-radius: 6px;"),
             tint.name(), text.name(QColor::HexArgb));
}

QFrame* editorDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

// The preview row's faint fill of the tint.
class EditorPreviewBox : public QWidget
{
public:
    EditorPreviewBox(const QColor& tint, QWidget* parent) : QWidget(parent), m_tint(tint) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        // At 0.08 opacity the sheet's own background shows through, so the same tint works on
        // light and dark.
        painter.fillPath(path, withOpacity(m_tint, 0.08));
    }

private:
    QColor m_tint;
};

} // namespace

PlanEditorSheet::PlanEditorSheet(PlanEditorDraft draft, IPSWViewModel& model,
                                 std::shared_ptr<PlanOperations> operations, const QColor& tint,
                                 std::function<void()> dismiss, QWidget* parent)
    : QDialog(parent),
      m_state(std::move(draft)),
      m_model(model),
      m_operations(std::move(operations)),
      m_tint(tint),
      m_dismiss(std::move(dismiss))
{
    // Has to come before anything reads the state: the window title, the tile's symbol and the
    // initial value of every form control are taken from it below.
    m_state.load();
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    setWindowTitle(
        L10n::tr(m_state.isNew() ? QStringLiteral("plans.editor.new") : QStringLiteral("plans.editor.edit")));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(22, 22, 22, 22);
    headerRow->setSpacing(12);
    // This plan is temporary and serves only to derive the symbol; refresh() does the same after
    // each edit that can change it.
    m_tile = new PlanSymbolTile(m_state.makePlan(Date::now()).symbolName(), tint, header);
    headerRow->addWidget(m_tile);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    // Reuses the window title set above, so the heading and the title bar can't differ.
    titles->addWidget(KitText::label(windowTitle(), KitText::font(KitStyle::title3PointSize, QFont::DemiBold), header));
    auto* subtitle = KitText::label(L10n::tr(QStringLiteral("plans.editor.subtitle")),
                                    KitText::font(KitStyle::calloutPointSize), header);
    subtitle->setWordWrap(true);
    m_toned.add(subtitle, Tone::secondary);
    titles->addWidget(subtitle);
    headerRow->addLayout(titles, 1);
    column->addWidget(header);
    column->addWidget(editorDivider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // buildForm() returns a widget without a parent; setWidget() takes ownership of it.
    scroll->setWidget(buildForm());
    column->addWidget(scroll, 1);
    column->addWidget(editorDivider(this));

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(18, 18, 18, 18);
    footerRow->addStretch(1);
    m_cancel = new QPushButton(L10n::tr(QStringLiteral("download.action.cancel")), footer);
    // Push buttons in a dialog are auto-default, so a focused Cancel would take over Return.
    // Turning that off leaves Return to Save; the version segments do the same.
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(
        L10n::tr(m_state.isNew() ? QStringLiteral("plans.editor.create") : QStringLiteral("plans.editor.save")),
        footer);
    m_save->setDefault(true);
    PlanWidgets::makeProminent(m_save, tint);
    footerRow->addWidget(m_cancel);
    footerRow->addWidget(m_save);
    column->addWidget(footer);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &PlanEditorSheet::save);
    // Fills the texts that buildForm() left empty, such as the rule detail and the preview lines,
    // and sets whether Save is enabled.
    refresh();
    // Gives the segments their first style sheet and the device list its symbol, neither of which
    // is set while building.
    environmentChanged();
    m_name->setFocus();
}

PlanEditorSheet::~PlanEditorSheet() = default;

// Builds the scrolling part of the sheet. Controls get their initial values from m_state before
// their signals are connected, so setting them up doesn't run the handlers.
QWidget* PlanEditorSheet::buildForm()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(22);

    // Adds a titled block to the form and returns its inner layout for the caller to fill. The
    // captures are by reference, which holds because the lambda is used only inside this function.
    const auto section = [&](const QString& key) {
        auto* box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(m_toned.add(editorSectionHeader(key, form), Tone::secondary));
        column->addLayout(box);
        return box;
    };

    // Name.
    QVBoxLayout* nameBox = section(QStringLiteral("plans.editor.name"));
    m_name = new QLineEdit(form);
    m_name->setText(m_state.name);
    m_name->setAccessibleName(L10n::tr(QStringLiteral("plans.editor.name")));
    nameBox->addWidget(m_name);
    // textEdited fires for typing but not for setText(), so only the user's changes reach the
    // state.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.name = text;
        refresh();
    });

    // Scope.
    QVBoxLayout* scopeBox = section(QStringLiteral("plans.editor.devices"));
    // Two pages share this place: index 0 holds the family chips, index 1 the device count with
    // its link. refresh() picks between them, so the order of the addWidget() calls below matters.
    m_scope = new QStackedWidget(form);
    auto* chips = new QWidget(m_scope);
    auto* flow = new FlowLayout(KitStyle::chipSpacing, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const PlanFamily family : editorFamilies) {
        auto* chip = new BrowserFilterChip(PlanFamilies::title(family), chipSymbol(family), std::nullopt,
                                           m_state.families.contains(family), m_tint, chips);
        chip->setFocusPolicy(Qt::StrongFocus);
        flow->addWidget(chip);
        m_chips << chip;
        // The family is captured by value, as the loop variable is gone by the time the chip is
        // clicked. The handler changes only the state; the chip's selected look follows from
        // refresh().
        connect(chip, &BrowserFilterChip::clicked, this, [this, family] {
            m_state.toggleFamily(family);
            refresh();
        });
    }
    m_scope->addWidget(chips);
    auto* list = new QWidget(m_scope);
    auto* listRow = new QHBoxLayout(list);
    listRow->setContentsMargins(0, 0, 0, 0);
    listRow->setSpacing(10);
    m_listSymbol = new QLabel(list);
    m_listSymbol->setAccessibleName(QString());
    listRow->addWidget(m_listSymbol);
    m_deviceCount = KitText::label(QString(), KitText::font(KitStyle::calloutPointSize), list);
    listRow->addWidget(m_deviceCount);
    listRow->addStretch(1);
    m_useFamilies = new ThemedLinkButton(L10n::tr(QStringLiteral("plans.editor.use_families")), list);
    listRow->addWidget(m_useFamilies);
    connect(m_useFamilies, &ThemedLinkButton::clicked, this, [this] {
        m_state.useFamilies();
        refresh();
    });
    m_scope->addWidget(list);
    scopeBox->addWidget(m_scope);

    // Versions: two segments.
    QVBoxLayout* versionsBox = section(QStringLiteral("plans.editor.versions"));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_rules = new QButtonGroup(this);
    m_rules->setExclusive(true);
    for (const PlanRule rule : {PlanRule::currentRelease, PlanRule::newestSigned}) {
        auto* segment = new QPushButton(PlanRules::title(rule), form);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        // The enum value serves as the button's id, so the state's rule finds its button below and
        // a clicked id converts straight back to a rule.
        m_rules->addButton(segment, int(rule));
        segments->addWidget(segment);
    }
    segments->addStretch(1);
    m_rules->button(int(m_state.rule))->setChecked(true);
    connect(m_rules, &QButtonGroup::idClicked, this, [this](int id) {
        m_state.rule = PlanRule(id);
        refresh();
    });
    versionsBox->addLayout(segments);
    m_ruleDetail = KitText::label(QString(), KitText::font(KitStyle::captionPointSize), form);
    m_ruleDetail->setWordWrap(true);
    m_toned.add(m_ruleDetail, Tone::secondary);
    versionsBox->addWidget(m_ruleDetail);

    // Cleanup.
    QVBoxLayout* cleanupBox = section(QStringLiteral("plans.editor.cleanup"));
    m_cleanup = new QComboBox(form);
    m_cleanup->setAccessibleName(L10n::tr(QStringLiteral("plans.editor.cleanup")));
    // Each item carries its enum value as data. The order shown is thus independent of the enum's
    // numbering, and both lookups below go through the data rather than the row.
    for (const PlanCleanup cleanup : {PlanCleanup::deletePermanently, PlanCleanup::moveToTrash, PlanCleanup::keep})
        m_cleanup->addItem(PlanCleanups::title(cleanup), int(cleanup));
    m_cleanup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_cleanup->setCurrentIndex(m_cleanup->findData(int(m_state.cleanup)));
    // activated is emitted for a choice by the user, not for setCurrentIndex() in code.
    connect(m_cleanup, &QComboBox::activated, this, [this](int index) {
        m_state.cleanup = PlanCleanup(m_cleanup->itemData(index).toInt());
        refresh();
    });
    cleanupBox->addWidget(m_cleanup, 0, Qt::AlignLeft);
    auto* cleanupDetail = KitText::label(L10n::tr(QStringLiteral("plans.editor.cleanup.detail")),
                                         KitText::font(KitStyle::captionPointSize), form);
    cleanupDetail->setWordWrap(true);
    m_toned.add(cleanupDetail, Tone::secondary);
    cleanupBox->addWidget(cleanupDetail);

    // Automatic.
    auto* automaticRow = new QHBoxLayout;
    automaticRow->setSpacing(12);
    auto* automaticTexts = new QVBoxLayout;
    automaticTexts->setSpacing(2);
    auto* automaticTitle = KitText::label(L10n::tr(QStringLiteral("plans.card.automatic")),
                                          KitText::font(KitStyle::calloutPointSize, QFont::Medium), form);
    auto* automaticDetail = KitText::label(L10n::tr(QStringLiteral("plans.editor.automatic.detail")),
                                           KitText::font(KitStyle::captionPointSize), form);
    automaticDetail->setWordWrap(true);
    m_toned.add(automaticDetail, Tone::secondary);
    automaticTexts->addWidget(automaticTitle);
    automaticTexts->addWidget(automaticDetail);
    automaticRow->addLayout(automaticTexts, 1);
    m_automatic = new ToggleSwitch(form);
    m_automatic->setAccessibleTexts(automaticTitle->text(), automaticDetail->text());
    m_automatic->setChecked(m_state.keepsUpToDate);
    automaticRow->addWidget(m_automatic, 0, Qt::AlignVCenter);
    // Stores the value without a refresh(), unlike the other handlers; it enters the plan when
    // save() makes one.
    connect(m_automatic, &ToggleSwitch::toggled, this, [this](bool on) { m_state.keepsUpToDate = on; });
    column->addLayout(automaticRow);

    // Preview.
    auto* preview = new EditorPreviewBox(m_tint, form);
    auto* previewRow = new QHBoxLayout(preview);
    previewRow->setContentsMargins(14, 14, 14, 14);
    previewRow->setSpacing(12);
    auto* previewSymbol = new QLabel(preview);
    // Drawn in the sheet's tint, which stays fixed, and so made once here, while the checklist
    // symbol uses an environment colour and is redrawn in environmentChanged().
    previewSymbol->setPixmap(SymbolCatalog::pixmap("sparkle.magnifyingglass"_sym, m_tint, 18, devicePixelRatioF()));
    previewSymbol->setAccessibleName(QString());
    previewRow->addWidget(previewSymbol);
    auto* previewTexts = new QVBoxLayout;
    previewTexts->setSpacing(2);
    m_previewRelease = KitText::label(QString(), KitText::font(KitStyle::calloutPointSize, QFont::DemiBold), preview);
    m_previewRelease->setWordWrap(true);
    m_previewSummary = KitText::label(QString(), KitText::font(KitStyle::captionPointSize), preview);
    m_previewSummary->setWordWrap(true);
    m_toned.add(m_previewSummary, Tone::secondary);
    previewTexts->addWidget(m_previewRelease);
    previewTexts->addWidget(m_previewSummary);
    previewRow->addLayout(previewTexts, 1);
    column->addWidget(preview);
    column->addStretch(1);

    // Relies on at least one chip having been made, since first() must not be called on an empty
    // list.
    setTabOrder(m_name, m_chips.first());
    return form;
}

// Redoes what depends on the light or dark appearance. It reads m_listSymbol and m_rules, so it
// can run only once buildForm() has.
void PlanEditorSheet::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    m_toned.apply(environment.isDark());
    m_listSymbol->setPixmap(SymbolCatalog::pixmap("checklist"_sym, environment.primary(), 14, devicePixelRatioF()));
    const QColor border = withOpacity(environment.primary(), 0.2);
    // Colours are baked into the style sheet text, so both segments need a new one. The group
    // lists its buttons in the order they were added, which makes its first button the left
    // segment.
    for (QAbstractButton* segment : m_rules->buttons())
        segment->setStyleSheet(
            segmentStyle(segment == m_rules->buttons().first(), environment.primary(), border, m_tint));
}

// Brings the widgets in line with m_state after an edit. It works from the whole state rather than
// from what changed, so calling it again without an edit gives the same display apart from the
// date passed to makePlan().
void PlanEditorSheet::refresh()
{
    const DownloadPlan plan = m_state.makePlan(Date::now());
    m_tile->setSymbol(plan.symbolName());
    // Visible only while the field is empty, so the user sees the name the state resolves to
    // without it being typed in.
    m_name->setPlaceholderText(m_state.resolvedName());
    // An explicit device list shows page 1; without one the chips are shown. The test is whether a
    // list is set, so a list that is set but empty still shows page 1, with a count of 0.
    m_scope->setCurrentIndex(m_state.devices ? 1 : 0);
    if (m_state.devices)
        m_deviceCount->setText(
            L10n::countText(QStringLiteral("plans.card.scope.devices %lld"), qint64(m_state.devices->size())));
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        const PlanFamily family = editorFamilies[i];
        m_chips.at(i)->setState(PlanFamilies::title(family), chipSymbol(family), std::nullopt,
                                m_state.families.contains(family), m_tint);
    }
    m_ruleDetail->setText(PlanRules::detail(m_state.rule));

    // With no devices loaded there is nothing to match the plan against, so the preview is built
    // from the empty resolution instead of calling resolve().
    const PlanResolution resolution = m_model.devices().isEmpty()
        ? PlanResolution::empty()
        : PlanResolution::resolve(plan, m_model.devices(), m_model.firmwareCatalog());
    const PlanPreviewLines lines = planPreviewLines(plan, resolution, PlanFile::plannedFiles(resolution.targets));
    m_previewRelease->setText(lines.releaseLine);
    m_previewSummary->setText(lines.summary);
    m_save->setEnabled(m_state.canSave());
}

void PlanEditorSheet::save()
{
    // save() is public and can be called without the button, so the button's disabled state alone
    // would not stop an incomplete plan.
    if (!m_state.canSave())
        return;
    // Made afresh, so the date passed is the moment of saving and not that of the last refresh.
    const DownloadPlan plan = m_state.makePlan(Date::now());
    if (m_state.isNew())
        m_operations->addPlan(plan);
    else
        m_operations->updatePlan(plan);
    // Comes last because accept() leads to done(): the operations have received the plan before
    // the dismiss callback runs.
    accept();
}

// Accepting, rejecting, Escape and closing the window all end here, which makes it the one place
// to run the callback. The base call comes first, so the dialog is already hidden by then.
void PlanEditorSheet::done(int result)
{
    QDialog::done(result);
    // The exchange empties m_dismiss before the callback is called. If done() runs again, even
    // from within the callback, it finds an empty function and skips the call; a sheet given no
    // callback takes the same path.
    if (std::function<void()> dismiss = std::exchange(m_dismiss, {}))
        dismiss();
}
