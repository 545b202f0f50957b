/*
 * Builds one gallery card's widgets once in the constructor and afterwards changes just their
 * text, colour, visibility and enabled state. New data arrives through setState, which has
 * PlanPresentation turn it into a form, and a new accent arrives through setTint; both end in
 * apply, which copies the stored form and tint onto the widgets. Clicks on the two buttons leave
 * as signals carrying the card's template, so acting on them is up to the owner.
 */
#include "Workspaces/Plans/PlanTemplateCard.h"

#include "Shell/Kit/BusySpinner.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/PlanSymbolTile.h"
#include "Workspaces/Plans/PlanWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PlanTemplateCard::PlanTemplateCard(PlanTemplate planTemplate, const QColor& tint, QWidget* parent)
    : PremiumSurface(14, parent), m_template(planTemplate), m_tint(tint)
{
    setMinimumHeight(minimumCardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_tile = new PlanSymbolTile(PlanTemplates::symbolName(planTemplate), tint, this);
    header->addWidget(m_tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = PlanWidgets::label(PlanTemplates::title(planTemplate),
                                     KitText::font(PlanWidgets::headlinePointSize, QFont::DemiBold), this);
    title->setWordWrap(true);
    texts->addWidget(title);
    m_detail = PlanWidgets::label(PlanTemplates::detail(planTemplate), KitText::font(KitStyle::calloutPointSize), this);
    m_detail->setWordWrap(true);
    texts->addWidget(m_detail);
    // The stretch factor gives the texts all the width the tile leaves, which is the width the two
    // wrapped labels break their lines at.
    header->addLayout(texts, 1);
    column->addLayout(header);

    // The loading row and the preview column both sit in the card's column for good; apply shows
    // one and hides the other, so nothing is built or deleted when loading starts or ends.
    m_loadingRow = new QWidget(this);
    auto* loading = new QHBoxLayout(m_loadingRow);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(6);
    m_spinner = new BusySpinner(12, m_loadingRow);
    loading->addWidget(m_spinner);
    m_loadingText = PlanWidgets::label(L10n::tr(QStringLiteral("plans.template.loading")),
                                       KitText::font(KitStyle::captionPointSize), m_loadingRow);
    loading->addWidget(m_loadingText);
    loading->addStretch(1);
    column->addWidget(m_loadingRow);

    m_previewColumn = new QWidget(this);
    auto* preview = new QVBoxLayout(m_previewColumn);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->setSpacing(4);
    m_release = PlanWidgets::label(QString(), KitText::font(15, QFont::DemiBold), m_previewColumn);
    m_release->setWordWrap(true);
    m_summary = PlanWidgets::label(QString(), KitText::font(KitStyle::captionPointSize), m_previewColumn);
    m_summary->setWordWrap(true);
    m_present = PlanWidgets::label(QString(), KitText::font(KitStyle::captionPointSize), m_previewColumn);
    m_present->setWordWrap(true);
    preview->addWidget(m_release);
    preview->addWidget(m_summary);
    preview->addWidget(m_present);
    column->addWidget(m_previewColumn);

    // The grid makes a card as tall as the tallest one in its row. This stretch takes up the extra
    // height, so the buttons stay at the bottom edge.
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_create = new QPushButton(SymbolCatalog::icon("plus"_sym, Qt::white),
                               L10n::tr(QStringLiteral("plans.template.create")), this);
    // Shares the button row with m_create. Its content is fixed here, and apply shows one of the
    // two according to showsCreate, never both.
    m_active = new PlanWidgets::SymbolLabel(KitText::font(KitStyle::calloutPointSize, QFont::Medium), false, this);
    m_active->setContent(L10n::tr(QStringLiteral("plans.template.active")), "checkmark.circle.fill"_sym,
                         KitStyle::green());
    m_select = new QPushButton(L10n::tr(QStringLiteral("plans.template.select")), this);
    m_select->setToolTip(L10n::tr(QStringLiteral("plans.template.select.help")));
    buttons->addWidget(m_create);
    buttons->addWidget(m_active);
    buttons->addWidget(m_select);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(m_create, &QPushButton::clicked, this, [this] { Q_EMIT createRequested(m_template); });
    connect(m_select, &QPushButton::clicked, this, [this] { Q_EMIT selectRequested(m_template); });
    PlanWidgets::makeProminent(m_create, m_tint);
    // Runs with the default-built form, so texts, colours and visibility agree with each other
    // before the first setState.
    apply();
}

void PlanTemplateCard::setState(const std::optional<PlanPreview>& preview, bool hasExistingPlan, bool isLoading)
{
    // The form is kept, so a later change of tint or scheme can run apply again without asking for
    // the preview anew.
    m_form = PlanPresentation::templateCardForm(m_template, preview, hasExistingPlan, isLoading);
    apply();
}

void PlanTemplateCard::setTint(const QColor& tint)
{
    // Leaves early because makeProminent would otherwise write and set the button's whole style
    // sheet again for the same colour.
    if (tint == m_tint)
        return;
    m_tint = tint;
    m_tile->setTint(tint);
    PlanWidgets::makeProminent(m_create, m_tint);
    apply();
}

void PlanTemplateCard::apply()
{
    // Read afresh on each run and not stored, which is why environmentChanged has nothing to do
    // but call apply.
    const KitEnvironment environment = KitEnvironment::of(this);
    PlanWidgets::setShown(m_loadingRow, m_form.loading);
    PlanWidgets::setShown(m_previewColumn, !m_form.loading);
    m_release->setText(m_form.releaseLine);
    m_summary->setText(m_form.summary);
    // Without a present line the label is emptied as well as hidden, so no text of an earlier
    // preview stays behind in it.
    m_present->setText(m_form.presentLine.value_or(QString()));
    PlanWidgets::setShown(m_present, m_form.presentLine.has_value());
    KitText::setColor(m_release, m_tint);
    KitText::setColor(m_summary, environment.secondary());
    KitText::setColor(m_present, environment.secondary());
    KitText::setColor(m_detail, environment.secondary());
    KitText::setColor(m_loadingText, environment.secondary());
    PlanWidgets::setShown(m_create, m_form.showsCreate);
    m_create->setEnabled(m_form.createEnabled);
    PlanWidgets::setShown(m_active, !m_form.showsCreate);
    m_select->setEnabled(m_form.selectEnabled);
}

void PlanTemplateCard::environmentChanged()
{
    apply();
}
