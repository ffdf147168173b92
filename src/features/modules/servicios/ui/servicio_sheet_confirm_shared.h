#pragma once

#include "features/modules/clientes/models/cliente.h"
#include "features/modules/conductores/models/conductor.h"
#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/modules/fletes/models/flete.h"
#include "features/modules/servicios/models/guia_extracted.h"
#include "features/modules/servicios/models/servicio.h"
#include "features/modules/servicios/models/servicio_inputs.h"
#include "features/modules/servicios/ui/servicio_sheet_preview.h"
#include "features/modules/vehiculos/models/vehiculo.h"

#include <QColor>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

class InlineConfirmPanel;
class KorvanLabeledField;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class ServicioSheet;
class ServicioTextController;

// Rules the guide and ticket confirmation forms share, without widgets.
namespace inline_confirm {

// "yyyy-mm-dd".
QString fmtDateLong(const QDate &date);
// "dd/mm/yyyy": day and month in two digits, the year as it is.
QString fmtDateShort(const QDate &date);

// Stretch factors of the identification row's three fields for its width.
std::array<int, 3> identificacionProporciones(int width);
// Dates read in the long form from 520 wide on.
bool identificacionFechaLarga(int width);

enum class RutaEstado { ninguno, cargando, sinRutas, eligeRuta };
// What the route callout tells. Loading and "choose" only apply while the
// rate can be chosen; a client whose loaded rates are none always blocks.
RutaEstado rutaEstado(std::optional<qint64> idCliente, int fletesDelCliente, std::optional<qint64> idFlete,
                      std::optional<qint64> idClienteFletes, bool fleteEditable = true);

// The guide shown in extracted mode: the first number under `numeroKeys`
// joined with the series ("serie_eg", "serieEg") unless it already holds it.
QString guiaTextoExtraido(const QJsonObject &extra, const QStringList &numeroKeys);
QStringList numeroKeysRemitente();
QStringList numeroKeysTransportista();

// (material, cargo description) of the rate card; "null" counts as empty.
std::pair<QString, QString> materialDesdeExtra(const QJsonObject &extra);

// The one active client whose RUC digits are the guide's; none for none or several.
std::optional<qint64> clientePorRuc(const QList<Cliente> &clientes, const std::optional<QString> &ruc);

// A rate not among the client's is dropped; then the only one is chosen.
// Nothing changes while the client has no rates.
std::optional<qint64> fleteAjustado(std::optional<qint64> idFlete, const QList<Flete> &delCliente);

// Units matching the guide's driver and plates first, in their order, then
// the others by lower-cased display name.
QList<Ejecutora> ejecutorasParaDropdown(const QList<Ejecutora> &sugeridas, const QList<Ejecutora> &activas);

struct RutaCallout
{
    QString icon;
    QString title;
    QString message;
};
// The callout of a route state; none for `ninguno`.
std::optional<RutaCallout> rutaCallout(RutaEstado estado, int fletesDelCliente);

// The date the calendar offers: 1 January 2020 to 31 December 2100.
QDate clampFechaPicker(const QDate &date);

} // namespace inline_confirm

// The compact read-only field: label, a small icon and the value (selectable
// or cut with an ellipsis); with `onTap` the whole field is a button.
QWidget *inlineMetaFieldCompact(QWidget *parent, const QString &label, const QString &icon, bool selectable,
                                const QString &value, std::function<void()> onTap = {}, bool placeholder = false);
// A tinted box with the icon, the title in semi-bold and the message below.
QWidget *inlineFlowInfoCallout(QWidget *parent, const QString &icon, const QString &message, const QString &title,
                               std::optional<QColor> tint = std::nullopt);
// The driver and vehicles of a unit: "—" without an id, "ID n" when not among the active records.
QWidget *inlineLogisticsInfoCard(QWidget *parent, const QList<Conductor> &conductores,
                                 std::optional<qint64> idConductor, std::optional<qint64> idVehiculo,
                                 std::optional<qint64> idVehiculoSecundario, const QList<Vehiculo> &vehiculos);

// The identification row: three cells in the proportions of its width, which
// it reports on each resize so the dates may switch form.
class InlineIdentificacionRow : public QWidget
{
    Q_OBJECT
public:
    explicit InlineIdentificacionRow(QWidget *parent = nullptr);
    // Replaces the cell's widget; the old one is deleted.
    void setCell(int index, QWidget *widget);
    QWidget *cell(int index) const { return m_cells[index]; }
    bool fechaLarga() const { return inline_confirm::identificacionFechaLarga(width()); }

signals:
    void widthModeChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QHBoxLayout *m_row;
    std::array<QWidget *, 3> m_cells{};
    bool m_lastLarga = false;
};

// Panel operations both guide forms use; they reach the sheet's form state.
struct InlineConfirmShared
{
    // The sheet above the widget, if any.
    static ServicioSheet *sheetOf(const QWidget *widget);
    // The client's active rates (every active rate, never a screen's search).
    static QList<Flete> fletesDelCliente(ServicioSheet &sheet, std::optional<qint64> idCliente);
    static QList<Cliente> clientesActivos(ServicioSheet &sheet);
    static QList<Ejecutora> ejecutorasActivas(ServicioSheet &sheet);
    static QList<Conductor> conductoresActivos(ServicioSheet &sheet);
    static QList<Vehiculo> vehiculosActivos(ServicioSheet &sheet);
    // The units matching the panel's guide.
    static QList<Ejecutora> ejecutorasSugeridas(InlineConfirmPanel &panel, ServicioSheet &sheet);

    // Loads the client's rates and settles the rate choice; nothing for a ticket.
    static QCoro::Task<void> ensureFletesForInlinePanel(InlineConfirmPanel *panel, ServicioSheet *sheet);
    // The unit with its driver and vehicles (each only when 1 or more).
    static void applyAutoPickEjecutora(InlineConfirmPanel &panel, const Ejecutora &ejecutora);
    // A unit chosen in a dropdown: as above, or the three ids emptied for an unknown id.
    static void elegirEjecutora(InlineConfirmPanel &panel, ServicioSheet &sheet, std::optional<qint64> idEjecutora);

    static QCoro::Task<void> pickFechaServicioInlineConfirm(InlineConfirmPanel *panel, ServicioSheet *sheet,
                                                            std::optional<QDate> initial);
    static QCoro::Task<void> pickManualFechaGuiaRemitente(InlineConfirmPanel *panel);
    static QCoro::Task<void> pickManualFechaGuiaTransportista(InlineConfirmPanel *panel);

    // What a guide's confirmation does alike for both guides; `tag` starts their log lines.
    // Creates the sheet's service, else updates it when `actualizar`; the id. Once the sheet is
    // gone it stops with CancelledException.
    static QCoro::Task<qint64> guardarServicio(ServicioSheet *sheet, ServicioSeleccionGuia seleccion,
                                               bool actualizar, QString tag);
    // The service as stored; none when reading fails or the sheet is gone.
    static QCoro::Task<std::optional<Servicio>> leerServicio(ServicioSheet *sheet, qint64 id, QString tag);
};

// What the two guide forms show alike: the identification row, the client,
// rate and unit drop-downs with their callout and cards. The views are made
// once and refilled on every build of the panel, so typing keeps its focus.
class InlineGuiaConfirmPanel : public QWidget
{
    Q_OBJECT
public:
    InlineGuiaConfirmPanel(InlineConfirmPanel &panel, ServicioSheet &sheet, QWidget *parent);
    // Fills empty choices, brings the views in line and sets what "Continuar" may run.
    virtual void build() = 0;

    InlineIdentificacionRow *identificacionRow() const { return m_row; }
    QLabel *notaExpediente() const { return m_nota; }
    QComboBox *clienteCombo() const { return m_cliente; }
    QComboBox *fleteCombo() const { return m_flete; }
    QComboBox *ejecutoraCombo() const { return m_ejecutora; }
    // The route callout's title, empty when none shows.
    QString rutaCalloutTitle() const { return m_calloutKey; }
    QLineEdit *numeroGuiaEdit() const { return m_numeroEdit; }
    QWidget *fleteCardHost() const { return m_fleteCardHost; }
    QWidget *logisticsHost() const { return m_logisticsHost; }

protected:
    // A section: its header over a panel shell holding `body`.
    QWidget *section(const QString &icon, const QString &title, QWidget *body);
    QVBoxLayout *column(QWidget *w, int spacing);
    // Cell 0 "Expediente", cell 2 the date; cell 1 is the caller's.
    void refreshExpedienteYFecha(const QString &fechaLabel, const QString &fechaTexto, std::function<void()> onTap);
    // Puts the guide cell as a read-only value, or as the number field bound to `ctrl`.
    void refreshGuiaCell(const std::optional<QString> &valor, ServicioTextController *ctrl, const QString &label,
                         const QString &hint);
    void refreshClienteCombo(const QString &label, std::optional<qint64> elegido);
    void refreshFleteCombo(const QList<Flete> &delCliente, std::optional<qint64> elegido, bool habilitado);
    void refreshEjecutoraCombo(const QList<Ejecutora> &items, std::optional<qint64> elegido);
    void refreshCallout(inline_confirm::RutaEstado estado, int fletes);
    void refreshFleteCard(const std::optional<Flete> &flete);
    void refreshLogistics(std::optional<qint64> idEjecutora, std::optional<qint64> idConductor,
                          std::optional<qint64> idVehiculo, std::optional<qint64> idVehiculoSecundario);
    // Replaces the content of `host` when `key` changed.
    void replaceHost(QWidget *host, QString &lastKey, const QString &key, const std::function<QWidget *()> &make);
    void elegirCliente(std::optional<qint64> id, bool conFleteUnico);
    QString fechaTexto(const QDate &date) const;

    InlineConfirmPanel &m_panel;
    ServicioSheet &m_sheet;
    bool m_refreshing = false;
    QVBoxLayout *m_layout = nullptr;

    InlineIdentificacionRow *m_row = nullptr;
    QLabel *m_nota = nullptr;
    QString m_expedienteKey, m_guiaKey, m_fechaKey;
    QLineEdit *m_numeroEdit = nullptr;
    KorvanLabeledField *m_numeroField = nullptr;
    ServicioTextController *m_numeroBound = nullptr;

    QWidget *m_clienteFleteBody = nullptr;
    QComboBox *m_cliente = nullptr;
    KorvanLabeledField *m_clienteField = nullptr;
    QWidget *m_clienteFijoHost = nullptr;
    QString m_clienteFijoKey;
    QComboBox *m_flete = nullptr;
    KorvanLabeledField *m_fleteField = nullptr;
    QWidget *m_fleteFijoHost = nullptr;
    QString m_fleteFijoKey;
    QWidget *m_calloutHost = nullptr;
    QString m_calloutKey;
    QString m_calloutFullKey;
    QWidget *m_fleteCardHost = nullptr;
    QString m_fleteCardKey;

    QWidget *m_ejecucionBody = nullptr;
    QComboBox *m_ejecutora = nullptr;
    KorvanLabeledField *m_ejecutoraField = nullptr;
    QWidget *m_ejecutoraFijaHost = nullptr;
    QString m_ejecutoraFijaKey;
    QWidget *m_logisticsHost = nullptr;
    QString m_logisticsKey;
};
