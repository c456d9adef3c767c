// "Self-Diagnostic": the self-diagnostic words of the HMI and of modules 1 to 3, on-line and
// memory, with the reset of the memory words. Polls while hidden.
#pragma once
#include "device/Registers.h"
#include "status/StatusPage.h"

#include <cstdint>

class QLineEdit;
class QPushButton;

namespace lq {

class frmAD : public StatusPage {
    Q_OBJECT
public:
    static constexpr int PrimeiroTickMs = 500;

    explicit frmAD(QWidget* owner = nullptr);
    void cmdReset_Click();

    // Boxes of module n (index n - 1).
    struct Modulo {
        QLineEdit* Erros = nullptr;        // txtErrosMMn
        QLineEdit* DetErros1 = nullptr;    // txtDetErros1MMn
        QLineEdit* DetErros2 = nullptr;    // txtDetErros2MMn
        QLineEdit* MemErros = nullptr;     // txtMemErrosMMn
        QLineEdit* MemDetErros1 = nullptr; // txtMemDetErros1MMn
        QLineEdit* MemDetErros2 = nullptr; // txtMemDetErros2MMn
    };
    QLineEdit* txtErrosIHM = nullptr;
    QLineEdit* txtMemErrosIHM = nullptr;
    Modulo MM[3];
    QPushButton* cmdReset = nullptr;

protected:
    void Leituras() override;

private:
    void PreencheModulo(int n, const uint16_t* w);
};

}  // namespace lq
