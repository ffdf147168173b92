#pragma once

#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include <QByteArray>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class FinanzasAdjuntoTile;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace nuevo_comprobante_consulta {

// The saved file's base name: every character but the ASCII letters, digits,
// "_", "-" and "." becomes "_" ("F 001-12" → "F_001-12").
QString nombreBaseArchivo(const QString &titulo);
// "serie-número", "Comprobante" when both are blank.
QString tituloAdjunto(const QString &serie, const QString &numero);
// "F001-—", "—" when both are blank.
QString serieNumero(const QString &serie, const QString &numero);

} // namespace nuevo_comprobante_consulta

// A confirmed voucher consulted: its title, then "Documento", "Emisor",
// "Ítem(s)" and "Comprobante adjunto", and "Cerrar". Nothing can be edited.
class NuevoComprobanteConsultaSheet : public QWidget
{
    Q_OBJECT
public:
    NuevoComprobanteConsultaSheet(NuevoComprobanteDependencias deps, NuevoComprobanteEntrada entrada,
                                  QWidget *parent = nullptr);

    NuevoComprobanteSheetState &state() { return *m_state; }
    QLabel *titulo() const { return m_titulo; }
    QWidget *cuerpo() const { return m_cuerpo; }
    QPushButton *cerrar() const { return m_cerrar; }
    // None while loading or without an attachment.
    FinanzasAdjuntoTile *adjunto() const { return m_tile; }

    // The documents hub for the voucher's file (the first candidate that
    // gives bytes a preview can show).
    QCoro::Task<void> abrirAdjuntoPreview();
    // The first candidate file that downloads with content a preview can
    // read; else the first with content; none when none gives bytes.
    static QCoro::Task<std::optional<QByteArray>> descargarAdjunto(ComprobantesApi *api, QList<qint64> candidatos);

signals:
    void cerrado();

private:
    void reconstruir();
    QCoro::Task<void> cargarMiniatura();

    NuevoComprobanteSheetState *m_state;
    QLabel *m_titulo;
    QScrollArea *m_scroll;
    QWidget *m_cuerpo = nullptr;
    QVBoxLayout *m_columna;
    QPushButton *m_cerrar;
    FinanzasAdjuntoTile *m_tile = nullptr;
    bool m_miniaturaPedida = false;
};

// The documents hub for the voucher's attachment (the consultation's tile
// and step 3's). Reads the state only before its first wait.
QCoro::Task<void> abrirAdjuntoComprobantePreview(QWidget *context, const NuevoComprobanteSheetState &state);

// Opens the consultation over `context` (92 % of the window's height).
QCoro::Task<void> abrirNuevoComprobanteConsulta(QWidget *context, NuevoComprobanteDependencias deps,
                                                NuevoComprobanteEntrada entrada);
