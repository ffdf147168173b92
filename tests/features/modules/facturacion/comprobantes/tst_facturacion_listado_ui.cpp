/*
 * Shows the widgets of the invoicing lists in windows and checks what a user would meet: texts,
 * colours, sizes, the switch between narrow and wide layouts, and the effect of a click. Test rows
 * come from the _data functions, and clicks reach the tests through callbacks that count or append
 * to a list, so their order can be compared too. Layouts settle in the event loop, so sizes are
 * awaited with QTRY macros before a position is taken from them. Some tests also save pictures, in
 * the light theme or in both; the theme is shared, so the test that goes dark sets it back to
 * light.
 */
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "core/formatting/app_format.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/modules/facturacion/base/domain/facturacion_listado_textos.h"
#include "features/modules/facturacion/ui/facturar/facturacion_pendientes_list.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "widgets/module_list_card.h"
#include "theme/korvan_theme.h"
#include "widgets/module_screen_parts.h"

#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QTableView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include "test_metatypes.h"

// Test data columns hold their values as QVariant, which needs the type declared. The macro
// belongs in the global namespace and ahead of the first addColumn that uses the type.
Q_DECLARE_METATYPE(FacturacionListadoEstadoTipo)

namespace tst_facturacion_listado_ui {

using namespace test_support;

namespace {

// 1 may be issued and has a SIRE candidate; 2 may not, but offers the link;
// 3 neither: it has no action at all.
QList<FacturacionPendiente> pendientesDePrueba()
{
    FacturacionPendiente a;
    a.idServicio = 1;
    a.codigo = QStringLiteral("SRV-001");
    a.clienteNombre = QStringLiteral("Minera Sur SAC");
    a.clienteDocumento = QStringLiteral("20100000001");
    a.baseImponible = Decimal::fromInteger(1000);
    a.igv = Decimal::fromInteger(180);
    a.total = Decimal::fromInteger(1180);
    a.detraccion = Decimal::fromInteger(47);
    a.fechaGuiaRemision = QStringLiteral("2026-03-02");
    // A candidate without a detected record: the user still has to choose, which the chip words as
    // "Elegir SIRE".
    RegistroExternoDeteccion r;
    r.candidatos = 1;
    a.registroExterno = r;
    // Copies of the first record, so what is not set below is the same in all three and the
    // differences are what the tests look at.
    FacturacionPendiente b = a;
    b.idServicio = 2;
    // Blank but not empty, to check that spaces alone also show as a dash.
    b.codigo = QStringLiteral("  ");
    b.detraccion = Decimal();
    RegistroExternoDeteccion rb;
    rb.detectado = true;
    rb.numeroCompleto = QStringLiteral("F001-77");
    // Here a record was detected and has its number, unlike the mere candidate of the first
    // service.
    b.registroExterno = rb;
    FacturacionPendiente c = a;
    c.idServicio = 3;
    c.clienteNombre.clear();
    // No record at all, which is not the same as an empty one: estadoRegistro then gives yaEmitida
    // and there is no chip.
    c.registroExterno.reset();
    return {a, b, c};
}

// Builds the list with rules that go by service id and writes down the clicks it reports as text,
// such as "emitir 1". The callbacks capture this, so a fixture has to stay where it was built.
struct PendientesFixture
{
    PendientesFixture()
    {
        FacturacionPendientesPruebas pruebas;
        // The ids match the test records: 1 may be issued, 1 and 2 offer the link, 3 offers
        // neither.
        pruebas.puedeEmitir = [](const FacturacionPendiente &p) { return p.idServicio == 1; };
        pruebas.muestraRegistroExterno = [](const FacturacionPendiente &p) { return p.idServicio != 3; };
        FacturacionPendientesList::Acciones acciones;
        acciones.onEmitir = [this](const FacturacionPendiente &p) { hechos.append(QStringLiteral("emitir %1").arg(p.idServicio)); };
        acciones.onRegistroExterno = [this](const FacturacionPendiente &p) {
            hechos.append(QStringLiteral("vincular %1").arg(p.idServicio));
        };
        lista = std::make_unique<FacturacionPendientesList>(pruebas, acciones);
    }
    // Declared before lista and so destroyed after it: the callbacks cannot write to a list that
    // is already gone.
    QStringList hechos;
    std::unique_ptr<FacturacionPendientesList> lista;
};

// A point inside the chip, found by walking the card.
QPoint centroDeChip(const FacturacionPendientesList &lista, int row, int chip)
{
    // Scans the card row by row at every second pixel. A hit counts when the point six pixels
    // further right and down is in the same chip, and that inner point is returned, so the click
    // does not land on the edge. A null point means that the chip is not drawn.
    const QRect rect = lista.cardsView()->visualRect(lista.listModel()->index(row, FacturacionPendientesListModel::Card));
    for (int y = rect.top(); y < rect.bottom(); ++y)
        for (int x = rect.left(); x < rect.right(); x += 2)
            if (lista.chipDeTarjeta(row, QPointF(x, y)) == chip && lista.chipDeTarjeta(row, QPointF(x + 6, y + 6)) == chip)
                return QPoint(x + 6, y + 6);
    return {};
}

} // namespace

class TstFacturacionListadoUi : public QObject
{
    Q_OBJECT
private slots:
    void panel_data();
    void panel();
    void panelReintentar();
    void banner();
    void lineaMeta();
    void montoConEstado();
    void barraBusquedaPeriodo_data();
    void barraBusquedaPeriodo();
    void snapshotsPaneles();
    void pendientesVacio();
    void pendientesAcciones_data();
    void pendientesAcciones();
    void pendientesTextosYSincronia();
};

void TstFacturacionListadoUi::pendientesVacio()
{
    // No records are set: a new list begins in its empty state and shows the banner without being
    // told.
    PendientesFixture f;
    f.lista->resize(900, 500);
    f.lista->show();
    QVERIFY(f.lista->banner()->isVisible());
    QCOMPARE(f.lista->banner()->tituloLabel()->text(), QStringLiteral("Todo al día"));
    QCOMPARE(f.lista->banner()->mensajeLabel()->text(), QStringLiteral("No hay servicios pendientes de facturar."));
    QVERIFY(f.lista->banner()->positivo());
}

void TstFacturacionListadoUi::pendientesAcciones_data()
{
    // One pixel to either side of the switch: 799 still shows cards, 800 is already a table.
    QTest::addColumn<int>("ancho");
    QTest::addColumn<bool>("tarjetas");
    QTest::newRow("799") << 799 << true;
    QTest::newRow("800") << 800 << false;
}

void TstFacturacionListadoUi::pendientesAcciones()
{
    QFETCH(int, ancho);
    QFETCH(bool, tarjetas);
    useTheme(false);
    PendientesFixture f;
    f.lista->setPendientes(pendientesDePrueba());
    f.lista->resize(ancho, 700);
    f.lista->show();
    // The layout follows the width, which the widget learns once its events have run, so this
    // waits and does not read at once.
    QTRY_COMPARE(f.lista->showingCards(), tarjetas);
    // The click positions below come from visualRect, so the list must have its final width first.
    QTRY_COMPARE(f.lista->listArea()->width(), ancho);
    if (tarjetas) {
        QListView *cards = f.lista->cardsView();
        QVERIFY(cards->isVisible());
        // A point 60 pixels in and 16 down from the card's corner hits its body and not a chip, so
        // the row's main action runs: issue for the first, link for the second, nothing for the
        // third.
        for (int row = 0; row < 3; ++row)
            QTest::mouseClick(cards->viewport(), Qt::LeftButton, {},
                              cards->visualRect(cards->model()->index(row, FacturacionPendientesListModel::Card)).topLeft()
                                  + QPoint(60, 16));
        // The registration chip links even on a row that issues; row 3 draws none.
        const QPoint chip = centroDeChip(*f.lista, 0, 1);
        QVERIFY(!chip.isNull());
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, chip);
        QVERIFY(centroDeChip(*f.lista, 2, 1).isNull());
        saveSnapshot(f.lista.get(), QStringLiteral("pendientes_tarjetas"));
    } else {
        QTableView *table = f.lista->table();
        QVERIFY(table->isVisible());
        // The click goes to the code column, so this also shows that a row reacts outside its
        // action cell.
        for (int row = 0; row < 3; ++row)
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              table->visualRect(table->model()->index(row, FacturacionPendientesListModel::Codigo)).center());
        // The registration cell is a widget of its own, present only for the rows that offer the
        // link. Clicking the first one links, although its row would issue.
        QVERIFY(f.lista->celdaRegistro(0));
        QVERIFY(f.lista->celdaRegistro(1));
        QVERIFY(!f.lista->celdaRegistro(2));
        QTest::mouseClick(f.lista->celdaRegistro(0), Qt::LeftButton, {}, f.lista->celdaRegistro(0)->rect().center());
        QCOMPARE(table->model()->index(2, FacturacionPendientesListModel::Accion).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Vinculá el comprobante del libro SIRE o descartá la vinculación"));
        QCOMPARE(table->model()->index(0, FacturacionPendientesListModel::Accion).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Emitir comprobante"));
        // The cells' pending moves are delivered before the picture is taken.
        QCoreApplication::processEvents();
        saveSnapshot(f.lista.get(), QStringLiteral("pendientes_tabla"));
    }
    // The loop gives "emitir 1" and "vincular 2" and nothing for the third row; the registration
    // chip or cell of the first row then adds "vincular 1". Cards and table must leave the same
    // trail.
    QCOMPARE(f.hechos, (QStringList{"emitir 1", "vincular 2", "vincular 1"}));
}

void TstFacturacionListadoUi::pendientesTextosYSincronia()
{
    PendientesFixture f;
    f.lista->setPendientes(pendientesDePrueba());
    FacturacionPendientesListModel *m = f.lista->listModel();
    using C = FacturacionPendientesListModel;
    // In the table a blank code, an empty customer name and a zero deduction are all shown as a
    // dash.
    QCOMPARE(m->cellText(1, C::Codigo), QStringLiteral("—"));
    QCOMPARE(m->cellText(2, C::Cliente), QStringLiteral("—"));
    QCOMPARE(m->cellText(1, C::DetMonto), QStringLiteral("—"));
    QVERIFY(m->cellText(0, C::DetMonto).contains(QStringLiteral("47.00")));
    // The card's second line under the title is different: a zero deduction is written there as an
    // amount and not as a dash.
    QCOMPARE(m->index(1, C::Card).data(ModuleDataMasterListDelegate::BelowTitleRole).toStringList().at(1),
             QStringLiteral("IGV ") + formatAppCurrency(Decimal::fromInteger(180), QStringLiteral("PEN"))
                 + QStringLiteral(" · Detr ") + formatAppCurrency(Decimal(), QStringLiteral("PEN")));
    // A service without a voucher still has a state to draw.
    QCOMPARE(m->index(0, C::Estado).data(C::EstadoRole).toString(), QStringLiteral("no_enviado"));
    QCOMPARE(m->headerData(C::Registro, Qt::Horizontal).toString(), QStringLiteral("Registro externo"));
    // No record: yaEmitida, nothing to show; one candidate: "Elegir SIRE".
    QVERIFY(FacturacionPendientesList::estadoRegistro(pendientesDePrueba().at(2)) == RegistroComprobanteExternoEstado::yaEmitida);
    QVERIFY(!FacturacionPendientesList::mostrarChipRegistro(pendientesDePrueba().at(2), true));
    // The chip needs both a record worth showing and the flag. The third service has the flag but
    // no record; this one has a candidate but not the flag.
    QVERIFY(!FacturacionPendientesList::mostrarChipRegistro(pendientesDePrueba().at(0), false));
    const QVariantList chips = m->index(0, C::Card).data(ModuleDataMasterListDelegate::ChipsRole).toList();
    // The registration chip comes second, and its index of 1 is what pendientesAcciones passes to
    // centroDeChip.
    QCOMPARE(chips.size(), 2);
    QCOMPARE(chips.at(1).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Elegir SIRE"));
    // In place by service id: the row under the cursor stays the same record.
    const QPersistentModelIndex fila(m->index(1, C::Total));
    QList<FacturacionPendiente> otra = pendientesDePrueba();
    // Changed before the removal, while position 1 is still service 2. Dropping service 1 then
    // moves it to row 0, and the index must follow and show the new total of 2,360.00.
    otra[1].total = Decimal::fromInteger(2360);
    otra.removeAt(0);
    f.lista->setPendientes(otra);
    QVERIFY(fila.isValid());
    QCOMPARE(fila.row(), 0);
    QVERIFY(fila.data().toString().contains(QStringLiteral("2,360.00")));
}

void TstFacturacionListadoUi::panel_data()
{
    using T = FacturacionListadoEstadoTipo;
    // The first three columns go into the panel and the last three are what it must show. The
    // values in the rows below have to keep this order.
    QTest::addColumn<T>("tipo");
    QTest::addColumn<std::optional<QString>>("titulo");
    QTest::addColumn<std::optional<QString>>("detalle");
    QTest::addColumn<QString>("tituloVisto");
    QTest::addColumn<QString>("mensajeVisto");
    QTest::addColumn<bool>("iconoDelModulo");
    // Without a title or detail of its own the panel uses the default texts of its kind. The
    // module's icon belongs to this kind and the next; the other three have another image.
    QTest::newRow("al día") << T::alDia << std::optional<QString>() << std::optional<QString>() << "Todo al día"
                            << "No hay servicios pendientes de facturar en este período. Los servicios completos sin "
                               "comprobante aparecerán aquí."
                            << true;
    QTest::newRow("sin datos") << T::sinDatos << std::optional<QString>() << std::optional<QString>() << "Sin registros"
                               << "No hay datos para mostrar en este momento." << true;
    QTest::newRow("sin resultados") << T::sinResultadosBusqueda << std::optional<QString>() << std::optional<QString>()
                                    << "Sin resultados"
                                    << "No hay coincidencias para tu búsqueda o filtros. Probá con otro término o limpiá "
                                       "los filtros."
                                    << false;
    // An error without a text still needs a message, so a general one stands in.
    QTest::newRow("conexión sin texto") << T::errorConexion << std::optional<QString>() << std::optional<QString>()
                                        << "No se pudo cargar" << "Ocurrió un error al cargar los datos. Intentá de nuevo."
                                        << false;
    // A given title wins over the default, and the technical "Exception: " in front of the detail
    // is cut off before it is shown.
    QTest::newRow("genérico con su texto") << T::errorGenerico << std::optional<QString>("Guías") << std::optional<QString>("Exception: RUC inválido")
                                           << "Guías" << "RUC inválido" << false;
}

void TstFacturacionListadoUi::panel()
{
    QFETCH(FacturacionListadoEstadoTipo, tipo);
    QFETCH(std::optional<QString>, titulo);
    QFETCH(std::optional<QString>, detalle);
    QFETCH(QString, tituloVisto);
    QFETCH(QString, mensajeVisto);
    QFETCH(bool, iconoDelModulo);
    FacturacionListadoEstadoPanel::Campos c;
    c.tipo = tipo;
    c.titulo = titulo;
    c.errorDetalle = detalle;
    // Set for all kinds, also those that must not draw the module's icon, so the kind alone
    // decides.
    c.moduloId = QStringLiteral("fact_guias");
    FacturacionListadoEstadoPanel panel(c);
    panel.resize(480, 420);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.tituloMostrado(), tituloVisto);
    QCOMPARE(panel.mensajeMostrado(), mensajeVisto);
    // The cast gives null for another type of image, so the bool says whether this is the module's
    // icon.
    QCOMPARE(bool(qobject_cast<ModuleEmptyStateCircularIcon *>(panel.imagen())), iconoDelModulo);
    // No callback was set, so there is no button, not even for the error kinds.
    QVERIFY(!panel.reintentar());
    // Both error kinds title in the error colour.
    const QColor error = KorvanTheme::of(&panel).scheme.error;
    // Compared with esError() so that it works both ways: a panel that is not an error must not
    // have the error colour either.
    QCOMPARE(panel.tituloLabel()->palette().color(QPalette::WindowText) == error, panel.esError());
    // Content at least as tall as the view, so a short panel still scrolls and stays centred.
    QVERIFY(panel.widget()->height() >= panel.viewport()->height());
}

void TstFacturacionListadoUi::panelReintentar()
{
    int reintentos = 0;
    FacturacionListadoEstadoPanel::Campos c;
    c.tipo = FacturacionListadoEstadoPanel::tipoDeError(QStringLiteral("SocketException: Connection refused"));
    // Setting the callback is what brings the button. The counter is declared before the panel, so
    // it outlives the reference held here.
    c.onReintentar = [&] { ++reintentos; };
    FacturacionListadoEstadoPanel panel(c);
    panel.show();
    QVERIFY(panel.reintentar());
    QCOMPARE(panel.reintentar()->text(), QStringLiteral("Reintentar"));
    QTest::mouseClick(panel.reintentar(), Qt::LeftButton);
    QCOMPARE(reintentos, 1);
    // A server failure written as a 500 counts as a connection error, while having no text at all
    // gives the generic kind.
    QCOMPARE(FacturacionListadoEstadoPanel::tipoDeError(QStringLiteral("Error [500] interno")),
             FacturacionListadoEstadoTipo::errorConexion);
    QCOMPARE(FacturacionListadoEstadoPanel::tipoDeError(std::nullopt), FacturacionListadoEstadoTipo::errorGenerico);
}

void TstFacturacionListadoUi::banner()
{
    // The spaces around the title are deliberate: the label must show it trimmed.
    ModuloAlDiaBanner positivo(true, QStringLiteral(" Todo al día "), QStringLiteral("No hay servicios pendientes de facturar."));
    ModuloAlDiaBanner neutro(false, std::nullopt, QStringLiteral("Sin resultados"), QStringLiteral("  "));
    const KorvanThemeData t = KorvanTheme::of(&positivo);
    QCOMPARE(positivo.tituloLabel()->text(), QStringLiteral("Todo al día"));
    QCOMPARE(positivo.tituloLabel()->font().weight(), QFont::Bold);
    QCOMPARE(positivo.mensajeLabel()->font().weight(), QFont::Medium);
    // The green 10B981 with an alpha of 0x57, which is 87 of 255 or about a third.
    QCOMPARE(positivo.borde(), QColor::fromRgbF(0x10 / 255.0, 0xB9 / 255.0, 0x81 / 255.0, 0x57 / 255.0));
    QCOMPARE(positivo.mensajeLabel()->palette().color(QPalette::WindowText), t.scheme.onSurface);
    // Without a title the message carries the weight; a blank detail is not shown.
    QVERIFY(!neutro.tituloLabel()->isVisibleTo(&neutro));
    QCOMPARE(neutro.mensajeLabel()->font().weight(), QFont::DemiBold);
    QVERIFY(!neutro.detalleLabel()->isVisibleTo(&neutro));
    QCOMPARE(neutro.mensajeLabel()->palette().color(QPalette::WindowText), t.scheme.onSurfaceVariant);
}

void TstFacturacionListadoUi::lineaMeta()
{
    // Blanks, a zero and no code leave nothing to refer to, so the line falls back to "Sin
    // expediente". Empty strings with a code use the code.
    FacturacionLineaFechaMetaSecundaria sin(QStringLiteral("14/03/2026"), facturacionMetaSecundariaFacturar(" ", " ", 0, std::nullopt));
    FacturacionLineaFechaMetaSecundaria con(QStringLiteral("14/03/2026"), facturacionMetaSecundariaFacturar("", "", 0, QString("SRV-0042")));
    QVERIFY(sin.secundariaItalica());
    QCOMPARE(sin.texto(), QStringLiteral("14/03/2026 · Sin expediente"));
    // Rounded to whole percent because a colour stores its alpha in steps, so 0.88 need not come
    // back exactly.
    QCOMPARE(qRound(sin.estiloSecundaria().color.alphaF() * 100), 88);
    QVERIFY(!con.secundariaItalica());
    // The fallback is slanted and faded, a real reference upright and semibold, so the two can be
    // told apart at a glance.
    QCOMPARE(con.estiloSecundaria().weight, 600);
    QCOMPARE(con.texto(), QStringLiteral("14/03/2026 · SRV-0042"));
}

void TstFacturacionListadoUi::montoConEstado()
{
    KorvanTextStyle estilo;
    // The height is worked out from this size, so it is fixed here and not taken from the theme.
    estilo.size = 16;
    // An accepted voucher has no cancellation label, so the amount stands alone and is not struck
    // through.
    FacturacionListCardMontoConEstado plano(QStringLiteral("S/ 118.00"), estilo, Qt::black,
                                            facturacionEtiquetaMontoAnulacion(QStringLiteral("aceptado")));
    FacturacionListCardMontoConEstado anulado(QStringLiteral("S/ 118.00"), estilo, Qt::black,
                                              facturacionEtiquetaMontoAnulacion(QStringLiteral("ANULADO")));
    QVERIFY(!plano.tachado());
    QCOMPARE(plano.sizeHint().height(), 20); // 16 × 1.25
    QVERIFY(anulado.tachado());
    // The label has its own spelling and does not repeat the capitals of the state passed in.
    QCOMPARE(anulado.estado(), QStringLiteral("Anulado"));
    // The label needs room of its own beside the struck amount, so the hint has to grow.
    QVERIFY(anulado.sizeHint().height() > plano.sizeHint().height());
}

void TstFacturacionListadoUi::barraBusquedaPeriodo_data()
{
    // Widths lie on both sides of the switch at 720, with 719 and 720 right at the edge. The month
    // can come from a set or as a single value, and an empty set leaves the choice to the single
    // one.
    QTest::addColumn<int>("ancho");
    QTest::addColumn<MesesSeleccion>("meses");
    QTest::addColumn<std::optional<QString>>("mes");
    QTest::addColumn<QString>("etiqueta");
    // With neither a set nor a month the button says that no month is left out.
    QTest::newRow("719: estrecha, todos los meses") << 719 << MesesSeleccion() << std::optional<QString>() << "Todos los meses";
    QTest::newRow("390: estrecha, un mes") << 390 << MesesSeleccion() << std::optional<QString>("2026-02") << "Febrero 2026";
    QTest::newRow("600: estrecha, el mes más largo") << 600 << MesesSeleccion() << std::optional<QString>("2026-09")
                                                     << "Septiembre 2026";
    QTest::newRow("700: estrecha, un mes") << 700 << MesesSeleccion() << std::optional<QString>("2026-02") << "Febrero 2026";
    QTest::newRow("720: ancha, un mes") << 720 << MesesSeleccion() << std::optional<QString>("2026-03") << "Marzo 2026";
    // Two months in the set give "2 meses"; the single March passed along with them is ignored.
    QTest::newRow("1200: el conjunto gana al mes") << 1200 << MesesSeleccion(QStringList{"2026-01", "2026-02"})
                                                   << std::optional<QString>("2026-03") << "2 meses";
}

void TstFacturacionListadoUi::barraBusquedaPeriodo()
{
    QFETCH(int, ancho);
    QFETCH(MesesSeleccion, meses);
    QFETCH(std::optional<QString>, mes);
    QFETCH(QString, etiqueta);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Made without a parent and handed to the bar, which takes it in: mapTo(bar) further down
    // needs the bar to be an ancestor of the field.
    auto *field = new QLineEdit;
    int periodos = 0;
    QStringList busquedas;
    // The function returns the bar under a base type, and static_cast does not check the real one.
    // This relies on the function building that very class.
    auto *bar = static_cast<FacturacionSearchPeriodFilterBar *>(facturacionSearchPeriodFilterBar(
        &window, QStringLiteral("Buscar"), QStringLiteral("Buscar por cliente o número"), mes, meses,
        [&] { ++periodos; }, [&](const QString &t) { busquedas << t; }, QStringLiteral("periodoBoton"), field));
    layout->addWidget(bar);
    layout->addStretch();
    window.resize(ancho, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The layout depends on the width of the window and not on that of the bar, so the window's
    // own size has to be right before anything is measured.
    QTRY_COMPARE(KorvanTheme::windowSize(&window).width(), ancho);
    QPushButton *boton = bar->botonPeriodo();
    QCOMPARE(boton->objectName(), QStringLiteral("periodoBoton"));
    QCOMPARE(bar->etiquetaPeriodo(), etiqueta);
    const KorvanThemeData t = KorvanTheme::of(&window);
    // The label is muted while no month is chosen and has the normal text colour once there is
    // one.
    QCOMPARE(bar->colorEtiqueta(), etiqueta == QLatin1String("Todos los meses") ? t.scheme.onSurfaceVariant : t.scheme.onSurface);
    // The test's own copy of the switch width; it has to change together with the bar's.
    const bool estrecha = ancho < 720;
    QTRY_COMPARE(bar->toolbar()->isCompactLayout(), estrecha);
    QCOMPARE(bar->estrecha(), estrecha);
    // The month is shown whole at every width, never cut.
    QTRY_COMPARE(boton->text(), etiqueta);
    if (estrecha) {
        QCOMPARE(boton->height(), 52);
        // Two shares of the row against the search cell's one.
        const int fila = bar->toolbar()->contentsRect().width() - 24 - 10;
        QTRY_VERIFY2(qAbs(boton->width() - fila * 2 / 3) <= 1,
                     qPrintable(QStringLiteral("%1 of %2").arg(boton->width()).arg(fila)));
    } else {
        QCOMPARE(boton->height(), 48);
        // A wide bar gives the button a fixed width from the theme, whatever the length of its
        // label.
        QCOMPARE(boton->width(), KorvanTheme::periodFilterBarButtonWidth(&window));
        // Measures from the right edge of the field to the button: at least 8 pixels must stay
        // free between them.
        QCOMPARE(boton->x() - (field->mapTo(bar, QPoint(field->width(), 0)).x()) >= 8, true);
    }
    QTest::mouseClick(boton, Qt::LeftButton);
    QCOMPARE(periodos, 1);
    if (!estrecha) {
        QTest::keyClicks(field, QStringLiteral("F0"));
        // The search runs at each key and not after the last, so two keys give two calls with the
        // text so far.
        QCOMPARE(busquedas, (QStringList{"F", "F0"}));
    } else if (ancho > 400) {
        // A narrowing window takes the row with it; the button never holds it wide.
        window.resize(390, 300);
        QTRY_COMPARE(KorvanTheme::windowSize(&window).width(), 390);
        QTRY_VERIFY2(bar->width() <= 390, qPrintable(QString::number(bar->width())));
        const int fila = bar->toolbar()->contentsRect().width() - 24 - 10;
        // The same two thirds must hold after shrinking, so the button gives up width together
        // with the row.
        QTRY_VERIFY2(qAbs(boton->width() - fila * 2 / 3) <= 1,
                     qPrintable(QStringLiteral("%1 of %2").arg(boton->width()).arg(fila)));
    }
}

void TstFacturacionListadoUi::snapshotsPaneles()
{
    for (const bool dark : {false, true}) {
        // Set before the widgets of this round are built, so they take their colours from the
        // right theme.
        useTheme(dark);
        QWidget window;
        auto *grid = new QHBoxLayout(&window);
        const auto panel = [&](FacturacionListadoEstadoTipo tipo, bool retry) {
            FacturacionListadoEstadoPanel::Campos c;
            c.tipo = tipo;
            // The callback does nothing; it is there because without one the button would be
            // missing from the picture.
            if (retry)
                c.onReintentar = [] {};
            // Given to the kinds that are not errors as well, so the picture also shows what they
            // do with a technical text.
            c.errorDetalle = QStringLiteral("TimeoutException: Future not completed");
            auto *p = new FacturacionListadoEstadoPanel(c, &window);
            // Fixed sizes keep the pictures comparable from one run to the next.
            p->setFixedSize(300, 380);
            grid->addWidget(p);
        };
        panel(FacturacionListadoEstadoTipo::alDia, false);
        panel(FacturacionListadoEstadoTipo::sinResultadosBusqueda, false);
        panel(FacturacionListadoEstadoTipo::errorConexion, true);
        auto *col = new QVBoxLayout;
        col->addWidget(new ModuloAlDiaBanner(true, QStringLiteral("Todo al día"),
                                             QStringLiteral("No hay servicios pendientes de facturar."), std::nullopt, &window));
        col->addWidget(new ModuloAlDiaBanner(false, QStringLiteral("Sin resultados"), QStringLiteral("Ningún webhook coincide."),
                                             QStringLiteral("Probá con otro evento."), &window));
        col->addWidget(new FacturacionLineaFechaMetaSecundaria(QStringLiteral("14/03/2026"), kSinExpediente, &window));
        col->addWidget(new FacturacionLineaFechaMetaSecundaria(QStringLiteral("14/03/2026"), QStringLiteral("SRV-0042"), &window));
        KorvanTextStyle estilo = KorvanTheme::cardTitleStyle(&window);
        const QColor texto = KorvanTheme::of(&window).scheme.onSurface;
        col->addWidget(new FacturacionListCardMontoConEstado(QStringLiteral("S/ 1,180.00"), estilo, texto, std::nullopt, &window));
        col->addWidget(new FacturacionListCardMontoConEstado(QStringLiteral("S/ 1,180.00"), estilo, texto,
                                                             facturacionEtiquetaMontoAnulacion(QStringLiteral("baja")), &window));
        auto *field = new QLineEdit;
        // The callbacks are left empty because nothing is clicked or typed here; the bar has to be
        // able to stand without them.
        col->addWidget(facturacionSearchPeriodFilterBar(&window, QStringLiteral("Buscar"), QStringLiteral("Buscar por cliente"),
                                                        QStringLiteral("2026-03"), std::nullopt, {}, {}, QStringLiteral("periodo"), field));
        col->addStretch();
        auto *host = new QWidget(&window);
        // Setting the layout also moves its widgets from the window to the host, so the host's
        // fixed width applies to them.
        host->setLayout(col);
        host->setFixedWidth(560);
        grid->addWidget(host);
        // Three panels of 300 and the column of 560 make 1460, which leaves 60 pixels for margins
        // and gaps.
        window.resize(1520, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The name carries the theme, or the dark picture would overwrite the light one.
        saveSnapshot(&window, dark ? QStringLiteral("facturacion_listado_panels_dark") : QStringLiteral("facturacion_listado_panels_light"));
    }
    // The loop ends in the dark theme, which would otherwise carry over into whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstFacturacionListadoUi)

} // namespace tst_facturacion_listado_ui

#include "tst_facturacion_listado_ui.moc"
