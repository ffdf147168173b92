/*
 * Turns the data extracted from a guía into label and value rows and draws them in two collapsible
 * panels. For the first, fuente merges the typed extraction with extra JSON, construir reads that
 * object through the tolerant readers p and pb, and ServicioExtractedSummaryView shows either the
 * short main rows or the full groups. InlineExtractionSummary skips that mapping: entradas splits
 * its raw JSON into main and other entries, shown under their own keys. Both panels compute their
 * data once in the constructor and keep it. A toggle or a theme change only throws the body
 * widgets away and builds them again, because colours are written into them when they are made.
 */
#include "features/modules/servicios/ui/servicio_sheet_extraction_summary.h"

#include "features/modules/servicios/domain/servicios_unidad_peso.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_autofill.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/elided_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace ServicioResumenExtraido {

namespace {

// Each list holds the spellings accepted for one datum, tried from left to right, so the order is
// a priority. Generic names such as "numero" or "descripcion" stand last so that they serve only
// when the specific ones give nothing.
const QStringList kGuiaTransportista{"numero_guia_transportista", "numeroGuiaTransportista"};
const QStringList kGuiaRemision{"numero_guia_remision", "numeroGuiaRemision", "numeroGuia", "numero"};
const QStringList kGuiaRemitente{"numero_guia_remitente", "numeroGuiaRemitente"};
const QStringList kFechaTransportista{"fecha_guia_transportista", "fechaGuiaTransportista"};
const QStringList kFechaRemision{"fecha_guia_remision", "fechaGuiaRemision"};
const QStringList kRemitenteRuc{"remitente_ruc", "remitenteRuc"};
const QStringList kRemitenteNombre{"remitente_razon_social", "remitenteRazonSocial", "remitente_razonSocial"};
const QStringList kDestinatarioRuc{"destinatario_ruc", "destinatarioRuc"};
const QStringList kDestinatarioNombre{"destinatario_razon_social", "destinatarioRazonSocial", "destinatario_razonSocial"};
const QStringList kTransportistaRuc{"transportista_ruc", "transportistaRuc"};
const QStringList kTransportistaNombre{"transportista_razon_social", "transportistaRazonSocial",
                                       "transportista_razonSocial"};
const QStringList kConductorNombre{"conductor_nombre", "conductorNombre"};
const QStringList kConductorDni{"dni_conductor", "dniConductor"};
const QStringList kConductorLicencia{"licencia_conductor", "licenciaConductor"};
const QStringList kPlacaPrincipal{"placa_principal", "placaPrincipal"};
const QStringList kPlacaSecundaria{"placa_secundaria", "placaSecundaria"};
const QStringList kOrigen{"punto_partida", "puntoPartida", "origen"};
const QStringList kDestino{"punto_llegada", "puntoLlegada", "destino"};
const QStringList kMaterialDescripcion{"material_descripcion", "materialDescripcion", "descripcion"};
const QStringList kMaterialUnidad{"material_unidad", "materialUnidad", "unidad"};
const QStringList kMaterialCantidad{"material_cantidad", "materialCantidad", "cantidad"};
const QStringList kDescripcionCarga{"descripcion_carga", "descripcionCarga"};
const QStringList kPesoBruto{"peso_bruto_total", "pesoBrutoTotal"};
const QStringList kPesoBrutoUnidad{"peso_bruto_unidad", "pesoBrutoUnidad"};
const QStringList kSerie{"serie_eg", "serieEg"};
const QStringList kRucEmisor{"ruc_emisor", "rucEmisor", "emisor_ruc"};
const QStringList kEsTransportista{"es_guia_transportista", "esGuiaTransportista"};
const QStringList kEsRemision{"es_guia_remision", "esGuiaRemision"};
const QStringList kSerieOk{"serie_ok", "serieOk"};

// Compared with the lowercased JSON key in entradas, so an entry with a capital letter here would
// match nothing.
const QStringList kMainKeys{"tipo_guia", "serie_eg", "numero_guia_remision", "fecha_guia_remision", "punto_partida",
                            "origen", "punto_llegada", "destino", "material_descripcion", "material_unidad",
                            "material_cantidad", "ruc_emisor", "remitente_ruc", "remitente_razon_social",
                            "destinatario_ruc", "destinatario_razon_social", "transportista_ruc",
                            "transportista_razon_social", "dni_conductor", "conductor_nombre", "placa_principal",
                            "placa_secundaria"};

// Value that marks a row as a subtitle: tableRow treats a blank value as a heading. Such rows must
// be appended directly, since add drops blank values.
const QString kSub = QStringLiteral(" ");

// Null, arrays and objects give an empty string, which entradas skips and pb takes as undecided.
QString valueText(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble())
        return guiaNumeroTexto(v.toDouble());
    if (v.isString())
        return v.toString();
    return {};
}

// Flattens a missing value to an empty string, so construir can test presence with isEmpty alone.
QString text(const std::optional<QString> &v) { return v.value_or(QString()); }

// Missing and blank values add no row, which lets construir call this without checking first.
void add(QList<Fila> &rows, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->trimmed().isEmpty())
        rows.append({label, value->trimmed()});
}

// Blank parts are left out before joining, so no separator is left dangling: {"ABC-123", ""} with
// " / " gives "ABC-123", and two blanks give an empty string that add then drops.
QString juntar(const QStringList &parts, const QString &sep)
{
    QStringList out;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty())
            out.append(p.trimmed());
    return out.join(sep);
}

} // namespace

// Gives the first usable value among the keys as display text: booleans become "Sí" or "No" and
// strings are trimmed. An unusable value does not end the search, so a null under the first
// spelling cannot hide good data under the second.
std::optional<QString> p(const QJsonObject &fuente, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QJsonValue v = fuente.value(key);
        if (v.isUndefined() || v.isNull())
            continue;
        QString t;
        if (v.isBool())
            t = v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
        else if (v.isDouble())
            t = guiaNumeroTexto(v.toDouble());
        else if (v.isString())
            t = v.toString().trimmed();
        else
            continue;
        // Placeholder texts count as missing. "NULL" and "None" match through the lowercase copy,
        // while the returned text keeps its own case.
        const QString lower = t.toLower();
        if (t.isEmpty() || lower == QLatin1String("null") || lower == QLatin1String("none") || t == QLatin1String("---"))
            continue;
        return t;
    }
    return std::nullopt;
}

// The first key with a recognisable yes or no decides, even when a later one disagrees. Other
// texts and numbers, such as "quizás" or 2, pass on to the next key, and if none decides the
// answer is false, so a missing flag cannot be told from a negative one.
bool pb(const QJsonObject &fuente, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QJsonValue v = fuente.value(key);
        if (v.isBool())
            return v.toBool();
        if (v.isUndefined())
            continue;
        // A JSON number 1 prints as "1" and 0 as "0", so numeric flags meet the same comparisons
        // as text ones.
        const QString t = (v.isDouble() ? QString::number(v.toDouble()) : valueText(v)).trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes") || t == QLatin1String("si"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no"))
            return false;
    }
    return false;
}

// Shortens a unit for the compact load row. The weight reader is asked first, and a unit that fits
// no case comes back trimmed and in capitals rather than being lost.
QString fmtUnidadShort(const QString &unidad)
{
    const QString u = unidad.trimmed().toUpper();
    if (u.isEmpty())
        return u;
    const servicios_unidad_peso::UnidadPeso peso = servicios_unidad_peso::leer(u);
    if (peso == servicios_unidad_peso::UnidadPeso::toneladas)
        return QStringLiteral("TN");
    // Only what the unit reader takes for kilograms: the weights convert by it.
    if (peso == servicios_unidad_peso::UnidadPeso::kilos)
        return QStringLiteral("KG");
    if (u == QLatin1String("M3") || u.contains(QLatin1String("CUBIC")))
        return QStringLiteral("M3");
    return u;
}

// Splits an address at its hyphens and reads the administrative parts from the end, because the
// street part may hold hyphens of its own. "KM 5-6 - ATE - LIMA - LIMA" gives five parts: the last
// three are distrito ATE, provincia LIMA and departamento LIMA, and the first two are joined again
// as lugar "KM 5 - 6".
std::optional<Ubigeo> parseUbigeo(const QString &texto)
{
    QStringList parts;
    for (const QString &part : texto.trimmed().split(u'-'))
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    // Blank text or bare hyphens leave no parts, and the caller then shows no heading for the
    // place.
    if (parts.isEmpty())
        return std::nullopt;
    Ubigeo u;
    // With three parts or fewer there is no street, so they are read from the front.
    // QStringList::value returns an empty string past the end, so "ATE - LIMA" fills distrito and
    // provincia and leaves departamento empty.
    if (parts.size() <= 3) {
        u.distrito = parts.value(0);
        u.provincia = parts.value(1);
        u.departamento = parts.value(2);
        return u;
    }
    const qsizetype n = parts.size();
    u.distrito = parts.at(n - 3);
    u.provincia = parts.at(n - 2);
    u.departamento = parts.at(n - 1);
    u.lugar = parts.mid(0, n - 3).join(QStringLiteral(" - "));
    return u;
}

// Entries in extra win over the extracted ones, but only under the identical key. If the same
// datum comes under another spelling, both stay in the object and the order in the key lists above
// decides which one p returns.
QJsonObject fuente(const GuiaExtracted &extracted, const QJsonObject &extra)
{
    QJsonObject m = ServicioSheetAutofill::mapExtraidosFromGuia(extracted);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// Builds the main rows, the groups and the detection text in one pass. The modo affects the main
// rows alone: for remitente they stop after the client, while the groups still carry whatever the
// source holds.
Resumen construir(const QJsonObject &f, InlineConfirmMode modo)
{
    Resumen r;
    const auto pick = [&f](const QStringList &keys) { return p(f, keys); };
    const QString remNombre = text(pick(kRemitenteNombre));
    const QString remRuc = text(pick(kRemitenteRuc));
    const QString trNombre = text(pick(kTransportistaNombre));
    const QString trRuc = text(pick(kTransportistaRuc));
    const QString deNombre = text(pick(kDestinatarioNombre));
    const QString deRuc = text(pick(kDestinatarioRuc));
    const QString coNombre = text(pick(kConductorNombre));
    const QString coDni = text(pick(kConductorDni));
    const QString coLic = text(pick(kConductorLicencia));
    const QString placa1 = text(pick(kPlacaPrincipal));
    const QString placa2 = text(pick(kPlacaSecundaria));
    const QString matDesc = text(pick(kMaterialDescripcion));
    const QString matUni = text(pick(kMaterialUnidad));
    const QString matCant = text(pick(kMaterialCantidad));
    const QString peso = text(pick(kPesoBruto));
    const QString pesoUni = text(pick(kPesoBrutoUnidad));

    // Main rows.
    QList<Fila> &m = r.principales;
    // The carrier's guide number takes precedence over the remisión number. The Documento group
    // below lists both separately, so nothing is lost by choosing one here.
    add(m, QStringLiteral("Guía"), pick(kGuiaTransportista) ? pick(kGuiaTransportista) : pick(kGuiaRemision));
    // The date follows the same precedence as the number: carrier's guide, then remisión, then a
    // plain "fecha".
    std::optional<QString> fecha = pick(kFechaTransportista);
    if (!fecha)
        fecha = pick(kFechaRemision);
    if (!fecha)
        fecha = pick({QStringLiteral("fecha")});
    add(m, QStringLiteral("Fecha"), fecha);
    // The sender stands as the client, by name if there is one and otherwise by RUC.
    const QString cliente = !remNombre.isEmpty() ? remNombre : remRuc;
    add(m, QStringLiteral("Cliente"), cliente);
    // The carrier gets a row only when it adds something: its name if it differs from the
    // sender's, or its RUC if there is no name and no client at all. When both names are equal the
    // second branch cannot fire either, because cliente is then filled.
    if (modo != InlineConfirmMode::remitente) {
        if (!trNombre.isEmpty() && trNombre != remNombre)
            add(m, QStringLiteral("Transportista"), trNombre);
        else if (!trRuc.isEmpty() && trRuc != remRuc && cliente.isEmpty())
            add(m, QStringLiteral("Transportista"), trRuc);
        add(m, QStringLiteral("Destinatario"), !deNombre.isEmpty() ? deNombre : deRuc);
        if (!coNombre.isEmpty())
            add(m, QStringLiteral("Conductor"),
                coDni.isEmpty() ? coNombre : coNombre + QStringLiteral(" (") + coDni + QStringLiteral(")"));
        add(m, QStringLiteral("Placas"), juntar({placa1, placa2}, QStringLiteral(" / ")));
        // The unit appears only beside a quantity. Description "ARENA" and quantity "12" without a
        // unit become "ARENA · 12"; a unit without a quantity adds nothing here, though the Ruta
        // group still shows it.
        const QString cantidad = matCant.isEmpty() ? QString()
                                 : fmtUnidadShort(matUni).isEmpty() ? matCant
                                                                    : matCant + u' ' + fmtUnidadShort(matUni);
        const QString carga = juntar({matDesc, cantidad}, QString::fromUtf8(" · "));
        // The gross weight is a fallback for the main rows, used when neither a description nor a
        // quantity was found.
        if (!carga.isEmpty())
            add(m, QStringLiteral("Carga"), carga);
        else if (!peso.isEmpty())
            add(m, QStringLiteral("Peso bruto"), pesoUni.isEmpty() ? peso : peso + u' ' + pesoUni);
    }

    // Groups.
    QList<Fila> doc;
    add(doc, QString::fromUtf8("N° guía transportista"), pick(kGuiaTransportista));
    add(doc, QString::fromUtf8("N° guía remisión"), pick(kGuiaRemision));
    add(doc, QString::fromUtf8("N° guía remitente"), pick(kGuiaRemitente));
    add(doc, QString::fromUtf8("Fecha guía transportista"), pick(kFechaTransportista));
    add(doc, QString::fromUtf8("Fecha guía remisión"), pick(kFechaRemision));
    add(doc, QStringLiteral("Serie EG"), pick(kSerie));
    add(doc, QString::fromUtf8("RUC emisor"), pick(kRucEmisor));
    // Appended only when true, since pb answers false both for a real "no" and for a missing flag.
    if (pb(f, kEsTransportista))
        doc.append({QString::fromUtf8("Es guía transportista"), QString::fromUtf8("Sí")});
    if (pb(f, kEsRemision))
        doc.append({QString::fromUtf8("Es guía remisión"), QString::fromUtf8("Sí")});

    QList<Fila> partes;
    // RUC and name go on separate lines of one value. The line break also makes tableRow align the
    // row to the top.
    add(partes, QStringLiteral("Remitente"), juntar({remRuc, remNombre}, QStringLiteral("\n")));
    add(partes, QStringLiteral("Destinatario"), juntar({deRuc, deNombre}, QStringLiteral("\n")));
    add(partes, QStringLiteral("Transportista"), juntar({trRuc, trNombre}, QStringLiteral("\n")));

    // A subtitle is appended only after checking that at least one of its rows will follow, so no
    // heading stands alone. With neither driver nor plates the list stays empty and the group is
    // dropped below.
    QList<Fila> ejecutora;
    if (!coDni.isEmpty() || !coNombre.isEmpty() || !coLic.isEmpty()) {
        ejecutora.append({QStringLiteral("Conductor"), kSub});
        add(ejecutora, QStringLiteral("DNI"), coDni);
        add(ejecutora, QStringLiteral("Nombre"), coNombre);
        add(ejecutora, QStringLiteral("Licencia"), coLic);
    }
    if (!placa1.isEmpty() || !placa2.isEmpty()) {
        ejecutora.append({QString::fromUtf8("Vehículo"), kSub});
        add(ejecutora, QStringLiteral("Principal"), placa1);
        add(ejecutora, QStringLiteral("Secundaria"), placa2);
    }

    QList<Fila> ruta;
    // Adds a place with its subtitle to ruta, or nothing when the text is missing or has no usable
    // parts. It captures ruta by reference, so the order of the calls is the order on screen.
    const auto lugar = [&ruta](const QString &titulo, const std::optional<QString> &texto) {
        const std::optional<Ubigeo> u = texto ? parseUbigeo(*texto) : std::nullopt;
        if (!u)
            return;
        ruta.append({titulo, kSub});
        add(ruta, QStringLiteral("Lugar"), u->lugar);
        add(ruta, QStringLiteral("Distrito"), u->distrito);
        add(ruta, QStringLiteral("Provincia"), u->provincia);
    };
    lugar(QStringLiteral("Origen"), pick(kOrigen));
    lugar(QStringLiteral("Destino"), pick(kDestino));
    if (!matDesc.isEmpty() || !matUni.isEmpty() || !matCant.isEmpty()) {
        ruta.append({QStringLiteral("Material"), kSub});
        add(ruta, QString::fromUtf8("Descripción"), matDesc);
        add(ruta, QStringLiteral("Unidad"), matUni);
        add(ruta, QStringLiteral("Cantidad"), matCant);
    }
    if (const auto carga = pick(kDescripcionCarga)) {
        ruta.append({QStringLiteral("Carga"), kSub});
        add(ruta, QString::fromUtf8("Descripción"), carga);
    }
    // A unit can arrive without a weight. It then gets its own "Unidad" row instead of a "Total"
    // without a number.
    if (!peso.isEmpty() || !pesoUni.isEmpty()) {
        ruta.append({QStringLiteral("Peso bruto"), kSub});
        if (!peso.isEmpty())
            add(ruta, QStringLiteral("Total"), pesoUni.isEmpty() ? peso : peso + u' ' + pesoUni);
        else
            add(ruta, QStringLiteral("Unidad"), pesoUni);
    }

    // This list fixes the order of the groups on screen. Empty groups are left out, so the view
    // can draw a box for each one it receives without checking.
    for (const Grupo &g : {Grupo{QStringLiteral("Documento"), doc}, Grupo{QStringLiteral("Partes"), partes},
                           Grupo{QStringLiteral("Ejecutora"), ejecutora}, Grupo{QStringLiteral("Ruta"), ruta}})
        if (!g.second.isEmpty())
            r.grupos.append(g);

    // The series is mentioned only for a detected remisión. A missing series flag reads as false,
    // so it shows "Serie dudosa" just like a negative one.
    r.deteccion = pb(f, kEsRemision)
                      ? QString::fromUtf8("Guía detectada • ")
                            + (pb(f, kSerieOk) ? QStringLiteral("Serie OK") : QStringLiteral("Serie dudosa"))
                      : QStringLiteral("No detectada");
    return r;
}

// Turns "numero_guia_remision" into "numero guia remision". Camel case keys keep their form, as
// only underscores and hyphens are replaced.
QString prettyKey(const QString &key)
{
    QString k = key;
    k.replace(u'_', u' ').replace(u'-', u' ');
    return k.trimmed();
}

// Sorts every readable entry into principales or otras, keeping the original key so that the panel
// can format it later. QJsonObject iterates in key order, so "destino" comes before "origen"
// whatever the order in kMainKeys.
Entradas entradas(const QJsonObject &data)
{
    Entradas e;
    for (auto it = data.begin(); it != data.end(); ++it) {
        // Nested objects and arrays become empty text here and are skipped together with blanks
        // and the literal text "null".
        const QString t = valueText(it.value()).trimmed();
        if (t.isEmpty() || t == QLatin1String("null"))
            continue;
        (kMainKeys.contains(it.key().toLower()) ? e.principales : e.otras).append({it.key(), t});
    }
    return e;
}

} // namespace ServicioResumenExtraido

using namespace ServicioResumenExtraido;

namespace {

// Empties a layout so that it can be filled again. takeAt hands the item to the caller, so it must
// be deleted here, but deleting a widget's item leaves the widget alive; hence the separate
// deleteLater, which destroys it once control returns to the event loop. Spacers have neither
// widget nor layout and need just the delete.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *l = item->layout())
            clearLayout(l);
        delete item;
    }
}

// Draws one row: a blank value gives a subtitle across the full width, anything else a label on
// the left and a selectable value on the right. The colours come from the parent's current theme
// and are fixed in the widgets, so a theme change needs new rows.
QWidget *tableRow(const Fila &fila, QWidget *parent)
{
    const KorvanColorScheme c = KorvanTheme::of(parent).scheme;
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    const bool sub = fila.value.trimmed().isEmpty();
    const bool multilinea = fila.value.contains(u'\n');
    if (sub) {
        auto *label = new QLabel(fila.label.toUpper(), row);
        label->setObjectName("resumenSubtitulo");
        h->setContentsMargins(0, 8, 0, 4);
        label->setStyleSheet(QStringLiteral("font-size: 12.5px; font-weight: 600; letter-spacing: 0.6px; color: %1;")
                                 .arg(korvan_color::cssColor(korvan_color::withAlpha(c.onSurfaceVariant, 0.9))));
        h->addWidget(label);
        return row;
    }
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(12);
    // One line, cut with an ellipsis when the column is narrow.
    auto *etiqueta = new ElidedTextLabel(fila.label.toUpper(), [](const QWidget *w) {
        KorvanTextStyle st;
        st.size = 12.5;
        st.weight = 500;
        st.height = 1.2;
        st.letterSpacing = 0.2;
        st.color = korvan_color::withAlpha(KorvanTheme::of(w).scheme.onSurface, 0.7);
        return st;
    }, row);
    etiqueta->setObjectName("resumenEtiqueta");
    // Ignored makes the layout disregard the text's own width, here and on the value, so the 4 to
    // 6 stretch alone sets the columns and they line up across rows. In a row 312 wide, the 12 of
    // spacing leaves 300: 120 for the label and 180 for the value.
    etiqueta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *value = new QLabel(fila.value, row);
    value->setObjectName("resumenValor");
    value->setWordWrap(true);
    // A value with line breaks is aligned to the top so that the label stands beside its first
    // line; others are centred.
    value->setAlignment(Qt::AlignRight | (multilinea ? Qt::AlignTop : Qt::AlignVCenter));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setStyleSheet(QStringLiteral("font-size: 12.5px; font-weight: 600; color: %1;")
                             .arg(korvan_color::cssColor(c.onSurface)));
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const Qt::Alignment a = multilinea ? Qt::AlignTop : Qt::AlignVCenter;
    h->addWidget(etiqueta, 4, a);
    h->addWidget(value, 6, a);
    return row;
}

// Adds the gaps between rows itself, so the layout it receives should have spacing 0. Two ordinary
// rows are 6 apart, and a subtitle on either side makes it 8.
void addRows(QVBoxLayout *v, const QList<Fila> &rows, QWidget *parent)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            const bool ambos = !rows.at(i - 1).value.trimmed().isEmpty() && !rows.at(i).value.trimmed().isEmpty();
            v->addSpacing(ambos ? 6 : 8);
        }
        v->addWidget(tableRow(rows.at(i), parent));
    }
}

// The colour is part of the css passed in, so the label does not follow the theme by itself;
// rebuildBody creates it again.
QLabel *themedText(const QString &text, const QString &css, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(css);
    return l;
}

} // namespace

// The rows are built here and f is not kept, so later changes to the data need a new view. The
// attachment notice requires both the flag and the remitente mode.
ServicioExtractedSummaryView::ServicioExtractedSummaryView(QJsonObject f, InlineConfirmMode modo,
                                                           bool remitenteSoloAdjunto, bool expandido, QWidget *parent)
    : QFrame(parent)
    , m_resumen(construir(f, modo))
    , m_soloAdjunto(remitenteSoloAdjunto && modo == InlineConfirmMode::remitente)
    , m_expandido(expandido)
{
    setObjectName("extractedSummary");
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(0);
    if (m_soloAdjunto) {
        auto *l = new QLabel(QString::fromUtf8("Sin extracción automática. Completa el número y la fecha de la guía en el "
                                               "formulario siguiente."),
                             this);
        l->setObjectName("resumenSinExtraccion");
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        v->addWidget(l);
        followKorvanTheme(this, [this] { applyTheme(); });
        // The notice has no header, toggle or body. Its theme callback therefore calls applyTheme
        // alone, and rebuildBody returns early when m_body is null.
        return;
    }
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new QLabel(QString::fromUtf8("Extraído del documento"), this);
    title->setObjectName("resumenTitulo");
    m_deteccion = new QLabel(m_resumen.deteccion, this);
    m_deteccion->setObjectName("resumenDeteccion");
    titles->addWidget(title);
    titles->addWidget(m_deteccion);
    header->addLayout(titles, 1);
    m_toggle = new QToolButton(this);
    m_toggle->setFixedSize(32, 32);
    m_toggle->setAutoRaise(true);
    header->addWidget(m_toggle, 0, Qt::AlignTop);
    v->addLayout(header);
    v->addSpacing(12);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    v->addWidget(m_body);
    // The state changes before the signal goes out, so listeners receive the new value.
    // setExpandido itself emits nothing, which lets an owner set the state from code without being
    // notified of its own change.
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        setExpandido(!m_expandido);
        emit expandidoChanged(m_expandido);
    });
    // Nothing else in the constructor fills the body or sets the toggle's icon, so this comes
    // last, once the widgets used by both calls exist.
    followKorvanTheme(this, [this] {
        applyTheme();
        rebuildBody();
    });
}

// An unchanged state returns early and spares the rebuild.
void ServicioExtractedSummaryView::setExpandido(bool expandido)
{
    if (m_expandido == expandido)
        return;
    m_expandido = expandido;
    rebuildBody();
}

// The rules select by object name, so renaming a child widget silently loses its style. The rows
// carry their own style sheets and are not reached from here.
void ServicioExtractedSummaryView::applyTheme()
{
    const KorvanColorScheme c = KorvanTheme::of(this).scheme;
    setStyleSheet(QStringLiteral("#extractedSummary { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                 "#resumenTitulo { font-size: 13.5px; font-weight: 600; color: %3; }"
                                 "#resumenDeteccion { font-size: 11.5px; font-weight: 500; color: %4; }"
                                 "#resumenSinExtraccion { font-size: 12.5px; color: %3; }")
                      .arg(korvan_color::cssColor(c.surface), korvan_color::cssColor(c.outlineVariant),
                           korvan_color::cssColor(c.onSurface), korvan_color::cssColor(c.onSurfaceVariant)));
}

// Redraws the toggle and the whole body from m_resumen for the current state. The old widgets are
// cleared first, otherwise the new rows would be added below them.
void ServicioExtractedSummaryView::rebuildBody()
{
    if (!m_body)
        return;
    const KorvanColorScheme c = KorvanTheme::of(this).scheme;
    m_toggle->setIcon(MaterialIcons::icon(m_expandido ? QStringLiteral("unfold_less") : QStringLiteral("unfold_more"),
                                          c.onSurfaceVariant));
    m_toggle->setToolTip(m_expandido ? QStringLiteral("Ocultar detalles") : QStringLiteral("Ver todos los datos"));
    clearLayout(m_bodyLayout);
    if (!m_expandido) {
        addRows(m_bodyLayout, m_resumen.principales, m_body);
        return;
    }
    for (int i = 0; i < m_resumen.grupos.size(); ++i) {
        const Grupo &g = m_resumen.grupos.at(i);
        // Adjacent groups end up 7 apart, 5 here and 2 below, while the first one has just the 2.
        if (i > 0)
            m_bodyLayout->addSpacing(5);
        m_bodyLayout->addSpacing(2);
        auto *name = themedText(g.first,
                                QStringLiteral("font-size: 12px; font-weight: 600; letter-spacing: 0.8px; color: %1;")
                                    .arg(korvan_color::cssColor(c.primary)),
                                m_body);
        name->setObjectName("resumenGrupo");
        m_bodyLayout->addWidget(name);
        m_bodyLayout->addSpacing(6);
        auto *box = new QFrame(m_body);
        box->setObjectName("resumenGrupoCaja");
        // The name selector keeps the border on the box itself; a bare declaration would also
        // apply to the labels inside it.
        box->setStyleSheet(QStringLiteral("#resumenGrupoCaja { background: transparent; border: 1px solid %1; "
                                          "border-radius: 12px; }")
                               .arg(korvan_color::cssColor(korvan_color::withAlpha(c.outline, 0.18))));
        auto *bv = new QVBoxLayout(box);
        bv->setContentsMargins(12, 10, 12, 10);
        bv->setSpacing(0);
        addRows(bv, g.second, box);
        m_bodyLayout->addWidget(box);
    }
}

// Returns null without a sheet, so callers must check the result. The sheet is read once for its
// attachment flag and not stored, and the parent owns the new view in the usual Qt way.
ServicioExtractedSummaryView *buildExtractedSummary(const ServicioSheet *sheet, InlineConfirmMode modo,
                                                    const GuiaExtracted &extracted, const QJsonObject &extra,
                                                    bool expandido, QWidget *parent)
{
    if (!sheet)
        return nullptr;
    return new ServicioExtractedSummaryView(fuente(extracted, extra), modo, sheet->remitenteSoloAdjunto(), expandido,
                                            parent);
}

// The data is split once here and only the resulting entries are kept, together with the title and
// file name that rebuildBody needs again.
InlineExtractionSummary::InlineExtractionSummary(QString title, QString fileName, QJsonObject data, QWidget *parent)
    : QFrame(parent)
    , m_title(std::move(title))
    , m_fileName(std::move(fileName))
    , m_entradas(entradas(data))
{
    setObjectName("inlineExtractionSummary");
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(0);
    m_toggle = new QToolButton(this);
    m_toggle->setObjectName("resumenExtraccionBoton");
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_toggle->setMinimumHeight(46);
    v->addWidget(m_toggle);
    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    v->addWidget(m_body);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    // The toggle's text and icon are set in rebuildBody too, so the callback has to run both steps
    // and is registered after the widgets exist.
    followKorvanTheme(this, [this] {
        applyTheme();
        rebuildBody();
    });
}

// Emits no signal; a click on the toggle goes through here as well.
void InlineExtractionSummary::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    rebuildBody();
}

// Gives the rows of the open panel as text, whether or not it is open. It repeats the selection
// made in rebuildBody, all main entries and then the first kMaxOtras others, so a change to one
// must be made in the other.
QList<QPair<QString, QString>> InlineExtractionSummary::shownRows() const
{
    QList<QPair<QString, QString>> out;
    for (const auto &e : m_entradas.principales)
        out.append({prettyKey(e.first), e.second});
    for (const auto &e : m_entradas.otras.mid(0, kMaxOtras))
        out.append({prettyKey(e.first), e.second});
    return out;
}

// Counts the other entries beyond the limit: three too many give "… (3 más)". At or below the
// limit the text is empty, and rebuildBody then adds no label.
QString InlineExtractionSummary::restoText() const
{
    const qsizetype resto = m_entradas.otras.size() - kMaxOtras;
    return resto > 0 ? QString::fromUtf8("… (") + QString::number(resto) + QString::fromUtf8(" más)") : QString();
}

// The arguments fill %1 to %9 by position, and %1 and %4 are used more than once. A colour
// inserted in the middle shifts the numbers of those after it.
void InlineExtractionSummary::applyTheme()
{
    const KorvanColorScheme c = KorvanTheme::of(this).scheme;
    setStyleSheet(
        QStringLiteral("#inlineExtractionSummary { background: %1; border: 1px solid %2; border-radius: 16px; }"
                       "#resumenExtraccionBoton { border: 1px solid %3; border-radius: 14px; padding: 0 12px; "
                       "color: %4; font-weight: 600; background: transparent; }"
                       "#resumenPrincipales { background: %5; border: 1.5px solid %6; border-radius: 14px; }"
                       "#resumenOtras { background: %1; border: 1px solid %7; border-radius: 14px; }"
                       "#entradaClave { font-size: 12px; font-weight: 800; color: %4; }"
                       "#entradaValor, #resumenArchivo, #resumenResto { font-size: 12px; color: %8; }"
                       "#resumenPrincipalesTitulo { font-weight: 900; color: %9; }")
            .arg(korvan_color::cssColor(c.surface), korvan_color::cssColor(korvan_color::withAlpha(c.outline, 0.35)),
                 korvan_color::cssColor(c.outline), korvan_color::cssColor(c.onSurface),
                 korvan_color::cssColor(korvan_color::withAlpha(c.primaryContainer, 0.3)),
                 korvan_color::cssColor(korvan_color::withAlpha(c.primary, 0.2)),
                 korvan_color::cssColor(korvan_color::withAlpha(c.outline, 0.25)),
                 korvan_color::cssColor(c.onSurfaceVariant), korvan_color::cssColor(c.primary)));
}

// The toggle is updated in both states, but the contents are built only when open. Closing
// destroys the rows and hides the body, so the panel shrinks to its button and margins.
void InlineExtractionSummary::rebuildBody()
{
    const KorvanColorScheme c = KorvanTheme::of(this).scheme;
    m_toggle->setIcon(MaterialIcons::icon(m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                          c.onSurface));
    m_toggle->setText(m_expanded ? QStringLiteral("Ocultar resumen") : m_title);
    clearLayout(m_body->layout());
    m_body->setVisible(m_expanded);
    if (!m_expanded)
        return;
    // The cast holds because the constructor gives m_body a QVBoxLayout; replacing that layout
    // type would break it.
    auto *v = static_cast<QVBoxLayout *>(m_body->layout());
    // Builds one key and value line. Ignored widths and the 4 to 6 stretch keep the columns
    // aligned between lines, as in tableRow, but here long keys wrap instead of being cut.
    const auto entryRow = [](const QPair<QString, QString> &e, QWidget *parent) {
        auto *row = new QWidget(parent);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto *k = new QLabel(prettyKey(e.first), row);
        k->setObjectName("entradaClave");
        k->setWordWrap(true);
        k->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *val = new QLabel(e.second, row);
        val->setObjectName("entradaValor");
        val->setWordWrap(true);
        val->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(k, 4, Qt::AlignTop);
        h->addWidget(val, 6, Qt::AlignTop);
        return row;
    };
    v->addSpacing(10);
    auto *archivo = new QLabel(QStringLiteral("Archivo: ") + m_fileName, m_body);
    archivo->setObjectName("resumenArchivo");
    archivo->setWordWrap(true);
    v->addWidget(archivo);
    v->addSpacing(10);
    // Without main entries the whole box is left out, heading included.
    if (!m_entradas.principales.isEmpty()) {
        auto *box = new QFrame(m_body);
        box->setObjectName("resumenPrincipales");
        auto *bv = new QVBoxLayout(box);
        bv->setContentsMargins(12, 12, 12, 12);
        bv->setSpacing(0);
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        auto *star = new QLabel(box);
        // The pixmap is drawn in the current primary colour and cannot follow the style sheet, one
        // more reason to rebuild on a theme change.
        star->setPixmap(MaterialIcons::icon(QStringLiteral("star"), c.primary).pixmap(16, 16));
        auto *t = new QLabel(QStringLiteral("Datos principales"), box);
        t->setObjectName("resumenPrincipalesTitulo");
        head->addWidget(star);
        head->addWidget(t, 1);
        bv->addLayout(head);
        bv->addSpacing(12);
        for (const auto &e : m_entradas.principales) {
            bv->addWidget(entryRow(e, box));
            bv->addSpacing(8);
        }
        v->addWidget(box);
        v->addSpacing(10);
    }
    if (!m_entradas.otras.isEmpty()) {
        auto *box = new QFrame(m_body);
        box->setObjectName("resumenOtras");
        auto *bv = new QVBoxLayout(box);
        bv->setContentsMargins(12, 12, 12, 12);
        bv->setSpacing(0);
        for (const auto &e : m_entradas.otras.mid(0, kMaxOtras)) {
            bv->addWidget(entryRow(e, box));
            bv->addSpacing(8);
        }
        // Comes after the capped rows and inside the same box, so the count reads as the
        // continuation of that list.
        if (const QString resto = restoText(); !resto.isEmpty()) {
            auto *l = new QLabel(resto, box);
            l->setObjectName("resumenResto");
            bv->addWidget(l);
        }
        v->addWidget(box);
    }
}
