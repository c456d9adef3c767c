/*
 * Runs Modbus requests under a retry count that the caller passes by reference, so failures across
 * several reads of one download add up. LeRodadas wraps a register read, optionally through a
 * module selection, and copies the reply at once.
 */
#include "downloads/Retry.h"

#include "main/Services.h"
#include "platform/Seams.h"

#include <rtuwire.h>

#include <QLineEdit>

namespace lq {

bool TentaRodadas(int& retries, const std::function<uint32_t()>& request) {
    for (;;) {
        DoEvents();
        if (TentaModbus(request) == 1)
            return true;
        ++retries;
        if (retries >= Tentativas())
            return false;
    }
}

bool LeRodadas(int& retries, uint16_t start, uint16_t count, uint16_t* words, JanelaModulo* selecao) {
    std::function<uint32_t()> read = [start, count] { return ReadRequest(Endereco(), start, count); };
    if (selecao) read = selecao->Tentativa(std::move(read));
    if (!TentaRodadas(retries, read))
        return false;
    // The copy happens before any further DoEvents or request can replace the reply.
    for (uint16_t k = 0; k < count; ++k)
        words[k] = static_cast<uint16_t>(modbus_var(k));
    return true;
}

}  // namespace lq
