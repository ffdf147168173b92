/*
 * Tests the small widgets that show the state of a quote and let a user change it, send it or
 * share it. The data slots feed rows of ids, states and flags to the test slots, which build a
 * widget, drive it with mouse clicks or abrir(), and compare its view, texts and callback counts.
 * Menus are waited for with QTRY_VERIFY, because opening and closing them may need the event loop.
 * The theme set by useTheme() is shared by the tests, so it is put back to light after each run.
 * The last slot saves pictures of the widgets and menus in both themes.
 */
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/modules/facturacion/ui/cotizaciones/cotizacion_estado_visuals.h"
#include "theme/material_icons.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

namespace tst_cotizacion_estado_ui {

using namespace test_support;

namespace {

using Vista = CotizacionFilaAccionBase::Vista;

QStringList textosMenu(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << a->text();
    return out;
}

// Picks an entry with a real click at the centre of its rectangle, so the menu's own mouse
// handling is tested too. The menu must already be visible, since the rectangle comes from its
// laid-out geometry, and index must be within the list of actions.
void elegir(QMenu *menu, int index)
{
    QAction *action = menu->actions().at(index);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// Sets just the two fields that the send and share tests vary; the rest of the quote keeps its
// default values.
CotizacionResumen resumen(qint64 id, bool puedeEnviarse)
{
    CotizacionResumen c;
    c.id = id;
    c.puedeEnviarse = puedeEnviarse;
    return c;
}

} // namespace

} // namespace tst_cotizacion_estado_ui

// The macro specialises a Qt template and so has to stand at global scope, which is why the
// namespace is closed above and opened again below. It must also come before the first addColumn
// or QFETCH that uses Vista.
Q_DECLARE_METATYPE(tst_cotizacion_estado_ui::Vista)

namespace tst_cotizacion_estado_ui {

// Qt Test finds the private slots through the meta-object and pairs a test with the slot of the
// same name ending in _data. Since Q_OBJECT stands in a .cpp file, the .moc file has to be
// included at the end.
class TstCotizacionEstadoUi : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test run, also when a check failed. Without it, a failure
    // inside a dark pass would leave the dark theme on for the next test.
    void cleanup() { useTheme(false); }
    void colourAndIcon_data();
    void colourAndIcon();
    void chips();
    void chipScalesDown();
    void estadoButton_data();
    void estadoButton();
    void estadoMenuChoice();
    void enviarCompartir_data();
    void enviarCompartir();
    void snapshots();
};

// A row gives either a valid fixed colour or the name of a scheme role; an invalid QColor() means
// that the role decides. Several states carry capitals or outer blanks, such as "Aceptada " and "
// enviada", to show that the lookup ignores both.
void TstCotizacionEstadoUi::colourAndIcon_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QColor>("fixed");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("icon");
    QTest::newRow("aceptada with capital and blank")
        << QStringLiteral("Aceptada ") << QColor::fromRgba(0xFF388E3C) << QString()
        << QStringLiteral("check_circle_outline_rounded");
    QTest::newRow("convertida") << QStringLiteral("convertida") << QColor::fromRgba(0xFF5E35B1) << QString()
                                << QStringLiteral("receipt_long_outlined");
    QTest::newRow("rechazada") << QStringLiteral("RECHAZADA") << QColor() << QStringLiteral("error")
                               << QStringLiteral("cancel_outlined");
    QTest::newRow("vencida") << QStringLiteral("vencida") << QColor::fromRgba(0xFFEF6C00) << QString()
                             << QStringLiteral("schedule_outlined");
    QTest::newRow("enviada") << QStringLiteral(" enviada") << QColor() << QStringLiteral("primary")
                             << QStringLiteral("send_outlined");
    QTest::newRow("vigente") << QStringLiteral("vigente") << QColor::fromRgba(0xFF1976D2) << QString()
                             << QStringLiteral("timelapse_outlined");
    QTest::newRow("borrador") << QStringLiteral("borrador") << QColor() << QStringLiteral("onSurfaceVariant")
                              << QStringLiteral("edit_outlined");
    // An unknown state and a blank one share the neutral colour of borrador but have their own
    // label icon, so they can still be told from a draft.
    QTest::newRow("unknown") << QStringLiteral("anulada") << QColor() << QStringLiteral("onSurfaceVariant")
                             << QStringLiteral("label_outline_rounded");
    QTest::newRow("blank") << QString() << QColor() << QStringLiteral("onSurfaceVariant")
                           << QStringLiteral("label_outline_rounded");
}

void TstCotizacionEstadoUi::colourAndIcon()
{
    QFETCH(QString, estado);
    QFETCH(QColor, fixed);
    QFETCH(QString, role);
    QFETCH(QString, icon);
    QCOMPARE(cotizacionEstadoIcon(estado), icon);
    // A misspelt name present both in the row and in the widget code would pass the comparison
    // above, so the name is also looked up in the icon set.
    QVERIFY(MaterialIcons::exists(icon));
    // The fixed colours stay; the scheme's follow light and dark.
    for (const bool dark : {false, true}) {
        useTheme(dark);
        QWidget context;
        const KorvanColorScheme &s = KorvanTheme::of(&context).scheme;
        // A fixed colour wins over the role. For "RECHAZADA" the fixed colour is invalid and the
        // role is "error", so the light pass expects the light scheme's error colour and the dark
        // pass the dark one's. Any role other than "error" or "primary" is taken as
        // onSurfaceVariant, so a mistyped role in a row gives no warning.
        const QColor expected = fixed.isValid()                 ? fixed
                                : role == QLatin1String("error")   ? s.error
                                : role == QLatin1String("primary") ? s.primary
                                                                   : s.onSurfaceVariant;
        QCOMPARE(cotizacionEstadoChipColor(&context, estado), expected);
    }
}

void TstCotizacionEstadoUi::chips()
{
    // The label is not just the state with a capital: convertida is shown as "Facturada", while a
    // state outside the known ones keeps its own text.
    CotizacionEstadoChip convertida(QStringLiteral("convertida"));
    QCOMPARE(convertida.etiqueta(), QStringLiteral("Facturada"));
    CotizacionEstadoChip anulada(QStringLiteral("anulada"));
    QCOMPARE(anulada.etiqueta(), QStringLiteral("anulada"));
    QWidget context;
    QCOMPARE(anulada.color(), KorvanTheme::of(&context).scheme.onSurfaceVariant);

    CotizacionEstadoMicroChip micro(QStringLiteral(" Vencida"));
    QCOMPARE(micro.label(), QStringLiteral("Vencida"));
    QCOMPARE(micro.toolTip(), QStringLiteral("Vencida"));
    QVERIFY(!micro.interactivo());
}

void TstCotizacionEstadoUi::chipScalesDown()
{
    CotizacionEstadoChip chip(QStringLiteral("rechazada"));
    const QSize natural = chip.sizeHint();
    // Guards the halving below against a tiny hint. It also shows that the chip of this state,
    // fixed at 40 pixels in snapshots(), is narrower than its natural width and has to shrink.
    QVERIFY(natural.width() > 40);
    chip.resize(natural.width() + 30, natural.height() + 10);
    QCOMPARE(chip.escala(), 1.0);
    chip.resize(natural.width() / 2, natural.height());
    // The expected scale uses the halved integer width, not 0.5: a natural width of 101 gives 50,
    // and so 50/101. With more room than needed the scale stays at 1.0, as checked above.
    QCOMPARE(chip.escala(), double(natural.width() / 2) / natural.width());
}

// The menu offers the target states in a fixed order without the current one, so vigente gets
// three entries and borrador four. For views other than boton the menu column is left empty, as
// the test returns before reading it. Id 0 and convertida both give the empty view.
void TstCotizacionEstadoUi::estadoButton_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<bool>("cambiando");
    QTest::addColumn<Vista>("vista");
    QTest::addColumn<QStringList>("menu");
    QTest::newRow("vigente") << qint64(3) << QStringLiteral("vigente") << false << Vista::boton
                             << QStringList{QStringLiteral("Marcar Aceptada"), QStringLiteral("Marcar Rechazada"),
                                            QStringLiteral("Marcar Vencida")};
    QTest::newRow("borrador") << qint64(3) << QStringLiteral("Borrador") << false << Vista::boton
                              << QStringList{QStringLiteral("Marcar Vigente"), QStringLiteral("Marcar Aceptada"),
                                             QStringLiteral("Marcar Rechazada"), QStringLiteral("Marcar Vencida")};
    QTest::newRow("convertida keeps an empty space") << qint64(3) << QStringLiteral("convertida") << false
                                                     << Vista::vacia << QStringList();
    QTest::newRow("no id") << qint64(0) << QStringLiteral("vigente") << false << Vista::vacia << QStringList();
    QTest::newRow("changing") << qint64(3) << QStringLiteral("vigente") << true << Vista::ocupada << QStringList();
}

void TstCotizacionEstadoUi::estadoButton()
{
    QFETCH(qint64, id);
    QFETCH(QString, estado);
    QFETCH(bool, cambiando);
    QFETCH(Vista, vista);
    QFETCH(QStringList, menu);
    QStringList elegidos;
    // The callback holds elegidos by reference, so the list is declared before the button and
    // outlives it.
    CotizacionEstadoAccionButton button(id, estado, [&](const QString &e) { elegidos << e; }, cambiando);
    button.show();
    // The size is the same in all three views, so a row keeps its layout when its button turns
    // busy or empty.
    QCOMPARE(button.size(), QSize(36, 36));
    QCOMPARE(button.vista(), vista);
    QCOMPARE(button.findChild<QWidget *>(QStringLiteral("cotizacionFilaOcupada")) != nullptr, vista == Vista::ocupada);
    if (vista != Vista::boton) {
        QVERIFY(!button.boton());
        // Calling abrir() directly must do nothing when there is no inner button: no menu appears
        // and no state is reported.
        button.abrir();
        QVERIFY(!button.menu());
        QVERIFY(elegidos.isEmpty());
        return;
    }
    QCOMPARE(button.boton()->toolTip(), QStringLiteral("Cambiar estado"));
    QTest::mouseClick(button.boton(), Qt::LeftButton);
    QTRY_VERIFY(button.menu() && button.menu()->isVisible());
    QCOMPARE(textosMenu(button.menu()), menu);
    button.menu()->close();
    // Closing the menu must also clear menu(), which may take a turn of the event loop. Closing
    // without a choice reports nothing.
    QTRY_VERIFY(!button.menu());
    QVERIFY(elegidos.isEmpty());
}

void TstCotizacionEstadoUi::estadoMenuChoice()
{
    QStringList elegidos;
    CotizacionEstadoAccionButton button(5, QStringLiteral("enviada"), [&](const QString &e) { elegidos << e; }, false);
    button.show();
    button.abrir();
    QTRY_VERIFY(button.menu() && button.menu()->isVisible());
    // The menu for enviada lists vigente, aceptada, rechazada and vencida, so index 2 is the
    // third. The callback gets the bare state "rechazada", not the menu text, and gets it before
    // the click returns, as the comparison does not wait.
    elegir(button.menu(), 2);
    QCOMPARE(elegidos, QStringList{QStringLiteral("rechazada")});
}

// Id 0 gives the empty view even though sending is allowed, and a send in progress gives the busy
// one. With puedeEnviarse false, sharing is the sole action left, which changes the tooltip and,
// in the test, removes the menu.
void TstCotizacionEstadoUi::enviarCompartir_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("puedeEnviarse");
    QTest::addColumn<bool>("enviando");
    QTest::addColumn<Vista>("vista");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("no id") << qint64(0) << true << false << Vista::vacia << QString();
    QTest::newRow("sending") << qint64(4) << true << true << Vista::ocupada << QString();
    QTest::newRow("share only") << qint64(4) << false << false << Vista::boton << QStringLiteral("Compartir PDF");
    QTest::newRow("menu") << qint64(4) << true << false << Vista::boton << QStringLiteral("Enviar o compartir");
}

void TstCotizacionEstadoUi::enviarCompartir()
{
    QFETCH(qint64, id);
    QFETCH(bool, puedeEnviarse);
    QFETCH(bool, enviando);
    QFETCH(Vista, vista);
    QFETCH(QString, tooltip);
    int enviados = 0;
    int compartidos = 0;
    CotizacionEnviarCompartirButton button(
        resumen(id, puedeEnviarse), enviando, [&] { ++enviados; }, [&] { ++compartidos; });
    button.show();
    QCOMPARE(button.size(), QSize(36, 36));
    QCOMPARE(button.vista(), vista);
    if (vista != Vista::boton) {
        QVERIFY(!button.boton());
        button.abrir();
        QCOMPARE(enviados + compartidos, 0);
        return;
    }
    QCOMPARE(button.boton()->toolTip(), tooltip);
    // With one action left, the click runs it at once instead of opening a menu with a single
    // entry.
    if (!puedeEnviarse) {
        QTest::mouseClick(button.boton(), Qt::LeftButton);
        QCOMPARE(compartidos, 1);
        QVERIFY(!button.menu());
        return;
    }
    QTest::mouseClick(button.boton(), Qt::LeftButton);
    QTRY_VERIFY(button.menu() && button.menu()->isVisible());
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces as a separator of macro arguments.
    QCOMPARE(textosMenu(button.menu()), (QStringList{QStringLiteral("Enviar al cliente"), QStringLiteral("Compartir PDF")}));
    QCOMPARE(button.menu()->actionGeometry(button.menu()->actions().at(0)).height(), 48);
    elegir(button.menu(), 0);
    QCOMPARE(enviados, 1);
    // The first menu must be gone before abrir() is called again; otherwise the next wait could be
    // met by the old menu, and the second choice would not test a reopened one.
    QTRY_VERIFY(!button.menu());
    button.abrir();
    QTRY_VERIFY(button.menu() && button.menu()->isVisible());
    elegir(button.menu(), 1);
    QCOMPARE(compartidos, 1);
    // Still 1 from the first choice, which shows that sharing does not also send.
    QCOMPARE(enviados, 1);
}

void TstCotizacionEstadoUi::snapshots()
{
    const QStringList estados{QStringLiteral("borrador"),  QStringLiteral("vigente"), QStringLiteral("enviada"),
                              QStringLiteral("aceptada"),  QStringLiteral("rechazada"), QStringLiteral("vencida"),
                              QStringLiteral("convertida"), QStringLiteral("anulada")};
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const QString modo = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QWidget host;
        host.setAutoFillBackground(true);
        // Installed on host, the grid makes host the parent of the widgets added to it, so those
        // created with new are deleted when host goes out of scope at the end of each pass.
        auto *grid = new QGridLayout(&host);
        int r = 0;
        for (const QString &e : estados) {
            grid->addWidget(new CotizacionEstadoChip(e), r, 0, Qt::AlignLeft);
            grid->addWidget(new CotizacionEstadoMicroChip(e), r, 1, Qt::AlignLeft);
            // Empty callbacks are enough here, since the pictures show menus but no entry is
            // chosen.
            grid->addWidget(new CotizacionEstadoAccionButton(3, e, {}, false), r, 2);
            ++r;
        }
        // The eight states fill rows 0 to 7, so r is 8 here: the shrunken chip and the busy state
        // button go in row 8, and the three forms of the send and share button in row 9.
        auto *narrow = new CotizacionEstadoChip(QStringLiteral("rechazada"));
        narrow->setFixedWidth(40);
        grid->addWidget(narrow, r, 0, Qt::AlignLeft);
        grid->addWidget(new CotizacionEstadoAccionButton(3, QStringLiteral("vigente"), {}, true), r, 2);
        grid->addWidget(new CotizacionEnviarCompartirButton(resumen(4, false), false, {}, {}), r + 1, 0);
        auto *menuButton = new CotizacionEnviarCompartirButton(resumen(4, true), false, {}, {});
        grid->addWidget(menuButton, r + 1, 1);
        grid->addWidget(new CotizacionEnviarCompartirButton(resumen(4, true), true, {}, {}), r + 1, 2);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        saveSnapshot(&host, QStringLiteral("cotizacion_estado_chips_") + modo);

        menuButton->abrir();
        QTRY_VERIFY(menuButton->menu() && menuButton->menu()->isVisible());
        saveSnapshot(menuButton->menu(), QStringLiteral("cotizacion_enviar_menu_") + modo);
        // Closed before the next button is shown, so that this popup does not stay open over the
        // second menu picture.
        menuButton->menu()->close();
        CotizacionEstadoAccionButton estado(3, QStringLiteral("borrador"), {}, false);
        estado.show();
        estado.abrir();
        QTRY_VERIFY(estado.menu() && estado.menu()->isVisible());
        saveSnapshot(estado.menu(), QStringLiteral("cotizacion_estado_menu_") + modo);
        estado.menu()->close();
    }
}

KORVAN_UI_TEST_MAIN(TstCotizacionEstadoUi)

} // namespace tst_cotizacion_estado_ui

#include "tst_cotizacion_estado_ui.moc"
