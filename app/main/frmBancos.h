// The main window: connection settings, Connect/Disconnect, the on-line display of the
// three bushing sets, the navigation tree and the download buttons.
#pragma once
#include "main/Services.h"
#include "platform/ConfigDb.h"
#include "platform/Form.h"
#include "platform/Led.h"
#include "platform/VbTimer.h"
#include <QString>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace lq {

class frmBancos : public Form {
    Q_OBJECT
public:
    explicit frmBancos(QWidget* owner = nullptr);
    ~frmBancos() override;

    // ---- Controls (objectName = member name) ----------------------------------------

    // Connection settings, left column.
    QLineEdit* txtTimeout = nullptr;   // "Timeout(ms):", "2000", 5 characters
    QLineEdit* txtRetry = nullptr;     // "Try:", "5", 3 characters
    QComboBox* cboBaudRate = nullptr;  // "Baud Rate:", editable; "9600" selected at load
    QLineEdit* txtCOM = nullptr;       // "COM Port:", 1 character
    QLineEdit* txtEnd = nullptr;       // "Address:", 3 characters
    QPushButton* cmdAtivar = nullptr;  // "Connect" / "Disconnect": the connection state
    QLabel* lblComm = nullptr;         // "Not connected", "OK", "ERROR"
    Led* ledComm = nullptr;            // communication light
    QLabel* lblAutoDiag2 = nullptr;    // upper line under "QV Self-Diagnostic:" (module words)
    QLabel* lblAutoDiag = nullptr;     // lower line (HMI word, or "OK")
    QTreeWidget* TreeView1 = nullptr;  // navigation tree, top left
    QPushButton* cmdDownload = nullptr;     // "Download..."
    QPushButton* cmdDownloadRAM = nullptr;  // "Download IM..."

    // Set frames; their titles are the set names ("C1".."C3" of the Config record).
    QGroupBox* fraC1 = nullptr;
    QGroupBox* fraC2 = nullptr;
    QGroupBox* fraC3 = nullptr;
    // Phase name labels ("C1FA".."C3FC").
    QLabel *lblC1FA = nullptr, *lblC1FB = nullptr, *lblC1FC = nullptr;
    QLabel *lblC2FA = nullptr, *lblC2FB = nullptr, *lblC2FC = nullptr;
    QLabel *lblC3FA = nullptr, *lblC3FB = nullptr, *lblC3FC = nullptr;
    // Set status lines ("Status: ...").
    QLabel *lblStatusC1 = nullptr, *lblStatusC2 = nullptr, *lblStatusC3 = nullptr;
    // "Low Leakage Current:" heading of set 1: its double click is the service gesture.
    QLabel* Label52 = nullptr;
    // "Depurador" buttons (modules 1, 2, 3), hidden until the service mode.
    QPushButton *cmdDep = nullptr, *cmdDep1 = nullptr, *cmdDep2 = nullptr;

    // "Initial Values:" (grey, read only): reference capacitance and tangent delta.
    QLineEdit *txtC1CapFAVI = nullptr, *txtC1TgFAVI = nullptr, *txtC1CapFBVI = nullptr,
              *txtC1TgFBVI = nullptr, *txtC1CapFCVI = nullptr, *txtC1TgFCVI = nullptr;
    QLineEdit *txtC2CapFAVI = nullptr, *txtC2TgFAVI = nullptr, *txtC2CapFBVI = nullptr,
              *txtC2TgFBVI = nullptr, *txtC2CapFCVI = nullptr, *txtC2TgFCVI = nullptr;
    QLineEdit *txtC3CapFAVI = nullptr, *txtC3TgFAVI = nullptr, *txtC3CapFBVI = nullptr,
              *txtC3TgFBVI = nullptr, *txtC3CapFCVI = nullptr, *txtC3TgFCVI = nullptr;
    // "Actual Values:" capacitance and tangent delta.
    QLineEdit *txtC1CapFA = nullptr, *txtC1TgFA = nullptr, *txtC1CapFB = nullptr,
              *txtC1TgFB = nullptr, *txtC1CapFC = nullptr, *txtC1TgFC = nullptr;
    QLineEdit *txtC2CapFA = nullptr, *txtC2TgFA = nullptr, *txtC2CapFB = nullptr,
              *txtC2TgFB = nullptr, *txtC2CapFC = nullptr, *txtC2TgFC = nullptr;
    QLineEdit *txtC3CapFA = nullptr, *txtC3TgFA = nullptr, *txtC3CapFB = nullptr,
              *txtC3TgFB = nullptr, *txtC3CapFC = nullptr, *txtC3TgFC = nullptr;
    // "Time for Alarm:" days to the capacitance and tangent-delta trend alarms.
    QLineEdit *txtC1CapFATend = nullptr, *txtC1TgFATend = nullptr, *txtC1CapFBTend = nullptr,
              *txtC1TgFBTend = nullptr, *txtC1CapFCTend = nullptr, *txtC1TgFCTend = nullptr;
    QLineEdit *txtC2CapFATend = nullptr, *txtC2TgFATend = nullptr, *txtC2CapFBTend = nullptr,
              *txtC2TgFBTend = nullptr, *txtC2CapFCTend = nullptr, *txtC2TgFCTend = nullptr;
    QLineEdit *txtC3CapFATend = nullptr, *txtC3TgFATend = nullptr, *txtC3CapFBTend = nullptr,
              *txtC3TgFBTend = nullptr, *txtC3CapFCTend = nullptr, *txtC3TgFCTend = nullptr;
    // "Low Leakage Current:" lights.
    Led *ledIFugaC1FA = nullptr, *ledIFugaC1FB = nullptr, *ledIFugaC1FC = nullptr;
    Led *ledIFugaC2FA = nullptr, *ledIFugaC2FB = nullptr, *ledIFugaC2FC = nullptr;
    Led *ledIFugaC3FA = nullptr, *ledIFugaC3FB = nullptr, *ledIFugaC3FC = nullptr;

    // The same controls by [set 0..2][phase 0..2 = A, B, C], for loops.
    QGroupBox* fraC[3] = {};
    QLabel* lblCF[3][3] = {};
    QLabel* lblStatusC[3] = {};
    QLineEdit* txtCapVI[3][3] = {};
    QLineEdit* txtTgVI[3][3] = {};
    QLineEdit* txtCap[3][3] = {};
    QLineEdit* txtTg[3][3] = {};
    QLineEdit* txtCapTend[3][3] = {};
    QLineEdit* txtTgTend[3][3] = {};
    Led* ledIFuga[3][3] = {};
    QPushButton* cmdDepC[3] = {};

    // Poll (2000 ms, disabled at start) and blink (500 ms, enabled at start).
    VbTimer* Timer = nullptr;
    VbTimer* TimerPisca = nullptr;

    // ---- Public state ---------------------------------------------------------------

    bool PortaAberta = false;  // the port is open for the connection
    ConfigDb Configu;          // Config.mdb, its table Config, first record (also the database)
    bool Vez = false;          // next connected poll tick: false = measurement pass, true = alarm pass
    int16_t Ocupado = 0;       // 1 while a poll tick runs
    int16_t Sets = 0;          // number of bushing sets reported by the HMI
    Dispositivo SetsDe;        // the device Sets was read from (by Connect or a measurement pass)
    int32_t C1Apr = 0, C2Apr = 0, C3Apr = 0;  // 1 while the set learns its reference
    // The device each learning state was read from (by a measurement pass); none once the
    // view was emptied. The alarm pass lights a set only by its own unit's state.
    Dispositivo AprDe[3];
    int32_t GRet = 0;          // consecutive failed poll passes
    // A measurement pass (or Connect's reads), an alarm pass that read something, completed
    // at the device addressed since the last failed pass and since it was addressed: "OK"
    // needs the first; once a pass failed, both bring GRet back to 0 and "OK".
    bool MedidasDesdeFalha = false;
    bool AlarmesDesdeFalha = false;
    // A failed pass (or a page's failed read): counted in GRet; "OK" again takes a pass of
    // each kind. Paints nothing.
    void ContaFalha();
    uint8_t ShowCnt = 0;       // double clicks of the service gesture
    uint16_t ModuloDepurador = 0;  // the module the variables page was last opened for

    // Alarm flags of one bushing, from its phase status word; 0 until first written.
    struct BushingFlags {
        int16_t CapMAlta = 0;      // bit 1
        int16_t CapAlta = 0;       // bit 0 (bit 1 clear)
        int16_t TendCapMAlta = 0;  // bit 3
        int16_t TendCapAlta = 0;   // bit 2 (bit 3 clear)
        int16_t TgMAlta = 0;       // bit 5
        int16_t TgAlta = 0;        // bit 4 (bit 5 clear)
        int16_t TendTgMAlta = 0;   // bit 7
        int16_t TendTgAlta = 0;    // bit 6 (bit 7 clear)
        uint8_t iBaixa = 0;        // bit 8, low leakage current
    };
    // C<n>F<x><flag>: Flags[n-1][x], x = 0, 1, 2 for A, B, C.
    // C2FBTgMAlta is Flags[1][1].TgMAlta; C3FAiBaixa is Flags[2][0].iBaixa.
    BushingFlags Flags[3][3];
    int32_t& Apr(int set) { return set == 0 ? C1Apr : set == 1 ? C2Apr : C3Apr; }  // set 0..2

    // ---- Start-up, connection, names --------------------------------------------------

    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload() override;

    void cmdAtivar_Click();
    // Opens and configures the port from the settings boxes; true when open.
    bool AbreCOM();
    void SelectAllText(QLineEdit* tb);
    // Clears the on-line display (called by the disconnect).
    void LimpaTela();
    // Empties every value, reference, status and self-diagnostic line, clears the alarm
    // flags and forgets the learning states: nothing of a device stands once another is
    // addressed. A pass running then ends at its next pump point (Vista).
    void LimpaValores();
    // The device the live view and the label speak for (Connect's, then the one addressed).
    Dispositivo LidoDe;
    void txtCOM_LostFocus();
    void txtEnd_LostFocus();
    // Every change of txtEnd's text: another slave address counts at once, as the requests
    // read the box. While connected the live view is emptied and painted, and the label
    // and its count start afresh (no "OK" before the unit's first measurement pass); the
    // loaded pages empty what they show (DispositivoTrocado).
    void txtEnd_Change();
    bool EnderecoCarregado = false;  // the stored address was put in txtEnd (first activation)

    // Reloads the twelve names from the Config record.
    void CarregaNomes();
    // The name fields in order "C1", "C2", "C3", "C1FA" ... "C3FC", and their controls.
    static const char* const NomeCampo[12];
    QWidget* NomeControle(int i) const;

    // ---- Live poll and blink ----------------------------------------------------------
    // (frmBancos_poll.cpp) Timer and TimerPisca call these; tests call them directly.
    void Timer_Timer();
    void TimerPisca_Timer();
    // lblComm: "OK" in blue or "ERROR" in red; at a change ledComm is lit green or red with
    // it. Both are painted at once. GRet is the poll's alone: this leaves it as it is.
    void MostraComm(bool ok);
    // The main poll on again (Timer enabled), the live view's own state on screen at once:
    // "ERROR" while its failed passes stand above 3, whatever a page showed meanwhile.
    void RetomaPoll();
    // True while a poll tick (blink tick) runs; a tick that comes through its own pumping
    // returns at once.
    bool PollRodando = false;
    bool PiscaRodando = false;
    // The device the running pass reads and the view it fills: another one addressed, or
    // the view emptied (even for the same device typed again), in its pump ends it there.
    Dispositivo DoPasso;
    uint32_t VistaDoPasso = 0;
    uint32_t Vista = 0;  // counted by LimpaValores: each emptying begins another view

    // ---- Tree, pages and service mode -------------------------------------------------
    // (frmBancos_tree.cpp) TreeView1's nodes are built by the load step; nothing of the
    // tree's signals, Label52, cmdDep*, cmdDownload* or the key preview is wired elsewhere:
    // InitTreeSection runs at the end of the constructor to do that wiring.
    void InitTreeSection();
    void TreeView1_Click();

    // The pages and modal windows, created by name (main/PageManager.h).
    class PageManager* Paginas = nullptr;

    // Service gesture: double clicks on Label52 counted in ShowCnt (it stops at 255);
    // the one that brings it to GestoServico shows cmdDep* and adds the node "Factory".
    static constexpr int GestoServico = 5;
    void Label52_DblClick();
    // "Depurador" buttons: select module 1, 2, 3 in RegSelModulo, then the variables window.
    void cmdDep_Click() { AbreDepurador(1); }
    void cmdDep1_Click() { AbreDepurador(2); }
    void cmdDep2_Click() { AbreDepurador(3); }
    void AbreDepurador(int modulo);
    void cmdDownload_Click();     // frmLOGKZ, modal
    void cmdDownloadRAM_Click();  // frmDownloadRAM, modal

    // Key preview: every key press for a control of this window comes here first and then
    // goes on to the control (Shift as ShiftState gives it). TeclaDecrypt with Shift alone
    // opens frmDecrypt, modal.
    void Form_KeyDown(int KeyCode, int Shift);

private:
    // The live view and the label to the device addressed now (LidoDe), then the pages.
    void TrocaDispositivo();
    void buildControls();
    void buildTree();
    // A double click on name control i (a set frame or a phase label): asks for its new name.
    void Renomeia(int i);
    void Connect();
    void Disconnect();
    // cmdAtivar's step runs. Guards only calls made from code (a click() or a direct call of
    // cmdAtivar_Click), which the event filter never sees: the user's input is dropped by
    // AtivarSurdo, which is set for longer.
    bool AtivarRodando = false;
    // cmdAtivar drops the user's input: from its step's start until the input that waited
    // meanwhile was handled, when Escuta's tick ends it.
    bool AtivarSurdo = false;
    VbTimer* Escuta = nullptr;
    static void LeaveRule(QLineEdit* box);
    QObject* eventHook_ = nullptr;  // double clicks of the names, leave rule of txtCOM/txtEnd, cmdAtivar deaf
    // A tree node or a download window chosen while a page's save or command pumps: shown
    // after it (their load and activation read the device).
    enum Passo { PassoArvore, PassoDownload, PassoDownloadRAM };
    ChoiceAfterSave espera_;
};

}  // namespace lq
