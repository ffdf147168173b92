#pragma once

#include "features/modules/servicios/models/guia_extracted.h"
#include "features/modules/servicios/ui/servicio_sheet_preview.h"

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;
class ServicioSheet;

// Read-only views of what the extraction read from a guide or a ticket, for
// comparing it with the form before confirming. The texts come from plain
// functions so they are checked without widgets.
namespace ServicioResumenExtraido {

// One row; a value of a single space makes the label a sub-heading.
struct Fila
{
    QString label;
    QString value;
    bool operator==(const Fila &) const = default;
};
using Grupo = QPair<QString, QList<Fila>>;

struct Resumen
{
    QList<Fila> principales;
    // "Documento", "Partes", "Ejecutora", "Ruta", each only with rows.
    QList<Grupo> grupos;
    // "Guía detectada • Serie OK" / "… Serie dudosa" / "No detectada".
    QString deteccion;
};

struct Ubigeo
{
    QString lugar, distrito, provincia, departamento;
};

// The first usable text under `keys`: booleans as "Sí"/"No", numbers as
// stored numbers; blank, "null", "none" (any case) and "---" are skipped.
std::optional<QString> p(const QJsonObject &fuente, const QStringList &keys);
// A boolean, or the texts true/1/yes/si and false/0/no; other values pass to the next key.
bool pb(const QJsonObject &fuente, const QStringList &keys);
QString fmtUnidadShort(const QString &unidad);
// "A - B - C": district, province, department; parts before the last three are the place.
std::optional<Ubigeo> parseUbigeo(const QString &texto);

// The extracted guide's map overwritten key by key with the stored extra map.
QJsonObject fuente(const GuiaExtracted &extracted, const QJsonObject &extra);
// Outside the shipper's mode the rows name carrier, consignee, driver, plates and cargo too.
Resumen construir(const QJsonObject &fuente, InlineConfirmMode modo);

// "numero_guia-remision" → "numero guia remision".
QString prettyKey(const QString &key);
// The values of `data` that are not none, blank or "null", as shown: the 22
// main keys first, then the others, each in the map's key order.
struct Entradas
{
    QList<QPair<QString, QString>> principales;
    QList<QPair<QString, QString>> otras;
};
Entradas entradas(const QJsonObject &data);

} // namespace ServicioResumenExtraido

// The summary beside the file of the inline confirmation: main rows while
// closed, the four groups while open. The panel keeps the open state
// (`expandidoChanged`) so that it survives the panel's rebuilds.
class ServicioExtractedSummaryView : public QFrame
{
    Q_OBJECT
public:
    ServicioExtractedSummaryView(QJsonObject fuente, InlineConfirmMode modo, bool remitenteSoloAdjunto, bool expandido,
                                 QWidget *parent = nullptr);

    bool expandido() const { return m_expandido; }
    void setExpandido(bool expandido);
    const ServicioResumenExtraido::Resumen &resumen() const { return m_resumen; }
    QToolButton *toggleButton() const { return m_toggle; }
    QLabel *deteccionLabel() const { return m_deteccion; }

signals:
    void expandidoChanged(bool expandido);

private:
    void rebuildBody();
    void applyTheme();

    ServicioResumenExtraido::Resumen m_resumen;
    bool m_soloAdjunto;
    bool m_expandido;
    QLabel *m_deteccion = nullptr;
    QToolButton *m_toggle = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
};

// The panel's summary for `sheet`'s open guide; null without a sheet.
ServicioExtractedSummaryView *buildExtractedSummary(const ServicioSheet *sheet, InlineConfirmMode modo,
                                                    const GuiaExtracted &extracted, const QJsonObject &extra,
                                                    bool expandido, QWidget *parent = nullptr);

// The collapsible list of every extracted value on the stage tabs.
class InlineExtractionSummary : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kMaxOtras = 30;

    InlineExtractionSummary(QString title, QString fileName, QJsonObject data, QWidget *parent = nullptr);

    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QToolButton *toggleButton() const { return m_toggle; }
    // The entry rows shown while open (key label, value), main entries first.
    QList<QPair<QString, QString>> shownRows() const;
    // "… (n más)" when other entries were left out; empty otherwise.
    QString restoText() const;

private:
    void rebuildBody();
    void applyTheme();

    QString m_title;
    QString m_fileName;
    ServicioResumenExtraido::Entradas m_entradas;
    bool m_expanded = false;
    QToolButton *m_toggle = nullptr;
    QWidget *m_body = nullptr;
};
