// What every page uses of the main window: connection test, retry rule, page contract,
// message box. Implemented by frmBancos.
#pragma once
#include "platform/Dialogs.h"
#include <QString>
#include <Qt>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QObject;
class QWidget;

namespace lq {

class Form;
class frmBancos;
// The main window (the one created last); nullptr before it exists.
frmBancos* MainForm();

// Connected while cmdAtivar's caption is not exactly "Connect".
bool Conectado();
// Slave address of the next request: the running operation's (below), else txtEnd's text as
// a whole number, taken afresh at each call.
uint32_t Endereco();
// The address a text of txtEnd gives (the library sends its low byte).
uint32_t EnderecoDe(const QString& text);

// The device a request goes to: the port's connection (each Connect opens a new one, since
// the cable may have been moved to another unit) and the slave address as sent.
struct Dispositivo {
    uint64_t ligacao = 0;  // 0: no connection
    uint8_t escravo = 0;
    friend bool operator==(const Dispositivo& a, const Dispositivo& b) {
        return a.ligacao == b.ligacao && a.escravo == b.escravo;
    }
    friend bool operator!=(const Dispositivo& a, const Dispositivo& b) { return !(a == b); }
};
// The device the next request of a page goes to: the running operation's, else the box's.
Dispositivo DispositivoAtual();
// The device the address box names now (with the open connection): the next operation's.
Dispositivo DispositivoDaCaixa();

// An operation (a save or command, a pass of the poll, a download, Connect) takes the device
// when it begins, and every request of it goes there: an address typed while it runs (in one
// of its pumps) stays in the box and counts from the next operation. Code run inside its pumps
// is not part of it (its requests take the box, or an operation of its own). A request of an
// operation whose connection was closed since (a Connect in its pump) is not sent: the attempt
// fails as for the broadcast address. Code that never pumps between its requests (a status
// page's tick) needs none: the box cannot change under it.
class Operacao {
public:
    Operacao();
    ~Operacao();
    Operacao(const Operacao&) = delete;
    Operacao& operator=(const Operacao&) = delete;
    // The operation the code running now belongs to; nullptr in none. Only DoEvents counts
    // as a pump here: code run inside a message box's, input box's or file dialog's own loop
    // (a timer's tick, a queued click) is taken as part of the operation that showed it.
    static const Operacao* Corrente();
    const Dispositivo& dispositivo() const { return dispositivo_; }
    uint32_t endereco() const { return endereco_; }
    const QString& texto() const { return texto_; }  // the box's text it took

private:
    Dispositivo dispositivo_;
    uint32_t endereco_ = 0;
    QString texto_;
    int nivel_ = 0;  // the pump depth it began at
    Operacao* anterior_ = nullptr;
};
// Connect opened the port: what was read before came from a device that may not be there.
void NovaLigacao();
// Runs step, for as long as context lives, whenever another device may be addressed (the
// address box changed, or Connect opened a new connection): a window empties at once what it
// shows of another device. Steps run in the order given.
void AoTrocarDispositivo(QObject* context, std::function<void()> step);
// Runs those steps (the main window, at each such change).
void DispositivoTrocado();

// The key that, with Shift alone, opens the decryptor from the main window and turns the
// memory page's archive into the administrator's one.
constexpr int TeclaDecrypt = Qt::Key_F12;

// ---- Writing commands, one at a time ---------------------------------------------------------
// The busy state of every writing command: a page's save or command (app/shared RunCommand)
// and the main window's service buttons. A command clicked while another runs (queued in its
// pump) sends nothing. ComandoEmCurso() is true from BeginComando() to EndComando().
bool ComandoEmCurso();
// Marks a command as running: false (nothing marked) when one already runs.
bool BeginComando();
// Ends it, then runs the steps put off while it ran (AposComando), in the order given.
void EndComando();
// A step put off until the running command ends (a control clicked in its pump reads the
// device only after the command's last write); run at once when no command runs.
void AposComando(const std::function<void()>& step);

// The runner of activation steps (installed with the main window): an activation that comes
// while a save or command runs (in its pump) runs once after it, while its window is open.
void AtivacaoAposComando(Form* form, const std::function<void()>& step);

// A control of a window whose handler reads the device or asks a question (a list, an option,
// a check box) clicked while a save or command runs (a click queued in its pump): its step
// waits and runs once after the command, so nothing is read before the command's last write.
class ChoiceAfterSave {
public:
    // Called first by such a handler. While a save or command runs: notes step under key
    // (a key already noted keeps its first place) and gives true; the handler then does
    // nothing. The steps run in the order noted once the command ends, while the window is
    // still open; a step whose key another noted step covers does not run (that step does
    // its work). False when nothing runs: the handler goes on.
    bool waits(QWidget* window, int key, const std::function<void()>& step, std::vector<int> covers = {});
    // In covers: every other key of the window.
    static constexpr int Others = -1;

private:
    struct Step {
        int key;
        std::vector<int> covers;
        std::function<void()> run;
    };
    void runNoted(QWidget* window);
    std::vector<Step> noted_;
};

// ---- What the pages read of the main window -------------------------------------------------
// Pages ask these, never the main window's controls or fields.
// True while the main poll runs (the main window's flag Ocupado is 1).
bool Ocupado();
// Sets when it was read from the device addressed now (by Connect or the main poll);
// nothing when it was read from another (the address changed since, with a page in front or
// before the poll's next measurement pass).
std::optional<int> SetsDoDispositivo();
// The retry count: the number txtRetry's text begins with, taken afresh at each call.
double Tentativas();
// txtEnd's text as typed, as the running operation took it (the downloaded files carry it in
// their names).
QString EnderecoTexto();
// The port-open flag (PortaAberta); a download that closed the port clears it.
bool PortaAberta();
void PortaFechada();
// The main window's blink timer on or off (the events download stops it while open).
void Pisca(bool on);
// A field of the Config record; the field's default while Config.mdb is not open.
QString CampoConfig(const QString& name);
// The download folder kept in Config.mdb (field "LOG Path"); empty when none is stored.
QString PastaLOG();
// Stores the download folder; false, with the reason in error, when it was not stored.
bool GuardaPastaLOG(const QString& folder, QString* error);
// ---- The one request layer ----------------------------------------------------------------
// Every request of every window goes through these three; no window calls modbus_* to send.
// A slave address whose low byte is 0 (the broadcast address), or a request of an operation
// whose connection was closed since it began, never goes out: the attempt fails without
// sending (a read gives 2, a write 0), so the page shows its usual error.
uint32_t ReadRequest(uint32_t slave, uint16_t start, uint16_t count);    // modbus_rd
uint32_t WriteRequest(uint32_t slave, uint16_t reg, uint16_t value);     // modbus_wr (06)
// Sends the frame of `length` bytes stored in the library's buffer (modbus_wrb); `slave` is
// the address the caller stored as its first byte.
uint32_t StoredFrameRequest(uint32_t slave, uint32_t length);

// What follows each attempt of a request: nothing, a 50 ms pause, or the pause and then
// one pass of the message pump (the downloads let other windows run between requests).
enum class AposTentativa { Nada, Pausa, PausaEBombeia };
constexpr uint32_t PausaTentativa = 50;  // ms

// Repeats request while its result is not 1 and fewer attempts than txtRetry's value
// were made (retry count read before every attempt); returns the last result (low 16 bits).
int16_t TentaModbus(const std::function<uint32_t()>& request);
int16_t TentaModbus(const std::function<uint32_t()>& request, AposTentativa after);
// The same, ending at once (without the attempt's pause or pump) after an attempt that made
// stop() true: the caller has learnt that no further attempt can help.
int16_t TentaModbus(const std::function<uint32_t()>& request, AposTentativa after,
                    const std::function<bool()>& stop);
// Reads count registers from start under TentaModbus and copies them out of the reply at
// once (the next request replaces it); false / nullopt when the read failed.
bool LeRegistros(uint16_t start, uint16_t count, uint16_t* words);
std::optional<std::vector<uint16_t>> LeRegistros(uint16_t start, uint16_t count);
// One attempt of a read at slave whose words are copied as soon as it succeeded, before any
// pause or pump (for retry rules of their own).
std::function<uint32_t()> Leitura(uint32_t slave, uint16_t start, uint16_t count, uint16_t* words);
// The same at a given slave, with `after` following each attempt; a successful attempt's
// words are copied before its pause or pump (a request of another window in the pump
// replaces the library's reply).
bool LeRegistros(uint32_t slave, uint16_t start, uint16_t count, uint16_t* words,
                 AposTentativa after = AposTentativa::Nada);
// One function-06 write of value to reg at Endereco() under TentaModbus; the last result.
int16_t EscreveRegistro(uint16_t reg, uint16_t value);
// The same at a given slave, with `after` following each attempt.
int16_t EscreveRegistro(uint32_t slave, uint16_t reg, uint16_t value,
                        AposTentativa after = AposTentativa::Nada);
// Requests to the module windows the HMI serves for the module selected at RegSelModulo
// (118): the variables and the memory and bank windows. A failed attempt may be the HMI (or
// the module) restarting, after which the HMI serves a module of its own choice and the
// module has lost what it was told: the next attempt first writes the selection again (then
// pauses pausaMs) and runs `reabre`, the caller's own state set again; its own request goes
// out only once all of it succeeded. Without a failed attempt only the requests themselves
// go out. A restart loses no request as often as not: what relies on the selection confirms
// it at its end (Confirma) before it calls anything whole.
class JanelaModulo {
public:
    // modulo: 1..3; 0 selects nothing (a module read at its own address). reabre: one
    // attempt of the caller's own steps after a failed attempt (none: nothing more).
    // verifica: after a failed attempt the selection is first read back (one request) and
    // written again only when it changed, which Perdida then tells.
    explicit JanelaModulo(uint16_t modulo = 0, uint32_t pausaMs = 0, std::function<uint32_t()> reabre = {},
                          bool verifica = false)
        : modulo_(modulo), pausaMs_(pausaMs), reabre_(std::move(reabre)), verifica_(verifica) {}
    bool Ativa() const { return modulo_ != 0; }
    // One attempt of request under this rule (for retry loops of their own).
    std::function<uint32_t()> Tentativa(std::function<uint32_t()> request);
    // LeRegistros (at a given slave) under this rule.
    bool Le(uint32_t slave, uint16_t start, uint16_t count, uint16_t* words,
            AposTentativa after = AposTentativa::Nada);
    // Reads the selection back (one read under TentaModbus): true while the HMI still
    // serves the module (and always without a selection). Otherwise, read or not, the
    // selection is written again before the next request.
    bool Confirma();
    // Whether a read-back after a failed attempt found the selection changed since it was
    // last asked (what was read before that attempt may be another module's); clears it.
    bool Perdida();

private:
    enum class Devida { Nada, Verifica, Escreve };
    uint16_t modulo_;
    uint32_t pausaMs_;
    std::function<uint32_t()> reabre_;
    bool verifica_;
    Devida devida_ = Devida::Nada;  // what goes before the next request
    bool perdida_ = false;
};
// The module the variables page was opened for (a "Depurador" button's), 0 before any.
uint16_t ModuloDepurador();
// The pause after the variables page's module selection, before its window is read.
constexpr uint32_t PausaSelecaoDepurador = 1000;  // ms

// Outcome of a read of a status page or of the variables page on the main window's
// communication label (and so its light), while connected: "ERROR" after a read that failed
// its attempts, counted as a failed pass of the poll (GRet; "OK" again from the poll takes a
// pass of each kind); "OK" after one that succeeded, only while the main poll is stopped (a
// page in front), the count left as it is: only a complete pass of the poll shows "OK" over
// the live view.
void EstadoComm(bool ok);
// Page contract: load step stops the main poll; unload step starts it and, unless
// showMain is false, shows the main window.
void EntraPagina();
void SaiPagina(bool showMain = true);
// Message box titled "Tessarin".
void MostraMsg(const QString& text, MsgIcon icon);

}  // namespace lq
