/*
 * Tests the goods section of the guide form: one block of editors for each line of a
 * GuiaLineasBienes, looked up by the line's key. Typing, picking and the buttons write straight
 * into that object, so the tests act on the widgets and then read the lines. Because the section
 * works on the caller's object, the lines must outlive it. Shipper and carrier use the same
 * section with different options, which change how Enter, capitals and long suggestions behave.
 */
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/general/ui/material_descripcion_field.h"
#include "features/modules/facturacion/guias/domain/guia_lineas_bienes.h"
#include "features/modules/facturacion/ui/guias/guia_lineas_bienes_section.h"
#include "features/modules/facturacion/ui/shared/facturacion_catalogo_selector.h"
#include "theme/korvan_theme.h"
#include "widgets/anchored_option_list.h"
#include "widgets/clamped_text.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace tst_guia_lineas_bienes_section {

using namespace test_support;

namespace {

// Same size as in the tests of the line list: 61 entries, so the cap of 50 for empty text can be
// told from the 60 matches for "ARENA".
QStringList bienesCatalogo()
{
    QStringList catalogo;
    for (int i = 0; i < 60; ++i)
        catalogo << QStringLiteral("Arena fina %1").arg(i);
    catalogo << QStringLiteral("Piedra chancada");
    return catalogo;
}

// Needs a block that exists; the result is the description field found anywhere inside it.
MaterialDescripcionCatalogoOverlayField *descripcionDe(QWidget *bloque)
{
    return bloque->findChild<MaterialDescripcionCatalogoOverlayField *>();
}

} // namespace

class TstGuiaLineasBienesSection : public QObject
{
    Q_OBJECT
private slots:
    void linesKeepTheirBlocks();
    void descriptionSuggestions();
    void shipperAndCarrierDiffer_data();
    void shipperAndCarrierDiffer();
    void snapshots();
};

void TstGuiaLineasBienesSection::linesKeepTheirBlocks()
{
    GuiaLineasBienes lineas;
    GuiaLineasBienesSection section(lineas);
    // isVisible is false for every child of a window that is not shown, so the checks on the
    // remove button need this first.
    section.show();
    // Keys, not indexes, name the blocks, which is why the first block can still be asked for
    // after its line has been removed.
    const quint64 first = lineas.lineas().front().key;
    QVERIFY(!section.bloque(first)->findChild<QToolButton *>(QStringLiteral("quitar"))->isVisible());
    QCOMPARE(section.bloque(first)->findChild<QLineEdit *>(QStringLiteral("cantidad"))->text(), QStringLiteral("1"));
    section.agregarButton()->click();
    const quint64 second = lineas.lineas().back().key;
    // The editor already holds the default "1" and the typed text goes after it, which gives
    // "1,5".
    QTest::keyClicks(section.bloque(second)->findChild<QLineEdit *>(QStringLiteral("cantidad")), QStringLiteral(",5"));
    QCOMPARE(lineas.lineas().back().cantidad, QStringLiteral("1,5"));
    QVERIFY(section.bloque(first)->findChild<QToolButton *>(QStringLiteral("quitar"))->isVisible());
    // Removing the first keeps the second's editors with it.
    section.bloque(first)->findChild<QToolButton *>(QStringLiteral("quitar"))->click();
    QCOMPARE(lineas.count(), 1);
    // The block of a removed line is hidden, not destroyed: bloque still returns it.
    QVERIFY(!section.bloque(first)->isVisible());
    QCOMPARE(section.bloque(second)->findChild<QLineEdit *>(QStringLiteral("cantidad"))->text(), QStringLiteral("1,5"));
    // Only one line is left again, so its remove button disappears, as it did at the start.
    QVERIFY(!section.bloque(second)->findChild<QToolButton *>(QStringLiteral("quitar"))->isVisible());
    section.setEnviando(true);
    QVERIFY(!section.agregarButton()->isEnabled());
}

void TstGuiaLineasBienesSection::descriptionSuggestions()
{
    GuiaLineasBienes lineas;
    GuiaLineasBienesSection section(lineas);
    section.resize(420, 500);
    section.show();
    QVERIFY(QTest::qWaitForWindowExposed(&section));
    MaterialDescripcionCatalogoOverlayField *field = descripcionDe(section.bloque(lineas.lineas().front().key));
    // Typed before there is a catalogue: free text goes to the line even when no entry matches it.
    QTest::keyClicks(field->editor(), QStringLiteral("Cemento Sol"));
    QCOMPARE(lineas.lineas().front().descripcion, QStringLiteral("Cemento Sol"));
    // The catalogue arrives later: the typed text stays.
    section.setCatalogo(bienesCatalogo());
    QCOMPARE(field->text(), QStringLiteral("Cemento Sol"));
    QVERIFY(field->shownValues().isEmpty());
    // Emptying the field lists the first 50 entries, and the text set next lists all 60 matches
    // without regard to case.
    field->setText(QString());
    QCOMPARE(field->shownValues().size(), 50);
    field->setText(QStringLiteral("ARENA"));
    QCOMPARE(field->shownValues().size(), 60);
    // One line: Enter neither adds a line nor picks.
    field->editor()->setFocus();
    QTest::keyClick(field->editor(), Qt::Key_Return);
    QCOMPARE(field->text(), QStringLiteral("ARENA"));
    // Picking replaces the typed text and reaches the line as well, just as typing does.
    field->pick(QStringLiteral("Piedra chancada"));
    QCOMPARE(lineas.lineas().front().descripcion, QStringLiteral("Piedra chancada"));
}

// trasEnter is the text after Enter alone, trasBajarYEnter the text after Down and Enter. The
// shipper keeps "piedra" both times; the carrier takes the first match in catalogue order, then
// the second.
void TstGuiaLineasBienesSection::shipperAndCarrierDiffer_data()
{
    QTest::addColumn<bool>("transportista");
    QTest::addColumn<QString>("trasEnter");
    QTest::addColumn<QString>("trasBajarYEnter");
    QTest::addColumn<bool>("mayusculas");
    QTest::addColumn<bool>("sugerenciaEntera");
    QTest::newRow("shipper: Enter ignored, no capitals, two lines a suggestion")
        << false << "piedra" << "piedra" << false << false;
    QTest::newRow("carrier: Enter takes the highlighted one, capitals, whole suggestions")
        << true << "Piedra chancada" << "Piedra de río lavada" << true << true;
}

void TstGuiaLineasBienesSection::shipperAndCarrierDiffer()
{
    QFETCH(bool, transportista);
    QFETCH(QString, trasEnter);
    QFETCH(QString, trasBajarYEnter);
    QFETCH(bool, mayusculas);
    QFETCH(bool, sugerenciaEntera);
    // The only entry that contains "concreto", so typing that word leaves a single row to measure.
    // It also matches "piedra", but as the third one, so it does not affect the Enter checks.
    const QString larga = QStringLiteral("Piedra de río lavada para concreto premezclado de alta resistencia, "
                                         "en bolsas de cincuenta kilos apiladas sobre parihuelas de madera tratada");
    const QStringList catalogo{QStringLiteral("Arena gruesa"), QStringLiteral("Piedra chancada"),
                               QStringLiteral("Piedra de río lavada"), larga};
    // Declared before host, which owns the section, so the lines are destroyed after the widgets
    // that use them.
    GuiaLineasBienes lineas;
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *section = new GuiaLineasBienesSection(
        lineas, transportista ? GuiaLineasBienesOpciones::transportista() : GuiaLineasBienesOpciones::remitente());
    section->setCatalogo(catalogo);
    column->addWidget(section);
    column->addStretch(1);
    host.resize(360, 640);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    MaterialDescripcionCatalogoOverlayField *field = descripcionDe(section->bloque(lineas.lineas().front().key));
    // The hint forbids automatic capitals, so it is negated to compare with mayusculas.
    QCOMPARE(!(field->editor()->inputMethodHints() & Qt::ImhNoAutoUppercase), mayusculas);

    field->editor()->setFocus();
    QTest::keyClicks(field->editor(), QStringLiteral("piedra"));
    // The list may open a moment after the typing, and Enter tests nothing about suggestions
    // unless it is open.
    QTRY_VERIFY(field->openList());
    QTest::keyClick(field->editor(), Qt::Key_Return);
    QCOMPARE(field->text(), trasEnter);
    QCOMPARE(lineas.lineas().front().descripcion, trasEnter);

    // Down moves the highlight to the next suggestion only where Enter takes it.
    field->setText(QStringLiteral("piedra"));
    QTRY_VERIFY(field->openList());
    QTest::keyClick(field->editor(), Qt::Key_Down);
    QTest::keyClick(field->editor(), Qt::Key_Return);
    QCOMPARE(field->text(), trasBajarYEnter);

    // The long entry's row: its whole text, or two lines and an ellipsis.
    field->setText(QStringLiteral("concreto"));
    QTRY_VERIFY(field->openList());
    QListView *view = field->openList()->listView();
    // The list may still hold the three rows for "piedra"; waiting for one row makes sure the
    // delegate is asked about the long entry.
    QTRY_COMPARE(view->model()->rowCount(), 1);
    QStyleOptionViewItem option;
    option.initFrom(view);
    // The delegate needs the row's width to wrap the text. The height is left at 0 because it is
    // what is being asked for.
    option.rect = QRect(0, 0, view->viewport()->width(), 0);
    const QFont font = KorvanTheme::moduleSheetInputTextStyle(view).font(view);
    // Wraps the whole entry in the row's own font, at the viewport width less 28, to count the
    // lines it takes in full. The count has to be at least four, or the two looks could not be
    // told apart by height.
    const int lineas_ = int(clampTextToLines(larga, font, view->viewport()->width() - 28, 0).size());
    QVERIFY2(lineas_ >= 4, "the long entry must take more than two lines at this width");
    const int alto = view->itemDelegate()->sizeHint(option, view->model()->index(0, 0)).height();
    const int lineSpacing = QFontMetrics(font).lineSpacing();
    // With a line spacing of 20 and four lines, a whole suggestion is at least 80 tall, while one
    // cut to two lines is at most 2 * 20 + 24 = 64. The 52 is the floor of that limit for small
    // fonts.
    if (sugerenciaEntera)
        QVERIFY2(alto >= lineas_ * lineSpacing, qPrintable(QString::number(alto)));
    else
        QVERIFY2(alto <= std::max(52, 2 * lineSpacing + 24), qPrintable(QString::number(alto)));

    // A chosen unit is what the line keeps.
    auto *unidad = section->bloque(lineas.lineas().front().key)->findChild<FacturacionCatalogoSelector *>();
    const int tne = unidad->combo()->findData(QStringLiteral("TNE"));
    QVERIFY(tne >= 0);
    unidad->combo()->setCurrentIndex(tne);
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so it
    // is emitted by hand to act like one.
    emit unidad->combo()->activated(tne);
    QTRY_COMPARE(lineas.lineas().front().unidad, QStringLiteral("TNE"));
}

void TstGuiaLineasBienesSection::snapshots()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        QWidget host;
        host.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(16, 16, 16, 16);
        // Filled before the section is built, so the picture also shows that existing lines get
        // their blocks with their values.
        GuiaLineasBienes lineas;
        lineas.setDescripcion(0, QStringLiteral("Maíz amarillo duro a granel"));
        lineas.agregarLinea();
        lineas.setCantidad(1, QStringLiteral("12,5"));
        lineas.setUnidad(1, QStringLiteral("TN"));
        auto *section = new GuiaLineasBienesSection(lineas);
        section->setCatalogo(bienesCatalogo());
        column->addWidget(section);
        column->addStretch(1);
        host.resize(440, host.sizeHint().height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The editors fit their height after they are shown: size the host again.
        QCoreApplication::processEvents();
        host.resize(440, host.sizeHint().height());
        QCoreApplication::processEvents();
        saveSnapshot(&host, dark ? QStringLiteral("guia_lineas_dark") : QStringLiteral("guia_lineas_light"));
        // lineas was declared after host and so is destroyed first. Deleting the section here
        // keeps it from outliving the lines it refers to; it also takes itself out of the host,
        // which then has nothing left to delete twice.
        delete section;
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstGuiaLineasBienesSection)

} // namespace tst_guia_lineas_bienes_section

#include "tst_guia_lineas_bienes_section.moc"
