// The service page "Factory Configuration": sample counts, compensation per set and the
// tangent-delta calculation parameters per set; resets of the HMI and the modules.
#pragma once
#include "config/ConfigPage.h"

#include <QCheckBox>
#include <cstdint>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lq {

// A reset guard word as Config.mdb holds it: decimal digits, or hexadecimal digits after one
// prefix "0x" or "&H" (either case); blanks around it are ignored; 0..65535. Anything else,
// a second prefix or a sign included, gives nullopt.
std::optional<uint16_t> PalavraGuarda(const QString& text);

// A compensation switch: grey shows a register value other than 0 and 1, or a value not
// known (its read failed); a click gives checked or unchecked, never grey.
class ChkCompensacao : public QCheckBox {
    Q_OBJECT
public:
    ChkCompensacao(const QString& text, QWidget* parent);
    // Shows a register value: 0 unchecked, 1 checked, anything else grey.
    void setValor(uint16_t v);
    // The value a save writes: 0, 1, or while grey the value last shown.
    uint16_t valor() const;
    // Grey for a value that was not read: a save refuses it until the user sets the box.
    void setDesconhecido();
    bool desconhecido() const { return unknown_; }

protected:
    void nextCheckState() override;

private:
    uint16_t grey_ = 2;
    bool unknown_ = false;
};

// On the configuration page frame, without its page timer (the buttons are enabled whenever
// no save or command runs), the main poll stopped before its reads, the main window not
// shown again at its unload, and "Settings not saved succesfully" for a failed save.
class frmFabrica : public ConfigPage {
    Q_OBJECT
public:
    // Registers (function 03 / 06, no scale).
    static constexpr uint16_t RegCompensacao = 124;  // 124..126: sets 1..3
    static constexpr uint16_t RegNAmostras = 198;    // 198 tangent delta, 199 capacitance
    // Set k (1..3): Dmax at 213 + k; Xa, Xb, Ya from 214 + 3k.
    static constexpr uint16_t RegDmax(int k) { return static_cast<uint16_t>(213 + k); }
    static constexpr uint16_t RegCurva(int k) { return static_cast<uint16_t>(214 + 3 * k); }
    static constexpr int MaxDigitos = 4;             // typing limit of the value boxes
    static constexpr uint32_t EsperaResetMs = 5000;  // a module's time to reset

    explicit frmFabrica(QWidget* owner = nullptr);
    ~frmFabrica() override;

    void Form_Activate() override;

    void cboCalculoTng_Click();
    void cmdSave_Click();
    void cmdResetIhm_Click();
    void cmdResetModulo_Click();

    QLineEdit* txtNAmostrasCap = nullptr;
    QLineEdit* txtNAmostrasTgD = nullptr;
    ChkCompensacao* chkKc1 = nullptr;
    ChkCompensacao* chkKc2 = nullptr;
    ChkCompensacao* chkKc3 = nullptr;
    QGroupBox* fraCalculoTng = nullptr;
    QComboBox* cboCalculoTng = nullptr;
    QLineEdit* txtXa = nullptr;
    QLineEdit* txtXb = nullptr;
    QLineEdit* txtYa = nullptr;
    QLineEdit* txtDmax = nullptr;
    QGroupBox* fraResetIhm = nullptr;
    QPushButton* cmdResetIhm = nullptr;
    QGroupBox* fraResetModulo = nullptr;
    QComboBox* cboResetModulo = nullptr;
    QCheckBox* chkResetTgA = nullptr;
    QCheckBox* chkResetCapA = nullptr;
    QCheckBox* chkResetTgB = nullptr;
    QCheckBox* chkResetCapB = nullptr;
    QCheckBox* chkResetTgC = nullptr;
    QCheckBox* chkResetCapC = nullptr;
    QCheckBox* chkResetAverage = nullptr;
    QCheckBox* chkResetDevice = nullptr;
    QPushButton* cmdResetModulo = nullptr;

protected:
    // Selections and reads of the load step (after the main poll was stopped).
    void LoadStep() override;
    // A set chosen while a save or command pumped: its Click after it.
    void EscolhaAposSave() override { cboCalculoTng_Click(); }

private:
    void buildControls();
    // Reads the parameters of the set named by cboCalculoTng; false when a read failed.
    bool LeCalculoTng();
    // The sample counts, the compensation switches and the set's parameters; false when a
    // read failed.
    bool LeValores();
    // The set a list text names ("Todos" and "1": 1, "2": 2, "3": 3), 0 for any other text.
    static int SetOf(const QString& text);
    // The mask of the checked trend and average boxes.
    uint16_t MascaraReset() const;
    // One module's reset (the mask, and the guard pair when device); true when it was done.
    // (guarda: the device's guard pair, when "Device" is checked.)
    struct Guarda {
        uint16_t primeira;
        uint16_t segunda;
    };
    bool ResetaModulo(int k, uint16_t mascara, const std::optional<Guarda>& guarda);
    // The guard pair of Config.mdb ("Reset Guard 1", "Reset Guard 2"; the defaults when the
    // file is not open). A value that is not a 16-bit number is told and gives nullopt.
    static std::optional<Guarda> LeGuarda();
    // A reset's result: in lblWait, one pump, then its box; false (nothing shown) when the
    // page was closed during the pump.
    bool MostraResultado(const QString& texto);
    // The three buttons a reset disables.
    std::vector<QAbstractButton*> BotoesReset() const;

    // The set whose parameters the boxes show (0: none); curva_ for Xa, Xb, Ya, dmax_ for Dmax.
    int curva_ = 0;
    int dmax_ = 0;
};

}  // namespace lq
