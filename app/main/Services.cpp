// What every page uses of the main window.
#include "main/Services.h"

#include "device/Registers.h"
#include "main/frmBancos.h"
#include "platform/Form.h"
#include "platform/NumText.h"
#include "platform/Seams.h"

#include <rtuwire.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <cmath>

namespace lq {

namespace detail {
// The single main-window pointer; every helper below returns a neutral value (false, 0, empty,
// nullopt) when it is null.
frmBancos* g_mainForm = nullptr;  // set by the main window's constructor
}

frmBancos* MainForm() { return detail::g_mainForm; }

bool Conectado() {
    frmBancos* f = MainForm();
    // Only the exact caption "Connect" reads as disconnected; any other text, an empty one
    // included, counts as connected.
    return f && f->cmdAtivar->text() != QLatin1String("Connect");
}

namespace {
uint32_t EnderecoDaCaixa() {
    frmBancos* f = MainForm();
    return f ? EnderecoDe(f->txtEnd->text()) : 0;
}
}  // namespace

uint32_t Endereco() {
    const Operacao* op = Operacao::Corrente();
    // Inside an operation the address it took at its start wins over whatever the box holds now.
    return op ? op->endereco() : EnderecoDaCaixa();
}

uint32_t EnderecoDe(const QString& text) {
    // The number the text begins with, to nearest, as a 16-bit integer (a negative one
    // keeps its low byte: -2 is slave 254, never the broadcast address 0); the library
    // sends its low byte.
    const double v = std::nearbyint(ValorNum(text));
    // Worked cases: "254" gives 254; "-2" gives 65534, whose low byte is 254; "70000" gives 65535.
    // A value at or below -32768 gives 0x8000, whose low byte is 0, so Retida holds it back. A NaN
    // also fails this test and ends up here.
    if (!(v > -32768)) return 0x8000;
    if (v > 65535) return 65535;
    return static_cast<uint16_t>(static_cast<int32_t>(v));
}

namespace {
// Connection counter raised by NovaLigacao; 0 until the first connection.
uint64_t g_ligacao = 0;
}  // namespace

Dispositivo DispositivoDaCaixa() {
    return {g_ligacao, static_cast<uint8_t>(EnderecoDaCaixa() & 0xFF)};
}

Dispositivo DispositivoAtual() {
    const Operacao* op = Operacao::Corrente();
    return op ? op->dispositivo() : DispositivoDaCaixa();
}

namespace {
Operacao* g_operacao = nullptr;  // the innermost running
}  // namespace

Operacao::Operacao()
    : dispositivo_(DispositivoDaCaixa()), endereco_(EnderecoDaCaixa()), nivel_(PumpDepth()), anterior_(g_operacao) {
    if (frmBancos* f = MainForm()) texto_ = f->txtEnd->text();
    g_operacao = this;
}

Operacao::~Operacao() { g_operacao = anterior_; }

const Operacao* Operacao::Corrente() {
    // Inside a pump of the innermost operation the code belongs to none.
    return g_operacao && g_operacao->nivel_ == PumpDepth() ? g_operacao : nullptr;
}

void NovaLigacao() { ++g_ligacao; }

namespace {
struct AoTrocar {
    QPointer<QObject> contexto;
    std::function<void()> passo;
};
std::vector<AoTrocar> g_aoTrocar;
}  // namespace

void AoTrocarDispositivo(QObject* context, std::function<void()> step) {
    g_aoTrocar.push_back({context, std::move(step)});
}

void DispositivoTrocado() {
    // Steps whose context object was destroyed are dropped for good.
    std::erase_if(g_aoTrocar, [](const AoTrocar& a) { return !a.contexto; });
    // A step may add others or close a window.
    const std::vector<AoTrocar> passos = g_aoTrocar;
    for (const AoTrocar& a : passos)
        if (a.contexto) a.passo();
}

namespace {
bool g_comando = false;
std::vector<std::function<void()>> g_aposComando;
}  // namespace

bool ComandoEmCurso() { return g_comando; }

bool BeginComando() {
    // No nesting: a second BeginComando while one runs gives false, and that caller must not call
    // EndComando.
    if (g_comando)
        return false;
    g_comando = true;
    return true;
}

void EndComando() {
    // The flag is cleared before the put-off steps run, so each step runs outside a command.
    g_comando = false;
    std::vector<std::function<void()>> steps;
    steps.swap(g_aposComando);
    for (size_t i = 0; i < steps.size(); ++i) {
        // Example: put-off steps A, B, C, where B begins a command that puts off D. Before C runs
        // the flag is set, so C is put back first and the queue becomes C, D.
        if (g_comando) {
            // A step began a command of its own: the others wait for its end.
            g_aposComando.insert(g_aposComando.begin(), steps.begin() + static_cast<std::ptrdiff_t>(i), steps.end());
            return;
        }
        steps[i]();
    }
}

void AposComando(const std::function<void()>& step) {
    if (!step)
        return;
    if (!g_comando) {
        step();
        return;
    }
    g_aposComando.push_back(step);
}

void AtivacaoAposComando(Form* form, const std::function<void()>& step) {
    if (!ComandoEmCurso()) {
        step();
        return;
    }
    // One activation step a window, however many times it was activated meanwhile.
    static std::vector<QPointer<Form>> pendentes;
    for (const auto& p : pendentes)
        if (p == form)
            return;
    pendentes.emplace_back(form);
    QPointer<Form> guard(form);
    AposComando([guard, step] {
        // Frees this form's slot, and the slots of destroyed forms, so that an activation during a
        // later command is queued again.
        std::erase_if(pendentes, [&guard](const QPointer<Form>& p) { return !p || p == guard; });
        if (guard && !guard->isClosed())
            step();
    });
}

bool ChoiceAfterSave::waits(QWidget* window, int key, const std::function<void()>& step, std::vector<int> covers) {
    if (!ComandoEmCurso())
        return false;
    // A key already noted keeps its first step; the new one is dropped, yet the handler is still
    // told to wait.
    for (const Step& n : noted_)
        if (n.key == key)
            return true;
    const bool first = noted_.empty();
    noted_.push_back({key, std::move(covers), step});
    // Only the first note of a batch queues runNoted; the steps noted after it run in the same
    // pass.
    if (first) {
        QPointer<QWidget> guard(window);
        AposComando([this, guard] {
            // Destroyed meanwhile: its steps went with it.
            if (guard)
                runNoted(guard);
        });
    }
    return true;
}

void ChoiceAfterSave::runNoted(QWidget* window) {
    std::vector<Step> steps;
    // noted_ is emptied first, so a step that calls waits again starts a new batch.
    steps.swap(noted_);
    const auto* form = qobject_cast<const Form*>(window);
    if (form && form->isClosed())
        return;
    // Example: step 1 covers {2} and step 2 has key 2, so only step 1 runs. Others covers every
    // key except the step's own.
    auto covered = [&steps](int key) {
        for (const Step& s : steps)
            for (int c : s.covers)
                if ((c == key || c == Others) && s.key != key)
                    return true;
        return false;
    };
    QPointer<QWidget> guard(window);
    for (const Step& s : steps) {
        // Checked between steps, since a step may close or destroy the window.
        if (!guard || (form && form->isClosed()))
            return;
        if (!covered(s.key) && s.run)
            s.run();
    }
}

bool Ocupado() {
    frmBancos* f = MainForm();
    return f && f->Ocupado == 1;
}

std::optional<int> SetsDoDispositivo() {
    frmBancos* f = MainForm();
    // Sets is given only when it was read from the device addressed now.
    if (!f || f->SetsDe != DispositivoAtual()) return std::nullopt;
    return f->Sets;
}

double Tentativas() {
    frmBancos* f = MainForm();
    // With no main window this is 0, so TentaModbus makes no attempt and gives 0.
    return f ? ValorNum(f->txtRetry->text()) : 0;
}

QString EnderecoTexto() {
    if (const Operacao* op = Operacao::Corrente()) return op->texto();
    frmBancos* f = MainForm();
    return f ? f->txtEnd->text() : QString();
}

bool PortaAberta() {
    frmBancos* f = MainForm();
    return f && f->PortaAberta;
}

void PortaFechada() {
    if (frmBancos* f = MainForm()) f->PortaAberta = false;
}

void Pisca(bool on) {
    if (frmBancos* f = MainForm()) f->TimerPisca->setEnabled(on);
}

QString CampoConfig(const QString& name) {
    frmBancos* f = MainForm();
    return f && f->Configu.isOpen() ? f->Configu.field(name) : ConfigDb::fieldDefault(name);
}

QString PastaLOG() { return CampoConfig(QStringLiteral("LOG Path")); }

bool GuardaPastaLOG(const QString& folder, QString* error) {
    frmBancos* f = MainForm();
    if (!f) {
        if (error) *error = QStringLiteral("The settings database is not open.");
        return false;
    }
    return f->Configu.setField(QStringLiteral("LOG Path"), folder, error);
}

namespace {
// Not sent: the broadcast address, or an operation's request after its connection was closed.
bool Retida(uint32_t slave) {
    const Operacao* op = Operacao::Corrente();
    // Held back: the broadcast low byte 0, or an operation whose connection is not the current
    // one.
    return (slave & 0xFF) == 0 || (op && op->dispositivo().ligacao != g_ligacao);
}
}  // namespace

uint32_t ReadRequest(uint32_t slave, uint16_t start, uint16_t count) {
    // A held read gives 2 and a held write or frame gives 0; both differ from 1, so the caller
    // sees a failed attempt.
    return Retida(slave) ? 2 : modbus_rd(slave, start, count);
}

uint32_t WriteRequest(uint32_t slave, uint16_t reg, uint16_t value) {
    return Retida(slave) ? 0 : modbus_wr(slave, reg, value);
}

uint32_t StoredFrameRequest(uint32_t slave, uint32_t length) {
    return Retida(slave) ? 0 : modbus_wrb(length);
}

int16_t TentaModbus(const std::function<uint32_t()>& request) {
    return TentaModbus(request, AposTentativa::Nada);
}

int16_t TentaModbus(const std::function<uint32_t()>& request, AposTentativa after) {
    return TentaModbus(request, after, {});
}

int16_t TentaModbus(const std::function<uint32_t()>& request, AposTentativa after,
                    const std::function<bool()>& stop) {
    int16_t result = 0;
    int attempts = 0;
    // The main window is looked up at every test: a pump may run anything.
    while (MainForm() && attempts < Tentativas() && result != 1) {
        result = static_cast<int16_t>(request() & 0xFFFF);
        ++attempts;
        // stop is tested right after the attempt, so that attempt gets no pause and no pump.
        if (stop && stop()) break;
        if (after != AposTentativa::Nada) Sleep(PausaTentativa);
        if (after == AposTentativa::PausaEBombeia) DoEvents();
    }
    return result;
}

bool LeRegistros(uint16_t start, uint16_t count, uint16_t* words) {
    return LeRegistros(Endereco(), start, count, words);
}

std::function<uint32_t()> Leitura(uint32_t slave, uint16_t start, uint16_t count, uint16_t* words) {
    return [slave, start, count, words] {
        const uint32_t r = ReadRequest(slave, start, count);
        // The words are copied at once, while the library's reply is still this request's.
        if (r == 1)
            for (uint16_t k = 0; k < count; ++k) words[k] = static_cast<uint16_t>(modbus_var(k));
        return r;
    };
}

bool LeRegistros(uint32_t slave, uint16_t start, uint16_t count, uint16_t* words, AposTentativa after) {
    return TentaModbus(Leitura(slave, start, count, words), after) == 1;
}

std::function<uint32_t()> JanelaModulo::Tentativa(std::function<uint32_t()> request) {
    // Without a module and without reabre there is nothing to restore, so the request goes out
    // unwrapped.
    if (modulo_ == 0 && !reabre_) return request;
    return [this, request = std::move(request)]() -> uint32_t {
        if (devida_ != Devida::Nada) {
            if (modulo_ != 0 && devida_ == Devida::Verifica) {
                const uint32_t r = ReadRequest(Endereco(), RegSelModulo, 1);
                // A failed read-back returns its result and leaves Verifica pending, so the next
                // attempt reads the selection again first.
                if ((r & 0xFFFF) != 1) return r;
                // The HMI serves another module: this is recorded for Perdida and the selection is
                // written again.
                if (modbus_var(0) != modulo_) {
                    perdida_ = true;
                    devida_ = Devida::Escreve;
                }
            }
            if (modulo_ != 0 && devida_ == Devida::Escreve) {
                const uint32_t w = WriteRequest(Endereco(), RegSelModulo, modulo_);
                // A failed write keeps Escreve pending for the next attempt.
                if ((w & 0xFFFF) != 1) return w;
                if (pausaMs_) Sleep(pausaMs_);
            }
            if (reabre_) {
                // Failing, they may be a restart too: the selection goes first again.
                const uint32_t r = reabre_();
                if ((r & 0xFFFF) != 1) {
                    // A failed reabre puts the selection first again, as a restart would have lost
                    // it too.
                    devida_ = verifica_ ? Devida::Verifica : Devida::Escreve;
                    return r;
                }
            }
            // Everything before the request succeeded; later attempts send only their requests
            // until one fails.
            devida_ = Devida::Nada;
        }
        const uint32_t r = request();
        // A failed request makes the next attempt restore the selection first.
        if ((r & 0xFFFF) != 1) devida_ = verifica_ ? Devida::Verifica : Devida::Escreve;
        return r;
    };
}

bool JanelaModulo::Le(uint32_t slave, uint16_t start, uint16_t count, uint16_t* words, AposTentativa after) {
    return TentaModbus(Tentativa(Leitura(slave, start, count, words)), after) == 1;
}

bool JanelaModulo::Confirma() {
    if (modulo_ == 0) return true;
    uint16_t v = 0;
    if (LeRegistros(Endereco(), RegSelModulo, 1, &v) && v == modulo_) return true;
    // Whether the read-back failed or found another module, the next request writes the selection
    // first.
    devida_ = Devida::Escreve;
    return false;
}

bool JanelaModulo::Perdida() {
    const bool p = perdida_;
    // Reading clears the flag, so each lost selection is reported once.
    perdida_ = false;
    return p;
}

uint16_t ModuloDepurador() {
    frmBancos* f = MainForm();
    return f ? f->ModuloDepurador : 0;
}

std::optional<std::vector<uint16_t>> LeRegistros(uint16_t start, uint16_t count) {
    std::vector<uint16_t> words(count);
    if (!LeRegistros(start, count, words.data()))
        return std::nullopt;
    return words;
}

int16_t EscreveRegistro(uint16_t reg, uint16_t value) {
    return TentaModbus([reg, value] { return WriteRequest(Endereco(), reg, value); });
}

int16_t EscreveRegistro(uint32_t slave, uint16_t reg, uint16_t value, AposTentativa after) {
    return TentaModbus([slave, reg, value] { return WriteRequest(slave, reg, value); }, after);
}

void EstadoComm(bool ok) {
    frmBancos* f = MainForm();
    if (!f || !Conectado()) return;
    // While the main poll runs, "OK" on the live view is its own pass's.
    if (ok && f->Timer->enabled()) return;
    if (!ok) f->ContaFalha();
    f->MostraComm(ok);
}

void EntraPagina() {
    if (frmBancos* f = MainForm()) f->Timer->setEnabled(false);
}

void SaiPagina(bool showMain) {
    frmBancos* f = MainForm();
    if (!f) return;
    // The poll resumes before the main window is brought to the front.
    f->RetomaPoll();
    if (showMain) f->showActive();
}

void MostraMsg(const QString& text, MsgIcon icon) {
    dialogs().message(text, "Tessarin", icon, MsgButtons::Ok);
}

}  // namespace lq
