// The alarm page "Alarm Configuration": capacitance, tangent-delta and trend thresholds
// (left half, typed or computed from the references and percentages) and the leakage-current
// alarms (right half, typed per bushing or computed by the HMI from percentages and times).
#pragma once
#include "main/Services.h"
#include "platform/Form.h"
#include "shared/SetWrites.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lq {

class VbTimer;

class frmAlarmes : public Form {
    Q_OBJECT
public:
    explicit frmAlarmes(QWidget* owner = nullptr);
    ~frmAlarmes() override;

    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload() override;

    // Selection lists: both run the same steps.
    void cboConj_Click();
    void cboFase_Click();

    // Capacitance and tangent-delta adjustment modes.
    void optAutoAlm_Click();
    void optManAlm_Click();
    // Leakage adjustment modes.
    void optAutoIfuga_Click();
    void optManIfuga_Click();

    void cmdSaveAlm_Click();
    void cmdSaveAlmIfuga_Click();

    void Timer1_Timer();

    // Selects an entry of a list (index, -1 for none) or an option as the user would:
    // the control's Click handler runs.
    void selectConj(int index);
    void selectFase(int index);
    void selectOption(QRadioButton* opt);

    VbTimer* timer1() const { return Timer1; }

    // Controls (objectName = control name).
    QLabel* lblTitulo = nullptr;
    QLabel* lblConj = nullptr;
    QLabel* lblFase = nullptr;
    QComboBox* cboConj = nullptr;
    QComboBox* cboFase = nullptr;
    QFrame* Line1 = nullptr;

    QLabel* lblModoAlm = nullptr;
    QFrame* fraModoAlm = nullptr;
    QRadioButton* optAutoAlm = nullptr;
    QRadioButton* optManAlm = nullptr;
    QLabel* lblModoIfuga = nullptr;
    QFrame* fraModoIfuga = nullptr;
    QRadioButton* optAutoIfuga = nullptr;
    QRadioButton* optManIfuga = nullptr;

    QLineEdit* txtCapAlta = nullptr;
    QLineEdit* txtCapAltaP = nullptr;
    QLineEdit* txtCapMAlta = nullptr;
    QLineEdit* txtCapMAltaP = nullptr;
    QLineEdit* txtTgAlta = nullptr;
    QLineEdit* txtTgAltaP = nullptr;
    QLineEdit* txtTgMAlta = nullptr;
    QLineEdit* txtTgMAltaP = nullptr;
    QLineEdit* txtTendCapAlta = nullptr;
    QLineEdit* txtTendTgAlta = nullptr;
    QLabel* Label3 = nullptr;  // unit of capacitance High
    QLabel* Label5 = nullptr;  // unit of capacitance Very High
    QLabel* Label6 = nullptr;  // unit of tangent delta High
    QLabel* Label7 = nullptr;  // unit of tangent delta Very High

    QLineEdit* txtIfAlta = nullptr;
    QLineEdit* txtIfAltaP = nullptr;
    QLineEdit* txtIfTAlto = nullptr;
    QLineEdit* txtIfMAlta = nullptr;
    QLineEdit* txtIfMAltaP = nullptr;
    QLineEdit* txtIfTMAlto = nullptr;
    QLabel* Label16 = nullptr;  // unit of leakage High
    QLabel* Label14 = nullptr;  // unit of leakage Very High

    QPushButton* cmdSaveAlm = nullptr;
    QPushButton* cmdSaveAlmIfuga = nullptr;
    QLabel* lblWait = nullptr;

private:
    void buildControls();
    // Selection change of either list: both halves read the new bushing; when a read fails
    // the lists and the boxes go back to the bushing they showed.
    void selectionChanged();
    // Reads the selected bushing's capacitance and tangent-delta thresholds into the six
    // manual boxes, or empties them when either list reads "All".
    void LeAlarmesCapTg();
    // One read of the block into the six manual boxes; false (after the message) on failure.
    bool readCapTg(int set, int pos);
    // One read of the leakage block into the four manual leakage boxes.
    bool readIFuga(int set, int pos);
    // A leakage mode shown: automatic "%" units and the percentage boxes over the manual
    // ones, or manual "mA" units and the manual boxes.
    void showIFugaMode(bool automatico);
    // One read of what the automatic save writes: the levels (128, 129) into the percentage
    // boxes and the times (212, 213) into the time boxes; false (after the message) on failure.
    bool readIFugaAuto();
    // The load's leakage mode: the one the HMI holds (127), shown with that mode's reads.
    void LeModoIFuga();
    // The step of the option now checked in each mode group (run after a save it waited for).
    void modoAlmStep();
    void modoIfugaStep();
    void clearManualCapTg();
    // The page's values read again as its load reads them (a save refused for values read
    // from another device): the thresholds shown, the leakage mode the HMI holds and that
    // mode's values; the lists and the thresholds' mode stay as the user left them.
    void Releitura();
    // The controls each half's save writes.
    std::vector<QWidget*> caixasCapTg() const;
    std::vector<QWidget*> caixasIFuga() const;

    // Field checks of the saves: nullopt (after the message) when a box is empty, not a
    // number or out of its register's range.
    std::optional<std::vector<uint16_t>> manualCapTgValues();
    bool autoCapTgInputs(double& capH, double& capVH, double& tgH, double& tgVH,
                         uint16_t& trendCap, uint16_t& trendTg);
    SaveWrites writeAutoCapTg(const SetPhaseTarget& t, double capH, double capVH, double tgH, double tgVH,
                              uint16_t trendCap, uint16_t trendTg);

    // What the per-bushing boxes show: their texts and the bushing each half was read for.
    struct Mostrado {
        std::vector<QString> textos;
        ShownTarget capTg, ifuga;
        bool ifugaAuto = false;
    };
    std::vector<QLineEdit*> caixasBucha() const;
    Mostrado mostrado() const;
    void restaura(const Mostrado& m);

    VbTimer* Timer1 = nullptr;
    // The bushing each half's boxes show from a read (the six manual and trend boxes; the four
    // manual leakage boxes).
    ShownTarget capTg_, ifuga_;
    // The selection the page took last (a choice undone after a failed read is not taken).
    std::optional<SetPhaseTarget> escolhida_;
    int falhas_ = 0;  // reads of a bushing's block that failed
    int erros_ = 0;   // reads of the page that failed (blocks, automatic values, the mode)
    // The device the page's values were read from (the load, or the read of a refused save).
    OrigemValores origem_;
    // The two time boxes serve both leakage modes; each mode keeps what was read or typed for
    // it (manual: the last single position's times; automatic: 212, 213) while the other is
    // shown. temposAuto_ tells which mode the boxes show.
    bool temposAuto_ = false;
    QString tempos_[2][2];  // [automatic][High, Very High]
    // The automatic leakage boxes (levels and times) hold what a read of all four gave, or
    // the user's entries since; the automatic save writes nothing until they do.
    bool ifugaAuto_ = false;
    // The leakage mode is the HMI's (read at the load) or the user's (an option clicked):
    // until then a leakage save does not write the mode.
    bool modoIFugaConhecido_ = false;
    // Handlers clicked while a save or command runs wait for its end: their steps' keys.
    enum Passo { PassoEscolha, PassoModoAlm, PassoModoIfuga };
    ChoiceAfterSave escolha_;
    int codeSelect_ = 0;  // > 0 while code selects an option (its handler runs explicitly)
};

}  // namespace lq
