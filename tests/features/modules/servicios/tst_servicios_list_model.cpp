#include "features/modules/servicios/ui/servicios_list_model.h"
#include "model_signal_log.h"
#include "ui_test_main.h"

#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace tst_servicios_list_model {

namespace {

// Services with the highest id first, as the controller lists them.
QList<Servicio> serviciosOf(const QList<qint64> &ids)
{
    QList<Servicio> out;
    for (qint64 id : ids) {
        Servicio s;
        s.idServicio = id;
        s.codigo = QStringLiteral("EXP-%1").arg(id);
        s.clienteNombre = QStringLiteral("Cliente %1").arg(id);
        s.idEjecutora = 1;
        out << s;
    }
    return out;
}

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

} // namespace

class TstServiciosListModel : public QObject
{
    Q_OBJECT
private slots:
    void syncedInPlace_data();
    void syncedInPlace();
};

void TstServiciosListModel::syncedInPlace_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("ejecutoraOfRow1");
    QTest::newRow("the same services again (a reload)") << "same" << QStringList{} << "Planta Ica";
    QTest::newRow("one service's client: its row, every column and the card")
        << "client" << QStringList{"~1..1 columns 0..15"} << "Planta Ica";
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

    QCOMPARE(log.seen, expected);
    QCOMPARE(f.model.columnCount(), 16);
    QCOMPARE(f.model.rowCount(), 5);
    for (int r = 0; r < f.model.rowCount(); ++r)
        QCOMPARE(f.model.cellText(r, ServiciosListModel::Cliente), f.model.servicios().at(r).clienteNombre.value());
    QCOMPARE(f.model.cellText(1, ServiciosListModel::Ejecutora), ejecutoraOfRow1);
    // The row a view stands on follows its service.
    QCOMPARE(twenty.column(), int(ServiciosListModel::Cliente));
    QCOMPARE(f.model.servicios().at(twenty.row()).idServicio, qint64(20));
    QCOMPARE(twenty.data(f.model.idRole()).toLongLong(), qint64(20));
}

KORVAN_UI_TEST_MAIN(TstServiciosListModel)

} // namespace tst_servicios_list_model

#include "tst_servicios_list_model.moc"
