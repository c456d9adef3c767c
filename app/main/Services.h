// What every page uses of the main window: connection test, retry rule, page contract,
// message box. Implemented by frmBancos.
#pragma once
#include "platform/Dialogs.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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
// Reads count registers from start under TentaModbus and copies them out of the reply at
// once (the next request replaces it); false / nullopt when the read failed.
bool LeRegistros(uint16_t start, uint16_t count, uint16_t* words);
std::optional<std::vector<uint16_t>> LeRegistros(uint16_t start, uint16_t count);
// Page contract: load step stops the main poll; unload step starts it and, unless
// showMain is false, shows the main window.
void EntraPagina();
void SaiPagina(bool showMain = true);
// Message box titled "Tessarin".
void MostraMsg(const QString& text, MsgIcon icon);

}  // namespace lq
