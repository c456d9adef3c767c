// "Advanced Configuration": analogue output range, RTD inputs, relay hysteresis, LOG interval,
// trend time constant, low-leakage alarms, sampling and bushing exchange per set, screen roll,
// tangent-delta alarm bounds; the frame "Analog Outputs"; the recalculation and LOG reset
// commands.
#pragma once
#include "config/ConfigPage.h"
#include "device/Registers.h"

#include <cstdint>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lq {

class frmAvancado : public ConfigPage {
    Q_OBJECT
public:
    // Registers of the page.
    static constexpr uint16_t RegConfigGeral = 0;        // 0..5: range, RTD, language, interval, constant, alarm set 1
    static constexpr uint16_t RegHisterese = 31;
    static constexpr uint16_t RegFaixaSaidaAnalog = 105;  // 105..108: initial, final of outputs 1, 2
    static constexpr uint16_t JanelaSaidas = 13;          // 105..117 read as one block
    static constexpr uint16_t RegAtribSaidaAnalog = 116;  // 116, 117: assignment words
    static constexpr uint16_t RegAmostragemTroca = 119;   // 119: sampling bits; 120..122: exchange codes
    static constexpr uint16_t RegRecalcReferencia = 123;
    static constexpr uint16_t RegIFugaBaixa2 = 184;       // 184, 185: low-leakage alarms of sets 2, 3
    static constexpr uint16_t RegResetLOG = 203;
    static constexpr uint16_t RegRoll = 204;

    explicit frmAvancado(QWidget* owner = nullptr);
    ~frmAvancado() override;

    void Form_Activate() override;
    void cmdSave_Click();

    // Analogue outputs.
    void cboSaida_Click();
    void optCap_Click();
    void optTg_Click();

    // Commands.
    void cmdRec1_Click();
    void cmdRec2_Click();
    void cmdRec3_Click();
    void cmdResetLOG_Click();

    // Settings.
    QComboBox* cboSaidaAnalog = nullptr;
    QComboBox* cboRTD = nullptr;
    QLineEdit* txtHisterese = nullptr;
    QLineEdit* txtIntervalo = nullptr;
    QLineEdit* txtConstante = nullptr;
    QLineEdit* txtIFuga = nullptr;
    QLineEdit* txtIFuga2 = nullptr;
    QLineEdit* txtIFuga3 = nullptr;
    QComboBox* cboAm1 = nullptr;
    QComboBox* cboAm2 = nullptr;
    QComboBox* cboAm3 = nullptr;
    QComboBox* cboTroca1 = nullptr;
    QComboBox* cboTroca2 = nullptr;
    QComboBox* cboTroca3 = nullptr;
    QComboBox* cboRoll = nullptr;
    QLineEdit* txtMinTng = nullptr;
    QLineEdit* txtMaxTng = nullptr;

    // Frame "Analog Outputs".
    QGroupBox* fraSaidas = nullptr;
    QComboBox* cboSaida = nullptr;
    QCheckBox* chkConj1 = nullptr;
    QCheckBox* chkConj2 = nullptr;
    QCheckBox* chkConj3 = nullptr;
    QCheckBox* chkFA = nullptr;
    QCheckBox* chkFB = nullptr;
    QCheckBox* chkFC = nullptr;
    QRadioButton* optCap = nullptr;
    QRadioButton* optTg = nullptr;
    QLineEdit* txtInicial = nullptr;
    QLineEdit* txtFinal = nullptr;
    QLabel* lbl1 = nullptr;
    QLabel* lbl2 = nullptr;

    // Command buttons.
    QPushButton* cmdRec1 = nullptr;
    QPushButton* cmdRec2 = nullptr;
    QPushButton* cmdRec3 = nullptr;
    QPushButton* cmdResetLOG = nullptr;

protected:
    // Output "1" selected and its click run.
    void LoadStep() override;
    // An output chosen while a save or command pumped: its click after it.
    void EscolhaAposSave() override { cboSaida_Click(); }

private:
    QWidget* buildSettings();
    QWidget* buildOutputs();
    QWidget* buildCommands();

    // Output 1 or 2, from cboSaida's text ("1": output 1, any other text: output 2).
    int saida() const;
    // Shows the selected output from the 13 words of 105..117. With keepChoice (a read that
    // keeps what the user set) a variable the user chose for this output stays, the range
    // then shown in its unit.
    void MostraSaida(const std::vector<uint16_t>& w, bool keepChoice = false);
    // After a failed read: a choice not read yet goes back to the output the frame shows.
    void VoltaSaida();
    // An option click: unit labels, then (connected) the range again in that unit.
    void OpcaoClick(bool tangente);
    static constexpr int PassoVariavel = 1;  // an option's step put off during a save
    // The assignment word of the controls (written by the Save) and the range's scale.
    uint16_t PalavraSaida() const;
    // The phase and set box of bit 0..5 of the assignment word.
    QCheckBox* CaixaSaida(int bit) const;
    double EscalaSaida() const;
    // One command write and its message, through the shared busy state.
    void EnviaComando(uint16_t reg, uint16_t value);

    // The output whose values the frame shows from a read (0: none yet), and whether the
    // output chosen was not read yet (chosen while not connected).
    int saidaLida_ = 0;
    bool saidaPendente_ = false;
};

}  // namespace lq
