#include "features/modules/comprobantes/ui/nuevo_comprobante_paso_origen.h"

#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_piezas.h"
#include "widgets/finanzas_sheet_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace nuevo_comprobante_ui;

namespace {

QString tituloGasto(const GastoPendiente &g)
{
    const QString d = g.descripcion.value_or(QString()).trimmed();
    return d.isEmpty() ? QStringLiteral("Gasto #%1").arg(g.idGasto) : d;
}

QString detalleGasto(const GastoPendiente &g)
{
    QStringList partes;
    if (g.fechaGasto)
        partes << formatAppDate(*g.fechaGasto);
    const Decimal pagado = g.montoAplicadoEnPago && *g.montoAplicadoEnPago > Decimal() ? *g.montoAplicadoEnPago : g.pagado;
    partes << QStringLiteral("Pagado %1").arg(formatAppCurrency(pagado, g.moneda));
    return partes.join(QStringLiteral(" · "));
}

} // namespace

NuevoComprobantePasoOrigen::NuevoComprobantePasoOrigen(NuevoComprobanteSheetState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_cargando = new QProgressBar(this);
    m_cargando->setRange(0, 0);
    m_cargando->setTextVisible(false);
    m_cargando->setFixedHeight(3);
    column->addWidget(m_cargando);

    m_fallo = new QWidget(this);
    auto *fallo = new QHBoxLayout(m_fallo);
    fallo->setContentsMargins(0, 0, 0, 0);
    m_error = etiqueta(m_fallo, QString(), [](const KorvanThemeData &t) { return t.text.bodyMedium.withColor(t.scheme.error); });
    m_error->setObjectName(QStringLiteral("nuevoComprobanteErrorCarga"));
    m_reintentar = new QPushButton(QStringLiteral("Reintentar"), m_fallo);
    m_reintentar->setObjectName(QStringLiteral("nuevoComprobanteReintentar"));
    connect(m_reintentar, &QPushButton::clicked, this, [this] { m_state.reintentarCarga(); });
    fallo->addWidget(m_error, 1);
    fallo->addWidget(m_reintentar, 0, Qt::AlignTop);
    column->addWidget(m_fallo);

    m_corte = etiqueta(this, QString(), leyenda);
    m_corte->setObjectName(QStringLiteral("nuevoComprobanteNotaCorte"));
    column->addWidget(m_corte);

    auto *base = new QWidget;
    auto *baseColumn = new QVBoxLayout(base);
    baseColumn->setContentsMargins(0, 0, 0, 0);
    baseColumn->setSpacing(4);
    m_baseTitulo = etiqueta(base, QString(), valorFuerte);
    m_baseDetalle = etiqueta(base, QString(), leyenda);
    baseColumn->addWidget(m_baseTitulo);
    baseColumn->addWidget(m_baseDetalle);
    m_relacionadosTitulo = etiqueta(base, QStringLiteral("También justifica"), leyenda);
    baseColumn->addSpacing(8);
    baseColumn->addWidget(m_relacionadosTitulo);
    m_relacionados = new QVBoxLayout;
    m_relacionados->setSpacing(4);
    baseColumn->addLayout(m_relacionados);
    column->addWidget(FinanzasSheetTheme::groupedSection(this, base, QStringLiteral("receipt_long_outlined"),
                                                         QStringLiteral("Gasto base")));
    column->addStretch(1);

    connect(&m_state, &NuevoComprobanteSheetState::changed, this, [this] { refrescar(); });
    refrescar();
}

void NuevoComprobantePasoOrigen::refrescar()
{
    m_cargando->setVisible(m_state.cargando());
    const QString error = m_state.errorCarga();
    ponerTexto(m_error, error);
    m_fallo->setVisible(!error.isEmpty());
    m_reintentar->setEnabled(!m_state.cargando());
    const QString corte = m_state.notaListasCortadas();
    ponerTexto(m_corte, corte.isEmpty() ? QString() : QStringLiteral("Se leyeron los %1.").arg(corte));
    m_corte->setVisible(!corte.isEmpty());

    const QList<GastoPendiente> seleccion = m_state.gastosSeleccionados();
    const std::optional<GastoPendiente> &base = m_state.gastoPrincipal();
    ponerTexto(m_baseTitulo, base ? tituloGasto(*base) : QStringLiteral("Selecciona el gasto base para el comprobante"));
    ponerTexto(m_baseDetalle, base ? detalleGasto(*base) : QString());
    m_baseDetalle->setVisible(base.has_value());

    QList<GastoPendiente> otros;
    for (const GastoPendiente &g : seleccion) {
        if (!base || g.idGasto != base->idGasto)
            otros.append(g);
    }
    QString firma;
    for (const GastoPendiente &g : otros)
        firma += tituloGasto(g) + detalleGasto(g) + QLatin1Char('\n');
    m_relacionadosTitulo->setVisible(!otros.isEmpty());
    if (firma == m_firmaRelacionados)
        return;
    m_firmaRelacionados = firma;
    while (QLayoutItem *item = m_relacionados->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const GastoPendiente &g : otros) {
        auto *fila = etiqueta(nullptr, tituloGasto(g) + QStringLiteral(" · ") + detalleGasto(g), cuerpo);
        m_relacionados->addWidget(fila);
    }
}
