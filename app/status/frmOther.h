// "Other Measurements": voltages, currents, angles, line voltages and phase configuration
// of every bushing set, and the two RTD temperatures. Reads only; polls while hidden.
#pragma once
#include "device/Registers.h"
#include "status/StatusPage.h"

#include <cstdint>

class QLineEdit;

namespace lq {

class frmOther : public StatusPage {
    Q_OBJECT
public:
    // Each set's block is read from B + 8 (B = 1000 + 43 x (set - 1)): word B + k at index k - 8.
    static constexpr uint16_t RegConj1 = RegConj(1) + 8;
    static constexpr uint16_t RegConj2 = RegConj(2) + 8;
    static constexpr uint16_t RegConj3 = RegConj(3) + 8;
    static constexpr uint16_t CountConj = 34;
    // The read of set 3 runs on to the RTD temperatures (RegTempRTD, at indexes 37, 38).
    static constexpr uint16_t CountConj3 = RegTempRTD + 2 - RegConj3;
    static constexpr int PrimeiroTickMs = 1;

    explicit frmOther(QWidget* owner = nullptr);

    struct Conjunto {
        QLineEdit* VFT[3] = {};  // txtVFTCnFA .. FC
        QLineEdit* I[3] = {};    // txtICnFA .. FC
        QLineEdit* ISoma = nullptr;
        QLineEdit* Asoma = nullptr;
        QLineEdit* A2 = nullptr;
        QLineEdit* A3 = nullptr;
        QLineEdit* VAB = nullptr;
        QLineEdit* VBC = nullptr;
        QLineEdit* VCA = nullptr;
        QLineEdit* Fase = nullptr;
    };
    Conjunto C[3];
    QLineEdit* txtRTDA = nullptr;
    QLineEdit* txtRTDB = nullptr;

protected:
    void Leituras() override;

private:
    void PreencheConj(int n, const uint16_t* w);
    void EsvaziaConj(int n);
};

}  // namespace lq
