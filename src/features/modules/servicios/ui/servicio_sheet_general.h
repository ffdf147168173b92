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
// Segments split at "/": up to two on one line, three or more as the first three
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

// Drop-down rows in two parts (the inline confirmation forms use them too):
// beside each other (route, amount) or stacked (unit, responsible).
constexpr int kServicioRolPrincipal = Qt::UserRole + 1;
constexpr int kServicioRolSecundario = Qt::UserRole + 2;
class QStyledItemDelegate;
QStyledItemDelegate *servicioDosPartesDelegate(bool apiladas, QObject *parent);

// The customer, rate and executing-unit drop-downs with the rate and
// logistics cards, as the operation tab and the operation start block of the
// shipper's guide tab show them. Object names start with `prefijo`
// ("general_", "remitente_").
class ServicioOperacionSelectores : public QObject
{
    Q_OBJECT
public:
    ServicioOperacionSelectores(ServicioSheet &sheet, const QString &prefijo, QWidget *parent);

    void refreshClienteFlete();
    void refreshEjecucion();
    // While its owner brings the views in line, choices rebuild nothing.
    const bool *refreshing = nullptr;

    QComboBox *clienteCombo = nullptr;
    KorvanLabeledField *clienteField = nullptr;
    QComboBox *fleteCombo = nullptr;
    KorvanLabeledField *fleteField = nullptr;
    QWidget *fleteCardHost = nullptr;
    QComboBox *ejecutoraCombo = nullptr;
    KorvanLabeledField *ejecutoraField = nullptr;
    QWidget *logisticsHost = nullptr;

private:
    void rebuildSheet();

    ServicioSheet &m_sheet;
    QString m_fleteCardKey;
    QString m_logisticsKey;
};

// The operation start block of the shipper's guide tab: the guide's date,
// customer and rate, then the executing unit and, with `incluirMaterial`,
// the cargo material. It holds no data and follows the sheet's rebuilds.
class ServicioOperacionInicioRemitente : public QWidget
{
    Q_OBJECT
public:
    ServicioOperacionInicioRemitente(ServicioSheet &sheet, bool incluirMaterial = true, QWidget *parent = nullptr);

    void refresh();
    ServicioOperacionSelectores *selectores() const { return m_sel; }
    SheetNullableDateFormField *fechaGuiaRemitente() const { return m_fecha; }
    MaterialDescripcionConCatalogoField *material() const { return m_material; }

private:
    ServicioSheet &m_sheet;
    ServicioOperacionSelectores *m_sel = nullptr;
    SheetNullableDateFormField *m_fecha = nullptr;
    MaterialDescripcionConCatalogoField *m_material = nullptr;
    bool m_refreshing = false;
};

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
    QComboBox *clienteCombo() const { return m_sel->clienteCombo; }
    QComboBox *fleteCombo() const { return m_sel->fleteCombo; }
    KorvanLabeledField *clienteField() const { return m_sel->clienteField; }
    KorvanLabeledField *fleteField() const { return m_sel->fleteField; }
    KorvanLabeledField *ejecutoraField() const { return m_sel->ejecutoraField; }
    QWidget *fleteCardHost() const { return m_sel->fleteCardHost; }
    QComboBox *ejecutoraCombo() const { return m_sel->ejecutoraCombo; }
    QWidget *logisticsHost() const { return m_sel->logisticsHost; }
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
    QWidget *buildIdentificacion();
    QWidget *buildClienteFlete();
    QWidget *buildEjecucion();
    QWidget *buildMateriales();
    QWidget *buildBolsas();
    QWidget *buildPesoTicket();
    QWidget *buildObservaciones();
    QWidget *buildFooter();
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

    ServicioOperacionSelectores *m_sel = nullptr;
    QWidget *m_bloqueCliente = nullptr;
    KorvanSectionHeader *m_headerCliente = nullptr;

    QWidget *m_bloqueEjecucion = nullptr;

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
