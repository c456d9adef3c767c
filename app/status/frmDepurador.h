// "Variáveis Intermediárias dos Cálculos - QV-HMI": the HMI's 120 intermediate calculation
// variables of the module selected at 118, read every second from JanelaDepurador.
#pragma once
#include "main/Services.h"
#include "platform/Form.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

class QLineEdit;

namespace lq {

class VbTimer;

class frmDepurador : public Form {
    Q_OBJECT
public:
    // One read of JanelaDepurador.
    struct Bloco {
        uint16_t first;
        uint16_t count;
    };
    // One variable: where it lies in its block's reply and how it reads.
    struct Variavel {
        const char* caption;  // what the user sees beside the box
        const char* box;      // objectName of its box
        int block;            // 0..4
        int offset;           // of the high word (pair) or of the register (single)
        bool pair;            // signed 32 bits hi:lo, else one unsigned register
        double divisor;
    };
    static const std::vector<Bloco>& Blocos();
    static const std::vector<Variavel>& Variaveis();
    // Value of a variable from its block's words.
    static double Valor(const Variavel& v, const std::vector<uint16_t>& words);

    explicit frmDepurador(QWidget* owner = nullptr);
    ~frmDepurador() override;

    void Form_Load() override;
    void Form_Unload() override;
    void Timer1_Timer();

    // The box of a variable or of one of the three unused boxes, by objectName.
    QLineEdit* box(const QString& name) const { return boxes_.value(name); }

    VbTimer* Timer1 = nullptr;

private:
    // The window of the module the page was opened for: after a failed read the module is
    // selected again before a block is believed, and a pass is shown once the selection was
    // read back unchanged after its last block.
    JanelaModulo Janela;
    void Preenche(int block, const std::vector<uint16_t>& words);
    QHash<QString, QLineEdit*> boxes_;
};

}  // namespace lq
