// The frame every device configuration page shares:
//   - a fixed-border window without minimize or maximize button, centred on the screen at
//     its first showing, owned by the main window;
//   - its bold title label `lblTitulo`, the button `cmdSave` ("Save", disabled at creation)
//     and the blue, centred label `lblWait` (empty);
//   - `Timer1` (500 ms, enabled by the load step, ticking while the page is hidden):
//     cmdSave enabled exactly while Conectado() and no save runs (SaveRunning());
//   - load step (Form_Load): Timer1 on, then the page's LoadStep(), then EntraPagina();
//   - unload step (Form_Unload): Timer1 off, SaiPagina() (poll restarted, main window shown);
//   - a page whose frame differs says how in its PageFrame (no page timer, the poll stopped
//     before its load step, the main window not shown again, another save failure message);
//   - activation: each page overrides Form_Activate (runs on first showing and on each
//     return from another window of the program, never after a message box).
//
// A page derives from it, builds its controls in its constructor, puts them on the window
// with setContent() (or lays out cmdSave and lblWait itself), connects cmdSave to its
// cmdSave_Click and sends its writes through Salva() (RunSave: "Please Wait...", one pump,
// one message, no re-entry) unless its save has no busy state; another command that writes
// goes through Comando(), so one save or command runs at a time across the pages.
//
//   class frmX : public ConfigPage {
//   public:
//       explicit frmX(QWidget* owner = nullptr)
//           : ConfigPage(owner, "frmX", "X Configuration") {
//           auto* body = new QVBoxLayout; ...; setContent(body);
//           connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
//       }
//       void Form_Activate() override { if (Conectado()) ... }
//       void cmdSave_Click() { if (checks fail) return; Salva([&] { return ... == 1; }); }
//   };
#pragma once
#include "main/Services.h"
#include "platform/Form.h"
#include "shared/SetWrites.h"

#include <QString>
#include <functional>

class QLabel;
class QLayout;
class QPushButton;
class QShowEvent;

namespace lq {

class VbTimer;

// What a page's frame differs in from the common one.
struct PageFrame {
    // Timer1 keeps cmdSave enabled only while connected; without it cmdSave is enabled from
    // creation on (and disabled only while a save runs) and Timer1 never runs.
    bool pageTimer = true;
    // The load step stops the main poll before the page's own LoadStep, not after it.
    bool pollStopsFirst = false;
    // The unload step shows the main window again.
    bool showsMain = true;
    // The message of a save whose writes did not all succeed.
    SaveFailure saveFailure;
};

class ConfigPage : public Form {
    Q_OBJECT
public:
    // name: the window's name (its objectName); caption: window caption and title label.
    ConfigPage(QWidget* owner, const QString& name, const QString& caption, const PageFrame& frame = {});
    ~ConfigPage() override;

    void Form_Load() override;
    void Form_Unload() override;
    // cmdSave enabled while connected and no save runs.
    virtual void Timer1_Timer();

    QLabel* lblTitulo = nullptr;
    QPushButton* cmdSave = nullptr;
    QLabel* lblWait = nullptr;
    VbTimer* Timer1 = nullptr;

protected:
    // The page's own part of the load step, run before EntraPagina (e.g. a list set to its
    // first entry and its Click handler run). Default: nothing.
    virtual void LoadStep() {}

    // Lays out the window top to bottom: lblTitulo, content, cmdSave (centred), lblWait.
    // At its first showing the window takes the layout's size (at least its minimum size)
    // and cannot be resized from then on.
    void setContent(QLayout* content);

    // The page's save through the shared save frame (RunSave with cmdSave and lblWait):
    // writes() returns true when every request succeeded. A choice of the page's item list
    // made while a save or command pumps waits for its end (EscolhaEspera, EscolhaAposSave).
    SaveOutcome Salva(const std::function<bool()>& writes);
    // Called first by the handler of the list that chooses the item a save writes: true
    // while a save or command runs (the choice then takes effect after it). The list's
    // choice covers the page's other waiting steps (it reads what they read).
    bool EscolhaEspera() { return Espera(PassoEscolha, [this] { EscolhaAposSave(); }); }
    // The choice made during the save, run once after it. Default: nothing.
    virtual void EscolhaAposSave() {}
    // Called first by another handler that reads the device or asks a question: true while
    // a save or command runs; step (under key, a number of the page's own other than
    // PassoEscolha) then runs once after it, unless the list's choice waits too.
    bool Espera(int key, const std::function<void()>& step);
    static constexpr int PassoEscolha = 0;
    // Another command of the page through the shared busy state (RunCommand with lblWait).
    CommandOutcome Comando(const std::vector<QAbstractButton*>& buttons, bool wait,
                           const std::function<void()>& body);

    void showEvent(QShowEvent* e) override;

    // The device the page's values were read from: the page notes its reads of every value
    // its save writes (lidos) and its save checks it first (confere).
    OrigemValores origem_;

private:
    PageFrame frame_;
    ChoiceAfterSave escolha_;
    bool centred_ = false;
};

// Font of the configuration pages' labels and lists (Verdana 9.75 pt) and of their buttons
// (Verdana 9 pt).
QFont FonteRotulo();
QFont FonteBotao();

}  // namespace lq
