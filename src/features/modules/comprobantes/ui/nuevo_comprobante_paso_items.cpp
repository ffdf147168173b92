#include "features/modules/comprobantes/ui/nuevo_comprobante_paso_items.h"

#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_cuadre_card.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_piezas.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_fields.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace nuevo_comprobante_ui;

NuevoComprobantePasoItems::NuevoComprobantePasoItems(NuevoComprobanteSheetState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *cuerpo = new QWidget;
    auto *cuerpoCol = new QVBoxLayout(cuerpo);
    cuerpoCol->setContentsMargins(0, 0, 0, 0);
    cuerpoCol->setSpacing(10);
    m_columnaLineas = new QVBoxLayout;
    m_columnaLineas->setSpacing(10);
    cuerpoCol->addLayout(m_columnaLineas);
    m_agregar = new QPushButton(QStringLiteral("Agregar ítem"), cuerpo);
    m_agregar->setObjectName(QStringLiteral("nuevoComprobanteAgregarItem"));
    m_agregar->setAutoDefault(false);
    connect(m_agregar, &QPushButton::clicked, this, [this] { m_state.agregarDetalle(); });
    cuerpoCol->addWidget(m_agregar, 0, Qt::AlignLeft);

    auto *resumen = new QHBoxLayout;
    m_asignado = etiqueta(cuerpo, QString(), leyenda);
    m_saldo = etiqueta(cuerpo, QString(), leyenda);
    m_saldo->setAlignment(Qt::AlignRight);
    resumen->addWidget(m_asignado, 1);
    resumen->addWidget(m_saldo, 1);
    cuerpoCol->addLayout(resumen);

    column->addWidget(FinanzasSheetTheme::groupedSection(this, cuerpo, QStringLiteral("list_alt_outlined"),
                                                         QStringLiteral("Ítems")));
    m_cuadre = new NuevoComprobanteCuadreCard(m_state);
    column->addWidget(FinanzasSheetTheme::groupedSection(this, m_cuadre, QStringLiteral("balance_rounded"),
                                                         QStringLiteral("Cuadre")));
    column->addStretch(1);

    connect(&m_state, &NuevoComprobanteSheetState::changed, this, [this] { refrescar(); });
    refrescar();
}

int NuevoComprobantePasoItems::indiceDe(quint64 uid) const
{
    const QList<NuevoComprobanteLinea> &d = m_state.detalle();
    for (int i = 0; i < d.size(); ++i) {
        if (d[i].uid == uid)
            return i;
    }
    return -1;
}

NuevoComprobantePasoItems::Linea NuevoComprobantePasoItems::crearLinea(quint64 uid)
{
    Linea l;
    l.uid = uid;
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("nuevoComprobanteLinea"));
    followKorvanTheme(card, [card] {
        const KorvanThemeData t = KorvanTheme::of(card);
        card->setStyleSheet(QStringLiteral("QFrame#nuevoComprobanteLinea { border: 1px solid %1; border-radius: 12px; }")
                                .arg(korvan_color::cssColor(t.scheme.outlineVariant)));
    });
    l.card = card;
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);

    auto *cabecera = new QHBoxLayout;
    l.importe = etiqueta(card, QString(), valorFuerte);
    cabecera->addWidget(l.importe, 1);
    l.quitar = new QPushButton(QStringLiteral("Quitar"), card);
    l.quitar->setAutoDefault(false);
    connect(l.quitar, &QPushButton::clicked, this, [this, uid] { m_state.quitarDetalle(indiceDe(uid)); });
    cabecera->addWidget(l.quitar);
    col->addLayout(cabecera);
    l.clasificador = etiqueta(card, QString(), leyenda);
    col->addWidget(l.clasificador);

    l.descripcion = new QLineEdit;
    KorvanLabeledField *desc = moduleMasterSheetInputDecoration(l.descripcion, QStringLiteral("Descripción"));
    desc->setParent(card);
    connect(l.descripcion, &QLineEdit::textEdited, this,
            [this, uid](const QString &t) { m_state.setDescripcion(indiceDe(uid), t); });
    col->addWidget(desc);

    auto *numeros = new QHBoxLayout;
    numeros->setSpacing(8);
    l.cantidad = new KorvanQuantityField({.label = QStringLiteral("Cantidad"), .rule = NuevoComprobanteSheetState::reglaCantidad()}, card);
    connect(l.cantidad->edit(), &QLineEdit::textEdited, this,
            [this, uid](const QString &t) { m_state.setCantidadTexto(indiceDe(uid), t); });
    numeros->addWidget(l.cantidad, 1);
    auto *stepper = new QVBoxLayout;
    stepper->setSpacing(2);
    l.mas = new QToolButton(card);
    l.mas->setText(QStringLiteral("+"));
    l.mas->setToolTip(QStringLiteral("Sumar 0,001"));
    l.menos = new QToolButton(card);
    l.menos->setText(QStringLiteral("−"));
    l.menos->setToolTip(QStringLiteral("Restar 0,001"));
    connect(l.mas, &QToolButton::clicked, this, [this, uid] { m_state.nudgeCantidadMilesimo(indiceDe(uid), 1); });
    connect(l.menos, &QToolButton::clicked, this, [this, uid] { m_state.nudgeCantidadMilesimo(indiceDe(uid), -1); });
    stepper->addStretch(1);
    stepper->addWidget(l.mas);
    stepper->addWidget(l.menos);
    numeros->addLayout(stepper);
    l.unitario = new KorvanMoneyField({.label = QStringLiteral("Unitario"), .rule = NuevoComprobanteSheetState::reglaUnitario()}, card);
    connect(l.unitario->edit(), &QLineEdit::textEdited, this,
            [this, uid](const QString &t) { m_state.setUnitarioTexto(indiceDe(uid), t); });
    numeros->addWidget(l.unitario, 1);
    col->addLayout(numeros);
    return l;
}

void NuevoComprobantePasoItems::reconstruirSiCambio()
{
    const QList<NuevoComprobanteLinea> &d = m_state.detalle();
    bool igual = d.size() == m_lineas.size();
    for (int i = 0; igual && i < d.size(); ++i)
        igual = d[i].uid == m_lineas[i].uid;
    if (igual)
        return;
    // Cards of lines that stay are kept (focus and caret with them).
    QList<Linea> nuevas;
    for (const NuevoComprobanteLinea &linea : d) {
        auto it = std::find_if(m_lineas.begin(), m_lineas.end(), [&](const Linea &l) { return l.uid == linea.uid; });
        if (it != m_lineas.end()) {
            nuevas.append(*it);
            m_lineas.erase(it);
        } else {
            nuevas.append(crearLinea(linea.uid));
        }
    }
    for (const Linea &vieja : m_lineas)
        delete vieja.card;
    m_lineas = nuevas;
    for (int i = 0; i < m_lineas.size(); ++i)
        m_columnaLineas->insertWidget(i, m_lineas[i].card);
}

void NuevoComprobantePasoItems::refrescar()
{
    reconstruirSiCambio();
    const NuevoComprobanteSheetState &s = m_state;
    const QList<NuevoComprobanteLinea> &d = s.detalle();
    const bool fijo = s.detalleMultiGastoFijo();
    for (int i = 0; i < m_lineas.size(); ++i) {
        const Linea &v = m_lineas[i];
        const NuevoComprobanteLinea &l = d[i];
        ponerEdit(v.descripcion, l.descripcion);
        ponerEdit(v.cantidad->edit(), l.cantidadTexto);
        ponerEdit(v.unitario->edit(), l.unitarioTexto);
        v.unitario->setCurrencyPrefix(s.moneda());
        const bool saldo = s.lineaUsaCalculoSaldoFijo(i);
        v.cantidad->edit()->setPlaceholderText(saldo ? QStringLiteral("Ingresá cantidad · calcula precio")
                                                     : QStringLiteral("Libre · ej. 32 litros"));
        ponerTexto(v.importe, QStringLiteral("%1 · %2").arg(saldo ? QStringLiteral("Saldo") : QStringLiteral("Importe libre"),
                                                             formatAppCurrency(s.importeItemEfectivoLinea(i), s.moneda())));
        const QString clasificador = l.etiquetaClasificador();
        ponerTexto(v.clasificador, clasificador);
        v.clasificador->setVisible(!clasificador.isEmpty());
        v.quitar->setEnabled(!fijo && d.size() > 1);
    }
    m_agregar->setEnabled(!fijo);
    const std::optional<int> saldo = s.indiceLineaSaldo();
    ponerTexto(m_asignado, QStringLiteral("Asignado %1").arg(formatAppCurrency(s.sumaImporteLineasLibres(), s.moneda())));
    ponerTexto(m_saldo, QStringLiteral("Saldo %1")
                            .arg(formatAppCurrency(saldo ? s.importeSaldoFijoLinea(*saldo).value_or(Decimal()) : Decimal(),
                                                   s.moneda())));
}
