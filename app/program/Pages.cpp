// The program's windows by name. A window that is not built yet is a placeholder;
// each window replaces its own line, e.g. {"frmModulo", make<frmModulo>}.
#include "main/PageManager.h"
#include "config/frmAvancado.h"
#include "config/frmDate.h"
#include "config/frmFabrica.h"
#include "config/frmLing.h"
#include "config/frmReles.h"
#include "downloads/frmDecrypt.h"
#include "downloads/frmDownloadRAM.h"
#include "downloads/frmLOGKZ.h"
#include "main/PlaceholderPage.h"
#include "status/frmAD.h"
#include "status/frmDepurador.h"
#include "status/frmInfo.h"
#include "status/frmOther.h"
#include "thresholds/frmAlarmes.h"
#include "thresholds/frmModulo.h"

#include <vector>

namespace lq {

namespace {

struct Entry {
    const char* name;
    PageFactory factory;
};

const std::vector<Entry>& table() {
    static const std::vector<Entry> entries = {
        // Tree pages (owned by the main window, not modal).
        {"frmLing", make<frmLing>},
        {"frmDate", make<frmDate>},
        {"frmModulo", make<frmModulo>},
        {"frmAlarmes", make<frmAlarmes>},
        {"frmReles", make<frmReles>},
        {"frmAvancado", make<frmAvancado>},
        {"frmFabrica", make<frmFabrica>},
        {"frmOther", make<frmOther>},
        {"frmAD", make<frmAD>},
        {"frmInfo", make<frmInfo>},
        // Modal windows.
        {"frmDepurador", make<frmDepurador>},
        {"frmLOGKZ", make<frmLOGKZ>},
        {"frmDownloadRAM", make<frmDownloadRAM>},
        {"frmDecrypt", make<frmDecrypt>},
    };
    return entries;
}

}  // namespace

PageFactory builtInPageFactory(const QString& name) {
    for (const Entry& e : table())
        if (name == QLatin1String(e.name)) return e.factory;
    return {};
}

QStringList pageNames() {
    QStringList names;
    for (const Entry& e : table()) names << QString::fromLatin1(e.name);
    return names;
}

}  // namespace lq
