/*
 * Shows the branches of a company as cards and edits one of them in an inline form below. The
 * branches, the form's values and the ubigeo lists live in EmpresaFiscalState; the widgets hold no
 * data that counts. A click on a card or a keystroke goes into that state, and its changed signal
 * brings refresh, which copies the state back into the widgets. A change of the company record
 * leads to the same refresh. Relayout handles the window width apart from this and has the cards
 * built anew when their compact layout switches.
 */
#include "features/modules/empresa/ui/empresa_sucursales_section.h"

#include "core/api/json_readers.h"
#include "core/async/async.h"
#include "features/modules/empresa/controllers/empresa_datos_state.h"
#include "features/modules/empresa/models/empresa_fiscal_rules.h"
#include "features/modules/empresa/ui/empresa_fiscal_state.h"
#include "features/modules/empresa/ui/empresa_fiscal_widgets.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elided_text_label.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/sucursal_card.h"
#include "widgets/window_resize_watcher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace empresa_fiscal;


namespace {

// Handed to startDetached with each task this section begins: the SUNAT import, the opening of a
// form and the save.
const QString kSucursalesSectionTag = QStringLiteral("[EmpresaScreen]");

// A card that acts on a click.
class SucursalTapTarget : public QWidget
{
public:
    // The callback is kept for the life of the card, so what it captures has to stay valid that
    // long or be guarded, as buildCard does with a QPointer.
    SucursalTapTarget(std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The click counts on release, and just when the pointer is still over the card, so
        // dragging off it cancels the tap. The last test matters because calling an empty
        // std::function throws.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// One elided line drawn against the trailing edge (the card's compact address).
class TrailingElidedLabel : public ElidedTextLabel
{
public:
    using ElidedTextLabel::ElidedTextLabel;

protected:
    // Replaces the painting of the base label but keeps its text style and its shortened text, so
    // what changes is the alignment to the right.
    void paintEvent(QPaintEvent *) override
    {
        const KorvanTextStyle style = textStyle();
        QPainter painter(this);
        painter.setFont(style.font(this));
        // A style without a valid colour falls back to the palette's text colour.
        painter.setPen(style.color.isValid() ? style.color : palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, displayedText());
    }
};

QLineEdit *lineEdit(const QString &name)
{
    auto *e = new QLineEdit;
    e->setObjectName(name);
    return e;
}

} // namespace

// The display-only selector of a ubigeo level: it shows the resolved name among
// the catalogue's options and cannot be changed by the user.
class EmpresaUbigeoDropdown : public QWidget
{
public:
    // The label does double duty: it is the caption of the field and the end of the box's object
    // name, so "Provincia" gives "empresaUbigeoProvincia". Changing a caption changes the name by
    // which the box is found.
    EmpresaUbigeoDropdown(const QString &label, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_box(new QComboBox)
        , m_spinner(new CircularProgressIndicator(18, 2))
    {
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        m_box->setObjectName(QStringLiteral("empresaUbigeo") + label);
        // Keeps the box out of the tab order and away from click focus, as there is nothing to
        // choose in it.
        m_box->setFocusPolicy(Qt::NoFocus);
        m_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_box->setMinimumContentsLength(6);
        h->addWidget(moduleMasterSheetDropdownDecoration(m_box, label, QString()), 1);
        // Stacked below 720 px: the box may be as narrow as the window needs.
        m_box->setMinimumContentsLength(3);
        h->addWidget(m_spinner, 0, Qt::AlignBottom);
    }

    QComboBox *box() const { return m_box; }

    // Brings the box in line with the state; it can be called on each refresh. Its name hides
    // QWidget::show() for callers that hold this type, so visibility has to go through setVisible.
    void show(const QStringList &options, const std::optional<QString> &value, bool loading)
    {
        // The stored name may be spelled unlike the catalogue's entry, so it is first resolved to
        // one of the options; the index below is looked up with the resolved spelling.
        const std::optional<QString> resolved = canonUbigeoOption(value, options);
        QStringList current;
        for (int i = 0; i < m_box->count(); ++i)
            current << m_box->itemText(i);
        // The items are replaced only when the list differs from the one in the box, so repeated
        // refreshes with the same catalogue leave them alone.
        if (current != options) {
            m_box->clear();
            m_box->addItems(options);
        }
        // With the options A, B, C and B resolved the index is 1. An unresolved value gives -1,
        // which leaves the box blank instead of showing the first option as if it were the
        // branch's own.
        m_box->setCurrentIndex(resolved ? int(options.indexOf(*resolved)) : -1);
        // No choice is offered: the names come from Fiscora or SUNAT.
        m_box->setEnabled(false);
        m_spinner->setVisible(loading);
    }

private:
    QComboBox *m_box;
    CircularProgressIndicator *m_spinner;
};

// Builds the widgets once, in the order they stack: cards, spinner, empty text, SUNAT button,
// form. Later just the cards are replaced; the rest is shown, hidden or refilled. Both states are
// used by reference, so they have to outlive the section's last refresh.
EmpresaSucursalesSection::EmpresaSucursalesSection(const EmpresaDatosState &datos, EmpresaFiscalState &state,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_datos(datos)
    , m_state(state)
{
    setObjectName(QStringLiteral("empresaSucursales"));
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    // The cards get a container and layout of their own, so that rebuildCards can append new ones
    // at the end of it and they still stand above the spinner and the button.
    auto *cards = new QWidget(content);
    m_cardsLayout = new QVBoxLayout(cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(0);
    col->addWidget(cards);

    auto *spinner = new CircularProgressIndicator(24, 3, content);
    m_spinner = spinner;
    col->addWidget(spinner, 0, Qt::AlignCenter);
    m_empty = empresa_ui::themedLabel(QString(),
                          [](const QWidget *w) {
                              return KorvanTheme::of(w).text.bodyMedium.withColor(KorvanTheme::of(w).scheme.onSurfaceVariant);
                          },
                          content);
    m_empty->setObjectName(QStringLiteral("empresaSucursalesVacio"));
    col->addWidget(m_empty);

    m_import = new QPushButton(content);
    m_import->setObjectName(QStringLiteral("empresaSucursalesImportar"));
    applyUploaderButtonStyle(m_import);
    // The icon is a picture drawn in a theme colour, so it has to be drawn again when the theme
    // changes; setting it once would keep the old colour.
    followKorvanTheme(m_import, [this] {
        m_import->setIcon(MaterialIcons::icon(QStringLiteral("cloud_download_outlined"), KorvanTheme::brandIconColor(m_import)));
    });
    connect(m_import, &QPushButton::clicked, this, [this] {
        startDetached(m_state.importarPadronSunat(), kSucursalesSectionTag);
    });
    col->addWidget(m_import);

    // The form.
    auto *formContent = new QWidget;
    auto *fc = new QVBoxLayout(formContent);
    fc->setContentsMargins(0, 0, 0, 0);
    m_formColumn = fc;
    // Frames one group of the form: an icon and title line over a panel that holds the given
    // layout. The layout must not belong to a widget yet, as setLayout gives it to the inner one.
    // Margins and spacing are set here and override the caller's, while rows nested in the layout
    // keep their own.
    const auto bloque = [formContent](const QString &icon, const QString &title, QLayout *children) {
        auto *b = new QWidget(formContent);
        auto *v = new QVBoxLayout(b);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        auto *head = new QHBoxLayout;
        auto *ic = new QLabel(b);
        followKorvanTheme(ic, [ic, icon] {
            ic->setPixmap(MaterialIcons::pixmap(icon, 18, KorvanTheme::of(ic).scheme.primary, ic->devicePixelRatioF()));
        });
        head->addWidget(ic);
        head->addWidget(empresa_ui::themedLabel(title, [](const QWidget *w) { return KorvanTheme::of(w).text.titleSmall.withWeight(700); }, b),
                        1);
        v->addLayout(head);
        auto *inner = new QWidget(b);
        children->setContentsMargins(0, 0, 0, 0);
        children->setSpacing(12);
        inner->setLayout(children);
        QWidget *sub = KorvanPanels::serviciosPanelShell(b, inner);
        empresa_ui::followWindowPadding(sub, 12, 20);
        v->addWidget(sub);
        return b;
    };

    auto *identidad = new QVBoxLayout;
    // This row, the ubigeo row and the contact row are kept as QBoxLayout members because relayout
    // turns them from a line into a column and back.
    m_identidadRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_identidadRow->setSpacing(12);
    // Caption and code share one box, so relayout can give the pair a fixed width beside the name
    // field.
    m_codigoBox = new QWidget(formContent);
    auto *codigoCol = new QVBoxLayout(m_codigoBox);
    codigoCol->setContentsMargins(0, 0, 0, 0);
    m_codigo = empresa_ui::themedLabel(QString(), [](const QWidget *w) { return KorvanTheme::of(w).text.bodyLarge.withWeight(700); }, m_codigoBox);
    m_codigo->setObjectName(QStringLiteral("empresaSucursalCodigo"));
    codigoCol->addWidget(empresa_ui::themedLabel(QStringLiteral("Código"), [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); }, m_codigoBox));
    codigoCol->addWidget(m_codigo);
    m_identidadRow->addWidget(m_codigoBox);
    m_nombre = lineEdit(QStringLiteral("empresaSucursalNombre"));
    // The text fields report through textEdited, which fires for the user's typing but not for
    // setText. That is what lets refresh write into them without the text coming back as an edit.
    connect(m_nombre, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.sucursales.form.nombre = t; });
    auto *nombreField = moduleMasterSheetInputDecoration(m_nombre, QStringLiteral("Nombre de sucursal"));
    // Kept because refresh adds or drops the asterisk of the required name.
    m_nombreLabel = nombreField->labelView();
    m_identidadRow->addWidget(nombreField, 1);
    identidad->addLayout(m_identidadRow);
    m_activo = new QCheckBox(QStringLiteral("Sucursal activa"));
    m_activo->setObjectName(QStringLiteral("empresaSucursalActiva"));
    setKorvanStyleVariant(m_activo, KorvanStyleVariant::switchToggle);
    // Unlike textEdited, toggled also fires when code changes the box, so refresh has to block
    // signals while it sets it.
    connect(m_activo, &QCheckBox::toggled, this, [this](bool on) { m_state.sucursales.form.activo = on; });
    identidad->addWidget(m_activo);
    fc->addWidget(bloque(QStringLiteral("storefront_outlined"), QStringLiteral("Identidad"), identidad));

    auto *ubicacion = new QVBoxLayout;
    auto *ubigeoRow = new QBoxLayout(QBoxLayout::LeftToRight);
    ubigeoRow->setSpacing(12);
    m_ubigeoRow = ubigeoRow;
    m_dep = new EmpresaUbigeoDropdown(QStringLiteral("Departamento"));
    m_prov = new EmpresaUbigeoDropdown(QStringLiteral("Provincia"));
    m_dist = new EmpresaUbigeoDropdown(QStringLiteral("Distrito"));
    ubigeoRow->addWidget(m_dep, 1);
    ubigeoRow->addWidget(m_prov, 1);
    ubigeoRow->addWidget(m_dist, 1);
    ubicacion->addLayout(ubigeoRow);
    m_direccion = lineEdit(QStringLiteral("empresaSucursalDireccion"));
    connect(m_direccion, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.sucursales.form.direccion = t; });
    ModuleMasterSheetInputOptions placeOpts;
    placeOpts.prefixIcon = QStringLiteral("place_outlined");
    ubicacion->addWidget(moduleMasterSheetInputDecoration(m_direccion, QStringLiteral("Dirección exacta"), placeOpts));
    fc->addWidget(bloque(QStringLiteral("map_outlined"), QStringLiteral("Ubicación"), ubicacion));

    auto *contacto = new QBoxLayout(QBoxLayout::LeftToRight);
    // Its spacing of 12 comes from the block helper below, unlike the two rows above, which are
    // nested and set theirs.
    m_contactoRow = contacto;
    m_telefono = lineEdit(QStringLiteral("empresaSucursalTelefono"));
    m_telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(m_telefono, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.sucursales.form.telefono = t; });
    m_email = lineEdit(QStringLiteral("empresaSucursalEmail"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.sucursales.form.email = t; });
    contacto->addWidget(moduleMasterSheetInputDecoration(m_telefono, QStringLiteral("Teléfono de la sucursal")), 1);
    contacto->addWidget(moduleMasterSheetInputDecoration(m_email, QStringLiteral("Correo de la sucursal")), 1);
    fc->addWidget(bloque(QStringLiteral("contact_mail_outlined"), QStringLiteral("Contacto de la sucursal"), contacto));

    auto *series = new QVBoxLayout;
    // Below 720 px the five fields keep their width and the line scrolls sideways.
    auto *seriesLine = new QWidget;
    seriesLine->setObjectName(QStringLiteral("empresaSucursalSeriesLinea"));
    auto *seriesRow = new QHBoxLayout(seriesLine);
    seriesRow->setContentsMargins(0, 0, 0, 0);
    seriesRow->setSpacing(8);
    for (int i = 0; i < EmpresaFiscalState::seriesCount; ++i) {
        m_series[i] = lineEdit(QStringLiteral("empresaSucursalSerie%1").arg(i));
        // The index is captured by value, so each field writes to its own place in the form's
        // series; a reference to the loop variable would dangle after the loop.
        connect(m_series[i], &QLineEdit::textEdited, this, [this, i](const QString &t) { m_state.sucursales.form.series[i] = t; });
        m_seriesFields[i] = moduleMasterSheetInputDecoration(m_series[i], EmpresaFiscalState::seriesLabel(i));
        seriesRow->addWidget(m_seriesFields[i], 1);
    }
    m_seriesScroll = new QScrollArea(formContent);
    m_seriesScroll->setObjectName(QStringLiteral("empresaSucursalSeriesScroll"));
    m_seriesScroll->setFrameShape(QFrame::NoFrame);
    // Lets the line grow to fill a wide viewport, yet not shrink below the minimum width of its
    // fields, which is what makes it scroll when the window is narrow.
    m_seriesScroll->setWidgetResizable(true);
    m_seriesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_seriesScroll->viewport()->setAutoFillBackground(false);
    seriesLine->setAutoFillBackground(false);
    m_seriesScroll->setWidget(seriesLine);
    series->addWidget(m_seriesScroll);
    m_defaultSeries = new QCheckBox(QStringLiteral("Series por defecto"));
    m_defaultSeries->setObjectName(QStringLiteral("empresaSucursalSeriesDefecto"));
    setKorvanStyleVariant(m_defaultSeries, KorvanStyleVariant::switchToggle);
    // Uses clicked, which setChecked does not emit, and goes through a method of the state instead
    // of writing the flag as the other switch does.
    connect(m_defaultSeries, &QCheckBox::clicked, this, [this](bool on) { m_state.setDefaultSeries(on); });
    series->addWidget(m_defaultSeries);
    series->addWidget(empresa_ui::themedLabel(QStringLiteral("Fiscora usa por defecto: F001, B001, FC01, FD01, T001."),
                                  [](const QWidget *w) {
                                      return KorvanTheme::of(w).text.bodySmall.withColor(KorvanTheme::of(w).scheme.onSurfaceVariant);
                                  },
                                  formContent));
    fc->addWidget(bloque(QStringLiteral("receipt_outlined"), QStringLiteral("Series de comprobantes"), series));

    auto *botones = new QHBoxLayout;
    botones->setSpacing(12);
    // Created without an action; refresh gives it its label, busy look and action once the form is
    // open.
    m_save = moduleMasterSheetSaveButton(formContent, false, {}, QStringLiteral("check"));
    m_save->setObjectName(QStringLiteral("empresaSucursalGuardar"));
    botones->addWidget(m_save, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), formContent);
    m_cancel->setObjectName(QStringLiteral("empresaSucursalCancelar"));
    applyEmpresaSectionSecondaryActionStyle(m_cancel);
    m_cancel->setIcon(MaterialIcons::icon(QStringLiteral("close")));
    connect(m_cancel, &QPushButton::clicked, &m_state, &EmpresaFiscalState::cancelarFormUbigeo);
    botones->addWidget(m_cancel, 1);
    fc->addLayout(botones);
    m_form = KorvanPanels::empresaInlineFormShell(content, formContent);
    m_form->setObjectName(QStringLiteral("empresaSucursalForm"));
    col->addWidget(m_form);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(empresa_ui::sectionCard(QStringLiteral("location_on_outlined"), QStringLiteral("Sucursales"), content));
    connect(&m_state, &EmpresaFiscalState::changed, this, &EmpresaSucursalesSection::refresh);
    // The cards complete the branches from the company record.
    connect(&m_datos, &EmpresaDatosState::changed, this, &EmpresaSucursalesSection::refresh);
    new WindowResizeWatcher(this, [this] { relayout(); });
    // Relayout comes first so that the compact flag is settled before refresh asks for the cards.
    // If relayout has built them already, refresh finds the same branches and keeps them.
    relayout();
    refresh();
}

// Fits the form and the cards to the window width. It can run any number of times, so each branch
// has to undo what the other one set.
void EmpresaSucursalesSection::relayout()
{
    const bool wide = KorvanTheme::windowWidthAtLeast(this, KorvanBreakpoint::toolbarWidth);
    m_formColumn->setSpacing(KorvanTheme::windowWidthAtLeast(this, KorvanBreakpoint::periodWidth) ? 20 : 16);
    const QBoxLayout::Direction dir = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    m_identidadRow->setDirection(dir);
    m_ubigeoRow->setDirection(dir);
    m_contactoRow->setDirection(dir);
    // A fixed width sets both the minimum and the maximum, so the narrow case must release both;
    // otherwise the code box would stay 132 px wide in the stacked column.
    if (wide) {
        m_codigoBox->setFixedWidth(132);
    } else {
        m_codigoBox->setMinimumWidth(0);
        m_codigoBox->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    for (QWidget *f : m_seriesFields) {
        if (wide) {
            // Equal shares of the line, whatever each label asks for.
            f->setSizePolicy(QSizePolicy::Ignored, f->sizePolicy().verticalPolicy());
            f->setMinimumWidth(0);
            f->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            f->setSizePolicy(QSizePolicy::Fixed, f->sizePolicy().verticalPolicy());
            // With five fields the line needs 5 × 112 + 4 × 8 = 592 px; a narrower viewport
            // scrolls.
            f->setFixedWidth(112);
        }
    }
    m_seriesScroll->setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Read after the loop above, since the height hint depends on the policies and widths just
    // given to the fields.
    const int lineHeight = m_seriesScroll->widget()->sizeHint().height();
    // The narrow case keeps room for the scroll bar and a gap of 4 px, whether or not the bar is
    // showing. A line of 56 px with a bar of 12 px gives 72 px, against 56 px in the wide case.
    m_seriesScroll->setFixedHeight(lineHeight + (wide ? 0 : m_seriesScroll->horizontalScrollBar()->sizeHint().height() + 4));
    const bool compact = KorvanTheme::sucursalCardCompactLayout(this);
    if (compact != m_compactCards) {
        m_compactCards = compact;
        // A card picks its layout while it is built, so a switch needs new cards. Without emptying
        // this list rebuildCards would see unchanged branches and return early.
        m_shownBranches.clear();
        rebuildCards();
    }
}

// Makes one card from a snapshot of the branch. A card is not updated afterwards: a changed branch
// gets a new one through rebuildCards. The principal flag selects the title, the object name and
// the form that a click opens.
QWidget *EmpresaSucursalesSection::buildCard(const QJsonObject &branch, bool principal)
{
    QPointer<EmpresaFiscalState> state(&m_state);
    // The state is held through a QPointer, so a click after its end does nothing. The branch is
    // copied, so the form opens with the data the card shows even if the list has changed since.
    auto *target = new SucursalTapTarget([state, branch, principal] {
        // While a form is open the cards ignore clicks, so an edit in progress is not replaced by
        // another branch.
        if (!state || state->sucursales.form.open)
            return;
        if (principal)
            startDetached(state->abrirFormUbigeo(), kSucursalesSectionTag);
        else
            startDetached(state->abrirFormularioSucursalLaravel(branch), kSucursalesSectionTag);
    });
    target->setObjectName(principal ? QStringLiteral("empresaSucursalPrincipalCard")
                                    : QStringLiteral("empresaSucursalSecundariaCard"));
    // The labels are created without a parent and join the card through this layout, which is
    // handed to sucursalListingItemCard at the end.
    auto *v = new QVBoxLayout;
    v->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *pin = new QLabel;
    followKorvanTheme(pin, [pin] {
        pin->setPixmap(MaterialIcons::pixmap(QStringLiteral("location_on_outlined"), 18, KorvanTheme::brandIconColor(pin),
                                             pin->devicePixelRatioF()));
    });
    head->addWidget(pin);
    head->addWidget(empresa_ui::themedLabel(principal ? QStringLiteral("Sucursal principal registrada")
                                          : QStringLiteral("Sucursal secundaria registrada"),
                                [](const QWidget *w) { return KorvanTheme::of(w).text.titleSmall.withWeight(800); }, nullptr),
                    1);
    // One reader of the active flag for card and form.
    const bool activo = leerActivoBranch(branch);
    // Fixed colours that do not depend on the theme, shared by the status word and, for an active
    // branch, the check mark.
    const QColor estadoColor = activo ? QColor(0x5E, 0xEA, 0xD4) : QColor(0x94, 0xA3, 0xB8);
    if (activo) {
        auto *check = new QLabel;
        check->setPixmap(MaterialIcons::pixmap(QStringLiteral("check_circle"), 16, estadoColor, check->devicePixelRatioF()));
        head->addWidget(check);
    }
    auto *estado = new QLabel(activo ? QStringLiteral("Activa") : QStringLiteral("Inactiva"));
    estado->setObjectName(QStringLiteral("empresaSucursalEstado"));
    KorvanTheme::of(estado).text.labelMedium.withWeight(700).withColor(estadoColor).applyTo(estado);
    head->addWidget(estado);
    v->addLayout(head);
    v->addSpacing(6);
    // The address is looked up under three keys. An empty result is shown as a dash, and the same
    // test selects the style, so the dash can look different from a real address.
    const QString direccion = primerValorMapa(branch, {QStringLiteral("direccion"), QStringLiteral("address"),
                                                       QStringLiteral("domicilio")});
    const bool conDireccion = !direccion.isEmpty();
    auto *ubigeo = new ElidedTextLabel(ubigeoLineaBranch(branch), [](const QWidget *w) {
        return KorvanSucursalViews::sucursalCardUbigeoTerritorioStyle(w, true);
    });
    ubigeo->setObjectName(QStringLiteral("empresaSucursalUbigeo"));
    const auto direccionStyle = [conDireccion](const QWidget *w) {
        return KorvanSucursalViews::sucursalCardDireccionStyle(w, conDireccion);
    };
    const QString direccionTexto = conDireccion ? direccion : QStringLiteral("—");
    if (m_compactCards) {
        // Narrow windows: ubigeo and address share one line, two fifths and three fifths.
        auto *linea = new QHBoxLayout;
        linea->setSpacing(8);
        auto *dir = new TrailingElidedLabel(direccionTexto, direccionStyle);
        dir->setObjectName(QStringLiteral("empresaSucursalDireccion"));
        // Shares by stretch alone, whatever each text asks for.
        ubigeo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        dir->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        linea->addWidget(ubigeo, 2);
        linea->addWidget(dir, 3);
        v->addLayout(linea);
    } else {
        v->addWidget(ubigeo);
        v->addSpacing(6);
        auto *dir = new ElidedTextLabel(direccionTexto, direccionStyle);
        dir->setObjectName(QStringLiteral("empresaSucursalDireccion"));
        v->addWidget(dir);
    }
    v->addSpacing(8);
    // Trimmed first, so a value of spaces counts as missing. A branch with the telephone 555 and
    // no mail reads "Tel. 555 · —". Both values go into one arg call, so a percent sign in the
    // first is not taken for a placeholder.
    const QString tel = json::text(branch.value(QStringLiteral("telefono"))).trimmed();
    const QString mail = json::text(branch.value(QStringLiteral("email"))).trimmed();
    auto *meta = new ElidedTextLabel(QStringLiteral("Tel. %1 · %2").arg(tel.isEmpty() ? QStringLiteral("—") : tel,
                                                                        mail.isEmpty() ? QStringLiteral("—") : mail),
                                     [](const QWidget *w) { return KorvanSucursalViews::sucursalCardMetaLineStyle(w); });
    meta->setObjectName(QStringLiteral("empresaSucursalMeta"));
    v->addWidget(meta);
    auto *outer = new QVBoxLayout(target);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(KorvanSucursalViews::sucursalListingItemCard(target, v));
    return target;
}

// Puts the principal branch first, if there is one, then the secondary ones in the order of the
// state. Called from refresh on each change and from relayout when the card layout switches.
void EmpresaSucursalesSection::rebuildCards()
{
    QList<QJsonObject> shown;
    const std::optional<QJsonObject> principal = m_state.branchPrincipalParaCard();
    const QList<QJsonObject> secundarios = m_state.branchesSecundariosParaCard();
    if (principal)
        shown.append(*principal);
    shown.append(secundarios);
    // Most changes of the state, such as those of the form, leave the branches alone, and this
    // keeps their cards. The count is compared too because relayout may have emptied the
    // remembered list: with no branches left, two empty lists would match while old cards are
    // still on show.
    if (shown == m_shownBranches && m_cards.size() == shown.size())
        return;
    m_shownBranches = shown;
    // Deleting a card also takes it out of the layout. The list still holds the dead pointers
    // until it is cleared on the next line.
    qDeleteAll(m_cards);
    m_cards.clear();
    if (principal) {
        QWidget *card = buildCard(*principal, true);
        m_cardsLayout->addWidget(card);
        m_cards.append(card);
    }
    for (const QJsonObject &b : secundarios) {
        QWidget *card = buildCard(b, false);
        m_cardsLayout->addWidget(card);
        m_cards.append(card);
    }
}

// Copies the whole state into the widgets and may be called at any time. It has to stay free of
// side effects on the state, as it runs on the state's own changed signal.
void EmpresaSucursalesSection::refresh()
{
    const EmpresaFiscalState::Sucursales &s = m_state.sucursales;
    rebuildCards();
    const bool hayPrincipal = m_state.branchPrincipalParaCard().has_value();
    // The spinner is for a load with nothing to show yet; a reload with branches present keeps
    // them without it.
    const bool cargandoVacio = s.loading && s.items.isEmpty();
    m_spinner->setVisible(cargandoVacio);
    // The empty text also needs the principal card to be absent. With no items loaded but a
    // principal branch available, that card is shown and the message is not.
    const bool vacio = !cargandoVacio && s.items.isEmpty() && !hayPrincipal;
    m_empty->setVisible(vacio);
    m_empty->setText(s.error.value_or(QStringLiteral("No se pudieron cargar sucursales (branches) desde Fiscora.")));
    m_import->setText(s.importing ? QStringLiteral("Actualizando SUNAT…") : QStringLiteral("Actualizar SUNAT"));
    // The import waits for the first load, for a running import and for an open form to close.
    m_import->setEnabled(!cargandoVacio && !s.importing && !s.form.open);

    const EmpresaFiscalState::SucursalForm &f = s.form;
    m_form->setVisible(f.open);
    // A hidden form keeps its old contents; the first refresh after it opens writes the fields
    // again.
    if (!f.open)
        return;
    // The saving flag belongs to the regimen part of the state, not to the branch form, so a save
    // flagged there locks the switches and the button here.
    const bool saving = m_state.regimen.saving;
    m_codigo->setText(f.codigo.isEmpty() ? QStringLiteral("—") : f.codigo);
    m_nombreLabel->setText(f.secondary ? QStringLiteral("Nombre de sucursal *") : QStringLiteral("Nombre de sucursal"));
    // The name can be typed for a secondary branch only; for the principal one it is shown but
    // locked, and its label has no asterisk.
    m_nombre->setReadOnly(!f.secondary);
    // Setting a text moves the cursor to the end and drops the undo history. Typing has already
    // put the same text into the form, so this test leaves a field alone while the user writes in
    // it.
    if (m_nombre->text() != f.nombre)
        m_nombre->setText(f.nombre);
    m_activo->setVisible(f.secondary);
    m_activo->setEnabled(!saving);
    {
        const QSignalBlocker block(m_activo);
        m_activo->setChecked(f.activo);
    }
    const EmpresaFiscalState::Regimen &r = m_state.regimen;
    // The names chosen belong to the branch form, while the lists and loading flags of the three
    // levels come from the regimen part of the state.
    m_dep->show(r.departamentos, f.departamento, r.departamentosLoading);
    m_prov->show(r.provincias, f.provincia, r.provinciasLoading);
    m_dist->show(r.distritos, f.distrito, r.distritosLoading);
    // The same guard as for the name, for three fields at once; the pairs hold copies of the
    // texts.
    for (auto [edit, value] : {std::pair{m_direccion, f.direccion}, std::pair{m_telefono, f.telefono},
                               std::pair{m_email, f.email}})
        if (edit->text() != value)
            edit->setText(value);
    for (int i = 0; i < EmpresaFiscalState::seriesCount; ++i)
        if (m_series[i]->text() != f.series[i])
            m_series[i]->setText(f.series[i]);
    m_defaultSeries->setEnabled(!saving);
    {
        const QSignalBlocker block(m_defaultSeries);
        m_defaultSeries->setChecked(f.defaultSeries);
    }
    m_save->setLabel(f.secondary ? QStringLiteral("Guardar sucursal") : QStringLiteral("Guardar"));
    m_save->setBusy(saving);
    QPointer<EmpresaFiscalState> state(&m_state);
    // Set on each refresh: during a save the button gets an empty action, so another click has no
    // second save to start. Otherwise the action holds the state through a QPointer, since the
    // button keeps it beyond this call.
    m_save->setAction(saving ? std::function<void()>() : [state] {
        if (state)
            startDetached(state->guardarFormUbigeo(), kSucursalesSectionTag);
    });
}
