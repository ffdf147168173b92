#include <QTest>
#include "test_main.h"
namespace tst_egresos_reglas {
class TstEgresosReglas : public QObject { Q_OBJECT private slots: void vacio() {} };
KORVAN_TEST_MAIN(TstEgresosReglas)
}
#include "tst_egresos_reglas.moc"
