/*
 * Runs the form that creates or edits one concept and opens it in a bottom sheet. A new concept
 * starts with an assistant whose suggestions fill the whole classification, or the user picks
 * chips and types. Changes reach the member state first; refresh() then rebuilds the fields whose
 * key changed, copies the texts into them, recomputes the options and shows or hides blocks.
 * Listening flags and signal blockers keep those writes from being taken for typing. Saving builds
 * its input from this state, or mostly from the stored concept when editing, and closes the sheet
 * with true.
 */
#include "features/modules/economicos/ui/economico_sheet.h"

#include "core/async/async.h"
#include "core/formatting/decimal.h"
#include "core/ui/mireth_feedback.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/economicos/catalogo/economico_logic.h"
#include "features/modules/economicos/catalogo/ui/overlay_autocomplete_fields.h"
#include "features/modules/economicos/catalogo/ui/smart_suggestion_card.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/economicos/ui/economico_clasificacion.h"
#include "core/async/alive_guard.h"
#include "widgets/sheet_flow.h"
#include "features/general/text_normalizers.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_master_choice_chip.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using korvan_color::cssColor;

// The plain edit fields stop typing at this length; checkBeforeSave() tests it again for both
// modes.
constexpr int kMaxClasificacionLength = 80;
const QString kMaintenanceWarning = QStringLiteral(
    "¿Seguro? Los mantenimientos suelen ser Eventuales. Verifica si es un gasto fijo de cada viaje.");

// Missing text becomes empty. This only trims and lower-cases, so comparisons that need folding go
// through foldKey() instead.
QString lowerTrimmed(const std::optional<QString> &t)
{
    return t.value_or(QString()).trimmed().toLower();
}

// Of the concepts, those of a context: frequency blank or matching, area
// operational or administrative as asked, and the same transaction.
bool inContext(const Economico &e, bool eventual, bool operativo, bool esGasto)
{
    // A concept without a frequency belongs to both the recurrent and the eventual context.
    const QString frecuencia = lowerTrimmed(e.frecuencia);
    if (!frecuencia.isEmpty() && frecuencia.contains(QLatin1String("eventual")) != eventual)
        return false;
    // Only the exact word "administrativo" is administrative here; a blank or different area
    // counts as operational.
    if ((lowerTrimmed(e.ambito) != QLatin1String("administrativo")) != operativo)
        return false;
    // Income and expense exclude each other, so "differs" means a match: with esGasto true, an
    // income concept gives true != true and is left out.
    return EconomicoClasificacion::esIngreso(e) != esGasto;
}

// The member pointer picks the column, so one loop serves group, generic and specific.
QStringList nonEmptyTexts(const QList<Economico> &items, std::optional<QString> Economico::*field)
{
    QStringList out;
    for (const Economico &e : items) {
        const QString t = (e.*field).value_or(QString()).trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return TextNormalizers::uniqueSortedDisplay(out);
}

QSet<QString> folded(const QStringList &texts)
{
    QSet<QString> out;
    for (const QString &t : texts)
        out.insert(TextNormalizers::foldKey(t));
    return out;
}

// Marks where each value comes from. The comparison is on folded keys, so a saved spelling still
// matches the catalogue's, and a value may carry both marks.
QList<EcoAutocompleteOption> optionsOf(const QStringList &values, const QStringList &catalogue, const QStringList &pool)
{
    const QSet<QString> inCatalogue = folded(catalogue);
    const QSet<QString> saved = folded(pool);
    QList<EcoAutocompleteOption> out;
    for (const QString &v : values) {
        const QString key = TextNormalizers::foldKey(v);
        out.append({v, inCatalogue.contains(key), saved.contains(key)});
    }
    return out;
}

// The fixed group of eventual concepts. writeRecord() spells out the same two texts for an edited
// concept, so a change here needs the same change there.
QString eventualGroup(bool esGasto)
{
    return esGasto ? QStringLiteral("Gastos Eventual") : QStringLiteral("Ingresos Eventual");
}

// Does not trim; callers pass trimmed text, so that blanks are sent as no value.
std::optional<QString> nonEmpty(const QString &t)
{
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Shows or hides a block by growing or shrinking its height (ease-out cubic,
// from the top); before the sheet is on screen it just shows or hides.
void animateShown(QWidget *block, bool shown, int durationMs)
{
    QWidget *parent = block->parentWidget();
    const bool onScreen = parent && parent->isVisible();
    // The animation is found by its name among the block's direct children, so the block itself
    // carries the state and no member is needed for it.
    auto *running = block->findChild<QPropertyAnimation *>(QStringLiteral("sizeAnimation"), Qt::FindDirectChildrenOnly);
    if (!onScreen) {
        delete running;
        // Lifts the cap that an interrupted animation may have left.
        block->setMaximumHeight(QWIDGETSIZE_MAX);
        block->setVisible(shown);
        return;
    }
    // Compares with the state the block is heading for, not with what is visible now. refresh()
    // calls this often, and a second request for the same state must not restart the movement.
    const bool target = running ? running->property("showing").toBool() : block->isVisibleTo(parent);
    if (target == shown)
        return;
    // Starts from the current height, so a change of mind midway continues smoothly: a block
    // caught at 80 px while opening closes from 80 to 0. Deleting the old animation does not emit
    // `finished`, so its end handler cannot undo the new request.
    const int from = block->isVisibleTo(parent) ? block->height() : 0;
    delete running;
    const int full = block->hasHeightForWidth() ? block->heightForWidth(std::max(1, parent->width()))
                                                : block->sizeHint().height();
    auto *animation = new QPropertyAnimation(block, "maximumHeight", block);
    animation->setObjectName(QStringLiteral("sizeAnimation"));
    animation->setProperty("showing", shown);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(from);
    animation->setEndValue(shown ? std::max(1, full) : 0);
    // At the end the cap is lifted in both directions: a shown block can grow with its content
    // later, and a hidden one is ready for the next showing.
    QObject::connect(animation, &QPropertyAnimation::finished, block, [block, shown] {
        block->setMaximumHeight(QWIDGETSIZE_MAX);
        block->setVisible(shown);
    });
    // The cap goes on before show(), or the block would appear at its full height for a moment.
    block->setMaximumHeight(from);
    block->show();
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The label has no parent yet; the layout it is added to gives it one.
QLabel *smallLabel(const QString &text, const QString &objectName)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Sets the state first, then builds the blocks in their order on screen. refresh() has to come
// last, since it uses the chips, the sections and the banner created above it.
EconomicoSheetForm::EconomicoSheetForm(EconomicosController &controller, std::optional<Economico> economico,
                                       ModuleSheet<bool> &sheet, QWidget *parent)
    : RegisterSheetForm(economico ? QStringLiteral("Editar económico") : QStringLiteral("Nuevo económico"), sheet, parent)
    , m_controller(controller)
    , m_economico(std::move(economico))
    , m_sheet(sheet)
{
    setObjectName(QStringLiteral("economicoSheetForm"));
    KorvanExpertContext::instance().updateSubpantalla(QStringLiteral("formulario"));

    // The state from the concept (a new one sees no texts).
    const Economico e = m_economico.value_or(Economico{});
    // With no stored text the form starts as a recurrent expense: both tests look for the other
    // word and do not find it.
    m_transaccion = EconomicoClasificacion::esIngreso(e) ? Transaccion::ingreso : Transaccion::gasto;
    m_frecuencia = lowerTrimmed(e.frecuencia).contains(QLatin1String("eventual")) ? Frecuencia::eventual
                                                                                   : Frecuencia::recurrente;
    // A new concept gets no area here, which keeps sections 2 to 4 and the footer hidden until one
    // is chosen.
    if (isEditing())
        m_ambito = lowerTrimmed(e.ambito) == QLatin1String("administrativo") ? Ambito::administrativo : Ambito::operativo;
    m_grupoText = e.grupo.value_or(QString());
    if (m_frecuencia == Frecuencia::eventual && m_grupoText.trimmed().isEmpty())
        m_grupoText = eventualGroup(m_transaccion == Transaccion::gasto);
    // Starts equal to the current group, so the first edit that folds to the same key causes no
    // refresh.
    m_grupoKeyPrevio = TextNormalizers::foldKey(m_grupoText.trimmed());
    m_genericaText = isEditing() ? e.generica.value_or(QString()) : QString();
    m_especificaText = isEditing() ? e.especifica.value_or(QString()) : QString();
    m_genericaPrevia = m_genericaText;
    m_smartMode = !isEditing();

    if (!isEditing()) {
        // The press is ignored while saving, because changing the mode would alter the form under
        // the running write.
        m_manual = new ManualModeSquareButton([this] {
            if (saving())
                return;
            unfocusThenChange([this] { leaveSmartMode(); });
        });
        m_manual->setObjectName(QStringLiteral("economicoManualMode"));
        setTitleTrailing(m_manual);
        m_assistant = buildAssistant();
        addBlock(m_assistant, 16);
    } else {
        m_note = new QPlainTextEdit;
        m_note->setObjectName(QStringLiteral("economicoNote"));
        m_note->setPlaceholderText(QStringLiteral("Opcional"));
        m_note->setPlainText(e.detalleAuxiliar.value_or(QString()));
        m_note->setTabChangesFocus(true);
        // The note grows from one to three lines, with 20 px for the frame: a line of 16 px gives
        // 36 to 68.
        const int line = m_note->fontMetrics().lineSpacing();
        m_note->setMinimumHeight(line + 20);
        m_note->setMaximumHeight(3 * line + 20);
        auto *noteBox = new KorvanLabeledField(m_note);
        noteBox->setLabelText(QStringLiteral("Detalle auxiliar"));
        addBlock(noteBox, 16);
    }

    m_bannerBox = new QFrame;
    m_bannerBox->setObjectName(QStringLiteral("economicoErrorBannerBox"));
    auto *bannerRow = new QHBoxLayout(m_bannerBox);
    bannerRow->setContentsMargins(12, 10, 12, 10);
    bannerRow->setSpacing(10);
    auto *bannerIcon = new QLabel;
    bannerRow->addWidget(bannerIcon, 0, Qt::AlignTop);
    m_banner = smallLabel(QString(), QStringLiteral("economicoErrorBanner"));
    bannerRow->addWidget(m_banner, 1);
    followKorvanTheme(m_bannerBox, [this, bannerIcon] {
        const KorvanThemeData t = KorvanTheme::of(m_bannerBox);
        // The selector names the box, so the background and rounded corners apply to it alone and
        // not to the label inside, which is a QFrame as well.
        m_bannerBox->setStyleSheet(QStringLiteral("QFrame#economicoErrorBannerBox { background: %1; border-radius: 12px; }"
                                                  "QLabel { color: %2; background: transparent; }")
                                       .arg(cssColor(t.scheme.errorContainer), cssColor(t.scheme.onErrorContainer)));
        bannerIcon->setPixmap(MaterialIcons::icon(QStringLiteral("error_outline"), t.scheme.onErrorContainer).pixmap(20, 20));
    });
    m_bannerBox->hide();
    addBlock(m_bannerBox, 12);

    // 1. Area.
    auto *opChip = new ModuleMasterChoiceChip({QStringLiteral("Operación"), QStringLiteral("local_shipping_outlined")});
    auto *adChip = new ModuleMasterChoiceChip({QStringLiteral("Administración"), QStringLiteral("business_center_outlined")});
    connect(opChip, &QAbstractButton::clicked, this, [this] { unfocusThenChange([this] { chooseAmbito(Ambito::operativo); }); });
    connect(adChip, &QAbstractButton::clicked, this,
            [this] { unfocusThenChange([this] { chooseAmbito(Ambito::administrativo); }); });
    m_areaSection = addSection(QStringLiteral("hub_outlined"), QStringLiteral("1. Área del concepto"), chipsRow({opChip, adChip}));

    // 2 to 4 and the footer, shown once an area is chosen.
    auto *gChip = new ModuleMasterChoiceChip({QStringLiteral("Gasto"), QStringLiteral("money_off")});
    auto *iChip = new ModuleMasterChoiceChip({QStringLiteral("Ingreso"), QStringLiteral("trending_up")});
    connect(gChip, &QAbstractButton::clicked, this, [this] { unfocusThenChange([this] { chooseTransaccion(Transaccion::gasto); }); });
    connect(iChip, &QAbstractButton::clicked, this, [this] { unfocusThenChange([this] { chooseTransaccion(Transaccion::ingreso); }); });
    auto *rChip = new ModuleMasterChoiceChip({QStringLiteral("Recurrente"), QStringLiteral("repeat")});
    auto *eChip = new ModuleMasterChoiceChip({QStringLiteral("Eventual"), QStringLiteral("payments_outlined")});
    connect(rChip, &QAbstractButton::clicked, this, [this] { unfocusThenChange([this] { chooseFrecuencia(Frecuencia::recurrente); }); });
    connect(eChip, &QAbstractButton::clicked, this, [this] { unfocusThenChange([this] { chooseFrecuencia(Frecuencia::eventual); }); });
    m_chips = {opChip, adChip, gChip, iChip, rChip, eChip};

    QWidget *s2 = addSection(QStringLiteral("payments_outlined"), QStringLiteral("2. Transacción (Gasto / Ingreso)"),
                             chipsRow({gChip, iChip}));
    QWidget *s3 = addSection(QStringLiteral("schedule"), QStringLiteral("3. Frecuencia (Recurrente / Eventual)"),
                             chipsRow({rChip, eChip}));
    auto *clasi = new QWidget;
    m_clasiLayout = new QVBoxLayout(clasi);
    m_clasiLayout->setContentsMargins(0, 0, 0, 0);
    m_clasiLayout->setSpacing(12);
    QWidget *s4 = addSection(QStringLiteral("account_tree_outlined"), QStringLiteral("4. Clasificación"), clasi);
    QWidget *footer = addStandardFooter();
    m_block = s2;
    // These parts appear and disappear together in refresh(). The trash button joins them only for
    // an existing concept.
    m_blockParts = {s2, s3, s4, footer};
    if (isEditing()) {
        addStandardTrashButton();
        m_blockParts << trashButton();
    }

    rebuildFields();
    refresh();
}

EconomicoSheetForm::~EconomicoSheetForm() = default;

QWidget *EconomicoSheetForm::chipsRow(const QList<ModuleMasterChoiceChip *> &chips)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (ModuleMasterChoiceChip *chip : chips) {
        // Ignoring the size hint and giving each chip the same stretch makes them equally wide,
        // whatever the length of their labels.
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        layout->addWidget(chip, 1);
    }
    return row;
}

QWidget *EconomicoSheetForm::buildAssistant()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_assistField = new QLineEdit;
    m_assistField->setObjectName(QStringLiteral("economicoAssistantField"));
    m_assistField->setPlaceholderText(QStringLiteral("Busca por nombre o concepto…"));
    m_assistField->addAction(QIcon(MagicGradientIcon::pixmap(18, devicePixelRatioF())), QLineEdit::LeadingPosition);
    followKorvanTheme(m_assistField, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_assistField);
        const bool dark = KorvanTheme::isDark(m_assistField);
        const QColor accent(0x7C, 0x4D, 0xFF);
        // Mixes the translucent colour with the one below it into a solid colour. A channel of 124
        // at 0.10 over 255 gives about 12.4 + 229.5, so 242.
        const auto over = [](QColor top, double alpha, const QColor &under) {
            top.setAlphaF(alpha);
            const double a = top.alphaF();
            return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                                    top.blueF() * a + under.blueF() * (1 - a));
        };
        QColor hint = t.scheme.onSurfaceVariant;
        hint.setAlphaF(0.72);
        QPalette p = m_assistField->palette();
        p.setColor(QPalette::PlaceholderText, hint);
        m_assistField->setPalette(p);
        m_assistField->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; border: 1.75px solid %2; border-radius: 12px; padding: 8px 10px; }"
                           "QLineEdit:focus { border: 2.25px solid #42A5F5; }")
                .arg(cssColor(over(accent, dark ? 0.10 : 0.06, t.scheme.surface)),
                     cssColor(over(accent, dark ? 0.48 : 0.38, t.scheme.outline))));
    });
    // Applying a suggestion hides the results; typing again, or pressing Enter on the same text,
    // brings them back.
    const auto show = [this] {
        m_smartResultsVisible = true;
        refreshAssistant();
    };
    connect(m_assistField, &QLineEdit::textChanged, this, show);
    connect(m_assistField, &QLineEdit::returnPressed, this, show);
    column->addWidget(m_assistField);

    m_results = new QWidget;
    m_results->setObjectName(QStringLiteral("economicoAssistantResults"));
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(10);
    m_resultsHint = smallLabel(QStringLiteral("Cada tarjeta indica el área; al aplicarla se elige Operación o Administración."),
                               QStringLiteral("economicoAssistantHint"));
    followKorvanTheme(m_resultsHint, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_resultsHint);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_resultsHint);
    });
    m_resultsLayout->addWidget(m_resultsHint);
    m_noMatch = smallLabel(QStringLiteral("Sin coincidencias. Prueba otras palabras o completa genérica y específica abajo."),
                           QStringLiteral("economicoNoMatch"));
    followKorvanTheme(m_noMatch, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_noMatch);
        QColor tint = t.scheme.primary;
        tint.setAlphaF(0.08);
        m_noMatch->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; padding: 12px; color: %2; }")
                                     .arg(cssColor(tint), cssColor(t.scheme.onSurfaceVariant)));
    });
    m_resultsLayout->addWidget(m_noMatch);
    column->addWidget(m_results);
    m_results->hide();
    // Watches for resizes, as the cards need new heights whenever this width changes.
    m_results->installEventFilter(this);
    return box;
}

// Chips are found by their visible label. refresh() asks with the same literal texts, so renaming
// a chip in the constructor needs the same change there; an unknown label gives null and is
// skipped.
ModuleMasterChoiceChip *EconomicoSheetForm::chip(const QString &label) const
{
    for (ModuleMasterChoiceChip *c : m_chips)
        if (c->fields().label == label)
            return c;
    return nullptr;
}

QLineEdit *EconomicoSheetForm::grupoField() const
{
    return m_grupo ? m_grupo->lineEdit() : nullptr;
}

// A new concept has the overlay field and an existing one the plain field. The result is null
// until rebuildFields() has run, so callers check it.
QLineEdit *EconomicoSheetForm::genericaField() const
{
    return m_genericaOverlay ? m_genericaOverlay->lineEdit() : m_genericaPlain;
}

QLineEdit *EconomicoSheetForm::especificaField() const
{
    return m_especificaOverlay ? m_especificaOverlay->lineEdit() : m_especificaPlain;
}

// Only an existing concept has a note field. For a new one the assistant's text takes its place,
// and writeRecord() stores it as the auxiliary detail.
QString EconomicoSheetForm::noteText() const
{
    return m_note ? m_note->toPlainText() : m_assistField->text();
}

// These lower-case names only build the field keys; writeRecord() has its own capitalised words
// for saving.
QString EconomicoSheetForm::frecuenciaName() const
{
    return m_frecuencia == Frecuencia::eventual ? QStringLiteral("eventual") : QStringLiteral("recurrente");
}

QString EconomicoSheetForm::transaccionName() const
{
    return m_transaccion == Transaccion::ingreso ? QStringLiteral("ingreso") : QStringLiteral("gasto");
}

// The texts go in as typed; computeClasiLists() trims and folds them.
EconomicoClasiContext EconomicoSheetForm::context() const
{
    EconomicoClasiContext c;
    if (m_ambito)
        c.ambito = *m_ambito == Ambito::administrativo ? EconomicoAmbitoCatalogo::administrativo
                                                       : EconomicoAmbitoCatalogo::operativo;
    c.eventual = m_frecuencia == Frecuencia::eventual;
    c.esGasto = m_transaccion == Transaccion::gasto;
    c.grupoText = m_grupoText;
    c.genericaText = m_genericaText;
    return c;
}

EconomicoClasiComputed EconomicoSheetForm::currentLists() const
{
    return computeClasiLists(m_controller.items(), context());
}

// Computes the option lists from its arguments alone, narrowing in stages: concepts of the
// context, then of the group, then of the generic. With 10 concepts in the context, 4 in the group
// and 2 of those with the typed generic, saved generics come from the 4 and saved specifics from
// the 2.
EconomicoClasiComputed EconomicoSheetForm::computeClasiLists(const QList<Economico> &items, const EconomicoClasiContext &c)
{
    EconomicoClasiComputed out;
    const bool hasAmbito = c.ambito.has_value();
    // Without an area the pool, the defaults and the catalogue lists all stay empty, so nothing is
    // offered before one is chosen.
    const bool eventualCtx = hasAmbito && c.eventual;
    const EconomicoAmbitoCatalogo area = c.ambito.value_or(EconomicoAmbitoCatalogo::operativo);
    QList<Economico> pool;
    if (hasAmbito)
        for (const Economico &e : items)
            if (inContext(e, eventualCtx, area == EconomicoAmbitoCatalogo::operativo, c.esGasto))
                pool.append(e);

    QString grupoText = c.grupoText.trimmed();
    // A blank group in the eventual context stands for its fixed group, as it does when saving.
    if (grupoText.isEmpty() && c.eventual)
        grupoText = eventualGroup(c.esGasto);
    const QString genericaText = c.genericaText.trimmed();
    const QString grupoKey = TextNormalizers::foldKey(grupoText);
    const QString genericaKey = TextNormalizers::foldKey(genericaText);

    const QStringList defaults =
        hasAmbito ? EconomicoLogic::gruposPorDefectoParaContexto(area, eventualCtx, c.esGasto) : QStringList();
    out.grupos = EconomicoLogic::mergeUniqueSorted(defaults, nonEmptyTexts(pool, &Economico::grupo));

    QList<Economico> subset;
    if (grupoKey.isEmpty()) {
        subset = pool;
    } else {
        for (const Economico &e : pool)
            if (TextNormalizers::foldKey(e.grupo) == grupoKey)
                subset.append(e);
        // Eventual concepts may be stored under another group, so when none matches, the whole
        // context is offered instead of nothing.
        if (c.eventual && subset.isEmpty())
            subset = pool;
    }
    // A recurrent context without a group offers no saved texts, only the catalogue's.
    const bool filtered = c.eventual || !grupoKey.isEmpty();
    if (filtered)
        out.genericasPool = nonEmptyTexts(subset, &Economico::generica);
    if (hasAmbito)
        out.genericasCatalogo = EconomicoLogic::allowedGenericas(area, grupoText, eventualCtx, c.esGasto);
    out.genericas = EconomicoLogic::mergeUniqueSorted(out.genericasCatalogo, out.genericasPool);

    // Comes after the generics are collected, so that typing a generic narrows the specifics but
    // never its own options.
    if (filtered && !genericaKey.isEmpty()) {
        QList<Economico> narrowed;
        for (const Economico &e : std::as_const(subset))
            if (TextNormalizers::foldKey(e.generica) == genericaKey)
                narrowed.append(e);
        subset = narrowed;
    }
    if (filtered)
        out.especificasPool = nonEmptyTexts(subset, &Economico::especifica);
    if (hasAmbito)
        out.especificasCatalogo =
            EconomicoLogic::especificasForGenerica(area, genericaText, grupoText, eventualCtx, c.esGasto);
    out.especificas = EconomicoLogic::mergeUniqueSorted(out.especificasPool, out.especificasCatalogo);
    return out;
}

// Uses the suggestion's own context, not the one chosen in the form, with the same filter as the
// option lists.
QList<Economico> EconomicoSheetForm::poolStatusForSuggestion(const EconomicoSmartSuggestion &s, const QList<Economico> &items)
{
    QList<Economico> out;
    for (const Economico &e : items)
        if (inContext(e, s.frecuencia() == EconomicoFrecuenciaCatalogo::eventual,
                      s.ambito() == EconomicoAmbitoCatalogo::operativo, s.esGasto()))
            out.append(e);
    return out;
}

// Says how much of a suggestion is already saved in its context; the group is not compared. For a
// suggestion A / B, a concept A / C gives missingEspecifica, and a later A / B raises that to
// existingPair.
SmartAssistItem EconomicoSheetForm::resolveSmartSuggestionStatus(const EconomicoSmartSuggestion &s,
                                                                 const QList<Economico> &items)
{
    const QString genKey = TextNormalizers::foldKey(s.generica());
    const QString espKey = TextNormalizers::foldKey(s.especifica());
    SmartAssistState state = SmartAssistState::missingRuta;
    for (const Economico &e : poolStatusForSuggestion(s, items)) {
        if (TextNormalizers::foldKey(e.generica) != genKey)
            continue;
        // The exact pair is the strongest result, so the search ends here; a match on the generic
        // alone has to go on, as the pair may still follow.
        if (TextNormalizers::foldKey(e.especifica) == espKey) {
            state = SmartAssistState::existingPair;
            break;
        }
        state = SmartAssistState::missingEspecifica;
    }
    return {s, state};
}

// Works on the error's text, and the first match wins: one that holds both "409" and "timeout"
// reads as a duplicate. The order of the tests is therefore part of the result.
QString EconomicoSheetForm::humanizeError(const QString &errorText)
{
    const QString t = errorText.toLower();
    if (t.contains(QLatin1String("409")) || t.contains(QLatin1String("conflict")))
        return QStringLiteral("Ya existe un económico con esos datos.");
    if (t.contains(QLatin1String("404")))
        return QStringLiteral("Económico no encontrado.");
    if (t.contains(QLatin1String("401")))
        return QStringLiteral("Sesión expirada. Inicia sesión de nuevo.");
    if (t.contains(QLatin1String("timeout")))
        return QStringLiteral("La operación tardó demasiado. Reintenta.");
    return QStringLiteral("No se pudo guardar. Reintenta.");
}

QString EconomicoSheetForm::montoText(std::optional<double> monto)
{
    if (!monto)
        return {};
    // Whole amounts lose their decimals: 1500.0 becomes "1500" and 12.5 stays "12.5". The limit
    // keeps the cast to qint64 in range, and infinities and NaN go to the line below.
    if (std::isfinite(*monto) && *monto == std::floor(*monto) && std::abs(*monto) < 1e15)
        return QString::number(qint64(*monto));
    // The C locale writes a decimal point whatever the system's language.
    return QLocale::c().toString(*monto, 'g', QLocale::FloatingPointShortest);
}

// Takes the focus off the form's field first and makes the change on the next turn of the event
// loop. The field's focus-out handling thus runs before rebuildFields() may replace that field. By
// then the sheet may have closed, hence the check inside.
void EconomicoSheetForm::unfocusThenChange(std::function<void()> change)
{
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    QTimer::singleShot(0, this, [self = QPointer<EconomicoSheetForm>(this), change = std::move(change)] {
        if (self && !self->isClosed()) {
            change();
            self->refresh();
        }
    });
}

// The assistant's text is kept although its block goes away, because noteText() still reads it
// when saving.
void EconomicoSheetForm::leaveSmartMode()
{
    m_smartMode = false;
    m_smartResultsVisible = false;
    refresh();
}

void EconomicoSheetForm::chooseAmbito(Ambito value)
{
    // An existing concept keeps its area, and choosing the same one again keeps the typed texts.
    // refresh() runs in either case and sets the chips' selection from the state, whatever the
    // click did to them.
    if (!m_economico && m_ambito != value) {
        m_ambito = value;
        aplicarCambioContextoClasificacion();
    }
    refresh();
}

void EconomicoSheetForm::chooseTransaccion(Transaccion value)
{
    if (!m_economico && m_transaccion != value) {
        m_transaccion = value;
        aplicarCambioContextoClasificacion();
    }
    refresh();
}

// The frequency is part of all three field keys, so a real change replaces the group, generic and
// specific fields in the refresh below.
void EconomicoSheetForm::chooseFrecuencia(Frecuencia value)
{
    if (!m_economico && m_frecuencia != value) {
        m_frecuencia = value;
        aplicarCambioContextoClasificacion();
    }
    refresh();
}

// Sets state and field together. With `notify` false the field's handler returns early, so no
// refresh starts while the caller is still changing other state; listening is on again afterwards
// in any case.
void EconomicoSheetForm::setGrupoText(const QString &text, bool notify)
{
    m_grupoListening = notify;
    m_grupoText = text;
    if (m_grupo && m_grupo->lineEdit()->text() != text)
        m_grupo->lineEdit()->setText(text);
    m_grupoListening = true;
}

// Starts the classification over for a new context: the group gets its default, and generic and
// specific are emptied, since they belonged to the old one. It does not refresh; the caller does
// that once the state is complete.
void EconomicoSheetForm::aplicarCambioContextoClasificacion()
{
    QString grupo;
    const bool esGasto = m_transaccion == Transaccion::gasto;
    if (m_frecuencia == Frecuencia::eventual) {
        grupo = eventualGroup(esGasto);
    } else if (m_ambito) {
        const QStringList defaults = EconomicoLogic::gruposPorDefectoParaContexto(
            *m_ambito == Ambito::administrativo ? EconomicoAmbitoCatalogo::administrativo : EconomicoAmbitoCatalogo::operativo,
            false, esGasto);
        // value(0) gives an empty text when the context has no default group.
        grupo = defaults.value(0);
    }
    setGrupoText(grupo, false);
    m_grupoKeyPrevio = TextNormalizers::foldKey(grupo.trimmed());
    // Muted while the fields are cleared, or emptying the generic would call refresh() halfway
    // through. The handler also skips its copy into the state then, so the texts are cleared by
    // hand.
    m_genericaListening = false;
    m_genericaText.clear();
    m_especificaText.clear();
    if (genericaField())
        genericaField()->clear();
    if (especificaField())
        especificaField()->clear();
    m_genericaPrevia.clear();
    m_genericaListening = true;
}

void EconomicoSheetForm::onGrupoChanged()
{
    if (isClosed() || !m_grupoListening)
        return;
    const QString key = TextNormalizers::foldKey(m_grupoText.trimmed());
    // Edits that fold to the same key leave the option lists as they are, so they need no refresh.
    if (key != m_grupoKeyPrevio) {
        m_grupoKeyPrevio = key;
        refresh();
    }
}

void EconomicoSheetForm::onGenericaChanged()
{
    // Comparing with the previous text makes repeated calls harmless, so applySmartSuggestion()
    // can call this directly.
    if (isClosed() || !m_genericaListening || m_genericaText == m_genericaPrevia)
        return;
    m_genericaPrevia = m_genericaText;
    // In a new concept the specific depends on its generic and is emptied with it. When editing,
    // the texts are only reworded, so the specific stays.
    if (!isEditing() && !m_especificaText.isEmpty()) {
        m_especificaText.clear();
        if (especificaField())
            especificaField()->clear();
    }
    refresh();
}

// Takes the whole classification from a suggestion. A pair that already exists is refused, as are
// calls during a save or after closing.
void EconomicoSheetForm::applySmartSuggestion(const SmartAssistItem &item, const QString &query)
{
    if (saving() || isClosed() || item.state == SmartAssistState::existingPair)
        return;
    const EconomicoSmartSuggestion &s = item.suggestion;
    m_ambito = s.ambito() == EconomicoAmbitoCatalogo::administrativo ? Ambito::administrativo : Ambito::operativo;
    m_frecuencia = s.frecuencia() == EconomicoFrecuenciaCatalogo::eventual ? Frecuencia::eventual : Frecuencia::recurrente;
    m_transaccion = s.esGasto() ? Transaccion::gasto : Transaccion::ingreso;
    if (m_frecuencia == Frecuencia::eventual) {
        setGrupoText(eventualGroup(s.esGasto()), false);
    } else {
        const QStringList defaults = EconomicoLogic::gruposPorDefectoParaContexto(s.ambito(), false, s.esGasto());
        // Without a default group for the context, the group already in the form stays.
        if (!defaults.isEmpty())
            setGrupoText(defaults.constFirst(), false);
    }
    m_grupoKeyPrevio = TextNormalizers::foldKey(m_grupoText.trimmed());
    // The generic listener stays: setting the generic empties the specific, then it is set.
    m_genericaText = s.generica();
    // May refresh with the new generic and an empty specific; the refresh() further down brings in
    // the specific. Setting the specific before this call would lose it again.
    onGenericaChanged();
    m_especificaText = s.especifica();
    m_genericaPrevia = m_genericaText;
    m_smartResultsVisible = false;
    if (m_frecuencia == Frecuencia::recurrente && EconomicoLogic::isMaintenanceGenerica(s.generica()))
        MirethFeedback::warning(kMaintenanceWarning);
    {
        // Without the blocker the text change would set m_smartResultsVisible again, just after it
        // was cleared.
        const QSignalBlocker block(m_assistField);
        m_assistField->setText(query.trimmed());
    }
    m_smartMode = false;
    refresh();
    // Leaves the cursor after the filled text, ready for the user to go on typing.
    for (QLineEdit *field : {genericaField(), especificaField()})
        if (field)
            field->setCursorPosition(int(field->text().size()));
}

// Makes the classification fields, and replaces one when its key no longer fits the state. The
// keys hold whatever gives a field a fresh start, for example
// "eco_gen_recurrente_gasto_operativo". The new field is filled from the member texts, so the
// state must be right before this runs.
void EconomicoSheetForm::rebuildFields()
{
    const QString grupoKey = QStringLiteral("eco_grp_") + frecuenciaName() + QLatin1Char('_') + transaccionName();
    const QString area = m_ambito ? (*m_ambito == Ambito::administrativo ? QStringLiteral("administrativo")
                                                                         : QStringLiteral("operativo"))
                                  : QStringLiteral("none");
    const QString genericaKey = QStringLiteral("eco_gen_") + frecuenciaName() + QLatin1Char('_') + transaccionName()
        + QLatin1Char('_') + area;
    const QString especificaKey = QStringLiteral("eco_esp_") + frecuenciaName() + QLatin1Char('_') + transaccionName()
        + QLatin1Char('_') + area + QLatin1Char('_') + TextNormalizers::foldKey(m_genericaText);
    // The amount and the warning are created once and kept, so a typed amount survives a change of
    // area or transaction.
    if (!m_monto) {
        NumberFieldRule rule;
        rule.required = true;
        rule.range = NumberFieldRule::Range::aboveZero;
        rule.invalidMessage = QStringLiteral("El monto programado es obligatorio para recurrentes.");
        m_montoBox = new KorvanMoneyField({.label = QStringLiteral("Monto programado *"),
                                           .rule = rule,
                                           .hintText = QStringLiteral("0.00"),
                                           .prefixIcon = QStringLiteral("attach_money")});
        m_monto = m_montoBox->edit();
        m_monto->setObjectName(QStringLiteral("economicoMonto"));
        if (m_economico)
            m_monto->setText(montoText(m_economico->montoProgramado));
        m_monto->installEventFilter(this);
        m_warning = smallLabel(kMaintenanceWarning, QStringLiteral("economicoMaintenanceWarning"));
        followKorvanTheme(m_warning, [this] {
            const KorvanThemeData t = KorvanTheme::of(m_warning);
            t.text.bodySmall.withWeight(600).withColor(t.scheme.error).applyTo(m_warning);
        });
    }
    const auto place = [this] {
        // Group, generic, warning, specific, amount.
        QList<QWidget *> order;
        if (m_grupo)
            order << m_grupo;
        order << (m_genericaOverlay ? static_cast<QWidget *>(m_genericaOverlay) : m_genericaPlain->parentWidget());
        order << m_warning;
        order << (m_especificaOverlay ? static_cast<QWidget *>(m_especificaOverlay) : m_especificaPlain->parentWidget());
        order << m_montoBox;
        for (int i = 0; i < order.size(); ++i) {
            // Each widget is taken out before it is inserted, so index i counts only the widgets
            // already placed. Inserting also gives a new field its parent.
            m_clasiLayout->removeWidget(order.at(i));
            m_clasiLayout->insertWidget(i, order.at(i));
        }
    };
    bool changed = false;
    if (grupoKey != m_grupoKey) {
        m_grupoKey = grupoKey;
        if (m_grupo) {
            // Hidden at once, because the old field remains in the layout until the event loop
            // deletes it.
            m_grupo->hide();
            m_grupo->deleteLater();
        }
        m_grupo = new OverlayStringAutocomplete(m_frecuencia == Frecuencia::eventual
                                                    ? QStringLiteral("Grupo / Servicio (eventual)")
                                                    : QStringLiteral("Grupo / Servicio"));
        m_grupo->setObjectName(grupoKey);
        // The text goes in before the signal is connected, so filling a new field does not count
        // as typing.
        m_grupo->lineEdit()->setText(m_grupoText);
        // The group of an existing concept is shown but cannot be edited; saving sends the stored
        // one.
        m_grupo->setFieldEnabled(!isEditing());
        m_grupo->lineEdit()->installEventFilter(this);
        connect(m_grupo->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
            if (!m_grupoListening)
                return;
            m_grupoText = text;
            onGrupoChanged();
        });
        changed = true;
    }
    if (isEditing()) {
        // The plain fields are made once: when editing, the context cannot change, so the generic
        // and specific keys are not looked at.
        if (!m_genericaPlain) {
            // Each tuple carries the address of the member to fill, so both fields share one
            // setup.
            for (auto [field, text, label, icon] :
                 {std::tuple{&m_genericaPlain, m_genericaText, QStringLiteral("Genérica"), QStringLiteral("category_outlined")},
                  std::tuple{&m_especificaPlain, m_especificaText, QStringLiteral("Específica"), QStringLiteral("label_outlined")}}) {
                auto *edit = new QLineEdit(text);
                edit->setMaxLength(kMaxClasificacionLength);
                edit->installEventFilter(this);
                moduleMasterSheetInputDecoration(edit, label,
                                                 {.hintText = QStringLiteral("Corregir redacción (mismo rubro)"), .prefixIcon = icon});
                *field = edit;
            }
            connect(m_genericaPlain, &QLineEdit::textChanged, this, [this](const QString &t) {
                m_genericaText = t;
                onGenericaChanged();
            });
            connect(m_especificaPlain, &QLineEdit::textChanged, this, [this](const QString &t) { m_especificaText = t; });
            changed = true;
        }
    } else {
        // The group is not part of this key: another group changes the options offered but keeps
        // the field and its text.
        if (genericaKey != m_genericaKey) {
            m_genericaKey = genericaKey;
            if (m_genericaOverlay) {
                m_genericaOverlay->hide();
                m_genericaOverlay->deleteLater();
            }
            m_genericaOverlay = new OverlayCreatableAutocomplete(QStringLiteral("Genérica"), QStringLiteral("category_outlined"));
            m_genericaOverlay->setObjectName(genericaKey);
            m_genericaOverlay->lineEdit()->setText(m_genericaText);
            m_genericaOverlay->lineEdit()->installEventFilter(this);
            connect(m_genericaOverlay->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &t) {
                if (!m_genericaListening)
                    return;
                m_genericaText = t;
                onGenericaChanged();
            });
            changed = true;
        }
        // The key holds the folded generic, so typing a generic replaces the specific field as the
        // key changes. The generic's own key does not hold its text, and so the field being typed
        // in keeps its focus.
        if (especificaKey != m_especificaKey) {
            m_especificaKey = especificaKey;
            if (m_especificaOverlay) {
                m_especificaOverlay->hide();
                m_especificaOverlay->deleteLater();
            }
            m_especificaOverlay = new OverlayCreatableAutocomplete(QStringLiteral("Específica"), QStringLiteral("label_outlined"));
            m_especificaOverlay->setObjectName(especificaKey);
            m_especificaOverlay->lineEdit()->setText(m_especificaText);
            m_especificaOverlay->lineEdit()->installEventFilter(this);
            connect(m_especificaOverlay->lineEdit(), &QLineEdit::textChanged, this,
                    [this](const QString &t) { m_especificaText = t; });
            changed = true;
        }
    }
    // Refreshes that changed no field leave the layout untouched.
    if (changed)
        place();
}

// Brings the whole form in line with the member state; it may be called at any time and does
// nothing once the sheet is closed.
void EconomicoSheetForm::refresh()
{
    if (isClosed())
        return;
    // Comes first, since everything below works on the fields that are current after it.
    rebuildFields();
    // Texts that changed without the fields (an applied suggestion) reach them here.
    for (auto [field, text] : {std::pair{grupoField(), m_grupoText}, std::pair{genericaField(), m_genericaText},
                               std::pair{especificaField(), m_especificaText}}) {
        // Writing only on a difference matters while typing, as setText() moves the cursor to the
        // end. The blocker keeps the field's handler from starting another refresh.
        if (field && field->text() != text) {
            const QSignalBlocker block(field);
            field->setText(text);
        }
    }
    const EconomicoClasiComputed lists = currentLists();
    // The overlay fields exist only for a new concept, so this block must not run when editing.
    if (!isEditing()) {
        m_grupo->setOptions(lists.grupos);
        m_genericaOverlay->setOptions(optionsOf(lists.genericas, lists.genericasCatalogo, lists.genericasPool));
        m_especificaOverlay->setOptions(optionsOf(lists.especificas, lists.especificasCatalogo, lists.especificasPool));
        // The fields open up in order: the generic needs a group, except in the eventual context
        // with its fixed one, and the specific needs a generic.
        m_genericaOverlay->setFieldEnabled(!TextNormalizers::foldKey(m_grupoText.trimmed()).isEmpty()
                                           || m_frecuencia == Frecuencia::eventual);
        m_especificaOverlay->setFieldEnabled(!m_genericaText.trimmed().isEmpty());
    }
    // A hint only: checkBeforeSave() does not look at it, so a recurrent maintenance concept can
    // be saved.
    m_warning->setVisible(m_frecuencia == Frecuencia::recurrente
                          && EconomicoLogic::isMaintenanceGenerica(m_genericaText.trimmed()));
    m_montoBox->setVisible(m_frecuencia == Frecuencia::recurrente);

    const bool editing = isEditing();
    const auto select = [this, editing](const QString &label, bool selected) {
        if (ModuleMasterChoiceChip *c = chip(label)) {
            c->setSelected(selected);
            // When editing, the chips show the stored classification and cannot be clicked.
            c->setEnabled(!editing);
        }
    };
    select(QStringLiteral("Operación"), m_ambito == Ambito::operativo);
    select(QStringLiteral("Administración"), m_ambito == Ambito::administrativo);
    select(QStringLiteral("Gasto"), m_transaccion == Transaccion::gasto);
    select(QStringLiteral("Ingreso"), m_transaccion == Transaccion::ingreso);
    select(QStringLiteral("Recurrente"), m_frecuencia == Frecuencia::recurrente);
    select(QStringLiteral("Eventual"), m_frecuencia == Frecuencia::eventual);

    if (m_manual)
        m_manual->setVisible(m_smartMode);
    if (m_assistant)
        animateShown(m_assistant, m_smartMode, 250);
    m_areaSection->setVisible(!m_smartMode);
    // The other sections need both manual mode and an area. An existing concept starts with both,
    // so it shows them from the start.
    for (QWidget *part : std::as_const(m_blockParts))
        animateShown(part, !m_smartMode && m_ambito.has_value(), 300);
    m_bannerBox->setVisible(m_error.has_value());
    m_banner->setText(m_error.value_or(QString()));
    refreshAssistant();
}

// Rebuilds the suggestion cards from scratch, so their status follows the controller's current
// items. Results need the assistant's mode, the visible flag and a query that is not blank.
void EconomicoSheetForm::refreshAssistant()
{
    if (!m_assistant)
        return;
    for (SmartSuggestionCard *card : std::as_const(m_cards)) {
        card->hide();
        // Deleted later rather than now, because a click on a card reaches this point through
        // applySmartSuggestion() and refresh() while the card's own callback is still running.
        card->deleteLater();
    }
    m_cards.clear();
    const QString query = m_assistField->text().trimmed();
    const bool show = m_smartMode && m_smartResultsVisible && !query.isEmpty();
    animateShown(m_results, show, 220);
    if (!show)
        return;
    // The hint about the area matters only until one has been chosen.
    m_resultsHint->setVisible(!m_ambito.has_value());
    const QList<EconomicoSmartSuggestion> suggestions = EconomicoLogic::suggestionsForQuery(query, 15);
    m_noMatch->setVisible(suggestions.isEmpty());
    const QPointer<EconomicoSheetForm> self(this);
    for (const EconomicoSmartSuggestion &s : suggestions) {
        // A card made during a save starts out busy; those that already exist are switched by
        // setSaving().
        auto *card = new SmartSuggestionCard(resolveSmartSuggestionStatus(s, m_controller.items()), saving(), query,
                                             [self](const SmartAssistItem &item, const QString &q) {
                                                 if (self)
                                                     self->applySmartSuggestion(item, q);
                                             });
        m_resultsLayout->addWidget(card);
        m_cards.append(card);
    }
    fitCards();
}

// Without a message the banner is hidden. The text is also kept in m_error, so that a later
// refresh() shows the same state.
void EconomicoSheetForm::setError(const std::optional<QString> &message)
{
    m_error = message;
    m_bannerBox->setVisible(message.has_value());
    m_banner->setText(message.value_or(QString()));
}

// Stops at the first failure and shows it in the banner; passing clears an older one.
// writeRecord() relies on it, as it reads the area of a new concept without checking.
bool EconomicoSheetForm::checkBeforeSave()
{
    // For an existing concept the stored group counts, since that is the one writeRecord() sends.
    const QString grupo = isEditing() ? m_economico->grupo.value_or(QString()).trimmed() : m_grupoText.trimmed();
    const bool eventual = isEditing() ? lowerTrimmed(m_economico->frecuencia).contains(QLatin1String("eventual"))
                                            || (lowerTrimmed(m_economico->frecuencia).isEmpty()
                                                && m_frecuencia == Frecuencia::eventual)
                                      : m_frecuencia == Frecuencia::eventual;
    // A blank group is acceptable only for an eventual concept: an expense then saves as "Gastos
    // Eventual", while a recurrent one stays blank and fails below.
    const QString grupoSaved = !grupo.isEmpty() || !eventual ? grupo : eventualGroup(m_transaccion == Transaccion::gasto);
    const QString generica = m_genericaText.trimmed();
    const QString especifica = m_especificaText.trimmed();
    std::optional<QString> failure;
    if (!m_ambito)
        failure = QStringLiteral("Elige el área del concepto (Operación o Administración) antes de guardar.");
    else if (grupoSaved.isEmpty() || generica.isEmpty() || especifica.isEmpty())
        failure = QStringLiteral("Completa grupo, genérica y específica.");
    else if (generica.size() > kMaxClasificacionLength || especifica.size() > kMaxClasificacionLength)
        failure = QStringLiteral("Genérica y específica admiten como máximo 80 caracteres.");
    else if (m_frecuencia == Frecuencia::recurrente)
        failure = m_montoBox->reading().error;
    setError(failure);
    return !failure;
}

// Builds the input and waits for the write. A new concept takes everything from the form; an
// existing one keeps its stored classification, and only its generic, specific, note and amount
// come from the fields.
QCoro::Task<void> EconomicoSheetForm::writeRecord()
{
    // Created before the first wait, because the form may be destroyed while the request runs.
    const AliveGuard alive(this);
    EconomicoInput input;
    const bool esGasto = m_transaccion == Transaccion::gasto;
    QString transaccion;
    QString frecuencia;
    QString grupo;
    if (!isEditing()) {
        transaccion = esGasto ? QStringLiteral("Gasto") : QStringLiteral("Ingreso");
        frecuencia = m_frecuencia == Frecuencia::eventual ? QStringLiteral("Eventual") : QStringLiteral("Recurrente");
        grupo = m_grupoText.trimmed();
        if (grupo.isEmpty() && m_frecuencia == Frecuencia::eventual)
            grupo = eventualGroup(esGasto);
        input.ambito = *m_ambito == Ambito::administrativo ? QStringLiteral("administrativo") : QStringLiteral("operativo");
    } else {
        const Economico &e = *m_economico;
        // Stored words are brought to one of two spellings: " INGRESOS " is sent as "Ingreso". The
        // form's own choice counts only when nothing is stored.
        const QString storedT = e.transaccion.value_or(QString()).trimmed();
        transaccion = storedT.isEmpty() ? (esGasto ? QStringLiteral("Gasto") : QStringLiteral("Ingreso"))
                      : storedT.toLower().contains(QLatin1String("ingreso")) ? QStringLiteral("Ingreso")
                                                                              : QStringLiteral("Gasto");
        const QString storedF = e.frecuencia.value_or(QString()).trimmed();
        frecuencia = storedF.isEmpty()
            ? (m_frecuencia == Frecuencia::eventual ? QStringLiteral("Eventual") : QStringLiteral("Recurrente"))
            : storedF.toLower().contains(QLatin1String("eventual")) ? QStringLiteral("Eventual")
                                                                    : QStringLiteral("Recurrente");
        grupo = e.grupo.value_or(QString()).trimmed();
        // Tests the word about to be sent, so a stored eventual concept without a group gets the
        // fixed one for its transaction.
        if (grupo.isEmpty() && frecuencia == QLatin1String("Eventual"))
            grupo = transaccion == QLatin1String("Ingreso") ? QStringLiteral("Ingresos Eventual")
                                                            : QStringLiteral("Gastos Eventual");
        input.ambito = lowerTrimmed(e.ambito) == QLatin1String("administrativo") ? QStringLiteral("administrativo")
                                                                                 : QStringLiteral("operativo");
    }
    input.transaccion = transaccion;
    input.frecuencia = frecuencia;
    input.grupo = nonEmpty(grupo);
    input.generica = nonEmpty(m_genericaText.trimmed());
    input.especifica = nonEmpty(m_especificaText.trimmed());
    input.detalleAuxiliar = nonEmpty(noteText().trimmed());
    // An eventual concept sends no amount, even if one is still in the hidden field.
    if (m_frecuencia == Frecuencia::recurrente)
        input.montoProgramado = m_montoBox->value().value_or(Decimal());
    // A failed write leaves by its exception from here, so the sheet is not closed and the entered
    // data stays.
    if (isEditing())
        co_await m_controller.updateEconomico(m_economico->idEconomico, std::move(input));
    else
        co_await m_controller.createEconomico(std::move(input));
    // The guard is tested first: isClosed() may only be called on a form that still exists.
    if (alive && !isClosed())
        m_sheet.closeWith(true);
}

QString EconomicoSheetForm::saveFailureText(const std::exception_ptr &error) const
{
    return humanizeError(describeException(error));
}

void EconomicoSheetForm::showSaveError(const QString &message)
{
    setError(message);
}

QString EconomicoSheetForm::trashConfirmMessage() const
{
    return QStringLiteral(
        "¿Enviar a la papelera? El económico se ocultará de la lista. Podrás reactivarlo cuando quieras.");
}

// Removes the message of an earlier failure and always lets the move to the trash go on.
QCoro::Task<bool> EconomicoSheetForm::prepareTrash()
{
    setError(std::nullopt);
    co_return true;
}

// Needs an existing concept; the constructor adds the trash button only for one.
QCoro::Task<void> EconomicoSheetForm::deactivateRecord()
{
    co_await m_controller.setActiveEconomico(m_economico->idEconomico);
}

// Gives the same result as a successful save, so the caller's callback cannot tell the two apart
// by it.
void EconomicoSheetForm::closeAsDeleted()
{
    m_sheet.closeWith(true);
}

void EconomicoSheetForm::showTrashFailure(const std::exception_ptr &error)
{
    setError(humanizeError(describeException(error)));
}

// The base class handles its own controls; this adds the manual button and the cards on screen, so
// no suggestion can be applied during a write.
void EconomicoSheetForm::setSaving(bool saving)
{
    RegisterSheetForm::setSaving(saving);
    if (m_manual)
        m_manual->setActive(!saving);
    for (SmartSuggestionCard *card : std::as_const(m_cards))
        card->setBusy(saving);
}

void EconomicoSheetForm::showEvent(QShowEvent *event)
{
    RegisterSheetForm::showEvent(event);
    // The least height is taken at the first showing only; later showings keep it even if the
    // window has changed.
    if (m_started)
        return;
    m_started = true;
    // The body's least height: 0.4 of the window on a phone layout, 0.34 elsewhere.
    const double share = KorvanTheme::moduleMasterSheetIsPhoneLayout(this) ? 0.4 : 0.34;
    // A window 800 px high gives 320 on a phone layout and 272 elsewhere. minimumSizeHint() uses
    // the value, so the layout has to be told to ask again.
    m_minBodyHeight = int(KorvanTheme::windowSize(parentWidget()).height() * share);
    updateGeometry();
}

QSize EconomicoSheetForm::minimumSizeHint() const
{
    // A floor, never a cap on what the content needs.
    QSize size = RegisterSheetForm::minimumSizeHint();
    size.setHeight(std::max(size.height(), m_minBodyHeight));
    return size;
}

void EconomicoSheetForm::fitCards()
{
    // The sheet's scrolling body sizes by minimum heights: give each card the
    // height its wrapped rows need at the width it has.
    const int width = m_results->contentsRect().width();
    for (SmartSuggestionCard *card : std::as_const(m_cards))
        card->setMinimumHeight(card->heightForWidth(width));
}

// Reacts to two events without consuming them: a new width of the results refits the cards, and
// focus on a watched field scrolls it into view. Both then go on to the base class.
bool EconomicoSheetForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_results && event->type() == QEvent::Resize)
        fitCards();
    if (event->type() == QEvent::FocusIn)
        if (auto *field = qobject_cast<QWidget *>(watched))
            scrollFieldIntoView(field, 280, true);
    return RegisterSheetForm::eventFilter(watched, event);
}

// Waits one turn of the event loop, so pending layout work can finish before the position is read.
// The second, shorter pass corrects for blocks that grew or shrank during the first; `again` is
// false there, which ends the chain.
void EconomicoSheetForm::scrollFieldIntoView(QWidget *field, int durationMs, bool again)
{
    const QPointer<EconomicoSheetForm> self(this);
    const QPointer<QWidget> target(field);
    QTimer::singleShot(0, this, [self, target, durationMs, again] {
        if (!self || !target || self->isClosed() || !target->isVisible())
            return;
        QScrollArea *area = nullptr;
        // Looks for the nearest scroll area among the ancestors; without one there is nothing to
        // scroll.
        for (QWidget *w = self->parentWidget(); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        if (!area || !area->widget())
            return;
        // The field sits at 12 % of the visible height from the top.
        const int y = target->mapTo(area->widget(), QPoint(0, 0)).y();
        QScrollBar *bar = area->verticalScrollBar();
        // A field at 300 in a viewport 500 high gives 300 - 60 = 240, held within the bar's range
        // so that the first and last fields do not overshoot.
        const int wanted = std::clamp(y - int(area->viewport()->height() * 0.12), bar->minimum(), bar->maximum());
        // No start value is set, so the movement begins wherever the bar stands.
        auto *animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(durationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(wanted);
        if (again)
            QObject::connect(animation, &QPropertyAnimation::finished, self, [self, target] {
                // The field may have been replaced in the meantime; a null target is caught by the
                // check at the start of the next pass.
                if (self)
                    self->scrollFieldIntoView(target, 200, false);
            });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// Opens the form for a new concept when `economico` is empty, else for editing. The controller is
// held by reference and must outlive the sheet, while the concept is copied into the form.
ModuleSheet<bool> *showEconomicoSheet(QWidget *context, EconomicosController &controller,
                                      std::optional<Economico> economico, std::function<void(std::optional<bool>)> done)
{
    ModuleSheetOptions options;
    options.enableDrag = false;
    // The share of the height the sheet takes: 0.88 on a phone layout, 0.82 elsewhere.
    options.heightFactor = KorvanTheme::moduleMasterSheetIsPhoneLayout(context) ? 0.88 : 0.82;
    options.alwaysBottomSheet = true;
    options.fixedHeight = true;
    return openSheet<bool, &RegisterSheetFrame::savingChanged>(
        context, {options},
        [&controller, economico = std::move(economico)](ModuleSheet<bool> &sheet) {
            return new EconomicoSheetForm(controller, economico, sheet);
        },
        std::move(done));
}
