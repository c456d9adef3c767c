// "Language Configuration": the language of the HMI's own display (register 2).
#pragma once
#include "config/ConfigPage.h"

#include <cstdint>

class QComboBox;

namespace lq {

class frmLing : public ConfigPage {
    Q_OBJECT
public:
    // RegIdioma: 0 Portuguese, 1 English, 2 Spanish (the entry's index in cboIdioma).
    static constexpr uint16_t RegIdioma = 2;

    explicit frmLing(QWidget* owner = nullptr);
    ~frmLing() override;

    void Form_Activate() override;
    void cmdSave_Click();

    // No handler of its own: a choice is sent only by Save.
    QComboBox* cboIdioma = nullptr;
};

}  // namespace lq
