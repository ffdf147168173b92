#pragma once

#include "features/modules/clientes/models/cliente.h"
#include "features/modules/conductores/models/conductor.h"
#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/modules/fletes/models/flete.h"
#include "features/modules/vehiculos/models/vehiculo.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class KorvanLabeledField;
class KorvanSectionHeader;
class MaterialDescripcionConCatalogoField;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class ServicioSheet;
class SheetNullableDateFormField;

// Texts and choices of the operation tab, without widgets.
namespace servicio_general {

// A value without its trailing amount ("RUTA · S/ 1,200.50" → "RUTA") and
// without a trailing run of dots, dashes or bullets.
QString stripTrailingAmount(const QString &value);
// Parts split at "/": up to two on one line, three or more as the first three
// and, on a second line, the rest; joined by " · ".
QString fmtUbicacionTwoLines(const QString &text);
// The detail when not blank, else the place; trimmed.
QString fleteUbicacionSoloLugar(const std::optional<QString> &lugar, const std::optional<QString> &detalle);
// (origin, destination) of a rate as the rate card shows them; two empty texts for none.
std::pair<QString, QString> buildOrigenDestinoForFlete(const Flete *flete);
// One line of at most 200 characters for a virtual document; none when blank.
std::optional<QString> lugarParaDocumentoVirtual(const QString &text);
// " / " and "/" become " · ", white space runs one blank, trimmed.
QString prettyFleteLabel(const QString &text);
// "ORIGEN → DESTINO" from the details, else the places; the rate's name when both are empty.
QString fleteLabelRuta(const Flete &flete);
// The base amount in the rate's currency (a blank currency is PEN).
QString fleteMontoText(const Flete &flete);
// The route, " · " and the amount.
QString fleteLabelCorto(const Flete &flete);
// The customer's active rates, each id once: at its first place, with the data of its last.
QList<Flete> fletesDelCliente(const QList<Flete> &activos, std::optional<qint64> idCliente);
// The rate chosen for a customer on its own: the id when exactly one active
// entry (uncollapsed) has that customer.
std::optional<qint64> fleteUnicoDelCliente(const QList<Flete> &activos, qint64 idCliente);
std::optional<Flete> findFleteById(const QList<Flete> &fletes, std::optional<qint64> id);
// A whole number without a point, else at most 4 decimals without trailing zeros.
QString fmtMaterialCantidadGuia(double value);
// "RUC - short name".
QString clienteItemLabel(const Cliente &cliente);
// The logistics card's values: "—" for none, "ID n" for an id not among the records.
QString conductorLabel(const QList<Conductor> &conductores, std::optional<qint64> id);
QString vehiculoLabel(const QList<Vehiculo> &vehiculos, std::optional<qint64> id);

} // namespace servicio_general

// A read-only, selectable one-line value in an input's dress.
KorvanLabeledField *servicioMetaField(const QString &label, const QString &icon, const QString &value,
                                      bool placeholder = false, QWidget *parent = nullptr);
// An icon beside a label over a bold, wrapping value.
QWidget *servicioInfoDetailRow(const QString &icon, const QString &label, const QString &value,
                               QWidget *parent = nullptr);
// The rate summary card: amount and tariff, origin, destination and the optional descriptions.
QWidget *servicioFleteResumenCard(const Flete &flete, const QString &origen, const QString &destino,
                                  const QString &descripcionCarga = {}, const QString &materialDescripcion = {},
                                  QWidget *parent = nullptr);

// The "Operación" tab: identification, customer and rate, executing unit with
// driver and vehicles, material, bags or ticket weights, observations and the
// footer. It holds no data: `refresh` brings it in line with the sheet.
class ServicioSheetGeneralTab : public QWidget
{
    Q_OBJECT
public:
    explicit ServicioSheetGeneralTab(ServicioSheet &sheet, QWidget *parent = nullptr);

    void refresh();

    // Views read by tests.
    QWidget *identificacionNota() const { return m_notaExpediente; }
    QLineEdit *expedienteField() const { return m_expediente; }
    QLineEdit *numeroGuiaRemisionField() const { return m_numeroRemitente; }
    QLineEdit *numeroGuiaTransportistaField() const { return m_numeroTransportista; }
    QWidget *filaGuiaTransportista() const { return m_filaTransportista; }
    QWidget *bloqueClienteFlete() const { return m_bloqueCliente; }
    KorvanSectionHeader *headerClienteFlete() const { return m_headerCliente; }
    QComboBox *clienteCombo() const { return m_clienteCombo; }
    QComboBox *fleteCombo() const { return m_fleteCombo; }
    KorvanLabeledField *clienteField() const { return m_clienteField; }
    KorvanLabeledField *fleteField() const { return m_fleteField; }
    KorvanLabeledField *ejecutoraField() const { return m_ejecutoraField; }
    QWidget *fleteCardHost() const { return m_fleteCardHost; }
    QComboBox *ejecutoraCombo() const { return m_ejecutoraCombo; }
    QWidget *logisticsHost() const { return m_logisticsHost; }
    QWidget *bloqueMateriales() const { return m_bloqueMateriales; }
    QWidget *materialesDetalleHost() const { return m_materialesDetalle; }
    QWidget *bloqueBolsas() const { return m_bloqueBolsas; }
    QWidget *bloquePesoTicket() const { return m_bloquePeso; }
    QLineEdit *numeroTicketField() const { return m_numeroTicket; }
    QWidget *bloqueObservaciones() const { return m_bloqueObservaciones; }
    QPlainTextEdit *observacionesEdit() const { return m_observaciones; }
    QWidget *footer() const { return m_footer; }
    QPushButton *guardarButton() const { return m_guardar; }
    QPushButton *papeleraButton() const { return m_papelera; }
    QPushButton *confirmarButton() const { return m_confirmar; }

private:
    QWidget *section(const QString &icon, const QString &title, QWidget *body, KorvanSectionHeader **header = nullptr);
    QWidget *buildIdentificacion();
    QWidget *buildClienteFlete();
    QWidget *buildEjecucion();
    QWidget *buildMateriales();
    QWidget *buildBolsas();
    QWidget *buildPesoTicket();
    QWidget *buildObservaciones();
    QWidget *buildFooter();
    void refreshClienteFlete();
    void refreshEjecucion();
    void refreshMateriales();
    void refreshFooter();
    void rebuildSheet();

    ServicioSheet &m_sheet;
    bool m_refreshing = false;

    QLineEdit *m_expediente = nullptr;
    QLabel *m_notaExpediente = nullptr;
    QLineEdit *m_numeroRemitente = nullptr;
    SheetNullableDateFormField *m_fechaRemitente = nullptr;
    QWidget *m_filaTransportista = nullptr;
    QLineEdit *m_numeroTransportista = nullptr;
    SheetNullableDateFormField *m_fechaTransportista = nullptr;

    QWidget *m_bloqueCliente = nullptr;
    KorvanSectionHeader *m_headerCliente = nullptr;
    QComboBox *m_clienteCombo = nullptr;
    KorvanLabeledField *m_clienteField = nullptr;
    QComboBox *m_fleteCombo = nullptr;
    KorvanLabeledField *m_fleteField = nullptr;
    QWidget *m_fleteCardHost = nullptr;
    QString m_fleteCardKey;

    QWidget *m_bloqueEjecucion = nullptr;
    QComboBox *m_ejecutoraCombo = nullptr;
    KorvanLabeledField *m_ejecutoraField = nullptr;
    QWidget *m_logisticsHost = nullptr;
    QString m_logisticsKey;

    QWidget *m_bloqueMateriales = nullptr;
    QWidget *m_materialesDetalle = nullptr;
    QString m_materialesKey;
    MaterialDescripcionConCatalogoField *m_material = nullptr;

    QWidget *m_bloqueBolsas = nullptr;
    QWidget *m_bloquePeso = nullptr;
    QLineEdit *m_numeroTicket = nullptr;
    SheetNullableDateFormField *m_fechaTicket = nullptr;
    QList<QLineEdit *> m_pesoEdits;
    QWidget *m_bloqueObservaciones = nullptr;
    QPlainTextEdit *m_observaciones = nullptr;

    QWidget *m_footer = nullptr;
    QVBoxLayout *m_footerLayout = nullptr;
    QPushButton *m_guardar = nullptr;
    QPushButton *m_papelera = nullptr;
    QPushButton *m_confirmar = nullptr;
    std::optional<bool> m_footerPhone;
};
