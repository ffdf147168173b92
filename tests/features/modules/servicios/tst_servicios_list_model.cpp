/*
 * Tests the services list model in two ways: by the change signals it sends when its data is set
 * again, and by the pixels of a table whose delegate keeps its laid-out texts. The pixel tests
 * grab a viewport and compare it with that of a second table on the same model, which uses plain
 * drawText or has not drawn yet. The signal test attaches a log, runs one setter and then checks
 * the cells and a persistent index. Each test starts from five services with ids 50 down to 10.
 */
#include "features/modules/servicios/ui/servicios_list_model.h"
#include "model_signal_log.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QWidget>

namespace tst_servicios_list_model {

namespace {

// Services with the highest id first, as the controller lists them.
QList<Servicio> serviciosOf(const QList<qint64> &ids)
{
    // Nothing is sorted here: the order is the caller's, so ids must be passed from high to low.
    // Texts derive from the id, 40 giving EXP-40 and Cliente 40, so two calls with the same ids
    // give the same field values.
    QList<Servicio> out;
    for (qint64 id : ids) {
        Servicio s;
        s.idServicio = id;
        s.codigo = QStringLiteral("EXP-%1").arg(id);
        s.clienteNombre = QStringLiteral("Cliente %1").arg(id);
        // The one shared unit is why renaming unit 1 must refresh every row.
        s.idEjecutora = 1;
        out << s;
    }
    return out;
}

// The widget is declared before the model because the model takes its address on construction;
// being destroyed in reverse order, it also outlives the model.
struct Fixture
{
    QWidget context;
    ServiciosListModel model{&context};

    Fixture()
    {
        model.setNombresEjecutora({{1, QStringLiteral("Planta Ica")}});
        model.setServicios(serviciosOf({50, 40, 30, 20, 10}));
    }
};

// Services whose cells elide (a long client, route and unit), align right
// (amounts) and carry accents and dashes.
QList<Servicio> serviciosPintados(const QString &clienteDelSegundo = QStringLiteral("Agro Norte"))
{
    // The ids match the fixture's, so only contents differ. Two calls with different arguments
    // differ in a single field, the client of the second row.
    QList<Servicio> out = serviciosOf({50, 40, 30, 20, 10});
    out[0].clienteNombre = QStringLiteral("Compañía Minera de Transportes y Agregados del Sur Ñaña S.A.C.");
    out[0].origen = QStringLiteral("Arequipa");
    out[0].destino = QStringLiteral("Juliaca – Puno, almacén central");
    out[0].totalFactura = Decimal::fromInteger(12500);
    out[1].clienteNombre = clienteDelSegundo;
    out[1].totalFactura = Decimal::fromUnits(1234567);
    out[1].fleteMoneda = QStringLiteral("USD");
    out[2].fechaServicio = QDate(2026, 3, 12);
    return out;
}

// A table as the services screen makes it, drawn by `delegate`.
struct Table
{
    explicit Table(ServiciosListModel &model, QAbstractItemDelegate *drawnBy = nullptr)
    {
        view.setModel(&model);
        view.setColumnHidden(ServiciosListModel::Card, true);
        view.verticalHeader()->hide();
        view.verticalHeader()->setDefaultSectionSize(44);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setIconSize(QSize(20, 20));
        // The view does not own its delegate: the delegate's parent does.
        if (drawnBy)
            drawnBy->setParent(&view);
        view.setItemDelegate(drawnBy ? drawnBy : new ServiciosTableCellDelegate(&view));
        // At this width the first row's long client name cannot fit, so the elided path is drawn
        // too.
        for (int c = 0; c < ServiciosListModel::TableColumns; ++c)
            view.setColumnWidth(c, 110);
        view.resize(1280, 300);
        view.show();
    }
    QImage painted()
    {
        // A change may only have queued a layout or repaint; running the pending events first
        // brings it into the grab. The viewport excludes the header, so only cells are compared.
        QCoreApplication::processEvents();
        return view.viewport()->grab().toImage();
    }
    QTableView view;
};

// The table's cells as they were drawn before their texts were kept: laid
// out by drawText in every paint.
class DrawTextDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Takes 8 pixels off each side, draws the icon if there is one, and gives the text what is
    // left. For a rect 110 wide at x 0 the cell runs from 8 to 101, so the text gets 93 pixels, or
    // 67 after a 20-pixel icon and its gap of 6.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect cell = option.rect.adjusted(8, 0, -8, 0);
        int left = cell.left();
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            const int side = index.column() == ServiciosListModel::Abrir ? 22 : 20;
            icon.paint(painter, QRect(left, cell.center().y() - side / 2, side, side));
            left += side + 6;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            return;
        // A column narrower than its icon would give a negative width, hence the floor of 0.
        const QRect textRect(left, cell.top(), std::max(0, cell.right() - left), cell.height());
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(textRect, index.data(Qt::TextAlignmentRole).toInt(),
                          option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }
};

} // namespace

class TstServiciosListModel : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each data row, failed ones included, so a dark row cannot colour the
    // next.
    void cleanup() { test_support::useTheme(false); }
    void syncedInPlace_data();
    void syncedInPlace();
    void cellsLookAsDrawTextLaysThemOut_data();
    void cellsLookAsDrawTextLaysThemOut();
    void keptTextsFollowWhatChanged_data();
    void keptTextsFollowWhatChanged();
};

void TstServiciosListModel::cellsLookAsDrawTextLaysThemOut_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TstServiciosListModel::cellsLookAsDrawTextLaysThemOut()
{
    QFETCH(bool, dark);
    // Set before the fixture and both tables exist, so they are built and drawn under the same
    // theme.
    test_support::useTheme(dark);
    Fixture f;
    f.model.setServicios(serviciosPintados());
    Table kept(f.model);
    Table reference(f.model, new DrawTextDelegate);
    const QImage first = kept.painted();
    QCOMPARE(first, reference.painted());
    // Drawn again from the kept texts, the same pixels.
    kept.view.viewport()->update();
    QCOMPARE(kept.painted(), first);
}

void TstServiciosListModel::keptTextsFollowWhatChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a row's client") << "client";
    QTest::newRow("the executing-unit names") << "names";
    QTest::newRow("a column's width") << "width";
    QTest::newRow("the font") << "font";
    QTest::newRow("the theme") << "theme";
}

void TstServiciosListModel::keptTextsFollowWhatChanged()
{
    QFETCH(QString, change);
    Fixture f;
    f.model.setServicios(serviciosPintados());
    Table kept(f.model);
    // This grab makes the delegate lay out its texts once; without it nothing could go stale and
    // the test would prove nothing.
    const QImage before = kept.painted();
    // The last branch takes any name not matched above, so a new data row needs its own branch or
    // it runs as a theme change.
    if (change == "client")
        f.model.setServicios(serviciosPintados(QStringLiteral("Transportes Vilcanota")));
    else if (change == "names")
        f.model.setNombresEjecutora({{1, QStringLiteral("Planta Sur")}});
    else if (change == "width")
        kept.view.setColumnWidth(ServiciosListModel::Cliente, 220);
    else if (change == "font")
        kept.view.setFont(QFont(kept.view.font().family(), kept.view.font().pointSize() + 3));
    else
        test_support::useTheme(true);
    const QImage after = kept.painted();
    // If the change did not show in the pixels, stale texts would pass the comparison below.
    QVERIFY(after != before);
    // A table that never drew before, in the same state.
    Table fresh(f.model);
    // Width and font belong to the view, so a new table lacks them. For the other changes this
    // copies values it already has.
    fresh.view.setColumnWidth(ServiciosListModel::Cliente, kept.view.columnWidth(ServiciosListModel::Cliente));
    fresh.view.setFont(kept.view.font());
    QCOMPARE(after, fresh.painted());
}

void TstServiciosListModel::syncedInPlace_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("ejecutoraOfRow1");
    QTest::newRow("the same services again (a reload)") << "same" << QStringList{} << "Planta Ica";
    QTest::newRow("one service's client: its row, every column and the card")
        << "client" << QStringList{"~1..1 columns 0..15"} << "Planta Ica";
    // From 50, 40, 30, 20, 10 to 60, 50, 40, 20, 10: row 2 (id 30) goes first, then 60 enters at
    // row 0. The log keeps that order.
    QTest::newRow("one gone, one new") << "replace" << QStringList{"-2..2", "+0..0"} << "Planta Ica";
    QTest::newRow("the same executing-unit names") << "same names" << QStringList{} << "Planta Ica";
    QTest::newRow("another name: every row") << "names" << QStringList{"~0..4 columns 0..15"} << "Planta Sur";
}

void TstServiciosListModel::syncedInPlace()
{
    QFETCH(QString, change);
    QFETCH(QStringList, expected);
    QFETCH(QString, ejecutoraOfRow1);
    Fixture f;
    // Attached after the fixture has filled the model, so the first fill is not logged.
    test_support::ModelSignalLog log(f.model);
    const QPersistentModelIndex twenty = f.model.indexById(20, ServiciosListModel::Cliente);
    QCOMPARE(twenty.row(), 3);
    QList<Servicio> next = serviciosOf({50, 40, 30, 20, 10});
    if (change == "client") {
        next[1].clienteNombre = QStringLiteral("Agro Norte");
    } else if (change == "replace") {
        next = serviciosOf({60, 50, 40, 20, 10});
    }
    if (change == "same names")
        f.model.setNombresEjecutora({{1, QStringLiteral("Planta Ica")}});
    else if (change == "names")
        f.model.setNombresEjecutora({{1, QStringLiteral("Planta Sur")}});
    else
        f.model.setServicios(next);

    // The whole list is compared, so a surplus or misplaced entry fails just as a missing one
    // does.
    QCOMPARE(log.seen, expected);
    QCOMPARE(f.model.columnCount(), 16);
    QCOMPARE(f.model.rowCount(), 5);
    for (int r = 0; r < f.model.rowCount(); ++r)
        QCOMPARE(f.model.cellText(r, ServiciosListModel::Cliente), f.model.servicios().at(r).clienteNombre.value());
    QCOMPARE(f.model.cellText(1, ServiciosListModel::Ejecutora), ejecutoraOfRow1);
    // The row a view stands on follows its service.
    QCOMPARE(twenty.column(), int(ServiciosListModel::Cliente));
    // In the replace case the index moves from row 3 to 2 and back to 3, so the service's id is
    // checked, not the row number.
    QCOMPARE(f.model.servicios().at(twenty.row()).idServicio, qint64(20));
    QCOMPARE(twenty.data(f.model.idRole()).toLongLong(), qint64(20));
}

KORVAN_UI_TEST_MAIN(TstServiciosListModel)

} // namespace tst_servicios_list_model

#include "tst_servicios_list_model.moc"
