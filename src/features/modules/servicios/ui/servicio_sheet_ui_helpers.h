#pragma once

#include "features/modules/clientes/models/cliente.h"
#include "features/modules/conductores/models/conductor.h"
#include "features/modules/fletes/models/flete.h"
#include "features/modules/servicios/models/guia_extracted.h"
#include "features/modules/servicios/models/servicio.h"
#include "features/modules/vehiculos/models/vehiculo.h"

#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class QVBoxLayout;
class QWidget;

// One row of a stage's summary card. A place has a muted second line.
struct ServicioResumenFila
{
    QString label;
    QString value;
    std::optional<QString> second;
    bool location = false;
    bool operator==(const ServicioResumenFila &) const = default;
};

namespace servicio_resumen {

// The trimmed text, or none when blank.
std::optional<QString> nonEmpty(const std::optional<QString> &text);
// The three texts trimmed, blanks dropped, joined by " · "; none when nothing is left.
std::optional<QString> join3(const std::optional<QString> &a, const std::optional<QString> &b,
                             const std::optional<QString> &c);
// A place and its detail: one of them when the other is blank, the place once
// when both are equal ignoring case, else "place · detail".
QString lugarCompleto(const std::optional<QString> &lugar, const std::optional<QString> &detalle);
// "document - name" as stored on a service: (document, name). Without " - "
// the whole text is the name.
std::pair<std::optional<QString>, std::optional<QString>> documentoYNombre(const std::optional<QString> &text);
// A route text "department - province - district" as (main line, rest).
std::pair<QString, std::optional<QString>> splitUbigeoPretty(const QString &text);
// The "RUC"/"Cliente", "DNI"/"Conductor", "Placa"/"Vehículo" and
// "Placa Sec."/"Vehículo Sec." rows of a snapshot, each only when not blank;
// the records are the registers' active lists.
QList<ServicioResumenFila> filasPartesYFlota(const Servicio &s, const QList<Cliente> &clientes,
                                             const QList<Conductor> &conductores, const QList<Vehiculo> &vehiculos);
// "Origen" or "Destino" from a freight rate's places; none when the rate gives
// nothing, so the caller falls back to the service's own text.
std::optional<ServicioResumenFila> filaLugarDeFlete(const QString &label, const Flete &flete, bool origen);
// Four-digit year, two-digit month and day joined by "-".
QString fecha(const QDate &date);

// The RUCs read on an extracted shipper's guide, as digits of 8 or more, each once, in order.
QStringList rucsExtraidosGuiaRemitente(const QJsonObject &raw, const GuiaExtracted &guia);
// Why an extracted guide cannot be used for the service's client (none: it can).
// `rucRegistrado` is the client's document as digits.
std::optional<QString> errorGuiaRemitenteCliente(const std::optional<QString> &rucRegistrado, const QJsonObject &raw,
                                                 const GuiaExtracted &guia);

} // namespace servicio_resumen

// The read-only summary card of a stage: a title and label/value rows, the
// label two fifths and the value three fifths of the width.
class ServicioResumenCard : public QFrame
{
    Q_OBJECT
public:
    explicit ServicioResumenCard(QWidget *parent = nullptr);

    // Rows are laid out again only when they changed.
    void setContent(const QString &title, const QList<ServicioResumenFila> &rows);
    const QList<ServicioResumenFila> &rows() const { return m_rows; }
    QString title() const;
    // "Ver detalle de la observación", shown by the card's owner.
    QPushButton *observacionButton() const { return m_observacion; }

private:
    QLabel *m_title;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rowsLayout;
    QPushButton *m_observacion;
    QList<ServicioResumenFila> m_rows;
};

struct ServicioSheetDeps;
class QCheckBox;

// Pieces the stage tabs share.
namespace servicio_tab {

inline constexpr int kOcrTrailWidth = 96;

// The 96-wide "OCR" label and switch at the end of an upload row; the switch goes to `ocr`.
QWidget *ocrTrail(QCheckBox **ocr, QWidget *parent);
// "Usar datos del PDF cargado": full width, outlined, at least 50 high, radius 14.
QPushButton *usarDatosCargadosButton(QWidget *parent);
// The parties and fleet rows of a snapshot over the registers' whole active
// lists (never a register screen's search).
QList<ServicioResumenFila> filasPartesYFlota(const ServicioSheetDeps &deps, const Servicio &s);
// The active freight rate with that id, whatever a register screen's search narrows.
std::optional<Flete> fleteActivo(const ServicioSheetDeps &deps, std::optional<qint64> id);

} // namespace servicio_tab
