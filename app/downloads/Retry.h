// The two-level retry of the LOG and bank reads.
#pragma once
#include <cstdint>
#include <functional>

namespace lq {

class JanelaModulo;

// One request under two levels of retries. An attempt round: the message pump runs once,
// then TentaModbus(request). A failed round raises `retries`; once it reaches the retry
// count (txtRetry's value, read afresh) the request is given up. True when a round
// succeeded: the caller takes the reply's words at once, before any pump or request.
// A retry count of 0 sends nothing and gives up after the first round.
bool TentaRodadas(int& retries, const std::function<uint32_t()>& request);

// A read of count registers from start at the main window's address under TentaRodadas,
// its words copied into words[0..count-1] as soon as it succeeded; a read of a module
// window through the HMI gives its selection (each attempt under its rule).
bool LeRodadas(int& retries, uint16_t start, uint16_t count, uint16_t* words, JanelaModulo* selecao = nullptr);

}  // namespace lq
