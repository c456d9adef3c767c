// "Measurement Module Configuration": the number of bushing sets (register 6) and the
// reference capacitance and tangent delta of every set and position (registers 7..30).
#pragma once
#include "device/Registers.h"
#include "main/Services.h"
#include "platform/Form.h"
#include "shared/SetWrites.h"

#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lq {

class VbTimer;

class frmModulo : public Form {
    Q_OBJECT
public:
    // RegNumConj and RegValoresIniciais are read together: 25 registers from 6.
    static constexpr uint16_t ReadCount = 25;

    explicit frmModulo(QWidget* owner = nullptr);
    ~frmModulo() override;

    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload() override;

    void cboConj_Click();
    void cboFase_Click();
    void cmdSave_Click();
    void Timer1_Timer();

    // The read of the selected bushing's references (activation and either list's click).
    // When the read fails the lists go back to the bushing whose values the boxes show.
    void LeValores();

    QGroupBox* Frame1 = nullptr;
    QComboBox* cboConj = nullptr;
    QComboBox* cboFase = nullptr;
    QLineEdit* txtCap = nullptr;
    QLineEdit* txtTg = nullptr;
    QComboBox* cboNConj = nullptr;
    QPushButton* cmdSave = nullptr;
    QLabel* lblWait = nullptr;
    VbTimer* Timer1 = nullptr;

private:
    // A list's click: the read, or after the save when the save is pumping.
    void Escolha();
    // The number of sets into cboNConj; false (after the message) when the read failed.
    bool LeNumConj();
    // The page's values read again from the device addressed now (a save refused for
    // values read from another device): the bushing shown, or with "All" the number of sets.
    void Releitura();

    ShownTarget mostra_;
    OrigemValores origem_;
    ChoiceAfterSave escolha_;
};

}  // namespace lq
