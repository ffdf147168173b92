/*
 * Edits the goods lines of a guide form directly in a model owned by the caller, with one block of
 * widgets per line. The line's key ties the two together, since positions shift when a line is
 * removed. Adding, removing and choosing a unit change the model first, then call sync() to bring
 * the blocks in line, and last emit changed(). Typing in the description or quantity skips sync()
 * and only updates the model and signals.
 */
#include "features/modules/facturacion/ui/guias/guia_lineas_bienes_section.h"

#include "features/general/ui/material_descripcion_field.h"
#include "features/modules/facturacion/guias/domain/guia_lineas_bienes.h"
#include "features/modules/facturacion/ui/shared/facturacion_unidad_selector.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/module_sheet_fields.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

// The model is held by reference and must outlive the section. Lines it already has get their
// blocks from the sync() at the end, without a changed() signal.
GuiaLineasBienesSection::GuiaLineasBienesSection(GuiaLineasBienes &lineas, GuiaLineasBienesOpciones opciones,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_lineas(lineas)
    , m_opciones(opciones)
    , m_column(new QVBoxLayout)
    , m_agregar(new QToolButton)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_agregar->setText(QStringLiteral("Línea"));
    m_agregar->setIconSize(QSize(18, 18));
    m_agregar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_agregar->setAutoRaise(true);
    outer->addWidget(m_agregar, 0, Qt::AlignRight);
    m_column->setSpacing(16);
    outer->addLayout(m_column);
    connect(m_agregar, &QToolButton::clicked, this, [this] {
        // Checked here as well as through the disabled button, so a line can't be added while
        // sending whatever state the button is in.
        if (m_enviando)
            return;
        m_lineas.agregarLinea();
        sync();
        emit changed();
    });
    sync();
}

GuiaLineasBienesSection::~GuiaLineasBienesSection()
{
    // The blocks go after the section: a focused field that loses its focus
    // on the way still signals, and nothing of the section may answer then.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
    // The unit selector reports through a stored function, not a signal, so the disconnect above
    // doesn't reach it and it has to be emptied separately.
    for (auto *unidad : findChildren<FacturacionUnidadSelector *>())
        unidad->setOnChanged({});
}

// The list is stored for blocks created later and passed on to those that exist, hidden ones
// included. The lines don't change, so changed() isn't emitted.
void GuiaLineasBienesSection::setCatalogo(const QStringList &catalogo)
{
    m_catalogo = catalogo;
    for (QWidget *bloque : std::as_const(m_bloques))
        if (auto *field = bloque->findChild<MaterialDescripcionCatalogoOverlayField *>())
            field->setCatalogo(catalogo);
}

void GuiaLineasBienesSection::setEnviando(bool enviando)
{
    m_enviando = enviando;
    sync();
}

// The key must belong to a line already in the model, because its index is used at once to read
// the starting texts. The caller puts the block into m_bloques and into the column. The object
// names given here are how sync() finds the parts again, so both places must agree.
QWidget *GuiaLineasBienesSection::crearBloque(quint64 key)
{
    auto *bloque = new QWidget(this);
    auto *column = new QVBoxLayout(bloque);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    auto *titulo = new QLabel;
    titulo->setObjectName(QStringLiteral("titulo"));
    header->addWidget(titulo, 1);
    auto *quitar = new QToolButton;
    quitar->setObjectName(QStringLiteral("quitar"));
    quitar->setAutoRaise(true);
    quitar->setIconSize(QSize(20, 20));
    header->addWidget(quitar);
    column->addLayout(header);

    MaterialDescripcionCatalogoOverlayField::Options options;
    options.labelText = QStringLiteral("Descripción");
    options.hintText = QStringLiteral("Escribe o elige del catálogo");
    options.maxLines = 1;
    options.minLines = 1;
    options.limitOnlyWhenEmpty = true;
    options.listMaxHeight = 200;
    options.optionMaxLines = m_opciones.lineasPorSugerencia;
    options.enterPicksHighlighted = m_opciones.enterAceptaSugerencia;
    options.sentenceCapitalization = m_opciones.mayusculaInicial;
    // Good only for reading the starting values during construction. The handlers below capture
    // the key and look the index up each time: with keys 7, 8 and 9, removing 8 moves 9 from index
    // 2 to 1.
    const int index = m_lineas.indexOfKey(key);
    auto *descripcion = new MaterialDescripcionCatalogoOverlayField(options, m_catalogo,
                                                                    m_lineas.lineas().at(size_t(index)).descripcion);
    column->addWidget(descripcion);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *cantidad = new QLineEdit(m_lineas.lineas().at(size_t(index)).cantidad);
    cantidad->setObjectName(QStringLiteral("cantidad"));
    cantidad->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    KorvanLabeledField *cantidadWrap = moduleMasterSheetInputDecoration(cantidad, QStringLiteral("Cantidad"));
    // Quantity and unit both ignore their width hints and have the same stretch, so they split the
    // row evenly whatever they contain.
    cantidadWrap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(cantidadWrap, 1, Qt::AlignTop);
    auto *unidad = new FacturacionUnidadSelector;
    unidad->setObjectName(QStringLiteral("unidad"));
    unidad->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(unidad, 1, Qt::AlignTop);
    column->addLayout(row);

    connect(quitar, &QToolButton::clicked, this, [this, key] {
        if (m_enviando)
            return;
        // A refused removal changes nothing and sends no signal. After an accepted one sync()
        // hides this block and doesn't delete it, so the button still exists while its own click
        // is being handled.
        if (m_lineas.quitarLinea(m_lineas.indexOfKey(key))) {
            sync();
            emit changed();
        }
    });
    // No sync() here or for the quantity: the editor already shows what was typed, and the titles
    // and buttons don't depend on it.
    connect(descripcion, &MaterialDescripcionCatalogoOverlayField::changed, this, [this, key, descripcion] {
        m_lineas.setDescripcion(m_lineas.indexOfKey(key), descripcion->text());
        emit changed();
    });
    // textEdited comes from the user's typing only, so setting the text from code wouldn't write
    // back to the model.
    connect(cantidad, &QLineEdit::textEdited, this, [this, key](const QString &text) {
        m_lineas.setCantidad(m_lineas.indexOfKey(key), text);
        emit changed();
    });
    unidad->setOnChanged([this, key](const QString &codigo) {
        const int index = m_lineas.indexOfKey(key);
        if (m_opciones.normalizarUnidad)
            m_lineas.setUnidad(index, codigo);
        else
            m_lineas.setUnidadElegida(index, codigo);
        // Shows the unit as the model stored it, which with normalizarUnidad may differ from the
        // code just chosen.
        sync();
        emit changed();
    });
    return bloque;
}

// Brings the column in line with the model: hides every block, empties the layout, then goes
// through the lines creating missing blocks and showing those still in use. It refreshes the
// number, icons, enabled state and unit, but leaves the description and quantity texts as they
// are.
void GuiaLineasBienesSection::sync()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    m_agregar->setIcon(MaterialIcons::icon(QStringLiteral("add"), theme.scheme.primary));
    m_agregar->setEnabled(!m_enviando);
    // Removed lines keep their blocks, hidden, until the section goes.
    for (QWidget *bloque : std::as_const(m_bloques))
        bloque->hide();
    // Deleting a layout item doesn't delete its widget, so the blocks survive this and can be
    // added again below.
    while (m_column->count() > 0)
        delete m_column->takeAt(0);
    int numero = 0;
    for (const GrrLineaItem &linea : m_lineas.lineas()) {
        QWidget *bloque = m_bloques.value(linea.key);
        if (!bloque) {
            bloque = crearBloque(linea.key);
            m_bloques.insert(linea.key, bloque);
        }
        // The number is the line's place, not its key: after removing the first of three, the old
        // second and third become "Línea 1" and "Línea 2".
        ++numero;
        if (numero > 1) {
            auto *divider = new QFrame;
            divider->setFixedHeight(1);
            QColor color = theme.scheme.outlineVariant;
            color.setAlphaF(0.4);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(color.name(QColor::HexArgb)));
            m_column->addWidget(divider);
        }
        m_column->addWidget(bloque);
        bloque->show();
        auto *titulo = bloque->findChild<QLabel *>(QStringLiteral("titulo"));
        titulo->setText(QStringLiteral("Línea %1").arg(numero));
        theme.text.labelMedium.withWeight(700).withColor(theme.scheme.primary).applyTo(titulo);
        auto *quitar = bloque->findChild<QToolButton *>(QStringLiteral("quitar"));
        quitar->setIcon(MaterialIcons::icon(QStringLiteral("delete"), theme.scheme.onSurfaceVariant));
        // Whether a line may go is the model's decision for the whole list, so the button appears
        // or disappears on all lines together.
        quitar->setVisible(m_lineas.puedeQuitar());
        quitar->setEnabled(!m_enviando);
        bloque->findChild<QLineEdit *>(QStringLiteral("cantidad"))->setEnabled(!m_enviando);
        bloque->findChild<MaterialDescripcionCatalogoOverlayField *>()->editor()->setEnabled(!m_enviando);
        auto *unidad = bloque->findChild<FacturacionUnidadSelector *>(QStringLiteral("unidad"));
        unidad->setUnidadInputs({QStringLiteral("bien"), linea.unidad, QStringLiteral("Unidad"), !m_enviando, false, false});
    }
}
