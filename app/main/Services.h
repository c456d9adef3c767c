// What every page uses of the main window: connection test, retry rule, page contract,
// message box. Implemented by frmBancos.
#pragma once
#include "platform/Dialogs.h"
#include <QString>
#include <cstdint>
#include <functional>

namespace lq {

class frmBancos;
// The main window (the one created last); nullptr before it exists.
frmBancos* MainForm();

// Connected while cmdAtivar's caption is not exactly "Connect".
bool Conectado();
// Slave address: txtEnd's text as a whole number, taken afresh at each call.
uint32_t Endereco();
// Repeats request while its result is not 1 and fewer attempts than txtRetry's value
// were made (retry count read before every attempt); returns the last result (low 16 bits).
int16_t TentaModbus(const std::function<uint32_t()>& request);
// Page contract: load step stops the main poll; unload step starts it and, unless
// showMain is false, shows the main window.
void EntraPagina();
void SaiPagina(bool showMain = true);
// Message box titled "Tessarin".
void MostraMsg(const QString& text, MsgIcon icon);

}  // namespace lq
