/*
 * One static list of exchange codes, built on first use; a code number indexes it.
 */
#include "shared/CodigoTroca.h"

namespace lq {

const QStringList& CodigoTrocaLista() {
    static const QStringList lista{QStringLiteral("RBC"), QStringLiteral("ARC"),
                                   QStringLiteral("ABR"), QStringLiteral("ABC")};
    return lista;
}

QString CodigoTroca(int code) {
    const QStringList& lista = CodigoTrocaLista();
    // Codes 4 or -1 show "ABC".
    if (code < 0 || code >= lista.size())
        return lista.last();
    return lista.at(code);
}

}  // namespace lq
