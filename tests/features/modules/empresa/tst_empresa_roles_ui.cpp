/*
 * Drives the screens for company members, invitations and roles in Qt Test against a fake HTTP
 * service, and checks what the user sees and the exact bytes sent. Free helpers build JSON and
 * find open sheets and message boxes, while Fixture signs a user in and hosts the widget under
 * test. A typical test registers answers first, creates the widget, polls until loading ends, acts
 * on it, then compares toasts, callbacks and recorded requests. Answers must be registered before
 * the widget exists, because the screens load by themselves. Labels, toasts and request bodies are
 * compared literally, so a changed text or JSON field order shows up here.
 */
#include "core/async/abort_scope.h"
#include "core/ui/app_navigator.h"
#include "fake_secure_store.h"
#include "features/modules/ejecutoras/api/ejecutoras_api.h"
#include "features/modules/empresa/models/miembros_resumen.h"
#include "features/modules/empresa/ui/roles_ui_catalog.h"
#include "features/modules/empresa/ui/empresa_acceso_roles_section.h"
#include "features/modules/empresa/ui/invitar_usuario_panel.h"
#include "features/modules/empresa/ui/rol_editor_sheet.h"
#include "features/modules/empresa/ui/roles_app_screen.h"
#include "features/modules/empresa/ui/widgets/modulos_access_selector.h"
#include "register_test_support.h"
#include "register_ui_test_support.h"
#include "routes/auth_routes.h"
#include "routes/ejecutoras_routes.h"
#include "routes/empresa_routes.h"
#include "services/session/permissions_notifier.h"
#include "services/storage/storage_service.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "ui_test_main.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace tst_empresa_roles_ui {

using namespace test_routes;
using namespace test_support;

namespace {

// Text that is not a JSON object gives an empty object instead of an error, so a typo in test data
// appears as missing fields.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Entries carry just "codigo", with no "seccion", so section and label have to come from the menu
// or from the fallback for unknown ids.
QList<QJsonObject> catalogoDe(const QStringList &ids)
{
    QList<QJsonObject> out;
    for (const QString &id : ids)
        out << QJsonObject{{QStringLiteral("codigo"), id}};
    return out;
}

// Every module id of the menu sections, as the service lists them.
QList<QJsonObject> catalogoCompleto()
{
    // Forty ids, and other tests count on that number: displayLabelsAndGrouping adds two and
    // expects 42, selectorToggles adds one and expects 41.
    QStringList ids{"inicio", "maes_empresa", "maes_clientes", "maes_proveedores", "maes_conductores", "maes_vehiculos",
                    "maes_fletes", "maes_ejecutoras", "maes_economicos", "oper_servicios", "oper_gastos",
                    "fina_gastos_admin", "fina_ingresos_administrativos", "fina_cobros", "fina_pagos",
                    "fina_comprobantes", "fina_caja_bancos", "fact_dashboard", "fact_facturar", "fact_detracciones",
                    "fact_guias", "fact_cotizaciones", "fact_operaciones", "stag_igv", "stag_renta_ejercicio",
                    "stag_planillas", "stag_sire_compras", "stag_sire_ventas", "stag_conciliacion", "stag_declaraciones",
                    "resultados_rentabilidad", "resultados_productividad", "resultados_carga_fiscal",
                    "reportes_servicios", "reportes_eventuales", "reportes_cuentas", "reportes_subsidio_s4",
                    "reportes_devolucion_isc", "archivos_servicios", "configuracion"};
    return catalogoDe(ids);
}

// Keeps the rows' order, so callers compare both the labels and the order in which they are shown.
QStringList labelsOf(const QList<ModuleRadioRow *> &rows)
{
    QStringList out;
    for (ModuleRadioRow *r : rows)
        out << r->label();
    return out;
}

// Builds one unit of the list answer. The name goes into the JSON text unescaped, so it must not
// hold quotes or backslashes. Every unit gets area "MINA" and unit "U" plus its id, which is the
// text a nameless unit falls back to: id 2 reads "MINA · U2".
QByteArray unidad(int id, const char *nombre, bool activa = true)
{
    // The first arg() fills both places marked %1. The name and the flag then go in together, so a
    // percent mark inside the name is not taken for the third placeholder.
    return QStringLiteral(R"({"id_ejecutora":%1,"nombre":"%2","area_productiva":"MINA","unidad":"U%1",)"
                          R"("id_responsable":1,"id_vehiculo_principal":1,"es_activo":%3})")
        .arg(id)
        .arg(QString::fromUtf8(nombre), activa ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// The signed-in user of organisation 12, the fake service and a window for sheets and toasts.
struct Fixture
{
    // The members below exist before this body runs. The fake secure store goes in first, so the
    // tokens saved at the end land in it, and the in-memory state of an earlier test is dropped
    // before the organisation and the token are set.
    Fixture()
    {
        StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
        StorageService::resetMemoryForTests();
        StorageService::setOrganizationId(QStringLiteral("12"));
        runTask(StorageService::saveTokens(QStringLiteral("acc"), std::nullopt, false));
        window.window.show();
    }
    // A sheet or message box is a window of its own and can outlive the widget that opened it.
    // Closing those left by a test that stopped early keeps openSheetContent() and openConfirm()
    // from finding them in the next test.
    ~Fixture()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w))
                w->close();
    }

    // Reads the stored session, so it has to be called after the constructor has saved the
    // organisation and the token.
    acceso_ui::Conexion conexion() const { return acceso_ui::conexionAlmacenada(service.baseUrl()); }

    // Puts the widget in a new scroll area inside the host window and returns it for chaining. The
    // scroll area takes ownership, so heap widgets need no delete, while a widget on the stack
    // should be handed back with takeWidget() before the test ends. A second call adds another
    // scroll area and m_scroll then points to the newer one.
    template<typename W>
    W *show(W *widget, int width = 640)
    {
        auto *scroll = new QScrollArea(&window.window);
        scroll->setWidgetResizable(true);
        scroll->setWidget(widget);
        scroll->resize(width, 760);
        scroll->show();
        m_scroll = scroll;
        return widget;
    }

    // Members are destroyed in reverse order: the window and the widgets in it go first, while the
    // service and the preferences they use still exist.
    TempPreferences prefs;
    FakeService service;
    PageHostWindow window;
    // The scroll area of the latest show(), owned by the window; null until show() is called.
    QScrollArea *m_scroll = nullptr;
};

// Finds the content of type T in a visible module sheet, or null. Visibility is tested because a
// closed sheet may still exist until it is deleted, so a null result also serves to check that a
// sheet has closed. Callers poll it, as sheets may open after the call that asks for them.
template<typename T>
T *openSheetContent()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *sheet = qobject_cast<ModuleSheetDialog *>(w); sheet && sheet->isVisible())
            if (T *content = sheet->findChild<T *>())
                return content;
    return nullptr;
}

// Returns a visible message box or null; like the sheet search, it is polled both for opening and
// for closing.
QMessageBox *openConfirm()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    // The second pass covers a box that is visible but is not listed as a top-level widget.
    for (QWidget *w : QApplication::allWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Presses the box's own button by object name, so the real click path runs. The box must not be
// null and must hold both named buttons; dismissing without a button is tested through reject()
// instead.
void answer(QMessageBox *box, bool yes)
{
    box->findChild<QPushButton *>(yes ? QStringLiteral("accesoConfirmSi") : QStringLiteral("accesoConfirmNo"))->click();
}

// Titles in display order, which is how sectionRows() checks the sorting of titular, invitations
// and members.
QStringList cardTitles(const EmpresaAccesoRolesSection &section)
{
    QStringList out;
    for (QWidget *card : section.rowCards())
        out << card->findChild<QLabel *>(QStringLiteral("accesoFilaTitulo"))->text();
    return out;
}

// First card with that title, or null when there is none. Callers use the result at once, so the
// title must exist, and titles in the test data are kept distinct.
QWidget *cardOf(const EmpresaAccesoRolesSection &section, const QString &title)
{
    for (QWidget *card : section.rowCards())
        if (card->findChild<QLabel *>(QStringLiteral("accesoFilaTitulo"))->text() == title)
            return card;
    return nullptr;
}

// Clicks the card's body part and not the card, since that is the area that opens a member. The
// point is relative to the body.
void tap(QWidget *card)
{
    QWidget *body = card->findChild<QWidget *>(QStringLiteral("accesoFilaBody"));
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(20, 20));
}

// One summary shared by many tests, each entry a case of its own. Member 5 has two roles and no
// "es_activo", which counts as active. Member 1 is the titular, flagged with a number and not
// listed first. Member 6 has no name, so the e-mail is the title. Member 7 is inactive. Member 8
// mixes unit ids: "3" and 5 are usable, "x" is not, 99 is in no catalogue. The invitation names no
// role, and the template key "lector" differs in case from the role LECTOR.
const QByteArray kResumen = R"({
  "miembros":[
    {"id_membresia":5,"nombre":"Luis Paz","email":"luis@sur.pe","roles":["ADMIN","LECTOR"],"modulos_permitidos":["a","b","c"]},
    {"id_membresia":1,"nombre":"Dueña","email":"duena@sur.pe","es_titular":1,"roles":["ADMIN"]},
    {"id_membresia":6,"email":"yo@sur.pe","roles":["ADMIN"]},
    {"id_membresia":7,"nombre":"Inés","email":"ines@sur.pe","roles":["LECTOR"],"es_activo":false,
     "requiere_asignacion_ejecutoras":true,"ejecutoras_asignadas":[3]},
    {"id_membresia":8,"nombre":"Rita","email":"rita@sur.pe","roles":["OPERADOR"],"requiere_asignacion_ejecutoras":true,
     "ejecutoras_asignadas":["3","x",5,99]}],
  "invitaciones_pendientes":[{"email_destino":"nuevo@sur.pe","ejecutoras_asignadas":[1,2]}],
  "roles_disponibles":[{"nombre":"ADMIN"},{"nombre":"OPERADOR"},{"nombre":"LECTOR"}],
  "plantillas_rol":{"OPERADOR":["a","b"],"lector":["c"]}})";

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// with the same stem. Each test builds its own Fixture where it needs one, so no state is kept in
// the class.
class TstEmpresaRolesUi : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void navigationItems_data();
    void navigationItems();
    void displayLabelsAndGrouping();
    void roleVisuals_data();
    void roleVisuals();

    void selectorSearch_data();
    void selectorSearch();
    void selectorToggles();
    void selectorReadOnly();

    void nameCleaning_data();
    void nameCleaning();
    void rolesPanelAndNewRole();
    void editExistingRole();
    void systemRoleAndRefusedDelete();
    void failedRolesLoad();

    void sectionRows();
    void deactivation();
    void sectionFailedReload();
    void sectionPanels();

    void invitation();
    void invitationChecks_data();
    void invitationChecks();
    void editAndReactivate();
    void endedLoginIsSilent_data();
    void endedLoginIsSilent();

    void snapshots_data();
    void snapshots();
};

// Qt Test calls this before each test function and each data row. Starting from the light theme
// matters because snapshots() may leave the dark one set.
void TstEmpresaRolesUi::init()
{
    useTheme(false);
}

// Rows feed the raw catalogue as JSON, so null, numeric and repeated values reach the code in the
// form a service would send them.
void TstEmpresaRolesUi::navigationItems_data()
{
    QTest::addColumn<QByteArray>("catalogue");
    QTest::addColumn<QStringList>("expected"); // id|section|label
    // The input lists Finanzas before Datos and the result is reversed, so the order comes from
    // the menu and not from the answer.
    QTest::newRow("menu order whatever the order received")
        << QByteArray(R"([{"codigo":"fina_pagos"},{"codigo":"maes_clientes"}])")
        << QStringList{"maes_clientes|Datos|Clientes", "fina_pagos|Finanzas|Pagos"};
    QTest::newRow("the menu's section wins")
        << QByteArray(R"([{"codigo":"maes_clientes","seccion":"Finanzas"}])") << QStringList{"maes_clientes|Datos|Clientes"};
    // A null section on a known id counts as absent, and "inicio" still lands in its menu section
    // ahead of the unknown id.
    QTest::newRow("unknown id goes to Otros, labelled by its id")
        << QByteArray(R"([{"codigo":"logistica_rutas"},{"codigo":"inicio","seccion":null}])")
        << QStringList{"inicio|Inicio|Inicio", "logistica_rutas|Otros|logistica_rutas"};
    // An id the menu does not show goes after the menu's own items of that section, though it was
    // received first here.
    QTest::newRow("hidden document module keeps the service's section")
        << QByteArray(R"([{"codigo":"archivos_pagos","seccion":"Documentos"},{"codigo":"archivos_servicios"}])")
        << QStringList{"archivos_servicios|Documentos|Expedientes", "archivos_pagos|Documentos|archivos_pagos"};
    // The number 7 and the text "7" are the same id, so one item remains, and its section is the
    // last one received: Ajustes, not Datos. It then sorts after Finanzas.
    QTest::newRow("number id, repeats once, later section wins")
        << QByteArray(R"([{"codigo":7,"seccion":"Datos"},{"codigo":"7","seccion":"Ajustes"},{"codigo":"fina_pagos"},
                         {"codigo":"fina_pagos"}])")
        << QStringList{"fina_pagos|Finanzas|Pagos", "7|Ajustes|7"};
}

void TstEmpresaRolesUi::navigationItems()
{
    QFETCH(QByteArray, catalogue);
    QFETCH(QStringList, expected);
    QList<QJsonObject> entries;
    for (const QJsonValue &v : QJsonDocument::fromJson(catalogue).array())
        entries << v.toObject();
    QStringList got;
    // Joining the three fields into one string makes a failed comparison print the whole item at
    // fault.
    for (const ModuloNavItem &i : RolesUiCatalog::navigationItems(entries))
        got << i.id + u'|' + i.seccion + u'|' + i.label;
    QCOMPARE(got, expected);
}

void TstEmpresaRolesUi::displayLabelsAndGrouping()
{
    QList<QJsonObject> entries = catalogoCompleto();
    // Two ids the menu lacks: one without a section, which goes to Otros, and one whose section
    // "Flota" is not in the menu either.
    entries << QJsonObject{{QStringLiteral("codigo"), QStringLiteral("logistica_rutas")}}
            << QJsonObject{{QStringLiteral("codigo"), QStringLiteral("flota_x")}, {QStringLiteral("seccion"), QStringLiteral("Flota")}};
    const QList<ModuloNavItem> items = RolesUiCatalog::navigationItems(entries);
    // 40 menu ids plus the two added: the flat list keeps the "Flota" item, although the grouping
    // checked below drops its section.
    QCOMPARE(items.size(), 42);
    QStringList dup;
    // Collects just the labels that differ from the plain one. Two modules are both called
    // "Gastos", so each gets its section appended; the other 40 items must stay as they are.
    for (const ModuloNavItem &i : items)
        if (RolesUiCatalog::displayLabel(i, items) != i.label)
            dup << RolesUiCatalog::displayLabel(i, items);
    QCOMPARE(dup, (QStringList{QStringLiteral("Gastos · Operación"), QStringLiteral("Gastos · Finanzas")}));
    QStringList sections;
    for (const auto &[name, list] : RolesUiCatalog::groupNavigationItems(entries))
        sections << name;
    // A section the menu lacks is left out; "Otros" comes last.
    QCOMPARE(sections, (QStringList{"Inicio", "Datos", "Operación", "Finanzas", "Facturación", "Contabilidad",
                                    "Resultados", "Reportes", "Documentos", "Ajustes", "Otros"}));
}

// Role names match without regard to case, but blanks are not trimmed: "admin" gets the system
// look while "Admin " is treated as a custom role.
void TstEmpresaRolesUi::roleVisuals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("admin in lower case") << "admin" << "shield_outlined" << "Control amplio y confirmación en firme";
    QTest::newRow("Operador") << "Operador" << "engineering_outlined" << "Operación diaria del negocio";
    QTest::newRow("LECTOR") << "LECTOR" << "visibility_outlined" << "Consulta sin confirmar movimientos";
    QTest::newRow("outer blank makes it custom") << "Admin " << "badge_outlined" << "Rol personalizado de tu organización";
    QTest::newRow("empty") << "" << "badge_outlined" << "Rol personalizado de tu organización";
    QTest::newRow("Contador") << "Contador" << "badge_outlined" << "Rol personalizado de tu organización";
}

void TstEmpresaRolesUi::roleVisuals()
{
    QFETCH(QString, name);
    QFETCH(QString, icon);
    QFETCH(QString, subtitle);
    QCOMPARE(RolesUiCatalog::roleIcon(name), icon);
    QCOMPARE(RolesUiCatalog::roleSubtitle(name), subtitle);
    QWidget w;
    const auto [start, end] = RolesUiCatalog::roleGradient(&w, name);
    // The start colour is picked by case: a fixed green for OPERADOR, the theme's primary for
    // ADMIN and its tertiary for custom roles. For LECTOR no start colour is compared, and just
    // the end colour's validity is checked.
    if (name.toUpper() == QLatin1String("OPERADOR"))
        QCOMPARE(start, QColor::fromRgba(0xFF2E7D32));
    else if (icon == QLatin1String("shield_outlined"))
        QCOMPARE(start, KorvanTheme::of(&w).scheme.primary);
    else if (icon == QLatin1String("badge_outlined"))
        QCOMPARE(start, KorvanTheme::of(&w).scheme.tertiary);
    QVERIFY(end.isValid());
}

// Each row gives a query with the sections and labels that must remain. Together they show that
// the search looks at ids and section names as well as labels.
void TstEmpresaRolesUi::selectorSearch_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("gastos") << "gastos" << QStringList{"Operación", "Finanzas"}
                            << QStringList{"Gastos · Operación", "Gastos · Finanzas"};
    QTest::newRow("fina: the section name and ids")
        << "fina" << QStringList{"Finanzas"}
        << QStringList{"Gastos · Finanzas", "Ingresos", "Cobros", "Pagos", "Comprobantes", "Caja/Bancos"};
    // The accented query matches the section name, so both rows of Operación remain, "Servicios"
    // included.
    QTest::newRow("operación with the accent") << "operación" << QStringList{"Operación"}
                                               << QStringList{"Servicios", "Gastos · Operación"};
    // Accents are not folded, so the section Operación no longer matches. What does match is the
    // id fact_operaciones, whose row is labelled "Gestión".
    QTest::newRow("operacion without it") << "operacion" << QStringList{"Facturación"} << QStringList{"Gestión"};
    QTest::newRow("outer blanks trimmed, case ignored") << "  PAGOS " << QStringList{"Finanzas"} << QStringList{"Pagos"};
    QTest::newRow("nothing") << "zzz" << QStringList{} << QStringList{};
}

void TstEmpresaRolesUi::selectorSearch()
{
    QFETCH(QString, query);
    QFETCH(QStringList, sections);
    QFETCH(QStringList, rows);
    ModulosAccessSelector selector(catalogoCompleto(), {}, {}, false);
    selector.searchField()->insert(query);
    QCOMPARE(selector.visibleSections(), sections);
    QStringList shown;
    // Rows are read for the expected sections alone, so an unexpected extra section would go
    // unnoticed here; the comparison of visibleSections() above catches it.
    for (const QString &s : sections)
        shown << labelsOf(selector.visibleRows(s));
    QCOMPARE(shown, rows);
}

// The selector does not keep its own choice: it reports the next list through the callback, and
// the owner must pass it back with setSelected(). The test plays that owner and follows one
// selection through filtered and unfiltered group clicks.
void TstEmpresaRolesUi::selectorToggles()
{
    QList<QJsonObject> entries = catalogoCompleto();
    entries << QJsonObject{{QStringLiteral("codigo"), QStringLiteral("logistica_rutas")}};
    QStringList selected{QStringLiteral("fuera_de_catalogo")};
    // The callback needs the selector before it exists, so it goes through this pointer, set right
    // after construction. It works because no change is reported while the selector is being
    // built.
    ModulosAccessSelector *selector = nullptr;
    ModulosAccessSelector s(entries, selected, [&](const QStringList &next) {
        selected = next;
        selector->setSelected(next);
    }, false);
    selector = &s;
    // Ids no row shows count; items of hidden groups count in the total.
    QCOMPARE(s.countText(), QStringLiteral("1 de 41 pantallas"));
    // The extra module sits in Otros, a section that is not displayed, yet it is one of the 41 in
    // the total.
    QVERIFY(!s.visibleSections().contains(QStringLiteral("Otros")));
    // With this filter Finanzas shows one row, Pagos, and the group button acts on the visible
    // rows: it adds fina_pagos alone and then turns into "Quitar", since all it shows is selected.
    s.setQuery(QStringLiteral("pag"));
    QCOMPARE(s.sectionButton(QStringLiteral("Finanzas"))->text(), QStringLiteral("Todas"));
    s.sectionButton(QStringLiteral("Finanzas"))->click();
    QCOMPARE(selected, (QStringList{"fuera_de_catalogo", "fina_pagos"}));
    QCOMPARE(s.sectionButton(QStringLiteral("Finanzas"))->text(), QStringLiteral("Quitar"));
    s.setQuery(QString());
    // Without the filter the group has six rows and one is selected, so the button offers "Todas"
    // again.
    QCOMPARE(s.sectionButton(QStringLiteral("Finanzas"))->text(), QStringLiteral("Todas"));
    s.sectionButton(QStringLiteral("Finanzas"))->click();
    // The foreign id plus the six of Finanzas make 7. fina_pagos was already chosen, so it keeps
    // its place at index 1 and is not added twice.
    QCOMPARE(selected.size(), 7);
    QCOMPARE(selected.first(), QStringLiteral("fuera_de_catalogo"));
    QCOMPARE(selected.at(1), QStringLiteral("fina_pagos"));
    // Now the whole group is selected and the same button removes it. The id outside the catalogue
    // survives, so editing a role does not silently drop modules this screen cannot show.
    s.sectionButton(QStringLiteral("Finanzas"))->click();
    QCOMPARE(selected, QStringList{"fuera_de_catalogo"});
    // One row toggles one module, added at the end and removed again.
    ModuleRadioRow *clientes = s.visibleRows(QStringLiteral("Datos")).at(1);
    QCOMPARE(clientes->label(), QStringLiteral("Clientes"));
    QTest::mouseClick(clientes, Qt::LeftButton);
    QCOMPARE(selected, (QStringList{"fuera_de_catalogo", "maes_clientes"}));
    QVERIFY(clientes->isSelected());
    QTest::mouseClick(clientes, Qt::LeftButton);
    QCOMPARE(selected, QStringList{"fuera_de_catalogo"});
}

// Read-only must hold for each way in: the group buttons are hidden, a click on a row reports
// nothing, and the search takes no typing.
void TstEmpresaRolesUi::selectorReadOnly()
{
    int changes = 0;
    ModulosAccessSelector s(catalogoCompleto(), {QStringLiteral("inicio")}, [&](const QStringList &) { ++changes; }, true);
    // isVisible() is false for any widget whose window is not shown, so without this line the
    // check on the hidden button would pass for the wrong reason.
    s.show();
    QVERIFY(!s.sectionButton(QStringLiteral("Datos"))->isVisible());
    QTest::mouseClick(s.visibleRows(QStringLiteral("Datos")).first(), Qt::LeftButton);
    QVERIFY(s.searchField()->isReadOnly());
    // Key events are sent here, where other tests call insert(), because read-only mode is about
    // what the user types.
    QTest::keyClicks(s.searchField(), QStringLiteral("fina"));
    QCOMPARE(s.query(), QString());
    QCOMPARE(changes, 0);
}

// Accented letters are removed and not replaced by their plain form, so "Logística" loses its "í".
// Letters, digits, blank, underscore and hyphen are kept, up to 50 characters.
void TstEmpresaRolesUi::nameCleaning_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("accented letter dropped") << "Logística" << "Logstica";
    QTest::newRow("allowed marks") << "JEFE_ZONA-2 NORTE" << "JEFE_ZONA-2 NORTE";
    QTest::newRow("symbols dropped") << "A&B/C.D" << "ABCD";
    QTest::newRow("60 characters keep 50") << QString(60, u'X') << QString(50, u'X');
}

void TstEmpresaRolesUi::nameCleaning()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Fixture f;
    // No role is passed, which means a new one; the name field does not exist when a role is
    // edited.
    RolEditorSheet editor(f.conexion(), std::nullopt, catalogoCompleto(), {}, {});
    // Typing and pasting reach the filter in different pieces, one character against the whole
    // text, and both must end in the same name.
    for (const QChar c : typed) // typed one character at a time
        editor.nameField()->insert(QString(c));
    QCOMPARE(editor.nameField()->text(), kept);
    editor.nameField()->clear();
    editor.nameField()->insert(typed); // a paste
    QCOMPARE(editor.nameField()->text(), kept);
}

// Follows a new role from the roles panel through two refused saves, a failed request and a
// successful one, and checks that the panel reloads and reports the change once.
void TstEmpresaRolesUi::rolesPanelAndNewRole()
{
    Fixture f;
    // Loose data on purpose: an id given as text, null modules and a list entry that is not an
    // object. The last one is skipped, which leaves two roles.
    const QByteArray roles = R"({"roles":[{"id_rol":1,"nombre":"ADMIN","modulos":["inicio","fina_pagos"],"puede_confirmar":true,
                                 "es_sistema":true},{"id_rol":"12","nombre":"Contador","modulos":null},"basura"],
                                 "modulos_catalogo":[{"codigo":"inicio"},{"codigo":"fina_pagos"},{"codigo":"maes_clientes"}]})";
    f.service.on("GET", kRoles, FakeResponse::json(200, roles));
    // A list of answers is used up in order: the first save fails with a body that is not JSON,
    // the second succeeds.
    f.service.on("POST", kRoles, QList<FakeResponse>{FakeResponse::json(500, "<html>oops</html>"),
                                                     FakeResponse::json(200, "{\"id_rol\":13}")});
    int changed = 0;
    auto *screen = f.show(new RolesAppScreen(f.conexion(), [&] { ++changed; }));
    QTRY_VERIFY(!screen->loading());
    QCOMPARE(screen->roles().size(), 2);
    const QList<QLabel *> values = screen->findChildren<QLabel *>(QStringLiteral("rolesStatValue"));
    QCOMPARE(values.size(), 2);
    // The counters show the 2 usable roles and the 3 modules in the catalogue.
    QCOMPARE(values[0]->text(), QStringLiteral("2"));
    QCOMPARE(values[1]->text(), QStringLiteral("3"));
    const QList<QLabel *> subs = screen->findChildren<QLabel *>(QStringLiteral("rolesRoleSubtitle"));
    // The subtitle joins the role's description, its module count and "confirma" if it may
    // confirm. Null modules count as 0, and a missing flag leaves the last part out.
    QCOMPARE(subs[0]->text(), QStringLiteral("Control amplio y confirmación en firme · 2 módulos · confirma"));
    QCOMPARE(subs[1]->text(), QStringLiteral("Rol personalizado de tu organización · 0 módulos"));
    // One lock for two roles: just the one marked "es_sistema" has it.
    QCOMPARE(screen->findChildren<QWidget *>(QStringLiteral("rolesRoleLock")).size(), 1);

    screen->openEditor();
    RolEditorSheet *editor = nullptr;
    QTRY_VERIFY((editor = openSheetContent<RolEditorSheet>()));
    QCOMPARE(editor->titleLabel()->text(), QStringLiteral("Nuevo rol"));
    // Neither modules nor name are set, and the message about modules comes first, so that is the
    // order of the checks.
    editor->guardar();
    QTRY_COMPARE(lastToast(), QStringLiteral("Selecciona al menos un módulo"));
    // The preset copies ADMIN's modules and its right to confirm but not its name, so the next
    // save gets past the module check and stops at the name.
    editor->aplicarPreset(RolPreset::fromRoles(screen->roles()).first());
    QTRY_COMPARE(lastToast(), QStringLiteral("Plantilla \"Como ADMIN\" aplicada"));
    QCOMPARE(editor->modulos(), (QStringList{"inicio", "fina_pagos"}));
    QVERIFY(editor->confirmSwitch()->isChecked());
    editor->guardar();
    QTRY_COMPARE(lastToast(), QStringLiteral("Ingresa un nombre para el rol"));
    // Both refusals happened before any request was sent.
    QVERIFY(f.service.requestsTo("POST", kRoles).isEmpty());
    // The outer blanks are allowed while typing and trimmed on saving, as the body checked below
    // shows.
    QTest::keyClicks(editor->nameField(), QStringLiteral("  Contador Jr "));
    // Overrides the preset's value, so the false sent later proves that the switch is read and not
    // the preset.
    editor->confirmSwitch()->setChecked(false);
    // A body that is not JSON: the call's own text; the sheet stays open with what was typed.
    editor->guardar();
    QTRY_COMPARE(lastToast(), QStringLiteral("Error al crear rol"));
    QTRY_VERIFY(!editor->saving());
    QCOMPARE(openSheetContent<RolEditorSheet>(), editor);
    editor->guardar();
    QTRY_COMPARE(lastToast(), QStringLiteral("Rol creado"));
    QTRY_VERIFY(!openSheetContent<RolEditorSheet>());
    // The same two modules as the preset, in its order, with the trimmed name and the changed
    // switch.
    QCOMPARE(f.service.requestsTo("POST", kRoles).last().body,
             QByteArray(R"({"nombre":"Contador Jr","modulos":["inicio","fina_pagos"],"puede_confirmar":false})"));
    QTRY_COMPARE(changed, 1);
    // The first load plus one reload after the role was created; the failed save caused none.
    QCOMPARE(f.service.requestsTo("GET", kRoles).size(), 2);
}

void TstEmpresaRolesUi::editExistingRole()
{
    Fixture f;
    f.service.on("PATCH", kRoles + QStringLiteral("/12"), FakeResponse::json(200, "{}"));
    // The id is text and goes into the path as /12. "puede_confirmar" is the text "true" and not a
    // JSON boolean, so it reads as false, and null modules read as none.
    const QJsonObject rol = obj(R"({"id_rol":"12","nombre":"Contador","modulos":null,"puede_confirmar":"true"})");
    // The outer optional tells whether the close callback ran at all, the inner one what it
    // reported: true after a save.
    std::optional<std::optional<bool>> closed;
    RolEditorSheet editor(f.conexion(), rol, catalogoCompleto(), {}, [&](std::optional<bool> r) { closed = r; });
    f.show(&editor);
    QCOMPARE(editor.titleLabel()->text(), QStringLiteral("Editar rol"));
    QVERIFY(!editor.nameField());
    QVERIFY(!editor.presetButton());
    QVERIFY(editor.deleteButton());
    QVERIFY(!editor.puedeConfirmar());
    QVERIFY(editor.modulos().isEmpty());
    editor.guardar();
    QTRY_COMPARE(lastToast(), QStringLiteral("Selecciona al menos un módulo"));
    // Finanzas lists Gastos, Ingresos, Cobros and Pagos first, so index 3 is Pagos. Choosing it
    // before Inicio shows that modules are sent in the order chosen and not in menu order.
    QTest::mouseClick(editor.selector()->visibleRows(QStringLiteral("Finanzas")).at(3), Qt::LeftButton);
    QTest::mouseClick(editor.selector()->visibleRows(QStringLiteral("Inicio")).at(0), Qt::LeftButton);
    editor.guardar();
    // While saving the selector and the switch are closed.
    QVERIFY(editor.saving());
    QVERIFY(!editor.confirmSwitch()->isEnabled());
    QVERIFY(editor.selector()->searchField()->isReadOnly());
    QTRY_VERIFY(closed.has_value());
    QCOMPARE(*closed, std::optional<bool>(true));
    QTRY_COMPARE(lastToast(), QStringLiteral("Rol actualizado"));
    // The name is absent from the body, since an existing role cannot be renamed in this editor.
    QCOMPARE(f.service.requestsTo("PATCH", kRoles + QStringLiteral("/12")).first().body,
             QByteArray(R"({"modulos":["fina_pagos","inicio"],"puede_confirmar":false})"));
    // The editor is a local variable while the scroll area took ownership of it in show(); taking
    // it out ends that ownership before both are destroyed.
    f.m_scroll->takeWidget();
}

void TstEmpresaRolesUi::systemRoleAndRefusedDelete()
{
    Fixture f;
    const QJsonObject sistema = obj(R"({"id_rol":1,"nombre":"ADMIN","modulos":["inicio"],"es_sistema":true})");
    // Passing a preset is what makes the preset button appear for an existing role;
    // editExistingRole() passes none and sees no button.
    RolEditorSheet system(f.conexion(), sistema, catalogoCompleto(), RolPreset::fromRoles({sistema}), {});
    QVERIFY(system.systemLine());
    QCOMPARE(system.systemLine()->text(), QStringLiteral("Rol del sistema · puedes ajustar pantallas"));
    QVERIFY(!system.deleteButton());
    QVERIFY(system.presetButton());
    // Called directly, past the absent button: a system role must refuse by itself, without even
    // asking.
    system.eliminar();
    QVERIFY(!openConfirm());

    // The first delete that is confirmed is refused with the service's reason, the second
    // succeeds. The cancelled attempt uses up neither answer.
    f.service.on("DELETE", kRoles + QStringLiteral("/4"),
                 QList<FakeResponse>{FakeResponse::json(409, R"({"detail":"El rol está asignado a 2 usuarios"})"),
                                     FakeResponse::json(200, "{}")});
    std::optional<std::optional<bool>> closed;
    auto *editor = f.show(new RolEditorSheet(f.conexion(), obj(R"({"id_rol":4,"nombre":"CHOFER","modulos":["inicio"]})"),
                                             catalogoCompleto(), {}, [&](std::optional<bool> r) { closed = r; }));
    editor->deleteButton()->click();
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = openConfirm()));
    QCOMPARE(box->informativeText(),
             QStringLiteral("¿Eliminar el rol CHOFER? Solo es posible si ningún usuario lo tiene asignado."));
    answer(box, false);
    QTRY_VERIFY(!openConfirm());
    QVERIFY(f.service.requestsTo("DELETE", kRoles + QStringLiteral("/4")).isEmpty());
    editor->eliminar();
    QTRY_VERIFY((box = openConfirm()));
    answer(box, true);
    QTRY_COMPARE(lastToast(), QStringLiteral("El rol está asignado a 2 usuarios"));
    QTRY_VERIFY(!editor->saving());
    // A refused delete leaves the editor open and usable, so the same editor can try again below.
    QVERIFY(!closed);
    editor->eliminar();
    QTRY_VERIFY((box = openConfirm()));
    answer(box, true);
    QTRY_VERIFY(closed.has_value());
    QTRY_COMPARE(lastToast(), QStringLiteral("Rol eliminado"));
}

// A refused load must show the service's own reason and offer a retry, and a retry that brings an
// almost empty answer must still leave a working screen.
void TstEmpresaRolesUi::failedRolesLoad()
{
    Fixture f;
    f.service.on("GET", kRoles,
                 QList<FakeResponse>{FakeResponse::json(403, R"({"detail":"No autorizado para roles"})"),
                                     FakeResponse::json(200, R"({"roles":[]})")});
    auto *screen = f.show(new RolesAppScreen(f.conexion(), {}));
    QTRY_VERIFY(screen->error().has_value());
    QCOMPARE(*screen->error(), QStringLiteral("No autorizado para roles"));
    QTRY_VERIFY(visibleButton(QStringLiteral("rolesReintentar")));
    visibleButton(QStringLiteral("rolesReintentar"))->click();
    // Both conditions are polled together, because the error disappears when the retry has come
    // back and not at the click itself.
    QTRY_VERIFY(!screen->loading() && !screen->error());
    // No "modulos_catalogo": the counter reads 0; no roles: no presets in the editor.
    QCOMPARE(screen->findChildren<QLabel *>(QStringLiteral("rolesStatValue")).at(1)->text(), QStringLiteral("0"));
    screen->openEditor();
    RolEditorSheet *editor = nullptr;
    QTRY_VERIFY((editor = openSheetContent<RolEditorSheet>()));
    QVERIFY(!editor->presetButton());
    QVERIFY(editor->selector()->visibleSections().isEmpty());
}

void TstEmpresaRolesUi::sectionRows()
{
    Fixture f;
    f.service.on("GET", kMiembros, FakeResponse::json(200, kResumen));
    // The section's list does not need the units; they are for the member panel that opens later
    // in the test.
    f.service.on("GET", kEjecutoras, FakeResponse::json(200, listOf({})));
    PermissionsNotifier permissions(f.service.baseUrl());
    // The signed-in address differs from member 6 in case and outer blanks, and the row must still
    // be recognised as the user's own.
    permissions.applyFromMe(obj(R"({"puede_gestionar_usuarios":true,"email":" YO@sur.pe "})"));
    auto *section = f.show(new EmpresaAccesoRolesSection(f.conexion(), &permissions));
    QTRY_VERIFY(!section->loading());
    // The titular comes first, then the pending invitation, then the members in the order
    // received.
    QCOMPARE(cardTitles(*section), (QStringList{"Dueña", "nuevo@sur.pe", "Luis Paz", "yo@sur.pe", "Inés", "Rita"}));
    auto subtitle = [&](const QString &title) {
        return cardOf(*section, title)->findChild<QLabel *>(QStringLiteral("accesoFilaSubtitulo"))->text();
    };
    QCOMPARE(subtitle("Dueña"), QStringLiteral("Titular · acceso completo"));
    // The invitation names no role and is shown as OPERADOR, with its two assigned units counted.
    QCOMPARE(subtitle("nuevo@sur.pe"), QStringLiteral("OPERADOR · 2 ejecutoras · invitación pendiente"));
    QCOMPARE(subtitle("Luis Paz"), QStringLiteral("ADMIN, LECTOR · 3 módulos"));
    // For an inactive member the state takes the place of the count.
    QCOMPARE(subtitle("Inés"), QStringLiteral("LECTOR · desactivado"));
    QVERIFY(cardOf(*section, "Dueña")->findChild<QWidget *>(QStringLiteral("accesoFilaIcono_lock")));
    // Deactivation is offered for members, never for the titular, an invitation or the user's own row.
    auto hasRemove = [&](const QString &title) {
        return cardOf(*section, title)->findChild<QToolButton *>(QStringLiteral("accesoDesactivar")) != nullptr;
    };
    QVERIFY(!hasRemove("Dueña"));
    QVERIFY(!hasRemove("nuevo@sur.pe"));
    QVERIFY(!hasRemove("yo@sur.pe"));
    QVERIFY(hasRemove("Inés"));
    QVERIFY(hasRemove("Luis Paz"));
    // The chip texts of one card, in order; a card without chips gives an empty list.
    auto chips = [&](const QString &title) {
        QStringList out;
        for (QLabel *l : cardOf(*section, title)->findChildren<QLabel *>(QStringLiteral("accesoChip")))
            out << l->text();
        return out;
    };
    QCOMPARE(chips("nuevo@sur.pe"), QStringList{"Pendiente de registro"});
    // Inés and Rita both carry the flag that units are required, but Inés is inactive and shows no
    // chip for it.
    QCOMPARE(chips("Inés"), QStringList{});
    QCOMPARE(chips("Rita"), QStringList{"Requiere asignación"});

    // None of these three can be edited: the titular, an invitation that is not a member yet, and
    // the user's own row.
    for (const QString &title : {QStringLiteral("Dueña"), QStringLiteral("nuevo@sur.pe"), QStringLiteral("yo@sur.pe")}) {
        tap(cardOf(*section, title));
        QCOMPARE(section->openPanel(), AccesoPanel::ninguno);
    }
    // An inactive member opens in the reactivation form, scrolled into view.
    tap(cardOf(*section, "Inés"));
    // Editing a member shares the panel kind with adding one; editingId() tells them apart.
    QCOMPARE(section->openPanel(), AccesoPanel::agregarUsuario);
    QCOMPARE(section->editingId(), std::optional<qint64>(7));
    QVERIFY(section->memberPanel()->editando());
    QVERIFY(!section->memberPanel()->activo());
    // While the panel is open, adding and deactivating are both locked, so a second action cannot
    // change the list under the form.
    QVERIFY(!section->agregarButton()->isEnabled());
    QVERIFY(!cardOf(*section, "Luis Paz")->findChild<QToolButton *>(QStringLiteral("accesoDesactivar"))->isEnabled());
    // Polled, because the new panel must be laid out before the area can scroll to it.
    QTRY_VERIFY(f.m_scroll->verticalScrollBar()->value() > 0);
    section->memberPanel()->cancelButton()->click();
    QCOMPARE(section->openPanel(), AccesoPanel::ninguno);
    QVERIFY(section->agregarButton()->isEnabled());
}

// Goes through both ways of declining, a failed request and a successful one. Just the last may
// reload the list.
void TstEmpresaRolesUi::deactivation()
{
    Fixture f;
    f.service.on("GET", kMiembros, FakeResponse::json(200, kResumen));
    f.service.on("PATCH", kMiembros + QStringLiteral("/5"),
                 QList<FakeResponse>{FakeResponse::json(400, "no json"), FakeResponse::json(200, "{}")});
    // Without a permissions object the section still loads and still offers deactivation.
    auto *section = f.show(new EmpresaAccesoRolesSection(f.conexion(), nullptr));
    QTRY_VERIFY(!section->loading());
    // Clicks the button on a freshly looked-up card and returns the question it opens. Looking the
    // card up again each time avoids holding a widget that a rebuilt list may have replaced.
    auto remove = [&] {
        cardOf(*section, "Luis Paz")->findChild<QToolButton *>(QStringLiteral("accesoDesactivar"))->click();
        QMessageBox *box = nullptr;
        // The polling macro leaves its function with a bare return on failure, which does not
        // compile in a lambda that returns a box. The inner lambda absorbs it, so a timeout gives
        // null and the caller checks for that.
        [&] { QTRY_VERIFY((box = openConfirm())); }();
        return box;
    };
    QMessageBox *box = remove();
    QVERIFY(box);
    QCOMPARE(box->informativeText(), QStringLiteral("¿Desactivar a Luis Paz?"));
    answer(box, false);
    QTRY_VERIFY(!openConfirm());
    // Dismissing the box without pressing a button must count as "no".
    remove()->reject();
    QTRY_VERIFY(!openConfirm());
    QVERIFY(f.service.requestsTo("PATCH", kMiembros + QStringLiteral("/5")).isEmpty());
    answer(remove(), true);
    QTRY_COMPARE(lastToast(), QStringLiteral("Error al actualizar miembro"));
    // After the failure the list is not read again, so the count is still that of the first load.
    QCOMPARE(f.service.requestsTo("GET", kMiembros).size(), 1);
    answer(remove(), true);
    QTRY_COMPARE(lastToast(), QStringLiteral("Usuario desactivado"));
    QTRY_COMPARE(f.service.requestsTo("GET", kMiembros).size(), 2);
    // Deactivation sends the flag along with the role template setting and null units, which
    // differs from sending an empty list.
    QCOMPARE(f.service.requestsTo("PATCH", kMiembros + QStringLiteral("/5")).last().body,
             QByteArray(R"({"usar_plantilla_rol":true,"es_activo":false,"ejecutoras_ids":null})"));
}

void TstEmpresaRolesUi::sectionFailedReload()
{
    Fixture f;
    // Five answers in order: a member list of the wrong type, a good one, a 500, a 201 with a
    // valid body and a good one for the retry.
    f.service.on("GET", kMiembros,
                 QList<FakeResponse>{FakeResponse::json(200, R"({"miembros":"no"})"),
                                     FakeResponse::json(200, kResumen),
                                     FakeResponse::json(500, R"({"detail":"Base de datos caída"})"),
                                     FakeResponse::json(201, kResumen), FakeResponse::json(200, kResumen)});
    auto *section = f.show(new EmpresaAccesoRolesSection(f.conexion(), nullptr));
    QTRY_VERIFY(!section->loading());
    QTRY_VERIFY(visibleButton(QStringLiteral("accesoAgregarUsuario")));
    // Members that are not a list are read as none, so the section shows its empty text and not an
    // error, and both buttons stay usable.
    QVERIFY(section->findChild<QLabel *>(QStringLiteral("accesoVacio"))->isVisibleTo(section));
    QVERIFY(section->agregarButton()->isEnabled() && section->rolesButton()->isEnabled());
    runTask(section->load());
    // Five members and one invitation. Waiting on load() itself makes the next checks independent
    // of polling.
    QCOMPARE(section->rowCards().size(), 6);
    runTask(section->load());
    QVERIFY(section->error().has_value());
    // The cards are hidden and not destroyed, so the first one can still be asked for.
    QVERIFY(!section->rowCards().first()->isVisibleTo(section));
    runTask(section->load());
    // Status 201 counts as a failure even with a good body, and with no "detail" in it the general
    // text is shown.
    QCOMPARE(*section->error(), QStringLiteral("Error al listar miembros"));
    QVERIFY(section->resumen().has_value()); // the previous summary stays
    visibleButton(QStringLiteral("accesoReintentar"))->click();
    QTRY_VERIFY(!section->loading() && !section->error());
    // The rows show again once the section has laid them out, later on a busy machine.
    QTRY_VERIFY(!section->rowCards().isEmpty() && section->rowCards().first()->isVisibleTo(section));
}

void TstEmpresaRolesUi::sectionPanels()
{
    Fixture f;
    f.service.on("GET", kMiembros, FakeResponse::json(200, kResumen));
    f.service.on("GET", kEjecutoras, FakeResponse::json(200, listOf({unidad(3, "Tres")})));
    f.service.on("GET", kRoles, FakeResponse::json(200, R"({"roles":[{"id_rol":2,"nombre":"OPERADOR","modulos":["inicio"]}],
                                                           "modulos_catalogo":[{"codigo":"inicio"}]})"));
    f.service.on("POST", kMiembros + QStringLiteral("/invitar"), FakeResponse::json(200, R"({})"));
    auto *section = f.show(new EmpresaAccesoRolesSection(f.conexion(), nullptr));
    QTRY_VERIFY(!section->loading());
    // The roles panel: "Nuevo rol" asks it for the editor; "Cerrar" closes it.
    section->rolesButton()->click();
    QCOMPARE(section->openPanel(), AccesoPanel::roles);
    QVERIFY(!section->rolesButton()->isEnabled());
    QTRY_VERIFY(section->rolesView() && !section->rolesView()->loading());
    visibleButton(QStringLiteral("accesoNuevoRol"))->click();
    RolEditorSheet *editor = nullptr;
    QTRY_VERIFY((editor = openSheetContent<RolEditorSheet>()));
    QVERIFY(editor->esNuevo());
    QVERIFY(editor->presetButton()); // "Como OPERADOR"
    editor->cancelButton()->click();
    QTRY_VERIFY(!openSheetContent<RolEditorSheet>());
    visibleButton(QStringLiteral("accesoCerrarRoles"))->click();
    QCOMPARE(section->openPanel(), AccesoPanel::ninguno);

    // An invitation without a token still shows the dialog; closing it reloads the list and closes the panel.
    section->agregarButton()->click();
    QVERIFY(section->memberPanel());
    QVERIFY(!section->memberPanel()->editando());
    QTRY_VERIFY(!section->memberPanel()->catalogLoading());
    QTest::keyClicks(section->memberPanel()->emailField(), QStringLiteral("otro@sur.pe"));
    // An invitation needs at least one unit, so the one offered is ticked before sending.
    section->memberPanel()->ejecutoraBoxes().first()->click();
    section->memberPanel()->actionButton()->click();
    QTRY_VERIFY(section->memberPanel()->tokenDialog());
    // The answer held no token, so the text ends after the blank line where the token would be.
    QCOMPARE(section->memberPanel()->tokenDialog()->findChild<QLabel *>(QStringLiteral("invitacionTokenTexto"))->text(),
             QStringLiteral("Comparte este token con otro@sur.pe para que complete su registro:\n\n"));
    section->memberPanel()->tokenDialog()->reject();
    QTRY_COMPARE(section->openPanel(), AccesoPanel::ninguno);
    // The section's first load, the panel's reload and the section's reload.
    QCOMPARE(f.service.requestsTo("GET", kMiembros).size(), 3);
}

// Covers an invitation from reading the units page by page to the copied token, with the panel
// loading its own summary because none is passed in.
void TstEmpresaRolesUi::invitation()
{
    Fixture f;
    f.service.on("GET", kMiembros, FakeResponse::json(200, R"({"roles_disponibles":[{"nombre":"CONTADOR"},{"nombre":"ADMIN"}],
                                                                 "plantillas_rol":{"CONTADOR":["a","b","c"]}})"));
    // Two pages of units: the second is read as well; inactive units are not offered.
    QList<QByteArray> page1;
    // A page filled to exactly pageSize is what makes the reader ask for another. The ids start at
    // 101 to stay clear of those on the second page.
    for (int i = 1; i <= EjecutorasApi::pageSize; ++i)
        page1 << unidad(i + 100, "Unidad");
    // Answers by the page number in the query; the units are captured by copy, so the handler does
    // not depend on the local list.
    f.service.on("GET", kEjecutoras, [page1](const FakeRequest &r) {
        if (r.query.contains(QStringLiteral("page=2")))
            return FakeResponse::json(200, listOf({unidad(7, "Siete"), unidad(2, " "), unidad(5, "Cinco"),
                                                   unidad(9, "Baja", false)}));
        return FakeResponse::json(200, listOf(page1));
    });
    f.service.on("POST", kMiembros + QStringLiteral("/invitar"), FakeResponse::json(200, R"({"token_registro":"TK-991"})"));
    int created = 0;
    auto *panel = f.show(new InvitarUsuarioPanel({.conexion = f.conexion(), .onInvitacionCreada = [&] { ++created; }}));
    QTRY_VERIFY(!panel->loading() && !panel->catalogLoading());
    // The second page holds four units, and the inactive one is left out, which gives pageSize +
    // 3.
    QCOMPARE(panel->catalogo().size(), EjecutorasApi::pageSize + 3);
    // The first role in the summary is preselected; its template has three modules, hence the line
    // below.
    QCOMPARE(panel->rolSeleccionado(), QStringLiteral("CONTADOR"));
    QCOMPARE(panel->plantillaLine()->text(), QStringLiteral("3 módulos en este rol"));
    // A name made of blanks counts as missing, so area and unit are shown instead.
    QCOMPARE(panel->ejecutoraBoxes().at(EjecutorasApi::pageSize + 1)->text(), QStringLiteral("MINA · U2"));
    QTest::keyClicks(panel->emailField(), QStringLiteral("  Ana.Ruiz@Sur.PE "));
    // The last three boxes are units 7, 2 and 5. The body checked further down has [2,5,7], so ids
    // are sent sorted and not in the order clicked.
    for (int index : {EjecutorasApi::pageSize, EjecutorasApi::pageSize + 1, EjecutorasApi::pageSize + 2})
        panel->ejecutoraBoxes().at(index)->click(); // 7, 2, 5
    panel->actionButton()->click();
    // Read directly after the click: the busy state is set before any answer can arrive, so a
    // second click cannot send another invitation.
    QCOMPARE(panel->actionButton()->text(), QStringLiteral("Generando…"));
    QVERIFY(panel->actionButton()->findChild<QWidget *>(QStringLiteral("accesoBotonSpinner"))->isVisible());
    QVERIFY(!panel->cancelButton()->isEnabled());
    QTRY_VERIFY(panel->tokenDialog() && panel->tokenDialog()->isVisible());
    QCOMPARE(panel->tokenDialog()->findChild<QLabel *>(QStringLiteral("invitacionTokenTexto"))->text(),
             QStringLiteral("Comparte este token con Ana.Ruiz@Sur.PE para que complete su registro:\n\nTK-991"));
    QCOMPARE(f.service.requestsTo("POST", kMiembros + QStringLiteral("/invitar")).first().body,
             QByteArray(R"({"email_destino":"ana.ruiz@sur.pe","rol_asignado":"CONTADOR","ejecutoras_ids":[2,5,7]})"));
    // The callback waits until the dialog is closed. Reporting earlier could close the panel, and
    // the token with it, before the user has copied it.
    QCOMPARE(created, 0);
    // Copying also closes the dialog; then the callback runs, the e-mail is cleared and the
    // summary is read a second time.
    panel->tokenDialog()->findChild<QPushButton *>(QStringLiteral("invitacionCopiarToken"))->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("TK-991"));
    QTRY_COMPARE(created, 1);
    QCOMPARE(panel->emailField()->text(), QString());
    QCOMPARE(f.service.requestsTo("GET", kMiembros).size(), 2);
}

// The login ending while a write is on its way: the busy mark comes down and
// nothing is said; what was typed stays.
void TstEmpresaRolesUi::endedLoginIsSilent_data()
{
    QTest::addColumn<bool>("invitation");
    QTest::newRow("new role") << false;
    QTest::newRow("invitation") << true;
}

void TstEmpresaRolesUi::endedLoginIsSilent()
{
    QFETCH(bool, invitation);
    Fixture f;
    auto login = std::make_shared<AbortScope>();
    // The scope stays pushed until the test returns, so the requests started below belong to this
    // login and end when it is aborted.
    const AbortScope::Push push(login);
    // Created before any request, so the signal for the held one cannot be missed.
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    if (invitation) {
        f.service.on("GET", kMiembros, FakeResponse::json(200, R"({"roles_disponibles":[{"nombre":"CONTADOR"}]})"));
        f.service.on("GET", kEjecutoras, FakeResponse::json(200, listOf({unidad(7, "Siete")})));
        f.service.on("POST", kMiembros + QStringLiteral("/invitar"), FakeResponse::json(200, "{}").heldBack());
        auto *panel = f.show(new InvitarUsuarioPanel({.conexion = f.conexion()}));
        QTRY_VERIFY(!panel->loading() && !panel->catalogLoading());
        QTest::keyClicks(panel->emailField(), QStringLiteral("ana@sur.pe"));
        panel->ejecutoraBoxes().at(0)->click();
        panel->actionButton()->click();
        QCOMPARE(panel->actionButton()->text(), QStringLiteral("Generando…"));
        // The service must have received the write before the login ends. The signal may have come
        // before wait() started, in which case the count of held requests decides.
        QVERIFY(held.wait(5000) || f.service.heldCount() == 1);
        login->abort();
        QTRY_VERIFY(panel->actionButton()->isEnabled());
        QVERIFY(panel->cancelButton()->isEnabled());
        QVERIFY(!panel->tokenDialog());
        QCOMPARE(panel->emailField()->text(), QStringLiteral("ana@sur.pe"));
    } else {
        // The answer is held back and never released, so the abort is the one thing that can end
        // the saving state.
        f.service.on("POST", kRoles, FakeResponse::json(200, "{}").heldBack());
        std::optional<std::optional<bool>> closed;
        RolEditorSheet editor(f.conexion(), std::nullopt, catalogoCompleto(), {},
                              [&](std::optional<bool> r) { closed = r; });
        f.show(&editor);
        QTest::keyClicks(editor.nameField(), QStringLiteral("Caja"));
        QTest::mouseClick(editor.selector()->visibleRows(QStringLiteral("Inicio")).at(0), Qt::LeftButton);
        editor.guardar();
        QVERIFY(editor.saving());
        QVERIFY(held.wait(5000) || f.service.heldCount() == 1);
        login->abort();
        QTRY_VERIFY(!editor.saving());
        // The editor neither closes nor reports a result, since it cannot know whether the role
        // was created.
        QVERIFY(!closed);
        QCOMPARE(editor.nameField()->text(), QStringLiteral("Caja"));
        f.m_scroll->takeWidget();
    }
    // Absence cannot be polled for, so a short wait gives a late toast the time to appear before
    // the check.
    QTest::qWait(50);
    QCOMPARE(lastToast(), QString());
}

// An empty "sent" means that no request may go out. The first two rows fail on the form itself, so
// their status and answer are never used.
void TstEmpresaRolesUi::invitationChecks_data()
{
    QTest::addColumn<QByteArray>("summary");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("empty e-mail") << QByteArray("{}") << "   " << true << 200 << QByteArray() << "Ingresa un email"
                                  << QByteArray();
    QTest::newRow("no unit") << QByteArray("{}") << "a@b.pe" << false << 200 << QByteArray()
                             << "Debe asignar al menos una ejecutora" << QByteArray();
    // The body holds a token, but only status 200 counts as success, so no token dialog may open.
    QTest::newRow("201 is a failure") << QByteArray("{}") << "a@b.pe" << true << 201
                                      << QByteArray(R"({"token_registro":"x"})") << "Error al invitar usuario"
                                      << QByteArray(R"({"email_destino":"a@b.pe","rol_asignado":"OPERADOR","ejecutoras_ids":[3]})");
    // An empty role list gives OPERADOR, the same as the summary without the key in the row above,
    // and the service's "detail" replaces the general text.
    QTest::newRow("no roles available: OPERADOR, refused with detail")
        << QByteArray(R"({"roles_disponibles":[]})") << "a@b.pe" << true << 409
        << QByteArray(R"({"detail":"El email ya es miembro"})") << "El email ya es miembro"
        << QByteArray(R"({"email_destino":"a@b.pe","rol_asignado":"OPERADOR","ejecutoras_ids":[3]})");
}

void TstEmpresaRolesUi::invitationChecks()
{
    QFETCH(QByteArray, summary);
    QFETCH(QString, email);
    QFETCH(bool, tick);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, toast);
    QFETCH(QByteArray, sent);
    Fixture f;
    f.service.on("GET", kEjecutoras, FakeResponse::json(200, listOf({unidad(3, "Tres")})));
    f.service.on("POST", kMiembros + QStringLiteral("/invitar"), FakeResponse::json(status, answer));
    // The summary is passed in, so the panel has no need to read it and no answer for it is
    // registered.
    auto *panel = f.show(new InvitarUsuarioPanel({.conexion = f.conexion(), .resumen = obj(summary)}));
    QTRY_VERIFY(!panel->catalogLoading());
    QTest::keyClicks(panel->emailField(), email);
    if (tick)
        panel->ejecutoraBoxes().first()->click();
    panel->actionButton()->click();
    QTRY_COMPARE(lastToast(), toast);
    QTRY_VERIFY(!panel->busy());
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kMiembros + QStringLiteral("/invitar"));
    // No request is read as an empty body, so one comparison covers the rows that send and those
    // that do not.
    QCOMPARE(posts.isEmpty() ? QByteArray() : posts.first().body, sent);
    QVERIFY(!panel->tokenDialog());
    QCOMPARE(panel->emailField()->text(), email); // what was typed stays
}

// Two edits with one summary: an active member gets a new role and other units, then an inactive
// one is reactivated with a shorter form.
void TstEmpresaRolesUi::editAndReactivate()
{
    Fixture f;
    f.service.on("GET", kMiembros, FakeResponse::json(200, kResumen));
    f.service.on("GET", kEjecutoras, FakeResponse::json(200, listOf({unidad(3, "Tres"), unidad(5, "Cinco"), unidad(6, "Seis")})));
    // The refreshed permissions come from here; the titular flag is what the test looks for after
    // saving.
    f.service.on("GET", kAuthMe, FakeResponse::json(200, R"({"es_titular":true})"));
    f.service.on("PATCH", kMiembros + QStringLiteral("/8"), FakeResponse::json(200, "{}"));
    f.service.on("PATCH", kMiembros + QStringLiteral("/7"), FakeResponse::json(200, "{}"));
    PermissionsNotifier permissions(f.service.baseUrl());
    int saved = 0;
    const QJsonObject resumen = obj(kResumen);
    auto *edit = f.show(new InvitarUsuarioPanel({.conexion = f.conexion(),
                                                 .resumen = resumen,
                                                 .miembro = *miembros::miembroPorId(resumen, 8),
                                                 .onGuardado = [&] { ++saved; },
                                                 .permissions = &permissions}));
    QTRY_VERIFY(!edit->catalogLoading());
    QCOMPARE(edit->rolSeleccionado(), QStringLiteral("OPERADOR"));
    QCOMPARE(edit->plantillaLine()->text(), QStringLiteral("2 módulos en este rol"));
    QCOMPARE(edit->findChild<QLineEdit *>(QStringLiteral("invitarUsuarioEmailLectura"))->text(), QStringLiteral("rita@sur.pe"));
    QStringList ticked;
    for (QCheckBox *box : edit->ejecutoraBoxes())
        if (box->isChecked())
            ticked << box->text();
    // From "3", "x", 5 and 99 two boxes are ticked: the text "3" is read as a number, "x" is
    // dropped and 99 has no box.
    QCOMPARE(ticked, (QStringList{"Tres", "Cinco"}));
    // LECTOR's template is keyed in lower case: no line.
    edit->rolControl()->setCurrentIndex(2);
    emit edit->rolControl()->activated(2);
    QCOMPARE(edit->rolSeleccionado(), QStringLiteral("LECTOR"));
    QVERIFY(!edit->plantillaLine()->isVisibleTo(edit));
    edit->ejecutoraBoxes().at(1)->click(); // drop 5
    edit->actionButton()->click();
    QTRY_COMPARE(saved, 1);
    QTRY_COMPARE(lastToast(), QStringLiteral("Usuario actualizado"));
    // Unit 99 is not in the catalogue and is still sent.
    QCOMPARE(f.service.requestsTo("PATCH", kMiembros + QStringLiteral("/8")).first().body,
             QByteArray(R"({"rol_asignado":"LECTOR","usar_plantilla_rol":true,"ejecutoras_ids":[3,99]})"));
    // Saving also reads the user's own permissions again, and this is checked without polling, so
    // it must be done by the time the toast appears.
    QVERIFY(permissions.permissions().esTitular);

    // Takes the first panel out of its scroll area, so it no longer shows beside the second one,
    // and deletes it once control is back in the event loop.
    f.m_scroll->takeWidget()->deleteLater();
    auto *inactive = f.show(new InvitarUsuarioPanel({.conexion = f.conexion(),
                                                     .resumen = resumen,
                                                     .miembro = *miembros::miembroPorId(resumen, 7),
                                                     .onGuardado = [&] { ++saved; }}));
    // The form for an inactive member has no role choice and no units; all it can do is
    // reactivate.
    QVERIFY(!inactive->rolControl());
    QVERIFY(inactive->ejecutoraBoxes().isEmpty());
    QCOMPARE(inactive->findChild<QLabel *>(QStringLiteral("invitarUsuarioIntro"))->text(),
             QStringLiteral("Este usuario está desactivado."));
    QCOMPARE(inactive->actionButton()->text(), QStringLiteral("Reactivar"));
    inactive->actionButton()->click();
    QTRY_COMPARE(saved, 2);
    QTRY_COMPARE(lastToast(), QStringLiteral("Usuario reactivado"));
    // The counterpart of deactivation: the same fields with "es_activo" true, and no role or unit
    // list.
    QCOMPARE(f.service.requestsTo("PATCH", kMiembros + QStringLiteral("/7")).first().body,
             QByteArray(R"({"usar_plantilla_rol":true,"es_activo":true,"ejecutoras_ids":null})"));
}

void TstEmpresaRolesUi::snapshots_data()
{
    addSnapshotRows();
}

void TstEmpresaRolesUi::snapshots()
{
    // Writes images for a person to look at and compares nothing, so an ordinary run skips it
    // before any set-up.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    QFETCH(bool, dark);
    QFETCH(int, width);
    // Set before the widgets are created, so they are built with the right colours.
    useTheme(dark);
    // Theme and width go into each file name, so the rows do not overwrite one another's images.
    const QString tag = QStringLiteral("%1_%2").arg(dark ? "dark" : "light").arg(width);
    Fixture f;
    f.service.on("GET", kMiembros, FakeResponse::json(200, kResumen));
    f.service.on("GET", kEjecutoras, FakeResponse::json(200, listOf({unidad(3, "Tres"), unidad(5, "Cinco")})));
    f.service.on("GET", kRoles, FakeResponse::json(200, R"({"roles":[{"id_rol":1,"nombre":"ADMIN","modulos":["inicio"],
        "puede_confirmar":true,"es_sistema":true},{"id_rol":2,"nombre":"OPERADOR","modulos":["inicio","fina_pagos"]},
        {"id_rol":3,"nombre":"CONTADOR","modulos":[]}],"modulos_catalogo":[{"codigo":"inicio"},{"codigo":"fina_pagos"},
        {"codigo":"oper_gastos"},{"codigo":"fina_gastos_admin"},{"codigo":"maes_clientes"}]})"));
    PermissionsNotifier permissions(f.service.baseUrl());
    permissions.applyFromMe(obj(R"({"es_titular":true,"email":"yo@sur.pe"})"));
    auto *section = f.show(new EmpresaAccesoRolesSection(f.conexion(), &permissions), width);
    QTRY_VERIFY(!section->loading());
    // Taller than the default of show(), so more of the list and the open panels fits in the
    // image.
    f.m_scroll->resize(width, 1100);
    saveSnapshot(f.m_scroll, QStringLiteral("empresa_acceso_lista_") + tag);
    section->abrirPanelAgregarUsuario();
    QTRY_VERIFY(section->memberPanel() && !section->memberPanel()->catalogLoading());
    saveSnapshot(f.m_scroll, QStringLiteral("empresa_acceso_invitar_") + tag);
    // The member panel is closed first, because the section shows one panel at a time and its
    // buttons are locked while one is open.
    section->cerrarPanel();
    section->abrirPanelRoles();
    QTRY_VERIFY(section->rolesView() && !section->rolesView()->loading());
    // The roles are loaded at this point, but the layout may still need a turn of the event loop
    // before the image is taken.
    QTest::qWait(50);
    saveSnapshot(f.m_scroll, QStringLiteral("empresa_acceso_roles_") + tag);
    // Index 1 is OPERADOR, a role with two modules that is not a system role.
    section->rolesView()->openEditor(section->rolesView()->roles().at(1));
    RolEditorSheet *editor = nullptr;
    QTRY_VERIFY((editor = openSheetContent<RolEditorSheet>()));
    // The editor is the content of a sheet, so the image is taken of the window around it.
    saveSnapshot(editor->window(), QStringLiteral("empresa_rol_editor_") + tag);
    editor->window()->close();
}

// The class with Q_OBJECT is defined in a source file and not a header, so its moc file has to be
// included at the end, after the class.
KORVAN_UI_TEST_MAIN(TstEmpresaRolesUi)

} // namespace tst_empresa_roles_ui

#include "tst_empresa_roles_ui.moc"
