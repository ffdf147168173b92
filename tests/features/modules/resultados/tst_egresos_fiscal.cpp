#include <QTest>
#include "test_main.h"
namespace tst_egresos_fiscal {
class TstEgresosFiscal : public QObject { Q_OBJECT private slots: void vacio() {} };
KORVAN_TEST_MAIN(TstEgresosFiscal)
}
#include "tst_egresos_fiscal.moc"
