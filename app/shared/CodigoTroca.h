// Bushing exchange codes: which set position serves each phase (R = the spare).
#pragma once

#include <QString>
#include <QStringList>

namespace lq {

// "RBC", "ARC", "ABR", "ABC"; the index is the code.
const QStringList& CodigoTrocaLista();

// Text of a code; any code outside the list shows "ABC" (no exchange).
QString CodigoTroca(int code);

}  // namespace lq
