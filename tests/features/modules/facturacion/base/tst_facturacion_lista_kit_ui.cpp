/*
 * Exercises the small state widgets used by the invoicing lists and cards: the SUNAT state chip
 * with its ring, spinner and glow, the detraction chip, the external-record chips and the table
 * delegate. Rows from the data slots are fetched into newly built widgets, whose counters, labels,
 * tooltips and widths are then compared with the expected columns. Animation is either switched
 * off with zero durations or left at its defaults when the glow itself is tested. The theme is
 * shared between test functions, so those that switch to dark select light again before they end.
 */
#include "manual_timers.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "features/modules/facturacion/base/domain/facturacion_sunat_vocabulario.h"
#include "features/modules/facturacion/ui/shared/facturacion_estado_chips.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_theme.h"
#include "widgets/module_list_card.h"

#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include "test_metatypes.h"

namespace tst_facturacion_lista_kit_ui {

using namespace test_support;

namespace {

// With all three durations at zero a state change has nothing to animate. The glow test leaves
// this argument out on purpose, because it needs a glow that is still running.
constexpr FacturacionSunatEstadoDuraciones kSinAnimar{std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                                      std::chrono::milliseconds(0)};

} // namespace

// Qt Test runs the private slots in declaration order and repeats a slot once per row of the slot
// with the same name plus _data, so the names of each pair must stay in step.
class TstFacturacionListaKitUi : public QObject
{
    Q_OBJECT
private slots:
    void cambiosDeEstado_data();
    void cambiosDeEstado();
    void anillo_data();
    void anillo();
    void spinnerCompartido();
    void coloresDelTema();
    void datosDeChipParaTarjetas();
    void detraccion_data();
    void detraccion();
    void chipsDeRegistro();
    void snapshotsChips();
};

void TstFacturacionListaKitUi::cambiosDeEstado_data()
{
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hasta");
    QTest::addColumn<bool>("estatico");
    QTest::addColumn<int>("cambios");
    // A swap and a pulse are counted separately: going from aceptado to rechazado replaces the
    // chip once but gives 0 pulses, since the phase does not rise.
    QTest::addColumn<int>("pulsos");
    QTest::newRow("mismo texto") << "aceptado" << "aceptado" << false << 0 << 0;
    // Different texts may share one key. Here neither counter may move although the text has
    // changed.
    QTest::newRow("misma clave: en proceso a enviado") << "en proceso" << "enviado" << false << 0 << 0;
    // Upper case and the leading blank are normalised before the states are compared, so this is
    // not a change.
    QTest::newRow("misma clave con otra grafía") << "ACEPTADO" << " aceptado" << false << 0 << 0;
    QTest::newRow("pendiente a aceptado sube de fase") << "pendiente" << "aceptado" << false << 1 << 1;
    QTest::newRow("aceptado a rechazado, misma fase") << "aceptado" << "rechazado" << false << 1 << 0;
    QTest::newRow("aceptado a pendiente baja de fase") << "aceptado" << "pendiente" << false << 1 << 0;
    // Any rise in phase gives a pulse; reaching the accepted state is not required.
    QTest::newRow("no enviado a pendiente sube sin aceptar") << "no_enviado" << "pendiente" << false << 1 << 1;
}

void TstFacturacionListaKitUi::cambiosDeEstado()
{
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    QFETCH(bool, estatico);
    QFETCH(int, cambios);
    QFETCH(int, pulsos);
    FacturacionSunatEstadoActual chip(desde, false, true, estatico, nullptr, kSinAnimar);
    // Created settled: no swap, no glow.
    QCOMPARE(chip.cambiosDeChip(), 0);
    QCOMPARE(chip.pulsos(), 0);
    QVERIFY(!chip.brillando());
    chip.setEstado(hasta);
    QCOMPARE(chip.cambiosDeChip(), cambios);
    QCOMPARE(chip.pulsos(), pulsos);
    // The label is checked in the rows with 0 swaps too, so the chip has to agree with
    // etiquetaEstadoSunat on the raw text, blanks and capitals included.
    QCOMPARE(chip.etiqueta(), etiquetaEstadoSunat(hasta));
    // The same state again changes nothing more.
    chip.setEstado(hasta);
    QCOMPARE(chip.cambiosDeChip(), cambios);
    QCOMPARE(chip.pulsos(), pulsos);
}

void TstFacturacionListaKitUi::anillo_data()
{
    QTest::addColumn<bool>("compacto");
    QTest::addColumn<bool>("mostrarProgreso");
    QTest::addColumn<bool>("estatico");
    QTest::addColumn<bool>("anillo");
    QTest::addColumn<bool>("brilla");
    // Compact mode drops the ring even though progress is requested, but it does not stop the
    // glow.
    QTest::newRow("tarjeta: compacto con progreso") << true << true << false << false << true;
    QTest::newRow("panel: solo progreso") << false << true << false << true << true;
    QTest::newRow("detalle: nada") << false << false << false << false << true;
    // Static mode suppresses both the ring and the glow.
    QTest::newRow("resultado: estático") << false << true << true << false << false;
}

void TstFacturacionListaKitUi::anillo()
{
    QFETCH(bool, compacto);
    QFETCH(bool, mostrarProgreso);
    QFETCH(bool, estatico);
    QFETCH(bool, anillo);
    QFETCH(bool, brilla);
    // Real durations: the glow is running right after the change.
    FacturacionSunatEstadoActual chip(QStringLiteral("pendiente"), compacto, mostrarProgreso, estatico);
    QCOMPARE(chip.muestraAnillo(), anillo);
    // Pending stands at 0.58, and the value is reported whether or not the ring is drawn.
    QCOMPARE(chip.progresoMostrado(), 0.58);
    // The width has to be read before setEstado, because it is compared below with another pending
    // chip and the accepted label may have a different width.
    const int anchoPendiente = chip.sizeHint().width();
    chip.setEstado(QStringLiteral("aceptado"));
    QCOMPARE(chip.brillando(), brilla);
    // The pulse is counted in the static row as well, where brillando() is false, so pulsos()
    // records the phase rise and not a visible glow.
    QCOMPARE(chip.pulsos(), 1);
    // The ring starts where it was and moves towards 1.0.
    QVERIFY(chip.progresoMostrado() < 1.0);
    // The lower bound is inclusive because no event loop has run since the change, so the ring may
    // still be at exactly 0.58.
    QVERIFY(chip.progresoMostrado() >= 0.58);
    FacturacionSunatEstadoActual plano(QStringLiteral("pendiente"), compacto, false, estatico);
    // The ring must take up extra width only when it is shown. In the panel row the chip is wider
    // than plano, giving true; in the detail row both are built with the same arguments, so the
    // widths match and the result is false.
    QCOMPARE(anchoPendiente > plano.sizeHint().width(), anillo);
    // Accepted to rejected swaps the chip but never glows.
    FacturacionSunatEstadoActual rechazo(QStringLiteral("aceptado"), compacto, mostrarProgreso, estatico);
    rechazo.setEstado(QStringLiteral("rechazado"));
    QVERIFY(!rechazo.brillando());
    QCOMPARE(rechazo.cambiosDeChip(), 1);
    // Both states are at full progress, so the value is 1.0 at once even with the default
    // durations.
    QCOMPARE(rechazo.progresoMostrado(), 1.0);
}

void TstFacturacionListaKitUi::spinnerCompartido()
{
    // Created before the widgets and, as locals are destroyed in reverse order, torn down after
    // host and its chips.
    ManualTime time;
    QWidget host;
    auto *row = new QHBoxLayout(&host);
    auto *a = new FacturacionSunatEstadoActual(QStringLiteral("pendiente"), false, false, false, &host, kSinAnimar);
    auto *b = new FacturacionSunatEstadoActual(QStringLiteral("en_proceso"), false, false, false, &host, kSinAnimar);
    auto *c = new FacturacionSunatEstadoActual(QStringLiteral("aceptado"), false, false, false, &host, kSinAnimar);
    row->addWidget(a);
    row->addWidget(b);
    row->addWidget(c);
    // Two of the chips are in spinning states, but nothing has been shown yet. Creating a chip
    // must not start the ticker.
    QVERIFY(!FacturacionSunatEstadoActual::spinnerCompartidoActivo());
    host.show();
    QVERIFY(FacturacionSunatEstadoActual::spinnerCompartidoActivo());
    QCOMPARE(time.timers.armedCount(), 1); // one ticker for both spinning chips
    // Once a is accepted, b is the only chip left that spins, and it alone must keep the ticker
    // running.
    a->setEstado(QStringLiteral("aceptado"));
    QVERIFY(FacturacionSunatEstadoActual::spinnerCompartidoActivo());
    // Hiding the last spinning chip stops the ticker, although a and c remain visible, because
    // neither is in a spinning state.
    b->hide();
    QVERIFY(!FacturacionSunatEstadoActual::spinnerCompartidoActivo());
    b->show();
    QVERIFY(FacturacionSunatEstadoActual::spinnerCompartidoActivo());
    // Hiding the parent also hides b, so chips need no call of their own to release the ticker.
    host.hide();
    QVERIFY(!FacturacionSunatEstadoActual::spinnerCompartidoActivo());
    // The armed count confirms that the timer itself is gone, not just the flag.
    QCOMPARE(time.timers.armedCount(), 0);
}

void TstFacturacionListaKitUi::coloresDelTema()
{
    for (const bool dark : {false, true}) {
        // The theme is chosen before KorvanTheme::of reads it, so t holds the colours of the
        // current pass.
        useTheme(dark);
        QWidget w;
        const KorvanThemeData t = KorvanTheme::of(&w);
        QCOMPARE(colorEstadoSunat(&w, QStringLiteral("RECHAZADO")), t.scheme.error);
        QCOMPARE(colorEstadoSunat(&w, QStringLiteral("anulacion_en_proceso")), t.scheme.primary);
        QCOMPARE(colorEstadoSunat(&w, QString()), t.scheme.primary);
        // Pending has its own fixed colour for each theme, while accepted below keeps one value in
        // both.
        QCOMPARE(colorEstadoSunat(&w, QStringLiteral("pendiente")),
                 QColor::fromRgba(dark ? 0xFFFFC107 : 0xFFF59E0B));
        QCOMPARE(colorEstadoSunat(&w, QStringLiteral(" aceptado")), QColor::fromRgba(0xFF22C55E));
    }
    // Leaves light selected for the test functions that run after this one.
    useTheme(false);
}

void TstFacturacionListaKitUi::datosDeChipParaTarjetas()
{
    QWidget ctx;
    // Capitals and the hyphen are normalised, so this spelling gets the label, icon and colour of
    // the in-process state.
    const QVariantMap m = facturacionSunatChipDatos(&ctx, QStringLiteral("EN-PROCESO"));
    QCOMPARE(m.value(QStringLiteral("label")).toString(), QStringLiteral("En proceso"));
    QCOMPARE(m.value(QStringLiteral("icon")).toString(), QStringLiteral("sync_rounded"));
    QCOMPARE(m.value(QStringLiteral("color")).value<QColor>(), QColor::fromRgba(0xFF0EA5E9));
}

void TstFacturacionListaKitUi::detraccion_data()
{
    QTest::addColumn<bool>("conDetraccion");
    QTest::addColumn<std::optional<QString>>("spot");
    QTest::addColumn<bool>("mostrar");
    QTest::addColumn<bool>("verde");
    QTest::addColumn<QString>("tooltip");
    // A blank spot counts as no spot, so nothing is shown without a detraction. The tooltip is
    // still the general one.
    QTest::newRow("nada") << false << std::optional<QString>(" ") << false << false << "Comprobante con detracción SPOT";
    QTest::newRow("solo detracción") << true << std::optional<QString>() << true << false << "Comprobante con detracción SPOT";
    QTest::newRow("pagado") << false << std::optional<QString>("pagado") << true << true << "Detracción con constancia registrada";
    // The spot text is trimmed and compared without regard to case, and either word marks the
    // detraction as settled.
    QTest::newRow("CONSTANCIA") << false << std::optional<QString>(" CONSTANCIA ") << true << true << "Detracción con constancia registrada";
    // Other non-blank text, such as this one, means the deposit is still pending.
    QTest::newRow("pendiente") << true << std::optional<QString>("por depositar") << true << false << "Detracción pendiente de depósito / constancia";
}

void TstFacturacionListaKitUi::detraccion()
{
    QFETCH(bool, conDetraccion);
    QFETCH(std::optional<QString>, spot);
    QFETCH(bool, mostrar);
    QFETCH(bool, verde);
    QFETCH(QString, tooltip);
    QCOMPARE(FacturacionDetraccionEstadoChip::debeMostrar(conDetraccion, spot), mostrar);
    QWidget host;
    // crear does not apply the debeMostrar rule: it builds a chip even for the row that should
    // show nothing, so callers have to ask debeMostrar first.
    KorvanChip *chip = FacturacionDetraccionEstadoChip::crear(&host, spot);
    QCOMPARE(chip->label(), QStringLiteral("Detracción"));
    QCOMPARE(chip->toolTip(), tooltip);
    QCOMPARE(FacturacionDetraccionEstadoChip::resuelto(spot), verde);
}

void TstFacturacionListaKitUi::chipsDeRegistro()
{
    QWidget host;
    // Both clickable widgets below capture this counter by reference, so the final 2 is one click
    // on each.
    int taps = 0;
    using E = RegistroComprobanteExternoEstado;
    // With no match to offer, the factory returns null even though a tap handler is given, so
    // callers must check the result before using it. The table variant treats blank text as absent
    // and does the same.
    QVERIFY(!FacturacionRegistroExternoChip::crear(&host, E::yaEmitida, [&] { ++taps; }, std::nullopt, 0));
    QVERIFY(!facturacionRegistroExternoTablaCelda(&host, E::yaEmitida, {}, std::optional<QString>(" "), 0));
    FacturacionTablaAccionChip *chip = FacturacionRegistroExternoChip::crear(&host, E::yaEmitida, [&] { ++taps; }, std::nullopt, 3);
    QVERIFY(chip);
    QCOMPARE(chip->label(), QStringLiteral("3 en SIRE"));
    QCOMPARE(chip->toolTip(), QStringLiteral("Hay 3 comprobante(s) en libro SIRE. Elegí cuál vincular."));
    host.show();
    // The chip is in no layout, so it needs its size set before the click position is worked out
    // from its width.
    chip->adjustSize();
    // The click lands 3 pixels from the right edge, so the clickable area must reach the end of
    // the chip.
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(chip->width() - 3, chip->height() / 2));
    QCOMPARE(taps, 1);

    // Completeness: without a tap the chip is inert and carries its tooltip.
    auto *inerte = qobject_cast<FacturacionTablaAccionChip *>(facturacionRegistroCompletoEstadoChip(&host, false, true));
    QVERIFY(inerte);
    QVERIFY(!inerte->interactivo());
    QCOMPARE(inerte->label(), QStringLiteral("Pendiente"));
    QCOMPARE(inerte->toolTip(), QStringLiteral("Vinculado al servicio; falta PDF para cerrar documentación."));
    // The table factory returns a different widget type from the chip factory; the cast gives null
    // if that ever changes, and the next check catches it.
    auto *celda = qobject_cast<FacturacionIconoTextoCelda *>(facturacionRegistroCompletoTablaCelda(&host, true, false, [&] { ++taps; }));
    QVERIFY(celda);
    QCOMPARE(celda->label(), QStringLiteral("Completo"));
    celda->resize(celda->sizeHint());
    // A child created after its parent was shown stays hidden until it is shown explicitly.
    celda->show();
    QTest::mouseClick(celda, Qt::LeftButton, {}, QPoint(2, celda->height() / 2));
    QCOMPARE(taps, 2);
    QCOMPARE(FacturacionRegistroExternoChip::encabezadoTabla(), QStringLiteral("Registro externo"));
}

void TstFacturacionListaKitUi::snapshotsChips()
{
    const QStringList estados{"aceptado", "rechazado", "pendiente", "no_enviado", "en_proceso", "enviado",
                              "observado", "anulado", "anulacion_en_proceso", ""};
    for (const bool dark : {false, true}) {
        useTheme(dark);
        // Host is rebuilt on each pass, so its widgets are created under the theme just chosen and
        // destroyed before the next one.
        QWidget host;
        auto *col = new QVBoxLayout(&host);
        for (const QString &e : estados) {
            auto *row = new QHBoxLayout;
            row->addWidget(new FacturacionSunatEstadoActual(e, false, true, false, &host, kSinAnimar));
            // The second argument is compacto: each state is drawn in full and compact form side
            // by side, and once more in the table below.
            row->addWidget(new FacturacionSunatEstadoActual(e, true, true, false, &host, kSinAnimar));
            row->addStretch();
            col->addLayout(row);
        }
        auto *otros = new QHBoxLayout;
        otros->addWidget(FacturacionDetraccionEstadoChip::crear(&host, std::optional<QString>("pagado")));
        otros->addWidget(FacturacionDetraccionEstadoChip::crear(&host, std::nullopt));
        otros->addWidget(facturacionRegistroCompletoEstadoChip(&host, true, false));
        // The count must not be 0 here, since this state would then yield null instead of a widget
        // for the layout.
        otros->addWidget(FacturacionRegistroExternoChip::crear(&host, RegistroComprobanteExternoEstado::yaEmitida, [] {}, std::nullopt, 2));
        otros->addWidget(facturacionRegistroExternoTablaCelda(&host, RegistroComprobanteExternoEstado::vinculado, {}, std::nullopt, 0));
        otros->addStretch();
        col->addLayout(otros);
        // A view does not take ownership of its model or delegate, so the model is parented to
        // host and the delegate to the table.
        auto *model = new QStandardItemModel(int(estados.size()), 1, &host);
        for (int i = 0; i < estados.size(); ++i)
            model->setData(model->index(i, 0), estados[i]);
        auto *table = new QTableView(&host);
        table->setModel(model);
        // The delegate is told to read the state from DisplayRole. The model was filled through
        // the default EditRole, which QStandardItemModel stores as the same value.
        table->setItemDelegate(new FacturacionSunatEstadoTablaDelegate(&host, Qt::DisplayRole, table));
        table->setColumnWidth(0, 200);
        table->setMinimumHeight(320);
        col->addWidget(table);
        host.resize(420, 720);
        host.show();
        // The window must be exposed before it is captured, or the image could be taken before
        // anything is painted.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        saveSnapshot(&host, dark ? QStringLiteral("facturacion_sunat_chips_dark") : QStringLiteral("facturacion_sunat_chips_light"));
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstFacturacionListaKitUi)

} // namespace tst_facturacion_lista_kit_ui

#include "tst_facturacion_lista_kit_ui.moc"
