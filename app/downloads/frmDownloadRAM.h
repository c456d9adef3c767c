// "QV-MM Internal Memory Access": freezes the internal memory of one measurement module
// (its raw ADC buffers or its averaged RAM bank), downloads it into CSV files, scrambled
// into .kry files and packed into a zip archive, and restores the module.
#pragma once
#include "device/Registers.h"
#include "main/Services.h"
#include "platform/Form.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lq {

class VbTimer;

class frmDownloadRAM : public Form {
    Q_OBJECT
public:
    // A request's slave address and register.
    struct Rota {
        uint32_t slave;
        uint16_t reg;
    };
    // Route tables: "Via QV-MM" when optModulo is selected, else "Via QV-HMI".
    Rota RotaControle() const;  // RegControleRAM
    Rota RotaContador() const;  // RegNumAmostra
    Rota RotaCanal() const;     // RegCanalADC
    Rota RotaJanelaADC() const;
    Rota RotaPagina() const;    // RegPaginaBanco
    Rota RotaJanelaBanco() const;
    // The module's own register when routed to the module, else the HMI's.
    Rota Via(uint16_t noModulo, uint16_t naIhm) const;
    bool ViaModulo() const;
    // txtMMEnd's module number (0 when empty).
    int Modulo() const;
    // "Via QV-MM" with a module number equal to the main window's slave address: the HMI on
    // the same line answers in the module's place.
    bool RotaColide() const;

    explicit frmDownloadRAM(QWidget* owner = nullptr);
    ~frmDownloadRAM() override;

    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload() override;
    // Key preview: Shift + TeclaDecrypt alone sets flagAdminMode.
    void Form_KeyDown(int KeyCode, int Shift);

    void optIHM_Click();
    void optModulo_Click();
    // The module number typed or pasted: read as a route choice.
    void txtMMEnd_Change();
    void cmdFreeze_Click();
    void tmrWait_Timer();
    void cmdRestore_Click();
    void cmdPararRAMADC_Click();
    void cmdPararRAMAvg_Click();
    void cmdProcurar_Click();
    void cmdGerar_Click();

    // Download (cmdGerar_Click runs one of the two).
    void GeraTXT(int16_t Canal);
    void GeraTXTMed(int16_t Indice);
    void DownloadRAM();
    void DownloadMedicoes();

    // CSV value texts: an ADC word as its signed 13-bit sample, a bank word over its divisor.
    static double AmostraADC(uint16_t w);
    static QString TextoValor(double v);
    static constexpr double DivisorBanco[7] = {100, 100, 100, 1000, 10, 10, 10};

    // ---- Controls (objectName = member name) ----
    QGroupBox* fraRota = nullptr;
    QRadioButton* optIHM = nullptr;     // "Via QV-HMI"
    QRadioButton* optModulo = nullptr;  // "Via QV-MM"
    QLineEdit* txtMMEnd = nullptr;      // "MM Address:" "1", "2", "3" or nothing
    QGroupBox* fraMemoria = nullptr;
    QRadioButton* optADC = nullptr;     // "ADC"
    QRadioButton* optMedias = nullptr;  // "RAM Bank"
    QPushButton* cmdFreeze = nullptr;
    QPushButton* cmdGerar = nullptr;    // "Download"
    QPushButton* cmdRestore = nullptr;
    QLabel* lblNDJ = nullptr;           // download progress
    QLineEdit* txtCaminho = nullptr;    // "Store Database in:"
    QPushButton* cmdProcurar = nullptr; // "Browse..."
    VbTimer* tmrWait = nullptr;         // 1000 ms: the wait for the sample bank
    QPushButton* cmdPararRAMADC = nullptr;  // hidden toggle of bit 6
    QPushButton* cmdPararRAMAvg = nullptr;  // hidden toggle of bit 5

    // ---- Page variables ----
    bool flagAdminMode = false;  // the archive takes the CSV files
    QString iData, iHora;        // date and time parts of the file names
    QString Caminho;             // program folder with a trailing "/": CSV and .kry files
    uint16_t namostra = 0;       // RegNumAmostra kept by a freeze of the bank
    std::vector<QString> Linhas = std::vector<QString>(1002);
    QString CaminhoZip;  // where the archive of the download under way is now

    // The download under way (or the last one): cleared as a download starts.
    struct Baixa {
        bool Baixando = false;          // cmdGerar_Click runs
        bool ErrorDownloadRAM = false;  // a read failed or the memory was found no longer frozen
        bool ErroArquivo = false;       // a file step failed (its message was shown)
        bool ZipCompleto = false;       // the archive holds its file
        bool Descongelada = false;      // the memory was found no longer frozen
        // Values read since the freeze was last confirmed, by line: they join Linhas when a
        // read of the control word finds the memory still frozen, never otherwise.
        std::vector<QString> Pendentes = std::vector<QString>(1002);
    };
    Baixa Estado;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The route choice: the control word of the module on the route now chosen sets the
    // toggles' captions and, while the page is Idle or frozen as its load found it, the state.
    void LeControle();
    bool LeRota(const Rota& r, uint16_t& value) const;
    bool EscreveRota(const Rota& r, uint16_t value) const;
    void Alterna(QPushButton* toggle, int bit, const QString& stop, const QString& cont);
    void FalhaDownload();
    // The failure of Freeze or Restore (text); on a line a failed download closed, with the
    // steps that let `verb` work again, ending with a click on `button`.
    void ErroComando(const QString& text, const QString& verb, const QString& button);
    // A file step that failed: the file, the system's reason, and what to do.
    void ErroEscrita(const QString& path, const QString& reason);
    // The steps that bring the line and this page back to the module and route now chosen,
    // ending with a click on `button`.
    QString Reabrir(const QString& button) const;
    // The refusal of a click whose requests would go "Via QV-MM" to the HMI's own address
    // (message shown); false when the route is clear.
    bool RecusaRota();
    // Download's check of the frozen bit of the chosen memory (message shown when refused).
    bool MemoriaCongelada();
    // The frozen bit of the memory chosen ("ADC" or "RAM Bank").
    int BitCongelado() const;
    // A download request under TentaModbus with `after`. After a failed attempt the module's
    // state is set again first (JanelaModulo: the selection through the HMI, then
    // `registro` = `valor` unless the request is that write, then the freeze confirmed,
    // Congelada); ends at once on a memory no longer frozen. The last result.
    int16_t TentaDownload(std::function<uint32_t()> request, const Rota& registro, uint16_t valor, bool proprio,
                          AposTentativa after);
    // One read of the control word: 1 when the chosen memory is still frozen (what was read
    // until now joins the file), else sets Descongelada; the read's result when it failed.
    uint32_t Congelada();
    // After the last sample, before any name is made whole: through the HMI its module
    // selection read back, then the freeze confirmed once more.
    void ConfirmaFim();
    // The download found its memory no longer frozen: message shown; the line stays open.
    void FalhaDescongelada();
    // A download found incomplete (cause), with what to do (way): message shown, nothing read
    // since the last confirmation joins the file; the line stays open.
    void FalhaIncompleta(const QString& cause, const QString& way);

    // A file of a download: made under its "_PARTIAL" name, which it keeps unless it is
    // whole and the download read everything; then it takes its whole name.
    struct Arquivo {
        QString inteiro, parcial;
    };
    // The whole and "_PARTIAL" names of base with the n-th suffix and extension ext.
    static Arquivo Nomes(const QString& base, int n, const QString& ext);
    // File a, at `at` under its "_PARTIAL" name, takes its whole name (and `at` with it) when
    // the download read everything; after a failed read it keeps its mark. False (message
    // shown) when the whole name cannot be taken.
    bool Conclui(const Arquivo& a, QString& at);
    // After the download: an archive without its file is removed again; one that holds the
    // file of a whole download takes its whole name.
    void FechaZip(bool criado);
    // The CSV/.kry pair of download `file`, dated now (iData, iHora): <csvName><date>.csv and
    // FILE_<file>_<date>.kry in Caminho, with the same free "_n" in both and in their
    // "_PARTIAL" names; the CSV is created (empty) under its "_PARTIAL" name to hold the pair.
    // False (message shown) when it cannot be created.
    bool ReservaPar(const QString& csvName, int file, Arquivo& csv, Arquivo& kry);
    // Writes header and lines 1..n of Linhas to the reserved CSV, scrambles and packs it;
    // each file takes its whole name once written whole (Conclui).
    void GravaEEmpacota(const QString& header, int lines, const Arquivo& csv, const Arquivo& kry);
    void Idle();
    void Frozen(bool byLoad);

    Arquivo Zip;  // the names of the archive of the download under way
};

}  // namespace lq
