// "Information": firmware version and serial number of the HMI and of modules 1 to 3.
// Reads only; polls while hidden.
#pragma once
#include "device/Registers.h"
#include "status/StatusPage.h"

#include <QString>
#include <cstdint>

class QLineEdit;

namespace lq {

class frmInfo : public StatusPage {
    Q_OBJECT
public:
    static constexpr int PrimeiroTickMs = 1000;

    explicit frmInfo(QWidget* owner = nullptr);

    // Firmware word x 100 as a number; serial number high x 1000 + low, at least six digits.
    static QString TextoFirmware(uint16_t w);
    static QString TextoSerie(uint16_t alto, uint16_t baixo);

    QLineEdit* txtFwHMI = nullptr;
    QLineEdit* txtSNHMI = nullptr;
    QLineEdit* txtFwMM[3] = {};   // txtFwMM1 .. 3
    QLineEdit* txtSNMM[3] = {};   // txtSNMM1 .. 3

protected:
    void Leituras() override;
};

}  // namespace lq
