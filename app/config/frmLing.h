// "Language Configuration": the language of the HMI's own display (register 2).
#pragma once
#include "config/ConfigPage.h"
#include "device/Registers.h"

#include <cstdint>

class QComboBox;

namespace lq {

class frmLing : public ConfigPage {
    Q_OBJECT
public:
    explicit frmLing(QWidget* owner = nullptr);
    ~frmLing() override;

    void Form_Activate() override;
    void cmdSave_Click();

    // No handler of its own: a choice is sent only by Save.
    QComboBox* cboIdioma = nullptr;
};

}  // namespace lq
