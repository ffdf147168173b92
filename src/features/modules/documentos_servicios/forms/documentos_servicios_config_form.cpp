/*
 * Holds the dossier dialog's unsaved choices as one flat ordered list of keys, where a bare key
 * stands for a level and "level.field" for one of its fields. Membership of a level is read from
 * the key's prefix, so the edits append to, filter or rebuild that single list. The list is
 * normalised when the form is built and again in resultado(), because edits in between append keys
 * without regard to grouping. The file-name template follows the same path, with a stored
 * selection that decides where a token lands.
 */
#include "features/modules/documentos_servicios/forms/documentos_servicios_config_form.h"

#include "features/modules/documentos_servicios/domain/documentos_servicios_config.h"

namespace {

// The level that keeps its own key when its fields are removed; niveles() marks it as fixed by
// comparing with this constant.
const QString kNivelFijo = QStringLiteral("adjuntos");

// True for a key below the level, not for the level's own key. With "pagos", "pagos.x" passes,
// while "pagos" and "pagos." fail the size test, which also keeps at() inside the string. The dot
// test stops a longer level name that merely starts alike from matching.
bool esCampoDelNivel(const QString &clave, const QString &grupo)
{
    return clave.size() > grupo.size() + 1 && clave.startsWith(grupo) && clave.at(grupo.size()) == QLatin1Char('.');
}

} // namespace

DocumentosServiciosConfigForm::DocumentosServiciosConfigForm(
    bool pdfConCabecera, bool pdfConNombreDocumento, const QString &plantillaNombre,
    DocumentosServiciosFilenameTemplate::Contexto contextoPreview, const QStringList &bloquesActivos, QObject *parent)
    : QObject(parent)
    , m_seleccion(DocumentosServiciosConfig::normalizarSeleccion(bloquesActivos))
    , m_pdfConCabecera(pdfConCabecera)
    , m_pdfConNombreDocumento(pdfConNombreDocumento)
    , m_plantilla(DocumentosServiciosFilenameTemplate::normalizarPlantilla(plantillaNombre))
    , m_contexto(std::move(contextoPreview))
{
}

// Built on the first call and kept for the program's life, so the pointers nivelDe() hands out
// stay valid. They would dangle if this list were ever rebuilt.
const QList<DocumentosNivelConfig> &DocumentosServiciosConfigForm::niveles()
{
    static const QList<DocumentosNivelConfig> lista = [] {
        QList<DocumentosNivelConfig> out;
        for (const DocumentosServiciosConfig::Bloque &b : DocumentosServiciosConfig::bloques()) {
            DocumentosNivelConfig n{b.clave, b.etiqueta, b.hijos, b.clave == kNivelFijo, {}};
            if (b.clave == QLatin1String("detracciones"))
                n.textoActivar = QStringLiteral("Constancia de depósito");
            out.append(n);
        }
        return out;
    }();
    return lista;
}

const DocumentosNivelConfig *DocumentosServiciosConfigForm::nivelDe(const QString &clave)
{
    for (const DocumentosNivelConfig &n : niveles())
        if (n.clave == clave)
            return &n;
    return nullptr;
}

// Cuts at the first dot, so "a.b.c" gives "a"; a key without a dot is its own group.
QString DocumentosServiciosConfigForm::grupoDe(const QString &clave)
{
    const qsizetype punto = clave.indexOf(QLatin1Char('.'));
    return punto < 0 ? clave : clave.left(punto);
}

QStringList DocumentosServiciosConfigForm::gruposOrdenados() const
{
    return DocumentosServiciosConfig::gruposOrdenados(m_seleccion);
}

// Fields come out in selection order, which is the order the indexes of reordenarCampo() refer to.
QStringList DocumentosServiciosConfigForm::camposDe(const QString &grupo) const
{
    QStringList out;
    for (const QString &k : m_seleccion)
        if (esCampoDelNivel(k, grupo))
            out.append(k);
    return out;
}

QList<QPair<QString, QString>> DocumentosServiciosConfigForm::camposActivosOrdenados(const QString &grupo) const
{
    const DocumentosNivelConfig *nivel = nivelDe(grupo);
    QList<QPair<QString, QString>> out;
    for (const QString &k : camposDe(grupo)) {
        // A field that its level does not list still gets a label: the text after the last dot, so
        // "a.b.c" shows "c".
        QString etiqueta = k.mid(k.lastIndexOf(QLatin1Char('.')) + 1);
        if (nivel) {
            for (const auto &c : nivel->campos)
                if (c.first == k)
                    etiqueta = c.second;
        }
        out.append({k, etiqueta});
    }
    return out;
}

// A level also counts as active when just its fields are selected and its own key is absent.
bool DocumentosServiciosConfigForm::grupoActivo(const QString &grupo) const
{
    return m_seleccion.contains(grupo) || !camposDe(grupo).isEmpty();
}

void DocumentosServiciosConfigForm::activarCampo(const QString &campo, const QString &grupo)
{
    if (m_seleccion.contains(campo))
        return;
    m_seleccion.append(campo);
    // A field brings its level along. The level key may land after the field here;
    // aplicarOrdenGrupos() puts a level before its fields when the user reorders.
    if (!m_seleccion.contains(grupo))
        m_seleccion.append(grupo);
    emit changed();
}

void DocumentosServiciosConfigForm::activarTodoNivel(const QString &clave)
{
    const DocumentosNivelConfig *nivel = nivelDe(clave);
    // The copy lets the signal fire just when something was added. Keys already selected keep
    // their place, and missing ones go to the end in the level's own order.
    const QStringList antes = m_seleccion;
    if (!m_seleccion.contains(clave))
        m_seleccion.append(clave);
    if (nivel) {
        for (const auto &c : nivel->campos)
            if (!m_seleccion.contains(c.first))
                m_seleccion.append(c.first);
    }
    if (m_seleccion != antes)
        emit changed();
}

void DocumentosServiciosConfigForm::desactivarCampo(const QString &campo, const QString &grupo)
{
    if (!m_seleccion.removeAll(campo))
        return;
    // A level other than the fixed one does not outlive its last field, so its key is removed as
    // well.
    if (grupo != kNivelFijo && camposDe(grupo).isEmpty()) {
        quitarGrupo(grupo);
        return;
    }
    emit changed();
}

void DocumentosServiciosConfigForm::desactivarTodoNivel(const QString &clave)
{
    const DocumentosNivelConfig *nivel = nivelDe(clave);
    // A fixed level loses its fields but keeps its key; another level goes through quitarGrupo(),
    // which drops both.
    if (nivel && nivel->fijo) {
        const QStringList campos = camposDe(clave);
        if (campos.isEmpty())
            return;
        for (const QString &k : campos)
            m_seleccion.removeAll(k);
        emit changed();
        return;
    }
    quitarGrupo(clave);
}

void DocumentosServiciosConfigForm::quitarGrupo(const QString &grupo)
{
    // "adjuntos" stays: every dossier keeps its operative block.
    if (grupo == kNivelFijo) {
        // This ends because desactivarTodoNivel() finds the level with fijo set and does not come
        // back here. niveles() must therefore keep an entry for "adjuntos", or the two methods
        // would call each other without end.
        desactivarTodoNivel(grupo);
        return;
    }
    const qsizetype antes = m_seleccion.size();
    m_seleccion.removeIf([&](const QString &k) { return k == grupo || esCampoDelNivel(k, grupo); });
    if (m_seleccion.size() != antes)
        emit changed();
}

// Rebuilds the selection as level, its fields, next level, and so on. A level absent from `grupos`
// would be dropped with its fields, so callers pass the full gruposOrdenados(). For grupoMovido
// the given field order replaces the stored one; its empty default matches no level.
void DocumentosServiciosConfigForm::aplicarOrdenGrupos(const QStringList &grupos, const QString &grupoMovido,
                                                       const QStringList &camposMovidos)
{
    QStringList out;
    for (const QString &g : grupos) {
        out.append(g);
        // camposDe() reads m_seleccion, so the new list is collected in `out` and assigned after
        // the loop.
        out += g == grupoMovido ? camposMovidos : camposDe(g);
    }
    m_seleccion = DocumentosServiciosConfig::listDistinct(out);
    emit changed();
}

void DocumentosServiciosConfigForm::reordenarGrupos(int viejo, int nuevo)
{
    QStringList grupos = gruposOrdenados();
    const int n = int(grupos.size());
    if (viejo < 0 || viejo >= n || nuevo < 0 || nuevo >= n || viejo == nuevo)
        return;
    // Moving 0 to 2 in a, b, c gives b, c, a.
    grupos.move(viejo, nuevo);
    aplicarOrdenGrupos(grupos);
}

void DocumentosServiciosConfigForm::reordenarCampo(const QString &grupo, int viejo, int nuevo)
{
    QStringList campos = camposDe(grupo);
    const int n = int(campos.size());
    if (viejo < 0 || viejo >= n || nuevo < 0 || nuevo >= n || viejo == nuevo)
        return;
    campos.move(viejo, nuevo);
    aplicarOrdenGrupos(gruposOrdenados(), grupo, campos);
}

void DocumentosServiciosConfigForm::setPdfConCabecera(bool on)
{
    // The document name needs the header: switching the header off switches the name off too, and
    // switching it on leaves the name as it was.
    const bool nombre = on ? m_pdfConNombreDocumento : false;
    if (on == m_pdfConCabecera && nombre == m_pdfConNombreDocumento)
        return;
    m_pdfConCabecera = on;
    m_pdfConNombreDocumento = nombre;
    emit changed();
}

void DocumentosServiciosConfigForm::setPdfConNombreDocumento(bool on)
{
    // The other half of the coupling: turning the name on forces the header on, turning it off
    // leaves the header alone. Both values are worked out before storing, so listeners see one
    // signal and a consistent pair.
    const bool cabecera = on ? true : m_pdfConCabecera;
    if (on == m_pdfConNombreDocumento && cabecera == m_pdfConCabecera)
        return;
    m_pdfConNombreDocumento = on;
    m_pdfConCabecera = cabecera;
    emit changed();
}

void DocumentosServiciosConfigForm::setPlantilla(const QString &texto, int selInicio, int selFin)
{
    // Compared before the assignment. The selection is stored in either case, but a change of
    // selection alone sends no signal.
    const bool mismo = texto == m_plantilla;
    m_plantilla = texto;
    m_selInicio = selInicio;
    m_selFin = selFin;
    if (!mismo)
        emit changed();
}

// Silent on purpose of state: the selection affects where insertarToken() writes, not the preview
// or the result.
void DocumentosServiciosConfigForm::setSeleccionTexto(int selInicio, int selFin)
{
    m_selInicio = selInicio;
    m_selFin = selFin;
}

void DocumentosServiciosConfigForm::insertarToken(const QString &token)
{
    const int n = int(m_plantilla.size());
    // The selection may have been made backwards, so its ends are put in order first.
    int inicio = std::min(m_selInicio, m_selFin);
    int fin = std::max(m_selInicio, m_selFin);
    // Without a caret the token is appended.
    if (inicio < 0 || fin < 0)
        inicio = fin = n;
    // Clamped because the stored positions may lie beyond the current text.
    inicio = std::min(inicio, n);
    fin = std::min(fin, n);
    // The token replaces the selected text. With "A_B", selection 3 to 1 and token "{x}", the ends
    // become 1 and 3, the text "A{x}" and the caret 4, so a second token follows the first.
    m_plantilla = m_plantilla.left(inicio) + token + m_plantilla.mid(fin);
    m_selInicio = m_selFin = inicio + int(token.size());
    emit changed();
}

QString DocumentosServiciosConfigForm::preview() const
{
    // Works on the template as typed, whereas resultado() normalises it.
    return DocumentosServiciosFilenameTemplate::previewFilename(m_plantilla, m_contexto);
}

void DocumentosServiciosConfigForm::setSegmento(Segmento s)
{
    if (s == m_segmento)
        return;
    m_segmento = s;
    emit changed();
}

void DocumentosServiciosConfigForm::setEmpresaPreview(const QString &nombre)
{
    // Replaces the "empresa" value given at construction; the preview picks it up on its next
    // call.
    m_contexto.insert(QStringLiteral("empresa"), nombre);
    emit changed();
}

DocumentosServiciosConfigResult DocumentosServiciosConfigForm::resultado() const
{
    // Normalises copies, so the form's own selection and template stay as the user left them.
    return {DocumentosServiciosConfig::normalizarSeleccion(m_seleccion), m_pdfConCabecera, m_pdfConNombreDocumento,
            DocumentosServiciosFilenameTemplate::normalizarPlantilla(m_plantilla)};
}
