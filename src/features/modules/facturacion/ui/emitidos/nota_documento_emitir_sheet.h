#pragma once

#include "core/api/issue_once.h"
#include "features/modules/facturacion/base/domain/facturacion_series_lectura.h"
#include "features/modules/facturacion/comprobantes/domain/nota_detalle_reglas.h"
#include "features/modules/facturacion/comprobantes/models/nota_documento.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"
#include "features/modules/facturacion/comprobantes/services/comprobante_emision_control.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"
#include "widgets/korvan_number_fields.h"

#include <QDateTime>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FacturacionCatalogoSelector;
class FacturacionEmitFilledButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The sheet that issues a credit or a debit note against one issued document.
// Nothing is stored until the note is sent; closing discards the input.
class NotaDocumentoEmitirSheet : public FacturacionEmisionSheetShell
{
    Q_OBJECT
public:
    NotaDocumentoEmitirSheet(const FacturacionSheetScopeBag &bag, bool credito, SunatDocumento origen,
                             QWidget *parent = nullptr);
    ~NotaDocumentoEmitirSheet() override;

    // Opens the sheet over the window of `context`; it closes itself when the
    // bag's providers go.
    static ModuleSheet<bool> *abrir(QWidget *context, const FacturacionSheetScopeBag &bag, bool credito,
                                    const SunatDocumento &origen);

    bool credito() const { return m_credito; }
    bool emitiendo() const { return m_emitiendo; }
    // Nobody knows whether an earlier send issued the note: sending again is
    // refused; "Comprobar de nuevo" looks once more.
    bool envioBloqueado() const { return m_bloqueado; }
    const QList<NotaMotivoCatalogo> &motivos() const { return m_motivos; }
    QString motivoSeleccionado() const { return m_motivo ? m_motivo->codigo : QString(); }
    const QStringList &series() const { return m_registro.series; }
    QString serieSeleccionada() const { return m_serie.value_or(QString()); }
    QString previewNumero() const;
    QString errorCarga() const { return m_errorCarga; }
    const QList<NotaItemDraft> &lineas() const { return m_items; }
    NotaTotalesPreview totales() const;
    QDate fechaEmision() const { return m_fechaEmision.date(); }
    // The note issued: the answer, or the row the look-up found.
    const std::optional<ComprobanteEmitido> &emitida() const { return m_emitida; }
    // The last message the sheet showed.
    QString ultimoMensaje() const { return m_ultimoMensaje; }

    // What the user does, for the owner and tests alike.
    void elegirMotivo(const QString &codigo);
    void elegirSerie(const QString &serie);
    void elegirFecha(QDate fecha);
    void emitir();
    // "Comprobar de nuevo" after a send whose outcome is unknown.
    void comprobarDeNuevo();

    FacturacionEmitFilledButton *emitButton() const { return m_emitButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    // Shown only while the outcome of a send is unknown.
    QPushButton *comprobarButton() const { return m_comprobar; }
    QLineEdit *glosaEdit() const { return m_glosa; }
    QLineEdit *rucEdit() const { return m_ruc; }
    QLineEdit *conceptoEdit() const { return m_concepto; }
    KorvanMoneyField *montoGlobalField() const { return m_montoGlobal; }
    KorvanQuantityField *cantidadField(int linea) const;
    KorvanMoneyField *montoLineaField(int linea) const;
    QLabel *totalView() const { return m_totalView; }

    // The days the date picker offers around `fecha`.
    static QDate primerDiaFecha(QDate fecha) { return QDate(fecha.year() - 1, 1, 1); }
    static QDate ultimoDiaFecha(QDate fecha) { return QDate(fecha.year() + 1, 1, 1); }

signals:
    // The sheet is done: true when the note was issued.
    void terminada(bool emitida);

private:
    using Emision = IssueResult<ComprobanteEmitido>;

    QCoro::Task<void> cargarCatalogos();
    QCoro::Task<void> enviar(OrderedJsonObject body, Decimal total);
    // Runs a send or a look-up and shows how it ended.
    QCoro::Task<void> seguir(std::function<QCoro::Task<Emision>()> work);
    QCoro::Task<void> elegirFechaEnCalendario();
    QString tipoTexto() const;
    QString fechaIso() const;
    Decimal montoGlobal() const;
    void mostrar(const QString &mensaje, bool error);
    void setEmitiendo(bool emitiendo);
    void reconstruir();
    void refrescarTotales();
    void refrescarAcciones();
    QWidget *construirCuerpo();
    QWidget *construirLineas();

    const FacturacionSheetScopeBag m_bag;
    const bool m_credito;
    const SunatDocumento m_origen;
    bool m_cargando = true;
    bool m_emitiendo = false;
    bool m_bloqueado = false;
    QString m_errorCarga;
    QList<NotaMotivoCatalogo> m_motivos;
    std::optional<NotaMotivoCatalogo> m_motivo;
    SeriesComprobanteRegistro m_registro;
    std::optional<QString> m_serie;
    QDateTime m_fechaEmision;
    QList<NotaItemDraft> m_items;
    // The texts live across rebuilds of the body.
    QString m_glosaTexto;
    QString m_conceptoTexto;
    QString m_montoGlobalTexto;
    QString m_rucTexto;
    QString m_ultimoMensaje;
    // While unknown: the text shown and the look-up "Comprobar de nuevo" runs.
    QString m_avisoTexto;
    std::function<QCoro::Task<Emision>(const QObject *)> m_comprobarDeNuevo;
    QString m_textoOcupado;
    std::optional<ComprobanteEmitido> m_emitida;

    QPointer<QLineEdit> m_glosa;
    QPointer<QLineEdit> m_ruc;
    QPointer<QLineEdit> m_concepto;
    QPointer<KorvanMoneyField> m_montoGlobal;
    QList<QPointer<KorvanQuantityField>> m_cantidades;
    QList<QPointer<KorvanMoneyField>> m_montosLinea;
    QPointer<QLabel> m_subtotalView;
    QPointer<QLabel> m_igvView;
    QPointer<QLabel> m_totalView;
    QPointer<QLabel> m_avisoBloqueo;
    QPointer<QPushButton> m_comprobar;
    FacturacionEmitFilledButton *m_emitButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
