// "Relay Configuration": per relay 1..8 its assignment word (relays 1..7, registers
// 109..115) and its contact mode (bit relay - 1 of register 32).
#pragma once
#include "config/ConfigPage.h"
#include "device/Registers.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace lq {

class frmReles : public ConfigPage {
    Q_OBJECT
public:
    static constexpr uint16_t NumMascaras = 7;
    static constexpr int NumCaixas = 15;

    explicit frmReles(QWidget* owner = nullptr);
    ~frmReles() override;

    void Form_Activate() override;
    void cboRele_Click();
    void cmdSave_Click();

    // The relay being edited (1..8); 0 while the list has no selection.
    int Rele() const;
    // The word of the boxes: a bit set per checked box; bit 6 always 0.
    uint16_t Mascara() const;
    // Checks each box by its bit of word.
    void MostraMascara(uint16_t word);
    // The read of the selected relay (activation and the list's click). Both words are
    // taken before any control changes, so a failed read changes no value; after a choice
    // it takes the list back to the relay whose values the controls show.
    void LeRele();

    QComboBox* cboRele = nullptr;
    QCheckBox* chkConj1 = nullptr;
    QCheckBox* chkConj2 = nullptr;
    QCheckBox* chkConj3 = nullptr;
    QCheckBox* chkFA = nullptr;
    QCheckBox* chkFB = nullptr;
    QCheckBox* chkFC = nullptr;
    QCheckBox* chkCapAlta = nullptr;
    QCheckBox* chkCapMAlta = nullptr;
    QCheckBox* chkTgAlta = nullptr;
    QCheckBox* chkTgMAlta = nullptr;
    QCheckBox* chkTendCapAlta = nullptr;
    QCheckBox* chkTendTgAlta = nullptr;
    QCheckBox* chkIFuga = nullptr;
    QCheckBox* chkIFugaAlta = nullptr;
    QCheckBox* chkIFugaMAlta = nullptr;
    QRadioButton* optNA = nullptr;
    QRadioButton* optNF = nullptr;

    // The fifteen boxes in the order of MascaraRele.
    QCheckBox* Caixa(int i) const { return caixas_[i]; }

protected:
    // Relay "1" selected and its Click run, before the main poll stops.
    void LoadStep() override;
    // A relay chosen while a save or command pumped: its Click after it.
    void EscolhaAposSave() override { cboRele_Click(); }

private:
    // Enables the boxes for a relay with a word (1..7), greys them for relay 8.
    void HabilitaCaixas();

    QCheckBox* caixas_[NumCaixas] = {};
    // The relay whose word and mode the controls show from a read (0: none yet).
    int lido_ = 0;
    // A relay chosen while not connected, not read yet.
    bool pendente_ = false;
};

}  // namespace lq
