// The frame the status pages ("Other Measurements", "Self-Diagnostic", "Information") share:
//   - a fixed-border window without minimize or maximize button, owned by the main window,
//     Verdana 8.25 pt, with the bold title label `lblTitulo` atop the column `root`;
//   - Assenta(), run at the end of the page's constructor: the window fixed at the size of
//     its column and centred on the screen (the page manager leaves it there);
//   - `Timer1` (the page's first interval, enabled by the load step, ticking while the page
//     is hidden); each tick starts with the rule of Timer1_Timer, then the page's Leituras();
//   - load step (Form_Load): EntraPagina(), then Timer1 on;
//   - unload step (Form_Unload): Timer1 off, then SaiPagina() (poll restarted, main shown).
//
//   class frmX : public StatusPage {
//   public:
//       explicit frmX(QWidget* owner = nullptr) : StatusPage(owner, "frmX", "X", 500) {
//           root->addWidget(...); ...; Assenta();
//       }
//   protected:
//       void Leituras() override { uint16_t w[2]; if (LeRegistros(...)) ...; }
//   };
#pragma once
#include "main/Services.h"
#include "platform/Form.h"

#include <QString>
#include <cstdint>
#include <optional>

class QVBoxLayout;

namespace lq {

class VbTimer;

class StatusPage : public Form {
    Q_OBJECT
public:
    // name: the window's objectName; caption: window caption and title label; firstTickMs:
    // Timer1's interval until its first tick.
    StatusPage(QWidget* owner, const QString& name, const QString& caption, int firstTickMs);
    ~StatusPage() override;

    void Form_Load() override;
    void Form_Unload() override;
    // Nothing while the main poll runs (interval left alone); else the interval becomes
    // 2000 ms, and the page reads only while the main window reads exactly "Disconnect".
    void Timer1_Timer();

    VbTimer* Timer1 = nullptr;

protected:
    // The page's reads of one tick and what they show.
    virtual void Leituras() = 0;
    // A read of the page (LeRegistros), its outcome shown by the main window (EstadoComm).
    static bool Le(uint16_t start, uint16_t count, uint16_t* words);
    // The number of bushing sets of the device addressed now: the main window's Sets, or,
    // when that was read from another device, the page's own read of RegNumConj (once for
    // each device; 1 while it fails: set 1 is always there).
    int Conjuntos();

    // Fixed at the column's size and centred on the screen; last step of the constructor.
    void Assenta();

    // The window's column, title label first; the page adds its frames below.
    QVBoxLayout* root = nullptr;

private:
    // Boxes filled from another device (another connection or address) are emptied and
    // painted: a read that fails or blocks next leaves nothing of that device on the page.
    // Run at each change of device and at the start of each tick.
    void SegueDispositivo();

    std::optional<Dispositivo> lidoDe_;  // the device of the boxes' texts; none before a tick
    std::optional<int> conjuntos_;       // that device's count read by the page; none: not read
};

}  // namespace lq
