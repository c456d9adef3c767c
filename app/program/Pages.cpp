// The program's windows by name.
#include "program/Pages.h"

#include "config/frmAvancado.h"
#include "config/frmDate.h"
#include "config/frmFabrica.h"
#include "config/frmLing.h"
#include "config/frmReles.h"
#include "downloads/frmDecrypt.h"
#include "downloads/frmDownloadRAM.h"
#include "downloads/frmLOGKZ.h"
#include "main/PageManager.h"
#include "status/frmAD.h"
#include "status/frmDepurador.h"
#include "status/frmInfo.h"
#include "status/frmOther.h"
#include "thresholds/frmAlarmes.h"
#include "thresholds/frmModulo.h"

namespace lq {

// Called once from main before the main window is built and loaded, so every name below is
// registered before the main window can open a page by it.
void InstallPages() {
    // Each entry pairs a window's name, spelled as its class name, with make for that class; the
    // whole list goes to setProgramPages in one call.
    setProgramPages({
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
    });
}

}  // namespace lq
